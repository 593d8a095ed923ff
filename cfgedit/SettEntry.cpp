#include "SettEntry.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "GuiConvert.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "SettControlTools.h"
#include "AsciiText.h"
#include "DotNumber.h"
#include "SettingsTools.h"

namespace corvanta {

namespace {

constexpr std::string_view kGroup = "XCfgBox";

std::string Txt(std::string_view Key) { return LangText(kGroup, Key); }

const char* kEntryProperty = "settEntry";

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
    reason += " " + Txt("TXT_007") + ": [" + range + "].";
  return reason;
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
    default: c.Accepted = Item.Tool().TestValue(value, msg);
  }
  const TXCfgType type = Item.FGetSettType();
  if (c.Accepted && type == xmFLOAT && Item.FGetFTool().PrecExist() && TypedDecimals(Text) > FloatPrec(Item, 3)) {
    // Rounding it would store a number nobody typed.
    c.Accepted = false;
    msg = Txt("TXT_Precyzja") + ": " + std::to_string(FloatPrec(Item, 3));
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
  RegisterLangGroup(kGroup, {
      {"TXT_Precyzja", "Największa liczba miejsc po przecinku"},
      {"TXT_Odrzucona",
       "Wpisana wartość nie została przyjęta i nie ma jej w konfiguracji. Popraw ją albo naciśnij Esc, aby "
       "przywrócić poprzednią."},
  });
}

std::string RefusedEntryHint() { return Txt("TXT_Odrzucona"); }

TSettEntry::TSettEntry(QLineEdit* Edit, TSettItem* Item, TShowText Show)
    : QObject(Edit), FEdit(Edit), FItem(Item), FShow(std::move(Show)) {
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
  const TEntryCheck c = CheckEntry(*FItem, text);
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
  SetBaseColor(FEdit, Refused ? RefusedEditColor : QColor(Qt::white));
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
