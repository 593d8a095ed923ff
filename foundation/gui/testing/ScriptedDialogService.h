#pragma once
// A dialog service for tests: every call takes the next scripted answer, in order,
// and is written to Calls(). A call with no answer left, or whose answer is of another
// kind, is recorded in Errors() and answered as cancelled, so a test sees it instead
// of hanging on a real dialog.
//
//   TScriptedDialogService dialogs;  TScopedDialogService use(dialogs);
//   dialogs.AnswerMessage(mrYes);
//   dialogs.AnswerOpen({"/tmp/a.cfg"});
//   dialogs.AnswerModal([](QDialog& d) { fill the fields...; d.accept(); });
//   ... run the code ...
//   EXPECT_TRUE(dialogs.Done());   // every answer used, no errors
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DialogService.h"

namespace corvanta {

class TScriptedDialogService : public TDialogService {
public:
  enum TKind { kMessage, kInput, kOpen, kSave, kFolder, kFont, kColor, kModal };

  // What the code under test asked.
  struct TCall {
    TKind Kind = kMessage;
    std::string Caption;  // caption or title; the dialog's window title for kModal
    std::string Text;     // message text, input prompt, file filter, or the dialog's object name
    TMsgDlgType Type = mtInformation;
    TMsgDlgButtons Buttons = mbOK;
    TModalResult Default = mrNone;  // the message box's default button, as asked
    int FilterIndex = 0;
    std::string Value;    // input's or folder's value, or the proposed file name, as given
    std::string InitialDir;  // the folder a file dialog starts in
  };

  // The modal action sees the dialog shown (not in its own loop): it may fill fields,
  // press keys, click buttons, or call accept()/reject()/done(). A dialog still open
  // afterwards is rejected and recorded as an error.
  using TModalAction = std::function<void(QDialog&)>;

  void AnswerMessage(TModalResult Result);
  // Cancelled when nullopt.
  void AnswerInput(std::optional<std::string> Value);
  // Picks Files (with FilterIndex when not 0); an empty list cancels.
  void AnswerOpen(std::vector<std::string> Files, int FilterIndex = 0);
  void AnswerSave(std::optional<std::string> File, int FilterIndex = 0);
  void AnswerFolder(std::optional<std::string> Folder);
  void AnswerFont(std::optional<TFontInfo> Font);
  void AnswerColor(std::optional<int32_t> Color);
  void AnswerModal(TModalAction Action);

  const std::vector<TCall>& Calls() const { return FCalls; }
  const std::vector<std::string>& Errors() const { return FErrors; }
  size_t Pending() const { return FAnswers.size(); }
  // Every answer used and nothing unexpected.
  bool Done() const { return FAnswers.empty() && FErrors.empty(); }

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

private:
  struct TAnswer {
    TKind Kind = kMessage;
    TModalResult Result = mrNone;
    std::optional<std::string> Text;
    std::vector<std::string> Files;
    int FilterIndex = 0;
    std::optional<TFontInfo> Font;
    std::optional<int32_t> Color;
    TModalAction Action;
  };
  // The next answer when it is of Kind; otherwise records the error and gives nullopt.
  std::optional<TAnswer> Next(TKind Kind, const TCall& Call);

  std::deque<TAnswer> FAnswers;
  std::vector<TCall> FCalls;
  std::vector<std::string> FErrors;
};

}  // namespace corvanta
