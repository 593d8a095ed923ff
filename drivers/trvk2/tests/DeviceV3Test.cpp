// The version-3 device functions against the simulated recorder, through the TCP
// module and the simulator's protocol on 127.0.0.1.

#include <algorithm>
#include <bit>

#include "PaneMarkup.h"
#include "DeviceV3Func.h"
#include "HxStrUtils.h"
#include "OrxFrame.h"
#include "OrxSimulator.h"
#include "SettingsTools.h"
#include "TrvkCfgV3Setting.h"
#include "TrvkSimEvDevice.h"
#include "TrvkTestEnv.h"

using namespace corvanta;
using namespace corvanta::testing_trvk;
using sim::TrvkEvSimDevice;

namespace {

// Base fixture for the device tests. SetUp prepares the modules and texts for each test; a test
// then configures its own TrvkEvSimDevice, wraps it in a Link, and checks results three ways:
// return codes, the simulator's request list and the device's memory log.
class DeviceV3Test : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitPublicCommands();
    UseDriverModules();
    v3::InitV3Texts();
  }
  // A working object on a fresh connection to Dev at protocol Version.
  struct Link {
    // Members are built in the order they are declared, not the order written here: Cmm needs
    // Sim.ConnStr() and Def keeps the address of Cmm, so Sim, Cmm, Def must stay in that sequence.
    // Only the transport is opened; OpenDevice is left to the test, because its result is often
    // what is being tested.
    Link(TrvkEvSimDevice& Dev, int Version = 3)
        : Sim(Dev, Options(Version)), Cmm("TrvkEV", 1, -1, Sim.ConnStr()), Def(&Cmm) {
      EXPECT_EQ(Cmm.OpenDev(), 0);
      // The handler captures this, so a Link must stay where it was built; a copied or moved one
      // would still append to the old Pipe.
      Def.OnMessage = [this](const std::string& S) { Pipe += S; };
    }
    // The device is closed before the transport, as closing may still send requests (at protocol 3
    // the close-session one). Tests may have called CloseDevice already, so it has to stand a
    // second call.
    ~Link() {
      Def.CloseDevice();
      Cmm.CloseDev();
    }
    static sim::SimOptions Options(int Version) {
      sim::SimOptions o;
      o.ProtocolVersion = Version;
      return o;
    }
    sim::OrxSimulator Sim;
    TCmmDevice Cmm;
    TDeviceV3Func Def;
    std::string Pipe;
  };
  // Counts whole lines that match exactly; a line with the same address but another length is not
  // counted.
  static size_t Count(const std::vector<std::string>& Log, const std::string& Line) {
    return size_t(std::count(Log.begin(), Log.end(), Line));
  }
  // Builds a log line as the simulated device writes it: the address as at least six upper-case
  // hex digits, the length in decimal. Address 0x1234 with 16 bytes gives W:001234:16.
  static std::string WriteLine(uint32_t Address, size_t Count) {
    char b[40];
    std::snprintf(b, sizeof b, "W:%06X:%zu", Address, Count);
    return b;
  }
  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
};

TEST_F(DeviceV3Test, OpenAtEitherProtocolAndItsFailures) {
  // At protocol 3 opening the device must open one file session and closing must close it; at
  // protocol 2 neither request may appear, yet the identity and the record are read all the same.
  for (int version : {3, 2}) {
    TrvkEvSimDevice dev;
    Link l(dev, version);
    ASSERT_EQ(l.Def.OpenDevice(), 0) << version;
    EXPECT_EQ(l.Def.FileSessionMode, version == 3);
    EXPECT_EQ(l.Sim.CountRequests(orx::rqFile, orx::fsOpenSession), version == 3 ? 1u : 0u);
    std::string id;
    l.Def.GetDevId(id);
    EXPECT_EQ(id, "REJ-EV-01");
    EXPECT_EQ(l.Def.CfgImage.U32(v3::cf::Serial), 4321u);
    EXPECT_FALSE(l.Def.ExtendedInfo);
    // Closed explicitly, not by the destructor of Link, so that the close request can be counted
    // while the simulator still exists.
    l.Def.CloseDevice();
    EXPECT_EQ(l.Sim.CountRequests(orx::rqFile, orx::fsCloseSession), version == 3 ? 1u : 0u);
  }
  struct Case {
    const char* Name;
    void (*Damage)(TrvkEvSimDevice&);
    int32_t Result;
  };
  // Each row spoils one thing OpenDevice checks. The lambdas capture nothing, which is what lets
  // them convert to the plain function pointer in Case.
  const Case cases[] = {
      {"type text", [](TrvkEvSimDevice& d) { d.SetTypeText("Trvk"); }, -601},
      {"information type", [](TrvkEvSimDevice& d) { d.SetInfoTypeText("TrvkE"); }, -601},
      {"table signature", [](TrvkEvSimDevice& d) { d.SetDescrCheck(0x12345679); }, 124},
      {"information signature", [](TrvkEvSimDevice& d) { d.SetInfoSignature(1, 0); }, 124},
      {"damaged record", [](TrvkEvSimDevice& d) { d.DamageRecord(); }, -603},
  };
  // The damage is done before the Link is made, so OpenDevice meets it on its first read.
  for (const Case& c : cases) {
    TrvkEvSimDevice dev;
    c.Damage(dev);
    Link l(dev);
    EXPECT_EQ(l.Def.OpenDevice(), c.Result) << c.Name;
  }
  TrvkEvSimDevice ext;
  // A first argument of 1 with a zero signature was refused above with 124; here 2 with the proper
  // signature must open and switch ExtendedInfo on, which the ordinary device leaves off.
  ext.SetInfoSignature(2, TrvkEvSimDevice::InfoSign);
  Link l(ext);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  EXPECT_TRUE(l.Def.ExtendedInfo);
}

