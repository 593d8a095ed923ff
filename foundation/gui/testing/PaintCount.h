#pragma once
// Counts the paints a widget gets while the counter lives: a test of what is drawn again
// when nothing changed, and a benchmark of how often a window draws.
#include <QEvent>
#include <QObject>
#include <QWidget>

class TPaintCount : public QObject {
public:
  explicit TPaintCount(QWidget& Widget) : FWidget(&Widget) { Widget.installEventFilter(this); }
  ~TPaintCount() override { FWidget->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Count;
    return false;
  }
  int Count = 0;

private:
  QWidget* FWidget;
};
