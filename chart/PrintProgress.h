#pragma once
// The dialog that prints a chart's pages and lets the user abort between them.
#include <QDialog>

class QLabel;
class QPrinter;
class QProgressBar;
class QPushButton;
class QTimer;

namespace corvanta {

class TVkChart;

// Registers the group "TFrmProgress" with its Polish texts (once per dictionary).
void InitProgressTexts();

class TfrmProgress : public QDialog {
public:
  TfrmProgress(TVkChart& Chart, QPrinter& Printer, QWidget* Owner);

  QLabel* lbPageProgress = nullptr;
  QLabel* lbTotalProgress = nullptr;
  QProgressBar* PageProgressBar = nullptr;
  QProgressBar* RaportProgressBar = nullptr;
  QPushButton* btnAbort = nullptr;
  QTimer* Timer1 = nullptr;

  bool Printing() const { return FPrinting; }
  bool Aborted() const { return FAborted; }
  // A failure that ended the job (empty when none): reported after the dialog closed.
  const std::string& Failure() const { return FFailure; }

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;

private:
  void DoPrint();
  void btnAbortClick();
  TVkChart& FChart;
  QPrinter& FPrinter;
  bool FPrinting = false;
  bool FAborted = false;
  std::string FFailure;
};

}  // namespace corvanta
