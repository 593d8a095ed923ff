/*
 * Draws a grid of rows whose cells are filled by callbacks, and turns keys, clicks and the wheel
 * into a new focus row, selection and top row. The vertical position is a row number, FTopItemNr,
 * while the horizontal one is the pixel value of the scroll bar, which also shifts the header.
 * Input handlers change this state and request a repaint, and paintEvent works out the picture
 * from it. Changes of size, row height or column width go through UpdateGeometry. FLock marks
 * scroll bar changes made by the code itself, so they are not read back as scrolling by the user.
 */
#include "QuickListView.h"

#include <algorithm>

#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWheelEvent>

#include "GuiConvert.h"

namespace corvanta {

namespace {
constexpr int32_t clActiveCaption = SystemColor(2);
constexpr int32_t clInactiveCaption = SystemColor(3);
}  // namespace

TQuickListView::TQuickListView(QWidget* Parent) : QAbstractScrollArea(Parent) {
  setObjectName("QuickListView");
  setFocusPolicy(Qt::StrongFocus);
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FModel = new QStandardItemModel(0, 0, this);
  FHeader = new QHeaderView(Qt::Horizontal, this);
  // The header takes its sections from the model's columns; the model has no rows, as it carries
  // only the captions.
  FHeader->setModel(FModel);
  FHeader->setSectionsClickable(true);
  FHeader->setStretchLastSection(false);
  FHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FHeader->setMinimumSectionSize(0);
  FCellFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  FNormalBrush = QBrush(ToQColor(clWindow, palette()));
  FSelectedBrush = QBrush(ToQColor(clActiveCaption, palette()));
  FNoFocusSelectedBrush = QBrush(ToQColor(clInactiveCaption, palette()));
  connect(FHeader, &QHeaderView::sectionClicked, this, [this](int Logical) {
    if (!OnHeaderClick) return;
    OnHeaderClick(Logical);
    // The handler may have put the owner's rows in another order, so the visible cells are asked
    // for again.
    Repaint();
  });
  connect(FHeader, &QHeaderView::sectionResized, this, [this] { UpdateGeometry(); });
  connect(FHeader, &QHeaderView::sectionMoved, this, [this] { Repaint(); });
  UpdateGeometry();
}

void TQuickListView::SetHeader(const std::vector<std::pair<std::string, int>>& Sections) {
  // The columns must exist first: setHeaderData and resizeSection have no effect on a column that
  // is not there.
  FModel->setColumnCount(static_cast<int>(Sections.size()));
  for (size_t i = 0; i < Sections.size(); ++i) {
    FModel->setHeaderData(static_cast<int>(i), Qt::Horizontal, ToQ(Sections[i].first));
    FHeader->resizeSection(static_cast<int>(i), Sections[i].second);
  }
  UpdateGeometry();
}

void TQuickListView::SetSectionText(int Column, const std::string& Text) {
  if (Column >= 0 && Column < FModel->columnCount()) FModel->setHeaderData(Column, Qt::Horizontal, ToQ(Text));
}

// Widths go by column number, not by position on screen, so a header dragged into another order
// still gives a list that SetSectionWidths can take back.
std::vector<int> TQuickListView::SectionWidths() const {
  std::vector<int> w;
  for (int i = 0; i < FHeader->count(); ++i) w.push_back(FHeader->sectionSize(i));
  return w;
}

// Surplus widths are ignored, and a negative one leaves its column alone: {80, -1} on three
// columns changes only column 0.
void TQuickListView::SetSectionWidths(const std::vector<int>& Widths) {
  for (int i = 0; i < FHeader->count() && i < static_cast<int>(Widths.size()); ++i)
    if (Widths[size_t(i)] >= 0) FHeader->resizeSection(i, Widths[size_t(i)]);
  UpdateGeometry();
}

void TQuickListView::SetHGridVisible(bool V) { FHGrid = V; Repaint(); }
void TQuickListView::SetVGridVisible(bool V) { FVGrid = V; Repaint(); }
void TQuickListView::SetCellFont(const QFont& F) { FCellFont = F; Repaint(); }
void TQuickListView::SetHeaderFont(const QFont& F) { FHeader->setFont(F); Repaint(); }
void TQuickListView::SetSelectedCellBrush(const QBrush& B) { FSelectedBrush = B; Repaint(); }
void TQuickListView::SetNoFocusSelectedCellBrush(const QBrush& B) { FNoFocusSelectedBrush = B; Repaint(); }
void TQuickListView::SetDragHeader(bool V) { FHeader->setSectionsMovable(V); }

void TQuickListView::SetRowHeight(int V) {
  // PageSize and mousePressEvent divide by the row height, so it must not reach 0.
  FRowHeight = std::max(V, 5);
  UpdateGeometry();
}

void TQuickListView::SetCount(int V) {
  FCount = std::max(V, 0);
  // In multiple mode FFlags holds one flag per row, which SelectRange relies on when it indexes up
  // to FCount - 1. Rows that remain keep their flag and new ones start unselected.
  if (FMultiSelect) FFlags.resize(size_t(FCount), false);
  UpdateScrollBar();
  Repaint();
}

// Setting the bar calls scrollContentsBy at once; FLock keeps that call from writing FTopItemNr.
// The field then takes V itself, not the bar's value, which the bar holds within its range.
void TQuickListView::SetTopItemNr(int V) {
  ++FLock;
  verticalScrollBar()->setValue(V);
  --FLock;
  FTopItemNr = V;
  Repaint();
}

void TQuickListView::SetMultiSelect(bool V) {
  if (V == FMultiSelect) return;
  FMultiSelect = V;
  FFlags.assign(V ? size_t(FCount) : 0, false);
  Repaint();
}

bool TQuickListView::IsSelected(int Row) const {
  if (!FMultiSelect) return Row == FSelected;
  return Row >= 0 && Row < FCount && size_t(Row) < FFlags.size() && FFlags[size_t(Row)];
}

std::vector<int> TQuickListView::SelectedRows() const {
  std::vector<int> rows;
  if (!FMultiSelect) {
    // FSelected is -1 when nothing is selected, and SetCount leaves it as it is, so it can lie
    // beyond a list that became shorter.
    if (FSelected >= 0 && FSelected < FCount) rows.push_back(FSelected);
    return rows;
  }
  for (size_t i = 0; i < FFlags.size(); ++i)
    if (FFlags[i]) rows.push_back(static_cast<int>(i));
  return rows;
}

// Leaves the repaint to the caller, as do SelectRow and SelectRange.
void TQuickListView::ClearSelection() {
  if (FMultiSelect) std::fill(FFlags.begin(), FFlags.end(), false);
  else FSelected = -1;
}

void TQuickListView::SelectRow(int Row, bool Toggle) {
  if (!FMultiSelect) {
    // Toggling the selected row leaves none selected; toggling another row moves the selection
    // there.
    FSelected = Toggle && FSelected == Row ? -1 : Row;
    return;
  }
  if (Row < 0 || Row >= FCount || size_t(Row) >= FFlags.size()) return;
  FFlags[size_t(Row)] = Toggle ? !FFlags[size_t(Row)] : true;
}

void TQuickListView::SelectRange(int A, int B) {
  if (A > B) std::swap(A, B);
  if (!FMultiSelect) {
    SelectRow(B);
    return;
  }
  for (int r = std::max(A, 0); r <= B && r < FCount; ++r) FFlags[size_t(r)] = true;
}

// Counts whole rows only: a height of 100 with rows of 18 gives 5, and the 10 pixels left show
// part of a sixth row.
int TQuickListView::PageSize() const { return std::max(viewport()->height() / FRowHeight, 1); }

int TQuickListView::RowsWidth() const {
  int w = 0;
  for (int i = 0; i < FHeader->count(); ++i) w += FHeader->sectionSize(i);
  return w;
}

// Scrolls no further than needed to show Row whole. With 5 rows a page and top row 0, row 7 makes
// the top row 7 - 5 + 1 = 3, so rows 3 to 7 are shown.
void TQuickListView::FocusRow(int Row) {
  FFocusedItem = Row;
  if (Row < FTopItemNr) SetTopItemNr(Row);
  else if (Row > FTopItemNr + PageSize() - 1) SetTopItemNr(Row - PageSize() + 1);
}

void TQuickListView::UpdateScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  // setRange can move the bar's value to fit the new range, which would reach scrollContentsBy and
  // change the top row without the lock.
  ++FLock;
  const int page = PageSize();
  if (page < FCount) {
    // The range ends at the last row, not at the last full page, so the last row can be scrolled
    // to the top.
    bar->setRange(0, FCount - 1);
    bar->setPageStep(page);
    bar->setSingleStep(1);
    bar->setValue(FTopItemNr);
  } else {
    bar->setRange(0, 0);
  }
  --FLock;
}

