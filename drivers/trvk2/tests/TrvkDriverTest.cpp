// The whole road: the device host loads TrvkDev2.so, which loads the TCP module, which
// talks to the simulated recorder on 127.0.0.1; the recorder's disk is served by
// pyftpdlib.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "ComtradeFiles.h"
#include "Cp1250.h"
#include "FtpServer.h"
#include "OrxFrame.h"
#include "OrxSimulator.h"
#include "PublicDef.h"
#include "SettingsTools.h"
#include "SimDevice.h"
#include "SimPty.h"
#include "TrvkSimDevice.h"
#include "TrvkSimEvDevice.h"
#include "TrvkImages.h"
#include "TrvkHost.h"
#include "TrvkTestEnv.h"
// The host's device handle (the driver has a class of the same name).
#include "HdDevice.h"

using namespace corvanta;
using namespace corvanta::testing_trvk;
namespace fs = std::filesystem;

namespace {

// Base for the fixtures below. TrvkDriverFiles binds to the simulator declared here, while the
// version-2, serial and version-3 fixtures add a recorder and simulator of their own and bind to
// those, leaving this pair unused. Nothing is bound here: a test or a derived SetUp calls Bind
// first, and Exec then sends command text to the bound device.
class TrvkDriver : public TrvkHost {
protected:
  // Expected texts come from the framework's own lookup, so the cases that use this check that a
  // code is paired with its text, not how the text is worded.
  static std::string Text(int32_t Code) {
    std::string s;
    GetPublicErrStr(Code, s, 300);
    return s;
  }

