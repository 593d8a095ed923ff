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
// Words are taken 16 at a time, each byte order in a loop of its own, and handed on
// in a loop of their own: loops of fixed steps that read the bytes apart from where
// put writes, which the compiler turns into vector code.
template <class Put>
void ForAnalogWords(std::string_view bytes, bool big, size_t n, Put&& put) {
  if (bytes.size() / 2 < n) throw EComtrade("Record field out of range");
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    int16_t w[16];
    const unsigned char* q = p + 2 * i;
    if (big)
      for (size_t k = 0; k < 16; ++k) w[k] = int16_t(uint16_t((q[2 * k] << 8) | q[2 * k + 1]));
    else
      for (size_t k = 0; k < 16; ++k) w[k] = int16_t(uint16_t((q[2 * k + 1] << 8) | q[2 * k]));
    for (size_t k = 0; k < 16; ++k) put(i + k, w[k]);
  }
  for (; i < n; ++i) put(i, int16_t(big ? uint16_t((p[2 * i] << 8) | p[2 * i + 1]) : uint16_t((p[2 * i + 1] << 8) | p[2 * i])));
}

// Whole words in a loop of 16 fixed steps; only the last word may hold fewer samples.
template <class Put>
void ForStatusBits(std::string_view bytes, bool big, size_t n, Put&& put) {
  if (SamplesHeld(false, bytes.size()) < n) throw EComtrade("Record field out of range");
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const int hi = big ? 0 : 1;
  // The bit of each step as a mask of its own: one shift for all would be a shift by
  // a count that differs from step to step, which vector code lacks.
  static constexpr uint16_t kBit[16] = {0x8000, 0x4000, 0x2000, 0x1000, 0x800, 0x400, 0x200, 0x100,
                                        0x80,   0x40,   0x20,   0x10,   0x8,   0x4,   0x2,   0x1};
  size_t i = 0;
  for (; i + 16 <= n; i += 16, p += 2) {
    const uint16_t w = uint16_t(unsigned(p[hi] << 8) | p[1 - hi]);
    bool b[16];
    for (unsigned k = 0; k < 16; ++k) b[k] = (w & kBit[k]) != 0;
    for (unsigned k = 0; k < 16; ++k) put(i + k, b[k]);
  }
  if (i < n) {
    const unsigned w = unsigned(p[hi] << 8) | p[1 - hi];
    for (unsigned k = 0; i < n; ++k, ++i) put(i, ((w >> (15 - k)) & 1) != 0);
  }
}

// The numbers and times of the n samples of Rec, made after its channels, each of
// which was added while Rec held no samples and given n (PrepareBuffer) that the caller
// wrote: every entry of a recording converted from blocks is written once, never
// zeroed first.
inline void MakeSampleArrays(TComtrade& Rec, int32_t n) {
  Rec.RateList().PrepareArrays(n);  // the numbers 1 to n without an entry each
  Rec.ValidateData();                // the times
}

}  // namespace corvanta::tvk
