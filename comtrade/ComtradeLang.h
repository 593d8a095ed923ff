#pragma once
// The language group of the data-file parsers ("DateFileParserUnit").

#include <string>
#include <vector>

namespace corvanta {

// Adds the group with its Polish texts to the language dictionary.
void AddDataFileParsersLanguageGroup();
// The text of a key of the group in the current language.
std::string DfpText(const std::string& key);
// fmt with each "%s", "%d" or "%u" replaced by the next argument in order.
std::string FormatText(const std::string& fmt, const std::vector<std::string>& args);

}  // namespace corvanta