  // Sim is built on Dev, so Dev has to stay declared first: members are constructed in declaration
  // order and destroyed in reverse, which keeps the device alive as long as its simulator.
  sim::SimDevice Dev;
  sim::OrxSimulator Sim{Dev};
};

// OPEN is not sent here, so these results are decided before a connection to the device is needed.
TEST_F(TrvkDriver, CommandsTheDeviceDoesNotServe) {
  Bind("Trvk", Sim.ConnStr());
  // An empty err has two meanings. For CFG_EDIT, which succeeds, it is the exact text expected;
  // for the 204 rows it is a placeholder that the loop does not compare.
  const struct {
    std::string cmd;
    int32_t code;
    std::string err;
  } cases[] = {
      {"NO_SUCH_COMMAND", 102, Text(102)},
      {"DSPRESET", 102, Text(102)},
      {"REC_READLIST=EVENTS", 102, Text(102)},
      {"REC_START=EVENTS", 102, Text(102)},
      {"REC_ACK=TRENDS,R1", 102, Text(102)},
      {"REC_READ=EVENTS,a,b,1", 102, Text(102)},
      {"CHECKONLINE", 102, Text(102)},
      {"REC_SHIFTTOARCHIW=FAULT", 102, Text(102)},
      {"REC_DELARCHIWDAY=FAULT,1", 102, Text(102)},
      {"REC_TESTMODE=FAULT,1", 102, Text(102)},
      {"REC_CLR=FAULT", 102, Text(102)},
      {"REC_BUILDMAINSPS=FAULT", 102, Text(102)},
      {"REC_BUILDARCHIWSPS=FAULT", 102, Text(102)},
      {"REC_BUILDONEARCHIWSPS=FAULT", 102, Text(102)},
      {"REC_CLEARARCHIWSPS=FAULT", 102, Text(102)},
      {"CMPFILE=a,b", 102, Text(102)},
      {"READMEM=X,0,4", 102, Text(102)},
      {"WRITEMEM=X,0,4", 102, Text(102)},
      {"REC_READ=FAULT,R01_0001,x", 105, Text(105)},
      {"TIME_SET=2009.13.05 07:08", 202, Text(202)},
      {"TIME_SET=yesterday", 202, Text(202)},
      {"CFG_EDIT", 0, ""},
      // Parameters the command must have: the export layer's exception code.
      {"REC_READLIST", 204, ""},
      {"EVENTS_GET=ALL,many", 204, ""},
      {"REC_DISABLE=maybe", 204, ""},
  };
  // Cleared after Bind, so that the final check counts requests made by the commands alone.
  Sim.ClearRequests();
  for (const auto& c : cases) {
    const Reply r = Exec(c.cmd);
    EXPECT_EQ(r.Code, c.code) << c.cmd;
    if (c.code != 204) {
      EXPECT_EQ(r.Err, c.err) << c.cmd;
    }
    // For 204 the wording is left open, but some text must come with the code.
    EXPECT_FALSE(c.code == 204 && r.Err.empty()) << c.cmd;
  }
  EXPECT_TRUE(Sim.Requests().empty());  // none of them reached the device
}

// A failed command still fills its output: LOGIN names the level NOPERM, TIME_GET gives question
// marks and RESET gives 0. A caller therefore has to look at the code, not at whether output
// arrived.
TEST_F(TrvkDriver, RepliesOfFailedCommands) {
  Bind("Trvk", Sim.ConnStr());
  const Reply login = Exec("LOGIN");
  EXPECT_EQ(login.Out, "USERNAME=NOPERM");
  // Before OPEN nothing that needs the descriptor table reaches the device.
  const std::string notOpen = "nie otwarty (warstwa: .cmm, mnem: stNotOpen)";
  EXPECT_EQ(login.Code, 5);
  EXPECT_EQ(login.Err, notOpen);
  const Reply withPassword = Exec("LOGIN=secret");
  EXPECT_EQ(withPassword.Out, "USERNAME=NOPERM");
  const Reply time = Exec("TIME_GET");
  EXPECT_EQ(time.Code, 5);
  EXPECT_EQ(time.Out, "???");
  // The TCP module has no semaphore: RESET fails with the framework's text.
  const Reply reset = Exec("RESET");
  EXPECT_EQ(reset.Code, 101);
  EXPECT_EQ(reset.Out, "0");
  EXPECT_EQ(reset.Err, Text(101));
  const Reply cfg = Exec("CFG_READ=CFG");
  EXPECT_EQ(cfg.Code, 5);
  // The backslashes are doubled in the source, so the expected text ends in the four visible
  // characters \e\n and not in control characters. The same not-open failure thus has three forms:
  // bare for LOGIN, with this ending for CFG_READ, and with a leading word as well for CFG_WRITE.
  EXPECT_EQ(cfg.Err, notOpen + "\\e\\n");
  const Reply write = Exec(TCmdBldr::CommandText(cmCFG_WRITE, "CFG", "<GROUP/>"));
  EXPECT_EQ(write.Code, 5);
  EXPECT_EQ(write.Err, "Błąd, " + notOpen + "\\e\\n");
  // Deleting needs a level the device did not grant.
  EXPECT_EQ(Exec("DELFILE=B:\\X").Code, -614);
  EXPECT_EQ(Exec("GERPERMISSION").Out, "NOPERM");
  // Codes that mark a damaged recording, and the module's kind.
  for (int32_t code : {-607, -608, -609}) EXPECT_EQ(Exec("ISRECCORRUPTED=" + std::to_string(code)).Out, "1") << code;
  // -606 and -610 lie directly outside the range -609 to -607, so a bound that is off by one on
  // either side shows up here; 111 covers a positive code.
  for (int32_t code : {-606, -610, 111}) EXPECT_EQ(Exec("ISRECCORRUPTED=" + std::to_string(code)).Out, "0") << code;
  EXPECT_EQ(Exec("ISNET").Out, "1");
}

TEST_F(TrvkDriver, AModuleCodeGetsTheModuleText) {
  // The device refuses the probe read of OPEN: the module's own code and text.
  Bind("Trvk", Sim.ConnStr());
  sim::SimFault fault;
  // Injected between Bind and OPEN so that OPEN's first memory read meets it. The request type
  // ties the fault to memory reads.
  fault.What = sim::SimFault::ErrorAnswer;
  fault.Type = orx::rqReadMem;
  fault.Code = 26;  // a module code: unexpected acknowledgement
  Sim.Inject(fault);
  const Reply open = Exec("OPEN");
  // An assertion rather than an expectation, because the GETERRSTR query at the end is built from
  // this code.
  ASSERT_EQ(open.Code, 26);
  EXPECT_FALSE(open.Err.empty());
  EXPECT_EQ(open.Err.find("Błąd nr"), std::string::npos) << open.Err;
  EXPECT_EQ(Exec("ISCONNECTED").Out, "0");
  // Through "GETERRSTR" no module is asked: the framework's words for a module's code.
  std::string text;
  // This goes to the host directly, since what matters is the split between the return value, 0
  // for a successful query, and the text passed back by reference.
  EXPECT_EQ(Host->Exec("GETERRSTR=" + std::to_string(open.Code), text), 0);
  EXPECT_EQ(text, "Nieoczekiwane potwierdzenie urządzenia.");
}

TEST_F(TrvkDriver, ConnectionProgressReachesTheHost) {
  // Gives the bare device memory at its start, so OPEN gets through its first read and fails
  // later, with 101 instead of a read error.
  Dev.AddMemory(0, 0, 64, 0);
  Bind("Trvk", Sim.ConnStr());
  std::vector<double> values;
  std::mutex lock;
  // The callback may run on a thread other than the test's, hence the mutex around the shared
  // vector. The test takes the same lock only after Exec has returned; holding it during the
  // command would block the callback.
  Host->SetOnProgress([&](THdDevice&, double Value) {
    std::lock_guard guard(lock);
    values.push_back(Value);
  });
  // OPEN reads the device's first bytes before the device functions answer (a
  // controller outside its user program: the TCP module cannot start it).
  EXPECT_EQ(Exec("OPEN").Code, 101);
  std::lock_guard guard(lock);
  ASSERT_FALSE(values.empty());
  // Progress ends at 100 even though OPEN failed, so a full bar means finished, not successful.
  EXPECT_EQ(values.back(), 100.0);
}

// ---- a version-2 recorder through the host -----------------------------------------------------

class TrvkV2Host : public TrvkDriver {
protected:
  // The recorder precedes the simulator that refers to it, for the same lifetime reason as in the
  // base fixture.
  sim::TrvkSimDevice Rec;
  sim::OrxSimulator RecSim{Rec};
};

TEST_F(TrvkV2Host, ClockLoginStatusCommandsAndTest) {
  Rec.SetPassword("admin", 2);
  Bind("Trvk", RecSim.ConnStr());
  ASSERT_EQ(Exec("OPEN").Code, 0);
  EXPECT_EQ(Exec("TIME_SET=2025.06.07 08:09:10").Code, 0);
  const Reply time = Exec("TIME_GET");
  EXPECT_EQ(time.Code, 0);
  // The first 19 characters are the date and time down to the seconds, 10 + 1 + 8. What follows
  // them is left out of the comparison.
  EXPECT_EQ(time.Out.substr(0, 19), "2025.06.07 08:09:10") << time.Out;
  const Reply login = Exec("LOGIN=admin");
  EXPECT_EQ(login.Code, 0) << login.Err;
  EXPECT_EQ(login.Out, "USERNAME=ADMIN");
  EXPECT_EQ(Exec("DEVICESTATUS").Code, 0);

  // The recorder's own result is reported as 500 plus its value: command 7 answers 2, so REC_START
  // ends with 502. The version-3 test below shows the same rule with 41 and 541.
  Rec.SetCommandResult(7, 2);
  const Reply start = Exec("REC_START=FAULT");
  EXPECT_EQ(start.Code, 502);
  EXPECT_FALSE(start.Err.empty());

  // The configuration test of 18 channels at 64 kHz, the device untouched.
  const Reply cfg = Exec("CFG_READ=CFG");
  ASSERT_EQ(cfg.Code, 0) << cfg.Err;
  // Configuration is changed the way a client does it: load the XML that CFG_READ returned into a
  // settings tree, edit single items, save the tree and send the XML back as the command's
  // parameter.
  auto tree = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
  ASSERT_TRUE(tree->LoadFromStr(cfg.Out));
  tree->GetSetting("Trvk\\MAIN\\FREQ")->FSetCurrValue("64000");
  // Channels 17 and 18 are switched on in addition to the others. At 64000 samples a second, 18
  // channels make 1152000 samples, well above the 400000 named in the message.
  for (int n = 17; n <= 18; ++n) tree->GetSetting("Trvk\\ANALOGS\\AN__" + std::to_string(n) + "\\ON")->FSetCurrValue("1");
  std::string xml;
  tree->SaveToStr(xml, true, 0, true);
  // Reading the host's log also empties it, so this call drops earlier messages and the search
  // below sees those of the configuration test.
  Log();
  Rec.ClearLog();
  const Reply test = Exec(TCmdBldr::CommandText(cmCFG_TEST, "CFG", xml));
  EXPECT_EQ(test.Code, -617);
  EXPECT_NE(Log().find("Zbyt duży przepływ danych (maximum wynosi 400000)\\e\\n"), std::string::npos);
  // The recorder's log was cleared just before the command, so an empty one shows that the limit
  // was checked without asking the recorder.
  EXPECT_TRUE(Rec.Log().empty());
}

TEST_F(TrvkV2Host, AConnectionResetIsReportedAndClosesTheConnection) {
  Bind("Trvk", RecSim.ConnStr());
  ASSERT_EQ(Exec("OPEN").Code, 0);
  EXPECT_EQ(Exec("ISCONNECTED").Out, "1");
  sim::SimFault fault;
  // Injected after OPEN has succeeded, so the link is lost in the middle of TIME_GET. The code
  // 10054 is the Windows sockets number for a connection reset, here reported on Linux too.
  fault.What = sim::SimFault::Drop;
  RecSim.Inject(fault);
  const Reply time = Exec("TIME_GET");
  EXPECT_EQ(time.Code, 10054) << time.Err;
  EXPECT_EQ(Exec("ISCONNECTED").Out, "0");
}

TEST_F(TrvkV2Host, RecordingsFromMemoryAsComtradeSets) {
  const TrvkImage img = SampleImage();
  Rec.AddRecording(img.Bytes());
  TrvkImage cut = SampleImage();
  // The number in the head becomes the name in the list: this image is read below as H:8, beside
  // the untouched sample as H:7.
  cut.Head.Number = 8;
  std::vector<uint8_t> bytes = cut.Bytes();
  bytes.resize(196 + 88 + 800 + 100);  // the second block cut short
  // Bytes 2 and 3 carry the image's length, high byte first. The new length is 196 + 88 + 800 +
  // 100 = 1184, or 0x04A0, so they become 0x04 and 0xA0. With the length matching the shortened
  // data, the damage left to find is the incomplete second block.
  bytes[2] = uint8_t(bytes.size() >> 8);
  bytes[3] = uint8_t(bytes.size());
  Rec.AddRecording(bytes);
  Bind("Trvk", RecSim.ConnStr());
  std::vector<std::pair<uintptr_t, double>> progress;
  std::mutex lock;
  Host->SetOnProgress([&](THdDevice& Sender, double Value) {
    std::lock_guard guard(lock);
    progress.emplace_back(Sender.OwnerWindow(), Value);
  });
  ASSERT_EQ(Exec("OPEN").Code, 0);
  const Reply list = Exec("REC_READLIST=FAULT");
  ASSERT_EQ(list.Code, 0) << list.Err;
  EXPECT_NE(list.Out.find("H:7"), std::string::npos);

  for (bool binary : {true, false}) {
    progress.clear();
    // A star as the local name leaves the naming to the driver, which builds it from the
    // recording's time: 2024-05-06 07:08:09.250 gives 20240506_070809_250.CFG. Both passes yield
    // the same name, so the ASCII pass also has to replace the binary set written before it.
    const Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H:7", Local / "*", binary ? "1" : "0"));
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, Local / "20240506_070809_250.CFG");
    TComtrade set;
    set.LoadFromFile(r.Out);
    EXPECT_EQ(set.DataFileFormat(), binary ? fmBINARY : fmASCII);
    ExpectSameValues(set, img);
    std::lock_guard guard(lock);
    ASSERT_FALSE(progress.empty());
    // The pair also checks the sender: its owner window must be 1, so progress can be matched to
    // the handle that issued the command.
    EXPECT_EQ(progress.back(), std::make_pair(uintptr_t(1), 100.0));
  }

