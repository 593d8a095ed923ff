#pragma once
// The status window of a device: its information tree (GETDEVINFO) printed as
// indented, coloured text in a fixed-width font, copied as rich or as plain text.
#include <cstdint>
#include <string>
#include <vector>

#include "TrvkParent.h"

class QAction;
class QTextEdit;

namespace corvanta {

class TXStatusItemList;

// One printed line with the colour (0xBBGGRR) and weight it is written in.
struct TStatusLine {
  std::string Text;
  int32_t Colour = 0;
  bool Bold = false;
};

// Appends the lines of List at Level (0: the root list): its heading, every nested
// list, then its own items with their names filled with dots to one width, and an
// empty line. The heading's ID is the list's DEV_ID, or DevId when the list names none.
void AddStatusList(int Level, const TXStatusItemList& List, std::vector<TStatusLine>& Lines,
                   const std::string& DevId = "");
// The lines of a "STATUS_LIST" text; throws Exception when it is not one.
std::vector<TStatusLine> StatusLines(const std::string& Xml, const std::string& DevId = "");

class TStatusForm : public TTrvkParentForm {
public:
  explicit TStatusForm(QWidget* Parent = nullptr);
  // The size a new window opens with, before its class has a remembered one.
  QSize sizeHint() const override { return {520, 420}; }

  void RefreshData() override;
  void GetCaption(std::string& Caption) override;
  std::string_view LayoutClassName() const override { return "TStatusForm"; }
  void AfterShow() override;
  void SetDevice(IDeviceInterf* ADevice) override;

  // Clears the box and prints the status tree of Xml; throws when Xml is no status
  // list (the box then stays empty).
  void ShowStatus(const std::string& Xml);
  void ReadRepeatActExecute();
  // Enabled while a device is bound and connected.
  void ReadRepeatActUpdate();
  // The whole text as rich text (with plain text beside it) or as plain text only.
  void CopyToClipboardActExecute();
  void CopyToClipboardAsTxtActExecute();

  QAction* CopyToClipboardAct;
  QAction* CopyToClipboardAsTxtAct;
  QAction* ReadRepeatAct;
  QTextEdit* RichEdit;

protected:
  void WndProc(TGuiMessage& Message) override;

private:
  // The device writes the status in the chosen language: after a switch it is read
  // again, at once or once the device is back.
  void RenewTextsOnLanguageSwitch();
  std::string FTextsLanguage;
};

// Start-up: the language group "StatusUnit" and the window kind of the device actions.
void InitStatusForm();

}  // namespace corvanta
