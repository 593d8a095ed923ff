#include "dlgCRV3.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogService.h"

namespace corvanta {

TdlgCRV3Form::TdlgCRV3Form(QWidget* Parent) : QDialog(Parent) {
  auto* layout = new QVBoxLayout(this);
  FBody = new QVBoxLayout;
  layout->addLayout(FBody);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  OkButton = new QPushButton("OK", this);
  OkButton->setObjectName("OkButton");
  OkButton->setDefault(true);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  connect(OkButton, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

}  // namespace corvanta
