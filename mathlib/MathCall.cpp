/*
 * Serves one run of a math function: reads its parameter texts, turns the network period into
 * whole sample counts, and writes the output record's name, description, unit and range. Faulty
 * parameters or rates surface as EMathError, thrown to the routine's caller. Everything works
 * directly on the caller's block, so results land in its records. SumRange reads the finished
 * output samples and may replace the unit, so it must run after filling and naming.
 */
#include "MathCall.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "MathParams.h"
#include "Round.h"

namespace corvanta {

std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void SetField(char* field, size_t size, std::string_view text) {
  // One byte stays free for the terminating zero, so size must be at least 1; longer text is cut.
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

TMathCall::TMathCall(TMathCallBlock& block, int& freqQuarter)
    : FBlock(block), FCount(block.SampleCount), FFreqQuarter(freqQuarter) {}

std::string TMathCall::Param(int j) const { return FieldText(FBlock.Params[j].Text); }

double TMathCall::SamplesPerPeriod() const {
  double spp = FpDivide(FBlock.SampleRate, FBlock.LineFreq);
  // A zero or negative rate has no period to window over.
  if (!(spp > 0)) throw EMathError(MathMsg::kInvalidOp);
  return spp;
}

double TMathCall::PeriodSamples() const {
  double p = RoundHalfEven(SamplesPerPeriod());
  // A rate of 0.4 samples per period rounds to 0 and is refused here.
  if (!(p >= 1.0)) throw EMathError(MathMsg::kInvalidOp);
  return p;
}

int TMathCall::WindowLength(double periods) const {
  // With 20 samples per period, 1.5 periods give a window of 30 samples.
  double n = RoundHalfEven(periods * SamplesPerPeriod());
  // Also refuses NaN; a window longer than the signal would leave nothing to compute.
  if (!(n >= 1.0 && n <= static_cast<double>(FCount))) throw EMathError(MathMsg::kBadIlOkr);
  return static_cast<int>(n);
}

double TMathCall::PeriodsParam(int j, bool badTextIsIlOkr) const {
  std::string text = Param(j);
  if (text.empty()) return 1.0;
  try {
    return ParseMathFloat(text);
  } catch (const EMathError&) {
    // Windowed functions 10 to 14 replace the parser's message with this one; the harmonic ones
    // let the parser's error through.
    if (badTextIsIlOkr) throw EMathError(MathMsg::kBadIlOkr);
    throw;
  }
}

void TMathCall::NameOneInput(std::string_view title) {
  TMathSignalRec& x = InRec(0);
  TMathSignalRec& y = OutRec();
  std::string t(title);
  std::string unit = FieldText(x.Unit);
  SetField(y.Name, t + "(" + FieldText(x.Name) + ")");
  SetField(y.Description, t + "(" + FieldText(x.Description) + ")");
  SetField(y.Unit, unit);
}

void TMathCall::NameTwoInputs(std::string_view title, char op, int a, int b) {
  TMathSignalRec& y = OutRec();
  std::string t(title);
  SetField(y.Name, t);
  // The caller chooses the order through a and b: ILOCZYN passes 1, 0 and so names the second
  // input first.
  SetField(y.Description, t + "(" + FieldText(InRec(a).Name) + ")" + op + "(" + FieldText(InRec(b).Name) + ")");
  SetField(y.Unit, FieldText(InRec(a).Unit) + op + FieldText(InRec(b).Unit));
}

void TMathCall::NameManyInputs(std::string_view title) {
  std::string descr(title);
  std::string unit;
  for (int i = InputCount() - 1; i >= 0; --i) {
    bool last = (i == InputCount() - 1);
    descr += (last ? "(" : "+(") + FieldText(InRec(i).Name) + ")";
    unit += (last ? "" : "+") + FieldText(InRec(i).Unit);
  }
  TMathSignalRec& y = OutRec();
  SetField(y.Name, title);
  SetField(y.Description, descr);
  SetField(y.Unit, unit);
}

void TMathCall::CopyRange(int i) { SetRange(InRec(i).Max, InRec(i).Min, InRec(i).Ratio); }

void TMathCall::SetRange(double max, double min, double ratio) {
  TMathSignalRec& y = OutRec();
  y.Max = FpChecked(max);
  y.Min = FpChecked(min);
  y.Ratio = FpChecked(ratio);
}

void TMathCall::ProductRange() {
  double max = InRec(0).Max * InRec(1).Max;
  SetRange(max, -max, InRec(0).Ratio * InRec(1).Ratio);
}

void TMathCall::SumRange() {
  // Dereferencing the results needs at least one sample; CheckBlock refuses empty signals
  // beforehand.
  auto [lo, hi] = std::minmax_element(Out().begin(), Out().end());
  double low = *lo, high = *hi;
  int n = InputCount();

  std::string unit = FieldText(InRec(0).Unit);
  bool sameUnit = true;
  for (int i = 1; i < n; ++i) sameUnit = sameUnit && FieldText(InRec(i).Unit) == unit;
  if (sameUnit) {
    SetField(OutRec().Unit, unit);
    // The narrowest input range that holds the whole result keeps its scale.
    int best = -1;
    for (int i = 0; i < n; ++i) {
      const TMathSignalRec& x = InRec(i);
      // Strict comparison lets the earlier input win a tie. For a result within -8 to 8, a range
      // of -10 to 10 beats -100 to 100.
      if (x.Min <= low && high <= x.Max && (best < 0 || x.Max - x.Min < InRec(best).Max - InRec(best).Min))
        best = i;
    }
    if (best >= 0) return CopyRange(best);
  }

  double max = 0, min = 0;
  for (int i = 0; i < n; ++i) {
    max += InRec(i).Max;
    min += InRec(i).Min;
  }
  if (low < min || high > max) {
    double d = high - low;
    // A constant result still needs a range of some height: 25 above the summed maximum gives 24.9
    // to 25.1.
    if (d == 0) d = 1;
    max = high + 0.1 * d;
    min = low - 0.1 * d;
  }
  SetRange(max, min, 1.0);
}

}  // namespace corvanta
