// The version-3 recorder's device information and measurements through the host, the
// TCP module and the simulated recorder: the groups against golden XML at both protocol
// levels, the state texts, groups whose block cannot be read, and the measurement
// definition with the values it announces, decoded as a measurement window decodes them.

#include <bit>
#include <functional>

#include "DeviceV3Func.h"
#include "HxStrUtils.h"
#include "SettingsTools.h"
#include "TrvkHost.h"
#include "VkBuilderTypes.h"

using namespace corvanta;
using namespace corvanta::testing_trvk;
using sim::TrvkEvSimDevice;

namespace {

// Adds lookups in the XML replies to the host fixture, whose simulated recorder Ev the tests
// change before or between commands.
class InfoMeasureV3 : public TrvkV3Host {
protected:
  // The value of Item in the group Group ("" when either is missing).
  static std::string Value(const std::string& Xml, const std::string& Group, const std::string& Item) {
    auto list = NewNode<TXStatusItemList>();
    EXPECT_TRUE(list->LoadFromStr(Xml)) << Xml;
    // The group found belongs to list, so the pointer is good only until this method returns.
    const TXStatusItemList* g = FindGroup(*list, Group);
    if (!g) return "";
    for (size_t i = 0; i < g->ChildCount(); ++i)
      if (g->IsItem(i) && g->GetItem(i)->InfoName == Item) return g->GetItem(i)->INfoValue;
    return "";
  }
  // Searches depth first: a group is compared before its subgroups, and the first match wins. The
  // result points into L and must not outlive it.
  static const TXStatusItemList* FindGroup(const TXStatusItemList& L, const std::string& Name) {
    for (size_t i = 0; i < L.ChildCount(); ++i)
      if (L.IsGroup(i)) {
        const TXStatusItemList* g = L.GetGroup(i);
        if (g->XName() == Name) return g;
        if (const TXStatusItemList* in = FindGroup(*g, Name)) return in;
      }
    return nullptr;
  }
  static bool HasGroup(const std::string& Xml, const std::string& Group) {
    auto list = NewNode<TXStatusItemList>();
    EXPECT_TRUE(list->LoadFromStr(Xml)) << Xml;
    return FindGroup(*list, Group) != nullptr;
  }
  sim::SimOptions Protocol(int Version) {
    sim::SimOptions o;
    o.ProtocolVersion = Version;
    return o;
  }
};

TEST_F(InfoMeasureV3, InformationAndVersionsEqualTheirGoldenFiles) {
  // The golden file is compared with the whole reply, so the state it shows is set to fixed values
  // first.
  Ev.SetStatusBlock(0, 37);
  Ev.SetCardState(3);
  for (int i = 0; i < 3; ++i) Ev.AddEvent(0, 100);
  Ev.AddEvent(1, 7);
  Open();
  const Reply info = Exec("GETDEVINFO");
  ASSERT_EQ(info.Code, 0) << info.Err;
  ExpectGolden("v3_devinfo.xml", info.Out);
  const Reply ver = Exec("GETVER");
  ASSERT_EQ(ver.Code, 0) << ver.Err;
  ExpectGolden("v3_versions.xml", ver.Out);
  // Without the file session the network group is not asked for.
  sim::OrxSimulator old(Ev, Protocol(2));
  // The second simulator serves the same Ev, so the two replies differ by the protocol level and
  // not by the recorder's state.
  Open(old.ConnStr());
  const Reply info2 = Exec("GETDEVINFO");
  ASSERT_EQ(info2.Code, 0) << info2.Err;
  ExpectGolden("v3_devinfo_p2.xml", info2.Out);
  EXPECT_FALSE(HasGroup(info2.Out, "NETINFO"));
}

TEST_F(InfoMeasureV3, StateTexts) {
  using Sntp = TrvkEvSimDevice::SntpBlock;
  using Net = TrvkEvSimDevice::NetBlock;
  // Each case changes one block and looks only at an item of that block's group, so what earlier
  // cases leave behind does no harm. The numbers just past the last known state check the fallback
  // texts. The server address is held low byte first: 0x0302A8C0 is C0.A8.02.03, that is
  // 192.168.2.3.
  const struct {
    const char* Name;
    std::function<void(TrvkEvSimDevice&)> Set;
    const char* Group;
    const char* Item;
    const char* Expected;
  } cases[] = {
      {"sntp off", [](auto& d) { d.SetSntp(Sntp{0}); }, "SNTP", "Stan", "Wyłączony"},
      {"sntp reserve", [](auto& d) { d.SetSntp(Sntp{5}); }, "SNTP", "Stan", "Synchr. z rezerwowego"},
      {"sntp beyond", [](auto& d) { d.SetSntp(Sntp{6}); }, "SNTP", "Stan", "??"},
      {"sntp no time", [](auto& d) { d.SetSntp(Sntp{3}); }, "SNTP", "Czas ostatniej synchr.", ""},
      {"sntp server", [](auto& d) { d.SetSntp(Sntp{3, 1, {}, 0x0302A8C0}); }, "SNTP", "Adres aktywnego serwera",
       "192.168.2.3"},
      {"card none", [](auto& d) { d.SetCardState(0); }, "Flash card", "Stan", "brak dysku"},
      {"card full", [](auto& d) { d.SetCardState(7); }, "Flash card", "Stan", "Dysk pełny"},
      {"card beyond", [](auto& d) { d.SetCardState(8); }, "Flash card", "Stan", "???"},
      {"ppp error", [](auto& d) { d.SetNet(Net{-1}); }, "NETINFO", "PPP", "Error"},
      {"ppp closing", [](auto& d) { d.SetNet(Net{4}); }, "NETINFO", "PPP", "Serwer zamyka modem"},
      {"ppp unknown", [](auto& d) { d.SetNet(Net{6}); }, "NETINFO", "PPP", "Nieznany status"},
      {"dhcp off", [](auto& d) { d.SetNet(Net{1, 0}); }, "NETINFO", "DHCP", "wyłączony"},
      {"dhcp no status", [](auto& d) { d.SetNet(Net{1, 0}); }, "NETINFO", "DHCP status", ""},
      {"dhcp failing", [](auto& d) { d.SetNet(Net{1, 1}); }, "NETINFO", "DHCP status", "Error"},
      {"gps off", [](auto& d) { d.SetGps({}); }, "GPS", "Załączony", "Nie"},
  };
  // One session serves all the cases: GETDEVINFO has to read the blocks anew each time, not keep
  // them from the opening.
  Open();
  for (const auto& c : cases) {
    c.Set(Ev);
    const Reply r = Exec("GETDEVINFO");
    ASSERT_EQ(r.Code, 0) << c.Name << " " << r.Err;
    EXPECT_EQ(Value(r.Out, c.Group, c.Item), c.Expected) << c.Name << "\n" << r.Out;
  }
  // DHCP in the information block stands for the address.
  std::vector<uint8_t> on{1};
  // Only the one-byte DHCP flag of the information block is set.
  Ev.WriteMemory(0, TrvkEvSimDevice::InfoAdr + 12, on.data(), 1);
  EXPECT_EQ(Value(Exec("GETDEVINFO").Out, "MAIN", "Adres IP"), "DHCP");
}

TEST_F(InfoMeasureV3, GroupsWhoseBlockCannotBeReadAreLeftOut) {
  Open();
  const struct {
    int Entry;
    const char* Group;
    bool Fails;  // the last group's block: the answer
  } cases[] = {{22, "GPS", false}, {23, "SNTP", false}, {30, "NETINFO", false}, {14, "STATUS", false},
               {12, "Flash card", true}};
  for (const auto& c : cases) {
    // A new device for each case, so that an entry unmapped for one group is present again for the
    // next.
    TrvkEvSimDevice dev;
    sim::OrxSimulator s(dev);
    dev.UnmapEntry(c.Entry);  // before OPEN reads the address table
    Open(s.ConnStr());
    std::string out;
    std::string err;
    const int32_t r = Host->Exec("GETDEVINFO", out, err);
    EXPECT_EQ(r != 0, c.Fails) << c.Group << " " << r;
    if (r != 0) continue;  // a failed command's reply carries no list to the host
    EXPECT_FALSE(HasGroup(out, c.Group)) << out;
    // The card group is read last, so finding it shows that reading went on past the block that
    // failed.
    EXPECT_TRUE(HasGroup(out, "Flash card")) << c.Group;
  }
  // A damaged information block: no MAIN group.
  Open();
  // A block that can be read but has a wrong signature drops its own group only; the command still
  // succeeds.
  Ev.SetInfoSignature(1, 0);
  const Reply r = Exec("GETDEVINFO");
  ASSERT_EQ(r.Code, 0);
  EXPECT_FALSE(HasGroup(r.Out, "MAIN"));
  EXPECT_TRUE(HasGroup(r.Out, "SOFT"));
}

TEST_F(InfoMeasureV3, MeasurementsDecodedByTheirDefinition) {
  // An IN8 card in position 1 with inputs 1 and 3, no other card; channel 2 off and
  // channel 4 a DC channel of primary limits -5 to 95.
  std::vector<uint8_t> rec = TrvkEvSimDevice::DefaultRecord(100);
  // Bit 0 of the mask is input 1, so 0x0005 stands for inputs 1 and 3.
  TrvkEvSimDevice::SetRecordCard(rec, 0, 1, 0x0005);
  TrvkEvSimDevice::SetRecordCard(rec, 1, 0, 0);
  // Channel descriptions start at 148 and take 128 bytes each: channel 2 is at 276, channel 4 at
  // 532. Byte 3 of each holds the flags, with bit 0 for on and 0x80 for DC.
  const size_t an2 = 148 + 128 * 1, an4 = 148 + 128 * 3;
  rec[an2 + 3] = 0;
  rec[an4 + 3] = 1 | 0x80;
  // The record is big-endian whatever the machine running the test: -5 is 0xC0A00000 and is stored
  // as C0 A0 00 00.
  const auto be32 = [&](size_t at, float v) {
    const uint32_t u = std::bit_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) rec[at + size_t(i)] = uint8_t(u >> (24 - 8 * i));
  };
  be32(an4 + 24, -5.f);
  be32(an4 + 28, 95.f);
  // The checksum covers the edits above, so it has to be computed after the last of them.
  TrvkEvSimDevice::SetRecordCrc(rec);
  Ev.SetRecord(rec);
  std::vector<float> values(18);
  for (size_t i = 0; i < 18; ++i) {
    // Each channel gets a value of its own, exact in a float, so a value taken from a neighbouring
    // channel cannot pass.
    values[i] = 1.5f * float(i) - 3.25f;
    Ev.SetAnalogValue(i, values[i]);
  }
  Ev.SetCardWord(0, 0x0005);
  // Position 2 holds no card, so this word must not turn up in the data; the size check below
  // would show it.
  Ev.SetCardWord(1, 0x0FF0);
  Open();
  // Before a definition nothing is sent.
  Reply data = Exec("MEASURE_GETDATA");
  ASSERT_EQ(data.Code, 0) << data.Err;
  EXPECT_EQ(data.Out, "");

