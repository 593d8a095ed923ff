// The version-2 device functions against the simulated recorder, through the TCP
// module and the simulator's protocol on 127.0.0.1.

#include <algorithm>
#include <filesystem>

#include "DeviceV2Func.h"
#include "FtpServer.h"
#include "HxStrUtils.h"
#include "OrxSimulator.h"
#include "ReplyDocument.h"
#include "SettingsTools.h"
#include "TrvkCfgV2Setting.h"
#include "TrvkFtp.h"
#include "TrvkSimDevice.h"
#include "TrvkTestEnv.h"

using namespace corvanta;
using namespace corvanta::testing_trvk;
using sim::TrvkSimDevice;
namespace fs = std::filesystem;

namespace {

class DeviceV2Test : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitSettingsTools();
    InitPublicCommands();
    UseDriverModules();
    InitXmlTools();
    InitCfgV2Texts();
  }
  // A working object on a fresh connection to Dev.
  struct Link {
    // Sim, Cmm and Def are built in the order they are declared, and each needs the one before:
    // Cmm takes its connection string from Sim, Def a pointer to Cmm. They go in reverse order,
    // after the destructor has closed the connection.
    explicit Link(TrvkSimDevice& Dev) : Sim(Dev), Cmm("Trvk", 1, -1, Sim.ConnStr()), Def(&Cmm) {
      EXPECT_EQ(Cmm.OpenDev(), 0);
      // The handler captures this Link, so the object must stay where it was built.
      Def.OnMessage = [this](const std::string& S) { Pipe += S; };
    }
    ~Link() { Cmm.CloseDev(); }
    sim::OrxSimulator Sim;
    TCmmDevice Cmm;
    TDeviceV2Func Def;
    std::string Pipe;
  };
  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
};

TEST_F(DeviceV2Test, OpenChecksControllerTypeWordAndDescriptor) {
  struct Case {
    const char* Name;
    const char* TypeWord;
    uint32_t Check;
    const char* State;
    int32_t Result;
    uint8_t Variant;
  };
  // Variant tells how far the open got. A boot loader (101) or another type word (-601) leaves it
  // 0, while a wrong check value (-602) is only noticed once the type word has set it to 1.
  const Case cases[] = {
      {"recorder", "Trvk", 0x12345678, "H8USR", 0, 1},
      {"variant 2", "Plx6_V2_F6", 0x12345678, "H8USR", 0, 2},
      {"other type word", "TrvkEV", 0x12345678, "H8USR", -601, 0},
      {"wrong check value", "Trvk", 0x12345679, "H8USR", -602, 1},
      {"boot loader", "Trvk", 0x12345678, "H8BOT", 101, 0},
  };
  for (const Case& c : cases) {
    TrvkSimDevice dev(c.TypeWord);
    dev.SetDescrCheck(c.Check);
    dev.SetShortStatus(c.State, TrvkSimDevice::DescrAdr);
    Link l(dev);
    EXPECT_EQ(l.Def.OpenDevice(), c.Result) << c.Name;
    EXPECT_EQ(l.Def.Variant, c.Variant) << c.Name;
  }
}

TEST_F(DeviceV2Test, NothingAddressedBeforeOpen) {
  TrvkSimDevice dev;
  Link l(dev);
  l.Sim.ClearRequests();
  TDateTime t = 0;
  uint8_t level = 0;
  std::string s;
  EXPECT_EQ(l.Def.SetTime(t), TDeviceV2Func::NotOpen);
  EXPECT_EQ(l.Def.GetTime(t), TDeviceV2Func::NotOpen);
  EXPECT_EQ(l.Def.Login("abc", level), TDeviceV2Func::NotOpen);
  EXPECT_EQ(l.Def.ReadDeviceStatus(s), TDeviceV2Func::NotOpen);
  EXPECT_EQ(l.Def.StartRecord(), TDeviceV2Func::NotOpen);
  EXPECT_EQ(l.Def.ReadCfg("CFG", s), TDeviceV2Func::NotOpen);
  EXPECT_EQ(l.Def.ReadRecorderList(s), TDeviceV2Func::NotOpen);
  EXPECT_EQ(l.Def.AckRecord("H:1"), -615);
  EXPECT_EQ(l.Def.GetMeasureDef(s), TDeviceV2Func::NotOpen);
  // The calls must be refused before anything is sent, so the simulator has seen no request.
  EXPECT_TRUE(l.Sim.Requests().empty());
}

