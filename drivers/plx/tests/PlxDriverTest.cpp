// The whole way of a command: the device host, Plx1Drv.so, the serial module
// OrxCom.cmm beside the test program, a pseudo-terminal as the serial port, and the
// simulated relay or detector served on the terminal's master.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "Comtrade.h"
#include "CommDll.h"
#include "ComtradeFiles.h"
#include "Cp1250.h"
#include "HdDevice.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "OrxFrame.h"
#include "DevsimProcess.h"
#include "DriverTestSupport.h"
#include "PlxFixture.h"
#include "OrxSimulator.h"
#include "PlxSimDevice.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "ReplyDocument.h"
#include "SettingsTools.h"
#include "SimPty.h"
#include "SpoilingPty.h"
#include "TempFolder.h"
#include "XObject.h"
#include "XmlTools.h"

using namespace corvanta;
using Kind = sim::PlxSimDevice::Kind;
namespace fs = std::filesystem;

namespace {

using drivertest::Reply;

// The number of the COM port; the registry store entry and the connection text must both name it,
// or the module finds no line to open.
constexpr int kPort = 7;

// Host, driver, serial module, pseudo-terminal and simulated device, wired as in the
// program.
class PlxDriver : public drivertest::DriverHostTest<> {
protected:
  void SetUp() override {
    LoadDriver(PLX_DRIVER_FILE, "Plx1Drv.so");
    Bind(Kind::Relay, "Plx1");
  }
  // Taken down from the user to the used: the host lets go of the port first, then the simulator
  // stops serving the terminal, and the terminal goes last. Dev may stay, since nothing refers to
  // it once Sim is gone.
  void TearDown() override {
    Host.reset();
    Sim.reset();
    Pty.reset();
    DriverHostTest::TearDown();
  }

  // A fresh device of that kind on a fresh line, bound under that type name.
  void Bind(Kind K, const std::string& Type) {
    // Host and Sim go before anything is replaced, because the old simulator holds a reference to
    // the old Dev, which is destroyed further down when its pointer gets a new device.
    Host.reset();
    Sim.reset();
    Pty = std::make_unique<sim::SimPty>();
    // Each terminal has its own path, so the port is mapped anew for every binding, before the
    // host gets the connection text that names it.
    Config.MapPort(kPort, Pty->Path());
    Dev = std::make_unique<sim::PlxSimDevice>(K);
    Sim = std::make_unique<sim::OrxSimulator>(*Dev);
    Sim->ServeStream(Pty->TakeMaster());
    DriverHostTest::Bind(Type, "OrxCom;COM " + std::to_string(kPort));
  }
  // Looks at the accesses logged since the last ClearAccesses, so a test clears the log right
  // before the command it asks about.
  bool Wrote() const {
    for (const auto& a : Dev->Accesses())
      if (a.Write) return true;
    return false;
  }

