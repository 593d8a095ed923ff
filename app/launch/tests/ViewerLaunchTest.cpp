// The recording viewer in the main program: a recording named on the command line,
// or opened again from the main window, shows in the viewer of viewer version 2 with the
// program's chart settings file.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "AppTestSupport.h"
#include "ChartCore.h"
#include "ComtradeEditForm.h"
#include "ComtradeEditPanel.h"
#include "ExtIniFile.h"
#include "FileFormats.h"
#include "Language.h"
#include "FileManager.h"
#include "LoadProgress.h"
#include "Main.h"
#include "MainFileView.h"
#include "MainTree.h"
#include "MessageBoxAnswers.h"
#include "ProgCfg.h"
#include "QvViewComtradeForm.h"
#include "SafeFile.h"
#include "ScriptedDialogService.h"
#include "TestFiles.h"
#include "TestMainForm.h"
#include "TreeAct.h"
#include "ViewerLaunch.h"
#include "VkChart.h"
#include "WindowKinds.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

class ViewerLaunchTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitProgCfg();
    InitTreeAct();
    InitMainTree();
    InitMainForm();
    InitRecordingSubsystem();
    InitViewerLaunch();
    fs::create_directories(Home.Path + "/Vorntek");
    WriteFileSafely(Home.Path + "/Vorntek/CorvantaV3.ini", "[PROG_CFG]\nWORK_DIR=" + Home.Path + "/data\n");
  }
  void TearDown() override {
    RegisterWindowKind(TWindowKind::Viewer2, {});
    SetQvViewerSettingsSource(nullptr);
    SetMdiPlaceFileSource(nullptr);
  }
  static std::vector<TQvViewComtradeForm*> Viewers(TMainForm& Main) {
    std::vector<TQvViewComtradeForm*> v;
    for (QMdiSubWindow* sub : Main.MdiArea()->subWindowList())
      if (auto* w = dynamic_cast<TQvViewComtradeForm*>(sub->widget())) v.push_back(w);
    return v;
  }

  TempConfigHome Home;
  TScopedEnv FTrash{"XDG_DATA_HOME", Home.Path + "/share"};
  TScopedDictionary FDict;
  TScriptedDialogService Dialogs;
  TScopedDialogService Use{Dialogs};
  const std::string Rec = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii.cfg";
};

TEST_F(ViewerLaunchTest, ACommandLineRecordingOpensInTheViewer) {
  {
    TMainForm main({Rec});
    main.show();
    std::vector<TQvViewComtradeForm*> viewers = Viewers(main);
    ASSERT_EQ(viewers.size(), 1u);
    TQvViewComtradeForm& v = *viewers[0];
    EXPECT_EQ(v.GetFileName(), Rec);
    EXPECT_EQ(v.Data().RecordingCount(), 1);
    EXPECT_EQ(v.Chart().Plots().Count(), 8);
    EXPECT_EQ(v.windowTitle().toStdString(), Rec);
    // The viewer takes the program's chart settings.
    EXPECT_EQ(v.Data().Settings.ChartSettingsFile, Home.Path + "/Vorntek/vkChart.ini");
    EXPECT_EQ(v.Data().Settings.MaxZoom, ProgCfg().GetGraphCfg().MaxZoom);
    // The save dialog's texts are in the dictionary from the start, so a language file
    // loaded then translates them.
    EXPECT_NE(GlobDictionary().Find("SaveComtradeDialogUnit"), nullptr);
    // A recording the newer viewer shows already comes to the front, not in a second window.
    EXPECT_TRUE(main.OpenRecording(Rec, -1));
    EXPECT_EQ(Viewers(main).size(), 1u);
    main.MdiArea()->closeAllSubWindows();
  }
  // Closing a viewer writes the shared chart settings beside the program settings.
  EXPECT_TRUE(fs::exists(Home.Path + "/Vorntek/vkChart.ini"));
}

