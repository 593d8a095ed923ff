#pragma once
// The program's OK/Cancel dialog: a body for the controls and a row with OkButton
// (result mrOk) and CancelButton (result mrCancel). Shown through DialogService().
#include <string>
#include <string_view>
#include <utility>

#include <QDialog>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;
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

// The texts of the OK and Cancel buttons in the active language (group "dlgCRV3Unit").
std::string OkButtonText();
std::string CancelButtonText();
// Start-up of the unit: the group "dlgCRV3Unit".
void InitDlgCRV3();

// Appends a row with an OK (default, result mrOk) and a Cancel button (mrCancel) at its
// right to Layout; the buttons get the object names given.
std::pair<QPushButton*, QPushButton*> AddOkCancelRow(QDialog& Dialog, QBoxLayout& Layout, const char* OkName,
                                                     const char* CancelName);

// Why a name of a tree node is refused: empty for a valid name (IsIdentStr) and for an
// empty one (OK greyed out says enough), else the characters a name may hold.
std::string NameRefusal(std::string_view Name);

// The name field of a dialog that asks for a node's name: it takes the focus when the
// dialog opens (before the buttons in the tab order, so no typed key reaches a button),
// and Hint, a label under it, says why the name typed is refused. Hint is made and
// added to Layout after the field.
QLabel* AddNameHint(QDialog& Dialog, QLineEdit& Edit, QBoxLayout& Layout, QPushButton* First = nullptr);
// Hint's text for the field's current name; a keystroke the field discarded shows the
// rule too.
void UpdateNameHint(QLabel& Hint, const QLineEdit& Edit, bool KeyRefused = false);

// The texts of the refusal, in the group of the main window's tree commands.
// Widens Hint to hold LongestText on at most two lines and grows its dialog to show it.
void FitDialogToHint(QLabel& Hint, const QString& LongestText);
void InitNameHintTexts();

}  // namespace corvanta
