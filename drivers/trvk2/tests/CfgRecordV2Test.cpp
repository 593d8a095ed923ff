// The version-2 configuration record without a device: its byte layout in device
// order, the checksum words, the settings trees built from it and stored back, the
// CHIP.INI mapping and the configuration test.

#include <gtest/gtest.h>

#include <cstring>

#include "PaneMarkup.h"
#include "CfgRecordV2.h"
#include "DeviceDef.h"
#include "Language.h"
#include "TrvkCfgV2Setting.h"
#include "XObject.h"

using namespace corvanta;
using v2::TCfgRecordV2;

namespace {

// Clears the whole field before copying, so a short text leaves nothing of a longer earlier one
// behind it. A text longer than Len is cut, and one that fills the field has no closing zero.
void PutText(TCfgRecordV2& R, size_t Off, size_t Len, std::string_view S) {
  std::span<char> c = R.Chars(Off, Len);
  std::fill(c.begin(), c.end(), '\0');
  std::memcpy(c.data(), S.data(), std::min(S.size(), Len));
}

// A recorder's usual record in host order: 16 channels on, two 12-input cards.
TCfgRecordV2 SampleRecord() {
  // The values differ from channel to channel on purpose for the tests below: index 4 gets offset
  // -3 + 4 = 1 and gain 10004, so a field read from the wrong channel shows up. Tests compare
  // against these numbers, so a change here has to be carried into their tables.
  TCfgRecordV2 r;
  PutText(r, v2::cf::TypeWord, v2::cf::TypeWordLen, "Trvk            ");
  PutText(r, v2::cf::Station, v2::cf::StationLen, "Stacja Zachod");
  r.SetU32(v2::cf::Serial, 1234);
  r.SetU16(v2::cf::AutClr, 1);
  r.SetU16(v2::cf::RateIdx, 9);
  r.SetI16(v2::cf::PreTrig, 200);
  r.SetI16(v2::cf::PostTrig, 1500);
  r.SetU16(v2::cf::LevelTrig, 50);
  r.SetU16(v2::cf::SterOut, 1);
  for (size_t i = 0; i < v2::AnalogCount; ++i) {
    const size_t a = TCfgRecordV2::AnalogOff(i);
    const bool volts = i < 8 || i == 17;
    // Only index 2 has the upper level switched on, and below only the fourth input of each card
    // has its upward trigger on. These are the bits that OneEditChangesOnlyItsField clears.
    r.SetU32(a + v2::cf::AnFlags, (i < 16 ? v2::AnOn : 0) | v2::AnAcOnly | (i == 2 ? v2::AnLevUp : 0));
    r.SetF32(a + v2::cf::AnRange, volts ? 200.f : 100.f);
    r.SetF32(a + v2::cf::AnMultip, i == 4 ? 0.1f : 1.f);
    r.SetF32(a + v2::cf::AnValUp, 150.5f);
    r.SetF32(a + v2::cf::AnValDn, 20.f);
    r.SetI16(a + v2::cf::AnOffset, int16_t(-3 + int(i)));
    r.SetU16(a + v2::cf::AnGain, uint16_t(10000 + i));
    PutText(r, a + v2::cf::AnName, v2::cf::AnNameLen, "KA" + std::to_string(i + 1));
    PutText(r, a + v2::cf::AnDescr, v2::cf::AnDescrLen, "Napiecie " + std::to_string(i + 1));
    PutText(r, a + v2::cf::AnUnit, v2::cf::AnUnitLen, volts ? "V" : "A");
  }
  for (size_t k = 0; k < 2; ++k) {
    // Card type 2 stands for 12 inputs. The cards from the third on keep type 0 and so get no
    // group in the main tree.
    r.SetU32(TCfgRecordV2::CardOff(k), 2);
    for (size_t e = 0; e < 12; ++e) {
      const size_t p = TCfgRecordV2::InputOff(k, e);
      r.SetU32(p + v2::cf::InFlags, v2::InOn | (e == 3 ? v2::InTrigUp : 0));
      PutText(r, p + v2::cf::InName, v2::cf::InNameLen, "K" + std::to_string(k + 1) + "W" + std::to_string(e + 1));
      PutText(r, p + v2::cf::InDescr, v2::cf::InDescrLen, "Wylacznik " + std::to_string(e + 1));
    }
  }
  return r;
}

// Gives each test fresh scoped lists, ready texts and a collector for the messages of its trees.
// Lines grows over the whole test, so a test that runs several cases and looks at the messages has
// to clear it between them.
class CfgV2Test : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitSettingsTools();
    InitCfgV2Texts();
  }
  std::unique_ptr<TTrvkCfgV2Setting> Tree() {
    // The callback keeps the fixture's address, so a tree must not outlive the test that made it.
    return NewNode<TTrvkCfgV2Setting>(nullptr, "GROUP", [this](const std::string& S) { Lines += S; });
  }
  std::string Xml(TSettGroup& G) {
    std::string s;
    G.SaveToStr(s, true, 0, true);
    return s;
  }
  // The record through a main tree, its XML and a fresh tree back into a copy.
  TCfgRecordV2 MainRoundTrip(const TCfgRecordV2& R, TStreamIniFile& Ini, const std::string& Edit = {},
                             int32_t* Result = nullptr) {
    // The first tree only produces XML. A second tree, built from that XML alone, does the
    // storing, so a value that the XML loses or alters shows up as a difference in the returned
    // record.
    auto t = Tree();
    t->LoadMainTree(R, Ini);
    std::string xml = Xml(*t);
    if (!Edit.empty()) {
      // As the host sends it: the value unchecked in the XML.
      const size_t eq = Edit.find('=');
      // Edit has the form "\Trvk\MAIN\PRE_TRIGER=0.5". The path is taken without its leading
      // backslash, up to the equals sign, and the rest is the value.
      TSettItem* item = t->GetSetting(Edit.substr(1, eq - 1));
      EXPECT_TRUE(item) << Edit;
      // FSetCurrValue is used rather than UpDateItemFromTxt so that a bad value gets as far as
      // StoreMainTree, whose refusal NarrowingIsRangeChecked looks for. The null check is needed
      // because a failed EXPECT does not end the function.
      if (item) item->FSetCurrValue(Edit.substr(eq + 1));
      xml = Xml(*t);
    }
    auto back = Tree();
    EXPECT_TRUE(back->LoadFromStr(xml));
    // Storing starts from a copy of R, so bytes that the tree does not carry keep their old values
    // and do not count as differences.
    TCfgRecordV2 out = R;
    const int32_t r = back->StoreMainTree(out, Ini, true);
    // A caller that passes Result judges the code itself. Without it, anything but 1 fails the
    // test and prints the collected messages.
    if (Result) *Result = r;
    else EXPECT_EQ(r, 1) << Lines;
    return out;
  }
  // The offsets come out in ascending order, so a test can compare them directly with a written
  // list. Both records must be in the same byte order, or every number whose bytes differ would be
  // reported.
  std::vector<size_t> Differences(const TCfgRecordV2& A, const TCfgRecordV2& B) {
    std::vector<size_t> d;
    for (size_t i = 0; i < v2::CfgSize; ++i)
      if (A.B[i] != B.B[i]) d.push_back(i);
    return d;
  }
  // Both scopes are members because googletest constructs the fixture before it calls SetUp, so
  // they already exist when the Init functions run.
  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
  std::string Lines;
};

