// The recording editor driven through its widgets: channel editing, the function
// mode with MathLibHx, harmonic analysis with its chart, and resampling. Dialogs are
// answered by a scripted service.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <set>

#include "CommaLocale.h"
#include "AccessibleWalk.h"
#include "ComtradeEdit.h"
#include "ComtradeEditForm.h"
#include "ComtradeEditPanel.h"
#include "HarmonChart.h"
#include "Language.h"
#include "MathEngine.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"
#include "ViewerTestSupport.h"

namespace corvanta {
namespace {

using viewtest::MakeRecording;
using viewtest::TSine;

// Rendered pictures go into this folder when it is set, for a person to look at.
void SavePicture(const QImage& img, const char* name) {
  // The picture is rendered by the caller before this test of the variable, so the drawing code
  // runs on machines without the folder too.
  if (const char* dir = std::getenv("VIEWERS_PNG_DIR")) img.save(QString(dir) + "/" + name);
}

// Gives each test its own recording of three analog and two digital channels, an editor open on it
// and a dialog service whose answers the test queues beforehand. A dialog runs inside the call
// that opens it, so an answer must be queued before the click, trigger or Show call that needs it.
// Checks of an open window therefore sit in the function passed to AnswerModal.
class EditForm : public testing::Test {
protected:
  // The locale is fixed before the form is made, so number texts such as "1.00" and "2.5" are
  // written and read with a dot whatever the machine's settings are. The previous default is kept
  // for TearDown.
  void SetUp() override {
    userLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // U1 carries a third harmonic of 0.1 of its fundamental, which the harmonic tests rely on: a
    // THD of 10 %, h3 at 10 % of h1 and bars of about 10 : 1. Its colour 0x0000FF is red, as the
    // low byte holds the red part.
    c = MakeRecording({{"U1", "V", 1, 0.1, 2, 0x0000FF}, {"U2", "A"}, {"U3", "kV"}});
    viewtest::AddDigital(*c, "D1", true);
    viewtest::AddDigital(*c, "D2", false);
    // Counts the repaints the editor asks for. The callback belongs to this recording, so a test
    // that puts another one into c gets no counting unless it sets the callback again.
    c->OnDrawComtrade = [this](TComtrade*) { ++redraws; };
    form = std::make_unique<TComtradeEditForm>(nullptr, &engine);
    form->SetComtrade(c.get());
  }
  // The form goes first, while the recording, the engine and the dialog service it was working
  // with still exist, and the locale is put back after it.
  void TearDown() override {
    form.reset();
    QLocale::setDefault(userLocale);
  }

