/*
 * Checks the Qv input controls by sending them keys, mouse clicks, drops and wheel turns, and by
 * reading colours from their rendered images. Two ideas run through the tests. Read-only stops the
 * user's edits but not the program's own setters, apart from TQvEdit's SetText; and OnNewVal is
 * raised once when the user commits a changed text, by Enter or by leaving, not when the program
 * sets one. TestForm holds the control under test next to another widget, Other, which takes the
 * focus when a test has to leave the control. The helpers in the first block drive one set of
 * editing attempts through the plain edit, the file name edit and the editable combo box.
 */
#include <functional>
#include <memory>

#include <QAbstractItemView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>

#include "QvControls.h"
#include "QvTestSupport.h"
#include "ScriptedDialogService.h"

using namespace corvanta;

namespace {

// Opens the control's context menu and triggers the action of that name (cut, paste...).
void ContextMenuAction(QLineEdit* edit, const QString& name, bool* wasEnabled) {
  // Queued before the event is sent, because the menu does not exist until that event is handled.
  QTimer::singleShot(0, [=] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions())
      if (a->objectName() == name) {
        *wasEnabled = a->isEnabled();
        // Triggered even when disabled, so that the caller's check of the text covers the action's
        // effect as well as its look.
        a->trigger();
      }
    menu->close();
  });
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(edit, &e);
  // The offscreen platform does not give the window back its activation after a popup.
  QApplication::setActiveWindow(edit->window());
}

// The drag enter goes first, as in a real drag, since a widget accepts or refuses the data there.
// sendEvent returns after handling, so the mime data on the stack lives long enough.
void DropText(QLineEdit* edit, const QString& text) {
  QMimeData mime;
  mime.setText(text);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit, &drop);
}

// The attempts read-only must refuse, each on a focused edit holding "Stacja".
struct Attempt {
  const char* name;
  std::function<void(QLineEdit*)> run;
};

// The caller puts the caret at 3 before an attempt. On an editable "Stacja" Backspace would there
// leave "Stcja"; Delete moves to the start itself, and the cut attempts select the text first, as
// they would otherwise have nothing to remove.
std::vector<Attempt> EditAttempts() {
  return {
      {"typing", [](QLineEdit* e) { QTest::keyClicks(e, "xyz"); }},
      {"backspace", [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Backspace); }},
      {"delete", [](QLineEdit* e) {
         e->setCursorPosition(0);
         QTest::keyClick(e, Qt::Key_Delete);
       }},
      {"ctrl+v", [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier); }},
      {"shift+insert", [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier); }},
      {"ctrl+x", [](QLineEdit* e) {
         e->selectAll();
         QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier);
       }},
      {"ctrl+z", [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier); }},
      {"menu cut", [](QLineEdit* e) {
         e->selectAll();
         // Starts as true so that a menu without the named action fails the check below instead of
         // passing it.
         bool enabled = true;
         ContextMenuAction(e, "edit-cut", &enabled);
         EXPECT_FALSE(enabled);
       }},
      {"menu paste", [](QLineEdit* e) {
         bool enabled = true;
         ContextMenuAction(e, "edit-paste", &enabled);
         EXPECT_FALSE(enabled);
       }},
      {"drop", [](QLineEdit* e) { DropText(e, "dropped"); }},
  };
}

// Runs every attempt on a read-only edit; then Ctrl+C must still copy.
void ExpectReadOnlyRefuses(QLineEdit* edit, const std::function<void(bool)>& setReadOnly,
                           const std::function<std::string()>& text) {
  // An undoable change first, so that Ctrl+Z would have something to take back.
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "Stacj");
  QTest::keyClicks(edit, "a");
  ASSERT_EQ(text(), "Stacja");
  setReadOnly(true);
  // Without text on the clipboard the paste attempts would prove nothing. The copy at the end
  // replaces it with "Sta", which shows that Ctrl+C really ran.
  QApplication::clipboard()->setText("clip");
  for (const Attempt& a : EditAttempts()) {
    SCOPED_TRACE(a.name);
    edit->setFocus();
    // Placing the caret also clears the selection that the previous attempt may have left.
    edit->setCursorPosition(3);
    a.run(edit);
    EXPECT_EQ(text(), "Stacja");
  }
  EXPECT_TRUE(edit->hasFocus()) << "read-only stays focusable";
  edit->setSelection(0, 3);
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  // The first three characters of "Stacja", as selected above.
  EXPECT_EQ(QApplication::clipboard()->text(), "Sta");
  edit->setCursorPosition(0);
  QTest::keyClick(edit, Qt::Key_End);
  EXPECT_EQ(edit->cursorPosition(), 6) << "the caret still moves";
}

}  // namespace

