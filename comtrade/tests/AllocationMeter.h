#pragma once
// Counts what a piece of code asks of operator new on the calling thread, to
// show that a reader's allocations follow what a file really holds.

#include <cstddef>

namespace corvanta::test {

class AllocationMeter {
public:
  AllocationMeter();
  ~AllocationMeter();
  AllocationMeter(const AllocationMeter&) = delete;
  AllocationMeter& operator=(const AllocationMeter&) = delete;

  // Bytes requested since the meter was made (frees are not subtracted).
  size_t Total() const;
  // The most bytes held at once (as the allocator sizes its blocks) above what was held
  // when the meter was made: what a piece of code needs at its peak.
  size_t Peak() const;

private:
  size_t FStart;
  bool FOuter;
  long long FLiveStart, FPeakBefore;
};

// While one lives, every allocation of the calling thread is filled with the byte
// 0xA5: what a reader leaves untouched in memory it did not initialise is then known.
class AllocationPoison {
public:
  AllocationPoison();
  ~AllocationPoison();
  AllocationPoison(const AllocationPoison&) = delete;
  AllocationPoison& operator=(const AllocationPoison&) = delete;

private:
  bool FOuter;
};

}  // namespace corvanta::test
