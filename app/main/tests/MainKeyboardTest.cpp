// The main window from the keyboard with a recording open: Tab leaves the chart as any
// control, F6 goes round the panes, and Alt with a menu's letter opens the menu in Polish
// and in English, whatever the chart would take.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <map>

#include "AppTestSupport.h"
#include "DeviceTestSupport.h"
#include "DevTreeView.h"
#include "FileFormats.h"
#include "Language.h"
#include "Main.h"
#include "MainTree.h"
#include "MenuMnemonics.h"
#include "MenuRoutes.h"
#include "ActionListForm.h"
#include "EventsForm.h"
#include "MeasureForm.h"
#include "RzkListForm.h"
#include "StatusForm.h"
#include "VerInfoForm.h"
#include "ProgCfg.h"
#include "QvViewComtradeForm.h"
#include "QvViewComtradeFormData.h"
#include "SafeFile.h"
#include "ScriptedDialogService.h"
#include "ViewerLaunch.h"
#include "VkChart.h"
#include "WindowKinds.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

class MainKeyboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitLanguageUnit();
    InitProgCfg();
    InitTreeAct();
    InitMainTree();
    InitMainForm();
    InitRecordingSubsystem();
    InitViewerLaunch();
    InitRzkList();
    InitStatusForm();
    const std::string data = Home.Path + "/data";
    fs::create_directories(Home.Path + "/Vorntek");
    MakeDataFolder(data);
    WriteFileSafely(Home.Path + "/Vorntek/CorvantaV3.ini", "[PROG_CFG]\nWORK_DIR=" + data + "\n");
    Main = std::make_unique<TMainForm>(std::vector<std::string>{});
    Main->show();
    QApplication::setActiveWindow(Main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main->FirstActivationDone(); }, 5000));
    ASSERT_TRUE(Main->OpenRecording(Rec, -1));
    for (QMdiSubWindow* sub : Main->MdiArea()->subWindowList())
      if (auto* v = dynamic_cast<TQvViewComtradeForm*>(sub->widget())) Viewer = v;
    ASSERT_NE(Viewer, nullptr);
    Main->MemoVisBtn->setChecked(true);
  }
  void TearDown() override {
    if (Main) Main->MdiArea()->closeAllSubWindows();
    Main.reset();
    RegisterWindowKind(TWindowKind::Viewer2, {});
    SetQvViewerSettingsSource(nullptr);
    SetMdiPlaceFileSource(nullptr);
  }
  TVkChart& Chart() { return Viewer->Chart(); }
  // A key as the keyboard gives it: to the control that has the focus.
  static void Key(Qt::Key K, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, K, Mods);
  }
  static bool Within(QWidget* Pane) {
    QWidget* f = QApplication::focusWidget();
    return f && (f == Pane || Pane->isAncestorOf(f));
  }
  void FocusChart() {
    Chart().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Chart().hasFocus(); }));
  }

  TempConfigHome Home;
  TScopedEnv FTrash{"XDG_DATA_HOME", Home.Path + "/share"};
  TScopedDictionary FDict;
  TScriptedDialogService Dialogs;
  TScopedDialogService Use{Dialogs};
  const std::string Rec = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii.cfg";
  std::unique_ptr<TMainForm> Main;
  TQvViewComtradeForm* Viewer = nullptr;
};