// The two flags are enabled and read-only, in that order. A disabled control has the disabled
// colours even when it is read-only too, as the second line shows. The inner hint shares its
// colour with the read-only border.
TEST(QvColors, StateColours) {
  TQvColors c;
  InitQvColors(c);
  EXPECT_EQ(QvStateColor(c, true, false), 0xFFFFFF);
  EXPECT_EQ(QvStateColor(c, false, true), 0xAEAEAE);
  EXPECT_EQ(QvStateColor(c, true, true), 0xD3D3D3);
  EXPECT_EQ(QvStateBorderColor(c, true, false), 0x808080);
  EXPECT_EQ(QvStateBorderColor(c, false, false), 0x858585);
  EXPECT_EQ(QvStateBorderColor(c, true, true), 0xBAC4C9);
  EXPECT_EQ(c.InnerHintColor, 0xBAC4C9);
}

TEST(QvEdit, ReadOnlyRefusesEveryChangeButKeepsCopyAndTheCaret) {
  TestForm f;
  auto* e = f.Add(new TQvEdit);
  f.Show();
  ExpectReadOnlyRefuses(e, [e](bool b) { e->SetReadOnly(b); }, [e] { return e->Text(); });
  int newVals = 0;
  // Assigned only after the typing above, so the count covers just the two program changes and the
  // loss of focus.
  e->OnNewVal = [&](QWidget*) { ++newVals; };
  e->SetText("refused");
  EXPECT_EQ(e->Text(), "Stacja") << "a plain set is refused while read-only";
  // SetTextA is the program's way past read-only; it leaves the switch on and must not count as a
  // user's new value.
  e->SetTextA("Rozdzielnia");
  EXPECT_EQ(e->Text(), "Rozdzielnia");
  EXPECT_TRUE(e->ReadOnly());
  f.Other->setFocus();
  EXPECT_EQ(newVals, 0);
}

TEST(QvFileNameEdit, ReadOnlyRefusesEveryChange) {
  TestForm f;
  auto* e = f.Add(new TQvFileNameEdit);
  f.Show();
  ExpectReadOnlyRefuses(e, [e](bool b) { e->SetReadOnly(b); }, [e] { return e->text().toStdString(); });
  // The program can still show another path while the user cannot type one.
  e->SetTextA("/d/a.cfg");
  EXPECT_EQ(e->text(), "/d/a.cfg");
}

