#include "LanguageCode.h"

#include <cctype>
#include <filesystem>

namespace corvanta {

std::string ActiveLanguageCode(const TLanguageList& List) {
  std::string suffix = List.DefaultFileSuffix;
  if (const TLanguageInfo* info = List.FindLanguageInfo(List.ActivLanguge())) {
    const std::string stem = std::filesystem::path(info->FName).stem().string();
    const std::string module = std::filesystem::path(List.ModuleFileName()).stem().string();
    suffix = stem.size() > module.size() ? stem.substr(module.size()) : std::string();
  }
  if (!suffix.empty() && suffix[0] == '_') suffix.erase(0, 1);
  std::string code;
  for (char c : suffix) code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return code;
}

}  // namespace corvanta
