// The device window base against a fake of the device interface: lamp colours on the
// rendered status bar, layout per class, captions, and jobs whose replies come late.
#include <gtest/gtest.h>

#include <memory>

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>

#include "PaintCount.h"
#include "DoObj.h"
#include "DvkThread.h"
#include "FakeDeviceInterf.h"
#include "ExtIniFile.h"
#include "ProgCfg.h"
#include "TempFolder.h"
#include "TestMainForm.h"
#include "TreeActDevice.h"
#include "TrvkParent.h"

using namespace corvanta;

namespace {

using apptest::TFakeDevice;

// A descendant as the contract says: caption from the device, one job at binding.
class TTestWindow : public TTrvkParentForm {
public:
  using TTrvkParentForm::TTrvkParentForm;
  // Without a device the name is empty, so the title is just "Okno: "; bound to the fake it reads
  // "Okno: Rec1".
  void GetCaption(std::string& Caption) override { Caption = "Okno: " + GetDeviceName(); }
  // Runs at binding, and the guard means a window without a device makes no job. Track enters the
  // job among the pending ones; its reply comes back to this window as message 1400.
  void RefreshData() override {
    if (Device) Track(Job = new TDoObject(MakeDoTarget(Handle(), 1400), "GETVER", ""));
  }
  std::string_view LayoutClassName() const override { return "TTestWindow"; }
  // Replies are taken here and must not fall through to the base, which gets every other message.
  // Handled marks the job Delivered and takes it off the pending list.
  void WndProc(TGuiMessage& M) override {
    if (M.Msg == 1400) {
      ++Replies;
      Handled(JobOf(M));
      return;
    }
    TTrvkParentForm::WndProc(M);
  }
  // The window never deletes this job; each test that binds a device has to free it.
  TDoObject* Job = nullptr;
  int Replies = 0;
};

class TrvkParentTest : public ::testing::Test {
protected:
  void SetUp() override { InitProgCfg(); }
  // Fixture members are built before SetUp runs, so InitProgCfg already works with this temporary
  // home.
  TempConfigHome Home;
  TFakeDevice Device;
};

// The grab paints the lamp at once, so the pixel shows the device's state of this moment without
// any message having been sent.
QRgb LampPixel(TTrvkParentForm& W) {
  W.Lamp->update();
  return W.Lamp->grab().toImage().pixel(15, 10);
}

TEST_F(TrvkParentTest, LampColourFollowsTheJobStateOnTheRenderedStatusBar) {
  std::unique_ptr<TDoObject> job;  // outlives the window, which still tracks it
  TTestWindow w;
  w.resize(300, 200);
  w.show();
  EXPECT_EQ(LampPixel(w), qRgb(192, 192, 192));
  EXPECT_EQ(w.windowTitle().toStdString(), "Okno: ");
  w.SetDevice(&Device);
  job.reset(w.Job);
  EXPECT_EQ(w.windowTitle().toStdString(), "Okno: Rec1");
  struct {
    int State;
    QRgb Colour;
  } cases[] = {{0, qRgb(128, 128, 128)}, {1, qRgb(255, 255, 0)}, {2, qRgb(0, 255, 0)}};
  for (const auto& c : cases) {
    Device.JobState = c.State;
    EXPECT_EQ(LampPixel(w), c.Colour) << c.State;
  }
  w.grab().save(QString::fromStdString(Home.Path + "/lamp.png"));
}

// The device tells its windows of every job of its (a status read every second): the
// lamp is drawn again only when its colour changes.
TEST_F(TrvkParentTest, TheLampIsDrawnAgainOnlyWhenItsColourChanges) {
  std::unique_ptr<TDoObject> job;  // outlives the window, which still tracks it
  TTestWindow w;
  w.resize(300, 200);
  w.SetDevice(&Device);
  job.reset(w.Job);
  w.show();
  // The paints that come with showing the window must be over before counting starts, or they
  // would be taken for redraws.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QCoreApplication::processEvents();
  TPaintCount paints(*w.Lamp);
  TGuiMessage state;
  state.Msg = WM_DEVTHREAD_STATE;
  // JobState stays the same through all three messages, so none of them may cause a paint.
  for (int i = 0; i < 3; ++i) {
    w.Perform(state);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(paints.Count, 0);
  Device.JobState = 2;  // a job of this window's runs
  w.Perform(state);
  ASSERT_TRUE(QTest::qWaitFor([&] { return paints.Count > 0; }, 10000));
}

TEST_F(TrvkParentTest, SizeIsSharedPerClassAndNeverSavedOrLoadedMaximised) {
  TTestMainForm main;
  main.resize(900, 700);
  main.show();
  auto* a = new TTestWindow;
  QMdiSubWindow* sa = AddMdiChild(main, a);
  // The size is that of the MDI subwindow around the form, and this is what gets saved and loaded.
  sa->resize(420, 310);
  a->SaveLayoutToIni();
  TExtIniFile ini(ProgCfg().GetCfgFileName());
  EXPECT_EQ(ini.ReadInteger("WIN_TTestWindow", "WinWidth", 0), 420);
  EXPECT_EQ(ini.ReadInteger("WIN_TTestWindow", "WinHeight", 0), 310);
  // A second window of the same class takes 420 x 310 from the section the first one wrote.
  auto* b = new TTestWindow;
  QMdiSubWindow* sb = AddMdiChild(main, b);
  b->LoadLayoutFromIni();
  EXPECT_EQ(sb->size(), QSize(420, 310));
  // While maximised, saving must leave the stored 420 alone and loading must leave the window's
  // size alone.
  sb->showMaximized();
  b->SaveLayoutToIni();
  TExtIniFile again(ProgCfg().GetCfgFileName());
  EXPECT_EQ(again.ReadInteger("WIN_TTestWindow", "WinWidth", 0), 420);
  QSize maxSize = sb->size();
  b->LoadLayoutFromIni();
  EXPECT_EQ(sb->size(), maxSize);
}

TEST_F(TrvkParentTest, SetCaptionTextKeepsTheFirstNameOfADeviceBoundWindow) {
  struct {
    bool Bound;
    const char* Expected;
  } cases[] = {{true, "first"}, {false, "second"}};
  for (const auto& c : cases) {
    TTestWindow w;
    w.DeviceBound = c.Bound;
    w.SetCaptionText("first");
    w.SetCaptionText("second");
    EXPECT_EQ(w.FileName, c.Expected);
  }
}

TEST_F(TrvkParentTest, AReplyAfterTheWindowClosedLeavesTheJobFreedAndReachesNothing) {
  // On the heap, because closing makes the window delete itself.
  auto* w = new TTestWindow;
  w->show();
  w->SetDevice(&Device);
  TDoObject* job = w->Job;
  // Taken now, since w dangles after the close and the late reply still needs an address.
  uintptr_t handle = w->Handle();
  EXPECT_EQ(w->PendingJobs(), 1u);
  EXPECT_FALSE(job->Delivered);
  w->close();  // deletes itself
  // Deferred deletes wait for an event loop that a test doesn't run, so they are carried out
  // explicitly here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The closing window gives up its pending job by marking it Delivered; once Released is set as
  // well, the job can be freed.
  EXPECT_TRUE(job->Delivered);
  job->Released = true;
  EXPECT_TRUE(job->CanFree());
  // The handle no longer belongs to a window, so posting reports false and the job is not touched.
  EXPECT_FALSE(PostMessageTo(handle, 1400, reinterpret_cast<uintptr_t>(job), 0));
  QCoreApplication::processEvents();
  delete job;
}

TEST_F(TrvkParentTest, RepliesAreHandledAndDeviceMessagesReachBoundWindowsOnly) {
  // The hook is the program's; later tests get theirs back.
  auto saved = DeviceHostHooks().PostToDeviceWindows;
  // Emptied first, so that finding it set afterwards proves InitTrvkParent did it.
  DeviceHostHooks().PostToDeviceWindows = nullptr;
  InitTrvkParent();
  EXPECT_TRUE(DeviceHostHooks().PostToDeviceWindows);
  DeviceHostHooks().PostToDeviceWindows = saved;
  TTestWindow bound, other;
  bound.SetDevice(&Device);
  ASSERT_TRUE(PostMessageTo(bound.Handle(), {1400, reinterpret_cast<uintptr_t>(bound.Job), 0, bound.Job}));
  QTRY_COMPARE(bound.Replies, 1);
  EXPECT_TRUE(bound.Job->Delivered);
  EXPECT_EQ(bound.PendingJobs(), 0u);
  delete bound.Job;
  // This second job is never tracked; it only serves to carry a message through the device-wide
  // post.
  bound.Job = new TDoObject(MakeDoTarget(bound.Handle(), 1400), "GETVER", "");
  // Posts by device window number: the bound window counts its second reply, the one without a
  // device stays at 0.
  PostToDeviceWindows(77, 1400, reinterpret_cast<uintptr_t>(bound.Job), 0);
  QTRY_COMPARE(bound.Replies, 2);
  EXPECT_EQ(other.Replies, 0);
  UnbindDeviceWindows(&Device);
  EXPECT_EQ(bound.Device, nullptr);
  EXPECT_EQ(bound.GetDeviceWnd(), 0u);
  delete bound.Job;
}

}  // namespace
