// Phasors: the one-period transform at a marker, the phasor window's legend, clicks,
// arrows on the rendered window, play and step, and the chart's phasor action.
#include <gtest/gtest.h>
#include <numbers>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolBar>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

#include "ChartTestSupport.h"
#include "CommaLocale.h"
#include "ChartTexts.h"
#include "ExportSignals.h"
#include "GuiConvert.h"
#include "Language.h"
#include "Markers.h"
#include "Phasor.h"
#include "VectorChart.h"
#include "VkChart.h"

using namespace corvanta;
using namespace corvanta::testing_support;

namespace {


double Sine1000(int i) { return 100 * std::sin(2 * std::numbers::pi * 50 * i / 1000.0); }
double Sine450(int i) { return 100 * std::sin(2 * std::numbers::pi * 50 * i / 450.0); }
double Sine400(int i) { return 100 * std::sin(2 * std::numbers::pi * 50 * i / 400.0); }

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
  EXPECT_EQ(t.ValuesText(), LocaleDecimals("Amp=70.71 [V] Arg=90"));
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

TEST_F(PhasorFixture, OpensComputedAtMarkerT1WithItsMarkerOnTheChart) {
  struct Case {
    const char* name;
    bool withT1;
    TChartTime expected;
  } cases[] = {
      // No trigger in these samples: the chart's zero is their start, and a phasor needs
      // the period before its time.
      {"at the zero, one period in", false, Sample(1000, 20)},
      {"at t1", true, Sample(1000, 105)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    chart->VectorCharts().Clear();
    if (k.withT1) chart->Marker1()->SetTime(Sample(1000, 105));
    chart->SetActivePlot(plot, true);
    chart->UpdateActions();
    chart->FindAction("B_VECTORS")->trigger();
    ASSERT_EQ(chart->VectorCharts().Count(), 1);
    TVectorChart& w = *chart->VectorCharts().Items(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TMarker& m = *w.Marker();
    EXPECT_TRUE(m.Placed());
    EXPECT_TRUE(m.Shown());
    EXPECT_NEAR(double((m.Time() - k.expected) * kDay), 0, 1e-9);
    // Computed without pressing "Start".
    EXPECT_FALSE(w.Playing());
    ASSERT_TRUE(w.Phasors()[0]->Valid) << w.Phasors()[0]->ErrorText;
    EXPECT_EQ(w.Phasors()[0]->ValuesText(), LocaleDecimals(k.withT1 ? "Amp=70.71 [V] Arg=90" : "Amp=70.71 [V] Arg=0"));
    EXPECT_FALSE(w.TimeText().empty());
    // Its flag stands on the time axis at its time, in its colour.
    chart->DoRedraw();
    const QImage img = chart->grab().toImage();
    int x = 0;
    ASSERT_TRUE(chart->TimeToX(chart->Screen().TimeAxis, true, x, chart->Screen(), m.Time()));
    EXPECT_NEAR(m.geometry().center().x(), x, 1);
    const QColor c = ToQColor(m.Color());
    const TRect& axis = chart->Screen().TimeAxis;
    int flag = 0;
    for (int y = axis.Top; y < axis.Bottom; ++y)
      for (int dx = -6; dx <= 6; ++dx) flag += img.pixelColor(x + dx, y) == c;
    EXPECT_GT(flag, 5);
  }
}

// Dark pixels of a w x h picture.
std::vector<bool> Ink(const QImage& img) {
  std::vector<bool> ink;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ink.push_back(img.pixelColor(x, y).lightness() < 128);
  return ink;
}
int Differences(const std::vector<bool>& a, const std::vector<bool>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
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
    const double a = degrees * std::numbers::pi / 180;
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

// Screen angle in degrees (counter-clockwise from the positive x axis, -180 ... 180] of
// a point seen from the window's centre.
double ScreenAngle(const QPoint& Centre, QPointF P) {
  return std::atan2(-(P.y() - Centre.y()), P.x() - Centre.x()) * 180 / std::numbers::pi;
}
double AngleApart(double A, double B) { return std::fabs(std::remainder(A - B, 360.0)); }

// The arrow, the scale and the legend say one angle: the phase of the sine at the marker,
// computed here from the signal (18 degrees a sample of a 50 Hz sine at 1000 Hz), is the
// legend's argument, the arrow's tip lies in the direction of the scale's label of that
// angle, and the scale runs the way the arrows turn.
TEST_F(PhasorWindow, TheArrowPointsAtTheScaleLabelOfItsLegendsArgument) {
  struct TCase {
    int Sample;
    bool Reference;     // sig450 as the reference
    bool RelativeMode;  // the scale reads angles relative to the reference
  };
  const TCase cases[] = {{103, false, true}, {117, false, true}, {105, false, true},
                         {103, true, false}, {117, true, true}};
  const QColor red(255, 0, 0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sample);
    SCOPED_TRACE(c.RelativeMode);
    w->ReferenceIndex = c.Reference ? 1 : -1;
    w->RelativeMode = c.RelativeMode;
    w->Marker()->SetTime(Sample(1000, c.Sample));
    w->Recalculate();
    const double theta = std::remainder(18.0 * c.Sample, 360.0);
    const TTransform& t = *w->Phasors()[0];
    ASSERT_TRUE(t.Valid);
    EXPECT_NE(t.ValuesText().find("Arg=" + std::to_string(std::lround(theta))), std::string::npos) << t.ValuesText();
    const double ref = c.Reference ? w->Phasors()[1]->Argument * 180 / std::numbers::pi : 0;
    const QImage img = w->grab().toImage();
    // The tip: the arrow's pixel farthest from the centre.
    QPoint tip = w->Centre();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor p = img.pixelColor(x, y);
        if (std::abs(p.red() - red.red()) >= 40 || p.green() >= 40 || p.blue() >= 40) continue;
        if (std::hypot(x - w->Centre().x(), y - w->Centre().y()) > std::hypot(tip.x() - w->Centre().x(), tip.y() - w->Centre().y()) &&
            std::hypot(x - w->Centre().x(), y - w->Centre().y()) <= w->Radius())
          tip = QPoint(x, y);
      }
    ASSERT_GT(std::hypot(tip.x() - w->Centre().x(), tip.y() - w->Centre().y()), w->Radius() / 3);
    const double arrow = ScreenAngle(w->Centre(), tip);
    // The reference points straight up; the scale shows absolute angles turned with it, or
    // angles relative to it.
    EXPECT_LT(AngleApart(arrow, 90 + theta - ref), 4) << arrow;
    const double turn = c.RelativeMode ? 0 : ref;
    for (const TVectorChart::TScaleLabel& l : w->ScaleLabels()) {
      SCOPED_TRACE(l.Text.toStdString());
      EXPECT_LT(AngleApart(ScreenAngle(w->Centre(), QRectF(l.Box).center()), 90 + l.Text.toInt() - turn), 3);
    }
    const double read = c.RelativeMode ? theta - ref : theta;
    EXPECT_LT(AngleApart(arrow, 90 + read - turn), 4) << arrow;
  }
}

TEST_F(PhasorWindow, LongLegendNamesEndInAnEllipsisWithTheFullNameAsTip) {
  const std::string longName(120, 'N');
  w->Phasors()[0]->Signal->SignalName()->Value = longName;
  w->update();
  const QImage img = w->grab().toImage();
  if (const char* dir = std::getenv("CHART_TEST_SHOTS")) img.save(QString(dir) + "/phasor_legend_long.png");
  const auto& names = w->LegendNames();
  ASSERT_EQ(names.size(), w->Phasors().size());
  EXPECT_TRUE(names[0].Shown.endsWith(QChar(0x2026))) << names[0].Shown.toStdString();
  EXPECT_LT(names[0].Shown.size(), names[0].Full.size());
  EXPECT_TRUE(names[0].Full.contains(QString::fromStdString(longName)));
  EXPECT_EQ(w->LegendTipAt(names[0].Box.center()), names[0].Full);
  // A name that fits is written whole and has no tip.
  EXPECT_EQ(names[1].Shown, names[1].Full);
  EXPECT_TRUE(w->LegendTipAt(names[1].Box.center()).isEmpty());
}

TEST_F(PhasorWindow, ScaleLabelsAreUprightApartAndClearOfTheCircle) {
  for (QSize size : {QSize(450, 280), QSize(700, 500), QSize(300, 200)}) {
    SCOPED_TRACE(size.width());
    w->resize(size);
    const QImage img = w->grab().toImage();
    img.save(QDir::temp().filePath(QString("phasor_labels_%1.png").arg(size.width())));
    const std::vector<TVectorChart::TScaleLabel>& labels = w->ScaleLabels();
    ASSERT_GE(labels.size(), 4u);
    const QRect frame(w->DiagramArea().Left, w->DiagramArea().Top, w->DiagramArea().Right - w->DiagramArea().Left,
                      w->DiagramArea().Bottom - w->DiagramArea().Top);
    const QFontMetrics fm(w->font());
    bool sawNegative = false;
    for (size_t i = 0; i < labels.size(); ++i) {
      const QRect& b = labels[i].Box;
      SCOPED_TRACE(labels[i].Text.toStdString());
      EXPECT_TRUE(frame.contains(b)) << b.x() << "," << b.y();
      EXPECT_FALSE(b.intersects(w->TimeLabelBox().adjusted(0, 0, 2, 0))) << w->TimeText();
      for (size_t j = i + 1; j < labels.size(); ++j) EXPECT_FALSE(b.intersects(labels[j].Box)) << labels[j].Text.toStdString();
      // The box's nearest point lies beyond the circle and its ticks.
      const double nx = std::clamp(w->Centre().x(), b.left(), b.right()) - w->Centre().x();
      const double ny = std::clamp(w->Centre().y(), b.top(), b.bottom()) - w->Centre().y();
      EXPECT_GT(std::hypot(nx, ny), w->Radius() + 1);
      // Drawn as the text is written level, not turned: the same ink as a fresh level copy.
      QImage level(b.size(), QImage::Format_RGB32);
      level.fill(Qt::white);
      {
        QPainter p(&level);
        p.setFont(w->font());
        p.setPen(Qt::black);
        p.drawText(0, fm.ascent(), labels[i].Text);
      }
      const std::vector<bool> want = Ink(level), got = Ink(img.copy(b));
      const int inked = static_cast<int>(std::count(want.begin(), want.end(), true));
      ASSERT_GT(inked, 3);
      EXPECT_LE(Differences(want, got), inked / 10);
      if (labels[i].Text.startsWith('-') && labels[i].Text.size() > 2) {
        sawNegative = true;
        // Upside down it would differ: the test can tell.
        EXPECT_GT(Differences(Ink(level.transformed(QTransform().rotate(180))), got), inked / 4);
      }
    }
    EXPECT_TRUE(sawNegative);
  }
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

TEST_F(PhasorWindow, EscapeClosesTheWindowFromItsButtonsToo) {
  ASSERT_TRUE(w->isVisible());
  // Asked for again from the chart, it is the active window: the keyboard reaches it.
  chart->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == chart.get(); }, 2000));
  chart->FindAction("B_VECTORS")->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w; }, 2000));
  QWidget* button = w->NavBar() ? w->NavBar()->widgetForAction(w->Action(4)) : nullptr;
  ASSERT_NE(button, nullptr);
  QTest::keyClick(button, Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(chart->VectorCharts().Count(), 1);  // closed like its close box, not freed
}

