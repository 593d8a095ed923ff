#pragma once
// The save dialog of a recording: Qt's own file dialog (never the native one, which
// cannot hold more controls) with two file types, COMTRADE "*.cfg" (filter index 1) and
// the spreadsheet text "*.csv" (2), and an option panel below its controls. It only
// collects the choices; the caller reads them after Execute and saves itself.
//
//   TSaveComtradeDialog dlg(this);
//   dlg.SetTitle(...);  dlg.SetFileName(rec.FileName());
//   dlg.SetVisibleOnly(hidden);  dlg.SetVisibleOnlyEnabled(hidden);
//   dlg.SetDataFormat(fmASCII);  dlg.SetExcelDataType(rec.GetDataMode());
//   if (!dlg.Execute()) return 7;
//   if (dlg.FilterIndex() == sfComtrade)
//     rec.SaveToFile(dlg.FileName(), dlg.GetSelectedOnly(), TDataFileFormat(dlg.GetDataFormat()),
//                    dlg.GetVisibleOnly(), dlg.GetIsaFormat());
//   else rec.SaveToCsv(dlg.FileName(), dlg.GetSelectedOnly(), dlg.GetVisibleOnly(),
//                      TDataMode(dlg.GetExcelDataType()), ...);
//
// Execute shows it through DialogService().ShowModal, so a test answers it with
// TScriptedDialogService::AnswerModal: the action gets this dialog (dynamic_cast),
// fills the name, switches the type, clicks the boxes, then accept()s it.
// Replacing an existing file is asked through the dialog service too, with what the
// replacement loses: the channels and samples left out, a device's original.
#include <functional>
#include <string>
#include <vector>

#include <QFileDialog>
#include <QGroupBox>

#include "DataFileParsers.h"
#include "SaveComtradeRules.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;

namespace corvanta {

// A titled group of radio buttons with one selected item (-1: none).
class TRadioGroup : public QGroupBox {
public:
  explicit TRadioGroup(const std::string& Caption, QWidget* Parent = nullptr);
  void SetItems(const std::vector<std::string>& Items);
  int Count() const;
  int ItemIndex() const;
  void SetItemIndex(int Index);
  std::string ItemText(int Index) const;

private:
  QButtonGroup* FButtons;
};

class TSaveComtradeDialog : public QFileDialog {
public:
  explicit TSaveComtradeDialog(QWidget* Owner = nullptr);

  // Shows the dialog modally; true when the user confirmed a file name.
  bool Execute();

  // Title: "Zapisz plik Comtrade" unless set.
  void SetTitle(const std::string& Title);
  std::string Title() const;
  // In: the proposed file (path and name). Out, after Execute: the chosen file, with the
  // default extension of its type added when it had none.
  void SetFileName(const std::string& FileName);
  std::string FileName() const;
  // 1 COMTRADE, 2 CSV (TSaveComtradeFilter); settable before Execute, read after it.
  void SetFilterIndex(int Index);
  int FilterIndex() const;
  // "cfg" or "csv": the extension of the current type, without the dot.
  std::string DefaultExt() const;
  // Ask before replacing an existing file (on by default).
  void SetOverwritePrompt(bool Ask) { FOverwritePrompt = Ask; }
  // Whether File is a recording as its device sent it: the question before replacing
  // it then says that the original goes.
  std::function<bool(const std::string& File)> IsDeviceOriginal;
  // The channels "Tylko widoczne przebiegi" leaves out, shown under it while it is
  // checked (empty: nothing shown).
  void SetLeftOutChannels(const std::string& Names);
  // What the file will hold for the two boxes' states, said under them before the user
  // saves and again whenever a box changes (nothing said while it is unset).
  void SetContents(std::function<TSaveContents(bool VisibleOnly, bool SelectedOnly)> Contents);

  bool GetVisibleOnly() const;
  void SetVisibleOnly(bool Checked);
  void SetVisibleOnlyEnabled(bool Enabled);
  bool GetSelectedOnly() const;
  void SetSelectedOnly(bool Checked);
  void SetSelectedOnlyEnabled(bool Enabled);
  bool GetIsaFormat() const;
  void SetIsaFormat(bool Checked);
  // 0 "ASCII", 1 "BINARY" (TDataFileFormat); the preset falls back to 0 when out of range.
  int GetDataFormat() const;
  void SetDataFormat(int Index);
  // 0 primary, 1 secondary, 2 binary data, 3 percent (TDataMode); preset as above.
  int GetExcelDataType() const;
  void SetExcelDataType(int Index);

  // The option panel and its controls, for tests and layout.
  QFrame* OptionPanel;
  QCheckBox* VisibleOnlyBox;
  QLabel* LeftOutLabel;
  QCheckBox* SelectedOnlyBox;
  QLabel* ContentsLabel;
  QCheckBox* IsaBox;
  TRadioGroup* DataFormatGroup;
  TRadioGroup* ExcelTypeGroup;
  QComboBox* FileTypeCombo() const;

  void accept() override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void DoTypeChange();
  void IsaClick();
  void ApplyEnabling();
  void ShowLeftOut();
  void ShowContents();
  // One line for each thing that saving over File loses.
  std::string ReplaceLosses(const std::string& File) const;

  int FDataFormat = 0;  // presets, applied when shown
  int FExcelDataType = 0;
  bool FOverwritePrompt = true;
  QStringList FFilters;
  std::string FLeftOut;
  std::function<TSaveContents(bool VisibleOnly, bool SelectedOnly)> FContents;
};

// Start-up of the unit: the language group of the dialog's texts.
void InitSaveComtradeDialog();

}  // namespace corvanta