  // Rows follow the recording's order with the analog channels first: in the fixture's recording
  // rows 0 to 2 are U1 to U3 and rows 3 and 4 are D1 and D2. In the resulting tests a row number
  // therefore also tells the class of the channel.
  QTreeWidgetItem* Row(int i) const { return form->VarListBox->topLevelItem(i); }
  int RowCount() const { return form->VarListBox->topLevelItemCount(); }
  std::vector<std::string> RowNames() const {
    std::vector<std::string> v;
    for (int i = 0; i < RowCount(); ++i) v.push_back(Row(i)->text(1).toStdString());
    return v;
  }
  // Selects exactly the given rows and makes the first of them current. The list must not be
  // empty, since its first element is read without a check.
  void Select(std::initializer_list<int> rows) {
    form->VarListBox->clearSelection();
    for (int r : rows) Row(r)->setSelected(true);
    // NoUpdate moves the current row without touching the selection; a plain setCurrentItem would
    // replace the rows just selected by this single one.
    form->VarListBox->setCurrentItem(Row(*rows.begin()), 0, QItemSelectionModel::NoUpdate);
  }
  // Finds an entry by its exact caption in the language now shown, and gives null when there is
  // none, so a changed caption shows up here first.
  QAction* PopupItem(const QString& text) const {
    for (QAction* a : form->VarListPopUpMenu->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
  // Sends a drag of the current row onto the row at index target; whether it was taken.
  bool DropOn(int target) {
    // The events go straight to the viewport in the order Qt sends them in a real drag: enter,
    // move, drop. No QDrag is started, as that would run a loop of its own and wait for the mouse.
    // The target's position comes from its row rectangle, so the tests show the form first.
    QTreeWidget* list = form->VarListBox;
    const QPoint pos = list->visualItemRect(Row(target)).center();
    QMimeData data;
    // This is the type Qt's item views give to their own drags. The data is left empty, so it
    // cannot say which row is dragged; a test sets the current row before it calls this.
    data.setData("application/x-qabstractitemmodeldatalist", QByteArray());
    QDragEnterEvent enter(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    // Qt delivers no drop after a refused move, so the gesture ends here, and a drop sent anyway
    // would test something a user cannot do.
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(pos), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    return drop.isAccepted();
  }
  // Looks at the newest dialog of whatever kind, and gives an empty text when none was opened yet.
  std::string LastMessage() const { return dialogs.Calls().empty() ? "" : dialogs.Calls().back().Text; }

  TScriptedDialogService dialogs;
  // Declared after dialogs because members are made in order of declaration and destroyed in
  // reverse: the service must exist before it is put in use and outlive that use. For the same
  // reason form stands below engine and c, whose addresses it is given.
  TScopedDialogService use{dialogs};
  TMathEngine engine{CORVANTA_BIN_DIR};
  std::unique_ptr<TComtradeEx> c;
  std::unique_ptr<TComtradeEditForm> form;
  QLocale userLocale;  // the locale the tests after these keep
  int redraws = 0;
};

// ---------------------------------------------------------------- channel editing

const TMathFunc* SelectFunc(TComtradeEditForm& form, const std::string& name) {
  // Selects the function as a click on its row would and returns the entry behind it. An unknown
  // name gives null and leaves the selection as it was, so callers that depend on the function
  // check the result.
  for (int i = 0; i < form.FuncListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = form.FuncListView->topLevelItem(i);
    if (it->text(0).toStdString() == name) {
      form.FuncListView->clearSelection();
      it->setSelected(true);
      // The row carries the address of the engine's function as an integer, so it is valid for as
      // long as the engine keeps that entry.
      return reinterpret_cast<const TMathFunc*>(it->data(0, Qt::UserRole).value<quintptr>());
    }
  }
  return nullptr;
}

// Returns the input boxes from top to bottom, so index 0 belongs to X1 and index 1 to X2.
// findChildren follows the object tree and not the screen, hence the sort. It compares the
// parents' positions because a box's own y is relative to its parent and says nothing about its
// place among the others.
std::vector<QComboBox*> InputBoxes(TComtradeEditForm& form) {
  std::vector<QComboBox*> v;
  for (QComboBox* b : form.InpSygBox->findChildren<QComboBox*>()) v.push_back(b);
  std::sort(v.begin(), v.end(), [](QComboBox* a, QComboBox* b) { return a->parentWidget()->y() < b->parentWidget()->y(); });
  return v;
}


TEST_F(EditForm, SignalsModeShowsARowPerChannel) {
  bool checked = false;
  dialogs.AnswerModal([&](QDialog& d) {
    EXPECT_EQ(form->windowTitle().toStdString(), "Edycja sygnałów");
    EXPECT_EQ(form->PageControl->currentWidget(), form->SignalsSheet);
    EXPECT_FALSE(form->PageControl->isTabVisible(0));
    EXPECT_TRUE(form->PageControl->isTabVisible(2));
    // Three analog rows, A1 to A3, and two digital ones, C1 and C2. The numbering starts again for
    // the second class.
    ASSERT_EQ(RowCount(), 5);
    const char* captions[] = {"A1", "A2", "A3", "C1", "C2"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Row(i)->text(0).toStdString(), captions[i]);
    EXPECT_EQ(Row(1)->text(1).toStdString(), "U2");
    EXPECT_EQ(Row(1)->text(3).toStdString(), "A");
    EXPECT_EQ(Row(1)->text(4).toStdString(), "1");
    EXPECT_EQ(Row(3)->text(1).toStdString(), "D1");
    EXPECT_EQ(form->VarListBox->headerItem()->text(1).toStdString(), "Nazwa");
    EXPECT_EQ(form->VarListBox->headerItem()->text(5).toStdString(), "Zakres P");
    EXPECT_FALSE(form->tsDevices->isVisible());
    // The keyboard starts in the list on the first row, selected, so F2 edits it.
    EXPECT_EQ(form->focusWidget(), form->VarListBox);
    EXPECT_TRUE(Row(0)->isSelected());
    EXPECT_TRUE(form->EditAct->isEnabled());
    // A failed ASSERT above leaves this function only and not the test. The flag stays false then,
    // and it also stays false if the window never opened.
    checked = true;
    d.accept();
  });
  EXPECT_EQ(form->ShowSignals(), QDialog::Accepted);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(dialogs.Done());
}

// Follows the redraw count through the visibility commands. A command redraws once however many
// channels it changes: hiding two gives 1, showing them 2, active digitals 3, hiding all analogs
// 4, showing all 5 and the Space key 6.
TEST_F(EditForm, ShowHideAndActiveDigitals) {
  form->SetMode(TComtradeEditForm::mdSignals);
  form->FillSignalList();
  Select({0, 2});
  // Both selected channels are visible, so there is nothing to show and something to hide. After
  // the hide the two actions have to be brought up to date without a new selection.
  EXPECT_FALSE(form->ShowAct->isEnabled());
  EXPECT_TRUE(form->HideAct->isEnabled());
  form->HideAct->trigger();
  EXPECT_FALSE(c->AnList().GetItem(0)->Visible());
  EXPECT_TRUE(c->AnList().GetItem(1)->Visible());
  EXPECT_FALSE(c->AnList().GetItem(2)->Visible());
  // The row keeps its channel's visibility under UserRole + 1 as 1 or 0. It is compared with the
  // channel itself, since the two are stored apart and could drift.
  EXPECT_EQ(Row(0)->data(0, Qt::UserRole + 1).toInt(), 0);
  EXPECT_EQ(redraws, 1);
  EXPECT_TRUE(form->ShowAct->isEnabled());
  form->ShowAct->trigger();
  EXPECT_TRUE(c->AnList().GetItem(0)->Visible());
  EXPECT_EQ(Row(0)->data(0, Qt::UserRole + 1).toInt(), 1);
  EXPECT_EQ(redraws, 2);

  // Changed directly on the channel, past the form. This asks for no redraw: the count goes from 2
  // to 3 with the menu command alone.
  c->CyfList().GetItem(0)->SetVisible(false);
  ASSERT_NE(PopupItem("Pokaż aktywne cyfrowe"), nullptr);
  PopupItem("Pokaż aktywne cyfrowe")->trigger();
  EXPECT_TRUE(c->CyfList().GetItem(0)->Visible());   // changes state
  EXPECT_FALSE(c->CyfList().GetItem(1)->Visible());  // constant
  EXPECT_EQ(Row(4)->data(0, Qt::UserRole + 1).toInt(), 0);
  EXPECT_EQ(redraws, 3);
  PopupItem("Ukryj analogi")->trigger();
  EXPECT_EQ(c->GetAnList().GetVisibleCount(), 0);
  form->varListCheckAll->trigger();
  EXPECT_EQ(c->GetAnList().GetVisibleCount() + c->GetCyList().GetVisibleCount(), 5);
  EXPECT_EQ(redraws, 5);

  // Space toggles the current row; a double click does the same.
  form->VarListBox->setCurrentItem(Row(1));
  QTest::keyClick(form->VarListBox, Qt::Key_Space);
  EXPECT_FALSE(c->AnList().GetItem(1)->Visible());
  EXPECT_EQ(redraws, 6);
}

// Deletion asks from the last selected row upwards. "No" keeps U3, "Yes to all" at U2 removes U2
// and covers U1 without a question, so two answers serve three rows and just U3 is left of the
// analog channels.
TEST_F(EditForm, DeleteAnsweredNoThenYesToAll) {
  form->SetMode(TComtradeEditForm::mdSignals);
  form->FillSignalList();
  Select({0, 1, 2});
  std::vector<std::string> asked;
  // Queues one answer that notes the question and presses the named button. The name is captured
  // by value because the function runs later, inside the trigger, when this call has long
  // returned.
  auto answer = [&](const char* button) {
    dialogs.AnswerModal([&asked, button](QDialog& d) {
      asked.push_back(d.findChild<QLabel*>()->text().toStdString());
      d.findChild<QPushButton*>(button)->click();
    });
  };
  answer("Answer1");  // No
  answer("Answer3");  // Yes to all
  // Taken before the deletion, since the list no longer leads to the channel afterwards.
  TSygDescr* u1 = c->AnList().GetItem(0);
  form->DeleteAct->trigger();
  EXPECT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  EXPECT_EQ(asked, (std::vector<std::string>{"Czy chcesz usunać przebieg :U3", "Czy chcesz usunać przebieg :U2"}));
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"U3", "D1", "D2"}));
  EXPECT_EQ(c->AnList().Count(), 1);
  EXPECT_GE(redraws, 1);
  // A deleted channel lives on while the editor does.
  EXPECT_EQ(u1->Name(), "U1");
}

// The delete question opens on "Nie": Enter and Esc on the real dialog keep the channel.
TEST_F(EditForm, EnterOrEscAtTheDeleteQuestionKeepsTheChannel) {
  form->SetMode(TComtradeEditForm::mdSignals);
  form->FillSignalList();
  // Covers the fixture's scripted service for the length of this test, so that a real message box
  // opens with its own default button and focus.
  TQtDialogService real;
  TScopedDialogService useReal(real);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    Select({0});
    std::string focused;
    int waited = 0;
    // The trigger below does not return until the box is closed, so the key has to come from a
    // timer that the box's own event loop serves.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* d = QApplication::activeModalWidget();
      // Nothing is modal yet, or the modal window is the editor itself: try again at the next
      // tick.
      if (!d || d == form.get()) return;
      // Under load the box can be modal a moment before it takes the focus: wait for it.
      QWidget* target = QApplication::focusWidget();
      const bool inBox = target && d->isAncestorOf(target);
      // Waits for up to 999 ticks of 5 ms, about five seconds, and at the 1000th goes on without
      // the focus so that the test ends instead of hanging.
      if (!inBox && ++waited < 1000) return;
      if (!inBox) target = d;  // never focused: the key goes to the box and the check says so
      // Stopped before the key is sent, as closing the box may run events and a further tick would
      // press the key again. The name is read first too, because the widget may be gone once the
      // box has closed.
      poll.stop();
      focused = target->objectName().toStdString();
      QTest::keyClick(target, key);
    });
    poll.start(5);
    form->DeleteAct->trigger();
    // Answer1 is the "No" button. Both keys must leave all three analog channels in place, so the
    // second round starts from the same list as the first.
    EXPECT_EQ(focused, "Answer1") << key;
    EXPECT_EQ(c->AnList().Count(), 3) << key;
  }
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"U1", "U2", "U3", "D1", "D2"}));
}

