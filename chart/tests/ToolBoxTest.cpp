// The chart's floating tool box (Ctrl+Q) as its user opens it.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "VkChart.h"

using namespace corvanta;

namespace {

TEST(ChartToolBox, OpensAtTheSizeOfItsButtonsAboveItsOwner) {
  QMainWindow window;
  auto* chart = new TVkChart(&window);
  window.setCentralWidget(chart);
  window.resize(640, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  chart->setFocus();
  QTest::keyClick(chart, Qt::Key_Q, Qt::ControlModifier);
  QToolBar* box = chart->ToolBar();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
  // A tool window of the chart's window: the window system keeps it above its owner.
  EXPECT_TRUE(box->isWindow());
  EXPECT_EQ(box->parentWidget(), &window);
  EXPECT_EQ(box->windowType(), Qt::Tool);
  // As big as its buttons, as far as the screen allows.
  const QSize room = chart->screen()->availableGeometry().size();
  EXPECT_EQ(box->size(), box->sizeHint().boundedTo(room));
  int shown = 0, buttons = 0;
  for (QAction* a : box->actions()) {
    if (a->isSeparator()) continue;
    ++buttons;
    if (QWidget* b = box->widgetForAction(a); b && b->isVisible()) ++shown;
  }
  ASSERT_GT(buttons, 30);
  if (box->sizeHint().width() <= room.width()) EXPECT_EQ(shown, buttons);
  EXPECT_GE(shown, std::min(buttons, room.width() / (box->iconSize().width() + 12)));
  // Ctrl+Q again hides it; the window takes it along when it goes.
  QTest::keyClick(chart, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(box->isVisible());
}

}  // namespace
