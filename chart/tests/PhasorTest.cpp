// Phasors: the one-period transform at a marker, the phasor window's legend, clicks,
// arrows on the rendered window, play and step, and the chart's phasor action.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>
#include <cmath>
#include <memory>

#include "ChartTestSupport.h"
#include "Markers.h"
#include "Phasor.h"
#include "VectorChart.h"
#include "VkChart.h"

using namespace corvanta;
using namespace corvanta::testing_support;

namespace {

constexpr double kPi = 3.14159265358979323846;

double Sine1000(int i) { return 100 * std::sin(2 * kPi * 50 * i / 1000.0); }
double Sine450(int i) { return 100 * std::sin(2 * kPi * 50 * i / 450.0); }
double Sine400(int i) { return 100 * std::sin(2 * kPi * 50 * i / 400.0); }

struct PhasorFixture : ::testing::Test {
  std::unique_ptr<TVkChart> chart;
  TFakeSource source;
  TFakeChannel s1000 = Regular(1001, 0, 0.001, Sine1000);
  TFakeChannel s450 = Regular(451, 0, 1 / 450.0, Sine450);
  TFakeChannel s400 = Regular(401, 0, 1 / 400.0, Sine400);
  TPlot* plot = nullptr;
  TSignal *sig1000 = nullptr, *sig450 = nullptr, *sig400 = nullptr;

