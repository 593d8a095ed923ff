/*
 * Drives the settings box with key presses and clicks and checks that its controls and the
 * settings group stay in step. SetUp fills the group; Show hands it to a box in layout 1, a panel
 * for each setting, or layout 2, a grid of four columns. Tests then find a control with ControlOf
 * and the shown texts with TextsOf. Typed text becomes a setting's value when the entry is
 * finished, by Return or CommitEntries, while a list choice or a check box click is stored at
 * once.
 */
#include <functional>
#include <memory>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "SpokenName.h"
#include "Exception.h"
#include "QvTestSupport.h"
#include "SettingsTools.h"
#include "TempFolder.h"
#include "XCfgBox.h"
#include "Language.h"
#include "XObject.h"

using namespace corvanta;

namespace {

// A group with one setting of each kind the box knows, and some it shows without a control.
class XCfgBoxTest : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitSettingsTools();
    // The list shows ports as COM1 (/dev/ttyS0), taken from this mapping, so the expected texts do
    // not depend on the machine's own configuration.
    Config.MapPort(1, "/dev/ttyS0");
    Config.MapPort(3, "/dev/ttyUSB0");
    MakeGroup();
  }

  // Replaces the whole tree and points the setting members at the new one; pointers kept from the
  // earlier group are dead afterwards. Loops over layouts call it so that a value edited in one
  // pass does not reach the next, and they do so while no box shows the old group.
  void MakeGroup() {
    Root = NewNode<TSettGroup>(nullptr, "GROUP", [this](const std::string& m) { Messages.push_back(m); });
    Root->AttribSet("NAME", "CMM");
    Ip = Root->AddIpSetting("IP", "Adres IP", "192.168.1.10", "192.168.1.1");
    // The numbers are value, default, minimum and maximum: 5 is shown, 3 is named as the default
    // and 0 to 10 is the range.
    Port = Root->AddIntSettingMinMax("PORT", "Port", 5, 3, 0, 10);
    Gain = Root->AddFloatSettingMinMax("GAIN", "Wzmocnienie", 2.5, 1, 0, 10);
    Pass = Root->AddStringSetting("PASS", "Hasło", "abc", "", 8);
    Pass->FGetSTool()->FSetIsPassword(true);
    // Stored values and shown texts pair up by position, so the value E shows as Even and choosing
    // Odd stores O.
    Parity = Root->AddSelectSetting("PARITY", "Parzystość", "N|E|O", "None|Even|Odd", "E", "N");
    Com = Root->AddSetting("COM", xmCOM_NR);
    Com->Descr = "Port szeregowy";
    Com->FSetCurrValue("3");
    On = Root->AddBoolSetting("ON", "Włączony", true, false);
    Timeout = Root->AddIntSetting("TIMEOUT", "Czas", 100, 100);
    // Names the ON setting beside it: TIMEOUT is enabled while ON is true, as it is at the start.
    Timeout->Tool().FSetEnabRegule(".\\ON=1");
    // Has no description, so the box shows it under its name, DAY.
    Day = Root->AddSetting("DAY", xmDATE);
    Day->FSetCurrValue("01/01/2020");
    File = Root->AddSetting("FILE", xmFILE_NAME);
    File->FSetCurrValue("a.txt");
    // The only one of the eleven settings that gets no place in the box, which leaves ten rows in
    // the grid.
    Hidden = Root->AddIntSetting("HIDDEN", "Ukryta", 1, 1);
    Hidden->Tool().FSetIsVisible(false);
  }

  // A missing control, or one of another class, is reported under the setting's name; the null
  // still goes back to the caller.
  template <class W>
  W* Control(TXCfgBox& box, TSettItem* item) {
    auto* w = dynamic_cast<W*>(box.ControlOf(item));
    EXPECT_NE(w, nullptr) << item->XName();
    return w;
  }

  void Show(TXCfgBox& box, int ver) {
    // Must come before SetSettGroup, which builds the controls for the layout set at that moment.
    box.Ver = ver;
    box.resize(700, 600);
    box.show();
    QApplication::setActiveWindow(&box);
    // Focus and key handling need an active window. A failed ASSERT leaves only this helper, not
    // the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.SetSettGroup(Root.get());
  }

  TScopedRegNodeList Nodes;  // fresh registries for each test
  TScopedDictionary Dictionary;
  TempConfigHome Config;
  std::vector<std::string> Messages;
  std::unique_ptr<TSettGroup> Root;
  // Point into Root and hold good until the next MakeGroup.
  TSettItem *Ip, *Port, *Gain, *Pass, *Parity, *Com, *On, *Timeout, *Day, *File, *Hidden;
};

}  // namespace

