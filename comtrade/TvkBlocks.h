#pragma once
// The channel blocks of the Trvk recorders' images, shared by the file reader and the
// recorder driver's conversion: an analog block holds one 16-bit word per sample, a
// status block 16 samples per word with the first sample in the highest bit.

#include <cstdint>

#include "BinRecord.h"

namespace corvanta::tvk {

// Bytes of n samples of one channel block.
constexpr uint64_t SampleBytes(bool analog, uint64_t n) { return analog ? 2 * n : (n + 15) / 16 * 2; }

// Samples that `bytes` bytes of one channel block hold.
constexpr uint64_t SamplesHeld(bool analog, uint64_t bytes) { return analog ? bytes / 2 : bytes / 2 * 16; }

// Sample i of an analog block's samples.
inline int16_t AnalogWord(const TBinRecord& r, size_t i) { return r.I16(2 * i); }

// Sample i of a status block's samples.
inline bool StatusBit(const TBinRecord& r, size_t i) { return (r.U16(2 * (i / 16)) >> (15 - i % 16)) & 1; }

}  // namespace corvanta::tvk
