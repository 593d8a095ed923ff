/*
 * Stateless text helpers that split connection strings into views, copy bounded text into callers'
 * buffers and parse integers strictly.
 */
#include "CmmText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace corvanta {

std::vector<std::string_view> SplitConnItems(std::string_view text) {
  std::vector<std::string_view> items;
  size_t pos = 0;
  for (;;) {
    // The views point into the caller's characters, which must outlive them; "A;" gives "A" and an
    // empty item.
    size_t end = text.find(';', pos);
    items.push_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) return items;
    pos = end + 1;
  }
}

void CopyCmmText(std::string_view Text, char* Buf, int32_t BufLen) {
  size_t n = std::min(Text.size(), static_cast<size_t>(std::max(BufLen, 0)));
  if (n > 0) std::memcpy(Buf, Text.data(), n);
  Buf[n] = 0;
}

bool ParseCmmInt(std::string_view text, int64_t& value) {
  // from_chars takes '-' but not '+'. For "12x" value becomes 12 although the result is false.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace corvanta
