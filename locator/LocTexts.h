#pragma once
// The fault locator's words in the language it speaks: its report's and its messages',
// the language group "LocReport" (Polish built in), with the input-fault texts they use.
#include <string>
#include <string_view>

namespace corvanta {

// Registers the locator's groups; every LocText does too.
void InitLocatorTexts();
std::string LocText(std::string_view Key);

}  // namespace corvanta
