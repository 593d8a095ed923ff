#include "ComtradeText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "AsciiText.h"
#include "Comtrade.h"
#include "Cp1250.h"
#include "DotNumber.h"
#include "InputFaults.h"

namespace corvanta {

void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468 - 25569;  // from 30 December 1899 to the algorithm's 1 March 0000
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool IsValidDate(int64_t y, int64_t m, int64_t d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  TDateTimeParts parts{int(y), int(m), int(d), 0, 0, 0, 0};
  TDateTime unused;
  return TryEncodeDateTime(parts, unused);
}

std::string CutChars(std::string_view s, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == maxChars) return std::string(s.substr(0, i));
      ++chars;
    }
  }
  return std::string(s);
}

std::string Trim(std::string_view s) { return std::string(TrimText(s)); }

std::string UpperCase(std::string_view s) { return AsciiUpperCase(s); }

std::vector<std::string> CmtrStringToStrings(std::string_view text, char sep) {
  std::vector<std::string> out;
  // Made once at its size: a .cfg of many channels splits a line for each.
  out.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), sep)) + 1);
  size_t start = 0;
  for (;;) {
    size_t p = text.find(sep, start);
    if (p == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, p - start));
    start = p + 1;
  }
}

std::string CmtrStringsToString(const std::vector<std::string>& fields) {
  std::string r;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) r += ',';
    r += StrValidate(fields[i], std::string::npos);
  }
  return r;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t i = 0, start = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
    ++i;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string r;
  for (const std::string& l : lines) {
    r += l;
    r += "\r\n";
  }
  return r;
}

std::string FileTextToUtf8(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  return Cp1250ToUtf8(bytes);
}

std::string FileTextToUtf8(std::string&& bytes) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::move(bytes);
  std::string text = FileTextToUtf8(std::string_view(bytes));
  std::string().swap(bytes);
  return text;
}

std::string Utf8ToFileText(std::string_view text) { return Utf8ToCp1250(text); }

double ComStrToFloat(std::string_view s) {
  std::string t = Trim(s);
  std::string_view v = t;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  double d;
  if (!DotStrToFloat(v, d) || !std::isfinite(d)) throw EComtrade(NotNumberText(t));
  return d;
}

double ComStrToFloatDef(std::string_view s, double def) {
  try {
    return ComStrToFloat(s);
  } catch (const EComtrade&) {
    return def;
  }
}

int64_t ComStrToInt(std::string_view s) {
  std::string t = Trim(s);
  std::string_view v = t;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  int64_t i;
  if (!TextToInt(v, i)) throw EComtrade(NotIntegerText(t));
  return i;
}

std::string FormatFixed(double value, int digits) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

char* PutFixed(char* p, double value, int digits, char sep) {
  // The usual value takes the nearest integer of value x 10^digits, and that is
  // the exact rounding whenever the residual, computed exactly but for one
  // rounding, is clearly below a half. A tie or near tie, and anything large, goes
  // the long way, which rounds the exact binary value.
  static constexpr double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  if (digits >= 0 && digits <= 8 && std::fabs(value) * kScale[digits] < 1e15) {
    const double scale = kScale[digits];
    const double n = std::nearbyint(value * scale);
    if (std::fabs(std::fma(value, scale, -n)) < 0.49) {
      if (std::signbit(value)) *p++ = '-';
      const uint64_t whole = static_cast<uint64_t>(std::fabs(n));
      const uint64_t unit = static_cast<uint64_t>(scale);
      p = std::to_chars(p, p + 24, whole / unit).ptr;
      if (digits > 0) {
        *p++ = sep;
        uint64_t frac = whole % unit;
        for (int i = digits - 1; i >= 0; --i, frac /= 10) p[i] = static_cast<char>('0' + frac % 10);
        p += digits;
      }
      return p;
    }
  }
  const std::string text = FormatFixed(value, digits);
  for (char ch : text) *p++ = ch == '.' ? sep : ch;
  return p;
}

namespace {

constexpr int kGeneralDigits = 15;
using textdetail::kPow10;
using textdetail::kPow10Int;

// FloatToStrGeneral's layout of a number whose significant digits (no trailing zeros,
// at least one) are digits[0..n) and whose first digit stands for 10^exp10.
char* PutGeneralLayout(char* p, bool negative, const char* digits, int n, int exp10, char sep) {
  if (negative) *p++ = '-';
  if (exp10 >= kGeneralDigits || exp10 < -4) {
    *p++ = digits[0];
    if (n > 1) {
      *p++ = sep;
      p = std::copy(digits + 1, digits + n, p);
    }
    *p++ = 'E';
    if (exp10 < 0) *p++ = '-';
    return std::to_chars(p, p + 4, exp10 < 0 ? -exp10 : exp10).ptr;
  }
  if (exp10 < 0) {
    *p++ = '0';
    *p++ = sep;
    for (int i = -1; i > exp10; --i) *p++ = '0';
    return std::copy(digits, digits + n, p);
  }
  const int whole = exp10 + 1;
  if (n <= whole) return std::fill_n(std::copy(digits, digits + n, p), whole - n, '0');
  p = std::copy(digits, digits + whole, p);
  *p++ = sep;
  return std::copy(digits + whole, digits + n, p);
}

int WithoutTrailingZeros(const char* digits, int n) {
  while (n > 1 && digits[n - 1] == '0') --n;
  return n;
}

}  // namespace

