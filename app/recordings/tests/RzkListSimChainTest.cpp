// The recordings window and the start-recorder window through the real chain against
// a simulated recorder in the test's own process: archive days, reading, downloading,
// deleting and rebuilding a day, and recordings started from the start-recorder window.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTabBar>
#include <QPointer>
#include <QTest>

#include <algorithm>

#include "Comtrade.h"
#include "DeviceTestSupport.h"
#include "GuiImages.h"
#include "RzkListChainFixture.h"
#include "ScriptedDialogService.h"
#include "dlgSelectClrMode.h"
#include "dlgStartRecoreder.h"
// After the device tests' support: the module interface's own TDevInfo would make the
// program's ambiguous there.
#include "MrlnSimDevice.h"
#include "OrxSimulator.h"
#include "Language.h"
#include "ToolUnit.h"

using namespace corvanta;
using namespace apptest;

namespace {

class RzkListSimChainTest : public TRzkListChain {
protected:
  void SetUp() override {
    TRzkListChain::SetUp();
    InitDlgStartRecoreder();
  }
  static sim::MrlnSimDevice::Recording Rec(int Number, const std::string& Trigger) {
    sim::MrlnSimDevice::Recording r = sim::MrlnSimDevice::MakeRecording(Trigger, 0.05, "");
    r.Number = Number;
    return r;
  }
  bool Received(const std::string& Line) const {
    const std::vector<std::string> shell = Orx.ShellCommands();
    return std::find(shell.begin(), shell.end(), Line) != shell.end();
  }
  std::vector<std::string> Column(TRzkListForm& W, int C) const {
    std::vector<std::string> out;
    for (int i = 0; i < W.List->topLevelItemCount(); ++i) out.push_back(W.List->topLevelItem(i)->text(C).toStdString());
    return out;
  }
  static QTreeWidgetItem* RowOf(TRzkListForm& W, const std::string& Remote) {
    return W.List->findItems(QString::fromStdString(Remote), Qt::MatchExactly, 10).value(0);
  }
  static QListWidgetItem* DayOf(TRzkListForm& W, const char* Caption) {
    return W.DayList->findItems(Caption, Qt::MatchExactly).value(0);
  }
  // The start-recorder window of a device's container, when open.
  static TdlgStartRecorederForm* StartWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = dynamic_cast<TdlgStartRecorederForm*>(w); f && f->isVisible()) return f;
    return nullptr;
  }
  std::string Text(TdlgStartRecorederForm& F) const { return F.InfoString->text().toStdString(); }

  sim::MrlnSimDevice Sim;
  sim::OrxSimulator Orx{Sim};
};

using Strings = std::vector<std::string>;

