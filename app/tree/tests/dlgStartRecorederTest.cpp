// The start-recorder window against a fake device: enabling per state, the keys'
// commands, the state texts and one window per container.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QTest>

#include "FakeDeviceInterf.h"
#include "Language.h"
#include "dlgStartRecoreder.h"

using namespace corvanta;
using apptest::TFakeDevice;

namespace {

class StartRecorderTest : public ::testing::Test {
protected:
  void SetUp() override { InitDlgStartRecoreder(); }
  // The windows point to Device, so they have to close before the fixture destroys it.
  void TearDown() override { CloseStartRecorders(&Device); }
  TScopedDictionary Dict;
  TFakeDevice Device;
};

TEST_F(StartRecorderTest, ActionsFollowTheRunParameterTheConnectionAndTheLevelMode) {
  // A running recording ("1") leaves only switching off, a stopped one ("0") allows pulse and on,
  // and an absent parameter allows all three. No connection disables everything, and without level
  // mode just the pulse remains.
  struct {
    const char* Run;  // nullptr: absent
    bool Connected, Level;
    bool Pulse, On, Off;
  } cases[] = {{nullptr, true, true, true, true, true},  {"1", true, true, false, false, true},
               {"0", true, true, true, true, false},     {"0", false, true, false, false, false},
               {nullptr, true, false, true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Run ? c.Run : "absent");
    // Otherwise the previous row's FAULT_RUN would still be there in a row where it should be
    // absent.
    Device.State.Clear();
    if (c.Run) Device.State.AddParam("FAULT_RUN", c.Run);
    Device.Connected = c.Connected;
    Device.LevelMode = c.Level;
    TdlgStartRecorederForm f(&Device, "FAULT");
    EXPECT_EQ(f.StartPulseAct->isEnabled(), c.Pulse);
    EXPECT_EQ(f.TurnOnAct->isEnabled(), c.On);
    EXPECT_EQ(f.TurnOffAct->isEnabled(), c.Off);
  }
  // A window without a device must open all the same, with its action disabled and an error text
  // in place of a state.
  TdlgStartRecorederForm unbound(nullptr, "FAULT");
  EXPECT_FALSE(unbound.StartPulseAct->isEnabled());
  EXPECT_EQ(unbound.InfoString->text().toStdString(), "Software error");
}

TEST_F(StartRecorderTest, KeysSendRecStartWithTheirModeAndShowTheirText) {
  TdlgStartRecorederForm* f = ShowStartRecorder(Device, "FAULT", "Rec1: Zakłócenia");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  f->activateWindow();
  // Drops whatever opening the window has sent, so the commands checked below come from the keys.
  Device.Commands.clear();
  struct {
    Qt::Key Key;
    const char* Command;
    const char* Text;
  } cases[] = {{Qt::Key_F8, "REC_START FAULT P", "Start impulsem"},
               {Qt::Key_F6, "REC_START FAULT 1", "Załączenie"},
               {Qt::Key_F7, "REC_START FAULT 0", "Wyłączenie"}};
  for (const auto& c : cases) {
    QTest::keyClick(f, c.Key);
    ASSERT_FALSE(Device.Commands.empty());
    EXPECT_EQ(Device.Commands.back(), c.Command);
    EXPECT_EQ(f->InfoString->text().toStdString(), c.Text);
  }
  // The start command's reply empties the text and marks the job handled.
  TDoObject* job = Device.Jobs.back();
  // The last key was F7, so the reply finds "Wyłączenie" in the text and has to clear it. The
  // message is posted, hence the wait for Delivered before the text is read.
  PostMessageTo(f->Handle(), {0x52E, reinterpret_cast<uintptr_t>(job), 0, job});
  QTRY_VERIFY(job->Delivered.load());
  EXPECT_TRUE(f->InfoString->text().isEmpty());
  // The same device and container give back the window already open, even with another caption.
  EXPECT_EQ(ShowStartRecorder(Device, "FAULT", "x"), f);
}

TEST_F(StartRecorderTest, StateTextsFromTheWriteParameter) {
  TdlgStartRecorederForm f(&Device, "FAULT");
  // A lost connection outranks the parameter: "1" reads "Rejestracja" while connected but "Brak
  // połączenia" when not. An absent parameter gives "***".
  struct {
    const char* Wr;
    bool Connected;
    const char* Text;
  } cases[] = {{"1", true, "Rejestracja"}, {"0", true, "Gotowy"}, {nullptr, true, "***"}, {"1", false, "Brak połączenia"}};
  for (const auto& c : cases) {
    Device.State.Clear();
    if (c.Wr) Device.State.AddParam("FAULT_WR", c.Wr);
    Device.Connected = c.Connected;
    // The open window rereads the device's state when this message arrives, so the new text shows
    // up only after events have run.
    PostMessageTo(f.Handle(), 0x7EF, 0, 0);
    QTRY_COMPARE(f.InfoString->text().toStdString(), std::string(c.Text));
  }
}

}  // namespace

namespace {

// A tool window of the program's window, not one above every program's windows; it takes
// the keys when it opens, and Esc closes it as it closes any dialog.
TEST_F(StartRecorderTest, ItIsAToolWindowOfItsOwnerThatEscapeCloses) {
  QWidget owner;
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  // The QPointer turns null when the window is destroyed, which is how the end of the test sees
  // the close.
  QPointer<TdlgStartRecorederForm> f = ShowStartRecorder(Device, "FAULT", "Rec1: Zakłócenia", &owner);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  EXPECT_EQ(f->windowType(), Qt::Tool);
  EXPECT_EQ(f->parentWidget(), &owner);
  EXPECT_FALSE(f->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == f.data(); }));
  // Esc goes to the widget holding the focus, as a real key press would, and to the window itself
  // if none has it.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.data(), Qt::Key_Escape);
  // Being hidden would not be enough: the pointer is null only once the window has been deleted.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.isNull(); }));
}

}  // namespace
