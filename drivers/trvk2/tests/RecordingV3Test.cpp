// Version-3 recordings: the image into a COMTRADE set (scaling cases, clipping, times,
// bits, damage), the trigger cause texts, the card's list lines, and the recordings of
// memory and card through the host against the simulated recorder.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "ComtradeFiles.h"
#include "Cp1250.h"
#include "DateTime.h"
#include "DeviceV3Func.h"
#include "FileFormats.h"
#include "FtpServer.h"
#include "HxStrUtils.h"
#include "OrxFrame.h"
#include "OrxSimulator.h"
#include "PublicDef.h"
#include "TrvkSimEvDevice.h"
#include "TrvkSimImageV3.h"
#include "TrvkTestEnv.h"
#include "TrvkHost.h"
#include "VkBase.h"
#include "HdDevice.h"

using namespace corvanta;
using namespace corvanta::testing_trvk;
using sim::TrvkV3Channel;
using sim::TrvkV3Image;
namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Two analog channels (one a DC channel of limits 4/20 and 0/100) and 17 samples of a
// binary input, 1,000 samples before the trigger at 4,000 Hz.
TrvkV3Image SampleV3(uint32_t Number = 12) {
  TrvkV3Image img;
  img.Number = Number;
  img.Pre = 1000;
  img.Post = 17;
  img.Rate = 4000;
  const size_t n = img.Pre + img.Post;
  TrvkV3Channel u;
  u.Number = 0;
  u.Name = "U1";
  u.Descr = Utf8ToCp1250("Napięcie L1");
  u.UnitPri = "kV";
  u.Range = 100;
  u.Multip = 2;
  u.Factor = 0.5f;
  for (size_t i = 0; i < n; ++i) u.Words.push_back(int16_t(int(i % 7) * 1000 - 3000));
  u.Words[0] = 0x4000;
  u.Words[1] = int16_t(0xC000);
  u.Words[2] = 16382;
  TrvkV3Channel dc;
  dc.Number = 3;
  dc.Name = "I4";
  dc.Flags = 1 | v3::AnDcOn;
  dc.Range = 20;
  dc.SecLow = 4;
  dc.SecHigh = 20;
  dc.PriLow = 0;
  dc.PriHigh = 100;
  dc.Offset = 100;
  dc.UnitSec = "mA";
  dc.Words.assign(n, 800);
  TrvkV3Channel bin;
  bin.Analog = false;
  bin.Number = 256 * 1 + 2;
  bin.Name = "K2W3";
  bin.Bits.assign(n, false);
  bin.Bits[16] = true;
  bin.Bits[1016] = true;
  img.Channels = {u, dc, bin};
  return img;
}

class RecordingV3 : public testing::Test {
protected:
  void SetUp() override {
    InitComtradeSubsystem();
    v3::InitV3Texts();
  }
  int32_t Convert(const std::string& Strm, bool Text, std::string& Name, bool Binary = true) {
    Name = Dir / "*";
    return Def.ConvertV3Recording(Strm, Name, Text, Binary);
  }
  size_t FilesInDir() const {
    return size_t(std::distance(fs::directory_iterator(Dir.Path), fs::directory_iterator()));
  }
  TScopedDictionary FDict;
  TempFolder Dir;
  TDeviceV3Func Def{nullptr};
};

TEST_F(RecordingV3, ScalingClippingTimesAndBits) {
  const TrvkV3Image img = SampleV3();
  for (bool binary : {true, false}) {
    std::string name;
    ASSERT_EQ(Convert(Bytes(sim::TrvkV3CardFile(img.Bytes())), true, name, binary), 0);
    EXPECT_EQ(name, Dir / "20240506_070809_250.CFG");
    TComtrade rec;
    rec.LoadFromFile(name);
    EXPECT_EQ(rec.FileParam.Station_Name, "ID=12 Stacja EV");
    EXPECT_EQ(rec.FileParam.Rec_Dev_Id, "TR-VKEV NS=4321");
    EXPECT_EQ(rec.GetProbCnt(), 1017);
    // 1,000 samples at 4,000 Hz: 250 ms before the trigger.
    EXPECT_EQ(rec.FileParam.UsWzwTime.ToMicroseconds() - rec.FileParam.UsStartPomTime.ToMicroseconds(), 250000);
    ASSERT_EQ(rec.AnList().Count(), 2);
    const TAnalogDescr* u = rec.AnList()[0];
    EXPECT_EQ(u->Name(), "U1");
    EXPECT_EQ(u->Opis(), "Napięcie L1");
    EXPECT_EQ(u->SDATA[0], 32766);
    EXPECT_EQ(u->SDATA[1], -32766);
    EXPECT_EQ(u->SDATA[2], 32764);
    EXPECT_EQ(u->SDATA[10], 2 * (3 * 1000 - 3000));
    EXPECT_NEAR(u->Multipl, 100.0 * 2 * 0.5 / 32768, 1e-9);
    EXPECT_NEAR(u->Primary, 200, 1e-9);
    EXPECT_NEAR(u->Secondary, 100, 1e-9);
    // DC with limits 4/20 and 0/100: k = 6.25, b = -25 - 6.25 × G.
    const TAnalogDescr* dc = rec.AnList()[1];
    const double k = 6.25, g = 100 * 2 / 32768.0 * 20;
    EXPECT_NEAR(dc->Multipl, k * 20 / 32768, 1e-9);
    EXPECT_NEAR(dc->Offset, -25 - k * g, 1e-6);
    EXPECT_EQ(dc->Units(), "mA");
    ASSERT_EQ(rec.CyfList().Count(), 1);
    const TCyfrDescr* b = rec.CyfList()[0];
    for (int32_t i = 0; i < 1017; ++i) EXPECT_EQ(b->FGetValue(i), i == 16 || i == 1016) << i;
  }
}

