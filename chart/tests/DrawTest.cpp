// Drawing: the trace walks against a counting data source, the rendered frame on a
// 96-dpi image, the time window operations and the redraw thread's coalescing.
#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <memory>
#include <unistd.h>

#include "ChartCanvas.h"
#include "ChartTestSupport.h"
#include "ChartThread.h"
#include "Comtrade.h"
#include "ComtradeChart.h"
#include "GrphUtils.h"
#include "GuiConvert.h"
#include "Envelope.h"
#include "QtCanvas.h"
#include "ValueAxis.h"
#include "TraceWalk.h"
#include "VkChart.h"

using namespace corvanta;
using namespace corvanta::testing_support;

namespace {

// Records what a walk draws.
class TRecordingCanvas : public TChartCanvas {
public:
  struct TLine {
    TPoint From, To;
  };
  int TextWidth(std::string_view t) override { return static_cast<int>(t.size()) * 6; }
  int TextHeight(std::string_view) override { return 10; }
  void TextRect(const TRect&, int, int, std::string_view) override {}
  void Line(TPoint f, TPoint t) override { Lines.push_back({f, t}); }
  void FillRect(const TRect& r, TColor c) override { Rects.push_back({r, c}); }
  std::vector<TLine> Lines;
  std::vector<std::pair<TRect, TColor>> Rects;
};

// One signal over a channel, with a frame of 100 x 100 pixels over the window.
struct WalkFixture : ::testing::Test {
  TChartCore chart;
  TFakeSource source;
  TFakeChannel ch;
  TSignal* sig = nullptr;
  TPointSet* ps = nullptr;
  TTraceFrame frame;
  TRecordingCanvas canvas;

  void Make(TPointSetKind kind, double windowStart, double windowEnd) {
    source.Attach(chart);
    sig = chart.Plots().AddPlot()->AddSignal();
    ps = AddChannel(*sig, ch, kind);
    frame.Trace = {0, 0, 100, 100};
    frame.WindowStart = At(windowStart);
    frame.WindowEnd = At(windowEnd);
    frame.Lower = 0;
    frame.Upper = 100;
  }
  void Push(double t, double v) {
    ch.Times.push_back(At(t));
    ch.Values.push_back(v);
  }
  int VerticalLinesAt(int x) const {
    int n = 0;
    for (const auto& l : canvas.Lines) n += l.From.X == x && l.To.X == x && l.From.Y != l.To.Y;
    return n;
  }
};

TEST_F(WalkFixture, TenThousandSamplesInOneColumnMakeOneStroke) {
  Push(0, 50);
  for (int i = 0; i < 10000; ++i) Push(0.5 + i * 1e-8, 10 + (i % 81));
  Push(1.0, 50);
  Make(pskAnalog, 0, 1);
  DrawAnalogSignal(canvas, *sig, frame);
  EXPECT_EQ(VerticalLinesAt(50), 1);
  EXPECT_LE(canvas.Lines.size(), 3u);  // the stroke and a join on each side
  const auto stroke = std::find_if(canvas.Lines.begin(), canvas.Lines.end(),
                                   [](auto& l) { return l.From.X == 50 && l.To.X == 50; });
  ASSERT_NE(stroke, canvas.Lines.end());
  EXPECT_EQ(std::min(stroke->From.Y, stroke->To.Y), 100 - 90);
  EXPECT_EQ(std::max(stroke->From.Y, stroke->To.Y), 100 - 10);
}

// Columns whose strokes span the same rows leave their joins out: a join between
// neighbours could draw no pixel the two strokes have not drawn. A join that leaves
// the rows of a stroke is drawn.
TEST_F(WalkFixture, JoinsCoveredByBothStrokesAreLeftOut) {
  // Ten full swings per pixel column between 10 and 90, then a step up to 95 held for
  // the last five columns.
  for (int i = 0; i < 20000; ++i) Push(i * 0.00005, i < 19000 ? 50 + 40 * std::sin(i * 2 * M_PI / 20) : 95);
  Make(pskAnalog, 0, 0.99995);
  struct Case {
    TDrawMode mode;
    bool envelopes;
  } cases[] = {{dmCROSS, true}, {dmCROSS, false}, {dmSTAIRS, true}, {dmSTAIRS, false}};
  for (const Case& c : cases) {
    sig->DrawMode = c.mode;
    frame.UseEnvelopes = c.envelopes;
    canvas.Lines.clear();
    DrawAnalogSignal(canvas, *sig, frame);
    int joins = 0, strokes = 0;
    for (const auto& l : canvas.Lines) (l.From.X == l.To.X ? strokes : joins) += 1;
    EXPECT_GE(strokes, 94) << int(c.mode) << c.envelopes;
    // Only from the step on: to it, and along the held value, whose columns have no strokes.
    EXPECT_GE(joins, 1) << int(c.mode) << c.envelopes;
    EXPECT_LE(joins, 2 * 6) << int(c.mode) << c.envelopes;
  }
}

TEST_F(WalkFixture, WindowBetweenSamplesStartsAndEndsAtItsEdges) {
  for (int i = 0; i < 4; ++i) Push(i, i * 10.0);
  struct Case {
    TDrawMode mode;
    int firstY, lastY;
  } cases[] = {{dmCROSS, 100 - 5, 100 - 25}, {dmSTAIRS, 100 - 0, 100 - 20}};
  Make(pskAnalog, 0.5, 2.5);
  for (const auto& c : cases) {
    sig->DrawMode = c.mode;
    canvas.Lines.clear();
    DrawAnalogSignal(canvas, *sig, frame);
    ASSERT_FALSE(canvas.Lines.empty());
    EXPECT_EQ(canvas.Lines.front().From, (TPoint{0, c.firstY})) << int(c.mode);
    EXPECT_EQ(canvas.Lines.back().To.X, 100) << int(c.mode);
    // Stairs end with the vertical step to the held value at the edge.
    EXPECT_EQ(canvas.Lines.back().To.Y, c.lastY) << int(c.mode);
  }
}

TEST_F(WalkFixture, LinkTimeGapLeavesAGap) {
  for (double t : {0.0, 1.0, 2.0, 5.0, 6.0}) Push(t, 50);
  Make(pskAnalog, 0, 10);
  ps->LinkLimitOn = true;
  ps->LinkTimeLimit = 1.5;
  DrawAnalogSignal(canvas, *sig, frame);
  for (const auto& l : canvas.Lines) EXPECT_FALSE(l.From.X == 20 && l.To.X == 50) << "joined across the gap";
  EXPECT_EQ(canvas.Lines.size(), 3u);
  ps->LinkLimitOn = false;
  canvas.Lines.clear();
  DrawAnalogSignal(canvas, *sig, frame);
  EXPECT_EQ(canvas.Lines.size(), 4u);
}

TEST_F(WalkFixture, WindowOutsideTheSamplesDrawsNothing) {
  for (int i = 0; i < 4; ++i) Push(i, 1);
  Make(pskAnalog, 10, 20);
  DrawAnalogSignal(canvas, *sig, frame);
  EXPECT_TRUE(canvas.Lines.empty());
}

TEST_F(WalkFixture, BinaryShortZeroInOneColumn) {
  Push(0, 1);
  Push(0.5, 1);
  Push(0.5 + 1e-6, 0);
  Push(0.5 + 2e-6, 1);
  Push(1.0, 1);
  Make(pskBinary, 0, 1);
  sig->Color = ColorGreen;
  struct Case {
    TChartOptions options;
    bool ambiguity;
  } cases[] = {{0, false},
               {OptionBit(voPoints), false},
               {OptionBit(voMarkManyStates), false},
               {TChartOptions(OptionBit(voPoints) | OptionBit(voMarkManyStates)), true}};
  for (const auto& c : cases) {
    frame.Options = c.options;
    canvas.Lines.clear();
    canvas.Rects.clear();
    DrawBinarySignal(canvas, *sig, frame, frame.Trace);
    for (const auto& r : canvas.Rects) EXPECT_NE(r.second, ColorBlack) << "a bar for the short 0";
    EXPECT_EQ(VerticalLinesAt(50), c.ambiguity ? 1 : 0) << c.options;
  }
}

TEST_F(WalkFixture, DenseSamplesShowNoPoints) {
  for (int i = 0; i < 1000; ++i) Push(i * 0.001, 50);
  Make(pskAnalog, 0, 1);
  frame.Options = OptionBit(voPoints);
  DrawAnalogSignal(canvas, *sig, frame);
  EXPECT_LE(canvas.Lines.size(), 110u);  // only the trace
  ch = {};
  for (int i = 0; i < 5; ++i) Push(i * 0.2, 50);
  ps->Count = 5;
  canvas.Lines.clear();
  DrawAnalogSignal(canvas, *sig, frame);
  EXPECT_GE(canvas.Lines.size(), 4u + 5u * 4u);  // the joins and a square per sample
}

TEST_F(WalkFixture, DeepZoomKeepsPixelsInBand) {
  Push(0, -1e300);
  Push(1, 1e300);
  Make(pskAnalog, 0.5, 0.5 + 1e-9);
  frame.Lower = 0;
  frame.Upper = 1e-12;
  DrawAnalogSignal(canvas, *sig, frame);
  for (const auto& l : canvas.Lines) {
    EXPECT_LT(std::abs(l.From.Y), 1 << 22);
    EXPECT_LT(std::abs(l.To.X), 1 << 22);
  }
}

// ---------------------------------------------------------------- time window

struct WindowFixture : ::testing::Test {
  TChartCore chart;
  TFakeSource source;
  TFakeChannel ch = Regular(1001, 0, 0.01);  // 10 s
  void SetUp() override {
    source.Attach(chart);
    AddChannel(*chart.Plots().AddPlot()->AddSignal(), ch, pskAnalog);
    chart.RebuildPlotLists();
    chart.CalcLayout(800, 600, 96, 16, 16);
  }
};

TEST_F(WindowFixture, TenMiddleZooms) {
  for (int i = 0; i < 10; ++i) chart.ZoomInMiddle();
  EXPECT_NEAR(chart.WindowSize(), 34.87, 0.005);
  EXPECT_NEAR(chart.WindowOffset() + chart.WindowSize() / 2, 50, 1e-9);
  chart.ShowWholeRecording();
  EXPECT_DOUBLE_EQ(chart.WindowSize(), 100);
  EXPECT_DOUBLE_EQ(chart.WindowOffset(), 0);
}

TEST_F(WindowFixture, PointZoomsKeepTheTimeUnderTheMouse) {
  const TDrawContext& c = chart.Screen();
  const int x = c.TimeAxis.Left + RectWidth(c.TimeAxis) / 4;
  double before = 0, after = 0;
  ASSERT_TRUE(chart.XToSecondsFromStart(x, before));
  ASSERT_TRUE(chart.ZoomOutAtPoint(x));
  ASSERT_TRUE(chart.XToSecondsFromStart(x, after));
  EXPECT_NEAR(before, after, 1e-9);
  EXPECT_FALSE(chart.ZoomOutAtPoint(c.TimeAxis.Left - 1));
}

TEST_F(WindowFixture, ZoomToTimesAndTimeToX) {
  ASSERT_TRUE(chart.ZoomToTimes(false, At(3), At(2)));
  const TDrawContext& c = chart.Screen();
  EXPECT_NEAR(static_cast<double>((c.WindowStart - At(2)) * kDay), 0, 1e-6);
  int x = 0;
  EXPECT_TRUE(chart.TimeToX(c.TimeAxis, true, x, c, At(2.5)));
  EXPECT_NEAR(x, c.TimeAxis.Left + RectWidth(c.TimeAxis) / 2, 1);
  EXPECT_FALSE(chart.TimeToX(c.TimeAxis, true, x, c, At(4)));
  EXPECT_EQ(x, 0);
}

TEST_F(WindowFixture, ThousandfoldTimeZoomStaysBounded) {
  for (int i = 0; i < 1000; ++i) chart.ZoomInAtPoint(chart.Screen().TimeAxis.Left + 10);
  for (int i = 0; i < 300; ++i) chart.ZoomOutMiddle();
  EXPECT_TRUE(std::isfinite(chart.WindowSize()));
  EXPECT_LE(chart.WindowSize(), 1e9);
  EXPECT_GE(chart.WindowSize(), 1e-9);
}

TEST_F(WindowFixture, LayoutTable) {
  // Without binary plots the analog plots take the whole height, wherever the splitter was.
  chart.SetAnalogBoxPercentSize(0);
  chart.CalcLayout(800, 600, 96, 16, 16);
  const TDrawContext& c = chart.Screen();
  EXPECT_EQ(RectHeight(c.Analog), RectHeight(c.PlotsArea) - 5);
  EXPECT_EQ(RectHeight(c.Binary), 0);
  EXPECT_EQ(c.Binary.Bottom, c.PlotsArea.Bottom);
  EXPECT_EQ(RealHeightPixels(*chart.AnalogPlots()[0], 96), RectHeight(c.Analog));
  EXPECT_EQ(c.Work, (TRect{3, 3, 800 - 3 - 16, 600 - 3 - 16}));
  EXPECT_EQ(RectHeight(c.Header), 94);  // 25 mm at 96 dpi
  EXPECT_EQ(c.TimeAxis.Left, c.Work.Left + 302);  // after the 80 mm text column

  chart.SetTextBoxLocation(tbTop);
  chart.SetTextBoxVisible(false);
  chart.CalcLayout(800, 600, 96, 16, 16);
  TRect trace, text;
  const TRect plot{10, 100, 500, 300};
  chart.SplitPlotRect(chart.Screen(), trace, text, plot);
  EXPECT_EQ(text, (TRect{10, 100, 500, 130}));  // 8 mm even without the text column
  EXPECT_EQ(trace, (TRect{10, 130, 500, 300}));
  EXPECT_EQ(chart.Screen().TimeAxis.Left, chart.Screen().Work.Left);
}

TEST(ChartSelection, ValidityAndOrder) {
  TChartCore chart;
  TChartTime a = 0, b = 0;
  EXPECT_FALSE(chart.GetSelection(a, b));
  chart.Selection.BeginAt(5);
  EXPECT_FALSE(chart.Selection.IsValid());  // begun, never extended
  chart.Selection.ExtendTo(0);
  EXPECT_FALSE(chart.Selection.IsValid());
  chart.Selection.ExtendTo(3);
  ASSERT_TRUE(chart.Selection.IsValid());
  EXPECT_EQ(chart.Selection.SliceStart(), 3);
  ASSERT_TRUE(chart.GetSelection(a, b));
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 5);
  chart.Selection.BeginAt(4);
  chart.Selection.ExtendTo(4);
  EXPECT_FALSE(chart.GetSelection(a, b));  // no length
  chart.Clear();
  EXPECT_FALSE(chart.Selection.IsValid());
}

