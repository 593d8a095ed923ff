// The chart worked with mouse, wheel and keys (Qt Test on the real widget), its
// markers and their dialog, the measured values, the overlays on rendered images and
// the action list.
#include <gtest/gtest.h>
#include <numbers>

#include <tuple>

#include "AccessibleWalk.h"
#include "Language.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>

#include "ChartModes.h"
#include "ChartTestSupport.h"
#include "CommaLocale.h"
#include "DateTime.h"
#include "GrphUtils.h"
#include "GuiConvert.h"
#include "MarkerDlg.h"
#include "MarkerTime.h"
#include "Markers.h"
#include "ScriptedDialogService.h"
#include "ValueAxis.h"
#include "VkBase.h"
#include "VkChart.h"

using namespace corvanta;
using namespace corvanta::testing_support;

namespace {

// A source whose samples at the listed indices cannot be read.
struct THoleySource : TFakeSource {
  std::set<uint32_t> Holes;
  static bool Val(void* c, TPointSet& ps, uint32_t n, double& v) {
    auto* self = static_cast<THoleySource*>(c);
    if (self->Holes.count(n)) return false;
    return self->GetVal(ps, n, v);
  }
  void AttachHoley(TChartCore& chart) {
    Attach(chart);
    chart.OnGetVal = TGetValEvent{&THoleySource::Val, this};
  }
};

double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// A shown chart of 800 x 600 with one analog plot (10 s, a sine of 50 Hz, 1 ms apart)
// and one binary plot.
struct ChartFixture : ::testing::Test {
  std::unique_ptr<TVkChart> chart;
  THoleySource source;
  TFakeChannel sine = Regular(10001, 0, 0.001, [](int i) { return 100 * std::sin(2 * std::numbers::pi * i / 20.0); });
  TFakeChannel bits = Regular(11, 0, 1, [](int i) { return double(i % 2); });
  TPlot* analog = nullptr;
  TPlot* binary = nullptr;
  TSignal* sig = nullptr;

  void SetUp() override {
    // The chart takes the desktop's font when it is made (its header keeps that one):
    // the tests measure a chart made on a desktop of 8 points.
    QFont f("DejaVu Sans");
    f.setPointSize(8);
    const QFont desktop = QApplication::font();
    QApplication::setFont(f);
    chart = std::make_unique<TVkChart>();
    QApplication::setFont(desktop);
    chart->setFont(f);
    source.AttachHoley(*chart);
    chart->BeginUpdate();
    analog = chart->Plots().AddPlot();
    sig = analog->AddSignal();
    sig->SetUnits("V");
    sig->Color = 0xFF0000;
    TPointSet* ps = AddChannel(*sig, sine, pskAnalog);
    ps->SetRangeMinMax(-100, 100);
    ps->TrigDateTime = At(5);
    binary = chart->Plots().AddPlot();
    AddChannel(*binary->AddSignal(), bits, pskBinary);
    chart->SetDisplayOptions2(OptionBit(voSignalName));
    chart->EndUpdate();
    chart->resize(800, 600);
    chart->show();
    QApplication::setActiveWindow(chart.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
    chart->DoRedraw();
  }
  const TDrawContext& C() { return chart->Screen(); }
  int XOf(double seconds) {
    int x = 0;
    EXPECT_TRUE(chart->TimeToX(C().TimeAxis, false, x, C(), At(seconds)));
    return x;
  }
  int AnalogY() { return (C().Analog.Top + C().Analog.Bottom) / 2; }
  void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget* target = nullptr) {
    QWidget* w = target ? target : chart.get();
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
  }
  void Press(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget* w = nullptr) {
    Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods, w);
  }
  void Drag(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget* w = nullptr) {
    Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, mods, w);
  }
  void Release(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget* w = nullptr) {
    Mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods, w);
  }
  void Click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Press(p, mods);
    Release(p, mods);
  }
  bool Wheel(QPoint p, int delta, Qt::KeyboardModifiers mods) {
    QWheelEvent e(QPointF(p), QPointF(chart->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.get(), &e);
    return e.isAccepted();
  }
  // One second of the time axis in days, for comparing times to a pixel.
  long double Pixel() { return (C().WindowEnd - C().WindowStart) / (C().TimeAxis.Right - C().TimeAxis.Left); }
};

// ---------------------------------------------------------------- mouse modes

TEST_F(ChartFixture, ZoomInDragThenClickInsideZoomsToTheSlice) {
  chart->SetEditMode(gmZoomIn);
  ASSERT_EQ(chart->Modes().CurrentKind, gmZoomIn);
  const int y = AnalogY();
  Press({XOf(2), y});
  Drag({XOf(2.5), y});
  Drag({XOf(3), y});
  Release({XOf(3), y});
  ASSERT_TRUE(chart->Selection.IsValid());
  const long double px = Pixel();
  Click({XOf(2.5), y});
  EXPECT_NEAR(double((chart->WindowStartTime() - At(2)) / px), 0, 1.5);
  EXPECT_NEAR(double((chart->WindowEndTime() - At(3)) / px), 0, 1.5);
  EXPECT_FALSE(chart->Selection.IsValid());
  // A new slice; a click outside it starts another one there.
  Press({XOf(2.2), y});
  Drag({XOf(2.4), y});
  Release({XOf(2.4), y});
  const int x4 = XOf(2.8);
  Click({x4, y});
  TChartTime at = 0;
  ASSERT_TRUE(chart->XToTime(x4, at));
  EXPECT_EQ(chart->Selection.StartTime(), at);
  EXPECT_FALSE(chart->Selection.IsValid());
}

TEST_F(ChartFixture, ZoomOutClickMovedThreePixelsDoesNothing) {
  chart->SetEditMode(gmZoomOut);
  const double size = chart->WindowSize();
  const int y = AnalogY(), x = XOf(5);
  Press({x, y});
  Release({x + 3, y});
  EXPECT_DOUBLE_EQ(chart->WindowSize(), size);
  Press({x, y});
  Release({x + 2, y});
  EXPECT_DOUBLE_EQ(chart->WindowSize(), size * 1.5);
}

TEST_F(ChartFixture, SplitterDragStoresTheAnalogShare) {
  const QPoint band((C().Splitter.Left + C().Splitter.Right) / 2, C().Splitter.Top + 2);
  const double before = chart->AnalogBoxPercentSize();
  Press(band);
  EXPECT_EQ(chart->Modes().Root().DragKind, 1);
  Release(band);
  EXPECT_DOUBLE_EQ(chart->AnalogBoxPercentSize(), before);
  Press(band);
  Drag({band.x(), C().PlotsArea.Bottom + 40});
  EXPECT_EQ(chart->Modes().Root().DragRect.Top, C().Splitter.Top + C().PlotsArea.Bottom + 40 - band.y());
  Release({band.x(), C().PlotsArea.Bottom + 40});
  EXPECT_DOUBLE_EQ(chart->AnalogBoxPercentSize(), 99);
  const QPoint band2((C().Splitter.Left + C().Splitter.Right) / 2, C().Splitter.Top + 2);
  Press(band2);
  Release({band2.x(), C().PlotsArea.Top - 30});
  EXPECT_DOUBLE_EQ(chart->AnalogBoxPercentSize(), 0);
}

