#pragma once
// Text helpers that look at ASCII only: names in ini files, file extensions, keys.
// Other bytes (UTF-8 sequences included) pass through unchanged.
#include <string>
#include <string_view>

namespace corvanta {

// True when a and b are equal apart from ASCII letter case.
bool SameText(std::string_view a, std::string_view b);
// True when every byte is below 0x80.
bool IsAscii(std::string_view text);
// Text without leading and trailing blanks and control characters (<= 0x20).
std::string_view TrimText(std::string_view text);
// Text with "a".."z" made capitals, or "A".."Z" made small; other bytes unchanged.
std::string AsciiUpperCase(std::string_view text);
std::string AsciiLowerCase(std::string_view text);

}  // namespace corvanta
