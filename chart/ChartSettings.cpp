// The chart's view settings file: one table of the published properties drives both
// writing and reading. The file is code page 1250 text:
//   <ClientSettings><Name>value</Name>CR LF ... </ClientSettings>
#include <cmath>
#include <filesystem>

#include "AsciiText.h"
#include "ChartCore.h"
#include "ChartSettings.h"
#include "ChartTexts.h"
#include "Cp1250.h"
#include "DotNumber.h"
#include "Exception.h"
#include "InputFaults.h"
#include "ModulePath.h"
#include "SafeFile.h"
#include "XmlLightFormat.h"

namespace corvanta {

namespace {

// ---------------------------------------------------------------- value texts

bool PlainSettingsByte(unsigned char c) {
  // Bytes that go into the file as they are; SettingsTextValue escapes the rest. The characters <,
  // > and & must stay out of this list: the first two would be read as tags, and a plain & could
  // start a false escape.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '!' ||
         c == ',' || c == '-' || c == '.' || c == '/' || c == ':' || c == ';' || c == '=' || c == '[' || c == '\\' ||
         c == ']' || c == '_';
}

// Gives -1 for a character that is no hex digit; DecodeValue uses that to leave a malformed escape
// as plain text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Throws instead of falling back to a default, so a bad number stops the load in SetElementText
// with a message that names the text.
int32_t ParseInt(std::string_view text) {
  int32_t v;
  if (!TextToInt(text, v)) throw Exception(NotIntegerText(text));
  return v;
}

// The decimal separator is fixed to a dot, as SettingsNumberText writes it, so files do not depend
// on the regional settings.
double ParseNumber(std::string_view text) {
  double v;
  if (!TryTextToFloat(text, '.', v)) throw Exception(NotNumberText(text));
  return v;
}

// Letter case does not matter, but other spellings such as 1 or yes throw.
bool ParseBool(std::string_view text) {
  if (SameText(text, "True")) return true;
  if (SameText(text, "False")) return false;
  throw Exception("Invalid property value: " + std::string(text));
}

// Returns the position of the word in the list, which the caller casts straight to the enum:
// "dmCROSS" in kDrawModes gives 1. A word that is not in the list throws, so the cast never gets
// an index beyond the list.
template <size_t N>
int ParseIdent(std::string_view text, const char* const (&idents)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (SameText(text, idents[i])) return static_cast<int>(i);
  throw Exception("Invalid property value: " + std::string(text));
}

const char* BoolText(bool b) { return b ? "True" : "False"; }

// ---------------------------------------------------------------- the table

using TGet = std::string (*)(const TChartCore&, const TControlProps&);
using TSet = void (*)(TChartCore&, std::string_view);

// One property of the file. Get receives both the chart and the window's values and uses the one
// its row needs. Set has three cases: a real setter, kIgnored for a value that is decoded and
// dropped, and nullptr for a row that SetElementText passes over before decoding.
struct TSettingsRow {
  const char* Name;
  TSettingsForm Form;
  TGet Get;
  TSet Set;  // nullptr: written only
};

std::string Int(int64_t v) { return std::to_string(v); }
std::string Num(double v) { return SettingsNumberText(v); }

// The order of the words in these lists must follow the numeric values of their enums: the getters
// index the list with the enum, and ParseIdent turns the position back into it. Inserting a word
// in the middle would shift the meaning of the ones after it.
const char* const kDrawModes[] = {"dmDEFAULT", "dmCROSS", "dmSTAIRS"};
const char* const kGraphModes[] = {"gmNone", "gmMeasure", "gmHandGrab", "gmZoomIn", "gmZoomOut", "gmMoveMarker"};
const char* const kLabelKinds[] = {"lkFull", "lkShort", "lkNone"};
const char* const kMathWindowPos[] = {"mwLeft", "mwCenter", "mwRight"};
const char* const kOrientations[] = {"poFromPrinter", "poPortrait", "poLandscape"};
const char* const kTextLocations[] = {"tbOnPlot", "tbLeft", "tbRight", "tbTop", "tbBottom"};
const char* const kTimeGridKinds[] = {"tsAbsolute", "tsRelative"};

// A positive finite value or the load fails: later steps divide by these.
void SetPositive(bool (TChartCore::*setter)(double), TChartCore& c, std::string_view s) {
  // The setter reports a refused value by returning false, which is turned into an exception here.
  // ParseNumber alone would let zero or a negative number through.
  if (!(c.*setter)(ParseNumber(s))) throw Exception("Invalid property value: " + std::string(s));
}

// Properties of the window: written with the window's values, ignored on reading.
constexpr TSet kIgnored = [](TChartCore&, std::string_view) {};

// A row for a property of the window: its expression can use only w, and reading the file does not
// change it.
#define CTRL(name, form, expr) {name, TSettingsForm::form, [](const TChartCore&, [[maybe_unused]] const TControlProps& w) -> std::string { return expr; }, kIgnored}
// A row for a property of the chart: the expression uses c, and the setter is passed in. The
// lambdas capture nothing, which is what lets them convert to the plain function pointers of TGet
// and TSet.
#define PROP(name, form, expr, set) \
  {name, TSettingsForm::form, []([[maybe_unused]] const TChartCore& c, const TControlProps&) -> std::string { return expr; }, set}
// Wraps a statement that can use c for the chart and s for the decoded value text.
#define SETTER(body) [](TChartCore& c, std::string_view s) { body; }

// The order of the rows is the order in the written file. On reading, the order of the file counts
// instead, so a setter must not rely on the rows above it having been applied. A new property
// needs only a row here, as long as its form is Text whenever its value can hold free text. Bit
// sets are masked with the known options on reading, so that unknown bits from a file are dropped.
const TSettingsRow kRows[] = {
    CTRL("Align", Ident, w.Align),
    CTRL("Alignment", Ident, "taCenter"),
    PROP("AnalogBoxPercentSize", Number, Num(c.AnalogBoxPercentSize()), SETTER(c.SetAnalogBoxPercentSize(ParseNumber(s)))),
    CTRL("Anchors", Set, "3"),
    PROP("AutohidePoints", Ident, BoolText(c.AutohidePoints), SETTER(c.AutohidePoints = ParseBool(s))),
    CTRL("AutoSize", Ident, "False"),
    PROP("AxisBoxHeight", Number, Num(c.AxisBoxHeight()), SETTER(c.SetAxisBoxHeight(ParseNumber(s)))),
    PROP("AxisColor", Integer, Int(c.AxisColor()), SETTER(c.SetAxisColor(ParseInt(s)))),
    PROP("AxisHeight", Number, Num(c.AxisHeight()), SETTER(c.SetAxisHeight(ParseNumber(s)))),
    PROP("BackBitmap", Empty, "", kIgnored),
    CTRL("BevelInner", Ident, "bvNone"),
    CTRL("BevelOuter", Ident, "bvRaised"),
    CTRL("BevelWidth", Integer, "1"),
    CTRL("BiDiMode", Ident, "bdLeftToRight"),
    CTRL("BorderStyle", Ident, "bsNone"),
    CTRL("BorderWidth", Integer, "0"),
    PROP("BottomMargin", Number, Num(c.BottomMargin), SETTER(c.BottomMargin = ParseNumber(s))),
    CTRL("Caption", Text, w.Caption),
    PROP("CashingEnabled", Ident, BoolText(c.CashingEnabled), SETTER(c.CashingEnabled = ParseBool(s))),
    CTRL("Color", Integer, Int(w.Color)),
    CTRL("Constraints", Empty, ""),
    CTRL("Ctl3D", Ident, "True"),
    CTRL("Cursor", Integer, Int(w.Cursor)),
    // A number from a file never becomes a descriptor the chart writes to.
    PROP("DebugHandle", Integer, Int(static_cast<int32_t>(c.DebugHandle)), kIgnored),
    PROP("DebugOn", Ident, BoolText(c.DebugOn), kIgnored),
    PROP("DefAnalogPlotHeight", Number, Num(c.DefAnalogPlotHeight), SETTER(c.DefAnalogPlotHeight = ParseNumber(s))),
    PROP("DefaultDrawMode", Ident, kDrawModes[c.DefaultDrawMode()],
         SETTER(c.SetDefaultDrawMode(static_cast<TDrawMode>(ParseIdent(s, kDrawModes))))),
    PROP("DefDigitalPlotHeight", Number, Num(c.DefDigitalPlotHeight), SETTER(c.DefDigitalPlotHeight = ParseNumber(s))),
    PROP("DefLineFreq", Number, Num(c.DefLineFreq()), SETTER(c.SetDefLineFreq(ParseNumber(s)))),
    PROP("DisplayOptions2", Set, Int(c.DisplayOptions2()),
         SETTER(c.SetDisplayOptions2(static_cast<TChartOptions>(ParseInt(s) & kAllViewOptions)))),
    PROP("DisplayStartTime", Ident, BoolText(c.DisplayStartTime()), SETTER(c.SetDisplayStartTime(ParseBool(s)))),
    PROP("DisplayTrigTime", Ident, BoolText(c.DisplayTrigTime()), SETTER(c.SetDisplayTrigTime(ParseBool(s)))),
    CTRL("DockSite", Ident, "False"),
    CTRL("DragCursor", Integer, "-12"),
    CTRL("DragKind", Ident, "dkDrag"),
    CTRL("DragMode", Ident, "dmManual"),
    PROP("DXStep", Number, Num(c.DXStep), SETTER(c.DXStep = ParseNumber(s))),
    PROP("DYStep", Number, Num(c.DYStep), SETTER(c.DYStep = ParseNumber(s))),
    PROP("EditMode", Ident, kGraphModes[c.EditMode()],
         SETTER(c.SetEditMode(static_cast<TGraphMode>(ParseIdent(s, kGraphModes))))),
    CTRL("Enabled", Ident, BoolText(w.Enabled)),
    PROP("FaultLocExeName", Text, c.FaultLocExeName, SETTER(c.FaultLocExeName = s)),
    PROP("FitToPageHor", Ident, BoolText(c.FitToPageHor()), SETTER(c.SetFitToPageHor(ParseBool(s)))),
    PROP("flWyrownOkres", Ident, BoolText(c.flWyrownOkres), SETTER(c.flWyrownOkres = ParseBool(s))),
    CTRL("Font", Empty, ""),
    PROP("ForceBlackAndWhite", Ident, BoolText(c.ForceBlackAndWhite), SETTER(c.ForceBlackAndWhite = ParseBool(s))),
    CTRL("FullRepaint", Ident, "True"),
    CTRL("Height", Integer, Int(w.Height)),
    CTRL("HelpContext", Integer, "0"),
    CTRL("HelpKeyword", Text, ""),
    CTRL("HelpType", Ident, "htContext"),
    PROP("HighStatePenWidth", Number, Num(c.HighStatePenWidth), SETTER(c.HighStatePenWidth = ParseNumber(s))),
    CTRL("Hint", Text, w.Hint),
    PROP("HorPages", Integer, Int(c.HorPages()), SETTER(c.SetHorPages(ParseInt(s)))),
    PROP("InfoFileds", Set, Int(c.InfoFileds()), SETTER(c.SetInfoFileds(static_cast<TInfoFields>(ParseInt(s) & kAllInfoFields)))),
    PROP("KeepMeasuresVisible", Ident, BoolText(c.KeepMeasuresVisible), SETTER(c.KeepMeasuresVisible = ParseBool(s))),
    PROP("LabelKind", Ident, kLabelKinds[c.LabelKind()],
         SETTER(c.SetLabelKind(static_cast<TLabelKind>(ParseIdent(s, kLabelKinds))))),
    CTRL("Left", Integer, Int(w.Left)),
    PROP("LeftMargin", Number, Num(c.LeftMargin), SETTER(c.LeftMargin = ParseNumber(s))),
    CTRL("Locked", Ident, "False"),
    PROP("LowStatePenWidth", Number, Num(c.LowStatePenWidth), SETTER(c.LowStatePenWidth = ParseNumber(s))),
    PROP("MajorGridWidth", Number, Num(c.MajorGridWidth), SETTER(c.MajorGridWidth = ParseNumber(s))),
    PROP("Marker1MathWindowPos", Ident, kMathWindowPos[c.Marker1MathWindowPos],
         SETTER(c.Marker1MathWindowPos = static_cast<TMathWindowPos>(ParseIdent(s, kMathWindowPos)))),
    PROP("Marker2MathWindowPos", Ident, kMathWindowPos[c.Marker2MathWindowPos],
         SETTER(c.Marker2MathWindowPos = static_cast<TMathWindowPos>(ParseIdent(s, kMathWindowPos)))),
    PROP("MaxValZoom", Number, Num(c.MaxValZoom), SETTER(c.MaxValZoom = ParseNumber(s))),
    PROP("MilimetersPerDiv", Number, Num(c.MilimetersPerDiv()), SETTER(SetPositive(&TChartCore::SetMilimetersPerDiv, c, s))),
    PROP("MinorGridWidth", Number, Num(c.MinorGridWidth), SETTER(c.MinorGridWidth = ParseNumber(s))),
    PROP("MinValZoom", Number, Num(c.MinValZoom), SETTER(c.MinValZoom = ParseNumber(s))),
    CTRL("Name", Text, w.Name),
    PROP("PageOrientation", Ident, kOrientations[c.PageOrientation],
         SETTER(c.PageOrientation = static_cast<TVkPageOrientation>(ParseIdent(s, kOrientations)))),
    CTRL("ParentBackground", Ident, "True"),
    CTRL("ParentBiDiMode", Ident, "True"),
    CTRL("ParentColor", Ident, "False"),
    CTRL("ParentCtl3D", Ident, "True"),
    CTRL("ParentFont", Ident, BoolText(w.ParentFont)),
    CTRL("ParentShowHint", Ident, "True"),
    PROP("PenWidth", Number, Num(c.PenWidth), SETTER(c.PenWidth = ParseNumber(s))),
    PROP("PlotSeparatorH", Number, Num(c.PlotSeparatorH()), SETTER(c.SetPlotSeparatorH(ParseNumber(s)))),
    CTRL("PopupMenu", Empty, ""),
    PROP("PrinterTitle", Text, c.PrinterTitle(), kIgnored),
    PROP("RightMargin", Number, Num(c.RightMargin), SETTER(c.RightMargin = ParseNumber(s))),
    PROP("RollMode", Ident, BoolText(c.RollMode()), SETTER(c.SetRollMode(ParseBool(s)))),
    PROP("SecPerDiv", Number, Num(c.SecPerDiv()), SETTER(SetPositive(&TChartCore::SetSecPerDiv, c, s))),
    PROP("SeparateToolButtons", Ident, BoolText(c.SeparateToolButtons), SETTER(c.SeparateToolButtons = ParseBool(s))),
    CTRL("ShowHint", Ident, BoolText(w.ShowHint)),
    CTRL("TabOrder", Integer, Int(w.TabOrder)),
    CTRL("TabStop", Ident, BoolText(w.TabStop)),
    CTRL("Tag", Integer, "0"),
    PROP("TextBoxLocation", Ident, kTextLocations[c.TextBoxLocation()],
         SETTER(c.SetTextBoxLocation(static_cast<TTextLocation>(ParseIdent(s, kTextLocations))))),
    PROP("TextBoxRealHeight", Number, Num(c.TextBoxRealHeight()), SETTER(c.SetTextBoxRealHeight(ParseNumber(s)))),
    PROP("TextBoxRealWidth", Number, Num(c.TextBoxRealWidth()), SETTER(c.SetTextBoxRealWidth(ParseNumber(s)))),
    PROP("TextBoxVisible", Ident, BoolText(c.TextBoxVisible()), SETTER(c.SetTextBoxVisible(ParseBool(s)))),
    PROP("TimeGridKind", Ident, kTimeGridKinds[c.TimeGridKind()],
         SETTER(c.SetTimeGridKind(static_cast<TTimeGridKind>(ParseIdent(s, kTimeGridKinds))))),
    PROP("Title", Text, c.Title(), SETTER(c.SetTitle(s))),
    CTRL("Top", Integer, Int(w.Top)),
    PROP("TopMargin", Number, Num(c.TopMargin), SETTER(c.TopMargin = ParseNumber(s))),
    CTRL("UseDockManager", Ident, "True"),
    PROP("UseSampLinkTimeLimit", Ident, BoolText(c.UseSampLinkTimeLimit), SETTER(c.UseSampLinkTimeLimit = ParseBool(s))),
    CTRL("Visible", Ident, BoolText(w.Visible)),
    CTRL("Width", Integer, Int(w.Width)),
    // The visible window is the chart's own state: written, never read back.
    PROP("WindowEndTime", Number, Num(static_cast<double>(const_cast<TChartCore&>(c).WindowEndTime())), nullptr),
    PROP("WindowLengthSec", Number, Num(static_cast<double>(const_cast<TChartCore&>(c).WindowLengthSec())), nullptr),
    PROP("WindowStartTime", Number, Num(static_cast<double>(const_cast<TChartCore&>(c).WindowStartTime())), nullptr),
};

#undef CTRL
#undef PROP
#undef SETTER

// Names match without regard to letter case. The result is null for an unknown name, which
// SetElementText skips, so a file with extra properties still loads.
const TSettingsRow* FindRow(std::string_view name) {
  for (const TSettingsRow& r : kRows)
    if (SameText(r.Name, name)) return &r;
  return nullptr;
}

// ---------------------------------------------------------------- element scanning

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  // The size test comes first, so that a text shorter than the prefix is refused instead of being
  // compared in part.
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// The name of a start tag's text ("Name attr=..." gives "Name").
std::string_view TagName(std::string_view tag) {
  // Without a separator the search gives npos and substr returns the whole tag. The slash is a
  // separator so that "Name/" also gives "Name"; for an end tag the caller has to remove the
  // leading slash first.
  size_t end = tag.find_first_of(" \t\r\n/");
  return tag.substr(0, end);
}

// Finds the end tag matching an element whose content starts at `from`, counting
// nested elements of the same name. Sets contentEnd and the position after the end
// tag; without one the content runs to the end of the text.
void MatchEndTag(std::string_view text, std::string_view name, size_t from, size_t& contentEnd, size_t& after) {
  // Starts at one for the element already opened by the caller. For <A><A>x</A></A> the inner
  // start tag raises it to 2, the first end tag lowers it to 1 and the second to 0, so the content
  // is <A>x</A>.
  int depth = 1;
  size_t pos = from;
  while (true) {
    const size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) break;
    const size_t gt = text.find('>', lt);
    if (gt == std::string_view::npos) break;
    std::string_view tag = text.substr(lt + 1, gt - lt - 1);
    if (!tag.empty() && tag.front() == '/') {
      // The name is compared before the counter is lowered, so end tags of other elements do not
      // change the depth.
      if (SameText(TagName(tag.substr(1)), name) && --depth == 0) {
        contentEnd = lt;
        after = gt + 1;
        return;
      }
    } else if (SameText(TagName(tag), name) && (tag.empty() || tag.back() != '/')) {
      // Only a start tag of the same name counts. One that ends with a slash has no end tag to
      // wait for and must not raise the depth.
      ++depth;
    }
    pos = gt + 1;
  }
  // Setting both positions to the end also finishes the caller's loop, as no further tag can be
  // found from there.
  contentEnd = after = text.size();
}

// Calls f(name, content) for each element at the top level of text, in order;
// skipped: declarations, end tags without a start, empty elements.
template <class F>
void ForEachElement(std::string_view text, size_t pos, F&& f) {
  while (true) {
    const size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) return;
    const size_t gt = text.find('>', lt);
    if (gt == std::string_view::npos) return;
    std::string_view tag = text.substr(lt + 1, gt - lt - 1);
    // From here on pos is the start of the content, which is why the skipped tags below can simply
    // continue with the search.
    pos = gt + 1;
    // The empty test has to stand before the calls of front and back, which need at least one
    // character. The exclamation mark covers comments and document type declarations.
    if (StartsWithNoCase(tag, "?xml") || tag.empty() || tag.front() == '/' || tag.front() == '!' ||
        tag.back() == '/')
      continue;
    const std::string_view name = TagName(tag);
    size_t contentEnd, after;
    // The whole element is taken at once, so elements nested in it are part of its content and are
    // not reported on their own.
    MatchEndTag(text, name, pos, contentEnd, after);
    // The callback returns false to end the scan early, as SetXml does after the element it looked
    // for.
    if (!f(name, text.substr(pos, contentEnd - pos))) return;
    pos = after;
  }
}

