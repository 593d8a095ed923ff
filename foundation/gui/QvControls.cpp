/*
 * Implements flat input controls that draw their own frame, hint and state colours over stock Qt
 * widgets. A transparent overlay asks its control for the current look at every paint, so a change
 * of state must end in ApplyStateColors or Redraw to be seen. Where read-only is a flag of the
 * control's own, event filters and overridden handlers refuse the user's changes. Edits and combo
 * boxes compare their text with the one stored at focus-in and report a new value on Enter or on
 * losing the focus. The date-time control holds a day number with the time as its fraction until
 * its editors exist.
 */
#include "QvControls.h"

#include <cmath>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTime>
#include <QToolButton>
#include <QAbstractItemView>

#include "DialogService.h"
#include "GuiConvert.h"
#include "VkBase.h"

namespace corvanta {

// Trace of what the controls receive; off unless QT_LOGGING_RULES switches it on.
Q_LOGGING_CATEGORY(lcQvControls, "corvanta.qvcontrols", QtWarningMsg)

void InitQvColors(TQvColors& Colors) { Colors = TQvColors(); }

// Disabled wins over read-only: a control that is both gets DisabledColor.
int32_t QvStateColor(const TQvColors& Colors, bool Enabled, bool ReadOnly) {
  return !Enabled ? Colors.DisabledColor : ReadOnly ? Colors.ReadOnlyColor : Colors.EnabledColor;
}

// Keeps the same precedence as the fill colour, so frame and background show the same state.
int32_t QvStateBorderColor(const TQvColors& Colors, bool Enabled, bool ReadOnly) {
  return !Enabled ? Colors.DisabledBorderColor : ReadOnly ? Colors.ReadOnlyBorderColor : Colors.EnabledBorderColor;
}

// ---- shared pieces ----------------------------------------------------------------------

// Paints the flat frame and the inner hint over the whole control, above its children
// (the inner edit of a combo or date edit, the buttons), letting the mouse through.
class TQvFrame : public QWidget {
public:
  // The overlay is a child of the host and is deleted with it. It takes the host's size here
  // because it only hears of later resizes.
  TQvFrame(QWidget* host, std::function<TQvLook()> look) : QWidget(host), FLook(std::move(look)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    host->installEventFilter(this);
    setGeometry(host->rect());
    raise();
  }

protected:
  // A child added later would lie above the overlay, so it is raised again then and at each show.
  // Returning false leaves every event to the host.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == parent()) {
      if (e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
      else if (e->type() == QEvent::ChildAdded || e->type() == QEvent::Show) raise();
    }
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    TQvLook look = FLook();
    p.setBrush(Qt::NoBrush);
    // Any style other than bsSingle still draws a frame, in white.
    p.setPen(look.Style == bsSingle ? ToQColor(look.FrameColor) : QColor(Qt::white));
    // A one-pixel outline reaches one pixel past the rectangle's width and height; without the
    // shrink its right and bottom edges would be clipped.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!look.Text.empty()) {
      // Unsmoothed, as the system draws control texts: the hint is exactly its colour.
      QFont font = parentWidget()->font();
      font.setStyleStrategy(QFont::NoAntialias);
      p.setFont(font);
      p.setPen(ToQColor(look.TextColor));
      p.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, ToQ(look.Text));
    }
  }

private:
  std::function<TQvLook()> FLook;
};

namespace {

void ApplyBackground(QWidget& w, int32_t color) {
  // Sets the roles in all colour groups, so the disabled look follows too. The palette change sent
  // by this is not an EnabledChange, so changeEvent does not start ApplyStateColors again.
  QPalette p = w.palette();
  QColor c = ToQColor(color, p);
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button}) p.setColor(role, c);
  w.setPalette(p);
}

// What read-only leaves to the keyboard: moving, selecting, copying, leaving.
bool ReadOnlyAllows(const QKeyEvent* e, bool combo) {
  // Tested before the switch, which would refuse the letters of these shortcuts.
  if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll)) return true;
  const int key = e->key();
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return true;  // F4 still drops a combo's list down
  switch (key) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Home: case Qt::Key_End:
    case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape:
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_AltGr: case Qt::Key_Meta:
    case Qt::Key_CapsLock:
      return true;
    case Qt::Key_Up: case Qt::Key_Down:
      // In a combo the plain arrows would pick another item. A time edit gets them even when
      // read-only, and its Step answers with a beep.
      return !combo || (e->modifiers() & Qt::AltModifier);  // Alt+Down opens the list
    case Qt::Key_PageUp: case Qt::Key_PageDown:
      return !combo;
  }
  return false;
}

