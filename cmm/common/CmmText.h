#pragma once
// Small helpers every communication module needs at its exports.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// Items of a connection string between ';' from left to right; ";;" gives an empty item.
std::vector<std::string_view> SplitConnItems(std::string_view text);

// A text argument of an export; a null pointer reads as empty.
inline std::string_view CmmArg(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// Copies at most BufLen bytes of Text and a terminating zero (Buf holds BufLen + 1).
void CopyCmmText(std::string_view Text, char* Buf, int32_t BufLen);

// A whole decimal integer (optional sign, nothing else); false otherwise.
bool ParseCmmInt(std::string_view text, int64_t& value);

}  // namespace corvanta
