#include "dlgCRV3.h"

#include <tuple>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogService.h"

namespace corvanta {

TdlgCRV3Form::TdlgCRV3Form(QWidget* Parent) : QDialog(Parent) {
  auto* layout = new QVBoxLayout(this);
  FBody = new QVBoxLayout;
  layout->addLayout(FBody);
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

}  // namespace corvanta