  // A damaged image is saved as far as it was read and reported as corrupted.
  const Reply damaged = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H:8", Local / "cut.cfg", "1"));
  // A name given in full is used as it stands, unlike the star. The output names the file despite
  // the negative code, so a caller can still open what was saved.
  EXPECT_EQ(damaged.Code, -609);
  EXPECT_EQ(damaged.Out, Local / "cut.cfg");
  TComtrade set;
  set.LoadFromFile(Local / "cut.cfg");
  EXPECT_EQ(set.AnList().Count(), 1);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(scmISRECCORRUPTED, -609)).Out, "1");
  EXPECT_EQ(Exec(TCmdBldr::CommandText(scmISRECCORRUPTED, -610)).Out, "0");

  // A number that does not parse and an unknown prefix are both refused with -607 on reading,
  // while acknowledging the same bad name gives -615.
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H:x", Local / "*", "1")).Code, -607);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "X:7", Local / "*", "1")).Code, -607);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_ACK, "FAULT", "H:x")).Code, -615);
}

// The cause of a listed recording speaks the language the host names, at the next list.
TEST_F(TrvkV2Host, ARecordingsCauseFollowsTheLanguage) {
  Rec.AddRecording(SampleImage().Bytes());
  Bind("Trvk", RecSim.ConnStr());
  ASSERT_EQ(Exec("OPEN").Code, 0);
  fs::create_directories(Drivers / "LANG");
  fs::copy_file(TRVK_LANG_EN, Drivers / "LANG/TrvkDev2_EN.lng");
  // The third round goes back to Polish, which would fail if the cause stayed as it was first
  // translated. The device stays open throughout; a new list read is enough to change the text.
  for (auto [language, cause] : {std::pair{"Polski", "od przekroczenia poziomu"}, std::pair{"English", "on level exceeded"},
                                 std::pair{"Polski", "od przekroczenia poziomu"}}) {
    DevDllList().SetLanguage(language, false);
    const Reply list = Exec("REC_READLIST=FAULT");
    ASSERT_EQ(list.Code, 0) << list.Err;
    auto info = NewNode<TRecorderInfoList>();
    ASSERT_TRUE(info->LoadFromStr(list.Out)) << list.Out;
    ASSERT_EQ(info->ChildCount(), 1u);
    EXPECT_EQ(info->GetItem(0)->Reason, cause) << language;
  }
}

