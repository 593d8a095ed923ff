#include "DeviceClock.h"

#include <algorithm>
#include <climits>

#include <QCoreApplication>
#include <QTimer>

#include "CorvantaApplication.h"

namespace corvanta {

namespace {
using namespace std::chrono;
// A wake serves the timers due within this much after it too: a fleet's polls, a
// second apart each, fall into a few wakes instead of one each.
constexpr milliseconds kSlack{10};

steady_clock::time_point Now() { return steady_clock::now(); }

int MsUntil(steady_clock::time_point When) {
  const auto ms = ceil<milliseconds>(When - Now()).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
}
}  // namespace

// ---- TDeviceTimer ---------------------------------------------------------------------------

TDeviceTimer::TDeviceTimer() { Update(); }

TDeviceTimer::~TDeviceTimer() { Unqueue(); }

void TDeviceTimer::SetInterval(int Ms) {
  if (Ms == FInterval) return;
  FInterval = Ms;
  Update();
}

void TDeviceTimer::SetEnabled(bool Enabled) {
  if (Enabled == FEnabled) return;
  FEnabled = Enabled;
  Update();
}

void TDeviceTimer::Restart() { Update(); }

int TDeviceTimer::RemainingTime() const { return FQueued ? MsUntil(FDue) : -1; }

void TDeviceTimer::Defer(int Ms) {
  if (!FQueued || Ms <= 0) return;
  const TTime until = Now() + milliseconds(Ms);
  if (until <= FDue) return;
  QueueAt(until);
  FDeferred = true;
}

void TDeviceTimer::EndDefer() {
  if (FDeferred) Update();
}

void TDeviceTimer::Update() {
  Unqueue();
  FDeferred = false;
  if (FEnabled && FInterval > 0) QueueAt(Now() + milliseconds(FInterval));
}

void TDeviceTimer::QueueAt(TTime Due) {
  Unqueue();
  FDue = Due;
  FQueued = true;
  TDeviceClock::Instance().Add(*this);
}

void TDeviceTimer::Unqueue() {
  if (!FQueued) return;
  TDeviceClock::Instance().Remove(*this);
  FQueued = false;
}

// ---- TDeviceClock ---------------------------------------------------------------------------

TDeviceClock& TDeviceClock::Instance() {
  // Never freed: device timers may go after the application object, whose child the
  // Qt timer is.
  static TDeviceClock* clock = new TDeviceClock;
  return *clock;
}

int TDeviceClock::NextDueMs() const { return FDue.empty() ? -1 : MsUntil(FDue.front().first); }

bool TDeviceClock::Armed() const { return FTimer && FTimer->isActive(); }

void TDeviceClock::Place(size_t Slot, TEntry Entry) {
  Entry.second->FSlot = Slot;
  FDue[Slot] = Entry;
}

void TDeviceClock::SiftUp(size_t Slot, TEntry Entry) {
  while (Slot > 0) {
    const size_t parent = (Slot - 1) / 2;
    if (!(Entry < FDue[parent])) break;
    Place(Slot, FDue[parent]);
    Slot = parent;
  }
  Place(Slot, Entry);
}

void TDeviceClock::SiftDown(size_t Slot, TEntry Entry) {
  const size_t n = FDue.size();
  for (;;) {
    size_t child = 2 * Slot + 1;
    if (child >= n) break;
    if (child + 1 < n && FDue[child + 1] < FDue[child]) ++child;
    if (!(FDue[child] < Entry)) break;
    Place(Slot, FDue[child]);
    Slot = child;
  }
  Place(Slot, Entry);
}

void TDeviceClock::RemoveAt(size_t Slot) {
  const TEntry last = FDue.back();
  FDue.pop_back();
  if (Slot == FDue.size()) return;
  // The last entry fills the hole: it may belong above it (it came from another branch)
  // or below it.
  if (Slot > 0 && last < FDue[(Slot - 1) / 2]) SiftUp(Slot, last);
  else SiftDown(Slot, last);
}

void TDeviceClock::Add(TDeviceTimer& Timer) {
  FDue.emplace_back();
  SiftUp(FDue.size() - 1, {Timer.FDue, &Timer});
  Arm();
}

void TDeviceClock::Remove(TDeviceTimer& Timer) {
  // A wake armed for it finds nothing due then and arms for the next: cheaper than
  // arming again at every change of a fleet's timers.
  RemoveAt(Timer.FSlot);
  if (FDue.empty() && FTimer) FTimer->stop();
}

void TDeviceClock::Arm() {
  if (FDue.empty()) return;
  const TTime first = FDue.front().first;
  if (Armed() && FArmedFor <= first) return;
  if (!FTimer) {
    FTimer = new QTimer(QCoreApplication::instance());
    FTimer->setSingleShot(true);
    FTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(FTimer, &QTimer::timeout, [this] { Fire(); });
  }
  FArmedFor = first;
  FTimer->start(MsUntil(first));
}

void TDeviceClock::Fire() {
  ++FWakeups;
  const TTime now = Now();
  const TTime limit = now + kSlack;
  while (!FDue.empty() && FDue.front().first <= limit) {
    const auto [due, timer] = FDue.front();
    RemoveAt(0);
    timer->FQueued = false;
    timer->FDeferred = false;
    // The rhythm goes on from the tick it was due; one that came late counts from now,
    // and none ticks twice in one wake.
    const milliseconds interval(timer->FInterval);
    TTime next = due + interval;
    if (next <= now) next = now + interval;
    if (next <= limit) next = limit + milliseconds(1);
    // Queued (and the clock armed) before the handler runs: one that opens a modal box
    // waits in a nested event loop, where the other timers must go on ticking.
    timer->QueueAt(next);
    ++FTicks;
    // A copy: the handler may change what the timer calls.
    if (const std::function<void()> handler = timer->OnTimer) RunGuarded(handler);
  }
  // Armed inside the wake for a timer it has served since: armed again for what is left.
  if (FTimer) FTimer->stop();
  Arm();
}

}  // namespace corvanta