TEST_F(XCfgBoxTest, PanelsShowEveryVisibleSetting) {
  TXCfgBox box;
  Show(box, 1);
  SaveTestImage(box.grab().toImage(), "xcfgbox-panels");
  EXPECT_TRUE(box.isVisible());
  EXPECT_EQ(Control<QLineEdit>(box, Ip)->text(), "192.168.1.10");
  EXPECT_EQ(Control<QLineEdit>(box, Ip)->maxLength(), 16);
  EXPECT_EQ(Control<QLineEdit>(box, Port)->text(), "5");
  EXPECT_EQ(Control<QLineEdit>(box, Port)->maxLength(), 20);
  EXPECT_EQ(box.TextsOf(Port), (std::vector<std::string>{"Port", "Zakres nastawy: [0 ... 10]. Wartość domyślna: 3"}));
  // GAIN has no PREC, and the panel then shows three decimals, in the value and in the limits. The
  // default is appended as the setting stores it, not formatted.
  EXPECT_EQ(Control<QLineEdit>(box, Gain)->text(), "2.500");
  EXPECT_EQ(box.TextsOf(Gain)[1], "Zakres nastawy: [0.000 ... 10.000]. Wartość domyślna: " + Gain->FGetDefValue());
  EXPECT_EQ(Control<QLineEdit>(box, Pass)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Control<QLineEdit>(box, Pass)->maxLength(), 8);
  auto* parity = Control<QComboBox>(box, Parity);
  EXPECT_EQ(parity->count(), 3);
  EXPECT_EQ(parity->currentText(), "Even");
  EXPECT_FALSE(parity->isEditable());
  auto* com = Control<QComboBox>(box, Com);
  // Each port with the device it stands for, the list wide enough to read them whole.
  EXPECT_EQ(com->currentText(), "COM3 (/dev/ttyUSB0)");
  EXPECT_EQ(com->itemText(0), "COM1 (/dev/ttyS0)");
  EXPECT_GE(com->width(), 100);
  // Wider than the text alone, since the frame and the arrow of the list take room too.
  for (int i = 0; i < com->count(); ++i)
    EXPECT_GT(com->width(), com->fontMetrics().horizontalAdvance(com->itemText(i))) << com->itemText(i).toStdString();
  EXPECT_TRUE(Control<QCheckBox>(box, On)->isChecked());
  EXPECT_EQ(Control<QCheckBox>(box, On)->text(), "Włączony");
  EXPECT_TRUE(Control<QLineEdit>(box, Timeout)->isEnabled());
  // Date and file name settings keep their texts but get no control, while a hidden setting has no
  // texts either.
  EXPECT_EQ(box.ControlOf(Day), nullptr);
  EXPECT_EQ(box.ControlOf(File), nullptr);
  EXPECT_EQ(box.TextsOf(Day)[0], "DAY");
  EXPECT_TRUE(box.TextsOf(Hidden).empty());
  // Room for the 20 characters the edit takes, plus 10 pixels: a character width of 7 gives 150.
  EXPECT_EQ(Control<QLineEdit>(box, Port)->width(), 20 * box.CharWidth() + 10);
}

