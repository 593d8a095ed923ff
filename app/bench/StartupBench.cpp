// The program's start against an empty Qt start, in the same run: the splash (the about
// box without its pages, which shows the program file's version) and the main window
// made, shown and through its first activation over an empty data folder, against a
// main window of Qt's own with a menu bar and an MDI area made and shown. "ratio" is
// the first over the second; the start should stay within a few empty starts.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "AboutForm.h"
#include "Main.h"
#include "MainTree.h"
#include "ProgCfg.h"
#include "TreeAct.h"
#include "VkAboutForm.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::duration D) { return std::chrono::duration<double>(D).count(); }

// A configuration folder and an empty data folder of the benchmark's own.
struct TStartFolders {
  TStartFolders() {
    Root = fs::temp_directory_path() / ("corvanta-start-bench-" + std::to_string(::getpid()));
    fs::create_directories(Root / "config/Vorntek");
    fs::create_directories(Root / "data");
    setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    std::ofstream(Root / "config/Vorntek/CorvantaV3.ini") << "[PROG_CFG]\nWORK_DIR=" << (Root / "data").string() << "\n";
    InitProgCfg();
    InitTreeAct();
    InitMainTree();
  }
  ~TStartFolders() {
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
  fs::path Root;
};

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void BM_StartUpAgainstEmptyQtStart(benchmark::State& State) {
  static TStartFolders folders;
  TSoftConfig config = ProgramSoftConfig();
  config.ProgramFile = CORVANTA_PROGRAM;
  double start = 0, empty = 0;
  for (auto _ : State) {
    auto t0 = std::chrono::steady_clock::now();
    {
      TVkAboutForm splash(config);
      splash.setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
      splash.SetModuleMode(false);
      splash.show();
      Settle();
      TMainForm main({});
      main.show();
      while (!main.FirstActivationDone()) QCoreApplication::processEvents();
      splash.hide();
      Settle();
    }
    auto t1 = std::chrono::steady_clock::now();
    {
      QMainWindow window;
      window.menuBar()->addMenu("File");
      window.setCentralWidget(new QMdiArea);
      window.resize(800, 600);
      window.show();
      Settle();
    }
    auto t2 = std::chrono::steady_clock::now();
    start += Seconds(t1 - t0);
    empty += Seconds(t2 - t1);
  }
  State.counters["start_ms"] = start / State.iterations() * 1e3;
  State.counters["empty_ms"] = empty / State.iterations() * 1e3;
  State.counters["ratio"] = empty > 0 ? start / empty : 0;
}
BENCHMARK(BM_StartUpAgainstEmptyQtStart)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
