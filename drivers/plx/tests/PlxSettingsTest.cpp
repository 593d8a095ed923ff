// The settings and calibration trees of both device kinds: built from the simulated
// device, edited as the host edits them, and written back word by word.

#include <tuple>

#include "PlxFixture.h"
#include "ReplyDocument.h"

using namespace corvanta;
using namespace corvanta::testing_plx;
using Kind = sim::PlxSimDevice::Kind;

namespace {

// Builds a tree under the root GROUP, with an empty message event, from a ReadCfg answer. A text
// that does not load marks the test as failed, but the tree is still returned and the test goes
// on.
std::unique_ptr<TSettGroup> Tree(const std::string& xml) {
  auto t = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
  EXPECT_TRUE(t->LoadFromStr(xml));
  return t;
}

// Turns the edited tree back into the text that WriteCfg takes, so an edit passes through saving
// and loading as well as through the driver.
std::string Xml(TSettGroup& t) {
  std::string s;
  t.SaveToStr(s, true, 0, true);
  return s;
}

// Throws where a group or item is missing, so a wrong name ends the test with that name instead of
// a null dereference. The reference points into the tree and lives no longer than it does.
TSettItem& Item(TSettGroup& t, const std::string& group, const std::string& item) {
  TSettGroup* g = t.FindGroup(group);
  if (!g) throw std::runtime_error("no group " + group);
  TSettItem* i = g->FindItem(item);
  if (!i) throw std::runtime_error("no item " + group + "\\" + item);
  return *i;
}

double Number(TSettItem& i) { return TSettItem::StrToFloatDot(i.FGetCurrValue()); }

}  // namespace