// A flash card its FTP port does not reach (nothing listens there): the memory recordings
// are still listed, and the failure is said once, not at every list read.
TEST_F(TrvkV2Host, AnUnreachableCardStillListsTheMemory) {
  Rec.AddRecording(SampleImage().Bytes());
  Rec.SetFlashCard(true);
  Bind("Trvk", RecSim.ConnStr() + ";FTP=1");
  ASSERT_EQ(Exec("OPEN").Code, 0);
  // Messages from OPEN are dropped here, so the one line expected below has to come from the three
  // list reads.
  Log();
  for (int read = 0; read < 3; ++read) {
    const Reply list = Exec("REC_READLIST=FAULT");
    ASSERT_EQ(list.Code, 0) << read << " " << list.Err;
    EXPECT_NE(list.Out.find("H:7"), std::string::npos) << read;
  }
  const std::string log = Log();
  const std::string line = "127.0.0.1:1: Brak dostępu do protokołu FTP\\e\\n";  // which device's server
  const size_t said = log.find(line);
  ASSERT_NE(said, std::string::npos) << log;
  // The search goes on behind the found line and looks for the bare word FTP, so a second report
  // fails the test even if it is worded differently.
  EXPECT_EQ(log.find("FTP", said + line.size()), std::string::npos) << log;
}