  const Reply def = Exec("MEASURE_GETDEF");
  ASSERT_EQ(def.Code, 0) << def.Err;
  auto tree = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
  ASSERT_TRUE(tree->LoadFromStr(def.Out)) << def.Out;
  EXPECT_EQ(tree->FGetByteOrder(), "Motorola");
  TSettGroup* analogs = tree->FindGroup("ANALOGS");
  ASSERT_TRUE(analogs) << def.Out;
  std::vector<std::string> names;
  // The order of the names matters: the data carries the values in this order and without any
  // names.
  for (size_t i = 0; i < analogs->ChildCount(); ++i) names.push_back(analogs->FGetSettItem(i)->XName());
  const std::vector<std::string> expected = {"L1",  "L3",  "L4",  "L5",  "L6",  "L7",  "L8",  "L9",
                                             "L10", "L11", "L12", "L13", "L14", "L15", "L16"};
  EXPECT_EQ(names, expected);
  // The span is 95 - (-5) = 100.
  EXPECT_DOUBLE_EQ(analogs->FindItem("L4")->FGetFTool().FGetMaxVal(), 100.0);   // DC: the primary span
  EXPECT_DOUBLE_EQ(analogs->FindItem("L1")->FGetFTool().FGetMaxVal(), 110000.0);  // range 100 x 1100
  EXPECT_EQ(analogs->FindItem("L1")->Tool().FGetUnits(), "kV");
  TSettGroup* digits = tree->FindGroup("DIGITS");
  ASSERT_TRUE(digits);
  ASSERT_EQ(digits->ChildCount(), 1u) << def.Out;
  TSettGroup* card = digits->FindGroup("CARD1");
  ASSERT_TRUE(card);
  // K1 is the card's whole word and is hidden from view; K1W1 and K1W3 pick their bits out of it,
  // input 3 by the mask 1 << 2 = 4. Input 2 is not in the record's mask and gets no item.
  ASSERT_TRUE(card->FindItem("K1W1") && card->FindItem("K1W3") && card->FindItem("K1")) << def.Out;
  EXPECT_FALSE(card->FindItem("K1W2"));
  EXPECT_EQ(card->FindItem("K1W1")->FGetBTool().FGetBitMask(), 1);
  EXPECT_EQ(card->FindItem("K1W3")->FGetBTool().FGetBitMask(), 4);
  EXPECT_FALSE(card->FindItem("K1")->Tool().FGetIsVisible());