TEST(QvFlatComboBox, ReadOnlyEditRefusesEveryChangeAndTheListKeys) {
  TestForm f;
  auto* c = f.Add(new TQvFlatComboBox);
  c->setEditable(true);
  c->addItems({"Stacja", "Rozdzielnia", "Pole"});
  f.Show();
  // Takes the current item away, so that "Stacja" is typed by the helper and not just left over
  // from filling the list.
  c->SetItemIndex(-1);
  ExpectReadOnlyRefuses(c->lineEdit(), [c](bool b) { c->SetReadOnly(b); }, [c] { return c->Text(); });
  // The keys go to the box and to its line edit, because either could handle them and step to
  // another item.
  for (Qt::Key k : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
    QTest::keyClick(c, k);
    QTest::keyClick(c->lineEdit(), k);
  }
  // One notch downwards, which moves a plain combo box to its next item.
  QWheelEvent wheel(QPointF(5, 5), c->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(c, &wheel);
  EXPECT_EQ(c->Text(), "Stacja");
  // The program's setters work while read-only. A text equal to an item also makes that item
  // current, so "Pole" gives index 2.
  c->SetItemIndex(1);
  EXPECT_EQ(c->Text(), "Rozdzielnia");
  c->SetText("Pole");
  EXPECT_EQ(c->ItemIndex(), 2);
}

TEST(QvFlatComboBox, AReadOnlyListDropsDownButAChoiceChangesNothing) {
  TestForm f;
  auto* c = f.Add(new TQvFlatComboBox);
  c->addItems({"Wyłączony", "Załączony", "Auto"});
  f.Show();
  c->SetItemIndex(0);
  c->SetReadOnly(true);
  c->setFocus();
  int indexSignals = 0;
  // Counting signals catches an index that is changed and then put back, which the checks of text
  // and index alone would miss.
  QObject::connect(c, &QComboBox::currentIndexChanged, [&] { ++indexSignals; });

  c->showPopup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->view()->isVisible(); }));
  QAbstractItemView* view = c->view();
  QRect item2 = view->visualRect(view->model()->index(2, 0));
  // Item rectangles are in viewport coordinates, and the viewport is what receives the mouse. The
  // click closes the list as usual but must not choose row 2.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item2.center());
  EXPECT_FALSE(view->isVisible());

  c->showPopup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->view()->isVisible(); }));
  // The same choice again by keyboard: Down and Return inside the open list.
  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Return);

  // On the closed list Down and End would move the selection, and a letter would search, A finding
  // "Auto".
  for (Qt::Key k : {Qt::Key_Down, Qt::Key_End, Qt::Key_A}) QTest::keyClick(c, k);
  EXPECT_EQ(c->Text(), "Wyłączony");
  EXPECT_EQ(c->ItemIndex(), 0);
  EXPECT_EQ(indexSignals, 0);

  c->SetReadOnly(false);
  // Shows that the keys do reach the box, so the refusals above come from read-only and not from
  // lost events.
  QTest::keyClick(c, Qt::Key_Down);
  EXPECT_EQ(c->ItemIndex(), 1) << "the same keys work when editable";
}

// Qt itself changes the current item when a list is filled, cleared or shortened, and read-only
// must not hold this back. An empty list selects its first new item, and removing item 0 while "D"
// is current keeps "D", now at index 0.
TEST(QvFlatComboBox, FillingAReadOnlyListIsTheProgramsChange) {
  TQvFlatComboBox c;
  c.SetReadOnly(true);
  c.addItems({"A", "B"});
  EXPECT_EQ(c.ItemIndex(), 0);
  c.clear();
  c.addItems({"C", "D"});
  EXPECT_EQ(c.Text(), "C");
  c.SetItemIndex(1);
  c.removeItem(0);
  EXPECT_EQ(c.Text(), "D");
}

// Items are written as name=value. "2" equals no whole item, so SetText leaves the index at 0;
// when the focus leaves, the part before the equals sign is compared and index 1 is found. The
// text stays "2" and does not grow to "2=Dwa".
TEST(QvFlatComboBox, LeavingAReadOnlyBoxSelectsTheItemByItsNamePart) {
  TestForm f;
  auto* c = f.Add(new TQvFlatComboBox);
  c->setEditable(true);
  c->addItems({"1=Jeden", "2=Dwa"});
  f.Show();
  c->SetReadOnly(true);
  c->SetText("2");
  EXPECT_EQ(c->ItemIndex(), 0) << "the text names no whole item";
  c->setFocus();
  f.Other->setFocus();
  EXPECT_EQ(c->ItemIndex(), 1);
  EXPECT_EQ(c->Text(), "2");
}

