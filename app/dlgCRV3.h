#pragma once
// The program's OK/Cancel dialog: a body for the controls and a row with OkButton
// (result mrOk) and CancelButton (result mrCancel). Shown through DialogService().
#include <QDialog>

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

}  // namespace corvanta
