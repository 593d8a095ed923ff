// The program's end asked from outside: boxes up or asked for meanwhile, windows that
// close late or not at all, a signal, the session's end, a device at work.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "DeviceTestSupport.h"
#include "DialogService.h"
#include "ExtMemo.h"
#include "Language.h"
#include "Main.h"
#include "MainTree.h"
#include "ProgCfg.h"
#include "ProgramEnd.h"
#include "ScriptedDialogService.h"
#include "SmartMDIChildForm.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

// A window that refuses to close while it is busy (a load it stops first), and counts
// how often it was asked.
class TBusyWindow : public TSmartMDIChildForm {
public:
  bool Busy = true;
  int Asked = 0;

protected:
  void closeEvent(QCloseEvent* Event) override {
    ++Asked;
    if (Busy) Event->ignore();
    else TSmartMDIChildForm::closeEvent(Event);
  }
};

class ProgramEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitDeviceUnits();
    InitLanguageUnit();
    InitProgCfg();
    InitTreeAct();
    InitMainTree();
    InitMainForm();
    InitProgramEnd();
    ProgCfg() = TProgCfg();
    fs::create_directories(Home.Path + "/Vorntek");
    Data = Home.Path + "/data/";
    Main = std::make_unique<TMainForm>(std::vector<std::string>{});
    DevDllList().LoadFromDir(TFakeDriver::Folder());
    ProgCfg().SetWorkDir(Data);
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    End = std::make_unique<TProgramEnd>(
        *Main, *Main->MdiArea(), [this](const std::string& Text, TSeverity Level) { Main->AddLevelLine(Text, PaneLevel(Level)); },
        Main->ExtMemo()->PipeWriteHandle());
    // The test's own loops go on; a slow machine never has the process ended under it.
    End->EndLoops = [this] { ++LoopsEnded; };
  }
  void TearDown() override {
    End.reset();
    Main.reset();
    DevDllList().Clear();
    ProgCfg() = TProgCfg();
    TProgramEnd::RetryMs = FRetryMs;
    TProgramEnd::ForceMs = FForceMs;
    TProgramEnd::GiveUpMs = FGiveUpMs;
  }
  std::string Memo() { return Main->ExtMemo()->toPlainText().toStdString(); }
  TBusyWindow* AddBusyWindow(const QString& Title) {
    auto* w = new TBusyWindow;
    w->setWindowTitle(Title);
    QMdiSubWindow* sub = Main->MdiArea()->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    return w;
  }

  const int FRetryMs = TProgramEnd::RetryMs, FForceMs = TProgramEnd::ForceMs, FGiveUpMs = TProgramEnd::GiveUpMs;
  const int FGiveUpSet = (TProgramEnd::GiveUpMs = 600000);
  TempConfigHome Home;
  TScopedEnv FTrash{"XDG_DATA_HOME", Home.Path + "/share"};
  TScopedDictionary FDict;
  TFakeDriver Driver;
  TScriptedDialogService Dialogs;
  TScopedDialogService FUse{Dialogs};
  std::string Data;
  std::unique_ptr<TMainForm> Main;
  std::unique_ptr<TProgramEnd> End;
  int LoopsEnded = 0;
};

// Should a box stay up, the test ends it and fails, instead of waiting for ever.
class TBoxGuard {
public:
  TBoxGuard() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        StayedUp = true;
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      }
    });
    FTimer.start(10000);
  }
  bool StayedUp = false;

private:
  QTimer FTimer;
};

TEST_F(ProgramEndTest, TwoBoxesInARowEndWithTheFirst) {
  // The real boxes: each runs a loop of its own.
  TQtDialogService real;
  TScopedDialogService use(real);
  TBoxGuard guard;
  QTimer::singleShot(0, [this] { End->Request("SIGTERM"); });  // while the first box is up
  const TModalResult first = DialogService().MessageDlg("a.cfg: no such file", "a.cfg", mtError, mbOK);
  const TModalResult second = DialogService().MessageDlg("b.cfg: no such file", "b.cfg", mtError, mbYesNo);
  EXPECT_FALSE(guard.StayedUp);
  EXPECT_EQ(first, mrOk);
  EXPECT_EQ(second, mrNo);  // as Esc answers it, never shown
  EXPECT_TRUE(End->Done());
  EXPECT_EQ(LoopsEnded, 1);
  EXPECT_FALSE(Main->isVisible());
  EXPECT_NE(Memo().find("b.cfg: b.cfg: no such file"), std::string::npos) << Memo();
  EXPECT_EQ(Memo().find("a.cfg: a.cfg"), std::string::npos) << Memo();  // that one was shown
}

