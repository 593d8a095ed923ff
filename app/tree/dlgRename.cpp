/*
 * Asks for a new name in place of an old one and hands it back only on OK. ExecuteRename builds
 * the form on the stack, presets it through SetOldName, runs it through DialogService and copies
 * the text out before the form goes. UpdateOk is the one place where the typed text decides about
 * OK and the hint; the constructor, the text signal and SetOldName all end there.
 */
#include "dlgRename.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogService.h"
#include "FileTools.h"
#include "GuiConvert.h"
#include "Language.h"

namespace corvanta {

namespace {
constexpr std::string_view kDlgRenameGroup = "dlgRenameUnit";
}

TdlgRenameForm::TdlgRenameForm(QWidget* Parent) : TdlgCRV3Form(Parent) {
  setObjectName("dlgRenameForm");
  InitDlgRename();  // a dialog made before the program's start-up (a test's) finds its texts too
  setWindowTitle(ToQ(LangText(kDlgRenameGroup, "TXT_Caption")));
  NameLabel = new QLabel("Podaj nową nazwę:", this);
  NameEdit = new QLineEdit(this);
  NameEdit->setObjectName("NameEdit");
  NameLabel->setBuddy(NameEdit);
  Body()->addWidget(NameLabel);
  Body()->addWidget(NameEdit);
  NameHint = AddNameHint(*this, *NameEdit, *Body(), OkButton);
  setMinimumWidth(320);
  connect(NameEdit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  UpdateOk();
}

void TdlgRenameForm::SetOldName(const std::string& Text) {
  NameEdit->setText(ToQ(Text));
  // With the whole old name selected, the first key typed replaces it.
  NameEdit->selectAll();
  // QLineEdit emits textChanged only for a real change, so presetting the text already there would
  // not reach UpdateOk by the signal.
  UpdateOk();
}

std::string TdlgRenameForm::GetNewName() const { return FromQ(NameEdit->text()); }

void TdlgRenameForm::UpdateOk() {
  OkButton->setEnabled(IsIdentStr(GetNewName()));
  UpdateNameHint(*NameHint, *NameEdit);
}

void TdlgRenameForm::showEvent(QShowEvent* Event) {
  NameLabel->setText(ToQ(LangText(kDlgRenameGroup, "TXT_FolderName")));
  TdlgCRV3Form::showEvent(Event);
  NameEdit->setFocus();
}

bool ExecuteRename(const std::string& OldName, std::string& NewName, QWidget* Parent) {
  TdlgRenameForm form(Parent ? Parent : QApplication::activeWindow());
  form.SetOldName(OldName);
  // Any result but mrOk leaves the caller's NewName untouched.
  if (DialogService().ShowModal(form) != mrOk) return false;
  NewName = form.GetNewName();
  return true;
}

void InitDlgRename() {
  RegisterLangGroup(kDlgRenameGroup, {{"TXT_FolderName", "Podaj nową nazwę:"}, {"TXT_Caption", "Zmiana nazwy"}});
  InitNameHintTexts();
}

}  // namespace corvanta
