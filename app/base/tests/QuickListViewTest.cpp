// The owner-data list view driven by keys, clicks and the wheel as a user would: the
// selection with its anchor, the focus row, scrolling, and that painting asks only for
// the cells it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "GuiImages.h"
#include "QuickListView.h"

using namespace corvanta;

namespace {

// Drives a shown, focused list view with synthetic clicks, keys and wheel turns, then checks its
// selection, focus row and top row. The view has two columns and stores no cell text: it fetches
// each through OnGetCellText, which also logs the request in Asked so that a test can see what
// painting wanted. Every test gets its own fixture, so no selection or anchor carries over. The
// pixel sums in the helpers and tests assume rows 18 pixels high.
class QuickListViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    View.SetHeader({{"A", 60}, {"B", 80}});
    View.OnGetCellText = [this](int Row, int Col, TCellStyle&, std::string& Text) {
      // Logged before the range check, so requests for rows outside the list show up too.
      Asked.push_back({Row, Col});
      if (Row >= 0 && Row < View.Count()) Text = std::to_string(Row) + ":" + std::to_string(Col);
    };
    View.resize(200, 18 * 10 + 30);
    View.show();
    View.activateWindow();
    View.setFocus();
    // Key presses and the focused selection colour depend on an active window; a failed assertion
    // here keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&View));
  }
  void Click(int Row, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    // Aims at the middle of the row in viewport coordinates: row 5 with top row 0 gives y = 5 * 18
    // + 9 = 99. Nothing is scrolled, so the row must already be on screen.
    QTest::mouseClick(View.viewport(), Qt::LeftButton, Mods, QPoint(10, (Row - View.TopItemNr()) * 18 + 9));
  }
  void Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier) { QTest::keyClick(&View, Qt::Key(K), Mods); }
  void Wheel(int Delta) {
    // The angle is in eighths of a degree, so 120 is one notch of an ordinary wheel; negative
    // values scroll down.
    QWheelEvent e(QPointF(10, 10), View.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, Delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View.viewport(), &e);
  }

  TQuickListView View;
  std::vector<std::pair<int, int>> Asked;
};

