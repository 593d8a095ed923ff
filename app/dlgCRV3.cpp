/*
 * Builds the program's OK/Cancel dialog frame and a red hint line for a name field. Both buttons
 * end the dialog through done(), so the caller gets the result code from it. For the hint,
 * AddNameHint creates an empty label and UpdateNameHint fills or clears it from the field's text
 * by way of NameRefusal. InitNameHintTexts registers the sentence that NameRule looks up.
 */
#include "dlgCRV3.h"

#include <tuple>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogService.h"
#include "FileTools.h"
#include "GuiConvert.h"
#include "Language.h"

namespace corvanta {

TdlgCRV3Form::TdlgCRV3Form(QWidget* Parent) : QDialog(Parent) {
  auto* layout = new QVBoxLayout(this);
  FBody = new QVBoxLayout;
  layout->addLayout(FBody);
  // The row is appended after FBody, so controls that a derived dialog adds to Body() later still
  // appear above the buttons.
  std::tie(OkButton, CancelButton) = AddOkCancelRow(*this, *layout, "OkButton", "CancelButton");
}

std::pair<QPushButton*, QPushButton*> AddOkCancelRow(QDialog& Dialog, QBoxLayout& Layout, const char* OkName,
                                                     const char* CancelName) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* ok = new QPushButton("OK", &Dialog);
  ok->setObjectName(OkName);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", &Dialog);
  cancel->setObjectName(CancelName);
  row->addWidget(ok);
  row->addWidget(cancel);
  Layout.addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, &Dialog, [&Dialog] { Dialog.done(mrOk); });
  QObject::connect(cancel, &QPushButton::clicked, &Dialog, [&Dialog] { Dialog.done(mrCancel); });
  return {ok, cancel};
}

namespace {
std::string NameRule() { return LangText("MainUnit", "TXT_IdNiepopr2") + ": A-Z a-z 0-9 - _"; }
}  // namespace

// An empty result means the name is accepted. An empty name is accepted too, so a field not yet
// filled in shows no hint.
std::string NameRefusal(std::string_view Name) { return Name.empty() || IsIdentStr(Name) ? std::string() : NameRule(); }

QLabel* AddNameHint(QDialog& Dialog, QLineEdit& Edit, QBoxLayout& Layout, QPushButton* First) {
  auto* hint = new QLabel(&Dialog);
  hint->setObjectName("NameHint");
  hint->setWordWrap(true);
  QPalette palette = hint->palette();
  palette.setColor(QPalette::WindowText, QColor(0xB0, 0, 0));
  hint->setPalette(palette);
  Layout.addWidget(hint);
  // The field first in the tab order and holding the focus: a dialog shown with a
  // button first would give that button the focus, and a space would press it.
  if (First) QWidget::setTabOrder(&Edit, First);
  Edit.setFocus();
  return hint;
}

void UpdateNameHint(QLabel& Hint, const QLineEdit& Edit, bool KeyRefused) {
  const bool refused = KeyRefused || !NameRefusal(FromQ(Edit.text())).empty();
  // The list of characters is never broken over two lines.
  const QString rule = ToQ(NameRule());
  // The last ": " is the one NameRule adds, even if a translated sentence has its own. The spaces
  // after it become non-breaking.
  const qsizetype list = rule.lastIndexOf(": ") + 2;
  Hint.setText(refused ? rule.left(list) + rule.mid(list).replace(' ', QChar(0xA0)) : QString());
}

void InitNameHintTexts() {
  RegisterLangGroup("MainUnit", {{"TXT_IdNiepopr2", "Identyfikator może składać się z następujących znaków"}});
}

}  // namespace corvanta