TEST_F(CfgV2Test, DeviceOrderPutsEveryNumericFieldBigEndianAndLeavesTexts) {
  TCfgRecordV2 r = SampleRecord();
  r.SetU16(v2::cf::SumWord, 0x0102);
  r.SetU32(4, 0x0A0B0C0D);
  const TCfgRecordV2 host = r;
  r.SwapNumbers();
  struct Case {
    size_t Off;
    std::vector<uint8_t> Bytes;
  };
  // The indexes count from 0: a4 is the fifth channel, named "KA5", and in is the fourth input of
  // the second card, named "K2W4", whose flags are on plus upward trigger, 3 in all.
  const size_t a4 = TCfgRecordV2::AnalogOff(4), in = TCfgRecordV2::InputOff(1, 3);
  const Case cases[] = {
      {0, {0x01, 0x02}},
      {4, {0x0A, 0x0B, 0x0C, 0x0D}},
      {14, {'T', 'r', 'v', 'k', ' '}},
      {30, {'S', 't', 'a'}},
      {96, {0, 0, 0x04, 0xD2}},          // serial 1234
      {106, {0, 9}},                      // rate index
      {108, {0x00, 0xC8, 0x05, 0xDC}},    // 200 and 1500 ms
      {128, {0, 50, 0, 1}},               // level, output mode
      {a4, {0, 0, 0, 0x81}},              // flags: on, AC only
      {a4 + 8, {0x43, 0x48, 0, 0}},       // 200.0f
      {a4 + 12, {0x3D, 0xCC, 0xCC, 0xCD}},  // 0.1f
      {a4 + 24, {0x00, 0x01, 0x27, 0x14}},  // offset 1, gain 10004
      {a4 + 28, {'K', 'A', '5', 0}},
      {TCfgRecordV2::CardOff(1), {0, 0, 0, 2}},
      {in, {0, 0, 0, 3}},
      {in + 8, {'K', '2', 'W', '4'}},
  };
  for (const Case& c : cases)
    for (size_t i = 0; i < c.Bytes.size(); ++i) EXPECT_EQ(r.B[c.Off + i], c.Bytes[i]) << "offset " << c.Off + i;
  // Swapping twice must give back the host-order record byte for byte; the driver's code relies on
  // the same call for both directions.
  r.SwapNumbers();
  EXPECT_TRUE(Differences(r, host).empty());
}