// The content as the property's writer gets it (program text).
std::string DecodeValue(std::string_view content) {
  // The opening mark has 9 characters and the closing one 3, hence the 12. For <![CDATA[ab]]> the
  // size is 14, so 2 characters are taken from position 9: ab. This content is neither unescaped
  // nor trimmed.
  if (StartsWithNoCase(content, "<![CDATA[") && content.size() >= 12)
    return Cp1250ToUtf8(content.substr(9, content.size() - 12));
  std::string bytes;
  for (size_t i = 0; i < content.size(); ++i) {
    // Only the exact six-character form that SettingsTextValue writes is decoded: &#x, two hex
    // digits and a semicolon. Other entities, such as &amp;, stay in the value as they are
    // written.
    if (content[i] == '&' && i + 5 < content.size() && content.substr(i + 1, 2) == "#x" && content[i + 5] == ';' &&
        HexValue(content[i + 3]) >= 0 && HexValue(content[i + 4]) >= 0) {
      // The escape stands for one byte of the code page, not for a Unicode character: &#xB9; gives
      // 11 * 16 + 9 = 185.
      bytes.push_back(static_cast<char>(HexValue(content[i + 3]) * 16 + HexValue(content[i + 4])));
      // Skips five characters; the loop's own step takes the sixth.
      i += 5;
    } else {
      bytes.push_back(content[i]);
    }
  }
  // Trims blanks and control characters at both ends. It works on the decoded bytes, so a line
  // break written as an escape at either end goes too.
  size_t b = 0, e = bytes.size();
  while (b < e && static_cast<unsigned char>(bytes[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(bytes[e - 1]) <= ' ') --e;
  // Conversion comes last because the escapes give code page bytes; text that was already UTF-8
  // would be mixed with them.
  return Cp1250ToUtf8(std::string_view(bytes).substr(b, e - b));
}

}  // namespace

// ---------------------------------------------------------------- public helpers

std::string SettingsNumberText(double v) {
  // The range is tested on the absolute value, so negative numbers take the same path as positive
  // ones.
  const double a = std::fabs(v);
  // Fixed down to 0.00001; the general text switches to the exponent a decade earlier.
  if (a >= 0.00001 && a < 0.0001) {
    // For 0.000025 this gives 2.5E-5. Without the point and the exponent the digits are 25, and
    // with the fixed zeros in front the result is 0.000025. The prefix with four zeros fits only
    // this one decade, which is why the condition is so narrow.
    std::string s = FloatToStrGeneral(v, 15, 0, '.');  // "d.dddE-5"
    // The sign is taken off so that only digits and the point are left before the exponent, and is
    // put back in front of the zeros.
    const bool negative = s.front() == '-';
    if (negative) s.erase(0, 1);
    std::string digits;
    for (char ch : s.substr(0, s.find('E')))
      if (ch != '.') digits += ch;
    return (negative ? "-0.0000" : "0.0000") + digits;
  }
  return FloatToStrGeneral(v, 15, 0, '.');
}

// The counterpart of DecodeValue: converts to the code page first and then escapes byte by byte,
// so each escape has exactly two hex digits. An ampersand, for example, becomes &#x26;.
std::string SettingsTextValue(std::string_view Text) {
  std::string out;
  // The byte is read as unsigned, so the shift below gives an index from 0 to 15 also for bytes
  // above 127.
  for (unsigned char c : Utf8ToCp1250(Text)) {
    if (PlainSettingsByte(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out += "&#x";
      out += hex[c >> 4];
      out += hex[c & 15];
      out += ';';
    }
  }
  return out;
}

// The last value of an entry tells whether loading a file can change the property: it is false
// both for rows without a setter and for those that use kIgnored.
std::vector<TSettingsEntry> SettingsTable() {
  std::vector<TSettingsEntry> out;
  for (const TSettingsRow& r : kRows) out.push_back({r.Name, r.Form, r.Set != nullptr && r.Set != kIgnored});
  return out;
}

// ---------------------------------------------------------------- TChartCore

std::string TChartCore::GetElementText() const {
  // Fetched once before the loop, so the window's rows all come from the same set of values.
  const TControlProps window = ControlProps();
  std::string out;
  for (const TSettingsRow& r : kRows) {
    std::string value = r.Get(*this, window);
    // Only free text is escaped. The other forms go out as their getter returns them, so those
    // must not produce markup characters.
    if (r.Form == TSettingsForm::Text) value = SettingsTextValue(value);
    out += '<';
    out += r.Name;
    out += '>';
    out += value;
    out += "</";
    out += r.Name;
    out += ">\r\n";
  }
  return out;
}

// Returns the text in memory; writing it to disk is left to SaveToXmlFile.
std::string TChartCore::GetXml() const {
  const std::string name = GetElementName();
  std::string out;
  out.append("<").append(name).append(">").append(GetElementText()).append("</").append(name).append(">");
  return out;
}

void TChartCore::SetXml(std::string_view Text) {
  size_t start = 0;
  // The declaration can hold nested ones with their own > signs, so the scan begins after its
  // closing ]> mark. If that mark is not found, the start is set to the end of the text and no
  // setting is read.
  if (size_t doctype = Text.find("<!DOCTYPE "); doctype != std::string_view::npos) {
    size_t end = Text.find("]>", doctype);
    start = end == std::string_view::npos ? Text.size() : end + 2;
  }
  ForEachElement(Text, start, [&](std::string_view name, std::string_view content) {
    // Elements with other names are passed over. The first one with the chart's name is applied
    // and ends the scan, so a second one would have no effect.
    if (!SameText(name, GetElementName())) return true;
    SetElementText(content);
    return false;
  });
}

// Applies the properties one by one in the order of the file; if a name is repeated, the last
// value is the one that stays. There is no rollback: when a value is refused, the properties
// before it keep their new values and the ones after it are not reached.
void TChartCore::SetElementText(std::string_view Text) {
  ForEachElement(Text, 0, [&](std::string_view name, std::string_view content) {
    const TSettingsRow* row = FindRow(name);
    // Unknown names, written-only rows and empty content leave the property at its current value
    // and let the scan go on.
    if (!row || !row->Set || content.empty()) return true;
    try {
      row->Set(*this, DecodeValue(content));
    } catch (const std::exception& e) {
      // Puts the parser's message in brackets in front of the element name, so the user sees both
      // the faulty value and where it was met.
      throw Exception("(" + std::string(e.what()) + ")Error Processing XML - " + GetElementName());
    }
    return true;
  });
}

// The tools file name is derived from the settings file, or from the program's file while no
// settings file has been named. FSettingsFile therefore has to be set before LoadTools or
// SaveTools is called.
std::string TChartCore::GetToolsFileName() const {
  return PluginsFileName(FSettingsFile.empty() ? ProgramFileName() : FSettingsFile);
}

void TChartCore::LoadTools() {
  const std::string name = GetToolsFileName();
  if (std::filesystem::exists(name)) {
    FTools.LoadFromFile(name);
    return;
  }
  // Without a file the list is emptied, so that the tools of the settings loaded before do not
  // stay in use.
  FTools.PluginList().clear();
  // A new, empty tools file goes beside the settings; a folder that cannot take it
  // does not fail the settings already applied.
  try {
    FTools.CreateNewFile(name);
  } catch (const std::exception&) {
  }
}

void TChartCore::SaveTools() {
  const std::string name = GetToolsFileName();
  // Writes when there is a tool list or when the file does not exist yet. With no list and an
  // existing file, the file is left untouched.
  if (FTools.Plugins() || !std::filesystem::exists(name)) {
    if (!FTools.Plugins()) FTools.PluginList();
    FTools.SaveToFile(name);
  }
}

// The file name is stored first because LoadTools derives the tools file from it. A settings file
// that does not exist counts as empty text: the properties stay as they are, but the tools are
// still loaded.
void TChartCore::LoadFromXmlFile(const std::string& FileName) {
  FSettingsFile = FileName;
  // Each BeginUpdate needs its EndUpdate, so it is called both on the error path and on the normal
  // one.
  BeginUpdate();
  try {
    std::string text;
    if (std::filesystem::exists(FileName)) text = ReadWholeFile(FileName);
    SetXml(text);
    LoadTools();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The new name is kept only after the file has been written, so a failed save leaves the chart
// tied to its former file. It must be set before SaveTools, which finds its own file through it.
void TChartCore::SaveToXmlFile(const std::string& FileName) {
  WriteFileSafely(FileName, GetXml());
  FSettingsFile = FileName;
  SaveTools();
}

// A missing file gives false without an exception, even with RaiseOnError. Its name is still
// remembered, so SaveSettingsToCurrentFile can create it later.
bool TChartCore::LoadSettingsFile(const std::string& FileName, bool RaiseOnError) {
  FSettingsFile = FileName;
  if (!std::filesystem::exists(FileName)) return false;
  try {
    LoadFromXmlFile(FileName);
    return true;
  } catch (const std::exception& e) {
    // The caller chooses between an exception with a readable introduction and a plain false. In
    // both cases the properties applied before the error stay changed.
    if (RaiseOnError) throw Exception(ChartText("SETTINGS_LOAD_ERROR") + e.what());
    return false;
  }
}

// False can also mean that only the tools failed: by then the settings file has been written and
// its name taken over.
bool TChartCore::SaveSettingsFile(const std::string& FileName, bool RaiseOnError) {
  try {
    SaveToXmlFile(FileName);
    return true;
  } catch (const std::exception& e) {
    if (RaiseOnError) throw Exception(ChartText("SETTINGS_SAVE_ERROR") + e.what());
    return false;
  }
}

// Does nothing until a load or save has named a file. Errors from the save go straight to the
// caller, unlike in SaveSettingsFile.
void TChartCore::SaveSettingsToCurrentFile() {
  if (!FSettingsFile.empty()) SaveToXmlFile(FSettingsFile);
}

}  // namespace corvanta