TEST_F(XCfgBoxTest, EditsGoIntoTheGroupAndARefusedValueKeepsTheOld) {
  for (int ver : {1, 2}) {
    SCOPED_TRACE(ver);
    // The pass before left 7 in PORT and changed the list, the serial port and the switch.
    MakeGroup();
    TXCfgBox box;
    Show(box, ver);
    QLineEdit* port = Control<QLineEdit>(box, Port);
    const std::string old = Port->FGetCurrValue();
    port->setFocus();
    port->selectAll();
    QTest::keyClicks(port, "7");
    EXPECT_EQ(Port->FGetCurrValue(), old) << "a keystroke is no value";
    QTest::keyClick(port, Qt::Key_Return);
    EXPECT_EQ(Port->FGetCurrValue(), "7");
    // White marks an accepted entry, light red a refused one that is still on show.
    EXPECT_EQ(port->palette().color(QPalette::Base), QColor(Qt::white));
    QTest::keyClicks(port, "7");  // 77 is past MAX
    QTest::keyClick(port, Qt::Key_Return);
    EXPECT_EQ(Port->FGetCurrValue(), "7");
    EXPECT_EQ(port->palette().color(QPalette::Base), QColor(255, 208, 208));
    // A refused entry holds up the whole box until it is mended, and RefusedText quotes what was
    // typed.
    EXPECT_FALSE(box.CommitEntries());
    EXPECT_NE(box.RefusedText().find("77"), std::string::npos) << box.RefusedText();
    // Takes 77 back to 7, which is inside the range again.
    QTest::keyClick(port, Qt::Key_Backspace);
    QTest::keyClick(port, Qt::Key_Return);
    EXPECT_EQ(port->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_TRUE(box.CommitEntries());

    QComboBox* parity = Control<QComboBox>(box, Parity);
    parity->setFocus();
    QTest::keyClick(parity, Qt::Key_Down);
    EXPECT_EQ(parity->currentText(), "Odd");
    EXPECT_EQ(Parity->FGetCurrValue(), "O") << "the ITEMS value of the chosen text";

    // Sets the text without finishing the entry, so it is CommitEntries that stores it, with the
    // COM prefix taken off.
    Control<QComboBox>(box, Com)->setEditText("COM1");
    EXPECT_TRUE(box.CommitEntries());
    EXPECT_EQ(Com->FGetCurrValue(), "1");
    Control<QComboBox>(box, Com)->setEditText("7");
    EXPECT_TRUE(box.CommitEntries());
    EXPECT_EQ(Com->FGetCurrValue(), "7") << "a number typed without the prefix";

    QCheckBox* on = Control<QCheckBox>(box, On);
    on->click();
    EXPECT_FALSE(On->Tool().ReadAsBool());
  }
}

TEST_F(XCfgBoxTest, TheEnablingRuleDisablesAndGreysInPanels) {
  TXCfgBox box;
  Show(box, 1);
  QLineEdit* timeout = Control<QLineEdit>(box, Timeout);
  // Turns ON off, so the rule no longer holds. The click alone is enough, with no commit in
  // between.
  Control<QCheckBox>(box, On)->click();
  EXPECT_FALSE(timeout->isEnabled());
  const QColor grey = ToQColor(SystemColor(17));
  // The label sits in the same panel as the edit, so it is looked up through their common parent.
  QLabel* label = box.ControlOf(Timeout)->parentWidget()->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), grey);
  SaveTestImage(box.grab().toImage(), "xcfgbox-panels-rule");
  Control<QCheckBox>(box, On)->click();
  EXPECT_TRUE(timeout->isEnabled());
  EXPECT_NE(label->palette().color(QPalette::WindowText), grey);
}

