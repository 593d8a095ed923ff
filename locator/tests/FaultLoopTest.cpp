#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Exception.h"
#include "FaultGenerator.h"
#include "FaultLoop.h"

namespace corvanta {
namespace {

using test::TFaultCase;

struct TCoreRun {
  TWorkRecording Rec;
  TComtrParam P;
  int Code = 0;
};

// The recording of a generated fault with its line data, up to the auxiliary signals.
void Prepare(TCoreRun& run, const TFaultCase& c, double lineFileLength) {
  test::TGenerated g = test::GenerateFault(c);
  run.Rec.LineFreq = c.F;
  run.Rec.SampleRate = c.Fs;
  const char* names[6] = {"UL1", "UL2", "UL3", "IL1", "IL2", "IL3"};
  for (int k = 0; k < 6; ++k) {
    int ch = run.Rec.AddChannel(names[k], "", k < 3 ? "V" : "A", static_cast<size_t>(c.Count));
    run.Rec.Signal(ch) = k < 3 ? g.U[k] : g.I[k - 3];
  }
  TComtrParam& p = run.P;
  p.UR = 0, p.US = 1, p.UT = 2, p.IR = 3, p.IS = 4, p.IT = 5;
  p.Channels = {0, 1, 2, 3, 4, 5};
  p.R1 = c.Z1.real(), p.X1 = c.Z1.imag(), p.R0 = c.Z0.real(), p.X0 = c.Z0.imag();
  p.RM = p.XM = 0;
  p.dl = lineFileLength;
  p.Fault.Name = "TZ";
  p.Healthy.Name = "TG";
  TLocLog log;
  CheckRates(run.Rec);
  RebuildZeroSequence(run.Rec, p, log);
  CreateAuxSignals(run.Rec, p, log);
  ComputeRmsIo(run.Rec, p, log);
}

void Locate(TCoreRun& run) {
  TLocLog log;
  TFaultLoops loops(run.Rec, run.P, log);
  loops.ComputeKES();
  loops.LocateAuto();
  loops.PointParameters();
  if (run.P.Fault.Status == lsFault) {
    loops.ComputeDistance();
    loops.ComputeDirection();
  }
  run.Code = ExitCodeBits(run.P);
}

TFaultCase Case(double fs, double f = 50.0) {
  TFaultCase c;
  c.F = f;
  c.Fs = fs;
  c.FaultSample = static_cast<long>(std::lround(0.12 * fs));
  c.Count = static_cast<long>(std::lround(0.22 * fs));
  return c;
}

TEST(ChannelUnit, PrefixesOfVoltsAndAmperes) {
  struct Case {
    const char* unit;
    TUnitKind kind;
    double scale;
  };
  const Case cases[] = {{"V", ukVoltage, 1},      {"kV", ukVoltage, 1e3}, {"KV", ukVoltage, 1e3},
                        {"mV", ukVoltage, 1e-3},  {"MV", ukVoltage, 1e6}, {" kV ", ukVoltage, 1e3},
                        {"v", ukVoltage, 1},      {"A", ukCurrent, 1},    {"kA", ukCurrent, 1e3},
                        {"mA", ukCurrent, 1e-3},  {"a", ukCurrent, 1},    {"Hz", ukOther, 1},
                        {"", ukOther, 1},         {"xV", ukOther, 1},     {"kkV", ukOther, 1},
                        {"om", ukOther, 1},       {"%", ukOther, 1},      {"VA", ukOther, 1}};
  for (const Case& c : cases) {
    TChannelUnit u = ReadChannelUnit(c.unit);
    EXPECT_EQ(u.Kind, c.kind) << c.unit;
    EXPECT_DOUBLE_EQ(u.Scale, c.scale) << c.unit;
  }
  EXPECT_STREQ(ReadChannelUnit("mA").Base, "A");
  EXPECT_STREQ(ReadChannelUnit("MV").Base, "V");
}

TEST(FaultLoop, BoltedFaultGivesTheTrueDistance) {
  struct Rate {
    double fs, f;
  };
  for (Rate r : {Rate{1000, 50}, Rate{4000, 50}, Rate{1920, 60}}) {
    for (double d : {10.0, 40.0, 85.0}) {
      SCOPED_TRACE(testing::Message() << r.fs << " Hz, " << d << " km");
      TFaultCase c = Case(r.fs, r.f);
      c.Distance = d;
      TCoreRun run;
      Prepare(run, c, c.Length);
      Locate(run);
      ASSERT_EQ(run.P.Fault.Status, lsFault);
      EXPECT_EQ(run.P.Selected, zwL1E);
      EXPECT_NEAR(run.P.DistanceNoCorr, d, 1e-9 * d);
      EXPECT_NEAR(run.P.DistanceCorr, d, 1e-9 * d);
      EXPECT_EQ(run.P.Direction, 0);
      EXPECT_EQ(run.Code & (1 | 8 | 16), 1 | 8 | 16);
      EXPECT_GE(run.P.Fault.Sample, c.FaultSample + run.Rec.PeriodSamples());
      EXPECT_EQ(run.P.Healthy.Status, lsFault);
      EXPECT_LT(run.P.Healthy.Sample, c.FaultSample);
      EXPECT_EQ((run.P.Fault.Sample - run.P.Healthy.Sample) % run.Rec.PeriodSamples(), 0);
    }
  }
}

// The generator is checked against the network itself: Kirchhoff's laws at the
// source, along the line and at the fault, in symmetrical components of its phases.
TEST(FaultGenerator, RelayPhasorsObeyTheNetwork) {
  using test::cplx;
  const cplx a = std::polar(1.0, 2.0 * std::numbers::pi / 3.0);
  auto sequence = [&](const cplx x[3], int k) {  // 0 zero, 1 positive, 2 negative
    const cplx r = k == 0 ? 1.0 : (k == 1 ? a : a * a);
    return (x[0] + r * x[1] + r * r * x[2]) / 3.0;
  };
  struct Net {
    double distance, rf;
    bool farSource, threePhase;
  };
  for (Net n : {Net{40, 0, false, false}, Net{40, 20, false, false}, Net{75, 7, true, false},
                Net{30, 2, false, true}}) {
    SCOPED_TRACE(testing::Message() << n.distance << " km, Rf " << n.rf);
    TFaultCase c = Case(1000);
    c.Distance = n.distance;
    c.Rf = n.rf;
    c.FarSource = n.farSource;
    c.ThreePhase = n.threePhase;
    const test::TGenerated g = test::GenerateFault(c);
    const double tol = 1e-9 * c.E;
    // Before the fault: the source drives the load (or the far source) through the line.
    const cplx er = n.farSource ? std::polar(c.E, c.ErAngleDeg * std::numbers::pi / 180.0) : cplx{};
    const cplx load = (c.E - er) / (c.Zs + c.Length * c.Z1 + (n.farSource ? c.Zr : c.ZL));
    EXPECT_LT(std::abs(g.Healthy.I[0] - load), 1e-9 * std::abs(load));
    EXPECT_LT(std::abs(g.Healthy.U[0] - (c.E - c.Zs * load)), tol);
    cplx vf[3], fault[3];
    for (int k = 0; k < 3; ++k) {
      const cplx u = sequence(g.Fault.U, k), i = sequence(g.Fault.I, k);
      const cplx zline = k == 0 ? c.Z0 : c.Z1;
      // The relay's source: E behind Zs in the positive sequence only.
      EXPECT_LT(std::abs(u - ((k == 1 ? cplx(c.E) : cplx{}) - c.Zs * i)), tol) << k;
      // Along the line to the fault, and on from the fault to the far end.
      vf[k] = u - c.Distance * zline * i;
      const cplx zfar = (c.Length - c.Distance) * zline;
      cplx far;
      if (n.farSource)
        far = (vf[k] - (k == 1 ? er : cplx{})) / (zfar + c.Zr);
      else
        far = k == 0 ? cplx{} : vf[k] / (zfar + c.ZL);  // the load is not earthed
      fault[k] = i - far;
    }
    if (n.threePhase) {
      EXPECT_LT(std::abs(fault[0]), 1e-9 * std::abs(fault[1]));
      EXPECT_LT(std::abs(fault[2]), 1e-9 * std::abs(fault[1]));
      EXPECT_LT(std::abs(vf[1] - c.Rf * fault[1]), tol);
    } else {
      // Phase R to earth through Rf: equal sequence currents, phase voltage Rf * 3 I0.
      EXPECT_LT(std::abs(fault[1] - fault[0]), 1e-9 * std::abs(fault[0]));
      EXPECT_LT(std::abs(fault[2] - fault[0]), 1e-9 * std::abs(fault[0]));
      EXPECT_LT(std::abs(vf[0] + vf[1] + vf[2] - 3.0 * c.Rf * fault[0]), tol);
      EXPECT_GT(std::abs(fault[0]), 100.0);  // hundreds of amperes flow into the fault
    }
  }
}

// Distances against a separate model of the same line (relay-end phasors solved
// from the sequence networks, distances from the phasors by hand):
// d1 = Im(U/I)/X1 with I = IR + KES*(IR+IS+IT); d2 = Im(U conj(dI))/Im(Z1 I conj(dI)).
TEST(FaultLoop, DistancesMatchAnIndependentModel) {
  struct Model {
    double fs, f, rf;
    test::cplx z0;
    double d1, d2;
    int code;
  };
  const Model cases[] = {
      {1000, 50, 0, {0.3, 1.2}, 40.0, 40.0, 27},
      {1000, 50, 1, {0.3, 1.2}, 39.924394551, 40.056321083, 27},
      {4000, 50, 3, {0.3, 1.2}, 39.785856692, 40.167943784, 27},
      {1000, 50, 10, {0.3, 1.2}, 39.426287427, 40.548235121, 27},
      {1000, 50, 20, {0.3, 1.2}, 39.214340526, 41.065005394, 25},
      {4000, 50, 20, {0.3, 1.2}, 39.214340526, 41.065005394, 25},
      {1920, 60, 20, {0.3, 1.2}, 39.214340526, 41.065005394, 25},
      // Z0 at another angle than Z1: a real earth factor no longer compensates exactly.
      {1000, 50, 0, {0.6, 1.2}, 37.925826423, 38.373125406, 27},
  };
  for (const Model& m : cases) {
    SCOPED_TRACE(testing::Message() << m.fs << " Hz, Rf " << m.rf << ", Z0 " << m.z0);
    TFaultCase c = Case(m.fs, m.f);
    c.Rf = m.rf;
    c.Z0 = m.z0;
    TCoreRun run;
    Prepare(run, c, c.Length);
    Locate(run);
    ASSERT_EQ(run.P.Fault.Status, lsFault);
    EXPECT_EQ(run.P.Selected, zwL1E);
    EXPECT_NEAR(run.P.DistanceNoCorr, m.d1, 1e-6);
    EXPECT_NEAR(run.P.DistanceCorr, m.d2, 1e-6);
    EXPECT_EQ(run.Code, m.code);
  }
}

TEST(FaultLoop, FaultResistanceStaysWithinThreePercent) {
  for (double fs : {1000.0, 4000.0}) {
    for (double rf : {1.0, 3.0, 10.0, 20.0}) {
      SCOPED_TRACE(testing::Message() << fs << " Hz, Rf " << rf);
      TFaultCase c = Case(fs);
      c.Rf = rf;
      TCoreRun run;
      Prepare(run, c, c.Length);
      Locate(run);
      ASSERT_EQ(run.P.Fault.Status, lsFault);
      EXPECT_EQ(run.P.Selected, zwL1E);
      EXPECT_NEAR(run.P.DistanceNoCorr, c.Distance, 0.03 * c.Length);
      EXPECT_NEAR(run.P.DistanceCorr, c.Distance, 0.03 * c.Length);
      // The apparent-impedance distance |Z|/|Z1| would be far off at 20 ohm.
      double apparent = run.P.Fault.Z / std::abs(c.Z1);
      if (rf == 20.0) { EXPECT_GT(std::fabs(apparent - c.Distance), 0.1 * c.Length); }
      EXPECT_EQ(run.P.Direction, 0);
      EXPECT_EQ(run.Code & (1 | 8 | 16), 1 | 8 | 16);
    }
  }
}

TEST(FaultLoop, DirectionForwardAndBackward) {
  struct Dir {
    double distance, rf;
    bool farSource, behind;
    uint8_t direction;
  };
  const Dir cases[] = {
      {20, 20, false, false, 0},  // resistive fault at a fifth of the line
      {40, 0, false, false, 0},
      {50, 5, true, false, 0},
      {0, 0, true, true, 1},  // behind the relay, fed from the far end
      {0, 0.5, true, true, 1},
  };
  for (const Dir& d : cases) {
    SCOPED_TRACE(testing::Message() << d.distance << " km, Rf " << d.rf << (d.behind ? " behind" : ""));
    TFaultCase c = Case(1000);
    c.Distance = d.distance;
    c.Rf = d.rf;
    c.FarSource = d.farSource;
    c.Behind = d.behind;
    TCoreRun run;
    Prepare(run, c, c.Length);
    Locate(run);
    ASSERT_EQ(run.P.Fault.Status, lsFault);
    EXPECT_EQ(run.P.Direction, d.direction);
    EXPECT_EQ((run.Code & 16) != 0, d.direction == 0);
  }
}

TEST(FaultLoop, ThreePhaseFaultIsSeenInThePhaseLoops) {
  TFaultCase c = Case(1000);
  c.ThreePhase = true;
  TCoreRun run;
  Prepare(run, c, c.Length);
  Locate(run);
  ASSERT_EQ(run.P.Fault.Status, lsFault);
  EXPECT_GE(run.P.Selected, zwL12);
  for (int l : {zwL1E, zwL2E, zwL3E}) EXPECT_EQ(run.P.Loops[static_cast<size_t>(l)].Status, lsNoIo);
  EXPECT_EQ(run.Code, 1 + 2 + 4 + 16);
  EXPECT_NEAR(run.P.DistanceNoCorr, c.Distance, 1e-9 * c.Distance);
  EXPECT_NEAR(run.P.DistanceCorr, c.Distance, 1e-9 * c.Distance);
}

TEST(FaultLoop, FaultBeyondTheReachSelectsNoLoop) {
  TFaultCase c = Case(1000);
  c.Length = 200;
  c.Distance = 160;
  TCoreRun run;
  Prepare(run, c, 100.0);  // the line file says 100 km, reach 150 %
  Locate(run);
  EXPECT_EQ(run.P.Fault.Status, lsNone);
  EXPECT_EQ(run.P.Healthy.Status, lsNone);
  for (const TLoopEntry& e : run.P.Loops) EXPECT_NE(e.Status, lsFault);
  EXPECT_EQ(run.Code, 16);
}

TEST(FaultLoop, StabilityEdgesAndSearchStart) {
  TFaultCase c = Case(1000);
  TCoreRun run;
  Prepare(run, c, c.Length);
  TLocLog log;
  TFaultLoops loops(run.Rec, run.P, log);
  loops.ComputeKES();
  loops.LoopSignals(zwL1E);
  EXPECT_EQ(run.Rec.FirstSearchSample(), 25);
  const TSignal& stab = run.Rec.Signal(run.P.Aux[asStab]);
  long count = static_cast<long>(stab.size());
  for (long s = 0; s < 23; ++s) EXPECT_EQ(stab[static_cast<size_t>(s)], 2.0) << s;
  for (long s = count - 3; s < count; ++s) EXPECT_EQ(stab[static_cast<size_t>(s)], 2.0) << s;
  EXPECT_LT(stab[23], 1.0);  // steady load: stable from the first full window on
  EXPECT_LT(stab[static_cast<size_t>(count - 4)], 1.0);
}

// The running spread agrees with the window's spread taken whole, through the fault's
// step, and a window of one repeated value has none at all.
TEST(FaultLoop, StabilityAgreesWithTheWholeWindow) {
  TFaultCase c = Case(4000);
  TCoreRun run;
  Prepare(run, c, c.Length);
  TLocLog log;
  TFaultLoops loops(run.Rec, run.P, log);
  loops.ComputeKES();
  loops.LoopSignals(zwL1E);
  TSignal& z = run.Rec.Signal(run.P.Aux[asZ]);
  const long d = run.Rec.Samples5ms(), e = d / 2, count = static_cast<long>(z.size());
  const long flatFrom = count - 3 * d;
  for (long s = flatFrom; s < count; ++s) z[static_cast<size_t>(s)] = 2000.0;  // clamped stretch
  loops.StabilitySignal();
  const TSignal& stab = run.Rec.Signal(run.P.Aux[asStab]);
  for (long s = run.Rec.PeriodSamples() + e + 1; s < count - e - 1; ++s) {
    const double* w = z.data() + (s - e);
    double m = 0, sq = 0;
    for (long k = 0; k < d; ++k) m += w[k] / static_cast<double>(d);
    for (long k = 0; k < d; ++k) sq += (w[k] - m) * (w[k] - m);
    double expected = std::min(100.0, std::fabs(std::sqrt(sq / static_cast<double>(d)) * 100.0 / m));
    ASSERT_NEAR(stab[static_cast<size_t>(s)], expected, 1e-6) << s;
    if (s - e >= flatFrom) { ASSERT_EQ(stab[static_cast<size_t>(s)], 0.0) << s; }
  }
}

TEST(FaultLoop, GivenPointsOutsideTheRecording) {
  TFaultCase c = Case(1000);
  TCoreRun run;
  Prepare(run, c, c.Length);
  TLocLog log;
  TFaultLoops loops(run.Rec, run.P, log);
  loops.ComputeKES();
  loops.LocateAuto();
  long count = run.Rec.Count();
  struct Case {
    long s;
    uint8_t status;
  };
  // Points before the first full window or past the end are never taken.
  for (Case k : {Case{count, lsNone}, Case{count + 5, lsNone}, Case{24, lsNone}, Case{3, lsNone},
                 Case{-1, lsNone}, Case{60, lsFault}, Case{count - 1, lsNone}}) {
    SCOPED_TRACE(k.s);
    loops.CheckHealthyPoint(k.s);
    EXPECT_EQ(run.P.Healthy.Status, k.status);
    EXPECT_EQ(loops.CheckFaultPoint(k.s, true).Status,
              k.s < 25 || k.s >= count ? static_cast<uint8_t>(lsNone) : loops.CheckFaultPoint(k.s, true).Status);
  }
}

TEST(FaultLoop, GivenFaultPoint) {
  TFaultCase c = Case(1000);
  TCoreRun run;
  Prepare(run, c, c.Length);
  TLocLog log;
  TFaultLoops loops(run.Rec, run.P, log);
  loops.ComputeKES();
  run.P.Fault.Sample = c.FaultSample + 40;
  run.P.Fault.Manual = 1;
  loops.LocateAtFaultPoint(false);
  ASSERT_EQ(run.P.Fault.Status, lsFault);
  EXPECT_EQ(run.P.Selected, zwL1E);
  EXPECT_EQ(run.P.Fault.Sample, c.FaultSample + 40);
  loops.PointParameters();
  loops.ComputeDistance();
  EXPECT_NEAR(run.P.DistanceNoCorr, c.Distance, 1e-9 * c.Distance);
  EXPECT_NEAR(run.P.DistanceCorr, c.Distance, 1e-9 * c.Distance);

  // A given healthy point at any sample before the fault gives the same correction.
  run.P.Healthy.Sample = c.FaultSample - 33;
  loops.CheckHealthyPoint(run.P.Healthy.Sample);
  ASSERT_EQ(run.P.Healthy.Status, lsFault);
  loops.ComputeDistance();
  EXPECT_NEAR(run.P.DistanceCorr, c.Distance, 1e-9 * c.Distance);

  // A point in the change from load to fault: in the zone but unstable, still selected.
  TCoreRun mid;
  Prepare(mid, c, c.Length);
  TFaultLoops midLoops(mid.Rec, mid.P, log);
  midLoops.ComputeKES();
  mid.P.Fault.Sample = c.FaultSample + 10;
  midLoops.LocateAtFaultPoint(false);
  EXPECT_EQ(mid.P.Loops[zwL1E].Status, lsUnstable);
  for (int l = 1; l < LoopCount; ++l) EXPECT_NE(mid.P.Loops[static_cast<size_t>(l)].Status, lsFault);
  EXPECT_EQ(mid.P.Fault.Status, lsFault);
  EXPECT_EQ(mid.P.Selected, zwL1E);
  EXPECT_EQ(ExitCodeBits(mid.P), 16);

  // A point before the first full window selects nothing.
  TCoreRun early;
  Prepare(early, c, c.Length);
  TFaultLoops earlyLoops(early.Rec, early.P, log);
  earlyLoops.ComputeKES();
  early.P.Fault.Sample = 10;
  earlyLoops.LocateAtFaultPoint(false);
  EXPECT_EQ(early.P.Fault.Status, lsNone);
  for (const TLoopEntry& e : early.P.Loops) EXPECT_EQ(e.Status, lsNone);
}

TEST(FaultLoop, ExitCodeBits) {
  struct Case {
    std::array<uint8_t, 6> status;
    uint8_t direction;
    int code;
  };
  const Case cases[] = {
      {{0, 5, 5, 5, 5, 5}, 0, 25}, {{0, 5, 5, 5, 5, 5}, 1, 9},  {{5, 5, 5, 0, 0, 0}, 0, 23},
      {{4, 2, 2, 4, 4, 4}, 0, 16}, {{1, 1, 1, 1, 1, 1}, 1, 0},  {{5, 0, 5, 5, 0, 5}, 1, 14},
      {{5, 5, 0, 5, 5, 0}, 0, 29},
  };
  for (const Case& c : cases) {
    TComtrParam p;
    for (size_t l = 0; l < 6; ++l) p.Loops[l].Status = c.status[l];
    p.Direction = c.direction;
    EXPECT_EQ(ExitCodeBits(p), c.code);
  }
}

TEST(FaultLoop, DivisionsThatCannotBeDoneEndTheStage) {
  TCoreRun run;
  Prepare(run, Case(1000), 100);
  TLocLog log;
  TFaultLoops loops(run.Rec, run.P, log);
  run.P.R1 = 0, run.P.X1 = 0;
  try {
    loops.ComputeKES();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "współczynnik KES przy R1 = X1 = 0 w pliku linii: dzielenie przez zero");
  }
  EXPECT_THROW(CheckedDivide(0.0, 0.0), Exception);
  // 0/0 is a division by zero too, named by what was divided.
  try {
    CheckedDivide(0.0, 0.0, "odległość bez korekcji przy X1 = 0 w pliku linii");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "odległość bez korekcji przy X1 = 0 w pliku linii: dzielenie przez zero");
  }
  EXPECT_THROW(CheckedDivide(1e308, 1e-308), Exception);
  EXPECT_EQ(CheckedDivide(3.0, 2.0), 1.5);

  // Equal fault and healthy currents leave no fault-current estimate.
  TCoreRun same;
  TFaultCase c = Case(1000);
  c.Count = 200;
  c.FaultSample = 1000;  // no fault at all: the load current everywhere
  Prepare(same, c, 100);
  TFaultLoops sameLoops(same.Rec, same.P, log);
  sameLoops.ComputeKES();
  sameLoops.LoopSignals(zwL1E);
  same.P.Fault.Status = lsFault;
  same.P.Fault.Sample = 100;
  same.P.Healthy.Status = lsFault;
  same.P.Healthy.Sample = 80;
  EXPECT_THROW(sameLoops.ComputeDistance(), Exception);
}

}  // namespace
}  // namespace corvanta
