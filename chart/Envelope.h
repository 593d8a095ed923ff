#pragma once
// Extremes of a point set's samples over blocks of its indices, at several resolutions:
// a redraw folds each pixel column from a few blocks instead of reading its samples.
// Built in one pass over the samples; it holds extremes, never copies of samples.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvanta {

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
  // mixed with Add. First and Last: the values of each block's first and last sample.
  void AddBlocks(const double* Min, const double* Max, const double* First, const double* Last, size_t Count);
  void AddStatesBlocks(const uint8_t* First, const uint8_t* Last, const uint8_t* Changes, size_t Count);
  void End();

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
  // Asks the memory for a block's end values ahead of their use: a redraw reads them a
  // few hundred bytes apart, where waiting for each would cost more than the rest.
  void PrefetchEnds(int64_t Block) const {
    const std::vector<double>& e = FLevels.front().Ends;
    if (Block >= 0 && 2 * Block < static_cast<int64_t>(e.size())) __builtin_prefetch(e.data() + 2 * Block);
  }
  // States over blocks [B0, B1): the first and last readable state and the changes
  // in between (saturating); false when none was readable.
  bool States(int Level, int64_t B0, int64_t B1, bool& First, bool& Last, int& Changes) const;

  size_t Bytes() const;

private:
  struct TLevel {
    std::vector<float> Min, Max;  // analog, rounded outwards
    std::vector<uint8_t> Flags;   // binary: bit0 first, bit1 last, bit2 any readable
    std::vector<uint8_t> Changes; // binary, saturating at 255
    std::vector<uint8_t> Any;     // analog: a readable sample in the block
    // Analog, level 0: each block's first and last sample in turn, NaN when
    // unreadable; a column's last sample and the next one's first lie side by side.
    std::vector<double> Ends;
  };
  bool BlockEnd(int64_t Block, int Which, double& Value) const {
    const std::vector<double>& e = FLevels.front().Ends;
    if (Block < 0 || 2 * Block + Which >= static_cast<int64_t>(e.size())) return false;
    const double v = e[2 * Block + Which];
    if (v != v) return false;  // NaN: unreadable
    Value = v;
    return true;
  }
  void Flush();
  void BuildUpper();

  bool FBinary = false;
  int32_t FCount = 0;
  std::vector<TLevel> FLevels;
  // The block being filled.
  int FFill = 0;
  bool FAny = false, FFirst = false, FLast = false;
  int FChanges = 0;
  double FMin = 0, FMax = 0;
  double FFirstValue = 0, FLastValue = 0;
};

}  // namespace corvanta