TEST_F(TrvkV2Host, StatusVersionsAndInformationEqualTheirGoldenReplies) {
  Rec.SetStatusByte(0x44);
  Bind("Trvk", RecSim.ConnStr());
  ASSERT_EQ(Exec("OPEN").Code, 0);
  // The first entry spells out std::pair so that the list's element type can be deduced; the bare
  // braces after it then convert to that type.
  for (auto [cmd, file] : {std::pair{"DEVICESTATUS", "v2_status.xml"}, {"GETVER", "v2_versions.xml"},
                           {"GETDEVINFO", "v2_devinfo.xml"}}) {
    const Reply r = Exec(cmd);
    EXPECT_EQ(r.Code, 0) << cmd << " " << r.Err;
    ExpectGolden(file, r.Out);
  }
}

// The recorder with its disk: CHIP.INI read beside the record.
class TrvkV2HostDisk : public TrvkV2Host {
protected:
  // GTEST_SKIP returns from this function and keeps the test body from running, so without the FTP
  // server nothing is bound and Ftp stays null. The recorder's drive is a plain directory called
  // "A:", which Linux permits as a name.
  void SetUp() override {
    TrvkV2Host::SetUp();
    if (!sim::FtpServer::Available()) GTEST_SKIP() << "Debian's python3-pyftpdlib is not installed";
    fs::create_directories(fs::path(Disk.Path) / "A:");
    sim::TFtpServerOptions o;
    o.User = "trv";
    o.Password = "qzv";
    Ftp = std::make_unique<sim::FtpServer>(Disk.Path, o);
    ASSERT_TRUE(Ftp->Ready);
    // Two servers stand in for one recorder: the simulator answers the protocol, and the FTP
    // server, on the port passed in the connection string, holds the disk.
    Bind("Trvk", RecSim.ConnStr() + ";FTP=" + std::to_string(Ftp->Port));
  }
  void PutIni(const std::string& Text) { WriteText((fs::path(Disk.Path) / "A:" / "CHIP.INI").string(), Text); }
  // Declared before Ftp so that the server is destroyed ahead of the folder it serves.
  TempFolder Disk;
  std::unique_ptr<sim::FtpServer> Ftp;
};

TEST_F(TrvkV2HostDisk, ConfigurationEqualsItsGoldenReplies) {
  ASSERT_EQ(Exec("OPEN").Code, 0);
  PutIni("[IP]\r\nDHCP=0\r\nADDRESS=10.1.2.3\r\nNETMASK=255.255.0.0\r\nGATEWAY=10.1.0.1\r\n"
         "[NTP]\r\nON=1\r\nNTP_IP=10.1.0.2\r\nTIMEZONE=3600\r\n[GPS]\r\nON=0\r\n"
         "[EGD]\r\nCUST_IP1=10.1.0.7\r\n[FRIENDS]\r\nF0=10.1.0.8\r\n");
  const Reply withIp = Exec("CFG_READ=CFG");
  ASSERT_EQ(withIp.Code, 0) << withIp.Err;
  ExpectGolden("v2_cfg_ip.xml", withIp.Out);
  // Without [IP] the network groups stay out of the tree.
  PutIni("[NTP]\r\nON=1\r\n");
  // No OPEN comes between the two reads, so the changed tree shows that CHIP.INI is fetched again
  // for a configuration read, not kept from the first one.
  const Reply noIp = Exec("CFG_READ=CFG");
  ASSERT_EQ(noIp.Code, 0) << noIp.Err;
  ExpectGolden("v2_cfg.xml", noIp.Out);
  const Reply service = Exec("CFG_READ=SVCFG");
  ASSERT_EQ(service.Code, 0) << service.Err;
  ExpectGolden("v2_svcfg.xml", service.Out);
}

// The same recorder on a serial line through the test module: no communication
// processor (versions from memory) and no disk.
class TrvkV2Serial : public TrvkDriver {
protected:
  // The order matters: port 7 is mapped to the pseudo-terminal's path and the simulator takes over
  // the master end before Bind names COM 7, so the line has an answering side once the driver uses
  // it.
  void SetUp() override {
    TrvkDriver::SetUp();
    Config.MapPort(7, Pty.Path());
    LineSim.ServeStream(Pty.TakeMaster());
    Bind("Trvk", "OrxCom;COM 7");
  }
  TempConfigHome Config;
  sim::SimPty Pty;
  sim::TrvkSimDevice Rec;
  sim::OrxSimulator LineSim{Rec};
};

