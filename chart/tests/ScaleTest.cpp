// Time grid and value axis: the figures a user sees on the axes.
#include <gtest/gtest.h>

#include <cmath>

#include "ChartTestSupport.h"
#include "CommaLocale.h"
#include "DateTime.h"
#include "TimeGrid.h"
#include "VkBase.h"
#include "ValueAxis.h"

using namespace corvanta;
using namespace corvanta::testing_support;

namespace {

// Each row asks for a number of seconds per division and expects the round step and the unit it is
// shown in. No step in the table exceeds the request: 0.035 s gives 0.02 s, 59 s gives 30 s and 5
// h gives 4 h. A request that is already round, such as 0.0005 s, comes back unchanged.
TEST(TimeGrid, NiceStepTable) {
  struct Case {
    double secPerDiv;
    uint8_t unit;
    double step;
  } cases[] = {
      {0.035, guMsec, 0.02}, {59, guSec, 30}, {100, guMin, 60}, {5 * 3600.0, guHour, 4 * 3600.0},
      {0.0005, guUsec, 0.0005}, {86400, guDay, 86400}, {3e8 * 2, guDecade, 315360000},
  };
  for (const auto& c : cases) {
    TTimeGridLevel l;
    NiceGridStep(l, c.secPerDiv, 0);
    EXPECT_EQ(l.Unit, c.unit) << c.secPerDiv;
    // The tolerance is a fraction of the step, because steps run from 0.0005 to 315360000 and no
    // fixed tolerance would suit both ends.
    EXPECT_NEAR(l.Step, c.step, c.step * 1e-9) << c.secPerDiv;
    EXPECT_TRUE(l.Valid);
  }
  TTimeGridLevel l;
  NiceGridStep(l, 0.035, 0);
  EXPECT_EQ(l.UnitText, "ms");
}

TEST(TimeGrid, TenSecondsOn150mmGiveTwoSecondsAndMinuteMajor) {
  TTimeGrid g;
  // The last two times bound the window, the later one first; the first At(0) is the trigger. 150
  // mm at 30 mm per division makes 5 divisions, so 10 s come to 2 s each, which is already a round
  // step and leaves the division 30 mm wide.
  ASSERT_TRUE(CalcTimeGrid(g, tsRelative, At(0), 30, 150, At(10), At(0)));
  EXPECT_EQ(g.Minor.Unit, guSec);
  EXPECT_DOUBLE_EQ(g.Minor.Step, 2);
  EXPECT_EQ(g.Major.Unit, guMin);
  EXPECT_DOUBLE_EQ(g.Major.Step, 60);
  EXPECT_NEAR(g.Minor.DivWidth, 30, 1e-9);
  // Marks at 0, 2, ..., 10 counted from the trigger.
  EXPECT_EQ(g.Minor.Count, 6);
}

TEST(TimeGrid, DayStepSkipsWeeksForMonthMajor) {
  TTimeGrid g;
  g.Minor.Unit = guDay;
  g.Minor.Step = 86400;
  // The major level is chosen from the minor unit and step alone, so the test fills in just those.
  // The month's step of 2592000 s is a nominal 30 days; real months differ in length, hence
  // UniformStep is false.
  ChooseMajorLevel(g);
  EXPECT_EQ(g.Major.Unit, guMonth);
  EXPECT_DOUBLE_EQ(g.Major.Step, 2592000);
  EXPECT_FALSE(g.Major.UniformStep);
}

TEST(TimeGrid, AbsoluteFirstMajorOnTheWholeMinute) {
  TDateTimeParts p{2016, 5, 12, 10, 17, 23, 456};
  TDateTime start = 0;
  ASSERT_TRUE(TryEncodeDateTime(p, start));
  TTimeGrid g;
  g.Minor.Unit = guSec;
  g.Minor.Step = 5;
  g.Minor.Valid = true;
  ChooseMajorLevel(g);
  // The window opens at 10:17:23.456. The first major mark goes back to 10:17:00, and the first
  // minor one to 20 s after it, the last multiple of 5 s not past 23.456, so both stand at or
  // before the left edge.
  PlaceAbsolute(g, start, start + 30 / kDay);
  const TDateTimeParts f = DecodeDateTime(static_cast<double>(g.FirstMajor));
  EXPECT_EQ(f.Hour, 10);
  EXPECT_EQ(f.Minute, 17);
  EXPECT_EQ(f.Second, 0);
  EXPECT_EQ(f.MilliSecond, 0);
  EXPECT_DOUBLE_EQ(g.FirstMinorOffset, 20);
}

TEST(TimeGrid, EmptyWindowGivesNoGrid) {
  TTimeGrid g;
  EXPECT_FALSE(CalcTimeGrid(g, tsRelative, At(0), 30, 150, At(1), At(1)));
  EXPECT_EQ(g.Minor.Count, 0);
}

// A plot over 0..100 with a fixed range.
struct AxisFixture : ::testing::Test {
  TChartCore chart;
  TFakeChannel ch = Regular(3, 0, 1);
  // Both pointers stay null until Make runs, so a test that uses them calls Make first.
  TPlot* plot = nullptr;
  TSignal* sig = nullptr;
  // Builds one plot with one signal and one analog channel, and fixes the range so that the
  // channel's own samples do not decide it. The axis is not computed here: the test calls
  // ComputeAxis once the plot is set up.
  void Make(double lo, double hi, const char* units, double heightMm) {
    plot = chart.Plots().AddPlot();
    sig = plot->AddSignal();
    sig->SetUnits(units);
    TPointSet* ps = AddChannel(*sig, ch, pskAnalog);
    ps->SetRangeMinMax(lo, hi);
    plot->RealHeight = heightMm;
  }
};

TEST_F(AxisFixture, ZeroToHundredAt70mm) {
  Make(0, 100, "V", 70);
  ComputeAxis(*plot, 96);
  const TValueAxis& a = plot->Axis();
  // Lines fall at 20, 40, 60 and 80. The ends of the range get none, so there is no zero line
  // although the range starts at 0. The count is asserted first because Positions[3] is read
  // below.
  ASSERT_EQ(a.Count, 4);
  EXPECT_DOUBLE_EQ(a.Positions[0], 20);
  EXPECT_DOUBLE_EQ(a.Positions[3], 80);
  EXPECT_EQ(a.ZeroIndex, -1);
  EXPECT_TRUE(a.Valid);
  EXPECT_EQ(a.FormatValue(40), "40");
}

// The prefix follows the top of the range, and the label is the value scaled to it: 12600 V reads
// 12.600 kV, while in MA 12600 A is 0.0126, rounded to 0.013. A prefix already in the units counts
// too, so 50000 kV is treated as 50 MV. Percent takes no prefix.
TEST_F(AxisFixture, UnitPrefixTable) {
  struct Case {
    double hi;
    const char* units;
    const char* shown;
    const char* label;
  } cases[] = {
      {50000, "V", "kV", "12.600 kV"}, {20000000, "[A]", "MA", "0.013 MA"}, {100, "%", "%", "12600.000 %"},
      // Units as recorders write them: blanks around, or a prefix of their own.
      {50000, " A", "kA", "12.600 kA"}, {100, " A ", "A", "12600.000 A"}, {50000, "kV", "MV", "12.600 MV"},
      {50000, "[ kV ]", "MV", "12.600 MV"}, {50000, "mA", "A", "12.600 A"}};
  for (const auto& c : cases) {
    TChartCore fresh;
    TFakeChannel chan = Regular(3, 0, 1);
    TPlot* p = fresh.Plots().AddPlot();
    TSignal* s = p->AddSignal();
    s->SetUnits(c.units);
    AddChannel(*s, chan, pskAnalog)->SetRangeMinMax(0, c.hi);
    p->RealHeight = 70;
    ComputeAxis(*p, 96);
    EXPECT_EQ(p->Axis().UnitsText, c.shown);
    EXPECT_EQ(p->Axis().FormatLabel(12600), LocaleDecimals(c.label));  // shown to the user
  }
}

TEST_F(AxisFixture, SymmetricRangeHasZeroLine) {
  Make(-1, 1, "V", 20);
  ComputeAxis(*plot, 96);
  const TValueAxis& a = plot->Axis();
  // Asserted before indexing, since -1 stands for no zero line. Zero lies halfway between -1 and
  // 1, and positions are percentages of the range, hence 50.
  ASSERT_GE(a.ZeroIndex, 0);
  EXPECT_DOUBLE_EQ(a.Positions[a.ZeroIndex], 50);
  EXPECT_GE(a.Digits, 1);
}

TEST_F(AxisFixture, TallPlotStopsAtFiftyLines) {
  // At the spacing of the 70 mm case, one line per 14 mm, a plot of 100000 mm would want over 7000
  // lines.
  Make(0, 100, "V", 100000);
  ComputeAxis(*plot, 96);
  EXPECT_EQ(plot->Axis().Count, kMaxAxisLines);
}

TEST_F(AxisFixture, VanishingStepEndsTheGrid) {
  // A window so narrow, so far from zero, that adding the step does not move v.
  Make(1e17, 1e17 + 1e3, "V", 70);
  // Neighbouring doubles near 1e17 are 16 apart, so adding a step below 8 gives the same number
  // back. A loop waiting for v to pass the top of the window would then never end.
  plot->Offset = 50;
  plot->Size = 1e-14;
  ComputeAxis(*plot, 96);
  EXPECT_LE(plot->Axis().Count, kMaxAxisLines);
  EXPECT_TRUE(plot->Axis().Valid);
}

TEST(Scale, ParseAndMaxZoom) {
  // The scale is a ratio of whole numbers, so one decimal digit gives a denominator of 10. Point
  // and comma are both accepted.
  EXPECT_EQ(ParseScale("2.5"), MakeScale(25, 10));
  EXPECT_EQ(ParseScale("2,5"), MakeScale(25, 10));
  EXPECT_EQ(ParseScale("3"), MakeScale(3, 1));
  EXPECT_THROW(ParseScale("x"), std::exception);
  TChartCore chart;
  TPlot* p = chart.Plots().AddPlot();
  // A zoom of 1000 leaves a span of 100 / 1000 = 0.1. Zero cannot be divided by and gives the
  // fixed span 1e-6.
  SetMaxZoom(*p, 0);
  EXPECT_DOUBLE_EQ(p->MinSpan, 1e-6);
  SetMaxZoom(*p, 1000);
  EXPECT_DOUBLE_EQ(p->MinSpan, 0.1);
}

}  // namespace