// Tab walks the whole main window with a recording open: the tree, the file view, the
// viewer's controls with its chart, the message pane and round to the tree; once Tab
// reaches the chart it goes on from it, and Tab never moves the chart's active plot.
// A window of the windows keeps Tab among its own controls until its last one (its first
// with Shift+Tab), then Tab goes on to the next pane.
TEST_F(MainKeyboardTest, TabWalksTheWindowAndLeavesTheChart) {
  for (bool maximized : {false, true}) {
    SCOPED_TRACE(maximized ? "maximised viewer" : "viewer in a frame");
    if (maximized) Viewer->SubWindow()->showMaximized();
    else Viewer->SubWindow()->showNormal();
    Main->DevTree()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main->DevTree()->hasFocus(); }));
    TPlot* active = Chart().GetActivePlot();
    bool files = false, chart = false, memo = false, back = false;
    for (int i = 0; i < 40 && !back; ++i) {
      Key(Qt::Key_Tab);
      files = files || Within(Main->FileList());
      chart = chart || Chart().hasFocus();
      memo = memo || Within(Main->ExtMemo());
      back = Main->DevTree()->hasFocus();
    }
    EXPECT_TRUE(files);
    EXPECT_TRUE(chart);
    EXPECT_TRUE(memo);
    EXPECT_TRUE(back);
    EXPECT_EQ(Chart().GetActivePlot(), active);
    // From the chart Tab goes on through the viewer's other controls (its tool bar's,
    // while it stands in the window), then on to the message pane; Shift+Tab back to the
    // file view.
    FocusChart();
    Key(Qt::Key_Tab);
    EXPECT_FALSE(Chart().hasFocus());
    for (int i = 0; i < 5 && Within(Viewer); ++i) Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Main->ExtMemo()->TextBox());
    FocusChart();
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(Within(Main->FileList()));
    EXPECT_EQ(Chart().GetActivePlot(), active);
  }
}

// F6 goes from pane to pane: the tree, the file view, the active window where its focus
// was, the message pane, and round; Shift+F6 the other way.
TEST_F(MainKeyboardTest, F6GoesRoundThePanes) {
  ASSERT_TRUE(Main->ExtMemo()->isVisible());
  const std::vector<QWidget*> panes = {Main->DevTree(), Main->FileList(), Main->MdiArea(), Main->ExtMemo()};
  EXPECT_EQ(Main->Panes(), panes);
  FocusChart();
  const std::vector<QWidget*> forward = {Main->ExtMemo()->TextBox(), Main->DevTree(), Main->FileList(), &Chart(),
                                         Main->ExtMemo()->TextBox()};
  for (QWidget* next : forward) {
    Key(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  const std::vector<QWidget*> backward = {&Chart(), Main->FileList(), Main->DevTree(), Main->ExtMemo()->TextBox()};
  for (QWidget* next : backward) {
    Key(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  // Panes that do not show are passed by.
  Main->MemoVisBtn->setChecked(false);
  Main->DevTree()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main->DevTree()->hasFocus(); }));
  Key(Qt::Key_F6);
  Key(Qt::Key_F6);
  EXPECT_TRUE(Chart().hasFocus());
  Key(Qt::Key_F6);
  EXPECT_TRUE(Main->DevTree()->hasFocus());
}

// With a recording open and its chart in focus, Alt and each menu's letter opens that
// menu, in Polish ("Plik" among them) and in English; the chart stays as it was. No key
// of the chart is a menu's letter.
TEST_F(MainKeyboardTest, EveryMenusLetterOpensItsMenuWithARecordingOpen) {
  LanguageList().InitLanguages(std::string(CORVANTA_BIN_DIR) + "/CorvantaV3");
  const std::vector<QMenu*> menus = {Main->FileItem, Main->DrzewoItem, Main->DeviceItem, Main->Window1, Main->Help1};
  for (const char* language : {"Polski", "English"}) {
    SCOPED_TRACE(language);
    LanguageList().FSetActivLanguge(language);
    ASSERT_EQ(LanguageList().ActivLanguge(), language);
    for (QMenu* menu : menus) {
      const QKeySequence letter = QKeySequence::mnemonic(menu->title());
      SCOPED_TRACE(menu->title().toStdString());
      ASSERT_FALSE(letter.isEmpty());
      EXPECT_EQ(Chart().KeyAction(letter[0]), nullptr);
      FocusChart();
      const TChartOptions options = Chart().DisplayOptions2();
      const TTimeGridKind grid = Chart().TimeGridKind();
      QTest::keyClick(&Chart(), letter[0].key(), letter[0].keyboardModifiers());
      EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }, 2000));
      EXPECT_EQ(Chart().DisplayOptions2(), options);
      EXPECT_EQ(Chart().TimeGridKind(), grid);
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activePopupWidget(); }));
    }
  }
  LanguageList().FSetActivLanguge("Polski");
  // The chart's own Alt keys still work in the chart: Alt+G switches its time grid.
  FocusChart();
  const TTimeGridKind grid = Chart().TimeGridKind();
  QTest::keyClick(&Chart(), Qt::Key_G, Qt::AltModifier);
  EXPECT_NE(Chart().TimeGridKind(), grid);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Each menu's items have Alt keys of their own, in Polish and in English (the Tree menu