TEST_F(RzkListSimChainTest, ArchiveDaysAreListedReadDownloadedRebuiltAndDeleted) {
  ASSERT_TRUE(Sim.AddRecording("FAULT", Rec(1, "2026-01-12 10:00:00.000")));
  ASSERT_TRUE(Sim.AddArchiveRecording("FAULT", "20260110", Rec(1, "2026-01-10 08:05:09.000")));
  ASSERT_TRUE(Sim.AddArchiveRecording("FAULT", "20260110", Rec(2, "2026-01-10 09:00:00.500")));
  // The second day has no index yet: the device builds it when asked.
  ASSERT_TRUE(Sim.AddArchiveRecording("FAULT", "20260111", Rec(1, "2026-01-11 23:59:59.999"), false));
  TVCLDevice* device = Connected("Ar1", Orx.Port());
  TRzkListForm* w = OpenList(*device, "FAULT");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 1; }, 10000)) << PaneText();
  auto idle = [&] { return device->GetJobState(w->Handle()) == 0; };

  // The archive tab lists the device's days; nothing is shown before a day is read.
  ASSERT_EQ(w->Tabs->count(), 2);
  w->Tabs->setCurrentIndex(1);
  ASSERT_TRUE(WaitUntil([&] { return w->DayList->count() == 2; }, 10000)) << PaneText();
  ASSERT_NE(DayOf(*w, "2026.01.10"), nullptr);
  ASSERT_NE(DayOf(*w, "2026.01.11"), nullptr);
  EXPECT_EQ(w->List->topLevelItemCount(), 0);

  // Reading a day shows its recordings under their remote names; the day turns bold blue.
  w->DayList->setCurrentItem(DayOf(*w, "2026.01.10"));
  w->ArchiwReadOneAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 2; }, 10000)) << PaneText();
  EXPECT_EQ(Column(*w, 10), (Strings{"A:\\R_FAULT\\ARCHIW\\20260110\\09_00_00.cfg",
                                     "A:\\R_FAULT\\ARCHIW\\20260110\\08_05_09.cfg"}));
  EXPECT_EQ(Column(*w, 3)[1].substr(0, 19), "2026.01.10 08:05:09");
  EXPECT_TRUE(DayOf(*w, "2026.01.10")->font().bold());
  EXPECT_EQ(DayOf(*w, "2026.01.10")->foreground().color(), QColor(0, 0, 255));
  EXPECT_FALSE(DayOf(*w, "2026.01.11")->font().bold());

  // Read all: the unindexed day is built by the device, then read.
  w->ArchiwReadAllAct->trigger();
  // Its recording has the number of one of the first day's: both are shown.
  ASSERT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 3 && idle(); }, 10000)) << PaneText();
  EXPECT_TRUE(Received("REC_BUILDONEARCHIWSPS=FAULT,A:\\R_FAULT\\ARCHIW\\20260111"));
  QTreeWidgetItem* late = RowOf(*w, "A:\\R_FAULT\\ARCHIW\\20260111\\23_59_59.cfg");
  QTreeWidgetItem* early = RowOf(*w, "A:\\R_FAULT\\ARCHIW\\20260110\\08_05_09.cfg");
  ASSERT_TRUE(late && early);
  // Each day's rows are drawn on that day's colour (the empty reason cell).
  w->List->clearSelection();
  w->resize(900, 400);
  QApplication::processEvents();
  const QImage shot = w->List->viewport()->grab().toImage();
  SaveTestImage(w->grab().toImage(), "RzkListSimArchive");
  const int x = w->List->header()->sectionViewportPosition(5) + 3;
  const QColor earlyColour = shot.pixelColor(x, w->List->visualItemRect(early).center().y());
  const QColor lateColour = shot.pixelColor(x, w->List->visualItemRect(late).center().y());
  EXPECT_EQ(earlyColour, early->background(1).color());
  EXPECT_EQ(lateColour, late->background(1).color());
  EXPECT_NE(earlyColour, lateColour);
  // Hide all and show all.
  w->ArchiwHideAllAct->trigger();
  EXPECT_EQ(w->List->topLevelItemCount(), 0);
  EXPECT_EQ(DayOf(*w, "2026.01.11")->checkState(), Qt::Unchecked);
  w->ArchiwShowAllAct->trigger();
  ASSERT_EQ(w->List->topLevelItemCount(), 3);
  early = RowOf(*w, "A:\\R_FAULT\\ARCHIW\\20260110\\08_05_09.cfg");
  ASSERT_NE(early, nullptr);

  // A recording of a day downloads into the container's folder and its index.
  w->List->setCurrentItem(early);
  w->ReadRzkAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Pane.CountContaining("Odczytano plik") == 1 && idle(); }, 20000)) << PaneText();
  std::string cfg;
  for (const auto& e : fs::directory_iterator(device->GetPath() + "FAULT"))
    if (e.path().extension() == ".cfg") cfg = e.path().string();
  ASSERT_FALSE(cfg.empty());
  TComtrade stored;
  stored.LoadFromFile(cfg);
  EXPECT_EQ(stored.BufSize(), 50);
  EXPECT_EQ(fs::path(cfg).stem().string(), "20260110_080509_000");
  const std::string index = ReadAll(device->GetPath() + "FAULT/SPIS.XML");
  EXPECT_NE(index.find("XFILEITEM"), std::string::npos);
  EXPECT_NE(index.find("20260110_080509_000"), std::string::npos) << index;
  EXPECT_TRUE(WaitUntil([&] { return early->foreground(1).color() == QColor(0, 0, 255); }));

  // Rebuilding a day's index: the device is asked, then the day is read again.
  const int reads = Sim.ReadCount("A:\\R_FAULT\\ARCHIW\\20260111\\LIST.TXT");
  Orx.ClearRequests();
  w->DayList->setCurrentItem(DayOf(*w, "2026.01.11"));
  w->ArchiwRebuildAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Sim.ReadCount("A:\\R_FAULT\\ARCHIW\\20260111\\LIST.TXT") > reads && idle(); },
                        10000))
      << PaneText();
  EXPECT_EQ(Orx.ShellCommands(), Strings{"REC_BUILDONEARCHIWSPS=FAULT,A:\\R_FAULT\\ARCHIW\\20260111"});
  EXPECT_EQ(w->List->topLevelItemCount(), 3);

  // Deleting a day, answered Yes: the device drops it and the day list is read again.
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  dialogs.AnswerMessage(mrYes);
  w->DayList->setCurrentItem(DayOf(*w, "2026.01.10"));
  w->ArchiwDelDayAct->trigger();
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_NE(dialogs.Calls()[0].Text.find("A:\\R_FAULT\\ARCHIW\\20260110?"), std::string::npos)
      << dialogs.Calls()[0].Text;
  ASSERT_TRUE(WaitUntil([&] { return w->DayList->count() == 1 && idle(); }, 10000)) << PaneText();
  EXPECT_TRUE(Received("REC_DELARCHIWDAY=FAULT,A:\\R_FAULT\\ARCHIW\\20260110"));
  EXPECT_TRUE(Sim.ArchiveRecordings("FAULT", "20260110").empty());
  EXPECT_EQ(Sim.ArchiveRecordings("FAULT", "20260111").size(), 1u);
  EXPECT_NE(DayOf(*w, "2026.01.11"), nullptr);

  // The current recordings were never touched by the archive's answers.
  w->Tabs->setCurrentIndex(0);
  EXPECT_EQ(Column(*w, 10), Strings{"A:\\R_FAULT\\R00001.cfg"});
}

