#include "EnvelopeCache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "ChartCore.h"
#include "Comtrade.h"
#include "Envelope.h"
#include "GrphUtils.h"

namespace corvanta {

namespace {

constexpr int kBlock = TSampleEnvelope::kBaseBlock;

// Smallest and largest raw sample of each block of kBlock samples (the last may be
// shorter); whole blocks in a loop of fixed length, which the compiler vectorises.
void RawBlockExtremes(const int32_t* raw, int32_t n, std::vector<int32_t>& lo, std::vector<int32_t>& hi) {
  const size_t blocks = (static_cast<size_t>(n) + kBlock - 1) / kBlock;
  lo.resize(blocks);
  hi.resize(blocks);
  const int32_t full = n / kBlock;
  // Four lanes of four: plain vector instructions on any x86-64.
  using TLanes = int32_t __attribute__((vector_size(16)));
  static_assert(kBlock == 16);
  for (int32_t b = 0; b < full; ++b) {
    const int32_t* p = raw + size_t(b) * kBlock;
    TLanes v[4];
    std::memcpy(v, p, sizeof v);
    TLanes l = v[0] < v[1] ? v[0] : v[1], h = v[0] > v[1] ? v[0] : v[1];
    const TLanes l2 = v[2] < v[3] ? v[2] : v[3], h2 = v[2] > v[3] ? v[2] : v[3];
    l = l < l2 ? l : l2;
    h = h > h2 ? h : h2;
    lo[b] = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
    hi[b] = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
  }
  if (size_t(full) < blocks) {
    const int32_t* p = raw + size_t(full) * kBlock;
    int32_t l = p[0], h = p[0];
    for (int32_t k = 1; k < n - full * kBlock; ++k) {
      l = std::min(l, p[k]);
      h = std::max(h, p[k]);
    }
    lo[full] = l;
    hi[full] = h;
  }
}

// The channel's values of raw samples, each read once through the channel at a
// sample of the block that holds it and kept by raw value (a 16-bit channel has few).
// The table is the thread's own and serves channel after channel: a new generation
// stamp, not clearing, forgets the values of the channel before.
class TRawValues {
public:
  TRawValues(const TAnalogDescr& a, int32_t n, int32_t lo, int32_t hi) : FA(a), FN(n), FLo(lo), FT(Table()) {
    const size_t size = static_cast<size_t>(int64_t(hi) - lo) + 1;
    if (FT.Entries.size() < size) FT.Entries.resize(size);
    if (++FT.Generation == 0 || FT.Generation > (UINT32_MAX >> 1)) {  // every old stamp must go
      for (TEntry& e : FT.Entries) e.Stamp = 0;
      FT.Generation = 1;
    }
  }
  static bool Fits(int32_t lo, int32_t hi) { return int64_t(hi) - lo < (int64_t(1) << 20); }
  // False when the value is no number or cannot be had.
  bool Of(int32_t raw, size_t block, double& v) {
    TEntry& e = FT.Entries[static_cast<size_t>(int64_t(raw) - FLo)];
    if ((e.Stamp >> 1) != FT.Generation) {
      const int32_t* p = FA.SDATA.data();
      const int32_t b = static_cast<int32_t>(block) * kBlock, end = std::min(FN, b + kBlock);
      const int32_t at = static_cast<int32_t>(std::find(p + b, p + end, raw) - p);
      bool ok = false;
      e.Value = FA.GetValue(at, ok);
      e.Stamp = FT.Generation << 1 | uint32_t(ok && std::isfinite(e.Value));
    }
    v = e.Value;
    return e.Stamp & 1;
  }

private:
  struct TEntry {
    double Value = 0;
    uint32_t Stamp = 0;  // generation << 1 | the value is a number
  };
  struct TTable {
    std::vector<TEntry> Entries;
    uint32_t Generation = 0;
  };
  static TTable& Table() {
    thread_local TTable t;
    return t;
  }
  const TAnalogDescr& FA;
  int32_t FN, FLo;
  TTable& FT;
};

// The per-block values a fold hands to the envelope: the thread's own, reused channel
// after channel instead of allocated and cleared for each; a very long recording's are
// given back after its fold.
struct TFoldScratch {
  std::vector<int32_t> Lo, Hi;
  std::vector<double> Mins, Maxs;
  std::vector<uint8_t> First, Last, Changes;
  static constexpr size_t kKeptBlocks = size_t(1) << 17;
  static TFoldScratch& Get() {
    thread_local TFoldScratch s;
    return s;
  }
  void Release(size_t Blocks) {
    if (Blocks > kKeptBlocks) *this = TFoldScratch();
  }
};

// What a fold of a channel's buffer gives: the envelope and the data range.
struct TFolded {
  std::unique_ptr<TSampleEnvelope> Envelope;
  double Min = 0, Max = 0;
};

// A channel's samples as GetValue gives them: the fold's envelope reads its blocks'
// end values here instead of keeping a copy of them.
class TChannelReader final : public TSampleReader {
public:
  explicit TChannelReader(const TAnalogDescr& a) : FA(a) {}
  bool At(int64_t Index, double& Value) const override {
    try {
      bool ok = false;
      Value = FA.GetValue(static_cast<int32_t>(Index), ok);
      return ok && std::isfinite(Value);
    } catch (...) {
      return false;  // the caller stands in a value of the block
    }
  }
  void Prefetch(int64_t Index) const override {
    if (Index >= 0 && Index < static_cast<int64_t>(FA.SDATA.size())) __builtin_prefetch(FA.SDATA.data() + Index);
  }

private:
  const TAnalogDescr& FA;
};

// A 16-bit channel's value is a monotone function of its raw sample (a product, a sum
// and a ratio, each rounded monotonically), so the extremes of a block's values are
// the values of its raw extremes, read exactly as GetValue gives them.
bool FoldAnalog(const TAnalogDescr& a, int32_t n, TFolded& out) {
  if (a.MemMode() != mmINT16 || n <= 0 || n > a.BufferSize()) return false;
  TFoldScratch& s = TFoldScratch::Get();
  std::vector<int32_t>& lo = s.Lo;
  std::vector<int32_t>& hi = s.Hi;
  RawBlockExtremes(a.SDATA.data(), n, lo, hi);
  const size_t blocks = lo.size();
  struct TRelease {
    TFoldScratch& S;
    size_t Blocks;
    ~TRelease() { S.Release(Blocks); }
  } release{s, blocks};
  const int32_t rawLo = *std::min_element(lo.begin(), lo.end()), rawHi = *std::max_element(hi.begin(), hi.end());
  if (!TRawValues::Fits(rawLo, rawHi)) return false;
  TRawValues values(a, n, rawLo, rawHi);
  for (std::vector<double>* v : {&s.Mins, &s.Maxs})
    if (v->size() < blocks) v->resize(blocks);
  double* mins = s.Mins.data();
  double* maxs = s.Maxs.data();
  double dataMin = 0, dataMax = 0;
  for (size_t b = 0; b < blocks; ++b) {
    double v0, v1;
    if (!values.Of(lo[b], b, v0) || !values.Of(hi[b], b, v1)) return false;
    mins[b] = std::min(v0, v1);
    maxs[b] = std::max(v0, v1);
    dataMin = b == 0 ? mins[b] : std::min(dataMin, mins[b]);
    dataMax = b == 0 ? maxs[b] : std::max(dataMax, maxs[b]);
  }
  // The end samples lie between their block's extremes, numbers too: read when drawn.
  auto env = std::make_unique<TSampleEnvelope>();
  env->Begin(n, false);
  env->AddBlocks(mins, maxs, nullptr, nullptr, blocks);
  env->End(std::make_unique<TChannelReader>(a));
  out = {std::move(env), dataMin, dataMax};
  return true;
}

// Bit i set where state i of the sixteen at p is not 0.
unsigned StateBits(const uint8_t* p) {
#ifdef __SSE2__
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) & 0xFFFFu;
#else
  unsigned m = 0;
  for (int i = 0; i < kBlock; ++i) m |= unsigned(p[i] != 0) << i;
  return m;
#endif
}

// Without a call into the runtime where the processor's own instruction is not assumed.
int Popcount16(unsigned v) {
  v = v - ((v >> 1) & 0x5555u);
  v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
  v = (v + (v >> 4)) & 0x0F0Fu;
  return static_cast<int>((v + (v >> 8)) & 0x1Fu);
}

bool FoldBinary(const TCyfrDescr& c, int32_t n, TFolded& out) {
  if (n <= 0 || n > c.BufferSize()) return false;
  const uint8_t* bits = c.BData.data();
  const size_t blocks = (static_cast<size_t>(n) + kBlock - 1) / kBlock;
  TFoldScratch& scratch = TFoldScratch::Get();
  for (std::vector<uint8_t>* v : {&scratch.First, &scratch.Last, &scratch.Changes})
    if (v->size() < blocks) v->resize(blocks);
  uint8_t* first = scratch.First.data();
  uint8_t* last = scratch.Last.data();
  uint8_t* changes = scratch.Changes.data();
  bool any0 = false, any1 = false;
  for (size_t b = 0; b < blocks; ++b) {
    const int32_t s = static_cast<int32_t>(b) * kBlock, e = std::min(n, s + kBlock);
    int k = 0;
    if (e - s == kBlock) {
      // The states as 16 bits; a change is a bit that differs from the one before.
      const unsigned m = StateBits(bits + s);
      k = Popcount16((m ^ (m >> 1)) & 0x7FFFu);
    } else {
      for (int32_t i = s + 1; i < e; ++i) k += (bits[i] != 0) != (bits[i - 1] != 0);
    }
    first[b] = bits[s] != 0;
    last[b] = bits[e - 1] != 0;
    changes[b] = static_cast<uint8_t>(k);
    any0 = any0 || k > 0 || !first[b];
    any1 = any1 || k > 0 || first[b];
  }
  auto env = std::make_unique<TSampleEnvelope>();
  env->Begin(n, true);
  env->AddStatesBlocks(first, last, changes, blocks);
  env->End();
  out = {std::move(env), any0 ? 0.0 : 1.0, any1 ? 1.0 : 0.0};
  scratch.Release(blocks);
  return true;
}


// Whether the point set's chart has a data source.
bool HasSource(const TPointSet& ps) {
  const TChartCore* chart = ps.Chart();
  return chart && chart->OnGetVal;
}

// The kind the point set is drawn as: its signal's, else its own.
TPointSetKind DrawnKind(const TPointSet& ps) { return ps.Signal ? ps.Signal->GetKind() : ps.Kind; }

// Extremes of a channel's raw 16-bit samples, sixteen a step in plain vector
// instructions of any x86-64.
void RawExtremes(const int32_t* raw, int32_t n, int32_t& rawLo, int32_t& rawHi) {
  using TLanes = int32_t __attribute__((vector_size(16)));
  TLanes lo[4], hi[4];
  for (int k = 0; k < 4; ++k) {
    lo[k] = TLanes{} + INT32_MAX;
    hi[k] = TLanes{} + INT32_MIN;
  }
  int32_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    TLanes v[4];
    std::memcpy(v, raw + i, sizeof v);
    for (int k = 0; k < 4; ++k) {
      lo[k] = v[k] < lo[k] ? v[k] : lo[k];
      hi[k] = v[k] > hi[k] ? v[k] : hi[k];
    }
  }
  rawLo = INT32_MAX;
  rawHi = INT32_MIN;
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j) {
      rawLo = std::min(rawLo, lo[k][j]);
      rawHi = std::max(rawHi, hi[k][j]);
    }
  for (; i < n; ++i) {
    rawLo = std::min(rawLo, raw[i]);
    rawHi = std::max(rawHi, raw[i]);
  }
}

}  // namespace

