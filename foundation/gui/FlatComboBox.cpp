#include "FlatComboBox.h"

#include <QPainter>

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

void TCustomFlatComboBox::paintEvent(QPaintEvent* Event) {
  QComboBox::paintEvent(Event);
  QPainter painter(this);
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
