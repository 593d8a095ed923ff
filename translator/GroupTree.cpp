/*
 * Answers Qt's tree queries with indexes that hold only a row and, in the internal id, a level.
 * SetCfg collects the group pointers inside a model reset, and the other methods map rows to that
 * list, so a change in the file's set of groups shows only after another SetCfg.
 */
#include "GroupTree.h"

#include "GuiConvert.h"

namespace corvanta {

namespace {
// The internal id of a row: the root's children carry 1, the root 0.
constexpr quintptr kRootId = 0;
constexpr quintptr kGroupId = 1;
}  // namespace

void TGroupModel::SetCfg(const TXLangCfg* Cfg) {
  beginResetModel();
  FCfg = Cfg;
  FGroups.clear();
  if (Cfg) {
    FGroups.reserve(Cfg->ChildCount());
    // Children that are not groups are skipped, so a row can be smaller than the child's index in
    // the file.
    for (size_t i = 0; i < Cfg->ChildCount(); ++i)
      if (TXLangGroup* g = Cfg->GetItem(i)) FGroups.push_back(g);
  }
  endResetModel();
}

QModelIndex TGroupModel::Root() const { return index(0, 0); }

QModelIndex TGroupModel::GroupAt(int Row) const { return index(Row, 0, Root()); }

TXLangGroup* TGroupModel::Group(const QModelIndex& Index) const {
  if (!Index.isValid() || Index.model() != this || Index.internalId() != kGroupId) return nullptr;
  return FGroups[static_cast<size_t>(Index.row())];
}

QModelIndex TGroupModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Column != 0 || Row < 0 || Row >= rowCount(Parent)) return {};
  // A valid parent here can only be the root, since rowCount gives 0 for a group and the range
  // check has already refused it.
  return createIndex(Row, 0, Parent.isValid() ? kGroupId : kRootId);
}

QModelIndex TGroupModel::parent(const QModelIndex& Child) const {
  return Child.isValid() && Child.internalId() == kGroupId ? createIndex(0, 0, kRootId) : QModelIndex();
}

int TGroupModel::rowCount(const QModelIndex& Parent) const {
  if (!FCfg) return 0;
  if (!Parent.isValid()) return 1;
  return Parent.internalId() == kRootId && Parent.column() == 0 ? GroupCount() : 0;
}

int TGroupModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TGroupModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || !FCfg || Role != Qt::DisplayRole) return {};
  if (const TXLangGroup* g = Group(Index)) return ToQ(g->XName());
  return ToQ(FCfg->XName());
}

TGroupTree::TGroupTree(QWidget* Parent) : QTreeView(Parent) {
  setModel(&FModel);
}

}  // namespace corvanta
