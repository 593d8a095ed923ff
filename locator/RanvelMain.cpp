// Ranvel: the fault locator program (no windows).
#include <csignal>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "Comtrade.h"
#include "ComtradeFiles.h"
#include "Language.h"
#include "LocLog.h"
#include "LocReport.h"
#include "LocatorRun.h"
#include "ModulePath.h"
#include "ProgramSwitches.h"
#include "SamplePool.h"
#include "VkBase.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // "--help" and "--version" as programs here answer them; every other switch is the
  // locator's own, an unknown one included.
  std::string usage;
  for (const char* line : corvanta::UsageLines()) usage += std::string(line) + "\n";
  usage += "--help    - ta pomoc\n--version - wersja programu\n";
  const int answered = corvanta::AnswerProgramRequest(
      corvanta::ReadProgramRequest(std::vector<std::string>(argv + 1, argv + argc), [](std::string_view) { return true; }),
      "Ranvel", CORVANTA_VERSION, usage);
  if (answered >= 0) return answered;
  // Before any thread, as the programs that open recordings do: the heap grows from a
  // reserve in huge pages (a first touch faults once per 2 MiB) and keeps what the run
  // frees for what it takes next (the file's raw samples, freed once read, hold the
  // copy's), instead of giving it back and then taking fresh pages, which the system
  // clears first.
  corvanta::PrepareHeapForRecordings();
  corvanta::TakeSamplesFromHeap();
  int code = -1;
  try {
    corvanta::InitVkBase();
    corvanta::InitComtradeSubsystem();
    // The report in the language it is told, from the files in "LANG" beside the program.
    corvanta::InitLanguageReader();
    corvanta::InitRanvelTexts();
    corvanta::LanguageList().InitLanguages(corvanta::ProgramFileName());
    corvanta::LanguageList().FSetActivLanguge(corvanta::LocatorLanguage());
    code = corvanta::LocatorMain(std::vector<std::string>(argv, argv + argc));
  } catch (const std::exception& e) {
    corvanta::ConsoleError(e.what());
    code = -1;
  }
  // The status keeps 8 bits; whoever starts the program reads it as a signed byte.
  return code & 0xFF;
}
