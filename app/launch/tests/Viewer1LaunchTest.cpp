// The older recording viewer in the main program: opened through window kind Viewer1 when
// the settings do not choose viewer version 2, brought to the front instead of opened
// twice, and given the chart settings again after the settings dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "AppTestSupport.h"
#include "ExtIniFile.h"
#include "FileFormats.h"
#include "Language.h"
#include "Main.h"
#include "MainTree.h"
#include "ProgCfg.h"
#include "SafeFile.h"
#include "ScriptedDialogService.h"
#include "TestMainForm.h"
#include "TreeAct.h"
#include "UstProg.h"
#include "ViewComtradeForm.h"
#include "Viewer1Launch.h"
#include "ViewerLaunch.h"
#include "QvViewComtradeForm.h"
#include "WindowKinds.h"
#include "Wykres.h"
#include "ComtradeFiles.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

// Checks the older recording viewer inside a real TMainForm, with the settings file written so
// that QV_VIEWER=0 chooses it. Each test writes small COMTRADE sets with Recording, opens them
// from the command line or through OpenRecording, and inspects the MDI subwindows, mostly through
// Active. The program settings and the window kind registry are shared by the whole process, so
// SetUp builds them before a main form exists and TearDown puts them back. Dialogs the program
// opens are answered by a scripted service installed beforehand.
class Viewer1Launch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The parser registry outlives a single test, so registration runs only when the COMTRADE or
    // the ASCII data parser cannot be found.
    if (!FindParser("COMTRADE") || !FindComtradeDataFileParser("ASCII")) InitRecordingSubsystem();
  }
  void SetUp() override {
    QLocale::setDefault(QLocale::c());
    InitProgCfg();
    InitTreeAct();
    InitMainTree();
    InitMainForm();
    InitUstProg();
    InitViewer1Launch();
    // Settings left in memory by an earlier test are dropped here, and the file below must be
    // written before a test creates its main form.
    ProgCfg() = TProgCfg();
    fs::create_directories(Home.Path + "/Vorntek");
    WriteFileSafely(Home.Path + "/Vorntek/CorvantaV3.ini",
                    "[PROG_CFG]\nWORK_DIR=" + Home.Path + "/data\nQV_VIEWER=0\n");
  }
  void TearDown() override {
    QLocale::setDefault(UserLocale);
    // An empty definition takes the place of the viewer's, so later tests do not open windows
    // through it.
    RegisterWindowKind(TWindowKind::Viewer1, {});
    SetMdiPlaceFileSource(nullptr);
    ProgCfg() = TProgCfg();
  }
  // A text COMTRADE set of one analog channel with Count samples at 1 kHz.
  std::string Recording(const std::string& Name, int Count) {
    const std::string cfg = Home.Path + "/" + Name + ".cfg";
    WriteFileSafely(cfg, "Stacja,REJ1,1999\r\n1,1A,0D\r\n1,U1,,,V,0.01,0,0,-32767,32767,1,1,P\r\n50\r\n1\r\n1000," +
                             std::to_string(Count) + "\r\n12/12/2026,12:00:00.000000\r\n12/12/2026,12:00:00.000000\r\nASCII\r\n1\r\n");
    std::string dat;
    // Times step by 1000 microseconds to match the 1000 Hz in the configuration. With Count 10 the
    // raw values run from -50 to 40, which the 0.01 factor scales to -0.5 to 0.4 V, and the last
    // line is "10,9000,40".
    for (int i = 0; i < Count; ++i) dat += std::to_string(i + 1) + "," + std::to_string(i * 1000) + "," + std::to_string(i * 10 - 50) + "\r\n";
    WriteFileSafely(Home.Path + "/" + Name + ".dat", dat);
    return cfg;
  }
  // Null means either that no subwindow is active or that the active one holds another class, so a
  // caller expecting null has to check the window count separately.
  TViewComtradeForm* Active(TMainForm& Main) {
    QMdiSubWindow* sub = Main.MdiArea()->activeSubWindow();
    return sub ? dynamic_cast<TViewComtradeForm*>(sub->widget()) : nullptr;
  }

  TempConfigHome Home;
  TScopedDictionary FDict;
  // Constructed with the fixture, before SetUp changes the default, so it holds the locale that
  // was in force until then.
  const QLocale UserLocale;  // given back to the tests after these
};

}  // namespace

