#pragma once
// The texts of the Mrln device logic: the language group "ThreadUnit" with its built-in
// Polish texts, registered when the library starts, and the lookup the device logic
// uses for captions and log lines.

#include <string>
#include <string_view>

namespace corvanta {

constexpr std::string_view ThreadUnitGroup = "ThreadUnit";

// The group with its texts in registration order (once per dictionary).
void InitThreadUnitTexts();
// The current text of a key of the group ("!!Not found in dictionary:..." when missing).
std::string ThreadText(std::string_view Key);

}  // namespace corvanta
