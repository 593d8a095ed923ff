// Opening the large BINARY recording (600 000 samples, 64 analog and 32 status
// channels, the set the COMTRADE benchmark writes) in a recording viewer of 1920 x 1080
// until the chart's first complete paint, against loading the same file alone, each in
// a fresh process of this program started for it, as a user meets them: the process's
// start, its libraries, the application object, every first touch of fresh memory and
// the work itself, up to the first complete paint (the viewer) or the end of the load.
// Each child reports the CPU seconds of all its threads at that point; the fastest of the
// runs of each is taken and "vs_load" is the viewer's over the load's, at most 1.5
// ("vs_load_wall": the same by the wall clock from the start of the child, which other
// programs on the machine disturb more). The load child is a plain library load; the
// viewer child starts as the program does, its heap prepared for recordings first
// ("vs_load_same_heap": against a load child that prepares its heap the same way).
// The viewer opens with the settings a user has:
// automatic visibility weighs every analog channel over all its samples (its level set so
// that the sines, which keep one amplitude, stay shown) and the status channels by their
// activity.
//
// Both grow linearly with samples x channels: the binding reads each analog channel's raw
// samples once for its data range, the chart draws once (at the end of the load's update;
// the first cycle repaints from those pictures), and the envelopes are folded, each
// channel's buffer once, when a plot is first drawn.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BenchRecording.h"
#include "ChartTexts.h"
#include "ComtradeEx.h"
#include "FileFormats.h"
#include "QvViewComtradeForm.h"
#include "VkChart.h"

namespace {

using namespace corvanta;
namespace fs = std::filesystem;

std::string gFile;

// What one child reported: CPU seconds of all its threads and wall seconds from its
// start, negative when it failed.
struct TChildCost {
  double Cpu = -1;
  double Wall = -1;
};

// Starts this program as a child of Kind on the recording and reads its report.
TChildCost RunChild(const std::string& Kind) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>("--open-child"),
                             const_cast<char*>(Kind.c_str()), gFile.data(), nullptr};
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string report;
  char buf[256];
  ssize_t n;
  while (spawned == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) {
    report.append(buf, static_cast<size_t>(n));
    if (report.find('\n') != std::string::npos) break;  // the figure is in: the rest is its exit
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  close(fds[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  TChildCost cost;
  cost.Wall = wall;
  if (std::sscanf(report.c_str(), "%lf", &cost.Cpu) != 1) return {};
  return cost;
}

// The least disturbed run of each kind, the load first: the viewer reports against it.
std::map<std::string, TChildCost> gFastest;

void Measure(benchmark::State& State, const std::string& Kind) {
  for (auto _ : State) {
    const TChildCost c = RunChild(Kind);
    if (c.Cpu < 0) {
      State.SkipWithError("the child did not finish");
      return;
    }
    State.SetIterationTime(c.Wall);
    TChildCost& best = gFastest[Kind];
    if (best.Cpu < 0 || c.Cpu < best.Cpu) best.Cpu = c.Cpu;
    if (best.Wall < 0 || c.Wall < best.Wall) best.Wall = c.Wall;
  }
  State.counters["cpu_ms"] = gFastest[Kind].Cpu * 1e3;
}

void BM_LoadFromFileAuto(benchmark::State& State) { Measure(State, "load"); }
void BM_LoadFromFileAutoSameHeap(benchmark::State& State) { Measure(State, "load-heap"); }

void BM_ViewerOpenFileAs(benchmark::State& State) {
  Measure(State, "viewer");
  const TChildCost load = gFastest["load"], viewer = gFastest["viewer"];
  if (load.Cpu > 0) State.counters["vs_load"] = viewer.Cpu / load.Cpu;
  if (load.Wall > 0) State.counters["vs_load_wall"] = viewer.Wall / load.Wall;
  const TChildCost sameHeap = gFastest["load-heap"];
  if (sameHeap.Cpu > 0) State.counters["vs_load_same_heap"] = viewer.Cpu / sameHeap.Cpu;
}

BENCHMARK(BM_LoadFromFileAuto)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
BENCHMARK(BM_LoadFromFileAutoSameHeap)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
BENCHMARK(BM_ViewerOpenFileAs)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

// The children: each does its work once and writes its CPU seconds on a line.
int LoadChild(const std::string& File, bool Heap) {
  if (Heap) PrepareHeapForRecordings();
  InitRecordingSubsystem();
  TComtradeEx c;
  int format = -1;
  if (!c.LoadFromFileAuto(File, format)) return 1;
  std::printf("%.6f\n", bench::CpuSeconds());
  std::fflush(stdout);
  return 0;
}

int ViewerChild(int argc, char** argv, const std::string& File) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  PrepareHeapForRecordings();  // as the program does at its start
  QApplication app(argc, argv);
  InitRecordingSubsystem();
  InitChart();
  InitQvViewComtradeForm();
  SetQvViewerSettingsSource([] {
    TQvViewerSettings s;
    s.AnalogLevel = -1;  // every channel is weighed and every one passes
    return s;
  });
  TQvViewComtradeForm viewer;
  viewer.resize(1920, 1080);
  viewer.show();
  if (!viewer.OpenFileAs(File, -1)) return 1;
  // The first complete paint: one redraw cycle that rebuilds, renders and paints.
  viewer.Chart().DoRedraw();
  QApplication::processEvents();
  if (viewer.Chart().Plots().Count() == 0) return 1;
  std::printf("%.6f\n", bench::CpuSeconds());
  std::fflush(stdout);
  SetQvViewerSettingsSource(nullptr);
  return 0;
}

}  // namespace

void RemoveExportBenchFiles();

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--open-child")
    return std::string(argv[2]) == "viewer" ? ViewerChild(1, argv, argv[3])
                                            : LoadChild(argv[3], std::string(argv[2]) == "load-heap");
  // The recording alone, for the measurements from outside (scripts/measure-wait.sh).
  if (argc == 3 && std::string(argv[1]) == "--write-recording") {
    InitRecordingSubsystem();
    TComtrade c;
    benchdata::BuildRecording(c);
    c.SaveToFile(argv[2], false, fmBINARY, false, false);
    return 0;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::string tmpl = (std::filesystem::temp_directory_path() / "viewer_bench_XXXXXX").string();
  const std::string dir = mkdtemp(tmpl.data());
  gFile = dir + "/bench_bin.cfg";
  InitRecordingSubsystem();
  InitChart();
  InitQvViewComtradeForm();
  {
    TComtrade c;
    benchdata::BuildRecording(c);
    c.SaveToFile(gFile, false, fmBINARY, false, false);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  RemoveExportBenchFiles();
  return 0;
}
