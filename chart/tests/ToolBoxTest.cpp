// The chart's floating tool box (Ctrl+T) as its user opens it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QMainWindow>
#include <QMenu>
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
  QTest::keyClick(chart, Qt::Key_T, Qt::ControlModifier);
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
  // Ctrl+T again hides it; the window takes it along when it goes.
  QTest::keyClick(chart, Qt::Key_T, Qt::ControlModifier);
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

// The lines of no signal take the ink asked for; a picture asked for again in the same
// ink and size, by another icon too, is the one drawn before.
TEST(ChartToolBox, IconsTakeTheInkAndAreDrawnOncePerInkAndSize) {
  auto inked = [](const QIcon& Icon, QRgb Ink) {
    const QImage img = Icon.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == Ink;
    return n;
  };
  const QColor red(Qt::red), green(Qt::green);
  const QIcon first = ChartIcon("B_FONT", red);
  EXPECT_GT(inked(first, red.rgba()), 10);
  EXPECT_EQ(inked(first, green.rgba()), 0);
  const QIcon again = ChartIcon("B_FONT", red);
  EXPECT_EQ(again.pixmap(QSize(32, 32), 1.0).cacheKey(), first.pixmap(QSize(32, 32), 1.0).cacheKey());
  EXPECT_NE(again.pixmap(QSize(24, 24), 1.0).cacheKey(), first.pixmap(QSize(32, 32), 1.0).cacheKey());
  const QIcon other = ChartIcon("B_FONT", green);
  EXPECT_GT(inked(other, green.rgba()), 10);
  EXPECT_EQ(inked(other, red.rgba()), 0);
  EXPECT_NE(other.pixmap(QSize(32, 32), 1.0).cacheKey(), first.pixmap(QSize(32, 32), 1.0).cacheKey());
  // A disabled button shows the picture too, as the style greys it.
  const QImage disabled = first.pixmap(QSize(32, 32), 1.0, QIcon::Disabled).toImage();
  EXPECT_EQ(disabled.size(), QSize(32, 32));
  EXPECT_NE(disabled, first.pixmap(QSize(32, 32), 1.0).toImage());
  EXPECT_TRUE(ChartIcon("B_NO_SUCH", red).isNull());
}

// A window given a dark palette gets light pictures on the chart's actions and in its
// context menu; a light palette dark ones.
TEST(ChartToolBox, ADarkPaletteGetsLightPictures) {
  QPalette light, dark;
  light.setColor(QPalette::Window, Qt::white);
  light.setColor(QPalette::WindowText, Qt::black);
  dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, Qt::white);
  // Of the pixels the picture covers, how many are light.
  auto lightShare = [](const QIcon& Icon) {
    const QImage img = Icon.pixmap(QSize(24, 24), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    int covered = 0, lit = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        if (qAlpha(img.pixel(x, y)) < 200) continue;
        ++covered;
        lit += qGray(img.pixel(x, y)) > 200;
      }
    return covered > 0 ? double(lit) / covered : -1.0;
  };
  QWidget window;
  window.setPalette(light);
  auto* chart = new TVkChart(&window);
  QMenu* submenu = chart->PopupMenu()->findChild<QMenu*>("mnuEdit");
  ASSERT_NE(submenu, nullptr);
  // Ink only, no signal colours.
  QAction* lines = chart->FindAction("B_DESCRIPTIONS");
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lightShare(lines->icon()), 0.0);
  window.setPalette(dark);
  EXPECT_GT(lightShare(lines->icon()), 0.9);
  EXPECT_GT(lightShare(chart->Images()[TVkChart::ImageIndex("B_DESCRIPTIONS")]), 0.9);
  EXPECT_EQ(submenu->icon().pixmap(QSize(24, 24), 1.0).cacheKey(),
            chart->Images()[TVkChart::ImageIndex("B_EDIT")].pixmap(QSize(24, 24), 1.0).cacheKey());
  window.setPalette(light);
  EXPECT_EQ(lightShare(lines->icon()), 0.0);
}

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
    const QIcon icon = ChartIcon(name, dark.color(QPalette::WindowText));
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
