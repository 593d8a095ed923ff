#include "FaultLoop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Exception.h"

namespace corvanta {

namespace {

constexpr double CurrentRating = 1.0;  // ratings of working channels

const char* const FaultTypeNames[LoopCount] = {"zwL1E", "zwL2E", "zwL3E", "zwL12", "zwL23", "zwL31"};
const char* const LoopNames[LoopCount] = {"L1-E", "L2-E", "L3-E", "L12", "L23", "L31"};
const char* const StatusTexts[6] = {"zwarcie", "Nie stabilny wynik", "Poza strefą.",
                                    "Brak prądu Io.", "Zbyt mała wartość prądu.", ""};

double Clamp2000(double v) { return std::clamp(v, -2000.0, 2000.0); }

// The usual phasor (conjugate of the stored pair) rotated by the angle the signal
// turns between sample from and sample to, so that phasors taken at different
// samples share one time reference.
TComplex UsualPhasorAt(TComplex stored, long from, long to, const TWorkRecording& rec) {
  TComplex u = Mirror(stored);
  double theta = 2.0 * std::numbers::pi * rec.LineFreq * static_cast<double>(to - from) / rec.SampleRate;
  return TComplex{std::cos(theta), std::sin(theta)} * u;
}

}  // namespace

const char* FaultTypeName(int loop) { return FaultTypeNames[loop]; }
const char* LoopName(int loop) { return LoopNames[loop]; }
const char* LocLoopStatusText(uint8_t status) { return StatusTexts[std::min<int>(status, 5)]; }

double CheckedDivide(double a, double b) {
  if (b == 0.0 || !std::isfinite(b)) {
    if (a == 0.0 || std::isnan(a) || !std::isfinite(b)) throw Exception("Invalid floating point operation");
    throw Exception("Floating point division by zero");
  }
  double r = a / b;
  if (!std::isfinite(r)) throw Exception("Floating point overflow");
  return r;
}

void TFaultLoops::ComputeKES() {
  double z0 = std::sqrt(FP.R0 * FP.R0 + FP.X0 * FP.X0);
  double z1 = std::sqrt(FP.R1 * FP.R1 + FP.X1 * FP.X1);
  FP.KES = (CheckedDivide(z0, z1) - 1.0) * (1.0 / 3.0);
  FLog.Line("Wyliczona wartość współczynnika KES=" + FixedText(FP.KES, 3));
}

void TFaultLoops::StoreZone() {
  double b = FP.RANGE / 100.0 * FP.dl;
  FP.ZonePP = {b * FP.R1, b * FP.X1};
  FP.ZoneE = FP.ZonePP;
}

bool TFaultLoops::InZone(long s) const {
  const TComplex z = ImpedanceAt(static_cast<size_t>(s));
  return std::fabs(z.R) <= FP.ZoneE.R && std::fabs(z.X) <= FP.ZoneE.X;
}

inline TComplex TFaultLoops::ImpedanceAt(size_t s) const {
  const double ur = Aux(asUR)[s], ux = Aux(asUX)[s], ir = Aux(asIR)[s], ix = Aux(asIX)[s];
  const double d = ir * ir + ix * ix;
  if (d == 0.0) return {1000.0, 1000.0};
  return {Clamp2000((ur * ir + ux * ix) / d), Clamp2000((ur * ix - ux * ir) / d)};
}

inline double TFaultLoops::CurrentRmsAt(size_t s) const { return Magnitude({Aux(asIR)[s], Aux(asIX)[s]}); }

namespace {

// Calls f with an accessor of in's samples made for its kind, so that the loops over
// the samples decide the kind once. The operations are those of the copy, of
// Difference and of ScaledSum.
template <class TFn>
void WithSamples(const TLoopInput& in, TFn&& f) {
  const double *a = in.A, *b = in.B;
  const double k = in.K;
  switch (in.Kind) {
    case TLoopInput::Phase: return f([a](size_t s) { return a[s]; });
    case TLoopInput::Between: return f([a, b](size_t s) { return a[s] - b[s]; });
    default: return f([a, b, k](size_t s) { return k * b[s] + (1.0 * a[s] + 0.0); });
  }
}

}  // namespace

TLoopInput TFaultLoops::LoopVoltage(int loop) const {
  const auto& ch = FP.Channels;  // UR, US, UT, IR, IS, IT
  const size_t a = static_cast<size_t>(loop % 3);
  if (loop < 3) return {FRec.Signal(ch[a]).data(), nullptr, 0.0, TLoopInput::Phase};
  return {FRec.Signal(ch[a]).data(), FRec.Signal(ch[(a + 1) % 3]).data(), 0.0, TLoopInput::Between};
}

TLoopInput TFaultLoops::LoopCurrent(int loop) const {
  const auto& ch = FP.Channels;
  const size_t a = static_cast<size_t>(loop % 3);
  if (loop < 3) return {FRec.Signal(ch[3 + a]).data(), FRec.Signal(FP.I0).data(), -FP.KES, TLoopInput::WithEarth};
  return {FRec.Signal(ch[3 + a]).data(), FRec.Signal(ch[3 + (a + 1) % 3]).data(), 0.0, TLoopInput::Between};
}

size_t TFaultLoops::LoopSize(int loop) const {
  return FRec.Signal(FP.Channels[static_cast<size_t>(3 + loop % 3)]).size();
}

void TFaultLoops::LoopSignals(int loop) {
  FLoop = loop;
  FRec.Channels[static_cast<size_t>(FP.Aux[asUobl])].Descr = std::string("Napięcie do obliczeń : ") + LoopName(loop);
  FRec.Channels[static_cast<size_t>(FP.Aux[asIobl])].Descr = std::string("Prąd do obliczeń : ") + LoopName(loop);
  const int n = FRec.PeriodSamples();
  // The loop's voltage and current are needed only for their phasors here: they are
  // computed as the phasors read them. The copy makes them again (MakeSignal), as it
  // does the current's RMS and the impedance's parts, which the search takes sample
  // by sample from the phasors.
  const size_t size = LoopSize(loop);
  WithSamples(LoopVoltage(loop), [&](auto at) { PhasorSignalsOf(Aux(asUR), Aux(asUX), size, n, at); });
  WithSamples(LoopCurrent(loop), [&](auto at) { PhasorSignalsOf(Aux(asIR), Aux(asIX), size, n, at); });
  LoopImpedance();
  StabilitySignal();
}

bool TFaultLoops::MakeSignal(int channel, TSignal& dst) const {
  const auto is = [&](TAuxSignal a) { return channel == FP.Aux[a]; };
  if (FLoop < 0) return false;
  if (is(asUobl) || is(asIobl)) {
    dst.resize(LoopSize(FLoop));
    WithSamples(is(asUobl) ? LoopVoltage(FLoop) : LoopCurrent(FLoop), [&](auto at) {
      for (size_t s = 0; s < dst.size(); ++s) dst[s] = at(s);
    });
  } else if (is(asSkutIobl)) {
    dst.resize(Aux(asIR).size());
    for (size_t s = 0; s < dst.size(); ++s) dst[s] = CurrentRmsAt(s);
  } else if (is(asZR) || is(asZX)) {
    const bool r = is(asZR);
    dst.resize(Aux(asIR).size());
    for (size_t s = 0; s < dst.size(); ++s) dst[s] = r ? ImpedanceAt(s).R : ImpedanceAt(s).X;
  } else {
    return false;
  }
  return true;
}

std::vector<int> TFaultLoops::CopyOrder() const {
  // Ranks: 0 needed by nothing made, 1 the loop's voltage and current, 2 the channels
  // they are made of, 3 those made from the phasors, 4 the phasors. Those of ranks 2
  // and 4 stay until the save reads them where they are.
  const size_t n = FRec.Channels.size();
  std::vector<int> rank(n, 0);
  auto mark = [&](int ch, int r) {
    if (ch >= 0 && static_cast<size_t>(ch) < n) rank[static_cast<size_t>(ch)] = std::max(rank[static_cast<size_t>(ch)], r);
  };
  for (TAuxSignal a : {asUobl, asIobl}) mark(FP.Aux[a], 1);
  for (int ch : FP.Channels) mark(ch, 2);
  mark(FP.I0, 2);
  for (TAuxSignal a : {asSkutIobl, asZR, asZX}) mark(FP.Aux[a], 3);
  for (TAuxSignal a : {asUR, asUX, asIR, asIX}) mark(FP.Aux[a], 4);
  std::vector<int> order;
  for (int r : {0, 1, 3})
    for (size_t k = 0; k < n; ++k)
      if (rank[k] == r) order.push_back(static_cast<int>(k));
  return order;
}

void TFaultLoops::LoopImpedance() {
  const TSignal &ur = Aux(asUR), &ux = Aux(asUX), &ir = Aux(asIR), &ix = Aux(asIX);
  TSignal& z = Aux(asZ);
  size_t count = ur.size();
  z.resize(count);  // every sample is written below
  for (size_t s = 0; s < count; ++s) {
    double d = ir[s] * ir[s] + ix[s] * ix[s];
    if (0.005 * std::fabs(CurrentRating) < std::sqrt(d))
      z[s] = std::min(2000.0, std::sqrt((ur[s] * ur[s] + ux[s] * ux[s]) / d));
    else
      z[s] = -1.0;
  }
}

// The spread of the impedance over the 5 ms window around each sample, in percent of
// its mean. The window's sums slide by one sample, taken about a reference value so the
// spread does not cancel away, and are summed afresh once per window length so rounding
// cannot build up. A window of one repeated value is recognised by its run, so it gives
// exactly its value and no spread.
void TFaultLoops::StabilitySignal() {
  const TSignal& z = Aux(asZ);
  TSignal& stab = Aux(asStab);
  long count = static_cast<long>(z.size());
  long d = FRec.Samples5ms();
  long e = d / 2;
  long first = FRec.PeriodSamples() + e + 1;
  // Samples without a whole window around them keep 2; the loop writes the others.
  const long last = std::max(first, count - e - 1);
  SizeWithHead(stab, static_cast<size_t>(count), static_cast<size_t>(std::max(0L, first)), 2.0);
  std::fill(stab.begin() + std::min(last, count), stab.end(), 2.0);
  const double dd = static_cast<double>(d);
  double ref = 0.0, sum = 0.0, sumSq = 0.0;  // about ref, over z[s-e .. s-e+d-1]
  long run = 0;                             // equal values ending at the window's last sample
  long anchored = -1;
  for (long s = first; s < count - e - 1; ++s) {
    const long lo = s - e, hi = lo + d - 1;
    if (anchored < 0 || s - anchored >= d) {
      anchored = s;
      ref = z[static_cast<size_t>(lo)];
      sum = sumSq = 0.0;
      run = 1;
      for (long k = lo; k <= hi; ++k) {
        double v = z[static_cast<size_t>(k)] - ref;
        sum += v;
        sumSq += v * v;
        if (k > lo) run = z[static_cast<size_t>(k)] == z[static_cast<size_t>(k - 1)] ? run + 1 : 1;
      }
    } else {
      double in = z[static_cast<size_t>(hi)] - ref, out = z[static_cast<size_t>(lo - 1)] - ref;
      sum += in - out;
      sumSq += in * in - out * out;
      run = z[static_cast<size_t>(hi)] == z[static_cast<size_t>(hi - 1)] ? run + 1 : 1;
    }
    double m, sigma;
    if (run >= d) {
      m = z[static_cast<size_t>(hi)];
      sigma = 0.0;
    } else {
      double shift = sum / dd;
      m = ref + shift;
      sigma = std::sqrt(std::max(0.0, sumSq / dd - shift * shift));
    }
    // A window whose mean is exactly 0 is stable only when it is constant.
    double v = m != 0.0 ? std::fabs(sigma * 100.0 / m) : (sigma == 0.0 ? 0.0 : 100.0);
    stab[static_cast<size_t>(s)] = std::min(100.0, v);
  }
}

// The categories nest: a point of category c passes every test of c + 1, so a point
// has one level, the lowest category it passes (4 for none).
int TFaultLoops::PointLevel(long s, bool earth) const {
  size_t i = static_cast<size_t>(s);
  if (Aux(asZ)[i] < 0.0) return 4;
  double irms = CurrentRmsAt(i);
  if (irms < 0.01 * CurrentRating) return 4;
  if (earth) {
    double io = Aux(asRmsIo)[i];
    if (io < 0.01 * CurrentRating) return 3;
    if (0.25 * irms > io) return 3;
  }
  if (!InZone(s)) return 2;
  return Aux(asStab)[i] <= 1.0 ? 0 : 1;
}

bool TFaultLoops::TestPoint(int category, long s, bool earth) const { return PointLevel(s, earth) <= category; }

TLoopEntry TFaultLoops::SearchFaultPoint(bool earth) const {
  const TSignal& z = Aux(asZ);
  long count = static_cast<long>(Aux(asStab).size());
  // Over a steady fault the impedance is flat; a later point wins only when it is
  // smaller by more than rounding, so the point found is the first of the flat stretch
  // and does not depend on how the sums were ordered. One scan keeps the best point of
  // every category; the lowest category that has one wins.
  constexpr double kClearlySmaller = 1.0 - 1e-9;
  std::array<long, 4> best{-1, -1, -1, -1};
  for (long s = FRec.FirstSearchSample(); s < count; ++s) {
    const double zs = z[static_cast<size_t>(s)];
    for (int c = PointLevel(s, earth); c <= 3; ++c) {
      long& b = best[static_cast<size_t>(c)];
      if (b < 0 || zs < z[static_cast<size_t>(b)] * kClearlySmaller) b = s;
    }
  }
  for (int c = 0; c <= 3; ++c) {
    long b = best[static_cast<size_t>(c)];
    if (b >= 0) return {z[static_cast<size_t>(b)], static_cast<uint8_t>(c), b};
  }
  return {0.0, lsLowCurrent, 0};
}

TLoopEntry TFaultLoops::CheckFaultPoint(long s, bool earth) const {
  long count = static_cast<long>(Aux(asStab).size());
  if (s < FRec.FirstSearchSample() || s >= count) return {0.0, lsNone, s};
  int level = PointLevel(s, earth);
  if (level <= 3) return {Aux(asZ)[static_cast<size_t>(s)], static_cast<uint8_t>(level), s};
  return {0.0, lsLowCurrent, s};
}

void TFaultLoops::TakeHealthy(long h, uint8_t statusIfCurrent) {
  FP.Healthy.Sample = h;
  FP.Healthy.Z = Aux(asZ)[static_cast<size_t>(h)];
  FP.Healthy.Status = FP.Healthy.Z == -1.0 ? static_cast<uint8_t>(lsLowCurrent) : statusIfCurrent;
}

void TFaultLoops::SearchHealthyPoint(long faultSample) {
  FP.Healthy.Status = lsNone;
  FP.Healthy.Manual = 0;  // found here, whatever the command line said
  if (faultSample >= static_cast<long>(Aux(asStab).size())) return;
  long n = FRec.PeriodSamples();
  long g = FRec.FirstSearchSample();
  for (long h = faultSample; h > g; h -= n)
    if (!InZone(h) && Aux(asStab)[static_cast<size_t>(h)] < 1.0) return TakeHealthy(h, lsFault);
  for (long h = faultSample; h > g; h -= n)
    if (!InZone(h)) return TakeHealthy(h, lsUnstable);
}

void TFaultLoops::CheckHealthyPoint(long s) {
  FP.Healthy.Status = lsNone;
  // A point in the first period has no full phasor window; one past the end has no sample.
  if (s < FRec.FirstSearchSample() || s >= static_cast<long>(Aux(asStab).size())) return;
  if (InZone(s)) return;
  TakeHealthy(s, Aux(asStab)[static_cast<size_t>(s)] < 1.0 ? lsFault : lsUnstable);
}

void TFaultLoops::SelectLoop(uint8_t worstStatus) {
  int selected = -1;
  for (int l = 0; l < LoopCount; ++l) {
    const TLoopEntry& e = FP.Loops[static_cast<size_t>(l)];
    if (e.Status <= worstStatus && (selected < 0 || e.MinZ < FP.Loops[static_cast<size_t>(selected)].MinZ))
      selected = l;
  }
  if (selected < 0) return;
  const TLoopEntry& e = FP.Loops[static_cast<size_t>(selected)];
  FP.Selected = selected;
  FP.Fault.Status = lsFault;
  FP.Fault.Z = e.MinZ;
  FP.Fault.Sample = e.Sample;
}

void TFaultLoops::LocateAuto() {
  for (int l = 0; l < LoopCount; ++l) {
    FLog.Line(std::string("Obliczenie impedancji dla ") + LoopName(l));
    LoopSignals(l);
    StoreZone();
    FP.Loops[static_cast<size_t>(l)] = SearchFaultPoint(l < 3);
  }
  SelectLoop(lsFault);
  if (FP.Fault.Status == lsFault) {
    LoopSignals(FP.Selected);
    SearchHealthyPoint(FP.Fault.Sample);
  } else {
    FP.Healthy.Status = lsNone;
  }
}

void TFaultLoops::LocateAtFaultPoint(bool healthyGiven) {
  long s = FP.Fault.Sample;
  for (int l = 0; l < LoopCount; ++l) {
    FLog.Line(std::string("Obliczenie impedancji dla ") + LoopName(l));
    LoopSignals(l);
    StoreZone();
    FP.Loops[static_cast<size_t>(l)] = CheckFaultPoint(s, l < 3);
  }
  SelectLoop(lsUnstable);
  if (FP.Fault.Status == lsFault) {
    LoopSignals(FP.Selected);
    if (healthyGiven)
      CheckHealthyPoint(FP.Healthy.Sample);
    else
      SearchHealthyPoint(FP.Fault.Sample);
  } else {
    FP.Healthy.Status = lsNone;
  }
}

void TFaultLoops::LogPoint(TLocPoint& point) {
  long s = point.Sample;
  if (s < FRec.PeriodSamples() || s >= FRec.Count()) throw Exception("Błąd w programie");
  size_t i = static_cast<size_t>(s);
  FLog.Line(PadRight("Numer próbki", 38) + std::to_string(s));
  FLog.Line(PadRight("Czas względny (względem daty wyzwolenia rejestracji)", 38) +
            FixedText(FRec.RelativeMs(s), 1) + "[ms]");
  point.U = {Aux(asUR)[i], Aux(asUX)[i]};
  point.I = {Aux(asIR)[i], Aux(asIX)[i]};
  static const char* const labels[8] = {"UR", "US", "UT", "IR", "IS", "IT", "Uo", "Io"};
  const int channels[8] = {FP.UR, FP.US, FP.UT, FP.IR, FP.IS, FP.IT, FP.U0, FP.I0};
  for (int k = 0; k < 8; ++k) {
    if (channels[k] < 0 || channels[k] >= static_cast<int>(FRec.Channels.size()))
      throw Exception("Błąd w programie");
    const char* unit = k < 3 || k == ppU0 ? "V" : "A";
    TComplex ph = PhasorAt(FRec.Signal(channels[k]), i, FRec.PeriodSamples());
    point.Phasors[static_cast<size_t>(k)] = ph;
    FLog.Line(PadRight(labels[k], 10) + PadRight(FormatPolar(ph, unit), 38) + FormatRect(ph, unit));
  }
}

void TFaultLoops::PointParameters() {
  FLog.Line("");
  if (FP.Healthy.Status == lsNone) {
    FLog.Line("Nie znaleziono punktu zdrowego.");
  } else {
    FLog.Line("Parametry punktu zdrowego");
    LogPoint(FP.Healthy);
  }
  FLog.Line("");
  if (FP.Fault.Status == lsNone) {
    FLog.Line("Nie znaleziono punktu zwarcia.");
  } else {
    FLog.Line("Parametry punktu zwarcia");
    LogPoint(FP.Fault);
  }
  FLog.Line("");
}

void TFaultLoops::ComputeDistance() {
  long sf = FP.Fault.Sample;
  FP.DistanceNoCorr = CheckedDivide(ImpedanceAt(static_cast<size_t>(sf)).X, FP.X1);

  // Correction for the fault resistance from one end: the voltage drop on the
  // fault resistance is in phase with the fault current, which is estimated by
  // the change of the loop current from the healthy point (or the whole current
  // when there is none). With usual phasors U, I and dI:
  //   distance = Im(U * conj(dI)) / Im(Z1 * I * conj(dI)).
  size_t i = static_cast<size_t>(sf);
  TComplex uf = Mirror(TComplex{Aux(asUR)[i], Aux(asUX)[i]});
  TComplex fi = Mirror(TComplex{Aux(asIR)[i], Aux(asIX)[i]});
  TComplex hi{};
  if (FP.Healthy.Status < lsLowCurrent) {
    size_t h = static_cast<size_t>(FP.Healthy.Sample);
    hi = UsualPhasorAt({Aux(asIR)[h], Aux(asIX)[h]}, FP.Healthy.Sample, sf, FRec);
  }
  TComplex di = fi - hi;
  // A current that did not change gives no estimate (0/0 up to rounding).
  if (Magnitude(di) <= 1e-9 * Magnitude(fi)) throw Exception("Invalid floating point operation");
  TComplex conjDi = Mirror(di);
  TComplex z1{FP.R1, FP.X1};
  FP.DistanceCorr = CheckedDivide((uf * conjDi).X, (z1 * fi * conjDi).X);
}

TComplex TFaultLoops::ReferenceVoltage(const TLocPoint& point) const {
  const auto& ph = point.Phasors;
  TComplex ur = ph[ppUR], us = ph[ppUS], ut = ph[ppUT];
  switch (FP.Selected) {
    case zwL1E: return ut - us;
    case zwL2E: return ur - ut;
    case zwL3E: return us - ur;
    case zwL12: return 2.0 * ut - ur - us;
    case zwL23: return 2.0 * ur - us - ut;
    default: return 2.0 * us - ut - ur;
  }
}

void TFaultLoops::ComputeDirection() {
  // The decision is taken on usual phasors: forward when the loop current lags the
  // voltage of the faulted loop by -45 .. 135 degrees.
  FLog.Line("Napięcie odniesienia dla określenia kierunku zwarcia");
  long sf = FP.Fault.Sample;
  TComplex u = Mirror(ReferenceVoltage(FP.Fault));
  FLog.Line("Wartość w pukcie zwarcia U=" + FormatPolar(u, "V"));
  if (Magnitude(u) < 0.05) {
    FLog.Line("Wartość w pukcie zwarcia zbyt mała");
    u = UsualPhasorAt(ReferenceVoltage(FP.Healthy), FP.Healthy.Sample, sf, FRec);
    FLog.Line("Wartość w pukcie przed zwarciem U=" + FormatPolar(u, "V"));
  }
  FLog.Line("U=" + FormatPolar(u, "V") + "    " + FormatRect(u, "V"));
  TComplex i = Mirror(FP.Fault.I);
  FLog.Line("Wartość prądu w pukcie zwarcia I=" + FormatPolar(i, "A"));
  FLog.Line("I=" + FormatPolar(i, "A") + "    " + FormatRect(i, "A"));
  if (Magnitude(i) == 0.0) throw Exception("Floating point division by zero");
  TComplex imp = u / i;
  FLog.Line("Imp=" + FormatPolar(imp, "Om") + "    " + FormatRect(imp, "Om"));
  double angle = NormalizeAngle(ComplexAngle(imp) - 90.0);
  FLog.Line("Kat widzenia zwarcia : " + FixedText(angle, 1) + " [deg]");
  FP.Direction = angle < -45.0 || angle > 135.0 ? 1 : 0;
}

int ExitCodeBits(const TComtrParam& p) {
  static const int bits[LoopCount] = {1 | 8, 2 | 8, 4 | 8, 1 | 2, 2 | 4, 4 | 1};
  int code = 0;
  for (int l = 0; l < LoopCount; ++l)
    if (p.Loops[static_cast<size_t>(l)].Status == lsFault) code |= bits[l];
  if (p.Direction == 0) code |= 16;
  return code;
}

}  // namespace corvanta
