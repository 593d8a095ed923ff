/*
 * A label for a status bar that asks for a set width, may shrink below it, and then shows its text
 * elided with the whole text in a tip. Cut decides this anew from font, text and present size, for
 * painting and tip alike.
 */
#include "StatusPanel.h"

#include <algorithm>

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace corvanta {

TStatusPanel::TStatusPanel(int Width, QWidget* Parent) : QLabel(Parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  SetWidth(Width);
}

void TStatusPanel::SetWidth(int Width) {
  if (Width == FWidth) return;
  FWidth = Width;
  // A maximum, not a fixed width, so the layout can still narrow the panel.
  setMaximumWidth(Width);
  updateGeometry();
}

QSize TStatusPanel::sizeHint() const { return {FWidth, QLabel::sizeHint().height()}; }

// A panel of 120 may shrink to 40, while one of 25 keeps 25.
QSize TStatusPanel::minimumSizeHint() const { return {std::min(FWidth, 40), QLabel::minimumSizeHint().height()}; }

bool TStatusPanel::Cut() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

void TStatusPanel::paintEvent(QPaintEvent* Event) {
  if (!Cut()) {
    QLabel::paintEvent(Event);
    return;
  }
  // Cut from its start, as it reads: a centred text cut at both ends reads as other words.
  QFrame::paintEvent(Event);
  QPainter painter(this);
  const QRect r = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
  style()->drawItemText(&painter, r, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown,
                        foregroundRole());
}

bool TStatusPanel::event(QEvent* Event) {
  // A tip set explicitly goes to QLabel instead.
  if (Event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    if (Cut()) QToolTip::showText(static_cast<QHelpEvent*>(Event)->globalPos(), text(), this);
    else QToolTip::hideText();
    return true;
  }
  return QLabel::event(Event);
}

}  // namespace corvanta