// A channel may change places with its own class only, since analog and digital channels live in
// separate lists of the recording. The refused drop must neither reorder the rows nor redraw.
TEST_F(EditForm, DropsStayWithinOneClass) {
  form->SetMode(TComtradeEditForm::mdSignals);
  form->FillSignalList();
  form->show();
  form->VarListBox->setCurrentItem(Row(2));
  EXPECT_FALSE(DropOn(3));  // analog onto digital
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"U1", "U2", "U3", "D1", "D2"}));
  EXPECT_EQ(redraws, 0);
  form->VarListBox->setCurrentItem(Row(2));
  // The dragged row takes the place of the one it is dropped on: U3 dropped on row 0 gives U3, U1,
  // U2. Both the rows and the recording's list have to show it.
  EXPECT_TRUE(DropOn(0));
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"U3", "U1", "U2", "D1", "D2"}));
  EXPECT_EQ(c->AnList().GetItem(0)->Name(), "U3");
  EXPECT_EQ(redraws, 1);
  form->VarListBox->setCurrentItem(Row(4));
  EXPECT_TRUE(DropOn(3));
  // Row 4 dropped on row 3 is index 1 moved to index 0 in the digital list, as the three analog
  // rows come off the row number.
  EXPECT_EQ(c->CyfList().GetItem(0)->Name(), "D2");
  form->hide();
}

// Sends one good and one bad set of entries through the panel. The range is read after the other
// fields, so "abc" in it costs the user nothing else: name, description, unit and colours are
// already stored when the error appears, and the range keeps its 1.
TEST_F(EditForm, ChannelPanelWritesBackAndReportsABadRangeLast) {
  form->SetMode(TComtradeEditForm::mdSignals);
  form->FillSignalList();
  form->show();
  Select({1});
  form->EditAct->trigger();
  TChannelPanel* p = form->EditSygPanel;
  ASSERT_TRUE(p->isVisible());
  // The panel is a window of its own, so its position is in screen coordinates: 10 pixels right of
  // and below the form's upper left corner.
  EXPECT_EQ(p->pos(), form->mapToGlobal(QPoint(10, 10)));
  EXPECT_EQ(p->NrLabel->text().toStdString(), "A2");
  EXPECT_EQ(p->NameEdit->text().toStdString(), "U2");
  // Values of primary values: the secondary range is the editable one.
  EXPECT_FALSE(p->PrimEdit->isEnabled());
  EXPECT_TRUE(p->SecEdit->isEnabled());

  // The two colour dialogs keep their own custom colours.
  QColorDialog::setCustomColor(0, Qt::green);
  dialogs.AnswerColor(0x112233);
  QTest::mouseClick(p->PenShape, Qt::LeftButton);
  EXPECT_EQ(p->PenColor, 0x112233);
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(QColorDialog::customColor(0), QColor(Qt::green));
  dialogs.AnswerColor(0x445566);
  QTest::mouseClick(p->BackShape, Qt::LeftButton);

  // Six characters over the limit: the channel and its row must both end up with the first 64.
  p->NameEdit->setText(QString(70, 'n'));
  p->OpisEdit->setText("nowy opis");
  p->UnitEdit->setText("mA");
  p->SecEdit->setText("abc");
  dialogs.AnswerMessage(mrOk);
  QTest::mouseClick(p->OkBtn, Qt::LeftButton);
  TAnalogDescr* u2 = c->AnList().GetItem(1);
  EXPECT_EQ(u2->Name(), std::string(64, 'n'));
  EXPECT_EQ(u2->Opis(), "nowy opis");
  EXPECT_EQ(u2->PenColor, 0x112233u);
  EXPECT_EQ(u2->BkColor(), 0x445566u);
  EXPECT_EQ(u2->Units(), "mA");
  EXPECT_EQ(u2->Secondary, 1);
  ASSERT_EQ(dialogs.Calls().back().Kind, TScriptedDialogService::kMessage);
  EXPECT_EQ(dialogs.Calls().back().Type, mtError);
  EXPECT_EQ(LastMessage(), "'abc' nie jest liczbą");
  EXPECT_EQ(Row(1)->text(1).toStdString(), std::string(64, 'n'));
  // The first OK may have redrawn already, so the second one is measured against the count at this
  // point.
  const int before = redraws;
  p->SecEdit->setText("2.5");
  QTest::mouseClick(p->OkBtn, Qt::LeftButton);
  EXPECT_EQ(u2->Secondary, 2.5);
  EXPECT_GT(redraws, before);
  // Selecting another row while the panel is up shows that row's channel.
  Select({3});
  EXPECT_EQ(p->NrLabel->text().toStdString(), "C1");
  EXPECT_FALSE(p->UnitEdit->isEnabled());
  QTest::mouseClick(p->CloseBtn, Qt::LeftButton);
  EXPECT_FALSE(p->isVisible());
  EXPECT_TRUE(dialogs.Done());
  form->hide();
}

TEST_F(EditForm, ActionsCarryTheirCaptionsAndKeys) {
  struct Case {
    QAction* action;
    const char* text;
    QKeySequence key;
  };
  // An empty QKeySequence demands that the action has no shortcut. Captions are compared to the
  // letter, because the menus and the language dictionary are also searched by these texts.
  const Case cases[] = {
      {form->ShowAct, "Pokaż", QKeySequence(Qt::Key_F5)},
      {form->HideAct, "Ukryj", QKeySequence(Qt::Key_F4)},
      {form->DeleteAct, "Usuń", QKeySequence(Qt::Key_Delete)},
      {form->EditAct, "Edytuj", QKeySequence(Qt::Key_F2)},
      {form->VarListSelectAll, "Wybierz wszystko", QKeySequence(Qt::CTRL | Qt::Key_A)},
      {form->varListDeselectAll, "Cofnij wybór", QKeySequence()},
      {form->varListCheckAll, "Pokaż wszystkie", QKeySequence()},
      {form->varListUncheckAll, "Ukryj wyszystkie", QKeySequence()},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.action->text().toStdString(), k.text);
    EXPECT_EQ(k.action->shortcut(), k.key) << k.text;
  }
  EXPECT_EQ(form->HideAct->toolTip().toStdString(), "Ukryj przebieg");
}

