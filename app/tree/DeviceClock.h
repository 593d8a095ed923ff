#pragma once
// The device objects' timers (the repost, the status poll, the scan) on one Qt timer
// for the whole program: a fleet of a thousand devices wakes the program when one of
// them is due, not once a timer, and a device with nothing to do before a moment puts
// its ticks off until then.
//
// TDeviceTimer keeps TGuiTimer's rules: it fires OnTimer every Interval ms on the GUI
// thread while Enabled; an Interval of 0 or less never fires; setting the Interval (or
// Enabled) it already has leaves the running count alone, a changed one starts the count
// again. Enabled from the start, Interval 1000 until set.
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <QPointer>

class QTimer;

namespace corvanta {

class TDeviceTimer {
public:
  TDeviceTimer();
  ~TDeviceTimer();
  TDeviceTimer(const TDeviceTimer&) = delete;
  TDeviceTimer& operator=(const TDeviceTimer&) = delete;

  std::function<void()> OnTimer;

  int Interval() const { return FInterval; }
  void SetInterval(int Ms);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Enabled);
  // Starts the count again (as switching the timer off and on).
  void Restart();
  // True while a count runs (enabled with a positive interval).
  bool Running() const { return FQueued; }
  // Milliseconds until the next tick, -1 when not running.
  int RemainingTime() const;

  // Nothing is to be done before Ms from now: the next tick comes then (not sooner than
  // it would have come), and the interval's rhythm goes on from it. Restart, a changed
  // interval or EndDefer end the wait.
  void Defer(int Ms);
  // The wait of Defer is over: the count starts again now.
  void EndDefer();
  bool Deferred() const { return FDeferred; }

private:
  friend class TDeviceClock;
  using TTime = std::chrono::steady_clock::time_point;
  void Update();
  void QueueAt(TTime Due);
  void Unqueue();

  int FInterval = 1000;
  bool FEnabled = true;
  bool FQueued = false;
  bool FDeferred = false;
  TTime FDue{};
  size_t FSlot = 0;  // its place in the clock's heap while queued
};

// The one timer that serves every TDeviceTimer.
class TDeviceClock {
public:
  static TDeviceClock& Instance();

  // Device timers with a tick to come.
  size_t Queued() const { return FDue.size(); }
  // Milliseconds until the earliest of them, -1 when none is queued.
  int NextDueMs() const;
  // How often the clock woke the program, and how many ticks it gave in all (a wake
  // serves every timer due by then).
  uint64_t Wakeups() const { return FWakeups; }
  // Whether the clock's Qt timer runs: only while a device timer is queued.
  bool Armed() const;

private:
  friend class TDeviceTimer;
  using TTime = TDeviceTimer::TTime;
  TDeviceClock() = default;
  using TEntry = std::pair<TTime, TDeviceTimer*>;
  void Add(TDeviceTimer& Timer);
  void Remove(TDeviceTimer& Timer);
  void Fire();
  void Arm();
  // The queued timers as a binary heap, earliest first, each knowing its place: a fleet's
  // thousands of timers are queued and taken out many times a second, and a heap in one
  // block does that without a node to allocate and chase for each.
  void Place(size_t Slot, TEntry Entry);
  void SiftUp(size_t Slot, TEntry Entry);
  void SiftDown(size_t Slot, TEntry Entry);
  void RemoveAt(size_t Slot);

  std::vector<TEntry> FDue;
  QPointer<QTimer> FTimer;  // made on first use, owned by the application object
  TTime FArmedFor{};
  uint64_t FWakeups = 0;
  uint64_t FTicks = 0;
};

}  // namespace corvanta
