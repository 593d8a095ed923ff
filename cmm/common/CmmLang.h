#pragma once
// The translations of a communication module (and of the math plug-in, which has no
// dictionary of its own either): language files in the "LANG" folder beside the module,
// named after it ("OrxTcp_EN.lng" beside "OrxTcp.cmm"), in the program's language-file
// form (LANG_CFG with its LANGUAGE, LANG_GROUP, LANG_ITEM NAME/TEXT).
#include <map>
#include <string>
#include <string_view>

namespace corvanta {

using TCmmTexts = std::map<std::string, std::string, std::less<>>;

// The texts (UTF-8) of Group in the file of Language beside ModuleFile; empty when no
// file names that language, so the module keeps its built-in texts.
TCmmTexts ReadCmmLangGroup(const std::string& ModuleFile, std::string_view Language, std::string_view Group);

// The same from the text of one language file; empty when its language is another.
TCmmTexts ParseCmmLangGroup(std::string_view File, std::string_view Language, std::string_view Group);

// Text for an XML attribute value in the module's description.
std::string EscapeCmmXml(std::string_view Text);

}  // namespace corvanta