TEST_F(CfgV2Test, ChecksumWords) {
  // An empty record in device order carries just the start values.
  TCfgRecordV2 zero;
  EXPECT_FALSE(zero.DeviceSumOk());
  zero.B[0] = 0x0D;
  zero.B[1] = 0x80;
  zero.B[2] = 0x12;
  zero.B[3] = 0x34;
  EXPECT_TRUE(zero.DeviceSumOk());
  // The words sit outside the sum: bytes 16380 to 16383 do not count, 4 does.
  zero.B[16380] = 0xFF;
  EXPECT_TRUE(zero.DeviceSumOk());
  zero.B[4] = 1;
  EXPECT_FALSE(zero.DeviceSumOk());

  // Summed in host order, numeric fields give the device-order words...
  TCfgRecordV2 numbers;
  numbers.SetU32(v2::cf::Serial, 0x12345678);
  numbers.SetF32(TCfgRecordV2::AnalogOff(0) + v2::cf::AnRange, 200.f);
  numbers.SetHostSum();
  numbers.SwapNumbers();
  EXPECT_TRUE(numbers.DeviceSumOk());
  // ...text fields do not: the recorder has to rewrite the words.
  TCfgRecordV2 text = numbers;
  // The copy was taken in device order, so it is turned back to host order before the text is put
  // in and the sum is made. SwapNumbers leaves text bytes where they are, so a sum over host-order
  // words sees them in another order than the device does.
  text.SwapNumbers();
  PutText(text, v2::cf::Station, v2::cf::StationLen, "AB");
  text.SetHostSum();
  text.SwapNumbers();
  EXPECT_FALSE(text.DeviceSumOk());
}

TEST_F(CfgV2Test, TypeWords) {
  const std::pair<std::string_view, int> cases[] = {
      {"Trvk            ", 1}, {"Plx6_V2_F6      ", 2}, {"Trvk", 1}, {"TRVK            ", 0}, {"                ", 0},
      {"Trvk2           ", 0}};
  for (auto [s, v] : cases) {
    // The array starts as zeros, so the short "Trvk" case checks a type word padded with zeros
    // instead of spaces. The comparison minds upper and lower case, and "Trvk2" is not accepted as
    // "Trvk" with something after it.
    std::array<char, 16> b{};
    std::memcpy(b.data(), s.data(), s.size());
    EXPECT_EQ(v2::CheckTypeWord(b), v) << s;
  }
}

TEST_F(CfgV2Test, MainTreeRoundTripIsByteIdentical) {
  const TCfgRecordV2 r = SampleRecord();
  TStreamIniFile ini;
  EXPECT_TRUE(Differences(MainRoundTrip(r, ini), r).empty());
  EXPECT_EQ(Lines, "");
}

TEST_F(CfgV2Test, OneEditChangesOnlyItsField) {
  const TCfgRecordV2 r = SampleRecord();
  TStreamIniFile ini;
  struct Case {
    std::string Edit;
    std::vector<size_t> Changed;
  };
  // Names in the tree count from 1 and record indexes from 0, so AN__3 is AnalogOff(2). The listed
  // offsets suit a little-endian host: FREQ=64000 takes the rate index from 9 to 0, which changes
  // only the low byte at 106, while 200 to 500 is 0x00C8 to 0x01F4 and changes both bytes.
  const size_t a3 = TCfgRecordV2::AnalogOff(2);
  const Case cases[] = {
      {"\\MAIN\\PRE_TRIGER=0.5", {108, 109}},  // 200 -> 500 in host order
      {"\\MAIN\\FREQ=64000", {106}},
      {"\\ANALOGS\\AN__3\\LEV_UP_ON=0", {a3}},
      {"\\DIGITS\\CF__2\\LN__4\\TRIG_UP=0", {TCfgRecordV2::InputOff(1, 3)}},
  };
  for (const Case& c : cases) {
    const TCfgRecordV2 out = MainRoundTrip(r, ini, "\\Trvk" + c.Edit);
    EXPECT_EQ(Differences(out, r), c.Changed) << c.Edit;
  }
}