  data = Exec("MEASURE_GETDATA");
  ASSERT_EQ(data.Code, 0) << data.Err;
  std::string bytes;
  ASSERT_TRUE(HexStrToStream(bytes, data.Out)) << data.Out;
  // Fifteen floats for the channels that are on, then one word for the only card: 62 bytes.
  ASSERT_EQ(bytes.size(), 15u * 4 + 2);
  InitVkBuilderTypes();
  TVkbProfile profile;
  // Decoding goes by the byte order the definition announces, so a definition and data that
  // disagree fail here.
  profile.ByteOrder = StrToByteOrder(tree->FGetByteOrder());
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t k = 0; k < names.size(); ++k) {
    TValue v;
    profile.MemToValue("FLOAT", std::span<const uint8_t>(p + 4 * k, 4), v);
    // The channel comes from the name because the switched-off L2 leaves no gap in the data: L4 is
    // the third value, at bytes 8 to 11, and must equal values[3] = 1.25.
    const size_t channel = size_t(std::stoi(names[k].substr(1))) - 1;
    EXPECT_FLOAT_EQ(float(v.ToDouble()), values[channel]) << names[k];
  }
  TValue word;
  // The card's word follows the floats directly, at 15 * 4 = 60.
  profile.MemToValue("WORD", std::span<const uint8_t>(p + 60, 2), word);
  EXPECT_EQ(word.ToInt64(), 0x0005);
  // A status block that stays damaged: 203.
  Ev.SetStatusBadReads(5);
  EXPECT_EQ(Exec("MEASURE_GETDATA").Code, 203);
}

