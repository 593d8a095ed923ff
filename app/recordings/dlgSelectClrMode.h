#pragma once
// Which recordings a recorder's clear command removes: test-mode files ("T"), normal
// files ("N") or all ("A"). Only OK with a chosen item yields a mode.
#include <string>

#include "dlgCRV3.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace corvanta {

class TdlgSelectClrModeForm : public TdlgCRV3Form {
public:
  explicit TdlgSelectClrModeForm(QWidget* Parent = nullptr);
  void SetCaption(const std::string& Text);
  // True with 'T', 'N' or 'A' for the chosen item; false when none is chosen.
  bool GetMode(char& Mode) const;
  void Retranslate();

  QLabel* TxtLabel;
  QGroupBox* FileTypeGroup;
  QRadioButton* Items[3];

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void ClearChoice();
  QButtonGroup* FButtons;
};

// Start-up of the unit: the language group "dlgSelectClrMode".
void InitDlgSelectClrMode();

}  // namespace corvanta