TEST_F(DeviceV3Test, NothingAddressedBeforeOpen) {
  TrvkEvSimDevice dev;
  Link l(dev);
  // Cleared after the transport is open, so the final check covers just the calls below: each must
  // answer NotOpen by itself, without sending a request.
  l.Sim.ClearRequests();
  TDateTime t = 0;
  uint8_t level = 0;
  EXPECT_EQ(l.Def.SetTime(t), TDeviceV3Func::NotOpen);
  EXPECT_EQ(l.Def.GetTime(t), TDeviceV3Func::NotOpen);
  EXPECT_EQ(l.Def.Login("admin", level), TDeviceV3Func::NotOpen);
  EXPECT_EQ(l.Def.StartRecord(), TDeviceV3Func::NotOpen);
  EXPECT_EQ(l.Def.ClearPickup(), TDeviceV3Func::NotOpen);
  EXPECT_EQ(l.Def.LoadDefaultCfg(), TDeviceV3Func::NotOpen);
  EXPECT_EQ(l.Def.ZeroCfg(), TDeviceV3Func::NotOpen);
  EXPECT_EQ(l.Def.DisableRecorder(true), TDeviceV3Func::NotOpen);
  EXPECT_EQ(l.Def.OffsetCalibration(), TDeviceV3Func::NotOpen);
  EXPECT_TRUE(l.Sim.Requests().empty());
}

TEST_F(DeviceV3Test, ClockLoginAndCommands) {
  TrvkEvSimDevice dev;
  dev.SetPassword("admin", 2);
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  TDateTime set = 0, got = 0;
  // The milliseconds are part of the sample on purpose: 890 must survive both SetTime and GetTime.
  ASSERT_TRUE(TryEncodeDateTime({2026, 3, 4, 5, 6, 7, 890}, set));
  EXPECT_EQ(l.Def.SetTime(set), 0);
  EXPECT_EQ(dev.Commands(1), 1);
  EXPECT_EQ(l.Def.GetTime(got), 0);
  EXPECT_EQ(HxDateTimeToStr(got), "2026.03.04 05:06:07.890");

  uint8_t level = 0;
  EXPECT_EQ(l.Def.Login("admin", level), 0);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(dev.Commands(5), 1);
  // An unknown password is not an error: Login still returns 0 and the refusal shows only as level
  // 0. The level left from the login before, 2, must be overwritten.
  EXPECT_EQ(l.Def.Login("nie", level), 0);
  EXPECT_EQ(level, 0);

  EXPECT_EQ(l.Def.ClearPickup(), 0);
  EXPECT_EQ(dev.Commands(4), 1);
  // The recorder's own result codes come back raised by 500, so result 3 of command 6 is returned
  // as 503.
  dev.SetCommandResult(6, 3);
  EXPECT_EQ(l.Def.StartRecord(), 503);

  // The zero record, then the default one, in the recorder's memory.
  v3::TCfgRecordV3 rec;
  // Zeroing comes first so that the serial number has to change twice, to 0 and back to 4321;
  // loading the default alone would prove nothing, as the device starts with that serial number.
  EXPECT_EQ(l.Def.ZeroCfg(), 0);
  ASSERT_EQ(l.Def.ReadCfgRecord(rec), 0);
  EXPECT_EQ(rec.U32(v3::cf::Serial), 0u);
  EXPECT_EQ(l.Def.LoadDefaultCfg(), 0);
  ASSERT_EQ(l.Def.ReadCfgRecord(rec), 0);
  EXPECT_EQ(rec.U32(v3::cf::Serial), 4321u);
  EXPECT_EQ(dev.Commands(9), 1);
  EXPECT_EQ(dev.Commands(10), 1);
}

TEST_F(DeviceV3Test, TheBlockedByteBehindTheFirmwareGate) {
  // 304 and 305 lie on either side of the limit: the older firmware gets -613 and no write, the
  // newer one a single byte written.
  for (uint16_t minor : {304, 305}) {
    TrvkEvSimDevice dev;
    dev.SetMinorVersion(minor);
    Link l(dev);
    ASSERT_EQ(l.Def.OpenDevice(), 0);
    // Drops whatever opening the device logged, so the count below belongs to DisableRecorder.
    dev.ClearLog();
    EXPECT_EQ(l.Def.DisableRecorder(true), minor == 304 ? -613 : 0) << minor;
    EXPECT_EQ(Count(dev.Log(), WriteLine(TrvkEvSimDevice::BlockedAdr, 1)), minor == 304 ? 0u : 1u);
    if (minor == 305) {
      EXPECT_EQ(dev.Memory(0, TrvkEvSimDevice::BlockedAdr, 1)[0], 1);
    }
  }
}

