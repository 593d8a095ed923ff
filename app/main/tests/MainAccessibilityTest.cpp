// The main window as a screen reader and the keyboard reach it: its lists named, the
// pane buttons' accessible actions doing what a click does, Delete on the tree asking
// what the menu's "Usuń" asks.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QToolBar>

#include <filesystem>

#include "AppTestSupport.h"
#include "DevTreeView.h"
#include "Language.h"
#include "Main.h"
#include "MainTree.h"
#include "ProgCfg.h"
#include "SafeFile.h"
#include "ScriptedDialogService.h"
#include "WindowKinds.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

class MainAccessibilityTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitProgCfg();
    InitTreeAct();
    InitMainTree();
    InitMainForm();
    Data = Home.Path + "/data";
    fs::create_directories(Home.Path + "/Vorntek");
    MakeDataFolder(Data);
    WriteFileSafely(Home.Path + "/Vorntek/CorvantaV3.ini", "[PROG_CFG]\nWORK_DIR=" + Data + "\n");
  }
  static QAccessibleInterface* Iface(QWidget* W) { return QAccessible::queryAccessibleInterface(W); }

  TempConfigHome Home;
  TScopedEnv FTrash{"XDG_DATA_HOME", Home.Path + "/share"};
  TScopedDictionary FDict;
  std::string Data;
};

TEST_F(MainAccessibilityTest, TheTreeAndTheFileListAreNamed) {
  TMainForm main({});
  main.show();  // a tree lays its rows out, and so tells them, once shown
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  ASSERT_GT(main.DevTree()->topLevelItemCount(), 0);
  ASSERT_NE(Iface(main.DevTree()), nullptr);
  EXPECT_EQ(Iface(main.DevTree())->text(QAccessible::Name).toStdString(), "Drzewo urządzeń");
  EXPECT_EQ(Iface(main.FileList())->text(QAccessible::Name).toStdString(), "Pliki urządzenia");
  // The tree's rows read as the tree shows them.
  QAccessibleTableInterface* rows = Iface(main.DevTree())->tableInterface();
  ASSERT_NE(rows, nullptr);
  ASSERT_GT(rows->rowCount(), 0);
  EXPECT_EQ(rows->cellAt(0, 0)->text(QAccessible::Name), main.DevTree()->topLevelItem(0)->text(0));
}

// A screen reader's press and toggle of "Okno komunikatów" show and hide the pane as a
// click does; so for "Okno urządzeń" and the tree.
TEST_F(MainAccessibilityTest, ThePaneButtonsAccessibleActionsShowAndHideThePanes) {
  TMainForm main({});
  main.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  const struct {
    QAction* Button;
    QWidget* Pane;
  } panes[] = {{main.MemoVisBtn, main.ExtMemo()}, {main.TreeVisibleBtn, main.LeftPanel()}};
  for (const auto& p : panes) {
    QAccessibleInterface* button = Iface(main.ToolBar2()->widgetForAction(p.Button));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), p.Button->toolTip());
    for (const QString& action : {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction(),
                                  QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
      SCOPED_TRACE(p.Button->objectName().toStdString() + " " + action.toStdString());
      const bool was = p.Pane->isVisible();
      button->actionInterface()->doAction(action);
      EXPECT_NE(p.Pane->isVisible(), was);
      EXPECT_EQ(p.Button->isChecked(), p.Pane->isVisible());
      EXPECT_EQ(button->state().checked, p.Pane->isVisible());
    }
  }
}

// Delete on a selected folder or device asks what "Usuń" of the menu asks; elsewhere
// (a command node) it does nothing.
TEST_F(MainAccessibilityTest, DeleteOnTheTreeAsksAsTheMenusDelete) {
  TMainForm main({});
  main.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  TDevTreeView* tree = main.DevTree();
  QTreeWidgetItem* relay = tree->ItemOf(main.MainTree().FindChildByName(nullptr, "Relay"));
  ASSERT_NE(relay, nullptr);
  tree->setFocus();
  tree->setCurrentItem(relay);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus() && main.DeleteAct->isEnabled(); }));
  dialogs.AnswerMessage(mrNo);
  QTest::keyClick(tree, Qt::Key_Delete);
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Calls()[0].Buttons, mbYesNo);
  EXPECT_NE(dialogs.Calls()[0].Text.find("Relay"), std::string::npos) << dialogs.Calls()[0].Text;
  // The menu's item asks the same question.
  dialogs.AnswerMessage(mrNo);
  main.DeleteAct->trigger();
  ASSERT_EQ(dialogs.Calls().size(), 2u);
  EXPECT_EQ(dialogs.Calls()[1].Text, dialogs.Calls()[0].Text);
  EXPECT_TRUE(main.DeleteAct->shortcuts().contains(QKeySequence(QKeySequence::Delete)));
  // Confirmed: the device goes.
  dialogs.AnswerMessage(mrYes);
  QTest::keyClick(tree, Qt::Key_Delete);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !main.MainTree().FindChildByName(nullptr, "Relay"); }, 5000));
  EXPECT_TRUE(dialogs.Done());
}

}  // namespace