// The host's reader of ".TVK" files reads the same card file to the same values, except
// for the samples this conversion clips and the reader's last sample.
TEST_F(RecordingV3, SameValuesAsTheRecordingFileReader) {
  InitRecorderFormats();
  const TrvkV3Image img = SampleV3();
  const std::string card = Bytes(sim::TrvkV3CardFile(img.Bytes()));
  std::string name;
  ASSERT_EQ(Convert(card, true, name), 0);
  TComtrade ours;
  ours.LoadFromFile(name);
  WriteText(Dir / "T01_0012.TVK", card);
  TComtrade theirs;
  int format = -1;
  std::string msgs;
  ASSERT_TRUE(theirs.LoadFromFileDetectFormat(Dir / "T01_0012.TVK", format, [&](const std::string& S) { msgs += S; }));
  const int32_t n = ours.GetProbCnt();
  ASSERT_EQ(theirs.GetProbCnt(), n) << msgs;
  ASSERT_EQ(theirs.AnList().Count(), ours.AnList().Count());
  ASSERT_EQ(theirs.CyfList().Count(), ours.CyfList().Count());
  for (int32_t c = 0; c < ours.AnList().Count(); ++c) {
    const TAnalogDescr* a = ours.AnList()[c];
    const TAnalogDescr* b = theirs.AnList()[c];
    const std::vector<int16_t>& words = img.Channels[size_t(c)].Words;
    const double step = std::abs(a->Multipl) + 1e-9;
    for (int32_t i = 0; i + 1 < n; ++i) {
      if (std::abs(int(words[size_t(i)])) > 16383) continue;  // clipped here, not by the reader
      bool inA = false, inB = false;
      const double va = a->GetValue(dmPrimary, i, inA), vb = b->GetValue(dmPrimary, i, inB);
      ASSERT_TRUE(inA && inB) << i;
      ASSERT_NEAR(va, vb, step) << a->Name() << " sample " << i;
    }
  }
  for (int32_t c = 0; c < ours.CyfList().Count(); ++c)
    for (int32_t i = 0; i + 1 < n; ++i)
      ASSERT_EQ(ours.CyfList()[c]->FGetValue(i), theirs.CyfList()[c]->FGetValue(i)) << c << " " << i;
}

// A trigger time of zeros is no date: the set is named and dated from the time 0 and
// reads back.
TEST_F(RecordingV3, ZeroTriggerTimeGivesASetThatLoads) {
  TrvkV3Image img = SampleV3();
  img.Year = 0;
  img.Month = img.Day = img.Hour = img.Minute = img.Second = 0;
  img.MilliSecond = 0;
  for (bool binary : {true, false}) {
    std::string name;
    ASSERT_EQ(Convert(Bytes(img.Bytes()), false, name, binary), 0);
    EXPECT_EQ(name, Dir / "18991230_000000_000.CFG");
    TComtrade rec;
    rec.LoadFromFile(name);
    EXPECT_EQ(rec.FileParam.WzwTime(), 0.0);
    EXPECT_EQ(rec.GetProbCnt(), 1017);
  }
}

// The trigger text names the channel as the set stores it (a comma of the recorder's
// name is no comma in a COMTRADE name).
TEST_F(RecordingV3, TriggerTextNamesTheStoredChannel) {
  TrvkV3Image img = SampleV3();
  img.Channels[1].Name = "UL2,B";
  img.Cause = 2;
  img.Param = 0x103;
  std::string name;
  ASSERT_EQ(Convert(Bytes(img.Bytes()), false, name), 0);
  TComtrade rec;
  rec.LoadFromFile(name);
  EXPECT_EQ(rec.AnList()[1]->Name(), "UL2.B");
  EXPECT_EQ(rec.RecAttribs.TrigSrcDescr, "Przekroczenie w góre wartości skutecznej dla kanału 4 - UL2.B");
}

TEST_F(RecordingV3, DcChannelWithEqualLimitsKeepsSecondaryValues) {
  TrvkV3Image img = SampleV3();
  img.Channels[1].SecLow = img.Channels[1].SecHigh = 4;
  std::string name;
  ASSERT_EQ(Convert(Bytes(img.Bytes()), false, name), 0);
  TComtrade rec;
  rec.LoadFromFile(name);
  const TAnalogDescr* dc = rec.AnList()[1];
  EXPECT_NEAR(dc->Multipl, 20.0 / 32768, 1e-9);
  EXPECT_NEAR(dc->Offset, -(100 * 2 / 32768.0 * 20), 1e-6);
  EXPECT_EQ(dc->PS, svSecoundary);
}

