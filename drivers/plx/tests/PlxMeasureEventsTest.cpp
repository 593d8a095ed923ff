// Measurements, event logs and event definitions of the relay and the detector.

#include <bit>
#include <cmath>

#include "EventCodeTable.h"
#include "HxStrUtils.h"
#include "PlxFixture.h"
#include "ReplyDocument.h"

using namespace corvanta;
using namespace corvanta::testing_plx;
using Kind = sim::PlxSimDevice::Kind;

namespace {

// Puts raw values and event entries into the simulated device and checks what the driver makes of
// them. A measurement record is a run of little-endian floats followed by two status bytes. Floats
// takes the floats out as bit patterns, so that exact results and NaNs can be compared, and F
// turns a pattern back into a number. Floats does not check the length: the record must hold at
// least 4 x count bytes, so a test first asserts that the read succeeded.
std::vector<uint32_t> Floats(const std::string& record, size_t count) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(plx::GetLe32(reinterpret_cast<const uint8_t*>(record.data()) + 4 * i));
  return out;
}

float F(uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace

TEST_F(PlxLinkTest, RelayMeasurementRecord) {
  plx::TPlxCmmDevice& closed = Connect("Plx1");
  std::string rec;
  EXPECT_EQ(closed.GetMeasData(rec), 5);
  EXPECT_TRUE(rec.empty());

  // Opened replaces the connection object, so the reference closed is dangling from here on. The
  // simulated device stays the same.
  plx::TPlxCmmDevice& c = Opened();
  // Gains 1: U0 = 10674 x 614 / 65536 = 100.004 V, S = 1781777 x 4708 / 167772160 = 50.000 VA.
  Dev->SetRawMeasure(1781777, 10674, 20000);
  // The expected values are worked out in long double and narrowed to float once, at the
  // comparison. Rounding at a step in between could change the last bit and fail the exact checks.
  const long double u0 = 10674 * 614.0L / 65536, s = 1781777 * 4708.0L / 167772160;
  Dev->SetStatus(0x12);
  ASSERT_EQ(c.GetMeasData(rec), 0);
  ASSERT_EQ(rec.size(), 22u);
  const auto v = Floats(rec, 5);
  EXPECT_EQ(v[0], std::bit_cast<uint32_t>(float(u0)));
  EXPECT_NEAR(F(v[0]), 100.0, 5e-3);
  EXPECT_EQ(v[1], std::bit_cast<uint32_t>(float(20000 * 2.994L / 65536)));
  EXPECT_NEAR(F(v[2]), 50.0, 1e-4);
  EXPECT_EQ(v[3], std::bit_cast<uint32_t>(float(s / u0)));
  EXPECT_EQ(v[4], std::bit_cast<uint32_t>(float(s / (u0 * u0))));
  EXPECT_NEAR(F(v[3]), 0.5, 1e-4);
  EXPECT_NEAR(F(v[4]), 0.005, 1e-6);
  EXPECT_EQ(uint8_t(rec[20]), 0x12);
  EXPECT_EQ(uint8_t(rec[21]), 0);

  // Uo at or below 3 V: Id and Y carry the quiet NaN pattern.
  Dev->SetRawMeasure(1000, 320, 0);  // 2.998 V
  rec.clear();
  ASSERT_EQ(c.GetMeasData(rec), 0);
  const auto low = Floats(rec, 5);
  EXPECT_LE(F(low[0]), 3.0f);
  // Compared as bits, because a NaN is unequal even to itself.
  EXPECT_EQ(low[3], 0xFFC00000u);
  EXPECT_EQ(low[4], 0xFFC00000u);

  // A failed read answers nothing.
  Dev->SetFailReadAt(Dev->Map().Meas);
  // Emptied first, so that the check below shows the failed read added nothing and is not misled
  // by the previous record.
  rec.clear();
  EXPECT_NE(c.GetMeasData(rec), 0);
  EXPECT_TRUE(rec.empty());
}

TEST_F(PlxLinkTest, MeasurementGainsStayThoseOfTheLastOpen) {
  // The image has to be in the device before Opened, since the gains are taken over when the
  // connection opens. Word 16 holds 32768 for gain 1, so 16384 halves the voltage: 32768 x 614 /
  // 65536 = 307 V becomes 153.5 V.
  auto img = Device().DefaultImage();
  img[16] = 16384;  // voltage gain 0.5
  Dev->SetImage(img);
  plx::TPlxCmmDevice& c = Opened();
  Dev->SetRawMeasure(0, 32768, 0);  // 307 V x 0.5
  std::string rec;
  ASSERT_EQ(c.GetMeasData(rec), 0);
  EXPECT_FLOAT_EQ(F(Floats(rec, 1)[0]), 153.5f);

  img[16] = 32768;
  plx::TSettingsImage w = img;
  ASSERT_EQ(c.WriteSettings(w), 0);  // a calibration write
  rec.clear();
  // The device now holds gain 1, yet the result is still 153.5 V: writing settings does not
  // refresh the gains in use. Only the second Open brings 307 V.
  ASSERT_EQ(c.GetMeasData(rec), 0);
  EXPECT_FLOAT_EQ(F(Floats(rec, 1)[0]), 153.5f);
  ASSERT_EQ(c.Open(), 0);
  rec.clear();
  ASSERT_EQ(c.GetMeasData(rec), 0);
  EXPECT_FLOAT_EQ(F(Floats(rec, 1)[0]), 307.0f);
}

TEST_F(PlxLinkTest, DetectorMeasurementRecord) {
  Device(Kind::Detector);
  plx::TPlxCmmDevice& c = Opened("Qndr");
  Dev->SetRawMeasure(5, 32768, 7);
  Dev->SetStatus(0x21);
  std::string rec;
  ASSERT_EQ(c.GetMeasData(rec), 0);
  // One float and two status bytes: of the three raw values only the voltage reaches the
  // detector's record, and the 5 and 7 do not appear.
  ASSERT_EQ(rec.size(), 6u);
  EXPECT_FLOAT_EQ(F(Floats(rec, 1)[0]), 307.0f);
  EXPECT_EQ(uint8_t(rec[4]), 0x21);
  EXPECT_EQ(uint8_t(rec[5]), 0);
}

TEST_F(PlxLinkTest, MeasurementDefinitions) {
  struct Case {
    Kind DevKind;
    const char* Type;
    const char* Group;
    std::vector<std::string> Items;
  } cases[] = {
      {Kind::Relay, "Plx1", "Plx",
       {"U0", "I0", "S", "Id", "Y", "WYL", "TRIG", "BLK", "TRIG_U", "TRIG_I", "TRIG_K", "ARR_UP", "ARR_DN", "DIGIT"}},
      {Kind::Detector, "Qndr", "Qndr",
       {"U0", "POBF", "ZADZF", "POBU", "ZADZU", "NOFALA", "BLK", "BLK_W", "BLK_Z", "DIGIT"}},
  };
  for (const Case& k : cases) {
    Device(k.DevKind);
    std::string xml;
    ASSERT_EQ(Opened(k.Type).GetMeasDef(xml), 0);
    auto root = LoadReply<TSettGroup>(xml);
    EXPECT_EQ(root->FGetByteOrder(), "Intel");
    // Both types answer with the same device type text, so only the group name and its items tell
    // them apart.
    EXPECT_EQ(root->DevType(), "Plx-1");
    ASSERT_EQ(root->ChildCount(), 1u);
    TSettGroup* g = root->FGetSettGroup(0);
    EXPECT_EQ(g->XName(), k.Group);
    std::vector<std::string> items;
    for (size_t i = 0; i < g->ChildCount(); ++i) items.push_back(g->FGetSettItem(i)->XName());
    EXPECT_EQ(items, k.Items);
    TSettItem* u0 = g->FindItem("U0");
    EXPECT_EQ(u0->Tool().FGetSettDefTypeName(), "ppFLOAT");
    EXPECT_EQ(u0->FGetFTool().FGetPrec(), 3);
    EXPECT_EQ(g->FindItem("BLK")->FGetBTool().FGetBitMask(), 4);
    EXPECT_FALSE(g->FindItem("DIGIT")->Tool().FGetIsVisible());
  }
  std::string xml;
  // This type name gets an empty root with code 0, not an error. The connection was never opened
  // either, so the definition does not depend on it.
  ASSERT_EQ(Connect("Plx2").GetMeasDef(xml), 0);
  EXPECT_EQ(LoadReply<TSettGroup>(xml)->ChildCount(), 0u);
}

TEST_F(PlxLinkTest, EventLogs) {
  using Ev = sim::PlxSimDevice::Event;
  plx::TPlxCmmDevice& closed = Connect("Plx1");
  std::string xml;
  EXPECT_EQ(closed.GetEvents(xml, false), 5);

  plx::TPlxCmmDevice& c = Opened();
  // Of the four entries, the one with the wrong check byte is dropped, and the others keep their
  // place in the log as name: 0, 2 and 3. 30 February passes the range checks but is no real date,
  // so that entry stays with time 0.
  Dev->SetEventLog(false, {Ev{13, {2009, 10, 22, 19, 17, 43, 123}},
                           Ev{21, {2009, 10, 22, 19, 17, 44, 0}, true},  // check byte off by one
                           Ev{50, {2009, 10, 22, 19, 18, 0, 0}},
                           Ev{51, {2021, 2, 30, 8, 0, 0, 0}}});  // 30 February
  Dev->SetEventLog(true, {Ev{74, {2020, 1, 2, 3, 4, 5, 6}}});
  ASSERT_EQ(c.GetEvents(xml, false), 0);
  auto list = LoadReply<TXEventList>(xml);
  ASSERT_EQ(list->ChildCount(), 3u);
  EXPECT_EQ(list->GetItem(0)->XName(), "0");
  EXPECT_EQ(list->GetItem(0)->Code, 13);
  EXPECT_EQ(HxDateTimeToStr(list->GetItem(0)->Time), "2009.10.22 19:17:43.123");
  EXPECT_EQ(list->GetItem(1)->XName(), "2");  // keeps its position
  EXPECT_EQ(list->GetItem(1)->Code, 50);
  EXPECT_EQ(list->GetItem(2)->XName(), "3");
  EXPECT_EQ(list->GetItem(2)->Time, 0);
  EXPECT_EQ(xml.find("DEV_TYPE"), std::string::npos);

  // The flag picks the same log as in SetEventLog, so only the entry with code 74 may appear.
  ASSERT_EQ(c.GetEvents(xml, true), 0);
  list = LoadReply<TXEventList>(xml);
  ASSERT_EQ(list->ChildCount(), 1u);
  EXPECT_EQ(list->GetItem(0)->Code, 74);

  // A count word of 5000 reads 1000 entries: 24 + 8000 bytes.
  std::vector<Ev> many(1000, Ev{2, {2015, 6, 7, 8, 9, 10, 11}});
  Dev->SetEventLog(false, many, 5000);
  // Drops the accesses noted so far, so that the sum below counts this one read of the log.
  Reads();
  ASSERT_EQ(c.GetEvents(xml, false), 0);
  EXPECT_EQ(LoadReply<TXEventList>(xml)->ChildCount(), 1000u);
  uint32_t bytes = 0;
  for (auto [adr, count] : Reads()) bytes += count;
  // 8024 is the 24-byte head plus 1000 entries of 8 bytes. Trusting the count word would have
  // asked for 24 + 5000 x 8 = 40024 bytes.
  EXPECT_EQ(bytes, 28u + 8024u);

  Dev->SetEventLog(false, {});
  ASSERT_EQ(c.GetEvents(xml, false), 0);
  EXPECT_EQ(LoadReply<TXEventList>(xml)->ChildCount(), 0u);
}

TEST_F(PlxLinkTest, EventDefinitionsNeedNoConnection) {
  // The texts come from the event code table, which has to be filled before the definitions are
  // asked for.
  plx::InitEventCodeTable();
  plx::TPlxCmmDevice& c = Connect("Qndr");
  std::string xml;
  ASSERT_EQ(c.GetEventDefs(xml), 0);
  auto list = LoadReply<TXEvDefList>(xml);
  ASSERT_EQ(list->ChildCount(), 256u);
  EXPECT_EQ(list->GetItem(23)->XName(), "23");
  EXPECT_EQ(list->GetItem(23)->Txt, "Człon  K");
  EXPECT_EQ(list->GetItem(23)->Status, "odpad");
  EXPECT_EQ(list->GetItem(15)->Txt, "Człon K");
  EXPECT_EQ(list->GetItem(200)->Txt, "");
  EXPECT_EQ(list->DevType(), "Plx-1");
  // Connect started a simulated device because the test had none, so an empty list proves that no
  // memory was read.
  EXPECT_TRUE(Reads().empty());
}
