// A build step: the translation editor's Polish language file, written from its
// built-in texts as "VkTranslator -BuildLanguage" writes it, into the LANG folder of
// an installation folder.
//
//   vktranslator_build_language <installation folder>
#include <filesystem>
#include <iostream>
#include <string>

#include "Language.h"
#include "MainForm.h"

using namespace corvanta;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <installation folder>\n";
    return 2;
  }
  InitTranslator();
  TLanguageList& list = LanguageList();
  list.ServiceMode = true;
  list.InitLanguages((fs::path(argv[1]) / "VkTranslator").string());
  const fs::path own = list.GetDefaultLangFPath();
  std::error_code ec;
  if (!fs::exists(own, ec)) {
    std::cerr << "vktranslator_build_language: " << own.string() << " was not written\n";
    return 1;
  }
  std::cout << "Language file of VkTranslator: " << own.string() << "\n";
  return 0;
}