// The count goes up to 1 on leaving after "12" and to 2 on Enter after "3". Leaving untouched, a
// second Enter, Ctrl+Enter and leaving after Enter add nothing, because the text has not changed
// since it was last committed.
TEST(QvEdit, NewValueOnceWhenTheUserCommitsAChangedText) {
  TestForm f;
  auto* e = f.Add(new TQvEdit);
  f.Show();
  int newVals = 0;
  e->OnNewVal = [&](QWidget* sender) {
    EXPECT_EQ(sender, e);
    ++newVals;
  };
  e->setFocus();
  QTest::keyClicks(e, "12");
  f.Other->setFocus();
  EXPECT_EQ(newVals, 1) << "focus left after typing";
  e->setFocus();
  f.Other->setFocus();
  EXPECT_EQ(newVals, 1) << "nothing typed";
  e->setFocus();
  QTest::keyClicks(e, "3");
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_EQ(newVals, 2) << "Enter commits";
  QTest::keyClick(e, Qt::Key_Return);
  QTest::keyClick(e, Qt::Key_Enter, Qt::ControlModifier);
  f.Other->setFocus();
  EXPECT_EQ(newVals, 2) << "committed already";
  // The text is set once before the control has the focus and once while it has it; neither may
  // look like typing when the focus leaves.
  e->SetText("99");
  e->setFocus();
  e->SetTextA("98");
  f.Other->setFocus();
  EXPECT_EQ(newVals, 2) << "programmatic changes raise nothing";
}

