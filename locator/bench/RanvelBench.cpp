// The locator's whole run on a 10 s recording at 10 kHz (six channels), against
// loading the same recording alone: what the user waits for beyond reading the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Comtrade.h"
#include "LocatorRun.h"
#include "LocatorTesting.h"
#include "VkBase.h"
#include "WorkComtrade.h"

namespace {

using namespace corvanta;

// A folder with rec.cfg/.dat and its line file rec.hdr, written once.
const std::string& Folder() {
  static const std::string dir = [] {
    InitVkBase();
    InitComtradeSubsystem();
    std::string d = (std::filesystem::temp_directory_path() / "ranvel-bench").string();  // kept for a look at the files
    std::filesystem::create_directories(d);
    test::TRecordingSetup setup;
    setup.Case.Fs = 10000;
    setup.Case.Count = 100000;
    setup.Case.FaultSample = 50000;
    test::WriteRecording(d + "/rec.cfg", setup);
    test::WriteLine(d + "/rec.hdr", 100, setup.Case);
    return d;
  }();
  return dir;
}

void BM_LoadRecordingAlone(benchmark::State& state) {
  const std::string cfg = Folder() + "/rec.cfg";
  for (auto _ : state) {
    TWorkRecording rec;
    TWorkComtrade file;
    file.Load(cfg, rec);
    benchmark::DoNotOptimize(rec);
  }
}
BENCHMARK(BM_LoadRecordingAlone)->Unit(benchmark::kMillisecond);

void BM_WholeRun(benchmark::State& state) {
  const std::string dir = Folder();
  std::filesystem::current_path(dir);
  // The console lines would drown the benchmark's table.
  int saved = dup(STDOUT_FILENO);
  int null = open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    dup2(null, STDOUT_FILENO);
    int code = LocatorMain({"Ranvel", "/w", "/d", "rec.cfg"});
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    if (code < 0) state.SkipWithError("the locator failed");
  }
  close(null);
  close(saved);
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
