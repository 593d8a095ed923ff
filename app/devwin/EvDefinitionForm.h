#pragma once
// The event definitions window: the event codes a device reports, with priority,
// description and status text, exported as text, as CSV or to the clipboard. Opened
// from the device it reads the definitions and keeps a copy in the device folder
// ("EvDefs.evd", which the events window reads); opened on a file it shows that file.
#include <cstdint>
#include <string>

#include "TrvkParent.h"

class QToolButton;
class QTreeWidget;

namespace corvanta {

class TXEvDef;
class TXEvDefList;

// The code as at least four upper-case hexadecimal digits.
std::string EvDefHexCode(int32_t Code);
// One line of the text export ("%4s : %-50s %s"), code page 1250, without line break.
std::string EvDefTextLine(const std::string& Hex, const std::string& Descr, const std::string& Status);
// One line of the CSV export: code;7;description[;status].
std::string EvDefCsvLine(const std::string& Code, const std::string& Descr, const std::string& Status);

class TEvDefinitionForm : public TTrvkParentForm {
public:
  explicit TEvDefinitionForm(QWidget* Parent = nullptr);

  void RefreshData() override;
  // Parses Text as definitions, shows them and saves them as the device's definitions
  // file; a text that does not parse changes nothing.
  bool ShowDefsText(const std::string& Text);
  bool LoadDefsFile(const std::string& FileName);
  void ShowDefs(const TXEvDefList& List);
  // The exports of the rows in list order, CR LF ended, code page 1250.
  std::string TextExport() const { return Export(false); }
  std::string CsvExport() const { return Export(true); }
  void CopyClipboardBtnClick();
  void SaveAsTextClick();
  void SaveAsCSVClick();

  void GetCaption(std::string& Caption) override;
  std::string_view LayoutClassName() const override { return "TEvDefinitionForm"; }
  void LoadLayout(TExtIniFile& Ini, const std::string& Section) override;
  void SaveLayout(TExtIniFile& Ini, const std::string& Section) override;
  void ApplyAppFont(const TAppFont& AppFont) override;
  void AfterShow() override;

  QToolButton* CopyClipboardBtn;
  QToolButton* SaveAsText;
  QToolButton* SaveAsCSV;
  QTreeWidget* EvDefList;

protected:
  void WndProc(TGuiMessage& Message) override;

private:
  std::string Export(bool Csv) const;
  void SaveExport(const std::string& Ext, const char* FilterKey, const std::string& Bytes);
};

// Language group, device window kind and the file window kind of the definitions window.
void InitEvDefinitionForm();

}  // namespace corvanta
