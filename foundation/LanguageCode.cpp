/*
 * Two lookups that keep no state: one cuts a language code out of the active language file's name,
 * the other picks the start language from environment variables. The second reads them through a
 * caller's function, and the overload without arguments plugs in std::getenv. Only Polish is told
 * apart there, so any other or missing locale ends as English.
 */
#include "LanguageCode.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace corvanta {

std::string ActiveLanguageCode(const TLanguageList& List) {
  std::string suffix = List.DefaultFileSuffix;
  if (const TLanguageInfo* info = List.FindLanguageInfo(List.ActivLanguge())) {
    const std::string stem = std::filesystem::path(info->FName).stem().string();
    const std::string module = std::filesystem::path(List.ModuleFileName()).stem().string();
    // The module name is cut off by length, not compared: with module CorvantaV3, CorvantaV3_EN
    // leaves _EN; a stem no longer than it gives an empty code.
    suffix = stem.size() > module.size() ? stem.substr(module.size()) : std::string();
  }
  if (!suffix.empty() && suffix[0] == '_') suffix.erase(0, 1);
  std::string code;
  for (char c : suffix) code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return code;
}

std::string FirstStartLanguage(const TGetEnv& GetEnv) {
  auto value = [&](const char* Name) {
    const char* v = GetEnv(Name);
    return std::string_view(v ? v : "");
  };
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (locale = value(name); !locale.empty()) break;
  std::string_view chosen = locale;
  // The C library passes over LANGUAGE in the "C" locale, whose texts are English.
  if (!locale.empty() && locale != "C" && locale != "POSIX") {
    std::string_view list = value("LANGUAGE");
    // Empty entries are skipped: ":pl:en" chooses "pl", and a list without entries leaves the
    // locale chosen.
    while (!list.empty()) {
      const size_t end = list.find(':');
      if (std::string_view first = list.substr(0, end); !first.empty()) {
        chosen = first;
        break;
      }
      list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
  }
  // "pl", "pl_PL.UTF-8", "pl@euro": the language is what comes before "_", "." or "@".
  const std::string_view language = chosen.substr(0, chosen.find_first_of("_.@"));
  // The length test comes first because it guards both index reads.
  const bool polish = language.size() == 2 && std::tolower(static_cast<unsigned char>(language[0])) == 'p' &&
                      std::tolower(static_cast<unsigned char>(language[1])) == 'l';
  return polish ? TLanguageList::GetDefaultLanguage() : "English";
}

std::string FirstStartLanguage() {
  return FirstStartLanguage([](const char* Name) { return std::getenv(Name); });
}

}  // namespace corvanta