TEST_F(XCfgBoxTest, GridShowsTheSettingsInFourColumns) {
  TXCfgBox box;
  Show(box, 2);
  SaveTestImage(box.grab().toImage(), "xcfgbox-grid");
  QTableWidget* grid = box.Grid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->columnCount(), 4);
  EXPECT_EQ(grid->rowCount(), 10);
  QStringList header;
  for (int c = 0; c < 4; ++c) header << grid->horizontalHeaderItem(c)->text();
  EXPECT_EQ(header, (QStringList{"Nastawa", "Wartość", "Domyślna", "Podpowiedź"}));
  // The value cell under a control says the control's value (to a screen reader).
  EXPECT_EQ(box.TextsOf(Port), (std::vector<std::string>{"Port", "5", "3", "Zakres: [0 - 10]. "}));
  EXPECT_EQ(box.TextsOf(Gain)[3], "Zakres: [0 - 10]. ") << "no PREC: no decimals";
  // The stored date is not shown: a setting without a control leaves its value cell empty.
  EXPECT_EQ(box.TextsOf(Day), (std::vector<std::string>{"DAY", "", "", ""}));
  EXPECT_EQ(Control<QLineEdit>(box, Port)->maxLength(), 10);
  EXPECT_EQ(Control<QLineEdit>(box, Pass)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Control<QCheckBox>(box, On)->text(), "włącz");
  EXPECT_EQ(Control<QComboBox>(box, Parity)->currentText(), "Even") << "the item of the value, not a blank";
  EXPECT_EQ(Control<QComboBox>(box, Com)->currentText(), "COM3 (/dev/ttyUSB0)");
  EXPECT_EQ(box.ControlOf(File), nullptr);
  // The value column is at least 100 pixels and shows the longest item of a list whole.
  EXPECT_GE(grid->columnWidth(1), 100);
  EXPECT_GE(grid->columnWidth(1), Control<QComboBox>(box, Parity)->sizeHint().width() + 8);
  // The longest description sets the width of the first column: 14 characters times the character
  // width, plus 10.
  EXPECT_EQ(grid->columnWidth(0), static_cast<int>(QString("Port szeregowy").size()) * box.CharWidth() + 10);
  const int all = grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2) + grid->columnWidth(3);
  EXPECT_EQ(all, box.viewport()->width() - 15) << "the last column takes the rest";
  // Row 1 is PORT, the second setting added, and column 1 holds the values. The cell widget is a
  // coloured holder with the edit placed 4 pixels inside it.
  QWidget* portCell = grid->cellWidget(1, 1);
  ASSERT_NE(portCell, nullptr);
  EXPECT_EQ(box.ControlOf(Port)->pos(), QPoint(4, 4));
  EXPECT_EQ(portCell->palette().color(QPalette::Window), QColor(192, 220, 192));
  EXPECT_TRUE(Control<QLineEdit>(box, Ip)->hasFocus()) << "the first control keeps the focus";
}

TEST_F(XCfgBoxTest, AnAllInvisibleGroupGivesAnEmptyBoxOrAHeaderOnly) {
  // Every child of Root is a setting, so each index can be read as one without a check.
  for (size_t i = 0; i < Root->ChildCount(); ++i) Root->FGetSettItem(i)->Tool().FSetIsVisible(false);
  TXCfgBox panels;
  Show(panels, 1);
  EXPECT_TRUE(panels.widget()->findChildren<QWidget*>().isEmpty());
  TXCfgBox grid;
  Show(grid, 2);
  EXPECT_EQ(grid.Grid()->rowCount(), 0);
  EXPECT_TRUE(grid.Grid()->horizontalHeader()->isVisible());
}

TEST_F(XCfgBoxTest, AValueThatCannotBeShownLeavesTheBoxHidden) {
  // The group takes the text as it is; the error comes only when the box tries to show it as a
  // number.
  Port->FSetCurrValue("abc");
  TXCfgBox box;
  // Shown first, so that being hidden at the end is the work of the failed SetSettGroup.
  box.show();
  try {
    box.SetSettGroup(Root.get());
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Błąd dla nastawy " + Port->GetKeyPath() + "  ", 0), 0u) << e.what();
  }
  EXPECT_TRUE(box.isHidden());
}

