/*
 * Phasor arithmetic and whole-channel operations for the locator. The one-shot path builds the
 * tables and sums a single window. The channel-wide functions first size the output and zero its
 * head, then let the sliding sum write the remaining samples. That order matters, because sizing
 * alone leaves old values in a reused signal.
 */
#include "MathVFunc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace corvanta {

double Magnitude(TComplex p) { return std::sqrt(p.R * p.R + p.X * p.X); }

// atan covers only -90 to 90 degrees, so a negative R is moved half a turn towards the sign of X:
// (-1, 1) gives -45 + 180 = 135, and (-1, -1) gives 45 - 180 = -135.
double ComplexAngle(TComplex p) {
  if (p.R != 0.0) {
    double a = std::atan(p.X / p.R) * 180.0 / std::numbers::pi;
    if (p.R < 0.0) a += p.X >= 0.0 ? 180.0 : -180.0;
    return a;
  }
  return p.X > 0.0 ? 90.0 : -90.0;
}

// Corrects by one turn at most, enough for the difference of two ComplexAngle results: 270 becomes
// -90, while 180 and -180 both stay.
double NormalizeAngle(double degrees) {
  if (degrees > 180.0) degrees -= 360.0;
  if (degrees < -180.0) degrees += 360.0;
  return degrees;
}

TComplex operator+(TComplex p, TComplex q) { return {p.R + q.R, p.X + q.X}; }
TComplex operator-(TComplex p, TComplex q) { return {p.R - q.R, p.X - q.X}; }
TComplex operator*(TComplex p, TComplex q) { return {p.R * q.R - p.X * q.X, p.R * q.X + p.X * q.R}; }
TComplex operator*(double k, TComplex p) { return {k * p.R, k * p.X}; }

TComplex operator/(TComplex p, TComplex q) {
  double d = q.R * q.R + q.X * q.X;
  return {(p.R * q.R + p.X * q.X) / d, (p.X * q.R - p.R * q.X) / d};
}

TComplex Mirror(TComplex p) { return {p.R, -p.X}; }

std::string FormatPolar(TComplex p, std::string_view unit) {
  return FixedText(Magnitude(p), 2) + "[" + std::string(unit) + "]  " +
         FixedText(ComplexAngle(p), 1) + "[deg]";
}

std::string FormatRect(TComplex p, std::string_view unit) {
  return FixedText(p.R, 2) + "+j" + FixedText(p.X, 2) + " [" + std::string(unit) + "]";
}

void ClearSignal(TSignal& ch) {
  for (double& v : ch) v = 0.0;
}

void NegateSignal(TSignal& ch) {
  for (double& v : ch) v = -v;
}

void AddScaled(TSignal& dst, const TSignal& src, double k) {
  size_t n = std::min(dst.size(), src.size());
  for (size_t i = 0; i < n; ++i) dst[i] = k * src[i] + dst[i];
}

// When the lengths differ, dst is cleared before the inputs are read, so it must be neither a nor
// b.
void ScaledSum(TSignal& dst, const TSignal& a, double ka, const TSignal& b, double kb) {
  if (a.size() != dst.size() || b.size() != dst.size()) {
    ClearSignal(dst);
    AddScaled(dst, a, ka);
    AddScaled(dst, b, kb);
    return;
  }
  // One pass with the very operations of the three above, in their order.
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = kb * b[i] + (ka * a[i] + 0.0);
}

void Difference(TSignal& dst, const TSignal& a, const TSignal& b) {
  size_t n = std::min(a.size(), b.size());
  // dst only grows; a longer one keeps its samples past n.
  if (dst.size() < n) dst.resize(n);
  for (size_t i = 0; i < n; ++i) dst[i] = a[i] - b[i];
}

TFourierTables::TFourierTables(int n) : Cos(n), Sin(n) {
  for (int k = 0; k < n; ++k) {
    // The sqrt(2) factor, with the division by n in At, yields RMS values: a sine of amplitude 10
    // gives a magnitude of about 7.07.
    double w = 2.0 * std::numbers::pi * k / n;
    Cos[k] = std::numbers::sqrt2 * std::cos(w);
    Sin[k] = std::numbers::sqrt2 * std::sin(w);
  }
}

TComplex TFourierTables::At(const TSignal& ch, size_t s) const {
  size_t n = Cos.size();
  // s - n is unsigned and would wrap for s below n.
  const double* x = ch.data() + (s - n);
  double r = 0.0, i = 0.0;
  for (size_t k = 0; k < n; ++k) {
    r += x[k] * Cos[k];
    i += x[k] * Sin[k];
  }
  return {r / static_cast<double>(n), i / static_cast<double>(n)};
}

TPhasorSlide::TPhasorSlide(int n)
    : FTables(n), FCosUnit(static_cast<size_t>(n)), FSinUnit(static_cast<size_t>(n)), FLen(static_cast<size_t>(n)),
      FScale(1.0 / static_cast<double>(n)) {
  // Run uses these tables only to rotate its sums, so they must have unit amplitude; the sqrt(2)
  // is already in the sums.
  for (size_t k = 0; k < FLen; ++k) {
    FCosUnit[k] = FTables.Cos[k] / std::numbers::sqrt2;
    FSinUnit[k] = FTables.Sin[k] / std::numbers::sqrt2;
  }
}

TComplex PhasorAt(const TSignal& ch, size_t s, int n) { return TFourierTables(n).At(ch, s); }

void SizeWithHead(TSignal& dst, size_t size, size_t head, double value) {
  // Every sample from head on is written by the caller: a second pass that clears
  // them first would only cost time.
  dst.resize(size, value);
  // resize fills only the samples it adds, so the head of a reused signal needs this.
  std::fill(dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(std::min(head, size)), value);
}

// Must match the early return of SlidePhasors: with n = 20, size 100 gives 20, but size 20 gives
// 20 because no window is written.
size_t PhasorHead(size_t size, int n) {
  return n <= 0 || size <= static_cast<size_t>(n) ? size : static_cast<size_t>(n);
}

// rch and xch must be separate from src, whose samples are still read after earlier outputs are
// written.
void PhasorSignals(TSignal& rch, TSignal& xch, const TSignal& src, int n) {
  const size_t size = src.size();
  SizeWithHead(rch, size, PhasorHead(size, n), 0.0);
  SizeWithHead(xch, size, PhasorHead(size, n), 0.0);
  const double* x = src.data();
  SlidePhasors(size, n, [x](size_t k) { return x[k]; }, [&](size_t s, TComplex p) {
    rch[s] = p.R;
    xch[s] = p.X;
  });
}

void FundamentalRms(TSignal& dst, const TSignal& src, int n) {
  SizeWithHead(dst, src.size(), PhasorHead(src.size(), n), 0.0);
  const double* x = src.data();
  SlidePhasors(src.size(), n, [x](size_t k) { return x[k]; }, [&](size_t s, TComplex p) { dst[s] = Magnitude(p); });
}

}  // namespace corvanta