TEST(QvFlatComboBox, NewValueOnceWhenTheUserCommitsAndRestoreTextPutsItBack) {
  TestForm f;
  auto* c = f.Add(new TQvFlatComboBox);
  c->setEditable(true);
  c->addItems({"COM1", "COM2"});
  f.Show();
  int newVals = 0;
  c->OnNewVal = [&](QWidget*) { ++newVals; };
  c->SetText("COM1");
  c->setFocus();
  c->lineEdit()->selectAll();
  // COM7 is not in the list, yet it is a valid value to commit.
  QTest::keyClicks(c->lineEdit(), "COM7");
  QTest::keyClick(c->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(newVals, 1);
  EXPECT_EQ(c->count(), 2) << "Enter adds no item";
  QTest::keyClick(c->lineEdit(), Qt::Key_Return);
  f.Other->setFocus();
  EXPECT_EQ(newVals, 1);
  c->setFocus();
  c->lineEdit()->selectAll();
  QTest::keyClicks(c->lineEdit(), "COM9");
  // Goes back to the last committed text, which is COM7 and not the COM1 set by the program at the
  // start. It also settles the typed COM9, so the count afterwards rises only for COM2.
  c->RestoreText();
  EXPECT_EQ(c->Text(), "COM7");
  c->setFocus();
  c->lineEdit()->selectAll();
  QTest::keyClicks(c->lineEdit(), "COM2");
  f.Other->setFocus();
  EXPECT_EQ(newVals, 2);
  c->SetText("COM1");
  c->SetItemIndex(1);
  c->setFocus();
  f.Other->setFocus();
  EXPECT_EQ(newVals, 2) << "programmatic changes raise nothing";
}

namespace {

// Lets one loop handle controls of different classes. make returns a new widget that the caller
// must own, and sets the interface pointer or clears it. setReadOnly casts down without a check,
// so it may only be given a widget made by the same entry.
struct ColourCase {
  const char* name;
  std::function<QWidget*(IQvEditControl**)> make;  // the control, and its interface when it has one
  std::function<void(QWidget*, bool)> setReadOnly;
};

std::vector<ColourCase> ColourCases() {
  return {
      {"edit", [](IQvEditControl** i) { auto* w = new TQvEdit; *i = w; return w; },
       [](QWidget* w, bool b) { static_cast<TQvEdit*>(w)->SetReadOnly(b); }},
      {"combo", [](IQvEditControl** i) { *i = nullptr; return new TQvFlatComboBox; },
       [](QWidget* w, bool b) { static_cast<TQvFlatComboBox*>(w)->SetReadOnly(b); }},
      {"date", [](IQvEditControl** i) { auto* w = new TQvDateEdit; *i = w; return w; },
       [](QWidget* w, bool b) { static_cast<TQvDateEdit*>(w)->SetReadOnly(b); }},
      {"time", [](IQvEditControl** i) { auto* w = new TQvTimeEdit; *i = w; return w; },
       [](QWidget* w, bool b) { static_cast<TQvTimeEdit*>(w)->SetReadOnly(b); }},
      {"filename", [](IQvEditControl** i) { auto* w = new TQvFileNameEdit; *i = w; return w; },
       [](QWidget* w, bool b) { static_cast<TQvFileNameEdit*>(w)->SetReadOnly(b); }},
  };
}

}  // namespace

// Runs five controls through four states, 20 images in all. Disabled wins over read-only in both
// background and frame, so the last state looks exactly like the second.
TEST(QvControls, StateColoursOnTheRenderedImage) {
  struct State {
    const char* name;
    bool enabled, readOnly;
    int32_t background, frame;
  };
  const State states[] = {
      {"enabled", true, false, 0xFFFFFF, 0x808080},
      {"disabled", false, false, 0xAEAEAE, 0x858585},
      {"readonly", true, true, 0xD3D3D3, 0xBAC4C9},
      {"disabled-readonly", false, true, 0xAEAEAE, 0x858585},
  };
  for (const ColourCase& c : ColourCases())
    for (const State& s : states) {
      SCOPED_TRACE(std::string(c.name) + " " + s.name);
      QWidget window;
      IQvEditControl* intf = nullptr;
      QWidget* w = c.make(&intf);
      // The window on the stack owns the control from here and deletes it at the end of the pass.
      w->setParent(&window);
      w->setGeometry(10, 10, 160, 24);
      window.show();
      c.setReadOnly(w, s.readOnly);
      w->setEnabled(s.enabled);
      QImage img = Render(*w);
      SaveTestImage(img, std::string("qv-") + c.name + "-" + s.name);
      EXPECT_EQ(RingColor(img), Rgb(s.frame));
      EXPECT_EQ(BackgroundColor(img), Rgb(s.background));
      if (intf) {
        // The interface reports the switch itself, so it answers true for a control that is
        // read-only and disabled, though its colours show only the latter.
        EXPECT_EQ(intf->GetReadOnly(), s.readOnly);
      }
    }
}

TEST(QvControls, ReadOnlyThroughTheInterface) {
  for (const ColourCase& c : ColourCases()) {
    IQvEditControl* intf = nullptr;
    // These controls get no parent, so the pointer owns them. The interface belongs to the same
    // object and must not be used after it.
    std::unique_ptr<QWidget> w(c.make(&intf));
    if (!intf) continue;  // the combo box has its own switch only
    SCOPED_TRACE(c.name);
    EXPECT_EQ(intf->GetHandle(), w.get());
    intf->SetReadOnly(true);
    EXPECT_TRUE(intf->GetReadOnly());
    // The colour has to follow the switch at once, even on a control that has not been shown.
    EXPECT_EQ(BackgroundColor(Render(*w)), Rgb(0xD3D3D3));
    intf->SetReadOnly(false);
    EXPECT_FALSE(intf->GetReadOnly());
  }
}

TEST(QvEdit, InnerHintWhileEmpty) {
  TestForm f;
  auto* e = f.Add(new TQvEdit);
  e->SetInnerHint("Wpisz nazwę");
  e->SetShowInnerHint(true);
  f.Show();
  const QRgb hint = Rgb(0xBAC4C9);
  QImage img = Render(*e);
  SaveTestImage(img, "qv-edit-inner-hint");
  const QRect hintArea(2, 2, e->fontMetrics().horizontalAdvance("Wpisz nazwę"), e->fontMetrics().height());
  // A low threshold is enough, as smoothing blends many pixels of the letters into other colours
  // and only the solid ones match exactly.
  EXPECT_GT(CountColor(img, hint, hintArea), 10);
  // The rectangle shrinks to row 1 without the two frame columns; the next check takes column 1.
  // Together they show that nothing of the hint is drawn between the frame and (2, 2).
  EXPECT_EQ(CountColor(img, hint, QRect(0, 0, img.width(), 2).adjusted(1, 1, -1, 0)), 0) << "starts at (2, 2)";
  EXPECT_EQ(CountColor(img, hint, QRect(1, 1, 1, img.height() - 2)), 0);
  e->setFocus();
  QTest::keyClicks(e, "A");
  EXPECT_EQ(CountColor(Render(*e), hint, QRect(1, 1, img.width() - 2, img.height() - 2)), 0);
  e->SetShowInnerHint(false);
  // The text is empty again but the hint is switched off, so being empty alone must not bring it
  // back.
  e->clear();
  EXPECT_EQ(CountColor(Render(*e), hint, hintArea), 0);
}

// The box goes from unchecked, where Space is refused, to checked by the mouse while still
// read-only, and back to unchecked by Space once read-only is off.
TEST(QvCheckBox, ReadOnlyRefusesTheKeyboardNotTheMouse) {
  TestForm f;
  auto* b = f.Add(new TQvCheckBox("włącz"));
  f.Show();
  b->setFocus();
  b->SetReadOnly(true);
  QTest::keyClick(b, Qt::Key_Space);
  EXPECT_FALSE(b->isChecked());
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, b->height() / 2));
  EXPECT_TRUE(b->isChecked());
  b->SetReadOnly(false);
  QTest::keyClick(b, Qt::Key_Space);
  EXPECT_FALSE(b->isChecked());
}

