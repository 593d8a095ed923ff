#include "TickCount.h"

#include <time.h>

namespace corvanta {

uint32_t TickCount() {
  // A tick of a few milliseconds' resolution, like the classic one: the coarse clock is a
  // plain memory read where the precise one may be a system call, and state displays read
  // the tick for every device several times a second.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace corvanta
