// Opening the large BINARY recording (600 000 samples, 64 analog and 32 status
// channels, the set the COMTRADE benchmark writes) in a recording viewer of 1920 x 1080
// until the chart's first complete paint, against loading the same file alone. The
// fastest iteration of each is taken in process CPU time; "vs_load" is the viewer's
// against the load's (binding, automatic visibility, ranges, the envelopes and the
// paint on top of the load); at most 1.5. Both grow linearly with samples x channels:
// the binding reads each analog channel's raw samples once for its data range, the
// chart draws once (at the end of the load's update; the first cycle repaints from
// those pictures), and the envelopes are folded, each channel's buffer once, when a
// plot is first drawn, so the first paint folds the channels the window shows. The allocator keeps freed memory for reuse in this
// program (mallopt below), so neither side pays for the kernel mapping fresh pages
// where the other reuses them: the figures compare the work alone.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "BenchRecording.h"
#include "ChartTexts.h"
#include "ComtradeEx.h"
#include "FileFormats.h"
#include "QvViewComtradeForm.h"
#include "VkChart.h"

namespace {

using namespace corvanta;

std::string gFile;
std::map<std::string, double> gFastest;

template <class Fn>
void TimeIteration(const std::string& Name, Fn Body) {
  benchdata::TimeFastest(gFastest, Name, Body);
}

void BM_LoadFromFileAuto(benchmark::State& State) {
  for (auto _ : State) {
    auto c = std::make_unique<TComtradeEx>();
    int format = -1;
    TimeIteration("Load", [&] { c->LoadFromFileAuto(gFile, format); });
    benchmark::DoNotOptimize(c->AnList().GetItem(0)->SDATA.data());
  }
}

void BM_ViewerOpenFileAs(benchmark::State& State) {
  // Every analog channel shown (the sines keep one amplitude, which automatic
  // visibility would hide), the status channels by their activity.
  SetQvViewerSettingsSource([] {
    TQvViewerSettings s;
    s.ShowAnalog = false;
    return s;
  });
  TQvViewComtradeForm viewer;
  viewer.resize(1920, 1080);
  viewer.show();
  QApplication::processEvents();
  TVkChart& chart = viewer.Chart();
  uint64_t cycles = 0;
  int plots = 0;
  for (auto _ : State) {
    TimeIteration("Viewer", [&] {
      if (!viewer.OpenFileAs(gFile, -1)) State.SkipWithError("the recording did not open");
      // The first complete paint: one redraw cycle that rebuilds, renders and paints.
      chart.DoRedraw();
      QApplication::processEvents();
    });
    cycles = chart.CyclesRun();
    plots = chart.Plots().Count();
    State.PauseTiming();
    viewer.Data().Clear();
    State.ResumeTiming();
  }
  State.counters["plots"] = plots;
  State.counters["cycles"] = static_cast<double>(cycles);
  if (gFastest.count("Load") && gFastest["Load"] > 0) State.counters["vs_load"] = gFastest["Viewer"] / gFastest["Load"];
  SetQvViewerSettingsSource(nullptr);
}

// The load runs first: the viewer reports against it.
BENCHMARK(BM_LoadFromFileAuto)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ViewerOpenFileAs)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

void RemoveExportBenchFiles();

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the allocator takes
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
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
