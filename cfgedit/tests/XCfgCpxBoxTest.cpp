#include <filesystem>
#include <regex>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTreeWidget>

#include "SpokenName.h"
#include "Language.h"
#include "QvControls.h"
#include "QvTestSupport.h"
#include "ScriptedDialogService.h"
#include "SettingsTools.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "XCfgCpxBox.h"
#include "XObject.h"

using namespace corvanta;

namespace {

const std::string kCpxTestData = CORVANTA_TEST_DATA;

// The panel on a copy of a ".set" file with every setting type and rule, shown.
class XCfgCpxBoxTest : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitSettingsTools();
    Config.MapPort(1, "/dev/ttyS0");
    std::filesystem::copy_file(kCpxTestData + "/panel.set", File);
    // The tree's own warnings (a file name that does not exist yet) are not counted.
    Box.MsgOut = [this](const std::string& m) {
      if (!m.ends_with("\\w\\n")) Messages.push_back(m);
    };
    Box.resize(760, 700);
    Box.show();
    QApplication::setActiveWindow(&Box);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Box));
    ASSERT_TRUE(Box.LoadFromFile(File));
    Messages.clear();
  }

  TSettGroup* Group(const char* name) { return Box.SettGroup().FindGroup(name); }
  TSettItem* Sett(const char* path) { return Box.SettGroup().GetSetting(std::string("Root\\") + path); }
  QWidget* Control(const char* path, size_t i = 0) {
    TSettPanel* p = Box.PanelOf(Sett(path));
    EXPECT_NE(p, nullptr) << path;
    return p && i < p->Controls().size() ? p->Controls()[i] : nullptr;
  }
  std::string SelectedText() {
    QTreeWidgetItem* n = Box.TreeView()->currentItem();
    return n ? FromQ(n->text(0)) : "";
  }

  TScopedRegNodeList Nodes;
  TScopedDictionary Dictionary;
  TempConfigHome Config;
  TScriptedDialogService Dialogs;
  TScopedDialogService UseDialogs{Dialogs};
  std::string File = Config / "panel.set";
  std::vector<std::string> Messages;
  TXCfgCpxBox Box;
};

TEST_F(XCfgCpxBoxTest, TreeHasVisibleGroupsOnlyAndShowsTheFirst) {
  QTreeWidget* tree = Box.TreeView();
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(FromQ(tree->topLevelItem(0)->text(0)), "Główne");
  EXPECT_EQ(FromQ(tree->topLevelItem(1)->text(0)), "Sieć");
  ASSERT_EQ(tree->topLevelItem(1)->childCount(), 1);
  EXPECT_EQ(FromQ(tree->topLevelItem(1)->child(0)->text(0)), "Podgrupa");
  EXPECT_EQ(FromQ(tree->topLevelItem(2)->text(0)), "Pusta");  // the hidden group and its child have none
  EXPECT_EQ(Box.SelectedGroup(), Group("Main"));
  EXPECT_EQ(FromQ(Box.GroupLabel()->text()), "Główne");
  EXPECT_TRUE(Box.Loaded());

  Box.SelectGroup(Group("Quiet"));  // only a hidden setting: an empty form
  EXPECT_TRUE(Box.Panels().empty());
}

