#include "ChartThread.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>

namespace corvanta {

int TChartThrd::PollMs = 20;

TChartThrd::TChartThrd(std::function<void(uint32_t&, uint32_t&)> ReadCounters, std::function<bool()> Post)
    : FRead(std::move(ReadCounters)), FPost(std::move(Post)) {
  FThread = std::jthread([this](std::stop_token Stop) { Execute(Stop); });
}

TChartThrd::~TChartThrd() { Terminate(); }

void TChartThrd::Terminate() {
  FThread.request_stop();
  if (FThread.joinable()) FThread.join();
}

void TChartThrd::CycleDone() {
  {
    std::lock_guard<std::mutex> g(FLock);
    FCycleDone = true;
  }
  FWake.notify_all();
}

void TChartThrd::Wake() {
  {
    std::lock_guard<std::mutex> g(FLock);
    FWoken = true;
  }
  FWake.notify_all();
}

bool TChartThrd::Pause(const std::stop_token& Stop, int Ms, bool* Woken) {
  std::unique_lock<std::mutex> g(FLock);
  FWake.wait_for(g, Stop, std::chrono::milliseconds(Ms), [&] { return Woken && FWoken; });
  if (Woken) {
    *Woken = FWoken;
    FWoken = false;
  }
  return !Stop.stop_requested();
}

void TChartThrd::Execute(std::stop_token Stop) {
  // One step below normal: the thread mostly sleeps and must never compete with the GUI.
  sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
  uint32_t rebuild = 0, repaint = 0;
  bool woken = false;
  while (Pause(Stop, FPollMs, &woken)) {
    ++FPolls;
    FRead(rebuild, repaint);
    if (rebuild == 0 && repaint == 0) continue;
    // Settle: up to six reads 10 ms apart while requests keep coming. A wake comes once
    // the user's change is made: its requests are all in.
    bool changed = !woken;
    for (int i = 1; changed && i <= 6; ++i) {
      if (!Pause(Stop, 10)) return;
      uint32_t b = 0, p = 0;
      FRead(b, p);
      changed = b != rebuild || p != repaint;
      rebuild = b;
      repaint = p;
    }
    {
      std::lock_guard<std::mutex> g(FLock);
      FCycleDone = false;
    }
    FWaiting = true;
    if (!FPost()) {
      FWaiting = false;
      continue;
    }
    std::unique_lock<std::mutex> g(FLock);
    FWake.wait(g, Stop, [this] { return FCycleDone; });
    FWaiting = false;
    if (Stop.stop_requested()) return;
  }
}

}  // namespace corvanta