TEST_F(DeviceV3Test, MailboxSurvivesFourFailedReads) {
  TrvkEvSimDevice dev;
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  // Four failed busy-word reads in a row: survived, each reported.
  l.Sim.Inject({sim::SimFault::ErrorAnswer, orx::rqReadMem, 0, 0, 4, 0, 3, 0});
  EXPECT_EQ(l.Def.ClearPickup(), 0);
  // The messages end in a backslash and the letter n, two characters, not a line break; the
  // expected texts across these tests are written with a doubled backslash for that reason.
  EXPECT_EQ(l.Pipe, "ForceWork-TimeOut.\\nForceWork-TimeOut.\\nForceWork-TimeOut.\\nForceWork-TimeOut.\\n");
  // The fifth in a row ends the command with that read's code.
  l.Pipe.clear();
  l.Sim.Inject({sim::SimFault::ErrorAnswer, orx::rqReadMem, 0, 0, 5, 0, 3, 0});
  const int32_t r = l.Def.ClearPickup();
  // The exact code of the failed read is left open; it must only be an error and differ from -605,
  // which is kept for a busy word that does not clear in time.
  EXPECT_NE(r, 0);
  EXPECT_NE(r, -605);
  EXPECT_EQ(l.Pipe.size(), 5 * std::string("ForceWork-TimeOut.\\n").size());
  // A busy word that never clears: -605 with its line.
  l.Pipe.clear();
  dev.SetFlagNeverClears(true);
  // ForceWork is called directly to choose the second argument; 4 is the command that ClearPickup
  // runs.
  EXPECT_EQ(l.Def.ForceWork(4, 300), -605);
  EXPECT_EQ(l.Pipe, "Przekroczony czas wykonania funkcji.\\n");
}

TEST_F(DeviceV3Test, RecordWrittenWithItsCrcAndRefused) {
  TrvkEvSimDevice dev;
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  v3::TCfgRecordV3 rec = l.Def.CfgImage;
  // The whole 64-byte field is zeroed first, because the copy below puts in four characters and no
  // terminator; the rest of the old station name would otherwise follow them.
  std::fill_n(rec.Chars(v3::cf::Station, 64).data(), 64, '\0');
  std::string("Nowa").copy(rec.Chars(v3::cf::Station, 64).data(), 4);
  ASSERT_EQ(l.Def.WriteCfgRecord(rec), 0);
  EXPECT_EQ(dev.Commands(2), 1);
  v3::TCfgRecordV3 back;
  ASSERT_EQ(l.Def.ReadCfgRecord(back), 0);
  EXPECT_EQ(back.Text(v3::cf::Station, 64), "Nowa");
  // The last two bytes are left out: the CRC lies there, at offset 16382, and writing the record
  // computes it anew, so it differs from the one held in rec.
  EXPECT_TRUE(std::equal(rec.B.begin(), rec.B.end() - 2, back.B.begin()));

  // The recorder refuses a record of another type: 500 + 24, with its text.
  std::string("TrvkEX").copy(rec.Chars(v3::cf::TypeWord, 16).data(), 6);
  const int32_t r = l.Def.WriteCfgRecord(rec);
  EXPECT_EQ(r, 524);
  std::string text;
  ASSERT_TRUE(l.Def.GetErrStr(r, text));
  EXPECT_EQ(text, "Uszkodzony rekord konfiguracji");
  // Some texts carry a number taken from the code: 541 names position 2, 605 channel 6 and 512
  // record 12. A code without a text, such as 756, makes GetErrStr return false.
  ASSERT_TRUE(l.Def.GetErrStr(541, text));
  EXPECT_EQ(text, "Niewłaściwy typ karty dwustanowej na pozycji 2");
  ASSERT_TRUE(l.Def.GetErrStr(605, text));
  EXPECT_EQ(text, "Niewłaściwa warość kalibracji offsetu w kanale nr 6");
  ASSERT_TRUE(l.Def.GetErrStr(512, text));
  EXPECT_EQ(text, "Błąd rekordu nastaw nr 12");
  EXPECT_FALSE(l.Def.GetErrStr(756, text));
}