TEST_F(RecordingV3, DamagedImages) {
  const std::string image = Bytes(SampleV3().Bytes());
  std::string name;
  // The text header wrong in one character, or a foreign header signature: no files.
  std::string card = Bytes(sim::TrvkV3CardFile(SampleV3().Bytes()));
  card[10] = 'X';
  EXPECT_EQ(Convert(card, true, name), -609);
  std::string sign = image;
  sign[5] ^= 1;
  EXPECT_EQ(Convert(sign, false, name), -609);
  std::string rate = image;
  rate[68] = rate[69] = rate[70] = rate[71] = 0;
  EXPECT_EQ(Convert(rate, false, name), -609);
  std::string huge = image;
  huge[60] = 0x7F;
  EXPECT_EQ(Convert(huge, false, name), -609);
  EXPECT_EQ(FilesInDir(), 0u);

  // An unknown signature after two channels: those two are saved.
  std::string foreign = image;
  const size_t third = 184 + 2 * (132 + 2 * 1017);
  foreign[third + 3] ^= 0x10;
  EXPECT_EQ(Convert(foreign, false, name), -609);
  TComtrade rec;
  rec.LoadFromFile(name);
  EXPECT_EQ(rec.AnList().Count(), 2);
  EXPECT_EQ(rec.CyfList().Count(), 0);

  // The same damage the device gives otherwise when asked again was done on the way:
  // nothing is saved and the answer counts as spoilt; the good image is never asked again.
  for (const std::string& spoilt : {foreign, sign}) {
    TempFolder dir;
    std::string other = dir / "*";
    int asked = 0;
    EXPECT_EQ(Def.ConvertV3Recording(spoilt, other, false, true, [&] { return ++asked, false; }), int32_t(rc::BadCrc));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fs::is_empty(dir.Path));
  }
  int asked = 0;
  EXPECT_EQ(Def.ConvertV3Recording(image, name, false, true, [&] { return ++asked, false; }), 0);
  EXPECT_EQ(asked, 0);

  // A block not wholly present ends the channels without an error when the device gives
  // the image so again; cut on the way, it is a spoilt answer and nothing is saved.
  std::string cut = image.substr(0, 184 + 132 + 2 * 1017 + 132 + 10);
  EXPECT_EQ(Convert(cut, false, name), 0);
  TempFolder dir;
  std::string other = dir / "*";
  asked = 0;
  EXPECT_EQ(Def.ConvertV3Recording(cut, other, false, true, [&] { return ++asked, false; }), int32_t(rc::BadCrc));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(fs::is_empty(dir.Path));
  EXPECT_EQ(Def.ConvertV3Recording(cut, other, false, true, [&] { return ++asked, true; }), 0);
  EXPECT_EQ(asked, 2);
}

TEST_F(RecordingV3, GeneratedDamageNeverCrashes) {
  const std::string image = Bytes(SampleV3().Bytes());
  std::mt19937 rnd(38);
  for (int round = 0; round < 100; ++round) {
    std::string b = image.substr(0, rnd() % image.size());
    for (int k = 0; k < 6 && !b.empty(); ++k) b[rnd() % b.size()] ^= char(rnd());
    std::string name = Dir / ("d" + std::to_string(round) + ".cfg");
    try {
      const int32_t r = Def.ConvertV3Recording(b, name, false, true);
      EXPECT_TRUE(r == 0 || r == -609) << r;
    } catch (const std::exception&) {
      // A save the model refuses is the caller's to report.
    }
  }
}

TEST_F(RecordingV3, TriggerCauseTexts) {
  const struct {
    uint16_t Code;
    uint32_t Param;
    const char* Text;
  } cases[] = {
      {0, 0x100 | 0x12, "Zbocze narastające: K2W3"},
      {0, 0x200 | 0x00, "Zbocze opadające: K1W1"},
      {0, 0x12, ""},
      {1, 4, "Przekroczenia poziomu dla kanału 5"},
      {2, 0x103, "Przekroczenie w góre wartości skutecznej dla kanału 4"},
      {2, 0x203, "Przekroczenie w dół wartości skutecznej dla kanału 4"},
      {2, 3, "Wyzwolanie od wartości skutecznej dla kanału 4"},
      {3, 0, "Wyzwalanie z programu obsługi"},
      {4, 0, "Wyzwalanie z panelu oper."},
      {5, 0x0A000102, "Wyzwalanie z rej. skojarzonego : IP=10.0.1.2"},
      {6, 0, "Wyzwalanie.Metoda testowa"},
      {7, 0, "Wyzwalanie. Przyczyna nieznana"},
      {9, 0, "Wyzwalanie. Przyczyna nieznana"},
  };
  for (const auto& c : cases) EXPECT_EQ(Def.TriggerCauseText(c.Code, c.Param), c.Text) << c.Code;
  // List form: the record's descriptions; recording form: the recording's channel names.
  const std::string descr = Utf8ToCp1250("Prąd I4");
  std::copy(descr.begin(), descr.end(), Def.CfgImage.Chars(v3::TCfgRecordV3::AnalogOff(3) + v3::cf::AnDescr, 64).begin());
  EXPECT_EQ(Def.TriggerCauseText(2, 3), "Wyzwolanie od wartości skutecznej dla kanału 4 - Prąd I4");
  TDeviceV3Func::TChannelNames names;
  names.Binary[256 + 2] = "K2W3";
  EXPECT_EQ(Def.TriggerCauseText(0, 0x112, &names), "Zbocze narastające: K2W3 - K2W3");
}

