#include "QvPropEdit.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "GuiConvert.h"
#include "SettingsTools.h"

namespace corvanta {

namespace {

// Draws the cells by their objects and edits them through the grid.
class TValueDelegate : public QStyledItemDelegate {
public:
  explicit TValueDelegate(TValueEditor* Grid) : QStyledItemDelegate(Grid), FGrid(Grid) {}

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    TCellObj* cell = FGrid->Sheet().Cell(Index.column(), Index.row());
    if (!cell || cell->FEditKind != xmSELECT) return QStyledItemDelegate::createEditor(Parent, Option, Index);
    auto* list = new TQvInplaceEditList(Parent);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setMaxVisibleItems(10);
    for (const std::string& s : cell->GetPickList()) list->addItem(ToQ(s));
    return list;
  }

  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
    const QString text = ToQ(FGrid->GetEditText(Index.column(), Index.row()));
    if (auto* list = qobject_cast<QComboBox*>(Editor)) list->setCurrentText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(Editor)) edit->setText(text);
  }

  void setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex& Index) const override {
    QString text;
    if (auto* list = qobject_cast<QComboBox*>(Editor)) text = list->currentText();
    else if (auto* edit = qobject_cast<QLineEdit*>(Editor)) text = edit->text();
    else return;
    FGrid->SetEditText(Index.column(), Index.row(), FromQ(text));
  }

protected:
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
    QStyledItemDelegate::initStyleOption(Option, Index);
    TCellObj* cell = FGrid->Sheet().Cell(Index.column(), Index.row());
    QColor text = Option->palette.color(QPalette::Text);
    if (!cell) {
      Option->backgroundBrush = FGrid->TitleCellColor;
    } else if (cell->FKind == TCellKind::Value) {
      const bool modified = cell->IsModified();
      Option->backgroundBrush = modified ? FGrid->ModifiedDataCellColor : FGrid->DataCellColor;
      if (modified) text = Qt::red;
    }
    if (Option->state & QStyle::State_Selected) {
      Option->backgroundBrush = TValueEditor::SelectedCellColor();
      Option->state &= ~QStyle::State_Selected;
    }
    Option->palette.setColor(QPalette::Text, text);
  }

private:
  TValueEditor* FGrid;
};

}  // namespace

