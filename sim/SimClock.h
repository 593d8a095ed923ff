#pragma once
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

}  // namespace corvanta::sim
