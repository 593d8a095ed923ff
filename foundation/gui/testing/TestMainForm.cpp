/*
 * Builds the window: a fixed tool bar on top carrying the cool bar, with the MDI area as central
 * widget.
 */
#include "TestMainForm.h"

#include <QMdiArea>
#include <QToolBar>

#include "CoolBar.h"

namespace corvanta {

TTestMainForm::TTestMainForm(int BandCount) : FArea(new QMdiArea(this)), FCoolBar(new TCoolBar) {
  auto* bar = new QToolBar("CoolBar", this);
  bar->setMovable(false);
  bar->addWidget(FCoolBar);
  addToolBar(Qt::TopToolBarArea, bar);
  // Band 1 holds the window's own buttons, as the program's does.
  auto* own = new QToolBar("ToolBar2");
  own->addAction("Tree");
  own->addAction("Pane");
  for (int i = 0; i < BandCount; ++i) FCoolBar->AddBand(i == 0 ? own : nullptr);
  // With no band, the loop handed own to nobody, and it has no parent to delete it.
  if (BandCount < 1) delete own;
  setCentralWidget(FArea);
  resize(640, 480);
}

}  // namespace corvanta
