#pragma once
// The grid of the time axis: a nice minor step for the window, the major level above
// it, and where the first and last marks of the window lie.
#include <cstdint>
#include <string>
#include <vector>

#include "ChartTypes.h"

namespace corvanta {

// Units of a grid level; the numbers are those of the time-unit words.
enum TGridUnit : uint8_t {
  guNone = 0, guUsec = 1, guMsec = 2, guSec = 3, guMin = 4, guHour = 5, guDay = 6, guWeek = 7, guMonth = 8,
  guYear = 9, guDecade = 10
};

struct TTimeGridLevel {
  uint8_t Unit = guNone;
  int32_t Count = 0;  // minor marks in the window
  double Step = 0;    // seconds
  int32_t Multiplier = 0;
  bool Valid = false;
  bool UniformStep = false;  // false for month, year and decade (calendar marks)
  double DivWidth = 0;       // millimetres one step takes on the axis
  std::string UnitText;
  int32_t LabelDivisor = 1;
};

struct TTimeGrid {
  TTimeGridLevel Minor;
  TTimeGridLevel Major;
  TChartTime FirstMajor = 0;      // date-time at or before the window start
  double FirstMinorOffset = 0;    // seconds from FirstMajor to the first minor mark
  TChartTime LastMajor = 0;
  double LastMinorOffset = 0;
  int32_t LabelDecimals = -1;     // of the relative minor labels; -1 = not set yet
  uint16_t ExcludedUnits = 0;     // bit 1 << unit; weeks are always excluded too
};

// Length of a unit in seconds; a month is 28 days as a minor unit, 30 as a major one.
double GridUnitSeconds(uint8_t Unit, bool Major);
// Chooses unit, multiplier and step for X seconds per division.
void ChooseGridUnit(TTimeGridLevel& Level, double X, uint16_t Excluded);
// The nice step for X seconds per division (sets the level's unit, multiplier and step).
void NiceGridStep(TTimeGridLevel& Level, double X, uint16_t Excluded);
// The major level above Grid.Minor.
void ChooseMajorLevel(TTimeGrid& Grid);

// Relative marks count from Trig; absolute marks follow the calendar. False (and an
// empty grid) for an empty window. Raises with the routine's name in front.
bool CalcTimeGrid(TTimeGrid& Grid, TTimeGridKind Kind, TChartTime Trig, double MmPerDiv, double AxisMm,
                  TChartTime EndTime, TChartTime StartTime);
// Placement of the marks once the levels are chosen.
void PlaceRelative(TTimeGrid& Grid, TChartTime Trig, TChartTime Start, TChartTime End);
void PlaceAbsolute(TTimeGrid& Grid, TChartTime Start, TChartTime End);

// One tick of the absolute (calendar) grid. Minor marks count from their major (1, 2 ...).
struct TGridMark {
  TChartTime Time = 0;
  bool Major = false;
  int32_t Index = 0;
};
// The date-time Count calendar units of Unit after T (months keep the day; weeks snap
// to days 1, 8, 15, 22 and 29 of the month). False when it leaves the years 1..9999.
bool AddCalendarUnits(TChartTime T, uint8_t Unit, int32_t Count, TChartTime& Result);
// The ticks of the absolute grid from its first major up to End: each next major one
// uniform step or the next calendar unit later, the minors between two majors at
// uniform steps or whole calendar units. The walk ends when one major interval
// reaches MaxMinors minors, or after MaxMarks ticks.
std::vector<TGridMark> AbsoluteGridMarks(const TTimeGrid& Grid, TChartTime End, int MaxMinors = 4000,
                                         size_t MaxMarks = 100000);
// The label of a relative major tick, Seconds from the zero time, in the grid's unit:
// microseconds under a second are a plain count ("0us", "-150us"), not six padded digits.
std::string RelativeGridLabel(uint8_t Unit, long double Seconds);

}  // namespace corvanta