TEST(ValueWindow, SetAndFit) {
  TChartCore chart;
  TFakeSource source;
  source.Attach(chart);
  TFakeChannel ch = Regular(10, 0, 1, [](int i) { return 40.0 + i; });
  TPlot* plot = chart.Plots().AddPlot();
  AddChannel(*plot->AddSignal(), ch, pskAnalog)->SetRangeMinMax(0, 100);
  plot->MinSpan = 0;
  ASSERT_TRUE(chart.ZoomToFit(*plot));
  EXPECT_NEAR(plot->Offset, 40, 1e-9);
  EXPECT_NEAR(plot->Size, 9 * 1.1, 1e-9);
  chart.SetValueWindow(*plot, 10, 1e-5);
  EXPECT_DOUBLE_EQ(plot->Size, 1e-5);
  chart.SetValueWindow(*plot, NAN, 1);
  EXPECT_DOUBLE_EQ(plot->Offset, 10);
}

// ---------------------------------------------------------------- rendered frame

QColor Px(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

struct FrameFixture : ::testing::Test {
  std::unique_ptr<TVkChart> chart;
  TFakeSource source;
  TFakeChannel flat = Regular(2001, 0, 0.005, [](int) { return 30.0; });
  TFakeChannel burst;
  TPlot* plot = nullptr;
  TSignal* sig = nullptr;

  void SetUp() override {
    chart = std::make_unique<TVkChart>();
    QFont f("DejaVu Sans");
    f.setPointSize(8);
    chart->setFont(f);
    source.Attach(*chart);
    chart->BeginUpdate();
    plot = chart->Plots().AddPlot();
    plot->Color = ColorWhite;
    sig = plot->AddSignal();
    sig->Color = 0xFF0000;  // blue
    TPointSet* ps = AddChannel(*sig, flat, pskAnalog);
    ps->SetRangeMinMax(-100, 100);
    ps->TrigDateTime = At(5);
    chart->SetTextBoxVisible(false);
    chart->SetDisplayOptions2(OptionBit(voTrigPoints));
    chart->EndUpdate();
    chart->resize(800, 600);
    chart->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
  }
  QImage Render() {
    chart->DoRedraw();
    const QImage img = chart->BackBitmap();
    if (const char* dir = std::getenv("CHART_TEST_SHOTS"))
      img.save(QString(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
    return img;
  }
  int RowOf(double v) {
    double mn, mx;
    plot->GetValueRange(mn, mx);
    const TRect& b = plot->Bounds();
    return b.Bottom - static_cast<int>(std::nearbyint(RectHeight(b) * (v - mn) / (mx - mn)));
  }
};

// With a large desktop font (14 points) the binary rows grow to a line of their labels:
// each row's label is drawn within its own rows of pixels, none on another's; at the
// font smaller than the rows they keep their stored height.
TEST_F(FrameFixture, BinaryRowsFollowTheFontAndTheirLabelsNeverOverlap) {
  TFakeChannel bits = Regular(2001, 0, 0.005, [](int i) { return double((i / 100) % 2); });
  std::vector<TPlot*> rows;
  chart->BeginUpdate();
  for (int i = 0; i < 6; ++i) {
    TPlot* p = chart->Plots().AddPlot();
    p->Color = ColorWhite;
    TSignal* s = p->AddSignal();
    s->Color = 0x0000FF;  // red
    s->SignalName()->Value = "D" + std::to_string(i + 1);
    AddChannel(*s, bits, pskBinary);
    rows.push_back(p);
  }
  chart->SetDisplayOptions2(OptionBit(voSignalName));
  chart->SetTextBoxVisible(true);
  chart->SetAnalogBoxPercentSize(30);
  chart->EndUpdate();
  // A font smaller than the stored height leaves it.
  QFont small = chart->font();
  small.setPixelSize(6);
  chart->setFont(small);
  Render();
  EXPECT_EQ(RectHeight(rows[0]->Bounds()), MmToPx(96, chart->DefDigitalPlotHeight));
  QFont large = chart->font();
  large.setPointSize(14);
  chart->setFont(large);
  const QImage img = Render();
  const int line = QFontMetrics(large).height();
  std::vector<std::set<int>> inked(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    const TRect& b = rows[r]->Bounds();
    ASSERT_GE(RectHeight(b), line) << "row " << r;
    // The label column: the red of the row's label, left of the traces.
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < chart->Screen().BinaryLessText.Left; ++x) {
        const QColor c = img.pixelColor(x, y);
        if (y >= b.Top && y < b.Bottom && c.red() > 150 && c.green() < 100 && c.blue() < 100) inked[r].insert(y);
      }
    EXPECT_FALSE(inked[r].empty()) << "row " << r << " shows no label";
  }
  // Each label wholly in its row: the rows next to each other share no inked pixel row, and a
  // label reaches neither its row's top nor its bottom edge (where it would be cut).
  for (size_t r = 0; r < rows.size(); ++r) {
    const TRect& b = rows[r]->Bounds();
    if (inked[r].empty()) continue;
    EXPECT_GT(*inked[r].begin(), b.Top) << "row " << r;
    EXPECT_LT(*inked[r].rbegin(), b.Bottom - 1) << "row " << r;
  }
}

// A long signal label breaks so that no line starts with a separator or a blank, and
// nothing of it is lost, at every width.
TEST_F(FrameFixture, LongLabelsBreakAfterTheirSeparators) {
  chart->BeginUpdate();
  chart->SetDisplayOptions2(OptionBit(voSignalName) | OptionBit(voSignalDescr) | OptionBit(voUnits) |
                            OptionBit(voStationName) | OptionBit(voZoom));
  sig->SignalName()->Value = "IA ";
  sig->SignalDescr()->Value = " Line123";
  sig->StationName()->Value = " SMARTSTATION";
  plot->Size = 100 / 124.38;
  chart->SetTextBoxVisible(true);
  chart->EndUpdate();
  const auto squeezed = [](const std::vector<QString>& lines) {
    QString all;
    for (const QString& l : lines) all += l;
    return all.remove(' ');
  };
  const std::vector<QString> whole = chart->SignalLabelLines(*sig, 5000, 1000);
  ASSERT_EQ(whole.size(), 1u);
  ASSERT_TRUE(whole[0].contains("x124")) << whole[0].toStdString();
  int broken = 0;
  QString lastOfTwo;
  for (int width = 40; width < 600; width += 3) {
    const std::vector<QString> lines = chart->SignalLabelLines(*sig, width, 1000);
    broken += lines.size() > 1;
    if (lines.size() == 2) lastOfTwo = lines[1];
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_FALSE(lines[i].startsWith(',')) << width << ": " << lines[i].toStdString();
      EXPECT_FALSE(lines[i].startsWith(' ')) << width << ": " << lines[i].toStdString();
    }
    EXPECT_EQ(squeezed(lines), squeezed(whole)) << width;
  }
  EXPECT_GT(broken, 10);
  // Just too narrow for one line: the zoom goes to the next one with its caption.
  EXPECT_EQ(lastOfTwo, whole[0].mid(whole[0].indexOf("Zoom:  x124")));
  Render();
}

// Value labels on a plot's top and bottom grid lines are written whole inside the
// plot, not cut by the plot above or below.
TEST_F(FrameFixture, ValueLabelsOnTheEdgeLinesStayWhole) {
  for (double& v : flat.Values) v = 30;  // a line between the labels of 20 and 40
  chart->BeginUpdate();
  sig->GetPointSet(0)->SetRangeMinMax(-1, 101);
  TPlot* below = chart->Plots().AddPlot();
  below->Color = ColorWhite;
  TSignal* s2 = below->AddSignal();
  s2->Color = 0xFF0000;
  AddChannel(*s2, flat, pskAnalog)->SetRangeMinMax(-1, 101);
  chart->SetDisplayOptions2(0);
  chart->EndUpdate();
  const QImage img = Render();
  const QFontMetrics fm(chart->font());
  for (TPlot* p : {plot, below}) {
    ASSERT_EQ(p->Axis().Count, 6);  // 0, 20, ... 100: the first and last lie a pixel from the edges
    const TRect& b = p->Bounds();
    const int left = b.Right - fm.horizontalAdvance("100") - fm.horizontalAdvance(' ') - 2;
    // Rows holding the labels' dark ink, grouped into runs.
    std::vector<std::pair<int, int>> runs;
    for (int y = b.Top; y < b.Bottom; ++y) {
      bool ink = false;
      for (int x = left; x < b.Right - 2 && !ink; ++x) {  // not the area's frame
        ink = qGray(img.pixel(x, y)) < 110 && Px(img, x, y) != QColor(Qt::blue);
      }
      if (!ink) continue;
      if (!runs.empty() && runs.back().second == y) runs.back().second = y + 1;
      else runs.push_back({y, y + 1});
    }
    // The trace is a line of the pen's width, not a label.
    std::erase_if(runs, [](const std::pair<int, int>& r) { return r.second - r.first <= 2; });
    ASSERT_EQ(runs.size(), 6u);
    const int middle = runs[2].second - runs[2].first;
    EXPECT_GT(middle, 4);
    EXPECT_NEAR(runs.front().second - runs.front().first, middle, 1) << "the top label is cut";
    EXPECT_NEAR(runs.back().second - runs.back().first, middle, 1) << "the bottom label is cut";
  }
}

// Pixels that differ from the background in both pictures, and those that differ in one.
int InkMismatch(const QImage& a, const QImage& b, QColor back) {
  int n = 0;
  for (int y = 0; y < a.height() && y < b.height(); ++y)
    for (int x = 0; x < a.width() && x < b.width(); ++x)
      n += (a.pixelColor(x, y) != back) != (b.pixelColor(x, y) != back);
  return n;
}

// Short plots of wide ranges, each with a blue trace sweeping its whole range: every
// value label is written whole, apart from the others (in its plot and the neighbours'),
// and no trace runs through it.
TEST_F(FrameFixture, ValueLabelsKeepApartAndAboveTheTraces) {
  static TFakeChannel sweep = Regular(2001, 0, 0.005, [](int i) { return std::sin(i * 0.37); });
  static TFakeChannel level = Regular(2001, 0, 0.005, [](int) { return 0.0; });
  std::vector<std::unique_ptr<TFakeChannel>> keep;
  chart->BeginUpdate();
  chart->Plots().Clear();
  const double ranges[] = {1000, 50, 2, 100, 1000};
  for (double r : ranges) {
    TPlot* p = chart->Plots().AddPlot();
    p->Color = ColorWhite;
    TSignal* a = p->AddSignal();
    a->Color = 0x0000FF;  // red: the labels' colour
    TPointSet* pa = AddChannel(*a, level, pskAnalog);
    pa->Color = a->Color;
    pa->SetRangeMinMax(-r, r);
    TSignal* b = p->AddSignal();
    b->SetUnits("kV");
    b->Color = 0xFF0000;  // blue: the trace that sweeps the labels
    auto ch = std::make_unique<TFakeChannel>(sweep);
    for (double& v : ch->Values) v *= r;
    TPointSet* pb = AddChannel(*b, *ch, pskAnalog);
    pb->Color = b->Color;
    pb->SetRangeMinMax(-r, r);
    keep.push_back(std::move(ch));
  }
  chart->SetDisplayOptions2(OptionBit(voYGrids));
  chart->EndUpdate();
  for (QSize size : {QSize(800, 600), QSize(640, 480)}) {
    SCOPED_TRACE(size.height());
    chart->resize(size);
    const QImage img = Render();
    const QFontMetrics fm(chart->font(), &img);
    std::vector<TRect> all;
    int labelled = 0, inView = 0;
    for (int i = 0; i < chart->Plots().Count(); ++i) {
      TPlot& p = *chart->Plots().GetPlot(i);
      // The plots wholly in view (the area scrolls the others).
      const TRect& area = chart->Screen().Analog;
      if (!(RectHeight(p.Bounds()) > 0) || p.Bounds().Top < area.Top || p.Bounds().Bottom > area.Bottom) continue;
      ++inView;
      TRect trace, text;
      chart->SplitPlotRect(chart->Screen(), trace, text, p.Bounds());
      const std::vector<TVkChart::TValueLabel> labels = chart->ValueLabels(fm, p, trace);
      labelled += !labels.empty();
      for (const TVkChart::TValueLabel& l : labels) {
        SCOPED_TRACE(l.Text);
        const TRect& b = l.Box;
        EXPECT_GE(b.Left, trace.Left);
        EXPECT_LT(b.Right, trace.Right);
        EXPECT_GE(b.Top, trace.Top);
        EXPECT_LE(b.Bottom, trace.Bottom);
        for (const TRect& o : all) EXPECT_FALSE(b.Left < o.Right && o.Left < b.Right && b.Top < o.Bottom && o.Top < b.Bottom);
        all.push_back(b);
        // What is drawn there is the label alone, written whole, in red on the plot.
        QImage alone(RectWidth(b), RectHeight(b), QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
          QPainter q(&alone);
          q.setFont(chart->font());
          q.setPen(QColor(255, 0, 0));
          q.drawText(0, fm.ascent(), QString::fromStdString(l.Text));
        }
        const QImage shown = img.copy(b.Left, b.Top, RectWidth(b), RectHeight(b)).convertToFormat(QImage::Format_RGB32);
        EXPECT_LE(InkMismatch(alone, shown, Qt::white), 2) << "plot " << i;
      }
    }
    EXPECT_GE(inView, 2);
    EXPECT_EQ(labelled, inView);
  }
}

TEST_F(FrameFixture, HeaderAreasAndConstantSignal) {
  const QImage img = Render();
  const TDrawContext& c = chart->Screen();
  ASSERT_EQ(img.logicalDpiY(), 96);
  // Header: black outline, the axis colour bar at its bottom.
  EXPECT_EQ(Px(img, c.Header.Left, c.Header.Top + 10), QColor(Qt::black));
  EXPECT_EQ(Px(img, c.TimeAxis.Left + 50, c.TimeAxis.Bottom - 2), ToQColor(chart->AxisColor()));
  // Without binary plots there is no binary area: the analog plots reach the bottom.
  EXPECT_EQ(RectHeight(c.Binary), 0);
  EXPECT_EQ(c.Analog.Bottom + 5, c.PlotsArea.Bottom);
  // The constant 30 on its row, in its colour.
  const int y = RowOf(30);
  for (int x : {c.TimeAxis.Left + 100, c.TimeAxis.Left + 300}) EXPECT_EQ(Px(img, x, y), QColor(Qt::blue)) << x;
  EXPECT_NE(Px(img, c.TimeAxis.Left + 100, y - 3), QColor(Qt::blue));
  // A red dotted trigger line at 5 s.
  int x = 0;
  ASSERT_TRUE(chart->TimeToX(plot->Bounds(), true, x, c, At(5)));
  int red = 0, white = 0;
  for (int yy = plot->Bounds().Top + 5; yy < plot->Bounds().Top + 40; ++yy) {
    red += Px(img, x, yy) == QColor(Qt::red);
    white += Px(img, x, yy) == QColor(Qt::white);
  }
  EXPECT_GT(red, 5);
  EXPECT_GT(white, 5);  // dotted
}

// A title wider than the header shows whole on further rows, each within the header as
// the header font measures it, and the header grows by them; a title too long even for
// three rows ends in "…", in time linear in its length. A printed page shows one row.
TEST_F(FrameFixture, LongTitleWrapsAndTheHeaderGrows) {
  const std::string words = "Stacja Zachodnia, Rejestrator R-12 pole 4, Pobudzenie od I0>, fn= 1.20 kHz";
  const std::string word(60, 'W');
  const std::string huge(1 << 20, 'x');
  struct TCase {
    int Width;
    std::string Title;
    bool Whole;
  };
  for (const TCase& t : {TCase{300, words, true}, TCase{800, words, true}, TCase{400, word, true},
                         TCase{400, huge, false}, TCase{300, words + " " + huge, false}}) {
    SCOPED_TRACE(std::to_string(t.Width) + " " + t.Title.substr(0, 40));
    chart->resize(t.Width, 600);
    chart->SetTitle("");
    Render();
    const int plainHeader = RectHeight(chart->Screen().Header);
    chart->SetTitle(t.Title);
    const QImage img = Render();
    const TDrawContext& c = chart->Screen();
    QImage probe(10, 10, QImage::Format_RGB32);
    QPainter P(&probe);
    P.setFont(chart->HeaderFont());
    TQtCanvas canvas(P);
    const int w = canvas.TextWidth("A"), h = canvas.TextHeight("A");
    const std::vector<std::string> rows = chart->TitleRows(canvas, c.TimeAxis);
    ASSERT_FALSE(rows.empty());
    ASSERT_LE(rows.size(), 3u);
    std::string joined;
    for (const std::string& r : rows) {
      EXPECT_LE(canvas.TextWidth(r), RectWidth(c.TimeAxis) - 2 * w) << r;
      EXPECT_FALSE(r.starts_with(' ') || r.ends_with(' ')) << r;
      joined += r;
    }
    if (t.Whole) {
      std::string plain = t.Title;
      std::erase(plain, ' ');
      std::erase(joined, ' ');
      EXPECT_EQ(joined, plain);
    } else {
      EXPECT_TRUE(rows.back().ends_with("\u2026"));
    }
    EXPECT_EQ(RectHeight(c.Header), plainHeader + static_cast<int>(rows.size() - 1) * (h + h / 4));
    EXPECT_GE(chart->HeaderTextBottom(), c.TimeAxis.Top + static_cast<int>(rows.size()) * (h + h / 4));
    EXPECT_EQ(img.size(), chart->size());
    // A printed page's header keeps its height: the title takes one row there, never
    // drawn over the time lines below it.
    const std::vector<std::string> printed = chart->TitleRows(canvas, c.TimeAxis, skPrinter);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed.front() == rows.front(), rows.size() == 1) << printed.front();
  }
}

