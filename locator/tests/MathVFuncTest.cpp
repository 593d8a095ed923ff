#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Exception.h"
#include "MathVFunc.h"
#include "WorkRecording.h"

namespace corvanta {
namespace {

TEST(MathVFunc, ComplexHelpers) {
  struct Case {
    TComplex p;
    double angle;
  };
  const Case angles[] = {
      {{0, 0}, -90}, {{-1, 0}, 180}, {{0, 2}, 90}, {{0, -2}, -90}, {{1, 1}, 45},
      {{-1, 1}, 135}, {{-1, -1}, -135}, {{1, -1}, -45},
  };
  for (const Case& c : angles) EXPECT_DOUBLE_EQ(ComplexAngle(c.p), c.angle) << c.p.R << "," << c.p.X;

  EXPECT_EQ(NormalizeAngle(-180), -180);
  EXPECT_EQ(NormalizeAngle(190), -170);
  EXPECT_EQ(NormalizeAngle(-190), 170);
  EXPECT_EQ(NormalizeAngle(180), 180);

  TComplex p{1, 2}, q{3, -4};
  TComplex prod = p * q, quot = p / q, sum = p + q, diff = p - q;
  EXPECT_DOUBLE_EQ(prod.R, 11);
  EXPECT_DOUBLE_EQ(prod.X, 2);
  EXPECT_DOUBLE_EQ(quot.R, -0.2);
  EXPECT_DOUBLE_EQ(quot.X, 0.4);
  EXPECT_DOUBLE_EQ(sum.R, 4);
  EXPECT_DOUBLE_EQ(diff.X, 6);
  EXPECT_DOUBLE_EQ(Mirror(p).X, -2);
  EXPECT_DOUBLE_EQ(Magnitude(q), 5);

  EXPECT_EQ(FormatRect({1.234, -5.678}, "V"), "1.23+j-5.68 [V]");
  EXPECT_EQ(FormatPolar({0, 2}, "A"), "2.00[A]  90.0[deg]");
  EXPECT_EQ(FormatPolar({-3, -4}, "Om"), "5.00[Om]  -126.9[deg]");
  EXPECT_EQ(FixedText(2.345, 1), "2.3");
  EXPECT_EQ(FixedText(-3.25, 1), "-3.2");
}

TEST(MathVFunc, PhasorOfASineWindowEndsBeforeTheSample) {
  for (int n : {20, 80}) {
    SCOPED_TRACE(n);
    const double psi = 0.3;
    TSignal x(300);
    for (size_t k = 0; k < x.size(); ++k)
      x[k] = 100.0 * std::cos(2 * std::numbers::pi * static_cast<double>(k) / n + psi);
    TSignal r, i, rms;
    PhasorSignals(r, i, x, n);
    FundamentalRms(rms, x, n);
    ASSERT_EQ(rms.size(), x.size());
    for (int s = 0; s < n; ++s) {
      EXPECT_EQ(r[static_cast<size_t>(s)], 0.0);
      EXPECT_EQ(rms[static_cast<size_t>(s)], 0.0);
    }
    for (size_t s = static_cast<size_t>(n); s < x.size(); ++s) EXPECT_NEAR(rms[s], 70.7106781187, 1e-9);
    // The stored pair is (A cos psi, -A sin psi) of the window starting at s - n.
    const double a = 100.0 / std::numbers::sqrt2;
    EXPECT_NEAR(r[static_cast<size_t>(n)], a * std::cos(psi), 1e-9);
    EXPECT_NEAR(i[static_cast<size_t>(n)], -a * std::sin(psi), 1e-9);
    // Sample n uses samples 0 .. n-1 only: changing sample n does not change it.
    TSignal y = x;
    y[static_cast<size_t>(n)] += 1000.0;
    EXPECT_EQ(PhasorAt(y, static_cast<size_t>(n), n).R, r[static_cast<size_t>(n)]);
    EXPECT_NE(PhasorAt(y, static_cast<size_t>(n) + 1, n).R, r[static_cast<size_t>(n) + 1]);
  }
}

// The running phasors slide from sample to sample; over a long recording with a fault
// step, harmonics, an offset and a disturbance they must agree with the window summed
// anew, to far below what the locator prints.
TEST(MathVFunc, RunningPhasorsAgreeWithTheWholeWindow) {
  for (int n : {20, 200}) {
    SCOPED_TRACE(n);
    TSignal x(static_cast<size_t>(n) * 60);
    uint32_t seed = 1;
    for (size_t k = 0; k < x.size(); ++k) {
      double w = 2 * std::numbers::pi * static_cast<double>(k) / n;
      double a = k < x.size() / 2 ? 100.0 : 4000.0;  // a fault in the middle
      seed = seed * 1664525u + 1013904223u;
      x[k] = a * std::cos(w + 0.4) + 0.1 * a * std::cos(3 * w) + 7.5 + 1e-3 * a * (seed >> 8) / 16777216.0;
    }
    x[x.size() / 3] = 1e5;  // one wild sample
    TSignal r, i, rms;
    PhasorSignals(r, i, x, n);
    FundamentalRms(rms, x, n);
    double worst = 0;
    for (size_t s = static_cast<size_t>(n); s < x.size(); ++s) {
      TComplex p = PhasorAt(x, s, n);
      worst = std::max({worst, std::fabs(r[s] - p.R), std::fabs(i[s] - p.X), std::fabs(rms[s] - Magnitude(p))});
    }
    EXPECT_LT(worst, 1e-8);
  }
}

TEST(MathVFunc, ChannelArithmetic) {
  TSignal a{1, 2, 3}, b{5, 7}, d(3, 9.0);
  AddScaled(d, a, -2.0);
  EXPECT_EQ(d, (TSignal{7, 5, 3}));
  Difference(d, a, b);
  EXPECT_EQ(d, (TSignal{-4, -5, 3}));
  NegateSignal(a);
  EXPECT_EQ(a, (TSignal{-1, -2, -3}));
  ClearSignal(a);
  EXPECT_EQ(a, (TSignal{0, 0, 0}));
}

// The one-pass sum gives the very values of clearing and adding twice, signed zeros
// included, and keeps dst's length where the channels differ in length.
TEST(MathVFunc, ScaledSumIsClearAndTwoAdds) {
  struct TCase {
    TSignal Dst, A, B;
  };
  const TCase cases[] = {
      {TSignal(4, 9.0), {1.5, -0.0, 3.25, -2}, {0.1, 0.0, -7, 1e300}},
      {TSignal(3, 9.0), {1, 2}, {4, 5, 6, 7}},
      {TSignal(2, 9.0), {}, {1, 2}},
  };
  for (const TCase& c : cases) {
    TSignal expected = c.Dst, got = c.Dst;
    ClearSignal(expected);
    AddScaled(expected, c.A, 1.0);
    AddScaled(expected, c.B, -0.4);
    ScaledSum(got, c.A, 1.0, c.B, -0.4);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], expected[i]) << i;
      EXPECT_EQ(std::signbit(got[i]), std::signbit(expected[i])) << i;
    }
  }
}

