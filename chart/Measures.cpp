// The values of a signal at the markers t1 and t2: the sample at the marker and the
// statistics over each marker's measuring window, kept until a marker moves.
#include <cmath>
#include <cstdio>

#include "ChartCore.h"
#include "ChartData.h"
#include "ValueAxis.h"
#include "VkBase.h"

namespace corvanta {

namespace {

double MaxAbs(double A, double B) { return std::max(std::fabs(A), std::fabs(B)); }

// "%f" of the binary state: two decimals with the user's decimal separator.
std::string FixedTwo(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s(buf);
  const char sep = LocaleFormatSettings().DecimalSeparator;
  for (char& c : s)
    if (c == '.') c = sep;
  return s;
}

void WindowBounds(const TMeasureWindow& W, TChartTime& S, TChartTime& E) {
  const long double w = W.WidthMs / kMsPerDay;
  switch (W.Pos) {
    case mwLeft: S = W.Time - w, E = W.Time; break;
    case mwCenter: S = W.Time - w / 2, E = W.Time + w / 2; break;
    case mwRight: S = W.Time, E = W.Time + w; break;
    default: S = E = W.Time; break;
  }
}

}  // namespace

std::string TSignal::FormatMeasure(double Value) const {
  const TValueAxis* a = GetAxis();
  if (!a) return FormatNumber("%1.2f", Value);
  return a->FormatLabel(Value);
}

void TSignal::UpdateMeasures(const TMeasureWindow& T1, const TMeasureWindow& T2) {
  const TMeasureWindow* w[2] = {&T1, &T2};
  // Kept only for a signal measured once: most signals of a large recording never are.
  TSeldom& seldom = Seldom();
  if (!seldom.Measures) seldom.Measures = std::make_unique<TMeasures>();
  TMeasures& m = *seldom.Measures;
  bool same = true;
  for (int k = 0; k < 2; ++k)
    same = same && m.Times[k] == w[k]->Time && m.Widths[k] == w[k]->WidthMs && m.Positions[k] == w[k]->Pos;
  if (same) return;
  for (int k = 0; k < 2; ++k) {
    m.Times[k] = w[k]->Time;
    m.Widths[k] = w[k]->WidthMs;
    m.Positions[k] = w[k]->Pos;
  }
  ++seldom.MeasureRuns;
  const TValueAxis* axis = GetAxis();
  const std::string units = axis ? axis->UnitsText : std::string();
  const int n = Plot ? Plot->SignalCount() : 1;
  const std::string current = n > 1 ? "Y" + std::to_string(Plot->IndexOfSignal(this) + 1) + "(t)" : "Y(t)";
  static const char* const kNames[] = {"", "RMS", "AVR", "RMS AC", "MAX", "MIN", "STD DEV"};
  for (TStdValues& block : m.Texts)
    for (size_t i = 0; i < block.size(); ++i) block[i] = {i == ifCurrent ? current : kNames[i], "", units};
  m.Area[0] = {"MAX", "", units};
  m.Area[1] = {"MIN", "", units};
  ComputeMeasures(m.Texts[0], T1);
  ComputeMeasures(m.Texts[1], T2);
}

void TSignal::ForgetMeasures() {
  if (!FSeldom || !FSeldom->Measures) return;
  TMeasures& m = *FSeldom->Measures;
  for (int k = 0; k < 2; ++k) m.Times[k] = m.Widths[k] = -1.0L;
}

const TStdValues& TSignal::MeasTexts(int Block) const {
  static const TStdValues kNone{};
  return FSeldom && FSeldom->Measures ? FSeldom->Measures->Texts[Block] : kNone;
}

const TStdValue& TSignal::AreaValue(int Index) const {
  static const TStdValue kNone{};
  return FSeldom && FSeldom->Measures ? FSeldom->Measures->Area[Index] : kNone;
}

void TSignal::ComputeMeasures(TStdValues& Block, const TMeasureWindow& W) {
  TChartTime S = 0, E = 0;
  WindowBounds(W, S, E);
  if (GetKind() == pskBinary) {
    TPointPos p;
    double v = 0;
    if (FindFloor(p, E) && p.PointSet->GetValue(p.Index, v)) Block[ifCurrent].Value = FixedTwo(v);
    return;
  }
  if (GetKind() != pskAnalog) return;
  TPointValue r;
  if (!ValueAtTime(r, W.Time)) return;
  if (r.Valid) Block[ifCurrent].Value = FormatMeasure(r.Value);
  TPointPos first;
  if (!FindCeil(first, S)) return;
  double mn = 0, mx = 0;
  if (!first.PointSet->GetRange(mn, mx)) return;
  double norm = MaxAbs(mn, mx);
  if (!(norm > 0) || !std::isfinite(norm)) norm = 1;
  // The samples that fill the window, from the spacing of the first two; 0 (walk to
  // the window's end) when they cannot be read or share one time.
  long long N = 0;
  TChartTime t1 = 0, t2 = 0;
  if (first.PointSet->GetTime(first.Index, t1) && first.PointSet->GetTime(first.Index + 1, t2) && t2 > t1)
    N = std::llround(W.WidthMs / static_cast<double>((t2 - t1) * kMsPerDay));
  double sum = 0, sumSq = 0, maxV = 0, minV = 0;
  long long count = 0, walked = 0;
  TPointPos p = first;
  for (bool more = true; more;) {
    double v = 0;
    TChartTime t = 0;
    const bool valid = p.PointSet->GetValue(p.Index, v) && p.PointSet->GetTime(p.Index, t);
    if (valid) {
      v /= norm;
      if (count == 0 || v > maxV) maxV = v;
      if (count == 0 || v < minV) minV = v;
      sum += v;
      sumSq += v * v;
      ++count;
    }
    ++walked;
    if (N > 0 ? walked >= N : (valid && t > E)) break;
    more = NextPoint(p);
  }
  // Only samples that could be read count: unreadable ones never lower the values.
  if (count == 0) return;
  const double mean = sum / count;
  double var = 0;
  p = first;
  for (long long i = 0; i < walked; ++i) {
    double v = 0;
    TChartTime t = 0;
    if (p.PointSet->GetValue(p.Index, v) && p.PointSet->GetTime(p.Index, t)) var += (v / norm - mean) * (v / norm - mean);
    if (i + 1 < walked && !NextPoint(p)) break;
  }
  Block[ifRMS].Value = FormatMeasure(std::sqrt(sumSq / count) * norm);
  Block[ifAVR].Value = FormatMeasure(mean * norm);
  Block[ifRMZ].Value = FormatMeasure(std::sqrt(var / count) * norm);
  Block[ifMAX].Value = FormatMeasure(maxV * norm);
  Block[ifMIN].Value = FormatMeasure(minV * norm);
  const double d = sumSq / count - mean * mean;
  if (d >= 0) Block[ifStdDev].Value = FormatMeasure(std::sqrt(d) * norm);
}

}  // namespace corvanta