TEST_F(CfgV2Test, MainTreeShape) {
  TCfgRecordV2 r = SampleRecord();
  TStreamIniFile ini;
  auto t = Tree();
  t->LoadMainTree(r, ini);
  EXPECT_EQ(t->XName(), "Trvk");
  ASSERT_TRUE(t->FindGroup("DIGITS")->FindGroup("CF__2"));
  EXPECT_FALSE(t->FindGroup("DIGITS")->FindGroup("CF__3"));
  EXPECT_TRUE(t->FindGroup("DIGITS")->FindGroup("CF__1")->FindGroup("LN__12"));
  EXPECT_FALSE(t->FindGroup("DIGITS")->FindGroup("CF__1")->FindGroup("LN__13"));
  TSettGroup* an = t->FindGroup("ANALOGS")->FindGroup("AN__9");
  // Index 8 is the first channel measured in amperes, with range 100. The user sees the range only
  // inside the description, since the RANGE item itself is hidden.
  EXPECT_EQ(an->FGetDescr(), "KA9 (Zakres 100 A)");
  EXPECT_FALSE(an->FindItem("RANGE")->FGetIsVisible());
  // The ini is empty here, and the network groups appear only when it supplies them;
  // ChipIniGroupsMapBothWays covers the filled case.
  for (const char* g : {"TCP", "SNTP", "GPS", "EGD", "FRIENDS"}) EXPECT_FALSE(t->FindGroup(g)) << g;
}

TEST_F(CfgV2Test, ChipIniGroupsMapBothWays) {
  TStreamIniFile ini;
  TStringList lines;
  for (const char* l : {"[IP]", "DHCP=0", "ADDRESS=10.1.2.3", "NETMASK=255.255.0.0", "GATEWAY=10.1.0.1", "[NTP]",
                        "ON=1", "NTP_IP=10.1.0.5", "DAYLIGHT=1", "TIMEZONE=7200", "SVR=0", "[GPS]", "ON=0", "DAYLIGHT=1",
                        "[EGD]", "CUST_IP1=0.0.0.0", "CUST_IP2=10.1.0.9", "CUST_IP3=0.0.0.0", "CUST_IP4=0.0.0.0"})
    lines.push_back(l);
  lines.push_back("[FRIENDS]");
  // The ini keys run from F0 to F9 but the tree's names from FRIND__1 to FRIND__10, so the one
  // address set, F9, must appear as FRIND__10.
  for (int n = 0; n < 10; ++n) lines.push_back("F" + std::to_string(n) + (n == 9 ? "=10.1.0.10" : "=0.0.0.0"));
  ini.LoadFromStrings(lines);
  auto t = Tree();
  t->LoadMainTree(SampleRecord(), ini);
  auto value = [&](const std::string& path) { return t->GetSetting(path)->FGetCurrValue(); };
  EXPECT_EQ(value("Trvk\\TCP\\IP"), "10.1.2.3");
  EXPECT_EQ(value("Trvk\\TCP\\GATEWAY"), "10.1.0.1");
  EXPECT_EQ(value("Trvk\\SNTP\\IP"), "10.1.0.5");
  // The ini holds the time zone in seconds and the tree shows hours: 7200 becomes 2, and the edit
  // to -5 further down is written back as -18000.
  EXPECT_EQ(value("Trvk\\SNTP\\TIMEZONE"), "2");
  EXPECT_EQ(value("Trvk\\EGD\\CLIENTS\\IP__2"), "10.1.0.9");
  EXPECT_EQ(value("Trvk\\FRIENDS\\IP_TAB\\FRIND__10"), "10.1.0.10");
  EXPECT_EQ(t->GetSetting("Trvk\\TCP\\IP")->Tool().FGetEnabRegule(), ".\\DHCP=0");

  // Unchanged values write back the same ini; an edit changes just its key.
  TStreamIniFile same = ini;
  TCfgRecordV2 r = SampleRecord();
  ASSERT_EQ(t->StoreMainTree(r, same, false), 1) << Lines;
  EXPECT_TRUE(same.SameAs(ini)) << Lines;
  std::string msg;
  ASSERT_TRUE(t->UpDateItemFromTxt("\\Trvk\\SNTP\\TIMEZONE=-5", msg)) << msg;
  TStreamIniFile edited = ini;
  ASSERT_EQ(t->StoreMainTree(r, edited, false), 1);
  EXPECT_FALSE(edited.SameAs(ini));
  EXPECT_EQ(edited.ReadInteger("NTP", "TIMEZONE", 0), -18000);
}