TEST_F(Viewer1Launch, OpensInTheOlderViewerOnceAndTakesTheChartSettingsAgain) {
  TMainForm main({});
  main.show();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  main.FirstActivation();
  ASSERT_FALSE(ProgCfg().QvViewer);
  // The different sample counts, 10 and 20, let ProbCnt show which recording's data a chart really
  // holds.
  const std::string a = Recording("a", 10), b = Recording("b", 20);
  EXPECT_TRUE(main.OpenRecording(a, -1));
  EXPECT_TRUE(main.OpenRecording(b, -1));
  ASSERT_EQ(main.MdiArea()->subWindowList().size(), 2);
  TViewComtradeForm* viewer = Active(main);
  ASSERT_NE(viewer, nullptr) << main.ExtMemo()->toPlainText().toStdString();
  EXPECT_EQ(viewer->GetFileName(), b);
  EXPECT_EQ(viewer->Wykres1->Model().ProbCnt, 20);
  // The same file again: the open viewer comes to the front.
  EXPECT_TRUE(main.OpenRecording(a, -1));
  EXPECT_EQ(main.MdiArea()->subWindowList().size(), 2);
  ASSERT_NE(Active(main), nullptr);
  EXPECT_EQ(Active(main)->GetFileName(), a);
  EXPECT_EQ(Active(main)->Wykres1->Model().ProbCnt, 10);
  // The mode before the settings dialog is pinned here, so dmSTAIRS further down proves a change.
  EXPECT_EQ(Active(main)->Wykres1->Model().DrawMode, dmCROSS);

  // Stairs and no sample marks chosen in the settings dialog reach both viewers.
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  // The answer is queued before the dialog opens, because ShowSettingsDialog returns only after
  // the modal dialog has closed; the click on OK is what ends it.
  dialogs.AnswerModal([&](QDialog& d) {
    auto& dialog = dynamic_cast<TUstProgDlg&>(d);
    dialog.ConnectByStairsBox->setChecked(true);
    dialog.ShowPointsBox->setChecked(false);
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(main.ShowSettingsDialog(-1));
  ASSERT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  // Every subwindow is checked, not just the active one, since a viewer in the background must
  // take the new settings too.
  for (QMdiSubWindow* sub : main.MdiArea()->subWindowList()) {
    auto* v = dynamic_cast<TViewComtradeForm*>(sub->widget());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Wykres1->Model().DrawMode, dmSTAIRS);
    EXPECT_FALSE(v->Wykres1->Model().ShowPoints);
  }
}

// Both viewers are in the program; the settings choose the older one.
TEST_F(Viewer1Launch, TheCommandLineOpensTheViewerTheSettingsChoose) {
  // Registers the newer viewer beside the older one, so the outcome depends on the setting and not
  // on which kind happens to exist. The fixture's TearDown does not undo this; the end of the test
  // does.
  InitViewerLaunch();
  // The recording viewer may ask about channels its automatic visibility hid.
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  const std::string a = Recording("a", 10), b = Recording("b", 20);
  {
    TMainForm main({a});
    main.show();
    ASSERT_EQ(main.MdiArea()->subWindowList().size(), 1) << main.ExtMemo()->toPlainText().toStdString();
    TViewComtradeForm* viewer = Active(main);
    ASSERT_NE(viewer, nullptr) << "not the older viewer";
    EXPECT_EQ(viewer->GetFileName(), a);
    // File > Open (after the settings are read) takes the same road.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
    EXPECT_TRUE(main.OpenRecording(b, -1));
    ASSERT_NE(Active(main), nullptr);
    EXPECT_EQ(Active(main)->GetFileName(), b);
    main.MdiArea()->closeAllSubWindows();
  }
  // Chosen the other way, the command line opens the recording viewer.
  ProgCfg() = TProgCfg();
  // The first main form is gone by now, and the second one starts from reset settings and a
  // rewritten file, so nothing of the first choice carries over.
  WriteFileSafely(Home.Path + "/Vorntek/CorvantaV3.ini", "[PROG_CFG]\nWORK_DIR=" + Home.Path + "/data\nQV_VIEWER=1\n");
  {
    TMainForm main({a});
    main.show();
    ASSERT_EQ(main.MdiArea()->subWindowList().size(), 1);
    // One subwindow is already known to exist, so null here means it is not the older viewer; the
    // cast below tells which class it is.
    EXPECT_EQ(Active(main), nullptr);
    EXPECT_NE(dynamic_cast<TQvViewComtradeForm*>(main.MdiArea()->subWindowList()[0]->widget()), nullptr);
    main.MdiArea()->closeAllSubWindows();
  }
  RegisterWindowKind(TWindowKind::Viewer2, {});
  SetQvViewerSettingsSource(nullptr);
}

TEST_F(Viewer1Launch, OpensWithItsChartPanelAtItsOwnSizeAndItsCaption) {
  TMainForm main({});
  main.resize(1300, 950);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  main.FirstActivation();
  ASSERT_FALSE(ProgCfg().QvViewer);
  const std::string a = Recording("a", 10);
  // Created after the main window is shown and before the recording opens, so the viewer is the
  // one window it should record.
  TFirstShowProbe probe;
  ASSERT_TRUE(main.OpenRecording(a, -1));
  TViewComtradeForm* viewer = Active(main);
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->Wykres1->size(), QSize(808, 557));
  ASSERT_EQ(probe.Shown.size(), 1u);
  // The caption must already be the file path when the window first appears, not set afterwards.
  EXPECT_EQ(probe.Shown[0].Title.toStdString(), a);
  EXPECT_EQ(probe.Shown[0].Client, viewer->size());
}

TEST_F(Viewer1Launch, OpensWhereTheLastOlderViewerWasClosedUnderItsOwnClass) {
  TMainForm main({});
  main.resize(1000, 760);
  main.show();
  main.FirstActivation();
  ASSERT_FALSE(ProgCfg().QvViewer);
  const std::string a = Recording("a", 10);
  QMdiArea& area = *main.MdiArea();
  const QRect placed(60, 20, 480, 330);
  ASSERT_TRUE(main.OpenRecording(a, -1));
  ASSERT_EQ(area.subWindowList().size(), 1);
  area.subWindowList()[0]->setGeometry(placed);
  area.subWindowList()[0]->close();
  // The closed subwindow may leave the list only once events are processed. Without this wait,
  // opening the same file could find the old window instead of creating a new one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return area.subWindowList().isEmpty(); }));

  ASSERT_TRUE(main.OpenRecording(a, -1));
  ASSERT_EQ(area.subWindowList().size(), 1);
  EXPECT_EQ(area.subWindowList()[0]->geometry(), placed);
  TExtIniFile ini(ProgCfg().GetCfgFileName());
  // The place is stored under the viewer's class name, here with width 480. The newer viewer's
  // section must stay absent, so the two kinds do not overwrite each other's place.
  EXPECT_EQ(ini.ReadInteger("WIN_TViewComtradeForm", "WinWidth", 0), placed.width());
  EXPECT_FALSE(ini.SectionExists("WIN_TQvViewComtradeForm"));
}