TEST_F(RecordingV3, CardListLines) {
  auto list = NewNode<TRecorderInfoList>();
  Def.AddSpsLine("B:\\RZ_4321", "12;1;1;2024.05.06 12:30:00;1000;2.5;;0;0200000003;;TVK_0012", *list);
  Def.AddSpsLine("B:\\RZ_4321", "13;1;0;2024.05.06 12:30:00;1000;2.5;;0;0200000003;;TVK_0013", *list);
  Def.AddSpsLine("B:\\RZ_4321", "14;1;1;2024.05.06", *list);
  Def.AddSpsLine("B:\\RZ_4321", "12;0;1;2024.05.06 12:30:00;5;1;;0;zz;Opis;TVK_0012", *list);
  ASSERT_EQ(list->ChildCount(), 1u);
  const TRecorderInfoItem* it = list->GetItem(0);
  EXPECT_EQ(it->ID, 12);
  EXPECT_TRUE(it->Ack);
  EXPECT_EQ(it->FileSize, 1000);
  EXPECT_DOUBLE_EQ(it->TimeRej, 2.5);
  EXPECT_NEAR((it->WzwTime - it->StartTime) * 86400.0, 2.5, 1e-6);
  EXPECT_EQ(it->ReasonCode, 2);
  EXPECT_EQ(it->Reason, "Wyzwolanie od wartości skutecznej dla kanału 4");
  EXPECT_EQ(it->RmtName, "B:\\RZ_4321\\TVK_0012.TVK");
  EXPECT_EQ(it->PcFileName, "20240506_123000_000");

  // Listing lines: files "T??_nnnn" of the main folder, "Rnnnnnnn" of an archive folder.
  auto dir = NewNode<TRecorderInfoList>();
  TDeviceV3Func::AddDirLine("B:\\RZ_4321", "T01_0007 TVK      F       4096 2024-05-06 07:08:09", false, *dir);
  TDeviceV3Func::AddDirLine("B:\\RZ_4321", "T01_0008 TVK      K          0 2024-05-06 07:08:09", false, *dir);
  TDeviceV3Func::AddDirLine("B:\\RZ_4321", "R0000009 TVK      F        100 2024-05-06 07:08:09", false, *dir);
  TDeviceV3Func::AddDirLine("B:\\ARCHIW\\20240506", "R0000009 TVK      F        100 2024-05-06 07:08:09", true,
                            *dir);
  ASSERT_EQ(dir->ChildCount(), 2u);
  EXPECT_EQ(dir->GetItem(0)->RmtName, "B:\\RZ_4321\\T01_0007.TVK");
  EXPECT_EQ(dir->GetItem(0)->FileSize, 4096);
  EXPECT_EQ(dir->GetItem(1)->ID, 9);
}

// ---- through the host ---------------------------------------------------------------------------

using RecordingV3Host = TrvkV3Host;

TEST_F(RecordingV3Host, MemoryAndCardListedAndRead) {
  Ev.AddRecordingV3(SampleV3(12).Bytes(), true);
  Ev.AddRecordingV3(SampleV3(13).Bytes(), false);
  Ev.SetCardState(3);
  {
    auto l = Ev.Lock();
    Ev.Files().AddDrive("B:");
    Ev.Files().MakeFolder("B:\\RZ_4321");
    Ev.Files().PutFile("B:\\RZ_4321\\T01_0013.TVK", sim::TrvkV3CardFile(SampleV3(13).Bytes()));
    Ev.Files().PutFile("B:\\RZ_4321\\T01_0020.TVK", sim::TrvkV3CardFile(SampleV3(20).Bytes()));
  }
  Open();
  const Reply list = Exec("REC_READLIST=FAULT");
  ASSERT_EQ(list.Code, 0) << list.Err;
  EXPECT_EQ(Ids(list.Out), (std::vector<int32_t>{12, 13, 20})) << list.Out;
  EXPECT_NE(list.Out.find("B:\\RZ_4321\\T01_0020.TVK"), std::string::npos);

  // Two recordings triggered in the same millisecond: the second takes the free variant.
  for (auto [name, local] : {std::pair{"H:13", "20240506_070809_250.CFG"},
                             std::pair{"B:\\RZ_4321\\T01_0020.TVK", "20240506_070809_250_1.CFG"}}) {
    const Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", name, Local / "*", "1"));
    ASSERT_EQ(r.Code, 0) << name << " " << r.Err;
    EXPECT_EQ(r.Out, Local / local);
    TComtrade rec;
    rec.LoadFromFile(r.Out);
    EXPECT_EQ(rec.AnList()[0]->SDATA[0], 32766);
    EXPECT_EQ(rec.CyfList()[0]->FGetValue(16), true);
  }
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H:99", Local / "*", "1")).Code, -607);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "X:13", Local / "*", "1")).Code, -607);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H", Local / "*", "1")).Code, -607);
}

TEST_F(RecordingV3Host, GuardTableAndDamage) {
  Ev.AddRecordingV3(SampleV3(12).Bytes(), false);
  std::vector<uint8_t> bad = SampleV3(14).Bytes();
  bad[184 + 2 * (132 + 2 * 1017) + 3] ^= 0x10;
  Ev.AddRecordingV3(bad, false);
  Open();
  // The guard byte set four rounds is survived; five give -610.
  Ev.SetBusyReads(4);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H:12", Local / "a.cfg", "1")).Code, 0);
  Ev.SetBusyReads(5);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H:12", Local / "b.cfg", "1")).Code, -610);
  // A table that stays incomplete for five reads: -605; four are survived.
  Ev.SetTableIncompleteReads(4);
  EXPECT_EQ(Exec("REC_READLIST=FAULT").Code, 0);
  Ev.SetTableIncompleteReads(5);
  EXPECT_EQ(Exec("REC_READLIST=FAULT").Code, -605);
  // A damaged recording keeps its first two channels and is reported as corrupted.
  const Reply damaged = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "H:14", Local / "c.cfg", "1"));
  EXPECT_EQ(damaged.Code, -609);
  TComtrade rec;
  rec.LoadFromFile(Local / "c.cfg");
  EXPECT_EQ(rec.AnList().Count(), 2);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(scmISRECCORRUPTED, -609)).Out, "1");
}

TEST_F(RecordingV3Host, AnUnreachableCardIsAnErrorLineOnly) {
  Ev.AddRecordingV3(SampleV3(12).Bytes(), false);
  Ev.SetCardState(3);
  // At protocol 2 the card is reached by FTP, and no server listens.
  sim::SimOptions o;
  o.ProtocolVersion = 2;
  sim::OrxSimulator old(Ev, o);
  Open(old.ConnStr());
  Log();
  const Reply list = Exec("REC_READLIST=FAULT");
  EXPECT_EQ(list.Code, 0) << list.Err;
  EXPECT_EQ(Ids(list.Out), (std::vector<int32_t>{12}));
  const std::string log = Log();
  // Named with the device it is about: the server it could not reach.
  EXPECT_NE(log.find("127.0.0.1:21: Brak dostępu do protokołu FTP\\e\\n"), std::string::npos) << log;
  // The next automatic list read lists the memory again without repeating the failure.
  EXPECT_EQ(Ids(Exec("REC_READLIST=FAULT").Out), (std::vector<int32_t>{12}));
  EXPECT_EQ(Log().find("FTP"), std::string::npos);
  // Without the file session there is no shell and no archive list.
  EXPECT_EQ(Exec("REBUILD_SPS").Code, -613);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_READARCHIWLIST, "FAULT", "B:\\ARCHIW\\20240506")).Code, -621);
  // A card not in order is not asked at all.
  Ev.SetCardState(0);
  EXPECT_EQ(Exec("REC_READLIST=FAULT").Code, 0);
  EXPECT_EQ(Log().find("FTP"), std::string::npos);
}