TEST_F(ViewerLaunchTest, ARecordingOfADevicesFileListOpensInTheViewer) {
  const std::string folder = Home.Path + "/dev/COMTRADE";
  fs::create_directories(folder);
  const std::string file = folder + "/a.cfg";
  fs::copy_file(Rec, file);
  fs::copy_file(fs::path(Rec).replace_extension(".dat"), folder + "/a.dat");
  TTestMainForm main;
  TMainFileView view(main, [](const std::string&) {});
  TCRV3FileList list;
  list.SetRootDir(Home.Path + "/dev");
  list.AddContener("COMTRADE", ctComtrade);
  TFileNode node(list, file, ctComtrade, "COMTRADE", 0);
  ASSERT_NE(view.OpenWindow(node, true), -1);
  ASSERT_EQ(main.MdiArea()->subWindowList().size(), 1);
  auto* w = dynamic_cast<TQvViewComtradeForm*>(SmartChild(main.MdiArea()->subWindowList()[0]));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetFileName(), file);
  EXPECT_EQ(w->Chart().Plots().Count(), 8);
}

// Recordings opened one after another, as an automatic download with "show the data"
// opens them: every frame at the viewer's size within the area, captioned when shown.
TEST_F(ViewerLaunchTest, ViewersOpenAtAUsableSizeWithTheirCaptions) {
  const std::string folder = Home.Path + "/dev/COMTRADE";
  fs::create_directories(folder);
  TTestMainForm main;
  main.resize(1200, 900);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  const QSize room = main.MdiArea()->viewport()->size();
  TMainFileView view(main, [](const std::string&) {});
  TCRV3FileList list;
  list.SetRootDir(Home.Path + "/dev");
  list.AddContener("COMTRADE", ctComtrade);
  TFirstShowProbe probe;
  for (int i = 0; i < 3; ++i) {
    const std::string file = folder + "/r" + std::to_string(i) + ".cfg";
    fs::copy_file(Rec, file);
    fs::copy_file(fs::path(Rec).replace_extension(".dat"), fs::path(file).replace_extension(".dat"));
    TFileNode node(list, file, ctComtrade, "COMTRADE", 0);
    ASSERT_NE(view.OpenWindow(node, true), -1);
  }
  ASSERT_EQ(probe.Shown.size(), 3u);
  const QSize expected = QSize(900, 600).boundedTo(room - QSize(8, 28));
  for (size_t i = 0; i < probe.Shown.size(); ++i) {
    EXPECT_EQ(probe.Shown[i].Title.toStdString(), folder + "/r" + std::to_string(i) + ".cfg");
    EXPECT_GE(probe.Shown[i].Client.width(), expected.width()) << i;
    EXPECT_GE(probe.Shown[i].Client.height(), expected.height()) << i;
  }
  for (QMdiSubWindow* sub : main.MdiArea()->subWindowList()) {
    EXPECT_LE(sub->width(), room.width());
    EXPECT_LE(sub->height(), room.height());
    EXPECT_GT(dynamic_cast<TQvViewComtradeForm*>(sub->widget())->Chart().height(), 400);
  }
}

// A new viewer takes most of the area it opens in, never less than a readable size.
TEST_F(ViewerLaunchTest, AViewerOpensOverMostOfItsArea) {
  for (const QSize areaSize : {QSize(1600, 900), QSize(800, 500)}) {
    QMdiArea area;
    area.resize(areaSize);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    const QSize room = area.viewport()->size(), size = ViewerInitialSize(&area);
    EXPECT_GE(size.width(), std::max(900, room.width() * 8 / 10));
    EXPECT_GE(size.height(), std::max(600, room.height() * 8 / 10));
    if (room.width() > 900 / 0.85) {
      EXPECT_LE(size.width(), room.width());
    }
  }
  EXPECT_EQ(ViewerInitialSize(nullptr), QSize(900, 600));
}