  TSignal* Add(TFakeChannel& ch, TColor color) {
    TSignal* s = plot->AddSignal();
    s->SetUnits("V");
    s->Color = color;
    AddChannel(*s, ch, pskAnalog)->SetRangeMinMax(-100, 100);
    return s;
  }
  void SetUp() override {
    chart = std::make_unique<TVkChart>();
    QFont f("DejaVu Sans");
    f.setPointSize(8);
    chart->setFont(f);
    source.Attach(*chart);
    chart->BeginUpdate();
    plot = chart->Plots().AddPlot();
    sig1000 = Add(s1000, 0x0000FF);
    sig450 = Add(s450, 0x008000);
    sig400 = Add(s400, 0xFF0000);
    chart->EndUpdate();
    chart->resize(800, 600);
    chart->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
    chart->DoRedraw();
  }
  static TChartTime Sample(double rate, int i) { return At(i / rate); }
};

TEST_F(PhasorFixture, OnePeriodTransformAtTheMarker) {
  struct Case {
    const char* name;
    TSignal* PhasorFixture::*signal;
    double rate;
    int sample;
    bool valid;
    double degrees;
    const char* error;
  } cases[] = {
      {"rising zero crossing", &PhasorFixture::sig1000, 1000, 100, true, 0, ""},
      {"positive peak", &PhasorFixture::sig1000, 1000, 105, true, 90, ""},
      {"falling zero crossing", &PhasorFixture::sig1000, 1000, 110, true, 180, ""},
      {"negative peak", &PhasorFixture::sig1000, 1000, 115, true, -90, ""},
      {"nine samples a period", &PhasorFixture::sig450, 450, 45, true, 0, ""},
      {"eight samples a period", &PhasorFixture::sig400, 400, 40, false, 0, "Zbyt mała częstotliwość próbkowania"},
      {"less than a period of data", &PhasorFixture::sig1000, 1000, 10, false, 0, "Brak danych w zadanym punkcie"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TTransform t(*(this->*k.signal), 50, 1);
    EXPECT_EQ(t.Calculate(Sample(k.rate, k.sample)), k.valid);
    EXPECT_EQ(t.Valid, k.valid);
    if (k.valid) {
      // Peak 100 over a range of +-100: half a unit of the range's RMS value.
      EXPECT_NEAR(t.Magnitude, 100 / (2 * 200 / (2 * std::sqrt(2.0))), 1e-9);
      EXPECT_NEAR(t.RangeRms * std::sqrt(2.0) * t.Magnitude, 100 / std::sqrt(2.0), 1e-9);
      EXPECT_EQ(t.ArgumentDegrees(), k.degrees == 180 ? 180 : k.degrees);
      EXPECT_NEAR(t.PeriodMs, 20, 1e-12);
    } else {
      EXPECT_EQ(t.ErrorText, k.error);
      EXPECT_EQ(t.Magnitude, 0);
      EXPECT_EQ(t.ValuesText(), "");
    }
  }
  // Outside the data there is no phasor.
  TTransform t(*sig1000, 50, 1);
  EXPECT_FALSE(t.Calculate(At(-1)));
  EXPECT_FALSE(t.Calculate(At(2)));
  EXPECT_EQ(t.ErrorText, "Brak danych w zadanym punkcie");
  // The legend's text: RMS in the axis unit, whole degrees.
  ASSERT_TRUE(t.Calculate(Sample(1000, 105)));
  EXPECT_EQ(t.ValuesText(), "Amp=70.71 [V] Arg=90");
}

TEST_F(PhasorFixture, SignalsOncePerOrderAndPaletteWraps) {
  TVectorChart& w = *chart->VectorCharts().Add();
  w.AddSignal(*sig1000, 1);
  w.AddSignal(*sig1000, 1);
  EXPECT_EQ(w.Phasors().size(), 1u);
  w.AddSignal(*sig1000, 2);
  EXPECT_EQ(w.Phasors().size(), 2u);
  EXPECT_EQ(w.Phasors()[0]->Color, 0x0000FFu);  // a signal's own colour stays
  // Signals without a colour take the palette in order; the 16th wraps to the first.
  std::vector<TFakeChannel> chans(16, Regular(10, 0, 0.001));
  std::vector<TColor> got;
  for (auto& ch : chans) {
    TSignal* s = Add(ch, 0);
    w.AddSignal(*s, 1);
    got.push_back(w.Phasors().back()->Color);
  }
  EXPECT_EQ(got[0], 0x000080u);
  EXPECT_EQ(got[1], 0x008000u);
  EXPECT_EQ(got[14], 0xC0C0C0u);
  EXPECT_EQ(got[15], 0x000080u);
  w.ClearSignals();
  EXPECT_TRUE(w.Phasors().empty());
  EXPECT_FALSE(w.Action(2)->isEnabled());
}

struct PhasorWindow : PhasorFixture {
  TVectorChart* w = nullptr;
  void SetUp() override {
    PhasorFixture::SetUp();
    chart->SetActivePlot(plot, true);
    ASSERT_TRUE(plot->Selected);
    chart->UpdateActions();
    QAction* a = chart->FindAction("B_VECTORS");
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
    ASSERT_EQ(chart->VectorCharts().Count(), 1);
    w = chart->VectorCharts().Items(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  }
  void ClickAt(const TRect& r) {
    const QPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p);
  }
  // Pixels of colour c along the ray from the centre at the screen angle (degrees).
  int ColourAlong(const QImage& img, double degrees, QColor c) {
    int n = 0;
    const double a = degrees * kPi / 180;
    for (int r = 10; r < w->Radius() * 3 / 4; ++r) {
      const int x = w->Centre().x() + static_cast<int>(std::lround(r * std::cos(a)));
      const int y = w->Centre().y() - static_cast<int>(std::lround(r * std::sin(a)));
      const QColor p = img.pixelColor(x, y);
      n += std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 && std::abs(p.blue() - c.blue()) < 40;
    }
    return n;
  }
};

TEST_F(PhasorWindow, LegendClicksSetReferenceAndRelativeMode) {
  EXPECT_EQ(w->Phasors().size(), 3u);  // every analog signal of the selected plot
  EXPECT_TRUE(w->NavBarVisible());
  w->Marker()->SetTime(Sample(1000, 110));  // sig1000 at 180 degrees
  w->Recalculate();
  w->update();
  QImage img = w->grab().toImage();
  img.save(QDir::temp().filePath("phasor_window.png"));
  // Without a reference the arrow of 180 degrees points straight down.
  const QColor red(255, 0, 0);
  EXPECT_GT(ColourAlong(img, -90, red), 20);
  EXPECT_EQ(ColourAlong(img, 90, red), 0);
  EXPECT_TRUE(w->Phasors()[0]->ValuesText().find("Arg=180") != std::string::npos);
  // sig1000 as the reference: its arrow turns straight up.
  ClickAt(w->Phasors()[0]->SelBox);
  EXPECT_EQ(w->ReferenceIndex, 0);
  img = w->grab().toImage();
  img.save(QDir::temp().filePath("phasor_window_ref.png"));
  EXPECT_GT(ColourAlong(img, 90, red), 20);
  EXPECT_EQ(ColourAlong(img, -90, red), 0);
  ClickAt(w->RelativeBox());
  EXPECT_FALSE(w->RelativeMode);
  ClickAt(w->RelativeBox());
  EXPECT_TRUE(w->RelativeMode);
  ClickAt(w->NoRefBox());
  EXPECT_EQ(w->ReferenceIndex, -1);
  // The invalid one (8 samples a period) says why in its row; the time label names the marker.
  EXPECT_FALSE(w->Phasors()[2]->Valid);
  EXPECT_EQ(w->TimeText(), "t=110 [ms]");
}

TEST_F(PhasorWindow, PlayAdvancesOneMillisecondATickAndStopsAtTheEnd) {
  w->Marker()->SetTime(Sample(1000, 500));
  w->StartPlay();
  EXPECT_TRUE(w->Playing());
  EXPECT_TRUE(w->PlayTimer().isActive());
  w->PlayTick();
  EXPECT_NEAR(double((w->Marker()->Time() - At(0.501)) * kDay), 0, 1e-9);
  w->PausePlay();
  w->PlayTick();
  EXPECT_NEAR(double((w->Marker()->Time() - At(0.501)) * kDay), 0, 1e-9);  // frozen
  w->PausePlay();
  w->PlayTick();
  EXPECT_NEAR(double((w->Marker()->Time() - At(0.502)) * kDay), 0, 1e-9);
  // Near the end the next step would pass it: play stops.
  w->Marker()->SetTime(chart->GetEndDateTime() - 0.0005 / kDay);
  w->PlayTick();
  EXPECT_FALSE(w->Playing());
  // Pause while stopped only stops the timer.
  w->PausePlay();
  EXPECT_FALSE(w->PlayTimer().isActive());
  EXPECT_FALSE(w->Paused());
}

TEST_F(PhasorWindow, StepBackRecalculatesWhenTheMarkerRests) {
  w->Marker()->SetTime(Sample(1000, 125));
  w->Recalculate();
  ASSERT_EQ(w->Phasors()[0]->ArgumentDegrees(), 90);
  w->Action(3)->trigger();  // "Cofnij": 20 ms back, one whole period
  EXPECT_NEAR(double((w->Marker()->Time() - Sample(1000, 105)) * kDay), 0, 1e-9);
  w->Marker()->SetTime(Sample(1000, 110));
  w->Action(3)->trigger();  // to 90 ms: a falling zero crossing
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::fabs(w->Phasors()[0]->ArgumentDegrees()) == 180; }, 3000))
      << w->Phasors()[0]->ArgumentDegrees();
}

TEST_F(PhasorWindow, ClearFreesTheWindowsAndTheirMarkers) {
  const int markers = chart->Markers().Count();
  chart->Clear();
  EXPECT_EQ(chart->VectorCharts().Count(), 0);
  EXPECT_LT(chart->Markers().Count(), markers);
}

}  // namespace
