#include <QTest>
#include <gtest/gtest.h>

#include "GuiTimer.h"

using namespace corvanta;

// Long intervals so that the remaining time tells a restarted count from a running one
// however slow the machine; only the firing case waits for a tick.
TEST(GuiTimer, IntervalRules) {
  struct Case {
    const char* name;
    int first, second;
    bool restarted;   // the count began again at the second setting
    bool running;
  };
  const Case cases[] = {
      {"same interval keeps the count", 60000, 60000, false, true},
      {"changed interval restarts", 60000, 50000, true, true},
      {"zero stops", 60000, 0, false, false},
      {"negative stops", 60000, -5, false, false},
      {"from zero starts", 0, 60000, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGuiTimer timer;
    timer.SetInterval(c.first);
    QTest::qWait(300);
    const int before = timer.RemainingTime();
    timer.SetInterval(c.second);
    EXPECT_EQ(timer.Running(), c.running);
    if (!c.running) continue;
    const int after = timer.RemainingTime();
    if (c.restarted) EXPECT_GT(after, c.second - 150);
    else EXPECT_LE(after, before);
  }
}

TEST(GuiTimer, FiresWhileEnabledAndNeverWithIntervalZero) {
  int ticks = 0, zeroTicks = 0;
  TGuiTimer timer, zero;
  timer.OnTimer = [&] { ++ticks; };
  zero.OnTimer = [&] { ++zeroTicks; };
  zero.SetInterval(0);
  timer.SetInterval(5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }));
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
  const int stopped = ticks;
  QTest::qWait(30);
  EXPECT_EQ(ticks, stopped);
  EXPECT_EQ(zeroTicks, 0);
  EXPECT_FALSE(zero.Running());
  zero.SetEnabled(false);
  zero.SetEnabled(true);  // enabling does not make interval 0 fire
  EXPECT_FALSE(zero.Running());
}

TEST(GuiTimer, EnabledByDefaultWithASecond) {
  TGuiTimer timer;
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000);
  EXPECT_TRUE(timer.Running());
}

TEST(GuiTimer, EnablingAgainKeepsTheCountAndReenablingRestartsIt) {
  TGuiTimer timer;
  timer.SetInterval(60000);
  QTest::qWait(300);
  timer.SetEnabled(true);  // already enabled: nothing changes
  EXPECT_LE(timer.RemainingTime(), 59800);
  timer.SetEnabled(false);
  timer.SetEnabled(true);
  EXPECT_GT(timer.RemainingTime(), 59850);
}
