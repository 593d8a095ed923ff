#pragma once
// A grid that holds no data: it knows how many rows there are and asks its owner for
// the text of each visible cell while painting, so lists of tens of thousands of rows
// cost nothing per row. It keeps its own scroll position, selection (single or
// multiple, with an anchor for ranges) and focus row, and reports header clicks so
// the owner can sort. A header section's logical index is the column number.
#include <functional>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QBrush>
#include <QColor>
#include <QFont>

class QHeaderView;
class QStandardItemModel;

namespace corvanta {

// What OnGetCellText may change besides the text: the font and its colour, the brush.
struct TCellStyle {
  QFont Font;
  QColor TextColor;
  QBrush Brush;
};

enum TCellProp { ceSelect = 1, ceFocus = 2 };

class TQuickListView : public QAbstractScrollArea {
public:
  explicit TQuickListView(QWidget* Parent = nullptr);

  // Header sections: caption and width each; the index in the list is the column number.
  void SetHeader(const std::vector<std::pair<std::string, int>>& Sections);
  QHeaderView* Header() const { return FHeader; }
  void SetSectionText(int Column, const std::string& Text);
  std::vector<int> SectionWidths() const;
  void SetSectionWidths(const std::vector<int>& Widths);

  std::function<void(int Row, int Col, TCellStyle& Style, std::string& Text)> OnGetCellText;
  std::function<void(int CellProps, int Row, int Col, const QRect& CellRect, QPainter& Canvas)> OnPaintCell;
  std::function<void(int ColumnNr)> OnHeaderClick;

  void SetHGridVisible(bool V);
  void SetVGridVisible(bool V);
  int RowHeight() const { return FRowHeight; }
  void SetRowHeight(int V);  // at least 5; the header follows
  int TopItemNr() const { return FTopItemNr; }
  void SetTopItemNr(int V);
  int Count() const { return FCount; }
  void SetCount(int V);
  int FocusedItem() const { return FFocusedItem; }
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool V);
  void SetDragHeader(bool V);
  QFont CellFont() const { return FCellFont; }
  void SetCellFont(const QFont& F);
  void SetHeaderFont(const QFont& F);
  void SetSelectedCellBrush(const QBrush& B);
  void SetNoFocusSelectedCellBrush(const QBrush& B);

  bool IsSelected(int Row) const;
  std::vector<int> SelectedRows() const;
  void ClearSelection();
  // Rows in one page of the row area (at least 1).
  int PageSize() const;
  // Cells asked for by the last paint (for tests of the painting bound).
  int LastPaintRequests() const { return FRequests; }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void scrollContentsBy(int Dx, int Dy) override;
  bool viewportEvent(QEvent* Event) override;

private:
  void UpdateScrollBar();
  void UpdateGeometry();
  void FocusRow(int Row);
  void SelectRow(int Row, bool Toggle = false);
  void SelectRange(int A, int B);
  void MoveTo(int Row, Qt::KeyboardModifiers Mods);
  void Repaint();
  int RowsWidth() const;

  QHeaderView* FHeader;
  QStandardItemModel* FModel;
  QFont FCellFont;
  QBrush FNormalBrush, FSelectedBrush, FNoFocusSelectedBrush;
  bool FHGrid = false, FVGrid = false, FMultiSelect = false;
  int FRowHeight = 18, FTopItemNr = 0, FCount = 0, FFocusedItem = 0;
  int FAnchor = 0, FLock = 0, FSelected = 0, FRequests = 0;
  std::vector<bool> FFlags;
};

}  // namespace corvanta
