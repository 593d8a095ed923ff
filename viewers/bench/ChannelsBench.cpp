// A COMTRADE set of many channels and few samples (three analog channels to each
// status channel, 200 samples, BINARY) opened in the viewer up to the chart's first
// complete paint, and loaded alone: "us_per_channel" is the fastest iteration's process
// CPU time over the channels. Opening is linear in the channels when the figure is the
// same at 5 000 and at 20 000. "held_per_channel" is the heap a loaded recording holds.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "BenchMeasure.h"
#include "BenchRecording.h"
#include "ComtradeEx.h"
#include "QvViewComtradeForm.h"
#include "VkChart.h"

namespace {

using namespace corvanta;

constexpr int32_t kFewSamples = 200;

// The set of Channels channels, written once per size into a folder removed at exit.
const std::string& ManyChannelSet(int Channels) {
  static std::map<int, std::string> files;
  static std::string dir;
  if (auto it = files.find(Channels); it != files.end()) return it->second;
  if (dir.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "channels_bench_XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    std::atexit([] { std::filesystem::remove_all(dir); });
  }
  TComtrade c;
  const int status = Channels / 4;
  benchdata::BuildRecording(c, Channels - status, status, kFewSamples, 1000);
  const std::string file = dir + "/ch" + std::to_string(Channels) + ".cfg";
  c.SaveToFile(file, false, fmBINARY, false, false);
  return files[Channels] = file;
}

void BM_LoadManyChannels(benchmark::State& State) {
  const int channels = int(State.range(0));
  const std::string& file = ManyChannelSet(channels);
  std::map<std::string, double> fastest;
  double peak = 0, held = 0;
  for (auto _ : State) {
    auto c = std::make_unique<TComtradeEx>();
    int format = -1;
    const double before = bench::HeapInUse();
    benchdata::TimeFastest(fastest, "Load", [&] {
      peak = std::max(peak, bench::PeakResidentAdded([&] { c->LoadFromFileAuto(file, format); }));
    });
    held = bench::HeapInUse() - before;
    benchmark::DoNotOptimize(c->AnList().Count());
  }
  State.counters["us_per_channel"] = fastest["Load"] * 1e6 / channels;
  State.counters["bytes_per_channel"] = peak / channels;
  // What the loaded recording holds, which a resident peak does not see where the heap
  // kept the memory of the set's making.
  State.counters["held_per_channel"] = held / channels;
}

void BM_ViewerOpenManyChannels(benchmark::State& State) {
  const int channels = int(State.range(0));
  const std::string& file = ManyChannelSet(channels);
  std::map<std::string, double> fastest;
  // Every channel weighed and shown: no question about a recording that shows none.
  SetQvViewerSettingsSource([] {
    TQvViewerSettings s;
    s.AnalogLevel = -1;
    return s;
  });
  TQvViewComtradeForm viewer;
  viewer.resize(1920, 1080);
  viewer.show();
  QApplication::processEvents();
  double peak = 0;
  for (auto _ : State) {
    benchdata::TimeFastest(fastest, "Open", [&] {
      peak = std::max(peak, bench::PeakResidentAdded([&] {
        if (!viewer.OpenFileAs(file, -1)) State.SkipWithError("the recording did not open");
        viewer.Chart().DoRedraw();
        QApplication::processEvents();
      }));
    });
    State.PauseTiming();
    viewer.Data().Clear();
    State.ResumeTiming();
  }
  SetQvViewerSettingsSource(nullptr);
  State.counters["us_per_channel"] = fastest["Open"] * 1e6 / channels;
  State.counters["bytes_per_channel"] = peak / channels;
}

BENCHMARK(BM_LoadManyChannels)->Arg(5000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ViewerOpenManyChannels)->Arg(5000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