TEST_F(EditForm, KeysAndRightButtonGestures) {
  form->SetMode(TComtradeEditForm::mdSignals);
  form->FillSignalList();
  form->show();
  // Moving with the right button held selects every row passed over.
  form->VarListBox->clearSelection();
  for (int r : {1, 2}) {
    const QPointF pos = form->VarListBox->visualItemRect(Row(r)).center();
    // For a move Qt reports NoButton as the button that caused the event and lists the held ones
    // separately, so the right button stands in the second place.
    QMouseEvent move(QEvent::MouseMove, pos, form->VarListBox->viewport()->mapToGlobal(pos), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(form->VarListBox->viewport(), &move);
  }
  EXPECT_FALSE(Row(0)->isSelected());
  EXPECT_TRUE(Row(1)->isSelected() && Row(2)->isSelected());
  EXPECT_TRUE(form->DeleteAct->isEnabled());
  // Enter opens the panel on the row with the name ready for typing.
  Select({2});
  QTest::keyClick(form->VarListBox, Qt::Key_Return);
  ASSERT_TRUE(form->EditSygPanel->isVisible());
  EXPECT_EQ(form->EditSygPanel->focusWidget(), form->EditSygPanel->NameEdit);
  EXPECT_EQ(form->EditedChannel(), c->AnList().GetItem(2));
  form->hide();
}

// Three analog channels less the deleted U1 leave two entries in the input box. The window is
// opened twice on the same form, so boxes filled on an earlier use must not bring the deleted
// channel back. The digital channels, still in the recording, are not offered.
TEST_F(EditForm, FormUsedAgainOffersTheChannelsLeft) {
  form->SetMode(TComtradeEditForm::mdSignals);
  form->FillSignalList();
  Select({0});
  // Answer0 is the plain "Yes", enough for a single selected row.
  dialogs.AnswerModal([](QDialog& d) { d.findChild<QPushButton*>("Answer0")->click(); });
  form->DeleteAct->trigger();
  dialogs.AnswerModal([&](QDialog& d) {
    SelectFunc(*form, "NEG");
    d.accept();
  });
  form->ShowMath();
  dialogs.AnswerModal([&](QDialog& d) {
    ASSERT_EQ(InputBoxes(*form).size(), 1u);
    EXPECT_EQ(InputBoxes(*form)[0]->count(), 2);
    EXPECT_EQ(InputBoxes(*form)[0]->itemText(0).toStdString(), "U2 []");
    d.accept();
  });
  form->ShowMath();
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(EditForm, OneRecordingGivesNoTabsThreeGiveThree) {
  TComtradeExList one;
  form->SetComtrade(one.Add());
  form->SetComtradeList(&one);
  EXPECT_EQ(form->tsDevices->count(), 0);

  TComtradeExList list;
  for (int i = 0; i < 3; ++i) {
    TComtradeEx* r = list.Add();
    r->FileParam.Rec_Dev_Id = "DEV" + std::to_string(i);
    r->FileParam.Station_Name = "ST" + std::to_string(i);
    r->AnList().AddSyg(mmDOUBLE)->SetName("X" + std::to_string(i));
  }
  // The recording is set before the list, so that the tabs open on the one being edited: index 1
  // of three.
  form->SetComtrade(list.GetItem(1));
  form->SetComtradeList(&list);
  ASSERT_EQ(form->tsDevices->count(), 3);
  EXPECT_EQ(form->tsDevices->tabText(2).toStdString(), " DEV2: ST2");
  EXPECT_EQ(form->tsDevices->currentIndex(), 1);
  EXPECT_EQ(Row(0)->text(1).toStdString(), "X1");
  // A change of tab switches the edited recording and refills the rows from it.
  form->tsDevices->setCurrentIndex(2);
  EXPECT_EQ(form->Comtrade(), list.GetItem(2));
  EXPECT_EQ(Row(0)->text(1).toStdString(), "X2");
  form->SetComtradeList(&one);  // fewer recordings: tabs are left as they are
  EXPECT_EQ(form->tsDevices->count(), 3);
}

// ---------------------------------------------------------------- mathematical functions

TEST_F(EditForm, MathModeListsMathLibHxOnFirstActivation) {
  // The libraries are loaded when the mathematical mode is first entered and not with the engine,
  // so opening the editor for other work does not pay for them.
  EXPECT_FALSE(engine.Loaded());
  bool checked = false;
  dialogs.AnswerModal([&](QDialog& d) {
    EXPECT_TRUE(engine.Loaded());
    ASSERT_EQ(form->FuncListView->topLevelItemCount(), 24);
    QTreeWidgetItem* first = form->FuncListView->topLevelItem(0);
    EXPECT_TRUE(first->isSelected());
    EXPECT_EQ(first->text(0).toStdString(), "NEG");
    EXPECT_EQ(first->text(1).toStdString(), "Odwrócenie sygnału");
    EXPECT_EQ(first->text(2).toStdString(), "MathLibHx");
    EXPECT_EQ(form->FuncInfoMemo->toPlainText().toStdString(), "Odwrócenie sygnału");
    EXPECT_NE(form->LibraryInfo->toPlainText().indexOf("MathLibHx"), -1);
    ASSERT_EQ(InputBoxes(*form).size(), 1u);
    EXPECT_EQ(InputBoxes(*form)[0]->count(), 3);
    EXPECT_EQ(InputBoxes(*form)[0]->itemText(1).toStdString(), "U2 []");
    // No channel is chosen in advance. The user has to pick one, and the empty choice is what the
    // missing-input message is about.
    EXPECT_EQ(InputBoxes(*form)[0]->currentIndex(), -1);
    EXPECT_EQ(form->NewNameEdit->text().toStdString(), "NEG");
    EXPECT_FALSE(form->ForceNamesBox->isChecked());
    EXPECT_FALSE(form->NewNameEdit->isEnabled());
    EXPECT_TRUE(form->AdjustBox->isChecked());
    checked = true;
    d.reject();
  });
  form->ShowMath();
  EXPECT_TRUE(checked);
  EXPECT_EQ(form->windowTitle().toStdString(), "Dodaj przeliczony sygnał");
}

// A screen reader names every control of the dialog on each of its pages, the math
// functions' page with each of its information pages too: the function list, each
// input ("X1 :") and parameter by its label, the new signal's name, description and unit.
TEST_F(EditForm, AScreenReaderNamesEveryControlOnEveryPage) {
  using corvanta::testing_a11y::UnnamedControls;
  bool walked = false;
  dialogs.AnswerModal([&](QDialog& d) {
    // With a function of two inputs selected, the page holds the input controls that are made for
    // the function and would be missing from the walk otherwise.
    ASSERT_NE(SelectFunc(*form, "SUMA"), nullptr);  // two inputs
    QTabWidget* pages = form->PageControl;
    ASSERT_NE(pages, nullptr);
    for (int page = 0; page < pages->count(); ++page) {
      if (!pages->isTabEnabled(page)) continue;
      pages->setCurrentIndex(page);
      SCOPED_TRACE(pages->tabText(page).toStdString());
      EXPECT_EQ(UnnamedControls(d), std::vector<std::string>());
      // The information tabs inside a page hide each other, so they are turned one by one and the
      // whole dialog is checked again after each turn.
      for (QTabWidget* info : pages->currentWidget()->findChildren<QTabWidget*>())
        for (int i = 0; i < info->count(); ++i) {
          info->setCurrentIndex(i);
          SCOPED_TRACE(info->tabText(i).toStdString());
          EXPECT_EQ(UnnamedControls(d), std::vector<std::string>());
        }
    }
    walked = true;
    d.reject();
  });
  form->ShowMath();
  EXPECT_TRUE(walked);
}

TEST_F(EditForm, MissingInputIsReportedAndNothingAdded) {
  // Fills the function list without opening the window, so the test can work on the form directly
  // and needs no modal answer.
  form->FormActivate();
  ASSERT_NE(SelectFunc(*form, "SUMA"), nullptr);
  std::vector<QComboBox*> boxes = InputBoxes(*form);
  ASSERT_EQ(boxes.size(), 2u);
  // X1 gets a channel and X2 stays at -1. The message must name X2, and the recording must still
  // have its three channels.
  boxes[0]->setCurrentIndex(0);
  dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(form->Generate());
  EXPECT_EQ(LastMessage(), "Źle wprowadzona nazwa sygnału dla wejścia :X2");
  EXPECT_EQ(dialogs.Calls().back().Type, mtError);
  EXPECT_EQ(c->AnList().Count(), 3);
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(EditForm, GenerateTwiceAddsTwoChannels) {
  std::vector<std::vector<TAnalogDescr*>> events;
  // Called once per run with the channels that run added, so two runs give two events of one
  // channel each, at indexes 3 and 4 behind the fixture's three.
  form->OnChannelsAdded = [&](TComtradeEditForm* sender, TComtradeEx* rec, const std::vector<TAnalogDescr*>& ch) {
    EXPECT_EQ(sender, form.get());
    EXPECT_EQ(rec, c.get());
    events.push_back(ch);
  };
  form->FormActivate();
  ASSERT_NE(SelectFunc(*form, "SUMA"), nullptr);
  std::vector<QComboBox*> boxes = InputBoxes(*form);
  boxes[0]->setCurrentIndex(0);
  boxes[1]->setCurrentIndex(1);
  dialogs.AnswerMessage(mrOk);
  dialogs.AnswerMessage(mrOk);
  form->GenerujAct->trigger();
  form->GenerujAct->trigger();
  ASSERT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? dialogs.Calls().back().Text : dialogs.Errors()[0]);
  ASSERT_EQ(c->AnList().Count(), 5);
  // Each run says what it added.
  EXPECT_EQ(dialogs.Calls()[0].Text, "Dodano do rejestracji sygnały: " + c->AnList().GetItem(3)->Name());
  EXPECT_EQ(dialogs.Calls()[1].Text, "Dodano do rejestracji sygnały: " + c->AnList().GetItem(4)->Name());
  EXPECT_EQ(dialogs.Calls()[1].Caption, "Informacja");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], std::vector<TAnalogDescr*>{c->AnList().GetItem(3)});
  EXPECT_EQ(events[1], std::vector<TAnalogDescr*>{c->AnList().GetItem(4)});
  const std::string first = c->AnList().GetItem(3)->Name();
  EXPECT_EQ(c->AnList().GetItem(4)->Name(), first + "(3)");
  // Checks one sample of the new channel against the sum of its two inputs, to show that the
  // chosen boxes reached the function.
  EXPECT_NEAR(c->AnList().GetItem(3)->GetValue(7), c->AnList().GetItem(0)->GetValue(7) + c->AnList().GetItem(1)->GetValue(7),
              1e-9);
  EXPECT_GE(redraws, 2);
}

