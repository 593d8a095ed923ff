/*
 * Implements a tree of device settings in which groups hold groups and items, and an item keeps
 * its value as text. Checking and converting that text is left to a value tool, which is replaced
 * whenever the item's type is set. SetValue stores what the tool accepts, while FSetCurrValue
 * stores without asking, so trees filled by loading are checked afterwards by ValidValues.
 * Readers, comparisons, updates and reports walk the tree and match nodes by name. Faults met on
 * the way are marked on the main group, and a changed item also updates the count and mark of the
 * group that owns it.
 */
#include "SettingsTools.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <typeinfo>
#include <unordered_set>
#include <istream>

#include "AsciiText.h"
#include "Cp1250.h"
#include "DotNumber.h"
#include "Equations.h"
#include "Exception.h"
#include "FormatText.h"
#include "HxStrUtils.h"
#include "InputFaults.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "PaneMarkup.h"
#include "SettingsDefDekl.h"
#include "VkBuilderTypes.h"
#include "XmlLightFormat.h"

namespace corvanta {

// Indexed by TXCfgType. The words are also what ReadUserField writes into TYPE and GetSettingType
// reads back, so renaming one makes stored settings of that type unknown.
const std::string_view SettingTypeName[XCfgTypeCount] = {"?",  "BOOL",    "INT",  "FLOAT", "STR",       "SELECT",
                                                         "IP", "COM_NR",  "DATE", "TIME",  "DATE_TIME", "FILE_NAME"};

// Runs in step with ShowFormatHumanTxt: "kXX_XX" and "XX.XX k" both stand in row 9. A format added
// to one table must be added at the same place in the other.
const std::string_view ShowFormatTxt[ShowFormatCount] = {"AUTO",   "mX_XXX", "mXX_XX", "mXXX_X", "X_XXX",
                                                         "XX_XX",  "XXX_X",  "XXXX",   "kX_XXX", "kXX_XX",
                                                         "kXXX_X", "kXXXX",  "MX_XXX", "MXX_XX", "MXXX_X"};
const std::string_view ShowFormatHumanTxt[ShowFormatCount] = {
    "AUTO",    "X.XXX m", "XX.XX m", "XXX.X m", "X.XXX",   "XX.XX",   "XXX.X",  "XXXX",
    "X.XXX k", "XX.XX k", "XXX.X k", "XXXX k",  "X.XXX M", "XX.XX M", "XXX.X M"};

// Compares exactly. An unknown word is no error but gives xmUnknown, for which FSetSettType
// installs the base tool.
TXCfgType GetSettingType(std::string_view Name) {
  for (int i = 0; i < XCfgTypeCount; ++i)
    if (SettingTypeName[i] == Name) return static_cast<TXCfgType>(i);
  return xmUnknown;
}

// An unknown name falls back to automatic display instead of raising.
TShowFormat StrToDispFormat(std::string_view Name) {
  for (int i = 0; i < ShowFormatCount; ++i)
    if (ShowFormatTxt[i] == Name) return static_cast<TShowFormat>(i);
  return sfrAUTO;
}

namespace {

// Keys are tied to their callers by spelling alone, so the compiler does not notice a renamed one.
// Texts with %s must keep as many places as their callers pass arguments.
constexpr TLangText kSettingsTexts[] = {
    {"TXT001", "Brak danych dla nastawy "},
    {"TXT002", "Wartość jest mniejsza od minimum dla nastawy"},
    {"TXT003", "Wartość jest większa od maximum dla nastawy"},
    {"TXT004", "Wartość nie jest liczbą rzeczywistą dla nastawy"},
    {"TXT005", "Wartość nie jest liczbą całkowitą dla nastawy"},
    {"TXT006", "Nieprawidłowa wartość dla nastawy"},
    {"TXT007", "Maksymalna ilość znaków to"},
    {"TXT008", "Podany ciąg nie jest adresem IP dla nastawy"},
    {"TXT009", "Nie istnieje port komunikacyjny o numerze"},
    {"TXT010", "Nie znany typ danych"},
    {"TXT011", "Brak nastawy"},
    {"TXT012", "Zmiana wartości nastawy"},
    {"TXT013", "z"},
    {"TXT014", "na"},
    {"TXT015", "Urządzenie nie posiada nastawy"},
    {"TXT016", "Urządzenie nie posiada grupy nastaw"},
    {"TXT017", "Wprowadzono nastawę"},
    {"TXT018", "Nie znana nastawa"},
    {"TXT019", "Porównywany plik nie jest plikiem konfiguracji."},
    {"TXT020", "Data utworzenia raportu"},
    {"TXT021", "Data utworzenia pliku konfiguracji"},
    {"TXT022", "Data ostatniej zmiany konfiguracji"},
    {"TXT023", "Typ urządzenia"},
    {"TXT024", "ID urządzenia"},
    {"TXT025", "Język"},
    {"TXT026", "Obcięcie napisu '%s' do '%s'"},
    {"TXT027", "Niewłaściwy zapis daty/godziny"},
    {"TXT028_s", "Plik nie istnieje %s"},
    {"TXT029_s", "Urządzenie przechowuje wartość z krokiem %s, wartość między krokami dla nastawy"},
    {"TXT030_s", "Urządzenie nie przechowuje znaków %s (przechowuje: %s) dla nastawy"},
    // Words the texts above are put together with.
    {"TXT_Spacja", "spacja"},
    {"TXT_Uwaga", "uwaga"},
};

constexpr char kGroupName[] = "SettingsTools";

// Counts characters, not bytes. A text already as wide as the column stays whole: "7" in width 5
// gets four blanks, "123456" gets none.
std::string PadLeft(std::string s, size_t width) {
  const size_t n = Utf8Length(s);
  if (n < width) s.insert(0, width - n, ' ');
  return s;
}

std::string NodeXName(const TLhXMLNode* node) {
  if (auto* x = dynamic_cast<const TXObject*>(node)) return x->XName();
  return node->NodeName();
}


}  // namespace

std::string SettingsText(std::string_view Key) { return LangText(kGroupName, Key); }

// ---- TSttObject ---------------------------------------------------------------------

void TSttObject::ReadUserField() {
  // Copies the fields out to the attributes, the reverse of ExecAttrib. An empty field is passed
  // with the clearing condition true.
  TYObject::ReadUserField();
  AttribSetOrClr("DESCR", Descr.empty(), Descr);
  AttribSetOrClr("SHORTDESCR", ShortDescr.empty(), ShortDescr);
  AttribSetOrClr("SOURCE", Source.empty(), Source);
}

void TSttObject::ExecAttrib(const std::string& Name, const std::string& Value) {
  TYObject::ExecAttrib(Name, Value);
  if (Name == "DESCR") {
    Descr = Value;
  } else if (Name == "SHORTDESCR") {
    ShortDescr = Value;
  } else if (Name == "SOURCE") {
    Source = Value;
  }
}

// The early return matters: counting the same state twice would put the owner's count out of step.
// FCountedBy names the group that has already counted this node, and it is compared with Owner()
// so that a node under another owner does not alter the old group's count. A node not yet counted
// is left to UpdateChanged, which picks up its mark when it first sees it.
void TSttObject::PutChanged(bool AChanged) {
  if (FChanged == AChanged) return;
  FChanged = AChanged;
  if (FCountedBy && FCountedBy == Owner()) {
    auto* group = const_cast<TSettGroup*>(FCountedBy);
    if (AChanged) {
      ++group->FChangedChildren.Count;
    } else if (group->FChangedChildren.Count > 0) {
      --group->FChangedChildren.Count;
    }
  }
}

void TSttObject::ClearSelfVar() {
  // Goes through PutChanged rather than writing the field, so that the owner's count falls with
  // the mark.
  PutChanged(false);
  Descr.clear();
  ShortDescr.clear();
  Source.clear();
}

// Reduces the two descriptions to the chosen language. Source is left as it is.
void TSttObject::FiltrLang(const std::string& Lang) {
  TYObject::FiltrLang(Lang);
  Descr = ExtractLangStr(Lang, "", Descr);
  ShortDescr = ExtractLangStr(Lang, "", ShortDescr);
}

bool TSttObject::IsGroup(size_t i) const { return dynamic_cast<TSettGroup*>(FGetChilds(i)) != nullptr; }
bool TSttObject::IsItem(size_t i) const { return dynamic_cast<TSettItem*>(FGetChilds(i)) != nullptr; }

bool TSttObject::FGetIsVisible() const { return AttribValueDef("IS_VISIBLE", true); }

// Captions in reports and messages fall back to the name when no description is given.
std::string TSttObject::FGetDescr() const { return Descr.empty() ? XName() : Descr; }

// The mark lives on the main node of the tree, so one look there answers for all settings. If the
// main node is not a TSettGroup, nothing is recorded.
void TSttObject::SetCfgIsWrong() {
  if (auto* root = dynamic_cast<TSettGroup*>(GetMainNode())) root->FCfgIsWrong = true;
}

void TSttObject::SetCfgIsWrong(const std::string& Reason) {
  auto* root = dynamic_cast<TSettGroup*>(GetMainNode());
  if (!root) return;
  root->FCfgIsWrong = true;
  // The first reason is kept. Later faults repeat the mark but do not replace the text.
  if (root->FWrongReason.empty()) root->FWrongReason = Reason;
}

// Builds the path from this node upwards and stops at the node without an owner, so the root's
// name is left out: item Port in group Net gives "\Net\Port".
std::string TSttObject::GetKeyPath() const {
  std::string path;
  for (const TLhXMLNode* n = this; n->Owner(); n = n->Owner()) path = "\\" + NodeXName(n) + path;
  return path;
}

namespace {

bool IsNumberKind(const TValue& v) {
  const TValue::TKind k = v.Kind();
  return k == TValue::TKind::Boolean || k == TValue::TKind::Integer || k == TValue::TKind::Double;
}

// "=" of the rules: a number and a text compare as numbers (a text that is no number
// raises), other pairs as the tagged values compare.
bool RuleEqual(const TValue& a, const TValue& b) {
  if (IsNumberKind(a) != IsNumberKind(b)) return a.ToDouble() == b.ToDouble();
  return ValueCompare(a, b) == 0;
}

// For operands of 1 and 0, "*" and ";" work as "and", because the product is zero as soon as one
// side is, and "+" works as "or". Other operators yield the right operand.
void RuleOperator(char Operator, const TValue& Left, const TValue& Right, TValue& Result) {
  switch (Operator) {
    case '=': Result = TValue(RuleEqual(Left, Right)); break;
    case '*':
    case ';': Result = ValueMul(Left, Right); break;
    case '+': Result = ValueAdd(Left, Right); break;
    default: Result = Right; break;
  }
}

}  // namespace

// Evaluates a rule such as a setting's enabling condition against the current values of the tree.
// The callback turns each operand into a value: plain text stands for itself, a path for the text
// of the item it leads to. Exceptions raised on the way reach the caller.
bool TSttObject::CheckRegule(std::string_view Expr) {
  TEquations equations;
  equations.UseStdOperators = false;
  equations.SetOperators("=*;+");
  equations.OnExecOperac = RuleOperator;
  equations.OnGetSymbValue = [this](const std::string& Text, TValue& Value) {
    if (Text.empty()) {
      Value = TValue(std::string());
      return;
    }
    // The first character decides. Net\Port without a leading backslash is a constant text, not a
    // path.
    if (Text[0] != '.' && Text[0] != '\\') {
      Value = TValue(Text);
      return;
    }
    // A path relative to this node ("." and "..") or to the node's root.
    Value = TValue();
    // The cursor starts at the root, and "." is the part that moves it to this node. The path
    // .\..\Mode therefore goes to this node, then to its owner, then to the child Mode. Once a
    // step finds nothing, the cursor stays null until a "." sets it again.
    TLhXMLNode* cursor = GetRoot();
    std::vector<std::string> parts;
    StringToStrings(Text, parts, '\\');
    for (const std::string& part : parts) {
      if (part == ".") {
        cursor = this;
      } else if (part == "..") {
        if (cursor) cursor = cursor->Owner();
      } else if (cursor) {
        auto* x = dynamic_cast<TXObject*>(cursor);
        cursor = x ? x->FindXObject(part) : nullptr;
      }
    }
    // A path that leads nowhere or ends on a group leaves Value empty, and nothing is reported.
    if (auto* item = dynamic_cast<TSettItem*>(cursor)) Value = TValue(item->FGetCurrValue());
  };
  TValue result;
  equations.Evaluate(Expr, result);
  return result.ToBool();
}

// ---- TSettGroup: children ------------------------------------------------------------

TSettItem* TSettGroup::FGetSettItem(size_t i) const {
  // The index counts all children, groups included, so it is not the item's number among the
  // items. A child of the wrong kind raises instead of giving null.
  auto* item = dynamic_cast<TSettItem*>(FGetChilds(i));
  if (!item) throw Exception("Invalid class typecast: " + FGetChilds(i)->NodeName() + " is not a setting");
  return item;
}

TSettGroup* TSettGroup::FGetSettGroup(size_t i) const {
  auto* group = dynamic_cast<TSettGroup*>(FGetChilds(i));
  if (!group) throw Exception("Invalid class typecast: " + FGetChilds(i)->NodeName() + " is not a group");
  return group;
}

// Element type and name are searched together, so a group and a setting of one owner may share a
// name without hiding each other.
TSettGroup* TSettGroup::FindGroup(std::string_view Name) const {
  return dynamic_cast<TSettGroup*>(FindXObject(TSettGroup::ClassTName(), Name));
}

TSettItem* TSettGroup::FindItem(std::string_view Name) const {
  return dynamic_cast<TSettItem*>(FindXObject(TSettItem::ClassTName(), Name));
}

// For callers that do not care whether the group is new; AddGroup answers null for a name already
// taken.
TSettGroup* TSettGroup::GetOrAddGroup(std::string_view Name) {
  if (TSettGroup* group = FindGroup(Name)) return group;
  return AddGroup(Name);
}

// Null means that a group of this name exists, and the existing one is left unchanged.
TSettGroup* TSettGroup::AddGroup(std::string_view Name) {
  if (FindGroup(Name)) return nullptr;
  auto* group = ChildAdd<TSettGroup>();
  group->AttribSet("NAME", Name);
  return group;
}

TSettGroup* TSettGroup::AddGroup(std::string_view Name, std::string_view ADescr) {
  TSettGroup* group = AddGroup(Name);
  if (group && !ADescr.empty()) group->AttribSet("DESCR", ADescr);
  return group;
}

// Null for a name already taken. The builders below pass that null on, so their callers must test
// the result before using it.
TSettItem* TSettGroup::AddSetting(std::string_view Name) {
  if (FindItem(Name)) return nullptr;
  auto* item = ChildAdd<TSettItem>();
  item->AttribSet("NAME", Name);
  return item;
}

TSettItem* TSettGroup::AddSetting(std::string_view Name, TXCfgType SettType) {
  TSettItem* item = AddSetting(Name);
  // The type comes before ranges, units or lists, because it installs the matching tool, and
  // accessors such as FGetFTool raise until that has happened.
  if (item) item->FSetSettType(SettType);
  return item;
}

// ---- TSettGroup: builders ----------------------------------------------------------

namespace {

TSettItem* NewSetting(TSettGroup& group, std::string_view Name, std::string_view Descr, TXCfgType type) {
  TSettItem* item = group.AddSetting(Name, type);
  if (item && !Descr.empty()) item->AttribSet("DESCR", Descr);
  return item;
}

// Accepts null, so a builder can hand over the result of NewSetting untested. The values are
// stored without a check by the tool.
void SetValues(TSettItem* item, std::string_view Current, std::string_view Default) {
  if (!item) return;
  item->FSetCurrValue(Current);
  item->FSetDefValue(Default);
}

}  // namespace

TSettItem* TSettGroup::AddBoolSetting(std::string_view Name, std::string_view ADescr, bool Current, bool Default) {
  TSettItem* item = NewSetting(*this, Name, ADescr, xmBOOL);
  // Booleans are held as "1" and "0", two of the texts GetBoolSettingMask understands.
  SetValues(item, Current ? "1" : "0", Default ? "1" : "0");
  return item;
}

TSettItem* TSettGroup::AddIntSetting(std::string_view Name, std::string_view ADescr, int64_t Current,
                                     int64_t Default) {
  TSettItem* item = NewSetting(*this, Name, ADescr, xmINT);
  SetValues(item, std::to_string(Current), std::to_string(Default));
  return item;
}

TSettItem* TSettGroup::AddFloatSetting(std::string_view Name, std::string_view ADescr, double Current,
                                       double Default) {
  TSettItem* item = NewSetting(*this, Name, ADescr, xmFLOAT);
  SetValues(item, DotFloatToStr(Current), DotFloatToStr(Default));
  return item;
}

TSettItem* TSettGroup::AddStringSetting(std::string_view Name, std::string_view ADescr, std::string_view Current,
                                        std::string_view Default, int32_t MaxLen) {
  TSettItem* item = NewSetting(*this, Name, ADescr, xmSTR);
  SetValues(item, Current, Default);
  // FGetSTool is null for types other than xmSTR; here the type was set just before, so the test
  // on item is enough.
  if (item) item->FGetSTool()->FSetMaxStrLen(MaxLen);
  return item;
}

TSettItem* TSettGroup::AddStringSetting(std::string_view Name, std::string_view ADescr, std::span<const char> Chars,
                                        std::string_view Default) {
  // Device fields hold code page 1250.
  const auto end = std::find(Chars.begin(), Chars.end(), '\0');
  // The field need not hold a zero: when find meets none, it returns the end and the whole span
  // becomes the text.
  const std::string current = Cp1250ToUtf8(std::string_view(Chars.data(), static_cast<size_t>(end - Chars.begin())));
  // One byte is kept for the closing zero, so a field of 16 bytes allows 15 characters. The test
  // for an empty field prevents 0 - 1 from wrapping round.
  const int32_t maxLen = Chars.empty() ? 0 : static_cast<int32_t>(Chars.size() - 1);
  TSettItem* item = AddStringSetting(Name, ADescr, current, Default, maxLen);
  // A character the code page lacks would reach the device as '?'.
  if (item) item->FGetSTool()->FSetChars("CP1250");
  return item;
}

TSettItem* TSettGroup::AddSelectSetting(std::string_view Name, std::string_view ADescr, std::string_view Items,
                                        std::string_view ItemDescr, std::string_view Current,
                                        std::string_view Default) {
  // Current and Default are texts of the list, not positions in it. The overload below turns
  // indexes into texts and ends up here.
  TSettItem* item = NewSetting(*this, Name, ADescr, xmSELECT);
  if (!item) return nullptr;
  item->FGetSelTool().FSetSelectStr(Items);
  if (!ItemDescr.empty()) item->FGetSelTool().FSetSelectDescr(ItemDescr);
  SetValues(item, Current, Default);
  return item;
}

TSettItem* TSettGroup::AddSelectSetting(std::string_view Name, std::string_view ADescr, std::string_view Items,
                                        std::string_view ItemDescr, int CurrentIndex, int DefaultIndex) {
  return AddSelectSetting(Name, ADescr, Items, ItemDescr, GetSelectItemStr(Items, CurrentIndex),
                          GetSelectItemStr(Items, DefaultIndex));
}

namespace {

TSettItem* NewTypedSetting(TSettGroup& group, std::string_view TypeName, std::string_view Name,
                           std::string_view Descr, TXCfgType type) {
  // Sets a raw type but no value, so CurrValueSet stays false. UpdateFromGroup and HeldOtherwise
  // treat such an item as having nothing to apply or compare.
  TSettItem* item = NewSetting(group, Name, Descr, type);
  if (!item) return nullptr;
  item->AttribSet("SHORTDESCR", Name);
  item->Tool().FSetSttType(TypeName);
  return item;
}

}  // namespace

TSettItem* TSettGroup::AddTypedIntSetting(std::string_view TypeName, std::string_view Name, std::string_view ADescr) {
  return NewTypedSetting(*this, TypeName, Name, ADescr, xmINT);
}

TSettItem* TSettGroup::AddTypedBoolSetting(std::string_view TypeName, std::string_view Name,
                                           std::string_view ADescr) {
  return NewTypedSetting(*this, TypeName, Name, ADescr, xmBOOL);
}

TSettItem* TSettGroup::AddTypedFloatSetting(std::string_view TypeName, std::string_view Name,
                                            std::string_view ADescr, std::string_view Units, double Min, double Max,
                                            int32_t Prec, int32_t DispFrm) {
  TSettItem* item = NewTypedSetting(*this, TypeName, Name, ADescr, xmFLOAT);
  if (!item) return nullptr;
  // The reference is good only until the type is set again, since FSetSettType destroys the tool
  // and makes another.
  TFloatXCfgTool& tool = item->FGetFTool();
  tool.FSetMinVal(Min);
  tool.FSetMaxVal(Max);
  tool.FSetPrec(Prec);
  tool.FSetDispFrm(DispFrm);
  tool.FSetUnits(Units);
  return item;
}

TSettItem* TSettGroup::AddBoolSettingFromInt(std::string_view Name, std::string_view ADescr, int64_t Current,
                                             bool Default) {
  // Any non-zero number counts as true, so a flag word can be passed as it is.
  return AddBoolSetting(Name, ADescr, Current != 0, Default);
}

TSettItem* TSettGroup::AddIntSettingMinMax(std::string_view Name, std::string_view ADescr, int64_t Current,
                                           int64_t Default, int64_t Min, int64_t Max) {
  // The range is set after the values, so Current and Default are not checked against Min and Max
  // here.
  TSettItem* item = AddIntSetting(Name, ADescr, Current, Default);
  if (!item) return nullptr;
  item->FGetITool().FSetMinVal(Min);
  item->FGetITool().FSetMaxVal(Max);
  return item;
}

TSettItem* TSettGroup::AddFloatSettingMinMax(std::string_view Name, std::string_view ADescr, double Current,
                                             double Default, double Min, double Max) {
  TSettItem* item = AddFloatSetting(Name, ADescr, Current, Default);
  if (!item) return nullptr;
  item->FGetFTool().FSetMinVal(Min);
  item->FGetFTool().FSetMaxVal(Max);
  return item;
}

TSettItem* TSettGroup::AddIpSetting(std::string_view Name, std::string_view ADescr, std::string_view Current,
                                    std::string_view Default) {
  TSettItem* item = NewSetting(*this, Name, ADescr, xmIP);
  SetValues(item, Current, Default);
  return item;
}

TSettItem* TSettGroup::AddIpSettingFromInt(std::string_view Name, std::string_view ADescr, uint32_t Current,
                                           std::string_view Default) {
  // The address goes in as text, the form in which items hold all values; GetIpSettingAsInt makes
  // the way back.
  return AddIpSetting(Name, ADescr, IPToStr(Current), Default);
}

// ---- TSettGroup: typed readers ------------------------------------------------------

void TSettGroup::MissingSetting(std::string_view Name) {
  SetCfgIsWrong();
  DoMsgOut(PaneLine(TSeverity::Error, SettingsText("TXT011") + ":" + GetIdPath() + "\\" + std::string(Name),
                    TLineEnd::Open));
}

// Gives Mask for true and 0 for false, so that results can be combined into one word: masks 1 and
// 4, both switched on, give 5.
int32_t TSettGroup::GetBoolSettingMask(std::string_view Name, int32_t Mask) {
  TSettItem* item = FindItem(Name);
  if (!item) {
    MissingSetting(Name);
    return 0;
  }
  const std::string value = item->FGetCurrValue();
  // Besides "1" and "0" the words TAK and NIE are understood in any letter case. Another text,
  // such as "2", marks the tree wrong, is reported and counts as off.
  if (value == "1" || SameText(value, "TAK")) return Mask;
  if (value == "0" || SameText(value, "NIE")) return 0;
  SetCfgIsWrong();
  DoMsgOut(PaneLine(TSeverity::Error, SettingsText("TXT006") + ":" + item->GetIdPath(), TLineEnd::Open));
  return 0;
}

namespace {

// The item's checked value; a refusal marks the tree wrong and reports Err + Marker.
std::string CheckedValue(TSettItem& item, TSeverity Severity, bool& Valid) {
  std::string value;
  std::string err;
  // The tool may rewrite the text while checking it, and the result is returned even when it was
  // refused. Callers have to look at Valid or parse the text themselves.
  Valid = item.GetValidatedValue(value, err);
  if (!Valid) {
    item.SetCfgIsWrong(err);
    item.DoMsgOut(PaneLine(Severity, err, TLineEnd::Open));
  }
  return value;
}

}  // namespace

int64_t TSettGroup::GetIntSetting(std::string_view Name) {
  TSettItem* item = FindItem(Name);
  if (!item) {
    MissingSetting(Name);
    return 0;
  }
  bool valid = false;
  // A refusal does not stop the reading: a number out of range is reported and marks the tree, and
  // is still returned. Only a text that is no integer raises.
  std::string value = CheckedValue(*item, TSeverity::Warning, valid);
  int64_t n = 0;
  // Uses a temporary integer tool instead of FGetITool, so a setting of another type can be read
  // as an integer without a cast error.
  if (!TIntXCfgTool(item).StrToIntSmart(value, n))
    throw Exception(NotIntegerText(value, Name));
  return n;
}

double TSettGroup::GetFloatSetting(std::string_view Name) {
  TSettItem* item = FindItem(Name);
  if (!item) {
    MissingSetting(Name);
    return 0;
  }
  bool valid = false;
  // Handled as in GetIntSetting: a refused value is reported but still converted, and a text that
  // is no number raises.
  const std::string value = CheckedValue(*item, TSeverity::Warning, valid);
  double x = 0;
  if (!TBaseXCfgTool::StrToFloatSmart(value, x))
    throw Exception(NotNumberText(value, Name));
  return x;
}

void TSettGroup::GetStringSetting(std::string_view Name, std::string& S) {
  // Gives the stored text without asking the tool, so unlike the other readers it reports a
  // missing setting but no unsuitable value.
  S.clear();
  if (TSettItem* item = FindItem(Name))
    S = item->FGetCurrValue();
  else
    MissingSetting(Name);
}

void TSettGroup::GetStringSetting(std::string_view Name, std::span<char> Dest) {
  // Clearing the whole field first pads a shorter value with zeros and leaves nothing of the
  // earlier contents.
  std::fill(Dest.begin(), Dest.end(), '\0');
  std::string value;
  GetStringSetting(Name, value);
  // Converted before the length is limited, so Dest.size() counts bytes of the code page, not of
  // UTF-8.
  const std::string bytes = Utf8ToCp1250(value);
  std::copy_n(bytes.begin(), std::min(bytes.size(), Dest.size()), Dest.begin());
}

int TSettGroup::GetSelectSetting(std::string_view Name) {
  TSettItem* item = FindItem(Name);
  if (!item) {
    MissingSetting(Name);
    return 0;
  }
  bool valid = false;
  const std::string value = CheckedValue(*item, TSeverity::Error, valid);
  // The type is tested before FGetSelTool, which would raise for a setting that is not a
  // selection.
  if (!valid || item->FGetSettType() != xmSELECT) return 0;
  // A negative answer from GetItemNr becomes 0, so the result can serve as an index.
  return std::max(item->FGetSelTool().GetItemNr(value), 0);
}

void TSettGroup::GetIpSetting(std::string_view Name, std::string& S) {
  // Set first, so that a missing setting and a refused value both leave a complete address text.
  S = "0.0.0.0";
  TSettItem* item = FindItem(Name);
  if (!item) {
    MissingSetting(Name);
    return;
  }
  bool valid = false;
  const std::string value = CheckedValue(*item, TSeverity::Error, valid);
  if (valid) S = value;
}

uint32_t TSettGroup::GetIpSettingAsInt(std::string_view Name) {
  std::string text;
  GetIpSetting(Name, text);
  uint32_t ip = 0;
  return StrToIP(text, ip) ? ip : 0;
}

// ---- what the device holds -------------------------------------------------------------

namespace {

bool SameHeld(TSettItem& Sent, TSettItem& Held) {
  const std::string a = Sent.FGetCurrValue(), b = Held.FGetCurrValue();
  // Equal texts settle it for all types. Otherwise numbers are compared by value, so "1.50" and
  // "1.5" are the same, and if either text is no number the two count as different. Booleans are
  // compared after conversion. The type is taken from the sent item.
  if (a == b) return true;
  const TXCfgType type = Sent.FGetSettType();
  if (type == xmINT || type == xmFLOAT) {
    double x = 0, y = 0;
    return TBaseXCfgTool::StrToFloatSmart(a, x) && TBaseXCfgTool::StrToFloatSmart(b, y) && x == y;
  }
  if (type == xmBOOL) return StrXToBool(a) == StrXToBool(b);
  return false;
}

// A setting is switched off when its enabling rule gives false. Without a rule, or when the rule
// raises, it counts as on, so a faulty rule does not hide a difference.
bool SwitchedOff(TSettItem& Item) {
  const std::string rule = Item.Tool().FGetEnabRegule();
  if (rule.empty()) return false;
  try {
    return !Item.CheckRegule(rule);
  } catch (const std::exception&) {
    return false;
  }
}

// Walks both trees in step, matching by name. Caption collects the group descriptions on the way
// down, so a difference in Port below Net appears as "Net: Port". A group or setting the other
// tree lacks is passed over.
void CollectHeld(TSettGroup& Sent, TSettGroup& Held, const std::string& Caption,
                 std::vector<TSettHeldOtherwise>& Out) {
  for (size_t i = 0; i < Sent.ChildCount(); ++i) {
    TLhXMLNode* child = Sent.FGetChilds(i);
    if (auto* item = dynamic_cast<TSettItem*>(child)) {
      TSettItem* held = Held.FindItem(item->XName());
      // The null test must stay first, since SameHeld reads the held item. Settings without a
      // value or switched off are skipped, as a difference there says nothing about what was sent.
      if (!held || !item->CurrValueSet() || SwitchedOff(*item) || SameHeld(*item, *held)) continue;
      Out.push_back({Caption + item->FGetDescr(), item->FGetCurrValue(), held->FGetCurrValue()});
    } else if (auto* group = dynamic_cast<TSettGroup*>(child)) {
      if (TSettGroup* heldGroup = Held.FindGroup(group->XName()))
        CollectHeld(*group, *heldGroup, Caption + group->FGetDescr() + ": ", Out);
    }
  }
}

}  // namespace

std::vector<TSettHeldOtherwise> HeldOtherwise(TSettGroup& Sent, TSettGroup& Held) {
  std::vector<TSettHeldOtherwise> out;
  // Starts with an empty caption, so the root's own description does not appear in the results.
  CollectHeld(Sent, Held, "", out);
  return out;
}

std::string SettingCaption(const TSettItem& Item) {
  std::string caption = Item.FGetDescr();
  // The root's caption names the whole configuration, not the setting.
  for (const TLhXMLNode* n = Item.Owner(); n && n->Owner(); n = n->Owner())
    if (const auto* group = dynamic_cast<const TSettGroup*>(n)) caption = group->FGetDescr() + ": " + caption;
  return caption;
}

namespace {

// The item a path names below its first part (the root's name, which differs between
// the driver's tree and the editor's).
const TSettItem* ItemOfPath(const TSettGroup& Tree, std::string_view Path) {
  const size_t slash = Path.find('\\');
  if (slash == std::string_view::npos) return nullptr;
  // The first part is exchanged for this tree's name: Driver\Net\Port in a tree called CFG is
  // looked up as CFG\Net\Port. Without a backslash there is nothing below the root and the answer
  // is null.
  return Tree.GetSetting(Tree.XName() + std::string(Path.substr(slash)));
}

// The blank is missing on purpose, because names may hold one; PathLength treats it separately.
bool EndsPath(char C) {
  return C == ':' || C == '"' || C == '(' || C == ')' || C == ',' || C == ';' || C == '\t' || C == '\r' || C == '\n';
}

// Names may hold blanks, so a path may run over a few: the longest that names an item.
constexpr int kBlanksInPath = 8;

// The length of the path of an item of Tree that Text starts with; 0 when none.
size_t PathLength(const TSettGroup& Tree, std::string_view Text) {
  size_t found = 0;
  size_t end = 0;
  // Grows the candidate by one word per round and remembers the longest that names an item. For
  // "CFG\Net\Port number: bad" it tries CFG\Net\Port, then CFG\Net\Port number, and stops at the
  // colon. If both are items the second wins, with length 19. The limit keeps the number of
  // lookups per starting place small.
  for (int blanks = 0; blanks <= kBlanksInPath; ++blanks) {
    while (end < Text.size() && Text[end] != ' ' && !EndsPath(Text[end])) ++end;
    const std::string_view path = Text.substr(0, end);
    // Plain words without a backslash are dropped before the tree is searched, which is the usual
    // case in running text.
    if (path.find('\\') != std::string_view::npos && ItemOfPath(Tree, path)) found = end;
    if (end >= Text.size() || Text[end] != ' ') break;
    ++end;
  }
  return found;
}

}  // namespace

std::string CaptionedSettingPaths(const TSettGroup& Tree, std::string_view Text) {
  std::string out;
  size_t at = 0;
  while (at < Text.size()) {
    // Paths are tried at the start of the text and after a blank or an ending character, never in
    // the middle of a word.
    if (const size_t length = PathLength(Tree, Text.substr(at))) {
      // Cannot be null: PathLength gives a length above 0 only for a text that ItemOfPath has just
      // resolved.
      const TSettItem& item = *ItemOfPath(Tree, Text.substr(at, length));
      // Messages are often joined as text, colon and path without a blank, so one is put in when
      // the output so far ends with a colon.
      out += (out.ends_with(':') ? " " : "") + SettingCaption(item) + " (" + std::string(Text.substr(at, length)) + ")";
      at += length;
    }
    // Up to the next place a path may start.
    size_t end = at;
    while (end < Text.size() && Text[end] != ' ' && !EndsPath(Text[end])) ++end;
    // After a path at the very end of the text, at equals Text.size(). Then substr gives an empty
    // view, which is allowed for that position, and the loop ends.
    out += Text.substr(at, end - at);
    if (end < Text.size()) out += Text[end];
    at = end + 1;
  }
  return out;
}

// ---- TSettGroup: applying returned values ------------------------------------------

void TSettGroup::UpdateFromGroup(TSettGroup& Target, TSettGroup& Source) {
  const std::string missingGroup = SettingsText("TXT016") + " ";
  // Walks the source, so settings that exist only in the target keep their values. Messages leave
  // through the group on which the call began, also for nested groups.
  for (size_t i = 0; i < Source.ChildCount(); ++i) {
    TLhXMLNode* child = Source.FGetChilds(i);
    if (auto* src = dynamic_cast<TSettItem*>(child)) {
      TSettItem* dst = Target.FindItem(src->XName());
      if (!dst) {
        DoMsgOut(PaneLine(TSeverity::Normal, missingGroup + src->GetIdPath()));
        continue;
      }
      // A source item without a value has nothing to apply, which is different from one whose
      // value is empty.
      if (!src->CurrValueSet()) continue;
      const std::string path = dst->GetIdPath();
      // The target must already hold a value. One that does not is reported as a setting the
      // device lacks and is not filled.
      if (!dst->CurrValueSet()) {
        DoMsgOut(PaneLine(TSeverity::Normal, SettingsText("TXT015") + " " + path));
        continue;
      }
      const std::string newValue = src->FGetCurrValue();
      std::string oldText = dst->FGetCurrValue();
      if (oldText == newValue) continue;
      std::string newText = newValue;
      // Passwords are shown as one star per character, old and new alike. The masking changes the
      // message texts only; newValue still carries the real text.
      if (dst->IsPasswordItem()) {
        oldText.assign(Utf8Length(oldText), '*');
        newText.assign(Utf8Length(newText), '*');
      }
      // Governs the report alone: the value is set with or without it.
      if (ReportChanges)
        DoMsgOut(PaneLine(TSeverity::Normal, SettingsText("TXT012") + " " + path + " " + SettingsText("TXT013") + " " +
                                                 oldText + " " + SettingsText("TXT014") + " " + newText));
      std::string msg;
      if (!dst->SetValue(newValue, msg)) {
        // Writing the old value while answering success would lose the user's change.
        dst->SetCfgIsWrong(msg.empty() ? path : msg);
        DoMsgOut(PaneLine(TSeverity::Normal, "Błąd aktualizacji nastawy :" + path));
      }
    } else if (auto* srcGroup = dynamic_cast<TSettGroup*>(child)) {
      // Recurses on this object with the matched pair. A group missing in the target gives one
      // line, and its contents are not listed.
      if (TSettGroup* dstGroup = Target.FindGroup(srcGroup->XName()))
        UpdateFromGroup(*dstGroup, *srcGroup);
      else
        DoMsgOut(PaneLine(TSeverity::Normal, missingGroup + srcGroup->GetIdPath()));
    }
  }
}

bool TSettGroup::LoadValuesFromStr(std::string_view XmlText) {
  FCfgIsWrong = false;
  FWrongReason.clear();
  // The text is parsed into a separate tree first, so a text that cannot be read changes no value
  // here.
  auto parsed = NewNode<TSettGroup>(nullptr, TSettGroup::ClassTName(), MsgOut());
  if (!parsed->LoadFromStr(XmlText)) {
    // Marks the main node, while the next line marks this group, which may be a part of a larger
    // tree.
    SetCfgIsWrong();
    FCfgIsWrong = true;
    return false;
  }
  return LoadValuesFrom(*parsed);
}

bool TSettGroup::LoadValuesFrom(TSettGroup& Given) {
  FCfgIsWrong = false;
  FWrongReason.clear();
  UpdateFromGroup(*this, Given);
  // Refused values put their mark on the main node. When this group is not that node, its own flag
  // stays clear, so the root's flag has to be asked and its reason copied.
  auto* root = dynamic_cast<TSettGroup*>(GetMainNode());
  if (root && root != this && root->FCfgIsWrong) FWrongReason = root->FWrongReason;
  return !FCfgIsWrong && !(root && root->FCfgIsWrong);
}

// ---- TSettGroup: paths and text lists ------------------------------------------------

TSettItem* TSettGroup::GetSetting(std::string_view SettingPath) const {
  // Split at "\" only: names may hold blanks, and the lines WriteToTxt writes carry
  // upper-cased names, so the first part is compared without regard to case.
  std::vector<std::string> parts;
  StringToStrings(SettingPath, parts, '\\');
  // A path needs at least the root's name and a setting's name.
  if (parts.size() < 2 || !XmlSameText(parts.front(), XName())) return nullptr;
  const TSettGroup* group = this;
  // The parts between first and last must be groups. For CFG\Net\Port the loop takes Net, and Port
  // is then looked up as a setting, so a path to a group gives null.
  for (size_t i = 1; i + 1 < parts.size(); ++i) {
    group = group->FindGroup(parts[i]);
    if (!group) return nullptr;
  }
  return group->FindItem(parts.back());
}

void TSettGroup::WriteToTxt(TStringList& List) const {
  for (TLhXMLNode* child : ChildNodes()) {
    if (auto* group = dynamic_cast<TSettGroup*>(child)) {
      group->WriteToTxt(List);
    } else if (auto* item = dynamic_cast<TSettItem*>(child)) {
      // Writes path=value, the form UpDateFromTxtList takes apart again. Groups produce no line of
      // their own.
      List.push_back(item->GetIdPath() + "=" + item->Tool().GetDeviceValue());
    }
  }
}

bool TSettGroup::UpDateFromTxtList(const TStringList& List) {
  bool result = true;
  std::unordered_set<std::string> done;  // upper-cased: a set, as a file may give thousands
  for (std::string line : List) {
    // Lines cut at the line feed may still carry a carriage return, which would otherwise become
    // part of the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Split at the first "=", so a value may hold more of them: CFG\Url=a=b gives the value "a=b".
    // Lines without "=" or without a name are passed over in silence.
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const std::string name = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    // A name given twice counts once, with its first value.
    if (!done.insert(HXUpperCase(name)).second) continue;
    TSettItem* item = GetSetting(name);
    // An unknown name is reported but does not turn the result false; a refused value does.
    if (!item) {
      DoMsgOut(PaneLine(TSeverity::Normal, SettingsText("TXT018") + ": " + name));
      continue;
    }
    std::string msg;
    if (item->SetValue(value, msg)) {
      // An accepted value can still come with a remark from the tool, and that goes out before the
      // confirmation.
      if (!msg.empty()) DoMsgOut(PaneLine(TSeverity::Normal, msg));
      DoMsgOut(PaneLine(TSeverity::Normal, SettingsText("TXT017") + ":" + name + " = " + value));
    } else {
      DoMsgOut(PaneLine(TSeverity::Normal, msg));
      result = false;
    }
  }
  return result;
}

bool TSettGroup::UpDateItemFromTxt(const std::string& Txt, std::string& msg) {
  const size_t eq = Txt.find('=');
  if (eq == std::string::npos) {
    msg = FormatText("Zły format opisu nastawy :[%s]", {Txt});
    return false;
  }
  const std::string key = Txt.substr(0, eq);
  if (key.empty()) return false;
  TSettItem* item = GetSetting(key);
  if (!item) {
    msg = FormatText("Nie znana nastawa :[%s]", {key});
    return false;
  }
  // The tool's message arrives in msg, and on a refusal the setting keeps its earlier value.
  return item->SetValue(Txt.substr(eq + 1), msg);
}

void TSettGroup::GetDifferencesKey(const TSettGroup* Old, TTxtStream& Strm) const {
  // Ends the branch for a group the old tree lacks: the recursion passes on whatever FindGroup
  // gave, null included. Settings and groups that are new therefore produce no lines.
  if (!Old) return;
  for (TLhXMLNode* child : ChildNodes()) {
    if (auto* group = dynamic_cast<TSettGroup*>(child)) {
      group->GetDifferencesKey(Old->FindGroup(group->XName()), Strm);
    } else if (auto* item = dynamic_cast<TSettItem*>(child)) {
      const TSettItem* old = Old->FindItem(item->XName());
      if (old && old->FGetCurrValue() != item->FGetCurrValue())
        Strm.WriteLn(item->GetKeyPath() + "=" + item->Tool().GetHwdValue());
    }
  }
}

// ---- TSettGroup: times and byte order -------------------------------------------------

TDateTime TSettGroup::FGetSetInDevTime() const { return HxStrToDateTime(AttribValueDef("SET_INDEV_TIME", "")); }
// Asked separately, because the getter turns a missing attribute into an empty text and its result
// alone does not show that nothing was stored.
bool TSettGroup::SetInDevTimeExist() const { return AttribFind("SET_INDEV_TIME") != nullptr; }
bool TSettGroup::ClearSetInDevTime() { return AttribDelete("SET_INDEV_TIME"); }
void TSettGroup::SetInDevTime(TDateTime T) { AttribSet("SET_INDEV_TIME", HxDateTimeToStr(T)); }
TDateTime TSettGroup::FGetBildTime() const { return HxStrToDateTime(AttribValueDef("BILD_TIME", "")); }
void TSettGroup::FSetBildTime(TDateTime T) { AttribSet("BILD_TIME", HxDateTimeToStr(T)); }
bool TSettGroup::BildTimeExist() const { return AttribFind("BILD_TIME") != nullptr; }
std::string TSettGroup::FGetByteOrder() const { return AttribValueDef("BYTE_ORDER", ""); }
// An empty order is handed over as a request to clear, and the getter answers "" for a missing
// attribute, so both sides agree.
void TSettGroup::SetByteOrder(std::string_view S) { AttribSetOrClr("BYTE_ORDER", S.empty(), S); }

// ---- TSettGroup: comparison ---------------------------------------------------------

namespace {

// Devices keep texts in fixed fields padded with blanks: a text and its padded copy are
// the same setting.
bool SameValue(const TSettItem& A, const TSettItem& B) {
  const std::string& a = A.FGetCurrValue();
  const std::string& b = B.FGetCurrValue();
  if (a == b) return true;
  // Padding is forgiven when both sides are text settings. For other types a difference in blanks
  // is a difference.
  if (A.FGetSettType() != xmSTR || B.FGetSettType() != xmSTR) return false;
  // For a text of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the view is
  // empty and equals "". Leading blanks still count.
  const auto trimmed = [](const std::string& s) { return std::string_view(s).substr(0, s.find_last_not_of(' ') + 1); };
  return trimmed(a) == trimmed(b);
}

}  // namespace

bool TSettGroup::CompareToOutList(TSettGroup* AGroup, TDiffList* Diff) {
  // Works without a list too, for callers that need just the yes or no.
  auto add = [Diff](std::string text, TSttObject* object) {
    if (Diff) Diff->push_back({std::move(text), object});
  };
  // A group missing on the other side gives one ";MISS" line for the whole group; its children are
  // not listed one by one.
  if (!AGroup) {
    add(GetIdPath() + ";MISS", this);
    return false;
  }
  // An empty group against a filled one differs; the extra children are listed below
  // as ";MORE" lines so that the difference is never reported without a line.
  bool result = !(ChildCount() == 0 && AGroup->ChildCount() > 0);
  for (TLhXMLNode* child : ChildNodes()) {
    if (auto* group = dynamic_cast<TSettGroup*>(child)) {
      // FindGroup may give null here; the called group reports itself as missing.
      if (!group->CompareToOutList(AGroup->FindGroup(group->XName()), Diff)) result = false;
    } else if (auto* item = dynamic_cast<TSettItem*>(child)) {
      TSettItem* other = AGroup->FindItem(item->XName());
      if (!other) {
        add(item->GetIdPath() + ";MISS", item);
        result = false;
      } else if (!SameValue(*item, *other)) {
        add(FormatText("%s : [%s]<->[%s]", {item->GetIdPath(), item->FGetCurrValue(), other->FGetCurrValue()}),
            item);
        result = false;
      }
    }
  }
  // The second pass finds what only the other side has. The object is null in these lines because
  // this tree has no node for them. Groups present on both sides were already compared by the
  // recursion above.
  for (TLhXMLNode* child : AGroup->ChildNodes()) {
    if (auto* group = dynamic_cast<TSettGroup*>(child)) {
      if (!FindGroup(group->XName())) {
        add(group->GetIdPath() + ";MORE", nullptr);
        result = false;
      }
    } else if (auto* item = dynamic_cast<TSettItem*>(child)) {
      if (!FindItem(item->XName())) {
        add(item->GetIdPath() + ";MORE", nullptr);
        result = false;
      }
    }
  }
  return result;
}

bool TSettGroup::CompareTo(TLhXMLNode* Old, const TMsgOutEvent& OnLine) {
  auto* group = dynamic_cast<TSettGroup*>(Old);
  if (!group) {
    if (OnLine) OnLine(SettingsText("TXT019"));
    return false;
  }
  TDiffList lines;
  // The lines are collected first and sent afterwards, so OnLine is not called while the trees are
  // being walked.
  const bool result = CompareToOutList(group, &lines);
  if (OnLine)
    for (const TDiffLine& line : lines) OnLine(PaneLine(TSeverity::Normal, line.Text));
  return result;
}

// ---- TSettGroup: loading, saving, checking ----------------------------------------------

bool TSettGroup::LoadFromFile(const std::string& FileName) {
  const bool result = TLhXMLNode::LoadFromFile(FileName);
  // Runs whatever the result was, so the values read before a failure are checked as well.
  ValidValues();
  return result;
}

bool TSettGroup::LoadFromStream(std::istream& Stream) {
  const bool result = TLhXMLNode::LoadFromStream(Stream);
  ValidValues();
  return result;
}

void TSettGroup::SaveValidToFile(const std::string& FileName) {
  // Checked first, so that the file receives the texts as the tools left them.
  ValidValues();
  SaveToFile(FileName);
}

void TSettGroup::ValidValues() {
  for (TLhXMLNode* child : ChildNodes()) {
    if (auto* group = dynamic_cast<TSettGroup*>(child)) {
      group->ValidValues();
      continue;
    }
    auto* item = dynamic_cast<TSettItem*>(child);
    if (!item || !item->CurrValueSet()) continue;
    // Kept for comparison, because TestValue may rewrite the text it is given.
    const std::string loaded = item->FGetCurrValue();
    std::string text = loaded, msg;
    const bool accepted = item->Tool().TestValue(text, msg);
    // Stores the tool's text even after a refusal. FSetCurrValue compares it with FLoadedValue, so
    // a value the tool altered leaves the item marked as changed, and one it left alone does not.
    item->FSetCurrValue(text);
    // The base tool cannot check anything (types without a tool, DATE, TIME): its
    // refusal says nothing about the value and is not reported on every load.
    const TBaseXCfgTool& tool = item->Tool();
    // typeid on the reference gives the real class of the tool, so any derived tool counts as able
    // to check.
    const bool checkable = typeid(tool) != typeid(TBaseXCfgTool);
    if (checkable && !msg.empty() && (!accepted || text != loaded)) item->DoMsgOut(PaneLine(TSeverity::Warning, msg));
    // The tree is marked wrong when a refused value was also replaced by another text. A refused
    // value that stayed as loaded gives a warning at most.
    if (checkable && !accepted && text != loaded) item->SetCfgIsWrong();
  }
}

// ---- TSettGroup: reports ------------------------------------------------------------

void TSettGroup::WriteReport(int Depth, const TRaportOut& OnLine, std::optional<TDateTime> Now) {
  if (!OnLine) return;
  const TDateTime now = Now ? *Now : LocalNow();
  if (Depth == 0) {
    // A read time of 0 means none is known and leaves the date empty. Otherwise the first ten
    // characters are kept and the time of day is dropped.
    const std::string readDate = RdTime() != 0 ? HxDateTimeToStr(RdTime()).substr(0, 10) : std::string();
    const std::pair<const char*, std::string> header[] = {
        {"TXT020", HxDateTimeToStr(now)}, {"TXT021", readDate}, {"TXT022", ""},
        {"TXT023", DevType()},            {"TXT024", DevId()},  {"TXT025", Language()},
    };
    size_t width = 0;
    // The longest label sets the width, in characters, so that the colons stand in one column in
    // each language.
    for (const auto& [key, value] : header) width = std::max(width, Utf8Length(SettingsText(key)));
    for (const auto& [key, value] : header) OnLine(Utf8PadRight(SettingsText(key), width, '.') + ".. : " + value);
    OnLine(std::string(80, '-'));
  }
  // The limit at 0 prevents a negative depth from turning into a huge unsigned length.
  const std::string indent(2 * static_cast<size_t>(std::max(Depth, 0)), ' ');
  size_t width = 0;
  for (TLhXMLNode* child : ChildNodes())
    if (auto* item = dynamic_cast<TSettItem*>(child)) width = std::max(width, Utf8Length(item->FGetDescr()));
  // Settings come out before groups, whatever their order in the tree. With a longest description
  // of six characters, Port is filled to "Port.." and the line reads "Port.... : 5" at depth 0.
  // Each group measures its own width.
  for (TLhXMLNode* child : ChildNodes())
    if (auto* item = dynamic_cast<TSettItem*>(child))
      OnLine(Utf8PadRight(indent + item->FGetDescr(), width + indent.size(), '.') + ".. : " + item->FGetCurrValue());
  for (TLhXMLNode* child : ChildNodes()) {
    auto* group = dynamic_cast<TSettGroup*>(child);
    if (!group) continue;
    OnLine("");
    const std::string title = indent + group->FGetDescr();
    OnLine(title);
    // The title includes the indent, so the underline reaches from the left margin to the end of
    // the caption.
    OnLine(std::string(Utf8Length(title), '-'));
    group->WriteReport(Depth + 1, OnLine, now);
  }
}

uint32_t TSettGroup::GenerRaport(TStringList& SL, uint32_t BaseAdr) {
  const char* rule = "-----+----------+---------------------+----------------------------------------";
  SL.push_back(rule);
  SL.push_back("Adres| Typ      | Nazwa               | Opis");
  SL.push_back(rule);
  // The table heading stays out of the recursive part, or each nested group would repeat it. The
  // result is the first address after the last setting.
  return GenerRaportRek(SL, BaseAdr);
}

uint32_t TSettGroup::GenerRaportRek(TStringList& SL, uint32_t BaseAdr) {
  for (TLhXMLNode* child : ChildNodes()) {
    if (auto* group = dynamic_cast<TSettGroup*>(child)) {
      // The address runs through the whole tree: a group starts where the node before it ended, so
      // the order of the children fixes the addresses.
      BaseAdr = group->GenerRaportRek(SL, BaseAdr);
    } else if (auto* item = dynamic_cast<TSettItem*>(child)) {
      BaseAdr = item->GenerRaport(SL, BaseAdr);
    }
  }
  return BaseAdr;
}

bool TSettGroup::UpdateChanged() {
  TChangedCount& c = FChangedChildren;
  // Counting starts anew when the child generation differs from the one noted. While it stays the
  // same, only children beyond Seen are visited, and changes in the others arrive through
  // PutChanged. Adding many settings therefore does not rescan the earlier ones each time.
  if (!c.Valid || c.Gen != ChildGen()) c = TChangedCount{true, ChildGen(), 0, 0};
  for (const std::vector<TLhXMLNode*>& childs = ChildNodes(); c.Seen < childs.size(); ++c.Seen)
    if (auto* object = dynamic_cast<TSttObject*>(childs[c.Seen])) {
      // From now on PutChanged of this child adjusts Count itself. Its present mark has to be
      // added here, because until now it was not counted.
      object->FCountedBy = this;
      if (object->FChanged) ++c.Count;
    }
  // Through PutChanged, so the group that has counted this one adjusts its own count too.
  PutChanged(c.Count > 0);
  return FChanged;
}

// ---- TSettItem ------------------------------------------------------------------------

TSettItem::TSettItem(TLhXMLNode* AOwner, std::string_view ANodeName, TMsgOutEvent AMsgOut)
    : TSttObject(AOwner, ANodeName, std::move(AMsgOut)), FCfgTool(std::make_unique<TBaseXCfgTool>(this)) {}

TSettItem::~TSettItem() = default;

void TSettItem::ReadUserField() {
  TSttObject::ReadUserField();
  AttribSet("TYPE", SettingTypeName[FSettType]);
  // An item without a value is stored without VALUE, so after loading it can still be told from
  // one whose value is an empty text.
  AttribSetOrClr("VALUE", !FCurrValueSet, FCurrValueSet ? FCfgTool->GetHwdValue() : std::string());
  AttribSetOrClr("DEFVALUE", !FDefValueSet, FDefValueSet ? FCfgTool->GetHwdDefValue() : std::string());
}

void TSettItem::ExecAttrib(const std::string& Name, const std::string& Value) {
  TSttObject::ExecAttrib(Name, Value);
  if (Name == "TYPE") {
    // Installs the tool for the type. DEFVALUE is not handled in this method; InitSelfVar takes it
    // from the attributes.
    FSetSettType(GetSettingType(Value));
  } else if (Name == "VALUE") {
    FSetCurrValue(Value);
  }
}

namespace {

// A FLOAT text as loaded: a "." number is held in its standard text ("1.50" gives
// "1.5"); any other text stays, so that the check after loading reports it.
std::string LoadedText(const TSettItem& item, const std::string& text) {
  double x = 0;
  if (item.FGetSettType() == xmFLOAT && DotStrToFloat(text, x)) return DotFloatToStr(x);
  return text;
}

}  // namespace

void TSettItem::InitSelfVar() {
  // Also when the element was read without its attribute hooks (a plain document).
  if (const TAttribItem* type = AttribFind("TYPE")) {
    const TXCfgType t = GetSettingType(type->Value());
    // Skipped when the type is already right, since setting it again would replace the tool. The
    // type has to be known before the values, because LoadedText treats FLOAT differently.
    if (t != FSettType) FSetSettType(t);
  }
  if (const TAttribItem* value = AttribFind("VALUE")) {
    const std::string text = LoadedText(*this, std::string(value->Value()));
    FSetCurrValue(text);
    // The reference for the changed mark: FSetCurrValue compares later values with this text.
    FLoadedValue = text;
  }
  if (const TAttribItem* def = AttribFind("DEFVALUE")) FSetDefValue(LoadedText(*this, std::string(def->Value())));
}

void TSettItem::ClearSelfVar() {
  TSttObject::ClearSelfVar();
  FCurrValue.clear();
  FDefValue.clear();
  FLoadedValue.clear();
  FCurrValueSet = false;
  FDefValueSet = false;
  // Also replaces the tool, so nothing the old one held outlives the clearing.
  FSetSettType(xmUnknown);
}

void TSettItem::FiltrLang(const std::string& Lang) {
  TSttObject::FiltrLang(Lang);
  for (const char* name : {"CHILD_DESCR", "CHILD_SHORTDESCR"})
    if (const TAttribItem* a = AttribFind(name)) {
      const std::string text = ExtractLangStr(Lang, "", a->Value());
      AttribSetOrClr(name, text.empty(), text);
    }
  // The default is reduced to one language like the descriptions, while the current value is left
  // alone, as it belongs to the user or the device.
  FDefValue = ExtractLangStr(Lang, "", FDefValue);
  FCfgTool->FiltrLang(Lang);
}

// Replaces the tool and destroys the old one, so references from FGetITool and its like must not
// be kept across this call. The value texts belong to the item and survive the change. A number
// outside the table counts as unknown.
void TSettItem::FSetSettType(uint8_t ASettType) {
  if (ASettType >= XCfgTypeCount) ASettType = xmUnknown;
  FSettType = ASettType;
  switch (ASettType) {
    case xmBOOL: FCfgTool = std::make_unique<TBoolXCfgTool>(this); break;
    case xmINT: FCfgTool = std::make_unique<TIntXCfgTool>(this); break;
    case xmFLOAT: FCfgTool = std::make_unique<TFloatXCfgTool>(this); break;
    case xmSTR: FCfgTool = std::make_unique<TStrXCfgTool>(this); break;
    case xmSELECT: FCfgTool = std::make_unique<TSelectXCfgTool>(this); break;
    case xmIP: FCfgTool = std::make_unique<TIpXCfgTool>(this); break;
    case xmCOM_NR: FCfgTool = std::make_unique<TCommNrXCfgTool>(this); break;
    case xmDATE_TIME: FCfgTool = std::make_unique<TDateTimeXCfgTool>(this); break;
    case xmFILE_NAME: FCfgTool = std::make_unique<TFileNameXCfgTool>(this); break;
    // Types without a tool of their own, such as DATE and TIME, get the base tool, which
    // ValidValues recognises and does not report on.
    default: FCfgTool = std::make_unique<TBaseXCfgTool>(this); break;
  }
}

namespace {

template <class T>
T& ToolAs(TBaseXCfgTool* tool) {
  auto* t = dynamic_cast<T*>(tool);
  // Raises for a tool of another kind, so the accessors built on this never return a wrong
  // reference. FGetSTool differs: it answers null, and its callers test for that.
  if (!t) throw Exception("Invalid class typecast: the setting has another value tool");
  return *t;
}

}  // namespace

TBoolXCfgTool& TSettItem::FGetBTool() const { return ToolAs<TBoolXCfgTool>(FCfgTool.get()); }
TIntXCfgTool& TSettItem::FGetITool() const { return ToolAs<TIntXCfgTool>(FCfgTool.get()); }
TFloatXCfgTool& TSettItem::FGetFTool() const { return ToolAs<TFloatXCfgTool>(FCfgTool.get()); }
TSelectXCfgTool& TSettItem::FGetSelTool() const { return ToolAs<TSelectXCfgTool>(FCfgTool.get()); }
TFileNameXCfgTool& TSettItem::FGetFNTool() const { return ToolAs<TFileNameXCfgTool>(FCfgTool.get()); }
TStrXCfgTool* TSettItem::FGetSTool() const {
  return FSettType == xmSTR ? dynamic_cast<TStrXCfgTool*>(FCfgTool.get()) : nullptr;
}

void TSettItem::FSetCurrValue(std::string_view Text) {
  // Stores without a check; SetValue is the way that asks the tool first. Even an empty text
  // counts as a value from here on.
  FCurrValue.assign(Text);
  FCurrValueSet = true;
  SetChanged(FCurrValue != FLoadedValue);
}

void TSettItem::FSetDefValue(std::string_view Text) {
  FDefValue.assign(Text);
  FDefValueSet = true;
}

// Prefers the current value, then the default. With neither, the tree is marked wrong and the
// setting reported, and "" is returned.
std::string TSettItem::GetValue() {
  if (FCurrValueSet) return FCurrValue;
  if (FDefValueSet) return FDefValue;
  SetCfgIsWrong();
  DoMsgOut(PaneLine(TSeverity::Error, SettingsText("TXT001") + ":" + GetIdPath(), TLineEnd::Open));
  return "";
}

bool TSettItem::SetValue(const std::string& Text, std::string& Msg) {
  // Works on a copy because the tool may rewrite the text. The item receives the rewritten form,
  // and nothing at all when the tool refuses.
  std::string text = Text;
  const bool accepted = FCfgTool->TestValue(text, Msg);
  if (accepted) FSetCurrValue(text);
  return accepted;
}

bool TSettItem::GetValidatedValue(std::string& S, std::string& Err) {
  // The default is not considered here. The tool may correct S, but the item keeps its stored
  // text.
  S = FGetCurrValue();
  Err.clear();
  return FCfgTool->TestValue(S, Err);
}

bool TSettItem::IsPasswordItem() const {
  const TStrXCfgTool* tool = FGetSTool();
  return tool && tool->FGetIsPassword();
}

double TSettItem::StrToFloatDotDef(std::string_view Text, double Def) {
  // A text with INF anywhere in it, in any letter case, gives NaN, not Def. Callers have to be
  // ready for that.
  if (HXUpperCase(Text).find("INF") != std::string::npos) return std::nan("");
  const size_t b = Text.find_first_not_of(' ');
  // Nothing but blanks gives Def. Otherwise the blanks at both ends go first: in "  2.5 " the
  // first character is at 2 and the last at 4, so three characters remain.
  if (b == std::string_view::npos) return Def;
  Text = Text.substr(b, Text.find_last_not_of(' ') - b + 1);
  double x = 0;
  return DotStrToFloat(Text, x) ? x : Def;
}

int32_t TSettItem::FGetRepeatCnt() const {
  // The count comes from a file: a huge or negative one must not run away.
  return std::clamp<int32_t>(AttribValueDef("REPEAT_CNT", int32_t{1}), 0, 65536);
}

void TSettItem::SetChanged(bool AChange) {
  // The order matters: PutChanged first corrects the owner's count, and UpdateChanged then derives
  // the owner's mark from it. Groups further up get a new count, but their own mark waits for
  // their own UpdateChanged.
  PutChanged(AChange);
  if (auto* group = dynamic_cast<TSettGroup*>(Owner())) group->UpdateChanged();
}

uint32_t TSettItem::GenerRaport(TStringList& SL, uint32_t BaseAdr) {
  // Raises for a word that is not in the table, so each setting in this report needs a valid raw
  // type.
  const TSettDefType defType = GetSettingDefType(GetAttribute("STT_TYPE"));
  std::string typeColumn(SettingTypeName[FSettType]);
  if (SttBitOfVar(defType))
    typeColumn += ":" + IntToHex(static_cast<uint32_t>(AttribValueDef("BIT_MASK", int32_t{0})), 4);
  std::string tail = "  " + Descr;
  if (FSettType == xmFLOAT) {
    const double minVal = StrToFloatDot(GetAttribute("MIN"));
    const double maxVal = StrToFloatDot(GetAttribute("MAX"));
    // Two zeros stand for no limits given, so the range is left out.
    if (!(minVal == 0 && maxVal == 0)) tail += "; zakres " + FixedText(minVal, 6) + " .. " + FixedText(maxVal, 6);
    tail += "; jednostka: [" + AttribValueDef("UNITS", "") + "]";
  }
  if (!FGetIsVisible()) tail += " (nieczynne)";
  const std::string columns = " " + Utf8PadRight(typeColumn, 10, ' ') + " " + Utf8PadRight(XName(), 20, ' ');
  for (int32_t i = 0, n = FGetRepeatCnt(); i < n; ++i) {
    SL.push_back(PadLeft(std::to_string(BaseAdr), 5) + columns + tail);
    // Half the size in bytes. A float repeated three times from address 100 gives lines for 100,
    // 102 and 104 and returns 106. Bit and one-byte types add 0, so the next line shows the same
    // address.
    BaseAdr += static_cast<uint32_t>(DefSettingTypeSize[defType] / 2);
  }
  return BaseAdr;
}

// ---- start-up -------------------------------------------------------------------------

void InitSettingsTexts() { RegisterLangGroup(kGroupName, kSettingsTexts); }

// Has to run before settings trees are read from XML, since it registers the two node classes with
// the XML layer, together with the texts that SettingsText looks up.
void InitSettingsTools() {
  // The model decodes raw device values with the value engines: they are registered
  // wherever the model is.
  InitVkBuilderTypes();
  XmlRegister<TSettGroup>(raERROR);
  XmlRegister<TSettItem>(raERROR);
  InitSettingsTexts();
  RegisterModuleVersion("$Header: foundation/SettingsTools.cpp settings tree and value tools $");
}

}  // namespace corvanta
