// The main of the app's benchmark program: the application object under the offscreen
// platform and the units the windows need, then every registered benchmark.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <QApplication>

#include "ExtMemo.h"
#include "Language.h"
#include "ModuleVersions.h"

using namespace corvanta;

// The start-up benchmark's child processes (StartupBench.cpp).
int RunStartChild(int argc, char** argv);

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--start-child") return RunStartChild(argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  InitModuleVersions();
  InitLanguage();
  InitExtMemo();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