// Read-only for a line edit whose own read-only flag stays off (so the caret shows):
// refuses typing, deleting, pasting, cutting and undoing from keys, the context menu,
// drops, the middle button's paste and input methods.
class TQvReadOnlyGuard : public QObject {
public:
  // The flag is asked through the callback at each event, so switching read-only needs no new
  // guard. The guard belongs to the edit and goes with it.
  TQvReadOnlyGuard(QLineEdit* edit, std::function<bool()> readOnly, bool combo)
      : QObject(edit), FEdit(edit), FReadOnly(std::move(readOnly)), FCombo(combo) {
    edit->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (!FReadOnly()) return false;
    switch (e->type()) {
      case QEvent::KeyPress:
        return !ReadOnlyAllows(static_cast<QKeyEvent*>(e), FCombo);
      case QEvent::ContextMenu: {
        // exec returns only when the menu is closed, so the menu can be deleted at the end of this
        // block.
        std::unique_ptr<QMenu> menu(ReadOnlyMenu());
        menu->exec(static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
      }
      case QEvent::DragEnter: case QEvent::DragMove: case QEvent::Drop:
        // Besides being kept from the edit, the drag is marked as not accepted, so its source sees
        // a refusal.
        e->ignore();
        return true;
      case QEvent::MouseButtonRelease:
        // A line edit pastes the selection when the middle button is released, so stopping the
        // release is enough and presses may pass.
        return static_cast<QMouseEvent*>(e)->button() == Qt::MiddleButton;
      case QEvent::InputMethod:
        return true;
      default:
        return false;
    }
  }

private:
  // The edit's usual menu with every changing entry disabled.
  QMenu* ReadOnlyMenu() {
    auto* menu = new QMenu(FEdit);
    auto add = [&](const char* name, const char* text, QKeySequence::StandardKey key, bool enabled) {
      // Looked up in the QLineEdit context, so an installed Qt catalogue can supply the words.
      QAction* a = menu->addAction(QCoreApplication::translate("QLineEdit", text));
      a->setObjectName(name);
      a->setShortcut(key);
      a->setEnabled(enabled);
      return a;
    };
    add("edit-undo", "&Undo", QKeySequence::Undo, false);
    add("edit-redo", "&Redo", QKeySequence::Redo, false);
    menu->addSeparator();
    add("edit-cut", "Cu&t", QKeySequence::Cut, false);
    QObject::connect(add("edit-copy", "&Copy", QKeySequence::Copy, FEdit->hasSelectedText()), &QAction::triggered,
                     FEdit, &QLineEdit::copy);
    add("edit-paste", "&Paste", QKeySequence::Paste, false);
    add("edit-delete", "Delete", QKeySequence::UnknownKey, false);
    menu->addSeparator();
    QObject::connect(add("select-all", "Select All", QKeySequence::SelectAll, !FEdit->text().isEmpty()),
                     &QAction::triggered, FEdit, &QLineEdit::selectAll);
    return menu;
  }

  QLineEdit* FEdit;
  std::function<bool()> FReadOnly;
  bool FCombo;
};

// Runs Change with the read-only flag lifted.
template <class F>
void Lifted(bool& flag, F&& change) {
  // The former value is put back, not simply true, so this also suits a control that was writable.
  const bool was = flag;
  flag = false;
  change();
  flag = was;
}

// Fraction of a day from its 86400000 milliseconds: noon is 43200000 / 86400000 = 0.5.
TDateTime NowTimeOfDay() { return QTime::currentTime().msecsSinceStartOfDay() / 86400000.0; }

TDateTime ClockNow() {
  const QDate d = QDate::currentDate();
  // Whole part the day number, fraction the time: 18:00 adds 0.75.
  return static_cast<double>(DaysFromCivil(d.year(), d.month(), d.day())) + NowTimeOfDay();
}

bool IsEnterKey(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// A small button at the right edge of a line edit, inside its frame.
QToolButton* EdgeButton(QLineEdit* edit) {
  auto* b = new QToolButton(edit);
  // Keeps the focus, and with it the caret, in the edit when the button is clicked.
  b->setFocusPolicy(Qt::NoFocus);
  // Otherwise the button would inherit the edit's text cursor.
  b->setCursor(Qt::ArrowCursor);
  b->setAutoRaise(true);
  return b;
}

// Used for the text margin as well as the button's place, so the text stops before the button.
constexpr int EdgeButtonWidth = 18;

}  // namespace

// ---- TQvDecoration -------------------------------------------------------------------

void TQvDecoration::SetColors(const TQvColors& Colors) {
  FColors = Colors;
  ApplyStateColors();
}

void TQvDecoration::SetShowInnerHint(bool Value) {
  FShowInnerHint = Value;
  Redraw();
}

void TQvDecoration::SetInnerHint(const std::string& Value) {
  FInnerHint = Value;
  Redraw();
}

TQvLook TQvDecoration::Look(TBorderStyle Style, int32_t FrameColor, bool Empty) const {
  TQvLook look;
  look.Style = Style;
  look.FrameColor = FrameColor;
  // Without a hint to show, Text stays empty and the overlay paints only the frame.
  if (FShowInnerHint && Empty) {
    look.Text = FInnerHint;
    look.TextColor = FColors.InnerHintColor;
  }
  return look;
}

void TQvDecoration::Redraw() {
  // The overlay is made in the derived constructor, so a setter may run before there is one.
  if (FFrame) FFrame->update();
}

// ---- TQvEdit ------------------------------------------------------------------------------

TQvEdit::TQvEdit(QWidget* Parent) : QLineEdit(Parent) {
  setFrame(false);
  setTextMargins(2, 1, 2, 1);
  FFrame = new TQvFrame(
      this, [this] { return Look(FBorderStyle, QvStateBorderColor(FColors, isEnabled(), FReadOnly), text().isEmpty()); });
  new TQvReadOnlyGuard(this, [this] { return FReadOnly; }, false);
  // The hint comes and goes with the first character, so the overlay must follow each text change.
  connect(this, &QLineEdit::textChanged, FFrame, [this] { Redraw(); });
  ApplyStateColors();
}

void TQvEdit::SetBorderStyle(TBorderStyle Value) {
  FBorderStyle = Value;
  Redraw();
}

void TQvEdit::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  ApplyStateColors();
}

