#pragma once
// A main window for tests of child windows: an MDI area under a cool bar with a
// chosen number of bands, and a message output that keeps the lines.
#include <string>
#include <vector>

#include <QMainWindow>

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

}  // namespace corvanta
