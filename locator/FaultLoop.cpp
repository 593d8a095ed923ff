#include "FaultLoop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Exception.h"
#include "InputFaults.h"
#include "LocTexts.h"

namespace corvanta {

namespace {

constexpr double CurrentRating = 1.0;  // ratings of working channels

const char* const FaultTypeNames[LoopCount] = {"zwL1E", "zwL2E", "zwL3E", "zwL12", "zwL23", "zwL31"};
const char* const LoopNames[LoopCount] = {"L1-E", "L2-E", "L3-E", "L12", "L23", "L31"};

double Clamp2000(double v) { return std::clamp(v, -2000.0, 2000.0); }

// The usual phasor (conjugate of the stored pair) rotated by the angle the signal
// turns between sample from and sample to, so that phasors taken at different
// samples share one time reference.
TComplex UsualPhasorAt(TComplex stored, long from, long to, const TWorkRecording& rec) {
  TComplex u = Mirror(stored);
  double theta = 2.0 * std::numbers::pi * rec.LineFreq * static_cast<double>(to - from) / rec.SampleRate;
  return TComplex{std::cos(theta), std::sin(theta)} * u;
}

// The loop's impedance at one sample, from its voltage phasor (ur, ux) and current
// phasor (ir, ix), with d = ir^2 + ix^2 and rms = sqrt(d), the current's RMS: its
// magnitude, clamped to 2000, or -1 where the current is below 0.5 % of its rating.
// Computed whole, so that a loop over many samples needs no branch.
inline double ImpedanceMagnitude(double ur, double ux, double d, double rms) {
  const double z = std::sqrt((ur * ur + ux * ux) / d);
  return 0.005 * std::fabs(CurrentRating) < rms ? std::min(2000.0, z) : -1.0;
}

// Its R and X parts, each clamped to +-2000; 1000 each where there is no current.
inline double ImpedanceR(double ur, double ux, double ir, double ix, double d) {
  const double r = Clamp2000((ur * ir + ux * ix) / d);
  return d == 0.0 ? 1000.0 : r;
}
inline double ImpedanceX(double ur, double ux, double ir, double ix, double d) {
  const double x = Clamp2000((ur * ix - ux * ir) / d);
  return d == 0.0 ? 1000.0 : x;
}

// Loops over many samples take them kGroup at a time, written so that the compiler
// puts each group into vector instructions: the roots and divisions of the impedance
// and its stability are most of a loop's work. The arrays hold whole groups.
constexpr size_t kGroup = 8;

// The current's RMS and the impedance of the samples [from, to) and of those after
// them up to a whole group.
void GroupsImpedance(const double* __restrict ur, const double* __restrict ux, const double* __restrict ir,
                     const double* __restrict ix, double* __restrict rms, double* __restrict z,
                     double* __restrict zr, double* __restrict zx, size_t from, size_t to) {
  for (size_t g = from; g < to; g += kGroup) {
    for (size_t j = 0; j < kGroup; ++j) {
      const size_t k = g + j;
      const double d = ir[k] * ir[k] + ix[k] * ix[k];
      rms[k] = std::sqrt(d);
      z[k] = ImpedanceMagnitude(ur[k], ux[k], d, rms[k]);
      zr[k] = ImpedanceR(ur[k], ux[k], ir[k], ix[k], d);
      zx[k] = ImpedanceX(ur[k], ux[k], ir[k], ix[k], d);
    }
  }
}

// The current's RMS or the impedance's R or X part of samples [0, count), from the
// phasors, whole groups first.
enum TPhasorPart { partRms, partZR, partZX };
template <TPhasorPart Part>
inline double OfPhasors(double ur, double ux, double ir, double ix) {
  const double d = ir * ir + ix * ix;
  if constexpr (Part == partRms) return std::sqrt(d);
  if constexpr (Part == partZR) return ImpedanceR(ur, ux, ir, ix, d);
  return ImpedanceX(ur, ux, ir, ix, d);
}
template <TPhasorPart Part>
void GroupsOfPhasors(const double* __restrict ur, const double* __restrict ux, const double* __restrict ir,
                     const double* __restrict ix, double* __restrict dst, size_t count) {
  size_t g = 0;
  for (; g + kGroup <= count; g += kGroup)
    for (size_t j = 0; j < kGroup; ++j) dst[g + j] = OfPhasors<Part>(ur[g + j], ux[g + j], ir[g + j], ix[g + j]);
  for (; g < count; ++g) dst[g] = OfPhasors<Part>(ur[g], ux[g], ir[g], ix[g]);
}

// The categories nest: a point of category c passes every test of c + 1, so a point
// has one level, the lowest category it passes (4 for none). io, the RMS of I0, counts
// for earth loops only.
inline int PointLevelOf(double z, double rms, bool earth, double io, TComplex zc, TComplex zone, double stab) {
  if (z < 0.0) return 4;
  if (rms < 0.01 * CurrentRating) return 4;
  if (earth) {
    if (io < 0.01 * CurrentRating) return 3;
    if (0.25 * rms > io) return 3;
  }
  if (!(std::fabs(zc.R) <= zone.R && std::fabs(zc.X) <= zone.X)) return 2;
  return stab <= 1.0 ? 0 : 1;
}

// The best point of every category among the samples taken so far, in their order.
// Over a steady fault the impedance is flat; a later point wins only when it is
// smaller by more than rounding, so the point found is the first of the flat stretch
// and does not depend on how the sums were ordered. The lowest category that has a
// point wins.
class TBestPoints {
public:
  void Take(long s, int level, double z) {
    constexpr double kClearlySmaller = 1.0 - 1e-9;
    for (int c = level; c <= 3; ++c) {
      const size_t k = static_cast<size_t>(c);
      if (FSample[k] < 0 || z < FZ[k] * kClearlySmaller) FSample[k] = s, FZ[k] = z;
    }
  }
  TLoopEntry Entry() const {
    for (size_t c = 0; c <= 3; ++c)
      if (FSample[c] >= 0) return {FZ[c], static_cast<uint8_t>(c), FSample[c]};
    return {0.0, lsLowCurrent, 0};
  }

private:
  std::array<long, 4> FSample{-1, -1, -1, -1};
  std::array<double, 4> FZ{};
};

// The spread of the impedance over the 5 ms window around each sample, in percent of
// its mean (StabilitySignal), one sample after the other. The window's sums slide by
// one sample, taken about a reference value so the spread does not cancel away, and
// are summed afresh once per window length so rounding cannot build up. A window of
// one repeated value is recognised by its run, so it gives exactly its value and no
// spread.
class TStabilitySlide {
public:
  explicit TStabilitySlide(long d) : FD(d), FE(d / 2) {}
  // Calls put(s, Stab[s]) for every s of [from, to), z(k) the impedance at sample k
  // (needed from s - e - 1 to s - e + d - 1); each call goes on where the last ended.
  template <class TZ, class TPut>
  void Run(long from, long to, TZ&& z, TPut&& put);

private:
  long FD, FE;
  double FRef = 0.0, FSum = 0.0, FSumSq = 0.0;  // about ref, over z[s-e .. s-e+d-1]
  long FRun = 0;                                // equal values ending at the window's last sample
  long FAnchored = -1;
};

// Stab of one sample from the window's sums about ref; flat: the window holds one
// value repeated, flatZ.
inline double StabilityOf(double sum, double sumSq, double ref, double flat, double flatZ, double dd) {
  const double shift = sum / dd;
  const double spread = std::sqrt(std::max(0.0, sumSq / dd - shift * shift));
  const double m = flat != 0.0 ? flatZ : ref + shift;
  const double sigma = flat != 0.0 ? 0.0 : spread;
  // A window whose mean is exactly 0 is stable only when it is constant.
  const double v = m != 0.0 ? std::fabs(sigma * 100.0 / m) : (sigma == 0.0 ? 0.0 : 100.0);
  return std::min(100.0, v);
}

// StabilityOf the samples [0, count) and of those after them up to a whole group, into stab.
void GroupsStability(double* __restrict stab, const double* __restrict sums, const double* __restrict squares,
                     const double* __restrict refs, const double* __restrict flats, const double* __restrict flatZ,
                     size_t count, double dd) {
  for (size_t g = 0; g < count; g += kGroup) {
    for (size_t j = 0; j < kGroup; ++j) {
      const size_t k = g + j;
      stab[k] = StabilityOf(sums[k], squares[k], refs[k], flats[k], flatZ[k], dd);
    }
  }
}

template <class TZ, class TPut>
void TStabilitySlide::Run(long from, long to, TZ&& z, TPut&& put) {
  // The sums slide one sample after the other; the divisions and roots that turn them
  // into Stab are taken a piece of samples at a time.
  constexpr long kPiece = 256;  // whole groups
  double sums[kPiece] = {}, squares[kPiece] = {}, refs[kPiece] = {}, flats[kPiece] = {}, flatZ[kPiece] = {},
         stab[kPiece];
  const long d = FD, e = FE;
  const double dd = static_cast<double>(d);
  double ref = FRef, sum = FSum, sumSq = FSumSq;
  long run = FRun, anchored = FAnchored;
  for (long p0 = from; p0 < to; p0 += kPiece) {
    const long count = std::min(kPiece, to - p0);
    for (long j = 0; j < count; ++j) {
      const long s = p0 + j, lo = s - e, hi = lo + d - 1;
      if (anchored < 0 || s - anchored >= d) {
        anchored = s;
        ref = z(lo);
        sum = sumSq = 0.0;
        run = 1;
        for (long k = lo; k <= hi; ++k) {
          double v = z(k) - ref;
          sum += v;
          sumSq += v * v;
          if (k > lo) run = z(k) == z(k - 1) ? run + 1 : 1;
        }
      } else {
        double in = z(hi) - ref, out = z(lo - 1) - ref;
        sum += in - out;
        sumSq += in * in - out * out;
        run = z(hi) == z(hi - 1) ? run + 1 : 1;
      }
      sums[j] = sum, squares[j] = sumSq, refs[j] = ref;
      flats[j] = run >= d ? 1.0 : 0.0;
      flatZ[j] = z(hi);
    }
    GroupsStability(stab, sums, squares, refs, flats, flatZ, static_cast<size_t>(count), dd);
    for (long j = 0; j < count; ++j) put(p0 + j, stab[j]);
  }
  FRef = ref, FSum = sum, FSumSq = sumSq, FRun = run, FAnchored = anchored;
}

}  // namespace

const char* FaultTypeName(int loop) { return FaultTypeNames[loop]; }
const char* LoopName(int loop) { return LoopNames[loop]; }

double CheckedDivide(double a, double b, std::string_view What) {
  if (std::isnan(a) || !std::isfinite(b)) throw Exception("Invalid floating point operation");
  // 0/0 too: what the user can mend is the zero, whatever stands above it.
  if (b == 0.0) throw Exception(DivisionByZeroText(What));
  double r = a / b;
  if (!std::isfinite(r)) throw Exception("Floating point overflow");
  return r;
}

void TFaultLoops::ComputeKES() {
  double z0 = std::sqrt(FP.R0 * FP.R0 + FP.X0 * FP.X0);
  double z1 = std::sqrt(FP.R1 * FP.R1 + FP.X1 * FP.X1);
  FP.KES = (CheckedDivide(z0, z1, LocText("DIV_KES")) - 1.0) * (1.0 / 3.0);
  FLog.Line(LocText("LOG_KES") + FixedText(FP.KES, 3));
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
  return {ImpedanceR(ur, ux, ir, ix, d), ImpedanceX(ur, ux, ir, ix, d)};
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

// A block of a loop's samples with the history the later stages need in front of it:
// element j holds sample Base + j.
struct TFaultLoops::TLoopBlock {
  long Base = 0;
  std::vector<double> UR, UX, IR, IX, Z, Rms, ZR, ZX, Stab;
  explicit TLoopBlock(size_t n)
      : UR(n + kGroup), UX(n + kGroup), IR(n + kGroup), IX(n + kGroup), Z(n + kGroup), Rms(n + kGroup),
        ZR(n + kGroup), ZX(n + kGroup), Stab(n + kGroup) {}
  size_t At(long s) const { return static_cast<size_t>(s - Base); }
  std::ptrdiff_t Off(long s) const { return s - Base; }
  // The next block starts at sample to, its front holding the keep samples before it.
  void MoveOn(long to, long keep) {
    const size_t from = At(to - keep);
    for (std::vector<double>* v : {&UR, &UX, &IR, &IX, &Z, &Rms, &ZR, &ZX})
      std::copy(v->begin() + static_cast<std::ptrdiff_t>(from), v->begin() + static_cast<std::ptrdiff_t>(At(to)),
                v->begin());
    Base = to - keep;
  }
};

// The loop's signals a block of samples at a time, each stage taking the block while
// it is in the cache: the voltage's and current's phasors, then the impedance, then
// its stability, which runs behind by the part of its window that reaches ahead. On a
// long recording whole arrays stage after stage would each be written to memory and
// read back, for each of the loops. search(block, from, to) is given the samples
// [from, to) as their stability is known, in order; with store the auxiliary channels
// get every sample.
template <class TSearch>
void TFaultLoops::ScanLoop(int loop, bool store, TSearch&& search) {
  const long size = static_cast<long>(LoopSize(loop));
  const int n = FRec.PeriodSamples();
  const long head = n > 0 ? n : size;  // samples without a full window: phasors 0
  const long d = FRec.Samples5ms(), e = d / 2;
  const long first = n + e + 1, last = std::max(first, size - e - 1);  // Stab is 2 outside [first, last)
  const long ahead = d - 1 - e;  // how far a stability window reaches past its sample
  const long keep = d + 1;       // and how far back, the sample leaving it included
  const long length = std::max(4096L, 4 * keep);
  TLoopBlock b(static_cast<size_t>(keep + length));
  if (store) {
    // Every sample is written below: nothing is cleared first.
    for (TAuxSignal a : {asUR, asUX, asIR, asIX, asZ, asStab}) Aux(a).resize(static_cast<size_t>(size));
  }
  TPhasorSlide u(std::max(n, 1)), i(std::max(n, 1));
  TStabilitySlide stability(d);
  auto scan = [&](auto uAt, auto iAt) {
    long done = 0;  // samples whose stability is known
    b.Base = -keep;
    for (long b0 = 0; b0 < size; b0 += length) {
      const long b1 = std::min(size, b0 + length), from = std::clamp(head, b0, b1);
      std::fill(b.UR.begin() + b.Off(b0), b.UR.begin() + b.Off(from), 0.0);
      std::fill(b.UX.begin() + b.Off(b0), b.UX.begin() + b.Off(from), 0.0);
      std::fill(b.IR.begin() + b.Off(b0), b.IR.begin() + b.Off(from), 0.0);
      std::fill(b.IX.begin() + b.Off(b0), b.IX.begin() + b.Off(from), 0.0);
      double *ur = b.UR.data(), *ux = b.UX.data(), *ir = b.IR.data(), *ix = b.IX.data();
      const long base = b.Base;
      u.Run(static_cast<size_t>(from), static_cast<size_t>(b1), uAt, [=](size_t s, TComplex p) {
        ur[static_cast<long>(s) - base] = p.R;
        ux[static_cast<long>(s) - base] = p.X;
      });
      i.Run(static_cast<size_t>(from), static_cast<size_t>(b1), iAt, [=](size_t s, TComplex p) {
        ir[static_cast<long>(s) - base] = p.R;
        ix[static_cast<long>(s) - base] = p.X;
      });
      GroupsImpedance(b.UR.data(), b.UX.data(), b.IR.data(), b.IX.data(), b.Rms.data(), b.Z.data(), b.ZR.data(),
                      b.ZX.data(), b.At(b0), b.At(b1));
      const long ready = b1 == size ? size : std::max(done, b1 - ahead);
      const long slideFrom = std::clamp(done, first, last), slideTo = std::clamp(ready, first, last);
      for (long s = done; s < ready; ++s)
        if (s < slideFrom || s >= slideTo) b.Stab[b.At(s)] = 2.0;
      stability.Run(slideFrom, slideTo, [&](long k) { return b.Z[b.At(k)]; },
                    [&](long s, double v) { b.Stab[b.At(s)] = v; });
      search(static_cast<const TLoopBlock&>(b), done, ready);
      if (store) {
        for (auto [a, v] : {std::pair{asUR, &b.UR}, {asUX, &b.UX}, {asIR, &b.IR}, {asIX, &b.IX}, {asZ, &b.Z}})
          std::copy(v->begin() + static_cast<std::ptrdiff_t>(b.At(b0)), v->begin() + static_cast<std::ptrdiff_t>(b.At(b1)),
                    Aux(a).begin() + b0);
        std::copy(b.Stab.begin() + static_cast<std::ptrdiff_t>(b.At(done)),
                  b.Stab.begin() + static_cast<std::ptrdiff_t>(b.At(ready)), Aux(asStab).begin() + done);
      }
      done = ready;
      b.MoveOn(b1, keep);
    }
  };
  WithSamples(LoopVoltage(loop), [&](auto uAt) { WithSamples(LoopCurrent(loop), [&](auto iAt) { scan(uAt, iAt); }); });
}

void TFaultLoops::LoopSignals(int loop) {
  FLoop = loop;
  FRec.Channels[static_cast<size_t>(FP.Aux[asUobl])].Descr = std::string("Napięcie do obliczeń : ") + LoopName(loop);
  FRec.Channels[static_cast<size_t>(FP.Aux[asIobl])].Descr = std::string("Prąd do obliczeń : ") + LoopName(loop);
  // The loop's voltage and current are needed only for their phasors here: they are
  // computed as the phasors read them. The copy makes them again (MakeSignal), as it
  // does the current's RMS and the impedance's parts, which the search takes sample
  // by sample from the phasors.
  ScanLoop(loop, true, [](const TLoopBlock&, long, long) {});
}

TLoopEntry TFaultLoops::SearchFaultPoint(int loop) {
  const bool earth = loop < 3;
  const long g = FRec.FirstSearchSample();
  const double* io = earth ? Aux(asRmsIo).data() : nullptr;
  const TComplex zone = FP.ZoneE;
  TBestPoints best;
  ScanLoop(loop, false, [&](const TLoopBlock& b, long from, long to) {
    for (long s = std::max(from, g); s < to; ++s) {
      const size_t k = b.At(s);
      const int level = PointLevelOf(b.Z[k], b.Rms[k], earth, earth ? io[s] : 0.0, {b.ZR[k], b.ZX[k]}, zone, b.Stab[k]);
      best.Take(s, level, b.Z[k]);
    }
  });
  return best.Entry();
}

bool TFaultLoops::MakeSignal(int channel, TSignal& dst, TSampleExtremes& extremes) const {
  const auto is = [&](TAuxSignal a) { return channel == FP.Aux[a]; };
  if (FLoop < 0) return false;
  // A block at a time, its extremes taken while it is in the cache (a whole number of
  // groups: the same groups as in one go).
  constexpr size_t kMakeBlock = 512 * kGroup;
  const auto blocks = [&](size_t count, auto make) {
    dst.resize(count);
    for (size_t from = 0; from < count; from += kMakeBlock) {
      const size_t n = std::min(kMakeBlock, count - from);
      make(from, n);
      extremes.Take(dst.data() + from, n);
    }
  };
  if (is(asUobl) || is(asIobl)) {
    WithSamples(is(asUobl) ? LoopVoltage(FLoop) : LoopCurrent(FLoop), [&](auto at) {
      blocks(LoopSize(FLoop), [&](size_t from, size_t n) {
        for (size_t s = from; s < from + n; ++s) dst[s] = at(s);
      });
    });
  } else if (is(asSkutIobl) || is(asZR) || is(asZX)) {
    const double *ur = Aux(asUR).data(), *ux = Aux(asUX).data(), *ir = Aux(asIR).data(), *ix = Aux(asIX).data();
    const auto part = is(asSkutIobl) ? GroupsOfPhasors<partRms> : is(asZR) ? GroupsOfPhasors<partZR> : GroupsOfPhasors<partZX>;
    blocks(Aux(asIR).size(), [&](size_t from, size_t n) {
      part(ur + from, ux + from, ir + from, ix + from, dst.data() + from, n);
    });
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

void TFaultLoops::StabilitySignal() {
  const TSignal& z = Aux(asZ);
  TSignal& stab = Aux(asStab);
  long count = static_cast<long>(z.size());
  long d = FRec.Samples5ms();
  long e = d / 2;
  long first = FRec.PeriodSamples() + e + 1;
  // Samples without a whole window around them keep 2; the slide writes the others.
  const long last = std::max(first, count - e - 1);
  SizeWithHead(stab, static_cast<size_t>(count), static_cast<size_t>(std::max(0L, first)), 2.0);
  std::fill(stab.begin() + std::min(last, count), stab.end(), 2.0);
  TStabilitySlide(d).Run(first, last, [&](long k) { return z[static_cast<size_t>(k)]; },
                         [&](long s, double v) { stab[static_cast<size_t>(s)] = v; });
}

int TFaultLoops::PointLevel(long s, bool earth) const {
  size_t i = static_cast<size_t>(s);
  return PointLevelOf(Aux(asZ)[i], CurrentRmsAt(i), earth, earth ? Aux(asRmsIo)[i] : 0.0, ImpedanceAt(i), FP.ZoneE,
                      Aux(asStab)[i]);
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
    FLog.Line(LocText("LOG_IMPEDANCE") + LoopName(l));
    StoreZone();
    FP.Loops[static_cast<size_t>(l)] = SearchFaultPoint(l);
  }
  SelectLoop(lsFault);
  // The signals of the selected loop are kept, or else of the last one computed.
  const bool selected = FP.Fault.Status == lsFault;
  LoopSignals(selected ? FP.Selected : LoopCount - 1);
  if (selected)
    SearchHealthyPoint(FP.Fault.Sample);
  else
    FP.Healthy.Status = lsNone;
}

void TFaultLoops::LocateAtFaultPoint(bool healthyGiven) {
  long s = FP.Fault.Sample;
  for (int l = 0; l < LoopCount; ++l) {
    FLog.Line(LocText("LOG_IMPEDANCE") + LoopName(l));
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
  if (s < FRec.PeriodSamples() || s >= FRec.Count()) throw Exception(LocText("MSG_PROGRAM_ERROR"));
  size_t i = static_cast<size_t>(s);
  FLog.Line(PadRight(LocText("LOG_SAMPLE"), 38) + std::to_string(s));
  FLog.Line(PadRight(LocText("LOG_RELATIVE"), 38) +
            FixedText(FRec.RelativeMs(s), 1) + "[ms]");
  point.U = {Aux(asUR)[i], Aux(asUX)[i]};
  point.I = {Aux(asIR)[i], Aux(asIX)[i]};
  static const char* const labels[8] = {"UR", "US", "UT", "IR", "IS", "IT", "Uo", "Io"};
  const int channels[8] = {FP.UR, FP.US, FP.UT, FP.IR, FP.IS, FP.IT, FP.U0, FP.I0};
  for (int k = 0; k < 8; ++k) {
    if (channels[k] < 0 || channels[k] >= static_cast<int>(FRec.Channels.size()))
      throw Exception(LocText("MSG_PROGRAM_ERROR"));
    const char* unit = k < 3 || k == ppU0 ? "V" : "A";
    TComplex ph = PhasorAt(FRec.Signal(channels[k]), i, FRec.PeriodSamples());
    point.Phasors[static_cast<size_t>(k)] = ph;
    FLog.Line(PadRight(labels[k], 10) + PadRight(FormatPolar(ph, unit), 38) + FormatRect(ph, unit));
  }
}

void TFaultLoops::PointParameters() {
  FLog.Line("");
  if (FP.Healthy.Status == lsNone) {
    FLog.Line(LocText("LOG_NO_HEALTHY"));
  } else {
    FLog.Line(LocText("LOG_HEALTHY"));
    LogPoint(FP.Healthy);
  }
  FLog.Line("");
  if (FP.Fault.Status == lsNone) {
    FLog.Line(LocText("LOG_NO_FAULT"));
  } else {
    FLog.Line(LocText("LOG_FAULT"));
    LogPoint(FP.Fault);
  }
  FLog.Line("");
}

void TFaultLoops::ComputeDistance() {
  long sf = FP.Fault.Sample;
  FP.DistanceNoCorr =
      CheckedDivide(ImpedanceAt(static_cast<size_t>(sf)).X, FP.X1, LocText("DIV_NO_CORRECTION"));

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
  if (Magnitude(di) <= 1e-9 * Magnitude(fi))
    throw Exception(DivisionByZeroText(LocText("DIV_SAME_CURRENT")));
  TComplex conjDi = Mirror(di);
  TComplex z1{FP.R1, FP.X1};
  FP.DistanceCorr = CheckedDivide((uf * conjDi).X, (z1 * fi * conjDi).X, LocText("DIV_CORRECTION"));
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
  FLog.Line(LocText("LOG_REFERENCE"));
  long sf = FP.Fault.Sample;
  TComplex u = Mirror(ReferenceVoltage(FP.Fault));
  FLog.Line(LocText("LOG_FAULT_U") + FormatPolar(u, "V"));
  if (Magnitude(u) < 0.05) {
    FLog.Line(LocText("LOG_FAULT_U_LOW"));
    u = UsualPhasorAt(ReferenceVoltage(FP.Healthy), FP.Healthy.Sample, sf, FRec);
    FLog.Line(LocText("LOG_HEALTHY_U") + FormatPolar(u, "V"));
  }
  FLog.Line("U=" + FormatPolar(u, "V") + "    " + FormatRect(u, "V"));
  TComplex i = Mirror(FP.Fault.I);
  FLog.Line(LocText("LOG_FAULT_I") + FormatPolar(i, "A"));
  FLog.Line("I=" + FormatPolar(i, "A") + "    " + FormatRect(i, "A"));
  if (Magnitude(i) == 0.0) throw Exception(DivisionByZeroText(LocText("DIV_DIRECTION")));
  TComplex imp = u / i;
  FLog.Line("Imp=" + FormatPolar(imp, "Om") + "    " + FormatRect(imp, "Om"));
  double angle = NormalizeAngle(ComplexAngle(imp) - 90.0);
  FLog.Line(LocText("LOG_ANGLE") + FixedText(angle, 1) + " [deg]");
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
