#pragma once
// The translations of a communication module: language files in the "LANG" folder beside
// the module, named after it ("OrxTcp_EN.lng" beside "OrxTcp.cmm"), in the program's
// language-file form, read by the program's own reader (foundation Language.h). In the
// build-language mode a module writes its file as the drivers do: the built-in (Polish)
// texts into "<module>_PL.lng", new keys into the file of a language it is told.
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "Language.h"

namespace corvanta {

using TCmmTexts = TLangTexts;

// The texts (UTF-8) of Group in Language: BuiltIn overlaid from the file beside
// ModuleFile as the program reads it (ReadLangGroup); a text the file leaves empty keeps
// the built-in one, as a module has no other words for its codes. A language without a
// file (Polish) gives BuiltIn. The module's start-up has called InitLanguageReader.
// ServiceMode: the build-language mode, which writes the language's file first.
TCmmTexts ReadCmmLangGroup(const std::string& ModuleFile, std::string_view Language, std::string_view Group,
                           std::span<const TLangText> BuiltIn, bool ServiceMode = false);

// Text for an XML attribute value in the module's description.
std::string EscapeCmmXml(std::string_view Text);

}  // namespace corvanta