// A low window (a small screen at a large scale): the title takes fewer rows, so that
// the plots keep their room and their traces show.
TEST_F(FrameFixture, LowWindowKeepsThePlotsRoomForTheirTraces) {
  chart->SetTitle("Stacja Zachodnia, Rejestrator R-12 pole 4, Pobudzenie od I0>, fn= 1.20 kHz, zapis 17");
  for (const int height : {600, 260, 230, 210, 190}) {
    SCOPED_TRACE(height);
    chart->resize(320, height);
    const QImage img = Render();
    const TDrawContext& c = chart->Screen();
    const int room = static_cast<int>(std::lround(20 * c.DpiY / 25.4));
    const int base = static_cast<int>(std::lround(chart->AxisBoxHeight() * c.DpiY / 25.4));
    // The title's rows below the first leave the plots 20 mm, or what the header's own
    // height leaves when that is less.
    EXPECT_GE(c.Work.Bottom - c.Header.Bottom, std::min(room, RectHeight(c.Work) - base));
    if (height == 600) {
      EXPECT_GT(RectHeight(c.Header), base);  // room enough: the title wraps
    }
    int blue = 0;
    for (int y = c.Header.Bottom; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) blue += img.pixelColor(x, y) == QColor(Qt::blue);
    EXPECT_GT(blue, 5);
  }
}

