#pragma once
// Writers of the recorders' binary files for the tests: fields go in at their
// offsets with an explicit byte order, exactly as the files lay them out.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace corvanta::test {

class Bytes {
public:
  explicit Bytes(size_t size = 0, bool bigEndian = false) : S(size, '\0'), Big(bigEndian) {}

  Bytes& U8(size_t off, uint8_t v) {
    Grow(off + 1);
    S[off] = static_cast<char>(v);
    return *this;
  }
  Bytes& U16(size_t off, uint16_t v) { return Uint(off, v, 2); }
  Bytes& I16(size_t off, int16_t v) { return Uint(off, uint16_t(v), 2); }
  Bytes& U32(size_t off, uint32_t v) { return Uint(off, v, 4); }
  Bytes& I32(size_t off, int32_t v) { return Uint(off, uint32_t(v), 4); }
  Bytes& F32(size_t off, float v) { return Uint(off, std::bit_cast<uint32_t>(v), 4); }
  Bytes& F64(size_t off, double v) { return Uint(off, std::bit_cast<uint64_t>(v), 8); }
  // Raw bytes (text fields are zero-padded by the zeroed record).
  Bytes& Text(size_t off, const std::string& t) {
    Grow(off + t.size());
    std::memcpy(S.data() + off, t.data(), t.size());
    return *this;
  }
  // A text with a leading length byte.
  Bytes& Short(size_t off, const std::string& t) { return U8(off, uint8_t(t.size())).Text(off + 1, t); }
  Bytes& Append(const std::string& more) {
    S += more;
    return *this;
  }

  std::string S;
  bool Big;

private:
  void Grow(size_t n) {
    if (S.size() < n) S.resize(n, '\0');
  }
  Bytes& Uint(size_t off, uint64_t v, size_t n) {
    Grow(off + n);
    for (size_t i = 0; i < n; ++i) S[off + (Big ? n - 1 - i : i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
};

}  // namespace corvanta::test