TEST_F(RecordingV3Host, ACardTheFileSessionCannotListIsAnErrorLineOnly) {
  Ev.AddRecordingV3(SampleV3(12).Bytes(), false);
  Ev.SetCardState(3);
  Sim.Inject({sim::SimFault::Status, orx::rqFile, orx::fsDir, 0, -1, 0, -5, 0});
  Open();
  Log();
  const Reply list = Exec("REC_READLIST=FAULT");
  EXPECT_EQ(list.Code, 0) << list.Err;
  EXPECT_EQ(Ids(list.Out), (std::vector<int32_t>{12}));
  const std::string log = Log();
  EXPECT_NE(log.find("Brak dostępu do danych na karcie CF\\e\\n"), std::string::npos) << log;
}

// The recorder keeps an acknowledgement: the list read afterwards shows it with the
// recorder's time, and a second one is not needed.
TEST_F(RecordingV3Host, AnAcknowledgementIsKeptByTheRecorder) {
  Ev.RunClock();
  Ev.AddRecordingV3(SampleV3(12).Bytes(), false);
  Open();
  auto first = [&] {
    const Reply list = Exec("REC_READLIST=FAULT");
    EXPECT_EQ(list.Code, 0) << list.Err;
    auto items = NewNode<TRecorderInfoList>();
    EXPECT_TRUE(items->LoadFromStr(list.Out)) << list.Out;
    return std::pair{items->ChildCount() > 0 && items->GetItem(0)->Ack,
                     items->ChildCount() > 0 ? items->GetItem(0)->AckTime : 0.0};
  };
  EXPECT_FALSE(first().first);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_ACK, "FAULT", "H:12")).Code, 0);
  const auto [acked, when] = first();
  EXPECT_TRUE(acked);
  EXPECT_LT(std::fabs(when - LocalNow()) * 86400.0, 60.0);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_ACK, "FAULT", "H:12")).Code, -615);
}

TEST_F(RecordingV3Host, AcknowledgeDeleteAndRebuild) {
  Ev.AddRecordingV3(SampleV3(12).Bytes(), false);
  Ev.AddRecordingV3(SampleV3(13).Bytes(), true);
  Ev.SetPassword("admin", 2);
  {
    auto l = Ev.Lock();
    Ev.Files().AddDrive("A:");
    Ev.Files().AddDrive("B:");
    Ev.Files().PutFile("A:\\CHIP.INI", std::string_view("x"));
    Ev.Files().PutFile("B:\\RZ_4321\\T01_0020.TVK", std::string_view("x"));
  }
  Open();
  Ev.ClearLog();
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_ACK, "FAULT", "H:12")).Code, 0);
  EXPECT_EQ(Ev.Commands(3), 1);
  EXPECT_EQ(Ev.Memory(0, sim::TrvkSimDevice::AckAdr, 4), (std::vector<uint8_t>{0, 0, 0, 12}));
  for (auto [name, code] : {std::pair{"H:13", -615}, {"H:x", -607}, {"H:", -607}, {"B:12", -615}}) {
    EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_ACK, "FAULT", name)).Code, code) << name;
  }
  EXPECT_EQ(Ev.Commands(3), 1);
  // An unknown number is still sent.
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_ACK, "FAULT", "H:77")).Code, 0);
  EXPECT_EQ(Ev.Commands(3), 2);

  // Deleting needs the administrator, a name on the card and no control character.
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_DELFILE, "FAULT", "B:\\RZ_4321\\T01_0020.TVK")).Code, -614);
  ASSERT_EQ(Exec("LOGIN=admin").Code, 0);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_DELFILE, "FAULT", "A:\\CHIP.INI")).Code, -619);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_DELFILE, "FAULT", "B:\\x\nRENAME=A:\\CHIP.INI,B:\\y")).Code, -619);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_DELFILE, "FAULT", "B:\\RZ_4321\\T01_0020.TVK")).Code, 0);
  {
    auto l = Ev.Lock();
    EXPECT_EQ(Ev.Files().Find("B:\\RZ_4321\\T01_0020.TVK"), nullptr);
    EXPECT_NE(Ev.Files().Find("A:\\CHIP.INI"), nullptr);
  }
  EXPECT_EQ(Exec("REBUILD_SPS").Code, 0);
  const auto shell = Sim.ShellCommands();
  EXPECT_NE(std::find(shell.begin(), shell.end(), "LOAD_FILE_TAB"), shell.end());
  EXPECT_EQ(std::count_if(shell.begin(), shell.end(), [](const std::string& c) { return c.rfind("DELFILE=", 0) == 0; }),
            1);
}