TEST_F(DeviceV2Test, ClockLoginStatusAndCommands) {
  TrvkSimDevice dev;
  dev.SetPassword("tajne", 2);
  // 0x46 is 0x40 + 0x04 + 0x02, three bits, and the status text below is searched for three
  // values.
  dev.SetStatusByte(0x46);
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);

  TDateTime set = 0, got = 0;
  ASSERT_TRUE(TryEncodeDateTime({2025, 6, 7, 8, 9, 10, 120}, set));
  EXPECT_EQ(l.Def.SetTime(set), 0);
  EXPECT_EQ(dev.Commands(3), 1);
  EXPECT_EQ(l.Def.GetTime(got), 0);
  // TDateTime counts days, so 1e-9 is about 0.09 ms: the 120 ms of the set time have to survive
  // the way there and back.
  EXPECT_NEAR(got, set, 1e-9);

  uint8_t level = 9;
  EXPECT_EQ(l.Def.Login("tajne", level), 0);
  EXPECT_EQ(level, 2);
  // A wrong password is not an error code: the call gives 0 and says no through level 0. Callers
  // have to look at both.
  EXPECT_EQ(l.Def.Login("zle", level), 0);
  EXPECT_EQ(level, 0);

  std::string xml;
  ASSERT_EQ(l.Def.ReadDeviceStatus(xml), 0);
  for (const char* v : {"AWARIA", "PICKUP", "NEW_DATA"})
    EXPECT_NE(xml.find(v), std::string::npos) << xml;
  EXPECT_EQ(l.Def.ClearPickup(), 0);
  // Only the pickup bit 0x04 goes: 0x46 becomes 0x42, and the other two flags stay.
  EXPECT_EQ(dev.Memory(0, TrvkSimDevice::StatusAdr, 1)[0], 0x42);

  // A result the recorder itself reports is passed on with 500 added: 5 from command 7 becomes
  // 505.
  dev.SetCommandResult(7, 5);
  EXPECT_EQ(l.Def.StartRecord(), 505);
  std::string text;
  EXPECT_TRUE(l.Def.GetErrStr(-605, text));
}

TEST_F(DeviceV2Test, AFlagThatNeverClearsTimesOut) {
  TrvkSimDevice dev;
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  dev.SetFlagNeverClears(true);
  dev.ClearLog();
  EXPECT_EQ(l.Def.SetTime(1000), -605);
  // The flag was written, but the simulated recorder never took the command, so SetTime gives up
  // with -605 instead of waiting on.
  EXPECT_EQ(dev.Commands(3), 0);
  // The command word, then the flag: nothing else was written.
  EXPECT_EQ(dev.Log().size(), 3u);  // clock, command word, flag
}