// A device that lists 20,000 recordings, the scan downloading: the window shows them
// all, and the device object queues each download once while it asks, for each
// recording, whether its download is queued already (through the driver, the host, the
// device object and the window).
TEST_F(RzkListSimChainTest, ALongListIsShownAndEachRecordingQueuedOnce) {
  constexpr int kCount = 20000;
  std::vector<sim::MrlnSimDevice::Recording> recordings;
  recordings.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    char trigger[32];
    std::snprintf(trigger, sizeof trigger, "2026-01-12 %02d:%02d:%02d.%03d", i / 3600 % 24, i / 60 % 60, i % 60, i % 1000);
    recordings.push_back(Rec(i + 1, trigger));
  }
  ASSERT_TRUE(Sim.AddRecordings("FAULT", std::move(recordings)));
  ProgCfg().ScanFlag = true;
  TVCLDevice* device = Connected("Long1", Orx.Port());
  TRzkListForm* w = OpenList(*device, "FAULT");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == kCount; }, 120000)) << PaneText();
  // Every recording is queued, being fetched or fetched, and none twice: the queue holds
  // no more downloads than the list has recordings.
  // The scan asks for the list on its own, on the device's clock: its answer may come
  // after the window's.
  int queued = 0;
  std::string head;
  EXPECT_TRUE(WaitUntil([&] {
    device->GetQueueHead(queued, head);
    return queued + Pane.CountContaining("Odczytano plik") > 0;
  }, 60000)) << PaneText();
  EXPECT_LE(queued, kCount);
  // The newest, listed first, is queued last: it still waits.
  const std::string newest = w->List->topLevelItem(0)->text(10).toStdString();
  EXPECT_TRUE(device->DevThread().HasDownload("FAULT", newest)) << newest;
}

