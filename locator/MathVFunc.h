#pragma once
#include <cstddef>
#include <initializer_list>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "DotNumber.h"
#include "SamplePool.h"

namespace corvanta {

// A complex value as the locator keeps it: (R, X). Phasors are stored as the
// correlations of the samples with sqrt(2)*cos and sqrt(2)*sin, which is the
// complex conjugate of the usual phasor; every formula of the locator is written
// for such pairs, and Mirror() turns one into the usual phasor where needed.
struct TComplex {
  double R = 0.0;
  double X = 0.0;
};

// The samples of one channel; filled from plain vectors too (generated signals).
class TSignal : public std::vector<double, TSignalAllocator<double>> {
public:
  using Base = std::vector<double, TSignalAllocator<double>>;
  using Base::Base;
  TSignal() = default;
  TSignal(const std::vector<double>& v) : Base(v.begin(), v.end()) {}
  TSignal& operator=(const std::vector<double>& v) {
    assign(v.begin(), v.end());
    return *this;
  }
  TSignal& operator=(std::initializer_list<double> v) {
    Base::operator=(v);
    return *this;
  }
};

// Complex helpers.
double Magnitude(TComplex p);
double ComplexAngle(TComplex p);  // degrees
double NormalizeAngle(double degrees);
TComplex operator+(TComplex p, TComplex q);
TComplex operator-(TComplex p, TComplex q);
TComplex operator*(TComplex p, TComplex q);
TComplex operator*(double k, TComplex p);
// Division; the caller checks that q is not zero.
TComplex operator/(TComplex p, TComplex q);
TComplex Mirror(TComplex p);
std::string FormatPolar(TComplex p, std::string_view unit);
std::string FormatRect(TComplex p, std::string_view unit);

// Channel operations. Where two channels meet, the common length is the smaller one.
void ClearSignal(TSignal& ch);
void NegateSignal(TSignal& ch);
void AddScaled(TSignal& dst, const TSignal& src, double k);
void Difference(TSignal& dst, const TSignal& a, const TSignal& b);
// dst := 0, then ka x a and kb x b added: dst keeps its length.
void ScaledSum(TSignal& dst, const TSignal& a, double ka, const TSignal& b, double kb);
// dst sized to size with its first head samples (all, when head is larger) set to
// value; the rest keep what they held, for the caller to write.
void SizeWithHead(TSignal& dst, size_t size, size_t head, double value);

// Full-cycle Fourier over the n samples s-n .. s-1 (sample s itself is not in the
// window). The caller guarantees n <= s <= size.
TComplex PhasorAt(const TSignal& ch, size_t s, int n);
// rch/xch get PhasorAt(src, s) for every s from n on and 0 before; sized like src.
void PhasorSignals(TSignal& rch, TSignal& xch, const TSignal& src, int n);
// dst gets the magnitude of PhasorAt(src, s) from n on and 0 before; sized like src.
void FundamentalRms(TSignal& dst, const TSignal& src, int n);

// The sqrt(2)*cos and sqrt(2)*sin tables of one period, built once per operation.
struct TFourierTables {
  std::vector<double> Cos, Sin;
  explicit TFourierTables(int n);
  // The phasor of ch's window s-n .. s-1.
  TComplex At(const TSignal& ch, size_t s) const;
};

// The phasors of the windows s-n .. s-1 along a signal, one s after the other. The
// window's sums against the tables of the absolute sample phase slide by one sample
// (the newest in, the oldest out) and are turned to the window's own phase, so a
// sample costs the same whatever the window length. They are summed afresh every few
// periods, which keeps the rounding far below what the locator prints.
class TPhasorSlide {
public:
  explicit TPhasorSlide(int n);
  // Calls put(s, phasor of the window s-n .. s-1) for every s of [from, to), sample k
  // read as at(k). The first call starts at n, each further one where the last ended,
  // so that a signal may be taken a block at a time, each phasor the same.
  template <class TAt, class TPut>
  void Run(size_t from, size_t to, TAt&& at, TPut&& put);

private:
  static constexpr size_t kPeriodsPerAnchor = 8;
  TFourierTables FTables;
  std::vector<double> FCosUnit, FSinUnit;
  size_t FLen;
  double FScale;
  // The sums and phases reached: m = s mod n, counted along instead of divided out.
  double FC = 0.0, FQ = 0.0;
  size_t FM = 0, FSinceAnchor = 0;
};

template <class TAt, class TPut>
void TPhasorSlide::Run(size_t from, size_t to, TAt&& at, TPut&& put) {
  // The state in locals for the loop: the output arrays cannot alias them there.
  const size_t len = FLen, anchorEvery = kPeriodsPerAnchor * len;
  const double* cosT = FTables.Cos.data();
  const double* sinT = FTables.Sin.data();
  const double* cosUnit = FCosUnit.data();
  const double* sinUnit = FSinUnit.data();
  const double scale = FScale;
  double c = FC, q = FQ;
  size_t m = FM, sinceAnchor = FSinceAnchor;
  for (size_t s = from; s < to; ++s) {
    if (sinceAnchor == 0) {
      // Anchors fall on whole periods (m == 0): the window's phases are 0 .. n-1.
      c = q = 0.0;
      for (size_t j = 0; j < len; ++j) {
        c += at(s - len + j) * cosT[j];
        q += at(s - len + j) * sinT[j];
      }
    } else {
      size_t k = m == 0 ? len - 1 : m - 1;  // the sample that enters and the one that leaves share a phase
      double d = at(s - 1) - at(s - 1 - len);
      c += d * cosT[k];
      q += d * sinT[k];
    }
    // the window starts at phase s - n, one period before s
    put(s, TComplex{(cosUnit[m] * c + sinUnit[m] * q) * scale, (cosUnit[m] * q - sinUnit[m] * c) * scale});
    if (++m == len) m = 0;
    if (++sinceAnchor == anchorEvery) sinceAnchor = 0;
  }
  FC = c, FQ = q, FM = m, FSinceAnchor = sinceAnchor;
}

// Calls put(s, phasor of the window s-n .. s-1) for every s from n to size - 1, sample
// k read as at(k).
template <class TAt, class TPut>
void SlidePhasors(size_t size, int n, TAt&& at, TPut&& put) {
  if (n <= 0 || size <= static_cast<size_t>(n)) return;
  TPhasorSlide(n).Run(static_cast<size_t>(n), size, at, put);
}

// The samples SlidePhasors leaves unwritten: the first n, or all when it writes none.
size_t PhasorHead(size_t size, int n);

}  // namespace corvanta