TEST_F(DeviceV2Test, ConfigurationReadAndTest) {
  TrvkSimDevice dev;
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  std::string xml;
  ASSERT_EQ(l.Def.ReadCfg("CFG", xml), 0);
  EXPECT_NE(l.Pipe.find("Odczyt konfiguracji z urządzenia ...\\i\\n"), std::string::npos) << l.Pipe;
  auto tree = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
  ASSERT_TRUE(tree->LoadFromStr(xml));
  EXPECT_EQ(tree->GetSetting("Trvk\\MAIN\\STATION")->FGetCurrValue(), "Stacja testowa");
  EXPECT_EQ(tree->GetSetting("Trvk\\ANALOGS\\AN__9\\UNITS")->FGetCurrValue(), "A");
  EXPECT_FALSE(tree->FindGroup("TCP"));  // no FTP server: no CHIP.INI

  std::string svc;
  ASSERT_EQ(l.Def.ReadCfg("SVCFG", svc), 0);
  EXPECT_NE(svc.find("FORCE_LEV"), std::string::npos);

  // The test stores into a zeroed record: the read tree passes, 64 kHz on 18 channels does not.
  l.Pipe.clear();
  EXPECT_EQ(l.Def.TestCfg("CFG", xml), 0) << l.Pipe;
  tree->GetSetting("Trvk\\MAIN\\FREQ")->FSetCurrValue("64000");
  // Channels 17 and 18 join the sixteen already on: 18 * 64000 = 1152000 samples a second, beyond
  // the limit of 400000.
  for (int n = 17; n <= 18; ++n)
    tree->GetSetting("Trvk\\ANALOGS\\AN__" + std::to_string(n) + "\\ON")->FSetCurrValue("1");
  std::string edited;
  tree->SaveToStr(edited, true, 0, true);
  l.Pipe.clear();
  EXPECT_EQ(l.Def.TestCfg("CFG", edited), -617);
  EXPECT_NE(l.Pipe.find("Zbyt duży przepływ danych (maximum wynosi 400000)\\e\\n"), std::string::npos) << l.Pipe;
  // The overload is still in the tree, yet the answer changes from -617 to -604: a setting that is
  // refused takes precedence over the test of the whole record.
  tree->GetSetting("Trvk\\MAIN\\PRE_TRIGER")->FSetCurrValue("100");
  tree->SaveToStr(edited, true, 0, true);
  l.Pipe.clear();
  EXPECT_EQ(l.Def.TestCfg("CFG", edited), -604);
  EXPECT_NE(l.Pipe.find("PRE_TRIGER\\w"), std::string::npos) << l.Pipe;

  // A damaged record in the device.
  std::vector<uint8_t> rec = dev.CfgRecord();
  // A single flipped bit, with the stored sums left as they were, must be enough for ReadCfg to
  // refuse the record with -603.
  rec[200] ^= 1;
  dev.WriteMemory(0, TrvkSimDevice::CfgRdAdr, rec.data(), rec.size());
  EXPECT_EQ(l.Def.ReadCfg("CFG", xml), -603);
}

}  // namespace

// ---- writing the configuration ----------------------------------------------------------------

