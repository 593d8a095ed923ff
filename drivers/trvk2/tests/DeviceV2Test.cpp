// The version-2 device functions against the simulated recorder, through the TCP
// module and the simulator's protocol on 127.0.0.1.

#include "DeviceV2Func.h"
#include "OrxSimulator.h"
#include "ReplyDocument.h"
#include "SettingsTools.h"
#include "TrvkCfgV2Setting.h"
#include "TrvkSimDevice.h"
#include "TrvkTestEnv.h"

using namespace corvanta;
using namespace corvanta::testing_trvk;
using sim::TrvkSimDevice;

namespace {

class DeviceV2Test : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitSettingsTools();
    InitPublicCommands();
    UseDriverModules();
    InitCfgV2Texts();
  }
  // A working object on a fresh connection to Dev.
  struct Link {
    explicit Link(TrvkSimDevice& Dev) : Sim(Dev), Cmm("Trvk", 1, -1, Sim.ConnStr()), Def(&Cmm) {
      EXPECT_EQ(Cmm.OpenDev(), 0);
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
  TDateTime t = 0;
  uint8_t level = 0;
  std::string s;
  EXPECT_EQ(l.Def.SetTime(t), TDeviceV2Func::NotOpen);
  EXPECT_EQ(l.Def.GetTime(t), TDeviceV2Func::NotOpen);
  EXPECT_EQ(l.Def.Login("abc", level), TDeviceV2Func::NotOpen);
  EXPECT_EQ(l.Def.ReadDeviceStatus(s), TDeviceV2Func::NotOpen);
  EXPECT_EQ(l.Def.StartRecord(), TDeviceV2Func::NotOpen);
  EXPECT_EQ(l.Def.ReadCfg("CFG", s), TDeviceV2Func::NotOpen);
  EXPECT_TRUE(dev.Log().empty());
}

TEST_F(DeviceV2Test, ClockLoginStatusAndCommands) {
  TrvkSimDevice dev;
  dev.SetPassword("tajne", 2);
  dev.SetStatusByte(0x46);
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);

  TDateTime set = 0, got = 0;
  ASSERT_TRUE(TryEncodeDateTime({2025, 6, 7, 8, 9, 10, 120}, set));
  EXPECT_EQ(l.Def.SetTime(set), 0);
  EXPECT_EQ(dev.Commands(3), 1);
  EXPECT_EQ(l.Def.GetTime(got), 0);
  EXPECT_NEAR(got, set, 1e-9);

  uint8_t level = 9;
  EXPECT_EQ(l.Def.Login("tajne", level), 0);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(l.Def.Login("zle", level), 0);
  EXPECT_EQ(level, 0);

  std::string xml;
  ASSERT_EQ(l.Def.ReadDeviceStatus(xml), 0);
  for (const char* v : {"AWARIA", "PICKUP", "NEW_DATA"})
    EXPECT_NE(xml.find(v), std::string::npos) << xml;
  EXPECT_EQ(l.Def.ClearPickup(), 0);
  EXPECT_EQ(dev.Memory(0, TrvkSimDevice::StatusAdr, 1)[0], 0x42);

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
  for (int n = 17; n <= 18; ++n)
    tree->GetSetting("Trvk\\ANALOGS\\AN__" + std::to_string(n) + "\\ON")->FSetCurrValue("1");
  std::string edited;
  tree->SaveToStr(edited, true, 0, true);
  l.Pipe.clear();
  EXPECT_EQ(l.Def.TestCfg("CFG", edited), -617);
  EXPECT_NE(l.Pipe.find("Zbyt duży przepływ danych (maximum wynosi 400000)\\e\\n"), std::string::npos) << l.Pipe;
  tree->GetSetting("Trvk\\MAIN\\PRE_TRIGER")->FSetCurrValue("100");
  tree->SaveToStr(edited, true, 0, true);
  l.Pipe.clear();
  EXPECT_EQ(l.Def.TestCfg("CFG", edited), -604);
  EXPECT_NE(l.Pipe.find("PRE_TRIGER\\e"), std::string::npos) << l.Pipe;

  // A damaged record in the device.
  std::vector<uint8_t> rec = dev.CfgRecord();
  rec[200] ^= 1;
  dev.WriteMemory(0, TrvkSimDevice::CfgRdAdr, rec.data(), rec.size());
  EXPECT_EQ(l.Def.ReadCfg("CFG", xml), -603);
}

}  // namespace
