#pragma once
// A timer with the rules the windows rely on: it fires OnTimer every Interval ms on
// the GUI thread while Enabled; an Interval of 0 or less never fires; setting the
// Interval (or Enabled) it already has leaves the running count alone, a changed one
// starts the count again. Enabled from the start, as the windows' timers are;
// Interval 1000 until set.
//
//   TGuiTimer timer;  timer.OnTimer = [this] { Poll(); };  timer.SetInterval(200);
#include <functional>

#include <QObject>
#include <QTimer>

namespace corvanta {

class TGuiTimer : public QObject {
public:
  explicit TGuiTimer(QObject* Parent = nullptr);

  std::function<void()> OnTimer;

  int Interval() const { return FInterval; }
  void SetInterval(int Ms);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Enabled);
  // Starts the count again (as switching the timer off and on).
  void Restart();

  // True while a count runs (enabled with a positive interval).
  bool Running() const { return FTimer.isActive(); }
  // Milliseconds until the next tick, -1 when not running.
  int RemainingTime() const { return FTimer.remainingTime(); }

private:
  void Update();
  QTimer FTimer;
  int FInterval = 1000;
  bool FEnabled = true;
};

}  // namespace corvanta