// had the S twice), the viewer's menu too.
TEST_F(MainKeyboardTest, EveryMenuItemHasAnAltKeyOfItsOwn) {
  LanguageList().InitLanguages(std::string(CORVANTA_BIN_DIR) + "/CorvantaV3");
  for (const char* language : {"Polski", "English"}) {
    SCOPED_TRACE(language);
    LanguageList().FSetActivLanguge(language);
    for (QAction* bar : Main->menuBar()->actions()) {
      QMenu* menu = bar->menu();
      if (!menu) continue;
      Q_EMIT menu->aboutToShow();
      std::map<QChar, std::string> keys;
      for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        const QChar key = MnemonicOf(a->text());
        SCOPED_TRACE(menu->title().toStdString() + " > " + a->text().toStdString());
        EXPECT_FALSE(key.isNull());
        if (key.isNull()) continue;
        EXPECT_TRUE(keys.emplace(key, a->text().toStdString()).second) << "also " << keys[key];
      }
    }
  }
  LanguageList().FSetActivLanguge("Polski");
}

// The status bar's device boxes are colour only: a screen reader reads them in words;
// the tree's one-letter buttons read as their hints.
TEST_F(MainKeyboardTest, TheStatusBoxesAndTheTreeButtonsReadInWords) {
  Main->RefreshDeviceStates();
  QAccessibleInterface* boxes = QAccessible::queryAccessibleInterface(Main->StatusBoxPanel());
  ASSERT_NE(boxes, nullptr);
  EXPECT_EQ(boxes->text(QAccessible::Name).toStdString(), "Stan urządzeń");
  const std::string value = boxes->text(QAccessible::Value).toStdString();
  EXPECT_EQ(value, StatusBoxesText(Main->StatusBoxes()));
  EXPECT_EQ(value.rfind("Line1: rozłączone; Line2: rozłączone; Rec: rozłączone", 0), 0u) << value;
  TStatusBoxes none;
  EXPECT_EQ(StatusBoxesText(none), "brak urządzeń");
  for (QAction* a : {Main->ShowDevTypeBtn, Main->ShowDevStrBtn, Main->ShowDevPathBtn}) {
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(Main->TreeToolBar->widgetForAction(a));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(QAccessible::Name), a->toolTip());
  }
}