TEST_F(QuickListViewTest, ShiftClickSelectsARangeFromTheAnchorAndCtrlClickToggles) {
  View.SetMultiSelect(true);
  View.SetCount(20);
  Click(2);
  Click(5, Qt::ShiftModifier);
  EXPECT_EQ(View.SelectedRows(), (std::vector<int>{2, 3, 4, 5}));
  Click(3, Qt::ControlModifier);
  EXPECT_EQ(View.SelectedRows(), (std::vector<int>{2, 4, 5}));
  Click(3, Qt::ControlModifier);
  EXPECT_EQ(View.SelectedRows(), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(View.FocusedItem(), 3);
  // A plain click starts again.
  Click(7);
  EXPECT_EQ(View.SelectedRows(), (std::vector<int>{7}));
  // Shift with the keys: from the anchor 7 down two rows.
  Key(Qt::Key_Down, Qt::ShiftModifier);
  // The anchor stays at 7 while the focus moves on, so the second press extends the range to 9
  // instead of starting one at 8.
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(View.SelectedRows(), (std::vector<int>{7, 8, 9}));
}

TEST_F(QuickListViewTest, SpaceFollowsItsModifierRules) {
  View.SetMultiSelect(true);
  View.SetCount(20);
  struct Case {
    const char* Name;
    Qt::KeyboardModifiers Mods;
    std::vector<int> Selected;
  } cases[] = {
      {"none keeps the others", Qt::NoModifier, {2, 6}},
      {"ctrl toggles the focused row", Qt::ControlModifier, {2, 6}},
      {"shift selects from the anchor", Qt::ShiftModifier, {2, 3, 4, 5, 6}},
      {"ctrl and shift leave only the focused row", Qt::ControlModifier | Qt::ShiftModifier, {6}},
  };
  for (const Case& c : cases) {
    // The cases share one view; this plain click clears what the previous case selected.
    Click(2);  // anchor 2, row 2 selected
    // With the focus at 6 and the anchor still at 2, each modifier leads to a result that shows
    // which of the two rows it used.
    for (int i = 0; i < 4; ++i) Key(Qt::Key_Down, Qt::ControlModifier);  // focus 6, nothing else changes
    ASSERT_EQ(View.FocusedItem(), 6);
    ASSERT_EQ(View.SelectedRows(), (std::vector<int>{2}));
    Key(Qt::Key_Space, c.Mods);
    EXPECT_EQ(View.SelectedRows(), c.Selected) << c.Name;
  }
}

TEST_F(QuickListViewTest, HomeAndEndOnAnEmptyViewFocusRowMinusOneWithNothingSelected) {
  for (bool multi : {false, true}) {
    View.SetMultiSelect(multi);
    View.SetCount(0);
    for (int key : {Qt::Key_Home, Qt::Key_End, Qt::Key_Down, Qt::Key_Up}) {
      Key(key);
      EXPECT_EQ(View.FocusedItem(), -1) << key;
      EXPECT_TRUE(View.SelectedRows().empty());
      // Only multi-select mode is held to this; in single mode the answer for row -1 is left open.
      EXPECT_FALSE(View.IsSelected(-1) && multi);
    }
  }
}

TEST_F(QuickListViewTest, AClickBelowTheLastRowFocusesAPastEndRow) {
  View.SetCount(3);
  // Rows 0 to 2 exist; row 6 lands at y = 117, inside the viewport but under the last row.
  Click(6);
  EXPECT_EQ(View.FocusedItem(), 6);
  EXPECT_TRUE(View.IsSelected(6));  // single mode keeps the number
  View.SetMultiSelect(true);
  Click(6);
  EXPECT_EQ(View.FocusedItem(), 6);
  EXPECT_TRUE(View.SelectedRows().empty());
}

TEST_F(QuickListViewTest, TheWheelMovesOnePageLessOneRowAndKeysScroll) {
  View.SetCount(1000);
  const int page = View.PageSize();
  ASSERT_GE(page, 5);
  Wheel(-120);
  EXPECT_EQ(View.FocusedItem(), page - 1);
  Wheel(-120);
  EXPECT_EQ(View.FocusedItem(), 2 * (page - 1));
  // The focused row ends up last on the page: with a page of 10 the focus is 18 and the top row 9,
  // showing rows 9 to 18.
  EXPECT_EQ(View.TopItemNr(), 2 * (page - 1) - page + 1);
  Wheel(120);
  EXPECT_EQ(View.FocusedItem(), page - 1);
  EXPECT_EQ(View.SelectedRows(), (std::vector<int>{page - 1}));
  Key(Qt::Key_End);
  EXPECT_EQ(View.FocusedItem(), 999);
  EXPECT_EQ(View.TopItemNr(), 1000 - page);
  Key(Qt::Key_PageUp);
  // Page Up moves a whole page, one row more than a wheel notch: with a page of 10, from 999 to
  // 989.
  EXPECT_EQ(View.FocusedItem(), 999 - page);
  Key(Qt::Key_Home);
  EXPECT_EQ(View.FocusedItem(), 0);
  EXPECT_EQ(View.TopItemNr(), 0);
}

TEST_F(QuickListViewTest, RowHeightHasAFloorOfFive) {
  View.SetRowHeight(2);
  EXPECT_EQ(View.RowHeight(), 5);
  View.SetRowHeight(22);
  EXPECT_EQ(View.RowHeight(), 22);
}

TEST_F(QuickListViewTest, AHundredThousandRowsPaintOnlyTheVisibleCells) {
  View.SetCount(100000);
  View.SetTopItemNr(50000);
  QApplication::processEvents();
  EXPECT_TRUE(View.verticalScrollBar()->isVisible());
  EXPECT_EQ(View.verticalScrollBar()->value(), 50000);
  // Drops the requests of earlier paints, so that only the repaint below is judged.
  Asked.clear();
  View.viewport()->repaint();
  // The extra row allows for one cut off at the bottom edge; two columns make the limit rows * 2.
  const int rows = View.viewport()->height() / View.RowHeight() + 1;
  EXPECT_GT(View.LastPaintRequests(), 0);
  EXPECT_LE(View.LastPaintRequests(), rows * 2);
  for (auto [row, col] : Asked) {
    EXPECT_GE(row, 50000);
    EXPECT_LE(row, 50000 + rows);
  }
  View.SetMultiSelect(true);
  Click(50002);
  Click(50004, Qt::ShiftModifier);
  SaveTestImage(View.grab().toImage(), "QuickListView");
}

TEST_F(QuickListViewTest, SelectedRowsArePaintedWithTheSelectionBrush) {
  View.SetCount(5);
  View.SetSelectedCellBrush(QBrush(Qt::blue));
  Click(1);
  QImage img = View.viewport()->grab().toImage();
  // Row 1 covers y 18 to 35, so y = 23 is inside it, and x = 50 is in the 60-pixel first column,
  // to the right of its short text.
  EXPECT_EQ(img.pixelColor(50, 18 + 9 - 4), QColor(Qt::blue));
  EXPECT_NE(img.pixelColor(50, 3 * 18 + 5), QColor(Qt::blue));
  // Without the focus the other brush.
  View.SetNoFocusSelectedCellBrush(QBrush(Qt::green));
  View.clearFocus();
  img = View.viewport()->grab().toImage();
  EXPECT_EQ(img.pixelColor(50, 18 + 9 - 4), QColor(Qt::green));
}

}  // namespace