TEST_F(RecordingV3Host, CardArchive) {
  Ev.SetInfoSignature(2, sim::TrvkEvSimDevice::InfoSign);  // extended information
  {
    auto l = Ev.Lock();
    Ev.Files().AddDrive("B:");
    Ev.Files().MakeFolder("B:\\ARCHIW\\20240506");
    Ev.Files().MakeFolder("B:\\ARCHIW\\20240507");
    Ev.Files().MakeFolder("B:\\ARCHIW\\STARE");
    Ev.Files().PutFile("B:\\ARCHIW\\20240506\\R0000031.TVK", sim::TrvkV3CardFile(SampleV3(31).Bytes()));
  }
  Open();
  EXPECT_EQ(Exec("REC_READARCHIWFOLDERS=FAULT").Code, -620);
  Ev.SetCardState(3);
  const Reply folders = Exec("REC_READARCHIWFOLDERS=FAULT");
  ASSERT_EQ(folders.Code, 0) << folders.Err;
  auto f = NewNode<TRecorderArchiwFolderList>();
  ASSERT_TRUE(f->LoadFromStr(folders.Out)) << folders.Out;
  ASSERT_EQ(f->ChildCount(), 2u) << folders.Out;
  EXPECT_EQ(f->GetItem(0)->Caption, "2024.05.06");
  EXPECT_EQ(f->GetItem(0)->Path, "B:\\ARCHIW\\20240506");

  // No list file in the folder: its listing.
  const Reply list = Exec(TCmdBldr::CommandText(cmREC_READARCHIWLIST, "FAULT", "B:\\ARCHIW\\20240506"));
  ASSERT_EQ(list.Code, 0) << list.Err;
  auto l = NewNode<TRecorderInfoList>();
  ASSERT_TRUE(l->LoadFromStr(list.Out));
  EXPECT_TRUE(l->ArchiwMode);
  EXPECT_EQ(l->ArchiwPath, "B:\\ARCHIW\\20240506");
  ASSERT_EQ(l->ChildCount(), 1u);
  EXPECT_EQ(l->GetItem(0)->RmtName, "B:\\ARCHIW\\20240506\\R0000031.TVK");
  const Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", l->GetItem(0)->RmtName, Local / "*", "0"));
  EXPECT_EQ(r.Code, 0) << r.Err;

  // Without extended information, the folders are not listed.
  Ev.SetInfoSignature(2, 0);
  Open();
  EXPECT_EQ(Exec("REC_READARCHIWFOLDERS=FAULT").Code, -621);
}

TEST_F(RecordingV3Host, ListsEqualTheirGoldenFiles) {
  Ev.SetInfoSignature(2, sim::TrvkEvSimDevice::InfoSign);  // extended information
  Ev.SetCardState(3);
  Ev.AddRecordingV3(SampleV3(13).Bytes(), false);
  Ev.AddRecordingV3(SampleV3(14).Bytes(), true);
  {
    auto l = Ev.Lock();
    Ev.Files().AddDrive("B:");
    Ev.Files().MakeFolder("B:\\RZ_4321");
    Ev.Files().MakeFolder("B:\\ARCHIW\\20240506");
    Ev.Files().MakeFolder("B:\\ARCHIW\\20240507");
    // Recording 14 is in memory as well: the card's line is skipped.
    Ev.Files().PutFile("B:\\SPIS.TXT", "12;1;1;2024.05.06 12:30:00;1000;2.5;;0;0200000003;;TVK_0012\r\n"
                                       "14;1;0;2024.05.06 12:31:00;2000;1;;0;0100000001;;TVK_0014\r\n");
    Ev.Files().PutFile("B:\\RZ_4321\\T01_0020.TVK", sim::TrvkV3CardFile(SampleV3(20).Bytes()));
    Ev.Files().PutFile("B:\\ARCHIW\\20240506\\SPIS.TXT", "31;1;1;2024.05.06 01:02:03;4096;0.25;;0;0600000000;;R0000031\r\n");
    Ev.Files().PutFile("B:\\ARCHIW\\20240507\\R0000032.TVK", sim::TrvkV3CardFile(SampleV3(32).Bytes()));
  }
  Open();
  const struct {
    std::string Cmd, Golden;
  } cases[] = {
      {"REC_READLIST=FAULT", "v3_list_sps.xml"},
      {"REC_READARCHIWFOLDERS=FAULT", "v3_archiw_folders.xml"},
      {TCmdBldr::CommandText(cmREC_READARCHIWLIST, "FAULT", "B:\\ARCHIW\\20240506"), "v3_archiw_sps.xml"},
      {TCmdBldr::CommandText(cmREC_READARCHIWLIST, "FAULT", "B:\\ARCHIW\\20240507"), "v3_archiw_dir.xml"},
  };
  for (const auto& c : cases) {
    const Reply r = Exec(c.Cmd);
    ASSERT_EQ(r.Code, 0) << c.Cmd << " " << r.Err;
    ExpectGolden(c.Golden, r.Out);
  }
  // Without extended information the main folder's listing stands for its list file.
  Ev.SetInfoSignature(2, 0);
  Open();
  const Reply dir = Exec("REC_READLIST=FAULT");
  ASSERT_EQ(dir.Code, 0) << dir.Err;
  ExpectGolden("v3_list_dir.xml", dir.Out);
}

