// The five fault records of the relay and the detector: the list, its cache and the
// conversion of one record to a COMTRADE set that the reader loads back.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "Comtrade.h"
#include "ComtradeFiles.h"
#include "Plx1File.h"
#include "HxStrUtils.h"
#include "PlxFixture.h"
#include "ReplyDocument.h"
#include "SpoilingPty.h"
#include "TempFolder.h"

using namespace corvanta;
using namespace corvanta::testing_plx;
using Kind = sim::PlxSimDevice::Kind;
using Time = sim::PlxSimDevice::Time;
namespace fs = std::filesystem;

namespace {

// Current 2048 + 100 throughout, so that the derived Io is Round(0.37 x 100) = 37 from
// sample 2 on; the binary state of sample n is n mod 256 (low nibble in U, high in I).
std::pair<uint16_t, uint16_t> Sample(int n) {
  const uint16_t u = uint16_t((2048 + (n % 200) - 100) | ((n & 0x0F) << 12));
  const uint16_t i = uint16_t((2048 + 100) | (((n >> 4) & 0x0F) << 12));
  return {u, i};
}

// Trigger times of slots 0..4, not in slot order.
const Time SlotTimes[5] = {
    {2021, 3, 4, 10, 0, 0, 300}, {2021, 3, 4, 9, 0, 0, 100}, {2021, 3, 5, 8, 7, 6, 543},
    {2021, 3, 4, 9, 30, 0, 0},   {2021, 3, 4, 23, 59, 59, 999},
};

class PlxRecordsTest : public PlxLinkTest {
protected:
  void SetUp() override {
    PlxLinkTest::SetUp();
    InitComtradeSubsystem();
  }
  void Seed(sim::PlxSimDevice& d) {
    for (int slot = 0; slot < 5; ++slot)
      d.SetRecord(slot, d.MakeRecord(SlotTimes[slot], uint16_t(100 + slot), "REKORD " + std::to_string(slot),
                                     d.DefaultImage(), Sample));
  }
  std::unique_ptr<TRecorderInfoList> List(plx::TPlxCmmDevice& c) {
    std::string xml;
    EXPECT_EQ(c.GetRecordList(xml), 0);
    return LoadReply<TRecorderInfoList>(xml);
  }
  TempFolder Local;
};

std::string Stamp(TDateTime t) { return HxDateTimeToStr(t); }

}  // namespace

TEST_F(PlxRecordsTest, ListInTimeOrderWithoutDamagedBlocks) {
  std::string xml;
  EXPECT_EQ(Connect("Plx1").GetRecordList(xml), 5);
  EXPECT_TRUE(xml.empty());

  Seed(Device());
  plx::TPlxCmmDevice& c = Opened();
  auto list = List(c);
  ASSERT_EQ(list->ChildCount(), 5u);
  EXPECT_EQ(list->DevType(), "Plx-1");
  const char* slots[] = {"Z:2", "Z:4", "Z:1", "Z:5", "Z:3"};
  for (size_t j = 0; j < 5; ++j) {
    const TRecorderInfoItem* it = list->GetItem(j);
    EXPECT_EQ(it->ID, int32_t(j + 1));
    EXPECT_EQ(it->RmtName, slots[j]);
    EXPECT_EQ(it->FileSize, 4092);
    EXPECT_EQ(it->TimeRej, 1);
    EXPECT_FALSE(it->Ack);
  }
  const TRecorderInfoItem* last = list->GetItem(4);
  EXPECT_EQ(last->PcFileName, "20210305_080706_543");
  EXPECT_EQ(Stamp(last->WzwTime), "2021.03.05 08:07:06.543");
  EXPECT_EQ(Stamp(last->StartTime), "2021.03.05 08:07:06.441");  // 102 ms before

  // A checksum off by one leaves the block out; the others keep their order.
  Dev->DamageRecord(3);
  list = List(c);
  ASSERT_EQ(list->ChildCount(), 4u);
  EXPECT_EQ(list->GetItem(0)->RmtName, "Z:2");
  EXPECT_EQ(list->GetItem(1)->RmtName, "Z:1");
  EXPECT_EQ(list->GetItem(1)->ID, 2);

  // A trigger time that does not encode leaves it out too.
  Dev->SetRecord(0, Dev->MakeRecord({2021, 2, 30, 1, 1, 1, 1}, 100, "X", Dev->DefaultImage(), Sample));
  EXPECT_EQ(List(c)->ChildCount(), 3u);
}

