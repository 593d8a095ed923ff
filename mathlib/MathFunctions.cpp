#include "MathFunctions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "Cp1250.h"
#include "DotNumber.h"
#include "MathCall.h"
#include "MathParams.h"
#include "Round.h"

namespace corvanta {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSqrt2 = std::numbers::sqrt2;

// y[k] = f(k) for every k, each result checked for faults.
template <class F>
void FillAll(std::span<double> y, F f) {
  for (size_t k = 0; k < y.size(); ++k) y[k] = FpChecked(f(k));
}

// Windowed output: 0 before start, f(k) from start on.
template <class F>
void FillFrom(std::span<double> y, int64_t start, F f) {
  size_t first = static_cast<size_t>(std::clamp<int64_t>(start, 0, static_cast<int64_t>(y.size())));
  std::fill(y.begin(), y.begin() + first, 0.0);
  for (size_t k = first; k < y.size(); ++k) y[k] = FpChecked(f(k));
}

// Sum over the window of n samples that ends just before sample k.
template <class F>
double WindowSum(size_t k, int n, F term) {
  double sum = 0;
  size_t base = k - static_cast<size_t>(n);
  for (int i = 0; i < n; ++i) sum += term(base + i, i);
  return sum;
}

// IL_OKR and FUN_OKNA of the windowed functions 10 to 14.
struct TWindow {
  int n;
  std::vector<double> w;
};

TWindow ReadWindow(TMathCall& call) {
  int n = call.WindowLength(call.PeriodsParam(0, true));
  return {n, WindowWeights(ParseWindowKind(call.Param(1)), n)};
}

// First-harmonic (or H-th harmonic) phasor over the window before sample k:
// C = 1/N sum x*c, S = 1/N sum x*s with c, s = sqrt2 cos, sin(2 pi H i / P), weights
// folded in. A sine of effective value V and phase phi at the window start gives
// C = V sin phi, S = V cos phi.
struct TPhasor {
  double C = 0;
  double S = 0;
};

class TPhasorRefs {
public:
  TPhasorRefs(int n, double p, double harmonic, const std::vector<double>* weights) : FN(n), FC(n), FS(n) {
    for (int i = 0; i < n; ++i) {
      double a = 2.0 * kPi * harmonic * i / p;
      double w = weights ? (*weights)[i] : 1.0;
      FC[i] = kSqrt2 * std::cos(a) * w;
      FS[i] = kSqrt2 * std::sin(a) * w;
    }
  }
  TPhasor At(std::span<const double> x, size_t k) const {
    TPhasor r;
    size_t base = k - static_cast<size_t>(FN);
    for (int i = 0; i < FN; ++i) {
      r.C += x[base + i] * FC[i];
      r.S += x[base + i] * FS[i];
    }
    r.C /= FN;
    r.S /= FN;
    return r;
  }

private:
  int FN;
  std::vector<double> FC, FS;
};

double Modulus(TPhasor p) { return std::sqrt(p.C * p.C + p.S * p.S); }

// Angle in degrees, within (-180, 180].
double AngleDeg(TPhasor p) {
  if (p.S == 0) return p.C > 0 ? 90.0 : -90.0;
  double a = std::atan(p.C / p.S) * 180.0 / kPi;
  if (p.S < 0) {
    a += 180.0;
    if (a > 180.0) a -= 360.0;
  }
  return a;
}

// Functions 15 to 20 share IL_OKR (any conversion message) and the references.
struct THarmonicWindow {
  int n;
  TPhasorRefs refs;
};

THarmonicWindow ReadHarmonicWindow(TMathCall& call) {
  int n = call.WindowLength(call.PeriodsParam(0, false));
  return {n, TPhasorRefs(n, call.PeriodSamples(), 1.0, nullptr)};
}

// Runs f(P1, P2) from sample N on for the two-input first-harmonic functions.
template <class F>
void TwoPhasors(TMathCall& call, F f) {
  THarmonicWindow hw = ReadHarmonicWindow(call);
  auto x1 = call.In(0);
  auto x2 = call.In(1);
  FillFrom(call.Out(), hw.n, [&](size_t k) { return f(hw.refs.At(x1, k), hw.refs.At(x2, k)); });
}

// SUMA, SUMA3 and SUMA4: the inputs added from the first to the last. The naming of
// two inputs, T(X2)+(X1) with the unit X2+X1, is the many-input rule's too.
void SumOfInputs(TMathCall& call, std::string_view title) {
  FillAll(call.Out(), [&](size_t k) {
    double sum = call.In(0)[k];
    for (int i = 1; i < call.InputCount(); ++i) sum += call.In(i)[k];
    return sum;
  });
  call.NameManyInputs(title);
  call.SumRange();
}

// Angle of X1's first-harmonic phasor less that of X2, in [-180, 180]. Both angles
// lie in (-180, 180], so one turn of 360 always brings the difference back.
void AngleBetween(TMathCall& call, std::string_view title, char op) {
  TwoPhasors(call, [](TPhasor p1, TPhasor p2) {
    double d = AngleDeg(p1) - AngleDeg(p2);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
  });
  call.SetRange(200, -200, 1);
  call.NameTwoInputs(title, op, 0, 1);
}

}  // namespace