TEST_F(XCfgCpxBoxTest, EachTypeGetsItsControl) {
  EXPECT_NE(dynamic_cast<QCheckBox*>(Control("Main\\Adv")), nullptr);
  for (const char* p : {"Main\\Level", "Main\\Count", "Main\\Gain", "Main\\Name", "Main\\Ip"})
    EXPECT_NE(dynamic_cast<QLineEdit*>(Control(p)), nullptr) << p;
  auto* mode = dynamic_cast<QComboBox*>(Control("Main\\Mode"));
  ASSERT_NE(mode, nullptr);
  EXPECT_FALSE(mode->isEditable());
  EXPECT_EQ(FromQ(mode->currentText()), "Beta");
  auto* port = dynamic_cast<QComboBox*>(Control("Main\\Port"));
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(FromQ(port->currentText()), "COM1 (/dev/ttyS0)");
  auto* day = dynamic_cast<TQvDateEdit*>(Control("Main\\Day"));
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(FromQ(day->text()), "05/03/2024");
  auto* hour = dynamic_cast<TQvTimeEdit*>(Control("Main\\Hour"));
  ASSERT_NE(hour, nullptr);
  EXPECT_EQ(hour->NumDigits(), 6);
  EXPECT_NE(dynamic_cast<TQvDateEdit*>(Control("Main\\When", 0)), nullptr);
  EXPECT_NE(dynamic_cast<TQvTimeEdit*>(Control("Main\\When", 1)), nullptr);
  auto* file = dynamic_cast<TQvFileNameEdit*>(Control("Main\\File"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->DefaultExt, ".cfg");
  EXPECT_EQ(FromQ(file->text()), "a.cfg");

  EXPECT_EQ(FromQ(static_cast<QLineEdit*>(Control("Main\\Gain"))->text()), "1.50");
  EXPECT_EQ(static_cast<QLineEdit*>(Control("Main\\Pass"))->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Box.PanelOf(Sett("Main\\Hidden")), nullptr);

  ASSERT_NE(Box.PanelOf(Sett("Main\\Level"))->InfoLabel(), nullptr);
  EXPECT_EQ(FromQ(Box.PanelOf(Sett("Main\\Level"))->InfoLabel()->text()),
            "Zakres nastawy: [0 ... 100]. Wartość domyślna: 5");
  EXPECT_EQ(FromQ(Box.PanelOf(Sett("Main\\Gain"))->InfoLabel()->text()), "Zakres nastawy: [0.00 ... 10.00]. ");
  EXPECT_EQ(Box.PanelOf(Sett("Main\\Name"))->InfoLabel(), nullptr);
  SaveTestImage(Render(Box), "XCfgCpxBox_form");
}

// Typed keys reach the tree only when the entry is finished and taken; a refused entry
// stays red on show with its reason, keeps the old value in the tree and holds up every
// command until it is mended or Esc takes it back.
TEST_F(XCfgCpxBoxTest, OnlyAFinishedEntryInsideTheLimitsBecomesTheValue) {
  const QColor red(255, 208, 208);
  struct TCase {
    const char* Path;
    const char* Typed;
    Qt::Key Finish;
    const char* Stored;  // the tree afterwards
    const char* Shown;   // the edit afterwards
    const char* Reason;  // a part of the reason; "" when taken
  } cases[] = {
      {"Main\\Count", "99", Qt::Key_Tab, "3", "99", "Zakres nastawy: [0 ... 10]."},
      {"Main\\Count", "9", Qt::Key_Return, "9", "9", ""},
      {"Main\\Level", "ab", Qt::Key_Tab, "7", "ab", "Wartość nie jest liczbą całkowitą dla nastawy: Poziom (\"ab\")"},
      {"Main\\Gain", "12", Qt::Key_Return, "1.5", "12", "Wartość jest większa od maximum dla nastawy: Wzmocnienie"},
      {"Main\\Gain", "2.125", Qt::Key_Return, "1.5", "2.125", "miejsc po przecinku: 2"},
      {"Main\\Gain", "2.5", Qt::Key_Tab, "2.5", "2.50", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Path) + " " + c.Typed);
    ASSERT_TRUE(Box.LoadFromFile(File));
    static_cast<QCheckBox*>(Control("Main\\Adv"))->setChecked(true);  // Count follows it
    const std::string before = Sett(c.Path)->FGetCurrValue();
    auto* edit = static_cast<QLineEdit*>(Control(c.Path));
    const QString shownBefore = edit->text();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, c.Typed);
    EXPECT_EQ(Sett(c.Path)->FGetCurrValue(), before) << "a keystroke is no value";
    QTest::keyClick(edit, c.Finish);
    edit = static_cast<QLineEdit*>(Control(c.Path));
    EXPECT_EQ(Sett(c.Path)->FGetCurrValue(), c.Stored);
    EXPECT_EQ(FromQ(edit->text()), c.Shown);
    const bool refused = *c.Reason != 0;
    EXPECT_EQ(edit->palette().color(QPalette::Base), refused ? red : QColor(Qt::white));
    EXPECT_EQ(Box.CommitEntries(), !refused);
    EXPECT_EQ(Box.EntryNote()->isVisibleTo(&Box), refused);
    if (!refused) continue;
    EXPECT_NE(FromQ(Box.EntryNote()->text()).find(c.Reason), std::string::npos) << FromQ(Box.EntryNote()->text());
    EXPECT_NE(Box.RefusedEntry().find("Główne: "), std::string::npos) << Box.RefusedEntry();
    // Another group and back: the refused entry is still there, still refused.
    Box.SelectGroup(Group("Net"));
    EXPECT_FALSE(Box.CommitEntries());
    EXPECT_TRUE(Box.ShowRefusedEntry());
    edit = static_cast<QLineEdit*>(Control(c.Path));
    EXPECT_EQ(FromQ(edit->text()), c.Typed);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // Esc takes it back: the screen shows the tree's value again.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), shownBefore);
    EXPECT_EQ(Sett(c.Path)->FGetCurrValue(), before);
    EXPECT_TRUE(Box.CommitEntries());
    EXPECT_FALSE(Box.EntryNote()->isVisibleTo(&Box));
  }
}

