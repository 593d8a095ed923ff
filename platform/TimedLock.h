#pragma once
// A lock of one process with a timed wait on the monotonic clock. It is built from a
// mutex and a condition variable, whose waits the thread sanitizer follows; the C
// library's own timed mutex lock is a call the sanitizer does not know, so with it every
// unlock reads as the unlock of an unlocked mutex and real races hide in the noise.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvanta {

class TTimedLock {
public:
  bool try_lock_until(std::chrono::steady_clock::time_point Deadline) {
    std::unique_lock guard(FMutex);
    if (!FFree.wait_until(guard, Deadline, [this] { return !FHeld; })) return false;
    FHeld = true;
    return true;
  }
  bool try_lock_for(std::chrono::milliseconds Timeout) {
    return try_lock_until(std::chrono::steady_clock::now() + Timeout);
  }
  void lock() {
    std::unique_lock guard(FMutex);
    FFree.wait(guard, [this] { return !FHeld; });
    FHeld = true;
  }
  void unlock() {
    {
      std::lock_guard guard(FMutex);
      FHeld = false;
    }
    FFree.notify_one();
  }

private:
  std::mutex FMutex;
  std::condition_variable FFree;
  bool FHeld = false;
};

}  // namespace corvanta