TEST_F(PlxRecordsTest, UnchangedAreaIsCheckedByFiveBytes) {
  Seed(Device());
  plx::TPlxCmmDevice& c = Opened();
  Reads();
  List(c);
  uint32_t whole = 0;
  for (auto [adr, count] : Reads()) whole += count;
  EXPECT_EQ(whole, 20465u);

  List(c);
  EXPECT_EQ(Reads(), (std::vector<std::pair<uint32_t, uint32_t>>{{Dev->Map().Rec, 5}}));

  // A new record changes the change bytes: the whole area again.
  ASSERT_EQ(c.StartRecorder(), 0);
  Reads();
  List(c);
  whole = 0;
  for (auto [adr, count] : Reads()) whole += count;
  EXPECT_EQ(whole, 5u + 20465u);

  // A failed whole read forgets the cache: the next list reads everything.
  Dev->SetRecord(1, Dev->Record(1));
  Dev->SetFailReadAt(Dev->Map().Rec + 10000);
  std::string xml;
  EXPECT_NE(c.GetRecordList(xml), 0);
  EXPECT_TRUE(xml.empty());
  Dev->SetFailReadAt(std::nullopt);
  Reads();
  EXPECT_EQ(List(c)->ChildCount(), 5u);
  whole = 0;
  for (auto [adr, count] : Reads()) whole += count;
  EXPECT_EQ(whole, 20465u);
}

TEST_F(PlxRecordsTest, RelayRecordToComtrade) {
  Seed(Device());
  plx::TPlxCmmDevice& c = Opened();
  List(c);
  std::string dest = (fs::path(Local.Path) / "*").string();
  ASSERT_EQ(c.ReadRecord("Z:3", dest, true), 0);
  EXPECT_EQ(dest, (fs::path(Local.Path) / "20210305_080706_543.cfg").string());
  ASSERT_TRUE(fs::exists(dest));

  TComtrade rec;
  rec.LoadFromFile(dest);
  // The writer keeps the station name's comma out of the comma-separated line.
  EXPECT_EQ(rec.FileParam.Station_Name, "Nazwa = REKORD 2        . Ns=1234");
  EXPECT_EQ(rec.FileParam.Rec_Dev_Id, "Plx1");
  EXPECT_EQ(Stamp(rec.FileParam.WzwTime()), "2021.03.05 08:07:06.543");
  EXPECT_EQ(Stamp(rec.FileParam.StartPomTime()), "2021.03.05 08:07:06.441");
  ASSERT_EQ(rec.BufSize(), 1000);
  ASSERT_EQ(rec.AnList().Count(), 3);
  const char* names[] = {"Uo", "SIo", "Io"};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(rec.AnList().GetItem(k)->Name(), names[k]);
  TAnalogDescr* uo = rec.AnList().GetItem(0);
  TAnalogDescr* io = rec.AnList().GetItem(2);
  bool ok = false;
  for (int n = 0; n < 1000; ++n) {
    ASSERT_EQ(std::lround(uo->GetValue(dmBinary, n, ok)), (n % 200) - 100) << n;
    ASSERT_EQ(std::lround(io->GetValue(dmBinary, n, ok)), n < 2 ? 0 : 37) << n;
    ASSERT_EQ(std::lround(rec.AnList().GetItem(1)->GetValue(dmBinary, n, ok)), 100) << n;
  }
  EXPECT_NEAR(uo->GetValue(dmSecoundary, 150, ok), 50 * 0.08537109375, 1e-6);
  ASSERT_EQ(rec.CyfList().Count(), 8);
  const char* dig[] = {"Wyl", "Pob", "Blok", "PobUo", "PobIo", "PobDir", "StUp", "StDn"};
  for (int k = 0; k < 8; ++k) {
    TCyfrDescr* d = rec.CyfList().GetItem(k);
    EXPECT_EQ(d->Name(), dig[k]);
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(d->FGetValue(n), ((n & 0xFF) >> k) & 1) << dig[k] << " " << n;
  }
}

