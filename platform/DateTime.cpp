/*
 * Converts between calendar parts and a TDateTime, whose whole part counts days and whose fraction
 * is the time of day. Encoding checks the parts before it computes the day number, and decoding
 * reverses the same arithmetic on whole milliseconds. Before the epoch the date is negative while
 * the time still runs forward, so both directions treat the sign apart from the fraction.
 */
#include "DateTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "Round.h"

namespace corvanta {
namespace {

constexpr int64_t kMsPerDay = 86400000;
// 30 December 1899 counted from 1 January 1970.
constexpr int64_t kEpochShift = -25569;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12, as it indexes the table; TryEncodeDateTime tests the month first.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

}  // namespace

// Counts years from March, so that a leap day is the last day of its year. 1 January 1970 becomes
// year 1969, day 306, and gives 25569.
int64_t DaysFromCivil(int year, int month, int day) {
  // Days from 1970-01-01 (proleptic Gregorian), shifted to the 1899 epoch.
  int64_t y = year - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too, which keeps yoe within 0..399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 - kEpochShift;
}

bool TryEncodeDateTime(const TDateTimeParts& p, TDateTime& result) {
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 ||
      p.Day > DaysInMonth(p.Year, p.Month))
    return false;
  if (p.Hour < 0 || p.Hour >= 24 || p.Minute < 0 || p.Minute >= 60 || p.Second < 0 || p.Second >= 60 ||
      p.MilliSecond < 0 || p.MilliSecond >= 1000)
    return false;
  double date = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day));
  double time = (p.Hour * 3600000.0 + p.Minute * 60000.0 + p.Second * 1000.0 + p.MilliSecond) / kMsPerDay;
  // For negative dates the time is subtracted: day -1 at 06:00 is -1.25.
  result = date >= 0 ? date + time : date - time;
  return true;
}

TDateTimeParts DecodeDateTime(TDateTime dt) {
  // Rounded before it is split, so a carry reaches the seconds, the hours and the date alike.
  int64_t total = RoundToInt64(dt * kMsPerDay);
  int64_t days = total / kMsPerDay;  // towards zero
  // The magnitude gives the time: -1.25 is -108000000 ms, hence day -1 and 21600000 ms, 06:00.
  int64_t ms = std::llabs(total) % kMsPerDay;
  TDateTimeParts p;
  // Civil date from days (inverse of DaysFromCivil).
  int64_t z = days + kEpochShift + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  p.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March as 0, so 10 and 11 are January and February of the next year.
  p.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  p.Year = static_cast<int>(yoe + era * 400 + (p.Month <= 2 ? 1 : 0));
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);
  return p;
}

TDateTime LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm lt{};
  localtime_r(&t, &lt);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // A second of 60 would be refused by TryEncodeDateTime and leave the result at 0.
  TDateTimeParts parts{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, std::min(lt.tm_sec, 59),
                       static_cast<int>(ms)};
  TDateTime result = 0;
  TryEncodeDateTime(parts, result);
  return result;
}

}  // namespace corvanta
