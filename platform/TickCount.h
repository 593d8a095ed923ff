#pragma once
#include <cstdint>

namespace corvanta {

// Milliseconds of the system-wide monotonic clock since an arbitrary start, truncated to
// 32 bits (compare by unsigned difference). Every process reads the same clock, so a tick
// stored by one process may be aged by another.
uint32_t TickCount();

}  // namespace corvanta