void FunNeg(TMathCall& call) {
  auto x = call.In(0);
  FillAll(call.Out(), [&](size_t k) { return -x[k]; });
  call.SetRange(-call.InRec(0).Min, -call.InRec(0).Max, call.InRec(0).Ratio);
  call.NameOneInput("NEG");
}

void FunMnoz(TMathCall& call) {
  double a = ParseMathFloat(call.Param(0));
  auto x = call.In(0);
  FillAll(call.Out(), [&](size_t k) { return a * x[k]; });
  call.SetRange(a * call.InRec(0).Max, a * call.InRec(0).Min, call.InRec(0).Ratio);
  call.NameOneInput("MNOZ");
}

void FunAbs(TMathCall& call) {
  auto x = call.In(0);
  FillAll(call.Out(), [&](size_t k) { return std::fabs(x[k]); });
  double max = std::max(std::fabs(call.InRec(0).Max), std::fabs(call.InRec(0).Min));
  call.SetRange(max, -0.05 * max, call.InRec(0).Ratio);
  call.NameOneInput("ABS");
}

void FunSuma(TMathCall& call) { SumOfInputs(call, "SUMA"); }

void FunSuma3(TMathCall& call) { SumOfInputs(call, "SUMA3"); }

void FunSuma4(TMathCall& call) { SumOfInputs(call, "SUMA4"); }

void FunDodaj(TMathCall& call) {
  double b = ParseMathFloat(call.Param(0));
  auto x = call.In(0);
  FillAll(call.Out(), [&](size_t k) { return x[k] + b; });
  call.SetRange(call.InRec(0).Max + b, call.InRec(0).Min + b, call.InRec(0).Ratio);
  call.NameOneInput("DODAJ");
}

void FunRoznica(TMathCall& call) {
  auto x1 = call.In(0);
  auto x2 = call.In(1);
  FillAll(call.Out(), [&](size_t k) { return x1[k] - x2[k]; });
  call.NameTwoInputs("ROZNICA", '-', 0, 1);
  call.SumRange();
}

void FunIloczyn(TMathCall& call) {
  auto x1 = call.In(0);
  auto x2 = call.In(1);
  FillAll(call.Out(), [&](size_t k) { return x1[k] * x2[k]; });
  call.ProductRange();
  call.NameTwoInputs("ILOCZYN", '*', 1, 0);
}

void FunRms(TMathCall& call) {
  TWindow win = ReadWindow(call);
  auto x = call.In(0);
  FillFrom(call.Out(), win.n, [&](size_t k) {
    double sum = WindowSum(k, win.n, [&](size_t j, int i) { return x[j] * x[j] * win.w[i]; });
    return FpSqrt(sum / win.n);
  });
  call.CopyRange(0);
  call.NameOneInput("RMS");
}

void FunAvr(TMathCall& call) {
  TWindow win = ReadWindow(call);
  auto x = call.In(0);
  FillFrom(call.Out(), win.n, [&](size_t k) {
    return WindowSum(k, win.n, [&](size_t j, int i) { return x[j] * win.w[i]; }) / win.n;
  });
  call.CopyRange(0);
  call.NameOneInput("AVR");
}