// A chart on a small screen at a large scale (a maximised viewer of 683x384 logical
// pixels, less the bars, and smaller): the header gives up rows, never its time band,
// so that a plot keeps its room, or half the height, the labels' column leaves the
// traces half the width, and the trace shows.
TEST_F(FrameFixture, SmallWindowsKeepAPlotAndItsTrace) {
  chart->BeginUpdate();
  chart->SetTitle("Stacja Zachodnia, Rejestrator R-12 pole 4, Pobudzenie od I0>");
  TPlot* hidden = chart->Plots().AddPlot();
  AddChannel(*hidden->AddSignal(), flat, pskAnalog);
  hidden->SetVisible(false);  // announced in the header
  chart->SetTextBoxVisible(true);  // the signal labels' column beside the traces
  chart->EndUpdate();
  for (const QSize size : {QSize(683, 260), QSize(683, 150), QSize(340, 120), QSize(175, 80), QSize(175, 50)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    chart->resize(size);
    const QImage img = Render();
    const TDrawContext& c = chart->Screen();
    const int work = RectHeight(c.Work), header = RectHeight(c.Header);
    const int room = static_cast<int>(std::lround(chart->PlotsLeastMm * c.DpiY / 25.4));
    const int least = chart->HeaderLeast();
    ASSERT_GT(least, static_cast<int>(std::lround(8 * c.DpiY / 25.4)));  // the time band and a row
    EXPECT_LE(header, std::max(std::min(least, work / 2), work - room));
    EXPECT_GE(header, std::min(least, work / 2));
    EXPECT_GT(RectHeight(c.Analog), 0);
    // The labels' column leaves the traces half the width at least.
    EXPECT_GE(RectWidth(c.TimeAxis), RectWidth(c.Work) - RectWidth(c.Work) / 2);
    // The header's text ends above its time band's labels.
    QImage probe(10, 10, QImage::Format_RGB32);
    QPainter P(&probe);
    P.setFont(chart->HeaderFont());
    TQtCanvas canvas(P);
    const int row = canvas.TextHeight("A") + canvas.TextHeight("A") / 4;
    if (header >= least) {
      EXPECT_LE(chart->HeaderTextBottom(), c.TimeAxis.Bottom - (least - row));
    }
    // The plot shows whole in its area, and its trace in it.
    EXPECT_GE(plot->Bounds().Top, c.Analog.Top);
    EXPECT_LE(plot->Bounds().Bottom, c.Analog.Bottom);
    int blue = 0;
    for (int y = c.Header.Bottom; y < c.Analog.Bottom; ++y)
      for (int x = c.TimeAxis.Left; x < c.TimeAxis.Right; ++x) blue += img.pixelColor(x, y) == QColor(Qt::blue);
    EXPECT_GT(blue, 5);
  }
}

// The header's rows in a header too low for them: the empty title row goes first, the
// last row that fits takes the rest on one line, ended in "…" where it is too wide.
TEST(HeaderRows, FoldIntoTheRowsThatFit) {
  TRecordingCanvas canvas;  // 6 pixels a byte
  struct TCase {
    std::vector<std::string> Title;
    std::string Extra;
    size_t Fit;
    int Width;
    std::vector<std::string> Lines;
    size_t TitleCount;
    bool Folded;
  };
  const std::vector<std::string> times{"Start: 1", "Wzw: 2"};
  for (const TCase& t : {
           TCase{{"T"}, "", 3, 600, {"T", "Start: 1", "Wzw: 2"}, 1, false},
           TCase{{}, "H", 3, 600, {"", "Start: 1", "Wzw: 2"}, 1, false},
           TCase{{}, "H", 2, 600, {"Start: 1", "Wzw: 2"}, 0, false},
           TCase{{"T"}, "H", 2, 600, {"T", "Start: 1   Wzw: 2   H"}, 1, true},
           TCase{{"T"}, "H", 1, 600, {"T   Start: 1   Wzw: 2   H"}, 1, true},
           TCase{{"T"}, "", 1, 60, {}, 1, true},
           TCase{{"T"}, "H", 0, 600, {}, 0, true},
       }) {
    SCOPED_TRACE(::testing::PrintToString(t.Lines));
    const THeaderRows plan = PlanHeaderRows(canvas, t.Title, times, t.Extra, t.Fit, t.Width);
    EXPECT_EQ(plan.TitleCount, t.TitleCount);
    EXPECT_EQ(plan.Folded, t.Folded);
    if (t.Width >= 600) {
      EXPECT_EQ(plan.Lines, t.Lines);
      continue;
    }
    ASSERT_EQ(plan.Lines.size(), 1u);
    EXPECT_TRUE(plan.Lines[0].starts_with("T   S")) << plan.Lines[0];
    EXPECT_TRUE(plan.Lines[0].ends_with("\u2026")) << plan.Lines[0];
    EXPECT_LE(canvas.TextWidth(plan.Lines[0]), t.Width);
  }
  // A time line wider than a header with rows enough ends in "…" too.
  const THeaderRows narrow = PlanHeaderRows(canvas, {}, {"Start: 07/01/2017 15:35:41"}, "", 3, 60);
  ASSERT_EQ(narrow.Lines.size(), 2u);
  EXPECT_TRUE(narrow.Lines[1].ends_with("\u2026")) << narrow.Lines[1];
  EXPECT_LE(canvas.TextWidth(narrow.Lines[1]), 60);
}

TEST_F(FrameFixture, BurstCoversItsColumnAndSelectedPlotIsFramed) {
  flat.Values[600] = 90;
  flat.Values[601] = -90;
  plot->Selected = true;
  chart->RequestRebuild();
  const QImage img = Render();
  const TDrawContext& c = chart->Screen();
  int x = 0;
  ASSERT_TRUE(chart->TimeToX(plot->Bounds(), true, x, c, At(3.0)));
  int covered = 0;
  for (int y = RowOf(80); y <= RowOf(-80); ++y) covered += Px(img, x, y) == QColor(Qt::blue) || Px(img, x + 1, y) == QColor(Qt::blue) || Px(img, x - 1, y) == QColor(Qt::blue);
  EXPECT_EQ(covered, RowOf(-80) - RowOf(80) + 1);
  EXPECT_EQ(Px(img, plot->Bounds().Left + 2, plot->Bounds().Top + 20), QColor(Qt::red));
}

TEST_F(FrameFixture, RebuildShowsChangesWithoutStaleImage) {
  QImage img = Render();
  const int x = chart->Screen().TimeAxis.Left + 100;
  ASSERT_EQ(Px(img, x, RowOf(30)), QColor(Qt::blue));
  // A repaint keeps the plot's image; a rebuild after a change draws anew.
  sig->Color = ColorGreen;
  chart->RequestRebuild();
  img = Render();
  EXPECT_EQ(Px(img, x, RowOf(30)), ToQColor(ColorGreen));
  // A time correction moves the trigger line.
  sig->GetPointSet(0)->TimeCorrection = 1;
  chart->RequestRebuild();
  img = Render();
  int xt = 0;
  ASSERT_TRUE(chart->TimeToX(plot->Bounds(), true, xt, chart->Screen(), At(6)));
  int red = 0;
  for (int yy = plot->Bounds().Top + 5; yy < plot->Bounds().Top + 40; ++yy) red += Px(img, xt, yy) == QColor(Qt::red);
  EXPECT_GT(red, 5);
}

// A plot keeps its picture's cache, axis and place only once drawn: one never shown has
// none of them; a drawn one is painted again after it is invalidated, and a plot no
// longer shown keeps no place of the picture before.
TEST_F(FrameFixture, OnlyADrawnPlotKeepsWhatItsDrawingNeeds) {
  chart->BeginUpdate();
  TPlot* hidden = chart->Plots().AddPlot();
  TPointSet* ps = AddChannel(*hidden->AddSignal(), flat, pskAnalog);
  ps->SetRangeMinMax(-100, 100);
  hidden->SetVisible(false);
  chart->EndUpdate();
  Render();
  EXPECT_TRUE(plot->HasDrawing());
  EXPECT_TRUE(plot->ImageValid());
  EXPECT_TRUE(plot->Axis().Valid);
  EXPECT_GT(RectHeight(plot->Bounds()), 0);
  EXPECT_FALSE(hidden->HasDrawing());
  EXPECT_FALSE(hidden->Axis().Valid);
  EXPECT_EQ(hidden->Bounds(), TRect{});

  const uint64_t drawn = chart->PlotsDrawn();
  Render();
  EXPECT_EQ(chart->PlotsDrawn(), drawn) << "the cached picture serves";
  plot->Invalidate();
  EXPECT_FALSE(plot->ImageValid());
  Render();
  EXPECT_EQ(chart->PlotsDrawn(), drawn + 1);
  EXPECT_TRUE(plot->ImageValid());

  plot->SetVisible(false);
  hidden->SetVisible(true);
  chart->RequestRebuild();
  Render();
  EXPECT_EQ(plot->Bounds(), TRect{});
  EXPECT_TRUE(hidden->HasDrawing());
  EXPECT_TRUE(hidden->Axis().Valid);
  EXPECT_GT(RectHeight(hidden->Bounds()), 0);
}

TEST_F(FrameFixture, DeepValueAndTimeZoomDraw) {
  chart->SetValueWindow(*plot, 50, 1e-5);
  for (int i = 0; i < 70; ++i) chart->ZoomInMiddle();  // 0.9^70: about a thousandth
  const QImage img = Render();
  EXPECT_FALSE(img.isNull());
  EXPECT_LT(chart->WindowSize(), 0.1);
}

TEST_F(FrameFixture, ScrollBarsMoveTheWindowAndThePlots) {
  for (int i = 0; i < 5; ++i) chart->ZoomInMiddle();
  chart->activateWindow();
  QApplication::setActiveWindow(chart.get());
  // Without the focus a bar's position is the chart's own: nothing moves.
  chart->setFocus();
  const double before = chart->WindowOffset();
  chart->TimeScrollBar()->setValue(300);
  EXPECT_DOUBLE_EQ(chart->WindowOffset(), before);
  chart->AnalogScrollBar()->setValue(chart->AnalogScrollBar()->maximum() / 2);
  EXPECT_DOUBLE_EQ(chart->AnalogScrollMm, 0);
  chart->TimeScrollBar()->setValue(0);
  chart->TimeScrollBar()->setFocus();
  ASSERT_TRUE(chart->TimeScrollBar()->hasFocus());
  chart->TimeScrollBar()->setValue(300);
  EXPECT_NEAR(chart->WindowOffset(), 30, 1e-9);
  chart->TimeScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_DOUBLE_EQ(chart->WindowOffset(), 0);
  // The bar's update after the scroll gives the keys back to the chart.
  chart->UpdateTimeScrollBar();
  EXPECT_TRUE(chart->hasFocus());
  chart->AnalogScrollBar()->setValue(0);
  chart->AnalogScrollBar()->setFocus();
  chart->AnalogScrollBar()->setValue(chart->AnalogScrollBar()->maximum() / 2);
  EXPECT_EQ(chart->AnalogFirst, 0);
  EXPECT_NEAR(chart->AnalogScrollMm, chart->AnalogTotalHeight() / 2, 1e-9);
  // Without binary plots the binary bar stays at the top.
  chart->BinaryScrollBar()->setFocus();
  chart->BinaryScrollBar()->setValue(400);
  EXPECT_EQ(chart->BinaryScrollBar()->value(), 0);
}

TEST_F(FrameFixture, SelectionIsShownInverted) {
  chart->SetEditMode(gmZoomIn);
  chart->Selection.BeginAt(At(6));
  chart->Selection.ExtendTo(At(4));
  chart->RequestRebuild();
  const QImage img = Render();
  const TDrawContext& c = chart->Screen();
  const int inside = chart->PercentToX(chart->TimeToPercent(At(4.5)));
  const int outside = chart->PercentToX(chart->TimeToPercent(At(8)));
  const int y = RowOf(-70);  // plot background, white before
  EXPECT_EQ(Px(img, outside, y), QColor(Qt::white));
  EXPECT_EQ(Px(img, inside, y), QColor(Qt::black));
  EXPECT_EQ(Px(img, inside, c.Analog.Bottom - 3), QColor(Qt::black));
}

// ---------------------------------------------------------------- redraw thread

TEST_F(FrameFixture, HundredRequestsGiveOneCycle) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->CyclesRun() > 0 && chart->RebuildCount() == 0; }, 5000));
  // Let the thread see the quiet counters.
  uint64_t polls = chart->RedrawPolls();
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->RedrawPolls() >= polls + 2; }, 5000));
  const uint64_t before = chart->CyclesRun();
  for (int i = 0; i < 100; ++i) chart->RequestRebuild();
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->CyclesRun() > before; }, 5000));
  polls = chart->RedrawPolls();
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->RedrawPolls() >= polls + 5; }, 5000));
  EXPECT_EQ(chart->CyclesRun(), before + 1);
}