// A time is typed into the time edit digit by digit, each keystroke leaving a text that
// may read as some time: only the whole text, finished, becomes the setting's time, and
// a part typed so far or an hour past 23 is refused, said and holds up every command.
TEST_F(XCfgCpxBoxTest, ATimeBecomesTheValueOnlyWholeAndFinished) {
  const QColor red(255, 208, 208);
  struct TCase {
    const char* Path;
    size_t Control;    // the time edit among the setting's controls
    bool Clear;        // typed into an emptied edit, else over the shown time
    const char* Typed;
    Qt::Key Finish;    // Qt::Key_unknown: nothing, the window's command finishes it
    const char* Stored;
    const char* Shown;
    const char* Reason;  // a part of the reason; "" when taken
  } cases[] = {
      {"Main\\Hour", 0, true, "12:3", Qt::Key_unknown, "10:00:00", "12:3", "Godzina: Czas wpisuje się w całości"},
      {"Main\\Hour", 0, false, "25", Qt::Key_Tab, "10:00:00", "25:00:00.000000", "gg:mm:ss"},
      {"Main\\Hour", 0, false, "13:45:10", Qt::Key_Return, "13:45:10.000000", "13:45:10.000000", ""},
      {"Main\\Hour", 0, true, "08:05:07", Qt::Key_Tab, "08:05:07", "08:05:07.000000", ""},
      {"Main\\When", 1, false, "07:30:00.123456", Qt::Key_Tab, "05/03/2024,07:30:00.123456", "07:30:00.123456", ""},
      {"Main\\When", 1, true, "07:3", Qt::Key_unknown, "05/03/2024,10:00:00.000000", "07:3", "Chwila: Datę i czas"},
      {"Main\\When", 1, false, "24", Qt::Key_Return, "05/03/2024,10:00:00.000000", "24:00:00.000000", "dd/mm/rrrr"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Path) + " " + c.Typed);
    ASSERT_TRUE(Box.LoadFromFile(File));
    const std::string before = Sett(c.Path)->FGetCurrValue();
    auto* edit = dynamic_cast<TQvTimeEdit*>(Control(c.Path, c.Control));
    ASSERT_NE(edit, nullptr);
    const QString shownBefore = edit->text();
    edit->setFocus();
    if (c.Clear) {
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      ASSERT_TRUE(edit->text().isEmpty());
    } else {
      QTest::keyClick(edit, Qt::Key_Home);
    }
    for (const char* k = c.Typed; *k; ++k) {
      QTest::keyClick(edit, *k);
      EXPECT_EQ(Sett(c.Path)->FGetCurrValue(), before) << "a keystroke is no value: " << FromQ(edit->text());
    }
    if (c.Finish != Qt::Key_unknown) QTest::keyClick(edit, c.Finish);
    const bool refused = *c.Reason != 0;
    EXPECT_EQ(Box.CommitEntries(), !refused);  // as Wyślij, Zapisz and Porównaj do first
    EXPECT_EQ(Sett(c.Path)->FGetCurrValue(), c.Stored);
    EXPECT_EQ(FromQ(edit->text()), c.Shown);
    EXPECT_EQ(edit->palette().color(QPalette::Base), refused ? red : QColor(Qt::white));
    EXPECT_EQ(Box.EntryNote()->isVisibleTo(&Box), refused);
    if (!refused) {
      EXPECT_EQ(Box.RefusedEntry(), "");
      continue;
    }
    EXPECT_NE(FromQ(Box.EntryNote()->text()).find(c.Reason), std::string::npos) << FromQ(Box.EntryNote()->text());
    EXPECT_EQ(Box.RefusedEntry().rfind("Główne: ", 0), 0u) << Box.RefusedEntry();
    // The refusal outlives another group, and the window's command is led to this edit.
    Box.SelectGroup(Group("Net"));
    EXPECT_FALSE(Box.CommitEntries());
    EXPECT_TRUE(Box.ShowRefusedEntry());
    edit = dynamic_cast<TQvTimeEdit*>(Control(c.Path, c.Control));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(FromQ(edit->text()), c.Shown);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), shownBefore);
    EXPECT_EQ(Sett(c.Path)->FGetCurrValue(), before);
    EXPECT_TRUE(Box.CommitEntries());
  }
}

