#pragma once
// The code of a language ("en", "pl", ...) for what the platform itself says in it.
#include <string>

#include "Language.h"

namespace corvanta {

// The active language's code from the name of its file ("CorvantaV3_EN.lng" gives
// "en"); the built-in texts' from the default file's suffix ("_PL" gives "pl").
std::string ActiveLanguageCode(const TLanguageList& List);

}  // namespace corvanta