// Reads the whole tree, edits items in several groups and compares the full image afterwards, so a
// word changed by mistake shows up as well as a word that was not written.
TEST_F(PlxLinkTest, RelayConfigurationReadEditWrite) {
  plx::TPlxCmmDevice& c = Opened();
  std::string xml;
  ASSERT_EQ(c.ReadCfg(false, xml), 0);
  auto t = Tree(xml);
  std::vector<std::string> groups;
  for (size_t i = 0; i < t->ChildCount(); ++i) groups.push_back(t->FGetSettGroup(i)->XName());
  EXPECT_EQ(groups, (std::vector<std::string>{"MAIN", "TOR_K", "TOR_I", "TOR_U", "BLK", "MODBUS", "TRIG"}));
  EXPECT_EQ(Item(*t, "MAIN", "NAME").FGetCurrValue(), "STACJA 1");  // the padding is no part of it
  EXPECT_EQ(Item(*t, "MAIN", "CUT").FGetCurrValue(), "1");  // word 11 = 10
  // Word 11 counts tenths of a second: 10 gives 1.0. CUT and TI share this word, which is why TI
  // is enabled only while CUT is 1.
  EXPECT_DOUBLE_EQ(Number(Item(*t, "MAIN", "TI")), 1.0);
  EXPECT_EQ(Item(*t, "MAIN", "TI").Tool().FGetEnabRegule(), ".\\CUT=1");
  EXPECT_EQ(Item(*t, "TOR_K", "TYP").FGetCurrValue(), "I");  // word 2 = 1
  EXPECT_EQ(Item(*t, "TOR_K", "TYP").Tool().FGetEnabRegule(), "");
  EXPECT_EQ(Item(*t, "TOR_K", "IOD").Tool().FGetEnabRegule(), ".\\TYP=I");
  EXPECT_DOUBLE_EQ(Number(Item(*t, "TOR_K", "SOD")), 0.4);
  EXPECT_DOUBLE_EQ(Number(Item(*t, "TOR_I", "TIME")), 0.5);
  EXPECT_DOUBLE_EQ(Number(Item(*t, "TOR_U", "UOR")), 30);
  EXPECT_EQ(Item(*t, "TRIG", "PRETIME").FGetCurrValue(), "300");
  EXPECT_EQ(Item(*t, "TRIG", "RUN").FGetCurrValue(), "1");  // mask 0x03
  EXPECT_EQ(Item(*t, "TRIG", "PICKUP").FGetCurrValue(), "1");
  EXPECT_EQ(Item(*t, "TRIG", "BLK").FGetCurrValue(), "0");

  Item(*t, "MAIN", "NAME").FSetCurrValue("NOWA 1");
  // With CUT at 0 the shared word no longer carries a length; the relay stores 11 there, one above
  // the 10 that stands for 1.0 s.
  Item(*t, "MAIN", "CUT").FSetCurrValue("0");
  Item(*t, "TOR_K", "TYP").FSetCurrValue("Y");
  Item(*t, "TOR_K", "YOD").FSetCurrValue("2.5");
  Item(*t, "TOR_I", "ON").FSetCurrValue("0");
  Item(*t, "TOR_U", "UOR").FSetCurrValue("45");
  Item(*t, "TOR_U", "TIME").FSetCurrValue("2.4");
  Item(*t, "MODBUS", "SPEED").FSetCurrValue("38400");
  Item(*t, "MODBUS", "NR").FSetCurrValue("17");
  Item(*t, "TRIG", "PRETIME").FSetCurrValue("200");
  Item(*t, "TRIG", "PICKUP").FSetCurrValue("0");
  Item(*t, "TRIG", "ARR_DN").FSetCurrValue("1");
  // Drops the text gathered so far, because the comparison at the end is with the complete text of
  // the write.
  PipeText();
  Dev->ClearAccesses();
  ASSERT_EQ(c.WriteCfg(false, Xml(*t)), 0);
  // Both commands belong to an accepted write; a write refused with 114 gets no further than 4.
  EXPECT_EQ(Dev->Commands(), (std::vector<int>{4, 6}));

  const auto w = Dev->Image();
  // Starting from the default image means that words not listed below must come back with their
  // old values.
  std::array<uint16_t, 32> expected = Dev->DefaultImage();
  expected[11] = 11;
  expected[2] = 3;
  // YOD is kept in tenths, so 2.5 becomes 25; TIME of TOR_U likewise turns 2.4 into 24 in word 7,
  // while UOR is stored as the whole number 45.
  expected[5] = 25;
  // Switching TOR_I off has no flag of its own: the time word takes 1000 instead of a length.
  expected[8] = 1000;
  expected[0] = 45;
  expected[7] = 24;
  // A selection is stored as its position in the list, so 38400 is 1.
  expected[25] = 1;
  expected[24] = 17;
  for (size_t i : {22, 23, 26, 27, 28, 29, 30}) expected[i] = 0xFFFF;
  // Worked out last, since it depends on the words set above.
  expected[31] = sim::PlxSimDevice::ImageChecksum(expected);
  EXPECT_EQ(w, expected);
  // The mask was 0x03, RUN 0x01 and PICKUP 0x02. Clearing PICKUP and setting ARR_DN, 0x80, leaves
  // 0x81; the second number is PRETIME.
  EXPECT_EQ(Dev->Trigger(), (std::pair<uint8_t, uint16_t>{0x81, 200}));
  // The name goes out padded with blanks to its full 16 characters, the padding that reading takes
  // off again.
  EXPECT_EQ(Dev->NameBytes(), "NOWA 1          ");
  EXPECT_EQ(PipeText(),
            "Zapis konfiguracji przekaźnika  ..Ok\\n"
            "Zapis konfiguracji rejestratora  ..Ok\\n"
            "Zapis nazwy własnej przekaźnika ..Ok\\n");
}