std::string TQvEdit::Text() const { return FromQ(text()); }

void TQvEdit::SetText(const std::string& Value) {
  // While read-only even the program's change is refused here; SetTextA is the call that gets
  // through.
  if (FReadOnly || Value == Text()) return;
  setText(ToQ(Value));
  FLastText = text();  // a program's change is no new value of the user
}

// Lifts the flag directly instead of through SetReadOnly, so the state colours are not applied
// twice for one text change.
void TQvEdit::SetTextA(const std::string& Value) { Lifted(FReadOnly, [&] { SetText(Value); }); }

void TQvEdit::CheckNewVal() {
  if (text() == FLastText) return;
  // Stored before the callback runs: if the callback takes the focus away, for instance with a
  // dialog, the same value is not reported a second time.
  FLastText = text();
  if (OnNewVal) OnNewVal(this);
}

void TQvEdit::focusInEvent(QFocusEvent* Event) {
  // Coming back from a popup such as the context menu continues the same edit; storing the text
  // then would hide the changes made before it.
  if (Event->reason() != Qt::PopupFocusReason) {
    FLastText = text();
    // Limits the trace to the next 40 events after focus-in.
    FTraceLeft = 40;
  }
  QLineEdit::focusInEvent(Event);
}

void TQvEdit::focusOutEvent(QFocusEvent* Event) {
  QLineEdit::focusOutEvent(Event);
  // A popup that takes the focus does not end the edit, so nothing is committed yet.
  if (Event->reason() != Qt::PopupFocusReason) CheckNewVal();
}

void TQvEdit::keyPressEvent(QKeyEvent* Event) {
  if (IsEnterKey(Event)) {  // commits; the key goes no further
    // The base class never sees the key, so QLineEdit emits no returnPressed for it and a dialog's
    // default button is not pressed.
    CheckNewVal();
    Event->accept();
    return;
  }
  QLineEdit::keyPressEvent(Event);
}

void TQvEdit::changeEvent(QEvent* Event) {
  QLineEdit::changeEvent(Event);
  if (Event->type() == QEvent::EnabledChange) ApplyStateColors();
}

bool TQvEdit::event(QEvent* Event) {
  if (FTraceLeft > 0) {
    --FTraceLeft;
    qCDebug(lcQvControls, "Msg.msg= %04X", static_cast<unsigned>(Event->type()));
  }
  return QLineEdit::event(Event);
}

void TQvEdit::ApplyStateColors() {
  ApplyBackground(*this, QvStateColor(FColors, isEnabled(), FReadOnly));
  Redraw();
}

// ---- TQvCheckBox ----------------------------------------------------------------------

