/*
 * Drives one QTimer: the constructor, changed settings and Restart all pass through Update, which
 * alone starts or stops the count.
 */
#include "GuiTimer.h"

#include "CorvantaApplication.h"

namespace corvanta {

TGuiTimer::TGuiTimer(QObject* Parent) : QObject(Parent) {
  // Precise: a coarse timer may shift a long interval by seconds.
  FTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&FTimer, &QTimer::timeout, this, Guarded([this] {
    // Calling an empty std::function would throw.
    if (OnTimer) OnTimer();
  }));
  Update();
}

void TGuiTimer::SetInterval(int Ms) {
  if (Ms == FInterval) return;
  FInterval = Ms;
  Update();
}

void TGuiTimer::SetEnabled(bool Enabled) {
  if (Enabled == FEnabled) return;
  FEnabled = Enabled;
  Update();
}

void TGuiTimer::Restart() { Update(); }

void TGuiTimer::Update() {
  FTimer.stop();
  // A QTimer at 0 would fire on every event loop pass, so 0 stays stopped.
  if (FEnabled && FInterval > 0) FTimer.start(FInterval);
}

}  // namespace corvanta
