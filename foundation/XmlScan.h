#pragma once
// The byte classes of the XML token reader and its scan of a quoted value, shared by
// the reader (XmlLightFormat.cpp) and the attribute read inlined into the grammar's
// loop (XmlLightFormat.h): every attribute of a large file passes there.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvanta::xmlscan {

// Byte classes of the token reader outside quoted values.
enum ByteClass : uint8_t { bcToken, bcSpace, bcLineFeed, bcQuote, bcSlash, bcOpen, bcEqu, bcClose, bcQuestion };

struct ByteClassTable {
  uint8_t cls[256];
  constexpr ByteClassTable() : cls() {
    for (int i = 0; i < 256; ++i) cls[i] = bcToken;
    for (unsigned char c : {'\t', '\r', ' '}) cls[c] = bcSpace;
    cls[0xEF] = cls[0xBB] = cls[0xBF] = bcSpace;  // a byte-order mark is skipped anywhere
    cls[unsigned('\n')] = bcLineFeed;
    cls[unsigned('"')] = bcQuote;
    cls[unsigned('/')] = bcSlash;
    cls[unsigned('<')] = bcOpen;
    cls[unsigned('=')] = bcEqu;
    cls[unsigned('>')] = bcClose;
    cls[unsigned('?')] = bcQuestion;
  }
};
inline constexpr ByteClassTable kByteClass;

// The position of the first byte from p on (before n) not of class Cls.
[[gnu::always_inline]] inline size_t SkipClass(const char* d, size_t p, size_t n, ByteClass Cls) {
  while (p < n && kByteClass.cls[static_cast<unsigned char>(d[p])] == Cls) ++p;
  return p;
}

// A quoted value's end: the position of its closing quote (n when none), and whether
// it holds "&" or a byte from 0x80 up, found in one pass.
struct TQuoted {
  size_t Close;
  bool Odd;
};

[[gnu::always_inline]] inline TQuoted ScanQuoted(const char* d, size_t from, size_t n) {
  size_t p = from;
  bool odd = false;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), amp = _mm_set1_epi8('&');
  for (; p + 16 <= n; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
    const unsigned q = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)));
    // A byte's top bit is set from 0x80 up.
    const unsigned o = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, amp), v)));
    if (q) return {p + static_cast<size_t>(__builtin_ctz(q)), odd || (o & ((q & (0u - q)) - 1)) != 0};
    odd = odd || o != 0;
  }
#endif
  for (; p < n; ++p) {
    const unsigned char c = static_cast<unsigned char>(d[p]);
    if (c == '"') return {p, odd};
    odd = odd || c == '&' || c >= 0x80;
  }
  return {n, odd};
}

}  // namespace corvanta::xmlscan