TEST_F(DeviceV3Test, OffsetCalibration) {
  // -1 means that no step fails; 10 makes the step for rate 10 fail, which is the third of the
  // four.
  for (int failAt : {-1, 10}) {
    TrvkEvSimDevice dev;
    dev.SetPassword("admin", 2);
    dev.SetCalibrationFailsAt(failAt);
    Link l(dev);
    ASSERT_EQ(l.Def.OpenDevice(), 0);
    uint8_t level = 0;
    ASSERT_EQ(l.Def.Login("admin", level), 0);
    // A copy, not a reference, so the comparison at the end holds even if the calibration changes
    // CfgImage.
    const v3::TCfgRecordV3 before = l.Def.CfgImage;
    dev.ClearLog();
    EXPECT_EQ(l.Def.OffsetCalibration(), failAt < 0 ? 0 : 605);
    // The writes into the write area, in order: the whole record for rate 9, the rate
    // and trigger times with the CRC for the others, the original record last.
    const uint32_t area = TrvkEvSimDevice::CfgWrAdr;
    // The module writes in pieces: a piece that continues the one before is one write.
    std::vector<std::pair<unsigned, unsigned>> pieces;
    for (const std::string& line : dev.Log()) {
      unsigned adr = 0, count = 0;
      // Keeps only writes that start inside the 16384-byte write area; other log lines and the
      // mailbox traffic are skipped.
      if (std::sscanf(line.c_str(), "W:%X:%u", &adr, &count) != 2 || adr < area || adr >= area + 16384) continue;
      // Two writes of 4096 bytes, at area and at area + 4096, become one of 8192. Separate writes
      // stay apart: 118 + 6 gives 124, not 16382, and the CRC ends at 16384 while the next whole
      // record starts again at 0.
      if (!pieces.empty() && pieces.back().first + pieces.back().second == adr)
        pieces.back().second += count;
      else
        pieces.emplace_back(adr, count);
    }
    std::vector<std::string> writes;
    for (auto [adr, count] : pieces) writes.push_back(WriteLine(adr, count));
    // Rates 9, 11, 10 and 12; a failure at 10 ends the steps after its write.
    std::vector<std::string> expected = {WriteLine(area, 16384)};
    // The first rate went out with the whole record, so three short steps remain, or two when the
    // third rate fails.
    for (int i = 0; i < (failAt < 0 ? 3 : 2); ++i) {
      // Six bytes at 118 are the rate and the trigger times; the CRC at 16382 follows them, since
      // changing them makes the old one invalid.
      expected.push_back(WriteLine(area + 118, 6));
      expected.push_back(WriteLine(area + 16382, 2));
    }
    // The original record is expected after a failure too, so the recorder is not left at a
    // calibration rate.
    expected.push_back(WriteLine(area, 16384));
    EXPECT_EQ(writes, expected) << failAt;
    EXPECT_EQ(dev.Commands(8), failAt < 0 ? 4 : 3);
    // The original record with the new calibration block is written last.
    v3::TCfgRecordV3 after;
    ASSERT_EQ(l.Def.ReadCfgRecord(after), 0);
    EXPECT_EQ(after.U16(v3::cf::RateIdx), before.U16(v3::cf::RateIdx));
    EXPECT_EQ(after.U16(v3::cf::PreTrig), before.U16(v3::cf::PreTrig));
    // Holds in both runs because rate 9 is calibrated first, before the failure at 10. Channels
    // count from 0 in CalibOff, so 5 is channel 6, and byte 6 is the fourth 16-bit word, group 4.
    EXPECT_EQ(after.I16(v3::TCfgRecordV3::CalibOff(5) + 6), 95);  // rate 9, group 4, channel 6
    // Rate 12 is the last step, so its offset exists only when all four steps ran.
    if (failAt < 0) {
      EXPECT_EQ(after.I16(v3::TCfgRecordV3::CalibOff(0) + 0), 120);  // rate 12, group 1
    }
  }
  TrvkEvSimDevice oper;
  oper.SetPassword("oper", 1);
  Link l(oper);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  uint8_t level = 0;
  ASSERT_EQ(l.Def.Login("oper", level), 0);
  EXPECT_EQ(l.Def.OffsetCalibration(), -614);
  EXPECT_EQ(l.Pipe, "Brak uprawnień administratora\\i\\n");
}

}  // namespace

// ---- configuration trees ------------------------------------------------------------------------

