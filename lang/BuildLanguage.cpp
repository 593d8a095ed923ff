// A build step: the Polish language file of the main program, of the fault locator's
// report and of every driver and communication module of an installation folder, written from their built-in texts as
// the build-language mode writes them, so that a fresh installation can switch languages.
//
//   corvanta_build_language <installation folder>
#include <filesystem>
#include <iostream>
#include <string>

#include "DynLib.h"
#include "HdDevice.h"
#include "Language.h"
#include "LocReport.h"
#include "ModuleInterface.h"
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
  // A module writes its own, told a language in build-language mode; no driver has
  // loaded one here, as no device was opened.
  size_t modules = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (e.path().extension() != ".cmm") continue;
    TDynLib lib;
    std::string error;
    auto* setLanguage = lib.TryLoad(e.path().string(), error) ? lib.Function<TCmmSetLanguage*>("SetLanguage") : nullptr;
    if (!setLanguage) {
      std::cerr << "corvanta_build_language: " << e.path().string() << ": " << (error.empty() ? "no SetLanguage" : error) << "\n";
      return 1;
    }
    setLanguage(e.path().string().c_str(), "", 1);
    ++modules;
  }
  // The fault locator: a dictionary of its own, as the program Ranvel has.
  {
    TScopedDictionary ranvel;
    InitRanvelTexts();
    TLanguageList locator(ranvel.Dictionary());
    locator.ServiceMode = true;
    locator.InitLanguages((folder / "Ranvel").string());
  }
  if (!fs::exists(own, ec)) {
    std::cerr << "corvanta_build_language: " << own.string() << " was not written\n";
    return 1;
  }
  std::cout << "Language files of CorvantaV3, " << drivers << " drivers and " << modules << " modules in "
            << own.parent_path().string() << "\n";
  return 0;
}
