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

private:
  size_t FStart;
  bool FOuter;
};

}  // namespace corvanta::test
