/*
 * Asks for a password in a modal dialog and hands back the typed text together with whether OK
 * closed it. InputPassword builds a fresh form for each call, so nothing typed earlier is carried
 * over. A caller that asks again can pass the reason as the refusal text, which then stands above
 * the prompt.
 */
#include "EnterPassword.h"

#include <tuple>

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogService.h"
#include "dlgCRV3.h"
#include "GuiConvert.h"

namespace corvanta {

TEnterPasswordForm::TEnterPasswordForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("EnterPasswordForm");
  auto* layout = new QVBoxLayout(this);
  auto* bevel = new QFrame(this);
  bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* inner = new QVBoxLayout(bevel);
  RefusalLabel = new QLabel(bevel);
  RefusalLabel->setObjectName("RefusalLabel");
  RefusalLabel->setWordWrap(true);
  QPalette red = RefusalLabel->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  RefusalLabel->setPalette(red);
  RefusalLabel->hide();
  inner->addWidget(RefusalLabel);
  PromptLabel = new QLabel(bevel);
  PasswordEdit = new QLineEdit(bevel);
  PasswordEdit->setObjectName("PasswordEdit");
  // Masks the display only: text() still gives GetPassword the characters as typed.
  PasswordEdit->setEchoMode(QLineEdit::Password);
  PasswordEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  PromptLabel->setBuddy(PasswordEdit);
  inner->addWidget(PromptLabel);
  inner->addWidget(PasswordEdit);
  layout->addWidget(bevel);
  std::tie(OKBtn, CancelBtn) = AddOkCancelRow(*this, *layout, "OKBtn", "CancelBtn");
}

void TEnterPasswordForm::SetPrompt(const std::string& Prompt) { PromptLabel->setText(ToQ(Prompt)); }

void TEnterPasswordForm::SetRefusal(const std::string& Refusal) {
  RefusalLabel->setText(ToQ(Refusal));
  RefusalLabel->setVisible(!Refusal.empty());
}

std::string TEnterPasswordForm::GetPassword() const { return FromQ(PasswordEdit->text()); }

void TEnterPasswordForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Puts the cursor in the field at each showing, so typing can start at once.
  PasswordEdit->setFocus();
}

bool InputPassword(const std::string& Caption, const std::string& Prompt, std::string& Password,
                   const std::string& Refusal) {
  TEnterPasswordForm form(QApplication::activeWindow());
  form.setWindowTitle(ToQ(Caption));
  form.SetPrompt(Prompt);
  form.SetRefusal(Refusal);
  bool ok = DialogService().ShowModal(form) == mrOk;
  // The value Password had on entry is not put in the field; it is replaced here, by an empty text
  // when nothing was typed.
  Password = form.GetPassword();
  return ok;
}

}  // namespace corvanta