TEST_F(ChartFixture, WheelZoomsAboutTheMouseAndScrollsTheArea) {
  const QPoint at(XOf(4), AnalogY());
  TChartTime under = 0;
  ASSERT_TRUE(chart->XToTime(at.x(), under));
  const double size = chart->WindowSize();
  EXPECT_TRUE(Wheel(at, 120, Qt::ControlModifier | Qt::AltModifier));
  EXPECT_NEAR(chart->WindowSize(), size * 0.9, 1e-9);
  TChartTime after = 0;
  ASSERT_TRUE(chart->XToTime(at.x(), after));
  EXPECT_NEAR(double((after - under) / Pixel()), 0, 1.0);
  Wheel(at, -120, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_NEAR(chart->WindowSize(), size, 1e-9);
  // The plain wheel scrolls a tall analog plot by 4 steps and is not handled.
  analog->RealHeight = 400;
  chart->RequestRebuild();
  chart->DoRedraw();
  EXPECT_FALSE(Wheel(at, -120, Qt::NoModifier));
  EXPECT_DOUBLE_EQ(chart->AnalogScrollMm, 4 * chart->DYStep);
  Wheel(at, 120, Qt::NoModifier);
  EXPECT_DOUBLE_EQ(chart->AnalogScrollMm, 0);
}

TEST_F(ChartFixture, MeasurePressAndDragPlaceTheMarkers) {
  chart->SetEditMode(gmMeasure);
  const int y = C().TimeAxis.Top + 5;
  Press({XOf(3), y}, Qt::ShiftModifier);
  EXPECT_FALSE(chart->Marker1()->Placed());
  Release({XOf(3), y}, Qt::ShiftModifier);
  TChartTime t3 = 0, t6 = 0;
  ASSERT_TRUE(chart->XToTime(XOf(3), t3));
  ASSERT_TRUE(chart->XToTime(XOf(6), t6));
  Press({XOf(3), y});
  Drag({XOf(4), y});
  Drag({XOf(6), y});
  Release({XOf(6), y});
  EXPECT_EQ(chart->Marker1()->Time(), t3);
  EXPECT_EQ(chart->Marker2()->Time(), t6);
  // The slice between them is the one export takes.
  TChartTime a = 0, b = 0;
  ASSERT_TRUE(chart->GetSelection(a, b));
  EXPECT_EQ(a, t3);
  EXPECT_EQ(b, t6);
}

TEST_F(ChartFixture, ClicksSelectAndCtrlClickUnselects) {
  const QPoint inside((C().Analog.Left + C().Analog.Right) / 2, analog->Bounds().Top + 10);
  Click(inside);
  EXPECT_TRUE(analog->Selected);
  EXPECT_EQ(chart->GetActivePlot(), analog);
  Click(inside);  // a plain click on a selected plot changes nothing
  EXPECT_TRUE(analog->Selected);
  Click(inside, Qt::ControlModifier);
  EXPECT_FALSE(analog->Selected);
  EXPECT_EQ(chart->Plots().SelectedCount, 0);
}

TEST_F(ChartFixture, PlotEdgeDragSetsItsHeight) {
  const QPoint edge((C().Analog.Left + C().Analog.Right) / 2, analog->Bounds().Bottom - 1);
  ASSERT_EQ(chart->PlotSeparatorAt(edge), analog);
  Press(edge);
  Drag({edge.x(), analog->Bounds().Top + 96});  // an inch
  Release({edge.x(), analog->Bounds().Top + 96});
  EXPECT_NEAR(analog->RealHeight, 25.4, 1e-9);
}

TEST_F(ChartFixture, EscAndPlacingAMarker) {
  QPoint cursor(XOf(7), AnalogY());
  chart->CursorPosProvider = [&] { return cursor; };
  chart->SetEditMode(gmHandGrab);
  chart->PlaceMarker(1);
  EXPECT_EQ(chart->Modes().CurrentKind, gmMoveMarker);
  TChartTime t7 = 0;
  ASSERT_TRUE(chart->XToTime(cursor.x(), t7));
  EXPECT_EQ(chart->Marker1()->Time(), t7);  // jumps to the mouse at once
  Click({XOf(8), AnalogY()});
  EXPECT_EQ(chart->Modes().CurrentKind, gmHandGrab);
  // Esc of a mode without a previous one makes the hand grab current.
  int key = Qt::Key_Escape;
  chart->Modes().SetMode(chart->Modes().FindByKind(gmZoomOut));
  chart->Modes().Current->PreviousMode = nullptr;
  chart->Modes().Current->KeyDown(key, 0);
  EXPECT_EQ(chart->Modes().CurrentKind, gmHandGrab);
}

TEST_F(ChartFixture, RightPressAndUpdatingReachNoMode) {
  chart->SetEditMode(gmZoomOut);
  auto* mode = static_cast<TZoomOutMode*>(chart->Modes().Current);
  mode->DownX = -1;
  Mouse(QEvent::MouseButtonPress, {100, AnalogY()}, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(mode->DownX, -1);
  Mouse(QEvent::MouseButtonPress, {100, AnalogY()}, Qt::RightButton, Qt::RightButton, Qt::ShiftModifier);
  EXPECT_EQ(mode->DownX, 100);
  chart->BeginUpdate();
  Press({200, AnalogY()});
  chart->EndUpdate();
  EXPECT_EQ(mode->DownX, 100);
}

// ---------------------------------------------------------------- markers

TEST_F(ChartFixture, MarkerWindowsFollowTheLineFrequency) {
  TMarker& m = *chart->Marker1();
  m.SetTimeEx(false, At(5));
  EXPECT_DOUBLE_EQ(m.GetWindowWidth(), 20);
  m.SetWindowPos(mwCenter);
  EXPECT_NEAR(double((At(5) - m.GetWindowStart()) * kDay), 0.010, 1e-9);
  EXPECT_NEAR(double((m.GetWindowEnd() - At(5)) * kDay), 0.010, 1e-9);
  EXPECT_EQ(chart->Marker1MathWindowPos, mwCenter);  // t1 keeps it in the chart's property
  chart->SetDefLineFreq(60);
  EXPECT_NEAR(m.GetWindowWidth(), 16.6667, 1e-4);
  chart->SetDefLineFreq(0);
  EXPECT_DOUBLE_EQ(m.GetWindowWidth(), 20);
}

TEST_F(ChartFixture, SetTimeScrollsAndAsksOnce) {
  for (int i = 0; i < 10; ++i) chart->ZoomInMiddle();
  chart->ClearRequests();
  chart->Marker2()->SetTime(At(0.5));  // before the window
  EXPECT_NEAR(double((chart->WindowStartTime() - At(0.5)) * kDay), 0, 1e-6);
  const uint32_t repaints = chart->RepaintCount();
  EXPECT_GE(repaints, 1u);
  chart->Marker2()->SetTime(At(0.5));
  EXPECT_EQ(chart->RepaintCount(), repaints);
}

TEST_F(ChartFixture, DraggingT1RaisesOneChangeAfterItSettles) {
  TMarker& m = *chart->Marker1();
  m.SetTime(At(3));
  chart->DoRedraw();
  int changes = 0;
  m.OnTimeChanged = [&](TMarker*) { ++changes; };
  const QPoint grip(m.width() / 2, m.height() / 2);
  Press(grip, Qt::NoModifier, &m);
  for (int s = 4; s <= 6; ++s) Drag(m.mapFromParent(QPoint(XOf(s), m.y() + 5)), Qt::NoModifier, &m);
  Release(m.mapFromParent(QPoint(XOf(6), m.y() + 5)), Qt::NoModifier, &m);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(m.SettleTimer().isActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 2000));
  EXPECT_FALSE(m.SettleTimer().isActive());
  EXPECT_NEAR(double((m.Time() - At(6)) / Pixel()), 0, 1.5);
}

TEST_F(ChartFixture, ClearKeepsT1AndT2) {
  TMarker* phasor = chart->Markers().Add();
  EXPECT_EQ(phasor->Number, 3);
  EXPECT_EQ(phasor->Color(), ColorRed);
  EXPECT_EQ(chart->Markers().Count(), 3);
  chart->Markers().Clear();
  ASSERT_EQ(chart->Markers().Count(), 2);
  EXPECT_EQ(chart->Markers().Items(0), chart->Marker1());
  chart->Marker1()->SetTime(At(2));
  chart->Clear();
  EXPECT_EQ(chart->Marker1()->Time(), 0);
}

TEST_F(ChartFixture, ReleasingTheZeroMarkerMovesTheOriginAndFixesTheBase) {
  TZeroMarker& z = *chart->ZeroMarker();
  ASSERT_TRUE(z.Shown());
  EXPECT_EQ(z.Time(), At(5));
  Press({z.width() / 2, 3}, Qt::NoModifier, &z);
  Drag(z.mapFromParent(QPoint(XOf(2), z.y() + 3)), Qt::NoModifier, &z);
  EXPECT_TRUE(z.HintVisible());
  EXPECT_NE(z.HintText().find("\r\n"), std::string::npos);
  Release(z.mapFromParent(QPoint(XOf(2), z.y() + 3)), Qt::NoModifier, &z);
  EXPECT_NEAR(double((chart->GetTrigDateTime() - At(2)) / Pixel()), 0, 1.5);
  const TChartTime origin = chart->GetTrigDateTime();
  // Later changes of the plots' trigger no longer move it.
  sig->GetPointSet(0)->TrigDateTime = At(8);
  chart->Plots().InvalidateAll();
  EXPECT_EQ(chart->GetTrigDateTime(), origin);
  // The absolute grid hides the zero marker.
  chart->SetTimeGridKind(tsAbsolute);
  EXPECT_FALSE(z.Shown());
}

// ---------------------------------------------------------------- measurements

struct MeasureFixture : ChartFixture {
  TMeasureWindow W(double seconds, double width = 20, TMathWindowPos pos = mwLeft) {
    TMeasureWindow w;
    w.Time = At(seconds);
    w.WidthMs = width;
    w.Pos = pos;
    return w;
  }
};

TEST_F(MeasureFixture, SineOfOnePeriod) {
  ComputeAxis(*analog, 96);
  sig->UpdateMeasures(W(1.0195), W(2.0195));
  const TStdValues& m = sig->MeasTexts(0);
  EXPECT_EQ(m[ifCurrent].Name, "Y(t)");
  EXPECT_EQ(m[ifRMZ].Name, "RMS AC");
  EXPECT_EQ(m[ifRMS].Units, analog->Axis().UnitsText);
  EXPECT_NEAR(Number(m[ifRMS].Value), 70.71, 0.005);
  EXPECT_NEAR(Number(m[ifAVR].Value), 0, 0.005);
  EXPECT_EQ(m[ifRMZ].Value, m[ifRMS].Value);
  EXPECT_EQ(m[ifStdDev].Value, m[ifRMZ].Value);
  EXPECT_NEAR(Number(m[ifMAX].Value), 100, 1e-9);
  EXPECT_NEAR(Number(m[ifMIN].Value), -100, 1e-9);
  // The axis's format: its decimals and its unit after the number.
  EXPECT_EQ(m[ifMAX].Value, analog->Axis().FormatLabel(100));
  EXPECT_NE(m[ifRMS].Value.find(" V"), std::string::npos);
  // The scale 1/1000 divides every text.
  TSignalScale s = sig->Scale();
  s.AutoUnits = false;
  s.CustomScale = MakeScale(1, 1000);
  s.CustomUnits = "kV";
  sig->SetScale(s);
  ComputeAxis(*analog, 96);
  analog->Invalidate();
  sig->UpdateMeasures(W(1.0195), W(2.0195));
  EXPECT_NEAR(Number(sig->MeasTexts(0)[ifRMS].Value), 0.07071, 0.0005);  // three decimals
  EXPECT_NEAR(Number(sig->MeasTexts(0)[ifMAX].Value), 0.1, 1e-9);
}

TEST_F(MeasureFixture, ConstantAndUnreadableSamples) {
  for (double& v : sine.Values) v = 5;
  analog->Invalidate();
  sig->UpdateMeasures(W(1), W(2));
  EXPECT_NEAR(Number(sig->MeasTexts(0)[ifRMS].Value), 5, 1e-9);
  EXPECT_NEAR(Number(sig->MeasTexts(0)[ifAVR].Value), 5, 1e-9);
  EXPECT_NEAR(Number(sig->MeasTexts(0)[ifRMZ].Value), 0, 1e-9);
  // Unreadable samples inside the window do not lower the values.
  for (uint32_t n = 995; n < 1000; ++n) source.Holes.insert(n);
  analog->Invalidate();
  sig->UpdateMeasures(W(1), W(2));
  EXPECT_NEAR(Number(sig->MeasTexts(0)[ifRMS].Value), 5, 1e-9);
  EXPECT_NEAR(Number(sig->MeasTexts(0)[ifAVR].Value), 5, 1e-9);
  // Before the first sample nothing but names and units.
  sig->UpdateMeasures(W(-1), W(2));
  EXPECT_EQ(sig->MeasTexts(0)[ifRMS].Value, "");
  EXPECT_EQ(sig->MeasTexts(0)[ifRMS].Name, "RMS");
}

TEST_F(MeasureFixture, UnchangedMarkersComputeNothing) {
  sig->UpdateMeasures(W(1), W(2));
  const uint64_t runs = sig->MeasureRuns();
  source.ResetCounts();
  sig->UpdateMeasures(W(1), W(2));
  EXPECT_EQ(sig->MeasureRuns(), runs);
  EXPECT_EQ(source.ValCalls + source.TimeCalls, 0);
  // A new width is a new window.
  sig->UpdateMeasures(W(1, 40), W(2));
  EXPECT_EQ(sig->MeasureRuns(), runs + 1);
  // Through the drawing: a second paint with the same markers reads no sample.
  chart->SetEditMode(gmMeasure);
  chart->Marker1()->SetTimeEx(false, At(3));
  chart->Marker2()->SetTimeEx(false, At(4));
  chart->RequestRepaint();
  chart->DoRedraw();
  source.ResetCounts();
  chart->RequestRepaint();
  chart->DoRedraw();
  EXPECT_EQ(source.ValCalls, 0);
}

TEST_F(MeasureFixture, BinaryAndSeveralSignals) {
  TSignal& b = *binary->GetSignal(0);
  b.UpdateMeasures(W(3.5), W(4.5));
  EXPECT_EQ(b.MeasTexts(0)[ifCurrent].Value, LocaleDecimals("1.00"));
  EXPECT_EQ(b.MeasTexts(1)[ifCurrent].Value, LocaleDecimals("0.00"));
  EXPECT_EQ(b.MeasTexts(0)[ifRMS].Value, "");
  TSignal* second = analog->AddSignal();
  AddChannel(*second, sine, pskAnalog);
  second->UpdateMeasures(W(1), W(2));
  EXPECT_EQ(second->MeasTexts(0)[ifCurrent].Name, "Y2(t)");
}

// ---------------------------------------------------------------- rendered overlays

QColor PixelAt(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

TEST_F(ChartFixture, MeasureBoxesMarkerLinesAndTimeBoxes) {
  chart->SetTextBoxLocation(tbOnPlot);
  chart->SetEditMode(gmMeasure);
  chart->SetInfoFileds((1u << ifCurrent) | (1u << ifRMS) | (1u << ifMAX));
  chart->Marker1()->SetTimeEx(false, At(3));
  chart->Marker2()->SetTimeEx(false, At(20));  // after the window
  chart->RequestRebuild();
  chart->DoRedraw();
  const QImage img = chart->grab().toImage();
  if (const char* dir = std::getenv("CHART_TEST_SHOTS")) img.save(QString(dir) + "/chart_measure_boxes.png");
  const QFontMetrics fm(chart->font());
  const int s = fm.horizontalAdvance('S'), h = fm.height();
  TRect trace, text;
  chart->SplitPlotRect(C(), trace, text, analog->Bounds());
  // Probe each box's first row inside its frame, right of its text.
  const int right = trace.Left + 1 + 12 * s + 15 * s - 3, top = trace.Top + 1 + 3 * h / 2;
  int boxes = 0;
  for (int k = 0; k < 6; ++k) boxes += PixelAt(img, right, top + k * 4 * h / 3 + 1) == QColor(Qt::yellow);
  EXPECT_EQ(boxes, 3);  // the three kinds asked for
  // t1's line inside the window; none for t2 after it.
  int x1 = 0;
  ASSERT_TRUE(chart->TimeToX(C().TimeAxis, true, x1, C(), At(3)));
  const int y = analog->Bounds().Bottom - 5;
  EXPECT_EQ(PixelAt(img, x1, y), QColor(Qt::red));
  int reds = 0;
  for (int x = x1 + 2; x < C().TimeAxis.Right; ++x) reds += PixelAt(img, x, y) == QColor(Qt::red);
  EXPECT_LE(reds, 1);  // at most the zero marker's line at 5 s
  const auto texts = chart->MarkerTimeTexts();
  EXPECT_EQ(texts[0].rfind("t1=-", 0), 0u);  // 2 s before the zero time
  EXPECT_EQ(texts[1].rfind("t2=", 0), 0u);
  EXPECT_EQ(texts[2].rfind("dt=", 0), 0u);
  // The time boxes near the bottom of the plots without a text column.
  const int boxY = C().PlotsArea.Bottom - h / 3 - h / 2;
  const int boxX = C().PlotsArea.Left + 9 * fm.horizontalAdvance('W') + 1;
  EXPECT_EQ(PixelAt(img, boxX, boxY), QColor(Qt::yellow));
}

// Placing t1 and t2 with their keys and a click moves only them: the trigger time of
// the header and the origin of the relative grid stay, and t2 is drawn green.
TEST_F(ChartFixture, PlacingT1AndT2LeavesTheZeroMarker) {
  chart->SetEditMode(gmMeasure);
  chart->SetInfoFileds(1u << ifCurrent);
  const TChartTime trig = chart->GetTrigDateTime();
  ASSERT_EQ(trig, At(5));
  const double relStart = C().RelStart;
  QPoint cursor(XOf(3), AnalogY());
  chart->CursorPosProvider = [&] { return cursor; };
  const struct {
    Qt::Key Key;
    double Seconds;
    TMarker* Marker;
  } cases[] = {{Qt::Key_1, 3, chart->Marker1()}, {Qt::Key_2, 8, chart->Marker2()}};
  for (const auto& k : cases) {
    cursor = QPoint(XOf(k.Seconds), AnalogY());
    QTest::keyClick(chart.get(), k.Key, Qt::ControlModifier);
    ASSERT_EQ(chart->Modes().CurrentKind, gmMoveMarker);
    Mouse(QEvent::MouseMove, {XOf(k.Seconds) + 1, AnalogY()}, Qt::NoButton, Qt::NoButton);
    Click({XOf(k.Seconds), AnalogY()});
    EXPECT_EQ(chart->Modes().CurrentKind, gmMeasure);
    EXPECT_NEAR(double((k.Marker->Time() - At(k.Seconds)) / Pixel()), 0, 1.5);
    EXPECT_EQ(chart->GetTrigDateTime(), trig) << "the trigger time of the header moved";
    EXPECT_EQ(chart->ZeroMarker()->Time(), trig);
    EXPECT_NEAR(C().RelStart, relStart, 1e-9) << "the zero of the time axis moved";
  }
  EXPECT_EQ(chart->Marker1()->Color(), ColorRed);
  EXPECT_EQ(chart->Marker2()->Color(), ColorGreen);
  // Later changes of the plots' trigger still move the origin: the base was not fixed.
  sig->GetPointSet(0)->TrigDateTime = At(6);
  chart->Plots().InvalidateAll();
  EXPECT_EQ(chart->GetTrigDateTime(), At(6));
  sig->GetPointSet(0)->TrigDateTime = At(5);
  chart->Plots().InvalidateAll();
  chart->RequestRebuild();
  chart->DoRedraw();
  const QImage img = chart->grab().toImage();
  if (const char* dir = std::getenv("CHART_TEST_SHOTS")) img.save(QString(dir) + "/chart_t1_t2_colours.png");
  const int y = analog->Bounds().Bottom - 5;
  int x1 = 0, x2 = 0;
  ASSERT_TRUE(chart->TimeToX(C().TimeAxis, true, x1, C(), chart->Marker1()->Time()));
  ASSERT_TRUE(chart->TimeToX(C().TimeAxis, true, x2, C(), chart->Marker2()->Time()));
  EXPECT_EQ(PixelAt(img, x1, y), QColor(Qt::red));
  EXPECT_EQ(PixelAt(img, x2, y), QColor(0, 128, 0));
  // t2's value box is written in green, t1's in red.
  TRect trace, text;
  chart->SplitPlotRect(C(), trace, text, analog->Bounds());
  const QFontMetrics fm(chart->font());
  const int s = fm.horizontalAdvance('S');
  // Text may be smoothed: a pixel counts by its dominant channel.
  auto reddish = [](QColor c) { return c.red() > c.green() + 60 && c.red() > c.blue() + 60; };
  auto greenish = [](QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; };
  auto count = [&](int left, auto is) {
    int n = 0;
    for (int x = left; x < left + 15 * s; ++x)
      for (int yy = trace.Top; yy < trace.Top + fm.height() + 4; ++yy) n += is(PixelAt(img, x, yy));
    return n;
  };
  EXPECT_GT(count(trace.Left + 1 + 12 * s, reddish), 0);
  EXPECT_EQ(count(trace.Right - 1 - 26 * s, reddish), 0);
  EXPECT_GT(count(trace.Right - 1 - 26 * s, greenish), 0);
}

// Signals in hidden plots are announced in the header, with the way to show them.
TEST_F(ChartFixture, HiddenSignalsAreAnnouncedInTheHeader) {
  // Dark red text in the top half of the header, or in the binary area.
  auto announced = [&](bool inArea = false) {
    chart->RequestRebuild();
    chart->DoRedraw();
    const QImage img = chart->grab().toImage();
    const TRect r = inArea ? C().Binary : TRect{C().TimeAxis.Left, C().TimeAxis.Top, C().TimeAxis.Right,
                                                 (C().TimeAxis.Top + C().TimeAxis.Bottom) / 2};
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        const QColor c = PixelAt(img, x, y);
        n += c.red() > 90 && c.green() < 60 && c.blue() < 60;
      }
    return n;
  };
  chart->SetTimeGridKind(tsAbsolute);  // no zero marker line through the header
  EXPECT_EQ(chart->HiddenSignalsText(), "");
  EXPECT_EQ(announced(), 0);
  binary->SetVisible(false);
  EXPECT_EQ(chart->HiddenSignalsText(), "Ukryte przebiegi: 1 z 2 (Właściwości -> Pokaż wszystkie)");
  EXPECT_GT(announced(), 20);
  EXPECT_GT(announced(true), 20);  // the area without a shown plot says it too
  binary->SetVisible(true);
  EXPECT_EQ(announced(), 0);
  EXPECT_EQ(announced(true), 0);
}

// The header's text rows (title, start and trigger times) stay readable: no marker, the
// trigger's included, is drawn over them.
TEST_F(ChartFixture, MarkersLeaveTheHeaderTextReadable) {
  std::string title = "File: A.cfg, Rec: 1, TrigSrc: ";
  while (title.size() < 400) title += "WWWW ";
  chart->SetTitle(title);
  chart->SetEditMode(gmMeasure);
  ASSERT_EQ(chart->TimeGridKind(), tsRelative);
  ASSERT_TRUE(chart->ZeroMarker()->Shown());
  chart->Marker1()->SetTimeEx(false, At(3));
  chart->RequestRebuild();
  chart->DoRedraw();
  const QImage img = chart->grab().toImage();
  if (const char* dir = std::getenv("CHART_TEST_SHOTS")) img.save(QString(dir) + "/chart_title_and_markers.png");
  const QFontMetrics fm(chart->HeaderFont());
  const TRect& ax = C().TimeAxis;
  // The rows of text: the title and the two time lines under it.
  const int textBottom = ax.Top + fm.height() + fm.height() / 4 + 2 * (fm.height() * 5 / 4);
  ASSERT_LT(textBottom, ax.Bottom);
  auto colouredNear = [&](double seconds, int top, int bottom) {
    const int x = XOf(seconds);
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int xx = x - 6; xx <= x + 6; ++xx) {
        const QColor c = PixelAt(img, xx, y);
        n += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 100;
      }
    return n;
  };
  for (double at : {5.0, 3.0}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(colouredNear(at, ax.Top + 1, textBottom), 0);
    // The markers still show below the text and on the plots.
    EXPECT_GT(colouredNear(at, textBottom, ax.Bottom) + colouredNear(at, C().Analog.Top, C().Analog.Bottom), 0);
  }
  EXPECT_GT(colouredNear(5.0, textBottom, ax.Bottom), 0);  // the trigger stays in the header to be dragged
}

