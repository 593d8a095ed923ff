#include "CoolBar.h"

#include <QHBoxLayout>
#include <QPointer>

namespace corvanta {

namespace {

// A band: a frame holding at most one control.
class TBand : public QWidget {
public:
  explicit TBand(QWidget* parent) : QWidget(parent), Layout(new QHBoxLayout(this)) {
    Layout->setContentsMargins(2, 1, 2, 1);
    Layout->setSpacing(0);
  }
  QPointer<QWidget> Control;
  QHBoxLayout* Layout;
};

}  // namespace

TCoolBar::TCoolBar(QWidget* Parent) : QWidget(Parent), FLayout(new QHBoxLayout(this)) {
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(4);
  FLayout->addStretch(1);  // bands stay left, the rest of the row is empty
}

int TCoolBar::AddBand(QWidget* Control) {
  auto* band = new TBand(this);
  FLayout->insertWidget(BandCount(), band);
  int nr = BandCount();
  SetBandControl(nr, Control);
  return nr;
}

void TCoolBar::RemoveBand(int BandNr) {
  if (QWidget* band = Band(BandNr)) {
    FLayout->removeWidget(band);
    delete band;
  }
}

int TCoolBar::BandCount() const { return FLayout->count() - 1; }

QWidget* TCoolBar::Band(int BandNr) const {
  if (BandNr < 1 || BandNr > BandCount()) return nullptr;
  return FLayout->itemAt(BandNr - 1)->widget();
}

QWidget* TCoolBar::BandControl(int BandNr) const {
  auto* band = static_cast<TBand*>(Band(BandNr));
  // A control taken out of the band by reparenting it is no longer the band's.
  return band && band->Control && band->Control->parentWidget() == band ? band->Control.data() : nullptr;
}

void TCoolBar::SetBandControl(int BandNr, QWidget* Control) {
  auto* band = static_cast<TBand*>(Band(BandNr));
  if (!band || band->Control == Control) return;
  if (band->Control) {
    band->Layout->removeWidget(band->Control);
    if (band->Control->parentWidget() == band) band->Control->hide();
  }
  band->Control = Control;
  if (Control) {
    band->Layout->addWidget(Control);  // reparents it into the band
    Control->show();
  }
}

}  // namespace corvanta
