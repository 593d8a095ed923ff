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
// flushed to disk. At 1 s the files' fixed cost (creating, writing and renaming seven
// files) and the copy's twenty channels weigh against a load that reuses memory the
// process already holds, so vs_load there is higher and says nothing about growth.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Comtrade.h"
#include "LocatorRun.h"
#include "LocatorTesting.h"
#include "VkBase.h"
#include "WorkComtrade.h"

namespace {

using namespace corvanta;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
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

void ResetPeak() {
  int fd = open("/proc/self/clear_refs", O_WRONLY);
  if (fd < 0) return;
  (void)!write(fd, "5", 1);
  close(fd);
}

// CPU seconds and peak memory above the start (kB) of one call of Body.
template <class Fn>
std::pair<double, double> Measure(Fn Body) {
  ResetPeak();
  const double rss = StatusKb("VmRSS");
  const double start = CpuSeconds();
  Body();
  const double spent = CpuSeconds() - start;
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
std::map<int, TBest> gLoad, gRun;

void BM_LoadRecordingAlone(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const std::string cfg = Folder(seconds) + "/rec.cfg";
  for (auto _ : state) {
    gLoad[seconds].Take(Measure([&] {
      TWorkRecording rec;
      TWorkComtrade file;
      file.Load(cfg, rec);
      benchmark::DoNotOptimize(rec);
    }));
  }
}
BENCHMARK(BM_LoadRecordingAlone)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_WholeRun(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const std::string dir = Folder(seconds);
  std::filesystem::current_path(dir);
  // The console lines would drown the benchmark's table.
  int saved = dup(STDOUT_FILENO);
  int null = open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    int code = 0;
    gRun[seconds].Take(Measure([&] {
      dup2(null, STDOUT_FILENO);
      code = LocatorMain({"Ranvel", "/w", "/d", "rec.cfg"});
      fflush(stdout);
      dup2(saved, STDOUT_FILENO);
    }));
    if (code < 0) state.SkipWithError("the locator failed");
  }
  close(null);
  close(saved);
  const TBest& load = gLoad[seconds];
  const TBest& run = gRun[seconds];
  if (load.Cpu > 0) state.counters["vs_load"] = run.Cpu / load.Cpu;
  if (load.Kb > 0) state.counters["mem_vs_load"] = run.Kb / load.Kb;
  state.counters["peak_mb"] = run.Kb / 1024;
}
// The loads run first: each run reports against the load of its own length.
BENCHMARK(BM_WholeRun)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