TEST_F(EditForm, DescriptionWithCrLfShowsAnEmptyLineBetween) {
  form->FormActivate();
  ASSERT_NE(SelectFunc(*form, "STOSUNEK"), nullptr);
  const QStringList lines = form->FuncInfoMemo->toPlainText().split('\n');
  // Three pieces with an empty one in the middle: a CR LF kept as two breaks must not be lost or
  // leave a stray character in the line.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0].toStdString(), "Stosunek sygnałów: Y(t)=X1(t)/X2(t)");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(form->ParamBox->findChildren<QLineEdit*>().front()->text().toStdString(), "50000");
  // Deselecting clears the texts.
  form->FuncListView->clearSelection();
  EXPECT_TRUE(form->FuncInfoMemo->toPlainText().isEmpty());
  EXPECT_TRUE(InputBoxes(*form).empty());
  EXPECT_FALSE(form->GenerujAct->isEnabled());
}

TEST_F(EditForm, ForceTextsBoxEnablesTheNewSignalTexts) {
  form->FormActivate();
  SelectFunc(*form, "NEG");
  form->ForceNamesBox->setChecked(true);
  EXPECT_TRUE(form->NewUnitEdit->isEnabled());
  form->ForceNamesBox->setChecked(false);
  EXPECT_FALSE(form->NewUnitEdit->isEnabled());
  // setText emits textChanged just as typing does, and it works on a disabled field. A text given
  // for the new signal must tick the box, or it would be ignored.
  form->NewUnitEdit->setText("kA");
  EXPECT_TRUE(form->ForceNamesBox->isChecked());
}

// ---------------------------------------------------------------- harmonics

std::string Cell(TComtradeEditForm& f, int row, int col) {
  // A cell without an item reads as an empty text, so a wrong row fails the comparison instead of
  // crashing.
  QTableWidgetItem* it = f.HarmGrid->item(row, col);
  return it ? it->text().toStdString() : "";
}

