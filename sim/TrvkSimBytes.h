#pragma once
// Writing the Trvk recorders' big-endian numbers, fixed texts and channel samples into
// byte images.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace corvanta::sim::trvkbytes {

inline void Be16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
inline void Be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Be16(b, at, uint16_t(v >> 16));
  Be16(b, at + 2, uint16_t(v));
}
// s into the field of room bytes at at, zero-padded and cut to the field.
inline void Text(std::vector<uint8_t>& b, size_t at, const std::string& s, size_t room) {
  std::fill(b.begin() + long(at), b.begin() + long(at + room), 0);
  std::memcpy(&b[at], s.data(), std::min(s.size(), room));
}

// The n samples of a channel block after b: an analog channel one word each, a binary
// channel sixteen to a word, the first sample in the high bit of the first byte.
inline void Samples(std::vector<uint8_t>& b, bool analog, const std::vector<int16_t>& words,
                    const std::vector<bool>& bits, size_t n) {
  const size_t at = b.size();
  if (analog) {
    b.resize(at + 2 * n, 0);
    for (size_t i = 0; i < n && i < words.size(); ++i) Be16(b, at + 2 * i, uint16_t(words[i]));
  } else {
    b.resize(at + (n + 15) / 16 * 2, 0);
    for (size_t i = 0; i < n && i < bits.size(); ++i)
      if (bits[i]) b[at + 2 * (i / 16) + (i % 16 < 8 ? 0 : 1)] |= uint8_t(0x80 >> (i % 8));
  }
}

// A disk or card file: the recorder's 20-character format text, then the image.
inline std::vector<uint8_t> WithFormatText(const char (&text)[21], const std::vector<uint8_t>& image) {
  std::vector<uint8_t> f(text, text + 20);
  f.insert(f.end(), image.begin(), image.end());
  return f;
}

}  // namespace corvanta::sim::trvkbytes
