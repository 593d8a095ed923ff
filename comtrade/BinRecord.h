#pragma once
// Field-by-field reading of the recorders' fixed binary records: every field is
// taken at its offset with an explicit byte order, and every offset is checked
// against the record, so a record is never laid over a struct.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "Comtrade.h"
#include "Cp1250.h"

namespace corvanta {

class TBinRecord {
public:
  TBinRecord(std::string_view bytes, bool bigEndian) : FBytes(bytes), FBig(bigEndian) {}

  size_t Size() const { return FBytes.size(); }
  std::string_view Bytes() const { return FBytes; }

  uint8_t U8(size_t off) const { return static_cast<uint8_t>(At(off, 1)[0]); }
  uint16_t U16(size_t off) const { return static_cast<uint16_t>(Uint(off, 2)); }
  int16_t I16(size_t off) const { return static_cast<int16_t>(U16(off)); }
  uint32_t U32(size_t off) const { return static_cast<uint32_t>(Uint(off, 4)); }
  int32_t I32(size_t off) const { return static_cast<int32_t>(U32(off)); }
  float F32(size_t off) const { return std::bit_cast<float>(U32(off)); }
  double F64(size_t off) const { return std::bit_cast<double>(Uint(off, 8)); }

  // A fixed-size text field, cut at its first zero byte, as UTF-8.
  std::string Text(size_t off, size_t size) const {
    std::string_view f(At(off, size), size);
    size_t z = f.find('\0');
    return Cp1250ToUtf8(f.substr(0, z == std::string_view::npos ? size : z));
  }
  // A text with a leading length byte and room for maxChars characters; a length
  // beyond the room is cut to it.
  std::string ShortString(size_t off, size_t maxChars) const {
    size_t n = std::min<size_t>(U8(off), maxChars);
    return Cp1250ToUtf8(std::string_view(At(off + 1, maxChars), n));
  }

private:
  const char* At(size_t off, size_t n) const {
    if (off > FBytes.size() || n > FBytes.size() - off) throw EComtrade("Record field out of range");
    return FBytes.data() + off;
  }
  uint64_t Uint(size_t off, size_t n) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(At(off, n));
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(p[FBig ? n - 1 - i : i]) << (8 * i);
    return v;
  }

  std::string_view FBytes;
  bool FBig;
};

// A reading position over a whole file held in memory.
class TBinCursor {
public:
  explicit TBinCursor(std::string_view data) : FData(data) {}
  size_t Pos() const { return FPos; }
  void Seek(size_t pos) { FPos = std::min(pos, FData.size()); }
  size_t Remaining() const { return FData.size() - FPos; }
  size_t Size() const { return FData.size(); }
  // The next n bytes, or false (position unchanged) when fewer remain.
  bool Read(size_t n, std::string_view& out) {
    if (n > Remaining()) return false;
    out = FData.substr(FPos, n);
    FPos += n;
    return true;
  }

private:
  std::string_view FData;
  size_t FPos = 0;
};

}  // namespace corvanta