TEST_F(RecordingV3Host, CardByFtpAtProtocolTwo) {
  if (!sim::FtpServer::Available()) GTEST_SKIP() << "Debian's python3-pyftpdlib is not installed";
  TempFolder disk;
  const fs::path folder = fs::path(disk.Path) / "B:" / "RZ_4321";
  fs::create_directories(folder);
  const std::vector<uint8_t> card = sim::TrvkV3CardFile(SampleV3(21).Bytes());
  WriteText((folder / "R01_0021.TVK").string(), Bytes(card));
  WriteText((folder / "R01_0012.TVK").string(), Bytes(card));  // listed from memory already
  WriteText((folder / "T01_0022.TVK").string(), Bytes(card));  // not a name the FTP list takes
  Ev.AddRecordingV3(SampleV3(12).Bytes(), false);
  Ev.SetCardState(3);
  sim::SimOptions o;
  o.ProtocolVersion = 2;
  sim::OrxSimulator old(Ev, o);
  {
    // A server with the version-2 recorder's login refuses this one: the memory list
    // and the FTP error line.
    sim::FtpServer other(disk.Path);
    ASSERT_TRUE(other.Ready);
    Open(old.ConnStr() + ";FTP=" + std::to_string(other.Port));
    Log();
    const Reply list = Exec("REC_READLIST=FAULT");
    EXPECT_EQ(list.Code, 0) << list.Err;
    EXPECT_EQ(Ids(list.Out), (std::vector<int32_t>{12}));
    EXPECT_NE(Log().find("127.0.0.1:" + std::to_string(other.Port) + ": Brak dostępu do protokołu FTP\\e\\n"),
              std::string::npos);
  }
  sim::TFtpServerOptions login;
  login.User = "OuinXW";
  login.Password = "K482";
  sim::FtpServer ftp(disk.Path, login);
  ASSERT_TRUE(ftp.Ready);
  Open(old.ConnStr() + ";FTP=" + std::to_string(ftp.Port));
  const Reply list = Exec("REC_READLIST=FAULT");
  ASSERT_EQ(list.Code, 0) << list.Err;
  EXPECT_EQ(Ids(list.Out), (std::vector<int32_t>{12, 21})) << list.Out;
  EXPECT_NE(list.Out.find("B:\\RZ_4321\\R01_0021.TVK"), std::string::npos);
  EXPECT_EQ(Log().find("\\e\\n"), std::string::npos);

  const Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "B:\\RZ_4321\\R01_0021.TVK", Local / "*", "1"));
  ASSERT_EQ(r.Code, 0) << r.Err;
  TComtrade rec;
  rec.LoadFromFile(r.Out);
  EXPECT_EQ(rec.AnList()[0]->SDATA[0], 32766);
  EXPECT_EQ(rec.AnList()[0]->SDATA[1], -32766);
  EXPECT_EQ(rec.CyfList()[0]->FGetValue(16), true);
  // A file the server does not have fails with the transfer's code, nothing stored.
  const Reply missing = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "B:\\RZ_4321\\R01_0099.TVK", Local / "m.cfg", "1"));
  EXPECT_NE(missing.Code, 0);
  EXPECT_FALSE(fs::exists(Local / "m.cfg"));
}

TEST_F(RecordingV3Host, DeviceStatus) {
  Ev.SetStatusBlock(0x46, 37);
  Open();
  const Reply r = Exec("DEVICESTATUS");
  ASSERT_EQ(r.Code, 0) << r.Err;
  auto has = [&](const std::string& Out, const std::string& Name, const std::string& Value) {
    auto list = NewNode<TXNameValueList>();
    EXPECT_TRUE(list->LoadFromStr(Out)) << Out;
    for (size_t i = 0; i < list->ChildCount(); ++i)
      if (list->GetItem(i)->XName() == Name) return list->GetItem(i)->Value == Value;
    return false;
  };
  EXPECT_TRUE(has(r.Out, "AWARIA", "1")) << r.Out;
  EXPECT_TRUE(has(r.Out, "PICKUP", "1"));
  EXPECT_TRUE(has(r.Out, "NEW_DATA", "1"));
  EXPECT_TRUE(has(r.Out, "FILLING", "37%"));
  EXPECT_TRUE(has(r.Out, "BLOCKED", "0"));
  EXPECT_TRUE(has(r.Out, "FAULT_WR", "0"));
  // Four bad reads of the block are survived, five give 203.
  Ev.SetStatusBadReads(4);
  EXPECT_EQ(Exec("DEVICESTATUS").Code, 0);
  Ev.SetStatusBadReads(5);
  EXPECT_EQ(Exec("DEVICESTATUS").Code, 203);
  // Before the firmware gate: no BLOCKED and no FAULT_WR.
  Ev.SetMinorVersion(304);
  Open();
  const Reply old = Exec("DEVICESTATUS");
  ASSERT_EQ(old.Code, 0);
  EXPECT_TRUE(has(old.Out, "FILLING", "37%"));
  EXPECT_EQ(old.Out.find("BLOCKED"), std::string::npos) << old.Out;
}

TEST_F(RecordingV3Host, Versions) {
  Open();
  const Reply r = Exec("GETVER");
  ASSERT_EQ(r.Code, 0) << r.Err;
  auto list = NewNode<TXVerInfoList>();
  ASSERT_TRUE(list->LoadFromStr(r.Out)) << r.Out;
  // Five records present; the sixth is not.
  ASSERT_EQ(list->ChildCount(), 5u) << r.Out;
  const TXVerInfo* main = list->GetItem(1);
  EXPECT_EQ(main->XName(), "HOST-MAIN");
  EXPECT_EQ(main->Ver, 2);
  EXPECT_EQ(main->Rev, 305);
  EXPECT_EQ(FormatDateTime("yyyy.mm.dd", main->ReleaseTm), "2024.03.02");
}

