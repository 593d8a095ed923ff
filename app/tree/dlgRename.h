#pragma once
// The rename dialog of folder and device nodes: OK only for a name of letters, digits,
// "-" and "_".
//
//   std::string newName;
//   if (ExecuteRename(node.GetName(), newName)) node.Rename(newName);
#include <string>

#include "dlgCRV3.h"

class QLabel;
class QLineEdit;

namespace corvanta {

class TdlgRenameForm : public TdlgCRV3Form {
public:
  explicit TdlgRenameForm(QWidget* Parent = nullptr);
  void SetOldName(const std::string& Text);
  std::string GetNewName() const;

  QLabel* NameLabel;
  QLineEdit* NameEdit;
  QLabel* NameHint;  // why the name is refused

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void UpdateOk();
};

// Shows the dialog preset with OldName; true on OK, NewName then holds the new name.
bool ExecuteRename(const std::string& OldName, std::string& NewName, QWidget* Parent = nullptr);

// Start-up of the unit: the language group "dlgRenameUnit".
void InitDlgRename();

}  // namespace corvanta