TEST_F(PhasorWindow, ClearFreesTheWindowsAndTheirMarkers) {
  const int markers = chart->Markers().Count();
  chart->Clear();
  EXPECT_EQ(chart->VectorCharts().Count(), 0);
  EXPECT_LT(chart->Markers().Count(), markers);
}


// With English chosen the phasor window and the chart's messages speak English.
struct PhasorEnglish : PhasorWindow {
  TScopedDictionary dict;
  void SetUp() override {
    InitChart();
    ASSERT_TRUE(dict.Dictionary().UpDateFromFile(CORVANTA_LANG_EN));
    ASSERT_EQ(dict.Dictionary().CurrentLanguage(), "English");
    PhasorWindow::SetUp();
  }
};

TEST_F(PhasorEnglish, TextsFollowTheChosenLanguage) {
  TTransform low(*sig400, 50, 1);
  EXPECT_FALSE(low.Calculate(Sample(400, 40)));
  TTransform none(*sig1000, 50, 1);
  EXPECT_FALSE(none.Calculate(At(-1)));
  std::string table, exportError;
  plot->Selected = false;
  EXPECT_FALSE(BuildSelectedSignalsTable(*chart, table, exportError, At(0), At(1)));
  const std::string file = QDir::tempPath().toStdString() + "/phasor_english_view.xml";
  {
    std::ofstream f(file);
    f << "<ClientSettings><DXStep>abc</DXStep></ClientSettings>";
  }
  std::string settingsError;
  try {
    TChartCore core;
    core.LoadSettingsFile(file, true);
  } catch (const std::exception& e) {
    settingsError = e.what();
  }
  std::remove(file.c_str());
  std::vector<std::pair<std::string, std::string>> cases = {
      {FromQ(w->windowTitle()), "Wykres wektorowy"},
      {low.ErrorText, "Zbyt mała częstotliwość próbkowania"},
      {none.ErrorText, "Brak danych w zadanym punkcie"},
      {exportError, "Zaznacz co najmniej jeden sygnał"},
      {settingsError.substr(0, settingsError.find(':')), "Błąd w trakcie ładowania ustawień wykresu"},
  };
  const char* const actions[] = {"Legenda", "Pasek nawigacyjny", "Wyczyść", "Cofnij",
                                 "Pauza", "Przewiń do przodu"};
  for (int i : {0, 1, 2, 3, 5, 7}) cases.push_back({FromQ(w->Action(i)->text()), actions[cases.size() - 5]});
  for (const auto& [shown, polish] : cases) {
    SCOPED_TRACE(polish);
    EXPECT_NE(shown, polish);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shown.find("!!"), std::string::npos) << shown;
  }
}

}  // namespace
