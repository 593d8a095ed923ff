#pragma once
// The texts of a recorder driver's device logic: the language group "ThreadUnit". Each
// driver names its own table of keys and built-in Polish texts at start-up; the shared
// recorder code looks its captions and log lines up by key, so each driver shows its own
// wording.

#include <span>
#include <string>
#include <string_view>

namespace corvanta {

constexpr std::string_view ThreadUnitGroup = "ThreadUnit";

struct TTextItem {
  std::string_view Key;
  std::string_view Text;
};

// Makes Table the driver's texts and registers the group with them, in table order
// (once per dictionary).
void InitThreadUnitTexts(std::span<const TTextItem> Table);
// The current text of a key of the group ("!!Not found in dictionary:..." when missing);
// the group is registered from the driver's table when a dictionary lacks it.
std::string ThreadText(std::string_view Key);

}  // namespace corvanta
