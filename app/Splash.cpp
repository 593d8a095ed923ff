/*
 * Builds the frameless start window, with the program name in large bold type above its version.
 */
#include "Splash.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace corvanta {

TSplash::TSplash(QWidget* Parent) : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("Splash");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 30, 40, 30);
  auto* name = new QLabel("CorvantaV3", this);
  QFont big = name->font();
  // Doubles the inherited size: 10 points become 20.
  big.setPointSize(big.pointSize() * 2);
  big.setBold(true);
  name->setFont(big);
  name->setAlignment(Qt::AlignCenter);
  auto* version = new QLabel(QString("Version %1").arg(kProgramVersion), this);
  version->setAlignment(Qt::AlignCenter);
  layout->addWidget(name);
  layout->addWidget(version);
  setAutoFillBackground(true);
  // Comes after both labels are in the layout, so that the size covers them.
  adjustSize();
}

}  // namespace corvanta