void TQuickListView::UpdateGeometry() {
  // The margin frees a strip one row high above the viewport, and the header is laid into it. The
  // viewport's geometry is read only afterwards, since the margin changes it.
  setViewportMargins(0, FRowHeight, 0, 0);
  const QRect vp = viewport()->geometry();
  FHeader->setGeometry(vp.left(), vp.top() - FRowHeight, vp.width(), FRowHeight);
  QScrollBar* h = horizontalScrollBar();
  // In pixels: columns 500 wide in a viewport of 300 give the range 0 to 200.
  h->setRange(0, std::max(RowsWidth() - vp.width(), 0));
  h->setPageStep(std::max(vp.width(), 1));
  h->setSingleStep(20);
  FHeader->setOffset(h->value());
  // Comes after the margin is set, because the page size depends on the viewport's height.
  UpdateScrollBar();
  Repaint();
}

void TQuickListView::Repaint() { viewport()->update(); }

void TQuickListView::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  UpdateGeometry();
}

void TQuickListView::scrollContentsBy(int Dx, int Dy) {
  if (Dx) FHeader->setOffset(horizontalScrollBar()->value());
  if (Dy && !FLock) FTopItemNr = verticalScrollBar()->value();
  Repaint();
}

bool TQuickListView::viewportEvent(QEvent* Event) {
  // Wheel and mouse go to this view's own handlers, not to the scroll bars.
  if (Event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(Event));
    return true;
  }
  return QAbstractScrollArea::viewportEvent(Event);
}

