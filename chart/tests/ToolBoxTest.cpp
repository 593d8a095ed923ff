// The chart's floating tool box (Ctrl+Q) as its user opens it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

#include "ChartIcons.h"
#include "VkChart.h"

using namespace corvanta;

namespace {

TEST(ChartToolBox, OpensWithItsCaptionAndEveryButtonShownAboveItsOwner) {
  QMainWindow window;
  auto* chart = new TVkChart(&window);
  window.setCentralWidget(chart);
  window.resize(640, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  chart->setFocus();
  QTest::keyClick(chart, Qt::Key_Q, Qt::ControlModifier);
  QWidget* box = chart->ToolBox();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
  // A tool window of the chart's window: the window system keeps it above its owner.
  EXPECT_TRUE(box->isWindow());
  EXPECT_EQ(box->parentWidget(), &window);
  EXPECT_EQ(box->windowType(), Qt::Tool);
  // Its own caption, the name of the command that opens it, not the program's.
  EXPECT_EQ(box->windowTitle(), chart->FindAction("B_TOOLS")->text());
  // Every button shows: the rows wrap within half the screen, none hides behind an overflow.
  const int room = chart->screen()->availableGeometry().width() / 2;
  const std::vector<QToolBar*> rows = chart->ToolBoxRows();
  ASSERT_GT(rows.size(), 1u);
  int buttons = 0;
  for (QToolBar* row : rows) {
    EXPECT_LE(row->sizeHint().width(), room);
    for (QAction* a : row->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      ++buttons;
      QWidget* b = row->widgetForAction(a);
      ASSERT_NE(b, nullptr) << a->objectName().toStdString();
      EXPECT_TRUE(b->isVisible()) << a->objectName().toStdString();
      EXPECT_TRUE(box->rect().contains(QRect(b->mapTo(box, QPoint(0, 0)), b->size())))
          << a->objectName().toStdString();
    }
  }
  EXPECT_GT(buttons, 30);
  // Ctrl+Q again hides it; the window takes it along when it goes.
  QTest::keyClick(chart, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(box->isVisible());
}

}  // namespace

namespace {

// Every action image is a drawn picture: something drawn on a clear ground, sharp at the
// sizes menus and tool bars use, and no two images alike.
TEST(ChartImages, EveryImageIsADistinctDrawnPicture) {
  TVkChart chart;
  std::vector<QImage> seen;
  for (const std::string& name : TVkChart::ImageNames()) {
    SCOPED_TRACE(name);
    const QIcon& icon = chart.Images()[TVkChart::ImageIndex(name)];
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    const QImage img = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    int clear = 0, ink = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) (qAlpha(img.pixel(x, y)) == 0 ? clear : ink)++;
    EXPECT_GT(clear, 0);
    EXPECT_GT(ink, 20);
    for (const QImage& other : seen) EXPECT_NE(other, img);
    seen.push_back(img);
  }
  // The actions that have an image carry it.
  for (const std::string& name : TVkChart::ImageNames())
    if (QAction* a = chart.FindAction(name)) { EXPECT_FALSE(a->icon().isNull()) << name; }
}

}  // namespace

namespace {

// The application palette for as long as the object lives.
struct TScopedPalette {
  explicit TScopedPalette(const QPalette& P) : Old(QApplication::palette()) { QApplication::setPalette(P); }
  ~TScopedPalette() { QApplication::setPalette(Old); }
  QPalette Old;
};

// Pixels of the icon that stand out from the bar it is shown on.
int VisiblePixels(const QIcon& Icon, const QColor& Bar, int Size, double Ratio) {
  QImage img(QSize(Size, Size) * Ratio, QImage::Format_RGB32);
  img.setDevicePixelRatio(Ratio);
  img.fill(Bar);
  QPainter p(&img);
  Icon.paint(&p, QRect(0, 0, Size, Size));
  p.end();
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      n += std::max({std::abs(c.red() - Bar.red()), std::abs(c.green() - Bar.green()), std::abs(c.blue() - Bar.blue())}) > 80;
    }
  return n;
}

}  // namespace

TEST(ChartToolBox, IconsShowOnADarkBarAndAtTwiceThePixels) {
  QPalette dark;
  const QColor bar(0x35, 0x35, 0x35);
  dark.setColor(QPalette::Window, bar);
  dark.setColor(QPalette::Button, bar);
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::ButtonText, Qt::white);
  TScopedPalette use(dark);
  const std::vector<std::string> names = ChartIconNames();
  ASSERT_GT(names.size(), 20u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const QIcon icon = ChartIcon(name);
    // Most of what the icon covers stands out from the bar, at both pixel ratios.
    const QImage own = icon.pixmap(QSize(24, 24), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < own.height(); ++y)
      for (int x = 0; x < own.width(); ++x) covered += qAlpha(own.pixel(x, y)) > 100;
    ASSERT_GT(covered, 0);
    EXPECT_GT(VisiblePixels(icon, bar, 24, 1), covered / 2);
    EXPECT_GT(VisiblePixels(icon, bar, 24, 2), 2 * covered);
    // Drawn for twice the pixels, not scaled up.
    EXPECT_EQ(icon.pixmap(QSize(24, 24), 2.0).size(), QSize(48, 48));
  }
}
