#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <functional>
#include <sstream>

#include "AllocationMeter.h"
#include "ChartTestSupport.h"
#include "Comtrade.h"
#include "ComtradeChart.h"
#include "DotNumber.h"
#include "GrphUtils.h"
#include "QtCanvas.h"
#include "SafeFile.h"
#include "VkChart.h"

using namespace corvanta;
using namespace corvanta::testing_support;

namespace {

TEST(ChartComponent, Defaults) {
  TChartCore c;
  struct Case {
    const char* name;
    double got, want;
  } cases[] = {
      {"PenWidth", c.PenWidth, 0.25},
      {"MinorGridWidth", c.MinorGridWidth, 0.15},
      {"MajorGridWidth", c.MajorGridWidth, 0.2},
      {"LowStatePenWidth", c.LowStatePenWidth, 0.1},
      {"HighStatePenWidth", c.HighStatePenWidth, 1.0},
      {"MinValZoom", c.MinValZoom, 0.001},
      {"MaxValZoom", c.MaxValZoom, 1000},
      {"LeftMargin", c.LeftMargin, 5},
      {"RightMargin", c.RightMargin, 5},
      {"TopMargin", c.TopMargin, 5},
      {"BottomMargin", c.BottomMargin, 5},
      {"DefLineFreq", c.DefLineFreq(), 50},
      {"DXStep", c.DXStep, 5},
      {"DYStep", c.DYStep, 5},
      {"AnalogBoxPercentSize", c.AnalogBoxPercentSize(), 70},
      {"AxisColor", double(c.AxisColor()), double(0x808040)},
      {"AxisBoxHeight", c.AxisBoxHeight(), 25},
      {"AxisHeight", c.AxisHeight(), 0},
      {"DefAnalogPlotHeight", c.DefAnalogPlotHeight, 30},
      {"DefDigitalPlotHeight", c.DefDigitalPlotHeight, 3},
      {"DisplayOptions2", double(c.DisplayOptions2()), 3071},
      {"InfoFileds", double(c.InfoFileds()), 3},
      {"TextBoxRealWidth", c.TextBoxRealWidth(), 80},
      {"TextBoxRealHeight", c.TextBoxRealHeight(), 8},
      {"SecPerDiv", c.SecPerDiv(), 0.1},
      {"MilimetersPerDiv", c.MilimetersPerDiv(), 30},
      {"screen SecPerDiv", c.ScreenScale().SecPerDiv, 0.1},
      {"printer MilimetersPerDiv", c.PrinterScale().MilimetersPerDiv, 30},
      {"HorPages", double(c.HorPages()), 1},
      {"PlotSeparatorH", c.PlotSeparatorH(), 0},
      {"DebugHandle", double(c.DebugHandle), double(0xFFFFFFFFu)},
      {"EditMode", double(c.EditMode()), double(gmHandGrab)},
      {"DefaultDrawMode", double(c.DefaultDrawMode()), double(dmCROSS)},
      {"TextBoxLocation", double(c.TextBoxLocation()), double(tbLeft)},
      {"TimeGridKind", double(c.TimeGridKind()), double(tsRelative)},
      {"LabelKind", double(c.LabelKind()), double(lkShort)},
      {"PageOrientation", double(c.PageOrientation), double(poFromPrinter)},
      {"Marker1MathWindowPos", double(c.Marker1MathWindowPos), double(mwLeft)},
      {"active plot", double(c.ActivePlotIndex()), -1},
      {"rebuild counter", double(c.RebuildCount()), 1},
      {"repaint counter", double(c.RepaintCount()), 1},
      {"selected plots", double(c.Plots().SelectedCount), 0},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.name;
  struct Flag {
    const char* name;
    bool got, want;
  } flags[] = {
      {"AutohidePoints", c.AutohidePoints, true},       {"DebugOn", c.DebugOn, false},
      {"SeparateToolButtons", c.SeparateToolButtons, false}, {"ForceBlackAndWhite", c.ForceBlackAndWhite, false},
      {"CashingEnabled", c.CashingEnabled, true},       {"FitToPageHor", c.FitToPageHor(), true},
      {"RollMode", c.RollMode(), false},                {"TextBoxVisible", c.TextBoxVisible(), true},
      {"DisplayStartTime", c.DisplayStartTime(), true}, {"DisplayTrigTime", c.DisplayTrigTime(), true},
      {"flWyrownOkres", c.flWyrownOkres, false},        {"KeepMeasuresVisible", c.KeepMeasuresVisible, false},
      {"UseSampLinkTimeLimit", c.UseSampLinkTimeLimit, false}, {"zero marker shown", c.ZeroMarkerVisible(), true},
      {"updating", c.Updating(), false},                {"data events", bool(c.OnGetVal) || bool(c.OnGetTime), false},
  };
  for (const Flag& f : flags) EXPECT_EQ(f.got, f.want) << f.name;
  EXPECT_EQ(c.Title(), "");
  EXPECT_EQ(c.GetPlotCount(), 0);
  EXPECT_TRUE(c.FaultLocExeName.ends_with("/FaultLoc.Xml"));
  EXPECT_EQ(c.PrinterTitle().rfind("Wydruk przebiegów z /", 0), 0u);
}

TEST(ChartComponent, SetterRules) {
  TChartCore c;
  struct Case {
    const char* name;
    std::function<void()> write;
    std::function<bool()> holds;
    bool rebuild;
  } cases[] = {
      {"DYStep apart from DXStep", [&] { c.DYStep = 7; }, [&] { return c.DYStep == 7 && c.DXStep == 5; }, false},
      {"TextBoxVisible", [&] { c.SetTextBoxVisible(false); }, [&] { return !c.TextBoxVisible(); }, true},
      {"TextBoxLocation beyond tbBottom", [&] { c.SetTextBoxLocation(TTextLocation(5)); },
       [&] { return c.TextBoxLocation() == tbLeft; }, false},
      {"TextBoxLocation", [&] { c.SetTextBoxLocation(tbTop); }, [&] { return c.TextBoxLocation() == tbTop; }, true},
      {"AnalogBoxPercentSize 150", [&] { c.SetAnalogBoxPercentSize(150); },
       [&] { return c.AnalogBoxPercentSize() == 99; }, false},
      {"AnalogBoxPercentSize -5", [&] { c.SetAnalogBoxPercentSize(-5); },
       [&] { return c.AnalogBoxPercentSize() == 0; }, false},
      {"DefaultDrawMode dmDEFAULT", [&] { c.SetDefaultDrawMode(dmDEFAULT); },
       [&] { return c.DefaultDrawMode() == dmCROSS; }, false},
      {"DefaultDrawMode dmSTAIRS", [&] { c.SetDefaultDrawMode(dmSTAIRS); },
       [&] { return c.DefaultDrawMode() == dmSTAIRS; }, true},
      {"DisplayOptions2 unchanged", [&] { c.SetDisplayOptions2(c.DisplayOptions2()); }, [] { return true; }, false},
      {"DisplayOptions2", [&] { c.SetDisplayOptions2(3); }, [&] { return c.DisplayOptions2() == 3; }, true},
      {"LabelKind unchanged", [&] { c.SetLabelKind(lkShort); }, [] { return true; }, false},
      {"MilimetersPerDiv 0", [&] { EXPECT_FALSE(c.SetMilimetersPerDiv(0)); },
       [&] { return c.MilimetersPerDiv() == 30; }, false},
      {"SecPerDiv NaN", [&] { EXPECT_FALSE(c.SetSecPerDiv(std::nan(""))); }, [&] { return c.SecPerDiv() == 0.1; },
       false},
      {"SecPerDiv -1", [&] { EXPECT_FALSE(c.SetSecPerDiv(-1)); }, [&] { return c.SecPerDiv() == 0.1; }, false},
      {"SecPerDiv 0.5 in all three scales", [&] { EXPECT_TRUE(c.SetSecPerDiv(0.5)); },
       [&] { return c.ScreenScale().SecPerDiv == 0.5 && c.PrinterScale().SecPerDiv == 0.5 && c.SecPerDiv() == 0.5; },
       true},
      {"SecPerDiv same again", [&] { c.SetSecPerDiv(0.5); }, [] { return true; }, false},
      {"TimeGridKind absolute hides the zero marker", [&] { c.SetTimeGridKind(tsAbsolute); },
       [&] { return !c.ZeroMarkerVisible(); }, true},
      {"InfoFileds stored only", [&] { c.SetInfoFileds(0x7F); }, [&] { return c.InfoFileds() == 0x7F; }, false},
      {"AxisColor", [&] { c.SetAxisColor(0xFF); }, [&] { return c.AxisColor() == 0xFF; }, true},
  };
  for (const Case& k : cases) {
    c.RebuildPlotLists();  // both counters at 1
    const uint32_t before = c.RebuildCount();
    k.write();
    EXPECT_TRUE(k.holds()) << k.name;
    EXPECT_EQ(c.RebuildCount() != before, k.rebuild) << k.name;
  }
  const uint32_t repaints = c.RepaintCount();
  c.SetEditMode(gmZoomIn);
  EXPECT_EQ(c.RepaintCount(), repaints + 1);
  bool assigned = false;
  c.SetOnExecFaultLoc([&] { assigned = true; });
  ASSERT_TRUE(c.OnExecFaultLoc());
  c.OnExecFaultLoc()();
  EXPECT_TRUE(assigned);
}

TEST(ChartComponent, ColourRules) {
  TChartCore c;
  EXPECT_FALSE(c.HasDistinctColors());
  TFakeChannel bits = Regular(2, 0, 1), wave = Regular(2, 0, 1);
  TPlot* analog = c.Plots().AddPlot();
  TPlot* binary = c.Plots().AddPlot();
  TSignal* a1 = analog->AddSignal();
  TSignal* a2 = analog->AddSignal();
  AddChannel(*a1, wave, pskAnalog);
  AddChannel(*binary->AddSignal(), bits, pskBinary);
  for (int i = 0; i < 2; ++i) c.Plots().GetPlot(i)->Color = 0x111111;
  a1->Color = a2->Color = binary->GetSignal(0)->Color = 0x222222;
  EXPECT_FALSE(c.HasDistinctColors());
  a2->Color = 0x333333;
  EXPECT_TRUE(c.HasDistinctColors());
  binary->Color = 0x444444;
  a2->Color = 0x222222;
  EXPECT_TRUE(c.HasDistinctColors());

  // Binary plots white with red signals, whatever was set; analog ones keep theirs.
  analog->Color = ColorWhite;
  a2->Color = 0;
  c.AssignDefaultColors();
  EXPECT_EQ(binary->Color, ColorWhite);
  EXPECT_EQ(binary->GetSignal(0)->Color, ColorRed);
  EXPECT_EQ(analog->Color, 0xF2F2FF);
  EXPECT_EQ(a1->Color, 0x222222);
  EXPECT_EQ(a2->Color, 0x008000);

  struct Print {
    TColor c;
    bool printer, force;
    int colours;
    TColor want;
  } prints[] = {{0x123456, false, true, 2, 0x123456}, {0x123456, true, false, 256, 0x123456},
                {0x123456, true, true, 256, 0x000001},  {0x123456, true, false, 2, 0x000001},
                {ColorWhite, true, true, 2, ColorWhite}, {ColorBlack, true, true, 2, ColorBlack}};
  for (const Print& p : prints) {
    c.ForceBlackAndWhite = p.force;
    EXPECT_EQ(c.MapPrintColor(p.c, 0x000001, p.printer, p.colours), p.want);
  }
}

// Five analog plots of one signal each, sorted into the chart's lists.
class Selection : public testing::Test {
protected:
  void SetUp() override {
    for (int i = 0; i < 5; ++i) {
      TPlot* p = Chart.Plots().AddPlot();
      AddChannel(*p->AddSignal(), Channel, pskAnalog);
      Plots.push_back(p);
    }
    Chart.EndUpdate();
    ASSERT_EQ(Chart.AnalogPlots().size(), 5u);
  }
  int Selected() const {
    int n = 0;
    for (TPlot* p : Plots) n += p->Selected;
    return n;
  }
  TFakeChannel Channel = Regular(3, 0, 1);
  TChartCore Chart;
  std::vector<TPlot*> Plots;
};

TEST_F(Selection, CountFollowsTheSelectedPlots) {
  Plots[4]->SetVisible(false);
  Chart.SelectAllPlots();
  EXPECT_EQ(Chart.Plots().SelectedCount, 4);
  Chart.SetActivePlot(Plots[1], false);  // already selected: counted once
  EXPECT_EQ(Chart.Plots().SelectedCount, 4);
  EXPECT_EQ(Chart.GetActivePlot(), Plots[1]);
  Chart.SetActivePlot(Plots[2], true);
  EXPECT_EQ(Chart.Plots().SelectedCount, 1);
  EXPECT_EQ(Selected(), 1);
  Chart.SetActivePlot(Plots[3], false);
  EXPECT_EQ(Chart.Plots().SelectedCount, 2);
  TPlot stranger(nullptr);
  Chart.SetActivePlot(&stranger, false);
  EXPECT_EQ(Chart.GetActivePlot(), nullptr);
  Chart.DeselectAllPlots();
  EXPECT_EQ(Chart.Plots().SelectedCount, 0);
  EXPECT_EQ(Selected(), 0);
}

TEST_F(Selection, HideActivatesTheNextVisiblePlot) {
  Chart.SetActivePlot(Plots[1], true);
  Chart.SetActivePlot(Plots[2], false);
  Chart.HideSelectedPlots();
  EXPECT_FALSE(Plots[1]->Visible() || Plots[2]->Visible());
  EXPECT_EQ(Chart.GetActivePlot(), Plots[3]);
  EXPECT_TRUE(Plots[3]->Selected);
  EXPECT_EQ(Chart.Plots().SelectedCount, 1);
  Chart.SetActivePlot(Plots[4], true);
  Chart.HideSelectedPlots();  // nothing after: the previous visible one
  EXPECT_EQ(Chart.GetActivePlot(), Plots[3]);
  EXPECT_EQ(Selected(), 1);
}

TEST_F(Selection, JoinAndSplit) {
  Chart.SetActivePlot(Plots[1], true);
  Chart.SetActivePlot(Plots[3], false);
  Chart.SetActivePlot(Plots[4], false);
  TSignal* moved = Plots[3]->GetSignal(0);
  Chart.JoinSelectedPlots();
  EXPECT_EQ(Plots[1]->SignalCount(), 3);
  EXPECT_EQ(Plots[1]->GetSignal(1), moved);
  EXPECT_FALSE(Plots[3]->Visible() || Plots[3]->Selected || Plots[4]->Visible());
  EXPECT_EQ(Chart.GetActivePlot(), Plots[1]);
  EXPECT_EQ(Chart.Plots().SelectedCount, 1);
  EXPECT_FALSE(Chart.Updating());

  Chart.SplitActivePlot();
  EXPECT_EQ(Plots[1]->SignalCount(), 1);
  EXPECT_EQ(Plots[3]->SignalCount(), 1);
  EXPECT_EQ(Plots[3]->GetSignal(0), moved);
  EXPECT_TRUE(Plots[3]->Visible() && Plots[4]->Visible());
  EXPECT_EQ(Chart.Plots().SelectedCount, Selected());
}

// A helper's own update inside a caller's (a load that clears and binds) ends nothing:
// the chart lays out and draws once, at the outermost end.
TEST(ChartComponent, UpdatesNestAndOnlyTheOutermostEndDraws) {
  struct TCountingChart : TChartCore {
    int Ends = 0;
    void AfterEndUpdate() override { ++Ends; }
  } c;
  c.BeginUpdate();
  c.Clear();
  c.BeginUpdate();
  c.Plots().AddPlot()->AddSignal()->AddPointSet()->Kind = pskAnalog;
  c.EndUpdate();
  EXPECT_TRUE(c.Updating());
  EXPECT_EQ(c.Ends, 0);
  EXPECT_TRUE(c.AnalogPlots().empty()) << "the plot lists wait for the outermost end";
  c.EndUpdate();
  EXPECT_FALSE(c.Updating());
  EXPECT_EQ(c.Ends, 1);
  EXPECT_EQ(c.AnalogPlots().size(), 1u);
  // An unpaired end is harmless; outside an update Clear draws at once.
  c.EndUpdate();
  EXPECT_FALSE(c.Updating());
  c.Clear();
  EXPECT_EQ(c.Ends, 3);
}

TEST(ChartComponent, RubberBandDrawnTwiceIsGone) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(QColor(0xF0, 0xFF, 0xF0));
  const QImage before = image.copy();
  {
    QPainter p(&image);
    TVkChart::DrawRubberBand(p, {0, 0, 40, 30});
  }
  EXPECT_NE(image, before);
  EXPECT_EQ(image.pixelColor(2, 2), image.pixelColor(37, 27));
  EXPECT_NE(image.pixelColor(2, 2), before.pixelColor(2, 2));
  EXPECT_EQ(image.pixelColor(1, 1), before.pixelColor(1, 1));
  EXPECT_EQ(image.pixelColor(3, 3), before.pixelColor(3, 3));
  {
    QPainter p(&image);
    TVkChart::DrawRubberBand(p, {0, 0, 40, 30});
  }
  EXPECT_EQ(image, before);
}

// Pixels of the image that differ from the background.
int Inked(const QImage& image, QRect area, QColor background) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y) != background;
  return n;
}