TQvCheckBox::TQvCheckBox(QWidget* Parent) : QCheckBox(Parent) {}
TQvCheckBox::TQvCheckBox(const QString& Caption, QWidget* Parent) : QCheckBox(Caption, Parent) {}

void TQvCheckBox::keyPressEvent(QKeyEvent* Event) {
  // An ignored key goes on to the parent, so Escape still closes a dialog while Space cannot
  // toggle the box.
  if (FReadOnly) Event->ignore();
  else QCheckBox::keyPressEvent(Event);
}

void TQvCheckBox::keyReleaseEvent(QKeyEvent* Event) {
  // A check box toggles when Space is released, so the release is held back as well.
  if (FReadOnly) Event->ignore();
  else QCheckBox::keyReleaseEvent(Event);
}

// ---- TQvFlatComboBox ------------------------------------------------------------------

TQvFlatComboBox::TQvFlatComboBox(QWidget* Parent) : TFlatComboBox(Parent) {
  setInsertPolicy(QComboBox::NoInsert);  // Enter commits the text, it adds no item
  SetBorderStyle(bsSingle);
  FFrame = new TQvFrame(this, [this] { return Look(BorderStyle(), BorderColor(), currentText().isEmpty()); });
  // Anything that moved the index while read-only is put back (see also showPopup).
  connect(this, &QComboBox::currentIndexChanged, this, [this](int i) { KeepOrRevert(i); });
  // Filling or emptying the list moves the index too; that is the program's doing.
  QAbstractItemModel* m = model();
  // A counter rather than a flag, because list changes can nest inside setters that raise it too.
  // Slots run in connection order: the combo box connected its own in its constructor, so it moves
  // the index before the counter is lowered here.
  auto begin = [this] { ++FProgrammatic; };
  auto end = [this] { --FProgrammatic; };
  connect(m, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
  connect(m, &QAbstractItemModel::rowsInserted, this, end);
  connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
  connect(m, &QAbstractItemModel::rowsRemoved, this, end);
  connect(m, &QAbstractItemModel::modelAboutToBeReset, this, begin);
  connect(m, &QAbstractItemModel::modelReset, this, end);
  connect(this, &QComboBox::currentTextChanged, FFrame, [this] { Redraw(); });
  ApplyStateColors();
}

void TQvFlatComboBox::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  // Takes the choice at the moment of the switch; this is what KeepOrRevert puts back later.
  FKeptIndex = currentIndex();
  FKeptText = currentText();
  ApplyStateColors();
}

std::string TQvFlatComboBox::Text() const { return FromQ(currentText()); }

void TQvFlatComboBox::SetText(const std::string& Value) {
  const QString text = ToQ(Value);
  if (text != currentText()) {
    ++FProgrammatic;
    // An exact match, or -1. An editable box then keeps its index and shows the free text, while a
    // box without an edit ends up with no item selected.
    const int index = findText(text);
    if (isEditable()) {
      if (index >= 0) setCurrentIndex(index);
      setEditText(text);
    } else {
      setCurrentIndex(index);
    }
    --FProgrammatic;
  }
  // Index and text become the new reference, so a program's change is neither undone by
  // KeepOrRevert nor reported by CheckNewVal.
  FKeptIndex = currentIndex();
  FKeptText = currentText();
  FLastText = currentText();
}

void TQvFlatComboBox::SetItemIndex(int Index) {
  // Lets the index move even while read-only: KeepOrRevert then records it instead of reverting
  // it.
  ++FProgrammatic;
  setCurrentIndex(Index);
  --FProgrammatic;
  FKeptIndex = currentIndex();
  FKeptText = currentText();
  FLastText = currentText();
}

void TQvFlatComboBox::KeepOrRevert(int Index) {
  if (!FReadOnly || FProgrammatic) {
    FKeptIndex = Index;
    FKeptText = currentText();
    return;
  }
  if (Index == FKeptIndex) return;
  qCDebug(lcQvControls, "CN_COMMAND NotofyCode=%d", Index);
  // Putting the index back would emit currentIndexChanged again and call this method a second
  // time.
  QSignalBlocker block(this);
  setCurrentIndex(FKeptIndex);
  // The rejected index had written its item's text into the edit, so text that matches no item
  // must be restored separately.
  if (isEditable()) setEditText(FKeptText);
}

void TQvFlatComboBox::StoreText() { FLastText = currentText(); }

void TQvFlatComboBox::CheckNewVal() {
  if (currentText() == FLastText) return;
  // Stored first, so a callback that moves the focus does not report the same value twice.
  FLastText = currentText();
  if (OnNewVal) OnNewVal(this);
}

