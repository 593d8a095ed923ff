#pragma once
// The channel blocks of the Trvk recorders' images, shared by the file reader and the
// recorder driver's conversion: an analog block holds one 16-bit word per sample, a
// status block 16 samples per word with the first sample in the highest bit.

#include <cstdint>
#include <string_view>

#include "BinRecord.h"
#include "Comtrade.h"

namespace corvanta::tvk {

// Bytes of n samples of one channel block.
constexpr uint64_t SampleBytes(bool analog, uint64_t n) { return analog ? 2 * n : (n + 15) / 16 * 2; }

// Samples that `bytes` bytes of one channel block hold.
constexpr uint64_t SamplesHeld(bool analog, uint64_t bytes) { return analog ? bytes / 2 : bytes / 2 * 16; }

// The first n samples of a block's sample bytes, each given to Put(i, value) in order:
// one pass over the words, for recordings of many samples. Raises when the bytes hold
// fewer than n samples.
template <class Put>
void ForAnalogWords(std::string_view bytes, bool big, size_t n, Put&& put) {
  if (bytes.size() / 2 < n) throw EComtrade("Record field out of range");
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const int hi = big ? 0 : 1;
  for (size_t i = 0; i < n; ++i, p += 2) put(i, int16_t(uint16_t((p[hi] << 8) | p[1 - hi])));
}

template <class Put>
void ForStatusBits(std::string_view bytes, bool big, size_t n, Put&& put) {
  if (SamplesHeld(false, bytes.size()) < n) throw EComtrade("Record field out of range");
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const int hi = big ? 0 : 1;
  for (size_t i = 0; i < n; p += 2) {
    const unsigned w = unsigned(p[hi] << 8) | p[1 - hi];
    for (unsigned bit = 0x8000; bit != 0 && i < n; bit >>= 1, ++i) put(i, (w & bit) != 0);
  }
}

// The numbers and times of the n samples of Rec, made after its channels, each of
// which was added while Rec held no samples and given n (PrepareBuffer) that the caller
// wrote: every entry of a recording converted from blocks is written once, never
// zeroed first.
inline void MakeSampleArrays(TComtrade& Rec, int32_t n) {
  Rec.RateList().PrepareArrays(n);
  Rec.RateList().FillSampNumArray();
  Rec.ValidateData();
}

}  // namespace corvanta::tvk