// A language switched while the chart is open: its texts are drawn again at once, not
// only at the next change of the view.
TEST_F(ChartFixture, TranslatedTextsAreDrawnAtOnce) {
  chart->SetDisplayOptions2(OptionBit(voSignalName) | OptionBit(voDevName));
  sig->DeviceName()->Value = "D1";
  chart->RequestRebuild();
  chart->DoRedraw();
  ASSERT_EQ(chart->RebuildCount(), 0u);
  const QImage before = chart->grab().toImage();
  TScopedDictionary dict;
  InitChart();
  ASSERT_TRUE(dict.Dictionary().UpDateFromFile(CORVANTA_LANG_EN));
  chart->TranslateTexts();
  EXPECT_GT(chart->RebuildCount(), 0u);
  chart->DoRedraw();
  const QImage after = chart->grab().toImage();
  if (const char* dir = std::getenv("CHART_TEST_SHOTS")) {
    before.save(QString(dir) + "/chart_texts_before.png");
    after.save(QString(dir) + "/chart_texts_after.png");
  }
  // The recorder's label in the plot's text column ("Rej:" in Polish) reads otherwise.
  const TRect& p = analog->Bounds();
  EXPECT_NE(before.copy(p.Left, p.Top, C().TimeAxis.Left - p.Left, 3 * QFontMetrics(chart->font()).height()),
            after.copy(p.Left, p.Top, C().TimeAxis.Left - p.Left, 3 * QFontMetrics(chart->font()).height()));
}