TEST_F(FrameFixture, NoCycleWhileUpdating) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->CyclesRun() > 0; }, 5000));
  chart->BeginUpdate();
  const uint64_t before = chart->CyclesRun();
  chart->RequestRebuild();
  const uint64_t polls = chart->RedrawPolls();
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->RedrawPolls() >= polls + 5; }, 5000));
  EXPECT_EQ(chart->CyclesRun(), before);
  chart->EndUpdate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->CyclesRun() > before; }, 5000));
}

TEST_F(FrameFixture, DestroyingWithRequestsPendingReturns) {
  for (int i = 0; i < 10; ++i) chart->RequestRebuild();
  // Until the thread has posted its request; the GUI thread does not serve it.
  while (!chart->RedrawRequestPending()) std::this_thread::yield();
  chart.reset();  // must not wait for a cycle the GUI thread cannot run now
  SUCCEED();
}

// A change the user made is drawn without waiting for the next poll: the polls here are
// an hour apart.
struct TLongPoll {
  const int Was = TChartThrd::PollMs;
  TLongPoll() { TChartThrd::PollMs = 3600000; }
  ~TLongPoll() { TChartThrd::PollMs = Was; }
};

TEST(ChartThrd, AWakeTakesTheNextPollAtOnce) {
  TLongPoll poll;
  std::atomic<int> posts{0};
  TChartThrd thread(
      [](uint32_t& b, uint32_t& p) {
        b = 1;
        p = 0;
      },
                    [&] {
                      ++posts;
                      return true;
                    });
  thread.Wake();
  ASSERT_TRUE(QTest::qWaitFor([&] { return posts.load() > 0; }, 10000));
  EXPECT_EQ(posts.load(), 1);
}