// Output arrays that held another signal give what fresh ones give: nothing of the old
// samples is left, also where the window is longer than the signal.
TEST(MathVFunc, PhasorsIntoUsedArraysLeaveNothingOld) {
  TSignal x(300);
  for (size_t s = 0; s < x.size(); ++s) x[s] = std::sin(0.3 * static_cast<double>(s)) + 0.01 * static_cast<double>(s);
  for (int n : {20, 299, 300, 400}) {
    TSignal r, i, rms;
    PhasorSignals(r, i, x, n);
    FundamentalRms(rms, x, n);
    TSignal usedR(350, 7.0), usedI(10, 7.0), usedRms(300, 7.0);
    PhasorSignals(usedR, usedI, x, n);
    FundamentalRms(usedRms, x, n);
    EXPECT_EQ(usedR, r) << n;
    EXPECT_EQ(usedI, i) << n;
    EXPECT_EQ(usedRms, rms) << n;
  }
  TSignal v{1, 2, 3, 4};
  SizeWithHead(v, 6, 2, -1.0);
  EXPECT_EQ(v, (TSignal{-1, -1, 3, 4, -1, -1}));
  SizeWithHead(v, 3, 9, 0.5);
  EXPECT_EQ(v, (TSignal{0.5, 0.5, 0.5}));
}

TEST(WorkRecording, RebuiltZeroSequenceAndInversion) {
  TWorkRecording rec;
  rec.SampleRate = 1000;
  const char* names[6] = {"UL1", "UL2", "UL3", "IL1", "IL2", "IL3"};
  for (int k = 0; k < 6; ++k) {
    int ch = rec.AddChannel(names[k], "opis", k < 3 ? "kV" : "A", 4);
    for (size_t s = 0; s < 4; ++s) rec.Signal(ch)[s] = (k + 1) * 10.0 + static_cast<double>(s);
  }
  TComtrParam p;
  p.UR = 0, p.US = 1, p.UT = 2, p.IR = 3, p.IS = 4, p.IT = 5;
  TLocLog log;
  RebuildZeroSequence(rec, p, log);
  ASSERT_EQ(p.U0, 6);
  ASSERT_EQ(p.I0, 7);
  EXPECT_EQ(rec.Channels[6].Name, "Uo");
  EXPECT_EQ(rec.Channels[6].Unit, "kV");
  EXPECT_EQ(rec.Channels[7].Descr, "Składowa zerowa I (obliczona)");
  EXPECT_EQ(rec.Signal(p.U0), (TSignal{60, 63, 66, 69}));   // plain sum, no division by 3
  EXPECT_EQ(rec.Signal(p.I0), (TSignal{-150, -153, -156, -159}));  // minus the residual current

  // Equal currents give I0 = -3 i; a measured channel is kept as it is.
  TComtrParam q = p;
  q.I0 = -1;
  q.U0 = 0;
  for (int ch : {3, 4, 5}) rec.Signal(ch) = {1, 2, 3, 4};
  size_t before = rec.Channels.size();
  RebuildZeroSequence(rec, q, log);
  EXPECT_EQ(rec.Channels.size(), before + 1);
  EXPECT_EQ(q.U0, 0);
  EXPECT_EQ(rec.Signal(q.I0), (TSignal{-3, -6, -9, -12}));

  InvertCurrents(rec, p, log);
  EXPECT_EQ(rec.Signal(3), (TSignal{-1, -2, -3, -4}));
  EXPECT_EQ(rec.Channels[5].Descr, "opis - ODWRÓCONY");
  EXPECT_EQ(rec.Signal(0)[0], 10.0);
}

TEST(WorkRecording, RatesThatGiveNoWindowAreRefused) {
  struct Case {
    double f, fs;
    bool ok;
  };
  const Case cases[] = {{50, 1000, true}, {60, 1920, true}, {0, 1000, false}, {-50, 1000, false},
                        {50, 0, false},   {50, 100, false}, {50, 150, false}, {50, 200, true}};
  for (const Case& c : cases) {
    TWorkRecording rec;
    rec.LineFreq = c.f;
    rec.SampleRate = c.fs;
    if (c.ok)
      EXPECT_NO_THROW(CheckRates(rec)) << c.f << " " << c.fs;
    else
      EXPECT_THROW(CheckRates(rec), Exception) << c.f << " " << c.fs;
  }
}

}  // namespace
}  // namespace corvanta
