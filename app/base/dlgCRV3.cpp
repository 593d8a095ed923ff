#include "dlgCRV3.h"

#include <algorithm>
#include <tuple>

#include <QFontMetrics>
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
  std::tie(OkButton, CancelButton) = AddOkCancelRow(*this, *layout, "OkButton", "CancelButton");
}

namespace {
constexpr std::string_view kButtonGroup = "dlgCRV3Unit";
constexpr TLangText kButtonTexts[] = {{"TXT_OK", "&OK"}, {"TXT_Cancel", "&Anuluj"}};
}  // namespace

void InitDlgCRV3() { RegisterLangGroup(kButtonGroup, kButtonTexts); }

std::string OkButtonText() {
  InitDlgCRV3();  // a dialog made before the program's start-up (a test's) finds its texts too
  return LangText(kButtonGroup, "TXT_OK");
}

std::string CancelButtonText() {
  InitDlgCRV3();
  return LangText(kButtonGroup, "TXT_Cancel");
}

std::pair<QPushButton*, QPushButton*> AddOkCancelRow(QDialog& Dialog, QBoxLayout& Layout, const char* OkName,
                                                     const char* CancelName) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  // The buttons speak the program's language, as every other text of the dialog.
  auto* ok = new QPushButton(ToQ(OkButtonText()), &Dialog);
  ok->setObjectName(OkName);
  ok->setDefault(true);
  auto* cancel = new QPushButton(ToQ(CancelButtonText()), &Dialog);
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

std::string NameRefusal(std::string_view Name) { return Name.empty() || IsIdentStr(Name) ? std::string() : NameRule(); }

QLabel* AddNameHint(QDialog& Dialog, QLineEdit& Edit, QBoxLayout& Layout, QPushButton* First) {
  auto* hint = new QLabel(&Dialog);
  hint->setObjectName("NameHint");
  hint->setWordWrap(true);
  QPalette palette = hint->palette();
  palette.setColor(QPalette::WindowText, QColor(0xB0, 0, 0));
  hint->setPalette(palette);
  Layout.addWidget(hint);
  FitDialogToHint(*hint, ToQ(NameRule()));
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
  const qsizetype list = rule.lastIndexOf(": ") + 2;
  const QString text = refused ? rule.left(list) + rule.mid(list).replace(' ', QChar(0xA0)) : QString();
  if (text == Hint.text()) return;
  Hint.setText(text);
  FitDialogToHint(Hint, rule);
}

void FitDialogToHint(QLabel& Hint, const QString& LongestText) {
  // The whole reason shows: at least its unbreakable list of characters on one line and
  // the rest on a second one, and the dialog grows to hold the lines it wraps into.
  const QFontMetrics metrics(Hint.font());
  const qsizetype list = LongestText.lastIndexOf(": ") + 2;
  const int listWidth = metrics.horizontalAdvance(LongestText.mid(list)) + metrics.averageCharWidth() * 2;
  Hint.setMinimumWidth(std::max(listWidth, metrics.horizontalAdvance(LongestText) / 2 + metrics.averageCharWidth() * 4));
  QWidget* dialog = Hint.window();
  if (!dialog->layout()) return;
  dialog->layout()->activate();
  // A dialog not yet shown nor sized has a window's default size (640 x 480), not its own.
  const bool sized = dialog->isVisible() || dialog->testAttribute(Qt::WA_Resized);
  const QSize now = sized ? dialog->size() : dialog->sizeHint();
  const int width = std::max(now.width(), dialog->minimumSizeHint().width());
  const int height = std::max(now.height(), dialog->layout()->totalHeightForWidth(width));
  dialog->resize(width, height);
}

void InitNameHintTexts() {
  RegisterLangGroup("MainUnit", {{"TXT_IdNiepopr2", "Identyfikator może składać się z następujących znaków"}});
}

}  // namespace corvanta
