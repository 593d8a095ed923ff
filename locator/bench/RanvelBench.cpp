// The locator as the user meets it: the program Ranvel started with /W and /D (the
// recomputed copy and the detailed log written) on a recording of a fault at 10 kHz
// with six channels, against loading the same recording alone, each a process of its
// own, so that start-up, the first touch of every page and the files' writing count on
// both sides. The argument is the recording's length in seconds (1, 10, 30).
//
// "vs_load" is Ranvel's CPU time (user and system, all threads) over the load's, the
// fastest of the iterations of each; "cpu_ms", "load_cpu_ms", "faults" and
// "load_faults" the figures behind them. The load child is a plain library load, as a
// user of the library gets it; Ranvel prepares its heap at its start
// (PrepareHeapForRecordings: a reserve in huge pages, which keeps what is freed) and
// takes its sample arrays from it (TakeSamplesFromHeap), and "vs_load_same_heap" compares
// it with a load child that prepares its heap the same way ("load_heap_cpu_ms"). "mem_vs_load" is the run's peak resident
// memory above what the process held before it over the same figure of the load, both
// measured once in this process, on a heap not prepared (the kernel's high-water mark,
// reset before each; a started process's own figure also holds the memory of the
// process that started it).
//
// How it scales: the run makes a fixed number of passes over the samples (the phasors
// slide by one sample, whatever the window) and holds at most fifteen sample arrays,
// so time and memory grow linearly with the recording. Arrays come from the heap's
// reserve in 2 MB pages, and an array freed before the next is taken (the file's raw
// samples among them) gives that one its pages, which the system then need not clear
// again. At 1 s start-up and the files' fixed cost (creating seven files and renaming
// each over the last run's) weigh most.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "BenchMeasure.h"
#include "Comtrade.h"
#include "LocatorRun.h"
#include "LocatorTesting.h"
#include "SamplePool.h"
#include "VkBase.h"
#include "WorkComtrade.h"

namespace {

using namespace corvanta;

// A folder per length with rec.cfg/.dat and its line file rec.hdr, written once.
std::string Folder(int seconds) {
  static std::map<int, std::string> made;
  auto it = made.find(seconds);
  if (it != made.end()) return it->second;
  // Kept for a look at the files.
  std::string d = (std::filesystem::temp_directory_path() / ("ranvel-bench-" + std::to_string(seconds))).string();
  std::filesystem::create_directories(d);
  test::TRecordingSetup setup;
  setup.Case.Fs = 10000;
  setup.Case.Count = 10000 * seconds;
  setup.Case.FaultSample = setup.Case.Count / 2;
  test::WriteRecording(d + "/rec.cfg", setup);
  test::WriteLine(d + "/rec.hdr", 100, setup.Case);
  return made[seconds] = d;
}

// A value of /proc/self/status in kB.
double StatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(f, line))
    if (line.compare(0, k.size(), k) == 0) return std::stod(line.substr(k.size()));
  return 0;
}

// The peak resident memory Body adds, in kB: the heap first gives back what it keeps
// free, and the kernel's high-water mark is reset.
template <class Fn>
double PeakKbAdded(Fn Body) {
  malloc_trim(0);
  if (int fd = open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
    (void)!write(fd, "5", 1);
    close(fd);
  }
  const double rss = StatusKb("VmRSS");
  Body();
  return StatusKb("VmHWM") - rss;
}

// The fastest of each side's runs.
struct TBest {
  bench::TProcessCost Cost;
  void Take(const bench::TProcessCost& c) {
    if (Cost.Cpu < 0 || c.Cpu < Cost.Cpu) Cost = c;
  }
};
std::string Self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

void BM_WholeRun(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const std::string dir = Folder(seconds);
  TBest run, load, loadHeap;
  for (auto _ : state) {
    // The references: this program started again as a "load child" that loads the
    // recording as the locator does, and ends, once on a plain heap and once on one
    // prepared as Ranvel's; taken side by side with each run, so that all three meet
    // the machine as it is.
    const bench::TProcessCost l = bench::RunProcess(Self(), {"--load-child", dir + "/rec.cfg"});
    const bench::TProcessCost h = bench::RunProcess(Self(), {"--load-child-same-heap", dir + "/rec.cfg"});
    if (l.Status != 0 || h.Status != 0) {
      state.SkipWithError("the load child failed");
      return;
    }
    load.Take(l);
    loadHeap.Take(h);
    const bench::TProcessCost c = bench::RunProcess(RANVEL_PROGRAM, {"/w", "/d", "rec.cfg"}, dir.c_str());
    // Its status holds the result's bits; a negative code (128 and above) is a failure.
    if (c.Status < 0 || c.Status >= 128) {
      state.SkipWithError("Ranvel failed");
      return;
    }
    run.Take(c);
    state.SetIterationTime(c.Wall);
  }
  if (load.Cost.Cpu > 0) state.counters["vs_load"] = run.Cost.Cpu / load.Cost.Cpu;
  if (loadHeap.Cost.Cpu > 0) state.counters["vs_load_same_heap"] = run.Cost.Cpu / loadHeap.Cost.Cpu;
  const double loadKb = PeakKbAdded([&] {
    TWorkRecording rec;
    TWorkComtrade file;
    file.Load(dir + "/rec.cfg", rec);
    benchmark::DoNotOptimize(rec);
  });
  const double runKb = PeakKbAdded([&] {
    std::filesystem::current_path(dir);
    // The console lines would drown the benchmark's table.
    const int saved = dup(STDOUT_FILENO), null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    LocatorMain({"Ranvel", "/w", "/d", "rec.cfg"});
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
  });
  if (loadKb > 0) state.counters["mem_vs_load"] = runKb / loadKb;
  state.counters["cpu_ms"] = run.Cost.Cpu * 1e3;
  state.counters["load_cpu_ms"] = load.Cost.Cpu * 1e3;
  state.counters["load_heap_cpu_ms"] = loadHeap.Cost.Cpu * 1e3;
  state.counters["faults"] = run.Cost.Faults;
  state.counters["load_faults"] = load.Cost.Faults;
  state.counters["peak_mb"] = runKb / 1024;
}
BENCHMARK(BM_WholeRun)->Arg(1)->Arg(10)->Arg(30)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A recording of that many seconds and its line file, for the measurements from
  // outside (scripts/measure-wait.sh): the folder's name is printed.
  if (argc == 3 && std::strcmp(argv[1], "--write-recording") == 0) {
    const int seconds = std::atoi(argv[2]);
    if (seconds < 1 || seconds > 600) return 2;
    InitVkBase();
    InitComtradeSubsystem();
    std::printf("%s\n", Folder(seconds).c_str());
    return 0;
  }
  const bool sameHeap = argc == 3 && std::strcmp(argv[1], "--load-child-same-heap") == 0;
  if (sameHeap || (argc == 3 && std::strcmp(argv[1], "--load-child") == 0)) {
    // Started as Ranvel starts, then the recording loaded as the locator loads it.
    if (sameHeap) {
      PrepareHeapForRecordings();
      TakeSamplesFromHeap();
    }
    InitVkBase();
    InitComtradeSubsystem();
    TWorkRecording rec;
    TWorkComtrade file;
    file.Load(argv[2], rec);
    benchmark::DoNotOptimize(rec);
    return 0;
  }
  // The recordings are written before any run. The runs in this process take their
  // arrays from the heap as Ranvel does, but one not prepared: its pages are 4 KiB, so
  // that the peaks count bytes rather than whole 2 MiB pages, which at 1 s would be
  // most of either figure.
  TakeSamplesFromHeap();
  InitVkBase();
  InitComtradeSubsystem();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
