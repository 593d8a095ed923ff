#pragma once
// The surface the chart's routines draw on: a painter on a widget, an image or a
// printer, or a recording surface in the tests. Coordinates are pixels; a text's
// reference point is its top-left corner.
#include <cstddef>
#include <string_view>

#include "ChartTypes.h"

namespace corvanta {

class TChartCanvas {
public:
  virtual ~TChartCanvas() = default;
  virtual int TextWidth(std::string_view Text) = 0;
  virtual int TextHeight(std::string_view Text) = 0;
  // Text (UTF-8) with its top-left corner at (X, Y), clipped to Clip.
  virtual void TextRect(const TRect& Clip, int X, int Y, std::string_view Text) = 0;
  // A line with the current pen, both end points included.
  virtual void Line(TPoint From, TPoint To) = 0;
  // Count lines at once, each from Points[2k] to Points[2k + 1], with the current pen:
  // the same pixels as Line for each in turn, at less cost per line on a surface that
  // takes them together.
  virtual void Lines(const TPoint* Points, size_t Count) {
    for (size_t k = 0; k < Count; ++k) Line(Points[2 * k], Points[2 * k + 1]);
  }
  virtual void FillRect(const TRect& Rect, TColor Color) = 0;
  // Count rectangles in turn, each in its colour: the same pixels as FillRect for each,
  // at less cost per rectangle on a surface that takes them together.
  virtual void FillRects(const TRect* Rects, const TColor* Colors, size_t Count) {
    for (size_t k = 0; k < Count; ++k) FillRect(Rects[k], Colors[k]);
  }
  // The pen of the following lines; Width in pixels.
  virtual void SetPen(TColor Color, int Width, bool Dotted) {
    (void)Color, (void)Width, (void)Dotted;
  }
};

}  // namespace corvanta