TEST(QtCanvas, DrawsOnAnImage) {
  QImage image(120, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::black);
  TQtCanvas canvas(p);
  EXPECT_GT(canvas.TextWidth("WWW"), canvas.TextWidth("W"));
  EXPECT_GT(canvas.TextHeight("Uj"), 0);
  // Text clipped to its rectangle; the arrow through the canvas.
  canvas.TextRect({0, 0, 20, 60}, 0, 0, "WWWWWWWWWW");
  DrawArrow(canvas, {10, 100}, {60, 100}, 8, 6);
  canvas.FillRect({100, 0, 110, 10}, ColorRed);
  // Turned a quarter counter-clockwise the text runs upwards from its corner.
  TextOutRotated(p, "WWWW", 60, 80, 90);
  FillHatched(p, {80, 100, 120, 120});
  EXPECT_EQ(p.brush().style(), Qt::SolidPattern);
  p.end();
  EXPECT_GT(Inked(image, QRect(0, 0, 20, 20), Qt::white), 0);
  EXPECT_EQ(Inked(image, QRect(21, 0, 30, 20), Qt::white), 0);
  EXPECT_GT(Inked(image, QRect(55, 95, 6, 11), Qt::white), 8);
  EXPECT_EQ(image.pixelColor(105, 5), QColor(Qt::red));
  EXPECT_GT(Inked(image, QRect(55, 40, 25, 39), Qt::white), 0);
  EXPECT_EQ(Inked(image, QRect(55, 81, 25, 10), Qt::white), 0);
  const int hatched = Inked(image, QRect(80, 100, 40, 20), Qt::white);
  EXPECT_GT(hatched, 0);
  EXPECT_LT(hatched, 40 * 20);
}