TEnvelopeCache::TEnvelopeCache(TPointSet& Owner) : FOwner(Owner) {}

TEnvelopeCache::~TEnvelopeCache() = default;

bool TEnvelopeCache::Current() const {
  const TPointSet& ps = FOwner;
  const TChartCore* chart = ps.Chart();
  return FEnvelope && FEnvelope->Count() == ps.Count && chart && FSource.Ctx == chart->OnGetVal.Ctx &&
         FChannel == ps.Channel &&
         FKind == DrawnKind(ps) && FBuiltRevision == FRevision;
}

const TSampleEnvelope* TEnvelopeCache::Get() {
  if (Current()) return FEnvelope.get();
  FRangeValid = false;
  if (!FoldChannel()) BuildByPass();
  return Current() ? FEnvelope.get() : nullptr;
}

void TEnvelopeCache::Forget() {
  ++FRevision;
  FRangeValid = false;
}

bool TEnvelopeCache::DataRange(double& Min, double& Max) {
  const TPointSet& ps = FOwner;
  if (!FRangeValid && HasSource(ps) && ps.Count > 0) {
    FRangeValid = ChannelRange(ps, FMin, FMax);
    if (!FRangeValid) FoldChannel();
  }
  if (FRangeValid) {
    Min = FMin;
    Max = FMax;
    return true;
  }
  const bool any = BuildByPass() && FRangeValid;
  Min = any ? FMin : 0;
  Max = any ? FMax : 0;
  return any;
}

