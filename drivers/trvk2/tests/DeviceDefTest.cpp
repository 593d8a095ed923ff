// The device-function interface without a recorder: defaults, codes and texts, the
// prototype registry, the device time record, and the controller-state calls through
// a serial module and through the TCP module.

#include <cstring>

#include "DeviceDef.h"
#include "DeviceV2Func.h"
#include "DeviceV3Func.h"
#include "OrxSimulator.h"
#include "SimDevice.h"
#include "TrvkFtp.h"
#include "TrvkTestEnv.h"

using namespace corvanta;
using namespace corvanta::testing_trvk;

namespace {

// The scoped members are built before SetUp, which then registers objects, commands and driver
// modules anew for every test.
class DeviceDefTest : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitPublicCommands();
    UseDriverModules();
  }
  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
};

// A prototype of another class under a chosen type name.
class NamedDef : public TDeviceDef {
public:
  NamedDef(std::string Type, int Tag) : TDeviceDef(nullptr), FType(std::move(Type)), Tag(Tag) {}
  void GetTypeName(std::string& S) override { S = FType; }
  std::string FType;
  int Tag;
};

TEST_F(DeviceDefTest, PrototypesAreFoundByExactTypeTheLastWins) {
  TDeviceDevList list;
  list.Add(std::make_unique<TDeviceV2Func>(nullptr));
  list.Add(std::make_unique<NamedDef>("TrvkEV", 1));
  list.Add(std::make_unique<NamedDef>("TrvkEV", 2));
  // The cast gives a null pointer both when nothing is found and when the prototype is of another
  // class, so the assert below covers both. The list keeps ownership; found is only valid while
  // list lives.
  auto* found = dynamic_cast<NamedDef*>(list.FindByType("TrvkEV"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Tag, 2);
  // "TrvkEV" begins with "Trvk" too, and was added later, but only the whole name counts.
  EXPECT_NE(dynamic_cast<TDeviceV2Func*>(list.FindByType("Trvk")), nullptr);
  EXPECT_EQ(list.FindByType("trvk"), nullptr);
  EXPECT_EQ(list.FindByType(""), nullptr);
  TCRV3ServiceDef* def = nullptr;
  auto node = NewNode<TCRV3ServiceDef>();
  def = node.get();
  // An unknown type is silent in FindByType, which gives null, but throws here.
  EXPECT_THROW(list.FillServiceDef("X", *def), Exception);

  // A working object is of the prototype's class, bound to the given connection.
  std::string type;
  TDeviceV3Func v3(nullptr);
  std::unique_ptr<TDeviceDef> work = v3.CreateFunc(nullptr);
  work->GetTypeName(type);
  EXPECT_EQ(type, "TrvkEV");
  EXPECT_EQ(v3.Ftp().UserName, "OuinXW");
  EXPECT_EQ(TDeviceV2Func(nullptr).Ftp().UserName, "trv");
}

TEST_F(DeviceDefTest, DefaultsAnswerNotImplemented) {
  TDeviceDef def(nullptr);
  std::string s = "x";
  TDateTime t = 1;
  uint8_t level = 9;
  // The calls in a braced list run from left to right, sharing s, t and level as buffers, and
  // every one of them must give -613.
  const int32_t results[] = {def.OpenDevice(), def.ReadCfg("CFG", s), def.WriteCfg("CFG", ""), def.TestCfg("CFG", ""),
                             def.ReadRecorderList(s), def.ReadArchiwFolders(s), def.ReadArchiwList("", s),
                             def.ReadDeviceStatus(s), def.ReadVer(s), def.ReadDevInfo(s), def.GetMeasureDef(s),
                             def.GetMeasureData(s), def.GetEvents(s, "E", 1), def.GetEvDef(s),
                             def.OffsetCalibration(), def.LoadDefaultCfg(), def.ZeroCfg(), def.RebuildSps(),
                             def.ConvertRecord(s, s, true), def.ReadRecordFile("r", s, true, s), def.GetTime(t),
                             def.SetTime(t), def.AckRecord("a"), def.ClearPickup(), def.StartRecord(),
                             def.DisableRecorder(true), def.Login("", level), def.GetAccessLevel(level)};
  for (int32_t r : results) EXPECT_EQ(r, -613);
  EXPECT_EQ(def.CheckDevice(), -601);
  def.GetTypeName(s);
  EXPECT_EQ(s, "");
  // The default delete needs a level the default cannot give.
  EXPECT_EQ(def.DeleteFile("B:\\RZ_0001\\R01_0001"), -614);
}

TEST_F(DeviceDefTest, CodesHaveTheirTexts) {
  TDeviceDef def(nullptr);
  // A null text marks a code without a message: GetErrStr must then return false and leave the
  // caller's string untouched, which the preset "unchanged" shows.
  const struct {
    int32_t code;
    const char* text;  // nullptr: none
  } cases[] = {
      {0, "Ok."},
      {-600, "Nie zainstalowane oprogramowanie użytkownika"},
      {-605, "Time out wykonania operacji"},
      {-606, nullptr},
      {-607, "Nie znany zbiór"},
      {-611, "Brak dostępu do łącza FTP"},
      {-612, nullptr},
      {-613, "Funkcja nie zaimplementowana"},
      {-616, "Urządzenie nie jest podłączone przez TCP"},
      {-618, "Plik jest zabezpieczony przed kasowaniem"},
      {-621, "Brak archiwum"},
      {-622, nullptr},
      {102, nullptr},
  };
  for (const auto& c : cases) {
    std::string s = "unchanged";
    EXPECT_EQ(def.GetErrStr(c.code, s), c.text != nullptr) << c.code;
    EXPECT_EQ(s, c.text ? c.text : "unchanged") << c.code;
  }
  // The range -607 to -609 is tested from both sides, with -606 and -610 as its nearest neighbours
  // outside.
  for (int32_t code : {-607, -608, -609}) EXPECT_TRUE(TDeviceDef::IsRecCorruptedCode(code));
  for (int32_t code : {0, -606, -610, 111}) EXPECT_FALSE(TDeviceDef::IsRecCorruptedCode(code));
  EXPECT_EQ(OkErrorText(true), "Ok");
  EXPECT_EQ(OkErrorText(false), "Error");
}

TEST_F(DeviceDefTest, DeviceTimeRecord) {
  // 2009-03-05 07:08:09.010 as the device stores it (big-endian words).
  const uint8_t device[12] = {0x07, 0xD9, 3, 5, 7, 8, 9, 0xEE, 0x00, 0x0A, 0xAB, 0xCD};
  DevTimeRec rec = DevTimeRec::FromBytes(device);
  // The record holds device words until this call, so it has to come before any use of Year or
  // MilliSecond: 0x07D9 is 2009 and 0x000A is 10.
  SwapDevTime(rec);
  EXPECT_EQ(rec.Year, 2009);
  EXPECT_EQ(rec.MilliSecond, 10);
  TDateTime t = 0;
  ASSERT_TRUE(DevTimeToDateTime(rec, t));
  std::string name;
  TDeviceDef::TimeToFileName(name, t);
  EXPECT_EQ(name, "20090305_070809_010");

  // And back: the spare byte and the last word stay as they were.
  DevTimeRec out = DevTimeRec::FromBytes(device);
  SwapDevTime(out);
  TDateTime later = 0;
  ASSERT_TRUE(TryEncodeDateTime({2024, 12, 31, 23, 59, 58, 999}, later));
  // DateTimeToDevTime fills host-order fields, hence the swap before and the one after it. 2024
  // ends as 0x07, 0xE8 and 999 as 0x03, 0xE7, while 0xEE and 0xAB, 0xCD are carried over.
  DateTimeToDevTime(out, later);
  SwapDevTime(out);
  uint8_t bytes[12] = {};
  out.ToBytes(bytes);
  const uint8_t expected[12] = {0x07, 0xE8, 12, 31, 23, 59, 58, 0xEE, 0x03, 0xE7, 0xAB, 0xCD};
  EXPECT_EQ(std::memcmp(bytes, expected, 12), 0);

  const DevTimeRec invalid[] = {
      {2009, 2, 30, 0, 0, 0, 0, 0, 0},  // no such day
      {2009, 13, 1, 0, 0, 0, 0, 0, 0},
      {2009, 1, 1, 24, 0, 0, 0, 0, 0},
      {2009, 1, 1, 0, 0, 60, 0, 0, 0},
      {2009, 1, 1, 0, 0, 0, 0, 1000, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const DevTimeRec& r : invalid) {
    // The preset 5 shows that a failed conversion sets the result to 0 rather than leaving it as
    // it was.
    TDateTime bad = 5;
    EXPECT_FALSE(DevTimeToDateTime(r, bad));
    EXPECT_EQ(bad, 0);
  }
}

TEST_F(DeviceDefTest, NodesArePlacedAfterANamedNode) {
  auto def = NewNode<TCRV3ServiceDef>();
  def->AddNode("A");
  def->AddNode("B")->FSetXName("RZK_NODE");
  def->AddNode("C");
  // The search goes by the name set with FSetXName, not by the caption "B". If no node has the
  // name, the new one goes to the end, as LAST does.
  AddNodeAfter(*def, "RZK_NODE", "NEW");
  AddNodeAfter(*def, "NONE", "LAST");
  std::vector<std::string> captions;
  for (size_t i = 0; i < def->ChildCount(); ++i) captions.push_back(def->NItems(i)->Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"A", "B", "NEW", "C", "LAST"}));
}

