/*
 * Puts one labelled line edit and a hint into the shared dialog body and lets OK through only
 * while the text passes IsIdentStr. One lambda, run at each text change and once as construction
 * ends, refreshes both the button and the hint from the same text. The label's wording is looked
 * up at each show, from the language group that InitDlgInputFolderName registers.
 */
#include "dlgInputFolderName.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "FileTools.h"
#include "GuiConvert.h"
#include "Language.h"

namespace corvanta {

namespace {
constexpr std::string_view kDlgInputFolderNameGroup = "dlgInputFolderNameUnit";
}

TdlgInputFolderNameForm::TdlgInputFolderNameForm(QWidget* Parent) : TdlgCRV3Form(Parent) {
  setObjectName("dlgInputFolderNameForm");
  setWindowTitle("CorvantaV3");
  FolderNameLabel = new QLabel(this);
  FolderNameedit = new QLineEdit(this);
  FolderNameedit->setObjectName("FolderNameedit");
  FolderNameedit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FolderNameLabel->setBuddy(FolderNameedit);
  Body()->addWidget(FolderNameLabel);
  Body()->addWidget(FolderNameedit);
  NameHint = AddNameHint(*this, *FolderNameedit, *Body(), OkButton);
  auto update = [this] {
    OkButton->setEnabled(IsIdentStr(GetFolderName()));
    UpdateNameHint(*NameHint, *FolderNameedit);
  };
  connect(FolderNameedit, &QLineEdit::textChanged, this, update);
  update();  // no OK for the empty name it opens with
}

std::string TdlgInputFolderNameForm::GetFolderName() const { return FromQ(FolderNameedit->text()); }

void TdlgInputFolderNameForm::Retranslate() { FolderNameLabel->setText(ToQ(LangText(kDlgInputFolderNameGroup, "TXT_FolderName"))); }

// The label is created empty and filled here, so a language changed while the dialog was hidden
// shows at its next opening.
void TdlgInputFolderNameForm::showEvent(QShowEvent* Event) {
  Retranslate();
  TdlgCRV3Form::showEvent(Event);
}

void InitDlgInputFolderName() {
  RegisterLangGroup(kDlgInputFolderNameGroup, {{"TXT_FolderName", "Podaj nazwę folderu"}});
  InitNameHintTexts();
}

}  // namespace corvanta
