#pragma once
// A main window for tests of child windows: an MDI area under a cool bar with a
// chosen number of bands, and a message output that keeps the lines.
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMdiSubWindow>

#include "SmartMDIChildForm.h"

class QMdiArea;

namespace corvanta {

class TTestMainForm : public QMainWindow, public IMdiMainForm {
public:
  explicit TTestMainForm(int BandCount = 2);

  QMdiArea* MdiArea() override { return FArea; }
  TCoolBar* CoolBar() override { return FCoolBar; }
  void MsgOut(const std::string& Text) override { Lines.push_back(Text); }

  std::vector<std::string> Lines;

private:
  QMdiArea* FArea;
  TCoolBar* FCoolBar;
};

// While it lives: the caption and client size of every MDI frame at the moment it is
// first shown, in the order they were shown.
class TFirstShowProbe : public QObject {
public:
  struct TShown {
    QString Title;
    QSize Client;
  };
  TFirstShowProbe() { qApp->installEventFilter(this); }
  ~TFirstShowProbe() override { qApp->removeEventFilter(this); }
  std::vector<TShown> Shown;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    auto* sub = Event->type() == QEvent::Show ? qobject_cast<QMdiSubWindow*>(Watched) : nullptr;
    if (sub && !sub->property("corvantaShownOnce").toBool()) {
      sub->setProperty("corvantaShownOnce", true);
      Shown.push_back({sub->windowTitle(), sub->widget() ? sub->widget()->size() : QSize()});
    }
    return false;
  }
};

}  // namespace corvanta
