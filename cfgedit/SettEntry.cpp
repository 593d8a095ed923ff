#include "SettEntry.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "GuiConvert.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "QvControls.h"
#include "SettControlTools.h"
#include "AsciiText.h"
#include "VkBase.h"
#include "DotNumber.h"
#include "SettingsTools.h"

namespace corvanta {

namespace {

constexpr std::string_view kSettEntryGroup = "XCfgBox";

std::string SettEntryText(std::string_view Key) { return LangText(kSettEntryGroup, Key); }

const char* kEntryProperty = "settEntry";

// Dates day first, as the settings hold them.
constexpr int16_t kDateRevYear = 2007;

// Digits after the decimal separator of a typed number ("1.2345" has 4).
int TypedDecimals(const std::string& Text) {
  const size_t sep = Text.find_first_of(".,");
  if (sep == std::string::npos) return 0;
  int n = 0;
  for (size_t i = sep + 1; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i) ++n;
  return n;
}

// The check's own text names the setting by its path; the user knows it by its caption.
std::string Readable(const TSettItem& Item, const std::string& Msg) {
  std::string text = ReadableRefusal(Item, Msg);
  return text.find(Item.FGetDescr()) == std::string::npos ? Item.FGetDescr() + ": " + text : text;
}

std::string Refusal(TSettItem& Item, const std::string& Msg, const std::string& Text) {
  std::string reason = Readable(Item, Msg) + " (\"" + Text + "\").";
  if (const std::string range = RangeText(Item, " ... ", 3); !range.empty())
    reason += " " + SettEntryText("TXT_007") + ": [" + range + "].";
  return reason;
}

// Text has Pattern's shape: '9' a digit, anything else itself.
bool Shaped(std::string_view Text, std::string_view Pattern) {
  if (Text.size() != Pattern.size()) return false;
  for (size_t i = 0; i < Text.size(); ++i)
    if (Pattern[i] == '9' ? Text[i] < '0' || Text[i] > '9' : Text[i] != Pattern[i]) return false;
  return true;
}

bool WholeDate(std::string_view Text) {
  TDateTime d = 0;
  std::string err;
  return Shaped(Text, "99/99/9999") && cmtrTryStrToDate(Text, d, err, kDateRevYear);
}

bool WholeTime(std::string_view Text) {
  const std::string_view hms = Text.substr(0, 8), fraction = Text.substr(std::min<size_t>(8, Text.size()));
  if (!Shaped(hms, "99:99:99")) return false;
  if (!fraction.empty() && (fraction.size() < 2 || fraction.size() > 7 ||
                            !Shaped(fraction, std::string(".999999").substr(0, fraction.size()))))
    return false;
  TDateTime t = 0;
  std::string err;
  return cmtrTryStrToTime(Text, t, err, kDateRevYear);
}

// A date or a time is its edit's whole text, never a part typed so far that happens to
// read; Msg says the form it takes.
bool WholeDateTime(TXCfgType Type, const std::string& Text, std::string& Msg) {
  bool whole = false;
  switch (Type) {
    case xmDATE: whole = WholeDate(Text); break;
    case xmTIME: whole = WholeTime(Text); break;
    default: {
      const size_t comma = Text.find(',');
      whole = comma != std::string::npos && WholeDate(std::string_view(Text).substr(0, comma)) &&
              WholeTime(std::string_view(Text).substr(comma + 1));
    }
  }
  if (!whole) Msg = SettEntryText(Type == xmDATE ? "TXT_Data" : Type == xmTIME ? "TXT_Czas" : "TXT_DataCzas");
  return whole;
}

}  // namespace

std::string FormEditText(TSettItem& Item) {
  switch (Item.FGetSettType()) {
    case xmINT: return std::to_string(Item.Tool().ReadAsInt());
    case xmFLOAT: {
      const double x = Item.Tool().ReadAsFloat();
      std::string text = FixedText(x, FloatPrec(Item, 3));
      // Without PREC the three decimals are only a habit: they must not hide a digit.
      if (!Item.FGetFTool().PrecExist() && TSettItem::StrToFloatDotDef(text, x) != x) text = DotFloatToStr(x);
      return text;
    }
    default: return Item.Tool().ReadAsString();
  }
}

TEntryCheck CheckEntry(TSettItem& Item, const std::string& Text) {
  TEntryCheck c;
  std::string value = Text, msg;
  switch (Item.FGetSettType()) {
    case xmCOM_NR: {
      // The port is kept by its number; whether the machine has it now is not asked.
      value = ComNrValue(ToQ(Text));
      int64_t n = 0;
      c.Accepted = TextToInt(TrimText(value), n);
      if (!c.Accepted) msg = SettingsText("TXT005") + ":" + Item.GetIdPath();
      break;
    }
    case xmDATE:
    case xmTIME:
    case xmDATE_TIME: c.Accepted = WholeDateTime(Item.FGetSettType(), Text, msg); break;
    default: c.Accepted = Item.Tool().TestValue(value, msg);
  }
  const TXCfgType type = Item.FGetSettType();
  if (c.Accepted && type == xmFLOAT && Item.FGetFTool().PrecExist() && TypedDecimals(Text) > FloatPrec(Item, 3)) {
    // Rounding it would store a number nobody typed.
    c.Accepted = false;
    msg = SettEntryText("TXT_Precyzja") + ": " + std::to_string(FloatPrec(Item, 3));
  }
  if (c.Accepted && type == xmSTR && value != Text) {
    // The check cuts a long text: what would be stored is not what was typed.
    c.Accepted = false;
    msg = SettingsText("TXT007") + " " + std::to_string(Item.FGetSTool()->FGetMaxStrLen());
  }
  if (c.Accepted) c.Value = value;
  else c.Reason = Refusal(Item, msg, Text);
  return c;
}

void InitSettEntry() {
  RegisterLangGroup(kSettEntryGroup, {
      {"TXT_Precyzja", "Największa liczba miejsc po przecinku"},
      {"TXT_Czas", "Czas wpisuje się w całości: gg:mm:ss, najwyżej z sześcioma cyframi ułamka sekundy, od 00:00:00 do "
                   "23:59:59.999999"},
      {"TXT_Data", "Datę wpisuje się w całości: dd/mm/rrrr, dzień istniejący w kalendarzu"},
      {"TXT_DataCzas", "Datę i czas wpisuje się w całości: dd/mm/rrrr i gg:mm:ss, najwyżej z sześcioma cyframi ułamka "
                       "sekundy"},
      {"TXT_Odrzucona",
       "Wpisana wartość nie została przyjęta i nie ma jej w konfiguracji. Popraw ją albo naciśnij Esc, aby "
       "przywrócić poprzednią."},
  });
}

std::string RefusedEntryHint() { return SettEntryText("TXT_Odrzucona"); }

TSettEntry::TSettEntry(QLineEdit* Edit, TSettItem* Item, TShowText Show, TValueText Value)
    : QObject(Edit), FEdit(Edit), FItem(Item), FShow(std::move(Show)), FValue(std::move(Value)) {
  FShown = FromQ(FEdit->text());
  FEdit->setProperty(kEntryProperty, QVariant::fromValue(static_cast<void*>(this)));
  FEdit->installEventFilter(this);
  // Enter and leaving the field finish the entry; the keystrokes before do not.
  connect(FEdit, &QLineEdit::editingFinished, this, [this] { Commit(); });
}

TSettEntry* TSettEntry::Of(const QObject* Edit) {
  return Edit ? static_cast<TSettEntry*>(Edit->property(kEntryProperty).value<void*>()) : nullptr;
}

std::string TSettEntry::Text() const { return FromQ(FEdit->text()); }

bool TSettEntry::Commit() {
  const std::string text = Text();
  if (text == FShown) {
    // Nothing typed, or typed back to the value it has.
    if (FRefused) {
      SetRefused(false, "");
      Finished();
    }
    return true;
  }
  const TEntryCheck c = CheckEntry(*FItem, FValue ? FValue(*FItem, text) : text);
  if (c.Accepted) {
    FItem->FSetCurrValue(c.Value);
    FShown = FShow(*FItem);
    if (FromQ(FEdit->text()) != FShown) FEdit->setText(ToQ(FShown));
  }
  SetRefused(!c.Accepted, c.Reason);
  Finished();
  return c.Accepted;
}

void TSettEntry::Restore() {
  FShown = FShow(*FItem);
  FEdit->setText(ToQ(FShown));
  SetRefused(false, "");
  Finished();
}

void TSettEntry::ShowRefused(const std::string& Text, const std::string& Reason) {
  FEdit->setText(ToQ(Text));
  SetRefused(true, Reason);
}

void TSettEntry::SetRefused(bool Refused, const std::string& Reason) {
  FRefused = Refused;
  FReason = Reason;
  QColor normal(Qt::white);
  // An own control's background also says whether it may be edited now.
  if (auto* own = dynamic_cast<TQvDecoration*>(FEdit); own && dynamic_cast<IQvEditControl*>(FEdit))
    normal = ToQColor(QvStateColor(own->Colors(), FEdit->isEnabled(), dynamic_cast<IQvEditControl*>(FEdit)->GetReadOnly()));
  SetBaseColor(FEdit, Refused ? RefusedEditColor : normal);
  FEdit->setToolTip(ToQ(Reason));
}

void TSettEntry::Finished() {
  if (OnFinished) OnFinished(*this);
}

bool TSettEntry::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FEdit && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape && (FRefused || Text() != FShown)) {
    // Esc takes back what was typed; with nothing to take back it closes the dialog.
    Restore();
    return true;
  }
  return QObject::eventFilter(Watched, Event);
}

}  // namespace corvanta
