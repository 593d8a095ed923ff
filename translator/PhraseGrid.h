#pragma once
// The phrase grid: the shown phrases are a list of items, and the view asks its model
// only for the rows on screen, so that a file of a hundred thousand phrases opens in
// the time of its list, not of a hundred thousand rows of cells. Its cells are also
// reached as table items (item, horizontalHeaderItem), which read and write the model.
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <QTableWidgetItem>

#include "Language.h"

namespace corvanta {

// Columns: 0 row number, 1 group, 2 name, 3 source text, 4 translation (the only one
// edited). Without phrases it holds one row with only "1".
class TPhraseModel : public QAbstractTableModel {
public:
  static constexpr int kColumns = 5;
  static constexpr int kItemRole = Qt::UserRole + 1;

  using QAbstractTableModel::QAbstractTableModel;

  void SetRows(std::vector<TXLangItem*> Rows);
  int Shown() const { return static_cast<int>(FRows.size()); }
  // The row's item (nullptr for none).
  TXLangItem* Item(int Row) const;
  // Translations changed outside the grid: the rows on screen read them again.
  void TextsChanged();
  // The highest row whose texts were read since SetRows (-1: none): a view reads only
  // the rows it shows.
  int HighestRowRead() const { return FHighestRead; }
  // An edit of a translation cell: its row and the new text.
  std::function<void(int Row, const QString& Text)> OnEdit;

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  bool setHeaderData(int Section, Qt::Orientation Orientation, const QVariant& Value,
                     int Role = Qt::EditRole) override;

private:
  std::vector<TXLangItem*> FRows;
  mutable int FHighestRead = -1;
  QStringList FHeaders = QStringList(kColumns);
};

class TPhraseGrid : public QTableView {
public:
  explicit TPhraseGrid(QWidget* Parent = nullptr);
  ~TPhraseGrid() override;

  TPhraseModel& Model() { return FModel; }
  int rowCount() const { return FModel.rowCount(); }
  int columnCount() const { return FModel.columnCount(); }
  // The cell as a table item that reads and writes the model; nullptr outside the grid.
  QTableWidgetItem* item(int Row, int Column) const;
  QTableWidgetItem* horizontalHeaderItem(int Column) const;
  void setCurrentCell(int Row, int Column);
  int currentRow() const { return currentIndex().row(); }
  int currentColumn() const { return currentIndex().column(); }
  void editItem(QTableWidgetItem* Item);

private:
  class TCell;
  TPhraseModel FModel;
  mutable std::map<std::pair<int, int>, std::unique_ptr<TCell>> FCells;  // row -1: the header
};

}  // namespace corvanta
