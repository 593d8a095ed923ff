#pragma once
#include <cstddef>
#include <vector>

#include "DateTime.h"

namespace corvanta::sim {

// A device's real-time clock: it runs with the computer's local time from whatever the
// device was last set to (at first the local time itself).
class SimClock {
public:
  TDateTimeParts Now() const;
  // False (the clock as it was) when the parts are no valid date and time.
  bool Set(const TDateTimeParts& parts);

private:
  TDateTime FOffset = 0;  // device time minus local time, in days
};

// Moments before now, oldest first, about step seconds apart, each at a second and
// millisecond of its own: the history a device that ran for a while holds.
std::vector<TDateTimeParts> PastMoments(TDateTime now, size_t count, double stepSeconds);

}  // namespace corvanta::sim
