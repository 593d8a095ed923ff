/*
 * Lays out caption and value rows as dotted text, measuring captions in characters rather than
 * bytes.
 */
#include "InfoList.h"

#include <algorithm>

#include "HxStrUtils.h"

namespace corvanta {

std::string PadWithDots(const std::string& Text, size_t Length) { return Utf8PadRight(Text, Length, '.'); }

TInfo& TInfoList::Add(const std::string& Caption, const std::string& Value) {
  // Each row is allocated separately, so the returned reference stays valid as rows are added.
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
  // Captions "A" and "Time" give width 4, so "A" with value 5 becomes "A..... : 5".
  for (const auto& i : FItems) lines.push_back(PadWithDots(i->Caption, width) + ".. : " + i->Value);
  return lines;
}

}  // namespace corvanta