namespace {

// Adds the settings and XML support and the helpers that turn a configuration into a tree, into
// text and into a record. The tests edit a tree, send it through WriteCfg, TestCfg or TreeToRecord
// and compare the bytes that come out.
class DeviceV3Cfg : public DeviceV3Test {
protected:
  void SetUp() override {
    DeviceV3Test::SetUp();
    InitSettingsTools();
    InitXmlTools();
    InitCfgV3Texts();
  }
  // Parses into a plain TSettGroup, enough to find and change items by path. A text that does not
  // parse fails the test but still returns a tree, so callers need no null check.
  static std::unique_ptr<TSettGroup> Tree(const std::string& Xml) {
    auto t = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
    EXPECT_TRUE(t->LoadFromStr(Xml));
    return t;
  }
  static std::string Text(TSettGroup& T) {
    std::string s;
    T.SaveToStr(s, true, 0, true);
    return s;
  }
  // Device bytes become a record with numbers in host order; without SwapNumbers the U16 and U32
  // readers would see them in the recorder's order. The copy checks no bounds, so the input must
  // not be longer than the record.
  static v3::TCfgRecordV3 HostRecord(const std::vector<uint8_t>& DeviceOrder) {
    v3::TCfgRecordV3 r;
    std::copy(DeviceOrder.begin(), DeviceOrder.end(), r.B.begin());
    r.SwapNumbers();
    return r;
  }
  // True if a logged write starts anywhere in the write area, whatever its length. Callers clear
  // the log first, or an earlier write would count.
  bool WroteRecord(TrvkEvSimDevice& Dev) {
    for (const std::string& line : Dev.Log()) {
      unsigned adr = 0;
      if (std::sscanf(line.c_str(), "W:%X:", &adr) == 1 && adr >= TrvkEvSimDevice::CfgWrAdr &&
          adr < TrvkEvSimDevice::CfgWrAdr + 16384)
        return true;
    }
    return false;
  }
};

TEST_F(DeviceV3Cfg, RecordTreeXmlTreeRecordIsIdentical) {
  for (uint16_t ver : {100, 101})
    for (bool service : {false, true}) {
      v3::TCfgRecordV3 rec = HostRecord(TrvkEvSimDevice::DefaultRecord(ver));
      // Fields the default leaves empty, so that every kind of item is seen.
      rec.SetI16(v3::cf::ShiftToGmt, -3);
      rec.SetU32(v3::cf::SntpIp, 0x0A0B0C0D);
      rec.SetI16(v3::TCfgRecordV3::CalibOff(3) + 4, -17);
      rec.SetF32(v3::TCfgRecordV3::CalibOff(3) + 16, 1.0005f);
      rec.B[v3::cf::PppOn] = 1;
      auto tree = NewNode<TTrvkCfgV3Setting>(nullptr, "GROUP", TMsgOutEvent{});
      tree->RecordToTree(rec, service);
      // The PPP group belongs to the normal tree of records newer than version 100; the service
      // tree and version 100 go without it.
      EXPECT_EQ(tree->FindGroup("PPP") != nullptr, !service && ver > 100);
      std::string lines;
      auto back = NewNode<TTrvkCfgV3Setting>(nullptr, "GROUP", [&](const std::string& S) { lines += S; });
      ASSERT_TRUE(back->LoadFromStr(Text(*tree)));
      // Starts from the full record because a tree carries only part of it: TreeToRecord must set
      // its own fields and leave the others as they are.
      v3::TCfgRecordV3 out = rec;
      ASSERT_TRUE(back->TreeToRecord(out, service)) << ver << service << "\n" << lines;
      for (size_t i = 0; i < out.B.size(); ++i)
        ASSERT_EQ(out.B[i], rec.B[i]) << "offset " << i << " version " << ver << (service ? " service" : "");
    }
}

// Each value reaches its field as the user meant it, scaled and rounded as the record
// keeps it; one outside its item's limits or its field is refused, naming the setting
// (the settings model and the field's own bounds both guard it).
TEST_F(DeviceV3Cfg, EveryValueIsWrittenAsMeantOrRefused) {
  const v3::TCfgRecordV3 rec = HostRecord(TrvkEvSimDevice::DefaultRecord(101));
  auto tree = NewNode<TTrvkCfgV3Setting>(nullptr, "GROUP", TMsgOutEvent{});
  tree->RecordToTree(rec, false);
  const std::string xml = Text(*tree);
  // Paths count from 1 and offsets from 0, so CF__1\LN__2 is InputOff(0, 1) and AN__3 is
  // AnalogOff(2). A row of width 0 must be refused, and its offset is not used.
  const struct {
    const char* Path;
    const char* Value;
    size_t Off;
    int Width;     // 1, 2 or 4 bytes; 0: refused
    int64_t Held;  // what the field holds; -1: what it held with Bit set
    uint32_t Bit = 0;
  } cases[] = {
      {"MAIN\\SHIFT_TO_GMT", "-12", v3::cf::ShiftToGmt, 2, uint16_t(-12)},
      {"MAIN\\SHIFT_TO_GMT", "13", 0, 0, 0},
      {"DIST_RECORDER\\PRE_TRIGER", "1.235", v3::cf::PreTrig, 2, 1235},  // milliseconds
      {"DIST_RECORDER\\PRE_TRIGER", "32.001", 0, 0, 0},
      {"DIST_RECORDER\\POZ_WZW_LEV", "9", 0, 0, 0},
      {"EVENT_RECORDER\\FILTR_TIME_RELEASE", "10000", v3::cf::FiltrTimeRelease, 2, 10000},
      {"EVENT_RECORDER\\FILTR_TIME_RELEASE", "999.6", 0, 0, 0},  // off its step
      {"EVENT_RECORDER\\WATCH_TIME", "901", 0, 0, 0},
      {"EVENT_RECORDER\\EVBLK_TIMESETUP", "1", v3::cf::EvFlags, 2, -1, 0x4000},
      {"PRINTER\\XOFF", "256", 0, 0, 0},
      {"DIGITS\\CF__1\\LN__2\\EV_FILTR", "40", v3::TCfgRecordV3::InputOff(0, 1) + v3::cf::InFiltr, 1, 40},
      {"DIGITS\\CF__1\\LN__2\\EV_FILTR", "1", 0, 0, 0},
      {"ANALOGS\\AN__3\\VAL_DN_ON", "1", v3::TCfgRecordV3::AnalogOff(2) + v3::cf::AnFlags, 4, -1, v3::AnValDnOn},
      {"SNTP\\PORT", "70000", 0, 0, 0},
      {"SNTP\\INTERVAL", "30000", v3::cf::SntpInterval, 2, 30000},
      {"MODBUS\\STAC_NR", "0", 0, 0, 0},
      {"MODBUSTCP\\STAC_NR", "240", v3::cf::ModbusTcpStac, 1, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Path) + "=" + c.Value);
    std::string lines;
    auto back = NewNode<TTrvkCfgV3Setting>(nullptr, "GROUP", [&](const std::string& S) { lines += S; });
    // Each case loads the unchanged tree again, so one row's value cannot affect the next.
    ASSERT_TRUE(back->LoadFromStr(xml));
    TSettItem* item = back->GetSetting(std::string("TrvkEV\\") + c.Path);
    ASSERT_NE(item, nullptr);
    item->FSetCurrValue(c.Value);
    v3::TCfgRecordV3 out = rec;
    const bool written = back->TreeToRecord(out, false);
    if (c.Width == 0) {
      EXPECT_FALSE(written);
      // The message names the setting without the leading TrvkEV that the lookup path needs.
      EXPECT_NE(lines.find(PaneQuote(std::string("\\") + c.Path)), std::string::npos) << lines;
      continue;
    }
    ASSERT_TRUE(written) << lines;
    // Reads the field unsigned at its width, so -12 is compared as uint16_t(-12), which is 65524.
    const auto field = [&](const v3::TCfgRecordV3& R) -> int64_t {
      return c.Width == 1 ? R.B[c.Off] : c.Width == 2 ? R.U16(c.Off) : R.U32(c.Off);
    };
    EXPECT_EQ(field(out), c.Held >= 0 ? c.Held : field(rec) | c.Bit);  // a flag: the others kept
    // Nothing else moved.
    for (size_t i = 0; i < out.B.size(); ++i) {
      // For a width of 2 at offset Off, the bytes Off and Off + 1 are skipped and every other byte
      // must equal the source record.
      if (i < c.Off || i >= c.Off + size_t(c.Width)) {
        ASSERT_EQ(out.B[i], rec.B[i]) << "offset " << i;
      }
    }
  }
}

