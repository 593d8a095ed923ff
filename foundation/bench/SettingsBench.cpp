// Settings trees of one group with many items: built item by item through the
// builders (as drivers and service definitions build them) and loaded from a ".set"
// file. Both must grow linearly with the items: "us_per_item" stays the same from
// 25,000 to 50,000 items.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>

#include "BenchMeasure.h"
#include "SettingsTools.h"

using namespace corvanta;

namespace {

std::unique_ptr<TSettGroup> BuildGroup(int items) {
  auto root = NewNode<TSettGroup>();
  root->FSetXName("Device");
  for (int i = 0; i < items; ++i) root->AddIntSetting("Param" + std::to_string(i), "Parameter", i, 0);
  return root;
}

// Microseconds of CPU a item, over the fastest iteration.
void SetPerItem(benchmark::State& state, double fastest) {
  state.counters["us_per_item"] = fastest * 1e6 / static_cast<double>(state.range(0));
}

void BM_SettingsBuild(benchmark::State& state) {
  double fastest = 1e9;
  for (auto _ : state) {
    const double start = bench::ThreadCpuSeconds();
    auto root = BuildGroup(static_cast<int>(state.range(0)));
    fastest = std::min(fastest, bench::ThreadCpuSeconds() - start);
    benchmark::DoNotOptimize(root.get());
  }
  SetPerItem(state, fastest);
}

void BM_SettingsLoadSetFile(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("settbench-" + std::to_string(getpid()) + ".set")).string();
  BuildGroup(static_cast<int>(state.range(0)))->SaveToFile(path);
  double fastest = 1e9;
  for (auto _ : state) {
    const double start = bench::ThreadCpuSeconds();
    auto root = NewNode<TSettGroup>();
    if (!root->LoadFromFile(path) || root->ChildCount() != static_cast<size_t>(state.range(0)))
      state.SkipWithError("the .set file did not load");
    fastest = std::min(fastest, bench::ThreadCpuSeconds() - start);
    benchmark::DoNotOptimize(root.get());
  }
  std::filesystem::remove(path);
  SetPerItem(state, fastest);
}

}  // namespace

BENCHMARK(BM_SettingsBuild)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsLoadSetFile)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);