// A new date joins the time the setting holds, not a time refused or still being typed.
TEST_F(XCfgCpxBoxTest, ADateJoinsTheHeldTimeNotATypedOne) {
  auto* date = dynamic_cast<TQvDateEdit*>(Control("Main\\When", 0));
  auto* time = dynamic_cast<TQvTimeEdit*>(Control("Main\\When", 1));
  ASSERT_TRUE(date && time);
  time->setFocus();
  QTest::keyClick(time, Qt::Key_Home);
  QTest::keyClicks(time, "11");
  date->setFocus();  // the time edit is left with 11:00 typed: taken
  EXPECT_EQ(Sett("Main\\When")->FGetCurrValue(), "05/03/2024,11:00:00.000000");
  time->setFocus();
  QTest::keyClick(time, Qt::Key_Home);
  QTest::keyClicks(time, "29");
  date->setFocus();  // refused
  EXPECT_FALSE(Box.CommitEntries());
  date->setDate(QDate(2024, 3, 6));
  EXPECT_EQ(Sett("Main\\When")->FGetCurrValue(), "06/03/2024,11:00:00.000000");
  EXPECT_EQ(FromQ(time->text()), "29:00:00.000000");
  EXPECT_FALSE(Box.CommitEntries());
}

TEST_F(XCfgCpxBoxTest, SelectStoresTheItemOfTheShownText) {
  auto* mode = static_cast<QComboBox*>(Control("Main\\Mode"));
  mode->setFocus();
  QTest::keyClick(mode, Qt::Key_Down);
  EXPECT_EQ(FromQ(mode->currentText()), "Gamma");
  EXPECT_EQ(Sett("Main\\Mode")->FGetCurrValue(), "C");
}

TEST_F(XCfgCpxBoxTest, BoolRulesEnableShowAndMakeOwnControlsReadOnly) {
  auto* adv = static_cast<QCheckBox*>(Control("Main\\Adv"));
  auto* count = Control("Main\\Count");
  auto* day = dynamic_cast<TQvDateEdit*>(Control("Main\\Day"));
  TSettPanel* extra = Box.PanelOf(Sett("Main\\Extra"));
  std::vector<TSettItem*> changed;
  Box.OnSettAfterChange = [&](TXCfgCpxBox*, TSettItem* s, QWidget*) { changed.push_back(s); };

  EXPECT_FALSE(count->isEnabled());
  EXPECT_TRUE(day->isEnabled());  // own controls are read-only, never disabled
  EXPECT_TRUE(day->GetReadOnly());
  EXPECT_TRUE(extra->isHidden());

  adv->click();
  EXPECT_TRUE(Sett("Main\\Adv")->Tool().ReadAsBool());
  EXPECT_TRUE(count->isEnabled());
  EXPECT_FALSE(day->GetReadOnly());
  EXPECT_FALSE(extra->isHidden());
  EXPECT_EQ(changed, std::vector<TSettItem*>{Sett("Main\\Adv")});
  SaveTestImage(Render(Box), "XCfgCpxBox_rules_on");

  adv->click();
  EXPECT_FALSE(count->isEnabled());
  EXPECT_TRUE(day->GetReadOnly());
  EXPECT_TRUE(extra->isHidden());
}

