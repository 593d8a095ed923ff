/*
 * Writes and reads numbers as text with a separator the caller picks, independent of the process
 * locale. Both directions rest on to_chars and from_chars. Writing takes their digits and lays
 * them out anew, while reading first brings the text into the form from_chars expects and then
 * requires that it is used up to the end. The readers set the caller's variable only after every
 * check has passed.
 */
#include "DotNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace corvanta {

std::string FloatToStrGeneral(long double x, int precision, int minExpDigits, char decimalSep) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  if (x == 0) return "0";
  // At least one digit is needed below, and the upper bound keeps the text well within buf.
  precision = std::clamp(precision, 1, 18);
  minExpDigits = std::clamp(minExpDigits, 0, 4);

  // Digits and decimal exponent of x rounded to `precision` significant digits.
  char buf[64];
  // Scientific form has one digit before the point, hence precision - 1 after it. 1234.5 with
  // precision 3 gives "1.23e+03": digits "123" and exponent 3.
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision - 1);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (c != '.') digits += c;
  int exponent = 0;
  std::string_view expText = sci.substr(ePos + 1);
  // from_chars takes no leading "+", which to_chars writes before exponents that are not negative.
  if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // Number of digits before the separator. 1234.5 with precision 3 has 4, more than the precision,
  // so it is written "1.23E3".
  const int intDigits = exponent + 1;
  if (intDigits > precision || exponent < -4) {
    out += digits[0];
    if (digits.size() > 1) {
      out += decimalSep;
      out.append(digits, 1);
    }
    out += 'E';
    if (exponent < 0) out += '-';
    std::string e = std::to_string(std::abs(exponent));
    // Pads the exponent only: 1E-7 with minExpDigits 2 becomes "1E-07".
    if (static_cast<int>(e.size()) < minExpDigits) out.append(minExpDigits - e.size(), '0');
    out += e;
  } else if (intDigits <= 0) {
    out += '0';
    out += decimalSep;
    // Zeros between the separator and the first digit: 0.00012 has exponent -4 and intDigits -3,
    // so three zeros precede "12".
    out.append(static_cast<size_t>(-intDigits), '0');
    out += digits;
  } else {
    // Puts back zeros dropped above that belong to the integer part: 1500 is down to "15" here and
    // needs 4 digits.
    if (digits.size() < static_cast<size_t>(intDigits)) digits.append(intDigits - digits.size(), '0');
    out.append(digits, 0, static_cast<size_t>(intDigits));
    if (digits.size() > static_cast<size_t>(intDigits)) {
      out += decimalSep;
      out.append(digits, static_cast<size_t>(intDigits));
    }
  }
  return out;
}

namespace {

// Checks the shape of the text and gives it back with "." as separator and without
// blanks or a leading "+", ready for from_chars.
bool NormalizeNumber(std::string_view text, char decimalSep, std::string& out) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  size_t e = text.find_last_not_of(' ');
  text = text.substr(b, e - b + 1);
  out.clear();
  size_t i = 0;
  // The trimmed text holds at least one character, so text[0] exists.
  if (text[i] == '+' || text[i] == '-') {
    if (text[i] == '-') out += '-';
    ++i;
  }
  bool anyDigit = false, sepSeen = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      out += c;
    } else if (c == decimalSep && !sepSeen) {
      sepSeen = true;
      out += '.';
    } else {
      // A second separator also ends up here, and the exponent test below then refuses it.
      break;
    }
  }
  // ".5" and "5." pass; a lone sign or separator does not.
  if (!anyDigit) return false;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return false;
    out += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) out += text[i++];
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out += text[i];
    }
  }
  return true;
}

template <typename F>
bool TryTextToFloatT(std::string_view text, char decimalSep, F& x) {
  std::string norm;
  if (!NormalizeNumber(text, decimalSep, norm)) return false;
  // Parsed into a local, so x keeps its value when the number is out of range or not used up.
  F v{};
  auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v);
  if (res.ec != std::errc() || res.ptr != norm.data() + norm.size()) return false;
  x = v;
  return true;
}

}  // namespace

bool TryTextToFloat(std::string_view text, char decimalSep, double& x) {
  return TryTextToFloatT(text, decimalSep, x);
}

bool TryTextToFloat(std::string_view text, char decimalSep, long double& x) {
  return TryTextToFloatT(text, decimalSep, x);
}

bool DotStrToFloat(std::string_view text, double& value) {
  // Texts of files and protocols carry no blanks around their numbers.
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  return TryTextToFloat(text, '.', value);
}

std::string IntToHex(uint64_t value, int digits) {
  // A 64-bit value has at most 16 hexadecimal digits.
  char buf[20];
  auto res = std::to_chars(buf, buf + sizeof buf, value, 16);
  std::string s(buf, res.ptr);
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  // Pads but never cuts: 10 with 4 digits gives "000A", and a longer number keeps all its digits.
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

// The sign comes before the base prefix, so "-$10" is -16. A bare "0x" is too short for the
// prefix, is read as decimal and fails at the "x".
bool TextToInt(std::string_view text, int64_t& value) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  // Unsigned, because the lowest int64_t has a magnitude one above the highest value.
  uint64_t magnitude = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  if (magnitude > limit) return false;
  // Negated while still unsigned, since that magnitude has no positive int64_t to negate.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// Reads the 64-bit value first and then checks the range, so both forms accept the same notation.
bool TextToInt(std::string_view text, int32_t& value) {
  int64_t v = 0;
  if (!TextToInt(text, v)) return false;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

std::string FixedText(double value, int decimals) {
  // Room for the longest result: a sign, 309 integer digits, the point and 100 decimals.
  char buf[512];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::clamp(decimals, 0, 100));
  return r.ec == std::errc() ? std::string(buf, r.ptr) : DotFloatToStr(value);
}

}  // namespace corvanta