  TempConfigHome Config;
  std::unique_ptr<sim::SimPty> Pty;
  std::unique_ptr<sim::PlxSimDevice> Dev;
  // Declared after Dev, so that it is destroyed before the device it refers to.
  std::unique_ptr<sim::OrxSimulator> Sim;
};

// Takes two digits to a byte, so "C0FF" gives 192 and 255. An odd last digit is dropped without
// notice, which is why the caller checks the size of the result.
std::vector<uint8_t> FromHex(const std::string& Text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < Text.size(); i += 2) out.push_back(uint8_t(std::stoi(Text.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

// What the host asks of the library it loaded, with OrxCom.cmm beside the program.
TEST_F(PlxDriver, HostSeesTypesServiceDefinitionAndModule) {
  // Looking up one of the two type names is enough to get the library that serves both.
  std::shared_ptr<TDevDllObj> drv = DevDllList().FindByDevType("Qndr");
  ASSERT_NE(drv, nullptr);
  EXPECT_EQ(drv->DevTypes(), (std::vector<std::string>{"Plx1", "Qndr"}));
  std::string raw;
  ASSERT_EQ(drv->ExecModule("GET_DEV_DEF", raw), 0);
  // The byte escape ends before the "n", which is no hexadecimal digit, so the literal needs no
  // split there.
  EXPECT_NE(raw.find("Przeka\xC5\xBAnik ziemnozwarciowy jednopolowy"), std::string::npos);  // UTF-8 at the host
  const std::string def = drv->GetCommandList("Plx1");
  EXPECT_EQ(def, drv->GetCommandList("Qndr"));
  // Compared byte for byte with the stored definition, and read in binary so that line ends count
  // as well. Any change of the command list therefore needs the data file changed along with it.
  std::ifstream golden(std::string(CORVANTA_TEST_DATA) + "/service_def_plx.xml", std::ios::binary);
  EXPECT_EQ(def, std::string(std::istreambuf_iterator<char>(golden), {}));
  EXPECT_EQ(drv->GetCommList(), "OrxCom;");
  std::string perm;
  Host->Exec("GERPERMISSION", perm);
  EXPECT_EQ(perm, "PRODUC");
  std::string text, err;
  // A number without a text of its own still gets a readable answer that holds the number.
  drv->ExecModule("GETERRSTR=9999", text);
  EXPECT_EQ(text, "Error code: 9999");
}

TEST_F(PlxDriver, OpeningRelayAndDetector) {
  struct Case {
    const char* Name;
    Kind DevKind;
    const char* Type;
    bool Magic, BadSum;
    int32_t Code;
  } cases[] = {
      {"relay", Kind::Relay, "Plx1", true, false, 0},
      {"relay without magic", Kind::Relay, "Plx1", false, false, 0},
      {"detector", Kind::Detector, "Qndr", true, false, 0},
      {"detector without magic", Kind::Detector, "Qndr", false, false, 119},
      {"bad image checksum", Kind::Relay, "Plx1", true, true, 117},
  };
  for (const Case& c : cases) {
    // Each row gets a new device and line, so the switches of one row do not reach the next.
    Bind(c.DevKind, c.Type);
    Dev->SetMagic(c.Magic);
    Dev->SetBadImageChecksum(c.BadSum);
    const Reply r = Exec("OPEN");
    EXPECT_EQ(r.Code, c.Code) << c.Name << ": " << r.Err;
    EXPECT_EQ(Host->IsConnected(), c.Code == 0) << c.Name;
  }
}

TEST_F(PlxDriver, CommandTable) {
  // Not opened: 5 and "???".
  Reply r = Exec("TIME_GET");
  EXPECT_EQ(r.Code, 5);
  EXPECT_EQ(r.Out, "???");
  ASSERT_EQ(Exec("OPEN").Code, 0);

  // The rows run in order on one opened device and share its state: the third row reads back the
  // time the second one set, and the count of recordings started is right only because a single
  // row starts one. Insert or move rows with this in mind.
  struct Case {
    const char* Name;
    // Prepares the device for this row alone; what would disturb later rows, such as a stuck flag
    // or a failing read, is undone in After.
    std::function<void()> Before;
    std::string Cmd;
    int32_t Code;     // -1: any failure
    std::string Out;  // "*" for any
    std::function<void()> After;
  } cases[] = {
      {"clock read", nullptr, "TIME_GET", 0, "2020.05.17 12:30:15.250", nullptr},
      {"clock set", nullptr, "TIME_SET=2024.02.29 23:59:58.125", 0, "",
       [&] { EXPECT_EQ(Dev->Clock().Day, 29); EXPECT_EQ(Dev->Commands(), std::vector<int>{1}); }},
      {"clock read back", nullptr, "TIME_GET", 0, "2024.02.29 23:59:58.125", nullptr},
      {"no date", nullptr, "TIME_SET=yesterday", 202, "", [&] { EXPECT_FALSE(Wrote()); }},
      {"stuck go flag", [&] { Dev->SetStickyGo(true); }, "TIME_SET=2024.03.01 00:00:00.000", 1, "",
       [&] { Dev->SetStickyGo(false); }},
      {"lamps 0x12", [&] { Dev->SetStatus(0x12); }, "DEVICESTATUS", 0, "*",
       [&] {}},
      {"versions", nullptr, "GETVER", 0, "*", nullptr},
      {"only the second version", [&] { Dev->SetFailReadAt(sim::PlxSimDevice::VerStartAdr); }, "GETVER", 0, "*",
       [&] { Dev->SetFailReadAt(std::nullopt); }},
      {"second version failing", [&] { Dev->SetFailReadAt(sim::PlxSimDevice::VerMainAdr); }, "GETVER", -1, "",
       [&] { Dev->SetFailReadAt(std::nullopt); }},
      {"information", nullptr, "GETDEVINFO", 0, "*", nullptr},
      {"start recording", nullptr, "REC_START=FAULT", 0, "", [&] { EXPECT_EQ(Dev->RecordsStarted(), 1); }},
      {"clear pickup", [&] { Dev->SetStatus(0x12); }, "REC_CLRPICKUP", 0, "",
       [&] { EXPECT_EQ(Dev->Status(), 0x10); }},
      {"events list container", nullptr, "REC_READLIST=EVENTS", 102, "", [&] { EXPECT_TRUE(Dev->Accesses().empty()); }},
      {"three parameters", nullptr, "REC_READ=FAULT,Z:1,/tmp/x", 105, "", nullptr},
      {"event container", nullptr, "EVENTS_GET=X", 105, "", nullptr},
      {"configuration name", nullptr, "CFG_READ=XYZ", 116, "", nullptr},
  };
  for (const Case& c : cases) {
    if (c.Before) c.Before();
    // Cleared after Before and ahead of the command, so the checks in After see only the accesses
    // this command made.
    Dev->ClearAccesses();
    r = Exec(c.Cmd);
    if (c.Code == -1) {
      EXPECT_NE(r.Code, 0) << c.Name;  // the module's code for the failed read
    } else {
      EXPECT_EQ(r.Code, c.Code) << c.Name << ": " << r.Err;
    }
    // Failing rows give an empty text here, so the comparison also shows that a refused command
    // hands out no partial answer.
    if (c.Out != "*") {
      EXPECT_EQ(r.Out, c.Out) << c.Name;
    }
    if (c.After) c.After();
  }

  // The table accepts any lamp text, so the values are checked here: 0x10 has bit 4 set and bit 1
  // clear, which gives "1" and then "0".
  Dev->SetStatus(0x10);
  r = Exec("DEVICESTATUS");
  auto lamps = LoadReply<TXNameValueList>(r.Out);
  ASSERT_EQ(lamps->ChildCount(), 2u);
  EXPECT_EQ(lamps->GetItem(0)->Value, "1");
  EXPECT_EQ(lamps->GetItem(1)->Value, "0");

  Dev->SetFailReadAt(sim::PlxSimDevice::VerStartAdr);
  r = Exec("GETVER");
  auto vers = LoadReply<TXVerInfoList>(r.Out);
  ASSERT_EQ(vers->ChildCount(), 1u);
  EXPECT_EQ(vers->GetItem(0)->XName(), "HOST-MAIN");
  Dev->SetFailReadAt(std::nullopt);

  // Descriptor version 1: 120 and nothing written.
  Dev->SetDescrVersion(1);
  // Opened again so that the driver reads the descriptor with its new version; the one it held was
  // taken at the first opening.
  ASSERT_EQ(Exec("OPEN").Code, 0);
  Dev->ClearAccesses();
  EXPECT_EQ(Exec("REC_CLRPICKUP").Code, 120);
  EXPECT_FALSE(Wrote());
}

// The same edits are made on both devices, but the words of their images are laid out differently:
// the 5 given to NR is expected in word 24 of the relay and word 14 of the detector, while UOR is
// word 0 in both.
TEST_F(PlxDriver, SettingsEditedThroughTheHost) {
  struct Case {
    Kind DevKind;
    const char* Type;
    std::vector<std::pair<int, uint16_t>> Words;  // the image afterwards
  } cases[] = {
      {Kind::Relay, "Plx1", {{0, 44}, {11, 11}, {24, 5}}},
      {Kind::Detector, "Qndr", {{0, 44}, {11, 1000}, {14, 5}, {30, 23128}}},
  };
  for (const Case& c : cases) {
    Bind(c.DevKind, c.Type);
    ASSERT_EQ(Exec("OPEN").Code, 0);
    Reply r = Exec("CFG_READ=CFG");
    ASSERT_EQ(r.Code, 0) << r.Err;
    auto tree = LoadReply<TSettGroup>(r.Out);
    tree->FindGroup("TOR_U")->FindItem("UOR")->FSetCurrValue("44");
    // CUT sits in a different group of each device's tree, so the group has to be chosen by kind.
    tree->FindGroup(c.DevKind == Kind::Relay ? "MAIN" : "TOR_K")->FindItem("CUT")->FSetCurrValue("0");
    tree->FindGroup("MODBUS")->FindItem("NR")->FSetCurrValue("5");
    tree->FindGroup("MAIN")->FindItem("NAME")->FSetCurrValue("POLE 9");
    tree->FindGroup("TRIG")->FindItem("PRETIME")->FSetCurrValue("150");
    TCmdParser p;
    p.SetOutStr(*tree);
    // The result is dropped on purpose: this empties the log, so that the text taken after the
    // write holds only the lines of that write.
    Log();
    r = Exec(TCmdBldr::CommandText(cmCFG_WRITE, "CFG", p.OutStr));
    ASSERT_EQ(r.Code, 0) << r.Err;
    const auto w = Dev->Image();
    for (auto [word, value] : c.Words) EXPECT_EQ(w[word], value) << c.Type << " word " << word;
    EXPECT_EQ(w[22], 0xFFFF) << c.Type;
    // Word 31 must hold the checksum over the edited image; a device whose image has a wrong one
    // is refused with 117 at the next opening.
    EXPECT_EQ(w[31], sim::PlxSimDevice::ImageChecksum(w)) << c.Type;
    // The pre-trigger time is kept in the trigger record and the name in bytes of its own, outside
    // the image. One CFG_WRITE therefore makes three separate writes, each with its own log line
    // below.
    EXPECT_EQ(Dev->Trigger().second, 150) << c.Type;
    EXPECT_EQ(Dev->NameBytes(), "POLE 9          ") << c.Type;
    const std::string log = Log();
    // The doubled backslash is meant: the log holds a backslash and an "n" as two characters, not
    // a line break.
    EXPECT_NE(log.find("Zapis konfiguracji przekaźnika  ..Ok\\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Zapis konfiguracji rejestratora  ..Ok\\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Zapis nazwy własnej przekaźnika ..Ok\\n"), std::string::npos) << log;
  }
}

// A write the relay would hold otherwise is refused through the library, naming the
// setting and the reason, and nothing reaches the relay: whoever calls (a ".set" file,
// another program) gets what the editor would have said.
TEST_F(PlxDriver, AWriteTheRelayCannotHoldIsRefusedNamingTheSetting) {
  ASSERT_EQ(Exec("OPEN").Code, 0);
  const struct {
    const char* Group;
    const char* Item;
    const char* Value;
    const char* Said;
  } cases[] = {
      {"MAIN", "NAME", "PÓŁNOC_ŻEŃ", "MAIN\\NAME"},
      {"MAIN", "NAME", "pole 9", "MAIN\\NAME"},
      {"MAIN", "TI", "0.1234", "MAIN\\TI"},
      {"TOR_U", "UOR", "44.5", "TOR_U\\UOR"},
      {"TOR_U", "TIME", "2.35", "TOR_U\\TIME"},
  };
  for (const auto& c : cases) {
    // The tree is read afresh for every row, so a value refused earlier is not sent along with the
    // next one.
    Reply r = Exec("CFG_READ=CFG");
    ASSERT_EQ(r.Code, 0) << r.Err;
    auto tree = LoadReply<TSettGroup>(r.Out);
    TSettItem* item = tree->FindGroup(c.Group)->FindItem(c.Item);
    item->FSetCurrValue(c.Value);
    // The caller's own limits do not count: only the relay's.
    item->AttribDelete("STEP");
    item->AttribDelete("CHARS");
    // Together with the two deletions this makes a tree whose own attributes would let the value
    // pass, so the refusal has to come from limits the driver holds itself.
    item->AttribSet("MAX", "1000");
    TCmdParser p;
    p.SetOutStr(*tree);
    // The state before the write; image and name must both be unchanged afterwards, since a
    // refusal that came after a partial write would leave the relay half set.
    const auto image = Dev->Image();
    const auto name = Dev->NameBytes();
    r = Exec(TCmdBldr::CommandText(cmCFG_WRITE, "CFG", p.OutStr));
    EXPECT_EQ(r.Code, 114) << c.Value;
    EXPECT_NE(r.Err.find(c.Said), std::string::npos) << r.Err;
    // Names are refused with the permitted alphabet in the text, numbers with a word about the
    // step.
    EXPECT_NE(r.Err.find(std::string(c.Item) == "NAME" ? "A-Z0-9, spacja" : "krokiem"), std::string::npos) << r.Err;
    EXPECT_EQ(Dev->Image(), image) << c.Value;
    EXPECT_EQ(Dev->NameBytes(), name) << c.Value;
  }
}

// The name is written and read in one alphabet: what the relay keeps reads back as it
// was sent, and a read and a send leave it as it was.
TEST_F(PlxDriver, TheNameReadsBackAsItWasWritten) {
  ASSERT_EQ(Exec("OPEN").Code, 0);
  Reply r = Exec("CFG_READ=CFG");
  ASSERT_EQ(r.Code, 0) << r.Err;
  auto tree = LoadReply<TSettGroup>(r.Out);
  TSettItem* name = tree->FindGroup("MAIN")->FindItem("NAME");
  EXPECT_EQ(name->AttribValueDef("CHARS", ""), "A-Z0-9 ");
  // One less than the 16 bytes the device keeps, so a name of full length such as the one below
  // still ends in a blank in memory. Reading takes that blank off again, so the value compares
  // equal to what was entered.
  EXPECT_EQ(name->AttribValueDef("MAX", ""), "15");
  name->FSetCurrValue("POLNOC 2 ZEN 15");
  TCmdParser p;
  p.SetOutStr(*tree);
  ASSERT_EQ(Exec(TCmdBldr::CommandText(cmCFG_WRITE, "CFG", p.OutStr)).Code, 0);
  EXPECT_EQ(Dev->NameBytes(), "POLNOC 2 ZEN 15 ");
  r = Exec("CFG_READ=CFG");
  ASSERT_EQ(r.Code, 0) << r.Err;
  auto back = LoadReply<TSettGroup>(r.Out);
  EXPECT_EQ(back->FindGroup("MAIN")->FindItem("NAME")->FGetCurrValue(), "POLNOC 2 ZEN 15");
  TCmdParser again;
  // The tree just read is sent back unedited. Were the padding and trimming not exact opposites,
  // the stored name would shift with each such round.
  again.SetOutStr(*back);
  ASSERT_EQ(Exec(TCmdBldr::CommandText(cmCFG_WRITE, "CFG", again.OutStr)).Code, 0);
  EXPECT_EQ(Dev->NameBytes(), "POLNOC 2 ZEN 15 ");
}

TEST_F(PlxDriver, MeasurementsFromTheHexAnswer) {
  ASSERT_EQ(Exec("OPEN").Code, 0);
  Dev->SetRawMeasure(1781777, 10674, 0);
  Dev->SetStatus(0x02);
  Reply r = Exec("MEASURE_GETDATA");
  ASSERT_EQ(r.Code, 0);
  const auto b = FromHex(r.Out);
  // Five floats of 4 bytes make bytes 0 to 19; the status follows at byte 20.
  ASSERT_EQ(b.size(), 22u);
  // Puts float i together from its little-endian bytes. The top byte is widened to uint32_t before
  // the shift, since a value of 128 or more shifted by 24 would not fit a signed int.
  auto f = [&](size_t i) { return std::bit_cast<float>(uint32_t(b[4 * i] | b[4 * i + 1] << 8 | b[4 * i + 2] << 16 | uint32_t(b[4 * i + 3]) << 24)); };
  EXPECT_NEAR(f(0), 100, 5e-3);
  EXPECT_NEAR(f(2), 50, 1e-3);
  EXPECT_NEAR(f(3), 0.5, 1e-4);
  // Agrees with the other values: the fourth float over the first is 0.5 / 100 = 0.005.
  EXPECT_NEAR(f(4), 0.005, 1e-6);
  EXPECT_EQ(b[20], 0x02);

  Dev->SetRawMeasure(1000, 100, 0);
  r = Exec("MEASURE_GETDATA");
  // Hex digit 24 is byte 12, behind three floats, and 16 digits cover the next two. The bytes 00
  // 00 C0 FF are 0xFFC00000 read little-endian. The text is compared because a NaN is not equal
  // even to itself.
  EXPECT_EQ(r.Out.substr(24, 16), "0000C0FF0000C0FF");  // Id and Y: the quiet NaN

  r = Exec("MEASURE_GETDEF");
  ASSERT_EQ(r.Code, 0);
  EXPECT_EQ(LoadReply<TSettGroup>(r.Out)->FindGroup("Plx")->ChildCount(), 14u);
}

TEST_F(PlxDriver, EventsAndRecords) {
  using Ev = sim::PlxSimDevice::Event;
  ASSERT_EQ(Exec("OPEN").Code, 0);
  // Two entries go into the log, but only code 70 may be listed; the one with the extra flag set
  // is left out.
  Dev->SetEventLog(true, {Ev{70, {2022, 1, 2, 3, 4, 5, 6}}, Ev{71, {2022, 1, 2, 3, 4, 5, 7}, true}});
  Reply r = Exec("EVENTS_GET=SRV_EVENTS");
  ASSERT_EQ(r.Code, 0);
  auto events = LoadReply<TXEventList>(r.Out);
  ASSERT_EQ(events->ChildCount(), 1u);
  EXPECT_EQ(events->GetItem(0)->Code, 70);

  r = Exec("EVENTS_GETDEF");
  EXPECT_EQ(LoadReply<TXEvDefList>(r.Out)->GetItem(23)->Txt, "Człon  K");

  // Five records in shuffled slots, the third slot the latest.
  const sim::PlxSimDevice::Time times[5] = {
      {2021, 3, 4, 10, 0, 0, 0}, {2021, 3, 4, 9, 0, 0, 0}, {2021, 3, 5, 8, 7, 6, 543},
      {2021, 3, 4, 9, 30, 0, 0}, {2021, 3, 4, 11, 0, 0, 0}};
  // Record n of the device is named Z: and the slot number plus one, whatever its place in the
  // list.
  for (int slot = 0; slot < 5; ++slot)
    Dev->SetRecord(slot, Dev->MakeRecord(times[slot], 300, "R", Dev->DefaultImage(), [](int n) {
      // 2048 + 100 is 2148, which leaves bit 12 free, so the odd samples can carry a digital state
      // in the same word without altering the analogue value.
      return std::pair<uint16_t, uint16_t>(uint16_t(2048 + n % 7), uint16_t((2048 + 100) | ((n & 1) << 12)));
    }));
  // The module's progress over the area's blocks reaches the host's callback.
  std::vector<double> progress;
  Host->SetOnProgress([&](THdDevice&, double v) { progress.push_back(v); });
  ASSERT_EQ(Host->RegisterCallback(), 0);
  r = Exec("REC_READLIST=FAULT");
  ASSERT_EQ(r.Code, 0) << r.Err;
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double v) { return v > 0 && v < 100; }));
  // The callback refers to the local vector, while Host lives on until TearDown, so it is taken
  // off before the vector goes out of scope.
  Host->SetOnProgress(nullptr);
  auto list = LoadReply<TRecorderInfoList>(r.Out);
  ASSERT_EQ(list->ChildCount(), 5u);
  // The list runs from the oldest record to the latest: slot 1 of 09:00 comes first as Z:2, and
  // slot 2 of the next day comes last as Z:3.
  EXPECT_EQ(list->GetItem(4)->RmtName, "Z:3");
  EXPECT_EQ(list->GetItem(0)->RmtName, "Z:2");

  // A second listing without a new record must not read the whole area again. Only the requests
  // from here on are counted, and the size field at byte 12 of the single header, big-endian, must
  // say 5.
  Sim->ClearRequests();
  EXPECT_EQ(Exec("REC_READLIST=FAULT").Code, 0);
  const auto reqs = Sim->Requests();
  ASSERT_EQ(reqs.size(), 1u);  // the five change-check bytes only
  EXPECT_EQ(orx::GetBE32(reqs[0].Header.data() + 12), 5u);

  r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "Z:3", (fs::path(Local.Path) / "*").string(), "1"));
  ASSERT_EQ(r.Code, 0) << r.Err;
  // The "*" in the target path is replaced by the record's time, 2021-03-05 08:07:06.543, down to
  // the milliseconds.
  EXPECT_EQ(r.Out, (fs::path(Local.Path) / "20210305_080706_543.cfg").string());
  TComtrade rec;
  rec.LoadFromFile(r.Out);
  ASSERT_EQ(rec.AnList().Count(), 3);
  bool ok = false;
  EXPECT_EQ(std::lround(rec.AnList().GetItem(2)->GetValue(dmBinary, 500, ok)), 37);
  // Samples 501 and 500 differ only in the parity that set bit 12 in the generated words, so the
  // pair shows both that the bit is taken out and that samples are not shifted by one.
  EXPECT_EQ(rec.CyfList().GetItem(4)->FGetValue(501), true);   // PobIo: bit 4 from the I word
  EXPECT_EQ(rec.CyfList().GetItem(4)->FGetValue(500), false);

  // Z:6 is one past the five slots, and Z:10 starts with a digit that is valid by itself, so
  // reading only the first digit would wrongly fetch Z:1.
  for (const char* name : {"Z:6", "Z:10"}) {
    r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", name, Local.Path + "/*", "1"));
    EXPECT_EQ(r.Code, 105) << name;
    EXPECT_EQ(r.Out, "") << name;  // no file is named
  }
  // Slots count from 0 here, so this is the record named Z:2. The path is a fixed name without
  // "*", which lets the test look for a file left behind by the failed read.
  Dev->DamageRecord(1);
  r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "Z:2", Local.Path + "/x.cfg", "1"));
  EXPECT_EQ(r.Code, 111);
  EXPECT_EQ(r.Out, "");
  EXPECT_FALSE(fs::exists(fs::path(Local.Path) / "x.cfg"));
}

namespace {

// devsim with a relay or detector on a pseudo-terminal; the line is what it prints.
class DevsimLine : public sim::DevsimProcess {
public:
  // Picks the terminal's path and the registry entry out of the lines devsim printed. A line that
  // does not appear leaves its field empty, which is why the tests assert on Path before using it.
  DevsimLine(const char* Option, const char* Com) : DevsimProcess(DEVSIM_FILE, {Option, Com}, "registry store ") {
    for (const std::string& line : Lines()) {
      if (line.rfind("serial line ", 0) == 0) Path = line.substr(12);
      if (line.rfind("registry store ", 0) == 0) Entry = line.substr(line.find('['));
    }
  }
  std::string Path, Entry;
};

}  // namespace

// The line devsim prints, entered in the registry store as it says, reaches its relay.
TEST_F(PlxDriver, DevsimRelayOnASerialLine) {
  DevsimLine devsim("--plx1", "9");
  ASSERT_FALSE(devsim.Path.empty());
  EXPECT_EQ(devsim.Entry, "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM] " + devsim.Path + "=COM9");
  Config.MapPort(9, devsim.Path);
  // The host object is made directly because the fixture's Bind would put a new simulated device
  // in this process on the line, not devsim.
  Host = std::make_unique<THdDevice>(1, Pipe[1]);
  Host->Open("Plx1", "OrxCom;COM 9;57600");
  ASSERT_EQ(Exec("OPEN").Code, 0);
  const Reply r = Exec("REC_READLIST=FAULT");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(LoadReply<TRecorderInfoList>(r.Out)->ChildCount(), 5u);
  EXPECT_EQ(LoadReply<TXEventList>(Exec("EVENTS_GET=EVENTS").Out)->ChildCount(), 4u);
  // A detector type on the relay's line is refused.
  Host = std::make_unique<THdDevice>(1, Pipe[1]);
  Host->Open("Qndr", "OrxCom;COM 9");
  // The old host object is gone by now, and the refusal comes from the kind of device found, not
  // from the line, which has just served the relay.
  EXPECT_EQ(Exec("OPEN").Code, 119);
}

namespace {

// One answer spoiled on the serial line between the module and devsim, and the device
// it reaches.
struct TLineCase {
  // Also the name of the folder the row's files go to, so it must be unique and valid in a path.
  const char* Name;
  const char* Option;  // devsim's device
  const char* Type;
  sim::TLineSpoil Spoil;
  // The silent rows spoil three answers in a row where the others spoil one; in every row the link
  // must still be lost exactly once.
  int Count;           // answers spoiled
};

const TLineCase kLineCases[] = {
    {"relay, bad checksum", "--plx1", "Plx1", sim::TLineSpoil::BadCheck, 1},
    {"relay, cut short", "--plx1", "Plx1", sim::TLineSpoil::CutShort, 1},
    {"relay, garbled", "--plx1", "Plx1", sim::TLineSpoil::Garbage, 1},
    {"relay, three silent answers", "--plx1", "Plx1", sim::TLineSpoil::Silence, 3},
    {"detector, bad checksum", "--qndr", "Qndr", sim::TLineSpoil::BadCheck, 1},
    {"detector, cut short", "--qndr", "Qndr", sim::TLineSpoil::CutShort, 1},
    {"detector, garbled", "--qndr", "Qndr", sim::TLineSpoil::Garbage, 1},
    {"detector, three silent answers", "--qndr", "Qndr", sim::TLineSpoil::Silence, 3},
};

// Maps file names to their bytes, so comparing two maps finds a missing file, an extra one and a
// changed one at once. Folders inside are not entered.
std::map<std::string, std::string> FilesOf(const fs::path& Folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(Folder)) {
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

}  // namespace

// A spoiled answer on the line ends the link: the device is opened again, as the host's
// device object does, and every recording arrives whole, the loss said in one line.
TEST_F(PlxDriver, ASpoiledSerialAnswerEndsTheLinkAndEveryRecordingArrivesWhole) {
  for (const TLineCase& c : kLineCases) {
    SCOPED_TRACE(c.Name);
    DevsimLine devsim(c.Option, "9");
    ASSERT_FALSE(devsim.Path.empty());
    std::vector<Reply> failures;
    // The device object's road as the driver sees it: a command whose failure left the
    // device closed runs again once the device has been opened again.
    auto road = [&](const std::string& Cmd) {
      // Limited so that a line that does not recover ends the test instead of hanging it. A failed
      // opening uses up a try as well.
      for (int tries = 0; tries < 6; ++tries) {
        if (!Host->IsConnected()) {
          const Reply o = Exec("OPEN");
          if (o.Code != 0) {
            failures.push_back(o);
            continue;
          }
        }
        const Reply r = Exec(Cmd);
        // A failure that leaves the device open is the command's real answer and goes back to the
        // caller; only failures that closed the device are collected and tried again.
        if (r.Code == 0 || Host->IsConnected()) return r;
        failures.push_back(r);
      }
      return Reply{-1, "", "no end"};
    };
    auto downloadAll = [&](const fs::path& Folder, sim::SpoilingPty* Line) {
      fs::create_directories(Folder);
      // On a closed device road opens it first and then runs the command, so OPEN is executed
      // twice here.
      ASSERT_EQ(road("OPEN").Code, 0);
      if (Line) Line->Arm();  // the area of the records is the next thing read
      const Reply list = road("REC_READLIST=FAULT");
      // A failed ASSERT leaves only this lambda, not the test, so the checks after the call still
      // run.
      ASSERT_EQ(list.Code, 0) << list.Err;
      auto items = LoadReply<TRecorderInfoList>(list.Out);
      ASSERT_EQ(items->ChildCount(), 5u);
      for (size_t i = 0; i < items->ChildCount(); ++i) {
        const Reply r = road(TCmdBldr::CommandText(cmREC_READ, "FAULT", items->GetItem(i)->RmtName, (Folder / "*").string(), "1"));
        EXPECT_EQ(r.Code, 0) << items->GetItem(i)->RmtName << ": " << r.Err;
      }
    };

    Config.MapPort(8, devsim.Path);
    // The base class's Bind is called by name, because the fixture's own would replace the line
    // with one of its in-process devices.
    DriverHostTest::Bind(c.Type, "OrxCom;COM 8");
    downloadAll(fs::path(Local.Path) / c.Name / "clean", nullptr);
    // Frees devsim's line before the spoiling terminal takes it over for the second run.
    Host.reset();
    // The undisturbed run must lose no link, so every failure collected from here on comes from
    // the spoiled answers.
    ASSERT_TRUE(failures.empty());

    sim::SpoilingPty line(devsim.Path, c.Spoil, "never", 'R', c.Count, sim::TLineFrames::Orx);
    Config.MapPort(9, line.Path());
    DriverHostTest::Bind(c.Type, "OrxCom;COM 9");
    downloadAll(fs::path(Local.Path) / c.Name / "spoiled", &line);
    Host.reset();

    // Were fewer answers spoiled than planned, the row would pass without having tested anything.
    EXPECT_EQ(line.Spoiled(), c.Count);
    const auto clean = FilesOf(fs::path(Local.Path) / c.Name / "clean");
    // Makes sure the reference itself is complete; otherwise two equally short folders would
    // compare as equal.
    EXPECT_EQ(std::count_if(clean.begin(), clean.end(), [](const auto& f) { return f.first.ends_with(".cfg"); }), 5);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the binary contents of the
    // recordings.
    EXPECT_TRUE(FilesOf(fs::path(Local.Path) / c.Name / "spoiled") == clean);
    int said = 0;
    for (const Reply& f : failures) {
      EXPECT_NE(f.Code, rc::ComtradeError) << f.Err;  // no recording is taken for broken
      // Adds one for each text that begins with this phrase. One lost link may cause several
      // failures, but just one of them may announce it.
      said += f.Err.rfind("Połączenie przerwane", 0) == 0;
    }
    EXPECT_EQ(said, 1);
  }
}

// The serial module itself: the short status and an abort on the line.
TEST_F(PlxDriver, SerialModuleCalls) {
  TCommDllList modules("", [] { return std::string("OrxCom"); });
  // Uses the serial module through the driver's base device, without host and driver library, on
  // the same simulated line.
  TCmmDevice cmm("Plx1", 0, -1, "OrxCom;COM " + std::to_string(kPort), modules);
  EXPECT_FALSE(cmm.IsNet());
  Dev->SetShortStatus("H8USR", 0x123456);
  ASSERT_EQ(cmm.OpenDev(), 0);
  std::string text;
  int32_t value = 0;
  ASSERT_EQ(cmm.ReadS(text, value), 0);
  EXPECT_EQ(text, "H8USR");
  EXPECT_EQ(value, 0x123456);
  // The module accepts a parameter it knows and must answer an unknown one with a failure, not
  // ignore it.
  EXPECT_EQ(cmm.SetDrvParam("PLX_POWER", "1"), 0);
  EXPECT_NE(cmm.SetDrvParam("OTHER", "1"), 0);
  // A port the registry store does not name cannot be opened.
  TCmmDevice nowhere("Plx1", 0, -1, "OrxCom;COM 42", modules);
  EXPECT_EQ(nowhere.OpenDev(), rc::CmmPortOpen);  // the module's 4 as the driver holds it
  cmm.CloseDev();
}
