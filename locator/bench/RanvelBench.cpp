// The locator's whole run (/W /D: the recomputed copy and the detailed log written) on
// a recording of a fault at 10 kHz with six channels, against loading the same
// recording alone: what the user waits for beyond reading the file. The argument is
// the recording's length in seconds (1, 10, 30).
//
// Each case reports, measured in this process: "vs_load", the run's CPU time over the
// load's (fastest iteration of each), and "mem_vs_load", the run's peak resident
// memory above what the process held before it over the same figure of the load alone
// (the kernel's high-water mark, reset before each).
//
// Both sides are measured cold: before each, the heap gives back the memory it keeps
// free (malloc_trim), so the load and the run touch their memory for the first time,
// as the program does in its one run per process. Measured warm, the load took the
// pages the iteration before had left in the heap while the run's long arrays, which
// come from fresh mappings, paid their first touch every time: on this machine a first
// touch costs about 11 us a page and a cold load of 1 s about three times a warm one,
// so that figure set a first touch against none; how much of the load's memory the
// heap still held also swung with what the process had freed before (at 10 s between
// 3 and 1,338 page faults), and the warm load's peak with it. "vs_warm_load" is that figure (both warm, but
// the run's arrays still first touched), "faults" and "warm_faults" the page faults of
// the last measurement of each, "cpu_ms" and "warm_cpu_ms" the fastest CPU times.
//
// How it scales: the run makes a fixed number of passes over the samples (the phasors
// slide by one sample, whatever the window; the loops' voltages and currents are read
// from their channels as the phasors slide) and holds at most fifteen sample arrays
// (the file's six channels as doubles, U0 and I0, the fundamental of I0, the loop's
// four phasor parts, its impedance and stability), so time and memory grow linearly
// with the recording: the instructions per sample are the same at every length. The
// copy makes the signals the run does not keep one at a time and puts them, and those
// nothing is made from, in the file's form (4 bytes a sample) before the next, so it
// never holds more than the search did. Arrays come from mappings backed by 2 MB
// pages (one page fault per 2 MB) and a long array freed early gives its pages back.
// The report, the result file and the copy are derived files, replaced whole but not
// flushed to disk. The copy's data file goes out through a 64 kB buffer. At 1 s the
// files' fixed cost (creating seven files and renaming each over the last run's, which
// makes the file system start writing the old data out and free the replaced inodes)
// weighs most; the repeated runs of a benchmark also make each new inode's search skip
// the many just deleted, a cost a single run does not have.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "BenchMeasure.h"
#include "Comtrade.h"
#include "LocatorRun.h"
#include "LocatorTesting.h"
#include "VkBase.h"
#include "WorkComtrade.h"

namespace {

using namespace corvanta;

using bench::CpuSeconds;

// A value of /proc/self/status in kB.
double StatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(f, line))
    if (line.compare(0, k.size(), k) == 0) return std::stod(line.substr(k.size()));
  return 0;
}

void ResetPeak() {
  int fd = open("/proc/self/clear_refs", O_WRONLY);
  if (fd < 0) return;
  (void)!write(fd, "5", 1);
  close(fd);
}

// Page faults of the last Measure.
double gFaults = 0;

// CPU seconds and peak memory above the start (kB) of one call of Body. Cold: the
// heap first gives back the memory it keeps free (malloc_trim), so that Body touches
// its memory for the first time, as the program does in its one run per process.
template <class Fn>
std::pair<double, double> Measure(Fn Body, bool cold) {
  if (cold) malloc_trim(0);
  ResetPeak();
  const double rss = StatusKb("VmRSS");
  const double start = CpuSeconds();
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  Body();
  getrusage(RUSAGE_SELF, &after);
  const double spent = CpuSeconds() - start;
  gFaults = static_cast<double>(after.ru_minflt - before.ru_minflt);
  return {spent, StatusKb("VmHWM") - rss};
}

// A folder per length with rec.cfg/.dat and its line file rec.hdr, written once.
std::string Folder(int seconds) {
  static std::map<int, std::string> made;
  auto it = made.find(seconds);
  if (it != made.end()) return it->second;
  InitVkBase();
  InitComtradeSubsystem();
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

struct TBest {
  double Cpu = 0, Kb = 0;
  void Take(std::pair<double, double> m) {
    Cpu = Cpu > 0 ? std::min(Cpu, m.first) : m.first;
    Kb = Kb > 0 ? std::min(Kb, m.second) : m.second;
  }
};
// Each case measured cold and warm (the heap's free memory taken again: pages already
// touched by the iteration before).
std::map<int, TBest> gLoad, gRun, gLoadWarm, gRunWarm;

void BM_LoadRecordingAlone(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const std::string cfg = Folder(seconds) + "/rec.cfg";
  auto load = [&] {
    TWorkRecording rec;
    TWorkComtrade file;
    file.Load(cfg, rec);
    benchmark::DoNotOptimize(rec);
  };
  for (auto _ : state) {
    gLoad[seconds].Take(Measure(load, true));
    state.counters["faults"] = gFaults;
    gLoadWarm[seconds].Take(Measure(load, false));
    state.counters["warm_faults"] = gFaults;
  }
  state.counters["cpu_ms"] = gLoad[seconds].Cpu * 1e3;
  state.counters["warm_cpu_ms"] = gLoadWarm[seconds].Cpu * 1e3;
}
BENCHMARK(BM_LoadRecordingAlone)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_WholeRun(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const std::string dir = Folder(seconds);
  std::filesystem::current_path(dir);
  // The console lines would drown the benchmark's table.
  int saved = dup(STDOUT_FILENO);
  int null = open("/dev/null", O_WRONLY);
  int code = 0;
  auto run = [&] {
    dup2(null, STDOUT_FILENO);
    code = LocatorMain({"Ranvel", "/w", "/d", "rec.cfg"});
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
  };
  for (auto _ : state) {
    gRun[seconds].Take(Measure(run, true));
    state.counters["faults"] = gFaults;
    if (code < 0) state.SkipWithError("the locator failed");
    gRunWarm[seconds].Take(Measure(run, false));
    state.counters["warm_faults"] = gFaults;
  }
  close(null);
  close(saved);
  const TBest& load = gLoad[seconds];
  const TBest& best = gRun[seconds];
  if (load.Cpu > 0) state.counters["vs_load"] = best.Cpu / load.Cpu;
  if (gLoadWarm[seconds].Cpu > 0) state.counters["vs_warm_load"] = gRunWarm[seconds].Cpu / gLoadWarm[seconds].Cpu;
  state.counters["cpu_ms"] = best.Cpu * 1e3;
  if (load.Kb > 0) state.counters["mem_vs_load"] = best.Kb / load.Kb;
  state.counters["peak_mb"] = best.Kb / 1024;
}
// The loads run first: each run reports against the load of its own length.
BENCHMARK(BM_WholeRun)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