TEST_F(XCfgCpxBoxTest, PageKeysMoveBetweenGroups) {
  struct TMove {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    const char* Expected;
  };
  const TMove moves[] = {
      {Qt::Key_PageDown, Qt::NoModifier, "Sieć"},
      {Qt::Key_PageDown, Qt::NoModifier, "Pusta"},  // the sibling, not the sub-group
      {Qt::Key_PageUp, Qt::NoModifier, "Sieć"},
      {Qt::Key_PageDown, Qt::ControlModifier, "Podgrupa"},  // through the whole tree
      {Qt::Key_PageDown, Qt::NoModifier, "Pusta"},  // no sibling: the next node
      {Qt::Key_PageUp, Qt::ControlModifier, "Podgrupa"},
      {Qt::Key_PageUp, Qt::NoModifier, "Sieć"},  // no sibling: the previous node
      {Qt::Key_PageUp, Qt::NoModifier, "Główne"},
  };
  Box.TreeView()->setFocus();
  for (const TMove& m : moves) {
    QTest::keyClick(QApplication::focusWidget(), m.Key, m.Mods);
    EXPECT_EQ(SelectedText(), m.Expected);
  }
  // The focus follows the setting of the same name into the next group.
  Box.SelectGroup(Group("Main"));
  ASSERT_TRUE(Box.FocusSetting("Level"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
  EXPECT_EQ(SelectedText(), "Sieć");
  EXPECT_EQ(QApplication::focusWidget(), Control("Net\\Timeout"));

  Box.SelectGroup(Group("Quiet"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
  EXPECT_EQ(Box.TreeView()->currentItem(), nullptr);
  EXPECT_TRUE(Box.TreeView()->selectedItems().isEmpty());
  EXPECT_TRUE(Box.Panels().empty());
}

TEST_F(XCfgCpxBoxTest, ComparisonListsMarksAndReports) {
  EXPECT_TRUE(Box.CompareWithFile(File, false));
  EXPECT_TRUE(Messages.empty());
  Dialogs.AnswerMessage(mrOk);
  EXPECT_TRUE(Box.CompareWithFile(File, true));
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Dialogs.Calls()[0].Text, "Brak różnic.");

  // A copy with another value, a setting less and a setting more.
  std::string text = ReadAll(File);
  text = std::regex_replace(text, std::regex("VALUE=\"3\" ENAB"), "VALUE=\"4\" ENAB");
  text = std::regex_replace(text, std::regex(".*NAME=\"Gain\".*\n"), "");
  text = std::regex_replace(text, std::regex("(<ITEM NAME=\"Timeout\"[^\n]*\n)"),
                            "$1      <ITEM NAME=\"Fresh\" TYPE=\"INT\" VALUE=\"2\"/>\n");
  const std::string other = Config / "other.set";
  WriteAll(other, text);

  Dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(Box.CompareWithFile(other, true));
  EXPECT_EQ(Dialogs.Calls().back().Text, "Są różnice. Patrz okno komunikatów.");
  EXPECT_EQ(Messages, (std::vector<std::string>{"ROOT\\MAIN\\COUNT : [3]<->[4]\n", "ROOT\\MAIN\\GAIN;MISS\n",
                                                "ROOT\\NET\\FRESH;MORE\n"}));
  EXPECT_TRUE(Box.IsMarked(Group("Main")));
  EXPECT_FALSE(Box.IsMarked(Group("Net")));  // what only the file has marks nothing
  auto panelColor = [&](const char* path) { return Box.PanelOf(Sett(path))->palette().color(QPalette::Window); };
  EXPECT_EQ(panelColor("Main\\Count"), TXCfgCpxBox::DiffPanelColor());
  EXPECT_EQ(panelColor("Main\\Gain"), TXCfgCpxBox::DiffPanelColor());
  EXPECT_NE(panelColor("Main\\Level"), TXCfgCpxBox::DiffPanelColor());
  const QImage shot = Render(Box);
  SaveTestImage(shot, "XCfgCpxBox_compared");
  const QRect countPanel(Box.PanelOf(Sett("Main\\Count"))->mapTo(&Box, QPoint(0, 0)), QSize(3, 3));
  EXPECT_EQ(shot.pixel(countPanel.topLeft() + QPoint(1, 1)), TXCfgCpxBox::DiffPanelColor().rgb());

  // A missing file: false, and nothing said.
  Messages.clear();
  EXPECT_FALSE(Box.CompareWithFile(Config / "none.set", true));
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(XCfgCpxBoxTest, SaveStampsAndKeepsABackup) {
  Box.SaveToFile(File);
  const std::string saved = ReadAll(File);
  EXPECT_NE(saved.find("BILD_TIME="), std::string::npos);
  EXPECT_EQ(saved.find("SET_INDEV_TIME"), std::string::npos);
  EXPECT_EQ(ReadAll(Config / "panel.~set"), ReadAll(kCpxTestData + "/panel.set"));
}

TEST_F(XCfgCpxBoxTest, QuerySaveAsksOnlyAfterChanges) {
  EXPECT_EQ(Box.QuerySave(File), mrYes);  // unchanged: no question
  static_cast<QCheckBox*>(Control("Main\\Adv"))->click();
  Dialogs.AnswerMessage(mrCancel);
  EXPECT_EQ(Box.QuerySave(File), mrCancel);
  EXPECT_EQ(Dialogs.Calls().back().Text, "Konfiguracja została zmieniona. Czy chcesz zapisać?");
  Dialogs.AnswerMessage(mrYes);
  EXPECT_EQ(Box.QuerySave(File), mrYes);
  EXPECT_EQ(ReadAll(File).find("BILD_TIME"), std::string::npos);  // saved without a stamp
  EXPECT_EQ(Box.QuerySave(File), mrYes);
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(XCfgCpxBoxTest, ReloadAsksUnlessTold) {
  Dialogs.AnswerMessage(mrOk);
  Box.ReloadFile(File, false);  // equal: said so
  EXPECT_EQ(Dialogs.Calls().back().Text, "Zawartość pliku na dysku jest taka sama jak w edytorze.");
  static_cast<QCheckBox*>(Control("Main\\Adv"))->click();
  Dialogs.AnswerMessage(mrNo);
  Box.ReloadFile(File, false);
  EXPECT_TRUE(Sett("Main\\Adv")->Tool().ReadAsBool());
  Box.ReloadFile(File, true);
  EXPECT_FALSE(Sett("Main\\Adv")->Tool().ReadAsBool());
  EXPECT_TRUE(Dialogs.Done());
}

// A file that does not load (a wrong closing tag, cut short, no element at all) is
// reported and leaves what the panel had; a good file loads again afterwards.
TEST_F(XCfgCpxBoxTest, AFileThatDoesNotLoadLeavesTheTreeAsItWas) {
  const int groups = Box.TreeView()->topLevelItemCount();
  ASSERT_GT(groups, 0);
  const std::string bad = Config / "bad.set";
  for (const std::string& text : {std::string("<GROUP>\r\n  <GROUP NAME=\"A\">\r\n  </ITEM>\r\n"),
                                 ReadAll(File).substr(0, ReadAll(File).size() / 2), std::string("no element"),
                                 std::string()}) {
    WriteAll(bad, text);
    const size_t asked = Dialogs.Calls().size();
    Dialogs.AnswerMessage(mrOk);
    EXPECT_FALSE(Box.LoadFromFile(bad));
    ASSERT_EQ(Dialogs.Calls().size(), asked + 1);
    const std::string box = Dialogs.Calls().back().Text;
    EXPECT_EQ(box.rfind("Błąd podczas otwarcia pliku " + bad, 0), 0u) << box;
    for (const char* marker : {"\\e\\n", "\\w\\n"}) EXPECT_EQ(box.find(marker), std::string::npos) << box;
    EXPECT_TRUE(Box.Loaded());
    EXPECT_EQ(Box.UnreadFile(), bad);
    EXPECT_EQ(Box.TreeView()->topLevelItemCount(), groups);
    EXPECT_TRUE(Dialogs.Done());
  }
  EXPECT_TRUE(Box.LoadFromFile(File));
  EXPECT_EQ(Box.UnreadFile(), "");
}

// A tree from a text (the device) after a file that did not load: QuerySave compares it
// with what it was when read or last kept, and nothing is asked of an unchanged tree.
TEST_F(XCfgCpxBoxTest, QuerySaveOfATreeFromTextComparesWithWhatWasKept) {
  const std::string local = Config / "device.set";
  Box.Clear();
  std::istringstream device(ReadAll(File));
  Box.LoadFromTextStream(device);
  EXPECT_EQ(Box.QuerySave(local), mrYes);
  Sett("Main\\Level")->FSetCurrValue("9");
  Dialogs.AnswerMessage(mrNo);
  EXPECT_EQ(Box.QuerySave(local), mrNo);
  EXPECT_FALSE(std::filesystem::exists(local));
  std::string taken;
  Box.SettGroup().SaveToStr(taken, true, Box.SettGroup().Attribs, true);
  Box.KeepReference(taken);  // what a device took
  EXPECT_EQ(Box.QuerySave(local), mrYes);
  Sett("Main\\Level")->FSetCurrValue("10");
  Dialogs.AnswerMessage(mrYes);
  EXPECT_EQ(Box.QuerySave(local), mrYes);
  EXPECT_NE(ReadAll(local).find("VALUE=\"10\""), std::string::npos);
  EXPECT_EQ(Box.QuerySave(local), mrYes);  // saved: nothing more to ask
  EXPECT_TRUE(Dialogs.Done());
}

// The local copy was open, then the device's own configuration was read over it: only
// reading changes nothing the user made, so closing asks nothing; an edit still asks.
TEST_F(XCfgCpxBoxTest, ATreeReadFromTheDeviceOverTheLocalCopyIsNoChange) {
  ASSERT_TRUE(Box.Loaded());
  std::istringstream device(std::regex_replace(ReadAll(File), std::regex("VALUE=\"7\""), "VALUE=\"9\""));
  Box.LoadFromTextStream(device);
  EXPECT_EQ(Box.QuerySave(File), mrYes);
  EXPECT_TRUE(Dialogs.Calls().empty());
  Sett("Main\\Level")->FSetCurrValue("10");
  Dialogs.AnswerMessage(mrCancel);
  EXPECT_EQ(Box.QuerySave(File), mrCancel);
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(XCfgCpxBoxTest, TextStreamReplacesTheTreeAndRefreshKeepsTheFocus) {
  std::istringstream device(std::regex_replace(ReadAll(File), std::regex("VALUE=\"7\""), "VALUE=\"9\""));
  Box.LoadFromTextStream(device);
  EXPECT_EQ(FromQ(static_cast<QLineEdit*>(Control("Main\\Level"))->text()), "9");
  std::istringstream bad("<GROUP>\r\n  <GROUP NAME=\"A\">\r\n  </ITEM>\r\n");
  EXPECT_ANY_THROW(Box.LoadFromTextStream(bad));
  EXPECT_EQ(Sett("Main\\Level")->FGetCurrValue(), "9");

  ASSERT_TRUE(Box.FocusSetting("Name"));
  Sett("Main\\Name")->FSetCurrValue("xyz");
  Box.RefreshSelectedNode();
  EXPECT_EQ(FromQ(static_cast<QLineEdit*>(Control("Main\\Name"))->text()), "xyz");
  EXPECT_EQ(QApplication::focusWidget(), Control("Main\\Name"));
}

}  // namespace

namespace {


// A form built again (a language switch, another group and back) places every label as
// the build before did, whether the scroll bar of the form before showed or not.
TEST_F(XCfgCpxBoxTest, ARebuiltFormPlacesItsLabelsAsBefore) {
  const char* const paths[] = {"Main\\Level", "Main\\Count", "Main\\Gain", "Main\\Name", "Main\\Ip"};
  auto places = [&] {
    std::vector<QPoint> at;
    for (const char* p : paths) {
      TSettPanel* panel = Box.PanelOf(Sett(p));
      at.push_back(panel && !panel->Labels().empty() ? panel->Labels().front()->pos() : QPoint(-1, -1));
    }
    return at;
  };
  for (int width = 760; width >= 320; width -= 9) {
    Box.resize(width, 220);  // low: the form scrolls
    Box.RefreshView();
    const std::vector<QPoint> first = places();
    Box.RefreshView();
    EXPECT_EQ(places(), first) << width;
  }
}

TEST_F(XCfgCpxBoxTest, FieldsAreNamedAfterTheirLabels) {
  for (const char* p : {"Main\\Level", "Main\\Name", "Main\\Ip", "Main\\Mode", "Main\\Port", "Main\\Day", "Main\\Hour"}) {
    EXPECT_EQ(SpokenName(Control(p)), Sett(p)->FGetDescr()) << p;
  }
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(Box.TreeView());
  ASSERT_NE(tree, nullptr);
  EXPECT_GT(tree->childCount(), 0);
}

}  // namespace
