// The chart as a screen reader finds it (through Qt's accessibility interface) and its
// own keys beside the shortcuts of the window around it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <cmath>
#include <memory>

#include "ChartAccessible.h"
#include "ChartTestSupport.h"
#include "Markers.h"
#include "VkChart.h"

using namespace corvanta;
using namespace corvanta::testing_support;

namespace {

struct ChartAccessibleTest : ::testing::Test {
  std::unique_ptr<TVkChart> chart = std::make_unique<TVkChart>();
  TFakeSource source;
  TFakeChannel sine = Regular(10001, 0, 0.001, [](int i) { return 100 * std::sin(2 * 3.14159265358979 * i / 20.0); });
  TFakeChannel flat = Regular(11, 0, 1, [](int) { return 5.0; });
  TPlot* shown = nullptr;
  TPlot* hidden = nullptr;

  void SetUp() override {
    InitChart();
    source.Attach(*chart);
    chart->BeginUpdate();
    shown = chart->Plots().AddPlot();
    TSignal* u = shown->AddSignal();
    u->SetUnits("V");
    u->SignalName()->SetAsString("U_L1");
    u->RecFileName()->SetAsString("/data/DEV1/20240131_235959.cfg");
    AddChannel(*u, sine, pskAnalog)->SetRangeMinMax(-100, 100);
    hidden = chart->Plots().AddPlot();
    TSignal* i = hidden->AddSignal();
    i->SignalName()->SetAsString("I_L2");
    AddChannel(*i, flat, pskAnalog)->SetRangeMinMax(0, 10);
    hidden->SetVisible(false);
    chart->EndUpdate();
    chart->resize(800, 600);
  }
  QString Text(QAccessible::Text Kind) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(chart.get());
    return iface ? iface->text(Kind) : QString("<no interface>");
  }
};

TEST_F(ChartAccessibleTest, TheChartIsNamedAndDescribesWhatItShows) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(chart.get());
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Chart);
  EXPECT_EQ(Text(QAccessible::Name), "Wykres");
  chart->SetTitle("Zwarcie L1");
  EXPECT_EQ(Text(QAccessible::Name), "Wykres: Zwarcie L1");
  const std::string d = Text(QAccessible::Description).toStdString();
  EXPECT_NE(d.find("Rejestracja: 20240131_235959.cfg"), std::string::npos) << d;
  EXPECT_NE(d.find("Widoczne sygnały: U_L1"), std::string::npos) << d;
  EXPECT_EQ(d.find("I_L2"), std::string::npos) << d;  // its plot is hidden
  EXPECT_EQ(d.find("t1"), std::string::npos) << d;    // no marker placed yet
  // The markers' readouts: their times and what t1 measures on the visible signal.
  chart->Marker1()->SetTimeEx(false, At(3.005));
  chart->Marker2()->SetTimeEx(false, At(4.5));
  const std::string m = Text(QAccessible::Description).toStdString();
  for (const std::string& t : chart->MarkerTimeTexts()) EXPECT_NE(m.find(t), std::string::npos) << t << " in " << m;
  // The values as the marker boxes write them.
  EXPECT_NE(m.find("U_L1 (t1: " + chart->Plots().GetPlot(0)->GetSignal(0)->MeasTexts(0)[ifCurrent].Value + ") (t2: "),
            std::string::npos) << m;
  EXPECT_EQ(m, ChartAccessibleDescription(*chart));
  // A name the owner gives stays the chart's.
  chart->setAccessibleName("Przebiegi");
  EXPECT_EQ(Text(QAccessible::Name), "Przebiegi");
}

TEST_F(ChartAccessibleTest, AChartWithoutVisibleSignalsSaysSo) {
  shown->SetVisible(false);
  EXPECT_NE(ChartAccessibleDescription(*chart).find("Widoczne sygnały: brak"), std::string::npos)
      << ChartAccessibleDescription(*chart);
}

// Alt+G is the chart's time-grid key: with the chart in focus it switches the grid, not
// a shortcut of the window around it; outside the chart the window has it. A letter of
// the window's menu bar is the menu's even in the chart.
TEST_F(ChartAccessibleTest, TheChartsOwnKeysWinOverTheWindowsShortcutsButNotItsMenus) {
  QMainWindow window;
  int windowKeys = 0;
  auto* other = new QAction("other", &window);
  other->setShortcut(QKeySequence(Qt::ALT | Qt::Key_G));
  window.addAction(other);
  QObject::connect(other, &QAction::triggered, [&] { ++windowKeys; });
  // A menu whose letter a chart's key once was (the time grid's Alt+T).
  QMenu* tree = window.menuBar()->addMenu("&Tree");
  tree->addAction("Add folder");
  auto* holder = new QWidget;
  chart->setParent(holder);
  chart->setGeometry(0, 0, 600, 400);
  auto* outside = new QWidget(holder);
  outside->setFocusPolicy(Qt::StrongFocus);
  outside->setGeometry(600, 0, 50, 50);
  window.setCentralWidget(holder);
  // The fixture owns the chart: it leaves the window before the window goes.
  struct TUnparent {
    QWidget* W;
    ~TUnparent() { W->setParent(nullptr); }
  } unparent{chart.get()};
  window.resize(700, 500);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  chart->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return chart->hasFocus(); }));
  const TTimeGridKind before = chart->TimeGridKind();
  QTest::keyClick(chart.get(), Qt::Key_G, Qt::AltModifier);
  EXPECT_NE(chart->TimeGridKind(), before);
  EXPECT_EQ(windowKeys, 0);
  // The menu's letter opens the menu and leaves the chart as it was.
  QTest::keyClick(chart.get(), Qt::Key_T, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == tree; }));
  EXPECT_NE(chart->TimeGridKind(), before);
  tree->close();
  outside->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return outside->hasFocus(); }));
  QTest::keyClick(outside, Qt::Key_G, Qt::AltModifier);
  EXPECT_EQ(windowKeys, 1);
}

}  // namespace
