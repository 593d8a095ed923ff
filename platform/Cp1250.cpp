/*
 * Converts text between UTF-8 and the 8-bit code page, and walks UTF-8 for callers that want code
 * points or a yes-or-no check. One decoder drives all the UTF-8 readers here: it moves their index
 * forward itself, by at least one byte a call, so their loops end on malformed text too. One table
 * holds the upper half of the code page, and the reverse table is derived from it at compile time,
 * so a change to an entry reaches both directions.
 */
#include "Cp1250.h"

#include <algorithm>
#include <array>

namespace corvanta {
namespace {

// Indexed by byte minus 0x80: byte 0x8A is entry 10, U+0160. No code point may appear twice, or
// one of its bytes would no longer survive a round trip.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// The upper half's code points in order, each with its byte: found by a binary search.
// (A table of every code point to its byte took 256 kB in every library that converts.)
struct TReverse {
  char16_t Cp;
  unsigned char Byte;
};
// Sorted by code point because the lookup is a binary search; kHigh itself is in byte order and
// starts with 0x20AC.
constexpr std::array<TReverse, 128> kReverse = [] {
  std::array<TReverse, 128> r{};
  for (size_t i = 0; i < r.size(); ++i) r[i] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
  std::sort(r.begin(), r.end(), [](const TReverse& a, const TReverse& b) { return a.Cp < b.Cp; });
  return r;
}();

// Decodes one UTF-8 sequence at text[i]; returns the code point and advances i,
// or returns -1 (and advances one byte) when the sequence is malformed.
long DecodeUtf8(std::string_view text, size_t& i) {
  // Taken as unsigned, since where char is signed a byte from 0x80 up would be negative and pass
  // for ASCII.
  auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) { ++i; return c; }
  int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  // The whole sequence must lie inside the text before its later bytes are read. A text ending in
  // E2 82 fails once for each of the two bytes.
  if (len == 0 || i + len > text.size()) { ++i; return -1; }
  // Keeps the payload bits of the first byte; each later byte adds six. E2 82 AC gives 0x2, then
  // 0x82, then 0x20AC.
  long cp = c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    auto cc = static_cast<unsigned char>(text[i + k]);
    if ((cc & 0xC0) != 0x80) { ++i; return -1; }
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr long kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // A value that a shorter sequence could hold is refused: E0 80 80 decodes to 0, below the 0x800
  // that three bytes start at.
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return -1; }
  i += len;
  return cp;
}

}  // namespace

std::u32string Utf8CodePoints(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const long cp = DecodeUtf8(utf8, i);
    out += cp < 0 ? U'\uFFFD' : static_cast<char32_t>(cp);
  }
  return out;
}

char32_t Cp1250ToUnicode(unsigned char byte) {
  return byte < 0x80 ? byte : kHigh[byte - 0x80];
}

int UnicodeToCp1250(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), cp,
                                   [](const TReverse& r, char32_t c) { return r.Cp < c; });
  // The search stops at the first entry not below cp, which may be a different one: U+0080 lands
  // on U+0081 and gives -1.
  return it != kReverse.end() && it->Cp == cp ? it->Byte : -1;
}

// Does not check cp: the caller keeps surrogates and values above 0x10FFFF out. U+0141 is written
// as C5 81.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp1250ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) AppendUtf8(out, Cp1250ToUnicode(static_cast<unsigned char>(ch)));
  return out;
}

std::string Utf8ToCp1250(std::string_view utf8) {
  std::string out;
  // Enough for the whole result, as each output byte uses up at least one input byte.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    long cp = DecodeUtf8(utf8, i);
    int b = cp < 0 ? -1 : UnicodeToCp1250(static_cast<char32_t>(cp));
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();)
    if (DecodeUtf8(text, i) < 0) return false;
  return true;
}

}  // namespace corvanta