TEST_F(TrvkV2Serial, ServedWithoutProcessorAndDisk) {
  ASSERT_EQ(Exec("OPEN").Code, 0);
  const Reply ver = Exec("GETVER");
  ASSERT_EQ(ver.Code, 0) << ver.Err;
  auto list = NewNode<TXVerInfoList>();
  ASSERT_TRUE(list->LoadFromStr(ver.Out));
  std::vector<std::string> names;
  for (size_t i = 0; i < list->ChildCount(); ++i) names.push_back(list->GetItem(i)->XName());
  // Comparing whole vectors fixes the order and also rules out further entries, such as versions
  // of a communication processor.
  EXPECT_EQ(names, (std::vector<std::string>{"HOST-START", "HOST-MAIN", "HOST-XILINX"}));

  const Reply cfg = Exec("CFG_READ=CFG");
  ASSERT_EQ(cfg.Code, 0) << cfg.Err;
  auto tree = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
  ASSERT_TRUE(tree->LoadFromStr(cfg.Out));
  // These groups depend on the recorder's disk, so without one they must be absent from the tree,
  // not present and empty.
  for (const char* g : {"TCP", "SNTP", "GPS", "EGD", "FRIENDS"}) EXPECT_FALSE(tree->FindGroup(g)) << g;
  tree->GetSetting("Trvk\\MAIN\\STATION")->FSetCurrValue("Przez port");
  std::string xml;
  tree->SaveToStr(xml, true, 0, true);
  Rec.ClearLog();
  const Reply write = Exec(TCmdBldr::CommandText(cmCFG_WRITE, "CFG", xml));
  ASSERT_EQ(write.Code, 0) << write.Err;
  EXPECT_EQ(Rec.Commands(1), 1);
  for (const std::string& line : Rec.Log()) EXPECT_NE(line.substr(0, 2), "R:") << line;
  // A fresh tree is filled from a new read, so the station name found in it comes back from the
  // recorder and not from the tree edited above.
  auto again = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
  ASSERT_TRUE(again->LoadFromStr(Exec("CFG_READ=CFG").Out));
  EXPECT_EQ(again->GetSetting("Trvk\\MAIN\\STATION")->FGetCurrValue(), "Przez port");

  Rec.AddRecording(SampleImage().Bytes());
  const Reply recs = Exec("REC_READLIST=FAULT");
  ASSERT_EQ(recs.Code, 0) << recs.Err;
  auto items = NewNode<TRecorderInfoList>();
  ASSERT_TRUE(items->LoadFromStr(recs.Out));
  EXPECT_EQ(items->ChildCount(), 1u);
}

// A write holding a value the record would keep otherwise (finer than its milliseconds,
// longer than its 16-bit field, a character its code page lacks) is refused naming the
// setting and why, and the recorder keeps its record, whatever limits the caller sends.
TEST_F(TrvkV2Serial, AWriteTheRecordCannotHoldIsRefusedNamingTheSetting) {
  ASSERT_EQ(Exec("OPEN").Code, 0);
  // In milliseconds the first value is 1.5, which falls between two steps, and the second is
  // 100000, beyond the 65535 a 16-bit field can hold. The third contains a Chinese character,
  // which CP1250 has no code for.
  const struct {
    const char* Path;
    const char* Value;
    const char* Why;
  } cases[] = {
      {"Trvk\\MAIN\\PRE_TRIGER", "0.0015", "krokiem 0.001"},
      {"Trvk\\MAIN\\PRE_TRIGER", "100", "maximum"},
      {"Trvk\\MAIN\\STATION", "Stacja \u4E2D", "CP1250"},
  };
  for (const auto& c : cases) {
    const Reply cfg = Exec("CFG_READ=CFG");
    ASSERT_EQ(cfg.Code, 0) << cfg.Err;
    auto tree = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
    ASSERT_TRUE(tree->LoadFromStr(cfg.Out));
    TSettItem* item = tree->GetSetting(c.Path);
    ASSERT_NE(item, nullptr);
    item->FSetCurrValue(c.Value);
    // The limits sent along are loosened on purpose: step and character set are removed and the
    // maximum is raised to 300, so 100 looks valid by the XML alone. The refusal therefore has to
    // rest on the driver's own knowledge of the record.
    item->AttribDelete("STEP");
    item->AttribDelete("CHARS");
    item->AttribSet("MAX", "300");
    std::string xml;
    tree->SaveToStr(xml, true, 0, true);
    Rec.ClearLog();
    const Reply write = Exec(TCmdBldr::CommandText(cmCFG_WRITE, "CFG", xml));
    EXPECT_NE(write.Code, 0) << c.Value;
    // Dropping 5 characters removes the leading "Trvk\", so the error must contain, for example,
    // MAIN\PRE_TRIGER.
    EXPECT_NE(write.Err.find(std::string(c.Path).substr(5)), std::string::npos) << write.Err;
    EXPECT_NE(write.Err.find(c.Why), std::string::npos) << write.Err;
    // Command 1 is the one the successful write in the previous test issued once; a count of 0
    // shows that the refusal came before it.
    EXPECT_EQ(Rec.Commands(1), 0) << c.Value;
  }
}

