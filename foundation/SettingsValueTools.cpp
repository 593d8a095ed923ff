// The value tools of the settings tree (declared in SettingsTools.h): one per setting
// type, reading the item's attributes each time they are asked.

#include <atomic>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <optional>

#include "AsciiText.h"
#include "Cp1250.h"
#include "DotNumber.h"
#include "Exception.h"
#include "FormatText.h"
#include "HxStrUtils.h"
#include "InputFaults.h"
#include "PaneMarkup.h"
#include "SerialPorts.h"
#include "SettingsDefDekl.h"
#include "SettingsTools.h"
#include "VkBase.h"
#include "VkBuilderTypes.h"
#include "XmlLightFormat.h"

namespace corvanta {

namespace {

// Revision year of the COMTRADE date-time texts DATE_TIME settings are kept in.
constexpr int16_t kDateTimeRevYear = 2007;

// An entry's number is its position in this split, so ITEMS and ITEMDESCR pair up by index only as
// long as both split into the same number of entries.
std::vector<std::string> SplitItems(std::string_view Items) {
  std::vector<std::string> list;
  StringToStrings(Items, list, '|');
  return list;
}

// The first Count characters of a UTF-8 text (never a cut sequence).
std::string FirstChars(std::string_view s, size_t Count) {
  // Counts lead bytes only: a UTF-8 continuation byte (10xxxxxx) fails the first test and leaves
  // the count alone. The cut falls on the lead byte of character Count + 1. With Count 2, "aąb" is
  // cut at byte 3 and gives "aą"; a text of Count characters or fewer comes back whole.
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == Count) return std::string(s.substr(0, i));
  }
  return std::string(s);
}

// Blanks around the number are accepted. Callers use value only after a true result.
bool ReadInteger(std::string_view text, int64_t& value) { return TextToInt(TrimText(text), value); }

// The raw type a setting is kept in on the device (STT_TYPE), when it has a known one.
std::optional<TSettDefType> RawType(const TSettItem& item) {
  const TAttribItem* a = item.AttribFind("STT_TYPE");
  if (!a) return std::nullopt;
  try {
    return GetSettingDefType(a->Value());
  } catch (const Exception&) {
    // A type name the lookup refuses counts as no raw type, so the value checks go on without a
    // device range instead of raising.
    return std::nullopt;
  }
}

struct TIntRange {
  int64_t Min;
  int64_t Max;
};

// What an integer field of that raw type can hold: the range of its engine, for the
// types kept as one whole number of the engine's size (not texts, dates or bits).
std::optional<TIntRange> RawIntRange(const TSettItem& item) {
  const std::optional<TSettDefType> type = RawType(item);
  if (!type) return std::nullopt;
  // Engine and size must both match, because the engine's name alone does not prove that the field
  // is one whole number of that size. A type that fits none of the pairs gets no range, and then
  // only MIN and MAX limit the value.
  const std::string_view engine = VkbTypeNameTab[*type];
  const int32_t size = DefSettingTypeSize[*type];
  if (engine == "BYTE" && size == 1) return TIntRange{0, 0xFF};
  if (engine == "WORD" && size == 2) return TIntRange{0, 0xFFFF};
  if (engine == "INT16" && size == 2) return TIntRange{INT16_MIN, INT16_MAX};
  if (engine == "DWORD" && size == 4) return TIntRange{0, 0xFFFFFFFFLL};
  if (engine == "INT32" && size == 4) return TIntRange{INT32_MIN, INT32_MAX};
  return std::nullopt;
}

struct TFloatRange {
  double Min;
  double Max;
};

// What a number field of that raw type can hold: a device float no more than single
// precision's range, a Q15 fraction no more than one in either direction.
std::optional<TFloatRange> RawFloatRange(const TSettItem& item) {
  const std::optional<TSettDefType> type = RawType(item);
  if (!type) return std::nullopt;
  // The lower bound is -FLT_MAX, as FLT_MIN is the smallest positive normal number. Values are
  // parsed as double, so 1e39 reads well but exceeds this range.
  if (*type == ppFLOAT || *type == ppDFLOAT) return TFloatRange{-FLT_MAX, FLT_MAX};
  if (*type == pp1_15) return TFloatRange{-1, 1};
  return std::nullopt;
}

