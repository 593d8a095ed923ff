#pragma once
#include <cmath>
#include <cstdint>

#include "Exception.h"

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

// A value that has no 64-bit integer (NaN, infinite, too large) raises the error the
// original platform raised, instead of the undefined conversion.
inline int64_t RoundToInt64(double v) {
  double r = RoundHalfEven(v);
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    throw Exception("Invalid floating point operation");
  return static_cast<int64_t>(r);
}

}  // namespace corvanta
