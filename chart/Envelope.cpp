/*
 * Folds a sample stream into blocks of 16, keeping extremes for analog data or states and change
 * counts for binary, then folds those blocks four to one until a single block is left. Begin comes
 * first, then either Add or the bulk calls, then End, which closes a partial block, builds the
 * upper levels and arranges the analog boundary values. A query picks a level with LevelFor and
 * combines its blocks with MinMax or States, which BuildUpper uses as well.
 */
#include "Envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvanta {

namespace {

// The nearest float can lie above v, and a minimum stored that way would cut off the true extreme,
// so it steps one float down. For 0.1 the cast gives about 0.1000000015 and the result is about
// 0.0999999940.
float Down(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return f;
}

float Up(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

}  // namespace

int64_t TSampleEnvelope::BlockSize(int Level) {
  int64_t s = kBaseBlock;
  for (int i = 0; i < Level; ++i) s *= kFan;
  return s;
}

void TSampleEnvelope::Begin(int32_t Count, bool Binary) {
  FBinary = Binary;
  FCount = std::max(0, Count);
  FLevels.assign(1, TLevel{});
  FBlocks0 = 0;
  FGroupStart.clear();
  FBounds.clear();
  FReader.reset();
  const size_t blocks = (static_cast<size_t>(FCount) + kBaseBlock - 1) / kBaseBlock;
  TLevel& l = FLevels[0];
  if (FBinary) {
    l.Flags.reserve(blocks);
    l.Changes.reserve(blocks);
  } else {
    l.Min.reserve(blocks);
    l.Max.reserve(blocks);
    l.Any.reserve(blocks);
    l.Ends.reserve(2 * blocks);
  }
  FFill = 0;
  FAny = false;
  FUnreadable = false;
  FChanges = 0;
}

void TSampleEnvelope::Add(bool Readable, double Value) {
  if (!FBinary) {
    const double v = Readable ? Value : std::numeric_limits<double>::quiet_NaN();
    if (FFill == 0) FFirstValue = v;
    FLastValue = v;
  }
  if (Readable) {
    if (FBinary) {
      const bool s = Value != 0;
      // Unreadable samples are passed over, so 1, unreadable, 0 counts as one change.
      if (!FAny) FFirst = s;
      else if (s != FLast) ++FChanges;
      FLast = s;
    } else if (!FAny) {
      FMin = FMax = Value;
    } else {
      FMin = std::min(FMin, Value);
      FMax = std::max(FMax, Value);
    }
    FAny = true;
  } else {
    FUnreadable = true;
  }
  if (++FFill == kBaseBlock) Flush();
}


void TSampleEnvelope::AddBlocks(const double* Min, const double* Max, const double* First, const double* Last,
                                size_t Count) {
  TLevel& l = FLevels[0];
  const size_t at = l.Min.size();
  l.Min.resize(at + Count);
  l.Max.resize(at + Count);
  if (!l.Any.empty()) l.Any.resize(at + Count, 1);  // empty: every block readable
  // Without these values Ends stays empty and End must be given a reader; otherwise the boundary
  // count taken from Ends is 0 and no block end can be looked up.
  if (First && Last) {
    l.Ends.resize(2 * (at + Count));
    for (size_t k = 0; k < Count; ++k) {
      l.Ends[2 * (at + k)] = First[k];
      l.Ends[2 * (at + k) + 1] = Last[k];
    }
  }
  for (size_t k = 0; k < Count; ++k) {
    l.Min[at + k] = Down(Min[k]);
    l.Max[at + k] = Up(Max[k]);
  }
}

void TSampleEnvelope::AddStatesBlocks(const uint8_t* First, const uint8_t* Last, const uint8_t* Changes,
                                      size_t Count) {
  TLevel& l = FLevels[0];
  for (size_t k = 0; k < Count; ++k) {
    l.Flags.push_back(static_cast<uint8_t>((First[k] ? 1 : 0) | (Last[k] ? 2 : 0) | 4 | 8));
    l.Changes.push_back(Changes[k]);
  }
}

void TSampleEnvelope::Flush() {
  TLevel& l = FLevels[0];
  if (FBinary) {
    // A block with nothing readable may still carry the first and last bits of an earlier block,
    // so bit 2 (value 4) must be tested before they are used. A block readable only in part has 4
    // without 8.
    l.Flags.push_back(
        static_cast<uint8_t>((FFirst ? 1 : 0) | (FLast ? 2 : 0) | (FAny ? 4 : 0) | (FUnreadable ? 0 : 8)));
    l.Changes.push_back(static_cast<uint8_t>(std::min(FChanges, 255)));
  } else {
    l.Min.push_back(FAny ? Down(FMin) : 0);
    l.Max.push_back(FAny ? Up(FMax) : 0);
    l.Any.push_back(FAny ? 1 : 0);
    l.Ends.push_back(FFirstValue);
    l.Ends.push_back(FLastValue);
  }
  FFill = 0;
  FAny = false;
  FUnreadable = false;
  FChanges = 0;
}

void TSampleEnvelope::End(std::unique_ptr<TSampleReader> Reader) {
  if (FFill > 0) Flush();
  if (FLevels.front().Any.empty()) FLevels.front().Any.shrink_to_fit();
  BuildUpper();
  // Set before GroupBoundaries, which decides by the reader's presence which boundaries to store.
  // Binary envelopes drop it, as they answer from flags and change counts.
  FReader = FBinary ? nullptr : std::move(Reader);
  GroupBoundaries();
}

void TSampleEnvelope::GroupBoundaries() {
  FGroupStart.clear();
  FBounds.clear();
  if (FBinary) return;
  std::vector<double>& ends = FLevels.front().Ends;
  FBlocks0 = FReader ? static_cast<int64_t>(FLevels.front().Min.size()) : static_cast<int64_t>(ends.size() / 2);
  size_t slots = 0;
  // A group holds the boundaries divisible by 4^group but not by the next power. With 20 blocks
  // and no reader, group 0 has 20 - 5 = 15 slots, group 1 has 5 - 1 = 4 (boundaries 4, 8, 12, 20)
  // and group 2 has one (16); boundary 0 takes slot 20. BoundarySlot repeats this arithmetic, so
  // the two must change together.
  for (int group = 0; (FBlocks0 >> (2 * group)) > 0; ++group) {
    FGroupStart.push_back(slots);
    const int64_t q = FBlocks0 >> (2 * group);
    // The multiples of 4 belong to coarser groups; a reader reads the finest group.
    if (group > 0 || !FReader) slots += static_cast<size_t>(q - q / 4);
  }
  FGroupStart.push_back(slots);  // the boundary before the first block
  const double none = std::numeric_limits<double>::quiet_NaN();
  FBounds.assign(2 * (slots + 1), none);
  auto read = [&](int64_t index) {
    double v = none;
    return FReader->At(index, v) ? v : none;
  };
  for (int64_t k = 0; k <= FBlocks0; k += FReader ? kFan : 1) {
    if (ReadsBoundary(k)) continue;
    const size_t at = 2 * BoundarySlot(k);
    if (k > 0) FBounds[at] = FReader ? read(k * kBaseBlock - 1) : ends[2 * (k - 1) + 1];
    if (k < FBlocks0) FBounds[at + 1] = FReader ? read(k * kBaseBlock) : ends[2 * k];
  }
  std::vector<double>().swap(ends);
}

void TSampleEnvelope::BuildUpper() {
  // Each pass turns n blocks into n / 4 rounded up, so 100 blocks give levels of 25, 7, 2 and 1;
  // with one block or none, no level is added.
  while (BlockCount(Levels() - 1) > 1) {
    const TLevel& lo = FLevels.back();
    TLevel up;
    const int64_t n = BlockCount(Levels() - 1);
    const size_t upCount = static_cast<size_t>((n + kFan - 1) / kFan);
    if (FBinary) {
      up.Flags.reserve(upCount);
      up.Changes.reserve(upCount);
    } else {
      up.Min.reserve(upCount);
      up.Max.reserve(upCount);
      if (!lo.Any.empty()) up.Any.reserve(upCount);
    }
    for (int64_t b = 0; b < n; b += kFan) {
      const int64_t e = std::min<int64_t>(n, b + kFan);
      if (FBinary) {
        bool first = false, last = false;
        int changes = 0;
        const bool any = States(Levels() - 1, b, e, first, last, changes);
        up.Flags.push_back(static_cast<uint8_t>((first ? 1 : 0) | (last ? 2 : 0) | (any ? 4 : 0)));
        up.Changes.push_back(static_cast<uint8_t>(std::min(changes, 255)));
      } else if (e - b == kFan && (lo.Any.empty() || (lo.Any[b] && lo.Any[b + 1] && lo.Any[b + 2] && lo.Any[b + 3]))) {
        // Four readable blocks, the usual case: their extremes directly. A fold of a
        // channel's buffer has every block readable and marks none.
        up.Min.push_back(std::min(std::min(lo.Min[b], lo.Min[b + 1]), std::min(lo.Min[b + 2], lo.Min[b + 3])));
        up.Max.push_back(std::max(std::max(lo.Max[b], lo.Max[b + 1]), std::max(lo.Max[b + 2], lo.Max[b + 3])));
        if (!lo.Any.empty()) up.Any.push_back(1);
      } else {
        double mn = 0, mx = 0;
        const bool any = MinMax(Levels() - 1, b, e, mn, mx);
        // No second outward rounding is needed: mn and mx are floats widened to double, so the
        // cast back is exact.
        up.Min.push_back(any ? static_cast<float>(mn) : 0);
        up.Max.push_back(any ? static_cast<float>(mx) : 0);
        if (!lo.Any.empty()) up.Any.push_back(any ? 1 : 0);
      }
    }
    // lo refers into FLevels and this push may move the levels, so lo must not be used after it.
    FLevels.push_back(std::move(up));
  }
}

// Sizes grow with the level, so the last that fits is the coarsest: 300 samples per column admits
// 16, 64 and 256 and gives level 2, if built that far.
int TSampleEnvelope::LevelFor(double SamplesPerColumn) const {
  int level = -1;
  for (int l = 0; l < Levels(); ++l)
    if (static_cast<double>(BlockSize(l)) <= SamplesPerColumn) level = l;
  return level;
}

int64_t TSampleEnvelope::BlockCount(int Level) const {
  if (Level < 0 || Level >= Levels()) return 0;
  const TLevel& l = FLevels[Level];
  return static_cast<int64_t>(FBinary ? l.Flags.size() : l.Min.size());
}

bool TSampleEnvelope::MinMax(int Level, int64_t B0, int64_t B1, double& Min, double& Max) const {
  const TLevel& l = FLevels.at(Level);
  B0 = std::max<int64_t>(B0, 0);
  B1 = std::min<int64_t>(B1, static_cast<int64_t>(l.Min.size()));
  bool any = false;
  for (int64_t b = B0; b < B1; ++b) {
    // Skipped because its stored 0 is a placeholder that would distort the extremes.
    if (!l.Any.empty() && !l.Any[b]) continue;
    if (!any) {
      Min = l.Min[b];
      Max = l.Max[b];
      any = true;
    } else {
      Min = std::min<double>(Min, l.Min[b]);
      Max = std::max<double>(Max, l.Max[b]);
    }
  }
  return any;
}

bool TSampleEnvelope::States(int Level, int64_t B0, int64_t B1, bool& First, bool& Last, int& Changes) const {
  const TLevel& l = FLevels.at(Level);
  B0 = std::max<int64_t>(B0, 0);
  B1 = std::min<int64_t>(B1, static_cast<int64_t>(l.Flags.size()));
  bool any = false;
  Changes = 0;
  for (int64_t b = B0; b < B1; ++b) {
    const uint8_t f = l.Flags[b];
    if (!(f & 4)) continue;
    const bool first = f & 1, last = f & 2;
    // Last still holds the previous readable block's final state here, so a difference is a change
    // at the seam. A block going 0 to 1 with one change, then a steady 0 block, gives 1 + 1 + 0 =
    // 2.
    if (!any) First = first;
    else if (first != Last) ++Changes;
    Changes += l.Changes[b];
    Last = last;
    any = true;
  }
  return any;
}

size_t TSampleEnvelope::Bytes() const {
  // Counts elements in use, not reserved capacity, and leaves the reader out.
  size_t n = 0;
  for (const TLevel& l : FLevels)
    n += l.Min.size() * sizeof(float) * 2 + l.Flags.size() + l.Changes.size() + l.Any.size() +
         l.Ends.size() * sizeof(double);
  return n + FBounds.size() * sizeof(double) + FGroupStart.size() * sizeof(size_t);
}

}  // namespace corvanta