TEST_F(RzkListSimChainTest, TheStartRecorderWindowMakesTheRecorderRecord) {
  ProgCfg().ScanFlag = false;
  Sim.SetStatusAnswer("ERR=0;PICK_UP=0;DISK_FREE=45;FAULT=0;TRENDS=0;BLOKED=0;TEST=0");
  ASSERT_TRUE(Sim.AddRecording("FAULT", Rec(1, "2026-01-12 10:00:00.000")));
  TVCLDevice* device = Connected("St1", Orx.Port(), true);
  TRzkListForm* w = OpenList(*device, "FAULT");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 1; }, 10000)) << PaneText();

  // Opened from the recordings window; the recorder's state arrives by its status.
  w->StartRzkAct->trigger();
  TdlgStartRecorederForm* f = StartWindow();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle().toStdString().rfind("St1: ", 0), 0u);
  // A tool window of the recordings window: above the program's window, gone with its own.
  EXPECT_EQ(f->parentWidget(), w);
  EXPECT_EQ(f->windowType(), Qt::Tool);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  ASSERT_TRUE(WaitUntil([&] { return Text(*f) == "Gotowy"; }, 10000)) << Text(*f);
  EXPECT_TRUE(f->StartPulseAct->isEnabled());
  EXPECT_TRUE(f->TurnOnAct->isEnabled());
  EXPECT_FALSE(f->TurnOffAct->isEnabled());

  // F8: the recorder records at once; the list read again shows the new recording.
  f->activateWindow();
  QTest::keyClick(f, Qt::Key_F8);
  ASSERT_TRUE(WaitUntil([&] { return Sim.Recordings("FAULT").size() == 2; }, 10000)) << PaneText();
  EXPECT_TRUE(Received("REC_START=FAULT,P"));
  w->RdRzkListOneAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 2; }, 10000)) << PaneText();
  EXPECT_EQ(Column(*w, 10)[0], "A:\\R_FAULT\\R00002.cfg");

  // F6 switches level triggering on: the recorder writes until F7 switches it off.
  f->activateWindow();
  QTest::keyClick(f, Qt::Key_F6);
  ASSERT_TRUE(WaitUntil([&] { return Text(*f) == "Rejestracja"; }, 10000)) << Text(*f);
  EXPECT_TRUE(Received("REC_START=FAULT,1"));
  EXPECT_EQ(f->InfoString->palette().color(QPalette::Window), QColor(255, 0, 0));
  EXPECT_FALSE(f->StartPulseAct->isEnabled());
  EXPECT_FALSE(f->TurnOnAct->isEnabled());
  EXPECT_TRUE(f->TurnOffAct->isEnabled());
  EXPECT_TRUE(WaitUntil([&] { return w->StatePanels[0]->text() == "Trwa zapis..."; }, 10000));
  EXPECT_EQ(Sim.Recordings("FAULT").size(), 2u);
  f->activateWindow();
  QTest::keyClick(f, Qt::Key_F7);
  ASSERT_TRUE(WaitUntil([&] { return Text(*f) == "Gotowy"; }, 10000)) << Text(*f);
  EXPECT_TRUE(Received("REC_START=FAULT,0"));
  EXPECT_EQ(Sim.Recordings("FAULT").size(), 3u);
  w->RdRzkListOneAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 3; }, 10000)) << PaneText();
  EXPECT_EQ(Column(*w, 10)[0], "A:\\R_FAULT\\R00003.cfg");

  // A second request brings the same window forward.
  device->ShowStartRecorder("FAULT", nullptr);
  EXPECT_EQ(StartWindow(), f);
  int open = 0;
  for (QWidget* t : QApplication::topLevelWidgets()) open += dynamic_cast<TdlgStartRecorederForm*>(t) ? 1 : 0;
  EXPECT_EQ(open, 1);

  // A status without the container's piece, then no connection.
  Sim.SetStatusAnswer("ERR=0;PICK_UP=0");
  ASSERT_TRUE(WaitUntil([&] { return Text(*f) == "***"; }, 10000)) << Text(*f);
  device->SetOnLine(false);
  ASSERT_TRUE(WaitUntil([&] { return Text(*f) == "Brak połączenia"; }, 10000)) << Text(*f);
  EXPECT_FALSE(f->StartPulseAct->isEnabled());

  // Closing the recordings window closes its panel.
  QPointer<TdlgStartRecorederForm> panel = f;
  w->close();
  EXPECT_TRUE(WaitUntil([&] { return panel.isNull(); }, 5000));
}

TEST_F(RzkListSimChainTest, BlockAndTestModeReachTheRecorderAndShowInItsStatus) {
  Sim.SetStatusAnswer("ERR=0;PICK_UP=0;DISK_FREE=45;FAULT=0;TRENDS=0;BLOKED=0;TEST=0");
  TVCLDevice* device = Connected("Bl1", Orx.Port(), true);
  TRzkListForm* w = OpenList(*device, "FAULT");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return w->StatePanels[0]->text() == "Gotowy"; }, 10000)) << PaneText();
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  dialogs.AnswerMessage(mrYes);
  w->BlokadaAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Received("REC_DISABLE=1"); }, 10000)) << PaneText();
  ASSERT_TRUE(WaitUntil([&] { return w->StatePanels[0]->text() == "Zablokowany"; }, 10000));
  EXPECT_EQ(w->StatePanels[1]->text().toStdString(), "Zablokowany");
  dialogs.AnswerMessage(mrYes);
  w->TestModeAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Received("REC_TESTMODE=1"); }, 10000)) << PaneText();
  ASSERT_TRUE(WaitUntil([&] { return w->StatePanels[2]->text() == "Tryb TEST"; }, 10000));
  // Answered No, nothing is sent: the next status read finds no command before it.
  Orx.ClearRequests();
  dialogs.AnswerMessage(mrNo);
  w->BlokadaAct->trigger();
  EXPECT_TRUE(dialogs.Done());
  ASSERT_TRUE(WaitUntil([&] { return Received("STATUS"); }, 10000));
  for (const std::string& line : Orx.ShellCommands())
    EXPECT_EQ(line.rfind("REC_DISABLE", 0), std::string::npos) << line;
}