std::vector<std::vector<std::string>> ReadCsv(const std::string& file) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream in(ReadWholeFile(file));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f;
    std::stringstream ls(line);
    for (std::string x; std::getline(ls, x, ',');) f.push_back(x);
    rows.push_back(f);
  }
  return rows;
}

// A number of the expected-values file, written with "." whatever the locale.
double FileNumber(const std::string& Text) {
  double v = 0;
  EXPECT_TRUE(DotStrToFloat(Text, v)) << Text;
  return v;
}

TEST(ComtradeBinding, ReadsBackThePublicSampleSets) {
  for (const char* set : {"sample_ascii", "sample_bin", "sample_iso8859-1"}) {
    const std::string base = std::string(CORVANTA_SHARED_DATA) + "/comtrade/" + set;
    TComtrade rec;
    rec.LoadFromFile(base + ".cfg");
    for (TAnalogDescr* a : rec.AnList()) a->SetDataMode(a->PS == svPrimary ? dmPrimary : dmSecoundary);
    TChartCore chart;
    TComtradeChartBinding binding(chart);
    binding.Fill(rec);
    const int na = rec.AnList().Count(), nd = rec.CyfList().Count();
    ASSERT_EQ(na, 4) << set;
    ASSERT_EQ(chart.GetPlotCount(), na + nd) << set;
    const auto rows = ReadCsv(base + ".expected.csv");
    const TChartTime start = TComtradeChartBinding::StartOf(rec);
    EXPECT_EQ(chart.GetStartDateTime(), start) << set;
    EXPECT_EQ(chart.GetTrigDateTime(), TComtradeChartBinding::TriggerOf(rec)) << set;
    EXPECT_NEAR(chart.GetLengthSec(), FileNumber(rows.back()[1]), 1e-6) << set;
    for (int ch = 0; ch < na + nd; ++ch) {
      TPlot* plot = chart.Plots().GetPlot(ch);
      TSignal* s = plot->GetSignal(0);
      TPointSet* ps = s->GetPointSet(0);
      EXPECT_EQ(ps->Count, static_cast<int32_t>(rows.size() - 1));
      EXPECT_EQ(s->GetKind(), ch < na ? pskAnalog : pskBinary);
      EXPECT_EQ(s->SignalName()->GetAsString(),
                ch < na ? rec.AnList().GetItem(ch)->Name() : rec.CyfList().GetItem(ch - na)->Name());
      EXPECT_EQ(s->StationName()->GetAsString(), rec.FileParam.Station_Name);
      for (size_t r = 1; r < rows.size(); ++r) {
        const int32_t i = static_cast<int32_t>(r - 1);
        double v;
        long double t;
        ASSERT_TRUE(ps->GetValue(i, v)) << set << " " << ch << " " << i;
        ASSERT_TRUE(ps->GetTime(i, t));
        const double want = FileNumber(rows[r][2 + ch]);
        EXPECT_NEAR(v, want, 1e-6 * std::max(1.0, std::fabs(want))) << set << " " << ch << " " << i;
        EXPECT_NEAR(static_cast<double>((t - start) * 86400), FileNumber(rows[r][1]), 1e-6) << set << " " << i;
      }
      double v;
      EXPECT_FALSE(ps->GetValue(ps->Count, v));
    }
  }
}