int TQvFlatComboBox::ItemByNamePart(const QString& Text) const {
  // Compares the part before the first equals sign: the item 10=Fast is found by 10, and an item
  // without the sign by its whole text. The first match wins.
  for (int i = 0; i < count(); ++i)
    if (itemText(i).section('=', 0, 0) == Text) return i;
  return -1;
}

void TQvFlatComboBox::RestoreText() {
  if (currentText() == FLastText) return;
  // A copy, since the index changes below emit signals whose handlers could store another text.
  const QString text = FLastText;
  ++FProgrammatic;
  // Passing through -1 makes the final index count as a change even when the same item is chosen
  // again.
  setCurrentIndex(-1);
  if (isEditable()) {
    setEditText(text);
    lineEdit()->setSelection(1, 0);
  }
  setCurrentIndex(ItemByNamePart(text));
  // Choosing the item wrote its whole text, such as 10=Fast, into the edit; the stored text 10 has
  // to stay visible.
  if (isEditable()) setEditText(text);
  --FProgrammatic;
  FKeptIndex = currentIndex();
  FKeptText = currentText();
}

void TQvFlatComboBox::focusInEvent(QFocusEvent* Event) {
  // Closing the drop-down list also returns the focus; the text from before the choice must remain
  // the reference, or the choice would not be reported.
  if (Event->reason() != Qt::PopupFocusReason) StoreText();
  TFlatComboBox::focusInEvent(Event);
}

void TQvFlatComboBox::focusOutEvent(QFocusEvent* Event) {
  TFlatComboBox::focusOutEvent(Event);
  if (Event->reason() == Qt::PopupFocusReason) return;
  if (!FReadOnly) {
    CheckNewVal();
    return;
  }
  const QString text = currentText();
  // Makes KeepOrRevert accept the index matched to the text as the kept one, although the box is
  // read-only.
  ++FProgrammatic;
  setCurrentIndex(ItemByNamePart(text));
  if (isEditable()) setEditText(text);
  --FProgrammatic;
}

void TQvFlatComboBox::keyPressEvent(QKeyEvent* Event) {
  if (IsEnterKey(Event)) {
    if (!FReadOnly) CheckNewVal();
    Event->accept();
    return;
  }
  // Letters are refused as well, since a box without an edit uses them to jump to a matching item.
  if (FReadOnly && (!ReadOnlyAllows(Event, true) ||
                    (!isEditable() && (Event->key() == Qt::Key_Home || Event->key() == Qt::Key_End))))
    return;  // without an edit, Home and End pick items
  TFlatComboBox::keyPressEvent(Event);
}

void TQvFlatComboBox::wheelEvent(QWheelEvent* Event) {
  if (FReadOnly) {
    // Ignored so that the wheel can still scroll the parent.
    Event->ignore();
    return;
  }
  TFlatComboBox::wheelEvent(Event);
}

void TQvFlatComboBox::changeEvent(QEvent* Event) {
  TFlatComboBox::changeEvent(Event);
  if (Event->type() == QEvent::EnabledChange) ApplyStateColors();
}

bool TQvFlatComboBox::event(QEvent* Event) {
  // When ChildAdded arrives the new edit is still being constructed and lineEdit() may not return
  // it yet; ChildPolished gives a second chance.
  if (Event->type() == QEvent::ChildAdded || Event->type() == QEvent::ChildPolished) GuardEdit();
  return TFlatComboBox::event(Event);
}

// The inner edit of an editable box comes and goes with setEditable.
void TQvFlatComboBox::GuardEdit() {
  QLineEdit* edit = lineEdit();
  if (!edit || edit == FGuardedEdit) return;
  // Remembered so that the many child events put only one guard on an edit.
  FGuardedEdit = edit;
  new TQvReadOnlyGuard(edit, [this] { return FReadOnly; }, true);
}

// A choice from the list (mouse or keys in the list) while read-only is refused before
// the list hands it over: our filters go in after the list's own, so they see it first.
void TQvFlatComboBox::showPopup() {
  TFlatComboBox::showPopup();
  for (QObject* o : {static_cast<QObject*>(view()), static_cast<QObject*>(view()->viewport())}) {
    o->removeEventFilter(this);
    o->installEventFilter(this);
  }
}

