/*
 * Compares, trims and converts text byte by byte using fixed ASCII ranges, so results do not
 * depend on the locale and UTF-8 sequences stay intact.
 */
#include "AsciiText.h"

namespace corvanta {

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool IsAscii(std::string_view text) {
  // One pass without a branch per byte: long texts are checked at memory speed.
  unsigned char any = 0;
  for (char ch : text) any |= static_cast<unsigned char>(ch);
  // The collected bits reach 0x80 exactly when some byte does; empty text counts as ASCII.
  return any < 0x80;
}

std::string_view TrimText(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  // Text of blanks alone gives an empty view. The view points into the caller's text, which must
  // outlive it.
  return text.substr(b, e - b);
}

std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace corvanta