TEST_F(DeviceV3Cfg, WritingNeedsTheLevelAndLandsInTheRecorder) {
  TrvkEvSimDevice dev;
  dev.SetPassword("admin", 2);
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  std::string xml;
  ASSERT_EQ(l.Def.ReadCfg("CFG", xml), 0);
  auto t = Tree(xml);
  t->GetSetting("TrvkEV\\MAIN\\STATION")->FSetCurrValue("Nowa stacja");

  // Below ADMIN: refused with its line, nothing written.
  dev.ClearLog();
  l.Pipe.clear();
  // Nobody has logged in yet. Both configurations are refused with the same -614, but the message
  // differs: the normal one asks for the administrator, the service one for the producer.
  EXPECT_EQ(l.Def.WriteCfg("CFG", Text(*t)), -614);
  EXPECT_EQ(l.Pipe, "Brak uprawnień administratora\\i\\n");
  EXPECT_EQ(l.Def.WriteCfg("SVCFG", Text(*t)), -614);
  EXPECT_NE(l.Pipe.find("Brak uprawnień producenta\\i\\n"), std::string::npos);
  EXPECT_FALSE(WroteRecord(dev));

  uint8_t level = 0;
  ASSERT_EQ(l.Def.Login("admin", level), 0);
  l.Pipe.clear();
  ASSERT_EQ(l.Def.WriteCfg("CFG", Text(*t)), 0) << l.Pipe;
  EXPECT_EQ(dev.Commands(2), 1);
  EXPECT_NE(l.Pipe.find("Zapis do urządzenia ...\\i\\nWykonane\\i\\n"), std::string::npos) << l.Pipe;
  // Looks at the write area directly instead of through ReadCfgRecord, so the check does not
  // depend on the driver's reading. The bytes are not swapped: CrcOk is asked of the record as the
  // recorder holds it.
  const v3::TCfgRecordV3 written = [&] {
    v3::TCfgRecordV3 r;
    const std::vector<uint8_t> b = dev.Memory(0, TrvkEvSimDevice::CfgWrAdr, 16384);
    std::copy(b.begin(), b.end(), r.B.begin());
    return r;
  }();
  EXPECT_TRUE(written.CrcOk());
  // xml is read again here, so the trees built below start from the new station name.
  ASSERT_EQ(l.Def.ReadCfg("CFG", xml), 0);
  EXPECT_EQ(Tree(xml)->GetSetting("TrvkEV\\MAIN\\STATION")->FGetCurrValue(), "Nowa stacja");

  // Passwords that differ: -604 with its line, nothing written.
  t = Tree(xml);
  // Only the repeat of the operator password is changed, which is enough to make the pair differ.
  t->GetSetting("TrvkEV\\MAIN\\HASLO_OPER2")->FSetCurrValue("XY");
  dev.ClearLog();
  l.Pipe.clear();
  EXPECT_EQ(l.Def.WriteCfg("CFG", Text(*t)), -604);
  EXPECT_NE(l.Pipe.find("Hasło operatora i jego powtórka są różne\\e\\n"), std::string::npos) << l.Pipe;
  EXPECT_FALSE(WroteRecord(dev));

  // A value too large for its word: -604 naming it, nothing written.
  t = Tree(xml);
  t->GetSetting("TrvkEV\\SNTP\\PORT")->FSetCurrValue("70000");
  dev.ClearLog();
  l.Pipe.clear();
  EXPECT_EQ(l.Def.WriteCfg("CFG", Text(*t)), -604);
  EXPECT_NE(l.Pipe.find(PaneQuote("\\SNTP\\PORT") + "\\e\\n"), std::string::npos) << l.Pipe;
  EXPECT_FALSE(WroteRecord(dev));

  // A damaged record in the device is reported and written over.
  dev.DamageRecord();
  t = Tree(xml);
  l.Pipe.clear();
  EXPECT_EQ(l.Def.WriteCfg("CFG", Text(*t)), 0) << l.Pipe;
  EXPECT_NE(l.Pipe.find("Niepoprawna konfiguracja odczytana z urządzenia ...\\i\\n"), std::string::npos);
  v3::TCfgRecordV3 again;
  EXPECT_EQ(l.Def.ReadCfgRecord(again), 0);
}