void FunOkno(TMathCall& call) {
  TWindow win = ReadWindow(call);
  FillAll(call.Out(), [&](size_t k) { return win.w[k % static_cast<size_t>(win.n)]; });
  call.SetRange(5, -1, 1);
  SetField(call.OutRec().Name, "OKNO");
  SetField(call.OutRec().Description, "TRIANGLE");
}

void FunMocP(TMathCall& call) {
  TWindow win = ReadWindow(call);
  auto x1 = call.In(0);
  auto x2 = call.In(1);
  FillFrom(call.Out(), win.n, [&](size_t k) {
    return WindowSum(k, win.n, [&](size_t j, int i) { return x1[j] * x2[j] * win.w[i]; }) / win.n;
  });
  call.ProductRange();
  call.NameTwoInputs("MOC_P", '*', 0, 1);
}

void FunMocQ(TMathCall& call) {
  TWindow win = ReadWindow(call);
  // X2 is taken a quarter period earlier; a quarter longer than the signal leaves
  // nothing to compute.
  double quarter = std::min(RoundHalfEven(call.SamplesPerPeriod() / 4.0), static_cast<double>(call.Count()));
  int64_t q4 = static_cast<int64_t>(std::max(quarter, 0.0));
  auto x1 = call.In(0);
  auto x2 = call.In(1);
  FillFrom(call.Out(), win.n + q4, [&](size_t k) {
    return WindowSum(k, win.n, [&](size_t j, int i) { return x1[j] * x2[j - q4] * win.w[i]; }) / win.n;
  });
  call.ProductRange();
  call.NameTwoInputs("MOC_Q", '#', 0, 1);
}

void FunFaza(TMathCall& call) { AngleBetween(call, "FAZA_1H", '&'); }

void FunMocP1H(TMathCall& call) {
  TwoPhasors(call, [](TPhasor p1, TPhasor p2) { return p1.C * p2.C + p1.S * p2.S; });
  call.ProductRange();
}

void FunMocQ1H(TMathCall& call) {
  TwoPhasors(call, [](TPhasor p1, TPhasor p2) { return p1.C * p2.S - p1.S * p2.C; });
  call.ProductRange();
}

void FunFreq50(TMathCall& call) {
  THarmonicWindow hw = ReadHarmonicWindow(call);
  auto x = call.In(0);
  double m = 0;
  for (double v : x) m = std::max(m, std::fabs(v));
  if (m > 1) {
    for (double& v : x) v /= m;
  }

  // Q and the history of phasors are the library's frequency state.
  double quarter = std::min(std::floor(call.PeriodSamples() / 4.0), static_cast<double>(call.Count()));
  int q = static_cast<int>(quarter);
  call.FreqQuarter() = q;
  std::vector<TPhasor> history(static_cast<size_t>(call.Count()));
  auto back = [&](size_t k, size_t by) { return k >= by ? history[k - by] : TPhasor{}; };

  auto y = call.Out();
  std::fill(y.begin(), y.begin() + hw.n, 0.0);
  for (size_t k = static_cast<size_t>(hw.n); k < y.size(); ++k) {
    TPhasor z = hw.refs.At(x, k);
    history[k] = z;
    TPhasor a = back(k, q);
    TPhasor b = back(k, 2 * static_cast<size_t>(q));
    // Ratio of the phasor's turn over two quarters to its turn over one: cos(Q w).
    // Every fault of this step (zero denominator, |r| > 1, Q = 0) gives 0.
    double den = z.S * a.C - z.C * a.S;
    double r = den != 0 ? 0.5 * (z.S * b.C - z.C * b.S) / den : NAN;
    double f = 0;
    if (q > 0 && std::fabs(r) <= 1.0) f = std::atan2(std::sqrt(1.0 - r * r), r) / q * call.SampleRate() / (2.0 * kPi);
    y[k] = std::isfinite(f) ? std::clamp(f, -100.0, 100.0) : 0.0;
  }
  call.SetRange(100, -100, 1);
  call.NameOneInput("FREQ");
}

void FunAdmin1H(TMathCall& call) {
  TwoPhasors(call, [](TPhasor p1, TPhasor p2) { return FpDivide(Modulus(p1), Modulus(p2)); });
  const TMathSignalRec& x1 = call.InRec(0);
  const TMathSignalRec& x2 = call.InRec(1);
  double max = FpDivide(x1.Max, x2.Max);
  call.SetRange(max, -max, FpDivide(x1.Ratio, x2.Ratio));
  call.NameTwoInputs("IMPED_1H", '/', 0, 1);
}