TEST_F(RecordingV3Host, EventLogs) {
  Ev.SetEventLog(0, 8, 20);
  for (int i = 0; i < 5; ++i) Ev.AddEvent(0, uint16_t(100 + i));
  Open();
  // The identifiers read for From; empty: no list at all.
  auto ids = [&](const char* Kind, int From) {
    const Reply r = Exec(TCmdBldr::CommandText(cmEVENTS_GET, Kind, std::to_string(From)));
    EXPECT_EQ(r.Code, 0) << r.Err;
    std::vector<int32_t> got;
    if (r.Out.empty()) return got;
    auto list = NewNode<TXEventList>();
    EXPECT_TRUE(list->LoadFromStr(r.Out)) << r.Out;
    for (size_t i = 0; i < list->ChildCount(); ++i) got.push_back(list->GetItem(i)->ID());
    return got;
  };
  using V = std::vector<int32_t>;
  EXPECT_EQ(ids("EVENTS", 5), V{});
  EXPECT_EQ(ids("EVENTS", -1), (V{1, 2, 3, 4, 5}));  // empty places skipped
  EXPECT_EQ(ids("EVENTS", 3), (V{4, 5}));
  // Eleven events in a ring of eight: 4 to 11 remain, the write index at 3.
  for (int i = 5; i < 11; ++i) Ev.AddEvent(0, uint16_t(100 + i));
  const struct {
    int From;
    V Ids;
  } cases[] = {
      {8, {9, 10, 11}},                    // before the write index
      {6, {7, 8, 9, 10, 11}},              // wrapped: two pieces, oldest first
      {1, {4, 5, 6, 7, 8, 9, 10, 11}},     // older than the ring: all of it
      {-1, {4, 5, 6, 7, 8, 9, 10, 11}},
      {11, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids("EVENTS", c.From), c.Ids) << c.From;
  Ev.DamageEvent(0, 4);  // event 5
  EXPECT_EQ(ids("EVENTS", -1), (V{4, 6, 7, 8, 9, 10, 11}));
  // The recorder writing during two reads is survived; during three: -610.
  Ev.SetEventGuardReads(2);
  EXPECT_EQ(ids("EVENTS", 8), (V{9, 10, 11}));
  Ev.SetEventGuardReads(3);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "8")).Code, -610);
  // The service log is a log of its own.
  Ev.AddEvent(1, 77);
  const Reply srv = Exec(TCmdBldr::CommandText(cmEVENTS_GET, "SRV_EVENTS", "-1"));
  ASSERT_EQ(srv.Code, 0) << srv.Err;
  auto list = NewNode<TXEventList>();
  ASSERT_TRUE(list->LoadFromStr(srv.Out));
  ASSERT_EQ(list->ChildCount(), 1u);
  EXPECT_EQ(list->GetItem(0)->Code, 77);
  EXPECT_EQ(FormatDateTime("yyyy.mm.dd hh:nn", list->GetItem(0)->Time), "2026.03.04 05:06");
}

// An event whose code the recorder does not define says so; defined codes keep their
// texts to the definitions, and without definitions nothing is said.
TEST_F(RecordingV3Host, UnknownEventCodesSaySo) {
  Ev.SetEventLog(0, 8, 20);
  for (uint16_t code : {1, 2, 9}) Ev.AddEvent(0, code);
  Open();
  auto texts = [&] {
    const Reply r = Exec(TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "-1"));
    EXPECT_EQ(r.Code, 0) << r.Err;
    std::vector<std::string> got;
    auto list = NewNode<TXEventList>();
    EXPECT_TRUE(list->LoadFromStr(r.Out)) << r.Out;
    for (size_t i = 0; i < list->ChildCount(); ++i) got.push_back(list->GetItem(i)->Text);
    return got;
  };
  using V = std::vector<std::string>;
  Ev.SetEvDefPieces({"1|1|A\r\n2|0|B|ON\r\n2"});
  EXPECT_EQ(texts(), (V{"", "", "Nieznane zdarzenie (kod 9)"}));
  Ev.SetEvDefPieces({"1|1|A\r\n1", "1|1|A\r\n1"});  // definitions that cannot be read
  EXPECT_EQ(texts(), (V{"", "", ""}));
}

TEST_F(RecordingV3Host, EventDefinitionsInPieces) {
  Open();
  auto codes = [&](const Reply& r) {
    std::vector<int32_t> got;
    auto list = NewNode<TXEvDefList>();
    EXPECT_TRUE(list->LoadFromStr(r.Out)) << r.Out;
    for (size_t i = 0; i < list->ChildCount(); ++i) got.push_back(list->GetItem(i)->Code());
    return got;
  };
  using V = std::vector<int32_t>;
  const std::string two = "5|1|Pi\xEA" "c\r\n";  // code page 1250
  const struct {
    const char* Name;
    std::vector<std::string> Pieces;
    int32_t Result;
    V Codes;
  } cases[] = {
      {"marker 2 ends", {"1|1|A\r\n2|0|B|ON\r\n1", "3|2|C\r\n2", "9|1|never\r\n2"}, 0, {1, 2, 3}},
      {"byte 2 ends", {"1|1|A\r\n" + std::string(1, '\x02')}, 0, {1}},
      {"empty piece ends", {"1|1|A\r\nx|1|bad\r\n1", ""}, 0, {1}},
      {"repeated piece", {"1|1|A\r\n1", "1|1|A\r\n1", "1|1|A\r\n1"}, -608, {}},
      {"cp1250 text", {two + "2"}, 0, {5}},
  };
  for (const auto& c : cases) {
    Ev.SetEvDefPieces(c.Pieces);
    const Reply r = Exec("EVENTS_GETDEF");
    EXPECT_EQ(r.Code, c.Result) << c.Name << " " << r.Err;
    // A failed command's reply carries no list to the host.
    if (c.Result == 0) {
      EXPECT_EQ(codes(r), c.Codes) << c.Name;
    }
  }
  // The last code goes with each request.
  Ev.SetEvDefPieces({"1|1|A\r\n4|1|B\r\n1", "7|1|C\r\n2"});
  Exec("EVENTS_GETDEF");
  EXPECT_EQ(Ev.EvDefCodes(), (std::vector<uint16_t>{0, 4}));
  // A failing piece ends with its code.
  Ev.SetFlagNeverClears(true);
  EXPECT_EQ(Exec("EVENTS_GETDEF").Code, -605);
}

}  // namespace
