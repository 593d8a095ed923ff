/*
 * Collects caption and value pairs and formats them as text lines, filling shorter captions with
 * dots so that the values start at the same character position.
 */
#include "InfoList.h"

#include <algorithm>

namespace corvanta {

size_t Utf8Length(const std::string& Text) {
  // UTF-8 continuation bytes look like 10xxxxxx and are skipped: "ół" has 4 bytes but counts as 2.
  return static_cast<size_t>(
      std::count_if(Text.begin(), Text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string PadWithDots(const std::string& Text, size_t Length) {
  size_t have = Utf8Length(Text);
  return have >= Length ? Text : Text + std::string(Length - have, '.');
}

TInfo& TInfoList::Add(const std::string& Caption, const std::string& Value) {
  // Each item has its own allocation, so the returned reference survives later additions.
  FItems.push_back(std::make_unique<TInfo>(TInfo{Caption, Value}));
  return *FItems.back();
}

size_t TInfoList::MaxCaptionLength() const {
  size_t longest = 0;
  for (const auto& i : FItems) longest = std::max(longest, Utf8Length(i->Caption));
  return longest;
}

std::vector<std::string> TInfoList::FillStrings() const {
  const size_t width = MaxCaptionLength();
  std::vector<std::string> lines;
  // Captions "Name" and "Id" give "Name.. : " and "Id.... : " before their values.
  for (const auto& i : FItems) lines.push_back(PadWithDots(i->Caption, width) + ".. : " + i->Value);
  return lines;
}

}  // namespace corvanta