struct WokenFrameFixture : FrameFixture {
  void SetUp() override { FrameFixture::SetUp(); }
  TLongPoll Poll;  // made before the chart and its thread
};

TEST_F(WokenFrameFixture, AKeyOfTheUsersIsDrawnWithoutWaitingForThePoll) {
  Render();  // the first picture: nothing waits
  const uint64_t before = chart->CyclesRun();
  chart->setFocus();
  QTest::keyClick(chart.get(), Qt::Key_Right, Qt::ShiftModifier);  // a zoom
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->CyclesRun() > before; }, 10000));
}

TEST(ChartThrd, TerminatesWhileWaitingForACycle) {
  std::atomic<int> posts{0};
  auto thread = std::make_unique<TChartThrd>([](uint32_t& b, uint32_t& p) { b = p = 1; },
                                             [&] {
                                               ++posts;
                                               return true;
                                             });
  while (posts.load() == 0) std::this_thread::yield();
  thread.reset();
  EXPECT_EQ(posts.load(), 1);  // one request in flight, never a second
}

}  // namespace

namespace {

// A noisy sine with bursts, drawn into an image by either path.
struct PathFixture : ::testing::Test {
  TChartCore chart;
  TFakeSource source;
  TFakeChannel ch;
  TSignal* sig = nullptr;
  TPointSet* ps = nullptr;
  void SetUp() override {
    source.Attach(chart);
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
      ch.Times.push_back(At(i * 0.0001));
      ch.Values.push_back(60 * std::sin(i * 0.0007) + ((i * 7919) % 97 == 0 ? 35 : (i % 13) - 6));
    }
    sig = chart.Plots().AddPlot()->AddSignal();
    sig->Color = 0xFF0000;
    ps = AddChannel(*sig, ch, pskAnalog);
  }
  QImage Draw(double from, double to, bool envelopes) {
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    TQtCanvas canvas(p);
    TTraceFrame f;
    f.Trace = {0, 0, 400, 200};
    f.WindowStart = At(from);
    f.WindowEnd = At(to);
    f.Lower = -110;
    f.Upper = 110;
    f.UseEnvelopes = envelopes;
    DrawAnalogSignal(canvas, *sig, f);
    return img;
  }
};

// Every drawn pixel of A has a drawn pixel of B on its row within one column.
int Unmatched(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == qRgb(255, 255, 255)) continue;
      bool found = false;
      for (int dx = -1; dx <= 1 && !found; ++dx)
        found = x + dx >= 0 && x + dx < b.width() && b.pixel(x + dx, y) != qRgb(255, 255, 255);
      n += !found;
      if (!found && std::getenv("CHART_TEST_DEBUG")) std::printf("unmatched %d,%d\n", x, y);
    }
  return n;
}

TEST_F(PathFixture, EnvelopePathMatchesTheDirectWalk) {
  struct Window {
    double from, to;
  } windows[] = {{0, 20}, {3.3, 9.1}, {10, 10.7}, {19.5, 20}, {5, 5.2}, {7.01, 7.03}};
  for (const auto& w : windows) {
    const QImage direct = Draw(w.from, w.to, false);
    const QImage cached = Draw(w.from, w.to, true);
    EXPECT_EQ(Unmatched(direct, cached), 0) << w.from << ".." << w.to;
    EXPECT_EQ(Unmatched(cached, direct), 0) << w.from << ".." << w.to;
    if ((w.to - w.from) / 0.0001 < 400) {
      EXPECT_EQ(direct, cached) << "exact where samples are fewer than columns";
    }
  }
}

// At and around each envelope level's block size in samples per pixel column, where the
// level a redraw reads changes, and across the step to the exact walk below the finest
// level; both window edges lie on block boundaries of the level read.
TEST_F(PathFixture, EnvelopePathMatchesTheDirectWalkAtLevelBoundaries) {
  const double perColumn[] = {15, 15.9, 16, 17, 63, 64, 128, 256};
  for (double p : perColumn) {
    const double from = 10240 * 0.0001, to = from + p * 400 * 0.0001;  // 400 columns, 10 kHz
    const QImage direct = Draw(from, to, false);
    const QImage cached = Draw(from, to, true);
    EXPECT_EQ(Unmatched(direct, cached), 0) << p << " samples a column";
    EXPECT_EQ(Unmatched(cached, direct), 0) << p << " samples a column";
    if (p < TSampleEnvelope::kBaseBlock) { EXPECT_EQ(direct, cached) << p << ": the exact walk either way"; }
  }
}

// A spike one sample wide among 200 000 samples of a little noise, the whole recording in
// 400 columns (500 samples a column, folded from the envelopes, each column's stroke
// written into the image):
// its column shows it up to its top row, on a plain image and on one moved and clipped
// as a plot's image is drawn.
TEST(SpikeInEnvelopes, OneSampleStaysVisible) {
  TChartCore chart;
  TFakeSource source;
  source.Attach(chart);
  TFakeChannel ch;
  const int n = 200000, spike = 123457;
  for (int i = 0; i < n; ++i) {
    ch.Times.push_back(At(i * 0.0001));
    ch.Values.push_back(i == spike ? 100 : (i % 13) - 6);
  }
  TSignal* sig = chart.Plots().AddPlot()->AddSignal();
  sig->Color = 0xFF0000;
  AddChannel(*sig, ch, pskAnalog);
  for (const QPoint shift : {QPoint(0, 0), QPoint(-30, -10)}) {
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      p.setClipRect(QRect(0, 0, 400, 200));
      p.translate(shift);
      TQtCanvas canvas(p);
      TTraceFrame f;
      f.Trace = {-shift.x(), -shift.y(), 400 - shift.x(), 200 - shift.y()};
      f.WindowStart = At(0);
      f.WindowEnd = At((n - 1) * 0.0001);
      f.Lower = -10;
      f.Upper = 110;
      DrawAnalogSignal(canvas, *sig, f);
    }
    const int x = static_cast<int>(400.0 * spike / (n - 1)), top = 200 - static_cast<int>(std::nearbyint(200 * 110.0 / 120));
    bool seen = false;
    for (int dx = -1; dx <= 1; ++dx) seen = seen || img.pixel(x + dx, top) != qRgb(255, 255, 255);
    EXPECT_TRUE(seen) << "shift " << shift.x();
    EXPECT_NE(img.pixel(x, 200 - static_cast<int>(std::nearbyint(200 * 10.0 / 120))), qRgb(255, 255, 255));
  }
}

TEST_F(PathFixture, EnvelopesAreBuiltOnceAndReadFewSamples) {
  Draw(0, 20, true);
  const int firstPass = source.ValCalls;
  EXPECT_GE(firstPass, 200000);
  EXPECT_LE(firstPass, 200000 + 2000);  // each sample once, and the column ends
  source.ResetCounts();
  Draw(0, 20, true);
  EXPECT_LT(source.ValCalls, 2000);
  source.ResetCounts();
  Draw(0, 20, false);
  EXPECT_GE(source.ValCalls, 200000);
  // The envelopes hold extremes, under 2 bytes a sample.
  const TSampleEnvelope* env = ps->GetEnvelope();
  ASSERT_NE(env, nullptr);
  EXPECT_LT(env->Bytes(), 2u * 200000);
  // A new count is new data: the envelope is built again.
  ps->Count = 100000;
  EXPECT_NE(ps->GetEnvelope(), nullptr);
  EXPECT_EQ(ps->GetEnvelope()->Count(), 100000);
}