// The detector keeps its settings in other words than the relay and has a pulse setting in both
// TOR_K and TOR_U, so word numbers from the relay test do not carry over.
TEST_F(PlxLinkTest, DetectorConfigurationReadEditWrite) {
  Device(Kind::Detector);
  plx::TPlxCmmDevice& c = Opened("Qndr");
  std::string xml;
  ASSERT_EQ(c.ReadCfg(false, xml), 0);
  auto t = Tree(xml);
  EXPECT_EQ(Item(*t, "TOR_K", "CUT").FGetCurrValue(), "0");  // word 11 = 1000
  EXPECT_EQ(Item(*t, "TOR_U", "CUT").FGetCurrValue(), "1");  // word 10 = 10
  EXPECT_EQ(Item(*t, "TRIG", "POBU").FGetCurrValue(), "1");  // mask 0x03: 0x02
  EXPECT_EQ(Item(*t, "TRIG", "ZADZF").FGetCurrValue(), "1");
  EXPECT_EQ(Item(*t, "TRIG", "POBF").FGetCurrValue(), "0");

  Item(*t, "TOR_U", "TI").FSetCurrValue("2.5");
  Item(*t, "TOR_K", "TIME").FSetCurrValue("0.3");
  Item(*t, "MODBUS", "NR").FSetCurrValue("9");
  Item(*t, "TRIG", "POBF").FSetCurrValue("1");
  Item(*t, "TRIG", "ZADZF").FSetCurrValue("0");
  ASSERT_EQ(c.WriteCfg(false, Xml(*t)), 0);

  std::array<uint16_t, 32> expected = Dev->DefaultImage();
  expected[10] = 25;
  expected[8] = 3;
  // The relay marks a missing pulse with 11 in this word, the detector with 1000.
  expected[11] = 1000;  // CUT false writes 1000 again
  expected[14] = 9;
  expected[31] = sim::PlxSimDevice::ImageChecksum(expected);
  EXPECT_EQ(Dev->Image(), expected);
  EXPECT_EQ(Dev->Image()[30], 23128);
  // From 0x03, clearing ZADZF (0x01) and setting POBF (0x10) leaves POBU (0x02) and gives 0x12.
  // PRETIME was not edited and stays 300.
  EXPECT_EQ(Dev->Trigger(), (std::pair<uint8_t, uint16_t>{0x12, 300}));
}

// A tree holding only MODBUS must change just its two words and the checksum; the driver has to
// merge it into the device's image rather than build a new one from defaults.
TEST_F(PlxLinkTest, PartialTreeKeepsTheRest) {
  for (Kind k : {Kind::Relay, Kind::Detector}) {
    const bool relay = k == Kind::Relay;
    Device(k);
    plx::TPlxCmmDevice& c = Opened(relay ? "Plx1" : "Qndr");
    auto t = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
    TSettGroup* g = t->AddGroup("MODBUS", "Modbus");
    g->AddSelectSetting("SPEED", "", "9600|38400", "", 1, 0);
    g->AddIntSettingMinMax("NR", "", 33, 1, 1, 240);
    // Name and trigger record lie outside the image, so they are noted before the write and
    // compared separately.
    const auto name = Dev->NameBytes();
    const auto trig = Dev->Trigger();
    ASSERT_EQ(c.WriteCfg(false, Xml(*t)), 0);
    std::array<uint16_t, 32> expected = Dev->DefaultImage();
    expected[relay ? 25 : 15] = 1;
    expected[relay ? 24 : 14] = 33;
    expected[31] = sim::PlxSimDevice::ImageChecksum(expected);
    EXPECT_EQ(Dev->Image(), expected) << relay;
    EXPECT_EQ(Dev->NameBytes(), name) << relay;  // never a blank name
    EXPECT_EQ(Dev->Trigger(), trig) << relay;
  }
}

