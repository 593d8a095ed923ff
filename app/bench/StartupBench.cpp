// The program's start against an empty Qt start, each a process of its own under the
// offscreen platform, in the same run: this benchmark program started again as a
// "start child" that either brings the program up as its main does (the units, the
// splash that shows the program file's version, the main window shown and through its
// first activation over an empty data folder) or shows a bare Qt main window with a menu
// bar and an MDI area, and ends at once. "ratio" is the first over the second; the start
// should stay within three empty starts.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AboutForm.h"
#include "Main.h"
#include "ProgramUnits.h"
#include "VkAboutForm.h"

extern char** environ;

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::duration D) { return std::chrono::duration<double>(D).count(); }

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A configuration folder and an empty data folder of the benchmark's own.
struct TStartFolders {
  TStartFolders() {
    Root = fs::temp_directory_path() / ("corvanta-start-bench-" + std::to_string(::getpid()));
    fs::create_directories(Root / "config/Vorntek");
    fs::create_directories(Root / "data");
    std::ofstream(Root / "config/Vorntek/CorvantaV3.ini") << "[PROG_CFG]\nWORK_DIR=" << (Root / "data").string() << "\n";
  }
  ~TStartFolders() {
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
  fs::path Root;
};

// Starts this program as a start child of Kind and waits for it: its wall time, or a
// negative one when it failed.
double RunChild(const std::string& Kind, const fs::path& Config) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + Config.string()};
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    if (var.rfind("QT_QPA_PLATFORM=", 0) != 0 && var.rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(var);
  }
  std::vector<char*> envp, argv = {const_cast<char*>(self.c_str()), const_cast<char*>("--start-child"),
                                   const_cast<char*>(Kind.c_str()), nullptr};
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Seconds(std::chrono::steady_clock::now() - t0);
}

void BM_StartUpAgainstEmptyQtStart(benchmark::State& State) {
  TStartFolders folders;
  double start = 0, empty = 0;
  for (auto _ : State) {
    const double s = RunChild("program", folders.Root / "config"), e = RunChild("empty", folders.Root / "config");
    if (s < 0 || e < 0) {
      State.SkipWithError("a start child failed");
      return;
    }
    start += s;
    empty += e;
  }
  State.counters["start_ms"] = start / State.iterations() * 1e3;
  State.counters["empty_ms"] = empty / State.iterations() * 1e3;
  State.counters["ratio"] = empty > 0 ? start / empty : 0;
}
BENCHMARK(BM_StartUpAgainstEmptyQtStart)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

// The start child: up to the shown main window, then an immediate end.
int RunStartChild(int argc, char** argv) {
  QApplication app(argc, argv);
  if (std::string(argv[2]) == "empty") {
    QMainWindow window;
    window.menuBar()->addMenu("File");
    window.setCentralWidget(new QMdiArea);
    window.resize(800, 600);
    window.show();
    Settle();
    std::_Exit(0);
  }
  InitProgramUnits();
  TSoftConfig config = ProgramSoftConfig();
  config.ProgramFile = CORVANTA_PROGRAM;
  TVkAboutForm splash(config);
  splash.setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  splash.SetModuleMode(false);
  splash.show();
  Settle();
  TMainForm main({});
  main.show();
  main.FirstActivation();
  Settle();
  std::_Exit(main.FirstActivationDone() ? 0 : 1);
}
