// The chart panel on screen: rendered images of traces fed by a synthetic OnGetVal, and
// the mouse and keys driven with Qt Test.
#include <gtest/gtest.h>

#include <cmath>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "HarmonChart.h"
#include "SafeFile.h"
#include "Wykres.h"

using namespace corvanta;

namespace {

// A panel of 600 x 400 with band 0 only, 1000 samples at 1 ms from f (NaN = missing).
struct TPanelFixture {
  TWykres w;
  std::function<double(uint32_t)> f = [](uint32_t k) { return 50 * std::sin(k * 2 * M_PI / 100); };
  explicit TPanelFixture(int shown = 1) {
    w.resize(600, 400);
    w.ResetData();
    for (int i = 0; i < shown; ++i) w.Model().Panels[i].State = 2;
    w.SetOnGetVal([this](int, int, uint32_t k, double& v) {
      v = f(k);
      return !std::isnan(v);
    });
    w.UpdatePanels(1);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
  }
  QImage Grab() { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  const TWRect& Plot(int i = 0) { return w.Model().Panels[i].PlotRect; }
};

// Rows of column x holding colour c.
std::vector<int> RowsOf(const QImage& img, int x, QRgb c, int top, int bottom) {
  std::vector<int> ys;
  for (int y = top; y < bottom; ++y)
    if ((img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF)) ys.push_back(y);
  return ys;
}

const QRgb kGreen = qRgb(0, 128, 0);

}  // namespace

TEST(WykresPaint, SineColumnsHoldThePenBetweenExtremes) {
  TPanelFixture t;
  QImage img = t.Grab();
  img.save("/tmp/wykres-sine.png");
  const TWRect& r = t.Plot();
  const TWykresModel& m = t.w.Model();
  int top = m.ValToY(0, 50), bottom = m.ValToY(0, -50);
  int drawn = 0;
  for (int x = r.Left + 2; x < r.Right - 4; ++x) {
    std::vector<int> ys = RowsOf(img, x, kGreen, r.Top, r.Bottom);
    if (ys.empty()) continue;
    ++drawn;
    EXPECT_GE(ys.front(), top - 1) << x;
    EXPECT_LE(ys.back(), bottom + 1) << x;
  }
  EXPECT_GT(drawn, r.Width() - 10);  // a continuous trace
  // The trace reaches both extremes of the sine.
  bool hitTop = false, hitBottom = false;
  for (int x = r.Left; x < r.Right; ++x) {
    std::vector<int> ys = RowsOf(img, x, kGreen, r.Top, r.Bottom);
    if (!ys.empty() && std::abs(ys.front() - top) <= 1) hitTop = true;
    if (!ys.empty() && std::abs(ys.back() - bottom) <= 1) hitBottom = true;
  }
  EXPECT_TRUE(hitTop && hitBottom);
}

TEST(WykresPaint, MissingSamplesBreakTheTrace) {
  TPanelFixture t;
  t.f = [](uint32_t k) { return k >= 400 && k < 500 ? NAN : 30.0 * ((k / 7) % 2); };
  t.w.UpdatePanels(1);
  QImage img = t.Grab();
  img.save("/tmp/wykres-gap.png");
  const TWykresModel& m = t.w.Model();
  int gapFrom = m.TimeToX(40.5), gapTo = m.TimeToX(49.5);
  for (int x = gapFrom; x < gapTo; ++x)
    EXPECT_TRUE(RowsOf(img, x, kGreen, t.Plot().Top, t.Plot().Bottom).empty()) << x;
  // The first column after the gap is a vertical stroke only (no line from the left).
  int after = m.TimeToX(50) ;
  std::vector<int> ys;
  for (int x = after - 1; x <= after + 1 && ys.empty(); ++x) ys = RowsOf(img, x, kGreen, t.Plot().Top, t.Plot().Bottom);
  EXPECT_FALSE(ys.empty());
}

TEST(WykresPaint, ShowPointsOnlyAboveFivePixels) {
  TPanelFixture t;
  t.w.SetShowPoints(true);
  auto blackSquares = [&] {
    QImage img = t.Grab();
    int n = 0;
    const TWRect& r = t.Plot();
    for (int x = r.Left + 6; x < r.Right - 6; ++x)
      for (int y = r.Top + 20; y < r.Bottom - 6; ++y)
        if ((img.pixel(x, y) & 0xFFFFFF) == 0 && (img.pixel(x + 1, y + 1) & 0xFFFFFF) == 0 &&
            (img.pixel(x + 1, y) & 0xFFFFFF) == 0)
          ++n;
    return n;
  };
  ASSERT_TRUE(t.w.SetTimeZoom(512.0 / 5 / 10, 0));  // 5.12 %: 51 samples over 512 px, 10 px apart
  EXPECT_GT(blackSquares(), 20);
  t.Grab().save("/tmp/wykres-points.png");
  ASSERT_TRUE(t.w.SetTimeZoom(512.0 / 5 / 10 * 2, 0));  // 5 px apart: no marks
  EXPECT_EQ(blackSquares(), 0);
}

TEST(WykresPaint, MonoDrawsBlackOnWhite) {
  TPanelFixture t(3);
  t.w.SetColorMode(pmdMono);
  QImage img = t.Grab();
  img.save("/tmp/wykres-mono.png");
  int colour = 0, black = 0;
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < img.height(); ++y) {
      QColor c = img.pixelColor(x, y);
      if (c.saturation() > 40) ++colour;
      if (t.Plot(1).Contains(x, y, 3) && c == Qt::black) ++black;
    }
  EXPECT_EQ(colour, 0);
  EXPECT_GT(black, 400);
  EXPECT_EQ(img.pixelColor(t.Plot(2).Left + 3, t.Plot(2).Top + 30), QColor(Qt::white));
}