namespace {

class DeviceV2Write : public DeviceV2Test {
protected:
  void SetUp() override {
    // The base set-up comes first, since the skip below leaves this function at once. A skip in
    // SetUp also keeps the test body from running, so no test meets an empty Ftp.
    DeviceV2Test::SetUp();
    if (!sim::FtpServer::Available()) GTEST_SKIP() << "Debian's python3-pyftpdlib is not installed";
    fs::create_directories(fs::path(Disk.Path) / "A:");
    // The ini starts with only these keys, so whatever else is found in it later was written by
    // WriteCfg.
    WriteText(IniFile(), "[IP]\r\nDHCP=0\r\nADDRESS=10.0.0.5\r\n");
    sim::TFtpServerOptions o;
    o.User = "trv";
    o.Password = "qzv";
    Ftp = std::make_unique<sim::FtpServer>(Disk.Path, o);
    ASSERT_TRUE(Ftp->Ready);
  }
  std::string IniFile() const { return (fs::path(Disk.Path) / "A:" / "CHIP.INI").string(); }
  std::unique_ptr<TSettGroup> ReadTree(Link& L, const std::string& Name) {
    std::string xml;
    // EXPECT, because a failing ASSERT returns without a value and this function has to return the
    // tree.
    EXPECT_EQ(L.Def.ReadCfg(Name, xml), 0);
    auto t = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
    EXPECT_TRUE(t->LoadFromStr(xml));
    return t;
  }
  std::string Text(TSettGroup& T) {
    std::string s;
    T.SaveToStr(s, true, 0, true);
    return s;
  }
  TempFolder Disk;
  // Declared after Disk, and so destroyed before it: the server object goes away before the folder
  // it serves.
  std::unique_ptr<sim::FtpServer> Ftp;
};

TEST_F(DeviceV2Write, AnEditedTreeReachesRecordAndIni) {
  TrvkSimDevice dev;
  Link l(dev);
  // The test server has its own port, which has to be set before the first FTP access.
  l.Def.Ftp().SetPort(Ftp->Port);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  auto t = ReadTree(l, "CFG");
  ASSERT_TRUE(t->FindGroup("TCP"));

  // A network edit: the ini is written (whole: every key the tree holds), then the
  // processor restarts.
  t->GetSetting("Trvk\\TCP\\IP")->FSetCurrValue("10.0.0.7");
  dev.ClearLog();
  ASSERT_EQ(l.Def.WriteCfg("CFG", Text(*t)), 0) << l.Pipe;
  EXPECT_NE(ReadText(IniFile()).find("ADDRESS=10.0.0.7"), std::string::npos) << ReadText(IniFile());
  EXPECT_NE(ReadText(IniFile()).find("TIMEZONE=-10800"), std::string::npos) << ReadText(IniFile());
  const std::vector<std::string> log = dev.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "R:1"), log.end());
  EXPECT_NE(l.Pipe.find("Zapis ustawień do pliku CHIP.INI ...\\i\\nReset karty komunikacyjnej ...\\i\\n"),
            std::string::npos)
      << l.Pipe;

  // The record alone: command 1 once, the ini untouched and no restart.
  t = ReadTree(l, "CFG");
  // The tree was read again after the network edit, so its addresses match the ini and only the
  // station name differs from the device.
  t->GetSetting("Trvk\\MAIN\\STATION")->FSetCurrValue("Nowa stacja");
  dev.ClearLog();
  l.Pipe.clear();
  const std::string iniBefore = ReadText(IniFile());
  ASSERT_EQ(l.Def.WriteCfg("CFG", Text(*t)), 0) << l.Pipe;
  EXPECT_EQ(dev.Commands(1), 1);
  const std::vector<std::string> log2 = dev.Log();
  EXPECT_EQ(std::find(log2.begin(), log2.end(), "R:1"), log2.end());
  EXPECT_EQ(ReadText(IniFile()), iniBefore);
  size_t at = 0;
  for (const char* line : {"Odczyt konfiguracji z urządzenia ...\\i\\n", "Przetwarzanie ...\\i\\n",
                           "Zapis do urządzenia ...\\i\\n", "Wykonane\\i\\n"}) {
    // Searching on from the last hit checks the order. Once a line is missing, at becomes npos and
    // the lines after it are reported too.
    at = l.Pipe.find(line, at);
    EXPECT_NE(at, std::string::npos) << line << "\n" << l.Pipe;
  }
  // The write area holds the record in device order with the words summed in host order.
  const std::vector<uint8_t> written = dev.Memory(0, TrvkSimDevice::CfgWrAdr, v2::CfgSize);
  v2::TCfgRecordV2 host;
  std::copy(written.begin(), written.end(), host.B.begin());
  host.SwapNumbers();
  uint16_t sum = 0, x = 0;
  // Sum fills sum and x from the swapped bytes; they must equal the two words that WriteCfg stored
  // in the record.
  v2::TCfgRecordV2::Sum(host.B, false, sum, x);
  EXPECT_EQ(host.U16(v2::cf::SumWord), sum);
  EXPECT_EQ(host.U16(v2::cf::XorWord), x);
  EXPECT_EQ(host.Text(v2::cf::Station, v2::cf::StationLen), "Nowa stacja");
  EXPECT_EQ(ReadTree(l, "CFG")->GetSetting("Trvk\\MAIN\\STATION")->FGetCurrValue(), "Nowa stacja");
}

TEST_F(DeviceV2Write, ServiceTreeForcesThresholds) {
  TrvkSimDevice dev;
  Link l(dev);
  l.Def.Ftp().SetPort(Ftp->Port);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  auto t = ReadTree(l, "SVCFG");
  t->GetSetting("Trvk\\MODE\\FORCE_LEV")->FSetCurrValue("1");
  // With FORCE_LEV on, the thresholds follow the range: 400 gives 0.8 * 400 = 320 up and 0.3 * 400
  // = 120 down. AN__1 is index 0 in the record.
  t->GetSetting("Trvk\\ANALOGS\\AN__1\\RANGE")->FSetCurrValue("400");
  ASSERT_EQ(l.Def.WriteCfg("SVCFG", Text(*t)), 0) << l.Pipe;
  v2::TCfgRecordV2 rec;
  ASSERT_EQ(l.Def.ReadCfgRecord(rec), 0);
  EXPECT_FLOAT_EQ(rec.F32(v2::TCfgRecordV2::AnalogOff(0) + v2::cf::AnValUp), 320.f);
  EXPECT_FLOAT_EQ(rec.F32(v2::TCfgRecordV2::AnalogOff(0) + v2::cf::AnValDn), 120.f);
}

