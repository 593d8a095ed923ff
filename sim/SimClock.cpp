#include "SimClock.h"

namespace corvanta::sim {

TDateTimeParts SimClock::Now() const { return DecodeDateTime(LocalNow() + FOffset); }

bool SimClock::Set(const TDateTimeParts& parts) {
  TDateTime t = 0;
  if (!TryEncodeDateTime(parts, t)) return false;
  FOffset = t - LocalNow();
  return true;
}

std::vector<TDateTimeParts> PastMoments(TDateTime now, size_t count, double stepSeconds) {
  constexpr double kMsPerDay = 86400000;
  const double stepMs = stepSeconds * 1000;
  // Off the even pace by less than half a step: still in order, never on the minute.
  const size_t spread = stepMs >= 2 ? size_t(stepMs / 2) : 1;
  std::vector<TDateTimeParts> moments;
  for (size_t i = 0; i < count; ++i) {
    const double offsetMs = double((i * 7919 + 4271) % spread);
    moments.push_back(DecodeDateTime(now + (offsetMs - double(count - i) * stepMs) / kMsPerDay));
  }
  return moments;
}

}  // namespace corvanta::sim