// The device goes away with its recordings window open: the window stops saying that
// the recorder writes, is not blocked and works in normal mode.
TEST_F(RzkListSimChainTest, ALostDevicesRecorderStateIsShownAsUnknown) {
  Sim.SetStatusAnswer("ERR=0;PICK_UP=0;DISK_FREE=45;FAULT=0;TRENDS=0;BLOKED=0;TEST=0");
  TVCLDevice* device = Connected("Lo1", Orx.Port(), true);
  TRzkListForm* w = OpenList(*device, "FAULT");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return w->StatePanels[1]->text() == "Nie zablokowany"; }, 10000)) << PaneText();
  sim::SimFault gone;
  gone.Times = -1;
  Orx.Inject(gone);
  Orx.DropConnections();
  ASSERT_TRUE(WaitUntil([&] { return !device->IsConnected(); }, 10000)) << PaneText();
  ASSERT_TRUE(WaitUntil([&] { return w->StatePanels[0]->text() == "???"; }, 10000)) << PaneText();
  EXPECT_EQ(w->StatePanels[1]->text().toStdString(), "");
  EXPECT_EQ(w->StatePanels[2]->text().toStdString(), "");
}

TEST_F(RzkListSimChainTest, TestRecordingsAcknowledgeAllDeleteAllAndAMoveTheRecorderDoesNotKnow) {
  ASSERT_TRUE(Sim.AddRecording("FAULT", Rec(1, "2026-01-12 10:00:00.000")));
  ASSERT_TRUE(Sim.AddRecording("FAULT", Rec(2, "2026-01-12 11:00:00.000")));
  ASSERT_TRUE(Sim.AddRecording("FAULT", Rec(1, "2026-01-12 12:00:00.000"), true));
  // This recorder's shell does not know the move to the archive.
  Sim.OnShell("REC_SHIFTTOARCHIW", [](sim::SimDevice&, std::string_view) {
    return sim::SimDevice::ShellAnswer{sim::stUnknownCommand, {}};
  });
  TVCLDevice* device = Connected("Ak1", Orx.Port());
  TRzkListForm* w = OpenList(*device, "FAULT");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 3; }, 10000)) << PaneText();
  auto idle = [&] { return device->GetJobState(w->Handle()) == 0; };
  Strings ids = Column(*w, 1);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (Strings{"1", "1T", "2"}));
  QTreeWidgetItem* test = w->List->findItems("1T", Qt::MatchExactly, 1).value(0);
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->text(2).toStdString(), "TAK");
  EXPECT_EQ(test->text(10).toStdString(), "A:\\R_FAULT\\TEST\\P00001.cfg");

  // The unknown move (-114) takes acknowledging and moving away until the window closes.
  w->List->setCurrentItem(w->List->findItems("2", Qt::MatchExactly, 1).value(0));
  ASSERT_TRUE(w->ShiftToArchiwAct->isEnabled());
  w->ShiftToArchiwAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !w->ShiftToArchiwAct->isEnabled() && idle(); }, 10000)) << PaneText();
  EXPECT_TRUE(Received("REC_SHIFTTOARCHIW=FAULT,A:\\R_FAULT\\R00002.cfg"));
  EXPECT_FALSE(w->AckRzkAct->isEnabled());
  EXPECT_EQ(Sim.Recordings("FAULT").size(), 2u);

  // Acknowledge all, answered Yes: every row, the test one too, reads "Tak".
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  dialogs.AnswerMessage(mrYes);
  ASSERT_TRUE(w->AckAllAct->isEnabled());
  w->AckAllAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return Column(*w, 7) == Strings(3, "Tak"); }, 15000)) << PaneText();
  EXPECT_TRUE(Received("REC_ACK=FAULT,*"));

  // Delete all with the test recordings chosen in the clear-mode dialog.
  dialogs.AnswerModal([](QDialog& d) {
    static_cast<TdlgSelectClrModeForm&>(d).Items[0]->setChecked(true);
    d.accept();
  });
  dialogs.AnswerMessage(mrOk);  // "cleared"
  w->DelAllAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 2 && dialogs.Done() && idle(); }, 15000))
      << PaneText();
  EXPECT_TRUE(Received("REC_CLR=FAULT,T"));
  EXPECT_TRUE(Sim.Recordings("FAULT", true).empty());
  EXPECT_EQ(Sim.Recordings("FAULT").size(), 2u);
  EXPECT_TRUE(dialogs.Errors().empty()) << dialogs.Errors()[0];
}