void TEnvelopeCache::Keep(std::unique_ptr<TSampleEnvelope> Envelope, bool Any, double Min, double Max) {
  const TPointSet& ps = FOwner;
  FEnvelope = std::move(Envelope);
  const TChartCore* chart = ps.Chart();
  FSource = chart ? chart->OnGetVal : TGetValEvent{};
  FKind = DrawnKind(ps);
  FChannel = ps.Channel;
  FBuiltRevision = FRevision;
  FRangeValid = Any;
  FMin = Any ? Min : 0;
  FMax = Any ? Max : 0;
}

bool TEnvelopeCache::FoldChannel() {
  const TPointSet& ps = FOwner;
  const TPointSetKind kind = DrawnKind(ps);
  // The fold gives what the data source would only when the source reads this channel.
  if (!ps.Channel || kind != ps.Kind || !HasSource(ps)) return false;
  TFolded folded;
  try {
    bool done = false;
    if (kind == pskAnalog) {
      const auto* a = dynamic_cast<const TAnalogDescr*>(ps.Channel);
      done = a && FoldAnalog(*a, ps.Count, folded);
    } else if (kind == pskBinary) {
      const auto* c = dynamic_cast<const TCyfrDescr*>(ps.Channel);
      done = c && FoldBinary(*c, ps.Count, folded);
    }
    if (!done) return false;
  } catch (...) {
    return false;  // the pass meets the same failure and deals with it
  }
  Keep(std::move(folded.Envelope), ps.Count > 0, folded.Min, folded.Max);
  return true;
}

