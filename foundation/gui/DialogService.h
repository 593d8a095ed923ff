#pragma once
// Every message box, input box, file, folder, font and colour dialog, and every modal
// show of the program's own dialogs goes through DialogService(); no widget calls
// QMessageBox, QFileDialog or QDialog::exec itself. The program runs with
// TQtDialogService; a test installs a TScriptedDialogService (testing/ScriptedDialogService.h)
// with TScopedDialogService and scripts the answers.
//
//   if (DialogService().MessageDlg(text, caption, mtConfirmation, mbYesNo) == mrYes) ...
//   TFileDialogRequest r{.Filter = "COMTRADE (*.cfg)|*.cfg|All files|*.*", .FilterIndex = 1};
//   if (DialogService().OpenFile(r)) Open(r.FileName);
//   if (DialogService().ShowModal(dlg) == QDialog::Accepted) ...
//
// Texts are UTF-8; filters take the "description|mask|description|mask" form with a
// 1-based index; colours are the stored blue-green-red numbers.
#include <cstdint>
#include <string>
#include <vector>

#include "ExtIniFile.h"

class QDialog;
class QString;
class QWidget;

namespace corvanta {

// The width Window needs for Caption to show whole in its title bar (at most most of
// its screen's).
int CaptionWidth(const QWidget& Window, const QString& Caption);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel, mbRetryCancel, mbAbortRetryIgnore };
// The modal results, with the values callers compare against.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// What a message box with these buttons answers when it is closed without a button
// (Esc, its frame): Cancel, else No, else its only button.
TModalResult EscapeResult(TMsgDlgButtons Buttons);

struct TFileDialogRequest {
  std::string Title;
  std::string InitialDir;
  std::string FileName;                // in: proposed name; out: the chosen file (the first one)
  std::vector<std::string> FileNames;  // out: every chosen file (MultiSelect)
  std::string Filter;                  // "description|mask|..." with masks like "*.cfg;*.CFG"
  int FilterIndex = 1;                 // in/out, from 1
  std::string DefaultExt;              // without the dot; added to a saved name without one
  bool MultiSelect = false;
  bool OverwritePrompt = true;         // save: ask before replacing a file
};

// One entry of a "description|mask" filter.
struct TFileFilter {
  std::string Description;
  std::vector<std::string> Masks;  // "*.cfg", "*.*"
};
std::vector<TFileFilter> ParseFileFilter(const std::string& Filter);

class TDialogService {
public:
  virtual ~TDialogService() = default;

  // A message box; Default names the button that Enter presses (mrNone: the first).
  virtual TModalResult MessageDlg(const std::string& Text, const std::string& Caption, TMsgDlgType Type,
                                  TMsgDlgButtons Buttons, TModalResult Default = mrNone) = 0;
  // One line of text; true when accepted (Value then holds the entry). Password hides it.
  virtual bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value,
                          bool Password = false) = 0;
  virtual bool OpenFile(TFileDialogRequest& Request) = 0;
  virtual bool SaveFile(TFileDialogRequest& Request) = 0;
  // Folder: in, the folder to start in; out, the chosen one.
  virtual bool SelectFolder(const std::string& Title, std::string& Folder) = 0;
  // Font and Color are changed only when accepted.
  virtual bool ChooseFont(TFontInfo& Font) = 0;
  virtual bool ChooseColor(int32_t& Color) = 0;
  // Shows the program's own dialog modally; its result (QDialog::Accepted/Rejected or
  // the value given to done()). F1 in it shows the guide's topic for its object name:
  // the main window's keys do not reach a modal dialog. The dialog fits its screen
  // (ScreenFit.h).
  int ShowModal(QDialog& Dialog);

  // The plain message box: information with OK.
  void ShowMessage(const std::string& Text) { MessageDlg(Text, "", mtInformation, mbOK); }
  // InputQuery that gives Default back when cancelled.
  std::string InputBox(const std::string& Caption, const std::string& Prompt, const std::string& Default);

protected:
  virtual int RunModal(QDialog& Dialog) = 0;
};

// The real dialogs, parented to the active window.
class TQtDialogService : public TDialogService {
public:
  TModalResult MessageDlg(const std::string& Text, const std::string& Caption, TMsgDlgType Type,
                          TMsgDlgButtons Buttons, TModalResult Default = mrNone) override;
  bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value,
                  bool Password = false) override;
  bool OpenFile(TFileDialogRequest& Request) override;
  bool SaveFile(TFileDialogRequest& Request) override;
  bool SelectFolder(const std::string& Title, std::string& Folder) override;
  bool ChooseFont(TFontInfo& Font) override;
  bool ChooseColor(int32_t& Color) override;

protected:
  int RunModal(QDialog& Dialog) override;
};

// The service in use: the one installed last, else a TQtDialogService.
TDialogService& DialogService();
// Installs Service (nullptr: the real one again) and returns the one it replaces.
TDialogService* SetDialogService(TDialogService* Service);

// Installs a service for as long as it lives, then puts the previous one back.
class TScopedDialogService {
public:
  explicit TScopedDialogService(TDialogService& Service) : FPrevious(SetDialogService(&Service)) {}
  ~TScopedDialogService() { SetDialogService(FPrevious); }
  TScopedDialogService(const TScopedDialogService&) = delete;
  TScopedDialogService& operator=(const TScopedDialogService&) = delete;

private:
  TDialogService* FPrevious;
};

}  // namespace corvanta