TEST_F(DeviceV2Write, VariantTwoIsNotWritten) {
  TrvkSimDevice dev("Plx6_V2_F6");
  Link l(dev);
  l.Def.Ftp().SetPort(Ftp->Port);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  auto t = ReadTree(l, "CFG");
  dev.ClearLog();
  // Variant 2 can be read but not written. The refusal has to come before any write to the
  // recorder, hence the empty log.
  EXPECT_EQ(l.Def.WriteCfg("CFG", Text(*t)), -613);
  EXPECT_TRUE(dev.Log().empty());
}

}  // namespace

namespace {

TEST_F(DeviceV2Test, MeasurementsAndEventDefinitions) {
  TrvkSimDevice dev;
  Link l(dev);
  std::string s = "x";
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  // Before a definition nothing is asked for.
  ASSERT_EQ(l.Def.GetMeasureData(s), 0);
  EXPECT_EQ(s.size(), 0u);

  std::string def;
  ASSERT_EQ(l.Def.GetMeasureDef(def), 0);
  EXPECT_NE(def.find("Motorola"), std::string::npos);
  EXPECT_NE(def.find("\"L16\""), std::string::npos) << def;
  EXPECT_EQ(def.find("\"L17\""), std::string::npos);
  EXPECT_NE(def.find("\"K2W12\""), std::string::npos);
  // GetMeasureDef leaves these masks for GetMeasureData. 0xFFFF stands for 16 analog channels, so
  // there is an L16 and no L17; 0x0FFF stands for the 12 inputs of card 2, the last being K2W12.
  EXPECT_EQ(l.Def.AnalogMask, 0xFFFFu);
  EXPECT_EQ(l.Def.CardMask[1], 0x0FFF);

  // Channel 2 reads 12.5 (big-endian float), card 2 the word 0x0A05.
  std::vector<uint8_t> analogs(72, 0), cards(20, 0);
  // Each channel takes four bytes, so channel 2 starts at 4; 0x41480000 is 12.5. Each card takes
  // two, which puts card 2 at 2.
  analogs[4] = 0x41;
  analogs[5] = 0x48;
  cards[2] = 0x0A;
  cards[3] = 0x05;
  dev.WriteMemory(0, TrvkSimDevice::Meas2Adr, analogs.data(), analogs.size());
  dev.WriteMemory(0, TrvkSimDevice::Meas1Adr, cards.data(), cards.size());
  ASSERT_EQ(l.Def.GetMeasureData(s), 0);
  // Only what the masks enable is returned: 64 bytes for 16 channels, then 4 for two cards.
  // Channels 17 and 18 are in the device's block but not in the answer, so card 2 stands at 64 + 2
  // = 66.
  ASSERT_EQ(s.size(), 16u * 4 + 2 * 2);
  EXPECT_EQ(s.substr(4, 4), std::string("\x41\x48\x00\x00", 4));
  EXPECT_EQ(s.substr(66, 2), "\x0A\x05");

  std::string ev;
  ASSERT_EQ(l.Def.GetEvDef(ev), 0);
  auto list = NewNode<TXEvDefList>();
  ASSERT_TRUE(list->LoadFromStr(ev));
  ASSERT_EQ(list->ChildCount(), 2u * 12 * 4);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_TRUE(list->FindEv(768 + 64 * k + 4 * i + j)) << k << i << j;
  // An event number is 768 + 64 * card + 4 * input + kind, counted from 0. Here 768 + 64 + 12 + 2
  // = 846 is card 2, input 4, as the text K2W4 says.
  const TXEvDef* d = list->FindEv(768 + 64 + 4 * 3 + 2);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Status, "Drgania");
  EXPECT_EQ(d->Priority, 20);
  EXPECT_EQ(d->Txt, "Wejscie K2W4");
}

}  // namespace

namespace {

TEST_F(DeviceV2Test, RecordingListAndAcknowledge) {
  TrvkSimDevice dev;
  TrvkSimDevice::RecHead h;
  h.Number = 7;
  const uint32_t first = dev.AddRecording(TrvkSimDevice::HeaderImage(h));
  h.Number = 8;
  h.Ack = true;
  // With cause 3 the reason names the RMS channels: bits 0 and 2 of 0x0005 are channels 1 and 3.
  // The next header keeps that mask, but with cause 2 it has no effect on the text.
  h.Cause = 3;
  h.RmsChannels = 0x0005;
  dev.AddRecording(TrvkSimDevice::HeaderImage(h));
  h.Number = 9;
  h.Ack = false;
  h.Cause = 2;
  const uint32_t newest = dev.AddRecording(TrvkSimDevice::HeaderImage(h));
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);

