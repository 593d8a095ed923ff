#pragma once
// Writing the Trvk recorders' big-endian numbers and fixed texts into byte images.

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

}  // namespace corvanta::sim::trvkbytes