TEST_F(PlxRecordsTest, DetectorRecordHasUoAndItsOwnChannels) {
  Seed(Device(Kind::Detector));
  plx::TPlxCmmDevice& c = Opened("Qndr");
  std::string dest = (fs::path(Local.Path) / "det.cfg").string();
  ASSERT_EQ(c.ReadRecord("Z:1", dest, false), 0);
  EXPECT_EQ(dest, (fs::path(Local.Path) / "det.cfg").string());
  TComtrade rec;
  rec.LoadFromFile(dest);
  EXPECT_EQ(rec.FileParam.Rec_Dev_Id, "Qndr");
  ASSERT_EQ(rec.AnList().Count(), 1);
  EXPECT_EQ(rec.AnList().GetItem(0)->Name(), "Uo");
  const char* dig[] = {"POBF", "ZADZF", "POBU", "ZADZU", "NOFALA", "BLK", "BLK_W", "BLK_Z"};
  const uint8_t masks[] = {0x10, 0x01, 0x02, 0x08, 0x20, 0x04, 0x40, 0x80};
  ASSERT_EQ(rec.CyfList().Count(), 8);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(rec.CyfList().GetItem(k)->Name(), dig[k]);
    for (int n = 0; n < 1000; ++n)
      ASSERT_EQ(rec.CyfList().GetItem(k)->FGetValue(n), (n & masks[k]) != 0) << dig[k] << " " << n;
  }
}

TEST_F(PlxRecordsTest, BadRemoteNamesAndDamagedSlots) {
  Seed(Device());
  plx::TPlxCmmDevice& c = Opened();
  for (const char* name : {"Z:6", "Z:10", "Z:0", "Y:1", "Z:", ""}) {
    std::string dest = (fs::path(Local.Path) / "*").string();
    EXPECT_EQ(c.ReadRecord(name, dest, true), 105) << name;
  }
  std::string dest = (fs::path(Local.Path) / "*").string();
  EXPECT_THROW(c.ReadRecord("Z:x", dest, true), Exception);

  // A damaged slot answers 111 and writes no file.
  Dev->DamageRecord(4);
  EXPECT_EQ(c.ReadRecord("Z:5", dest, true), 111);
  EXPECT_TRUE(fs::is_empty(fs::path(Local.Path)));
  // ... also when the list read it before it was damaged: the cache is brought up to date.
  Dev->SetRecord(4, Dev->MakeRecord(SlotTimes[4], 100, "A", Dev->DefaultImage(), Sample));
  EXPECT_EQ(List(c)->ChildCount(), 5u);
  Dev->DamageRecord(4);
  EXPECT_EQ(c.ReadRecord("Z:5", dest, true), 111);
  EXPECT_TRUE(fs::is_empty(fs::path(Local.Path)));

  plx::TPlxCmmDevice& closed = Connect("Plx1");
  EXPECT_EQ(closed.ReadRecord("Z:1", dest, true), 5);
}

// The record file importer and the driver convert with one piece of arithmetic: the
// same bytes give the same samples, multipliers and binary signals through both, the
// driver's channels named its own way.
TEST_F(PlxRecordsTest, TheImporterAndTheDriverGiveTheSameSamples) {
  sim::PlxSimDevice d(Kind::Relay);
  // Steep steps of the current, so the integration reaches its clamp both ways.
  const std::vector<uint8_t> block = d.MakeRecord(SlotTimes[2], 250, "ZGODNOSC", d.DefaultImage(), [](int n) {
    const uint16_t u = uint16_t(((n * 37) % 4096) | ((n % 16) << 12));
    const uint16_t i = uint16_t((n % 3 == 0 ? 4095 : n % 3 == 1 ? 0 : 2048 + n) | (((n / 16) % 16) << 12));
    return std::pair<uint16_t, uint16_t>(u, i);
  });
  ASSERT_EQ(block.size(), plx::RecBlockSize);

  plx::TOwnData own;
  std::copy(block.begin(), block.end(), own.RecArea.begin() + plx::RecAreaHead);
  TComtrade driver;
  plx::RecordToComtrade(own, plx::dkPlx1, driver, 0);

  TStreamArray streams;
  streams.push_back(std::make_unique<TDataStream>(std::string(block.begin(), block.end())));
  TComtrade importer;
  TPlx1Interface().LoadFromStream(importer, {"/x/reczkl.dat"}, "", streams, nullptr);

  ASSERT_EQ(driver.AnList().Count(), 3);
  ASSERT_EQ(importer.AnList().Count(), 3);
  bool clamped = false;
  for (int a = 0; a < 3; ++a) {
    const TAnalogDescr* x = driver.AnList().GetItem(a);
    const TAnalogDescr* y = importer.AnList().GetItem(a);
    EXPECT_EQ(x->Multipl, y->Multipl) << a;
    EXPECT_EQ(x->Opis(), y->Opis()) << a;  // one builder names both
    ASSERT_EQ(x->SDATA.size(), y->SDATA.size());
    EXPECT_TRUE(std::equal(x->SDATA.begin(), x->SDATA.end(), y->SDATA.begin())) << x->Name();
    clamped = clamped || std::count(x->SDATA.begin(), x->SDATA.end(), 4095) > 0;
  }
  EXPECT_TRUE(clamped);
  EXPECT_EQ(driver.AnList().GetItem(1)->Opis(), "Całka Io");
  ASSERT_EQ(driver.CyfList().Count(), 8);
  ASSERT_EQ(importer.CyfList().Count(), 8);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(driver.CyfList().GetItem(k)->Opis(), importer.CyfList().GetItem(k)->Opis()) << k;
  for (int k = 0; k < 8; ++k)
    for (int n = 0; n < 1000; ++n)
      ASSERT_EQ(driver.CyfList().GetItem(k)->FGetValue(n), importer.CyfList().GetItem(k)->FGetValue(n)) << k << " " << n;
}