// A recording of 200,000 channels opens in the viewer with a plot, a signal and a point
// set for each channel, each analog plot fitted to its data: what they ask of operator
// new for one bound channel (the amortised growth of the chart's lists and the
// temporaries included) stays within 1,040 bytes (993 now; 1,170 when a property held
// two pointers, its text a std::string beside its count, and a collection of properties
// three words beside its block, the caption look-ups' temporaries about 430 of them;
// 1,493 without the fit and 1,537 with it when every
// plot kept its picture's cache, axis and place and a key of its own, every object a
// pointer to the chart and to each of its own properties, a fitted analog channel its
// data range in an envelope cache and each channel a description of its own; 1,909 when
// a lone signal and point set each took a block of their own, as did the properties
// their owners always add, and a property's key was copied to be looked up; 3,443 when
// each property was an object of its own with its own copy of the recording's station,
// device and file name, 4,019 when every plot kept a value axis of its own before it
// was drawn, 9.4 kB when every property kept its own name, keys and captions and every
// signal its measured texts).
TEST(ComtradeBinding, ABoundChannelAsksLittleMemory) {
  TComtrade rec;
  rec.LoadFromFile(std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_bin.cfg");
  TChartCore chart;
  TComtradeChartBinding binding(chart);
  auto bind = [&](int Count) {
    for (int i = 0; i < Count; ++i) {
      const bool analog = i % 2 == 0;
      TSygDescr& channel = analog ? static_cast<TSygDescr&>(*rec.AnList().GetItem(0)) : *rec.CyfList().GetItem(0);
      TSignal* signal = binding.AddSignal(rec, channel, analog);
      binding.Bind(*signal->AddPointSet(), rec, channel, analog);
      if (analog) chart.ZoomToFit(*signal->Plot);
    }
  };
  bind(100);
  constexpr int kChannels = 1000;
  test::AllocationMeter meter;
  bind(kChannels);
  EXPECT_LE(meter.Total() / kChannels, 1040u);
}

// Before its plot is drawn, an analog channel gives the data range from its raw samples at
// each question and keeps nothing for it: the viewer fits every analog plot of a large
// recording to its data when it binds it. Once the plot is drawn the range is kept with
// its envelope, and the fit stays the same.
TEST(ComtradeBinding, AFitBeforeTheFirstDrawingKeepsNothing) {
  TComtrade rec;
  rec.LoadFromFile(std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_bin.cfg");
  TChartCore chart;
  TComtradeChartBinding binding(chart);
  TAnalogDescr& channel = *rec.AnList().GetItem(0);
  TSignal* signal = binding.AddSignal(rec, channel, true);
  binding.Bind(*signal->AddPointSet(), rec, channel, true);
  TPlot& plot = *signal->Plot;
  {
    test::AllocationMeter meter;
    ASSERT_TRUE(chart.ZoomToFit(plot));
    EXPECT_EQ(meter.Total(), 0u);
  }
  const double offset = plot.Offset, size = plot.Size;
  plot.MakeAxis();  // as its first drawing does
  ASSERT_TRUE(chart.ZoomToFit(plot));
  EXPECT_EQ(plot.Offset, offset);
  EXPECT_EQ(plot.Size, size);
}

// The texts every channel of a recording shows (station, device, file name, a unit, a
// monitored component) are one text for all its properties, and a channel's own name and
// identifier one text for its plot and its signal; a value changed later is the changed
// property's alone.
TEST(ComtradeBinding, ARecordingsTextsAreKeptOnceForAllItsChannels) {
  TComtrade rec;
  rec.LoadFromFile(std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_bin.cfg");
  TChartCore chart;
  TComtradeChartBinding binding(chart);
  binding.Fill(rec);
  ASSERT_GE(chart.Plots().Count(), 3);
  auto signal = [&](int p) { return chart.Plots().GetPlot(p)->GetSignal(0); };
  auto plotProp = [&](int p, const char* Name) { return chart.Plots().GetPlot(p)->Properties.Find(Name); };
  TSignal* first = signal(0);
  for (int p = 0; p < chart.Plots().Count(); ++p) {
    SCOPED_TRACE(p);
    TSignal* s = signal(p);
    EXPECT_TRUE(s->StationName()->Value.SharesWith(first->StationName()->Value));
    EXPECT_TRUE(s->DeviceName()->Value.SharesWith(first->DeviceName()->Value));
    EXPECT_TRUE(s->RecFileName()->Value.SharesWith(first->RecFileName()->Value));
    EXPECT_TRUE(s->GetPointSet(0)->RecId()->Value.SharesWith(first->RecFileName()->Value));
    EXPECT_TRUE(plotProp(p, "STATION_NAME")->Value.SharesWith(first->StationName()->Value));
    EXPECT_TRUE(plotProp(p, "SIGNAL_NAME")->Value.SharesWith(s->SignalName()->Value));
    EXPECT_TRUE(plotProp(p, "SIGNAL_ID")->Value.SharesWith(s->SignalId()->Value));
  }
  EXPECT_FALSE(first->StationName()->GetAsString().empty());
  EXPECT_TRUE(signal(1)->Scale().Units.SharesWith(first->Scale().Units));
  EXPECT_FALSE(first->SignalDescr()->GetAsString().empty());
  EXPECT_TRUE(signal(1)->SignalDescr()->Value.SharesWith(first->SignalDescr()->Value));
  signal(1)->StationName()->SetAsString("Inna");
  EXPECT_EQ(signal(1)->StationName()->GetAsString(), "Inna");
  EXPECT_EQ(signal(2)->StationName()->GetAsString(), rec.FileParam.Station_Name);
  EXPECT_EQ(plotProp(1, "STATION_NAME")->GetAsString(), rec.FileParam.Station_Name);
}

TEST(ComtradeBinding, TimesCarryTheAnalogSkew) {
  TComtrade rec;
  rec.LoadFromFile(std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_bin.cfg");
  rec.AnList().GetItem(0)->TimeSkew = 250;  // microseconds
  TChartCore chart;
  TComtradeChartBinding binding(chart);
  binding.Fill(rec);
  long double t0, t1, tb;
  TPointSet* skewed = chart.Plots().GetPlot(0)->GetSignal(0)->GetPointSet(0);
  ASSERT_TRUE(skewed->GetTime(0, t0));
  ASSERT_TRUE(chart.Plots().GetPlot(1)->GetSignal(0)->GetPointSet(0)->GetTime(0, t1));
  ASSERT_TRUE(chart.Plots().GetPlot(4)->GetSignal(0)->GetPointSet(0)->GetTime(0, tb));
  EXPECT_NEAR(static_cast<double>((t0 - t1) * 86400e6), 250, 1e-3);
  EXPECT_EQ(t1, tb);
  // The last sample is still found where its skewed time lies beyond the bounds.
  TPointValue r;
  long double last;
  ASSERT_TRUE(skewed->GetTime(skewed->Count - 1, last));
  EXPECT_TRUE(skewed->GetValueAtTime(r, last));
  EXPECT_TRUE(r.Valid);
}

TEST(VkChart, LivesInAWindow) {
  TComtrade rec;
  rec.LoadFromFile(std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii.cfg");
  auto* window = new QMainWindow;
  auto* chart = new TVkChart(window);
  chart->setObjectName("Chart1");
  window->setCentralWidget(chart);
  window->resize(640, 400);
  {
    TComtradeChartBinding binding(*chart);
    binding.Fill(rec);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(chart->GetPlotCount(), 8);
    EXPECT_EQ(chart->AnalogPlots().size(), 4u);
    EXPECT_EQ(chart->BinaryPlots().size(), 4u);
    EXPECT_EQ(chart->font().pointSize(), QApplication::font().pointSize());
    EXPECT_EQ(chart->HeaderFont(), chart->font());
    EXPECT_EQ(chart->TimeScrollBar()->maximum(), 1000);
    EXPECT_EQ(chart->AnalogScrollBar()->pageStep(), 10);
    EXPECT_TRUE(chart->focusPolicy() & Qt::TabFocus);
    const QImage shot = chart->grab().toImage();
    if (const char* dir = std::getenv("CHART_TEST_SHOTS")) shot.save(QString(dir) + "/chart_window.png");
    EXPECT_EQ(shot.size(), chart->size());
    EXPECT_EQ(chart->BackBitmap().size(), chart->size());

    // The window's own properties go into the view settings file.
    const TControlProps props = chart->ControlProps();
    EXPECT_EQ(props.Name, "Chart1");
    EXPECT_EQ(props.Width, chart->width());
    EXPECT_EQ(props.Height, chart->height());
    const std::string xml = chart->GetXml();
    EXPECT_NE(xml.find("<Name>Chart1</Name>"), std::string::npos);
    EXPECT_NE(xml.find("<Width>" + std::to_string(chart->width()) + "</Width>"), std::string::npos);
    EXPECT_NE(xml.find("<Visible>True</Visible>"), std::string::npos);
    // Clear tells whether a redraw cycle had finished since the last batch began.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->CyclesRun() > 0; }, 5000));
    EXPECT_TRUE(chart->Clear());
    EXPECT_EQ(chart->GetPlotCount(), 0);
    EXPECT_FALSE(chart->Clear());
  }
  delete window;
}

}  // namespace
