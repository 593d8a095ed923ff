// The language dictionary in library mode.

#include "DllLanguage.h"

#include <mutex>

namespace corvanta {

void InitDllMode(TLanguageList& List, const std::string& ModuleName, const std::string& LanguageName,
                 bool AServiceMode, const std::string& DefaultName, const std::string& DefaultSuffix) {
  // "LANGUAGE" may come from the host's main thread while a direct call runs elsewhere.
  static std::mutex lock;
  std::lock_guard guard(lock);
  // Without a module path (no "MODULE_NAME" yet) the list writes no language file.
  List.ServiceMode = AServiceMode;
  List.DefaultLanguage = DefaultName;
  List.DefaultFileSuffix = DefaultSuffix;
  List.LoadLanguages(ModuleName);
  List.FSetActivLanguge(LanguageName);
}

}  // namespace corvanta