// A download reads its record's block afresh and converts it only when it passes its
// checks: a block the line spoils fails that download alone (the line's bytes are not
// taken for the record's), the next download after an opening brings it whole, and a
// record the device replaced since the list is converted as the device holds it now.
TEST_F(PlxRecordsTest, ADownloadReadsItsRecordAfresh) {
  struct TCase {
    const char* Name;
    std::optional<sim::TLineSpoil> Spoil;  // the answer to the block's read, once
    int32_t Code;                          // of the first download
  };
  const TCase cases[] = {
      {"clean", std::nullopt, 0},
      {"changed on the way", sim::TLineSpoil::BadCheck, 203},
      {"garbled", sim::TLineSpoil::Garbage, -1},  // the module's code
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    Seed(Device());
    const uint32_t adr = uint32_t(Dev->Map().Rec + 5 + 2 * 4092);
    std::unique_ptr<sim::SpoilingPty> line;
    if (k.Spoil) {
      line = std::make_unique<sim::SpoilingPty>(Pty->Path(), *k.Spoil, sim::OrxAddressText(adr), 'R', 1,
                                                sim::TLineFrames::Orx);
      Config.MapPort(7, line->Path());
    }
    plx::TPlxCmmDevice& c = Opened();
    ASSERT_EQ(List(c)->ChildCount(), 5u);
    Reads();
    const fs::path folder = fs::path(Local.Path) / k.Name;
    fs::create_directories(folder);
    std::string dest = (folder / "*").string();
    const int32_t first = c.ReadRecord("Z:3", dest, true);
    if (!k.Spoil) {
      EXPECT_EQ(first, 0);
      EXPECT_EQ(Reads(), (std::vector<std::pair<uint32_t, uint32_t>>{{adr, 4092}}));
    } else {
      if (k.Code >= 0) {
        EXPECT_EQ(first, k.Code);
      }
      EXPECT_NE(first, 0);
      EXPECT_NE(first, 111);  // not taken for a broken record
      EXPECT_EQ(line->Spoiled(), 1);
      EXPECT_TRUE(fs::is_empty(folder));
      ASSERT_EQ(c.Open(), 0);  // as the host does after a lost link
      dest = (folder / "*").string();
      EXPECT_EQ(c.ReadRecord("Z:3", dest, true), 0);
    }
    EXPECT_EQ(dest, (folder / "20210305_080706_543.cfg").string());
    TComtrade rec;
    rec.LoadFromFile(dest);
    bool ok = false;
    for (int n = 0; n < 1000; ++n)
      ASSERT_EQ(std::lround(rec.AnList().GetItem(0)->GetValue(dmBinary, n, ok)), (n % 200) - 100) << n;
    // A record the device has put in the slot since the list.
    Dev->SetRecord(2, Dev->MakeRecord({2022, 6, 7, 8, 9, 10, 11}, 100, "NOWY", Dev->DefaultImage(), Sample));
    dest = (folder / "*").string();
    EXPECT_EQ(c.ReadRecord("Z:3", dest, true), 0);
    EXPECT_EQ(dest, (folder / "20220607_080910_011.cfg").string());
    Cmm.reset();
  }
}