TEST_F(InfoMeasureV3, TheMasksOfTheDefinition) {
  std::vector<uint8_t> rec = TrvkEvSimDevice::DefaultRecord(100);
  TrvkEvSimDevice::SetRecordCard(rec, 0, 1, 0x0005);
  // IN15 announces fifteen inputs; the record holds fourteen.
  TrvkEvSimDevice::SetRecordCard(rec, 2, 4, 0xFFFF);
  Ev.SetRecord(rec);
  UseDriverModules();
  // The device functions are used directly on a connection here, without the host, because the
  // masks are members that no reply shows.
  TCmmDevice cmm("TrvkEV", 1, -1, Sim.ConnStr());
  ASSERT_EQ(cmm.OpenDev(), 0);
  TDeviceV3Func def(&cmm);
  ASSERT_EQ(def.OpenDevice(), 0);
  std::string s;
  // Building the definition is what fills the masks checked below.
  ASSERT_EQ(def.GetMeasureDef(s), 0);
  // One bit for each channel: all sixteen are on in the default record.
  EXPECT_EQ(def.AnalogMask, 0xFFFFu);
  EXPECT_EQ(def.CardInputMask[0], 0x0005);
  EXPECT_EQ(def.CardInputMask[1], 0x000F);  // the default IN12 card, inputs 1 to 4
  // Fourteen bits are set, 2^14 - 1 = 0x3FFF, though the record's mask was given as 0xFFFF.
  EXPECT_EQ(def.CardInputMask[2], 0x3FFF);
  // Closed in the reverse order of opening, since def works through cmm.
  def.CloseDevice();
  cmm.CloseDev();
}

}  // namespace