  std::string xml;
  ASSERT_EQ(l.Def.ReadRecorderList(xml), 0);
  auto list = NewNode<TRecorderInfoList>();
  ASSERT_TRUE(list->LoadFromStr(xml));
  ASSERT_EQ(list->ChildCount(), 3u);
  // The newest recording comes first, the reverse of the order in which they were added.
  const TRecorderInfoItem* n9 = list->GetItem(0);
  EXPECT_EQ(n9->ID, 9);
  EXPECT_EQ(n9->RmtName, "H:9");
  EXPECT_EQ(n9->Reason, "od kanałów cyfrowych");
  EXPECT_DOUBLE_EQ(n9->TimeRej, 0.4);
  // 100 samples at 1 kHz before 07:08:09.250.
  EXPECT_EQ(HxDateTimeToStr(n9->StartTime), "2024.05.06 07:08:09.150");
  EXPECT_EQ(list->GetItem(1)->Reason, "od RMS w kanale:1,3,");
  EXPECT_TRUE(list->GetItem(1)->Ack);
  EXPECT_EQ(list->GetItem(2)->ID, 7);

  // Acknowledging: the header address, then command 2; an acknowledged one: no write.
  dev.ClearLog();
  EXPECT_EQ(l.Def.AckRecord("H:8"), 0);
  EXPECT_TRUE(dev.Log().empty());
  EXPECT_EQ(l.Def.AckRecord("H:9"), 0);
  EXPECT_EQ(dev.Commands(2), 1);
  EXPECT_EQ(dev.Memory(0, TrvkSimDevice::AckAdr, 4),
            (std::vector<uint8_t>{uint8_t(newest >> 24), uint8_t(newest >> 16), uint8_t(newest >> 8), uint8_t(newest)}));
  // A name that cannot be read as H: and a number gives -615; a proper name with no such recording
  // gives -607.
  EXPECT_EQ(l.Def.AckRecord("H:x"), -615);
  EXPECT_EQ(l.Def.AckRecord("X:9"), -615);
  EXPECT_EQ(l.Def.AckRecord("H:5"), -607);

  // A chain that loops back lists each recording once.
  dev.LinkHeader(first, newest);
  TPcRejHeadList heads;
  ASSERT_EQ(l.Def.ReadHeaderList(heads), 0);
  EXPECT_EQ(heads.Items.size(), 3u);
}

}  // namespace

namespace {

TEST_F(DeviceV2Test, ReadingAnImageFromMemory) {
  TrvkSimDevice dev;
  TrvkSimDevice::RecHead h;
  h.Number = 7;
  std::vector<uint8_t> image = TrvkSimDevice::HeaderImage(h);
  image.resize(196 + 800, 0x5A);
  // The size is big-endian in the first four bytes: the cast keeps 0xE4, and the next line puts
  // 0x03 above it.
  image[3] = uint8_t(image.size());  // total size 996 = 0x3E4
  image[2] = 0x03;
  dev.AddRecording(image);
  h.Number = 8;
  std::vector<uint8_t> cut = TrvkSimDevice::HeaderImage(h);
  cut[3] = 100;  // smaller than its own header
  dev.AddRecording(cut);
  h.Number = 9;
  std::vector<uint8_t> huge = TrvkSimDevice::HeaderImage(h);
  // Byte 1 alone counts 0x20 * 65536 = 2097152. The size is refused as it stands in the header,
  // though far fewer bytes were added.
  huge[1] = 0x20;  // 2 MiB
  dev.AddRecording(huge);
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);

  std::string img;
  ASSERT_EQ(l.Def.ReadHostRecord("H:7", img), 0);
  EXPECT_EQ(img, std::string(image.begin(), image.end()));
  EXPECT_EQ(l.Def.ReadHostRecord("H:8", img), -608);
  EXPECT_EQ(l.Def.ReadHostRecord("H:9", img), -608);
  EXPECT_EQ(l.Def.ReadHostRecord("H:x", img), -607);
  EXPECT_EQ(l.Def.ReadHostRecord("H:6", img), -607);