char* PutGeneral(char* p, double value, char sep) {
  if (value == 0) {
    *p++ = '0';
    return p;
  }
  if (!std::isfinite(value)) {
    const std::string text = FloatToStrGeneral(value, kGeneralDigits);
    return std::copy(text.begin(), text.end(), p);
  }
  // The double's own exact rounding to fifteen digits: the digits FloatToStrGeneral
  // gets from the same value as a long double, without the C library's long way.
  char buf[40];
  const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kGeneralDigits - 1).ptr;
  const char* b = buf;
  const bool negative = *b == '-';
  if (negative) ++b;
  char digits[kGeneralDigits];
  digits[0] = b[0];
  std::copy_n(b + 2, kGeneralDigits - 1, digits + 1);
  int exp10 = 0;
  const char* e = b + 2 + (kGeneralDigits - 1) + 1;  // past the 'e'
  const bool below = *e == '-';
  std::from_chars(e + 1, end, exp10);
  if (below) exp10 = -exp10;
  return PutGeneralLayout(p, negative, digits, WithoutTrailingZeros(digits, kGeneralDigits), exp10, sep);
}

bool PutGeneralNear(char*& p, double value, int64_t Units, int Decimals, char sep) {
  if (Decimals < 0 || Decimals > 22 || !std::isfinite(value)) return false;
  if (Units == 0) {
    if (value != 0) return false;
    *p++ = '0';
    return true;
  }
  const bool negative = Units < 0;
  if (negative != (value < 0)) return false;
  const uint64_t u = negative ? 0 - static_cast<uint64_t>(Units) : static_cast<uint64_t>(Units);
  char digits[24];
  const int len = static_cast<int>(std::to_chars(digits, digits + sizeof digits, u).ptr - digits);
  int exp10 = len - 1 - Decimals;
  // X = u / 10^Decimals; xd is X as a double, within one rounding of it below 2^53 and
  // two above (about 1.12e-16 X each).
  const double xd = static_cast<double>(u) / kPow10[Decimals];
  const double diff = std::fabs(std::fabs(value) - xd);
  const bool exactUnits = u <= (uint64_t(1) << 53);
  const int cut = len - kGeneralDigits;  // digits beyond the fifteen of the text
  uint64_t q = u, r = 0;
  if (cut > 0) {
    q = u / kPow10Int[cut];
    r = u % kPow10Int[cut];
  }
  if (r == 0) {
    // X is a number of fifteen digits: value's text is X's when value is nearer to it
    // than half a step of the fifteenth digit, at least 5e-16 X (also just below a
    // power of ten, where the steps are ten times finer).
    if (!(diff < (exactUnits ? 3.87e-16 : 2.76e-16) * xd)) return false;
  } else {
    // X is rounded to fifteen digits: value's text is that rounding when no half step
    // lies between value and X. A tie goes the exact way.
    const uint64_t half = kPow10Int[cut] / 2;
    if (r == half) return false;
    uint64_t gap = r < half ? half - r : r - half;
    // Rounded down to a power of ten: below it the steps are ten times finer.
    if (q == kPow10Int[kGeneralDigits - 1] && r < half) gap = std::min(gap, r);
    const double room = static_cast<double>(gap) / kPow10[Decimals];
    if (!(diff + 2.3e-16 * xd < room * (1 - 1e-9))) return false;
    if (r > half && ++q == kPow10Int[kGeneralDigits]) {
      q = kPow10Int[kGeneralDigits - 1];
      ++exp10;
    }
  }
  // The text's digits: the decimal's own, or those of its rounding.
  const int n = cut > 0 ? static_cast<int>(std::to_chars(digits, digits + sizeof digits, q).ptr - digits) : len;
  p = PutGeneralLayout(p, negative, digits, WithoutTrailingZeros(digits, n), exp10, sep);
  return true;
}

std::string CmdFloatToStr(int digits, double value) { return FormatFixed(value, digits); }

std::string FormatShortest(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string PadNum(uint64_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

}  // namespace corvanta