// A moved zero is named beside the recording's own trigger, never in its place.
TEST_F(ChartFixture, AMovedZeroIsNamedBesideTheRecordingsTrigger) {
  chart->SetDisplayTrigTime(true);
  const TChartTime trig = chart->GetTrigDateTime();
  const std::string trigLine = chart->HeaderTimeText(1, trig);
  auto lines = chart->HeaderTimeLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), trigLine);
  chart->FixTimeBase(At(4));  // as the zero marker leaves it when placed
  EXPECT_EQ(chart->GetTrigDateTime(), At(4));  // the chart counts from the new zero
  lines = chart->HeaderTimeLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, trigLine.size()), trigLine);
  const std::string rest = lines.back().substr(trigLine.size());
  EXPECT_NE(rest.find("Zero"), std::string::npos) << rest;
  EXPECT_NE(rest.find(CmtrTimeToStr(2007, At(4))), std::string::npos) << rest;
}

// The marker boxes write the fraction of a millisecond as the interface language does.
TEST_F(ChartFixture, MarkerTimeBoxesFollowTheLanguagesDecimalMark) {
  struct TRestore {
    std::string Language = GlobDictionary().Language;
    ~TRestore() { GlobDictionary().Language = Language; }
  } restore;
  chart->Marker1()->SetTimeEx(false, At(3.0012345));
  for (const auto& [language, mark, other] : {std::tuple{"English", '.', ','}, std::tuple{"Polski", ',', '.'}}) {
    GlobDictionary().Language = language;
    const std::string t1 = chart->MarkerTimeTexts()[0];
    EXPECT_NE(t1.find(mark), std::string::npos) << language << ": " << t1;
    EXPECT_EQ(t1.find(other), std::string::npos) << language << ": " << t1;
  }
}

// Data without a trigger time: the relative grid and the marker times count from the data
// start, not from the calendar's origin.
TEST_F(ChartFixture, WithoutATriggerRelativeTimesCountFromTheStart) {
  chart->BeginUpdate();
  sig->GetPointSet(0)->TrigDateTime = 0;
  chart->EndUpdate();
  chart->Marker1()->SetTimeEx(false, At(3));
  chart->Marker2()->SetTimeEx(false, At(4.5));
  chart->RequestRebuild();
  chart->DoRedraw();
  if (const char* dir = std::getenv("CHART_TEST_SHOTS")) chart->BackBitmap().save(QString(dir) + "/chart_without_trigger.png");
  const TDrawContext& c = chart->Screen();
  EXPECT_EQ(chart->GetTrigDateTime(), 0);
  EXPECT_NEAR(c.RelStart, 0, 1e-6);
  EXPECT_NEAR(c.RelEnd, 10, 1e-6);
  EXPECT_NEAR(double((c.Grid.FirstMajor - At(0)) * kDay), 0, 1e-6);
  const auto texts = chart->MarkerTimeTexts();
  EXPECT_EQ(texts[0], "t1=" + FormatMarkerTime(3000.0L));
  EXPECT_EQ(texts[1], "t2=" + FormatMarkerTime(4500.0L));
  EXPECT_EQ(texts[2], "dt=" + FormatMarkerTime(1500.0L));
}

// The trigger marker's lines pass around the time scale's "0ms" label.
TEST_F(ChartFixture, TheZeroLabelStaysClearOfTheTriggerMarker) {
  ASSERT_EQ(chart->TimeGridKind(), tsRelative);
  ASSERT_TRUE(chart->ZeroMarker()->Shown());
  for (const bool measuring : {false, true}) {
    SCOPED_TRACE(measuring);
    // Measuring draws the markers' lines over the whole chart, t1 here at the trigger too.
    if (measuring) {
      chart->SetEditMode(gmMeasure);
      chart->Marker1()->SetTimeEx(false, At(5));
    }
    chart->RequestRebuild();
    chart->DoRedraw();
    const QImage img = chart->grab().toImage();
    if (const char* dir = std::getenv("CHART_TEST_SHOTS"))
      img.save(QString(dir) + (measuring ? "/chart_zero_label_measuring.png" : "/chart_zero_label.png"));
    const QRect box = chart->ZeroLabelBox();
    ASSERT_FALSE(box.isEmpty());
    int trigX = 0;
    ASSERT_TRUE(chart->TimeToX(C().TimeAxis, true, trigX, C(), At(5)));
    EXPECT_LE(std::abs(box.center().x() - trigX), 1);
    const QRect marker = chart->ZeroMarker()->geometry();
    ASSERT_TRUE(marker.intersects(box));  // the marker runs through the label's rows
    int ink = 0, coloured = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const QColor c = PixelAt(img, x, y);
        ink += c.lightness() < 128;
        coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 100;
      }
    EXPECT_GT(ink, 5);
    EXPECT_EQ(coloured, 0);
    // Above the label the marker is drawn.
    EXPECT_EQ(PixelAt(img, trigX + 4, box.top() - 3), QColor(0, 128, 0));
  }
}

