/*
 * Answers dialog requests in tests from a queue filled beforehand, so no user is needed. The
 * Answer methods append to FAnswers; each dialog method packs its request into a TCall and passes
 * it to Next(), which logs it and takes the front answer if the kind fits. The method then turns
 * that answer into the result and output arguments a user's choice would give, or into a cancel.
 * Answers must be queued in the order the dialogs will be asked for.
 */
#include "ScriptedDialogService.h"

#include <QDialog>

#include "GuiConvert.h"

namespace corvanta {

namespace {
// Sets what the kinds of call share; Type, Buttons, Default and InitialDir keep their defaults
// unless the caller sets them afterwards.
TScriptedDialogService::TCall MakeCall(TScriptedDialogService::TKind Kind, std::string Caption, std::string Text,
                                       std::string Value = "", int FilterIndex = 0) {
  TScriptedDialogService::TCall c;
  c.Kind = Kind;
  c.Caption = std::move(Caption);
  c.Text = std::move(Text);
  c.Value = std::move(Value);
  c.FilterIndex = FilterIndex;
  return c;
}

// Indexed by TKind, so the names must stay in the enum's order, one for each kind: kFolder is 4
// and gives "folder".
const char* KindName(TScriptedDialogService::TKind Kind) {
  static const char* names[] = {"message", "input", "open", "save", "folder", "font", "colour", "modal"};
  return names[Kind];
}
}  // namespace

// Each answer is filled in place in the queue: filling a local one and moving it in made
// gcc report its empty optional strings as read uninitialised under the sanitizers.
void TScriptedDialogService::AnswerMessage(TModalResult Result) {
  TAnswer& a = FAnswers.emplace_back();
  a.Kind = kMessage;
  a.Result = Result;
}

void TScriptedDialogService::AnswerInput(std::optional<std::string> Value) {
  TAnswer& a = FAnswers.emplace_back();
  a.Kind = kInput;
  a.Text = std::move(Value);
}

void TScriptedDialogService::AnswerOpen(std::vector<std::string> Files, int FilterIndex) {
  TAnswer& a = FAnswers.emplace_back();
  a.Kind = kOpen;
  a.Files = std::move(Files);
  a.FilterIndex = FilterIndex;
}

void TScriptedDialogService::AnswerSave(std::optional<std::string> File, int FilterIndex) {
  TAnswer& a = FAnswers.emplace_back();
  a.Kind = kSave;
  a.Text = std::move(File);
  a.FilterIndex = FilterIndex;
}

void TScriptedDialogService::AnswerFolder(std::optional<std::string> Folder) {
  TAnswer& a = FAnswers.emplace_back();
  a.Kind = kFolder;
  a.Text = std::move(Folder);
}

void TScriptedDialogService::AnswerFont(std::optional<TFontInfo> Font) {
  TAnswer& a = FAnswers.emplace_back();
  a.Kind = kFont;
  a.Font = std::move(Font);
}

void TScriptedDialogService::AnswerColor(std::optional<int32_t> Color) {
  TAnswer& a = FAnswers.emplace_back();
  a.Kind = kColor;
  a.Color = Color;
}

void TScriptedDialogService::AnswerModal(TModalAction Action) {
  TAnswer& a = FAnswers.emplace_back();
  a.Kind = kModal;
  a.Action = std::move(Action);
}

std::optional<TScriptedDialogService::TAnswer> TScriptedDialogService::Next(TKind Kind, const TCall& Call) {
  // Logged before the checks, so Calls() also shows a call that gets no answer.
  FCalls.push_back(Call);
  std::string what = std::string(KindName(Kind)) + " \"" + Call.Caption + "\" " + Call.Text;
  if (FAnswers.empty()) {
    FErrors.push_back("no answer for " + what);
    return std::nullopt;
  }
  // The unfitting answer stays at the front: with a save answer queued, an input call is cancelled
  // and a later save call still gets it. Until then calls of other kinds fail too, each with its
  // own error.
  if (FAnswers.front().Kind != Kind) {
    FErrors.push_back(std::string(KindName(FAnswers.front().Kind)) + " answer given to " + what);
    return std::nullopt;
  }
  TAnswer a = std::move(FAnswers.front());
  FAnswers.pop_front();
  return a;
}

TModalResult TScriptedDialogService::MessageDlg(const std::string& Text, const std::string& Caption,
                                                TMsgDlgType Type, TMsgDlgButtons Buttons, TModalResult Default) {
  TCall call = MakeCall(kMessage, Caption, Text);
  call.Type = Type;
  call.Buttons = Buttons;
  call.Default = Default;
  auto a = Next(kMessage, call);
  return a ? a->Result : mrCancel;
}

bool TScriptedDialogService::InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value,
                                        bool) {
  auto a = Next(kInput, MakeCall(kInput, Caption, Prompt, Value));
  // Value is untouched on cancel. An empty string counts as entered text; only nullopt cancels.
  if (!a || !a->Text) return false;
  Value = *a->Text;
  return true;
}

