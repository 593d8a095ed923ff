#pragma once
// Extremes of a point set's samples over blocks of its indices, at several resolutions:
// a redraw folds each pixel column from a few blocks instead of reading its samples.
// Built in one pass over the samples; it holds extremes, never copies of samples.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvanta {

// Reads a sample back exactly and cheaply (from a channel's buffer): an envelope built
// with one keeps no end values of its blocks, it reads them there.
class TSampleReader {
public:
  virtual ~TSampleReader() = default;
  // False when the sample is unreadable.
  virtual bool At(int64_t Index, double& Value) const = 0;
  virtual void Prefetch(int64_t Index) const = 0;
};

class TSampleEnvelope {
public:
  static constexpr int kBaseBlock = 16;  // samples per block at level 0
  static constexpr int kFan = 4;         // blocks of a level per block of the next

  // Binary channels keep states and changes, analog ones minimum and maximum.
  void Begin(int32_t Count, bool Binary);
  // Samples in index order; an unreadable one is passed with Readable false.
  void Add(bool Readable, double Value);
  // Count whole blocks of kBaseBlock samples at once (the last may be shorter), every
  // sample readable, for an owner that folds its samples faster than one by one; not
  // mixed with Add. First and Last: the values of each block's first and last sample,
  // both null where Reader (given to End) reads them.
  void AddBlocks(const double* Min, const double* Max, const double* First, const double* Last, size_t Count);
  void AddStatesBlocks(const uint8_t* First, const uint8_t* Last, const uint8_t* Changes, size_t Count);
  void End(std::unique_ptr<TSampleReader> Reader = nullptr);

  bool Binary() const { return FBinary; }
  int32_t Count() const { return FCount; }
  int Levels() const { return static_cast<int>(FLevels.size()); }
  static int64_t BlockSize(int Level);
  // The coarsest level whose blocks hold at most SamplesPerColumn samples; -1 when
  // even level 0 is coarser (then the samples are walked one by one).
  int LevelFor(double SamplesPerColumn) const;
  int64_t BlockCount(int Level) const;

  // Extremes over blocks [B0, B1) of Level; false when none of them was readable.
  bool MinMax(int Level, int64_t B0, int64_t B1, double& Min, double& Max) const;
  // Analog: the exact value of the first or last sample of a block of level 0; false
  // when that sample is unreadable. A redraw joins pixel columns with them without
  // touching the samples.
  bool BlockFirst(int64_t Block, double& Value) const { return BlockEnd(Block, 0, Value); }
  bool BlockLast(int64_t Block, double& Value) const { return BlockEnd(Block, 1, Value); }
  // Asks the memory for the values at the start of Block ahead of their use.
  void PrefetchEnds(int64_t Block) const {
    if (Block < 0 || Block > FBlocks0) return;
    if (ReadsBoundary(Block)) FReader->Prefetch(Block * kBaseBlock);
    else if (!FBounds.empty()) __builtin_prefetch(FBounds.data() + 2 * BoundarySlot(Block));
  }
  // Binary: the state of sample Index when the level-0 block holding it has every sample
  // readable and no change, so that it is known without reading the sample; else false.
  bool SteadyState(int64_t Index, bool& State) const {
    if (!FBinary || FLevels.empty() || Index < 0) return false;
    const TLevel& l = FLevels.front();
    const size_t b = static_cast<size_t>(Index / kBaseBlock);
    if (b >= l.Flags.size() || (l.Flags[b] & 12) != 12 || l.Changes[b] != 0) return false;
    State = l.Flags[b] & 1;
    return true;
  }
  // Asks the memory for what SteadyState reads about sample Index ahead of its use.
  void PrefetchState(int64_t Index) const {
    if (!FBinary || FLevels.empty() || Index < 0) return;
    const TLevel& l = FLevels.front();
    const size_t b = static_cast<size_t>(Index / kBaseBlock);
    if (b >= l.Flags.size()) return;
    __builtin_prefetch(l.Flags.data() + b);
    __builtin_prefetch(l.Changes.data() + b);
  }
  // States over blocks [B0, B1): the first and last readable state and the changes
  // in between (saturating); false when none was readable.
  bool States(int Level, int64_t B0, int64_t B1, bool& First, bool& Last, int& Changes) const;

  size_t Bytes() const;

private:
  struct TLevel {
    std::vector<float> Min, Max;  // analog, rounded outwards
    std::vector<uint8_t> Flags;   // binary: bit0 first, bit1 last, bit2 any readable, bit3 (level 0) all readable
    std::vector<uint8_t> Changes; // binary, saturating at 255
    std::vector<uint8_t> Any;     // analog: a readable sample in the block; empty: in every block
    // Analog, level 0, while building: each block's first and last sample in turn, NaN
    // when unreadable; End moves them to FBounds.
    std::vector<double> Ends;
  };
  // A column of a level of block size B begins at a multiple of B: the boundaries between
  // level-0 blocks are kept grouped by the coarsest level they begin a block of (by the
  // factors of kFan in their index), in order within each group. A redraw at any level so
  // reads its columns' ends from a few runs that go forward, not from all over.
  size_t BoundarySlot(int64_t Boundary) const {
    static_assert(kFan == 4, "boundary groups count factors of 4");
    if (Boundary <= 0) return FGroupStart.back();  // the boundary before the first block: last
    const int group = __builtin_ctzll(static_cast<uint64_t>(Boundary)) / 2;
    const int64_t q = Boundary >> (2 * group);
    return FGroupStart[group] + static_cast<size_t>(q - q / 4 - 1);
  }
  bool BlockEnd(int64_t Block, int Which, double& Value) const {
    // The block's first sample begins boundary Block; its last one ends boundary Block + 1.
    const int64_t k = Which == 0 ? Block : Block + 1;
    if (Block < 0 || k > FBlocks0) return false;
    if (ReadsBoundary(k))
      return FReader->At(Which == 0 ? k * kBaseBlock : std::min<int64_t>(k * kBaseBlock, FCount) - 1, Value);
    if (FBounds.empty()) return false;
    const double v = FBounds[2 * BoundarySlot(k) + (Which == 0 ? 1 : 0)];
    if (v != v) return false;  // NaN: unreadable or none
    Value = v;
    return true;
  }
  // With a reader, only the boundaries of level-0 blocks that begin no coarser block (and
  // the last) are read from the channel: a column of a coarser level ends on one of the
  // others, kept here, so a redraw's joins read a few runs forward instead of a sample
  // per column all over the channel's buffer.
  bool ReadsBoundary(int64_t Boundary) const {
    return FReader && Boundary > 0 && (Boundary % kFan != 0 || Boundary == FBlocks0);
  }
  void GroupBoundaries();
  void Flush();
  void BuildUpper();

  bool FBinary = false;
  int32_t FCount = 0;
  std::vector<TLevel> FLevels;
  // Analog: per boundary between level-0 blocks (0 before the first, FBlocks0 after the
  // last) the last value before it and the first after it, grouped as BoundarySlot says;
  // with a reader, only those it does not read (ReadsBoundary).
  int64_t FBlocks0 = 0;
  std::vector<size_t> FGroupStart;
  std::vector<double> FBounds;
  std::unique_ptr<TSampleReader> FReader;  // in place of FBounds
  // The block being filled.
  int FFill = 0;
  bool FAny = false, FFirst = false, FLast = false, FUnreadable = false;
  int FChanges = 0;
  double FMin = 0, FMax = 0;
  double FFirstValue = 0, FLastValue = 0;
};

}  // namespace corvanta