// Every command of a tool bar stands in a menu of its window: the main window's bars in
// its menus, each window's bar in the window's menu, which the menu bar shows while that
// window is active (one action for both routes, so its key shows beside it).
TEST_F(MainKeyboardTest, EveryToolBarCommandStandsInAMenu) {
  using corvanta::testing_routes::CommandsWithoutMenu;
  auto barMenus = [&] {
    std::vector<QMenu*> menus;
    for (QAction* a : Main->menuBar()->actions())
      if (a->menu()) menus.push_back(a->menu());
    return menus;
  };
  for (QToolBar* bar : {Main->ToolBar2(), Main->TreeToolBar})
    EXPECT_EQ(CommandsWithoutMenu(*bar, barMenus()), std::vector<std::string>()) << bar->objectName().toStdString();
  const struct {
    const char* Window;
    std::function<TSmartMDIChildForm*()> Make;
  } windows[] = {
      {"viewer", [&]() -> TSmartMDIChildForm* { return Viewer; }},
      {"recordings", [] { return new TRzkListForm; }},
      {"status", [] { return new TStatusForm; }},
      {"events", [] { return new TEventsForm; }},
      {"measurements", [] { return new TMeasureForm; }},
      {"versions", [] { return new TVerInfoForm; }},
      {"tasks", [] { return new TActionListForm; }},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.Window);
    TSmartMDIChildForm* form = w.Make();
    QMdiSubWindow* sub = form->SubWindow() ? form->SubWindow() : AddMdiChild(*Main, form);
    Main->MdiArea()->setActiveSubWindow(sub);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main->MdiArea()->currentSubWindow() == sub; }));
    QMenu* menu = form->ChildMenu();
    const QList<QAction*> bar = Main->menuBar()->actions();
    ASSERT_TRUE(bar.contains(menu->menuAction()));
    EXPECT_EQ(bar.indexOf(menu->menuAction()) + 1, bar.indexOf(Main->Window1->menuAction()));
    EXPECT_FALSE(QKeySequence::mnemonic(menu->title()).isEmpty()) << menu->title().toStdString();
    EXPECT_EQ(CommandsWithoutMenu(*form->ChildToolBar(), {menu}), std::vector<std::string>());
    EXPECT_EQ(CommandsWithoutMenu(*form->ChildToolBar(), barMenus()), std::vector<std::string>());
  }
  // The viewer's menu shows its keys, and its letter is no key of the chart.
  EXPECT_EQ(Viewer->ChildMenu()->title().toStdString(), "&Rejestracja");
  EXPECT_EQ(Chart().KeyAction(QKeySequence::mnemonic(Viewer->ChildMenu()->title())[0]), nullptr);
}

// Ctrl+O opens a recording from disk: in the viewer it is the viewer's open, anywhere else
// the main window's (two commands on one key did nothing at all); Ctrl+Q quits, in the
// chart too, where the tool box now has Ctrl+T.
TEST_F(MainKeyboardTest, CtrlOIsTheFocusedWindowsOpenAndCtrlQQuits) {
  QAction* viewerOpen = nullptr;
  for (QAction* a : Viewer->actions())
    if (a->objectName() == "OpenAct") viewerOpen = a;
  ASSERT_NE(viewerOpen, nullptr);
  const struct {
    const char* Where;
    std::function<QWidget*()> Focus;
    QAction* Expected;
  } cases[] = {
      {"chart", [&]() -> QWidget* { return &Chart(); }, viewerOpen},
      {"tree", [&]() -> QWidget* { return Main->DevTree(); }, Main->OpenFileAct},
      {"chart again", [&]() -> QWidget* { return &Chart(); }, viewerOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Where);
    QWidget* focus = c.Focus();
    focus->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }));
    QSignalSpy viewer(viewerOpen, &QAction::triggered), main(Main->OpenFileAct, &QAction::triggered);
    Dialogs.AnswerOpen({});
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(viewer.count(), c.Expected == viewerOpen ? 1 : 0);
    EXPECT_EQ(main.count(), c.Expected == Main->OpenFileAct ? 1 : 0);
  }
  EXPECT_EQ(Chart().KeyAction(QKeyCombination(Qt::ControlModifier, Qt::Key_Q)), nullptr);
  EXPECT_NE(Chart().KeyAction(QKeyCombination(Qt::ControlModifier, Qt::Key_T)), nullptr);
  FocusChart();
  QSignalSpy quit(Main->FileExitItem, &QAction::triggered);
  Key(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quit.count(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Main->isVisible(); }));
}

// When the last window closes the focus goes to the first pane, and F6 goes on from
// there; with nothing focused at all F6 still reaches the panes.
TEST_F(MainKeyboardTest, TheFocusStaysWithThePanesWhenTheLastWindowCloses) {
  FocusChart();
  ASSERT_TRUE(Viewer->CloseWithFrame());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main->MdiArea()->subWindowList().isEmpty(); }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Main->DevTree()->hasFocus(); }));
  Key(Qt::Key_F6);
  EXPECT_TRUE(Main->FileList()->hasFocus());
  Main->FileList()->clearFocus();
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  QTest::keyClick(Main.get(), Qt::Key_F6);
  EXPECT_TRUE(Main->DevTree()->hasFocus());
}

}  // namespace
