/*
 * Tests the application object: its number format, its window icon, and how exceptions thrown in
 * slots, timers and posted messages reach the program's handler while the event loop keeps
 * running. Most exception tests install a CaughtMessages, throw from inside a callback and compare
 * the collected lines. The tests share one application object, so a handler set by one must be
 * cleared before the next.
 */
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "CorvantaApplication.h"
#include "ProgramIcon.h"
#include "Exception.h"
#include "GuiTimer.h"
#include "QtMessageTarget.h"
#include "VkBase.h"

using namespace corvanta;

namespace {

// Collects what reaches the program's handler while it lives.
struct CaughtMessages {
  std::vector<std::string> Lines;
  // The handler holds this object's address, so the object must stay in place until its destructor
  // clears the handler.
  CaughtMessages() {
    TCorvantaApplication::Instance()->SetExceptionHandler([this](const std::string& m) { Lines.push_back(m); });
  }
  // Clears the handler rather than putting an earlier one back, so two of these cannot be nested.
  ~CaughtMessages() { TCorvantaApplication::Instance()->SetExceptionHandler(nullptr); }
};

}  // namespace

TEST(CorvantaApplication, TheTestProgramRunsOnTheApplicationObject) {
  ASSERT_NE(TCorvantaApplication::Instance(), nullptr);
}

// Numbers shown to the user take the decimal separator of the locale the application
// object set from the user's environment, the one printf writes.
TEST(CorvantaApplication, NumbersShownTakeTheSeparatorOfTheUsersLocale) {
  EXPECT_EQ(std::string(1, LocaleFormatSettings().DecimalSeparator), std::localeconv()->decimal_point);
}

// The windows show the icon the installation ships, sharp at every size a desktop asks
// for: the blue square with its rounded corners, not a small tree picture.
TEST(CorvantaApplication, EveryWindowShowsTheShippedIcon) {
  const QIcon icon = ProgramIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  for (int side : {16, 32, 48, 256}) EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
  const QImage large = icon.pixmap(QSize(256, 256)).toImage();
  // Asserted because the pixel reads below, such as (128, 200), need the full size.
  ASSERT_EQ(large.size(), QSize(256, 256));
  EXPECT_EQ(qAlpha(large.pixel(2, 2)), 0);                  // outside the rounded corner
  EXPECT_EQ(QColor(large.pixel(128, 32)).name(), "#1f4e79");  // the square's blue
  EXPECT_EQ(QColor(large.pixel(128, 200)).name(), "#ffffff");  // the base line
  // The application object gives it to every window.
  EXPECT_EQ(QApplication::windowIcon().pixmap(QSize(64, 64)).toImage(), icon.pixmap(QSize(64, 64)).toImage());
  // Given no icon of its own, so it falls back to the application's.
  QWidget window;
  EXPECT_EQ(window.windowIcon().pixmap(QSize(48, 48)).toImage(), icon.pixmap(QSize(48, 48)).toImage());
}

TEST(CorvantaApplication, AButtonHandlersExceptionReachesTheHandlerAndTheWindowStaysUsable) {
  CaughtMessages caught;
  QPushButton button("Go");
  int clicks = 0;
  // Click 1 throws the program's own exception, click 2 a standard one, click 3 nothing: three
  // clicks, two lines.
  QObject::connect(&button, &QPushButton::clicked, &button, Guarded([&] {
    ++clicks;
    if (clicks == 1) throw Exception("Brak pliku a.cfg");
    if (clicks == 2) throw std::out_of_range("index 7");
  }));
  button.show();
  for (int i = 0; i < 3; ++i) QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(caught.Lines, (std::vector<std::string>{"Brak pliku a.cfg", "index 7"}));
  EXPECT_TRUE(button.isEnabled());
  EXPECT_TRUE(button.isVisible());
}

TEST(CorvantaApplication, AGuardedSlotTakesTheSignalsArgumentsItAsksFor) {
  CaughtMessages caught;
  QPushButton button("Go");
  button.setCheckable(true);
  std::vector<bool> states;
  // Two clicks toggle on, then off; only the first throws, after its state is stored.
  QObject::connect(&button, &QPushButton::toggled, &button, Guarded([&](bool on) {
    states.push_back(on);
    if (on) throw Exception("on");
  }));
  QTest::mouseClick(&button, Qt::LeftButton);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
  EXPECT_EQ(caught.Lines, (std::vector<std::string>{"on"}));
}

TEST(CorvantaApplication, ExceptionsFromGuiTimersAreReportedWhereTheyAreThrown) {
  CaughtMessages caught;
  TGuiTimer timer;
  int ticks = 0;
  timer.OnTimer = [&] {
    // The first tick throws before it can disable the timer, so a second tick shows that the timer
    // outlived the exception; that one stops it.
    if (++ticks == 1) throw Exception("tick");
    timer.SetEnabled(false);
  };
  timer.SetInterval(1);
  timer.SetEnabled(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks == 2; }));
  EXPECT_EQ(caught.Lines, (std::vector<std::string>{"tick"}));
}

TEST(CorvantaApplication, ExceptionsFromTimersAndPostedMessagesLeaveTheLoopRunning) {
  CaughtMessages caught;
  TQtMessageTarget target([](TGuiMessage& m) {
    if (m.Msg == 1) throw Exception("posted");
  });
  target.PostMessage(1, 0, 0);
  QTimer::singleShot(0, [] { throw std::runtime_error("timer"); });
  bool later = false;
  // Due after both throwing callbacks, so it runs only if the loop survived them.
  QTimer::singleShot(20, [&] { later = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return later; }));
  EXPECT_EQ(caught.Lines, (std::vector<std::string>{"posted", "timer"}));
}

TEST(CorvantaApplication, AThrowingHandlerDoesNotEndTheProgram) {
  // CaughtMessages is not used here, as the handler itself has to throw; it must then be cleared
  // by hand.
  TCorvantaApplication::Instance()->SetExceptionHandler([](const std::string&) { throw Exception("pane gone"); });
  bool after = false;
  QTimer::singleShot(0, [] { throw Exception("first"); });
  QTimer::singleShot(10, [&] { after = true; });
  // EXPECT rather than ASSERT: a failed wait must still reach the line that clears the handler.
  EXPECT_TRUE(QTest::qWaitFor([&] { return after; }));
  TCorvantaApplication::Instance()->SetExceptionHandler(nullptr);
}