// A changed recording ("*" in the caption) is never dropped unasked: closing its viewer,
// "Zamknij wszystkie okna" and the program's exit ask on the real box; Cancel (its button
// or Esc) keeps the window, the change and the program; No lets the program end and
// leaves the file as it was.
TEST_F(ViewerLaunchTest, ClosingAChangedRecordingAsksAndCancelKeepsIt) {
  const std::string file = Home.Path + "/rec.cfg";
  fs::copy_file(Rec, file);
  fs::copy_file(fs::path(Rec).replace_extension(".dat"), Home.Path + "/rec.dat");
  const std::string cfg = ReadAll(file);
  TMainForm main({file});
  main.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.FirstActivationDone(); }, 5000));
  ASSERT_EQ(Viewers(main).size(), 1u);
  TQvViewComtradeForm& v = *Viewers(main)[0];
  Dialogs.AnswerModal([](QDialog& d) {  // the channel editor: a channel shown or hidden
    auto& e = dynamic_cast<TComtradeEditForm&>(d);
    e.VarListBox->clearSelection();
    e.VarListBox->topLevelItem(0)->setSelected(true);
    (e.HideAct->isEnabled() ? e.HideAct : e.ShowAct)->trigger();
    d.accept();
  });
  v.EditChannelAct->trigger();
  ASSERT_TRUE(Dialogs.Done());
  ASSERT_TRUE(v.Modified());
  EXPECT_EQ(v.windowTitle().toStdString(), file + "*");

  TQtDialogService real;
  TScopedDialogService useReal(real);
  TMessageBoxAnswers boxes;
  QMdiSubWindow* sub = main.MdiArea()->subWindowList()[0];
  boxes.Button(QMessageBox::Cancel);
  sub->close();
  boxes.Key(Qt::Key_Escape);
  main.CloseAllBtn->trigger();
  boxes.Button(QMessageBox::Cancel);
  main.FileExitItem->trigger();
  ASSERT_EQ(boxes.Asked(), 3u);
  EXPECT_EQ(boxes.Texts()[0], "Rejestracja została zmieniona. Czy chcesz zapisać?");
  EXPECT_TRUE(main.isVisible());
  ASSERT_EQ(Viewers(main).size(), 1u);
  EXPECT_TRUE(v.Modified());

  boxes.Button(QMessageBox::No);
  main.FileExitItem->trigger();
  EXPECT_EQ(boxes.Asked(), 4u);
  EXPECT_FALSE(main.isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Viewers(main).empty(); }, 5000));
  EXPECT_EQ(ReadAll(file), cfg);
}

// A BINARY set long enough for its load to show progress: Samples records of 12 bytes.
void WriteLongRecording(const std::string& Cfg, int Samples) {
  std::ofstream cfg(Cfg, std::ios::binary);
  cfg << "Stacja,REJ9,1999\r\n1,1A,0D\r\n1,U1,L1,,V,0.001,0,0,-32767,32767,1,1,P\r\n50\r\n1\r\n1000,"
      << Samples << "\r\n12/12/2026,10:00:00.000000\r\n12/12/2026,10:00:00.000000\r\nBINARY\r\n1\r\n";
  std::string dat(size_t(Samples) * 10, '\0');
  for (int k = 0; k < Samples; ++k) {
    const uint32_t n = uint32_t(k + 1), t = uint32_t(k) * 1000;
    std::memcpy(&dat[size_t(k) * 10], &n, 4);
    std::memcpy(&dat[size_t(k) * 10 + 4], &t, 4);
  }
  std::ofstream(fs::path(Cfg).replace_extension(".dat"), std::ios::binary) << dat;
}

// Viewer version 2 is the viewers' window kind with its size: a recording opens through
// it in a window of its own, and a window made for a load the user cancelled goes, the
// main window as it was.
TEST_F(ViewerLaunchTest, ViewerVersionTwoOpensThroughTheViewersKind) {
  const std::string longRec = Home.Path + "/long.cfg";
  WriteLongRecording(longRec, 2'000'000);
  const TWindowKindDef viewerKind = ViewerWindowKind<TQvViewComtradeForm>();
  const TWindowKindDef* registered = FindWindowKind(TWindowKind::Viewer2);
  ASSERT_NE(registered, nullptr);
  const int showAfter = TLoadProgress::ShowAfterMs, refresh = TLoadProgress::RefreshMs;
  TLoadProgress::ShowAfterMs = TLoadProgress::RefreshMs = 0;
  for (const TWindowKindDef* kind : {registered, &viewerKind}) {
    QMdiArea area;
    area.resize(1000, 700);
    area.show();
    TSmartMDIChildForm* w = kind->Create(&area);
    QMdiSubWindow* sub = area.addSubWindow(w);
    sub->show();
    kind->Open(*w, Rec, -1);
    std::string shown;
    ASSERT_TRUE(kind->ShownFile(*w, shown));
    EXPECT_EQ(shown, Rec);

    TSmartMDIChildForm* cancelled = kind->Create(&area);
    area.addSubWindow(cancelled)->show();
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
      auto* box = cancelled->findChild<QProgressDialog*>("LoadProgress");
      if (!box || !box->isVisible() || box->value() <= 0) return;
      if (auto* cancel = box->findChild<QPushButton*>()) cancel->click();
    });
    user.start(0);
    kind->Open(*cancelled, longRec, -1);
    user.stop();
    ASSERT_TRUE(dynamic_cast<TQvViewComtradeForm&>(*cancelled).LoadCancelled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.subWindowList().size() == 1; }, 5000));
    EXPECT_EQ(area.subWindowList().value(0), sub);

    // A file that is no recording: its reason is said and no empty window stays.
    const std::string junk = Home.Path + "/junk.cfg";
    WriteFileSafely(junk, "not a recording\n");
    TSmartMDIChildForm* failed = kind->Create(&area);
    area.addSubWindow(failed)->show();
    kind->Open(*failed, junk, -1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.subWindowList().size() == 1; }, 5000));
    EXPECT_EQ(area.subWindowList().value(0), sub);
  }
  TLoadProgress::ShowAfterMs = showAfter;
  TLoadProgress::RefreshMs = refresh;
}

