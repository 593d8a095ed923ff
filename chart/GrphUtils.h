#pragma once
// Support routines of the chart: unit conversion, text wrapping, arrows, step tables,
// brackets of unit texts, option sets and plot-list navigation.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ChartTypes.h"
#include "Round.h"

namespace corvanta {

class TChartCanvas;
class TPlot;

inline long double MmToPixels(long double Dpi, long double Mm) { return Mm * Dpi / 25.4L; }
inline long double PixelsToMm(long double Dpi, long double Pixels) { return Pixels * 25.4L / Dpi; }
// Whole pixels of Mm millimetres, rounded as everywhere in the suite.
inline int MmToPx(long double Dpi, long double Mm) { return static_cast<int>(RoundHalfEven(static_cast<double>(MmToPixels(Dpi, Mm)))); }
inline int32_t RectHeight(const TRect& R) { return R.Bottom - R.Top; }
inline int32_t RectWidth(const TRect& R) { return R.Right - R.Left; }
inline TRect ShiftedRect(const TRect& R, int32_t DX, int32_t DY) {
  return {R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
}
// V := Min(Max(V, Lo), Hi): Hi wins when Lo > Hi.
inline void ClampInt(int32_t& V, int32_t Lo, int32_t Hi) { V = std::min(std::max(V, Lo), Hi); }

// Characters (not bytes) of Text that fit between Pos.X and Rect.Right.
int FitChars(TChartCanvas& Canvas, const TRect& Rect, std::string_view Text, TPoint Pos);
// 1-based position of the last blank among the first N characters; 0 when none.
int LastBlankBefore(std::string_view Text, int N);
// Flag bits of WrapText.
constexpr int wtBreakAtBlanks = 1;
constexpr int wtBreakAnywhere = 2;
// Writes Text into Rect from Pos line by line (or only measures it); Lines grows by
// the lines started, CharsDone counts the characters written.
void WrapText(int Flags, std::string_view Text, TChartCanvas& Canvas, const TRect& Rect, TPoint& Pos, int& Lines,
              int& CharsDone, bool MeasureOnly);
// A line with an open arrow head at To.
void DrawArrow(TChartCanvas& Canvas, TPoint From, TPoint To, int HeadLength, int HeadWidth);

// Flips the option with that ordinal in a 16-bit set; larger ordinals change nothing.
void ToggleOption(unsigned Option, uint16_t& Options);
// The largest step not above V, scanning from the last entry; the first entry when none.
int64_t LargestStepNotAbove(std::span<const int> Steps, double V);
// The same over the decades of the steps (1, 2, 5 gives ..., 20, 50, 100, ...).
int64_t DecadeStepNotAbove(std::span<const int> Steps, double V);

// "[" + Text + "]" unless Text already is in brackets.
std::string AddBrackets(std::string_view Text);
std::string StripBrackets(std::string_view Text);

// Numbers as the user reads and types them, with the locale's decimal separator:
// LocaleFloatToStr (shortest form, up to 15 significant digits), LocaleFixed (a fixed
// number of decimals) and LocaleStrToFloat, which takes only that separator and raises
// on anything else.
std::string LocaleFloatToStr(long double Value);
std::string LocaleFixed(double Value, int Decimals);
double LocaleStrToFloat(const std::string& Text);

// Minimum and maximum of the values given so far.
struct TMinMaxAcc {
  bool HasValue = false;
  double Min = 0, Max = 0;
};
void AccumulateMinMax(TMinMaxAcc& Acc, double X);

TPlot* LastPlotWithVisible(const std::vector<TPlot*>& List, bool Flag);
TPlot* PrevPlotWithVisible(const std::vector<TPlot*>& List, const TPlot* Plot, bool Flag);
// Starts at the first plot when Plot is not in List.
TPlot* NextPlotWithVisible(const std::vector<TPlot*>& List, const TPlot* Plot, bool Flag);

}  // namespace corvanta
