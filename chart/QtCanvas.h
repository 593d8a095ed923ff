#pragma once
// The chart's routines on Qt: the canvas over a QPainter and colours.
#include <QColor>
#include <QRect>
#include <QPalette>
#include <QString>
#include <optional>
#include <string>

#include "ChartCanvas.h"

class QPainter;

namespace corvanta {

// A chart rectangle as Qt's (right and bottom edges excluded on both sides).
QRect ToQRect(const TRect& R);

class TQtCanvas : public TChartCanvas {
public:
  explicit TQtCanvas(QPainter& Painter) : FPainter(Painter) {}
  int TextWidth(std::string_view Text) override;
  int TextHeight(std::string_view Text) override;
  void TextRect(const TRect& Clip, int X, int Y, std::string_view Text) override;
  void Line(TPoint From, TPoint To) override;
  void Lines(const TPoint* Points, size_t Count) override;
  void FillRect(const TRect& Rect, TColor Color) override;
  void FillRects(const TRect* Rects, const TColor* Colors, size_t Count) override;
  void SetPen(TColor Color, int Width, bool Dotted) override;
  QPainter& Painter() { return FPainter; }

private:
  QColor Colour(TColor Color);

  QPainter& FPainter;
  std::optional<QPalette> FPalette;
};

// Rect cross-hatched in the scroll-bar colour; the painter's brush is solid afterwards.
void FillHatched(QPainter& Painter, const TRect& Rect);
// Text turned by Angle degrees counter-clockwise about its top-left corner at (X, Y).
void TextOutRotated(QPainter& Painter, std::string_view Text, int X, int Y, double Angle);

}  // namespace corvanta
