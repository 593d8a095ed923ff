/*
 * Lets one row of a tree list be dropped on another, and lays out a small floating form for one
 * channel's values. The list holds no rule of its own: while a drag moves it asks CanDrop about
 * the dragged row and the row under the pointer, and on release it asks again before handing both
 * to Drop. The dragged row is remembered from startDrag until the drag ends. The form creates its
 * fields and labels without texts, and keeps two colour numbers beside the buttons that show them.
 */
#include "ComtradeEditPanel.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include "GuiConvert.h"

namespace corvanta {

TVarListView::TVarListView(QWidget* parent) : QTreeWidget(parent) {
  setDragEnabled(true);
  setAcceptDrops(true);
  // An item view receives its drag events through the viewport, so the viewport has to accept
  // drops as well.
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDropIndicatorShown(true);
}

void TVarListView::startDrag(Qt::DropActions actions) {
  FDragged = currentItem();
  // The base call returns when the drag is over, so FDragged still names the dragged row while the
  // drop handlers run, even if the current item changes meanwhile.
  QTreeWidget::startDrag(actions);
  FDragged = nullptr;
}

// The shared test for moving and dropping. Empty space gives no target, a row over itself is
// refused, and an unset CanDrop refuses the pair.
bool TVarListView::Accepts(QDropEvent* e) {
  if (!e->mimeData() || !e->mimeData()->hasFormat("application/x-qabstractitemmodeldatalist")) return false;
  QTreeWidgetItem* dragged = FDragged ? FDragged : currentItem();
  QTreeWidgetItem* target = itemAt(e->position().toPoint());
  return dragged && target && dragged != target && CanDrop && CanDrop(dragged, target);
}

void TVarListView::dragEnterEvent(QDragEnterEvent* e) {
  // Rows of an item list only (this one's own); whether a row takes one is decided
  // row by row.
  const bool rows = e->mimeData() && e->mimeData()->hasFormat("application/x-qabstractitemmodeldatalist");
  if (rows && (e->source() == this || e->source() == nullptr)) {
    e->setDropAction(Qt::MoveAction);
    e->accept();
  } else {
    e->ignore();
  }
}

void TVarListView::dragMoveEvent(QDragMoveEvent* e) {
  if (Accepts(e)) {
    e->setDropAction(Qt::MoveAction);
    e->accept();
  } else {
    e->ignore();
  }
}

void TVarListView::dropEvent(QDropEvent* e) {
  QTreeWidgetItem* dragged = FDragged ? FDragged : currentItem();
  QTreeWidgetItem* target = itemAt(e->position().toPoint());
  // Accepts runs first: it proves both pointers non-null and asks CanDrop once more, so Drop
  // receives a pair allowed at this moment.
  const bool ok = Accepts(e) && Drop && Drop(dragged, target);
  // The list is refilled by Drop; nothing is left for the view to move or remove.
  e->setDropAction(Qt::IgnoreAction);
  if (ok) {
    e->accept();
  } else {
    e->ignore();
  }
}

TChannelPanel::TChannelPanel(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("EditSygPanel");
  auto* grid = new QGridLayout(this);
  NrLabel = new QLabel(this);
  NameLabel = new QLabel(this);
  OpisLabel = new QLabel(this);
  ColorLabel = new QLabel(this);
  UnitLabel = new QLabel(this);
  PrimLabel = new QLabel(this);
  SecLabel = new QLabel(this);
  NameEdit = new QLineEdit(this);
  NameEdit->setMaxLength(64);
  OpisEdit = new QLineEdit(this);
  OpisEdit->setMaxLength(64);
  UnitEdit = new QLineEdit(this);
  UnitEdit->setMaxLength(32);
  PrimEdit = new QLineEdit(this);
  SecEdit = new QLineEdit(this);
  PenShape = new QPushButton(this);
  BackShape = new QPushButton(this);
  for (QPushButton* b : {PenShape, BackShape}) {
    b->setFixedSize(40, 20);
    b->setFlat(true);
    b->setAutoFillBackground(true);
  }
  OkBtn = new QPushButton(this);
  OkBtn->setDefault(true);
  OkBtn->setAutoDefault(true);
  CloseBtn = new QPushButton(this);
  auto* colors = new QHBoxLayout;
  colors->addWidget(PenShape);
  colors->addWidget(BackShape);
  colors->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  buttons->addWidget(CloseBtn);
  grid->addWidget(NrLabel, 0, 0, 1, 2);
  grid->addWidget(NameLabel, 1, 0);
  grid->addWidget(NameEdit, 1, 1);
  grid->addWidget(OpisLabel, 2, 0);
  grid->addWidget(OpisEdit, 2, 1);
  grid->addWidget(ColorLabel, 3, 0);
  grid->addLayout(colors, 3, 1);
  grid->addWidget(UnitLabel, 4, 0);
  grid->addWidget(UnitEdit, 4, 1);
  grid->addWidget(PrimLabel, 5, 0);
  grid->addWidget(PrimEdit, 5, 1);
  grid->addWidget(SecLabel, 6, 0);
  grid->addWidget(SecEdit, 6, 1);
  grid->addLayout(buttons, 7, 0, 1, 2);
  setTabOrder(NameEdit, OpisEdit);
  setTabOrder(OpisEdit, PenShape);
  setTabOrder(PenShape, BackShape);
  setTabOrder(BackShape, UnitEdit);
  setTabOrder(UnitEdit, PrimEdit);
  setTabOrder(PrimEdit, SecEdit);
  setTabOrder(SecEdit, OkBtn);
  setTabOrder(OkBtn, CloseBtn);
}

// Stores the number and repaints the matching button together. Writing PenColor or BackColor
// directly would leave the button showing the old colour.
void TChannelPanel::SetShapeColor(bool pen, int32_t color) {
  (pen ? PenColor : BackColor) = color;
  QPushButton* b = pen ? PenShape : BackShape;
  b->setStyleSheet(QString("background-color: %1; border: 1px solid black;").arg(ToQColor(color).name()));
}

}  // namespace corvanta
