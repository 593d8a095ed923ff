#pragma once
// Test support: puts the process into a locale whose decimal separator is a comma,
// so tests can show that files and texts do not depend on it. Header only; not part
// of any deliverable.
#include <clocale>
#include <cstdlib>
#include <locale>
#include <string>

namespace corvanta {

// The name of the comma locale now in force (LC_ALL and the C++ global locale), or ""
// when none could be had. Tries installed locales first, then compiles pl_PL with
// localedef into a temporary folder (LOCPATH) when the locale sources are present.
inline std::string UseCommaLocale() {
  auto tryName = [](const char* name) -> bool {
    if (!std::setlocale(LC_ALL, name)) return false;
    if (std::string(std::localeconv()->decimal_point) != ",") {
      std::setlocale(LC_ALL, "C");
      return false;
    }
    try {
      std::locale::global(std::locale(name));
    } catch (...) {
    }
    return true;
  };
  for (const char* name : {"pl_PL.UTF-8", "pl_PL.utf8", "de_DE.UTF-8", "de_DE.utf8"})
    if (tryName(name)) return name;
  static std::string built;
  if (built.empty()) {
    char folder[] = "/tmp/corvanta-locale-XXXXXX";
    if (!mkdtemp(folder)) return "";
    std::string cmd = std::string("localedef -i pl_PL -f UTF-8 ") + folder + "/pl_PL.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return "";
    setenv("LOCPATH", folder, 1);
    built = "pl_PL.UTF-8";
  }
  return tryName(built.c_str()) ? built : "";
}

// Back to the "C" locale.
inline void UseClassicLocale() {
  std::setlocale(LC_ALL, "C");
  std::locale::global(std::locale::classic());
}

}  // namespace corvanta