TEST_F(EditForm, HarmonicTableAndRecompute) {
  dialogs.AnswerModal([&](QDialog& d) {
    EXPECT_EQ(form->windowTitle().toStdString(), "Harmoniczne");
    EXPECT_EQ(form->HarmCntEdit->text().toStdString(), "40");
    EXPECT_EQ(form->MinProcRmsEdit->text().toStdString(), "1.00");
    EXPECT_EQ(form->MinProcZkrEdit->text().toStdString(), "0.10");
    EXPECT_EQ(form->RelateSygBox->currentText().toStdString(), "U1");
    // Nine rows of headings and totals come first and then 40 harmonics counted from h0, so hN
    // stands in row 9 + N: h0 in row 9, h1 in 10, h3 in 12 and the last, h39, in 48.
    EXPECT_EQ(form->HarmGrid->rowCount(), 49);
    // One column of labels and one for each of the three analog channels.
    EXPECT_EQ(form->HarmGrid->columnCount(), 4);
    EXPECT_EQ(Cell(*form, 12, 0), "h3 (150.0Hz)");
    EXPECT_EQ(Cell(*form, 0, 1), "U1");
    EXPECT_EQ(Cell(*form, 0, 0), "Nazwa");
    EXPECT_EQ(Cell(*form, 1, 0), "ZAKRES");
    // One width for every column, in which every cell shows its text whole with the
    // margins it draws it in: no label is cut ("h10 …").
    QTableWidget& grid = *form->HarmGrid;
    // Set up the way the table does when it paints, so that the delegate's size hint includes the
    // real font and margins.
    QStyleOptionViewItem option;
    option.initFrom(&grid);
    option.widget = &grid;
    option.font = grid.font();
    for (int c = 0; c < grid.columnCount(); ++c) {
      EXPECT_EQ(grid.columnWidth(c), grid.columnWidth(0)) << c;
      for (int r = 0; r < grid.rowCount(); ++r)
        EXPECT_LE(grid.itemDelegate()->sizeHint(option, grid.model()->index(r, c)).width(), grid.columnWidth(c))
            << Cell(*form, r, c);
    }

    // Index 1 is the percentage of h1. The new mode reaches the table with the recompute button,
    // which then reports "Gotowe".
    form->HarmModeBox->setCurrentIndex(1);
    form->ShowAngleBox->setChecked(true);
    dialogs.AnswerMessage(mrOk);
    QTest::mouseClick(form->ReSolveBtn, Qt::LeftButton);
    EXPECT_EQ(dialogs.Calls().back().Text, "Gotowe");
    EXPECT_EQ(dialogs.Calls().back().Caption, "Informacja");
    EXPECT_EQ(Cell(*form, 10, 1).substr(0, 7), "100.00%");
    EXPECT_NEAR(LeadingDotNumber(Cell(*form, 7, 1)), 10, 0.05);        // THD
    EXPECT_NEAR(LeadingDotNumber(Cell(*form, 12, 1)), 10, 0.05);       // h3 in % of h1
    // "10.00%" takes six characters, so the phase in brackets starts at index 6. The constant part
    // h0 has no phase, hence no bracket in row 9.
    EXPECT_EQ(Cell(*form, 12, 1).find(" ["), 6u);                 // its phase follows
    EXPECT_EQ(Cell(*form, 9, 1).find('['), std::string::npos);  // none after h0

    // A text that does not parse is put back silently and nothing is computed.
    const size_t calls = dialogs.Calls().size();
    form->HarmCntEdit->setText("abc");
    QTest::mouseClick(form->ReSolveBtn, Qt::LeftButton);
    EXPECT_EQ(form->HarmCntEdit->text().toStdString(), "40");
    EXPECT_EQ(form->HarmCntEdit->selectedText().toStdString(), "40");
    EXPECT_EQ(form->focusWidget(), form->HarmCntEdit);
    EXPECT_EQ(dialogs.Calls().size(), calls);
    form->HarmCntEdit->setText("0");
    // A good value beside a bad one. The entries are taken together or not at all, so the limit
    // stays at 0.01, the fraction kept for "1.00" percent, and does not become 0.05.
    form->MinProcRmsEdit->setText("5");
    form->ReSolveBtn->click();
    EXPECT_EQ(form->HarmCntEdit->text().toStdString(), "40");
    EXPECT_EQ(form->HarmSettings().MinPercentRms, 0.01);
    EXPECT_EQ(dialogs.Calls().size(), calls);
    d.accept();
  });
  form->ShowHarmonics();
  EXPECT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
}

TEST_F(EditForm, RmsWrittenWithItsPrefix) {
  // A peak of 0.123 times the root of two gives an RMS of 0.123 V, written as 123.0mV, and the
  // range of 0.5 V as 500.0mV.
  c = MakeRecording({TSine{"U1", "V", 0.123 * std::sqrt(2.0), 0, 0.5}});
  form->SetComtrade(c.get());
  dialogs.AnswerModal([&](QDialog& d) {
    EXPECT_EQ(Cell(*form, 1, 1), "500.0mV");
    EXPECT_EQ(Cell(*form, 2, 1), "123.0mV");
    d.accept();
  });
  form->ShowHarmonics();
}

// The count stops at half the samples of a 50 Hz period: 4000 / 50 / 2 = 40 and 1000 / 50 / 2 =
// 10. The settings left by the first recording must give way to the lower rate, and the table then
// has 9 + 10 = 19 rows.
TEST_F(EditForm, HarmonicCountFollowsTheSamplingRate) {
  dialogs.AnswerModal([](QDialog& d) { d.accept(); });
  form->ShowHarmonics();
  EXPECT_EQ(form->HarmSettings().HarmCount, 40);
  c = MakeRecording({{"U1"}}, 1000, {1000});
  form->SetComtrade(c.get());
  dialogs.AnswerModal([](QDialog& d) { d.accept(); });
  form->ShowHarmonics();
  EXPECT_EQ(form->HarmSettings().HarmCount, 10);
  EXPECT_EQ(form->HarmGrid->rowCount(), 19);
}