// A time label whose tick stands near an edge of the axis is drawn whole and inside the
// axis: at the right edge it ends at the edge (cut there, "1s" would read as "1" or
// another unit), at the left it begins there (centred, it would reach across the border
// into the signals' text column). The inked run of the label row nearest the edge begins
// at or inside it and is as wide as the label's text.
TEST_F(ChartFixture, ATimeLabelAtAnEdgeIsWholeInsideTheAxis) {
  const struct {
    bool Right;
    double From, To;
    const char* Label;
  } cases[] = {{true, 3.605, 6.005, "1s"}, {true, 4.603, 7.003, "2s"},
               {false, 5.995, 8.395, "1s"}, {false, 6.997, 9.397, "2s"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Right ? "right " : "left ") + c.Label);
    ASSERT_TRUE(chart->ZoomToTimes(false, At(c.To), At(c.From)));
    chart->RequestRebuild();
    chart->DoRedraw();
    const QImage img = chart->grab().toImage();
    if (const char* dir = std::getenv("CHART_TEST_SHOTS"))
      img.save(QString(dir) + "/chart_edge_label_" + (c.Right ? "right_" : "left_") + c.Label + ".png");
    const TRect ax = C().TimeAxis;
    const QColor back = PixelAt(img, c.Right ? ax.Right - 3 : ax.Left + 3, ax.Top + 3);
    // The upper label row: the labels of the whole steps.
    const QFontMetrics m(chart->font());
    const int rowBottom = ax.Bottom - MmToPx(C().DpiY, 2) - m.height(), rowTop = rowBottom - 3 * m.height() / 2;
    // From the edge inward: the first inked column, and the last before a gap wider than a blank.
    const int step = c.Right ? -1 : 1;
    int first = -1, last = -1;
    for (int x = c.Right ? ax.Right - 2 : ax.Left; x > ax.Left - 1 && x < ax.Right; x += step) {
      bool ink = false;
      for (int y = rowTop; y < rowBottom && !ink; ++y) ink = PixelAt(img, x, y) != back;
      if (ink && first < 0) first = x;
      if (ink) last = x;
      else if (first >= 0 && (x - last) * step > m.horizontalAdvance(' ')) break;
    }
    ASSERT_GE(first, 0);
    EXPECT_GE(std::abs(last - first) + 1, m.horizontalAdvance(c.Label) - 3) << "inked " << first << ".." << last;
  }
}

TEST_F(ChartFixture, ZeroMarkerLineEvenWhenHidden) {
  chart->SetEditMode(gmMeasure);
  chart->SetTimeGridKind(tsAbsolute);
  ASSERT_FALSE(chart->ZeroMarker()->Shown());
  chart->SetDisplayOptions2(0);
  chart->RequestRebuild();
  chart->DoRedraw();
  const QImage img = chart->grab().toImage();
  int x = 0;
  ASSERT_TRUE(chart->TimeToX(C().TimeAxis, true, x, C(), At(5)));
  EXPECT_EQ(PixelAt(img, x, analog->Bounds().Top + 20), QColor(Qt::red));
  // The grab mode shows them only when the measurements are kept visible.
  chart->SetEditMode(gmHandGrab);
  chart->DoRedraw();
  EXPECT_NE(PixelAt(chart->grab().toImage(), x, analog->Bounds().Top + 20), QColor(Qt::red));
  chart->FindAction("B_KEEP_MEASURES")->trigger();
  chart->DoRedraw();
  EXPECT_EQ(PixelAt(chart->grab().toImage(), x, analog->Bounds().Top + 20), QColor(Qt::red));
}

TEST_F(ChartFixture, LabelsInTheirCells) {
  chart->SetTextBoxLocation(tbLeft);
  sig->SignalName()->Value =
      "A very long signal name that wraps over several lines of the text column, as the labels of "
      "recorders with long channel names do when the column is narrow";
  chart->RequestRebuild();
  chart->DoRedraw();
  const QImage img = chart->grab().toImage();
  if (const char* dir = std::getenv("CHART_TEST_SHOTS")) img.save(QString(dir) + "/chart_labels.png");
  TRect trace, text;
  chart->SplitPlotRect(C(), trace, text, analog->Bounds());
  // Text in the signal's colour on several lines of the column.
  const QFontMetrics fm(chart->font());
  std::set<int> lines;
  for (int y = text.Top; y < text.Bottom; ++y)
    for (int x = text.Left; x < text.Right; ++x)
      if (PixelAt(img, x, y) == QColor(Qt::blue)) lines.insert((y - text.Top) / (fm.height() * 6 / 5));
  EXPECT_GE(lines.size(), 3u);
  // Several signals: the first item shows the signal's number.
  TSignal* second = analog->AddSignal();
  second->SignalName()->Value = "IB";
  TTextItemList items;
  chart->BuildLabelItems(*second, items);
  ASSERT_GE(items.Count(), 2u);
  EXPECT_TRUE(items.GetItem(0)->ColorBar);
  EXPECT_EQ(items.GetItem(1)->Caption, "2");
  EXPECT_EQ(items.GetItem(1)->Text, "IB");
  chart->BuildLabelItems(*sig, items);
  EXPECT_EQ(items.GetItem(1)->Caption, "1");
  // The zoom item only when the plot is zoomed.
  chart->SetDisplayOptions2(OptionBit(voZoom));
  chart->BuildLabelItems(*sig, items);
  EXPECT_EQ(items.Count(), 1u);
  chart->SetValueWindow(*analog, 25, 50);
  chart->BuildLabelItems(*sig, items);
  ASSERT_EQ(items.Count(), 2u);
  EXPECT_EQ(items.GetItem(1)->Caption, "Zoom");
  EXPECT_EQ(items.GetItem(1)->Text, LocaleDecimals("x2.00"));
}

// ---------------------------------------------------------------- the marker dialog

struct DialogFixture : ChartFixture {
  TScriptedDialogService dialogs;
  std::unique_ptr<TScopedDialogService> use;
  void SetUp() override {
    ChartFixture::SetUp();
    use = std::make_unique<TScopedDialogService>(dialogs);
  }
};

TEST_F(DialogFixture, OkWithoutChangesStoresTheShownValues) {
  TMarker& m = *chart->Marker1();
  m.SetTimeEx(false, At(3.0001234567));
  const TChartTime before = m.Time();
  dialogs.AnswerModal([&](QDialog& d) {
    auto& dlg = static_cast<TfrmMarkerDlg&>(d);
    EXPECT_EQ(dlg.edTimeWindowWidth->text(), "20");
    EXPECT_FALSE(dlg.btnApply->isEnabled());
    EXPECT_TRUE(dlg.lbMarkerKindHdr->text().endsWith("znacznik pomiarowy"));
    dlg.btnOK->click();
  });
  m.ShowEditDialog();
  EXPECT_TRUE(dialogs.Done());
  EXPECT_DOUBLE_EQ(m.StoredWindowWidth(), 20);
  // The time as shown: whole microseconds.
  const long double us = (m.Time() - TruncFloat(m.Time())) * 86400e6L;
  EXPECT_NEAR(double(us - std::round(us)), 0, 1e-3);
  EXPECT_NEAR(double((m.Time() - before) * 86400e6L), 0, 1.0);
}

TEST_F(DialogFixture, BadValuesKeepTheDialogOpen) {
  TMarker& m = *chart->Marker1();
  m.SetTimeEx(false, At(3));
  dialogs.AnswerModal([&](QDialog& d) {
    auto& dlg = static_cast<TfrmMarkerDlg&>(d);
    dlg.edTimeWindowWidth->setText("-5");
    EXPECT_TRUE(dlg.btnApply->isEnabled());
    dlg.btnOK->click();
    EXPECT_TRUE(dlg.isVisible());
    dlg.edTimeWindowWidth->setText("40");
    dlg.edAbsoluteTime->setText("nonsense");
    dlg.btnOK->click();
    EXPECT_TRUE(dlg.isVisible());
    dlg.btnCancel->click();
  });
  dialogs.AnswerMessage(mrOk);
  dialogs.AnswerMessage(mrOk);
  m.ShowEditDialog();
  EXPECT_TRUE(dialogs.Done());
  ASSERT_GE(dialogs.Calls().size(), 3u);
  EXPECT_EQ(dialogs.Calls()[1].Kind, TScriptedDialogService::kMessage);
  EXPECT_DOUBLE_EQ(m.StoredWindowWidth(), 0);
}

TEST_F(DialogFixture, ZeroMarkerHeaderAndReadOnlyDistance) {
  dialogs.AnswerModal([&](QDialog& d) {
    auto& dlg = static_cast<TfrmMarkerDlg&>(d);
    EXPECT_EQ(dlg.lbMarkerKindHdr->text(), "Rodzaj znacznika: znacznik zera osi czasu");
    EXPECT_TRUE(dlg.edRelativeTime->isReadOnly());
    EXPECT_EQ(dlg.edRelativeTime->text(), "0");
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Właściwości znacznika czasu:"));
    dlg.btnCancel->click();
  });
  chart->ZeroMarker()->ShowEditDialog();
  EXPECT_TRUE(dialogs.Done());
}