// Each case puts raw words in the device, checks how one item shows them, then writes a new value
// and checks the raw word that results.
TEST_F(PlxLinkTest, SettingCasesReadAndStored) {
  struct Case {
    const char* Name;
    Kind DevKind;
    bool Service;
    std::vector<std::pair<int, uint16_t>> Words;  // set in the device first
    const char* Group;
    const char* ItemName;
    // Compared as a number. TYP and DEG are compared as text below, so their -1 is a filler that
    // is never looked at.
    double Shown;
    const char* NewValue;
    int Word;
    // Gains are scaled by 32768: 1.2 gives 39321.6, rounded to 39322, and 16384 reads as 0.5.
    // Offsets are signed 16-bit values: 0xFFF6 reads as -10, and -300 is stored as 65536 - 300 =
    // 65236.
    uint16_t Stored;
  } cases[] = {
      {"relay pulse of 1 s", Kind::Relay, false, {{11, 10}}, "MAIN", "CUT", 1, "0", 11, 11},
      {"relay pulse length", Kind::Relay, false, {{11, 10}}, "MAIN", "TI", 1.0, "0.4", 11, 4},
      {"detector without pulse", Kind::Detector, false, {{11, 1000}}, "TOR_K", "CUT", 0, "0", 11, 1000},
      {"relay type Y", Kind::Relay, false, {{2, 3}}, "TOR_K", "TYP", -1, "I", 2, 1},
      {"relay angle", Kind::Relay, false, {{15, 2}}, "TOR_K", "DEG", -1, "180", 15, 5},
      {"relay automatic clear off", Kind::Relay, false, {{12, 30}}, "MAIN", "AUTOCLR", 1, "0", 12, 1000},
      {"relay Io blocked by Uo", Kind::Relay, false, {{14, 7}}, "TOR_I", "BLK", 1, "0", 14, 0},
      {"relay voltage gain", Kind::Relay, true, {}, "KALIBR", "KU0", 1.0, "1.2", 16, 39322},
      {"relay voltage offset", Kind::Relay, true, {{18, 0xFFF6}}, "KALIBR", "SU0", -10, "-300", 18, 65236},
      {"relay angle calibration", Kind::Relay, true, {}, "KALIBR", "KAT", 140, "150", 20, 150},
      {"detector serial number", Kind::Detector, true, {}, "MAIN", "NS", 1234, "77", 21, 77},
      {"detector voltage gain", Kind::Detector, true, {{16, 16384}}, "KALIBR", "KU0", 0.5, "0.8", 16, 26214},
  };
  for (const Case& k : cases) {
    sim::PlxSimDevice& d = Device(k.DevKind);
    auto img = d.DefaultImage();
    for (auto [w, v] : k.Words) img[w] = v;
    d.SetImage(img);
    plx::TPlxCmmDevice& c = Opened(k.DevKind == Kind::Relay ? "Plx1" : "Qndr");
    std::string xml;
    ASSERT_EQ(c.ReadCfg(k.Service, xml), 0) << k.Name;
    auto t = Tree(xml);
    TSettItem& item = Item(*t, k.Group, k.ItemName);
    const std::string name = k.ItemName;
    if (name == "TYP") {
      EXPECT_EQ(item.FGetCurrValue(), "Y") << k.Name;
    } else if (name == "DEG") {
      EXPECT_EQ(item.FGetCurrValue(), "126") << k.Name;
    } else {
      EXPECT_DOUBLE_EQ(Number(item), k.Shown) << k.Name;
    }
    item.FSetCurrValue(k.NewValue);
    ASSERT_EQ(c.WriteCfg(k.Service, Xml(*t)), 0) << k.Name;
    EXPECT_EQ(d.Image()[k.Word], k.Stored) << k.Name;
    // Each write must renew the checksum, or the next read would answer 117.
    EXPECT_EQ(d.Image()[31], sim::PlxSimDevice::ImageChecksum(d.Image())) << k.Name;
  }
}