TEST(WykresPaint, NoBandShownGivesTheEmptyPicture) {
  TPanelFixture t;
  t.w.Model().Panels[0].State = 1;
  t.w.UpdatePanels(2);
  QImage img = t.Grab();
  img.save("/tmp/wykres-empty.png");
  const TWRect& a = t.w.Model().PanelArea;
  QPoint c((a.Left + a.Right) / 2, (a.Top + a.Bottom) / 2);
  EXPECT_EQ(img.pixelColor(c), QColor(Qt::black));  // the diagonals cross
  EXPECT_EQ(img.pixelColor(a.Left + 5, a.Top + 5), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(a.Left + a.Width() / 4, a.Top + a.Height() / 2), QColor(Qt::black));  // frame
}

TEST(WykresPaint, MouseMovesReadNoTraces) {
  TPanelFixture t;
  t.Grab();
  int before = t.w.TracePaints();
  QTest::mouseMove(&t.w, QPoint(300, 150));
  QTest::mouseMove(&t.w, QPoint(320, 160));
  t.Grab();
  EXPECT_EQ(t.w.TracePaints(), before);
  EXPECT_EQ(t.w.Model().CrossX, 320);
  // A refused zoom paints nothing either.
  ASSERT_TRUE(t.w.SetTimeZoom(1, 10));
  t.Grab();
  before = t.w.TracePaints();
  EXPECT_FALSE(t.w.SetTimeZoom(1, 10));
  t.Grab();
  EXPECT_EQ(t.w.TracePaints(), before);
}

TEST(WykresInput, ReadoutPairsATimeWithThatSamplesValue) {
  // A current whose every sample differs: 1 mA a sample, the trigger 99 ms in, so the
  // crosshair stands before it (negative times) and after it.
  TPanelFixture t;
  t.f = [](uint32_t k) { return 0.001 * k; };
  TWykresModel& m = t.w.Model();
  m.Panels[0].Units = "A";
  m.TrigOffset = 99;
  ASSERT_TRUE(t.w.SetTimeZoom(2, 9));  // 20 samples, many pixels each
  const TWRect& r = t.Plot();
  int checked = 0;
  for (int x = r.Left + 6; x < r.Right - 6; x += 7) {
    QTest::mouseMove(&t.w, QPoint(x, (r.Top + r.Bottom) / 2));
    const std::string time = m.InfoBoxLines(true, 0).at(0);
    const std::vector<std::string> panel = m.PanelInfoLines(0, true);
    ASSERT_FALSE(panel.empty()) << x;
    ASSERT_EQ(time.rfind("T=", 0), 0u) << time;
    // The time shown is a sample's time, and the value shown is that sample's.
    const double ms = std::stod(time.substr(2));
    const double k = (ms + m.TrigOffset) / m.SamplePeriod;
    ASSERT_NEAR(k, std::round(k), 1e-6) << time << " at x " << x;
    const double v = t.f(static_cast<uint32_t>(std::lround(k)));
    EXPECT_EQ(panel[0], "y(t)=" + FormatSIValue("A", std::fabs(v), v)) << time << " at x " << x;
    ++checked;
  }
  EXPECT_GT(checked, 50);
}

