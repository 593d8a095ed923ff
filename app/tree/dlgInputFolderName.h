#pragma once
// Asks for the name of a new folder of the device tree: OK only for a name of
// letters, digits, "-" and "_".
#include <string>

#include "dlgCRV3.h"

class QLabel;
class QLineEdit;

namespace corvanta {

class TdlgInputFolderNameForm : public TdlgCRV3Form {
public:
  explicit TdlgInputFolderNameForm(QWidget* Parent = nullptr);
  std::string GetFolderName() const;
  void Retranslate();

  QLineEdit* FolderNameedit;
  QLabel* FolderNameLabel;
  QLabel* NameHint;  // why the name is refused

protected:
  void showEvent(QShowEvent* Event) override;
};

// Start-up of the unit: the language group "dlgInputFolderNameUnit".
void InitDlgInputFolderName();

}  // namespace corvanta
