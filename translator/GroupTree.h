#pragma once
// The group tree: a root row for the language file and one row per group under it,
// read from the file's model when the view shows them, so that a file of tens of
// thousands of groups opens without an item object for each.
#include <vector>

#include <QAbstractItemModel>
#include <QTreeView>

#include "Language.h"

namespace corvanta {

class TGroupModel : public QAbstractItemModel {
public:
  using QAbstractItemModel::QAbstractItemModel;

  // The file shown (nullptr: an empty tree); its groups must outlive it or the next call.
  void SetCfg(const TXLangCfg* Cfg);
  QModelIndex Root() const;
  QModelIndex GroupAt(int Row) const;
  int GroupCount() const { return static_cast<int>(FGroups.size()); }
  // The row's group; nullptr for the root and outside the tree.
  TXLangGroup* Group(const QModelIndex& Index) const;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;

private:
  const TXLangCfg* FCfg = nullptr;
  std::vector<TXLangGroup*> FGroups;
};

class TGroupTree : public QTreeView {
public:
  explicit TGroupTree(QWidget* Parent = nullptr);

  TGroupModel& Model() { return FModel; }
  const TGroupModel& Model() const { return FModel; }
  // The current row's group; nullptr for the root or no row.
  TXLangGroup* CurrentGroup() const { return FModel.Group(currentIndex()); }

private:
  TGroupModel FModel;
};

}  // namespace corvanta
