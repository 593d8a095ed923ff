#pragma once
// The language group of the data-file parsers ("DateFileParserUnit").

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace corvanta {

// Adds the group with its Polish texts to the language dictionary.
void AddDataFileParsersLanguageGroup();
// The text of a key of the group in the current language.
std::string DfpText(const std::string& key);
// A message text with its printf-like fields filled in order: "%s", "%d", "%u",
// "%x" and "%.Nf" take the next argument, "%%" is a percent sign. Numbers always
// use "." whatever the process locale.
using TFmtArg = std::variant<std::string, int64_t, double>;
std::string FormatMsg(const std::string& fmt, const std::vector<TFmtArg>& args);
// The same with texts only.
std::string FormatText(const std::string& fmt, const std::vector<std::string>& args);

}  // namespace corvanta
