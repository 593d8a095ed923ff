/*
 * Works out a plot's value axis: where its grid lines stand, with how many decimals and which unit
 * prefix its values are written, and how tall the plot is. ComputeAxis cuts the visible part out
 * of the value range by Offset and Size, picks a round step and lets SetSignalFormats derive the
 * formats from it. The result stays in the plot's TValueAxis, where FormatValue and FormatLabel
 * read scale and format, so both follow the last computation. Heights are kept in millimetres and
 * become pixels only for a given resolution.
 */
#include "ValueAxis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "ChartCore.h"
#include "ChartData.h"
#include "DotNumber.h"
#include "Exception.h"
#include "GrphUtils.h"
#include "HxStrUtils.h"
#include "InputFaults.h"
#include "Round.h"

namespace corvanta {

// The digits after the separator set the denominator, and the fraction is not reduced: "0,125" has
// three of them and gives 125/1000.
TScalePair ParseScale(std::string_view Text) {
  std::string t(Text);
  size_t sep = t.find(',');
  if (sep == std::string::npos) sep = t.find('.');
  TScalePair p;
  if (sep == std::string::npos) {
    int32_t v = 0;
    if (!TextToInt(t, v)) throw Exception(NotIntegerText(t));
    p.Numerator = v;
    return p;
  }
  const size_t d = t.size() - sep - 1;
  t[sep] = '.';
  double v = 0;
  if (!DotStrToFloat(t, v)) throw Exception(NotNumberText(Text));
  const double den = std::pow(10.0, static_cast<double>(d));
  p.Denominator = static_cast<int32_t>(RoundHalfEven(den));
  p.Numerator = static_cast<int32_t>(RoundHalfEven(v * den));
  return p;
}

std::string FormatNumber(const std::string& Format, double V) {
  char buf[128];
  const bool ok = !Format.empty() && Format.find('%') != std::string::npos;
  // snprintf returns the length the whole text would have had, so a longer text is cut to the 127
  // characters the buffer holds; a negative result, an encoding error, gives an empty string.
  const int n = std::snprintf(buf, sizeof buf, ok ? Format.c_str() : "%g", V);
  return n < 0 ? std::string() : std::string(buf, std::min<size_t>(n, sizeof buf - 1));
}

std::string TValueAxis::FormatValue(double V) const {
  return FormatNumber(ValueFormat, V * ScaleToFloat(Scale));
}

std::string TValueAxis::FormatLabel(double V) const {
  return FormatNumber(LabelFormat.empty() ? "%1.2f" : LabelFormat, V * ScaleToFloat(Scale)) + LabelUnit;
}

// A negative RealHeight means that none was set. A binary plot without signals still gets the
// height of one band.
double GetRealHeight(TPlot& Plot) {
  if (Plot.RealHeight >= 0) return Plot.RealHeight;
  switch (Plot.GetKind()) {
    case pskBinary: {
      // A band for each of its binary signals.
      int bands = 0;
      for (int i = 0; i < Plot.SignalCount(); ++i) bands += Plot.GetSignal(i)->GetKind() == pskBinary;
      return Plot.Chart()->BinaryBandHeight() * std::max(1, bands);
    }
    case pskAnalog: return Plot.Chart()->AnalogFillHeight() > 0 ? Plot.Chart()->AnalogFillHeight() : Plot.Chart()->DefAnalogPlotHeight;
    default: return 20;
  }
}

double GetTotalHeight(TPlot& Plot) {
  const TTextLocation loc = Plot.Chart()->TextBoxLocation();
  return GetRealHeight(Plot) + (loc == tbTop || loc == tbBottom ? Plot.Chart()->TextBoxRealHeight() : 0);
}

int RealHeightPixels(TPlot& Plot, double DpiY) {
  return MmToPx(DpiY, GetRealHeight(Plot));
}

int TotalHeightPixels(TPlot& Plot, double DpiY) {
  return MmToPx(DpiY, GetTotalHeight(Plot));
}

void SetRealHeight(TPlot& Plot, double Mm) {
  Plot.LayoutValid = false;
  Plot.RealHeight = Mm;
  Plot.Invalidate();
}

void SetTotalHeight(TPlot& Plot, double Mm) {
  const TTextLocation loc = Plot.Chart()->TextBoxLocation();
  SetRealHeight(Plot, Mm - (loc == tbTop || loc == tbBottom ? Plot.Chart()->TextBoxRealHeight() : 0));
}

void SetMaxZoom(TPlot& Plot, double MaxZoom) {
  Plot.MinSpan = std::max(1e-6, MaxZoom != 0 ? 100 / MaxZoom : 0.0);
}

namespace {

// Rewrites each format field, so in a plot with several analog signals the last one decides. The
// step picks the prefix, k from 1000 and M from 1000000. Only below 1000 can the signal's own
// scale apply, and one with a zero denominator is passed over because ScaleToFloat divides by it.
void SetSignalFormats(TValueAxis& a, const TSignal& s, double step) {
  const std::string u = PrefixedUnit("", StripBrackets(PrefixedUnit("", s.GetUnits())));
  a.Scale = TScalePair{};
  a.Digits = 0;
  a.ValueFormat = "%1.0f";
  a.LabelFormat = "%5.3f";
  a.LabelUnit = " " + u;
  a.UnitsText = u;
  if (std::log10(step) < 0) {
    // Step 0.05 has the logarithm -1.3, which truncates to -1 and gives 2 decimals; step 0.2 gives
    // 1.
    a.Digits = static_cast<int32_t>(RoundHalfEven(std::fabs(std::trunc(std::log10(step)) - 1)));
    a.ValueFormat = "%1." + std::to_string(a.Digits) + "f";
  }
  const std::string label = "%5." + std::to_string(a.Digits + 3) + "f";
  a.LabelFormat = label;
  if (step >= 1000000) {
    a.Scale = MakeScale(1, 1000000);
    a.ValueFormat = "%5." + std::to_string(a.Digits + 1) + "f";
    a.UnitsText = PrefixedUnit("M", u);
    a.LabelUnit = " " + a.UnitsText;
  } else if (step >= 1000) {
    a.Scale = MakeScale(1, 1000);
    a.ValueFormat = "%5." + std::to_string(a.Digits) + "f";
    a.UnitsText = PrefixedUnit("k", u);
    a.LabelUnit = " " + a.UnitsText;
  } else if (const TSignalScale own = s.Scale(); !own.AutoUnits && own.CustomScale.Denominator != 0) {
    a.Scale = own.CustomScale;
    a.UnitsText = PrefixedUnit("", own.CustomUnits.str());
    a.LabelUnit = " " + a.UnitsText;
  }
}

}  // namespace

void ComputeAxis(TPlot& Plot, double DpiY) {
  TValueAxis& a = Plot.MakeAxis();
  // The early returns below then leave an axis without lines.
  a.Count = 0;
  const TPointSetKind kind = Plot.GetKind();
  if (kind == pskNone) return;
  if (kind == pskBinary) {
    a.Scale = TScalePair{};
    a.Digits = 0;
    a.ValueFormat = a.LabelFormat = "Y(t)=%1.0g";
    a.LabelUnit.clear();
    a.UnitsText.clear();
  }
  double mn = 0, mx = 0;
  if (!Plot.GetValueRange(mn, mx)) return;
  a.Count = 1;
  Plot.LayoutValid = true;
  const double H = RealHeightPixels(Plot, DpiY);
  const double h7 = RoundHalfEven(static_cast<double>(MmToPixels(DpiY, 7)));
  // The number of lines grows with the square root of the height: 70 mm are ten times 7 mm, so
  // sqrt(60) rounds to 8 lines.
  const double n = h7 > 0 ? RoundHalfEven(std::sqrt(6 * H / h7)) : 0;
  const double lo = mn + (mx - mn) * Plot.Offset / 100;
  const double hi = mn + (Plot.Offset + Plot.Size) / 100 * (mx - mn);
  const double span = hi - lo;
  if (n >= 1 && span != 0 && std::isfinite(span) && mx != mn) {
    // The raw step becomes 2, 5 or 10 times a power of ten: a span of 240 for 8 lines gives 30,
    // hence base 10, l 3 and a step of 50.
    const double raw = span / n;
    const double e = std::log10(raw);
    const double E = e > 0 ? std::trunc(e) : std::trunc(e) - 1;
    const double base = std::pow(10.0, E);
    const double l = std::trunc(raw / base);
    const double step = l > 5 ? base * 10 : l > 2 ? base * 5 : base * 2;
    for (int i = 0; i < Plot.SignalCount(); ++i)
      if (Plot.GetSignal(i)->GetKind() == pskAnalog) SetSignalFormats(a, *Plot.GetSignal(i), step);
    // Bounded by the candidates, not only by hi: a step too small to move v ends it.
    double v = std::trunc(lo / step) * step;
    a.ZeroIndex = -1;
    std::array<double, kMaxAxisLines> found{};
    int i = 0;
    for (int candidates = 0; v < hi && i < kMaxAxisLines && candidates < 4 * kMaxAxisLines; ++candidates) {
      // Truncation goes towards zero. With step 50 a lo of 70 starts at 50, which lies outside and
      // is skipped here, while a lo of -70 starts at -50, already the first line.
      if (v > lo) {
        found[i] = (v - mn) * 100 / (mx - mn);
        // Adding the step again and again can leave a tiny remainder where zero is meant, so
        // anything within a hundredth of a step counts as zero.
        if (std::fabs(v) < step * 0.01) a.ZeroIndex = i;
        ++i;
      }
      const double next = v + step;
      if (!(next > v)) break;
      v = next;
    }
    a.Count = i;
    a.Positions.assign(found.begin(), found.begin() + i);
  }
  // A span too narrow for lines keeps one line where the last computation put its first.
  if (a.Positions.size() < static_cast<size_t>(a.Count)) a.Positions.resize(a.Count);
  a.Valid = true;
}

}  // namespace corvanta
