#pragma once
// Small text and calendar helpers of the recording files: number texts with "."
// whatever the locale, field splitting, the 8-bit edge of the files.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"

namespace corvanta {

// Date of a day number counted from 30 December 1899.
void CivilFromDays(int64_t days, int& y, unsigned& m, unsigned& d);
bool IsValidDate(int64_t y, int64_t m, int64_t d);

// Cuts UTF-8 text to at most maxChars characters.
std::string CutChars(std::string_view s, size_t maxChars);
std::string Trim(std::string_view s);
std::string UpperCase(std::string_view s);

// Splits at every separator, without quoting; empty fields are kept.
std::vector<std::string> CmtrStringToStrings(std::string_view text, char sep);
std::string CmtrStringsToString(const std::vector<std::string>& fields);
// Splits into lines at CR, LF or CR LF; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);
// Lines joined by CR LF, with CR LF after the last one.
std::string JoinLines(const std::vector<std::string>& lines);

// Text of an 8-bit recording file as UTF-8 (a UTF-8 byte-order mark is honoured,
// anything else is code page 1250), and back to code page 1250.
std::string FileTextToUtf8(std::string_view bytes);
// The same for bytes the caller gives up (they are freed): a text of ASCII alone is its
// own UTF-8 and is handed back as it is, not copied.
std::string FileTextToUtf8(std::string&& bytes);
std::string Utf8ToFileText(std::string_view text);

// Trimmed field as a number with "."; throws the platform's conversion error text.
double ComStrToFloat(std::string_view s);
double ComStrToFloatDef(std::string_view s, double def);
int64_t ComStrToInt(std::string_view s);
// The value with exactly digits decimals and a full stop.
std::string CmdFloatToStr(int digits, double value);
std::string FormatFixed(double value, int digits);
// FormatFixed's text written at p, with sep in place of the full stop; returns its
// end. p has room for kFixedTextRoom characters.
constexpr size_t kFixedTextRoom = 400;
char* PutFixed(char* p, double value, int digits, char sep);
// DotFloatToStr's text of value (the general format with fifteen significant digits),
// with sep in place of the full stop, written at p; returns its end. p has room for
// kGeneralTextRoom characters.
constexpr size_t kGeneralTextRoom = 32;
char* PutGeneral(char* p, double value, char sep);
// The same text, when the decimal Units / 10^Decimals proves it: value lies so near that
// decimal that its fifteen digits follow from the decimal's alone. Then the text is
// written at p, which is moved to its end; otherwise nothing is written and the result is
// false. Decimals is 0 to 22.
bool PutGeneralNear(char*& p, double value, int64_t Units, int Decimals, char sep);

namespace textdetail {
inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr uint64_t kPow10Int[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000};
// The decimal digits of v at p; returns their end. Numbers below 10^4 (the usual whole
// part of a value) without a loop.
inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
[[gnu::always_inline]] inline char* PutUnsigned(char* p, uint64_t v) {
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  if (v < 100) {
    std::memcpy(p, kPairs + 2 * v, 2);
    return p + 2;
  }
  if (v < 1000) {
    *p = static_cast<char>('0' + v / 100);
    std::memcpy(p + 1, kPairs + 2 * (v % 100), 2);
    return p + 3;
  }
  if (v < 10000) {
    std::memcpy(p, kPairs + 2 * (v / 100), 2);
    std::memcpy(p + 2, kPairs + 2 * (v % 100), 2);
    return p + 4;
  }
  return std::to_chars(p, p + 20, v).ptr;
}
}  // namespace textdetail

// PutGeneralNear with Decimals known when compiled (0 to 8), for loops over many values
// of one channel: the usual decimal (at most fifteen digits, at least 1E-4) is written
// here, the others go to PutGeneralNear. Such a decimal's digits are value's text when
// value lies nearer to it than half a step of the fifteenth digit, which is at least
// 5e-16 of it (also just below a power of ten, where the steps are ten times finer): u x
// 3.87e-16 against |value x 10^Decimals - u|, which one rounding (at most 1.12e-16 u)
// separates from the exact distance.
template <int Decimals>
[[gnu::always_inline]] inline bool PutGeneralNearOf(char*& p, double value, int64_t Units, char sep) {
  static_assert(Decimals >= 0 && Decimals <= 8);
  using textdetail::kPow10;
  using textdetail::kPow10Int;
  constexpr uint64_t unit = kPow10Int[Decimals];
  constexpr uint64_t smallest = Decimals > 4 ? kPow10Int[Decimals > 4 ? Decimals - 4 : 0] : 1;  // 1E-4
  const bool negative = Units < 0;
  const uint64_t u = negative ? 0 - static_cast<uint64_t>(Units) : static_cast<uint64_t>(Units);
  if (u >= kPow10Int[15] || u < smallest || negative != (value < 0)) return PutGeneralNear(p, value, Units, Decimals, sep);
  const double du = static_cast<double>(u);
  if (!(std::fabs(std::fabs(value) * kPow10[Decimals] - du) < 3.87e-16 * du)) return false;
  char* q = p;
  if (negative) *q++ = '-';
  q = textdetail::PutUnsigned(q, u / unit);
  if constexpr (Decimals > 0) {
    uint64_t fraction = u % unit;
    if (fraction != 0) {
      *q++ = sep;
      // The fraction's digits in pairs from the right, then its trailing zeros dropped.
      int i = Decimals;
      for (; i >= 2; i -= 2, fraction /= 100) std::memcpy(q + i - 2, textdetail::kPairs + 2 * (fraction % 100), 2);
      if (i == 1) q[0] = static_cast<char>('0' + fraction);
      q += Decimals;
      while (q[-1] == '0') --q;
    }
  }
  p = q;
  return true;
}
// Shortest text that reads back as the same double.
std::string FormatShortest(double value);
// Zero-padded unsigned decimal of at least width digits.
std::string PadNum(uint64_t v, int width);

}  // namespace corvanta