void TQuickListView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QRect box = viewport()->rect();
  const int xoff = -horizontalScrollBar()->value();
  // Last pixel column that belongs to a cell. Columns of 100 and 200 scrolled by 50 in a wide
  // viewport give -50 + 300 - 1 = 249.
  const int right = std::min(box.right(), xoff + RowsWidth() - 1);
  p.fillRect(box, ToQColor(clWindow, palette()));
  FRequests = 0;
  const bool focused = hasFocus();
  // Visits the cells row by row, in the order the columns have on screen, and passes on the column
  // number. It stops at the viewport's height and not at FCount, so the callbacks must cope with
  // row numbers past the last row.
  auto walk = [&](auto&& Cell) {
    int row = FTopItemNr;
    for (int top = 0; top < box.height(); top += FRowHeight, ++row) {
      const int bottom = std::min(top + FRowHeight, box.height());
      int x = xoff;
      for (int vis = 0; vis < FHeader->count() && x <= right; ++vis) {
        const int logical = FHeader->logicalIndex(vis);
        const int w = FHeader->sectionSize(logical);
        // The row's first pixel line stays out of the cell, as the horizontal grid line goes
        // there: with a height of 18 the first row's cell covers y 1 to 17.
        const QRect cell(QPoint(x, top + 1), QPoint(std::min(x + w, right + 1) - 1, bottom - 1));
        x += w;
        if (FHeader->isSectionHidden(logical)) continue;
        Cell(row, logical, cell, top, bottom);
      }
    }
  };
  if (OnGetCellText) {
    int lastRow = -1;
    TCellStyle rowStyle;
    walk([&](int Row, int Col, const QRect& Cell, int Top, int Bottom) {
      // The walk finishes a row before the next, so the row's style and its selection band are
      // made once, at its first cell.
      if (Row != lastRow) {
        lastRow = Row;
        rowStyle.Font = FCellFont;
        rowStyle.TextColor = Qt::black;
        if (IsSelected(Row)) {
          rowStyle.Brush = focused ? FSelectedBrush : FNoFocusSelectedBrush;
          rowStyle.TextColor = Qt::white;
          p.fillRect(QRect(QPoint(xoff, Top), QPoint(right, Bottom - 1)), rowStyle.Brush);
        } else {
          rowStyle.Brush = FNormalBrush;
        }
      }
      // A copy for each cell, so what the owner changes for one does not carry over to the next.
      TCellStyle style = rowStyle;
      std::string text;
      ++FRequests;
      try {
        OnGetCellText(Row, Col, style, text);
      } catch (...) {
        text.clear();
      }
      if (text.empty()) {
        p.fillRect(Cell, style.Brush);
        return;
      }
      p.fillRect(Cell, style.Brush);
      p.save();
      p.setClipRect(Cell);
      p.setFont(style.Font);
      p.setPen(style.TextColor);
      const QRect textRect = Cell.adjusted(3, 0, 0, 0);
      // Text taller than the cell is aligned to the top, so that the clipping takes its lower edge
      // and not both.
      const int flags = Qt::AlignLeft | (p.fontMetrics().height() > Cell.height() ? Qt::AlignTop : Qt::AlignVCenter);
      p.drawText(textRect, flags | Qt::TextSingleLine, ToQ(text));
      p.restore();
    });
  }
  // A second pass after all texts, so the owner's drawing lies over them. ceFocus says that the
  // view has the keyboard focus, not that this is the focus row.
  if (OnPaintCell) {
    walk([&](int Row, int Col, const QRect& Cell, int, int) {
      const int props = (focused ? ceFocus : 0) | (IsSelected(Row) ? ceSelect : 0);
      p.save();
      try {
        OnPaintCell(props, Row, Col, Cell, p);
      } catch (...) {
      }
      p.restore();
    });
  }
  p.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  if (FVGrid) {
    int x = xoff;
    for (int vis = 0; vis < FHeader->count(); ++vis) {
      x += FHeader->sectionSize(FHeader->logicalIndex(vis));
      if (x - 1 > box.right()) break;
      p.drawLine(x - 1, 0, x - 1, box.height());
    }
  }
  if (FHGrid)
    for (int top = 0; top < box.height(); top += FRowHeight) p.drawLine(xoff, top, right, top);
  // The extra 1 admits the partly visible row at the bottom: with top row 10 and a page of 5, rows
  // 10 to 15 can carry the frame.
  if (FFocusedItem >= FTopItemNr && FFocusedItem < FTopItemNr + PageSize() + 1) {
    const int top = (FFocusedItem - FTopItemNr) * FRowHeight;
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(xoff, top + 1), QPoint(right, top + FRowHeight - 1)));
  }
}

