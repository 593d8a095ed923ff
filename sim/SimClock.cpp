#include "SimClock.h"

namespace corvanta::sim {

TDateTimeParts SimClock::Now() const { return DecodeDateTime(LocalNow() + FOffset); }

bool SimClock::Set(const TDateTimeParts& parts) {
  TDateTime t = 0;
  if (!TryEncodeDateTime(parts, t)) return false;
  FOffset = t - LocalNow();
  return true;
}

}  // namespace corvanta::sim
