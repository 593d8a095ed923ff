#pragma once
// The redraw thread of a chart: polls the chart's two change counters every 20 ms,
// waits until they settle, asks the chart for one redraw cycle and waits until that
// cycle has run, so at most one request is ever in flight. A change the user made wakes
// it at once (Wake): a key's picture does not wait for the next poll.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace corvanta {

constexpr uint32_t WM_CHART_REDRAW = 0x401;

class TChartThrd {
public:
  // ReadCounters gives the rebuild and repaint counters; Post asks the GUI thread for
  // a cycle (false when the chart takes no more messages).
  TChartThrd(std::function<void(uint32_t&, uint32_t&)> ReadCounters, std::function<bool()> Post);
  ~TChartThrd();
  TChartThrd(const TChartThrd&) = delete;
  TChartThrd& operator=(const TChartThrd&) = delete;

  // Called by the chart at the end of every cycle it was asked for, run or ignored.
  void CycleDone();
  // The next poll is now, and the cycle follows it without the settle's wait: the
  // change that woke the thread is complete. A wake while a request is in flight or the
  // counters settle is taken by the next poll.
  void Wake();
  // Ends the thread; returns at once even while a request is pending.
  void Terminate();
  uint64_t PollCount() const { return FPolls.load(); }
  // The time between two polls, for threads made from now on (a test waits longer).
  static int PollMs;
  // A request was posted and its cycle has not yet run.
  bool Waiting() const { return FWaiting.load(); }

private:
  void Execute(std::stop_token Stop);
  // Waits Ms milliseconds, less when woken (Woken given: it says whether); false when
  // terminated meanwhile.
  bool Pause(const std::stop_token& Stop, int Ms, bool* Woken = nullptr);

  std::function<void(uint32_t&, uint32_t&)> FRead;
  std::function<bool()> FPost;
  std::mutex FLock;
  std::condition_variable_any FWake;
  bool FCycleDone = false;
  bool FWoken = false;
  const int FPollMs = PollMs;
  std::atomic<uint64_t> FPolls{0};
  std::atomic<bool> FWaiting{false};
  std::jthread FThread;
};

}  // namespace corvanta