void TQuickListView::mousePressEvent(QMouseEvent* Event) {
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  const int y = static_cast<int>(Event->position().y());
  const int r = y / FRowHeight + FTopItemNr;
  const bool shift = Event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = Event->modifiers() & Qt::ControlModifier;
  // With Ctrl the old selection must survive, as SelectRow then toggles the row against it. With
  // Shift the anchor stays: a click on row 3 and a Shift click on row 7 select rows 3 to 7.
  if (!ctrl) ClearSelection();
  if (!shift) FAnchor = r;
  SelectRow(r, ctrl);
  if (shift) SelectRange(r, FAnchor);
  FocusRow(r);
  Repaint();
}

void TQuickListView::mouseReleaseEvent(QMouseEvent* Event) { Event->accept(); }

// Ctrl alone moves only the focus row and leaves selection and anchor alone. Shift selects from
// the anchor to the new row, and Ctrl with Shift adds that range to what is selected.
void TQuickListView::MoveTo(int Row, Qt::KeyboardModifiers Mods) {
  const bool shift = Mods & Qt::ShiftModifier;
  const bool ctrl = Mods & Qt::ControlModifier;
  Row = std::min(std::max(Row, 0), FCount - 1);  // an empty view ends at -1
  if (!shift && !ctrl) FAnchor = Row;
  if (!ctrl) ClearSelection();
  FocusRow(Row);
  // Reads the focus row that FocusRow has just set, so it must follow it.
  if (!ctrl) SelectRow(FFocusedItem);
  if (shift) SelectRange(Row, FAnchor);
  Repaint();
}

void TQuickListView::keyPressEvent(QKeyEvent* Event) {
  const Qt::KeyboardModifiers mods = Event->modifiers();
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  switch (Event->key()) {
    case Qt::Key_Space:
      if (ctrl && shift) {
        ClearSelection();
        SelectRow(FFocusedItem);
      } else if (ctrl) {
        SelectRow(FFocusedItem, true);
        FAnchor = FFocusedItem;
      } else if (shift) {
        ClearSelection();
        SelectRange(FFocusedItem, FAnchor);
      } else {
        // Adds the focus row without clearing the others in multiple mode.
        SelectRow(FFocusedItem);
      }
      Repaint();
      break;
    case Qt::Key_Up: MoveTo(FFocusedItem - 1, mods); break;
    case Qt::Key_Down: MoveTo(FFocusedItem + 1, mods); break;
    case Qt::Key_PageUp: MoveTo(FFocusedItem - PageSize(), mods); break;
    case Qt::Key_PageDown: MoveTo(FFocusedItem + PageSize(), mods); break;
    case Qt::Key_Home: MoveTo(0, mods); break;
    case Qt::Key_End: MoveTo(FCount - 1, mods); break;
    // Returns before accept, so the base class decides about keys not handled here.
    default: QAbstractScrollArea::keyPressEvent(Event); return;
  }
  Event->accept();
}

void TQuickListView::wheelEvent(QWheelEvent* Event) {
  const int delta = Event->angleDelta().y();
  // Moves by one row less than a page, whatever the size of the turn: from row 20 with a page of
  // 10, down leads to 29 and up to 11.
  int target = delta <= 0 ? FFocusedItem + PageSize() - 1 : FFocusedItem - PageSize() + 1;
  target = std::min(std::max(target, 0), FCount - 1);
  FocusRow(target);
  ClearSelection();
  SelectRow(target);
  Repaint();
  Event->accept();
}

}  // namespace corvanta