TValueEditor::TValueEditor(QWidget* Parent) : QTableWidget(Parent) {
  TitleCellColor = QApplication::palette().color(QPalette::Button);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setItemDelegate(new TValueDelegate(this));
  // The arrows walk the cells; Tab goes on to the window's other controls.
  setTabKeyNavigation(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void TValueEditor::SetSheet(TDataSheet Sheet) {
  FSheet = std::move(Sheet);
  clear();
  setRowCount(FSheet.RowCount());
  setColumnCount(FSheet.ColCount());
  for (int r = 0; r < FSheet.RowCount(); ++r)
    for (int c = 0; c < FSheet.ColCount(); ++c) {
      auto* item = new QTableWidgetItem(ToQ(FSheet.Text(c, r)));
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      if (CanEditShow(c, r)) flags |= Qt::ItemIsEditable;
      item->setFlags(flags);
      setItem(r, c, item);
    }
  // The header row is the sheet's own first row; the hidden header keeps the columns'
  // names for a screen reader, which reads a cell with its column's name.
  for (int c = 0; c < FSheet.ColCount(); ++c) {
    const std::string name = FSheet.ColumnName(c);
    setHorizontalHeaderItem(c, new QTableWidgetItem(name.empty() ? GroupColumnName : ToQ(name)));
  }
  resizeColumnsToContents();
}

std::string TValueEditor::GetEditText(int Col, int Row) { return FSheet.GetEditText(Col, Row); }

bool TValueEditor::SetEditText(int Col, int Row, const std::string& Value) {
  const bool accepted = FSheet.SetEditText(Col, Row, Value);
  SetCellText(Col, Row);
  if (OnRefused) OnRefused(FSheet.LastRefusal());
  return accepted;
}

void TValueEditor::SetCellText(int Col, int Row) {
  if (QTableWidgetItem* i = item(Row, Col)) i->setText(ToQ(FSheet.Text(Col, Row)));
}

bool TValueEditor::CanEditShow(int Col, int Row) const {
  TCellObj* cell = FSheet.Cell(Col, Row);
  return cell && cell->CanEdit();
}

void TValueEditor::RefreshCells() {
  FSheet.RefreshTexts();
  for (int r = 0; r < FSheet.RowCount(); ++r)
    for (int c = 0; c < FSheet.ColCount(); ++c) SetCellText(c, r);
  viewport()->update();
}

// ---- selection ----------------------------------------------------------------------------------

TGridRect TValueEditor::Selection() const {
  const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
  if (ranges.isEmpty()) {
    const QModelIndex c = currentIndex();
    if (!c.isValid()) return {};
    return {c.column(), c.row(), c.column(), c.row()};
  }
  const QTableWidgetSelectionRange& r = ranges.front();
  return {r.leftColumn(), r.topRow(), r.rightColumn(), r.bottomRow()};
}

void TValueEditor::SetSelection(const TGridRect& R) {
  if (!R.Valid() || R.Right >= columnCount() || R.Bottom >= rowCount()) return;
  if (selectedRanges().size() == 1 && Selection() == R) return;
  clearSelection();
  setRangeSelected(QTableWidgetSelectionRange(R.Top, R.Left, R.Bottom, R.Right), true);
  viewport()->update();
}

void TValueEditor::ApplyDrag() {
  if (FStart.Col < 0 || FEnd.Col < 0) return;
  TGridRect r{std::min(FStart.Col, FEnd.Col), std::min(FStart.Row, FEnd.Row), std::max(FStart.Col, FEnd.Col),
              std::max(FStart.Row, FEnd.Row)};
  if (FWholeCols && FWholeRows && r == TGridRect{0, 0, 0, 0}) r = {0, 0, columnCount() - 1, rowCount() - 1};
  else if (FWholeCols) r.Top = 0, r.Bottom = rowCount() - 1;
  else if (FWholeRows) r.Left = 0, r.Right = columnCount() - 1;
  SetSelection(r);
}

void TValueEditor::mousePressEvent(QMouseEvent* Event) {
  const QModelIndex before = currentIndex();
  QTableWidget::mousePressEvent(Event);
  if (Event->button() != Qt::LeftButton) return;
  FDragging = FWholeCols = FWholeRows = false;
  FStart = FEnd = {};
  const QModelIndex at = indexAt(Event->position().toPoint());
  if (!at.isValid()) return;
  const TCellPos clicked{at.column(), at.row()};
  if (Event->modifiers() & Qt::ShiftModifier) {
    FStart = before.isValid() ? TCellPos{before.column(), before.row()} : clicked;
    FEnd = clicked;
  } else {
    FStart = FEnd = clicked;
    if (clicked.Col == 0 && clicked.Row == 0) FWholeCols = FWholeRows = true;  // the whole grid
    else if (clicked.Row == 0 && AutoSelCols) FWholeCols = true;
    else if (clicked.Col == 0 && AutoSelRows) FWholeRows = true;
  }
  FDragging = true;
  ApplyDrag();
}

void TValueEditor::mouseMoveEvent(QMouseEvent* Event) {
  if (!FDragging || !(Event->buttons() & Qt::LeftButton)) {
    QTableWidget::mouseMoveEvent(Event);
    return;
  }
  const QModelIndex at = indexAt(Event->position().toPoint());
  if (!at.isValid()) return;
  FEnd = {at.column(), at.row()};
  ApplyDrag();
}

void TValueEditor::mouseReleaseEvent(QMouseEvent* Event) {
  const bool dragged = FDragging;
  FDragging = false;
  QTableWidget::mouseReleaseEvent(Event);
  // A click on a cell already selected is settled by the view on release: ours holds.
  if (dragged) ApplyDrag();
}

// ---- clipboard and widths -------------------------------------------------------------------

bool TValueEditor::PasteFromClipboard() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data) return false;
  std::string text;
  if (data->hasFormat(kGridXmlMime)) text = data->data(kGridXmlMime).toStdString();
  else if (data->hasText()) text = FromQ(data->text());
  else return false;
  TGridRect at = Selection();
  if (!at.Valid()) return false;
  const int taken = FSheet.Paste(at.Left, at.Top, PasteTableFromText(text));
  for (int r = 0; r < FSheet.RowCount(); ++r)
    for (int c = 0; c < FSheet.ColCount(); ++c) SetCellText(c, r);
  viewport()->update();
  return taken > 0;
}

std::vector<int> TValueEditor::ColWidths() const {
  std::vector<int> widths;
  for (int c = 0; c < columnCount(); ++c) widths.push_back(columnWidth(c));
  return widths;
}

void TValueEditor::SetColWidths(const std::vector<int>& Widths) {
  for (int c = 0; c < columnCount() && c < static_cast<int>(Widths.size()); ++c)
    if (Widths[c] > 0) setColumnWidth(c, Widths[c]);
}

}  // namespace corvanta