// A time is a fraction of a day: 12:30:15.25 is 45015.25 seconds divided by 86400. Digits
// overwrite the text at the caret and are refused where they cannot form a valid time; Up, Down
// and the buttons step the part the caret stands in.
TEST(QvTimeEdit, TypesStepsAndShowsTheTime) {
  TestForm f;
  auto* t = f.Add(new TQvTimeEdit);
  f.Show();
  // Fixes the control's clock at half a day, noon, so that the last step of this test has a known
  // result.
  t->Now = [] { return 0.5; };
  int changes = 0;
  t->OnChange = [&] { ++changes; };
  t->SetTime((12 * 3600 + 30 * 60 + 15.25) / 86400.0);
  EXPECT_EQ(t->text(), "12:30:15.250");
  EXPECT_EQ(changes, 1);
  t->setFocus();
  t->setCursorPosition(0);
  QTest::keyClicks(t, "7");
  EXPECT_EQ(t->text(), "12:30:15.250") << "7 cannot start an hour";
  // The 0 replaces the 1 of 12, giving 02, and the caret moves on by one.
  QTest::keyClicks(t, "0");
  EXPECT_EQ(t->text(), "02:30:15.250");
  EXPECT_EQ(t->cursorPosition(), 1);
  t->setCursorPosition(2);
  // Position 2 is the colon. The caret skips to the tens of minutes, where 9 is not possible, so
  // it moves but the text stays.
  QTest::keyClicks(t, "9");
  EXPECT_EQ(t->text(), "02:30:15.250");
  EXPECT_EQ(t->cursorPosition(), 3);
  QTest::keyClick(t, Qt::Key_Up);
  EXPECT_EQ(t->text(), "02:31:15.250");
  EXPECT_EQ(t->cursorPosition(), 3);
  // At position 0 the button steps the hours, 02 to 01, where Up at position 3 stepped the
  // minutes.
  t->setCursorPosition(0);
  QTest::mouseClick(t->DownButton(), Qt::LeftButton);
  EXPECT_EQ(t->text(), "01:31:15.250");
  // The end of the twelve characters, so there is no digit left to overwrite.
  t->setCursorPosition(12);
  QTest::keyClicks(t, "5");
  EXPECT_EQ(t->text(), "01:31:15.250") << "MaxLen";
  EXPECT_DOUBLE_EQ(t->Time(), (3600 + 31 * 60 + 15.25) / 86400.0);

  t->SetReadOnly(true);
  t->setCursorPosition(0);
  QTest::keyClick(t, Qt::Key_Up);
  QTest::keyClicks(t, "2");
  EXPECT_EQ(t->text(), "01:31:15.250") << "read-only only beeps";
  t->SetReadOnly(false);

  // A text that is no time reads as 0. The step then starts from Now, 12:00, and adds a minute
  // because the caret stands after the third character.
  t->setText("abc");
  EXPECT_EQ(t->Time(), 0);
  t->setCursorPosition(4);
  QTest::keyClick(t, Qt::Key_Up);
  EXPECT_EQ(t->text(), "12:01:00.000") << "stepping an unreadable text starts from the clock";
}