// A screen reader names every control of the dialog (the distance, date, time and width
// fields by their labels, the colour's "..." by what it chooses), and the keyboard reaches
// the dialog of a placed marker from the chart's own menu (the marker's menu opens only
// on a right click on its line).
TEST_F(DialogFixture, EveryControlIsNamedAndTheChartsMenuOpensIt) {
  TMarker& m = *chart->Marker1();
  m.SetTimeEx(false, At(3));
  m.show();
  dialogs.AnswerModal([&](QDialog& d) {
    EXPECT_EQ(corvanta::testing_a11y::UnnamedControls(d), std::vector<std::string>());
    d.reject();
  });
  QMenu* menu = chart->PopupMenu();
  chart->AddMarkerItems(*menu);
  QAction* props = nullptr;
  for (QAction* a : menu->actions())
    if (a->text().endsWith(" t1") && a->text().startsWith(QString::fromUtf8("Właściwości znacznika"))) props = a;
  ASSERT_NE(props, nullptr);
  props->trigger();
  EXPECT_TRUE(dialogs.Done());
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Calls()[0].Kind, TScriptedDialogService::kModal);
  // Made again each time: one item a marker.
  chart->AddMarkerItems(*menu);
  int items = 0;
  for (QAction* a : menu->actions()) items += a->text().endsWith(" t1");
  EXPECT_EQ(items, 1);
}

// ---------------------------------------------------------------- actions

TEST(ChartActions, TheListInOrderWithGroupsKeysAndCaptions) {
  TVkChart chart;
  struct Row {
    const char* name;
    int group;
    const char* keys;
    const char* caption;
  };
  const Row rows[] = {
      {"B_TOOLS", 101, "Ctrl+T", "Przybornik"},
      {"B_HANDGRAB", 102, "Ctrl+W", "Przesuwanie myszką"},
      {"B_MEASURE", 102, "Esc", "Tryb pomiarowy"},
      {"B_PTXZOOMIN", 102, "", "Powiększ w punkcie"},
      {"B_PTXZOOMOUT", 102, "", "Pomniejsz w punkcie"},
      {"B_KEEP_MEASURES", 102, "", "Pamiętaj pomiary"},
      {"B_FITALL", 103, "Shift+End", "Dopasuj wzmocnienie wszystkich"},
      {"B_RSTTIME", 103, "", "Dopasuj skalę czasu"},
      {"B_RSTALL", 103, "Shift+Home", "Resetuj wzmocnienie wszystkich"},
      {"B_FITONE", 103, "End", "Dopasuj wzmocnienie wybranego"},
      {"B_RSTONE", 103, "Home", "Resetuj wzmocnienie wybranego"},
      {"B_YZOOMIN", 103, "Ctrl+Up", "Zwiększ wzmocnienie"},
      {"B_YZOOMOUT", 103, "Ctrl+Down", "Zmniejsz wzmocnienie"},
      {"B_OFSUP", 103, "Shift+Down", "Przesuń przebieg w górę"},
      {"B_OFSDOWN", 103, "Shift+Up", "Przesuń przebieg w dół"},
      {"B_FIRST", 104, "Ctrl+Home", "Idź do pierwszego"},
      {"B_LAST", 104, "Ctrl+End", "Idź do ostatniego"},
      {"B_NEXTTAB", 104, "Ctrl+PgDown", "Uaktywnij następny"},
      {"B_PREVTAB", 104, "Ctrl+PgUp", "Uaktywnij poprzedni"},
      {"B_XZOOMIN", 103, "Num++;Shift+Right", "Rozciągnij skalę czasu"},
      {"B_XZOOMOUT", 103, "Num+-;Shift+Left", "Zacieśnij skalę czasu"},
      {"B_ARRLEFT", 104, "Left", "Przesuń w lewo"},
      {"B_ARRRIGHT", 104, "Right", "Przesuń w prawo"},
      {"B_ARRUP", 104, "Up", "Przesuń w górę"},
      {"B_ARRDOWN", 104, "Down", "Przesuń w dół"},
      {"B_PGUP", 104, "PgUp", "Przesuń stronę w górę"},
      {"B_PGDOWN", 104, "PgDown", "Przesuń stronę w dół"},
      {"B_HELP", 100, "F1", "Pomoc"},
      {"B_TRIG", 105, "", "Punkty wyzwolenia"},
      {"B_RMS", 106, "", "RMS"},
      {"B_AVR", 106, "", "AVR"},
      {"B_RMZ", 106, "", "RMS AC"},
      {"B_MAX", 106, "", "Max"},
      {"B_MIN", 106, "", "Min"},
      {"B_STDDEV", 106, "", "STD DEV"},
      {"B_MEASWIN", 105, "", "Okna pomiarowe znaczników"},
      {"B_VECTORS", 100, "", "Wykres wektorowy"},
      {"B_CURRENT", 106, "", "Y(t)"},
      {"B_POINTS", 105, "", "Punkty pomiarowe"},
      {"B_LABEL_KIND", 105, "Alt+L", "Etykiety"},
      {"B_NAMES", 105, "Alt+N", "Nazwy sygnałów"},
      {"B_DESCRIPTIONS", 105, "Alt+E", "Opisy sygnałów"},
      {"B_DEVICE_NAMES", 105, "", "Nazwy urządzeń"},
      {"B_STATION_NAMES", 105, "Alt+S", "Nazwy stacji"},
      {"B_UNITS", 105, "Alt+J", "Jednostki"},
      {"B_COMMENTS", 105, "Alt+K", "Komentarze"},
      {"B_SHOW_AMP", 105, "Alt+Z", "Powiększenie"},
      {"B_XGRIDS", 105, "", "Siatka X"},
      {"B_YGRIDS", 105, "Alt+Y", "Siatka Y"},
      {"B_FRAMES", 105, "Alt+A", "Ramki"},
      {"B_GROUP", 100, "Ctrl+J", "Połącz panele"},
      {"B_UNGROUP", 100, "Ctrl+K", "Rozłącz panele"},
      {"B_PLACE_MARKER0", 100, "Ctrl+0", "Postaw znacznik 0"},
      {"B_PLACE_MARKER1", 100, "Ctrl+1", "Postaw znacznik 1"},
      {"B_PLACE_MARKER2", 100, "Ctrl+2", "Postaw znacznik 2"},
      {"B_FAULT_LOC", 100, "", "Ranvel miejsca zwarcia"},
      {"B_PROPERTY", 100, "", "Właściwości"},
      {"B_PRINT", 109, "Ctrl+P", "Drukuj"},
      {"B_LOAD_OPTS", 109, "", "Załaduj ustawienia"},
      {"B_EDIT_OPTS", 109, "", "Edytuj ustawienia"},
      {"B_SAVE_OPTS", 109, "", "Zapisz ustawienia"},
      {"B_SEL_ALL", 107, "Ctrl+A", "Zaznacz wszystkie"},
      {"B_DESEL_ALL", 107, "", "Odznacz wszystkie"},
      {"B_COPY", 107, "Ctrl+C", "Kopiuj"},
      {"B_SAVE_TO_CSV", 107, "Ctrl+E", "Zapisz do pliku CSV"},
      {"B_SWITCH_TM_GRID", 100, "Alt+G", "Podziałka czasu bezwzględna/względna"},
  };
  const auto& list = chart.ActionList();
  ASSERT_EQ(list.size(), std::size(rows));
  for (size_t i = 0; i < list.size(); ++i) {
    const QAction* a = list[i];
    EXPECT_EQ(a->objectName().toStdString(), rows[i].name) << i;
    EXPECT_EQ(a->data().toInt(), rows[i].group) << rows[i].name;
    QStringList keys;
    for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::PortableText);
    EXPECT_EQ(keys.join(';').toStdString(), rows[i].keys) << rows[i].name;
    EXPECT_EQ(a->text().toStdString(), rows[i].caption) << rows[i].name;
    EXPECT_EQ(a->toolTip(), a->text());
    EXPECT_EQ(a->property("imageIndex").toInt(), TVkChart::ImageIndex(rows[i].name));
  }
  // Every listed image is there.
  ASSERT_EQ(TVkChart::ImageNames().size(), 73u);
  for (size_t i = 0; i < chart.Images().size(); ++i) EXPECT_FALSE(chart.Images()[i].isNull()) << i;
  EXPECT_EQ(TVkChart::ImageIndex("b_tune"), 5);
  EXPECT_EQ(TVkChart::ImageIndex("B_SAVE_TO_CSV"), -1);
}

TEST(ChartActions, StatesOfAnEmptyChart) {
  TVkChart chart;
  chart.UpdateActions();
  for (const char* name : {"B_HANDGRAB", "B_MEASURE", "B_FITALL", "B_RSTTIME", "B_XZOOMIN", "B_ARRLEFT", "B_SEL_ALL",
                           "B_PLACE_MARKER1", "B_SAVE_TO_CSV", "B_PRINT"})
    EXPECT_FALSE(chart.FindAction(name)->isEnabled()) << name;
  EXPECT_TRUE(chart.FindAction("B_SWITCH_TM_GRID")->isEnabled());
  EXPECT_TRUE(chart.FindAction("B_HELP")->isEnabled());
  EXPECT_FALSE(chart.FindAction("B_FAULT_LOC")->isVisible());
  int calls = 0;
  chart.SetOnExecFaultLoc([&] { ++calls; });
  chart.UpdateActions();
  EXPECT_TRUE(chart.FindAction("B_FAULT_LOC")->isVisible());
  chart.FindAction("B_FAULT_LOC")->trigger();
  EXPECT_EQ(calls, 1);
  chart.SetOnExecFaultLoc(nullptr);
  chart.UpdateActions();
  EXPECT_FALSE(chart.FindAction("B_FAULT_LOC")->isVisible());
}

