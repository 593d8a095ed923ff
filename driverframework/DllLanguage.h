#pragma once
// The language dictionary in library mode: the host names the language with the module
// command "LANGUAGE"; the language files are those beside the library ("LANG/"), named
// after the library ("<library>_PL.lng", "<library>_<suffix>.lng").

#include <string>

#include "Language.h"

namespace corvanta {

// Service mode := AServiceMode, the languages of the module's LANG folder, then
// LanguageName made active (the built-in texts when there is no such language; in
// service mode the language file is written). Until the module path is known (empty
// ModuleName) no folder is scanned and no file is written: the built-in texts return.
// DefaultName and DefaultSuffix: the built-in texts' language and its file's suffix.
void InitDllMode(TLanguageList& List, const std::string& ModuleName, const std::string& LanguageName,
                 bool AServiceMode, const std::string& DefaultName = TLanguageList::GetDefaultLanguage(),
                 const std::string& DefaultSuffix = "_PL");

}  // namespace corvanta