// The service tree carries calibration items instead of the user's settings, and the detector has
// fewer of them than the relay.
TEST_F(PlxLinkTest, CalibrationTreesOfBothKinds) {
  plx::TPlxCmmDevice& relay = Opened();
  std::string xml;
  ASSERT_EQ(relay.ReadCfg(true, xml), 0);
  auto t = Tree(xml);
  EXPECT_NE(t->FindGroup("KALIBR")->FindItem("KI0"), nullptr);
  EXPECT_NE(t->FindGroup("KALIBR")->FindItem("KAT"), nullptr);
  EXPECT_EQ(t->FindGroup("MAIN")->FindItem("NAME"), nullptr);
  // A calibration write leaves name and trigger record alone and writes no lines.
  PipeText();
  const auto trig = Dev->Trigger();
  Dev->ClearAccesses();
  ASSERT_EQ(relay.WriteCfg(true, xml), 0);
  EXPECT_EQ(PipeText(), "");
  EXPECT_EQ(Dev->Trigger(), trig);
  // Reading the name would be harmless here; only a write to its address fails the test.
  for (const auto& a : Dev->Accesses()) EXPECT_FALSE(a.Write && a.Address == Dev->Map().Name);

  Device(Kind::Detector);
  plx::TPlxCmmDevice& det = Opened("Qndr");
  ASSERT_EQ(det.ReadCfg(true, xml), 0);
  t = Tree(xml);
  std::vector<std::string> items;
  for (size_t i = 0; i < t->FindGroup("KALIBR")->ChildCount(); ++i)
    items.push_back(t->FindGroup("KALIBR")->FGetSettItem(i)->XName());
  EXPECT_EQ(items, (std::vector<std::string>{"KU0", "SU0"}));
}

TEST_F(PlxLinkTest, ConfigurationFailures) {
  // A bad image checksum: 117 on reading the tree, which stays empty.
  plx::TPlxCmmDevice& c = Opened();
  Dev->SetBadImageChecksum(true);
  std::string xml;
  EXPECT_EQ(c.ReadCfg(false, xml), 117);
  EXPECT_EQ(Tree(xml)->ChildCount(), 0u);
  // Writing fails with the same code as reading, because the tree is merged into the image the
  // device holds and that image cannot be used.
  EXPECT_EQ(c.WriteCfg(false, "<GROUP/>"), 117);
  Dev->SetBadImageChecksum(false);

  // A value the tree's checks refuse (no number, beyond its limits, missing) is
  // reported and nothing is written.
  for (auto [group, item, value] : {std::tuple{"TOR_U", "UOR", "abc"}, std::tuple{"TOR_U", "UOR", "70000"},
                                    std::tuple{"TRIG", "PRETIME", "-5"}, std::tuple{"MAIN", "CUT", "maybe"}}) {
    ASSERT_EQ(c.ReadCfg(false, xml), 0);
    auto t = Tree(xml);
    // The setter takes the bad text as it is, so the refusal has to come from WriteCfg when it
    // loads the tree.
    Item(*t, group, item).FSetCurrValue(value);
    const auto before = Dev->Image();
    const auto trig = Dev->Trigger();
    Dev->ClearAccesses();
    PipeText();
    EXPECT_EQ(c.WriteCfg(false, Xml(*t)), 114) << item << "=" << value;
    EXPECT_EQ(Dev->Image(), before) << item << "=" << value;
    EXPECT_EQ(Dev->Trigger(), trig) << item << "=" << value;
    EXPECT_EQ(Dev->Commands(), std::vector<int>{4}) << item << "=" << value;
    // The message must name the item, so that the user can find the refused value.
    EXPECT_NE(PipeText().find(item), std::string::npos) << item << "=" << value;
  }
  ASSERT_EQ(c.ReadCfg(true, xml), 0);
  auto cal = Tree(xml);
  // A gain of 7 would need 7 x 32768 = 229376, far beyond a 16-bit word.
  Item(*cal, "KALIBR", "KU0").FSetCurrValue("7");
  EXPECT_EQ(c.WriteCfg(true, Xml(*cal)), 114);

  // A device type without trees.
  plx::TPlxCmmDevice& other = Connect("Plx2");
  EXPECT_EQ(other.ReadCfg(false, xml), 119);
  EXPECT_EQ(other.WriteCfg(true, "<GROUP/>"), 119);
}