bool TQvFlatComboBox::eventFilter(QObject* Watched, QEvent* Event) {
  if (FReadOnly) {
    // Only what would take an item counts as a choice; other keys pass, so a read-only list can
    // still be browsed. The shortcut override is included because it comes before the key press
    // and may already select.
    const bool choice =
        (Watched == view()->viewport() && Event->type() == QEvent::MouseButtonRelease) ||
        (Watched == view() && (Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride) &&
         (IsEnterKey(static_cast<QKeyEvent*>(Event)) || static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Select));
    if (choice) {
      qCDebug(lcQvControls, "CN_COMMAND NotofyCode=%d", 9);
      // The list closes as after a choice, but the index has not moved.
      hidePopup();
      return true;
    }
  }
  return TFlatComboBox::eventFilter(Watched, Event);
}

void TQvFlatComboBox::ApplyStateColors() {
  SetColor(QvStateColor(FColors, isEnabled(), FReadOnly));
  // The overlay reads this colour back through BorderColor(), so it is set before the redraw.
  SetBorderColor(QvStateBorderColor(FColors, isEnabled(), FReadOnly));
  Redraw();
}

// ---- TQvDateEdit ----------------------------------------------------------------------

TQvDateEdit::TQvDateEdit(QWidget* Parent) : QDateEdit(Parent) {
  // Stored as COMTRADE dates whatever the locale.
  setDisplayFormat("dd/MM/yyyy");
  setCalendarPopup(true);
  setFrame(false);
  // A date is always shown, so the look is never asked for a hint.
  FFrame = new TQvFrame(this, [this] { return Look(bsSingle, QvStateBorderColor(FColors, isEnabled(), isReadOnly()), false); });
  ApplyStateColors();
}

TDateTime TQvDateEdit::Date() const {
  QDate d = date();
  return static_cast<double>(DaysFromCivil(d.year(), d.month(), d.day()));
}

void TQvDateEdit::SetDate(TDateTime Value) {
  int y, m, d;
  // A value that cannot be decoded leaves the shown date as it was.
  if (DecodeDate(Value, y, m, d)) setDate(QDate(y, m, d));
}

void TQvDateEdit::SetReadOnly(bool Value) {
  // Uses Qt's own read-only state, which the colours read back through isReadOnly(), so no guard
  // is installed.
  setReadOnly(Value);
  ApplyStateColors();
}

void TQvDateEdit::changeEvent(QEvent* Event) {
  QDateEdit::changeEvent(Event);
  if (Event->type() == QEvent::EnabledChange) ApplyStateColors();
}

void TQvDateEdit::ApplyStateColors() {
  ApplyBackground(*this, QvStateColor(FColors, isEnabled(), isReadOnly()));
  Redraw();
}

// ---- TQvTimeEdit ----------------------------------------------------------------------

TQvTimeEdit::TQvTimeEdit(QWidget* Parent) : QLineEdit(Parent) {
  setFrame(false);
  setTextMargins(2, 1, EdgeButtonWidth, 1);
  FUp = EdgeButton(this);
  FUp->setArrowType(Qt::UpArrow);
  // A held button keeps sending clicked, and so keeps stepping.
  FUp->setAutoRepeat(true);
  FDown = EdgeButton(this);
  FDown->setArrowType(Qt::DownArrow);
  FDown->setAutoRepeat(true);
  connect(FUp, &QToolButton::clicked, this, [this] { Step(true); });
  connect(FDown, &QToolButton::clicked, this, [this] { Step(false); });
  FFrame = new TQvFrame(this, [this] { return Look(bsSingle, QvStateBorderColor(FColors, isEnabled(), FReadOnly), false); });
  new TQvReadOnlyGuard(this, [this] { return FReadOnly; }, false);
  // Reports typing and stepping as well as changes made by the program.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (OnChange) OnChange();
  });
  SetTime(NowTimeOfDay());
  ApplyStateColors();
}

void TQvTimeEdit::SetNumDigits(int Value) {
  if (Value == FLayout.NumDigits) return;
  // The text is the only store of the time. It is parsed and written again in the new layout, so
  // going to fewer digits loses the finer part.
  TDateTime t = Time();
  // A request for 12 digits gives 9.
  FLayout.NumDigits = std::clamp(Value, 0, 9);
  setText(ToQ(QvFormatTime(FLayout, t)));
}

void TQvTimeEdit::SetHour12(bool Value) {
  if (Value == FLayout.Hour12) return;
  TDateTime t = Time();
  FLayout.Hour12 = Value;
  setText(ToQ(QvFormatTime(FLayout, t)));
}

TDateTime TQvTimeEdit::Time() const { return QvParseTime(FromQ(text())); }

