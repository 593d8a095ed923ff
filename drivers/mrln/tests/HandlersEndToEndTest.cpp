// Configuration, events, measurements and firmware through the whole road: the device
// host loads MrlnDev.so, which loads a communication module, which talks to the
// simulated recorder: the TCP module on 127.0.0.1, or the Modbus module on a
// pseudo-terminal named as a serial port.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include "Cp1250.h"
#include "FirmwareFiles.h"
#include "Language.h"
#include "MrlnHostCalls.h"
#include "MrlnSimDevice.h"
#include "MrlnSimService.h"
#include "ModbusSimulator.h"
#include "OrxSimulator.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "Registry.h"
#include "ReplyDocument.h"
#include "SerialPorts.h"
#include "SettingsTools.h"
#include "ToolUnit.h"
#include "XObject.h"
#include "XmlTools.h"

using namespace corvanta;
using namespace corvanta::sim;
using namespace corvanta::testing_mrln;

namespace {

// What the recorder does with "A:\CFG_WR.TXT": each line sets one item.
std::string ApplyDifferences(const std::string& config, const std::string& differences) {
  // Works on a fresh tree loaded from the configuration text passed in, and hands the changed tree
  // back as XML, so neither argument is altered.
  auto tree = NewNode<TSettGroup>();
  tree->LoadFromStr(config);
  // The differences arrive in code page 1250, while the tree is searched and filled in UTF-8, so
  // the text is converted before it is cut into lines. A line starts with a backslash and lacks
  // the root name; putting "GROUP" before "\SYS\FREQ=60" gives the full path "GROUP\SYS\FREQ=60".
  std::istringstream in(Cp1250ToUtf8(differences));
  std::string line, msg;
  while (StreamReadLn(in, line)) tree->UpDateItemFromTxt("GROUP" + line, msg);
  return Xml(*tree);
}

// Keeps the order of the reply, so a comparison with the result checks the sequence of the events
// as well as which ones came.
std::vector<int> Ids(const std::string& reply) {
  std::vector<int> ids;
  auto list = LoadReply<TXEventList>(reply);
  for (size_t i = 0; i < list->ChildCount(); ++i) ids.push_back(list->GetItem(i)->ID());
  return ids;
}

// Runs over the module named by the parameter.
class MrlnHandlersEndToEnd : public drivertest::DriverHostTest<testing::TestWithParam<std::string>> {
protected:
  // Hooks the function above into the simulated service, which has no parsing of its own for the
  // differences; without it a written configuration could not be read back changed.
  void SetUp() override {
    LoadDriver(MRLN_DRIVER_FILE, "MrlnDev.so");
    Service.ApplyDifferences = ApplyDifferences;
  }
  bool Tcp() const { return GetParam() == "OrxTcp"; }
  // Called once the test has put its files and events on the simulated device. The extra text
  // reaches the TCP connection string only: the serial branch replaces the whole string.
  void Open(const std::string& extra = "") {
    std::string conn = Sim.ConnStr() + extra;
    if (!Tcp()) {
      // The simulator comes first because its terminal path is what port 9 gets mapped to; the 9
      // in the connection string must stay the same as the mapped number.
      Modbus = std::make_unique<ModbusSimulator>(Dev);
      Ports.MapPort(9, Modbus->SlavePath());
      conn = "MCOM;9;1;115200;RTU";
    }
    Bind("Mrln", conn);
    ASSERT_EQ(Exec("OPEN").Code, 0);
  }

  // Declared before the members built on it: they are constructed after the device and destroyed
  // before it.
  MrlnSimDevice Dev;
  MrlnSimService Service{Dev};
  OrxSimulator Sim{Dev};
  TempConfigHome Ports;  // a registry store of its own, naming the terminal as a port
  // Stays null in the TCP runs; Open creates it for the other module.
  std::unique_ptr<ModbusSimulator> Modbus;
};

}  // namespace

