#include "FlatComboBox.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "GuiConvert.h"

namespace corvanta {

TCustomFlatComboBox::TCustomFlatComboBox(QWidget* Parent) : QComboBox(Parent), FColor(clWindow) {
  setFrame(false);  // no 3D look: the flat border is ours
  ApplyColor();
}

void TCustomFlatComboBox::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  update();
}

void TCustomFlatComboBox::SetBorderColor(int32_t Value) {
  if (Value == FBorderColor) return;
  FBorderColor = Value;
  update();
}

void TCustomFlatComboBox::SetColor(int32_t Value) {
  if (Value == FColor) return;
  FColor = Value;
  ApplyColor();
  update();
}

void TCustomFlatComboBox::ApplyColor() {
  QPalette p = palette();
  QColor c = ToQColor(FColor, p);
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window}) {
    p.setColor(QPalette::Active, role, c);
    p.setColor(QPalette::Inactive, role, c);
  }
  setPalette(p);
}

// Flat: one plain field in the control's colour, the text and the drop-down arrow; no
// bevels or gradients of the style (an editable box's edit covers the text part).
void TCustomFlatComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  painter.fillRect(rect(), ToQColor(FColor, palette()));
  QStyleOption arrow;
  arrow.initFrom(this);
  arrow.rect = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
  arrow.rect = QRect(arrow.rect.center() - QPoint(4, 3), QSize(9, 7));
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
  painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
  RedrawBorder(painter);
}

void TCustomFlatComboBox::RedrawBorder(QPainter& Painter) { PaintBorder(Painter); }

void TCustomFlatComboBox::PaintBorder(QPainter& Painter) {
  QColor control = ToQColor(FColor, palette());
  QRect outer = rect().adjusted(0, 0, -1, -1);  // a pen rectangle covers right and bottom too
  Painter.setBrush(Qt::NoBrush);
  Painter.setPen(FBorderStyle == bsSingle ? ToQColor(FBorderColor, palette()) : control);
  Painter.drawRect(outer);
  Painter.setPen(control);
  Painter.drawRect(outer.adjusted(1, 1, -1, -1));
}

}  // namespace corvanta