TEST_F(ChartFixture, LabelKindCyclesAndKeysReachActionsThenTheMode) {
  const TLabelKind kind = chart->LabelKind();
  for (int i = 0; i < 3; ++i) QTest::keyClick(chart.get(), Qt::Key_L, Qt::AltModifier);
  EXPECT_EQ(chart->LabelKind(), kind);
  QTest::keyClick(chart.get(), Qt::Key_L, Qt::AltModifier);
  EXPECT_NE(chart->LabelKind(), kind);
  // Keypad plus zooms in; Ctrl+PgDown activates the next plot.
  const double size = chart->WindowSize();
  QTest::keyClick(chart.get(), Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_NEAR(chart->WindowSize(), size * 0.9, 1e-9);
  QTest::keyClick(chart.get(), Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(chart->GetActivePlot(), analog);
  EXPECT_TRUE(chart->hasFocus() || !chart->isActiveWindow());
  // A disabled action still takes its key: Ctrl+C without a slice does nothing at all.
  ASSERT_FALSE(chart->FindAction("B_COPY")->isEnabled());
  QApplication::clipboard()->clear();
  QTest::keyClick(chart.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QApplication::clipboard()->image().isNull());
  // Delete has no action: the mode hides the selected plot.
  QTest::keyClick(chart.get(), Qt::Key_Delete);
  EXPECT_FALSE(analog->Visible());
  // Ctrl+1 places t1.
  chart->CursorPosProvider = [&] { return QPoint(XOf(4), AnalogY()); };
  QTest::keyClick(chart.get(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(chart->Modes().CurrentKind, gmMoveMarker);
}

TEST_F(ChartFixture, ToolbarSeparatorsWhereTheGroupChanges) {
  chart->SeparateToolButtons = true;
  chart->FindAction("B_TOOLS")->trigger();
  QWidget* bar = chart->ToolBox();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(chart->FindAction("B_TOOLS")->isChecked());
  const QList<QAction*> items = chart->ToolBoxActions();
  ASSERT_FALSE(items.isEmpty());
  EXPECT_FALSE(items.front()->isSeparator());
  EXPECT_TRUE(items.back()->isSeparator());
  EXPECT_EQ(items.front()->objectName(), "B_HANDGRAB");
  for (qsizetype i = 1; i + 1 < items.size(); ++i) {
    if (!items[i]->isSeparator()) continue;
    ASSERT_FALSE(items[i - 1]->isSeparator());
    EXPECT_NE(items[i - 1]->data().toInt(), items[i + 1]->data().toInt()) << i;
  }
  for (qsizetype i = 1; i < items.size(); ++i)
    if (!items[i]->isSeparator() && !items[i - 1]->isSeparator()) {
      EXPECT_EQ(items[i - 1]->data().toInt(), items[i]->data().toInt()) << i;
    }
  chart->FindAction("B_TOOLS")->trigger();
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(ChartFixture, ContextMenuHoldsTheGroups) {
  QMenu* menu = chart->PopupMenu();
  const QList<QAction*> top = menu->actions();
  ASSERT_GE(top.size(), 8);
  EXPECT_EQ(top[0]->objectName(), "B_TOOLS");
  EXPECT_EQ(top[1]->menu()->title().toStdString(), "Tryb");
  EXPECT_EQ(top[2]->menu()->title().toStdString(), "Skalowanie");
  EXPECT_EQ(top[3]->menu()->actions().front()->objectName(), "B_FIRST");
  EXPECT_EQ(top[8]->objectName(), "B_HELP");
}

TEST_F(ChartFixture, SaveToCsvNeedsASliceWithLength) {
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  chart->SelectAllPlots();
  chart->Selection.BeginAt(At(2));
  chart->Selection.ExtendTo(At(2));
  chart->UpdateActions();
  chart->FindAction("B_SAVE_TO_CSV")->trigger();
  EXPECT_TRUE(dialogs.Calls().empty());
  // A slice with length but no file chosen writes nothing; an export error is shown.
  chart->Selection.ExtendTo(At(3));
  dialogs.AnswerSave(std::string("/nonexistent-dir/x.csv"));
  dialogs.AnswerMessage(mrOk);
  chart->UpdateActions();
  chart->FindAction("B_SAVE_TO_CSV")->trigger();
  EXPECT_TRUE(dialogs.Done());
  ASSERT_EQ(dialogs.Calls().size(), 2u);
  EXPECT_FALSE(dialogs.Calls()[1].Text.empty());
}

}  // namespace

namespace {

TEST_F(ChartFixture, HandGrabPansTheWindow) {
  chart->SetEditMode(gmHandGrab);
  for (int i = 0; i < 5; ++i) chart->ZoomInMiddle();
  chart->DoRedraw();
  const int y = AnalogY();
  // Relative grid: the offset moves by the dragged share of the window.
  const double offset = chart->WindowOffset(), size = chart->WindowSize();
  const double W = C().TimeAxis.Right - C().TimeAxis.Left;
  Press({400, y});
  EXPECT_EQ(chart->ModeCursor(), crHandGrab);
  Drag({300, y});
  Release({300, y});
  EXPECT_EQ(chart->ModeCursor(), crHandFlat);
  EXPECT_NEAR(chart->WindowOffset(), offset + 100 / W * size, 1e-9);
  // Absolute grid: the grabbed instant stays under the mouse.
  chart->SetTimeGridKind(tsAbsolute);
  chart->DoRedraw();
  TChartTime grabbed = 0;
  ASSERT_TRUE(chart->XToTime(350, grabbed));
  Press({350, y});
  Drag({500, y});
  Release({500, y});
  TChartTime under = 0;
  ASSERT_TRUE(chart->XToTime(500, under));
  EXPECT_NEAR(double((under - grabbed) / Pixel()), 0, 1.0);
  // Shift and Ctrl with the wheel move and zoom the selected plots' values.
  chart->SetActivePlot(analog, true);
  // A wheel turned away from the user raises the value offset by 3 % of the span, one
  // turned towards the user lowers it.
  Wheel({350, y}, 120, Qt::ShiftModifier);
  EXPECT_NEAR(analog->Offset, 3, 1e-9);
  Wheel({350, y}, -120, Qt::ShiftModifier);
  Wheel({350, y}, -120, Qt::ShiftModifier);
  EXPECT_NEAR(analog->Offset, -3, 1e-9);
  Wheel({350, y}, 120, Qt::ControlModifier);
  EXPECT_NEAR(analog->Size, 90, 1e-9);
}

TEST(CalendarGridDrawing, MonthTicksOnTheFirstOfEachMonth) {
  TVkChart chart;
  QFont f("DejaVu Sans");
  f.setPointSize(8);
  chart.setFont(f);
  TFakeSource source;
  source.Attach(chart);
  TFakeChannel days;
  TDateTime jan = 0, jun = 0;
  ASSERT_TRUE(TryEncodeDateTime({2016, 1, 1, 0, 0, 0, 0}, jan));
  ASSERT_TRUE(TryEncodeDateTime({2016, 6, 1, 0, 0, 0, 0}, jun));
  for (int d = 0; d <= jun - jan; ++d) {
    days.Times.push_back(jan + d);
    days.Values.push_back(d % 7);
  }
  chart.BeginUpdate();
  TPointSet* ps = AddChannel(*chart.Plots().AddPlot()->AddSignal(), days, pskAnalog);
  ps->SetRangeMinMax(0, 7);
  chart.SetTimeGridKind(tsAbsolute);
  chart.SetTextBoxVisible(false);
  chart.EndUpdate();
  chart.resize(900, 400);
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  chart.DoRedraw();
  const QImage img = chart.grab().toImage();
  if (const char* dir = std::getenv("CHART_TEST_SHOTS")) img.save(QString(dir) + "/chart_calendar_grid.png");
  const TDrawContext& c = chart.Screen();
  ASSERT_EQ(c.Grid.Major.Unit, guMonth);
  const QColor axis = ToQColor(chart.AxisColor());
  const int y = c.TimeAxis.Bottom - 6;  // inside the tick band, above the colour bar
  for (int m = 2; m <= 5; ++m) {
    TDateTime first = 0;
    ASSERT_TRUE(TryEncodeDateTime({2016, m, 1, 0, 0, 0, 0}, first));
    int x = 0;
    ASSERT_TRUE(chart.TimeToX(c.TimeAxis, true, x, c, first));
    EXPECT_EQ(img.pixelColor(x, y), axis) << "month " << m;
  }
}

}  // namespace

namespace {

TEST_F(DialogFixture, DateAloneEnablesNoApplyButOkTakesIt) {
  TMarker& m = *chart->Marker1();
  m.SetTimeEx(false, At(3));
  dialogs.AnswerModal([&](QDialog& d) {
    auto& dlg = static_cast<TfrmMarkerDlg&>(d);
    dlg.edAbsoluteDate->setDate(dlg.edAbsoluteDate->date().addDays(1));
    EXPECT_FALSE(dlg.btnApply->isEnabled());
    // Enter in the time field checks it; a bad time says so and changes nothing.
    dlg.edAbsoluteTime->setText("25:99");
    QTest::keyClick(dlg.edAbsoluteTime, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    dlg.edAbsoluteTime->setText(ToQ(TimeToStrPrec(6, static_cast<double>(At(3)))));
    dlg.cbTimeWindowKind->setCurrentIndex(mwRight);
    EXPECT_TRUE(dlg.btnApply->isEnabled());
    dlg.btnApply->click();
    EXPECT_FALSE(dlg.btnApply->isEnabled());
    dlg.btnOK->click();
  });
  dialogs.AnswerMessage(mrOk);
  m.ShowEditDialog();
  EXPECT_TRUE(dialogs.Done()) << dialogs.Pending() << " " << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  ASSERT_GE(dialogs.Calls().size(), 2u);
  EXPECT_EQ(dialogs.Calls()[1].Kind, TScriptedDialogService::kMessage);
  EXPECT_NEAR(double((m.Time() - At(3)) * kDay), 86400, 1e-3);
  EXPECT_EQ(m.WindowPos(), mwRight);
}

}  // namespace

namespace {

TEST_F(ChartFixture, MarkersOnAPrinterContext) {
  chart->ForceBlackAndWhite = true;
  chart->SetDisplayOptions2(OptionBit(voMarkerWindow));
  chart->SetTextBoxLocation(tbOnPlot);
  chart->Marker1()->SetTimeEx(false, At(3));
  chart->Marker2()->SetTimeEx(false, At(6));
  chart->DoRedraw();
  TDrawContext page = C();
  page.Surface = skPrinter;
  page.Colors = 2;
  QImage img(chart->size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    p.setFont(chart->font());
    TRect lines = page.PlotsArea;
    chart->DrawMarkers(p, page, page.WindowStart, page.WindowEnd, lines, page.TimeAxis);
  }
  int x1 = 0;
  ASSERT_TRUE(chart->TimeToX(page.TimeAxis, true, x1, page, At(3)));
  EXPECT_EQ(img.pixelColor(x1, AnalogY()), QColor(0x80, 0x80, 0x80));  // grey, not red
  int yellow = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) yellow += img.pixelColor(x, y) == QColor(Qt::yellow);
  EXPECT_EQ(yellow, 0);  // white time boxes
  // No measuring window on paper; on the screen its edge is there.
  int x0 = 0;
  ASSERT_TRUE(chart->TimeToX(C().TimeAxis, false, x0, C(), chart->Marker1()->GetWindowStart()));
  if (x0 == x1) --x0;
  EXPECT_EQ(img.pixelColor(x0, AnalogY()), QColor(Qt::white));
  QImage screen(chart->size(), QImage::Format_RGB32);
  screen.fill(Qt::white);
  {
    QPainter p(&screen);
    chart->DrawMarkers(p, C(), C().WindowStart, C().WindowEnd, C().PlotsArea, C().TimeAxis);
  }
  EXPECT_NE(screen.pixelColor(x0, AnalogY()), QColor(Qt::white));
}

}  // namespace

namespace {

TEST_F(ChartFixture, MarkerMenuHidesAndPageKeysNeedTheMouseOverAnArea) {
  TMarker& m = *chart->Marker1();
  m.SetTime(At(4));
  QMenu* menu = m.PopupMenu();
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8("Właściwości znacznika"));
  chart->ClearRequests();
  menu->actions()[1]->trigger();
  EXPECT_FALSE(m.Shown());
  EXPECT_GE(chart->RebuildCount(), 1u);
  // Page keys scroll the area the mouse was last over, nothing elsewhere.
  analog->RealHeight = 400;
  chart->RequestRebuild();
  chart->DoRedraw();
  chart->LastMousePoint = QPoint(1, 1);  // over the header
  QTest::keyClick(chart.get(), Qt::Key_PageDown);
  EXPECT_DOUBLE_EQ(chart->AnalogScrollMm, 0);
  chart->LastMousePoint = QPoint(XOf(5), AnalogY());
  QTest::keyClick(chart.get(), Qt::Key_PageDown);
  EXPECT_DOUBLE_EQ(chart->AnalogScrollMm, 10 * chart->DYStep);
  // The modes' cursors come from the program's pictures.
  chart->SetEditMode(gmZoomIn);
  EXPECT_EQ(chart->ModeCursor(), crZoomIn);
  EXPECT_FALSE(chart->cursor().pixmap().isNull());
}

}  // namespace

namespace {

// Ctrl+PgDown and Ctrl+PgUp walk the plots (Tab and Shift+Tab are the focus's keys).
TEST_F(ChartFixture, CtrlPageDownAndUpWalkThePlots) {
  chart->BeginUpdate();
  TPlot* second = chart->Plots().AddPlot();
  AddChannel(*second->AddSignal(), sine, pskAnalog);
  chart->EndUpdate();
  chart->SetActivePlot(analog, true);
  QTest::keyClick(chart.get(), Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(chart->GetActivePlot(), second);
  EXPECT_FALSE(analog->Selected);
  QTest::keyClick(chart.get(), Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(chart->GetActivePlot(), analog);
  EXPECT_EQ(chart->Plots().SelectedCount, 1);
}

// In a window Tab and Shift+Tab leave the chart for the controls around it, as do
// Ctrl+Tab and Ctrl+Shift+Tab; none of them moves the active plot.
TEST(ChartInAWindow, TabAndShiftTabLeaveTheChart) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* before = new QPushButton("before", &window);
  auto* chart = new TVkChart(&window);
  auto* after = new QPushButton("after", &window);
  for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(chart), static_cast<QWidget*>(after)})
    layout->addWidget(w);
  window.resize(400, 300);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    QWidget* Next;
  } keys[] = {{Qt::Key_Tab, Qt::NoModifier, after},
              {Qt::Key_Backtab, Qt::ShiftModifier, before},
              {Qt::Key_Tab, Qt::ControlModifier, after},
              {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, before}};
  for (const auto& k : keys) {
    SCOPED_TRACE(QKeySequence(QKeyCombination(k.Mods, k.Key)).toString().toStdString());
    chart->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->hasFocus(); }));
    QTest::keyClick(chart, k.Key, k.Mods);
    EXPECT_TRUE(k.Next->hasFocus());
    EXPECT_EQ(chart->GetActivePlot(), nullptr);
  }
}