TEST_P(MrlnHandlersEndToEnd, ConfigurationEditedWrittenAsDifferencesAndReadAgain) {
  auto cfg = NewNode<TSettGroup>();
  TSettGroup* sys = cfg->AddGroup("SYS", "System");
  sys->AddStringSetting("STATION", "Stacja", "Łódź", "", 31);
  sys->AddIntSetting("FREQ", "Częstotliwość", 50, 50);
  Service.SetConfiguration(Xml(*cfg));
  // No CFG.XML yet: the write has it rebuilt. The Modbus module reports a missing file
  // in its own numbering (100 + 17), which the driver does not take for "not found".
  if (!Tcp()) Dev.PutFile("A:\\CFG.XML", Xml(*cfg));
  Open();

  // A second tree loaded from the same XML, so that the edit leaves the original as it was and the
  // two differ in FREQ alone.
  auto tree = NewNode<TSettGroup>();
  tree->LoadFromStr(Xml(*cfg));
  std::string msg;
  ASSERT_TRUE(tree->UpDateItemFromTxt("GROUP\\SYS\\FREQ=60", msg));
  // Called only for its effect: the text taken after the write should hold what the write logged,
  // not the lines of opening.
  Log();
  const Reply w = Exec(TCmdBldr::CommandText(cmCFG_WRITE, "CFG", Xml(*tree)));
  ASSERT_EQ(w.Code, 0) << w.Err;
  EXPECT_EQ(Service.Rebuilds(), Tcp() ? 1 : 0);
  // STATION was sent in the tree too but did not change, so it must be absent; the path is written
  // without its root "GROUP".
  EXPECT_EQ(*Dev.FileText("A:\\CFG_WR.TXT"), "\\SYS\\FREQ=60\r\n");
  const std::string log = Log();
  // The log text is escaped: a backslash of the path shows up doubled, and the line end as a
  // backslash and an "n".
  EXPECT_NE(log.find("\\\\SYS\\\\FREQ=60\\i\\n"), std::string::npos) << log;
  EXPECT_NE(log.find("*DONE*"), std::string::npos);  // the device's progress reached the log
  EXPECT_NE(log.find("Ok.\\i\\n"), std::string::npos);

  const Reply r = Exec(TCmdBldr::CommandText(cmCFG_READ, "CFG"));
  ASSERT_EQ(r.Code, 0) << r.Err;
  auto back = LoadReply<TSettGroup>(r.Out);
  // The 60 has gone from the tree to the differences file, through ApplyDifferences into the
  // device's configuration, and back by a new read.
  EXPECT_EQ(back->GetSetting("GROUP\\SYS\\FREQ")->FGetCurrValue(), "60");
  EXPECT_EQ(back->GetSetting("GROUP\\SYS\\STATION")->FGetCurrValue(), "Łódź");

  Service.SetWriteCfgFails(true);
  // The device holds 60 by now, so 55 is a real difference and the write has something to send.
  ASSERT_TRUE(tree->UpDateItemFromTxt("GROUP\\SYS\\FREQ=55", msg));
  const Reply f = Exec(TCmdBldr::CommandText(cmCFG_WRITE, "CFG", Xml(*tree)));
  EXPECT_EQ(f.Code, rc::CfgNotAccepted);
  EXPECT_FALSE(f.Err.empty());
  // Configuration names are case-sensitive: "cfg" is refused although "CFG" was read above.
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmCFG_READ, "cfg")).Code, rc::BadCfgName);
}

TEST_P(MrlnHandlersEndToEnd, ServiceConfigurationRoundTrip) {
  // Each key file becomes a group under the root: the line "\CH5\RANGE=250" of PROC.KEY is read as
  // "GROUP\PROC\CH5\RANGE".
  Dev.PutFile("A:\\ENV.KEY", "\\SOFT\\FAULT=0\r\n");
  Dev.PutFile("A:\\PROC.KEY", "\\CH5\\RANGE=250\r\n");
  Dev.PutFile("A:\\DIGI.KEY", "\\DIGITS\\CNT_CD2=DO4\r\n");
  Open();
  Reply r = Exec(TCmdBldr::CommandText(cmCFG_READ, "SVCFG"));
  ASSERT_EQ(r.Code, 0) << r.Err;
  auto tree = LoadReply<TSettGroup>(r.Out);
  EXPECT_EQ(tree->GetSetting("GROUP\\ENV\\SOFT\\FAULT")->FGetCurrValue(), "0");
  EXPECT_EQ(tree->GetSetting("GROUP\\PROC\\CH5\\RANGE")->FGetCurrValue(), "250");
  EXPECT_EQ(tree->GetSetting("GROUP\\DIGI\\DIGITS\\CNT_CD2")->FGetCurrValue(), "DO4");
  std::string msg;
  ASSERT_TRUE(tree->UpDateItemFromTxt("GROUP\\PROC\\CH5\\UNIT=kV", msg)) << msg;
  ASSERT_EQ(Exec(TCmdBldr::CommandText(cmCFG_WRITE, "SVCFG", Xml(*tree))).Code, 0);
  // The search begins with a line end, so UNIT must stand on a line of its own after an earlier
  // one, not run on from it.
  EXPECT_NE(Dev.FileText("A:\\PROC.KEY")->find("\r\n\\CH5\\UNIT=kV\r\n"), std::string::npos);
  r = Exec(TCmdBldr::CommandText(cmCFG_READ, "SVCFG"));
  ASSERT_EQ(r.Code, 0);
  EXPECT_EQ(LoadReply<TSettGroup>(r.Out)->GetSetting("GROUP\\PROC\\CH5\\UNIT")->FGetCurrValue(), "kV");
}