TEST_F(CfgV2Test, NarrowingIsRangeChecked) {
  TStreamIniFile ini;
  struct Case {
    std::string Edit;
    int32_t Result;
    int16_t Pre;
  };
  const Case cases[] = {
      {"\\MAIN\\PRE_TRIGER=0.2", 1, 200},
      // Below the minimum, between two milliseconds, beyond the 16-bit field: refused,
      // never stored as a limit or a rounded value.
      {"\\MAIN\\PRE_TRIGER=0.0004", trc::BadXml, 0},
      {"\\MAIN\\PRE_TRIGER=0.0014", trc::BadXml, 0},
      {"\\MAIN\\PRE_TRIGER=32.767", 1, 32767},
      {"\\MAIN\\PRE_TRIGER=100", trc::BadXml, 0},
  };
  for (const Case& c : cases) {
    // Messages of the previous case would otherwise satisfy the search for the setting's name
    // below.
    Lines.clear();
    int32_t result = 0;
    // Passing a result pointer keeps the helper from expecting 1, as several of these cases must
    // be refused. The tree works in seconds and the record in milliseconds, so 0.2 is stored as
    // 200, and 32.767 as 32767, the largest value a signed 16-bit field holds.
    TCfgRecordV2 out = MainRoundTrip(SampleRecord(), ini, "\\Trvk" + c.Edit, &result);
    EXPECT_EQ(result, c.Result) << c.Edit;
    if (result == 1) EXPECT_EQ(out.I16(v2::cf::PreTrig), c.Pre) << c.Edit;
    else EXPECT_NE(Lines.find(PaneQuote("\\MAIN\\PRE_TRIGER") + "\\"), std::string::npos) << Lines;
  }
}

TEST_F(CfgV2Test, ServiceTreeStoresCalibrationAndForcedThresholds) {
  TCfgRecordV2 r = SampleRecord();
  auto t = Tree();
  t->LoadServiceTree(r);
  TCfgRecordV2 same = r;
  ASSERT_EQ(t->StoreServiceTree(same), 1) << Lines;
  EXPECT_TRUE(Differences(same, r).empty());

  std::string msg;
  for (const char* e : {"\\Trvk\\MODE\\FORCE_LEV=1", "\\Trvk\\ANALOGS\\AN__1\\RANGE=400",
                        "\\Trvk\\ANALOGS\\AN__1\\WZMERR_4=1.2345", "\\Trvk\\DIGITS\\CYF_TYPE_3=IN15",
                        "\\Trvk\\MAIN\\NS=777"})
    ASSERT_TRUE(t->UpDateItemFromTxt(e, msg)) << e << msg;
  ASSERT_EQ(t->StoreServiceTree(r), 1) << Lines;
  const size_t a = TCfgRecordV2::AnalogOff(0);
  EXPECT_FLOAT_EQ(r.F32(a + v2::cf::AnRange), 400.f);
  // With FORCE_LEV on, the thresholds follow the new range of 400 instead of keeping 150.5 and 20:
  // the upper becomes 0.8 * 400 = 320 and the lower 0.3 * 400 = 120.
  EXPECT_FLOAT_EQ(r.F32(a + v2::cf::AnValUp), 320.f);
  EXPECT_FLOAT_EQ(r.F32(a + v2::cf::AnValDn), 120.f);
  // The gain is stored in ten-thousandths, so 1.2345 becomes 12345. The value 7 tried below would
  // need 70000, more than the unsigned 16-bit field can hold, and the store is refused.
  EXPECT_EQ(r.U16(a + v2::cf::AnGain), 12345);
  // The third card had type 0 in the sample record; IN15 is stored as type 3.
  EXPECT_EQ(r.U32(TCfgRecordV2::CardOff(2)), 3u);
  EXPECT_EQ(r.U32(v2::cf::Serial), 777u);

  ASSERT_TRUE(t->UpDateItemFromTxt("\\Trvk\\ANALOGS\\AN__2\\WZMERR_4=7", msg)) << msg;
  EXPECT_EQ(t->StoreServiceTree(r), trc::BadXml);
  EXPECT_NE(Lines.find(PaneQuote("AN__2\\WZMERR_4") + "\\e"), std::string::npos) << Lines;
}

