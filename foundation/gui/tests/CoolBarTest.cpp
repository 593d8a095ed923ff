// The main window's band rows: bands that do not fit beside each other wrap to a new row,
// a band wider than the row is cut, and neither widens what holds the bar.
#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include "CoolBar.h"

using namespace corvanta;

namespace {

QWidget* Strip(int Width, int Height = 20) {
  auto* w = new QWidget;
  w->setFixedSize(Width, Height);
  return w;
}

// A cool bar at the top of Window, the rest of it empty.
TCoolBar* BarAtTheTop(QWidget& Window) {
  auto* layout = new QVBoxLayout(&Window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new TCoolBar(&Window);
  layout->addWidget(bar);
  layout->addStretch(1);
  return bar;
}

}  // namespace

TEST(CoolBar, BandsWrapToNewRowsAndNeverWidenTheWindow) {
  QWidget window;
  TCoolBar* bar = BarAtTheTop(window);
  auto* tools = new QToolBar;
  for (int i = 0; i < 12; ++i) tools->addAction(QString("Tool %1").arg(i));
  bar->AddBand(tools);
  bar->AddBand();  // empty: takes no room
  QWidget* a = Strip(480);
  QWidget* b = Strip(480);
  QWidget* wide = Strip(2500);
  bar->AddBand(a);
  bar->AddBand(b);
  bar->AddBand(wide);
  window.resize(1000, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(20);

  EXPECT_LE(window.minimumSizeHint().width(), 1000);
  EXPECT_EQ(window.width(), 1000);
  EXPECT_FALSE(bar->Band(2)->isVisible());
  // The tool bar whole on the first row; the strips below it, two to a row at most.
  const QRect first = bar->Band(1)->geometry();
  EXPECT_EQ(first.topLeft(), QPoint(0, 0));
  EXPECT_GE(first.width(), tools->sizeHint().width());
  const QRect ra = bar->Band(3)->geometry(), rb = bar->Band(4)->geometry(), rw = bar->Band(5)->geometry();
  EXPECT_GE(ra.top(), first.bottom());
  EXPECT_EQ(rb.top(), ra.top());
  EXPECT_GT(rb.left(), ra.right());
  EXPECT_GE(rw.top(), rb.bottom());
  EXPECT_LE(rw.right(), bar->width() - 1);  // cut at the row's end
  EXPECT_EQ(wide->width(), 2500);           // the strip keeps its size, the band cuts it
  EXPECT_GE(bar->height(), rw.bottom() + 1);
  for (int nr : {1, 3, 4, 5}) EXPECT_LE(bar->Band(nr)->geometry().right(), bar->width() - 1) << nr;

  // Wider: the two strips of one row stand beside the tool bar.
  window.resize(2200, 400);
  QTest::qWait(20);
  EXPECT_EQ(bar->Band(3)->geometry().top(), 0);
  // A band's control taken away: the band goes, the rows close up.
  bar->SetBandControl(3, nullptr);
  QTest::qWait(20);
  EXPECT_FALSE(bar->Band(3)->isVisible());
  EXPECT_EQ(bar->BandControl(3), nullptr);
  EXPECT_EQ(bar->Band(4)->geometry().top(), 0);
}

// A band on a new row starts its row whatever room the row above leaves; the band after
// it without that wish stands beside it when it fits.
TEST(CoolBar, ABandOnANewRowStartsItsRowWhateverRoomIsLeft) {
  QWidget window;
  TCoolBar* bar = BarAtTheTop(window);
  bar->AddBand(Strip(200));
  QWidget* a = Strip(300);
  bar->AddBand(a, true);
  bar->AddBand(Strip(300), true);
  bar->AddBand(Strip(100));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (int width : {1000, 2200}) {
    SCOPED_TRACE(width);
    window.resize(width, 400);
    QApplication::processEvents();
    const QRect tools = bar->Band(1)->geometry(), ra = bar->Band(2)->geometry(), rb = bar->Band(3)->geometry(),
                rc = bar->Band(4)->geometry();
    EXPECT_EQ(ra.left(), 0);
    EXPECT_GT(ra.top(), tools.bottom());
    EXPECT_EQ(rb.left(), 0);
    EXPECT_GT(rb.top(), ra.bottom());
    EXPECT_EQ(rc.top(), rb.top());
    EXPECT_GT(rc.left(), rb.right());
  }
  // Narrower, the band keeps its row.
  a->setFixedWidth(50);
  QApplication::processEvents();
  EXPECT_GT(bar->Band(2)->geometry().top(), bar->Band(1)->geometry().bottom());
}

namespace {

// A strip that counts how often it is asked for its size.
class TCountedStrip : public QWidget {
public:
  explicit TCountedStrip(int& Asked, int Width) : FAsked(Asked), FWidth(Width) {}
  QSize sizeHint() const override {
    ++FAsked;
    return {FWidth, 20};
  }
  void SetWidth(int Width) {
    FWidth = Width;
    updateGeometry();
  }

private:
  int& FAsked;
  int FWidth;
};

}  // namespace

// Hundreds of strips shown one after another (a fleet whose devices fail to open one by
// one) cost each a pass over the bands, not a question to every band: the bands' sizes
// are asked again only when something changed. A strip that changes its size still
// moves the others at once.
TEST(CoolBar, ManyStripsShownOneByOneAskEachBandItsSizeAFewTimesOnly) {
  QWidget window;
  TCoolBar* bar = BarAtTheTop(window);
  window.resize(1000, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  constexpr int kStrips = 300;
  int asked = 0;
  std::vector<TCountedStrip*> strips;
  for (int i = 0; i < kStrips; ++i) {
    strips.push_back(new TCountedStrip(asked, 300));
    bar->AddBand(strips.back(), true);
  }
  QApplication::processEvents();
  EXPECT_LT(asked, 20 * kStrips);
  EXPECT_EQ(bar->Band(2)->geometry().top(), bar->Band(1)->geometry().bottom() + 1 + 4);
  // The first strip narrows: with the second no longer on a row of its own it would
  // stand beside it; each keeps its row, and its band follows its size.
  strips[0]->SetWidth(100);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->Band(1)->width() == 100 + 4; })) << bar->Band(1)->width();
  EXPECT_GT(bar->Band(2)->geometry().top(), bar->Band(1)->geometry().bottom());
  // A band hidden: the rows close up.
  const int second = bar->Band(3)->geometry().top();
  bar->SetBandControl(2, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->Band(3)->geometry().top() < second; }));
  EXPECT_EQ(bar->Band(3)->geometry().top(), bar->Band(1)->geometry().bottom() + 1 + 4);
}
