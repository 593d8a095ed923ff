#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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

// Fixed-point text of a number with "." whatever the locale ("%.<precision>f").
std::string FixedText(double value, int precision);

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

}  // namespace corvanta
