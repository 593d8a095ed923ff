#pragma once
// What the benchmarks measure their work and its reference with, one way for all:
// CPU time (other programs on the machine disturb it less than the wall clock) and the
// heap a piece of work adds at its peak.
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace corvanta::bench {

inline double Seconds(clockid_t Clock) {
  timespec t{};
  clock_gettime(Clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Every thread of the process.
inline double CpuSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }

// The calling thread only: a watcher or worker beside it does not count.
inline double ThreadCpuSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }

// The bytes the allocator has handed out and not taken back: freed memory the
// allocator keeps would hide a piece of work's own from the resident size.
inline double HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// The most heap in use above the start while Body runs, in bytes, sampled every Period
// by a thread of its own.
template <class Fn>
double PeakHeapAdded(Fn Body, std::chrono::microseconds Period = std::chrono::microseconds(500)) {
  const double start = HeapInUse();
  std::atomic<bool> done{false};
  std::atomic<double> peak{start};
  std::thread watch([&] {
    while (!done) {
      const double now = HeapInUse();
      if (now > peak) peak = now;
      std::this_thread::sleep_for(Period);
    }
  });
  Body();
  done = true;
  watch.join();
  return std::max(0.0, std::max(peak.load(), HeapInUse()) - start);
}

}  // namespace corvanta::bench