TEST_P(MrlnHandlersEndToEnd, EventWindowsAcrossTheRingAndDamagedRecords) {
  Service.SetRing(10, 3);
  // IDs run from 0 to 44 and the code is 100 plus the ID, which gives 144 for the newest event.
  for (int i = 0; i < 45; ++i) Service.AddEvent(static_cast<uint16_t>(100 + i), "2009-01-15 12:30:05.250");
  // The service events are numbered apart from the others, here 0 to 11.
  for (int i = 0; i < 12; ++i) Service.AddEvent(static_cast<uint16_t>(7), "2009-01-16 08:00:00.000", true);
  ASSERT_TRUE(Service.DamageEvent(38));
  Open();
  // Events 40..44 are in the file being written, 30..39 in the one before it.
  Reply r = Exec(TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "-1", "-8"));
  ASSERT_EQ(r.Code, 0) << r.Err;
  // Start -1 means the newest event and a negative count goes back in time. Eight events, 44 to
  // 37, are covered; the damaged 38 is left out and not made up for by 36, so seven remain.
  EXPECT_EQ(Ids(r.Out), std::vector<int>({44, 43, 42, 41, 40, 39, 37}));
  EXPECT_NE(Log().find("CRC: 1\\w\\n"), std::string::npos);  // the damaged record is reported
  auto list = LoadReply<TXEventList>(r.Out);
  EXPECT_EQ(list->GetItem(0)->Code, 144);
  // A positive count goes forward from the event after the given ID: 37 to 41, less the damaged
  // 38. The window crosses from one ring file into the next, and the answer still has the newest
  // first.
  r = Exec(TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "36", "5"));
  EXPECT_EQ(Ids(r.Out), std::vector<int>({41, 40, 39, 37}));
  r = Exec(TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "5", "-3"));  // overwritten long ago
  EXPECT_EQ(r.Code, 0);
  // An event no longer in the ring is no error; either an empty reply or an empty list will do.
  EXPECT_TRUE(r.Out.empty() || Ids(r.Out).empty());
  r = Exec(TCmdBldr::CommandText(cmEVENTS_GET, "SRV_EVENTS", "-1", "-3"));
  EXPECT_EQ(Ids(r.Out), std::vector<int>({11, 10, 9}));
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmEVENTS_GET, "events", "-1", "-3")).Code, rc::BadEventName);
}

TEST_P(MrlnHandlersEndToEnd, MeasurementsAnsweredWithTheirDefinition) {
  Dev.PutFile("A:\\MEAS.XML", "<GROUP><ITEM NAME=\"U1\" TYPE=\"FLOAT\" VALUE=\"1.5\"/></GROUP>");
  Dev.PutFile("M:\\MEAS", std::vector<uint8_t>{0x12, 0x00, 0xFF});
  Open();
  const Reply def = Exec(TCmdBldr::CommandText(cmMEASURE_GETDEF));
  ASSERT_EQ(def.Code, 0) << def.Err;
  EXPECT_NE(LoadReply<TSettGroup>(def.Out)->FindItem("U1"), nullptr);
  Reply d = Exec(TCmdBldr::CommandText(cmMEASURE_GETDATA));
  EXPECT_EQ(d.Code, 0);
  // The data bytes come back as upper-case hex, two digits a byte, with the zero byte kept.
  EXPECT_EQ(d.Out, "1200FF");
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmMEASURE_GETDATA)).Code, 0);
  // The new data differ from the old in the first byte and in length. The change is reported once;
  // the next read of the same data succeeds without the definition being asked for again.
  Dev.PutFile("M:\\MEAS", std::vector<uint8_t>{0x13});
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmMEASURE_GETDATA)).Code, rc::MeasureDefChanged);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmMEASURE_GETDATA)).Code, 0);
}