  // Busy for two reads: the third attempt is taken. Busy for good: five, then -610.
  const int before = dev.BusyReads();
  dev.SetBusyReads(2);
  EXPECT_EQ(l.Def.ReadHostRecord("H:7", img), 0);
  EXPECT_EQ(dev.BusyReads() - before, 3);
  dev.SetBusyReads(-1);
  EXPECT_EQ(l.Def.ReadHostRecord("H:7", img), -610);
  EXPECT_EQ(dev.BusyReads() - before, 8);
}

}  // namespace

namespace {

TEST_F(DeviceV2Test, VersionsFromTheCommunicationProcessor) {
  TrvkSimDevice dev;
  dev.SetVersion(1, {0, 2, 2022, 1, 2, 3, 4, 5});  // version 0: left out
  dev.SetVersion(2, {2, 7, 2021, 2, 30, 13, 14, 15});  // no such day: left out
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  std::string xml;
  ASSERT_EQ(l.Def.ReadVer(xml), 0);
  auto list = NewNode<TXVerInfoList>();
  ASSERT_TRUE(list->LoadFromStr(xml));
  std::vector<std::string> names;
  for (size_t i = 0; i < list->ChildCount(); ++i) names.push_back(list->GetItem(i)->XName());
  // The two bad entries are dropped without failing the read, and the others keep their order.
  EXPECT_EQ(names, (std::vector<std::string>{"HOST-MAIN", "HOST-XILINX", "BECK-MAIN"}));
  EXPECT_EQ(list->GetItem(0)->Ver, 4);
  EXPECT_EQ(list->GetItem(0)->Rev, 310);
  EXPECT_EQ(HxDateTimeToStr(list->GetItem(0)->ReleaseTm), "2024.12.31 00:00:01.000");
}

}  // namespace

namespace {

TEST_F(DeviceV2Write, RecordingListAddsTheDiskFolder) {
  TrvkSimDevice dev;
  TrvkSimDevice::RecHead h;
  h.Number = 9;
  dev.AddRecording(TrvkSimDevice::HeaderImage(h));
  fs::create_directories(fs::path(Disk.Path) / "B:" / "RZ_1234");
  WriteText((fs::path(Disk.Path) / "B:" / "RZ_1234" / "R01_0005").string(), std::string(500, 'r'));
  Link l(dev);
  l.Def.Ftp().SetPort(Ftp->Port);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  // Reads the list anew at each call, so only the flash card setting differs between the two
  // counts; the file is on the disk from the start.
  auto count = [&]() {
    std::string xml;
    EXPECT_EQ(l.Def.ReadRecorderList(xml), 0);
    auto list = NewNode<TRecorderInfoList>();
    EXPECT_TRUE(list->LoadFromStr(xml));
    return list->ChildCount();
  };
  EXPECT_EQ(count(), 1u);  // no card: memory only
  dev.SetFlashCard(true);
  EXPECT_EQ(count(), 2u);
}

}  // namespace

namespace {

TEST_F(DeviceV2Test, DeviceInformationGroups) {
  TrvkSimDevice dev;
  dev.SetFlashCard(true);
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  std::string xml;
  EXPECT_EQ(l.Def.ReadDevInfo(xml), 0);  // the flash card's group is the last
  auto list = NewNode<TXStatusItemList>();
  ASSERT_TRUE(list->LoadFromStr(xml));
  std::vector<std::string> groups;
  // The list mixes items and groups, so IsGroup has to be asked before GetGroup.
  for (size_t i = 0; i < list->ChildCount(); ++i)
    if (list->IsGroup(i)) groups.push_back(list->GetGroup(i)->XName());
  EXPECT_EQ(groups, (std::vector<std::string>{"MAIN", "SOFT", "SNTP", "GPS", "Flash card"}));
  EXPECT_NE(xml.find("Stacja testowa"), std::string::npos);
  EXPECT_NE(xml.find("4.310 (2024.12.31 00:00:01.000)"), std::string::npos) << xml;
  EXPECT_NE(xml.find("Ok."), std::string::npos);
}

}  // namespace
