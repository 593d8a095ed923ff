/*
 * Turns one signal into a phasor at a marker time and formats it for display. Calculate derives a
 * scale from the signal's whole value range, picks the point set that covers the time and hands it
 * to Transform, which correlates the period before the marker with a sine and a cosine. ValuesText
 * and ArgumentDegrees only read the stored results, so Calculate has to run first.
 */
#include "Phasor.h"

#include <cmath>
#include <numbers>
#include <cstdio>

#include "ChartTexts.h"
#include "ComtradeLang.h"
#include "FormatText.h"
#include "Round.h"
#include "ValueAxis.h"

namespace corvanta {

namespace {

// Adds brackets only where they are missing: "V" and "[V]" both give "[V]". The size test keeps
// front() and back() off an empty string.
std::string Bracketed(const std::string& Unit) {
  if (Unit.size() >= 2 && Unit.front() == '[' && Unit.back() == ']') return Unit;
  return "[" + Unit + "]";
}

}  // namespace

TTransform::TTransform(TSignal& S, double AFreq, int32_t AHarmonic)
    : Signal(&S), Harmonic(AHarmonic), LineFreq(AFreq), Color(S.PointSetCount() > 0 ? S.Color : 0x0000FF) {}

bool TTransform::Calculate(TChartTime Time) {
  Re = Im = Magnitude = 0;
  // Set up front, so this text stands for each failure below that sets no text of its own.
  ErrorText = ChartText("PHASOR_NO_DATA");
  Valid = false;
  double mn = 0, mx = 0;
  // The RMS value of a sine that fills the whole range: -100 to 100 gives 200 / 2.828 = 70.71.
  const double range = Signal->GetValueRange(mn, mx) ? std::fabs(mx - mn) / (2 * std::sqrt(2.0)) : 0;
  if (!(range > 0) || !std::isfinite(range)) {
    ErrorText = FormatText(ChartText("PHASOR_NO_RANGE_S"), {Signal->GetLabelText()});
    return false;
  }
  RangeRms = range;
  for (int i = 0; i < Signal->PointSetCount(); ++i) {
    TPointSet& ps = *Signal->GetPointSet(i);
    // The first point set that covers Time decides the result; later ones are not tried, even if
    // Transform fails.
    if (ps.GetStartTime() <= Time && Time <= ps.GetEndTime()) {
      Valid = Transform(ps, Time);
      return Valid;
    }
  }
  return false;
}

bool TTransform::Transform(TPointSet& P, TChartTime Time) {
  if (!(LineFreq > 0) || Harmonic < 1) return false;
  // One period of the harmonic, not of the line: at 50 Hz 20 ms for harmonic 1, 4 ms for harmonic
  // 5.
  PeriodMs = 1000 / LineFreq / Harmonic;
  TPointValue start, end;
  if (!P.GetValueAtTime(start, Time - PeriodMs / kMsPerDay) || !P.GetValueAtTime(end, Time)) return false;
  const auto iEnd = static_cast<int64_t>(RoundHalfEven(end.Index));
  const auto iStart = static_cast<int64_t>(RoundHalfEven(start.Index));
  const int64_t n = iEnd - iStart;
  if (n < 9) {
    ErrorText = ChartText("PHASOR_LOW_RATE");
    return false;
  }
  Magnitude = Argument = 0;
  double s = 0, c = 0;
  for (int64_t k = 1; k <= n; ++k) {
    // The angle grows backwards in time from the marker, over the n samples iEnd - 1 down to
    // iStart.
    const double alpha = double(k) / double(n) * 2 * std::numbers::pi;
    double v = 0;
    if (!P.GetValue(iEnd - k, v)) {
      ErrorText = FormatText(ChartText("PHASOR_NO_PERIOD_S"), {std::to_string(k)});
      return false;
    }
    v /= RangeRms;
    s += std::sin(alpha) * v / double(n);
    c += std::cos(alpha) * v / double(n);
  }
  Magnitude = std::sqrt(s * s + c * c);
  double phi = 0;
  // Below the threshold phi stays 0, which also avoids dividing by a zero Magnitude.
  if (Magnitude >= MinAmplitude) {
    phi = std::acos(std::clamp(s / Magnitude, -1.0, 1.0));
    // acos covers only 0 to pi; the sign of the cosine sum selects the other half turn.
    if (c < 0) phi = 2 * std::numbers::pi - phi;
  }
  // Gives the phase of a sine at the marker: at its positive peak s = 0 and c > 0, so phi and
  // Argument are both pi / 2, or 90 degrees.
  Argument = std::numbers::pi - phi;
  Re = std::cos(Argument) * Magnitude;
  Im = std::sin(Argument) * Magnitude;
  return true;
}

double TTransform::ArgumentDegrees() const { return RoundHalfEven(Argument * 360 / (2 * std::numbers::pi)); }

std::string TTransform::ValuesText() const {
  const TValueAxis* axis = Signal->GetAxis();
  if (!Valid || !axis) return {};
  // A sine over the full range has Magnitude 0.7071, so with RangeRms 70.71 this gives the RMS
  // value 70.71, before the axis scale.
  const double amp = std::sqrt(2.0) * Magnitude * RangeRms * ScaleToFloat(axis->Scale);
  char buf[96];
  std::snprintf(buf, sizeof buf, "Amp=%.2f ", amp);
  return buf + Bracketed(axis->UnitsText) + " Arg=" + std::to_string(static_cast<int>(ArgumentDegrees()));
}

}  // namespace corvanta
