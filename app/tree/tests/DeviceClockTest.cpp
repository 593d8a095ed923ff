// The device objects' timers on the program's one clock: they tick as the windows'
// timers do, through one Qt timer whatever their number, and a device that cannot be
// reached puts its poll and scan off until its pause ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QEventLoop>
#include <QTimer>

#include "DeviceClock.h"
#include "DeviceTestSupport.h"

using namespace corvanta;
using namespace apptest;

namespace {

TEST(DeviceClockTest, TimersTickThroughTheOneClockAndAFreedOneNeverTicks) {
  constexpr int kTimers = 40;
  const uint64_t wakeups = TDeviceClock::Instance().Wakeups();
  std::vector<std::unique_ptr<TDeviceTimer>> timers;
  std::vector<int> ticks(kTimers, 0);
  for (int i = 0; i < kTimers; ++i) {
    auto& t = timers.emplace_back(std::make_unique<TDeviceTimer>());
    t->OnTimer = [&ticks, i] { ++ticks[static_cast<size_t>(i)]; };
    t->SetInterval(20 + i);
    EXPECT_TRUE(t->Running());
    EXPECT_LE(t->RemainingTime(), 20 + i);
  }
  // One that goes in the handler of another is not called afterwards.
  timers[0]->OnTimer = [&] { timers[kTimers - 1].reset(); };
  ASSERT_TRUE(WaitUntil([&] {
    for (int i = 1; i < kTimers - 1; ++i)
      if (ticks[static_cast<size_t>(i)] < 2) return false;
    return true;
  }));
  EXPECT_EQ(ticks[kTimers - 1], 0);
  EXPECT_GT(TDeviceClock::Instance().Wakeups(), wakeups);
  // Off, or an interval of 0: no tick is queued, and none comes.
  timers[1]->SetEnabled(false);
  timers[2]->SetInterval(0);
  EXPECT_FALSE(timers[1]->Running());
  EXPECT_FALSE(timers[2]->Running());
  EXPECT_EQ(timers[1]->RemainingTime(), -1);
  timers.clear();
  EXPECT_EQ(TDeviceClock::Instance().Queued(), 0u);
  EXPECT_FALSE(TDeviceClock::Instance().Armed());
}

TEST(DeviceClockTest, ADeferredTimerWaitsThenKeepsItsRhythmAndEndDeferBringsItBack) {
  TDeviceTimer timer;
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  timer.SetInterval(1000);
  // A wait shorter than the count leaves it alone.
  timer.Defer(10);
  EXPECT_FALSE(timer.Deferred());
  timer.Defer(60000);
  EXPECT_TRUE(timer.Deferred());
  EXPECT_GT(timer.RemainingTime(), 59000);
  EXPECT_GT(TDeviceClock::Instance().NextDueMs(), 59000);
  timer.EndDefer();
  EXPECT_FALSE(timer.Deferred());
  EXPECT_LE(timer.RemainingTime(), 1000);
  // A short wait ends in a tick, and the interval goes on from it.
  timer.SetInterval(30);
  timer.Defer(100);
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 2; }));
  EXPECT_FALSE(timer.Deferred());
  EXPECT_LE(timer.RemainingTime(), 30);
}

// The running timer that is due first, by its time left, read between two looks at the
// clock's next tick: times left only shrink, so the earliest lies between the two looks
// however long the reading took (a loaded machine), each within a millisecond of rounding.
// Checks that it does, and that the clock holds exactly the running timers.
size_t ExpectTheClockNamesTheEarliest(const std::vector<std::unique_ptr<TDeviceTimer>>& Timers) {
  const int before = TDeviceClock::Instance().NextDueMs();
  size_t running = 0, first = Timers.size();
  int earliest = -1;
  for (size_t i = 0; i < Timers.size(); ++i) {
    if (!Timers[i]->Running()) continue;
    ++running;
    const int left = Timers[i]->RemainingTime();
    if (earliest < 0 || left < earliest) {
      earliest = left;
      first = i;
    }
  }
  const int after = TDeviceClock::Instance().NextDueMs();
  EXPECT_EQ(TDeviceClock::Instance().Queued(), running);
  EXPECT_GE(earliest, after - 1);
  EXPECT_LE(earliest, before + 1);
  return first;
}