TEST_F(EditForm, TwoSegmentsEndTheModeBeforeTheWindowOpens) {
  // Segments of 2000 and 1000 samples, so the recording has more than one entry in its time base,
  // which the harmonic mode refuses.
  c = MakeRecording({{"U1"}}, 4000, {2000, 1000});
  form->SetComtrade(c.get());
  try {
    form->ShowHarmonics();
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Obliczenia możliwe dla danych z stałą podstawą czasu.");
  }
  // The error comes before any window is opened, so the dialog service must not have been called
  // at all.
  EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(EditForm, BarChartPictureFilesAndMenu) {
  TempFolder dir;
  // With U2 and U3 hidden the chart has the single series U1, and its two bars are h1 and h3.
  c->AnList().GetItem(1)->SetVisible(false);
  c->AnList().GetItem(2)->SetVisible(false);
  dialogs.AnswerModal([&](QDialog& d) {
    THarmonChart* chart = form->HarmonChart;
    chart->resize(800, 500);
    const QImage img = chart->ToImage();
    SavePicture(img, "harmonic-chart.png");
    ASSERT_EQ(chart->Series().size(), 1u);
    ASSERT_EQ(chart->Series()[0].Bars.size(), 2u);
    // The front of each bar in the channel's pen colour (red), heights about 10 : 1.
    const QRect plot = chart->PlotRect(img.size());
    // Measures a bar in the picture: from the bottom of the plot upwards along the column of the
    // bar's top, it counts pixels until the first that is not pure red. Whole pixels make the
    // ratio of the two heights inexact, hence the tolerance of 1 around 10.
    auto height = [&](int bar) {
      const int x = int(chart->BarTop(0, bar, img.size()).x());
      int h = 0;
      for (int y = plot.bottom() - 1; y > plot.top() && img.pixelColor(x, y) == QColor(255, 0, 0); --y) ++h;
      return h;
    };
    const int h1 = height(0), h3 = height(1);
    EXPECT_GT(h1, 100);
    EXPECT_NEAR(double(h1) / h3, 10, 1);
    EXPECT_EQ(chart->Title().size(), 3);
    EXPECT_EQ(chart->Title()[0].toStdString(), "/tmp/test-recording.cfg");
    // The length runs from the first sample to the last: 4000 samples at 4000 Hz have 3999 steps
    // of 0.25 ms, which is 999.75 ms.
    EXPECT_TRUE(chart->Title()[2].startsWith("Time from begin =0.00[ms], Length= 999.75[ms] Freq=4000.00 [Hz]"));

    // Menu items.
    form->ChartMenuItem("W5");
    EXPECT_EQ(chart->BarWidthPercent(), 5);
    form->ChartMenuItem("3D");
    EXPECT_FALSE(chart->View3D());
    form->ChartMenuItem("Etykiety");
    EXPECT_FALSE(chart->Marks());
    form->ChartMenuItem("Pokaż początek");
    EXPECT_TRUE(chart->Zoomed());
    form->ChartMenuItem("Pokaż wszyskto");
    EXPECT_FALSE(chart->Zoomed());
    // A channel's name in the menu switches its series off and, chosen again, back on.
    form->ChartMenuItem("U1");
    EXPECT_FALSE(chart->SeriesActive(0));
    form->ChartMenuItem("U1");
    EXPECT_TRUE(chart->SeriesActive(0));
    form->ChartMenu->hide();

    dialogs.AnswerInput("Nowy tytuł");
    form->ChartMenuItem("Tytuł");
    EXPECT_EQ(chart->Title(), QStringList{"Nowy tytuł"});
    EXPECT_EQ(dialogs.Calls().back().Caption, "Harmoniczne");
    EXPECT_EQ(dialogs.Calls().back().Text, "Nazwa wykresu");
    // The title's three lines are offered for editing as one comma-separated text. rfind with
    // position 0 tests the start alone; the quote after the comma shows that the next line is
    // quoted.
    EXPECT_EQ(dialogs.Calls().back().Value.rfind("/tmp/test-recording.cfg,\"", 0), 0u) << dialogs.Calls().back().Value;

    // Compares the first bytes of the file with the mark of its format, so an empty or wrongly
    // encoded file fails although it exists.
    auto starts = [](const std::string& file, const QByteArray& head) {
      QFile f(QString::fromStdString(file));
      return f.open(QIODevice::ReadOnly) && f.read(head.size()) == head;
    };
    dialogs.AnswerSave(dir / "chart.bmp", 1);
    form->ChartMenuItem("Zapisz do zbioru.");
    EXPECT_TRUE(starts(dir / "chart.bmp", "BM"));
    EXPECT_EQ(dialogs.Calls().back().Text, "Bitmapy|*.bmp|Obraz SVG (zamiast Windows meta file)|*.svg");
    // The name comes without an extension and filter 2 is SVG, so the form has to add ".svg"
    // itself.
    dialogs.AnswerSave(dir / "chart", 2);
    form->ChartMenuItem("Zapisz do zbioru.");
    QFile svg(QString::fromStdString(dir / "chart.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_NE(svg.readAll().indexOf("<svg"), -1);
    dialogs.AnswerSave(dir / "chart.pdf");
    form->ChartMenuItem("Drukuj.");
    EXPECT_TRUE(starts(dir / "chart.pdf", "%PDF"));
    form->ChartMenuItem("Kopiuj do schowka.");
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->hasImage());
    EXPECT_TRUE(clip->hasFormat("image/svg+xml"));
    d.accept();
  });
  form->ShowHarmonics();
  EXPECT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
}

// ---------------------------------------------------------------- resampling

TEST_F(EditForm, ResampleListAndRun) {
  // The function neither accepts nor rejects the dialog. It is closed by its own button at the
  // end, which is why the result is Rejected.
  dialogs.AnswerModal([&](QDialog&) {
    EXPECT_EQ(form->windowTitle().toStdString(), "Zmiana podstawy czasu");
    ASSERT_EQ(form->TimeListView->topLevelItemCount(), 1);
    EXPECT_EQ(form->NewFreqEdit->text().toStdString(), "4000");
    form->NewFreqEdit->setText("2000");
    QTest::mouseClick(form->RunTimeBtn, Qt::LeftButton);
    ASSERT_EQ(form->TimeListView->topLevelItemCount(), 1);
    QTreeWidgetItem* row = form->TimeListView->topLevelItem(0);
    // One second of recording at half the rate: 4000 samples become 2000, still in one segment.
    EXPECT_EQ(row->text(1).toStdString(), "2000");
    EXPECT_EQ(row->text(2).toStdString(), "2000");
    EXPECT_EQ(redraws, 1);
    QTest::mouseClick(form->Close2Btn, Qt::LeftButton);
  });
  EXPECT_EQ(form->ShowResample(), QDialog::Rejected);
  EXPECT_EQ(form->size(), QSize(380, 330));
  EXPECT_EQ(c->GetProbCnt(), 2000);
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(EditForm, TwoSegmentsShowTheTotalRow) {
  c = MakeRecording({{"U1"}}, 4000, {2000, 1000});
  form->SetComtrade(c.get());
  dialogs.AnswerModal([&](QDialog& d) {
    // Two segments and a last row "S." with their sum, 2000 + 1000 = 3000 samples. A recording of
    // one segment has no such row.
    ASSERT_EQ(form->TimeListView->topLevelItemCount(), 3);
    EXPECT_EQ(form->TimeListView->topLevelItem(2)->text(0).toStdString(), "S.");
    EXPECT_EQ(form->TimeListView->topLevelItem(2)->text(2).toStdString(), "3000");
    EXPECT_EQ(form->TimeListView->headerItem()->text(1).toStdString(), "Częst.[Hz]");
    d.accept();
  });
  form->ShowResample();
}

TEST_F(EditForm, BadFrequenciesLeaveTheRecordingAlone) {
  form->SetMode(TComtradeEditForm::mdResample);
  form->FillTimeList();
  // Pretends 1 GiB is free, so the answer does not depend on the machine. At 1e8 Hz this
  // one-second recording would hold some 300 million analog samples, which do not fit.
  form->MemoryAvailable = [] { return uint64_t(1) << 30; };
  for (const char* text : {"abc", "0", "-5", "1e12", "1e8"}) {
    dialogs.AnswerMessage(mrOk);
    form->NewFreqEdit->setText(text);
    EXPECT_FALSE(form->RunResample()) << text;
    EXPECT_EQ(dialogs.Calls().back().Type, mtError);
    // The exponent as the second character separates the two rates that are numbers but too large
    // from the invalid ones. For "0" this reads the terminating zero, which is within the text.
    if (text[1] != 'e') {
      EXPECT_EQ(LastMessage(), "Źle wprowadzona nowa częstotliwość próbkowania") << text;
    } else {
      EXPECT_NE(LastMessage().find("nie zmieści się w pamięci"), std::string::npos) << LastMessage();
    }
    // The refusal must come before anything is changed, so the sample count, the rate and the
    // channel's buffer are all checked after each text.
    EXPECT_EQ(c->GetProbCnt(), 4000);
    EXPECT_EQ(c->RateList().Items(0)->Freq, 4000);
    EXPECT_EQ(c->AnList().GetItem(0)->BufferSize(), 4000);
  }
  EXPECT_EQ(redraws, 0);
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(EditForm, UserNumberFormatIsRead) {
  // Set after SetUp fixed the English locale and undone by TearDown. The form was made before it,
  // so the decimal comma must be looked up when the number is read and written, not when the form
  // is created.
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  form->SetMode(TComtradeEditForm::mdResample);
  form->NewFreqEdit->setText("2000,5");
  EXPECT_TRUE(form->RunResample());
  EXPECT_EQ(c->RateList().Items(0)->Freq, 2000.5);
  form->FillTimeList();
  EXPECT_EQ(form->TimeListView->topLevelItem(0)->text(1).toStdString(), "2000,5");
}

// Compares no pixels: it takes the three modes and the channel panel through a full paint, and the
// pictures are kept for the eye if a folder is set.
TEST_F(EditForm, RenderedPictures) {
  form->resize(760, 560);
  dialogs.AnswerModal([&](QDialog& d) {
    SavePicture(form->grab().toImage(), "editor-harmonics-table.png");
    d.accept();
  });
  c->AnList().GetItem(2)->SetVisible(false);
  form->ShowHarmonics();
  dialogs.AnswerModal([&](QDialog& d) {
    Select({0, 3});
    d.move(0, 0);
    form->EditAct->trigger();
    SavePicture(form->grab().toImage(), "editor-signals.png");
    SavePicture(form->EditSygPanel->grab().toImage(), "editor-panel.png");
    d.accept();
  });
  form->ShowSignals();
  dialogs.AnswerModal([&](QDialog& d) {
    SelectFunc(*form, "SUMA");
    SavePicture(form->grab().toImage(), "editor-math.png");
    d.accept();
  });
  form->ShowMath();
  EXPECT_TRUE(dialogs.Done());
}

// ---------------------------------------------------------------- language

// The dictionary is in English before the window is made.
class EditFormEnglish : public EditForm {
protected:
  // The editor's texts must be registered before the language file is read, and the form is made
  // last, in the base SetUp, so that it finds the English ones. If an ASSERT fails here the form
  // is never made; gtest then skips the test's body, and TearDown copes with the empty pointer.
  void SetUp() override {
    viewtest::RegisterLanguageElements();
    InitComtradeEditUnit();
    ASSERT_TRUE(dict.Dictionary().UpDateFromFile(CORVANTA_LANG_EN));
    ASSERT_EQ(dict.Dictionary().CurrentLanguage(), "English");
    EditForm::SetUp();
  }
  // A member of the derived class, so it is made before SetUp runs and lives until after TearDown
  // has removed the form.
  TScopedDictionary dict;
};

TEST_F(EditFormEnglish, TheHarmonicModesFollowTheChosenLanguage) {
  form->SetMode(TComtradeEditForm::mdHarmonics);
  form->show();
  EXPECT_EQ(form->HarmModeBox->itemText(0).toStdString(), "absolute");
  EXPECT_EQ(form->HarmModeBox->itemText(1).toStdString(), "% h1");
  form->hide();
}

// The plug-in's descriptions in the list, the help and the library text follow the
// language, at once when it changes while the window is open.
TEST_F(EditFormEnglish, FunctionTextsFollowTheChosenLanguage) {
  form->SetMode(TComtradeEditForm::mdMath);
  form->show();
  auto shortText = [&](const std::string& name) {
    for (int i = 0; i < form->FuncListView->topLevelItemCount(); ++i)
      if (form->FuncListView->topLevelItem(i)->text(0).toStdString() == name)
        return form->FuncListView->topLevelItem(i)->text(1).toStdString();
    return std::string("(no row)");
  };
  // RMS stays selected through the loop without being chosen again, so its help text has to be
  // refreshed in place, while the list is checked on another row, NEG.
  ASSERT_NE(SelectFunc(*form, "RMS"), nullptr);
  // English, Polish and English again: the first case checks the window as it opened, the other
  // two a change in each direction while it is shown.
  struct Case {
    const char *Neg, *HelpLine, *Library;
  } cases[] = {{"Signal inversion", "  SQUARE or 0 - rectangular window", "Library of basic signal processing procedures"},
               {"Odwrócenie sygnału", "  SQUARE lub 0 - okno prostokątne",
                "Biblioteka podstawowych procedur przetwarzania sygnałów"},
               {"Signal inversion", "  SQUARE or 0 - rectangular window", "Library of basic signal processing procedures"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Neg);
    // The address tells which case this is. The first needs no switch; the second loads the Polish
    // defaults and the third the English file.
    if (&c != &cases[0]) {
      if (&c == &cases[1]) dict.Dictionary().LoadDefaults("Polski");
      else ASSERT_TRUE(dict.Dictionary().UpDateFromFile(CORVANTA_LANG_EN));
      form->ApplyLanguage();
    }
    EXPECT_EQ(shortText("NEG"), c.Neg);
    EXPECT_TRUE(form->FuncInfoMemo->toPlainText().split('\n').contains(QString::fromStdString(c.HelpLine)))
        << form->FuncInfoMemo->toPlainText().toStdString();
    EXPECT_TRUE(form->LibraryInfo->toPlainText().split('\n').contains(QString::fromStdString(c.Library)))
        << form->LibraryInfo->toPlainText().toStdString();
  }
  form->hide();
}

TEST_F(EditFormEnglish, MenusFollowTheChosenLanguage) {
  // Gathers the captions of both menus, one tooltip and one panel label, so that a text left in
  // Polish is found wherever it is shown.
  std::set<std::string> shown;
  for (QMenu* menu : {form->VarListPopUpMenu, form->ChartMenu})
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) shown.insert(a->text().toStdString());
  shown.insert(form->ShowAct->toolTip().toStdString());
  shown.insert(form->EditSygPanel->ColorLabel->text().toStdString());
  for (const char* polish : {"Pokaż", "Ukryj", "Usuń", "Edytuj", "Wybierz wszystko", "Cofnij wybór", "Pokaż wszystkie",
                             "Ukryj wyszystkie", "Ukryj cyfrowe", "Pokaż cyfrowe", "Pokaż aktywne cyfrowe",
                             "Ukryj analogi", "Pokaż analogi", "Etykiety", "Pokaż wszyskto", "Pokaż początek", "Tytuł",
                             "Zapisz do zbioru.", "Kopiuj do schowka.", "Drukuj.", "Pokaż przebieg", "Kolory"})
    EXPECT_EQ(shown.count(polish), 0u) << polish;
  for (const char* english : {"Show", "Hide all", "Show active digital", "Labels", "Save to a file.", "Show the trace",
                              "Colours"})
    EXPECT_EQ(shown.count(english), 1u) << english;
  // The math engine's messages, which this window shows.
  const TMathFunc* func = nullptr;
  for (int i = 0; i < engine.FuncCount() && !func; ++i)
    if (!engine.GetFunc(i)->Inputs.empty()) func = engine.GetFunc(i);
  ASSERT_NE(func, nullptr);
  try {
    // Run with no inputs on a function that needs some, to provoke the message. Its start is
    // compared, as the rest depends on the function found.
    engine.RunFunction(*c, *func, {});
    FAIL() << "no error";
  } catch (const EMathError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Function " + func->Name + " needs ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace corvanta