// ---- controller state ----------------------------------------------------------------------

class ControllerState : public DeviceDefTest {
protected:
  OrxComModule Module;
};

TEST_F(ControllerState, CheckUserProgramStartsTheProgramOnce) {
  ASSERT_NE(Module.Script, nullptr) << "OrxCom.cmm beside the test program";
  TCmmDevice cmm("Trvk", 1, -1, "OrxCom");
  TDeviceDef def(&cmm);
  // states lists the answers to successive ReadS calls and semafor is what the semaphore write
  // returns. With "H8BOT,H8USR" the first read finds the user program not running, the write asks
  // for a start and the second read succeeds; a second H8BOT gives -600 with no further try. An
  // error from the write, 31 here, is returned at once.
  const struct {
    const char* states;
    int32_t semafor;
    int32_t result;
    uint8_t state;
    const char* log;
  } cases[] = {
      {"H8USR", 0, 0, 3, "ReadS:ch0;"},
      {"H8BOT,H8USR", 0, 0, 3, "ReadS:ch0;SemaforWr:ch0,0,1;ReadS:ch0;"},
      {"H8BOT,H8BOT", 0, -600, 2, "ReadS:ch0;SemaforWr:ch0,0,1;ReadS:ch0;"},
      {"H8STR,XXXXX", 0, -600, 0, "ReadS:ch0;SemaforWr:ch0,0,1;ReadS:ch0;"},
      {"H8BOT", 31, 31, 2, "ReadS:ch0;SemaforWr:ch0,0,1;"},
  };
  for (const auto& c : cases) {
    Module.Script(c.states, c.semafor);
    // 9 is no expected state, so state has to be set on every path tried here, also where the call
    // fails.
    uint8_t state = 9;
    int32_t addr = 0;
    EXPECT_EQ(def.CheckUserProgram(state, addr), c.result) << c.states;
    EXPECT_EQ(state, c.state) << c.states;
    EXPECT_EQ(addr, 0x1234) << c.states;
    EXPECT_EQ(Module.Log(), c.log) << c.states;
  }
}