bool TScriptedDialogService::OpenFile(TFileDialogRequest& Request) {
  TCall call = MakeCall(kOpen, Request.Title, Request.Filter, Request.FileName, Request.FilterIndex);
  call.InitialDir = Request.InitialDir;
  auto a = Next(kOpen, call);
  if (!a || a->Files.empty()) return false;
  Request.FileNames = a->Files;
  // Files {a, b} without MultiSelect give just a. The list is not empty here, so this only
  // shortens it and front() below is valid.
  if (!Request.MultiSelect) Request.FileNames.resize(1);
  Request.FileName = Request.FileNames.front();
  // 0 means the script chose no filter, so the request's own index stays.
  if (a->FilterIndex) Request.FilterIndex = a->FilterIndex;
  return true;
}

bool TScriptedDialogService::SaveFile(TFileDialogRequest& Request) {
  TCall call = MakeCall(kSave, Request.Title, Request.Filter, Request.FileName, Request.FilterIndex);
  call.InitialDir = Request.InitialDir;
  auto a = Next(kSave, call);
  if (!a || !a->Text) return false;
  Request.FileName = *a->Text;
  Request.FileNames = {Request.FileName};
  if (a->FilterIndex) Request.FilterIndex = a->FilterIndex;
  return true;
}

bool TScriptedDialogService::SelectFolder(const std::string& Title, std::string& Folder) {
  auto a = Next(kFolder, MakeCall(kFolder, Title, "", Folder));
  if (!a || !a->Text) return false;
  Folder = *a->Text;
  return true;
}

bool TScriptedDialogService::ChooseFont(TFontInfo& Font) {
  auto a = Next(kFont, MakeCall(kFont, "", "", Font.Name));
  if (!a || !a->Font) return false;
  Font = *a->Font;
  return true;
}

bool TScriptedDialogService::ChooseColor(int32_t& Color) {
  auto a = Next(kColor, MakeCall(kColor, "", "", std::to_string(Color)));
  if (!a || !a->Color) return false;
  Color = *a->Color;
  return true;
}

int TScriptedDialogService::RunModal(QDialog& Dialog) {
  auto a = Next(kModal, MakeCall(kModal, FromQ(Dialog.windowTitle()), FromQ(Dialog.objectName())));
  // Without this, a result left from an earlier run would be returned if the action hid the dialog
  // without setting one.
  Dialog.setResult(QDialog::Rejected);
  if (!a) return QDialog::Rejected;
  // Shown rather than run with exec(): no nested loop starts, and the action runs at once.
  Dialog.show();
  if (a->Action) a->Action(Dialog);
  // accept(), reject() and done() hide the dialog, so one still visible was not closed by its
  // action, or the action was empty.
  if (Dialog.isVisible()) {
    FErrors.push_back("dialog \"" + FromQ(Dialog.windowTitle()) + "\" left open");
    Dialog.reject();
  }
  return Dialog.result();
}

}  // namespace corvanta