TEST_F(XCfgBoxTest, ShowingAnotherGroupFreesTheEarlierControls) {
  TXCfgBox box;
  Show(box, 1);
  // Turns null when the widget is deleted. It is checked right after the second SetSettGroup, with
  // no event loop run by the test in between, so the old controls must be gone when that call
  // returns.
  QPointer<QWidget> first = box.ControlOf(Port);
  ASSERT_FALSE(first.isNull());
  box.Ver = 2;
  box.SetSettGroup(Root.get());
  EXPECT_TRUE(first.isNull());
  ASSERT_NE(box.Grid(), nullptr);
  box.SetSettGroup(nullptr);
  EXPECT_EQ(box.ControlOf(Port), nullptr);
  EXPECT_EQ(box.Grid(), nullptr);
  EXPECT_EQ(box.widget(), nullptr);
}


// What a screen reader finds in the grid: every cell's text, the value cells saying their
// controls' values as they change, the controls named after their settings and the cell
// of the focused control current.
TEST_F(XCfgBoxTest, AScreenReaderReadsTheGridsValuesAndFindsTheFocus) {
  TXCfgBox box;
  Show(box, 2);
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(box.Grid());
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->tableInterface(), nullptr);
  // Asks through the accessibility table, as a screen reader does, and not through the grid's own
  // items.
  auto cell = [&](int Row, int Column) { return table->tableInterface()->cellAt(Row, Column); };
  auto text = [&](int Row, int Column) {
    QAccessibleInterface* c = cell(Row, Column);
    return c ? c->text(QAccessible::Name).toStdString() : std::string("<no cell>");
  };
  // Rows follow the order of adding in MakeGroup; PASS in row 3 and DAY in row 8 are checked
  // separately below.
  const struct {
    TSettItem* Item;
    int Row;
    std::string Value;
  } rows[] = {{Ip, 0, "192.168.1.10"}, {Port, 1, "5"}, {Parity, 4, "Even"}, {Com, 5, "COM3 (/dev/ttyUSB0)"}, {On, 6, "włącz"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Item->XName());
    EXPECT_EQ(text(r.Row, 0), r.Item->FGetDescr());
    EXPECT_EQ(text(r.Row, 1), r.Value);
    // A list in the grid has no label of its own: its name is kept for the platforms
    // that read it (Linux says its row's first cell).
    EXPECT_EQ(box.ControlOf(r.Item)->accessibleName().toStdString(), r.Item->FGetDescr());
    if (!qobject_cast<QComboBox*>(box.ControlOf(r.Item))) {
      EXPECT_EQ(SpokenName(box.ControlOf(r.Item)), r.Item->FGetDescr());
    }
  }
  EXPECT_EQ(text(3, 1).find("abc"), std::string::npos) << "a password is read as its dots";
  EXPECT_EQ(text(8, 1), "") << "a setting without a control";
  // The focus on a control makes its value cell the grid's current, focused one.
  auto* port = Control<QLineEdit>(box, Port);
  port->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return port->hasFocus(); }));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(port)->state().focused);
  EXPECT_TRUE(cell(1, 1)->state().focused);
  EXPECT_FALSE(cell(0, 1)->state().focused);
  // Replaces the 5 with 7 and does not finish the entry: the cell speaks what the edit shows,
  // ahead of the setting's value.
  QTest::keyClick(port, Qt::Key_Backspace);
  QTest::keyClicks(port, "7");
  EXPECT_EQ(text(1, 1), "7");
  // Switches ON off, which the cell says as a dash instead of the check box's text.
  QTest::keyClick(Control<QCheckBox>(box, On), Qt::Key_Space);
  EXPECT_EQ(text(6, 1), "-");
}

TEST_F(XCfgBoxTest, PanelControlsAreNamedAfterTheirSettings) {
  TXCfgBox box;
  Show(box, 1);
  // DAY, FILE and HIDDEN are left out because they have no control to name.
  for (TSettItem* item : {Ip, Port, Gain, Pass, Parity, Com, On, Timeout})
    EXPECT_EQ(SpokenName(box.ControlOf(item)), item->FGetDescr()) << item->XName();
}

