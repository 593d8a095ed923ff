#pragma once
#include <cmath>
#include <cstdint>

namespace corvanta {

// "Round" everywhere in the suite: halves go to the even neighbour, whatever the
// floating-point environment says.
inline double RoundHalfEven(double v) {
  double r = std::floor(v);
  double diff = v - r;
  if (diff > 0.5) return r + 1.0;
  if (diff < 0.5) return r;
  return std::fmod(r, 2.0) == 0.0 ? r : r + 1.0;
}

inline int64_t RoundToInt64(double v) { return static_cast<int64_t>(RoundHalfEven(v)); }

}  // namespace corvanta
