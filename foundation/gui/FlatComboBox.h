#pragma once
// A combo box with a flat one-pixel frame, the base of the configuration editors'
// edit controls. The outer pixel ring is BorderColor with border style single and the
// control's colour (its palette base) with style none; the ring inside it is always
// the control's colour. Colours are stored blue-green-red numbers (GuiConvert.h).
#include <cstdint>

#include <QComboBox>

class QPainter;

namespace corvanta {

enum TBorderStyle { bsNone, bsSingle };

class TCustomFlatComboBox : public QComboBox {
public:
  explicit TCustomFlatComboBox(QWidget* Parent = nullptr);

  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  int32_t BorderColor() const { return FBorderColor; }
  void SetBorderColor(int32_t Value);
  // The control's colour (the box's background), stored number; clWindow until set.
  int32_t Color() const { return FColor; }
  void SetColor(int32_t Value);

protected:
  void paintEvent(QPaintEvent* Event) override;
  virtual void RedrawBorder(QPainter& Painter);
  virtual void PaintBorder(QPainter& Painter);

private:
  void ApplyColor();
  TBorderStyle FBorderStyle = bsSingle;
  int32_t FBorderColor = 0;  // black
  int32_t FColor;
};

class TFlatComboBox : public TCustomFlatComboBox {
public:
  using TCustomFlatComboBox::TCustomFlatComboBox;
};

}  // namespace corvanta