// In a dialog one Enter in any control of the box finishes the entry and reaches the
// dialog's default button, also in a serial port's list whose text the Tab key selected.
TEST_F(XCfgBoxTest, OneEnterInAnyControlReachesTheDefaultButton) {
  // Two layouts and five settings make ten dialogs, each accepted by a single key press.
  for (int ver : {1, 2})
    for (TSettItem* item : {Ip, Port, Parity, Com, On}) {
      SCOPED_TRACE(std::to_string(ver) + " " + item->XName());
      QDialog dialog;
      auto* layout = new QVBoxLayout(&dialog);
      auto* box = new TXCfgBox(&dialog);
      box->Ver = ver;
      auto* ok = new QPushButton("OK", &dialog);
      ok->setDefault(true);
      QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
      layout->addWidget(box);
      layout->addWidget(ok);
      dialog.resize(700, 500);
      dialog.show();
      QApplication::setActiveWindow(&dialog);
      ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
      box->SetSettGroup(Root.get());
      QWidget* control = box->ControlOf(item);
      ASSERT_NE(control, nullptr);
      control->setFocus(Qt::TabFocusReason);
      // In an editable list the focus may sit on the edit inside it, so a child of the control
      // counts as well.
      ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == control || control->isAncestorOf(focus));
      }));
      // Sent to the widget that really has the focus, since keyClick delivers to whatever widget
      // it is given.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_FALSE(dialog.isVisible());
      // Root serves the next pass too, so this box lets go of it before the dialog is destroyed.
      box->SetSettGroup(nullptr);
    }
}

// A window closed, or the box given another group, while an edit holds text typed and
// not finished: the text is dropped, as a closed editor's would be; the setting keeps
// its value and the box reports no change.
TEST_F(XCfgBoxTest, ClosingDropsWhatWasTypedAndNotFinished) {
  const struct {
    const char* Name;
    // Takes the owning pointer by reference, so that one of the ways can destroy the box itself.
    std::function<void(std::unique_ptr<TXCfgBox>&)> Close;
  } closes[] = {
      {"window destroyed", [](std::unique_ptr<TXCfgBox>& box) { box.reset(); }},
      {"group let go", [](std::unique_ptr<TXCfgBox>& box) { box->SetSettGroup(nullptr); }},
      {"another group", [](std::unique_ptr<TXCfgBox>& box) {
         // Lives only until the lambda returns, so the box is given nullptr before that.
         auto other = NewNode<TSettGroup>(nullptr, "GROUP");
         other->AddIntSetting("X", "X", 1, 1);
         box->SetSettGroup(other.get());
         box->SetSettGroup(nullptr);
       }},
  };
  // Two layouts, three ways of closing and two kinds of edit make twelve passes.
  for (int ver : {1, 2})
    for (const auto& c : closes)
      for (bool port : {true, false}) {
        SCOPED_TRACE(std::to_string(ver) + " " + c.Name + (port ? " port" : " serial port"));
        MakeGroup();
        TSettItem* item = port ? Port : Com;
        const std::string old = item->FGetCurrValue();
        auto box = std::make_unique<TXCfgBox>();
        Show(*box, ver);
        // The panels are built hidden: the window shows again, to be activated again.
        QApplication::setActiveWindow(box.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
        int changes = 0;
        // Connected after Show, so that only changes from typing and closing are counted.
        box->OnChange = [&changes] { ++changes; };
        QWidget* control = box->ControlOf(item);
        ASSERT_NE(control, nullptr);
        auto* combo = qobject_cast<QComboBox*>(control);
        // The serial port's text is held by the edit inside its list; for PORT the control is the
        // edit itself.
        QLineEdit* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(control);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
        edit->selectAll();
        // A valid value for both settings and different from the 5 and the 3 they hold, so a
        // commit on closing would be accepted and would show.
        QTest::keyClicks(edit, "1");
        ASSERT_EQ(item->FGetCurrValue(), old) << "a keystroke is no value";
        c.Close(box);
        // The box may be gone by now, so only the setting and the counter are looked at.
        EXPECT_EQ(item->FGetCurrValue(), old);
        EXPECT_EQ(changes, 0);
      }
}