TEST_P(MrlnHandlersEndToEnd, FirmwareReadComparedAndWritten) {
  if (!Tcp()) GTEST_SKIP() << "the firmware commands are tested over the TCP module (FTP needs a network address)";
  TempFolder ftpRoot;
  auto files = Release("007");
  // Computed from the other files of the release, so it is added last.
  files["ver.inf"] = VerInf(files, 7);
  // The colon is an ordinary character in a Linux file name. The temporary stream closes at the
  // end of the statement, so the file is complete before the server starts.
  std::ofstream(ftpRoot / "A:RSTAC.EXE", std::ios::binary) << files["rstac.exe"];
  FtpServer ftp(ftpRoot.Path);
  if (!ftp.Ready) GTEST_SKIP() << "Debian's python3-pyftpdlib is not installed; the firmware road is not tested";
  for (const TDownloadItem& row : DownLoadFileTab)
    if (!row.NoLoad) Dev.PutFile(row.RemoteName, files[row.LocalName]);
  Dev.PutFile("M:\\VER", files["ver.inf"]);
  Dev.Files().Remove("A:\\FIRMWARE\\RSTAC.EXE");  // fetched by FTP instead
  Open(";FTP=" + std::to_string(ftp.Port));

  Reply r = Exec(TCmdBldr::CommandText("READ_FIRMWARE", Local.Path));
  ASSERT_EQ(r.Code, 0) << r.Err << Log();
  // The version number is padded with spaces to three places, hence two spaces before the 7.
  const std::string pkg = Local / "Firmware_  7.zip";
  auto entries = ZipEntries(pkg);
  EXPECT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries["rstac.exe"], files["rstac.exe"]);
  EXPECT_EQ(entries["ver.inf"], files["ver.inf"]);

  r = Exec(TCmdBldr::CommandText("CHECK_FIRMWARE", pkg));
  EXPECT_EQ(r.Code, 0) << Log();
  EXPECT_NE(Log().find("Oprogramowanie w RZ jest zgodne z plikiem."), std::string::npos);

  Dev.PutFile("A:\\FIRMWARE\\RSTAC.EXE", files["rstac.exe"]);
  auto next = Release("008");
  next["ver.inf"] = VerInf(next, 8);
  WritePackage(Local / "next.zip", next);
  // The newer package against the device: only the main program differs.
  Log();
  r = Exec(TCmdBldr::CommandText("CHECK_FIRMWARE", Local / "next.zip"));
  // Differences do not make the command fail; they show in the log alone.
  EXPECT_EQ(r.Code, 0) << r.Err;
  const std::string compared = Log();
  // A differing part is logged with two versions, the device's 3.007 and then the package's 3.008;
  // an equal part, as in the next check, has one version and then the line end.
  EXPECT_NE(compared.find("H:MAIN      :  3.007 :  3.008\\n"), std::string::npos) << compared;
  EXPECT_NE(compared.find("H:BOOT      :  1.002\\n"), std::string::npos) << compared;
  EXPECT_EQ(compared.find("zgodne"), std::string::npos) << compared;
  // Forgets the requests made so far, so that the list checked below holds the shell commands of
  // the write alone.
  Sim.ClearRequests();
  r = Exec(TCmdBldr::CommandText("WRITE_FIRMWARE", Local / "next.zip"));
  ASSERT_EQ(r.Code, 0) << r.Err << Log();
  EXPECT_EQ(*Dev.FileText("A:\\FIRMWARE\\MAIN.BIN"), next["Main.bin"]);
  EXPECT_EQ(*Dev.FileText("A:\\FIRMWARE\\VER.INF"), next["ver.inf"]);
  // The new file waits under a name whose extension starts with an underscore; the old one is
  // deleted, then the new one renamed into place. VER.INF comes last, after the program it
  // describes, and unchanged files are not touched.
  EXPECT_EQ(Sim.ShellCommands(),
            std::vector<std::string>({"DELFILE=A:\\FIRMWARE\\MAIN.BIN", "RENAME=A:\\FIRMWARE\\MAIN._IN;MAIN.BIN",
                                      "DELFILE=A:\\FIRMWARE\\VER.INF", "RENAME=A:\\FIRMWARE\\VER._NF;VER.INF"}));
  EXPECT_NE(Log().find("należy zrestartować rejestrator."), std::string::npos);
  EXPECT_EQ(Exec(TCmdBldr::CommandText("README_FIRMWARE", pkg)).Code, 0);
}

// Every test above runs once for each module. The parameter also ends the test's name, so it may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modules, MrlnHandlersEndToEnd, testing::Values("OrxTcp", "Kelvane"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });
