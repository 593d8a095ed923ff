/*
 * Serves a list of phrase pointers to a table view one cell at a time, so no row has stored text
 * of its own. Reads go straight to the phrase behind the row, and an edit is handed to the OnEdit
 * callback, after which the view is told to read the cell again. The grid holds the model and also
 * wraps cells and headers as table items, made on first request, whose reads and writes end in the
 * same model methods. The phrases are not owned here, so they must outlive their stay in the list.
 */
#include "PhraseGrid.h"

#include <QHeaderView>

#include <algorithm>

#include "GuiConvert.h"

namespace corvanta {

// ---- model ---------------------------------------------------------------------------

void TPhraseModel::SetRows(std::vector<TXLangItem*> Rows) {
  beginResetModel();
  FRows = std::move(Rows);
  // Cleared before the reset ends, because views may start reading the new rows as soon as
  // endResetModel signals them.
  FHighestRead = -1;
  endResetModel();
}

TXLangItem* TPhraseModel::Item(int Row) const {
  return Row >= 0 && Row < Shown() ? FRows[static_cast<size_t>(Row)] : nullptr;
}

void TPhraseModel::TextsChanged() {
  // An empty list has no last row to name: Shown() - 1 would be -1.
  if (!FRows.empty()) Q_EMIT dataChanged(index(0, 4), index(Shown() - 1, 4));
}

int TPhraseModel::rowCount(const QModelIndex& Parent) const {
  // A table's cells have no children, hence 0 under a valid parent. At the top, 0 phrases still
  // give 1 row and 3 phrases give 3.
  return Parent.isValid() ? 0 : std::max(1, Shown());
}

int TPhraseModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : kColumns; }

QVariant TPhraseModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  const TXLangItem* item = Item(Index.row());
  // Answered before FHighestRead is touched, so fetching an item's address does not count as
  // reading its texts.
  if (Role == kItemRole)
    return Index.column() == 4 && item ? QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(item)) : QVariant();
  if (Role != Qt::DisplayRole && Role != Qt::EditRole) return {};
  FHighestRead = std::max(FHighestRead, Index.row());
  // Comes before the null check so that the row of an empty list still shows "1".
  if (Index.column() == 0) return QString::number(Index.row() + 1);
  if (!item) return QString();
  switch (Index.column()) {
    case 1: {
      auto* group = dynamic_cast<const TXLangGroup*>(item->Owner());
      return group ? ToQ(group->XName()) : QString();
    }
    case 2: return ToQ(item->XName());
    case 3: return ToQ(item->OrgText);
    default: return ToQ(item->Text);
  }
}

bool TPhraseModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid() || Index.column() != 4 || !Item(Index.row())) return false;
  if (Role != Qt::EditRole && Role != Qt::DisplayRole) return false;
  // The model stores nothing itself: the cell afterwards shows whatever the callback left in the
  // item's Text.
  if (OnEdit) OnEdit(Index.row(), Value.toString());
  Q_EMIT dataChanged(Index, Index);
  return true;
}

Qt::ItemFlags TPhraseModel::flags(const QModelIndex& Index) const {
  if (Index.column() == 4 && Item(Index.row())) return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
  return Qt::ItemIsEnabled;
}

QVariant TPhraseModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Section < 0 || Section >= kColumns) return {};
  if (Role != Qt::DisplayRole && Role != Qt::EditRole) return {};
  return FHeaders[Section];
}

bool TPhraseModel::setHeaderData(int Section, Qt::Orientation Orientation, const QVariant& Value, int Role) {
  if (Orientation != Qt::Horizontal || Section < 0 || Section >= kColumns) return false;
  if (Role != Qt::DisplayRole && Role != Qt::EditRole) return false;
  FHeaders[Section] = Value.toString();
  Q_EMIT headerDataChanged(Orientation, Section, Section);
  return true;
}

// ---- the cells as table items ---------------------------------------------------------

class TPhraseGrid::TCell : public QTableWidgetItem {
public:
  TCell(TPhraseModel& Model, int Row, int Column) : FModel(Model), FRow(Row), FColumn(Column) {}
  int Row() const { return FRow; }
  int Column() const { return FColumn; }
  QVariant data(int Role) const override {
    // Row -1 marks a header cell, which reads and writes the column's caption.
    if (FRow < 0) return FModel.headerData(FColumn, Qt::Horizontal, Role);
    return FModel.data(FModel.index(FRow, FColumn), Role);
  }
  void setData(int Role, const QVariant& Value) override {
    if (FRow < 0) FModel.setHeaderData(FColumn, Qt::Horizontal, Value, Role);
    else FModel.setData(FModel.index(FRow, FColumn), Value, Role);
  }

private:
  TPhraseModel& FModel;
  int FRow;
  int FColumn;
};

TPhraseGrid::TPhraseGrid(QWidget* Parent) : QTableView(Parent) {
  setModel(&FModel);
  // Rows of one height: the view places them without asking for their contents.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

// The model is a member and is destroyed before the QTableView base, so the view lets go of it
// first.
TPhraseGrid::~TPhraseGrid() { setModel(nullptr); }

QTableWidgetItem* TPhraseGrid::item(int Row, int Column) const {
  if (Row < 0 || Row >= rowCount() || Column < 0 || Column >= columnCount()) return nullptr;
  // Keyed by position, not by phrase: after SetRows the same cell shows the new row's texts. The
  // grid keeps ownership of the returned pointer.
  std::unique_ptr<TCell>& cell = FCells[{Row, Column}];
  if (!cell) cell = std::make_unique<TCell>(const_cast<TPhraseModel&>(FModel), Row, Column);
  // Set on every call, since a position may have gained or lost its phrase, and with it the right
  // to be edited.
  cell->setFlags(FModel.flags(FModel.index(Row, Column)));
  return cell.get();
}

QTableWidgetItem* TPhraseGrid::horizontalHeaderItem(int Column) const {
  if (Column < 0 || Column >= columnCount()) return nullptr;
  std::unique_ptr<TCell>& cell = FCells[{-1, Column}];
  if (!cell) cell = std::make_unique<TCell>(const_cast<TPhraseModel&>(FModel), -1, Column);
  return cell.get();
}

void TPhraseGrid::setCurrentCell(int Row, int Column) { setCurrentIndex(FModel.index(Row, Column)); }

void TPhraseGrid::editItem(QTableWidgetItem* Item) {
  // Null and table items not made by this grid class fail the cast and are ignored.
  if (auto* cell = dynamic_cast<TCell*>(Item)) edit(FModel.index(cell->Row(), cell->Column()));
}

}  // namespace corvanta
