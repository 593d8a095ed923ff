#pragma once
// The device search's one window: the devices that answered, each once, with what the
// program makes of each. "Dodaj" adds the chosen new device, "Połącz" connects the
// chosen known one. Not modal: answers keep coming while it is up, and the end of the
// search says in it what was found, or that nothing answered.
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "DiscoveryReplies.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace corvanta {

class TDiscoveryForm : public QDialog {
public:
  explicit TDiscoveryForm(QWidget* Parent);

  // A new search: no rows, waiting for answers.
  void Start();
  // The next row: a device that answered and what it is.
  void AddDevice(const TFoundDevice& Device, const TFoundVerdict& Verdict);
  // What row Row is now (after it was acted on).
  void SetVerdict(int Row, const TFoundVerdict& Verdict);
  // The search ended: Summary says what it found.
  void Finish(const std::string& Summary);
  void Retranslate();

  QTreeWidget* List;
  QLabel* Status;
  QPushButton* AddBtn;
  QPushButton* ConnectBtn;
  QPushButton* CloseBtn;
  // The user asks for what row Row offers (adding or connecting its device).
  std::function<void(int Row)> OnAct;

private:
  void UpdateButtons();
  void Act();
  std::vector<TFoundKind> FKinds;
  bool FWaiting = false;
};

}  // namespace corvanta
