#pragma once
// A plot's value scale: the grid lines of its visible value span, the formats of its
// values and the unit prefix, and the plot heights in millimetres and pixels.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

class TPlot;
class TChartCore;

// Displayed value = stored value x Numerator / Denominator.
struct TScalePair {
  int32_t Denominator = 1;
  int32_t Numerator = 1;
  bool operator==(const TScalePair&) const = default;
};
inline TScalePair MakeScale(int32_t Numerator, int32_t Denominator) { return {Denominator, Numerator}; }
inline double ScaleToFloat(const TScalePair& p) { return double(p.Numerator) / p.Denominator; }
// "2.5" and "2,5" give 25/10, "3" gives 3/1; raises on a text that is no number.
TScalePair ParseScale(std::string_view Text);

constexpr int kMaxAxisLines = 50;

struct TValueAxis {
  TScalePair Scale;
  int32_t Digits = 0;
  // printf formats of the number alone; the unit follows as plain text, so a unit
  // like "%" is never read as a directive.
  std::string ValueFormat;
  std::string LabelFormat;
  std::string LabelUnit;  // appended after LabelFormat's number (" kV")
  std::string UnitsText;
  bool Valid = false;
  int32_t Count = 0;
  int32_t ZeroIndex = 0;
  // Percent of the full range from its minimum: at least Count of them, at most
  // kMaxAxisLines, held as many as the last computation found.
  std::vector<double> Positions;

  // A grid value as the axis writes it (scaled, ValueFormat).
  std::string FormatValue(double V) const;
  // A value with its unit, as the measurements write it (scaled, LabelFormat).
  std::string FormatLabel(double V) const;
};

// Computes the plot's axis (made at its first computation) for a surface of DpiY pixels
// per inch.
void ComputeAxis(TPlot& Plot, double DpiY);

// MinSpan := max(1e-6, 100 / MaxZoom) (0 = no limit).
void SetMaxZoom(TPlot& Plot, double MaxZoom);

// Heights in millimetres: the plot's own, else the chart's default for its kind.
double GetRealHeight(TPlot& Plot);
// The real height plus the text band when the text sits above or below the plot.
double GetTotalHeight(TPlot& Plot);
int RealHeightPixels(TPlot& Plot, double DpiY);
// A negative height reads as the chart's default; every change invalidates the plot.
void SetRealHeight(TPlot& Plot, double Mm);
// Takes off the text band when the text sits above or below the plot.
void SetTotalHeight(TPlot& Plot, double Mm);
int TotalHeightPixels(TPlot& Plot, double DpiY);

// printf with a number; an unusable format gives "%g".
std::string FormatNumber(const std::string& Format, double V);

}  // namespace corvanta