// Timers queued, changed, put off and freed in any order: the clock's next tick is always
// the earliest of those running, and it holds exactly those.
TEST(DeviceClockTest, TheClockFollowsAFleetOfTimersChangedInAnyOrder) {
  ASSERT_EQ(TDeviceClock::Instance().Queued(), 0u);
  std::vector<std::unique_ptr<TDeviceTimer>> timers;
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t N) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % N;
  };
  for (int i = 0; i < 600; ++i) {
    timers.push_back(std::make_unique<TDeviceTimer>());
    timers.back()->SetInterval(static_cast<int>(60000 + next(600000)));
  }
  for (int step = 0; step < 4000; ++step) {
    TDeviceTimer& t = *timers[next(static_cast<uint32_t>(timers.size()))];
    switch (next(5)) {
      case 0: t.SetInterval(static_cast<int>(60000 + next(600000))); break;
      case 1: t.SetEnabled(!t.Enabled()); break;
      case 2: t.Defer(static_cast<int>(next(900000))); break;
      case 3: t.EndDefer(); break;
      default:
        timers.erase(timers.begin() + static_cast<long>(next(static_cast<uint32_t>(timers.size()))));
        timers.push_back(std::make_unique<TDeviceTimer>());
        timers.back()->SetInterval(static_cast<int>(60000 + next(600000)));
    }
    ExpectTheClockNamesTheEarliest(timers);
    ASSERT_FALSE(HasFailure()) << step;
  }
  // Freed earliest first, the clock names each next one in turn.
  std::erase_if(timers, [](const auto& t) { return !t->Running(); });
  while (!timers.empty()) {
    const size_t first = ExpectTheClockNamesTheEarliest(timers);
    ASSERT_FALSE(HasFailure()) << timers.size();
    timers.erase(timers.begin() + static_cast<long>(first));
  }
  EXPECT_EQ(TDeviceClock::Instance().Queued(), 0u);
}

// A handler that waits in a nested event loop (a modal box) stops no other timer.
TEST(DeviceClockTest, OtherTimersTickWhileAHandlerWaitsInANestedLoop) {
  TDeviceTimer modal, other;
  int otherTicks = 0;
  bool waited = false, returned = false;
  other.OnTimer = [&] { ++otherTicks; };
  modal.OnTimer = [&] {
    if (waited) return;
    waited = true;
    QEventLoop loop;
    other.OnTimer = [&] {
      if (++otherTicks >= 3) loop.quit();
    };
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // bound: the ticks fail to come
    loop.exec();
    returned = true;
  };
  modal.SetInterval(10);
  other.SetInterval(15);
  ASSERT_TRUE(WaitUntil([&] { return returned; }));
  EXPECT_GE(otherTicks, 3);
}

using DeviceClockFleetTest = TDeviceTest;

// Online devices whose openings fail: once each waits out a pause, nothing of theirs is
// due before it ends, whatever their number; the user's connect ends the wait at once.
TEST_F(DeviceClockFleetTest, DevicesThatCannotBeReachedHaveNothingDueUntilTheirPauseEnds) {
  const uint32_t savedUnit = TVCLDevice::RetryUnitMs;
  struct TUnitBack {
    uint32_t Unit;
    ~TUnitBack() { TVCLDevice::RetryUnitMs = Unit; }
  } unitBack{savedUnit};
  TVCLDevice::RetryUnitMs = 60000;  // the second failure waits two minutes
  ProgCfg().DeviceMonitor = true;
  Driver.Script("OPEN", "", 5, 0, "");
  constexpr int kDevices = 12;
  std::vector<TVCLDevice*> fleet;
  for (int i = 0; i < kDevices; ++i) fleet.push_back(MakeDevice("P" + std::to_string(i), "FAKE", "FTCP;127.0.0.1;1", true));
  // Two failed openings each (the first is tried again at once), by their polls.
  for (int round = 1; round <= 2; ++round) {
    for (TVCLDevice* d : fleet) d->StatusTimer().OnTimer();
    ASSERT_TRUE(WaitUntil([&] {
      for (TVCLDevice* d : fleet)
        if (d->Retry().Failures() < round) return false;
      return true;
    })) << round;
  }
  for (TVCLDevice* d : fleet) ASSERT_GT(d->RetryPause(), 0u);
  // The next poll finds the pause: poll and scan wait for its end.
  for (TVCLDevice* d : fleet) d->StatusTimer().OnTimer();
  EXPECT_EQ(Driver.Count("OPEN"), 2 * kDevices);
  // The windows have the devices' state after the quiet reposts: then nothing is due.
  ASSERT_TRUE(WaitUntil([&] {
    for (TVCLDevice* d : fleet)
      if (d->RepostTimer().Running()) return false;
    return true;
  }));
  for (TVCLDevice* d : fleet) {
    EXPECT_TRUE(d->StatusTimer().Deferred());
    EXPECT_GT(d->StatusTimer().RemainingTime(), 60000);
    EXPECT_GT(d->ScanTimer().RemainingTime(), 60000);
  }
  EXPECT_GT(TDeviceClock::Instance().NextDueMs(), 60000);
  EXPECT_TRUE(TDeviceClock::Instance().Armed());

  // The user connects one: it is opened at once and polled again every second.
  Driver.Script("OPEN", "", 0, 0, "");
  fleet[0]->SetOnLine(true);
  EXPECT_FALSE(fleet[0]->StatusTimer().Deferred());
  EXPECT_LE(fleet[0]->StatusTimer().RemainingTime(), 1000);
  ASSERT_TRUE(WaitUntil([&] { return fleet[0]->IsConnected(); }));
  EXPECT_TRUE(fleet[1]->StatusTimer().Deferred());
}

}  // namespace
