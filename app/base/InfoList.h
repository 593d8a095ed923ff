#pragma once
// Two-column lists shown as text: each caption padded with dots to the longest one,
// then ".. : " and the value.

#include <memory>
#include <string>
#include <vector>

namespace corvanta {

struct TInfo {
  std::string Caption;
  std::string Value;
};

class TInfoList {
public:
  TInfo& Add(const std::string& Caption, const std::string& Value);
  size_t Count() const { return FItems.size(); }
  const TInfo& GetItem(size_t Index) const { return *FItems.at(Index); }
  // Length, in characters, of the longest caption; 0 for an empty list.
  size_t MaxCaptionLength() const;
  // One line per row.
  std::vector<std::string> FillStrings() const;

private:
  std::vector<std::unique_ptr<TInfo>> FItems;
};

// Text with "." appended until it has at least Length characters.
std::string PadWithDots(const std::string& Text, size_t Length);

}  // namespace corvanta
