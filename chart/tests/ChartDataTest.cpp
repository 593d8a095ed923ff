/*
 * Exercises a chart's data side: finding samples by time, reading and interpolating values,
 * working out time bounds and value ranges, and moving or deleting plots, signals and point sets.
 * The fixture gives each test a chart with one plot and one signal. Most tests then build a
 * TFakeChannel, bind it with AddChannel and query the point set, signal or plot that results. The
 * chart pulls times and values from the fake source, whose counters let the tests also check how
 * often it was asked. Times are kept in units where seconds are divided by kDay.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChartCore.h"
#include "Comtrade.h"
#include "ChartTestSupport.h"
#include "Exception.h"

using namespace corvanta;
using namespace corvanta::testing_support;

namespace {

// One plot with one signal, the chart's source attached.
class ChartData : public testing::Test {
protected:
  void SetUp() override {
    Source.Attach(Chart);
    Plot = Chart.Plots().AddPlot();
    Signal = Plot->AddSignal();
  }
  // Runs after the test body, so an index outside the channel fails the test even when the answer
  // the chart gave was right.
  void TearDown() override { EXPECT_EQ(Source.OutsideCalls, 0) << "the chart asked for a sample that does not exist"; }

  TChartCore Chart;
  TFakeSource Source;
  // The chart owns both objects; tests that move, remove or delete plots and signals must keep
  // track of which pointers still hold.
  TPlot* Plot = nullptr;
  TSignal* Signal = nullptr;
};

// With 1001 samples 1 ms apart the index comes from dividing the elapsed time by the step and
// dropping the fraction: 0.5007 s gives 500.7 and so 500. Times outside 0..1 s are refused.
TEST_F(ChartData, LocateEquidistantTruncatesAndReadsTwoTimes) {
  TFakeChannel ch = Regular(1001, 0, 0.001);
  TPointSet* ps = AddChannel(*Signal, ch, pskAnalog);
  struct Case {
    double seconds;
    bool found;
    int index;
  } cases[] = {{0.5007, true, 500}, {0.0, true, 0}, {1.0, true, 1000}, {0.9999, true, 999}, {-0.001, false, -1},
               {1.001, false, -1}};
  for (const Case& c : cases) {
    Source.ResetCounts();
    // The index starts at 7 so that a miss has to write -1 rather than leave the caller's old
    // position in place.
    TPointPos pos{ps, 7};
    EXPECT_EQ(ps->Locate(pos, At(c.seconds)), c.found) << c.seconds;
    EXPECT_EQ(pos.Index, c.index) << c.seconds;
    // Halving a list of 1001 samples would take about ten reads. A limit of two holds Locate to
    // the division plus a check of neighbouring times, which matters when a long recording is
    // drawn.
    EXPECT_LE(Source.TimeCalls, 2) << c.seconds;
    EXPECT_EQ(Source.ValCalls, 0);
  }
}

TEST_F(ChartData, LocateStaysInsideWhenTheSourceTimesCarryASkew) {
  // The bounds say 0..1 s while the source's times run 0.3 ms later: the division lands
  // past the last sample for the last times.
  TFakeChannel ch = Regular(1001, 0, 0.001);
  TPointSet* ps = AddChannel(*Signal, ch, pskAnalog);
  // Changed after AddChannel, so the bounds keep the old times and only the source answers with
  // the later ones.
  for (auto& t : ch.Times) t += 0.0003L / kDay;
  // 1.0003 s lies past the declared end, yet it is the real time of the last sample and must still
  // be found.
  for (double s : {0.0003, 0.5, 1.0, 1.0003}) {
    TPointPos pos;
    ASSERT_TRUE(ps->Locate(pos, At(s))) << s;
    EXPECT_GE(pos.Index, 0);
    EXPECT_LE(pos.Index, 1000);
    TPointValue v;
    EXPECT_TRUE(ps->GetValueAtTime(v, At(s)));
  }
  double v;
  long double t;
  // The last valid index is 1000. Both 1001 and -1 have to be turned down before the source is
  // called, which the count of outside calls confirms.
  EXPECT_FALSE(ps->GetValue(1001, v));
  EXPECT_FALSE(ps->GetTime(1001, t));
  EXPECT_FALSE(ps->GetValue(-1, v));
  EXPECT_EQ(Source.OutsideCalls, 0);
}

// Two samples share the time 3, which separates the searches: Locate and FindCeil stop at the
// first of them, index 2, while FindFloor takes the last, index 3. At the final time 6, Locate
// gives 3, the start of the last interval, and FindFloor gives 4.
TEST_F(ChartData, LocateFindFloorAndCeilOnUnevenTimes) {
  TFakeChannel ch;
  ch.Times = {At(0), At(1), At(3), At(3), At(6)};
  ch.Values = {0, 1, 2, 3, 4};
  TPointSet* ps = AddChannel(*Signal, ch, pskAnalog, false);
  struct Case {
    double t;
    int locate, floor, ceil, atOrAfter;
  } cases[] = {
      {2, 1, 1, 2, 2}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {3, 2, 3, 2, 2}, {5.9, 3, 3, 4, 4}, {6, 3, 4, 4, 4},
  };
  for (const Case& c : cases) {
    TPointPos pos;
    ASSERT_TRUE(ps->Locate(pos, At(c.t))) << c.t;
    EXPECT_EQ(pos.Index, c.locate) << c.t;
    ASSERT_TRUE(ps->FindFloor(pos, At(c.t))) << c.t;
    EXPECT_EQ(pos.Index, c.floor) << c.t;
    ASSERT_TRUE(ps->FindCeil(pos, At(c.t))) << c.t;
    EXPECT_EQ(pos.Index, c.ceil) << c.t;
    EXPECT_EQ(ps->IndexAtOrAfter(At(c.t)), c.atOrAfter) << c.t;
  }
  TPointPos pos;
  EXPECT_FALSE(ps->FindFloor(pos, At(6.5)));
  // Past the last sample the two searches part: FindFloor fails instead of falling back to the
  // last sample, while IndexAtOrAfter is clamped to it.
  EXPECT_EQ(ps->IndexAtOrAfter(At(6.5)), 4);
}

// At 0.005 s, halfway between the samples 10 and 20, the default mode gives 10 + 0.5 * 10 = 15.
// Stairs hold 10 but still report the fractional index 0.5, whereas a binary signal reports the
// whole index 0 and the state 1, since 10 is not zero.
TEST_F(ChartData, ValueAtTimeInterpolatesHoldsAndStops) {
  TFakeChannel ch = Regular(4, 0, 0.01, [](int i) { return 10.0 * (i + 1); });  // 10 20 30 40
  TPointSet* ps = AddChannel(*Signal, ch, pskAnalog);
  struct Case {
    TPointSetKind kind;
    TDrawMode mode;
    double seconds;
    bool result, valid;
    double value, index;
  } cases[] = {
      {pskAnalog, dmDEFAULT, 0.005, true, true, 15.0, 0.5},
      {pskAnalog, dmSTAIRS, 0.005, true, true, 10.0, 0.5},
      {pskAnalog, dmDEFAULT, 0.0, true, true, 10.0, 0.0},
      {pskAnalog, dmDEFAULT, 0.03, true, true, 40.0, 3.0},   // exactly the last sample
      {pskAnalog, dmDEFAULT, 0.031, false, false, 0, 3},      // after the last sample
      {pskBinary, dmDEFAULT, 0.005, true, true, 1.0, 0.0},    // the earlier state holds
  };
  for (const Case& c : cases) {
    // Kind and draw mode are set on the signal, yet the point set's answer has to follow them.
    Signal->Kind = c.kind;
    Signal->DrawMode = c.mode;
    TPointValue r;
    EXPECT_EQ(ps->GetValueAtTime(r, At(c.seconds)), c.result) << c.seconds;
    EXPECT_EQ(r.Valid, c.valid) << c.seconds;
    // The row past the end has no valid value, so its value and index columns are not compared.
    if (c.valid) {
      EXPECT_NEAR(r.Value, c.value, 1e-9) << c.seconds;
      EXPECT_NEAR(r.Index, c.index, 1e-6) << c.seconds;
    }
  }
}

TEST_F(ChartData, SampleReadersTurnBinaryValuesAndSkipBadOnes) {
  TFakeChannel ch = Regular(3, 0, 1);
  ch.Values = {5.0, 0.0, std::numeric_limits<double>::quiet_NaN()};
  TPointSet* ps = AddChannel(*Signal, ch, pskBinary);
  // Starts at a value that no sample has, so a read that returned true without storing anything
  // would show.
  double v = -1;
  EXPECT_TRUE(ps->GetValue(0, v));
  EXPECT_EQ(v, 1.0);
  EXPECT_TRUE(ps->GetValue(1, v));
  EXPECT_EQ(v, 0.0);
  EXPECT_FALSE(ps->GetValue(2, v));
  // The source still holds 5.0; only reading as binary turns it into 1. Switching the kind
  // therefore brings the raw value back.
  ps->Kind = pskAnalog;
  EXPECT_TRUE(ps->GetValue(0, v));
  EXPECT_EQ(v, 5.0);

  // A failing source counts as a missing time.
  TChartCore other;
  // The exception must end inside GetTime as a false result, because a throw that escaped would
  // break whoever is walking the samples.
  other.OnGetTime.Fn = [](void*, TPointSet&, uint32_t, long double&) -> bool { throw std::runtime_error("gone"); };
  TPointSet* lone = other.Plots().AddPlot()->AddSignal()->AddPointSet();
  // Makes index 0 a valid one, so the call gets as far as the throwing callback.
  lone->Count = 1;
  long double t;
  EXPECT_FALSE(lone->GetTime(0, t));
}

// The samples span 0..1 s with the trigger at 0.5 s. A correction of 2 s moves the start to 2, the
// trigger to 2.5 and the end to 3, and leaves the length at 1 s because both ends move together.
TEST_F(ChartData, TimeCorrectionShiftsBoundsAndSamples) {
  TFakeChannel ch = Regular(11, 0, 0.1);
  TPointSet* ps = AddChannel(*Signal, ch, pskAnalog);
  ps->TrigDateTime = At(0.5);
  ps->TimeCorrection = 2;
  EXPECT_EQ(ps->GetStartTime(), At(0) + 2 / kDay);
  EXPECT_EQ(ps->GetTrigTime(), At(0.5) + 2 / kDay);
  EXPECT_NEAR(static_cast<double>((ps->GetEndTime() - At(0)) * kDay), 3.0, 1e-9);
  long double t;
  // The source is not told of the correction: it answers 0.3 s for sample 3, and the point set
  // adds the 2 s.
  ASSERT_TRUE(ps->GetTime(3, t));
  EXPECT_NEAR(static_cast<double>((t - ch.Times[3]) * kDay), 2.0, 1e-9);
  EXPECT_NEAR(Chart.Plots().GetLengthSec(), 1.0, 1e-9);
  EXPECT_EQ(Chart.Plots().GetStartTime(), ps->GetStartTime());
  EXPECT_EQ(Chart.Plots().GetTrigTime(), ps->GetTrigTime());
  // A point set without a start takes no part in the bounds.
  TPointSet* empty = Signal->AddPointSet();
  empty->Duration = 5;
  // The bounds of all plots were already read above, so they are invalidated to have the new point
  // set considered.
  Chart.Plots().InvalidateAll();
  EXPECT_EQ(Chart.Plots().GetStartTime(), ps->GetStartTime());
  // Without a start, the duration of 5 is not counted from zero; the end stays 0 as well.
  EXPECT_EQ(empty->GetEndTime(), 0);
}

TEST_F(ChartData, ValueRanges) {
  // Declared -10..10; data -3..3 keeps it, data reaching 12 widens by 10 %.
  TFakeChannel low = Regular(3, 0, 1);
  low.Values = {-3, 0, 3};
  TPointSet* ps = AddChannel(*Signal, low, pskAnalog);
  ps->SetRangeMinMax(-10, 10);
  double mn, mx;
  EXPECT_TRUE(Plot->GetValueRange(mn, mx));
  EXPECT_DOUBLE_EQ(mn, -10);
  EXPECT_DOUBLE_EQ(mx, 10);

  TPlot* high = Chart.Plots().AddPlot();
  TFakeChannel ch12 = Regular(3, 0, 1);
  ch12.Values = {-3, 0, 12};
  AddChannel(*high->AddSignal(), ch12, pskAnalog)->SetRangeMinMax(-10, 10);
  EXPECT_TRUE(high->GetValueRange(mn, mx));
  // The declared range and the data together span -10..12, a height of 22. Ten percent of that,
  // 2.2, is added on each side, giving -12.2..14.2.
  EXPECT_NEAR(mn, -12.2, 1e-12);
  EXPECT_NEAR(mx, 14.2, 1e-12);

  // A flat 5 with the range 5..5.
  TPlot* flat = Chart.Plots().AddPlot();
  TFakeChannel five = Regular(4, 0, 1, [](int) { return 5.0; });
  TPointSet* fs = AddChannel(*flat->AddSignal(), five, pskAnalog);
  fs->SetRangeMinMax(5, 5);
  // Equal limits do not count as a valid range. The point set still reports 5..5, and the plot
  // opens it by 1 each way to 4..6, so that its scale has a height to divide by.
  EXPECT_FALSE(fs->RangeValid);
  EXPECT_TRUE(fs->GetRange(mn, mx));
  EXPECT_EQ(mn, 5);
  EXPECT_EQ(mx, 5);
  EXPECT_TRUE(flat->GetValueRange(mn, mx));
  EXPECT_EQ(mn, 4);
  EXPECT_EQ(mx, 6);

  // Automatic range from the data, read once.
  TPlot* autoPlot = Chart.Plots().AddPlot();
  TFakeChannel data = Regular(5, 0, 1, [](int i) { return i * 2.0 - 3; });
  TPointSet* as = AddChannel(*autoPlot->AddSignal(), data, pskAnalog);
  // Cleared after the channel is bound, so only the reads made for the range are counted.
  Source.ResetCounts();
  EXPECT_TRUE(as->GetRange(mn, mx));
  EXPECT_EQ(mn, -3);
  EXPECT_EQ(mx, 5);
  EXPECT_TRUE(as->GetDataRange(mn, mx));
  // Five samples and five reads for two calls: GetDataRange has to reuse what GetRange found
  // instead of scanning the source again.
  EXPECT_EQ(Source.ValCalls, 5);

  // Binary point sets span -0.2..1.2; a plot without signals 0..1 and no range.
  TFakeChannel bits = Regular(2, 0, 1);
  EXPECT_TRUE(AddChannel(*Chart.Plots().AddPlot()->AddSignal(), bits, pskBinary)->GetRange(mn, mx));
  EXPECT_DOUBLE_EQ(mn, -0.2);
  EXPECT_DOUBLE_EQ(mx, 1.2);
  // A false result still fills both outputs with usable limits, so a caller may scale with them
  // without testing the result.
  EXPECT_FALSE(Chart.Plots().AddPlot()->GetValueRange(mn, mx));
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 1);
}

TEST_F(ChartData, SetRangeMinMaxRefusesNaN) {
  TPointSet* ps = Signal->AddPointSet();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An infinite limit is refused like NaN, since neither can be used to scale a plot.
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double mn, mx;
    const char* message;
  } cases[] = {{nan, 1, "VKChart: TPointSet.SetRangeMinMax, min value is NAN"},
               {0, inf, "VkChart: TPointSet.SetRangeMinMax, max value is NAN"}};
  for (const Case& c : cases) {
    try {
      ps->SetRangeMinMax(c.mn, c.mx);
      // Reached only when the call returns normally, which would otherwise let the case pass
      // unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // A refused call must leave no half-set range behind: the point set goes on working its range
    // out from the data.
    EXPECT_TRUE(ps->AutoRange);
  }
}

// Plot colours repeat after four: the fixture's plot took 0xF0FFF0, and the fourth plot added here
// gets it again.
TEST_F(ChartData, Palettes) {
  EXPECT_EQ(Plot->Color, 0xF0FFF0);
  EXPECT_EQ(Signal->Color, 0x0000FF);
  const TColor plots[] = {0xFFE8E8, 0xFFECFF, 0xF2F2FF, 0xF0FFF0};
  for (TColor want : plots) EXPECT_EQ(Chart.Plots().AddPlot()->Color, want);
  const TColor signals[] = {0x008000, 0xC40000, 0x9F009F, 0x0000FF};
  // An empty plot added in the loop above. Its first signal gets 0x008000, the colour after the
  // fixture signal's 0x0000FF, so the sequence does not start afresh in each plot.
  TPlot* other = Chart.Plots().GetPlot(2);
  for (TColor want : signals) EXPECT_EQ(other->AddSignal()->Color, want);
}

TEST_F(ChartData, NextPointSkipsWhatTheEarlierPointSetShowed) {
  TFakeChannel first = Regular(11, 0, 0.1);  // 0 .. 1.0 s
  TPointSet* a = AddChannel(*Signal, first, pskAnalog);
  const long double end = a->GetEndTime();
  TFakeChannel second;  // overlaps the first, with one sample exactly at its end
  // Of these five offsets from the end of the first point set, -0.2, -0.1 and 0 are already
  // covered and must be skipped. Only 0.1 and 0.2 remain, which makes 11 + 2 points in the walk.
  for (double s : {-0.2, -0.1, 0.0, 0.1, 0.2}) {
    second.Times.push_back(end + s / kDay);
    second.Values.push_back(s);
  }
  AddChannel(*Signal, second, pskAnalog, false);
  TPointPos pos{a, 0};
  std::vector<long double> times;
  // The starting position is itself a point, so it is recorded before NextPoint moves on;
  // NextPoint returns false once nothing is left.
  do {
    long double t;
    ASSERT_TRUE(pos.PointSet->GetTime(pos.Index, t));
    times.push_back(t);
  } while (Signal->NextPoint(pos));
  ASSERT_EQ(times.size(), 11u + 2u);
  for (size_t i = 11; i < times.size(); ++i) EXPECT_GT(times[i], end) << i;
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << i;

  // A later point set that starts after the first ends is entered at its first sample.
  TSignal* gap = Plot->AddSignal();
  TFakeChannel g1 = Regular(2, 0, 1), g2 = Regular(2, 5, 1);
  TPointSet* p1 = AddChannel(*gap, g1, pskAnalog);
  TPointSet* p2 = AddChannel(*gap, g2, pskAnalog);
  // Index 1 is the last sample of the first point set, so the next step has to cross the gap from
  // 1 s to 5 s.
  TPointPos q{p1, 1};
  ASSERT_TRUE(gap->NextPoint(q));
  EXPECT_EQ(q.PointSet, p2);
  EXPECT_EQ(q.Index, 0);
}

// The point sets cover 0..2 s and 10..12 s. A time inside either one is found there, but a time in
// the gap between them belongs to neither, even though earlier samples exist.
TEST_F(ChartData, SignalSearchesAcrossPointSets) {
  TFakeChannel early = Regular(3, 0, 1), late = Regular(3, 10, 1);
  AddChannel(*Signal, early, pskAnalog);
  TPointSet* b = AddChannel(*Signal, late, pskAnalog);
  TPointPos pos;
  ASSERT_TRUE(Signal->FindFloor(pos, At(11.5)));
  EXPECT_EQ(pos.PointSet, b);
  EXPECT_EQ(pos.Index, 1);
  EXPECT_FALSE(Signal->FindFloor(pos, At(5)));
  // A failed search clears the position left by the successful one before it, so a stale point set
  // cannot be mistaken for a hit.
  EXPECT_EQ(pos.PointSet, nullptr);
  ASSERT_TRUE(Signal->FindCeil(pos, At(10.5)));
  EXPECT_EQ(pos.Index, 1);
  TPointValue r;
  ASSERT_TRUE(Signal->ValueAtTime(r, At(1.5)));
  EXPECT_NEAR(r.Value, 1.5, 1e-6);
  EXPECT_FALSE(Signal->ValueAtTime(r, At(7)));
  // An index of -1 marks that no sample was found; 0 would name a real one.
  EXPECT_EQ(r.Index, -1.0);
  EXPECT_EQ(Signal->TotalSampleCount(), 6);
  EXPECT_EQ(Signal->GetStartTime(), At(0));
  EXPECT_EQ(Signal->GetEndTime(), At(12));
}

// The first visible point depends on the draw mode. At 1.5 s a line starts at the interpolated
// index 1.5, while stairs start from sample 1, whose value holds until sample 2. AfterStart is set
// when the start falls between samples and stays clear when it meets one exactly, as at 2 s.
TEST_F(ChartData, DrawStartPointAndNextSample) {
  TFakeChannel ch = Regular(5, 0, 1);
  TPointSet* ps = AddChannel(*Signal, ch, pskAnalog);
  struct Case {
    TDrawMode mode;
    double t;
    bool result;
    double index, value;
    bool afterStart;
  } cases[] = {
      {dmCROSS, 1.5, true, 1.5, 1.5, true},   // the trace begins on the interpolated point
      {dmSTAIRS, 1.5, true, 1, 1, true},      // at the sample before, moved to T
      {dmSTAIRS, 2, true, 2, 2, false},
      {dmCROSS, -1, true, 0, 0, false},       // before the first sample: the first one
      {dmCROSS, 4.5, false, 0, 0, false},     // after the last sample
  };
  for (const Case& c : cases) {
    Signal->DrawMode = c.mode;
    TPointValue r;
    EXPECT_EQ(ps->GetDrawStartPoint(r, At(c.t), At(0)), c.result) << c.t;
    if (!c.result) continue;
    EXPECT_NEAR(r.Index, c.index, 1e-9) << c.t;
    EXPECT_NEAR(r.Value, c.value, 1e-9) << c.t;
    EXPECT_EQ(r.AfterStart, c.afterStart) << c.t;
  }
  // The fractional index stands for an interpolated start. The next sample is the next whole
  // index, 4 and not 4.5, and the flags begin as true so that their clearing can be seen.
  TPointValue r{ps, 3.5, 0, true, 0, true, true};
  EXPECT_TRUE(ps->NextSample(r));
  EXPECT_EQ(r.Index, 4);
  EXPECT_FALSE(r.Valid || r.Pending || r.AfterStart);
  // Index 4 is the last of the five samples, so there is nowhere further to go.
  EXPECT_FALSE(ps->NextSample(r));
}

TEST_F(ChartData, KindsAndMoves) {
  std::vector<std::tuple<void*, void*, void*, int, int>> moves;
  // Records the object, its old and new owner, and its old and new index. Plain pointers are
  // enough, as only identity is compared.
  Chart.OnObjectMoved = [&](void* o, void* from, void* to, int i, int j) { moves.emplace_back(o, from, to, i, j); };
  TFakeChannel bits = Regular(2, 0, 1);
  TPlot* binary = Chart.Plots().AddPlot();
  TSignal* b = binary->AddSignal();
  AddChannel(*b, bits, pskBinary);
  EXPECT_EQ(binary->GetKind(), pskBinary);
  // A new point set takes the kind the plot has.
  EXPECT_EQ(b->AddPointSet()->Kind, pskBinary);
  // The fixture's signal holds no point sets yet, so there is nothing to take a kind from.
  EXPECT_EQ(Plot->GetKind(), pskNone);

  ASSERT_TRUE(b->MoveToPlot(Plot));
  // Moving changes the plot a signal is in but not the plot it came from, so the two must be read
  // separately.
  EXPECT_EQ(b->HomePlot(), binary);
  EXPECT_EQ(b->Plot, Plot);
  EXPECT_EQ(Plot->SignalCount(), 2);
  EXPECT_EQ(binary->SignalCount(), 0);
  ASSERT_EQ(moves.size(), 1u);
  // The signal left index 0 of its old plot and landed at index 1, behind the signal already
  // there.
  EXPECT_EQ(moves[0], std::make_tuple(static_cast<void*>(b), static_cast<void*>(binary), static_cast<void*>(Plot), 0, 1));

  TPointSet* ps = b->GetPointSet(0);
  ASSERT_TRUE(ps->MoveToSignal(Signal));
  EXPECT_EQ(Signal->IndexOfPointSet(ps), 0);
  // Two point sets were added to this signal, the channel's and an empty one; the empty one stays.
  EXPECT_EQ(b->PointSetCount(), 1);
  EXPECT_EQ(std::get<4>(moves.back()), 0);

  Chart.Plots().ExchangePlots(0, 1);
  // An exchange within the list is reported with the list as both old and new owner, and only the
  // indices differ.
  EXPECT_EQ(moves.back(), std::make_tuple(static_cast<void*>(Plot), static_cast<void*>(&Chart.Plots()),
                                          static_cast<void*>(&Chart.Plots()), 0, 1));
  EXPECT_EQ(Chart.Plots().GetPlot(1), Plot);

  // A removed signal belongs to the caller; a deleted plot is freed.
  std::unique_ptr<TSignal> removed = Plot->RemoveSignal(0);
  EXPECT_EQ(Plot->IndexOfSignal(removed.get()), -1);
  // After the exchange, index 0 is the binary plot. It is destroyed here, so its pointer must not
  // be used below; the signal moved out of it earlier lives on in the other plot.
  EXPECT_TRUE(Chart.Plots().Delete(0));
  EXPECT_EQ(Chart.Plots().Count(), 1);
  EXPECT_FALSE(Chart.Plots().Delete(3));
  EXPECT_EQ(Chart.Plots().GetPlotOrNil(1), nullptr);
}

// A deleted plot is forgotten by the signals that came from it, and by no other.
TEST_F(ChartData, ADeletedPlotIsForgottenAsHome) {
  TPlots& plots = Chart.Plots();
  TPlot* a = plots.AddPlot();
  TPlot* c = plots.AddPlot();
  TPlot* never = plots.AddPlot();
  TSignal* fromA = a->AddSignal();
  TSignal* fromC = c->AddSignal();
  // Both signals leave before their plots are deleted; a signal still inside would go with its
  // plot.
  ASSERT_TRUE(fromA->MoveToPlot(Plot));
  ASSERT_TRUE(fromC->MoveToPlot(Plot));
  struct {
    TPlot* Deleted;
    TPlot* HomeOfA;
    TPlot* HomeOfC;
  } cases[] = {{never, a, c}, {a, nullptr, c}, {c, nullptr, nullptr}};
  for (const auto& k : cases) {
    // The index is looked up each time because every deletion shifts the plots behind it.
    ASSERT_TRUE(plots.Delete(plots.IndexOf(k.Deleted)));
    EXPECT_EQ(fromA->HomePlot(), k.HomeOfA) << plots.Count();
    EXPECT_EQ(fromC->HomePlot(), k.HomeOfC) << plots.Count();
  }
}

// The limit counts characters, not bytes. The second text has 31 characters and loses only the
// last; the one kept before it takes two bytes in UTF-8, so a cut at 30 bytes would split it.
TEST_F(ChartData, UnitsAreCutToThirtyCharacters) {
  Signal->SetUnits(std::string(40, 'k'));
  EXPECT_EQ(Signal->GetUnits().size(), 30u);
  Signal->SetUnits(std::string(29, 'a') + "ąę");
  EXPECT_EQ(Signal->GetUnits(), std::string(29, 'a') + "ą");
}

}  // namespace

namespace {

// A plot whose point sets let their channels keep its visibility asks them, so what the
// chart shows and what the recording says is shown never differ; other plots keep their
// own flag.
TEST_F(ChartData, ChannelsKeepTheVisibilityOfTheirPlots) {
  TComtrade rec;
  TAnalogDescr* a = rec.AnList().AddSyg(mmINT16);
  TAnalogDescr* b = rec.AnList().AddSyg(mmINT16);
  // Visibility needs no samples, so the point set gets just its channel and the flag that says
  // whether the channel keeps the plot's visibility.
  auto bind = [](TSignal& S, TSygDescr* Channel, bool Keeps) {
    TPointSet* ps = S.AddPointSet();
    ps->Channel = Channel;
    ps->ChannelKeepsVisible = Keeps;
  };
  bind(*Signal, a, true);
  a->SetVisible(false);
  EXPECT_FALSE(Plot->Visible());  // hidden in the recording: hidden in the chart
  Plot->SetVisible(true);
  EXPECT_TRUE(a->Visible());  // shown in the chart: shown in the recording

  // A signal of a hidden channel moved into the shown plot is shown, and so said.
  TPlot* other = Chart.Plots().AddPlot();
  TSignal* moved = other->AddSignal();
  bind(*moved, b, true);
  b->SetVisible(false);
  // This plot is hidden through its only channel, without SetVisible being called on the plot
  // itself.
  EXPECT_FALSE(other->Visible());
  ASSERT_TRUE(moved->MoveToPlot(Plot));
  EXPECT_TRUE(b->Visible());
  // Hiding the plot is written to the channels of both signals, including the one that moved in.
  Plot->SetVisible(false);
  EXPECT_FALSE(a->Visible());
  EXPECT_FALSE(b->Visible());
  b->SetVisible(true);
  EXPECT_TRUE(Plot->Visible());  // one of its channels shown: the plot is

  // A point set that leaves the channel alone: the plot keeps its own flag.
  TPlot* own = Chart.Plots().AddPlot();
  bind(*own->AddSignal(), a, false);
  own->SetVisible(false);
  EXPECT_FALSE(own->Visible());
  EXPECT_FALSE(a->Visible());  // as the first plot left it
  // The channel is shared with the first plot, but this plot's point set does not have the flag
  // set, so the change must not reach it.
  a->SetVisible(true);
  EXPECT_FALSE(own->Visible());
}

}  // namespace

// A signal keeps its point sets in order and in place whether it holds one or several,
// through adding, deleting and moving them; an index outside the list raises.
TEST_F(ChartData, PointSetsKeepOrderAndPlaceAsTheListGrowsAndShrinks) {
  struct Case {
    int Added;
    int Deleted;
  } cases[] = {{1, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.Added << " " << k.Deleted);
    // A new signal for each case, so its list starts empty and its indices count from zero.
    TSignal* s = Plot->AddSignal();
    std::vector<TPointSet*> kept;
    for (int i = 0; i < k.Added; ++i) kept.push_back(s->AddPointSet());
    s->DeletePointSet(k.Deleted);
    // The same removal on the expected list. Comparing addresses afterwards shows that the
    // surviving point sets were not copied or recreated.
    kept.erase(kept.begin() + k.Deleted);
    ASSERT_EQ(s->PointSetCount(), static_cast<int>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(s->GetPointSet(static_cast<int>(i)), kept[i]);
      EXPECT_EQ(s->IndexOfPointSet(kept[i]), static_cast<int>(i));
    }
    // The count is one past the last index. In the first case the list is empty, so even index 0
    // has to throw.
    EXPECT_THROW(s->GetPointSet(s->PointSetCount()), std::out_of_range);
    EXPECT_THROW(s->DeletePointSet(s->PointSetCount()), std::out_of_range);
    TPointSet* added = s->AddPointSet();
    EXPECT_EQ(s->GetPointSet(s->PointSetCount() - 1), added);
    ASSERT_TRUE(added->MoveToSignal(Signal));
    EXPECT_EQ(s->PointSetCount(), static_cast<int>(kept.size()));
    // The receiving signal gains one point set per case and is not emptied in between, so the
    // position is taken from its current count.
    EXPECT_EQ(Signal->GetPointSet(Signal->PointSetCount() - 1), added);
  }
}

// A point set's comments are made when first asked for, belong to it, and stay the same
// list afterwards.
TEST_F(ChartData, CommentsAreMadeWhenFirstAskedFor) {
  TPointSet* ps = Signal->AddPointSet();
  // Asked before Comments, because that call creates the list; HasComments must only look.
  EXPECT_FALSE(ps->HasComments());
  TComments& comments = ps->Comments();
  EXPECT_TRUE(ps->HasComments());
  EXPECT_EQ(comments.PointSet, ps);
  EXPECT_TRUE(comments.Items.empty());
  comments.Items.push_back(std::make_unique<std::string>("uwaga"));
  // The address has to match as well as the content, since callers may hold on to the reference; a
  // list built anew would leave them with a dead one.
  EXPECT_EQ(&ps->Comments(), &comments);
  EXPECT_EQ(*ps->Comments().Items.at(0), "uwaga");
}