// The configuration read and written back unchanged, normal and service, leaves the
// recorder's record as it was, byte for byte: floats that need nine digits, passwords
// and the words around them included.
TEST_F(DeviceV3Cfg, UnchangedConfigurationWritesTheSameRecord) {
  std::vector<uint8_t> record = TrvkEvSimDevice::DefaultRecord(101);
  // Stores a float with its highest byte first, as the recorder keeps it: 1.0f is 0x3F800000 and
  // goes in as 3F 80 00 00.
  const auto putFloat = [&](size_t At, float V) {
    const uint32_t u = std::bit_cast<uint32_t>(V);
    for (size_t i = 0; i < 4; ++i) record[At + i] = uint8_t(u >> (24 - 8 * i));
  };
  putFloat(v3::TCfgRecordV3::AnalogOff(0) + v3::cf::AnMultip, 57.73502731f);
  putFloat(v3::TCfgRecordV3::AnalogOff(4) + v3::cf::AnValUp, 1234.5678f);
  // Offset 8 + 4 * 1 is the second of the four gains of a channel, and each channel gets a
  // slightly different value, so mixed-up channels would show.
  for (size_t n = 0; n < v3::AnalogCount; ++n)
    putFloat(v3::TCfgRecordV3::CalibOff(n) + 8 + 4 * 1, 1.0009765625f + 0.0001f * float(n));
  // The length is given because a string built from the literal alone would stop at the first zero
  // and hold 4 characters instead of 6.
  const std::string oper("OPR7\0\0", 6), adm("ADM9\0\0", 6);
  std::copy(oper.begin(), oper.end(), record.begin() + v3::cf::PassOper);
  std::copy(adm.begin(), adm.end(), record.begin() + v3::cf::PassAdm);
  // Must follow all the changes above, since the CRC covers them.
  TrvkEvSimDevice::SetRecordCrc(record);
  TrvkEvSimDevice dev;
  dev.SetRecord(record);
  dev.SetPassword("prod", 3);
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  uint8_t level = 0;
  ASSERT_EQ(l.Def.Login("prod", level), 0);
  ASSERT_EQ(level, 3);
  // Both rounds compare with the same record, so SVCFG also relies on CFG having left it
  // unchanged.
  for (const char* name : {"CFG", "SVCFG"}) {
    SCOPED_TRACE(name);
    std::string xml;
    ASSERT_EQ(l.Def.ReadCfg(name, xml), 0);
    if (std::string(name) == "CFG") {
      auto t = Tree(xml);
      EXPECT_EQ(t->GetSetting("TrvkEV\\MAIN\\HASLO_OPER1")->FGetCurrValue(), "OPR7");
      EXPECT_EQ(t->GetSetting("TrvkEV\\MAIN\\HASLO_ADM2")->FGetCurrValue(), "ADM9");
    }
    dev.ClearLog();
    l.Pipe.clear();
    ASSERT_EQ(l.Def.WriteCfg(name, xml), 0) << l.Pipe;
    ASSERT_TRUE(WroteRecord(dev));
    // Taken from the read area, so the record has to be accepted by the recorder and not merely
    // sent; the CRC bytes are compared as well.
    const std::vector<uint8_t> now = dev.Memory(0, TrvkEvSimDevice::CfgRdAdr, 16384);
    for (size_t i = 0; i < now.size(); ++i) ASSERT_EQ(now[i], record[i]) << "offset " << i;
  }
}

