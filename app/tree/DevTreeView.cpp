#include "DevTreeView.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>

#include "GuiConvert.h"
#include "KeyboardMenu.h"
#include "MenuMnemonics.h"
#include "ReadableColour.h"
#include "TreeActActions.h"

namespace corvanta {

namespace {
constexpr int kImageCount = 14;
constexpr int kImageRole = Qt::UserRole + 1;

// The tree's picture list: a folder, a device box and a job dot in the state's colour.
QIcon DrawImage(int index) {
  QPixmap pix(16, 16);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  static const QColor kColours[kImageCount] = {
      Qt::gray,      QColor(230, 190, 60), QColor(170, 170, 170), QColor(70, 110, 200), QColor(160, 170, 190),
      QColor(40, 170, 60), QColor(70, 110, 200), QColor(170, 170, 170), QColor(230, 140, 30),
      QColor(120, 120, 120), QColor(190, 190, 190), QColor(40, 170, 60), QColor(230, 200, 40), QColor(220, 60, 50)};
  p.setPen(QColor(60, 60, 60));
  p.setBrush(kColours[index]);
  if (index == imgFolder || index == imgHiddenFolder) {
    p.drawRect(1, 5, 14, 9);
    p.drawRect(1, 3, 6, 2);
  } else if (index >= imgDevice && index <= imgConnectedDevice) {
    p.drawRoundedRect(2, 2, 12, 12, 2, 2);
  } else {
    p.drawEllipse(3, 3, 10, 10);
  }
  return QIcon(pix);
}
}  // namespace

TDevTreeView::TDevTreeView(TTreeNodes& Tree, QWidget* Parent) : QTreeWidget(Parent), FTree(Tree) {
  setObjectName("DevTree");
  setHeaderHidden(true);
  setColumnCount(1);
  setUniformRowHeights(true);
  for (TTreeNode* n : FTree.AllNodes()) NodeAdded(*n);
  FTree.Observer = this;
  auto follow = [this](QTreeWidgetItem* item, bool expanded) {
    if (FFollowing) return;
    if (TTreeNode* node = NodeOf(item)) node->SetExpanded(expanded);
  };
  connect(this, &QTreeWidget::itemExpanded, this, [follow](QTreeWidgetItem* i) { follow(i, true); });
  connect(this, &QTreeWidget::itemCollapsed, this, [follow](QTreeWidgetItem* i) { follow(i, false); });
  // Rows coming into view show their state at once, not at the next periodic pass.
  connect(this, &QTreeWidget::itemExpanded, this, [this] { RefreshVisibleImages(); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { RefreshVisibleImages(); });
  // Only the tree's own nodes are dragged, and the main window decides every drop.
  setDragEnabled(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DragDrop);
}

TDevTreeView::~TDevTreeView() {
  if (FTree.Observer == this) FTree.Observer = nullptr;
}

QIcon TDevTreeView::TreeImage(int Index) {
  static const std::vector<QIcon> images = [] {
    std::vector<QIcon> v;
    for (int i = 0; i < kImageCount; ++i) v.push_back(DrawImage(i));
    return v;
  }();
  return images.at(static_cast<size_t>(Index >= 0 && Index < kImageCount ? Index : 0));
}

QTreeWidgetItem* TDevTreeView::ItemOf(const TTreeNode* Node) const {
  auto it = FItems.find(Node);
  return it == FItems.end() ? nullptr : it->second;
}

namespace {
// An item that keeps its node and the picture number it shows, so the periodic refresh
// compares without reading the item's data back. Every item of the view is one.
class TDevTreeItem : public QTreeWidgetItem {
public:
  explicit TDevTreeItem(TTreeNode& Node) : Node(&Node) {}
  TTreeNode* const Node;
  int Image = -1;
  bool Grey = false;  // drawn in grey (an item starts in the list's own colour)
};
}  // namespace

TTreeNode* TDevTreeView::NodeOf(const QTreeWidgetItem* Item) const {
  return Item ? static_cast<const TDevTreeItem*>(Item)->Node : nullptr;
}

TTreeNode* TDevTreeView::Selected() const { return NodeOf(currentItem()); }

QTreeWidgetItem* TDevTreeView::MakeItem(TTreeNode& Node) {
  auto* item = new TDevTreeItem(Node);
  item->setText(0, ToQ(Node.Text()));
  FItems[&Node] = item;
  return item;
}

void TDevTreeView::ApplyExpanded(TTreeNode& Node) {
  FFollowing = true;
  if (QTreeWidgetItem* item = ItemOf(&Node)) item->setExpanded(Node.Expanded());
  FFollowing = false;
  for (size_t i = 0; i < Node.Count(); ++i) ApplyExpanded(*Node.Item(i));
}

void TDevTreeView::NodeAdded(TTreeNode& Node) {
  QTreeWidgetItem* item = MakeItem(Node);
  if (TTreeNode* parent = Node.Parent()) {
    QTreeWidgetItem* p = ItemOf(parent);
    p->insertChild(static_cast<int>(Node.Index()), item);
    // The parent's state may have been set before it had children to show.
    FFollowing = true;
    p->setExpanded(parent->Expanded());
    FFollowing = false;
  } else {
    insertTopLevelItem(static_cast<int>(Node.Index()), item);
  }
}

void TDevTreeView::NodeDeleting(TTreeNode& Node) {
  QTreeWidgetItem* item = ItemOf(&Node);
  FItems.erase(&Node);
  delete item;
}

void TDevTreeView::NodeMoved(TTreeNode& Node) {
  QTreeWidgetItem* item = ItemOf(&Node);
  if (!item) return;
  const bool wasCurrent = currentItem() == item;
  // The item leaves its old place (same or another parent) and goes to the new one.
  if (QTreeWidgetItem* p = item->parent()) p->takeChild(p->indexOfChild(item));
  else takeTopLevelItem(indexOfTopLevelItem(item));
  if (QTreeWidgetItem* p = ItemOf(Node.Parent())) p->insertChild(static_cast<int>(Node.Index()), item);
  else insertTopLevelItem(static_cast<int>(Node.Index()), item);
  ApplyExpanded(Node);
  if (Node.Parent()) ApplyExpanded(*Node.Parent());
  if (wasCurrent) setCurrentItem(item);
}

void TDevTreeView::NodeChanged(TTreeNode& Node) {
  QTreeWidgetItem* item = ItemOf(&Node);
  if (!item) return;
  item->setText(0, ToQ(Node.Text()));
  FFollowing = true;
  item->setExpanded(Node.Expanded());
  FFollowing = false;
}

bool TDevTreeView::RefreshImage(QTreeWidgetItem* Item) {
  // The shown number is kept beside the item, so an unchanged picture costs one
  // question to its node.
  const TTreeNode* node = NodeOf(Item);
  const int index = node && node->Data ? node->Data->GetImgIndex() : imgBase;
  auto* shown = static_cast<TDevTreeItem*>(Item);
  if (shown->Image == index) return false;
  shown->Image = index;
  // Set only when it changes: a start sets the pictures of thousands of items.
  if (const bool grey = node && node->Data && node->Data->Greyed(); grey != shown->Grey) {
    shown->Grey = grey;
    // Grey that still reads on the tree's background (a dark one too).
    Item->setForeground(0, grey ? QBrush(ReadableOn(Qt::gray, palette().color(QPalette::Base))) : QBrush());
  }
  Item->setData(0, kImageRole, index);
  Item->setIcon(0, TreeImage(index));
  return true;
}

bool TDevTreeView::RefreshImages() {
  bool changed = false;
  for (auto& [node, item] : FItems) changed = RefreshImage(item) || changed;
  return changed;
}

bool TDevTreeView::RefreshVisibleImages() {
  if (!isVisible()) return false;
  // Only the rows on screen: the others are refreshed when they come into view.
  bool changed = false;
  QTreeWidgetItem* item = itemAt(QPoint(1, 1));
  if (!item) return false;
  // Rows are of one height: the count on screen follows from the first.
  const int rows = viewport()->height() / std::max(1, visualItemRect(item).height()) + 1;
  for (int i = 0; item && i < rows; ++i, item = itemBelow(item)) changed = RefreshImage(item) || changed;
  return changed;
}

void TDevTreeView::showEvent(QShowEvent* Event) {
  QTreeWidget::showEvent(Event);
  RefreshImages();
}

void TDevTreeView::FillNodeMenu(TTreeNode& Node, QMenu& Menu) {
  if (Node.Data) FillNodeMenu(*Node.Data, Menu);
}

void TDevTreeView::FillNodeMenu(TBaseNode& Node, QMenu& Menu) {
  for (const TNodeMenuItem& m : Node.BuildMenu()) {
    QAction* a = Menu.addAction(ToQ(m.Caption));
    a->setEnabled(m.Enabled);
    a->setCheckable(m.Checked);
    a->setChecked(m.Checked);
    TBaseAction* action = m.Action;
    TBaseNode* node = m.Node;
    QObject::connect(a, &QAction::triggered, &Menu, [action, node] { action->Execute(node); });
  }
}

void TDevTreeView::contextMenuEvent(QContextMenuEvent* Event) {
  const bool mouse = Event->reason() == QContextMenuEvent::Mouse;
  QTreeWidgetItem* item = mouse ? itemAt(Event->pos()) : currentItem();
  TTreeNode* node = NodeOf(item);
  if (!node || !node->Data) return;
  setCurrentItem(item);
  QMenu menu(this);
  FillNodeMenu(*node, menu);
  AssignMnemonics(menu);  // the keyboard's menu key opens it: its items take Alt keys too
  if (menu.isEmpty()) return;
  // From the keyboard the menu opens at the row it is for, wherever the pointer is, with
  // its first item current: the first Enter acts.
  if (mouse) menu.exec(Event->globalPos());
  else ExecFromKeyboard(menu, viewport()->mapToGlobal(visualItemRect(item).bottomLeft() + QPoint(20, 0)));
}

QString TDevTreeView::DragMimeType() { return QStringLiteral("application/x-corvanta-tree-node"); }

QMimeData* TDevTreeView::NodeDragData() const {
  auto* data = new QMimeData;
  data->setData(DragMimeType(), QByteArray::number(reinterpret_cast<qulonglong>(this)));
  return data;
}

bool TDevTreeView::OwnDrag(const QDropEvent* Event) const {
  const QMimeData* data = Event->mimeData();
  return data && data->data(DragMimeType()) == QByteArray::number(reinterpret_cast<qulonglong>(this));
}

TTreeNode* TDevTreeView::DropTarget(const QPoint& Pos, TDropHit& Hit) const {
  QTreeWidgetItem* item = itemAt(Pos);
  if (!item) {
    Hit = TDropHit::Nowhere;
    return nullptr;
  }
  // The row spans the whole width; "right of the item" is right of its picture and text.
  QRect row = visualItemRect(item);
  const int icon = iconSize().isValid() ? iconSize().width() : style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  const int textRight = row.left() + icon + 6 + fontMetrics().horizontalAdvance(item->text(0));
  Hit = Pos.x() > textRight ? TDropHit::OnRight : TDropHit::OnItem;
  return NodeOf(item);
}

void TDevTreeView::startDrag(Qt::DropActions) {
  if (!Selected()) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(NodeDragData());
  drag->exec(Qt::MoveAction);
}

bool TDevTreeView::AcceptsAt(const QDropEvent* Event) const {
  if (!OwnDrag(Event) || !CanDrop) return false;
  TDropHit hit;
  TTreeNode* target = DropTarget(Event->position().toPoint(), hit);
  return CanDrop(target, hit);
}

void TDevTreeView::dragEnterEvent(QDragEnterEvent* Event) {
  if (OwnDrag(Event)) Event->acceptProposedAction();
  else Event->ignore();
}

void TDevTreeView::dragMoveEvent(QDragMoveEvent* Event) {
  if (AcceptsAt(Event)) Event->acceptProposedAction();
  else Event->ignore();
}

void TDevTreeView::dropEvent(QDropEvent* Event) {
  if (!AcceptsAt(Event)) {
    Event->ignore();
    return;
  }
  TDropHit hit;
  TTreeNode* target = DropTarget(Event->position().toPoint(), hit);
  // The drop moves the node itself: the view only follows the model.
  Event->setDropAction(Qt::IgnoreAction);
  Event->accept();
  if (OnDrop) OnDrop(target, hit);
}

void TDevTreeView::keyPressEvent(QKeyEvent* Event) {
  // Shift+F10 is the keyboard's other way to the context menu, beside the menu key.
  if (IsContextMenuKey(*Event)) {
    SendKeyboardContextMenu(*this);
    return;
  }
  TTreeNode* node = Selected();
  if (node && node->Data && (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter ||
                             Event->key() == Qt::Key_Space)) {
    char key = Event->key() == Qt::Key_Space ? ' ' : '\r';
    node->Data->KeyPress(key);
    if (key == 0) return;
  }
  QTreeWidget::keyPressEvent(Event);
}

}  // namespace corvanta
