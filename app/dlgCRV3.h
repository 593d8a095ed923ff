#pragma once
// The program's OK/Cancel dialog: a body for the controls and a row with OkButton
// (result mrOk) and CancelButton (result mrCancel). Shown through DialogService().
#include <utility>

#include <QDialog>

class QBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace corvanta {

class TdlgCRV3Form : public QDialog {
public:
  explicit TdlgCRV3Form(QWidget* Parent = nullptr);

  QPushButton* OkButton;
  QPushButton* CancelButton;

protected:
  // Where a dialog puts its controls.
  QVBoxLayout* Body() const { return FBody; }

private:
  QVBoxLayout* FBody;
};

// Appends a row with an OK (default, result mrOk) and a Cancel button (mrCancel) at its
// right to Layout; the buttons get the object names given.
std::pair<QPushButton*, QPushButton*> AddOkCancelRow(QDialog& Dialog, QBoxLayout& Layout, const char* OkName,
                                                     const char* CancelName);

}  // namespace corvanta