// A password set in the tree is the one the recorder takes at login.
TEST_F(DeviceV3Cfg, PasswordSetInTheTreeLogsIn) {
  TrvkEvSimDevice dev;
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  uint8_t level = 0;
  ASSERT_EQ(l.Def.Login("admin", level), 0);
  ASSERT_EQ(level, 2);
  std::string xml;
  ASSERT_EQ(l.Def.ReadCfg("CFG", xml), 0);
  auto t = Tree(xml);
  EXPECT_EQ(t->GetSetting("TrvkEV\\MAIN\\HASLO_ADM1")->FGetCurrValue(), "admin");
  // Both items of a pair get the same value, as a pair that differs is refused with -604.
  for (const char* item : {"HASLO_OPER1", "HASLO_OPER2"})
    t->GetSetting(std::string("TrvkEV\\MAIN\\") + item)->FSetCurrValue("OPR7");
  for (const char* item : {"HASLO_ADM1", "HASLO_ADM2"})
    t->GetSetting(std::string("TrvkEV\\MAIN\\") + item)->FSetCurrValue("ADM9X");
  ASSERT_EQ(l.Def.WriteCfg("CFG", Text(*t)), 0) << l.Pipe;
  EXPECT_EQ(dev.Memory(0, TrvkEvSimDevice::CfgRdAdr + v3::cf::PassOper, 6),
            (std::vector<uint8_t>{'O', 'P', 'R', '7', 0, 0}));
  // PO7R is OPR7 with the bytes of each 16-bit word exchanged. It must be granted nothing, which
  // shows that the password is stored as text and not swapped like the numbers.
  for (auto [password, granted] : {std::pair{"ADM9X", 2}, std::pair{"OPR7", 1}, std::pair{"PO7R", 0}}) {
    ASSERT_EQ(l.Def.Login(password, level), 0) << password;
    EXPECT_EQ(level, granted) << password;
  }
}

TEST_F(DeviceV3Cfg, TestingLeavesTheDeviceAlone) {
  TrvkEvSimDevice dev;
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  std::string xml;
  ASSERT_EQ(l.Def.ReadCfg("CFG", xml), 0);
  auto t = Tree(xml);
  // Cleared after the configuration was read, so the check at the end spans all three TestCfg
  // calls: the good tree, the overloaded one and the broken XML.
  l.Sim.ClearRequests();
  l.Pipe.clear();
  EXPECT_EQ(l.Def.TestCfg("CFG", Text(*t)), 0) << l.Pipe;
  EXPECT_NE(l.Pipe.find("Ilość załączonych kanałów analogowych :16\\n"), std::string::npos) << l.Pipe;
  // A higher rate and two more channels push the data flow over the limit of 400000, giving -617.
  t->GetSetting("TrvkEV\\MAIN\\FREQ")->FSetCurrValue("64000");
  for (const char* n : {"17", "18"}) t->GetSetting(std::string("TrvkEV\\ANALOGS\\AN__") + n + "\\ON")->FSetCurrValue("1");
  l.Pipe.clear();
  EXPECT_EQ(l.Def.TestCfg("CFG", Text(*t)), -617);
  EXPECT_NE(l.Pipe.find("Zbyt duży przepływ danych (maximum wynosi 400000)\\e\\n"), std::string::npos) << l.Pipe;
  EXPECT_EQ(l.Def.TestCfg("CFG", "<GROUP"), -604);
  EXPECT_TRUE(l.Sim.Requests().empty());
}

TEST_F(DeviceV3Cfg, ServiceTreeForcesThresholdsAndGains) {
  TrvkEvSimDevice dev;
  dev.SetPassword("prod", 3);
  Link l(dev);
  ASSERT_EQ(l.Def.OpenDevice(), 0);
  uint8_t level = 0;
  ASSERT_EQ(l.Def.Login("prod", level), 0);
  std::string xml;
  ASSERT_EQ(l.Def.ReadCfg("SVCFG", xml), 0);
  auto t = Tree(xml);
  // The two MODE switches make the write replace thresholds and gains by values of its own, which
  // the record read back must show.
  t->GetSetting("TrvkEV\\MODE\\FORCE_LEV")->FSetCurrValue("1");
  t->GetSetting("TrvkEV\\MODE\\FORCE_WZMERR")->FSetCurrValue("1");
  t->GetSetting("TrvkEV\\ANALOGS\\AN__3\\RANGE")->FSetCurrValue("200");
  t->GetSetting("TrvkEV\\ANALOGS\\AN__3\\WZMERR_4")->FSetCurrValue("1.0");
  ASSERT_EQ(l.Def.WriteCfg("SVCFG", Text(*t)), 0) << l.Pipe;
  v3::TCfgRecordV3 r;
  ASSERT_EQ(l.Def.ReadCfgRecord(r), 0);
  // Index 2 is AN__3 in both blocks. With its range at 200 the thresholds come out as 160 and 60,
  // that is 0.8 and 0.3 of the range.
  const size_t a = v3::TCfgRecordV3::AnalogOff(2), c = v3::TCfgRecordV3::CalibOff(2);
  EXPECT_FLOAT_EQ(r.F32(a + v3::cf::AnValUp), 160);
  EXPECT_FLOAT_EQ(r.F32(a + v3::cf::AnValDn), 60);
  // The gains lie at 8, 12, 16 and 20 as four floats; the first three show the forced values, and
  // the fourth reads 1.0, as set in the tree.
  EXPECT_FLOAT_EQ(r.F32(c + 8), 0.9983f);
  EXPECT_FLOAT_EQ(r.F32(c + 12), 1.001f);
  EXPECT_FLOAT_EQ(r.F32(c + 16), 1.0023f);
  EXPECT_FLOAT_EQ(r.F32(c + 20), 1.0f);
}

}  // namespace
