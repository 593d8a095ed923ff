#pragma once
// The code of a language ("en", "pl", ...) for what the platform itself says in it.
#include <functional>
#include <string>

#include "Language.h"

namespace corvanta {

// The active language's code from the name of its file ("CorvantaV3_EN.lng" gives
// "en"); the built-in texts' from the default file's suffix ("_PL" gives "pl").
std::string ActiveLanguageCode(const TLanguageList& List);

// The language a program starts in while none has been chosen in its settings: the
// user's language for messages, found in the environment as the C library finds it
// (the first entry of LANGUAGE unless the locale is "C", else LC_ALL, LC_MESSAGES,
// LANG): the built-in language for Polish, "English" for any other.
using TGetEnv = std::function<const char*(const char* Name)>;
std::string FirstStartLanguage(const TGetEnv& GetEnv);
std::string FirstStartLanguage();  // of this process's environment

}  // namespace corvanta
