/*
 * Turns a measurement definition into a list of views and each block of device data into their
 * texts and lamp colours. TMeasDefinition::Rebuild parses the definition, BuildTree walks it and
 * adds a view for each group and each item it can create, and AssignOffsets then gives the views
 * their places in the block in list order. ShowData copies a reply into that block, Decode reads
 * each value through the engine of its type, and the views format what they got. Views point at
 * items inside Def, so the list has to be cleared before Def is replaced.
 */
#include "MeasCpxBoxViews.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

#include "Cp1250.h"
#include "Exception.h"
#include "HxStrUtils.h"
#include "PaneMarkup.h"
#include "SettingsTools.h"
#include "XmlLightFormat.h"

namespace corvanta {

// A view's TypeIndex is a position in this table, and the number is how many bytes the view moves
// the offset on. Bit types take 0, so several of them and the item after them read from the same
// place.
const TMeasType MeasTypes[MeasTypeCount] = {
    {"ppPARENT", 0, ""},       {"ppWBOOL", 2, "WORD"},      {"ppBYTE", 1, "BYTE"},     {"ppINT", 2, "INT16"},
    {"ppWORD", 2, "WORD"},     {"ppLONG", 4, "INT32"},      {"ppDWORD", 4, "DWORD"},   {"ppBITBYTE", 0, "BYTE"},
    {"ppBITWORD", 0, "WORD"},  {"ppBITDWORD", 0, "DWORD"},  {"ppSTR", 0, "BYTE"},      {"ppFLOAT", 4, "FLOAT"},
    {"ppDFLOAT", 4, "DFLOAT"}, {"ppSELECT", 2, "INT16"},    {"ppIP", 4, "DWORD"},      {"ppPROCENT", 2, "INT16"},
    {"ppDATETIME", 12, "BYTE"}, {"pp1_15", 2, "INT16"},     {"ppHIDDEN", 1, "BYTE"},   {"ppBBOOL", 1, "BYTE"},
    {"ppBSELECT", 1, "BYTE"}};

namespace {

// A row serves values up to Limit: the value times Multiplier is written with Decimals places, and
// Digits is the room before the point. In row 2, 0.05 becomes 50.00 with the prefix m.
struct TDisplayRow {
  double Limit;
  double Multiplier;
  int Digits;
  int Decimals;
  const char* Prefix;
};
// Row 0 stands for the automatic choice and is never used to format. Rows 7 and 11 repeat the
// limit of the row before them, so the automatic search never reaches them and only a set format
// uses them.
constexpr TDisplayRow kRows[15] = {{0, 1, 0, 0, ""},
                                   {0.01, 1000, 1, 3, "m"},
                                   {0.1, 1000, 2, 2, "m"},
                                   {1, 1000, 3, 1, "m"},
                                   {10, 1, 1, 3, ""},
                                   {100, 1, 2, 2, ""},
                                   {1000, 1, 3, 1, ""},
                                   {1000, 1, 4, 0, ""},
                                   {10000, 0.001, 1, 3, "k"},
                                   {100000, 0.001, 2, 2, "k"},
                                   {1000000, 0.001, 3, 1, "k"},
                                   {1000000, 0.001, 4, 0, "k"},
                                   {10000000, 0.000001, 1, 3, "M"},
                                   {100000000, 0.000001, 2, 2, "M"},
                                   {1e48, 0.000001, 3, 1, "M"}};

// An empty entry between two separators is kept, so the entries after it hold their index: "A;;B"
// gives three items. A separator at the very end adds none.
std::vector<std::string> SplitItems(const std::string& Text) {
  std::vector<std::string> items;
  std::string part;
  std::istringstream in(Text);
  while (std::getline(in, part, ';')) items.push_back(part);
  return items;
}

}  // namespace

int MeasTypeIndex(std::string_view SttType) {
  for (int i = 0; i < MeasTypeCount; ++i)
    if (MeasTypes[i].SttType == SttType) return i;
  return -1;
}

int AutoRow(int Row, double X) {
  // A set row comes back unchecked; FormatValue does the range check.
  if (Row != 0) return Row;
  X = std::fabs(X);
  // Zero is treated as 10, which picks row 4, so it reads 0.000 without a prefix.
  if (X == 0) X = 10;
  for (int r = 1; r < 15; ++r)
    if (kRows[r].Limit >= X) return r;
  // Values beyond the last limit end here, and so does NaN, for which each comparison is false.
  return 14;
}

std::string FormatValue(int MinWidth, int Row, const std::string& Units, double Value, double Range) {
  // An automatic row is the value's own: a range chosen for the item's largest value
  // leaves a small one without digits (0.75 mS of a 100 S range read "0.00 [S]"). The
  // range chooses only for a value without digits (NaN, infinities).
  const bool automatic = Row == 0;
  Row = AutoRow(Row, std::isfinite(Value) || Range == 0 ? Value : Range);
  if (Row < 1 || Row > 14) return "???";
  const TDisplayRow& r = kRows[Row];
  int decimals = r.Decimals;
  // More width goes into decimals: 230.5 in row 6 has 3 digits and 1 decimal, so a MinWidth of 6
  // raises the decimals to 3 and gives 230.500.
  if (r.Digits + decimals < MinWidth) decimals = MinWidth - r.Digits;
  // Below the smallest prefix's first digit (under 1 mV) the decimals go on as far as
  // the row's digits reach: 0.75 mV reads 0.7500, not 0.750.
  if (automatic && std::isfinite(Value) && Value != 0) {
    // The limit ends the loop for tiny values: 1e-20 stops at 12 decimals and reads as zeros.
    constexpr int kMostDecimals = 12;
    double scaled = std::fabs(Value) * r.Multiplier;
    for (int lead = 1; lead < r.Digits; ++lead) scaled *= 10;  // the row's first digit at 1
    while (scaled < 1 && decimals < kMostDecimals) {
      scaled *= 10;
      ++decimals;
    }
  }
  std::string text;
  if (std::isnan(Value)) {
    // A device sends NaN where it has no value (a relay's Id and Y at a low Uo): the
    // fixed format writes it as a word, as it does infinities.
    text = "NAN";
  } else if (std::isinf(Value)) {
    text = Value > 0 ? "INF" : "-INF";
  } else {
    // Numbers never go through the locale.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value * r.Multiplier, std::chars_format::fixed, decimals);
    // A number too long for the buffer gives question marks and not a cut text.
    if (ec != std::errc()) return "???";
    text.assign(buf, end);
  }
  // The width leaves out the point, so the padding is modest: 5.5 in row 6 is filled from 3 to 4
  // characters.
  const size_t width = static_cast<size_t>(r.Digits + decimals);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  const std::string unit = PrefixedUnit(r.Prefix, Units);
  if (!unit.empty()) text += " [" + unit + "]";
  return text;
}

void DistributeViews(const std::vector<int>& Heights, int BoxCount, std::vector<int>& BoxOf,
                     std::vector<bool>& BoxShown) {
  // At least one box, so the division below cannot be by zero.
  BoxCount = std::max(BoxCount, 1);
  BoxOf.assign(Heights.size(), 0);
  BoxShown.assign(size_t(BoxCount), false);
  int total = 0;
  for (int h : Heights) total += h;
  // Two boxes and four views of 20 give a share of 40: the last two views fill box 1, the third
  // from the end would make 60, so it and the first go to box 0.
  const int share = total / BoxCount;
  int box = BoxCount - 1, filled = 0, k = 1;
  for (size_t i = Heights.size(); i-- > 0;) {
    const int h = Heights[i];
    // k * share is the height that the boxes opened so far should hold together, so the test runs
    // against the total and not against one box. The first box takes all that is left.
    if (box > 0 && k * share < filled + h) {
      BoxShown[size_t(box)] = true;
      --box;
      ++k;
    }
    BoxOf[i] = box;
    filled += h;
  }
  // The box being filled at the end is marked here; without views that is the last box.
  BoxShown[size_t(box)] = true;
}

// ---- views ------------------------------------------------------------------------------------

int TGraphBase::DataSize() const { return MeasTypes[TypeIndex].Size; }

void TGrapGrBase::SetShown(bool V) {
  Shown = V;
  for (TGraphBase* c : Children) c->SetShown(V);
}

// 0 is shown, 1 hidden and 2 partly shown. A child that is itself partly shown sets both flags, so
// its group is partly shown too; a group without children counts as hidden.
int TGrapGrBase::StateImage() const {
  bool any0 = false, any1 = false;
  for (const TGraphBase* c : Children) {
    const int s = c->StateImage();
    if (s != 1) any0 = true;
    if (s != 0) any1 = true;
  }
  if (Children.empty() || !any0) return 1;
  return any1 ? 2 : 0;
}

void TCationGraphBase::Refresh() {
  Caption = List.CaptionOf(*this);
  // Caption and value are both renewed before Changed, because the panel reads them when it is
  // told.
  RefreshValue();
  Changed();
}

void TDigitPanel::RefreshValue() {
  // A hidden lamp keeps its old colour until it is refreshed after being shown.
  if (!Shown) return;
  Hatched = !Valid;
  int64_t v = 0;
  // Colours are written blue, green, red, so 0x0000FF is red. With a mask of 4, a value of 6
  // lights the lamp; a value that cannot be read leaves it white.
  if (Value.IsEmpty() || !Value.TryToInt64(v)) LampColor = 0xFFFFFF;
  else LampColor = (v & BitMask) != 0 ? 0x0000FF : 0x808080;
}

namespace {
// A float engine gives "NAN" for a value the device could not measure (and infinities
// alike): the view shows that word, not "???".
bool TextToMeasFloat(const std::string& Text, double& X) {
  // Upper case and trimming let "nan" or " Inf " pass as well.
  const std::string word = HXUpperCase(CopyAndTrim(Text));
  if (word == "NAN") X = std::nan("");
  else if (word == "INF" || word == "+INF") X = HUGE_VAL;
  else if (word == "-INF") X = -HUGE_VAL;
  else return TBaseXCfgTool::StrToFloatSmart(Text, X);
  return true;
}
}  // namespace

void TAnalogPanel::RefreshValue() {
  if (!Shown) return;
  Grey = !Valid;
  double x = 0;
  // No value at all gives an empty field; the question marks are for a value that cannot be read
  // as a number.
  if (Value.IsEmpty()) Text.clear();
  else if (Value.IsText()) Text = TextToMeasFloat(Value.ToString(), x) ? FormatValue(MinWidth, Row, Units, x, Range) : "???";
  else Text = Value.TryToDouble(x) ? FormatValue(MinWidth, Row, Units, x, Range) : "???";
}

void TIntPanel::RefreshValue() {
  if (!Shown) return;
  Grey = !Valid;
  int64_t v = 0;
  Text = !Value.IsEmpty() && Value.TryToInt64(v) ? std::to_string(v) : "???";
}

void TTextPanel::RefreshValue() {
  // Unlike lamps and numbers, texts and selections are renewed even while hidden.
  Grey = !Valid;
  Text = Value.IsEmpty() ? std::string() : Value.ToString();
}

void TSelectPanel::RefreshValue() {
  Grey = !Valid;
  int64_t i = -1;
  if (!Value.IsEmpty() && Value.TryToInt64(i) && i >= 0 && i < static_cast<int64_t>(Items.size())) {
    Text = Items[size_t(i)];
    return;
  }
  Text = "??? X=" + std::to_string(static_cast<uint32_t>(i));
}

// ---- the list ---------------------------------------------------------------------------------

void TGraphList::Clear() {
  Items.clear();
  // A length of zero also tells ShowData that there is no definition to receive data.
  BlockLen = 0;
  Block.clear();
}

TGraphBase& TGraphList::Add(std::unique_ptr<TGraphBase> View) {
  Items.push_back(std::move(View));
  // The reference stays good when the vector grows, since only the pointers move; the Children
  // lists of groups rely on this.
  return *Items.back();
}

void TGraphList::AssignOffsets() {
  int offset = 0;
  for (auto& v : Items) {
    // Two words with two ppBITWORD items between them get the offsets 0, 2, 2, 2 and a block of 4
    // bytes: the bits are read from the second word.
    v->Offset = offset;
    offset += v->DataSize();
    // Group views have no Item, so there is nothing to write back for them.
    if (v->Item) {
      v->Item->AttribSet("OFFSET", std::to_string(v->Offset));
      v->Item->AttribSet("DATA_SIZE", std::to_string(v->DataSize()));
    }
  }
  BlockLen = offset;
  Block.assign(size_t(offset), 0);
}

bool TGraphList::Decode(TGraphBase& View) {
  // A view without a type of its own has nothing to read, which is no failure.
  if (View.TypeIndex <= 0 || View.TypeIndex >= MeasTypeCount) return true;
  const std::string_view engine = MeasTypes[View.TypeIndex].Engine;
  if (auto* text = dynamic_cast<TTextPanel*>(&View)) {
    // A text is its bytes up to the first zero, in code page 1250.
    const size_t size = size_t(std::max(text->DataSize(), 0));
    if (size_t(View.Offset) + size > Block.size()) return false;
    const char* p = reinterpret_cast<const char*>(Block.data()) + View.Offset;
    // strnlen stops at the field's end, so a text that fills it completely needs no closing zero.
    View.Value = TValue(Cp1250ToUtf8(std::string(p, strnlen(p, size))));
    return true;
  }
  // The engine's size counts here and not the view's, because a bit item has size 0 but still
  // reads a whole byte or word.
  const int size = Profile.FindEngine(engine).Size;
  // Only bytes inside the block: a bit item at the end has none of its own.
  if (View.Offset + size > BlockLen) return false;
  Profile.MemToValue(engine, std::span<const uint8_t>(Block.data() + View.Offset, size_t(size)), View.Value);
  return true;
}

void TGraphList::ShowData(bool Ok, const std::string* Stream) {
  // Without a stream the bytes already in the block are kept: with Ok they are decoded again,
  // without it the views are only marked as not current.
  if (Stream) {
    if (BlockLen == 0) throw Exception("Nie przydzielona pamięć na dane");
    // For a block of 20 bytes, a reply of 12 is copied but marks all views as not valid; bytes
    // beyond the 20th are ignored.
    const size_t n = std::min(Stream->size(), size_t(BlockLen));
    std::copy(Stream->begin(), Stream->begin() + std::ptrdiff_t(n), Block.begin());
    Ok = n == size_t(BlockLen);
  }
  std::string error;
  for (auto& v : Items) {
    v->Valid = Ok;
    try {
      if (Ok && !Decode(*v)) v->Valid = false;
    } catch (const std::exception& e) {
      v->Valid = false;
      // A view that fails does not stop the others: the first error is kept and thrown once all
      // views have been told their state.
      if (error.empty()) error = e.what();
    }
    v->SetValid(v->Valid);
  }
  if (!error.empty()) throw Exception(error);
}

void TGraphList::SetCaptionMode(TDisplCaptionMode Mode) {
  CaptionMode = Mode;
  for (auto& v : Items) v->Refresh();
}

std::string TGraphList::CaptionOf(const TGraphBase& View) const {
  switch (CaptionMode) {
    case dmOFF: return "F:" + std::to_string(View.Offset) + "  ";
    case dmDESCR: return View.Descr;
    case dmSHORTDESCR: return View.Name;
    // The name is put in front only when it differs from the description, so the same words do not
    // appear twice.
    case dmALL: return View.Name != View.Descr ? View.Name + ": " + View.Descr : View.Descr;
  }
  return {};
}

// ---- the definition ---------------------------------------------------------------------------

TMeasDefinition::TMeasDefinition() : Def(NewNode<TSettGroup>()), Custom(NewNode<TSettGroup>()) {
  // The spelling is a lookup key: LoadCustom and Customise use the same one, and all must agree.
  Custom->GetOrAddGroup("CustomSettinngs");
}

TMeasDefinition::~TMeasDefinition() = default;

bool TMeasDefinition::Rebuild(const std::string& Text, TGraphList& List, const TAddNode& AddNode) {
  List.Clear();
  try {
    // The text is parsed into a separate tree, so a bad definition leaves Def as it was, though
    // the list is empty by then.
    auto def = NewNode<TSettGroup>(nullptr, "GROUP", MsgOut);
    std::istringstream in(Text);
    if (!def->LoadFromStream(in)) throw Exception("XML");
    Def = std::move(def);
    // The byte order has to be set before data are decoded, since the engines read the block by
    // it.
    List.Profile.ByteOrder = StrToByteOrder(Def->FGetByteOrder());
    BuildTree(nullptr, nullptr, *Def, List, AddNode);
    // Offsets depend on all views before them, so they are assigned only after the tree is
    // complete.
    List.AssignOffsets();
    return true;
  } catch (const std::exception&) {
    Out(PaneLine(TSeverity::Normal, "Błędne dane opisujące pomiar "));
    return false;
  }
}

void TMeasDefinition::LoadCustom(const std::string& FileName) {
  auto custom = NewNode<TSettGroup>();
  try {
    // A file that cannot be read leaves the custom settings as they were, without a message.
    if (!custom->LoadFromFile(FileName)) return;
  } catch (const std::exception&) {
    return;
  }
  Custom = std::move(custom);
  Custom->GetOrAddGroup("CustomSettinngs");
}

// Groups are walked depth first, so the list and with it the offsets follow the order of the
// definition. Node and GroupView are null at the top level.
void TMeasDefinition::BuildTree(void* Node, TGrapGrBase* GroupView, TSettGroup& Group, TGraphList& List,
                                const TAddNode& AddNode) {
  for (size_t i = 0; i < Group.ChildCount(); ++i) {
    if (Group.IsGroup(i)) {
      TSettGroup& g = *Group.FGetSettGroup(i);
      auto view = std::make_unique<TGrapGrBase>(List, g.GetKeyPath());
      view->Name = g.XName();
      view->Descr = g.FGetDescr();
      auto& ref = static_cast<TGrapGrBase&>(List.Add(std::move(view)));
      if (GroupView) GroupView->Children.push_back(&ref);
      void* node = AddNode ? AddNode(Node, ref.Descr, ref) : nullptr;
      BuildTree(node, &ref, g, List, AddNode);
    } else if (Group.IsItem(i)) {
      TSettItem& item = *Group.FGetSettItem(i);
      // An item that throws is reported by name and the walk goes on with the next one.
      try {
        TGraphBase& view = CreateItemView(GroupView, item, List);
        view.Visible = item.Tool().FGetIsVisible();
        view.SetShown(view.Shown);
        // An item marked not visible gets no tree node, but it stays in the list because its bytes
        // still take their place in the block.
        if (view.Visible && AddNode) AddNode(Node, view.Descr, view);
        Customise(item, view.IdPath);
      } catch (const std::exception& e) {
        Out(std::string(e.what()) + ": ");
        Out(PaneLine(TSeverity::Normal, "Źle zdefiniowany pomiar: " + item.XName()));
      }
    }
  }
}

TGraphBase& TMeasDefinition::CreateItemView(TGrapGrBase* GroupView, TSettItem& Item, TGraphList& List) {
  const std::string stt = Item.Tool().FGetSettDefTypeName();
  const int type = MeasTypeIndex(stt);
  // This check also keeps a negative index from being used on the type table.
  if (type < 0) throw Exception("Nieznany typ pomiaru: " + stt);
  const std::string path = Item.GetKeyPath();
  std::unique_ptr<TGraphBase> view;
  switch (Item.FGetSettType()) {
    case xmBOOL: {
      auto v = std::make_unique<TDigitPanel>(List, path);
      // Whole words and bytes light the lamp when any of their bits is set; bit items use their
      // BIT_MASK, and without one the mask is 0 and no value lights the lamp.
      if (stt == "ppWBOOL") v->BitMask = 65535;
      else if (stt == "ppBITBYTE" || stt == "ppBITWORD" || stt == "ppBITDWORD")
        v->BitMask = Item.AttribFind("BIT_MASK") ? Item.FGetBTool().FGetBitMask() : 0;
      else if (stt == "ppBBOOL") v->BitMask = 255;
      else v->BitMask = 1;
      view = std::move(v);
      break;
    }
    case xmINT: {
      auto v = std::make_unique<TIntPanel>(List, path);
      v->Units = Item.Tool().FGetUnits();
      view = std::move(v);
      break;
    }
    case xmFLOAT: {
      auto v = std::make_unique<TAnalogPanel>(List, path);
      TFloatXCfgTool& tool = Item.FGetFTool();
      const double min = TSettItem::StrToFloatDotDef(Item.AttribValueDef("MIN", "-100"), -100);
      const double max = TSettItem::StrToFloatDotDef(Item.AttribValueDef("MAX", "100"), 100);
      v->Row = tool.FGetDispFormat();
      v->MinWidth = tool.PrecExist() ? tool.FGetPrec() : 0;
      v->Units = tool.FGetUnits();
      // NaN limits give no scale, so 100 is taken and the hint names the limit that is missing.
      if (std::isnan(min) || std::isnan(max)) {
        v->Range = 100;
        v->Hint = std::string(std::isnan(min) ? "Min=NAN" : "") + (std::isnan(max) ? " Max=NAN" : "");
      } else {
        // The range is the larger distance from zero: -50 to 20 gives 50.
        v->Range = std::max(std::fabs(min), std::fabs(max));
        v->Hint = "Min=" + FormatValue(v->MinWidth, v->Row, v->Units, min, v->Range) +
                  "  Max=" + FormatValue(v->MinWidth, v->Row, v->Units, max, v->Range) +
                  " Format=" + std::string(ShowFormatHumanTxt[AutoRow(v->Row, v->Range)]);
      }
      view = std::move(v);
      break;
    }
    case xmSTR: {
      auto v = std::make_unique<TTextPanel>(List, path);
      v->MaxLen = Item.FGetSTool() ? Item.FGetSTool()->FGetMaxStrLen() : 16;
      view = std::move(v);
      break;
    }
    case xmSELECT: {
      auto v = std::make_unique<TSelectPanel>(List, path);
      v->Items = SplitItems(Item.FGetSelTool().FGetSelectStr());
      view = std::move(v);
      break;
    }
    // Other setting types get a plain view, which shows no value but still takes the bytes of its
    // type.
    default: view = std::make_unique<TGraphBase>(List, path); break;
  }
  // The pointer leads into Def's tree and holds only as long as that tree does.
  view->Item = &Item;
  view->Name = Item.XName();
  view->Descr = Item.FGetDescr();
  view->TypeIndex = type;
  TGraphBase& ref = List.Add(std::move(view));
  if (GroupView) GroupView->Children.push_back(&ref);
  return ref;
}

void TMeasDefinition::Customise(TSettItem& Item, const std::string& IdPath) {
  // Only items with both limits can be customised.
  if (!Item.AttribFind("MIN") || !Item.AttribFind("MAX")) return;
  TSettGroup* group = Custom->GetOrAddGroup("CustomSettinngs");
  TSettItem* custom = group->FindItem(IdPath);
  if (!custom) {
    custom = group->AddSetting(IdPath, Item.FGetSettType());
    if (!custom) return;
    // An entry made for the first time starts from the item's present value.
    custom->FSetCurrValue(Item.FGetCurrValue());
  }
  custom->CallReadUserField();
  for (size_t i = 0; i < custom->AttribCount(); ++i) {
    const TAttribItem* a = custom->FGetAttribItem(i);
    // The item keeps its own name and type.
    if (a->AtrName() == "NAME" || a->AtrName() == "TYPE") continue;
    Item.AttribSet(a->AtrName(), a->Value());
    Item.CallExecAttrib(a->AtrName(), std::string(a->Value()));
  }
  // Without a custom format in the entry, both attributes are reset, so none that came with the
  // definition stays in force.
  if (!custom->AttribFind("UseCustomFmt")) {
    Item.AttribSet("UseCustomFmt", "0");
    Item.AttribSet("CustomFmtNr", "");
  }
}

}  // namespace corvanta
