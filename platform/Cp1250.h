#pragma once
#include <string>
#include <string_view>

namespace corvanta {

// Text is UTF-8 inside the program; these convert at the edges where files and
// devices carry 8-bit code page 1250. Every byte 0x80-0xFF has a code point (the
// five the code page leaves free map to the C1 control of the same number), so
// bytes survive a round trip. Characters the code page lacks become '?'.
std::string Cp1250ToUtf8(std::string_view bytes);
std::string Utf8ToCp1250(std::string_view utf8);

// Code point of one code-page byte, and the byte of a code point (or -1 if none).
char32_t Cp1250ToUnicode(unsigned char byte);
int UnicodeToCp1250(char32_t cp);

// True when text is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view text);

// The code points of a UTF-8 text; each malformed sequence gives U+FFFD.
std::u32string Utf8CodePoints(std::string_view utf8);

// Appends code point cp to out as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace corvanta