// Shift+F10, as the menu key, opens the chart's menu at the chart with its first item
// current: the first Enter acts.
TEST(ChartInAWindow, ShiftF10OpensTheMenuAndTheFirstEnterActs) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* chart = new TVkChart(&window);
  layout->addWidget(chart);
  window.resize(400, 300);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  chart->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->hasFocus(); }));
  QCursor::setPos(window.mapToGlobal(QPoint(window.width() + 200, window.height() + 200)));
  QTest::keyClick(chart, Qt::Key_F10, Qt::ShiftModifier);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu, chart->PopupMenu());
  EXPECT_TRUE(QRect(chart->mapToGlobal(QPoint(0, 0)), chart->size()).contains(menu->pos())) << menu->pos().x();
  // The first item shows or hides the tool box.
  ASSERT_EQ(menu->activeAction(), chart->FindAction("B_TOOLS"));
  QTest::keyClick(menu, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->ToolBox() && chart->ToolBox()->isVisible(); }));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  chart->ToggleToolBar();
}

// A screen reader toggles a tool box button instead of clicking it: the chart follows,
// as it does a click, and a click still flips the state once.
TEST(ChartInAWindow, AToolButtonsAccessibleToggleActsAsItsClick) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* chart = new TVkChart(&window);
  layout->addWidget(chart);
  window.resize(400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  chart->ToggleToolBar();
  QToolButton* names = nullptr;
  QToolButton* rms = nullptr;
  for (QToolBar* row : chart->ToolBoxRows()) {
    if (QWidget* b = row->widgetForAction(chart->FindAction("B_NAMES"))) names = qobject_cast<QToolButton*>(b);
    if (QWidget* b = row->widgetForAction(chart->FindAction("B_RMS"))) rms = qobject_cast<QToolButton*>(b);
  }
  ASSERT_NE(names, nullptr);
  ASSERT_NE(rms, nullptr);
  const bool shown = HasOption(chart->DisplayOptions2(), voSignalName);
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(names);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->actionInterface(), nullptr);
  EXPECT_EQ(button->text(QAccessible::Name), chart->FindAction("B_NAMES")->text());
  ASSERT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(QTest::qWaitFor([&] { return HasOption(chart->DisplayOptions2(), voSignalName) != shown; }));
  EXPECT_EQ(chart->FindAction("B_NAMES")->isChecked(), !shown);
  button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(QTest::qWaitFor([&] { return HasOption(chart->DisplayOptions2(), voSignalName) == shown; }));
  // A measured value, through a click: flipped once, also once the queue is done.
  const bool measured = chart->InfoFileds() & (1u << ifRMS);
  rms->click();
  QTest::qWait(20);
  EXPECT_NE(static_cast<bool>(chart->InfoFileds() & (1u << ifRMS)), measured);
  EXPECT_EQ(rms->isChecked(), !measured);
  // The chart's own change (not the user's) only shows on the button.
  chart->SetDisplayOptions2(chart->DisplayOptions2() ^ OptionBit(voSignalName));
  chart->UpdateActions();
  QTest::qWait(20);
  EXPECT_EQ(HasOption(chart->DisplayOptions2(), voSignalName), !shown);
  EXPECT_EQ(names->isChecked(), !shown);
  // The scroll bars say what they move.
  EXPECT_EQ(chart->TimeScrollBar()->accessibleName().toStdString(), "Przewijanie osi czasu");
  EXPECT_EQ(chart->AnalogScrollBar()->accessibleName().toStdString(), "Przewijanie przebiegów analogowych");
  EXPECT_EQ(chart->BinaryScrollBar()->accessibleName().toStdString(), "Przewijanie przebiegów dwustanowych");
}

}  // namespace
