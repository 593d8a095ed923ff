#pragma once
// Two pieces of the recording editor: the channel list that takes rows dropped on
// rows, and the floating channel panel.

#include <QTreeWidget>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvanta {

// The channel list: a row dragged onto another row is offered to CanDrop and, when
// dropped, to Drop; the list never moves items itself.
class TVarListView : public QTreeWidget {
public:
  explicit TVarListView(QWidget* parent = nullptr);
  std::function<bool(QTreeWidgetItem* dragged, QTreeWidgetItem* target)> CanDrop;
  std::function<bool(QTreeWidgetItem* dragged, QTreeWidgetItem* target)> Drop;

protected:
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  bool Accepts(QDropEvent* e);
  QTreeWidgetItem* FDragged = nullptr;
};

// The panel that shows and writes back one channel; a small tool window.
class TChannelPanel : public QWidget {
public:
  explicit TChannelPanel(QWidget* parent);
  void SetShapeColor(bool pen, int32_t color);
  int32_t PenColor = 0;
  int32_t BackColor = 0;
  bool Floated = false;

  QLabel* NrLabel;
  QLineEdit* NameEdit;
  QLineEdit* OpisEdit;
  QPushButton* PenShape;
  QPushButton* BackShape;
  QLineEdit* UnitEdit;
  QLineEdit* PrimEdit;
  QLineEdit* SecEdit;
  QPushButton* OkBtn;
  QPushButton* CloseBtn;
  QLabel* NameLabel;
  QLabel* OpisLabel;
  QLabel* ColorLabel;
  QLabel* UnitLabel;
  QLabel* PrimLabel;
  QLabel* SecLabel;
};

}  // namespace corvanta