// A recording shown as the viewer shows it, zoomed in step by step about its middle from
// the whole recording down to fewer samples than pixel columns: a spike one sample wide
// in an analog channel keeps its column inked up to its top, and a status channel that
// changes state at one sample shows its low bar before that column and its high bar
// after it, at every step (each step reads another envelope level, its coarse block
// boundaries or the samples).
TEST(ChartZoomSteps, OneSampleSpikeAndStatusChangeStayVisible) {
  constexpr int32_t n = 200000, event = n / 2;
  TComtrade rec;
  rec.FileParam.TimeMultiplier = 1;
  rec.FileParam.UsStartPomTime.FromMicroseconds(int64_t(45000) * 86400 * 1000000);
  rec.FileParam.UsWzwTime = rec.FileParam.UsStartPomTime;
  rec.RateList().AddRate()->Freq = 10000;
  rec.RateList().SetSegmentEnd(0, n);
  TAnalogDescr* a = rec.AnList().AddSyg(mmINT16);
  a->SetName("U1");
  a->Multipl = 0.01;
  a->RangMin = -32767;
  a->RangMax = 32767;
  rec.CyfList().AddSyg()->SetName("K1");
  rec.PrepareBuffers(n);
  rec.RateList().FillSampNumArray();
  for (int32_t i = 0; i < n; ++i) {
    a->SDATA[i] = i == event ? 30000 : (i * 7) % 13 - 6;
    rec.CyfList().GetItem(0)->BData[i] = i >= event;
  }
  rec.ValidateData();
  TVkChart chart;
  QFont f("DejaVu Sans");
  f.setPointSize(8);
  chart.setFont(f);
  chart.resize(800, 600);
  chart.SetTextBoxVisible(false);
  TComtradeChartBinding binding(chart);
  binding.Fill(rec);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  ASSERT_EQ(chart.AnalogPlots().size(), 1u);
  ASSERT_EQ(chart.BinaryPlots().size(), 1u);
  TPlot& analog = *chart.AnalogPlots().front();
  TPlot& binary = *chart.BinaryPlots().front();
  const QColor trace = ToQColor(analog.GetSignal(0)->Color), high = ToQColor(binary.GetSignal(0)->Color);
  TChartTime at = 0;
  ASSERT_TRUE(analog.GetSignal(0)->GetPointSet(0)->GetTime(event, at));
  chart.ShowWholeRecording();
  for (int step = 0; step <= 60; ++step, chart.ZoomInMiddle()) {
    chart.RequestRebuild();
    chart.DoRedraw();
    const QImage img = chart.BackBitmap();
    const TDrawContext& c = chart.Screen();
    int x = 0;
    ASSERT_TRUE(chart.TimeToX(analog.Bounds(), true, x, c, at)) << "step " << step;
    // The spike reaches the top fifth of its plot; the noise stays at its bottom.
    const TRect& ab = analog.Bounds();
    bool spike = false;
    for (int y = ab.Top + 2; y < ab.Top + RectHeight(ab) / 5; ++y)
      for (int dx = -1; dx <= 1; ++dx) spike = spike || img.pixelColor(x + dx, y) == trace;
    EXPECT_TRUE(spike) << "step " << step;
    // The status bar's middle row: low (black) left of the change, high right of it.
    const TRect& bb = binary.Bounds();
    int low = 0, hi = 0, left = 0, right = 0;
    for (int y = bb.Top; y < bb.Bottom; ++y) {
      low += img.pixelColor(x - 3, y) == QColor(Qt::black);
      hi += img.pixelColor(x + 3, y) == high;
      left += img.pixelColor(x - 3, y) == high;
      right += img.pixelColor(x + 3, y) == QColor(Qt::black);
    }
    EXPECT_GT(low, 0) << "step " << step;
    EXPECT_GT(hi, low) << "step " << step;
    EXPECT_EQ(left, 0) << "step " << step;
    EXPECT_EQ(right, 0) << "step " << step;
  }
}

// Where samples are fewer than 16 a pixel column, the exact walk of a status channel
// passes over blocks without a change: the bars and marks drawn are those of the walk
// over every sample, with one-sample pulses and the marks of many changes among them.
TEST(BinaryExactWalk, BlocksWithoutAChangeDrawTheSame) {
  TChartCore chart;
  TFakeSource source;
  source.Attach(chart);
  TFakeChannel ch;
  for (int i = 0; i < 5000; ++i) {
    ch.Times.push_back(At(i * 0.001));
    ch.Values.push_back(((i / 37) % 2) ^ (i % 501 == 0 ? 1 : 0));
  }
  TSignal* sig = chart.Plots().AddPlot()->AddSignal();
  sig->Color = 0x00A0FF;
  AddChannel(*sig, ch, pskBinary);
  const double windows[][2] = {{0, 4.999}, {1, 1.5}, {0.3, 0.35}, {2.2, 4.9}, {0.4995, 0.5025}};
  const TChartOptions optionSets[] = {0, TChartOptions(OptionBit(voPoints) | OptionBit(voMarkManyStates))};
  for (const TChartOptions options : optionSets)
    for (const auto& w : windows) {
      TRecordingCanvas drawn[2];
      for (int envelopes = 0; envelopes < 2; ++envelopes) {
        TTraceFrame f;
        f.Trace = {0, 0, 1000, 20};
        f.WindowStart = At(w[0]);
        f.WindowEnd = At(w[1]);
        f.Options = options;
        f.UseEnvelopes = envelopes == 1;
        DrawBinarySignal(drawn[envelopes], *sig, f, f.Trace);
      }
      const auto& a = drawn[0];
      const auto& b = drawn[1];
      ASSERT_EQ(a.Rects.size(), b.Rects.size()) << w[0] << ".." << w[1];
      ASSERT_GT(a.Rects.size(), 0u);
      for (size_t k = 0; k < a.Rects.size(); ++k) {
        const TRect &ra = a.Rects[k].first, &rb = b.Rects[k].first;
        EXPECT_TRUE(ra.Left == rb.Left && ra.Right == rb.Right && ra.Top == rb.Top && ra.Bottom == rb.Bottom &&
                    a.Rects[k].second == b.Rects[k].second)
            << w[0] << ".." << w[1] << " bar " << k;
      }
      ASSERT_EQ(a.Lines.size(), b.Lines.size()) << w[0] << ".." << w[1];
      for (size_t k = 0; k < a.Lines.size(); ++k)
        EXPECT_TRUE(a.Lines[k].From.X == b.Lines[k].From.X && a.Lines[k].To.Y == b.Lines[k].To.Y) << k;
    }
}

// Status bars written into a plot's image are the pixels Qt fills for them: a dense
// status channel drawn at several zooms on an image of 32-bit pixels, moved and clipped
// as a plot's image is, against the same on an image Qt fills itself.
TEST(StatusBarsInTheImage, AreWhatQtFills) {
  TChartCore chart;
  TFakeSource source;
  source.Attach(chart);
  TFakeChannel ch;
  for (int i = 0; i < 40000; ++i) {
    ch.Times.push_back(At(i * 0.001));
    ch.Values.push_back((i / (3 + i % 11)) % 2);
  }
  TSignal* sig = chart.Plots().AddPlot()->AddSignal();
  sig->Color = 0x00A0FF;
  AddChannel(*sig, ch, pskBinary);
  const double windows[][2] = {{0, 40}, {10, 20}, {15, 15.6}, {15, 15.05}};
  for (const auto& w : windows) {
    QImage own(300, 40, QImage::Format_RGB32), qt(300, 40, QImage::Format_ARGB32);
    for (QImage* img : {&own, &qt}) {
      img->fill(Qt::white);
      QPainter p(img);
      p.setClipRect(QRect(5, 0, 290, 40));
      p.translate(-20, -7);
      TQtCanvas canvas(p);
      TTraceFrame f;
      f.Trace = {20, 7, 320, 47};
      f.WindowStart = At(w[0]);
      f.WindowEnd = At(w[1]);
      DrawBinarySignal(canvas, *sig, f, f.Trace);
    }
    EXPECT_EQ(own, qt.convertToFormat(QImage::Format_RGB32)) << w[0] << ".." << w[1];
  }
}

// A binary channel at 1 kHz that toggles every 2 to 7 ms, drawn zoomed out.
struct DenseBinaryFixture : ::testing::Test {
  TChartCore chart;
  TFakeSource source;
  TFakeChannel ch;
  TSignal* sig = nullptr;
  void SetUp() override {
    source.Attach(chart);
    bool state = false;
    int next = 0;
    unsigned seed = 12345;
    for (int i = 0; i < 20001; ++i) {
      if (i == next) {
        state = !state;
        seed = seed * 1103515245u + 12345u;
        next = i + 2 + static_cast<int>((seed >> 16) % 6);
      }
      ch.Times.push_back(At(i * 0.001));
      ch.Values.push_back(state ? 1 : 0);
    }
    sig = chart.Plots().AddPlot()->AddSignal();
    sig->Color = 0xFF0000;
    AddChannel(*sig, ch, pskBinary);
  }
  // The state drawn on each pixel column's middle row: 1 high, 0 low, -1 nothing.
  std::vector<int> Columns(int width, double from, double to, bool envelopes) {
    QImage img(width, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      TQtCanvas canvas(p);
      TTraceFrame f;
      f.Trace = {0, 0, width, 20};
      f.WindowStart = At(from);
      f.WindowEnd = At(to);
      f.UseEnvelopes = envelopes;
      DrawBinarySignal(canvas, *sig, f, f.Trace);
    }
    std::vector<int> states;
    for (int x = 0; x < width; ++x) {
      const QColor c = img.pixelColor(x, 10);
      states.push_back(c == QColor(Qt::blue) ? 1 : c == QColor(Qt::black) ? 0 : -1);
    }
    return states;
  }
};