void TQvTimeEdit::SetTime(TDateTime Value) {
  const QString shown = ToQ(QvFormatTime(FLayout, Value));
  if (shown != text()) setText(shown);  // OnChange comes with the text's change
}

void TQvTimeEdit::Step(bool Up) {
  if (FReadOnly) {
    QApplication::beep();
    return;
  }
  // setText moves the caret to the end, so its place is kept; QvStepTime also receives it.
  const int caret = cursorPosition();
  setText(ToQ(QvStepTime(FLayout, FromQ(text()), caret, Up, Now ? Now() : NowTimeOfDay())));
  setCursorPosition(caret);
}

void TQvTimeEdit::EndUpdate() {
  // Calls without an open update are ignored; in nested updates only the last one applies the
  // colours.
  if (FUpdating > 0 && --FUpdating == 0) ApplyStateColors();
}

void TQvTimeEdit::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  ApplyStateColors();
}

void TQvTimeEdit::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down) {
    Step(Event->key() == Qt::Key_Up);
    return;
  }
  const QString typed = Event->text();
  const bool backspace = Event->key() == Qt::Key_Backspace;
  if (!backspace && (typed.size() != 1 || !typed[0].isPrint() || (Event->modifiers() & Qt::ControlModifier))) {
    QLineEdit::keyPressEvent(Event);  // moving, Delete, shortcuts
    return;
  }
  if (!backspace && typed[0].unicode() > 0x7F) return;  // no such character in a time
  // With a selection, the typed character applies at its start.
  const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
  TQvTyped r = QvTypeTimeChar(FLayout, FromQ(text()), caret, backspace ? '\b' : static_cast<char>(typed[0].unicode()));
  switch (r.Action) {
    case TQvTyped::Insert:
      // For Backspace, Insert means that the edit does its usual deleting. Otherwise the character
      // comes from the result, which need not be the one typed.
      if (backspace) QLineEdit::keyPressEvent(Event);
      else insert(QString(QChar(r.Char)));
      break;
    case TQvTyped::Replaced:
      setText(ToQ(r.Text));
      // Must follow setText, which puts the caret at the end.
      setCursorPosition(r.Caret);
      break;
    case TQvTyped::Dropped:
      break;
  }
}

void TQvTimeEdit::resizeEvent(QResizeEvent* Event) {
  QLineEdit::resizeEvent(Event);
  // Height 24 gives h = 12: the upper button covers rows 1 to 11 and the lower one 12 to 22,
  // leaving the outer rows and the last column to the frame.
  const int h = height() / 2;
  FUp->setGeometry(width() - EdgeButtonWidth, 1, EdgeButtonWidth - 1, h - 1);
  FDown->setGeometry(width() - EdgeButtonWidth, h, EdgeButtonWidth - 1, height() - h - 1);
}

void TQvTimeEdit::changeEvent(QEvent* Event) {
  QLineEdit::changeEvent(Event);
  if (Event->type() == QEvent::EnabledChange) ApplyStateColors();
}

void TQvTimeEdit::ApplyStateColors() {
  ApplyBackground(*this, QvStateColor(FColors, isEnabled(), FReadOnly));
  // During an update the background follows at once, while the frame waits for EndUpdate.
  if (!FUpdating) Redraw();
}

// ---- TQvDateTimeEdit ------------------------------------------------------------------

TQvDateTimeEdit::TQvDateTimeEdit(QWidget* Parent) : QWidget(Parent), FValue(ClockNow()) {}

// Once the editors exist they hold the truth, including what the user typed; FValue serves only
// before that.
TDateTime TQvDateTimeEdit::Date() const { return FDateEdit ? FDateEdit->Date() : std::floor(FValue); }

TDateTime TQvDateTimeEdit::Time() const {
  return FTimeEdit ? FTimeEdit->Time() : FValue - std::floor(FValue);
}

TDateTime TQvDateTimeEdit::DateTime() const { return Date() + Time(); }

void TQvDateTimeEdit::SetDate(TDateTime Value) {
  const double day = std::floor(Value);
  // Only the day is replaced: 45000.25 with the new date 45010.9 becomes 45010.25.
  if (day != std::floor(FValue)) FValue = day + (FValue - std::floor(FValue));
  // Shown even when FValue already has this day, since the user may have changed the editor
  // meanwhile.
  if (!FUpdating) ShowValue(true, false);
}

void TQvDateTimeEdit::SetTime(TDateTime Value) {
  // floor keeps the time from being negative: -1.25 is day -2 and time 0.75.
  const double time = Value - std::floor(Value);
  if (time != FValue - std::floor(FValue)) FValue = std::floor(FValue) + time;
  if (!FUpdating) ShowValue(false, true);
}

