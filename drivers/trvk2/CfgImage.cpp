/*
 * Reads and writes record fields at byte offsets, whatever the byte order of the machine. The
 * 16-bit accessors do the byte work, and the 32-bit and float ones are built on them. They check
 * offsets through at(), which throws past the end; Chars and SwapRun do not, so their callers must
 * stay inside the record.
 */
#include "CfgImage.h"

#include <algorithm>
#include <bit>

#include "HxStrUtils.h"

namespace corvanta {

uint16_t TCfgImage::U16(size_t Off) const { return static_cast<uint16_t>(B.at(Off) | (B.at(Off + 1) << 8)); }

uint32_t TCfgImage::U32(size_t Off) const { return uint32_t(U16(Off)) | (uint32_t(U16(Off + 2)) << 16); }

float TCfgImage::F32(size_t Off) const { return std::bit_cast<float>(U32(Off)); }

void TCfgImage::SetU16(size_t Off, uint16_t V) {
  B.at(Off) = static_cast<uint8_t>(V);
  B.at(Off + 1) = static_cast<uint8_t>(V >> 8);
}

void TCfgImage::SetU32(size_t Off, uint32_t V) {
  SetU16(Off, static_cast<uint16_t>(V));
  SetU16(Off + 2, static_cast<uint16_t>(V >> 16));
}

void TCfgImage::SetF32(size_t Off, float V) { SetU32(Off, std::bit_cast<uint32_t>(V)); }

std::span<const char> TCfgImage::Chars(size_t Off, size_t Len) const {
  return std::span<const char>(reinterpret_cast<const char*>(B.data()), B.size()).subspan(Off, Len);
}

std::span<char> TCfgImage::Chars(size_t Off, size_t Len) {
  return std::span<char>(reinterpret_cast<char*>(B.data()), B.size()).subspan(Off, Len);
}

std::string TCfgImage::Text(size_t Off, size_t Len) const {
  return StrFromFixed(Chars(Off, Len).data(), int32_t(Len));
}

void TCfgImage::SwapRun(size_t Off, size_t Width, size_t Count) {
  for (size_t i = 0; i < Count; ++i) {
    uint8_t* p = B.data() + Off + i * Width;
    std::reverse(p, p + Width);
  }
}

uint64_t FlashRecordCount(uint64_t Size) {
  // A zero size would never advance the position and would count 101 recordings.
  if (Size == 0) return 0;
  uint64_t count = 0, at = 0;
  for (int placed = 0; placed < 101 && at <= 0x100000; ++placed) {
    // With 0x9000 bytes the second recording would cross a boundary, so it starts at 0x10000, and
    // 16 fit in all. One already on a boundary stays there, even if longer than a sector.
    if (at % 0x10000 != 0 && at / 0x10000 != (at + Size - 1) / 0x10000) at = (at / 0x10000 + 1) * 0x10000;
    if (at + Size <= 0x100000) ++count;
    at += Size;
  }
  return count;
}

}  // namespace corvanta