TEST_F(ProgramEndTest, AWindowThatClosesLateEndsTheProgramWhenItCloses) {
  TBusyWindow* busy = AddBusyWindow("Loading");
  End->Request("SIGTERM");
  EXPECT_FALSE(End->Done());
  EXPECT_TRUE(Main->isVisible());
  // The load stops after a few tries to close its window.
  ASSERT_TRUE(QTest::qWaitFor([&] { return busy->Asked >= 3; }, 10000));
  busy->Busy = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return End->Done(); }, 10000));
  EXPECT_EQ(LoopsEnded, 1);
  EXPECT_FALSE(Main->isVisible());
  EXPECT_EQ(Memo().find("Loading"), std::string::npos) << Memo();  // it did close
}

TEST_F(ProgramEndTest, AWindowThatNeverClosesIsSaidAndLeftToTheProgramsEnd) {
  TProgramEnd::ForceMs = 300;
  TBusyWindow* busy = AddBusyWindow("Stuck window");
  TBusyWindow* other = AddBusyWindow("Another one");
  other->Busy = false;
  End->Request("SIGTERM");
  ASSERT_TRUE(QTest::qWaitFor([&] { return End->Done(); }, 10000));
  EXPECT_EQ(LoopsEnded, 1);
  EXPECT_GT(busy->Asked, 1);
  // Every window was asked, not only those before the one that refused.
  EXPECT_EQ(Main->MdiArea()->subWindowList().size(), 1);
  EXPECT_NE(Memo().find("Stuck window"), std::string::npos) << Memo();
  EXPECT_EQ(Memo().find("Another one"), std::string::npos) << Memo();
}

TEST_F(ProgramEndTest, SignalsAndTheSessionsEndAskForTheEnd) {
  End->InstallSignals();
  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return End->Requested(); }, 10000));
  EXPECT_NE(Memo().find("(SIGTERM)"), std::string::npos) << Memo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return End->Done(); }, 10000));

  // A session manager's end comes as the application's quit, while the window is up.
  End.reset();
  Main->show();
  End = std::make_unique<TProgramEnd>(*Main, *Main->MdiArea(), [](const std::string&, TSeverity) {}, -1);
  End->EndLoops = [this] { ++LoopsEnded; };
  QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
  ASSERT_TRUE(QTest::qWaitFor([&] { return End->Done(); }, 10000));
  EXPECT_FALSE(Main->isVisible());
}

TEST_F(ProgramEndTest, AJobUnderWayIsSaidAndTheDeviceEndsWithTheProgram) {
  WriteFolderIni(Data + "Dev1", "DEVICE", {{"Device.DEV_TYPE", "FAKE"}, {"Device.DEV_STR", "FTCP;127.0.0.1;1"}});
  corvanta::TDevInfo info;
  info.Name = "Dev1";
  TTreeNode* node = Main->MainTree().AddDevice(nullptr, info);
  TVCLDevice& device = dynamic_cast<TDeviceNode*>(node->Data)->Device();
  device.SetOnLine(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return device.IsConnected(); }, 10000));
  // A download that takes its time, and one queued behind it.
  Driver.Script("REC_READ", "R1.cfg", 0, 1000, "");
  device.DevThread().ReadRecording({}, "FAULT", "R1", Data + "Dev1/FAULT/*", false);
  device.DevThread().ReadRecording({}, "FAULT", "R2", Data + "Dev1/FAULT/*", false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Driver.Count("REC_READ") > 0; }, 10000));
  End->Request("SIGHUP");
  ASSERT_TRUE(QTest::qWaitFor([&] { return End->Done(); }, 10000));
  EXPECT_NE(Memo().find("Dev1"), std::string::npos) << Memo();
  EXPECT_NE(Memo().find("REC_READ"), std::string::npos) << Memo();
  // The program's own end after its loop: the device's thread ends with the window.
  End.reset();
  Main.reset();
  EXPECT_EQ(Driver.Count("REC_READ"), 1);  // the queued one never ran
}

}  // namespace