void TQvDateTimeEdit::SetDateTime(TDateTime Value) {
  // Holds back the display in both setters, so the editors are filled once with the complete
  // value.
  ++FUpdating;
  SetDate(Value);
  SetTime(Value);
  --FUpdating;
  ShowValue(true, true);
}

void TQvDateTimeEdit::ShowValue(bool Date, bool Time) {
  if (Date && FDateEdit) FDateEdit->SetDate(FValue);
  if (Time && FTimeEdit) FTimeEdit->SetTime(FValue - std::floor(FValue));
}

void TQvDateTimeEdit::showEvent(QShowEvent* Event) {
  // Both editors are made together at the first show, so testing one is enough.
  if (!FDateEdit) {
    FDateEdit = new TQvDateEdit(this);
    FDateEdit->setGeometry(1, 0, 150, height());
    FTimeEdit = new TQvTimeEdit(this);
    FTimeEdit->setGeometry(150 + 20, 0, 150, height());
    // The time editor starts with the current time, so the stored value must replace it before
    // Date and Time read from the editors.
    ShowValue(true, true);
    // Children made inside the parent's show event do not appear by themselves.
    FDateEdit->show();
    FTimeEdit->show();
  }
  PlaceChildren();
  QWidget::showEvent(Event);
}

void TQvDateTimeEdit::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  PlaceChildren();
}

void TQvDateTimeEdit::PlaceChildren() {
  // A resize can arrive before the first show.
  if (!FDateEdit) return;
  // A width of 320 gives (320 - 20) / 2 = 150 for each editor; neither gets less than 40.
  const int w = std::max((width() - 20) / 2, 40);
  FDateEdit->setGeometry(1, 0, w, height() - 2);
  FTimeEdit->setGeometry(width() - w, 1, w, height() - 2);
}

// ---- TQvFileNameEdit ------------------------------------------------------------------

TQvFileNameEdit::TQvFileNameEdit(QWidget* Parent) : QLineEdit(Parent) {
  FColors.InnerHintColor = 0;  // the hint is black here
  setFrame(false);
  setTextMargins(2, 1, EdgeButtonWidth + 2, 1);
  FButton = EdgeButton(this);
  FButton->setText("...");
  connect(FButton, &QToolButton::clicked, this, [this] { Browse(); });
  FFrame = new TQvFrame(this, [this] { return Look(bsSingle, FBorderColor, text().isEmpty()); });
  new TQvReadOnlyGuard(this, [this] { return FReadOnly; }, false);
  connect(this, &QLineEdit::textChanged, FFrame, [this] { Redraw(); });
  ApplyStateColors();
}

void TQvFileNameEdit::SetBorderColor(int32_t Value) {
  // Holds until ApplyStateColors next derives the border from the state.
  FBorderColor = Value;
  Redraw();
}

// Works while read-only too, as the guard stops only the user's input.
void TQvFileNameEdit::SetTextA(const std::string& Value) { setText(ToQ(Value)); }

void TQvFileNameEdit::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  ApplyStateColors();
}

void TQvFileNameEdit::Browse() {
  // The guard filters events of the edit, not of its child button, so the click is refused here.
  if (FReadOnly) return;
  TFileDialogRequest r;
  r.Title = DialogTitle;
  r.InitialDir = InitialDir;
  r.FileName = FromQ(text());
  r.Filter = Filter;
  r.FilterIndex = FilterIndex;
  r.DefaultExt = DefaultExt;
  // A cancelled dialog changes neither the text nor the filter.
  if (!DialogService().OpenFile(r)) return;
  // The next dialog opens with the filter chosen in this one.
  FilterIndex = r.FilterIndex;
  setText(ToQ(r.FileName));
}

void TQvFileNameEdit::resizeEvent(QResizeEvent* Event) {
  QLineEdit::resizeEvent(Event);
  FButton->setGeometry(width() - EdgeButtonWidth - 1, 1, EdgeButtonWidth, height() - 2);
}

void TQvFileNameEdit::changeEvent(QEvent* Event) {
  QLineEdit::changeEvent(Event);
  if (Event->type() == QEvent::EnabledChange) ApplyStateColors();
}

void TQvFileNameEdit::ApplyStateColors() {
  ApplyBackground(*this, QvStateColor(FColors, isEnabled(), FReadOnly));
  FBorderColor = QvStateBorderColor(FColors, isEnabled(), FReadOnly);
  Redraw();
}

}  // namespace corvanta
