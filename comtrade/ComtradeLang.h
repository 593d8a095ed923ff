#pragma once
// The language group of the data-file parsers ("DateFileParserUnit").

#include <string>

namespace corvanta {

// Adds the group with its Polish texts to the language dictionary.
void AddDataFileParsersLanguageGroup();
// The text of a key of the group in the current language.
std::string DfpText(const std::string& key);

}  // namespace corvanta