TEST(WykresInput, KeysZoomAndHide) {
  TPanelFixture t;
  t.w.setFocus();
  int timeZooms = 0, valZooms = 0;
  t.w.OnNewTimeZoom = [&] { ++timeZooms; };
  t.w.OnNewValZoom = [&](int) { ++valZooms; };
  ASSERT_TRUE(t.w.SetTimeZoom(20, 10));
  QTest::keyClick(&t.w, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(t.w.Model().TimeWidth, 40);
  EXPECT_DOUBLE_EQ(t.w.Model().TimeStart, 5);
  QTest::keyClick(&t.w, Qt::Key_Right);
  EXPECT_DOUBLE_EQ(t.w.Model().TimeStart, 9);
  QTest::keyClick(&t.w, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(t.w.Model().Panels[0].Span, 50);
  EXPECT_DOUBLE_EQ(t.w.Model().Panels[0].Offset, 25);
  QTest::keyClick(&t.w, Qt::Key_Home);
  EXPECT_DOUBLE_EQ(t.w.Model().Panels[0].Span, 100);
  EXPECT_EQ(timeZooms, 3);
  EXPECT_EQ(valZooms, 2);
  QTest::keyClick(&t.w, Qt::Key_End);  // fit to the sine: +-50 of +-100
  EXPECT_NEAR(t.w.Model().Panels[0].Span, 60, 0.5);

  int hidden = -1;
  t.w.OnHidenNotify = [&](int p) { hidden = p; };
  QTest::keyClick(&t.w, Qt::Key_Delete);
  EXPECT_EQ(hidden, 0);
  EXPECT_FALSE(t.w.Model().HasPanels);
  QImage img = t.Grab();
  const TWRect& a = t.w.Model().PanelArea;
  EXPECT_EQ(img.pixelColor((a.Left + a.Right) / 2, (a.Top + a.Bottom) / 2), QColor(Qt::black));
}

TEST(WykresInput, TabWalksTheBandsThenLeaves) {
  TPanelFixture t(3);
  t.w.setFocus();
  int raised = 0;
  bool next = false;
  t.w.OnSelectNextControl = [&](bool n) { ++raised, next = n; };
  EXPECT_EQ(t.w.Model().ActivPanel(), 0);
  QTest::keyClick(&t.w, Qt::Key_Tab);
  QTest::keyClick(&t.w, Qt::Key_Tab);
  EXPECT_EQ(t.w.Model().ActivPanel(), 2);
  EXPECT_EQ(raised, 0);
  QTest::keyClick(&t.w, Qt::Key_Tab);
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(next);
  QTest::keyClick(&t.w, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(t.w.Model().ActivPanel(), 1);
}

TEST(WykresInput, DragsMeasureAndZoom) {
  TPanelFixture t;
  t.w.Model().InfoFileds = InfoBit(ifRMS);
  int y = (t.Plot().Top + t.Plot().Bottom) / 2;
  auto drag = [&](int x0, int x1, Qt::KeyboardModifiers mod = {}) {
    QTest::mousePress(&t.w, Qt::LeftButton, mod, QPoint(x0, y));
    QTest::mouseMove(&t.w, QPoint(x1, y));
    QTest::mouseRelease(&t.w, Qt::LeftButton, mod, QPoint(x1, y));
  };
  drag(200, 208);
  EXPECT_FALSE(t.w.Model().Block.Valid);
  drag(100, 300);
  ASSERT_TRUE(t.w.Model().Block.Valid);
  ASSERT_EQ(t.w.Model().Panels[0].Info.size(), 1u);
  EXPECT_EQ(t.w.Model().Panels[0].Info[0].substr(0, 4), "RMS=");
  t.w.setFocus();
  t.Grab().save("/tmp/wykres-block.png");
  // The drag inside a valid block zooms onto it.
  QTest::mouseClick(&t.w, Qt::LeftButton, {}, QPoint(200, y));
  EXPECT_FALSE(t.w.Model().Block.Valid);
  EXPECT_LT(t.w.Model().TimeWidth, 50);
  // A time-zoom drag backwards shows everything again.
  drag(400, 150, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(t.w.Model().TimeWidth, 100);
  drag(70 + 128, 70 + 256, Qt::ControlModifier);  // a quarter of the plot
  EXPECT_DOUBLE_EQ(t.w.Model().TimeWidth, 25);
  EXPECT_DOUBLE_EQ(t.w.Model().TimeStart, 25);
}

TEST(WykresInput, QuickClickBesideTheThumbScrollsOnePage) {
  TPanelFixture t;
  ASSERT_TRUE(t.w.SetTimeZoom(10, 0));
  const TWRect& bar = t.w.Model().HBar;
  QTest::mouseClick(&t.w, Qt::LeftButton, {}, QPoint(bar.Right - 10, (bar.Top + bar.Bottom) / 2));
  EXPECT_DOUBLE_EQ(t.w.Model().TimeStart, 4);
}

TEST(WykresPrint, OneLandscapePageThenScreenAgain) {
  TPanelFixture t(2);
  QString file = QDir::temp().filePath("wykres-print.pdf");
  QFile::remove(file);
  ASSERT_TRUE(t.w.PrintChart(file));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray pdf = f.readAll();
  EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), 1);
  EXPECT_TRUE(pdf.contains("/MediaBox [0 0 842") || pdf.contains("/MediaBox [0 0 841")) << pdf.left(2000).constData();
  EXPECT_GT(pdf.size(), 3000);
  // Back on screen at screen scale, traces painted again.
  EXPECT_DOUBLE_EQ(t.w.Model().ScaleX, 1.0);
  EXPECT_EQ(t.w.Model().PlotArea.Right, 600 - 18);
  QImage img = t.Grab();
  EXPECT_FALSE(RowsOf(img, 300, kGreen, t.Plot().Top, t.Plot().Bottom).empty());
}

// Exports into a folder shared with another user, who put a link at the export's name
// to a file of this user's: nothing is written through it, the export fails and the
// file stays; without the link the export is written as before.
TEST(WykresPrint, ExportsRefuseAnotherUsersLink) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root";
  TPanelFixture t(2);
  THarmonChart harm;
  harm.resize(400, 300);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string canary = dir.filePath("canary").toStdString();
  WriteFileSafely(canary, "mine");
  struct Case {
    const char* Name;
    std::function<bool(const QString&)> Export;
  } cases[] = {
      {"chart.pdf", [&](const QString& f) { return t.w.PrintChart(f); }},
      {"harm.svg", [&](const QString& f) { return harm.SaveSvg(f); }},
      {"harm.bmp", [&](const QString& f) { return harm.SaveBitmap(f); }},
      {"harm.pdf", [&](const QString& f) { return harm.PrintPdf(f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.filePath(c.Name).toStdString();
    ASSERT_EQ(symlink(canary.c_str(), file.c_str()), 0);
    ASSERT_EQ(lchown(file.c_str(), 60052, 60052), 0);
    EXPECT_FALSE(c.Export(QString::fromStdString(file)));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(ReadWholeFile(canary), "mine");
    unlink(file.c_str());
    EXPECT_TRUE(c.Export(QString::fromStdString(file)));
    EXPECT_GT(ReadWholeFile(file).size(), 100u);
  }
}

TEST(WykresInput, ThumbAndBorderDrags) {
  TPanelFixture t(2);
  TWykresModel& m = t.w.Model();
  ASSERT_TRUE(t.w.SetTimeZoom(10, 0));
  // The horizontal thumb dragged by a fifth of the bar: the window starts at 20 %.
  int by = (m.HBar.Top + m.HBar.Bottom) / 2, tx = m.HThumb.Left + 5;
  QTest::mousePress(&t.w, Qt::LeftButton, {}, QPoint(tx, by));
  QTest::mouseMove(&t.w, QPoint(tx + m.HBar.Width() / 5, by));
  QTest::mouseRelease(&t.w, Qt::LeftButton, {}, QPoint(tx + m.HBar.Width() / 5, by));
  EXPECT_NEAR(m.TimeStart, 20, 0.5);

  // The border between the two bands moved 40 px down.
  int border = m.Panels[0].Row.Bottom, h0 = m.Panels[0].Row.Height();
  QTest::mousePress(&t.w, Qt::LeftButton, {}, QPoint(300, border));
  QTest::mouseMove(&t.w, QPoint(300, border + 40));
  QTest::mouseRelease(&t.w, Qt::LeftButton, {}, QPoint(300, border + 40));
  EXPECT_EQ(m.Panels[0].Row.Height(), h0 + 40);
  EXPECT_EQ(m.Panels[1].Row.Top, border + 40);
  EXPECT_NEAR(m.Panels[0].HeightShare + m.Panels[1].HeightShare, 100, 1e-9);

  // The title border and the information column's border.
  QTest::mousePress(&t.w, Qt::LeftButton, {}, QPoint(300, 40));
  QTest::mouseMove(&t.w, QPoint(300, 60));
  QTest::mouseRelease(&t.w, Qt::LeftButton, {}, QPoint(300, 60));
  EXPECT_DOUBLE_EQ(m.TitleBoxHeight, 60);
  EXPECT_EQ(m.Panels[0].Row.Top, 60);
  QTest::mousePress(&t.w, Qt::LeftButton, {}, QPoint(70, 200));
  QTest::mouseMove(&t.w, QPoint(100, 200));
  QTest::mouseRelease(&t.w, Qt::LeftButton, {}, QPoint(100, 200));
  EXPECT_DOUBLE_EQ(m.InfoBoxWidth, 100);
  EXPECT_EQ(m.PlotArea.Left, 100);

  // The right button in the title box.
  int titles = 0;
  t.w.OnTitleMouseDown = [&] { ++titles; };
  QTest::mouseClick(&t.w, Qt::RightButton, {}, QPoint(300, 20));
  EXPECT_EQ(titles, 1);
}

TEST(WykresInput, ValueDragAndVerticalPage) {
  TPanelFixture t;
  TWykresModel& m = t.w.Model();
  const TWRect& r = t.Plot();
  int h = r.Height();
  // Shift drag over the upper half of the band: offset 50, span 50.
  QTest::mousePress(&t.w, Qt::LeftButton, Qt::ShiftModifier, QPoint(300, r.Top + 6));
  QTest::mouseMove(&t.w, QPoint(300, r.Top + h / 2));
  QTest::mouseRelease(&t.w, Qt::LeftButton, Qt::ShiftModifier, QPoint(300, r.Top + h / 2));
  EXPECT_NEAR(m.Panels[0].Span, 48, 1.01);
  EXPECT_NEAR(m.Panels[0].Offset, 50, 1.01);
  // A click below the vertical thumb lowers the window by 40 % of its span.
  double before = m.Panels[0].Offset, span = m.Panels[0].Span;
  const TWRect& bar = m.Panels[0].VBar;
  QTest::mouseClick(&t.w, Qt::LeftButton, {}, QPoint((bar.Left + bar.Right) / 2, bar.Bottom - 5));
  EXPECT_DOUBLE_EQ(m.Panels[0].Offset, before - 0.4 * span);
}

TEST(WykresInput, SinglePanelModeAndStatisticsChoice) {
  TPanelFixture t(3);
  TWykresModel& m = t.w.Model();
  t.w.setFocus();
  QTest::keyClick(&t.w, Qt::Key_Tab);
  QTest::keyClick(&t.w, Qt::Key_PageUp);
  EXPECT_TRUE(m.SinglePanel);
  EXPECT_EQ(m.Panels[1].Row.Top, m.PanelArea.Top);
  EXPECT_EQ(m.Panels[1].Row.Bottom, m.PanelArea.Bottom);
  QImage img = t.Grab();
  // Only band 1 (red trace) is painted; band 0's green appears nowhere.
  int green = 0;
  for (int x = m.PlotArea.Left; x < m.PlotArea.Right; ++x)
    green += RowsOf(img, x, kGreen, m.PlotArea.Top, m.PlotArea.Bottom).size();
  EXPECT_EQ(green, 0);
  QTest::keyClick(&t.w, Qt::Key_PageDown);
  EXPECT_FALSE(m.SinglePanel);
  EXPECT_LT(m.Panels[1].Row.Height(), m.PanelArea.Height() / 2);

  // Choosing statistics recomputes them for a valid block.
  m.Block = {true, 0, 99, 0, 0};
  t.w.SetInfoFileds(InfoBit(ifMAX) | InfoBit(ifMIN));
  ASSERT_EQ(m.Panels[2].Info.size(), 2u);
  EXPECT_EQ(m.Panels[2].Info[0], "MAX=50.00");
}