// The configuration test of records set up by the case.
TEST_F(CfgV2Test, ConfigurationTestTable) {
  struct Case {
    const char* Name;
    size_t Analogs;
    uint16_t RateIdx;
    int16_t Pre, Post;
    size_t Cards;  // 14-input cards, all inputs on
    bool Pass;
    std::vector<std::string> Lines;  // each must appear
  };
  // The first case exceeds the flow limit with 18 * 64000 = 1152000 samples a second. In the usual
  // case 1700 ms give 6800 samples, or 4000 a second at rate index 9. The too-large case keeps
  // that rate for 20 s, which makes 80000 samples on each of 8 channels, far beyond 512 kB.
  const Case cases[] = {
      {"18 channels at 64 kHz", 18, 0, 100, 100, 0, false,
       {"Zbyt duży przepływ danych (maximum wynosi 400000)\\e\\n", "Przepływ danych  (sampl/sec) :1152000\\n"}},
      {"usual", 16, 9, 200, 1500, 2, true,
       // N = 6800: S = 16 * 13688 + 28 * 938 + 204 = 245,276; 4 per 1 MiB with 64 KiB alignment
       {"Ilość załączonych kanałów analogowych :16\\n", "Ilość załączonych kanałów cyfrowych :28\\n",
        "Ilość aktywnych kart cyfrowych :2\\n", "Ilość rekordów w podstawowej pamięci FLASH :4\\n"}},
      {"flash record too large", 8, 9, 10000, 10000, 0, false,
       {"Zbyt duży rozmiar danych w pamięci FLASH (maximum 512kB)\\e\\n"}},
      {"small records fill 101 places", 1, 13, 10, 10, 0, true, {"Ilość rekordów w podstawowej pamięci FLASH :101\\n"}},
  };
  for (const Case& c : cases) {
    TCfgRecordV2 r;
    r.SetU16(v2::cf::RateIdx, c.RateIdx);
    r.SetI16(v2::cf::PreTrig, c.Pre);
    r.SetI16(v2::cf::PostTrig, c.Post);
    for (size_t i = 0; i < c.Analogs; ++i) {
      r.SetU32(TCfgRecordV2::AnalogOff(i), v2::AnOn);
      r.SetF32(TCfgRecordV2::AnalogOff(i) + v2::cf::AnRange, 100.f);
    }
    for (size_t k = 0; k < c.Cards; ++k) {
      // Type 3 has 14 inputs, so the two cards of the usual case give the 28 digital channels its
      // message reports.
      r.SetU32(TCfgRecordV2::CardOff(k), 3);
      for (size_t e = 0; e < 14; ++e) r.SetU32(TCfgRecordV2::InputOff(k, e), v2::InOn);
    }
    std::string out;
    EXPECT_EQ(TestCfgRecordV2(r, true, [&](const std::string& S) { out += S; }), c.Pass) << c.Name << out;
    for (const std::string& l : c.Lines) EXPECT_NE(out.find(l), std::string::npos) << c.Name << ": " << l << "\n" << out;
  }
}

TEST_F(CfgV2Test, ThresholdAboveFullScaleFails) {
  TCfgRecordV2 r;
  r.SetU16(v2::cf::RateIdx, 13);
  const size_t a = TCfgRecordV2::AnalogOff(3);
  r.SetU32(a, v2::AnOn | v2::AnValUpOn);
  r.SetF32(a + v2::cf::AnRange, 100.f);
  r.SetF32(a + v2::cf::AnMultip, 2.f);
  // Full scale is range times multiplier, 100 * 2 = 200, so 250 is refused although the limit is
  // not the bare range of 100. The message counts channels from 1, hence channel 4 for index 3.
  r.SetF32(a + v2::cf::AnValUp, 250.f);
  std::string out;
  EXPECT_FALSE(TestCfgRecordV2(r, false, [&](const std::string& S) { out += S; }));
  EXPECT_NE(out.find("Źle ustawiony próg od pobudzenia w górę dla kanału 4\\n"), std::string::npos) << out;
  r.SetF32(a + v2::cf::AnValUp, 200.f);
  // A threshold exactly at full scale is still allowed. The empty callback also shows that the
  // result can be had without a receiver for the messages.
  EXPECT_TRUE(TestCfgRecordV2(r, false, {}));
}

}  // namespace