// ---- a version-3 recorder through the host ------------------------------------------------------

class TrvkV3Host : public TrvkDriver {
protected:
  sim::TrvkEvSimDevice Ev;
  sim::OrxSimulator EvSim{Ev};
};

TEST_F(TrvkV3Host, CommandsReachTheRecorder) {
  Ev.SetPassword("admin", 2);
  Bind("TrvkEV", EvSim.ConnStr());
  // Before OPEN nothing is asked.
  EvSim.ClearRequests();
  for (const char* cmd : {"TIME_GET", "REC_START=FAULT", "REC_CLRPICKUP=FAULT", "DEFAULT_CFG", "ZERO_CFG",
                          "REC_DISABLE=1"})
    EXPECT_EQ(Exec(cmd).Code, 5) << cmd;
  EXPECT_TRUE(EvSim.Requests().empty());

  ASSERT_EQ(Exec("OPEN").Code, 0);
  EXPECT_EQ(Exec("TIME_SET=2026.01.02 03:04:05").Code, 0);
  EXPECT_EQ(Exec("TIME_GET").Out.substr(0, 19), "2026.01.02 03:04:05");
  const Reply login = Exec("LOGIN=admin");
  EXPECT_EQ(login.Code, 0) << login.Err;
  EXPECT_EQ(login.Out, "USERNAME=ADMIN");
  EXPECT_EQ(Ev.Commands(5), 1);
  // The number is the recorder command expected for the text command. A count of exactly 1 catches
  // both a command that was not sent and one that was repeated.
  for (auto [cmd, number] : {std::pair{"REC_START=FAULT", 6}, {"REC_CLRPICKUP=FAULT", 4}, {"DEFAULT_CFG", 9},
                             {"ZERO_CFG", 10}}) {
    const Reply r = Exec(cmd);
    EXPECT_EQ(r.Code, 0) << cmd << " " << r.Err;
    EXPECT_EQ(Ev.Commands(uint8_t(number)), 1) << cmd;
  }
  EXPECT_EQ(Exec("REC_DISABLE=1").Code, 0);
  // Blocking is checked in the recorder's memory itself: REC_DISABLE=1 must leave a 1 in the byte
  // at BlockedAdr.
  EXPECT_EQ(Ev.Memory(0, sim::TrvkEvSimDevice::BlockedAdr, 1)[0], 1);
  // REC_START succeeded a moment ago with this same command 6, so the failure below stems from the
  // result set here: 500 + 41 = 541, with the driver's text for it.
  Ev.SetCommandResult(6, 41);
  const Reply refused = Exec("REC_START=FAULT");
  EXPECT_EQ(refused.Code, 541);
  EXPECT_EQ(refused.Err, "Niewłaściwy typ karty dwustanowej na pozycji 2");
}

TEST_F(TrvkV3Host, ConfigurationEqualsItsGoldenReplies) {
  Bind("TrvkEV", EvSim.ConnStr());
  ASSERT_EQ(Exec("OPEN").Code, 0);
  for (auto [name, file] : {std::pair{"CFG", "v3_cfg_100.xml"}, {"SVCFG", "v3_svcfg.xml"}}) {
    const Reply r = Exec(std::string("CFG_READ=") + name);
    ASSERT_EQ(r.Code, 0) << r.Err;
    ExpectGolden(file, r.Out);
  }
  // Version 101 adds the PPP group and the GPS port items.
  Ev.SetRecord(sim::TrvkEvSimDevice::DefaultRecord(101));
  const Reply r = Exec("CFG_READ=CFG");
  ASSERT_EQ(r.Code, 0) << r.Err;
  ExpectGolden("v3_cfg_101.xml", r.Out);
}

// ---- files by FTP ----------------------------------------------------------------------------

class TrvkDriverFiles : public TrvkDriver {
protected:
  // The tests of this fixture do not send OPEN: with Bind done, file commands and reading a
  // recording from the disk work over FTP alone. That is why the bare device without recorder
  // functions is enough here.
  void SetUp() override {
    TrvkDriver::SetUp();
    if (!sim::FtpServer::Available()) GTEST_SKIP() << "Debian's python3-pyftpdlib is not installed";
    fs::create_directories(fs::path(Disk.Path) / "A:");
    WriteText((fs::path(Disk.Path) / "A:" / "CHIP.INI").string(), Chip);
    sim::TFtpServerOptions o;
    o.User = "trv";
    o.Password = "qzv";
    Ftp = std::make_unique<sim::FtpServer>(Disk.Path, o);
    ASSERT_TRUE(Ftp->Ready);
    Bind("Trvk", Sim.ConnStr() + ";FTP=" + std::to_string(Ftp->Port));
  }
  TempFolder Disk;
  std::unique_ptr<sim::FtpServer> Ftp;
  const std::string Chip = "[IP]\r\nDHCP=1\r\nIP=10.0.0.5\r\n";
};