// Whether a character set of a CHARS attribute holds Cp.
bool CharKept(std::string_view Chars, char32_t Cp) {
  // Control characters and DEL are refused before the code page is asked.
  if (Chars == "CP1250") return Cp >= 0x20 && Cp != 0x7F && UnicodeToCp1250(Cp) >= 0;
  const std::u32string set = Utf8CodePoints(Chars);
  for (size_t i = 0; i < set.size(); ++i) {
    // A "-" makes a range only with a character on both sides; first or last in the set it stands
    // for itself. "A-Z0-9 " is read as the range A-Z, the range 0-9 and a single blank.
    if (i + 2 < set.size() && set[i + 1] == U'-') {
      if (Cp >= set[i] && Cp <= set[i + 2]) return true;
      // Together with the loop's own step this passes the three characters of the range.
      i += 2;
    } else if (set[i] == Cp) {
      return true;
    }
  }
  return false;
}

// The set as the user reads it: a blank is named, so it is not lost at the end.
std::string CharsForUser(std::string_view Chars) {
  if (Chars == "CP1250") return "CP1250";
  std::string out;
  for (char32_t cp : Utf8CodePoints(Chars)) {
    // The separator is left out when the blank comes first. "A-Z0-9 " is shown as "A-Z0-9, "
    // followed by the language word for a blank.
    if (cp == U' ') out += (out.empty() ? "" : ", ") + SettingsText("TXT_Spacja");
    else AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace

// ---- item lists ------------------------------------------------------------------------

size_t GetSelectItemMaxLen(std::string_view Items) {
  // Stays 0 for a list without entries.
  size_t n = 0;
  for (const std::string& entry : SplitItems(Items)) n = std::max(n, Utf8Length(entry));
  return n;
}

std::string GetSelectItemStr(std::string_view Items, int N) {
  const std::vector<std::string> list = SplitItems(Items);
  // The sign is tested before the cast, since -1 as size_t would be a huge index.
  if (N < 0 || static_cast<size_t>(N) >= list.size()) return "";
  return list[static_cast<size_t>(N)];
}

int GetSelectItemNr(std::string_view Items, std::string_view Item) {
  const std::vector<std::string> list = SplitItems(Items);
  // When an entry occurs twice, the first position is the answer.
  for (size_t i = 0; i < list.size(); ++i)
    if (XmlSameText(list[i], Item)) return static_cast<int>(i);
  return -1;
}

int GetSelectItemNr(std::string_view Items, std::string_view Item, bool IgnoreCase, bool Partial,
                    bool FromAnywhere) {
  // The search narrows in stages: exact, beginning, anywhere. In "ON|ONCE", "ON" gives 0 by the
  // exact stage although "ONCE" also begins with it, "O" gives -1 because two entries begin with
  // it, and "NC" gives 1 by the last stage. An empty Item begins every entry, so with Partial it
  // fits a list of one entry.
  std::vector<std::string> list = SplitItems(Items);
  std::string item(Item);
  if (IgnoreCase) {
    item = HXUpperCase(item);
    // The entries are changed in place, so their positions still match the caller's list.
    for (std::string& entry : list) entry = HXUpperCase(entry);
  }
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == item) return static_cast<int>(i);
  if (!Partial) return -1;
  // The one entry that fits; several that fit are no answer.
  auto unique = [&](auto fits) {
    int found = -1, count = 0;
    for (size_t i = 0; i < list.size(); ++i)
      if (fits(list[i])) {
        found = static_cast<int>(i);
        ++count;
      }
    // Two kinds of failure are kept apart: -2 means none fits and the next stage may try, -1 means
    // several fit and the search ends there.
    return count == 1 ? found : (count == 0 ? -2 : -1);
  };
  const int begins = unique([&](const std::string& e) { return e.compare(0, item.size(), item) == 0; });
  // An ambiguous beginning also returns here. Falling through to the substring search could not
  // help, as the same entries contain Item too.
  if (begins != -2) return begins;
  if (!FromAnywhere) return -1;
  const int contains = unique([&](const std::string& e) { return e.find(item) != std::string::npos; });
  return contains < 0 ? -1 : contains;
}

// ---- serial ports ---------------------------------------------------------------------

void LoadRsPorts(TStringList& Coms, const TRegistryStore& Store, const std::string& DevFolder) {
  // The caller's list is replaced, not extended.
  Coms.clear();
  for (const TSerialPortName& port : SerialPortList(Store, DevFolder)) Coms.push_back(port.Com);
}

void LoadRsPorts(TStringList& Coms) { LoadRsPorts(Coms, Registry(), "/dev"); }

// The port list is read anew at each call, so a port that has come or gone since the last check is
// noticed.
bool CheckCommExist(int64_t CommNr) {
  TStringList coms;
  LoadRsPorts(coms);
  const std::string name = "COM" + std::to_string(CommNr);
  for (const std::string& com : coms)
    if (XmlSameText(com, name)) return true;
  return false;
}

// ---- TBaseXCfgTool ---------------------------------------------------------------------

bool TBaseXCfgTool::StrToFloatSmart(std::string_view Text, double& X) { return TVkbEngine::StrToFloatSmart(Text, X); }

double TBaseXCfgTool::StrToFloatSmartDef(std::string_view Text, double Def) {
  double x = 0;
  return StrToFloatSmart(Text, x) ? x : Def;
}

// The check is the virtual TestValue of the item's own tool, and NV comes back as that check
// leaves it. When the item has neither a current nor a default value, GetValue has already
// reported it and the check then runs on an empty text.
bool TBaseXCfgTool::ReadValue(std::string& NV, std::string& msg) {
  NV = GetValue();
  return TestValue(NV, msg);
}

bool TBaseXCfgTool::FGetShowDefault() const { return FOwner->AttribValueDef("SHOW_DEFAULT", true); }
bool TBaseXCfgTool::FGetIsVisible() const { return FOwner->AttribValueDef("IS_VISIBLE", true); }
std::string TBaseXCfgTool::FGetEnabRegule() const { return FOwner->AttribValueDef("ENAB_REGULE", ""); }
std::string TBaseXCfgTool::FGetVisibRegule() const { return FOwner->AttribValueDef("VISIB_REGULE", ""); }
std::string TBaseXCfgTool::FGetSettDefTypeName() const { return FOwner->AttribValueDef("STT_TYPE", ""); }
std::string TBaseXCfgTool::FGetUnits() const { return FOwner->AttribValueDef("UNITS", ""); }
bool TBaseXCfgTool::EnabReguleExist() const { return FOwner->AttribFind("ENAB_REGULE") != nullptr; }
bool TBaseXCfgTool::VisibReguleExist() const { return FOwner->AttribFind("VISIB_REGULE") != nullptr; }

// A text that is no number reads as 0 here, whereas ReadAsInt raises; a caller who must tell the
// two apart has to check the value first.
double TBaseXCfgTool::ReadAsFloat() { return StrToFloatSmartDef(FOwner->FGetCurrValue(), 0); }

int64_t TBaseXCfgTool::ReadAsInt() {
  const std::string text = FOwner->FGetCurrValue();
  int64_t value = 0;
  if (!ReadInteger(text, value)) throw Exception(NotIntegerText(text));
  return value;
}

// Boolean attributes are written only when they differ from their default.
void TBaseXCfgTool::FSetShowDefault(bool B) { FOwner->AttribSetOrClr("SHOW_DEFAULT", B, false); }
void TBaseXCfgTool::FSetIsVisible(bool B) { FOwner->AttribSetOrClr("IS_VISIBLE", B, false); }
// The second argument says when to remove the attribute: an empty rule is removed rather than
// stored empty, so EnabReguleExist then answers false. The setters below work the same way.
void TBaseXCfgTool::FSetEnabRegule(std::string_view S) { FOwner->AttribSetOrClr("ENAB_REGULE", S.empty(), S); }
void TBaseXCfgTool::FSetSttType(std::string_view S) { FOwner->AttribSetOrClr("STT_TYPE", S.empty(), S); }
void TBaseXCfgTool::FSetUnits(std::string_view S) { FOwner->AttribSetOrClr("UNITS", S.empty(), S); }

std::string TBaseXCfgTool::GetDeviceValue() { return GetValue(); }

// A tool that does not override this refuses every text and leaves NV as it was.
bool TBaseXCfgTool::TestValue(std::string& NV, std::string& msg) {
  (void)NV;
  msg = SettingsText("TXT010");
  return false;
}

bool TBaseXCfgTool::ReadAsBool() { return false; }
void TBaseXCfgTool::WriteAsBool(bool b) { FOwner->FSetCurrValue(b ? "1" : "0"); }
std::string TBaseXCfgTool::ReadAsString() { return FOwner->FGetCurrValue(); }
// Reading and writing pass the same revision year, so the text WriteAsDateTime stores is read back
// in the same layout. Change both together.
TDateTime TBaseXCfgTool::ReadAsDateTime() { return cmtrStrToDateTime(FOwner->FGetCurrValue(), kDateTimeRevYear); }
void TBaseXCfgTool::WriteAsDateTime(TDateTime x) { FOwner->FSetCurrValue(CmtrDateTimeToStr(kDateTimeRevYear, x)); }
void TBaseXCfgTool::WriteAsString(const std::string& s) { FOwner->FSetCurrValue(s); }
void TBaseXCfgTool::WriteAsFloat(double x) { FOwner->FSetCurrValue(DotFloatToStr(x)); }
void TBaseXCfgTool::WriteAsInt(int64_t n) { FOwner->FSetCurrValue(std::to_string(n)); }
std::string TBaseXCfgTool::GetHwdValue() { return GetValue(); }
std::string TBaseXCfgTool::GetHwdDefValue() { return FOwner->FGetDefValue(); }
void TBaseXCfgTool::FiltrLang(const std::string& Lang) { (void)Lang; }
std::string TBaseXCfgTool::ReadAsDisplayTxt() { return ReadAsString(); }

// Stores the text without any check and reports success. A caller who needs the limits applied has
// to run TestValue itself.
bool TBaseXCfgTool::WriteAsDisplayTxt(const std::string& Text, std::string& msg) {
  (void)msg;
  WriteAsString(Text);
  return true;
}

std::string TBaseXCfgTool::PathMsg(std::string_view Key) const {
  return SettingsText(Key) + ":" + FOwner->GetIdPath();
}

// ---- TBoolXCfgTool ---------------------------------------------------------------------

int32_t TBoolXCfgTool::FGetBitMask() const { return FOwner->AttribValueDef("BIT_MASK", int32_t{0}); }
std::string TBoolXCfgTool::FGetLowStr() const { return FOwner->AttribValueDef("LOW_STR", "NIE"); }
std::string TBoolXCfgTool::FGetHighStr() const { return FOwner->AttribValueDef("HIGH_STR", "TAK"); }
void TBoolXCfgTool::FSetBitMask(int32_t N) { FOwner->AttribSet("BIT_MASK", std::to_string(N)); }

namespace {

// One switch for all Boolean tools that share this copy of the unit. It affects TestValue only:
// ReadAsBool goes on using the full set of words.
std::atomic<bool> gShortBoolWords{false};

// The text is not trimmed, so " 1" is no Boolean word here. Value is written only when the result
// is true.
bool ShortBoolWord(std::string_view Text, bool& Value) {
  const std::string w = AsciiUpperCase(Text);
  if (w == "1" || w == "TAK" || w == "YES" || w == "-1" || w == "TRUE") return Value = true, true;
  if (w == "0" || w == "NIE" || w == "NO" || w == "FALSE") return Value = false, true;
  return false;
}

}  // namespace

void SetShortBoolWords(bool Short) { gShortBoolWords = Short; }

// An accepted word is normalised, so "tak" becomes "1". A refused one comes back as "0" together
// with false, so the result and not NV tells whether it was accepted. On success msg is left as it
// was.
bool TBoolXCfgTool::TestValue(std::string& NV, std::string& msg) {
  bool value = false;
  if (gShortBoolWords ? ShortBoolWord(NV, value) : TryStrXToBool(NV, value, false)) {
    NV = value ? "1" : "0";
    return true;
  }
  NV = "0";
  // The older revision also stores the refused value's replacement.
  if (gShortBoolWords) FOwner->FSetCurrValue(NV);
  msg = PathMsg("TXT006");
  return false;
}

bool TBoolXCfgTool::ReadAsBool() { return StrXToBool(FOwner->FGetCurrValue()); }
void TBoolXCfgTool::WriteAsBool(bool b) { FOwner->FSetCurrValue(b ? "1" : "0"); }
// Gives the normalised form, so a stored "TAK" reads as "1"; it raises where ReadAsBool does.
std::string TBoolXCfgTool::ReadAsString() { return ReadAsBool() ? "1" : "0"; }
std::string TBoolXCfgTool::ReadAsDisplayTxt() { return ReadAsBool() ? FGetHighStr() : FGetLowStr(); }

bool TBoolXCfgTool::WriteAsDisplayTxt(const std::string& Text, std::string& msg) {
  // A typed beginning of either word; the false word is tried first.
  const std::string typed = HXUpperCase(Text);
  // The typed text has to be a beginning of the word: "T" fits "TAK", "TAKI" does not, and an
  // empty text fits neither. With the words "OFF" and "ON" a typed "O" fits both and gives false,
  // by the order of the tests below.
  auto begins = [&](const std::string& word) {
    return !typed.empty() && HXUpperCase(word).compare(0, typed.size(), typed) == 0;
  };
  if (begins(FGetLowStr())) {
    WriteAsBool(false);
    return true;
  }
  if (begins(FGetHighStr())) {
    WriteAsBool(true);
    return true;
  }
  msg = FormatText("%s not a bool value, allowed values: %s,%s", {AsciiLowerCase(Text), FGetLowStr(), FGetHighStr()});
  return false;
}

// ---- min / max tools ----------------------------------------------------------------

bool TBaseMinMaxXCfgTool::MinExist() const { return FOwner->AttribFind("MIN") != nullptr; }
bool TBaseMinMaxXCfgTool::MaxExist() const { return FOwner->AttribFind("MAX") != nullptr; }

namespace {

// Strict reading for the getters: def stands in for an absent attribute only, and a malformed one
// raises with its name in the message. The value check uses the lenient IntLimit instead.
int64_t IntAttribute(const TSettItem& item, std::string_view name, std::string_view def) {
  const std::string text = item.AttribValueDef(name, def);
  int64_t value = 0;
  if (!ReadInteger(text, value)) throw Exception(NotIntegerText(text, name));
  return value;
}

// A limit that is present and reads as an integer. A malformed limit counts as absent:
// it must not turn every value of the setting into 0.
std::optional<int64_t> IntLimit(const TSettItem& item, std::string_view name) {
  const TAttribItem* a = item.AttribFind(name);
  int64_t value = 0;
  if (!a || !ReadInteger(a->Value(), value)) return std::nullopt;
  return value;
}

}  // namespace

int64_t TIntXCfgTool::FGetMinVal() const { return IntAttribute(*FOwner, "MIN", "0"); }
int64_t TIntXCfgTool::FGetMaxVal() const { return IntAttribute(*FOwner, "MAX", "100"); }
void TIntXCfgTool::FSetMinVal(int64_t N) { FOwner->AttribSet("MIN", std::to_string(N)); }
void TIntXCfgTool::FSetMaxVal(int64_t N) { FOwner->AttribSet("MAX", std::to_string(N)); }
// An absent, malformed or negative STEP gives 0, which switches the step check off.
int64_t TIntXCfgTool::FGetStep() const { return std::max<int64_t>(IntLimit(*FOwner, "STEP").value_or(0), 0); }
void TIntXCfgTool::FSetStep(int64_t N) { FOwner->AttribSetOrClr("STEP", N <= 0, std::to_string(N)); }

bool TIntXCfgTool::StrToIntSmart(std::string& NV, int64_t& A) const { return ReadInteger(NV, A); }

// The checks run in the order number, MIN and MAX, device range, step, and the last two are
// skipped once a limit has failed. With MIN 10 and MAX 100, "150" gives "100" and false: the
// corrected text is an offer, not an acceptance. An accepted text keeps its notation, so "0x10" is
// not rewritten as "16".
bool TIntXCfgTool::TestValue(std::string& NV, std::string& msg) {
  msg.clear();
  NV = std::string(TrimText(NV));
  int64_t a = 0;
  if (!StrToIntSmart(NV, a)) {
    NV = "0";
    msg = PathMsg("TXT005");
    return false;
  }
  bool result = true;
  auto clampTo = [&](int64_t limit, std::string_view key) {
    NV = std::to_string(limit);
    msg = PathMsg(key);
    result = false;
  };
  const std::optional<int64_t> minVal = IntLimit(*FOwner, "MIN");
  const std::optional<int64_t> maxVal = IntLimit(*FOwner, "MAX");
  // Both limits are compared with the number as typed, not with a text the first test has already
  // corrected.
  if (minVal && a < *minVal) clampTo(*minVal, "TXT002");
  if (maxVal && a > *maxVal) clampTo(*maxVal, "TXT003");
  // Never more than the device field holds, whatever the limits say.
  if (const std::optional<TIntRange> range = RawIntRange(*FOwner); result && range) {
    // Matters when MIN and MAX are absent or wider than the field. A two-byte WORD with MAX 70000
    // lets 66000 pass the limit above, and here it becomes 65535.
    if (a < range->Min) clampTo(range->Min, "TXT002");
    if (a > range->Max) clampTo(range->Max, "TXT003");
  }
  // Steps are counted from 0, not from MIN: with STEP 5 and MIN 3 the value 5 passes and 3 is
  // refused. NV keeps the typed number, since no neighbouring step is chosen for the user.
  if (const int64_t step = FGetStep(); result && step > 1 && a % step != 0) {
    msg = FormatText(SettingsText("TXT029_s"), {std::to_string(step)}) + ":" + FOwner->GetIdPath();
    result = false;
  }
  return result;
}

double TFloatXCfgTool::FGetMinVal() const { return TSettItem::StrToFloatDotDef(FOwner->GetAttribute("MIN"), -100); }
double TFloatXCfgTool::FGetMaxVal() const { return TSettItem::StrToFloatDotDef(FOwner->GetAttribute("MAX"), 100); }
void TFloatXCfgTool::FSetMinVal(double X) { FOwner->AttribSet("MIN", DotFloatToStr(X)); }
void TFloatXCfgTool::FSetMaxVal(double X) { FOwner->AttribSet("MAX", DotFloatToStr(X)); }
int32_t TFloatXCfgTool::FGetPrec() const { return FOwner->AttribValueDef("PREC", int32_t{0}); }
bool TFloatXCfgTool::PrecExist() const { return FOwner->AttribFind("PREC") != nullptr; }
void TFloatXCfgTool::FSetPrec(int32_t N) { FOwner->AttribSetOrClr("PREC", N == 0, N); }
std::string TFloatXCfgTool::FGetStepText() const { return FOwner->AttribValueDef("STEP", ""); }
// A negative or unreadable STEP becomes 0, which switches the step check off.
double TFloatXCfgTool::FGetStep() const { return std::max(TSettItem::StrToFloatDotDef(FGetStepText(), 0), 0.0); }
void TFloatXCfgTool::FSetStep(std::string_view S) { FOwner->AttribSetOrClr("STEP", S.empty(), S); }
TShowFormat TFloatXCfgTool::FGetDispFormat() const { return StrToDispFormat(FOwner->AttribValueDef("DISP_FRM", "AUTO")); }

void TFloatXCfgTool::FSetDispFrm(int32_t Index) {
  // Index 0 is AUTO, which FGetDispFormat also assumes for an absent attribute, so nothing needs
  // storing. An index outside the table clears the attribute too and never reaches the table.
  const bool clear = Index <= 0 || Index >= ShowFormatCount;
  FOwner->AttribSetOrClr("DISP_FRM", clear, clear ? std::string_view() : ShowFormatTxt[Index]);
}

// The value is rewritten with ".", so "1,5" goes out as "1.5". A text that is no number, an empty
// one included, goes out as 0.
std::string TFloatXCfgTool::GetDeviceValue() { return DotFloatToStr(StrToFloatSmartDef(GetValue(), 0)); }

// Works like the integer check, except that an accepted value is rewritten in the "." form. A
// number outside the limits comes back as the limit with false, while a number between two steps
// stays as typed.
bool TFloatXCfgTool::TestValue(std::string& NV, std::string& msg) {
  msg.clear();
  NV = std::string(TrimText(NV));
  double x = 0;
  if (!StrToFloatSmart(NV, x)) {
    NV = "0";
    msg = PathMsg("TXT004");
    return false;
  }
  bool result = true;
  auto clampTo = [&](double limit, std::string_view key) {
    NV = DotFloatToStr(limit);
    msg = PathMsg(key);
    result = false;
  };
  // The presence test has to come first, because FGetMinVal raises on an absent attribute.
  if (MinExist()) {
    // A limit text containing "INF" reads as NaN. Every comparison with NaN is false, so such a
    // limit lets any number pass. The same holds for MAX below.
    const double minVal = FGetMinVal();
    if (minVal > x) clampTo(minVal, "TXT002");
  }
  if (MaxExist()) {
    const double maxVal = FGetMaxVal();
    if (x > maxVal) clampTo(maxVal, "TXT003");
  }
  // Never more than the device field holds, whatever the limits say.
  if (const std::optional<TFloatRange> range = RawFloatRange(*FOwner); result && range) {
    if (x < range->Min) clampTo(range->Min, "TXT002");
    if (x > range->Max) clampTo(range->Max, "TXT003");
  }
  // Between two of the device's steps: refused, as a rounded value nobody typed
  // would be sent.
  if (const double step = FGetStep(); result && step > 0 && std::isfinite(x)) {
    // The value is measured in steps, and a legal one lies on a whole number. Binary fractions
    // miss it slightly: 0.3 / 0.1 gives 2.9999999999999996, which the tolerance accepts, whereas
    // 0.25 / 0.1 gives 2.5 and is refused. The tolerance grows with n because the rounding error
    // of the division does too.
    const double n = x / step;
    if (std::fabs(n - std::nearbyint(n)) > 1e-6 * std::max(1.0, std::fabs(n))) {
      msg = FormatText(SettingsText("TXT029_s"), {FGetStepText()}) + ":" + FOwner->GetIdPath();
      result = false;
    }
  }
  if (result) NV = DotFloatToStr(x);
  return result;
}

// An empty value stays empty, so it can be told from a real 0; GetDeviceValue makes no such
// difference. A text that is not empty but is no number still gives 0.
std::string TFloatXCfgTool::GetHwdValue() {
  const std::string value = GetValue();
  return value.empty() ? std::string() : DotFloatToStr(StrToFloatSmartDef(value, 0));
}

std::string TFloatXCfgTool::GetHwdDefValue() {
  const std::string& value = FOwner->FGetDefValue();
  return value.empty() ? std::string() : DotFloatToStr(StrToFloatSmartDef(value, 0));
}

// ---- TStrXCfgTool ---------------------------------------------------------------------

int32_t TStrXCfgTool::FGetMaxStrLen() const { return FOwner->AttribValueDef("MAX", int32_t{16}); }
bool TStrXCfgTool::FGetIsPassword() const { return FOwner->AttribValueDef("IS_PASSWORD", false); }
void TStrXCfgTool::FSetMaxStrLen(int32_t N) { FOwner->AttribSet("MAX", std::to_string(N)); }
// The attribute is either absent or true; switching the password off removes it.
void TStrXCfgTool::FSetIsPassword(bool B) { FOwner->AttribSetOrClr("IS_PASSWORD", !B, true); }
std::string TStrXCfgTool::FGetChars() const { return FOwner->AttribValueDef("CHARS", ""); }
void TStrXCfgTool::FSetChars(std::string_view S) { FOwner->AttribSetOrClr("CHARS", S.empty(), S); }

namespace {
std::atomic<bool> gDriverStrCheck{false};
}  // namespace

void SetDriverStrCheck(bool On) { gDriverStrCheck = On; }
bool DriverStrCheck() { return gDriverStrCheck; }

bool TStrXCfgTool::TestValue(std::string& NV, std::string& msg) {
  // A character the device does not keep would come back as another one.
  if (const std::string chars = FGetChars(); !chars.empty()) {
    // Collects each unwanted character once for the message. With CHARS "A-Z0-9 " the text "aB-a"
    // is refused naming "a-". NV is not corrected here, unlike in the length checks below.
    std::string dropped;
    for (char32_t cp : Utf8CodePoints(NV))
      if (!CharKept(chars, cp)) {
        std::string one;
        AppendUtf8(one, cp);
        // Searching bytes is enough, because a whole UTF-8 character never matches in the middle
        // of another one.
        if (dropped.find(one) == std::string::npos) dropped += one;
      }
    if (!dropped.empty()) {
      msg = FormatText(SettingsText("TXT030_s"), {"\"" + dropped + "\"", CharsForUser(chars)}) + ":" +
            FOwner->GetIdPath();
      return false;
    }
  }
  const int32_t maxLen = FGetMaxStrLen();
  // The maximum is raised to 0 before the cast, as a negative one would turn into a huge size and
  // let any text pass.
  if (DriverStrCheck() && Utf8Length(NV) > static_cast<size_t>(std::max(maxLen, 0))) {
    msg = FOwner->GetIdPath() + ":" + SettingsText("TXT007") + std::to_string(maxLen);
    NV = FirstChars(NV, static_cast<size_t>(std::max(maxLen, 0)));
    return false;
  }
  // With a negative MAX even an empty text is refused.
  if (maxLen < 0) {
    NV.clear();
    msg = FOwner->GetIdPath() + ":" + SettingsText("TXT007") + std::to_string(maxLen);
    return false;
  }
  // Reached with a text that is too long only while the driver check is off. With MAX 4, "ABCDEF"
  // becomes "ABCD" and is accepted with a warning in msg; under the driver check it is cut the
  // same way but refused. As msg is not cleared on success, a caller who looks for warnings has to
  // pass it in empty.
  if (Utf8Length(NV) > static_cast<size_t>(maxLen)) {
    const std::string old = NV;
    NV = FirstChars(old, static_cast<size_t>(maxLen));
    msg = SettingsText("TXT_Uwaga") + ": " + FormatText(SettingsText("TXT026"), {old, NV});
  }
  return true;
}

// ---- TSelectXCfgTool --------------------------------------------------------------------

std::string TSelectXCfgTool::FGetSelectStr() const { return FOwner->AttribValueDef("ITEMS", ""); }
std::string TSelectXCfgTool::FGetSelectDescr() const { return FOwner->AttribValueDef("ITEMDESCR", ""); }
void TSelectXCfgTool::FSetSelectStr(std::string_view S) { FOwner->AttribSet("ITEMS", S); }
void TSelectXCfgTool::FSetSelectDescr(std::string_view S) { FOwner->AttribSetOrClr("ITEMDESCR", S.empty(), S); }
std::string TSelectXCfgTool::GetItemStr(int N) const { return GetSelectItemStr(FGetSelectStr(), N); }

std::string TSelectXCfgTool::GetItemDescr() const {
  const std::string descr = FGetSelectDescr();
  return descr.empty() ? FGetSelectStr() : descr;
}

int TSelectXCfgTool::GetItemNrByText(std::string_view Text) const {
  // Any failure among the descriptions, an ambiguous text included, leads on to the search in
  // ITEMS.
  const int n = GetSelectItemNr(FGetSelectDescr(), Text, true, true, true);
  return n >= 0 ? n : GetSelectItemNr(FGetSelectStr(), Text, true, true, true);
}

int TSelectXCfgTool::GetItemNr(std::string_view ItemName) const { return GetSelectItemNr(FGetSelectStr(), ItemName); }

// A refused value returns the same 0 as the first option, so only the wrong mark on the tree tells
// them apart. After a successful check the value is an entry of ITEMS in its exact spelling, so
// the lookup below finds it.
int TSelectXCfgTool::GetItemNr() {
  std::string value, msg;
  if (!ReadValue(value, msg)) {
    FOwner->SetCfgIsWrong();
    FOwner->DoMsgOut(PaneLine(TSeverity::Error, msg, TLineEnd::Open));
    return 0;
  }
  return GetItemNr(value);
}

// The letter case of the text is ignored and the spelling of the list is put in its place: with
// ITEMS "On|Off", "ON" becomes "On". A text that is not in the list comes back empty with false.
bool TSelectXCfgTool::TestValue(std::string& NV, std::string& msg) {
  const int n = GetItemNr(NV);
  NV = n >= 0 ? GetItemStr(n) : std::string();
  if (n < 0) {
    msg = PathMsg("TXT006");
    return false;
  }
  return true;
}

void TSelectXCfgTool::FiltrLang(const std::string& Lang) {
  // Without this test an absent attribute would be processed for nothing. Only the shown texts are
  // filtered; ITEMS holds the values themselves and stays the same in every language. If nothing
  // is left after filtering, the setter removes the attribute and the display falls back to ITEMS.
  if (!FOwner->AttribFind("ITEMDESCR")) return;
  FSetSelectDescr(TXObject::ExtractLangStr(Lang, "|", FGetSelectDescr()));
}

std::string TSelectXCfgTool::ReadAsDisplayTxt() {
  // Showing a value can change the tree: a refused one is reported, marks the configuration wrong
  // and is displayed as the first option.
  const int n = GetItemNr();
  return n < 0 ? std::string() : GetSelectItemStr(GetItemDescr(), n);
}

bool TSelectXCfgTool::WriteAsDisplayTxt(const std::string& Text, std::string& msg) {
  // The position found among the shown texts picks the value: with ITEMS "0|1" and ITEMDESCR
  // "Off|On", a typed "on" is entry 1 and stores "1". ITEMS itself is searched only when there is
  // no description, unlike in GetItemNrByText.
  const int n = GetSelectItemNr(GetItemDescr(), Text, true, true, true);
  const std::string value = n >= 0 ? GetItemStr(n) : std::string();
  if (value.empty()) {  // also a description without its value
    msg = PathMsg("TXT006");
    return false;
  }
  WriteAsString(value);
  return true;
}

// ---- the other tools -----------------------------------------------------------------

bool TIpXCfgTool::TestValue(std::string& NV, std::string& msg) {
  uint32_t ip = 0;
  // Only whether the address reads matters here; the number itself is dropped.
  if (StrToIP(NV, ip)) return true;
  NV = "0.0.0.0";
  msg = PathMsg("TXT008");
  return false;
}

bool TCommNrXCfgTool::TestValue(std::string& NV, std::string& msg) {
  // A text that is no number is refused like a missing port (it used to abort the
  // check of a whole tree with a conversion error).
  int64_t n = 0;
  // The value is the bare port number: "3" passes when "COM3" is among the ports. The ports are
  // looked up only once the text has read as a number.
  if (ReadInteger(NV, n) && CheckCommExist(n)) return true;
  msg = SettingsText("TXT009") + ":" + NV;
  return false;
}

bool TDateTimeXCfgTool::TestValue(std::string& NV, std::string& msg) {
  TDateTime value = 0;
  std::string error;
  if (cmtrTryStrToDateTime(NV, value, error, kDateTimeRevYear)) {
    // The accepted text is rewritten in the standard layout, so equal times are stored as equal
    // texts. A refused text stays as typed.
    NV = CmtrDateTimeToStr(kDateTimeRevYear, value);
    return true;
  }
  msg = error + ":" + FOwner->GetIdPath();
  return false;
}

std::string TFileNameXCfgTool::FGetDefaultExt() const { return FOwner->AttribValueDef("DEFAULT_EXT", ".*"); }

bool TFileNameXCfgTool::TestValue(std::string& NV, std::string& msg) {
  std::error_code ec;
  // The form with the error code returns false where the other one would raise, so a path that
  // cannot be examined is refused like a missing file. A directory is refused too.
  if (!NV.empty() && std::filesystem::is_regular_file(NV, ec)) return true;
  msg = FormatText(SettingsText("TXT028_s"), {NV});
  return false;
}

}  // namespace corvanta