TEST_F(ViewerLaunchTest, ViewerVersionOneIsNotThisViewer) {
  ProgCfg().QvViewer = false;
  TMainForm main({});
  main.FirstActivation();
  ProgCfg().QvViewer = false;
  main.OpenRecording(Rec, -1);
  EXPECT_TRUE(Viewers(main).empty());
  ProgCfg().QvViewer = true;
}

// The frame a viewer was closed with, from the program settings.
QRect StoredPlace(const std::string& Section) {
  TExtIniFile ini(ProgCfg().GetCfgFileName());
  return QRect(ini.ReadInteger(Section, "WinLeft", -1), ini.ReadInteger(Section, "WinTop", -1),
               ini.ReadInteger(Section, "WinWidth", -1), ini.ReadInteger(Section, "WinHeight", -1));
}

TEST_F(ViewerLaunchTest, AViewerOpensWhereAndAsTheLastViewerWasClosed) {
  TMainForm main({});
  main.resize(1000, 760);
  main.show();
  QMdiArea& area = *main.MdiArea();
  auto open = [&] {
    EXPECT_TRUE(main.OpenRecording(Rec, -1));
    return area.subWindowList().isEmpty() ? nullptr : area.subWindowList().back();
  };
  auto close = [&](QMdiSubWindow* Sub) {
    Sub->close();
    return QTest::qWaitFor([&] { return area.subWindowList().isEmpty(); });
  };
  const QRect placed(30, 40, 520, 360);
  QMdiSubWindow* sub = open();
  ASSERT_NE(sub, nullptr);
  sub->setGeometry(placed);
  ASSERT_TRUE(close(sub));
  EXPECT_EQ(StoredPlace("WIN_TQvViewComtradeForm"), placed);

  sub = open();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->geometry(), placed);
  EXPECT_FALSE(sub->isMaximized());
  main.grab().save(QString::fromStdString(Home.Path + "/placed.png"));
  // Closed maximised: the next one opens maximised and keeps the normal frame to restore.
  sub->showMaximized();
  ASSERT_TRUE(close(sub));
  EXPECT_EQ(StoredPlace("WIN_TQvViewComtradeForm"), placed);
  sub = open();
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isMaximized());
  sub->showNormal();
  EXPECT_EQ(sub->geometry(), placed);
  ASSERT_TRUE(close(sub));

  // A place left from a larger screen brings the frame's corner back into the area.
  {
    TExtIniFile ini(ProgCfg().GetCfgFileName());
    ini.WriteInteger("WIN_TQvViewComtradeForm", "WinLeft", 5000);
    ini.WriteInteger("WIN_TQvViewComtradeForm", "WinTop", -300);
    ini.UpdateFile();
  }
  sub = open();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->size(), placed.size());
  EXPECT_EQ(sub->y(), 0);
  EXPECT_GE(sub->x(), 0);
  EXPECT_LT(sub->x(), area.viewport()->width());
  // Minimised, the frame says nothing worth keeping.
  sub->showMinimized();
  const QRect before = StoredPlace("WIN_TQvViewComtradeForm");
  ASSERT_TRUE(close(sub));
  EXPECT_EQ(StoredPlace("WIN_TQvViewComtradeForm"), before);
}

}  // namespace