#include "MarkerTime.h"

namespace {

// Values are in milliseconds and rounded to whole microseconds, which appear after the comma only
// when they are not zero. Once a larger unit is shown, the smaller ones stay even at zero: 3600000
// reads "1: 0: 0s 000ms".
TEST(MarkerTime, Table) {
  struct Case {
    long double ms;
    const char* text;
  } cases[] = {
      {1234.5678L, "1s 234,568ms"},
      {61000, "1: 1s 000ms"},
      {0, "000ms"},
      {-12.0005L, "-012ms"},          // 0.5 us rounds to even: 0
      {-12.0016L, "-012,002ms"},
      {19.806L, "019,806ms"},         // the milliseconds always in three digits
      {1019.806L, "1s 019,806ms"},    // three digits behind the seconds
      {999.9996L, "1s 000ms"},         // the microseconds carry into the milliseconds
      {90061001, "1d 1: 1: 1s 001ms"},
      {3600000, "1: 0: 0s 000ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(corvanta::FormatMarkerTime(c.ms), c.text) << static_cast<double>(c.ms);
  // Not a number gives an empty text.
  EXPECT_EQ(corvanta::FormatMarkerTime(NAN), "");
}

}  // namespace

namespace corvanta {
namespace {

// Relative major labels in microseconds are plain counts, not six padded digits.
TEST(TimeGrid, RelativeMicrosecondLabelsArePlainCounts) {
  // One microsecond in the common duration text starts with six padded digits; cutting them off
  // leaves the unit's word as it is really written, so the test does not spell it out.
  const std::string us = DurationToStr(TTimeUnit(guUsec), false, 1e-6L).substr(6);  // the unit's word
  ASSERT_FALSE(us.empty());
  const struct {
    long double Seconds;
    std::string Text;
  } cases[] = {{0, "0" + us}, {20e-6L, "20" + us}, {-150e-6L, "-150" + us}, {-0.000001L, "-1" + us},
               {0.123456L, "123456" + us}};
  for (const auto& c : cases) EXPECT_EQ(RelativeGridLabel(guUsec, c.Seconds), c.Text) << double(c.Seconds);
  // Other units keep the common duration text.
  EXPECT_EQ(RelativeGridLabel(guMsec, 0.02L), DurationToStr(TTimeUnit(guMsec), false, 0.02L));
  EXPECT_EQ(RelativeGridLabel(guSec, -2), DurationToStr(TTimeUnit(guSec), false, -2));
}

}  // namespace
}  // namespace corvanta