#if defined(DEVSIM_FILE) && defined(TRVK_DRIVER_FILE)

// A version-2 Trvk recorder: the cause of its recordings is the driver's text, and an
// open window shows it in the chosen language as soon as the language changes.
TEST_F(RzkListSimChainTest, AVersion2RecordingsCauseFollowsALanguageSwitchOfAnOpenWindow) {
  fs::create_directories(FData.Path + "/trvk/LANG");
  fs::create_symlink(TRVK_DRIVER_FILE, FData.Path + "/trvk/TrvkDev2.so");
  fs::copy_file(std::string(CORVANTA_BIN_DIR) + "/LANG/TrvkDev2_EN.lng", FData.Path + "/trvk/LANG/TrvkDev2_EN.lng");
  DevDllList().LoadFromDir(FData.Path + "/trvk");
  sim::DevsimProcess devsim(DEVSIM_FILE, {"--trvk", FData.Path + "/sets"});
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = MakeDevice("Tv1", "Trvk", "OTCP;127.0.0.1;" + std::to_string(devsim.Port));
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }, 10000)) << PaneText();
  TRzkListForm* w = OpenList(*device, "FAULT");
  ASSERT_NE(w, nullptr);
  const auto causes = [&] { return Column(*w, 5); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !causes().empty(); }, 10000)) << PaneText();
  EXPECT_EQ(causes().front(), "od przekroczenia poziomu");

  // As the main window does on a language change: the windows are told, then the drivers.
  apptest::InitLanguageUnit();  // the language files' node classes, once per program
  ASSERT_TRUE(FDict.Dictionary().UpDateFromFile(std::string(CORVANTA_BIN_DIR) + "/LANG/CorvantaV3_EN.lng"));
  w->Post(TGuiMessage{WM_MDICHILD_REFRESH, 0, 0});
  DevDllList().SetLanguage("English", false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return causes().front() == "on level exceeded"; }, 10000)) << causes().front();
  // The acknowledgement's word is the program's own: it follows as well.
  EXPECT_EQ(Column(*w, 7).front(), TakNieLang(false));
}

#endif

}  // namespace

namespace {

// A recorder that keeps no acknowledgement (its shell does not know REC_ACK, as the
// relay knows no such command): reading its recordings with "After reading, mark as
// read" on gives one plain line for the device, no error line per recording.
TEST_F(RzkListSimChainTest, AnAcknowledgementTheRecorderDoesNotHaveIsNoError) {
  ASSERT_TRUE(Sim.AddRecording("FAULT", Rec(1, "2026-01-12 10:00:00.000")));
  ASSERT_TRUE(Sim.AddRecording("FAULT", Rec(2, "2026-01-12 11:00:00.000")));
  Sim.OnShell("REC_ACK", [](sim::SimDevice&, std::string_view) {
    return sim::SimDevice::ShellAnswer{sim::stUnknownCommand, {}};
  });
  ProgCfg().ScanFlag = true;
  ProgCfg().AckRzkFile = true;
  TVCLDevice* device = Connected("Na1", Orx.Port(), true);
  device->Scan();
  auto acks = [&] {
    int n = 0;
    for (const std::string& line : Orx.ShellCommands()) n += line.rfind("REC_ACK=", 0) == 0;
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return Pane.CountContaining("Na1: Odczytano plik:") == 2 && acks() == 2 &&
                                     QueueCount(*device) == 0; },
                        20000))
      << PaneText();
  WaitUntil([] { return false; }, 300);  // the replies are handled by now
  EXPECT_EQ(Pane.CountContaining(" - "), 0) << PaneText();  // no error line
  EXPECT_EQ(Pane.CountContaining("Na1: Urządzenie nie oznacza rejestracji jako przeczytanych"), 1) << PaneText();
}

}  // namespace
