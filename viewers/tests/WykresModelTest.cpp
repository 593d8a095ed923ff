// The chart panel's rules without a display: texts, grids, layout, zooms, blocks,
// statistics and the per-column trace.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "WykresModel.h"

using namespace corvanta;

namespace {

// One shown panel 0 over a client of cw x ch, samples from f (NaN = missing).
struct TOnePanel {
  TWykresModel m;
  std::function<double(uint32_t)> f = [](uint32_t) { return 0.0; };
  int reads = 0;
  TOnePanel(int cw, int ch, int probCnt = 1000, double period = 1) {
    m.ResetData();
    m.ProbCnt = probCnt;
    m.SamplePeriod = period;
    m.ClientWidth = cw;
    m.ClientHeight = ch;
    m.Panels[0].State = 2;
    m.OnGetVal = [this](int, int, uint32_t k, double& v) {
      ++reads;
      v = f(k);
      return !std::isnan(v);
    };
    m.UpdatePanels(1);
  }
};

}  // namespace

TEST(WykresText, SIValueAndPrefix) {
  struct Case {
    const char* units;
    double mag, value;
    const char* text;
  } cases[] = {
      {"V", 0.05, 0.05, "50.00mV"},  {"V", 12340, 12340, "12.34kV"}, {"V", 5, 5, "5.000V"},
      {"V", 0.5, 0.5, "500.0mV"},    {"V", 50, 50, "50.00V"},        {"V", 500, -500, "-500.0V"},
      {"A", 2500, 2500, "2.500kA"},  {"A", 500000, 500000, "500.0kA"}, {"W", 2e6, 2e6, "2.000MW"},
      {"W", 5e7, 5e7, "50.00MW"},    {"", 5, 1, "1.000"},            {"V", 0.001, 0.001, " 1.00mV"},
      {"V", -5, -5, "-5.000V"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSIValue(c.units, c.mag, c.value), c.text) << c.value;
  EXPECT_EQ(SIPrefixUnits("V", 0), "mV");
  EXPECT_EQ(SIPrefixUnits("V", 1), "V");
  EXPECT_EQ(SIPrefixUnits("V", 1000), "kV");
  EXPECT_EQ(SIPrefixUnits("V", 1e6), "MV");
  EXPECT_EQ(FormatM(1100), "M=1100.00");
}

TEST(WykresText, Duration) {
  struct Case {
    double ms;
    bool unit, force;
    const char* text;
  } cases[] = {
      {90000, true, false, "1m30s"},        {90000, true, true, "90000.0[ms]"},
      {999.94, true, false, "999.9[ms]"},   {999.94, false, false, "999.9"},
      {-5000, true, false, "-5000.0[ms]"},  {3 * 3600000.0 + 7 * 60000.0, true, false, "3h07m"},
      {50 * 3600000.0, true, false, "2d02h"}, {1000, true, false, "1000.0[ms]"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.ms, c.unit, c.force), c.text) << c.ms;
}

TEST(WykresModel, ConstructorDefaults) {
  TWykresModel m;
  EXPECT_EQ(m.ProbCnt, 1000);
  EXPECT_EQ(m.ActivPanel(), 0);
  EXPECT_EQ(m.Panels[1].State, 2);
  EXPECT_EQ(m.Panels[2].State, 2);
  EXPECT_EQ(m.Panels[3].State, 0);
  EXPECT_EQ(m.TimeStart, 0);
  EXPECT_EQ(m.TimeWidth, 100);
  EXPECT_EQ(m.Panels[1].PenColor, 0x0000FF);  // red, blue-green-red
  EXPECT_EQ(m.Panels[2].BackColor, 0xE6FAFA);
  EXPECT_EQ(m.Panels[7].Name, "Przebieg  7");
  m.SetTitleLine(0, "a");
  m.SetTitleLine(5, "b");
  m.SetTitleLine(0, "c");
  EXPECT_EQ(m.TitleLines, (std::vector<std::string>{"c", "b"}));
}

TEST(WykresModel, LayoutBothHeightModes) {
  TWykresModel m;  // 600 x 400, panels 0..2 shown
  EXPECT_EQ(m.TitleBox, (TWRect{70, 0, 600, 40}));
  EXPECT_EQ(m.InfoBox, (TWRect{0, 0, 70, 40}));
  EXPECT_EQ(m.PlotArea, (TWRect{70, 40, 582, 360}));
  EXPECT_EQ(m.TimeAxis, (TWRect{70, 360, 600, 400}));
  EXPECT_EQ(m.HBar, (TWRect{150, 382, 520, 398}));
  EXPECT_EQ(m.Panels[0].Row, (TWRect{0, 40, 600, 147}));
  EXPECT_EQ(m.Panels[1].PlotRect, (TWRect{70, 147, 582, 254}));
  EXPECT_EQ(m.Panels[2].VBar, (TWRect{584, 254, 600, 361}));

  m.Panels[0].HeightShare = 2;
  m.Panels[1].HeightShare = 1;
  m.Panels[2].HeightShare = 1;
  m.UpdateLayout(2);
  EXPECT_DOUBLE_EQ(m.Panels[0].HeightShare, 50);
  EXPECT_EQ(m.Panels[0].Row, (TWRect{0, 40, 600, 200}));
  EXPECT_EQ(m.Panels[1].Row, (TWRect{0, 200, 600, 280}));
  EXPECT_EQ(m.Panels[2].InfoRect, (TWRect{0, 280, 70, 360}));
  // The vertical thumb covers the whole bar at full span.
  EXPECT_EQ(m.Panels[2].VThumb, m.Panels[2].VBar);

  m.UpdateLayout(1);
  EXPECT_EQ(m.Panels[0].Row.Height(), 107);

  m.SinglePanel = true;
  m.UpdateLayout(2);
  EXPECT_EQ(m.Panels[1].Row, (TWRect{0, 40, 600, 360}));

  m.SinglePanel = false;
  m.UpdateLayout(1, 1200, 800);  // a printer page twice the control
  EXPECT_EQ(m.TitleBox, (TWRect{140, 0, 1200, 80}));
  EXPECT_EQ(m.Panels[0].PlotRect.Left, 140);

  // A small control has no horizontal scroll bar.
  m.ClientWidth = 300;
  m.UpdateLayout(1);
  EXPECT_EQ(m.HBar, TWRect{});
}

TEST(WykresModel, ValueGrid) {
  TOnePanel t(600, 220);  // plot 140 px high
  ASSERT_EQ(t.m.Panels[0].PlotRect.Height(), 140);
  EXPECT_EQ(t.m.Panels[0].ValGrid, (std::vector<double>{25, 50, 75}));
  EXPECT_EQ(t.m.Panels[0].ZeroIdx, 1);
  // Values map into the plot, clamped 2 px inside.
  EXPECT_EQ(t.m.ValToY(0, 0), 40 + 70);
  EXPECT_EQ(t.m.ValToY(0, 1000), 42);
  EXPECT_EQ(t.m.PercentToY(0, 75), 40 + 35);
  // A window 0..10 %: -100..-80, step 5, no zero line.
  ASSERT_TRUE(t.m.SetValZoom(0, 10, 0));
  EXPECT_EQ(t.m.Panels[0].ValGrid, (std::vector<double>{2.5, 5, 7.5}));
  EXPECT_EQ(t.m.Panels[0].ZeroIdx, -1);
}

TEST(WykresModel, TimeGrid) {
  struct Case {
    int plotW;
    double start, width, trig;
    size_t count;
    double firstMs, stepMs;
  } cases[] = {
      {500, 0, 100, 0, 5, 0, 200},         {100, 0, 100, 0, 1, 0, 2000},
      {70, 0, 20, 0, 10, 0, 20},           // the step equal to the window is divided by ten
      {1920, 12.3, 5, 100, 26, 22, 2},     {500, 0, 100, 500, 5, -400, 200},
      {3840, 0, 15.95, 0, 80, 0, 2},       // more lines than a fixed store of 51
      {2500, 0, 100, 0, 50, 0, 20},
  };
  for (const Case& c : cases) {
    TOnePanel t(c.plotW + 88, 300);
    t.m.TrigOffset = c.trig;
    t.m.TimeStart = c.start;
    t.m.TimeWidth = c.width;
    t.m.CalcTimeGrid();
    SCOPED_TRACE(c.plotW);
    ASSERT_EQ(t.m.TimeGrid.size(), c.count);
    auto ms = [&](double p) { return p * 1000 / 100 - c.trig; };
    EXPECT_NEAR(ms(t.m.TimeGrid[0]), c.firstMs, 1e-6);
    if (c.count > 1) { EXPECT_NEAR(ms(t.m.TimeGrid[1]) - ms(t.m.TimeGrid[0]), c.stepMs, 1e-6); }
  }
  // No samples or no rate: no grid and no zoom.
  TOnePanel e(600, 300, 0);
  EXPECT_TRUE(e.m.TimeGrid.empty());
  EXPECT_FALSE(e.m.SetTimeZoom(50, 0));
  e.m.ProbCnt = 100;
  e.m.SamplePeriod = 0;
  EXPECT_FALSE(e.m.SetTimeZoom(50, 0));
  EXPECT_FALSE(e.m.SelectBlockDrag(100, 200));
}

TEST(WykresModel, TimeZoomLimits) {
  TOnePanel t(588, 300);  // plot 500 px: at most 25 px per sample means 20 samples = 2 %
  EXPECT_TRUE(t.m.SetTimeZoom(1, 10));
  EXPECT_DOUBLE_EQ(t.m.TimeWidth, 2);
  EXPECT_FALSE(t.m.SetTimeZoom(1, 10));  // repeated: refused
  EXPECT_TRUE(t.m.SetTimeZoom(2, 30));   // a scroll keeps the width
  EXPECT_DOUBLE_EQ(t.m.TimeStart, 30);
  EXPECT_TRUE(t.m.SetTimeZoom(150, 40));
  EXPECT_DOUBLE_EQ(t.m.TimeWidth, 100);
  EXPECT_DOUBLE_EQ(t.m.TimeStart, 0);
  EXPECT_FALSE(t.m.SetTimeZoom(100, 0));
  EXPECT_TRUE(t.m.SetTimeZoom(20, 95));
  EXPECT_DOUBLE_EQ(t.m.TimeStart, 80);
  // A recording too short for 25 px per sample keeps the whole window.
  TOnePanel s(588, 300, 10);
  EXPECT_FALSE(s.m.SetTimeZoom(50, 0));
  EXPECT_DOUBLE_EQ(s.m.TimeWidth, 100);
}

TEST(WykresModel, ValZoomMinimumSpanAndFit) {
  TOnePanel t(600, 300);
  EXPECT_TRUE(t.m.SetValZoom(0, 0.001, 50));
  EXPECT_DOUBLE_EQ(t.m.Panels[0].Span, 0.01);
  EXPECT_FALSE(t.m.SetValZoom(0, 0.001, 20));
  EXPECT_DOUBLE_EQ(t.m.Panels[0].Offset, 50);
  EXPECT_TRUE(t.m.SetValZoom(0, 50, 80));
  EXPECT_DOUBLE_EQ(t.m.Panels[0].Offset, 50);

  t.f = [](uint32_t k) { return k < 500 ? -10.0 : 30.0; };
  t.m.SetTimeZoom(50, 0);
  t.m.ScanPanelRange(0);
  EXPECT_DOUBLE_EQ(t.m.Panels[0].DataMax, -10);
  t.m.SetTimeZoom(100, 0);
  t.m.ScanPanelRange(0);
  EXPECT_DOUBLE_EQ(t.m.Panels[0].DataMin, -10);
  EXPECT_DOUBLE_EQ(t.m.Panels[0].DataMax, 30);
  EXPECT_TRUE(t.m.ZoomValToFit(0));
  EXPECT_DOUBLE_EQ(t.m.Panels[0].Span, 24);
  EXPECT_DOUBLE_EQ(t.m.Panels[0].Offset, 45 - 2.4);
}

TEST(WykresModel, MeasurementBlock) {
  TOnePanel t(1088, 300);  // plot 1000 px, 1 px per sample at 1 ms
  int first = -1, last = -1;
  t.m.OnSetPomiarBlok = [&](int f, int l) { first = f, last = l; };
  EXPECT_FALSE(t.m.SelectBlockDrag(170, 178));  // 8 px selects nothing
  EXPECT_FALSE(t.m.Block.Valid);
  EXPECT_TRUE(t.m.SelectBlockDrag(170, 217));
  EXPECT_TRUE(t.m.Block.Valid);
  EXPECT_EQ(t.m.Block.First, 100);
  EXPECT_EQ(t.m.Block.Last, 147);
  t.m.UpdateMeasures();
  EXPECT_EQ(first, 100);
  EXPECT_EQ(last, 147);
  EXPECT_TRUE(t.m.SelectBlockDrag(220, 200));  // right to left clears
  EXPECT_FALSE(t.m.Block.Valid);
  EXPECT_EQ(t.m.Block.Last, 1000);

  t.m.flWyrownOkres = true;
  ASSERT_TRUE(t.m.SelectBlockDrag(170, 217));
  EXPECT_TRUE(t.m.Block.Valid);
  EXPECT_EQ(t.m.Block.Last - t.m.Block.First, 40);
  t.m.SelectBlockDrag(170, 181);  // 11 samples round to one period
  EXPECT_EQ(t.m.Block.Last - t.m.Block.First, 20);
  t.m.WyrownOkres = 0.1;  // shorter than a sample: the block stays as drawn
  t.m.SelectBlockDrag(170, 217);
  EXPECT_EQ(t.m.Block.Last - t.m.Block.First, 47);

  // Zooming into the block takes its window and drops it.
  EXPECT_TRUE(t.m.ZoomToBlock());
  EXPECT_FALSE(t.m.Block.Valid);
  EXPECT_DOUBLE_EQ(t.m.TimeStart, 10);
  EXPECT_DOUBLE_EQ(t.m.TimeWidth, 4.7);
}

TEST(WykresModel, NineSampleBlockIsNotAPeriod) {
  TOnePanel t(1088, 300, 10000);
  t.m.flWyrownOkres = true;
  ASSERT_TRUE(t.m.SetTimeZoom(5, 0));  // 500 samples over 1000 px
  t.m.SelectBlockDrag(100, 118);       // 18 px = 9 samples
  EXPECT_FALSE(t.m.Block.Valid);
  EXPECT_EQ(t.m.Block.First, 0);
  EXPECT_EQ(t.m.Block.Last, 0);
}

TEST(WykresModel, StatisticsOfASine) {
  TOnePanel t(1088, 300);
  const double a = 50;
  t.m.Panels[0].Units = "V";
  t.f = [&](uint32_t k) { return a * std::sin(2 * std::numbers::pi * k / 20.0) + 10; };
  t.m.InfoFileds = InfoBit(ifRMS) | InfoBit(ifAVR) | InfoBit(ifRMZ) | InfoBit(ifMAX) | InfoBit(ifMIN) | InfoBit(ifCurrent);
  t.m.Block = {true, 0, 399, 0, 0};  // 20 whole periods
  t.m.UpdateMeasures();
  const auto& info = t.m.Panels[0].Info;
  ASSERT_EQ(info.size(), 5u);
  EXPECT_EQ(info[0], "RMS=36.74V");  // sqrt(a^2 / 2 + mean^2)
  EXPECT_EQ(info[1], "AVR=10.00V");
  EXPECT_EQ(info[2], "RMZ=35.36V");  // a / sqrt(2)
  EXPECT_EQ(info[3], "MAX=60.00V");
  EXPECT_EQ(info[4], "MIN=-40.00V");
  // Only the chosen fields, in their order.
  t.m.InfoFileds = InfoBit(ifMIN) | InfoBit(ifRMS);
  t.m.UpdateMeasures();
  ASSERT_EQ(t.m.Panels[0].Info.size(), 2u);
  EXPECT_EQ(t.m.Panels[0].Info[1].substr(0, 4), "MIN=");
  // No existing sample: no lines.
  t.f = [](uint32_t) { return NAN; };
  t.m.UpdateMeasures();
  EXPECT_TRUE(t.m.Panels[0].Info.empty());
}

TEST(WykresModel, TraceColumnsAndGaps) {
  TOnePanel t(588, 300);  // 1000 samples over 500 px: two per column
  t.f = [](uint32_t k) { return (k / 10) % 4 == 3 ? NAN : 50 * std::sin(k / 20.0); };
  TWTrace tr = t.m.BuildTrace(0);
  EXPECT_EQ(t.reads, 996);  // each sample once; the last 2 px stay empty
  ASSERT_FALSE(tr.Lines.empty());
  const TWRect& r = t.m.Panels[0].PlotRect;
  for (const TWLine& l : tr.Lines) {
    EXPECT_GE(l.X1, r.Left);
    EXPECT_LT(l.X2, r.Right);
    EXPECT_LE(l.X2 - l.X1, 1);  // never bridges a gap of 5 columns
  }
  EXPECT_TRUE(tr.Points.empty());
  // After each gap the trace starts again with a vertical stroke.
  int restarts = 0;
  for (size_t k = 1; k < tr.Lines.size(); ++k)
    if (tr.Lines[k].X1 - tr.Lines[k - 1].X2 > 1) {
      ++restarts;
      EXPECT_EQ(tr.Lines[k].X1, tr.Lines[k].X2);
    }
  EXPECT_EQ(restarts, 24);  // samples 30..39, 70..79, ... are missing

  // 10 % window: 100 samples at 5 px marks nothing, 50 samples at 10 px marks them.
  t.f = [](uint32_t k) { return double(k % 7); };
  t.m.ShowPoints = true;
  t.m.SetTimeZoom(10, 0);
  EXPECT_TRUE(t.m.BuildTrace(0).Points.empty());
  t.m.SetTimeZoom(5, 0);
  EXPECT_EQ(t.m.BuildTrace(0).Points.size(), 49u);
}

TEST(WykresModel, HideAndActivate) {
  TWykresModel m;
  EXPECT_TRUE(m.HidePanel(2));
  EXPECT_EQ(m.Panels[2].State, 1);
  EXPECT_EQ(m.ActivPanel(), 1);  // the previous shown one, p being the last
  m.HidePanel(0);
  EXPECT_EQ(m.ActivPanel(), 1);
  EXPECT_TRUE(m.HasPanels);
  m.HidePanel(1);
  EXPECT_FALSE(m.HasPanels);
  EXPECT_EQ(m.ActivPanel(), -1);
  m.SetActivPanel(250);  // ignored
  EXPECT_EQ(m.ActivPanel(), -1);
}

// A band's unit takes a free row of its value column: never over a label, never cut by
// the band's edge (a 15 px line, ascent 12).
TEST(WykresModel, TheUnitTakesAFreeRowOfTheValueColumn) {
  const struct {
    std::vector<int> Labels;
    int Top, Bottom, Expected;
  } cases[] = {
      {{20, 50, 80}, 0, 120, 95},   // under the lowest label
      {{20, 50, 95}, 0, 108, 72},   // no room under or over it: the widest gap
      {{30, 50, 95}, 0, 108, 15},   // over the highest
      {{14, 50, 100}, 0, 110, 75},  // the widest of two gaps, 50..100
      {{14, 30, 46, 62}, 0, 70, -1},  // no free row: beside the lowest label
      {{}, 0, 40, 13},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UnitLabelBaseline(c.Labels, c.Top, c.Bottom, 12, 15), c.Expected) << c.Labels.size() << " " << c.Bottom;
  // The unit never reaches past the band's bottom or above its top.
  for (int bottom = 60; bottom < 200; bottom += 7) {
    const std::vector<int> labels = {13, bottom / 2, bottom - 3};
    const int b = UnitLabelBaseline(labels, 0, bottom, 12, 15);
    if (b < 0) continue;
    EXPECT_LE(b + 3, bottom);
    EXPECT_GE(b - 12, 0);
    for (int l : labels) EXPECT_GE(std::abs(b - l), 15) << bottom;
  }
}

TEST(WykresModel, TimeLabelsStayClearOfThePlotsLeftEdge) {
  EXPECT_EQ(TimeLabelLeft(100, 40, 100, 500), 102);  // would straddle the edge
  EXPECT_EQ(TimeLabelLeft(200, 40, 100, 500), 180);  // centred
  EXPECT_EQ(TimeLabelLeft(495, 40, 100, 500), 458);  // not past the axis' end
}