TEST_F(DenseBinaryFixture, FoldedDrawingAgreesWithTheExactWalk) {
  struct Window {
    int width;
    double from, to;
  } windows[] = {{1000, 0, 20}, {1000, 3.3, 17.9}, {640, 0, 20}, {400, 5, 15}, {1000, 0.5, 2.1}};
  for (const auto& w : windows) {
    const std::vector<int> exact = Columns(w.width, w.from, w.to, false);
    const std::vector<int> folded = Columns(w.width, w.from, w.to, true);
    int differ = 0, drawn = 0;
    for (int x = 0; x < w.width; ++x) {
      drawn += folded[x] >= 0;
      bool near = false;
      for (int dx = -1; dx <= 1 && !near; ++dx)
        near = x + dx >= 0 && x + dx < w.width && exact[x + dx] == folded[x];
      differ += !near;
    }
    EXPECT_EQ(differ, 0) << w.width << " px for " << w.from << ".." << w.to;
    EXPECT_GE(drawn, w.width - 2);
  }
}

}  // namespace

namespace {

TEST(ChartDebug, TextGoesOnlyToTheDescriptorSet) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  TChartCore chart;
  chart.WriteDebugText("nowhere");  // no descriptor: nothing, no failure
  chart.DebugHandle = static_cast<uint32_t>(fds[1]);
  chart.WriteDebugText("off");  // DebugOn not set
  chart.DebugOn = true;
  chart.WriteDebugText("Exception in DrawStairs: x\n");
  close(fds[1]);
  char buf[128] = {};
  const ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "Exception in DrawStairs: x\n");
}

// The test window: a snapshot of a real recording, and clear errors.
struct ChartViewRun {
  int Code = -1;
  QString Err;
};
ChartViewRun RunChartView(const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationDirPath() + "/chartview", args);
  if (!p.waitForFinished(60000)) return {};
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

TEST(ChartView, SnapshotOfARecording) {
  const QString png = QDir::temp().filePath("chartview_snapshot_test.png");
  QFile::remove(png);
  const QString cfg = QString(CORVANTA_SHARED_DATA) + "/comtrade/sample_bin.cfg";
  const ChartViewRun r = RunChartView({cfg, "--size", "900x600", "--snapshot", png});
  ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
  QImage img(png);
  ASSERT_EQ(img.size(), QSize(900, 600));
  // The header: white, outlined in black at the working area's corner.
  EXPECT_EQ(img.pixelColor(3, 20), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(40, 40), QColor(Qt::white));
  // The first trace in its colour (the default palette's first signal colour).
  TChartCore probe;
  probe.Plots().AddPlot()->AddSignal();
  probe.AssignDefaultColors();
  const QColor first = ToQColor(probe.Plots().GetPlot(0)->GetSignal(0)->Color);
  int found = 0;
  for (int y = 100; y < 400; ++y)
    for (int x = 0; x < 900; ++x) found += img.pixelColor(x, y) == first;
  EXPECT_GT(found, 50);
  QFile::remove(png);
}

TEST(ChartView, MeasureShowsMarkersAndValueBoxes) {
  const QString png = QDir::temp().filePath("chartview_measure_test.png");
  QFile::remove(png);
  const QString cfg = QString(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii.cfg";
  const ChartViewRun r = RunChartView({cfg, "--size", "900x600", "--measure", "0.025", "0.05", "--snapshot", png});
  ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
  QImage img(png);
  ASSERT_FALSE(img.isNull());
  int yellow = 0, red = 0;
  for (int y = 100; y < 560; ++y)
    for (int x = 0; x < 900; ++x) {
      yellow += img.pixelColor(x, y) == QColor(Qt::yellow);
      red += img.pixelColor(x, y) == QColor(Qt::red);
    }
  EXPECT_GT(yellow, 1000);  // the value boxes
  EXPECT_GT(red, 400);      // the marker lines
  QFile::remove(png);
}

TEST(ChartView, BadArgumentsGiveClearMessages) {
  struct Case {
    QStringList args;
    const char* says;
  } cases[] = {{{"/no/such/file.cfg", "--snapshot", "/tmp/x.png"}, "cannot open /no/such/file.cfg"},
               {{}, "no file given"},
               {{"a.cfg", "--size", "big"}, "bad size"},
               {{"a.cfg", "--window", "3", "1"}, "bad window"},
               {{"a.cfg", "--measure", "x", "1"}, "bad markers"},
               {{"a.cfg", "--frobnicate"}, "unknown option"}};
  for (const auto& c : cases) {
    const ChartViewRun r = RunChartView(c.args);
    EXPECT_EQ(r.Code, 1) << c.says;
    EXPECT_TRUE(r.Err.contains(c.says)) << r.Err.toStdString();
  }
}

}  // namespace

namespace {

// The canvas hands a batch of lines to Qt in one call, with each line's end point: what
// it draws is what Qt draws for exactly that, straight strokes down, moved and clipped as
// a plot's image is drawn, included.
TEST(QtCanvasLines, BatchIsWhatQtDrawsForTheLinesAndTheirEnds) {
  unsigned seed = 2024;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % n);
  };
  struct Case {
    int Width;
    QPoint Shift;
    QRect Clip;  // in the image
  } cases[] = {{1, {0, 0}, {0, 0, 120, 90}}, {1, {-37, 12}, {10, 8, 95, 70}}, {1, {5, 5}, {0, 20, 120, 40}},
               {3, {-7, 0}, {10, 8, 95, 70}}};
  for (const Case& c : cases) {
    std::vector<TPoint> pts;
    for (int k = 0; k < 600; ++k) {
      const int x = next(130) - 5, y = next(100) - 5;
      const int kind = next(4);  // down, up, to the next column, anywhere
      pts.push_back({x, y});
      pts.push_back(kind == 0   ? TPoint{x, y + next(60)}
                    : kind == 1 ? TPoint{x, y - next(60)}
                    : kind == 2 ? TPoint{x + 1, next(100)}
                                : TPoint{next(130), next(100)});
    }
    auto draw = [&](bool canvasBatch) {
      QImage img(120, 90, QImage::Format_RGB32);
      img.fill(Qt::white);
      QPainter p(&img);
      p.setClipRect(c.Clip);
      p.translate(c.Shift);
      TQtCanvas canvas(p);
      canvas.SetPen(0x0000FF, c.Width, false);
      if (canvasBatch) {
        canvas.Lines(pts.data(), pts.size() / 2);
        return img;
      }
      std::vector<QLine> lines;
      std::vector<QPoint> ends;
      for (size_t k = 0; k < pts.size(); k += 2) {
        lines.push_back(QLine(pts[k].X, pts[k].Y, pts[k + 1].X, pts[k + 1].Y));
        ends.push_back(QPoint(pts[k + 1].X, pts[k + 1].Y));
      }
      p.drawLines(lines.data(), static_cast<int>(lines.size()));
      if (c.Width <= 1) p.drawPoints(ends.data(), static_cast<int>(ends.size()));
      return img;
    };
    EXPECT_EQ(draw(true), draw(false)) << c.Width << " " << c.Shift.x();
  }
}

// A batch mostly of straight strokes down, as a trace folded from its envelopes gives:
// the strokes are written into the image, and what it draws is what Qt draws for each
// line alone with its end point, moved and clipped as a plot's image is drawn.
TEST(QtCanvasLines, StrokesWrittenIntoTheImageAreWhatQtDrawsForEachLine) {
  unsigned seed = 77;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % n);
  };
  struct Case {
    QPoint Shift;
    QRect Clip;  // in the image
    QImage::Format Format;
  } cases[] = {{{0, 0}, {0, 0, 120, 90}, QImage::Format_RGB32},
               {{-37, 12}, {10, 8, 95, 70}, QImage::Format_RGB32},
               {{5, 5}, {0, 20, 120, 40}, QImage::Format_ARGB32_Premultiplied}};
  for (const Case& c : cases) {
    std::vector<TPoint> pts;
    for (int k = 0; k < 600; ++k) {
      const int x = next(130) - 5, y = next(100) - 5;
      const int kind = next(8);  // mostly down; up, to the next column, anywhere
      pts.push_back({x, y});
      pts.push_back(kind < 5    ? TPoint{x, y + 1 + next(60)}
                    : kind == 5 ? TPoint{x, y - next(60)}
                    : kind == 6 ? TPoint{x + 1, next(100)}
                                : TPoint{next(130), next(100)});
    }
    auto draw = [&](bool canvasBatch) {
      QImage img(120, 90, c.Format);
      img.fill(Qt::white);
      QPainter p(&img);
      p.setClipRect(c.Clip);
      p.translate(c.Shift);
      TQtCanvas canvas(p);
      canvas.SetPen(0x0000FF, 1, false);
      if (canvasBatch) {
        canvas.Lines(pts.data(), pts.size() / 2);
        return img;
      }
      for (size_t k = 0; k < pts.size(); k += 2) {
        p.drawLine(QLine(pts[k].X, pts[k].Y, pts[k + 1].X, pts[k + 1].Y));
        p.drawPoint(QPoint(pts[k + 1].X, pts[k + 1].Y));
      }
      return img;
    };
    EXPECT_EQ(draw(true), draw(false)) << c.Shift.x();
  }
}

}  // namespace