bool TEnvelopeCache::ChannelRange(const TPointSet& ps, double& Min, double& Max) {
  if (DrawnKind(ps) != pskAnalog || ps.Kind != pskAnalog || !HasSource(ps)) return false;
  const auto* a = dynamic_cast<const TAnalogDescr*>(ps.Channel);
  const int32_t n = ps.Count;
  if (!a || a->MemMode() != mmINT16 || n <= 0 || n > a->BufferSize()) return false;
  const int32_t* raw = a->SDATA.data();
  int32_t rawLo = 0, rawHi = 0;
  RawExtremes(raw, n, rawLo, rawHi);
  if (!TRawValues::Fits(rawLo, rawHi)) return false;  // as the fold refuses it
  // A monotone function of the raw sample: its extremes are the raw extremes' values,
  // read exactly as GetValue gives them.
  bool ok0 = false, ok1 = false;
  const double v0 = a->GetValue(static_cast<int32_t>(std::find(raw, raw + n, rawLo) - raw), ok0);
  const double v1 = a->GetValue(static_cast<int32_t>(std::find(raw, raw + n, rawHi) - raw), ok1);
  if (!ok0 || !ok1 || !std::isfinite(v0) || !std::isfinite(v1)) return false;
  Min = std::min(v0, v1);
  Max = std::max(v0, v1);
  return true;
}

bool TEnvelopeCache::BuildByPass() {
  TPointSet& ps = FOwner;
  if (!HasSource(ps) || ps.Count == 0) return false;
  TMinMaxAcc acc;
  auto envelope = std::make_unique<TSampleEnvelope>();
  envelope->Begin(ps.Count, DrawnKind(ps) == pskBinary);
  for (int32_t i = 0; i < ps.Count; ++i) {
    double v = 0;
    const bool ok = ps.GetValue(i, v);
    if (ok) AccumulateMinMax(acc, v);
    envelope->Add(ok, v);
  }
  envelope->End();
  Keep(std::move(envelope), acc.HasValue, acc.Min, acc.Max);
  return true;
}

}  // namespace corvanta