TEST_F(TrvkDriverFiles, ReadIntoMemoryAndIntoAFile) {
  // With *MEM* as the target the file's content is the command's output. With a local path, as in
  // the next read, the output stays empty and the log reports the saved file.
  const Reply mem = Exec(TCmdBldr::CommandText(cmFILE_READ, "*MEM*", "A:\\CHIP.INI"));
  ASSERT_EQ(mem.Code, 0) << mem.Err;
  EXPECT_EQ(mem.Out, Chip);

  Log();
  // On Linux the backslash is an ordinary character in a file name, so the file is called
  // chip\copy.ini inside the local folder. Turning it into a path separator would make the
  // read-back fail.
  const std::string local = (fs::path(Local.Path) / "chip\\copy.ini").string();
  const Reply file = Exec(TCmdBldr::CommandText(cmFILE_READ, local, "A:\\CHIP.INI"));
  ASSERT_EQ(file.Code, 0) << file.Err;
  EXPECT_EQ(file.Out, "");
  EXPECT_EQ(ReadText(local), Chip);
  std::string doubled = local;
  // The log writes a backslash as two, so the expected path is doubled the same way. Stepping by 2
  // passes both the inserted and the original one: a\b is hit at 1, and the search resumes at 3,
  // on the b. A step of 1 would find the same backslash again without end.
  for (size_t p = 0; (p = doubled.find('\\', p)) != std::string::npos; p += 2) doubled.insert(p, 1, '\\');
  EXPECT_EQ(Log(), "Wykonano zapis do pliku " + doubled + "\\n");

  const Reply missing = Exec(TCmdBldr::CommandText(cmFILE_READ, "*MEM*", "A:\\NONE.INI"));
  EXPECT_EQ(missing.Code, 204);
}

TEST_F(TrvkDriverFiles, WrittenFilesReadBackTheSame) {
  std::string bytes = "; edited\r\n[IP]\r\nDHCP=0\r\n";
  // Bytes 1 to 255 include lone carriage returns and line feeds, which a text-mode transfer could
  // alter. The counter is an int because an unsigned char would wrap before reaching 256 and the
  // loop would not end.
  for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
  const std::string local = (fs::path(Local.Path) / "new.ini").string();
  WriteText(local, bytes);
  const Reply put = Exec(TCmdBldr::CommandText(cmFILE_WRITE, local, "A:\\NEW.INI"));
  ASSERT_EQ(put.Code, 0) << put.Err;
  const std::string copy = (fs::path(Local.Path) / "copy.ini").string();
  ASSERT_EQ(Exec(TCmdBldr::CommandText(cmFILE_READ, copy, "A:\\NEW.INI")).Code, 0);
  EXPECT_EQ(ReadText(copy), bytes);

  // A local file that cannot be read ends the command with the exception's code.
  const Reply none = Exec(TCmdBldr::CommandText(cmFILE_WRITE, local + ".none", "A:\\NEW.INI"));
  EXPECT_EQ(none.Code, 204);
  EXPECT_NE(none.Err.find(".none"), std::string::npos);
}

TEST_F(TrvkDriverFiles, RecordingsFromTheDisk) {
  const TrvkImage img = SampleImage(20, 80);
  fs::create_directories(fs::path(Disk.Path) / "B:" / "RZ_1234");
  // TrvkDiskFile turns the memory image into the form stored on disk. The values read back are
  // still compared with the original image, so the driver has to undo that form.
  WriteText((fs::path(Disk.Path) / "B:" / "RZ_1234" / "R01_0005").string(), Bytes(sim::TrvkDiskFile(img.Bytes())));
  const Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "B:\\RZ_1234\\R01_0005", Local / "*", "0"));
  ASSERT_EQ(r.Code, 0) << r.Err;
  // The name again follows the recording's time, not the disk file's name R01_0005.
  EXPECT_EQ(r.Out, Local / "20240506_070809_250.CFG");
  TComtrade set;
  set.LoadFromFile(r.Out);
  EXPECT_EQ(set.DataFileFormat(), fmASCII);
  ExpectSameValues(set, img);
}

TEST_F(TrvkDriverFiles, AFileWithAZeroByteIsNoText) {
  // The explicit length of 13 keeps the text behind the zero byte: 8 characters, the zero and
  // "rest". Built from the literal alone, the string would stop after X=1 and hold no zero.
  WriteText((fs::path(Disk.Path) / "A:" / "BIN.INI").string(), std::string("[A]\r\nX=1\0rest", 13));
  const Reply r = Exec(TCmdBldr::CommandText(cmFILE_READ, "*MEM*", "A:\\BIN.INI"));
  EXPECT_EQ(r.Code, -609);
  // The output is empty instead of holding the part before the zero, so a caller does not mistake
  // a truncated text for the file.
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "Błąd formatu danych");
}

}  // namespace
