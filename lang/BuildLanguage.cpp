// A build step: the Polish language file of the main program and of every driver
// library of an installation folder, written from their built-in texts as the
// build-language mode writes them, so that a fresh installation can switch languages.
//
//   corvanta_build_language <installation folder>
#include <filesystem>
#include <iostream>
#include <string>

#include "HdDevice.h"
#include "Language.h"
#include "ProgramUnits.h"

using namespace corvanta;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <installation folder>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  InitProgramUnits();
  // The program's own file: every registered group and key, TEXT = ORGTXT.
  TLanguageList& list = LanguageList();
  list.ServiceMode = true;
  list.InitLanguages((folder / "CorvantaV3").string());
  const fs::path own = list.GetDefaultLangFPath();
  // Each driver writes its own default file beside itself when told a language in
  // build-language mode; a name that matches no file gives the built-in texts.
  DevDllList().LoadFromDir(folder.string());
  DevDllList().SetLanguage("", true);
  const size_t drivers = DevDllList().Count();
  DevDllList().Clear();
  std::error_code ec;
  if (!fs::exists(own, ec)) {
    std::cerr << "corvanta_build_language: " << own.string() << " was not written\n";
    return 1;
  }
  std::cout << "Language files of CorvantaV3 and " << drivers << " drivers in " << own.parent_path().string() << "\n";
  return 0;
}