void FunKatAd1H(TMathCall& call) { AngleBetween(call, "IMKAT_1H", '-'); }

void FunPierwiastek(TMathCall& call) {
  auto x = call.In(0);
  FillAll(call.Out(), [&](size_t k) { return FpSqrt(x[k]); });
  const TMathSignalRec& in = call.InRec(0);
  call.SetRange(FpSqrt(in.Max), FpSqrt(in.Min), in.Ratio);
  call.NameOneInput("PIERWIASTEK");
  SetField(call.OutRec().Unit, "SQRT(" + FieldText(in.Unit) + ")");
}

void FunStosunek(TMathCall& call) {
  double limit = std::fabs(ParseMathFloat(call.Param(0)));
  auto x1 = call.In(0);
  auto x2 = call.In(1);
  double lastSign = 1;
  FillAll(call.Out(), [&](size_t k) {
    double a = x1[k], b = x2[k];
    double y = (b != 0) ? a / b : NAN;
    if (!std::isfinite(y)) {
      // The quotient faulted (division by zero or overflow): the limit, signed by
      // the operands, or by the last good quotient when one of them is zero.
      if (a == 0 || b == 0) return lastSign * limit;
      return ((a > 0) == (b > 0)) ? limit : -limit;
    }
    lastSign = y > 0 ? 1 : -1;
    if (limit > 0 && std::fabs(y) > limit) y = y > 0 ? limit : -limit;
    return y;
  });
  call.CopyRange(0);
  call.NameTwoInputs("STOSUNEK", '/', 0, 1);
}

void FunOpoznienie(TMathCall& call) {
  double dt = StrToFloatLoc(call.Param(0));
  // A shift beyond the recording leaves nothing of the signal; it is refused rather
  // than converted past the integer range.
  // The fraction is dropped, but a product that misses a whole number only by binary
  // rounding (0.3 ms at 10 kHz is 2.9999999999999996) counts as that number.
  double exact = dt / 1000.0 * call.SampleRate();
  double nearest = std::round(exact);
  double shiftSamples = std::fabs(exact - nearest) <= 1e-9 * std::max(1.0, std::fabs(exact)) ? nearest : std::trunc(exact);
  if (!(std::fabs(shiftSamples) <= static_cast<double>(call.Count()))) throw EMathError(MathMsg::kBadShift);
  int64_t shift = static_cast<int64_t>(shiftSamples);
  auto x = call.In(0);
  int64_t count = call.Count();
  FillAll(call.Out(), [&](size_t k) {
    int64_t from = static_cast<int64_t>(k) - shift;
    return (from >= 0 && from < count) ? x[static_cast<size_t>(from)] : 0.0;
  });
  call.CopyRange(0);
  call.NameOneInput(Utf8ToCp1250("OPÓŹNIENIE " + FixedText(dt, 2) + " ms"));
}

void FunModulNH(TMathCall& call) {
  int harmonic = ParseMathInt(call.Param(0));
  TWindowKind kind = ParseWindowKind(call.Param(1));
  int periods = ParseMathInt(call.Param(2));
  double p = RoundHalfEven(call.SamplesPerPeriod());
  double n = static_cast<double>(periods) * p;
  if (!(n >= 1.0 && n <= static_cast<double>(call.Count()))) throw EMathError(MathMsg::kBadIlOkr);
  if (!(p >= 1.0)) throw EMathError(MathMsg::kInvalidOp);
  int len = static_cast<int>(n);
  std::vector<double> w = WindowWeights(kind, len);
  TPhasorRefs refs(len, p, harmonic, &w);
  auto x = call.In(0);
  FillFrom(call.Out(), len, [&](size_t k) {
    TPhasor z = refs.At(x, k);
    // The zeroth harmonic is the signal's DC level, its (weighted) mean: C carries
    // the mean times sqrt 2 like every harmonic's effective value.
    return harmonic == 0 ? z.C / kSqrt2 : Modulus(z);
  });
  call.CopyRange(0);
  call.NameOneInput(Utf8ToCp1250("Moduł " + std::to_string(harmonic) + " harm"));
}

}  // namespace corvanta
