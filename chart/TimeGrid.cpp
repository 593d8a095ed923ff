/*
 * Works out the grid of a time axis: a minor step of round length, a major level above it, and
 * where the first and last marks fall between the axis's start and end. CalcTimeGrid runs the
 * stages in a fixed order, since the major level is derived from the minor one and the placing
 * needs both steps. AbsoluteGridMarks later turns a placed grid into single marks, walking the
 * calendar where units differ in length. Times are in days while steps and offsets are in seconds;
 * Sec and ToSec convert between them.
 */
#include "TimeGrid.h"

#include <array>
#include <cctype>
#include <cmath>

#include "DateTime.h"
#include "Exception.h"
#include "GrphUtils.h"
#include "VkBase.h"

namespace corvanta {

namespace {

// Both choosers add this bit to the excluded units, so neither makes weeks a level.
constexpr uint16_t kWeekBit = 1u << guWeek;

bool Excluded(uint16_t set, uint8_t unit) { return (set & (1u << unit)) != 0; }

// Decades share the years' word, and a unit without a case of its own gets the microsecond word.
std::string UnitText(uint8_t unit) {
  const auto words = VkbLocals();
  TLocalWord w = TLocalWord::second_short;
  switch (unit) {
    case guDecade:
    case guYear: w = TLocalWord::years_short; break;
    case guMonth: w = TLocalWord::months_short; break;
    case guWeek: w = TLocalWord::weeks_short; break;
    case guDay: w = TLocalWord::day_short; break;
    case guHour: w = TLocalWord::hour_short; break;
    case guMin: w = TLocalWord::minute_short; break;
    case guSec: w = TLocalWord::second_short; break;
    case guMsec: w = TLocalWord::msec_short; break;
    default: w = TLocalWord::usec_short; break;
  }
  std::string text = (*words)[w];
  if (text.size() > 30) text.resize(30);
  return text;
}

// Step takes a month as 28 days, so three months give 3 * 2419200 = 7257600 s. For units of
// unequal length that is only an estimate; steps along the calendar count with Multiplier instead.
void SetLevel(TTimeGridLevel& l, uint8_t unit, int64_t mult, bool uniform) {
  l.Unit = unit;
  l.Multiplier = static_cast<int32_t>(mult);
  l.Step = static_cast<double>(mult) * GridUnitSeconds(unit, false);
  l.UniformStep = uniform;
  l.UnitText = UnitText(unit);
  l.LabelDivisor = 1;
  l.Valid = true;
}

TChartTime Sec(long double s) { return s / kSecPerDay; }
// Seconds of a date-time difference, to the nanosecond: the date-times of today carry
// some 1e-10 s of noise, and a mark must not slip a step for it.
long double ToSec(TChartTime d) { return std::round(d * kSecPerDay * 1e9L) / 1e9L; }

}  // namespace

// A month has 28 days as a minor step and 30 as a major one; a year has 365 days and a decade
// 3650, leap days ignored. An unknown unit gives 0, so a step made from it must not be divided by.
double GridUnitSeconds(uint8_t Unit, bool Major) {
  switch (Unit) {
    case guUsec: return 0.000001;
    case guMsec: return 0.001;
    case guSec: return 1;
    case guMin: return 60;
    case guHour: return 3600;
    case guDay: return 86400;
    case guWeek: return 604800;
    case guMonth: return Major ? 2592000 : 2419200;
    case guYear: return 31536000;
    case guDecade: return 315360000;
    default: return 0;
  }
}

// Takes the largest permitted unit that fits into X seconds, then a round multiple of it. An
// excluded unit falls through to the next smaller one: 90000 s with days excluded is counted in
// hours. Seconds and below are not checked against Excl, so a level is set in every case. The
// microsecond limit lies just under 0.001, so that a millisecond blurred by rounding still counts
// as one.
void ChooseGridUnit(TTimeGridLevel& Level, double X, uint16_t Excl) {
  static constexpr std::array<int, 3> decade{1, 2, 5};
  static constexpr std::array<int, 5> months{1, 2, 3, 4, 6};
  static constexpr std::array<int, 5> days{1, 2, 3, 5, 7};
  static constexpr std::array<int, 6> hours{1, 2, 3, 4, 6, 8};
  static constexpr std::array<int, 6> minutes{1, 2, 5, 10, 15, 30};
  Excl |= kWeekBit;
  if (X >= 315360000 && !Excluded(Excl, guDecade))
    SetLevel(Level, guDecade, DecadeStepNotAbove(decade, X / 315360000), false);
  else if (X >= 31536000 && !Excluded(Excl, guYear))
    SetLevel(Level, guYear, DecadeStepNotAbove(decade, X / 31536000), false);
  else if (X >= 2419200 && !Excluded(Excl, guMonth))
    SetLevel(Level, guMonth, LargestStepNotAbove(months, X / 2419200), false);
  else if (X >= 86400 && !Excluded(Excl, guDay))
    SetLevel(Level, guDay, LargestStepNotAbove(days, X / 86400), true);
  else if (X >= 3600 && !Excluded(Excl, guHour))
    SetLevel(Level, guHour, LargestStepNotAbove(hours, X / 3600), true);
  else if (X >= 60 && !Excluded(Excl, guMin))
    SetLevel(Level, guMin, LargestStepNotAbove(minutes, X / 60), true);
  else if (X >= 1)
    SetLevel(Level, guSec, LargestStepNotAbove(minutes, X), true);
  else if (X < 0.0009999)
    SetLevel(Level, guUsec, DecadeStepNotAbove(decade, X * 1000000), true);
  else
    SetLevel(Level, guMsec, DecadeStepNotAbove(decade, X * 1000), true);
}

// Chooses twice: the first pass gives a unit and a step, the ratio of X to that step gives a round
// factor, and the second pass sets the level from their product. For 1500 s the first step is 15
// min, the ratio 1.67 and the factor 1, so 900 s is chosen again. X must be above zero for the
// logarithm below.
void NiceGridStep(TTimeGridLevel& Level, double X, uint16_t Excl) {
  ChooseGridUnit(Level, X, Excl);
  const double r = X / Level.Step;
  double f = 1;
  switch (Level.Unit) {
    case guSec:
    case guMin: {
      static constexpr std::array<int, 6> l{1, 2, 5, 10, 15, 30};
      f = static_cast<double>(LargestStepNotAbove(l, r));
      break;
    }
    case guHour: {
      static constexpr std::array<int, 4> l{1, 2, 6, 12};
      f = static_cast<double>(LargestStepNotAbove(l, r));
      break;
    }
    case guDay: {
      static constexpr std::array<int, 2> l{1, 7};
      f = static_cast<double>(LargestStepNotAbove(l, r));
      break;
    }
    default: {
      const double lg = std::log10(r);
      // A ratio of exactly 1 has logarithm 0 and goes one power down: k = -1, base = 0.1, t = 10,
      // and the factor comes out as 0.1 * 10 = 1.
      const double k = lg > 0 ? std::trunc(lg) : std::trunc(lg) - 1;
      const double base = std::pow(10.0, k);
      const double t = std::trunc(r / base);
      // Ratios are also rounded up: 3.5 gives 5 and 6.5 gives 10, so the product can exceed X.
      f = t >= 5 ? base * 10 : t >= 3 ? base * 5 : t == 2 ? base * 2 : base;
    }
  }
  // The product may call for another unit, so unit, multiplier and caption are chosen anew
  // together with the step.
  ChooseGridUnit(Level, f * Level.Step, Excl);
}

// The major level is the next larger unit not excluded, so the units' numbers must rise with their
// length: 15 min steps get hours. Above decades there is no unit, so ten minor steps serve. When
// nothing is left to choose, the level stays as freshly made.
void ChooseMajorLevel(TTimeGrid& Grid) {
  TTimeGridLevel& major = Grid.Major;
  const TTimeGridLevel& minor = Grid.Minor;
  major = TTimeGridLevel{};
  if (minor.Unit == guDecade) {
    if (Excluded(Grid.ExcludedUnits, guDecade)) return;
    major.Unit = guDecade;
    major.Step = 10 * minor.Step;
    major.UniformStep = minor.UniformStep;
    major.Valid = true;
    return;
  }
  const uint16_t excl = Grid.ExcludedUnits | kWeekBit;
  for (uint8_t u = minor.Unit + 1; u <= guDecade; ++u) {
    if (Excluded(excl, u)) continue;
    major.Unit = u;
    major.Step = GridUnitSeconds(u, true);
    major.UniformStep = u <= guWeek;
    major.Valid = true;
    return;
  }
}

// Marks lie at whole major intervals from Trig. With an interval of 1 s, a minor step of 0.2 s and
// Start 0.3 s before Trig, the first major falls at -1 s, and the offset 0.6 is raised to 0.8, so
// the first minor is at -0.2 s, the first one not before Start.
void PlaceRelative(TTimeGrid& Grid, TChartTime Trig, TChartTime Start, TChartTime End) {
  // No calendar is used here: a major month is a flat 30 days. Without a major level, ten minor
  // steps form the interval.
  const long double D = Grid.Major.Valid ? Grid.Major.Step : Grid.Minor.Step * 10;
  const long double S = Grid.Minor.Step;
  const long double c = ToSec(Start - Trig);
  Grid.FirstMajor = Trig + std::trunc(c / D) * Sec(D);
  // Truncation goes towards zero, so before Trig the major lands after Start. It moves back one
  // interval only if at least one minor step fits into the gap, compared in whole milliseconds.
  if (std::round(ToSec(Grid.FirstMajor - Start) * 1000) >= std::round(S * 1000)) Grid.FirstMajor -= Sec(D);
  Grid.FirstMinorOffset = 0;
  if (Start > Grid.FirstMajor) {
    long double off = std::trunc(ToSec(Start - Grid.FirstMajor) / S) * S;
    if (Grid.FirstMajor + Sec(off) < Start) off += S;
    Grid.FirstMinorOffset = static_cast<double>(off);
  }
  const long double e = ToSec(End - Trig);
  const long double nd = std::trunc(e / D);
  Grid.LastMajor = Trig + nd * Sec(D);
  Grid.LastMinorOffset = static_cast<double>(std::trunc((e - nd * D) / S) * S);
  // Both end marks are counted, hence the extra S: from -0.2 s to 2.4 s in steps of 0.2 s there
  // are (0.2 + 2.6) / 0.2 = 14 marks.
  const TChartTime firstMinor = Grid.FirstMajor + Sec(Grid.FirstMinorOffset);
  const TChartTime lastMinor = Grid.LastMajor + Sec(Grid.LastMinorOffset);
  if (firstMinor >= Start || lastMinor <= End)
    Grid.Minor.Count = static_cast<int32_t>(std::llround((S + ToSec(lastMinor - firstMinor)) / S));
  else
    Grid.Minor.Count = 0;
}

// Cuts Start down to the beginning of its major unit. With hours over 15 min steps, a Start of
// 10:17:42 gives the major 10:00 and the offset trunc(1062 / 900) * 900 = 900 s. The first minor,
// 10:15, thus lies before Start, where PlaceRelative would take the next one.
void PlaceAbsolute(TTimeGrid& Grid, TChartTime Start, TChartTime End) {
  const long double S = Grid.Minor.Step;
  const long double D = Grid.Major.Valid ? Grid.Major.Step : S;
  const uint8_t unit = Grid.Major.Valid ? Grid.Major.Unit : Grid.Minor.Unit;
  TDateTimeParts p = DecodeDateTime(static_cast<double>(Start));
  switch (unit) {
    case guUsec:
    case guMsec: break;
    case guDecade: p.Year -= p.Year % 10; break;
    // From here each case clears its own field and falls into the next smaller one, so the order
    // of the cases matters.
    case guYear: p.Month = 1; [[fallthrough]];
    case guMonth: p.Day = 1; [[fallthrough]];
    case guDay: p.Hour = 0; [[fallthrough]];
    case guHour: p.Minute = 0; [[fallthrough]];
    case guMin: p.Second = 0; [[fallthrough]];
    case guSec: p.MilliSecond = 0; break;
    case guWeek:
      // Weeks are counted from the 1st of the month, not from a weekday: day 17 gives (16 / 7) * 7
      // + 1 = 15.
      p.Day = ((p.Day - 1) / 7) * 7 + 1;
      p.Hour = p.Minute = p.Second = p.MilliSecond = 0;
      break;
  }
  TDateTime first = 0;
  // The start of a decade can leave the calendar: year 7 becomes 0. CalcTimeGrid puts its prefix
  // before this text.
  if (p.Year < 1 || !TryEncodeDateTime(p, first)) throw Exception("date out of range");
  Grid.FirstMajor = unit <= guMsec ? TChartTime(TrimUsec(Start)) : TChartTime(first);
  if (std::round(ToSec(Grid.FirstMajor - Start) * 1000) >= std::round(S * 1000)) Grid.FirstMajor -= Sec(D);
  Grid.FirstMinorOffset = 0;
  if (Start > Grid.FirstMajor)
    Grid.FirstMinorOffset = static_cast<double>(std::trunc(ToSec(Start - Grid.FirstMajor) / S) * S);
  // Major months and years have a flat length here, so the last major is an estimate for them.
  // AbsoluteGridMarks does not read it and walks from FirstMajor.
  const long double e = ToSec(End - Grid.FirstMajor);
  const long double nd = std::trunc(e / D);
  Grid.LastMajor = Grid.FirstMajor + nd * Sec(D);
  Grid.LastMinorOffset = static_cast<double>(std::trunc((e - nd * D) / S) * S);
  const TChartTime firstMinor = Grid.FirstMajor + Sec(Grid.FirstMinorOffset);
  const TChartTime lastMinor = Grid.LastMajor + Sec(Grid.LastMinorOffset);
  // Counts the steps between the two marks, not the marks as PlaceRelative does: 10:15 to 11:30 by
  // 15 min gives 5.
  Grid.Minor.Count = static_cast<int32_t>(std::trunc(ToSec(lastMinor - firstMinor) / S));
}

// Moves T by Count units and keeps its time of day. Returns false, with Result untouched, when a
// date cannot be decoded or encoded. Weeks only go forward: a Count of zero or less gives T back.
// Units without a case add their fixed length.
bool AddCalendarUnits(TChartTime T, uint8_t Unit, int32_t Count, TChartTime& Result) {
  TDateTimeParts p = DecodeDateTime(static_cast<double>(T));
  if (p.Year == 0) return false;
  const long double timeOfDay = T - std::floor(T);
  int64_t months = 0;
  switch (Unit) {
    case guWeek: {
      // Five marks a month: days 1, 8, 15, 22 and 29, then the 1st of the next month.
      for (int32_t i = 0; i < Count; ++i) {
        const int next = ((p.Day - 1) / 7 + 1) * 7 + 1;
        TDateTime probe = 0;
        // The probe fails for 29 February of a common year, so day 22 is then followed by 1 March.
        // Day 29 gives 36 and rolls over as well.
        if (next <= 29 && TryEncodeDateTime({p.Year, p.Month, next, 0, 0, 0, 0}, probe)) {
          p.Day = next;
        } else {
          p.Day = 1;
          if (++p.Month > 12) p.Month = 1, ++p.Year;
        }
      }
      TDateTime d = 0;
      if (!TryEncodeDateTime({p.Year, p.Month, p.Day, 0, 0, 0, 0}, d)) return false;
      Result = d + timeOfDay;
      return true;
    }
    case guMonth: months = Count; break;
    case guYear: months = int64_t(Count) * 12; break;
    case guDecade: months = int64_t(Count) * 120; break;
    default: Result = T + Count * Sec(GridUnitSeconds(Unit, true)); return true;
  }
  // Months are counted from year 0 so that years carry over: November 2023 plus 3 is 2023 * 12 +
  // 10 + 3 = 24289, which is year 2024, month 2.
  const int64_t m = int64_t(p.Year) * 12 + (p.Month - 1) + months;
  const int year = static_cast<int>(m / 12), month = static_cast<int>(m % 12) + 1;
  if (year < 1 || year > 9999) return false;
  TDateTime d = 0;
  // A day the month lacks (31 in April) takes the month's last day.
  int day = p.Day;
  while (day > 28 && !TryEncodeDateTime({year, month, day, 0, 0, 0, 0}, d)) --day;
  // For days up to 28 the loop above never ran, so d is first filled here.
  if (!TryEncodeDateTime({year, month, day, 0, 0, 0, 0}, d)) return false;
  Result = d + timeOfDay;
  return true;
}

// Lists marks in rising time, each major followed by its minors numbered from 1, up to but not
// including End. It begins at FirstMajor, so marks before the axis's start can be among them.
std::vector<TGridMark> AbsoluteGridMarks(const TTimeGrid& Grid, TChartTime End, int MaxMinors, size_t MaxMarks) {
  std::vector<TGridMark> marks;
  const TTimeGridLevel& minor = Grid.Minor;
  const TTimeGridLevel& major = Grid.Major;
  // A grid that CalcTimeGrid cleared has step 0 and gives no marks.
  if (!minor.Valid || !(minor.Step > 0) || Grid.FirstMajor <= 0) return marks;
  auto nextMajor = [&](TChartTime t, TChartTime& next) {
    // Without a major level every minor mark stands as a major.
    if (!major.Valid) {
      if (minor.UniformStep) return next = t + Sec(minor.Step), true;
      return AddCalendarUnits(t, minor.Unit, std::max(1, minor.Multiplier), next);
    }
    if (major.UniformStep) {
      next = t + Sec(major.Step);
      return true;
    }
    return AddCalendarUnits(t, major.Unit, 1, next);
  };
  // Each minor is reckoned from its major, not from the minor before, so neither rounding nor a
  // shortened month end adds up.
  auto minorAt = [&](TChartTime m, int i, TChartTime& t) {
    if (minor.UniformStep) {
      t = m + i * Sec(minor.Step);
      return true;
    }
    return AddCalendarUnits(m, minor.Unit, i * std::max(1, minor.Multiplier), t);
  };
  TChartTime m = Grid.FirstMajor;
  while (m < End && marks.size() < MaxMarks) {
    marks.push_back({m, true, 0});
    TChartTime next = 0;
    // A next major that does not lie later, as when a tiny step is lost in rounding, ends the walk
    // instead of repeating it for ever.
    const bool hasNext = nextMajor(m, next) && next > m;
    int i = 1;
    for (; i < MaxMinors && marks.size() < MaxMarks; ++i) {
      TChartTime t = 0;
      // A minor that reaches the next major is dropped, since the major is listed itself. Without
      // a major level the first minor already does so, leaving only majors.
      if (!minorAt(m, i, t) || t >= End || (hasNext && t >= next) || !(t > m)) break;
      marks.push_back({t, false, i});
    }
    if (i >= MaxMinors || !hasNext) break;  // an interval of too many minors ends the grid
    m = next;
  }
  return marks;
}

// For an empty or reversed span, or no division width, it clears steps, count and positions and
// returns false; units and Valid flags keep their old values. Other failures are thrown as
// Exception.
bool CalcTimeGrid(TTimeGrid& Grid, TTimeGridKind Kind, TChartTime Trig, double MmPerDiv, double AxisMm,
                  TChartTime EndTime, TChartTime StartTime) {
  const char* prefix = "CalcTimeGrid: ";
  try {
    Grid.Minor.DivWidth = MmPerDiv;
    if (!(EndTime - StartTime > 0) || !(MmPerDiv > 0)) {
      Grid.Minor.Count = 0;
      Grid.Minor.Step = Grid.Major.Step = 0;
      Grid.FirstMajor = Grid.LastMajor = 0;
      Grid.FirstMinorOffset = Grid.LastMinorOffset = 0;
      return false;
    }
    const double seconds = static_cast<double>(ToSec(EndTime - StartTime));
    // At least one division, so an axis much shorter than MmPerDiv does not divide by zero.
    const double divisions = std::max<double>(std::llround(AxisMm / MmPerDiv), 1);
    NiceGridStep(Grid.Minor, seconds / divisions, Grid.ExcludedUnits);
    ChooseMajorLevel(Grid);
    if (Kind == tsRelative) {
      PlaceRelative(Grid, Trig, StartTime, EndTime);
    } else {
      prefix = "CalcTimeGridAbsolute: ";
      PlaceAbsolute(Grid, StartTime, EndTime);
    }
    // The rounded step changes the width asked for: 200 mm for 10000 s at 20 mm asks for 1000 s a
    // division, and a step of 900 s makes it 18 mm.
    Grid.Minor.DivWidth = AxisMm / seconds * Grid.Minor.Step;
    return true;
  } catch (const std::exception& e) {
    throw Exception(std::string(prefix) + e.what());
  }
}

// Microsecond texts below one second lose their leading zeros but keep the sign and at least one
// digit: -000250 becomes -250, and 000 becomes 0.
std::string RelativeGridLabel(uint8_t Unit, long double Seconds) {
  std::string text = DurationToStr(static_cast<TTimeUnit>(Unit), false, Seconds);
  if (Unit != guUsec || std::fabs(Seconds) >= 1) return text;
  const size_t digits = text.find_first_not_of('-');
  size_t end = digits;
  while (end + 1 < text.size() && text[end] == '0' && std::isdigit(static_cast<unsigned char>(text[end + 1]))) ++end;
  return text.erase(digits, end - digits);
}

}  // namespace corvanta