TEST(QvTimeEdit, DigitsAndTwelveHours) {
  TQvTimeEdit t;
  t.SetTime((13 * 3600 + 5 * 60 + 7.123456) / 86400.0);
  EXPECT_EQ(t.text(), "13:05:07.123");
  // The value is read back from the text, so the digits cut off at three places do not return:
  // .123 becomes .123000. Setting the time again brings the full .123456.
  t.SetNumDigits(6);
  EXPECT_EQ(t.text(), "13:05:07.123000") << "the shown value, not the one set before";
  t.SetTime((13 * 3600 + 5 * 60 + 7.123456) / 86400.0);
  EXPECT_EQ(t.text(), "13:05:07.123456");
  t.SetHour12(true);
  EXPECT_EQ(t.text(), "01:05:07.123456 PM");
  // The tolerance of 1e-11 day is about 0.9 microseconds, just under the last digit shown. The PM
  // mark has to be read back, or the result would be twelve hours off.
  EXPECT_NEAR(t.Time(), (13 * 3600 + 5 * 60 + 7.123456) / 86400.0, 1e-11);
}

TEST(QvDateTimeEdit, LayoutAndValues) {
  TestForm f;
  auto* dt = f.Add(new TQvDateTimeEdit);
  // Day 45000 is 15/03/2023, and 8:15 is 0.34375 of a day.
  const TDateTime value = 45000 + (8 * 3600 + 15 * 60) / 86400.0;
  dt->SetDateTime(value);
  // The two edits are made at the first show. Code that uses DateEdit or TimeEdit earlier gets
  // null, while DateTime already works from the value that was set.
  EXPECT_EQ(dt->DateEdit(), nullptr) << "no children before it is shown";
  EXPECT_DOUBLE_EQ(dt->DateTime(), value) << "the value is answered before the first show";
  dt->setMinimumHeight(24);
  f.Show();
  dt->resize(300, 24);
  ASSERT_NE(dt->DateEdit(), nullptr);
  EXPECT_EQ(dt->DateEdit()->geometry(), QRect(1, 0, 140, 22));
  // Both edits are 140 wide and 22 high; the time edit ends at the right edge, 160 + 140 = 300.
  EXPECT_EQ(dt->TimeEdit()->geometry(), QRect(160, 1, 140, 22));
  EXPECT_EQ(dt->DateEdit()->text(), "15/03/2023");
  EXPECT_EQ(dt->TimeEdit()->text(), "08:15:00.000");
  SaveTestImage(Render(*dt), "qv-date-time-edit");

  // The fraction .9 is dropped, as SetDate takes only the day and keeps the 0.34375 set before.
  dt->SetDate(45100.9);
  EXPECT_DOUBLE_EQ(dt->Date(), 45100);
  EXPECT_DOUBLE_EQ(dt->Time(), (8 * 3600 + 15 * 60) / 86400.0) << "a new date keeps the time";
  dt->SetTime(0.25);
  EXPECT_DOUBLE_EQ(dt->Date(), 45100) << "a new time keeps the date";
  EXPECT_DOUBLE_EQ(dt->Time(), 0.25);
  EXPECT_DOUBLE_EQ(dt->DateTime(), 45100.25);
}

TEST(QvFileNameEdit, TheButtonPicksAFileThroughTheDialogService) {
  TScriptedDialogService dialogs;
  // In place before the click, so that the button's request is answered by the script and no real
  // file dialog opens.
  TScopedDialogService use(dialogs);
  TestForm f;
  auto* e = f.Add(new TQvFileNameEdit);
  e->Filter = "Nastawy|*.set";
  f.Show();
  dialogs.AnswerOpen({"/d/a.set"});
  QTest::mouseClick(e->Button(), Qt::LeftButton);
  EXPECT_EQ(e->text(), "/d/a.set");
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Calls()[0].Text, "Nastawy|*.set");
  e->SetReadOnly(true);
  // No second answer has been prepared, because a read-only edit must not ask for a file at all.
  QTest::mouseClick(e->Button(), Qt::LeftButton);
  EXPECT_TRUE(dialogs.Done()) << "no dialog while read-only";
}
