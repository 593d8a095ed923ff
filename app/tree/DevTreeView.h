#pragma once
// The main window's device tree control: it shows a TTreeNodes and follows its
// changes; what the user does (expanding, keys) goes back to the items and their node
// objects.
#include <functional>
#include <unordered_map>

#include <QTreeWidget>

class QMenu;
class QMimeData;

#include "DevTreeModel.h"

namespace corvanta {

// Where a drag over the tree points: at no item, right of an item's text, on an item.
enum class TDropHit { Nowhere, OnRight, OnItem };

class TDevTreeView : public QTreeWidget, public TTreeObserver {
public:
  // A drag of the selected node may end on Target (nullptr for none) at Hit.
  using TDropCheck = std::function<bool(TTreeNode* Target, TDropHit Hit)>;
  TDevTreeView(TTreeNodes& Tree, QWidget* Parent = nullptr);
  ~TDevTreeView() override;

  QTreeWidgetItem* ItemOf(const TTreeNode* Node) const;
  TTreeNode* NodeOf(const QTreeWidgetItem* Item) const;
  TTreeNode* Selected() const;
  // Each item's picture from its node object; true when one changed.
  bool RefreshImages();
  // The same for the rows on screen (the periodic state pass); nothing while hidden.
  bool RefreshVisibleImages();
  // The picture of a tree image number.
  static QIcon TreeImage(int Index);

  void NodeAdded(TTreeNode& Node) override;
  void NodeDeleting(TTreeNode& Node) override;
  void NodeMoved(TTreeNode& Node) override;
  void NodeChanged(TTreeNode& Node) override;

  // The node's actions as entries of Menu; a click runs the action on the node.
  static void FillNodeMenu(TTreeNode& Node, QMenu& Menu);
  static void FillNodeMenu(TBaseNode& Node, QMenu& Menu);

  // The hit test of a drag at Pos (viewport coordinates): the item and where on it.
  TTreeNode* DropTarget(const QPoint& Pos, TDropHit& Hit) const;
  // The mime type that marks a drag of this tree's own selected node.
  static QString DragMimeType();
  QMimeData* NodeDragData() const;

  // Whether a drag of the selected node may drop there, and the drop itself; drags
  // from elsewhere are never accepted.
  TDropCheck CanDrop;
  std::function<void(TTreeNode* Target, TDropHit Hit)> OnDrop;

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  // The context menu (mouse or the menu key) of the item under it.
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void startDrag(Qt::DropActions Actions) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

private:
  QTreeWidgetItem* MakeItem(TTreeNode& Node);
  bool RefreshImage(QTreeWidgetItem* Item);
  bool OwnDrag(const QDropEvent* Event) const;
  bool AcceptsAt(const QDropEvent* Event) const;
  void ApplyExpanded(TTreeNode& Node);
  TTreeNodes& FTree;
  std::unordered_map<const TTreeNode*, QTreeWidgetItem*> FItems;
  bool FFollowing = false;  // the view changes an item itself: no echo to the model
};

}  // namespace corvanta
