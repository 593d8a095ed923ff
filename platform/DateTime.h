#pragma once
#include <cstdint>

namespace corvanta {

// TDateTime: days since 30 December 1899; the fraction is the time of day. For days
// before that date the fraction still counts forward from midnight (-1.25 is
// 29 December 1899 06:00), as the original's date type does.
using TDateTime = double;

struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// False (result untouched) unless year 1..9999, a real day of that month, hour < 24,
// minute < 60, second < 60, ms < 1000.
bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& result);

// Parts of dt rounded to the nearest millisecond (halves to even), so that
// 23:59:59.9996 gives the next day 00:00:00.000.
TDateTimeParts DecodeDateTime(TDateTime dt);

// The local wall-clock time now, to the millisecond (a leap second counts as 59).
TDateTime LocalNow();

// Days since 30 December 1899 of a valid civil date (no checks).
int64_t DaysFromCivil(int year, int month, int day);

}  // namespace corvanta