TEST_F(ControllerState, HostAndBeckRequests) {
  ASSERT_NE(Module.Script, nullptr);
  TCmmDevice cmm("Trvk", 1, -1, "OrxCom");
  TDeviceDef def(&cmm);
  Module.Script("H8USR", 0);
  EXPECT_EQ(def.SuspendHost(), 0);
  EXPECT_EQ(def.ResetHost(), 0);
  EXPECT_EQ(def.SemaforCmd2(), 0);
  EXPECT_EQ(def.SemaforCmd3(), 0);
  EXPECT_EQ(def.ResetBeck(), 0);
  // The log gathers all five calls in order. The first four write the semaphore on channel 0;
  // ResetBeck sends a command on channel 1 instead.
  EXPECT_EQ(Module.Log(),
            "SemaforWr:ch0,1,117;SemaforWr:ch0,0,117;SemaforWr:ch0,2,119;SemaforWr:ch0,3,119;"
            "OwnKonwers:ch1,id=0100,len=0,req=0;");
}

TEST_F(ControllerState, TheTcpModuleHasNoSemaphore) {
  sim::SimDevice dev;
  // A recorder in the boot loader needs the semaphore to start its program, and over this module
  // that ends with 101. State and address are still filled in, as the status is read first.
  dev.SetShortStatus("H8BOT", 0x4321);
  sim::OrxSimulator sim(dev);
  TCmmDevice cmm("Trvk", 1, -1, sim.ConnStr());
  ASSERT_TRUE(cmm.IsNet());
  ASSERT_EQ(cmm.OpenDev(), 0);
  TDeviceDef def(&cmm);
  uint8_t state = 0;
  int32_t addr = 0;
  EXPECT_EQ(def.CheckUserProgram(state, addr), 101);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(addr, 0x4321);
  EXPECT_EQ(def.ResetHost(), 101);
  cmm.CloseDev();
}

}  // namespace
