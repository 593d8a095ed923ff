#pragma once
// The main window's device tree control: it shows a TTreeNodes and follows its
// changes; what the user does (expanding, keys) goes back to the items and their node
// objects.
#include <unordered_map>

#include <QTreeWidget>

class QMenu;

#include "DevTreeModel.h"

namespace corvanta {

class TDevTreeView : public QTreeWidget, public TTreeObserver {
public:
  TDevTreeView(TTreeNodes& Tree, QWidget* Parent = nullptr);
  ~TDevTreeView() override;

  QTreeWidgetItem* ItemOf(const TTreeNode* Node) const;
  TTreeNode* NodeOf(const QTreeWidgetItem* Item) const;
  TTreeNode* Selected() const;
  // Each item's picture from its node object; true when one changed.
  bool RefreshImages();
  // The picture of a tree image number.
  static QIcon TreeImage(int Index);

  void NodeAdded(TTreeNode& Node) override;
  void NodeDeleting(TTreeNode& Node) override;
  void NodeMoved(TTreeNode& Node) override;
  void NodeChanged(TTreeNode& Node) override;

  // The node's actions as entries of Menu; a click runs the action on the node.
  static void FillNodeMenu(TTreeNode& Node, QMenu& Menu);

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  // The context menu (mouse or the menu key) of the item under it.
  void contextMenuEvent(QContextMenuEvent* Event) override;

private:
  QTreeWidgetItem* MakeItem(TTreeNode& Node);
  void ApplyExpanded(TTreeNode& Node);
  TTreeNodes& FTree;
  std::unordered_map<const TTreeNode*, QTreeWidgetItem*> FItems;
  std::unordered_map<const QTreeWidgetItem*, TTreeNode*> FNodes;
  bool FFollowing = false;  // the view changes an item itself: no echo to the model
};

}  // namespace corvanta
