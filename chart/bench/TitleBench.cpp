// A chart title of 1 and of 5 MB (words of plain letters and Polish ones, as a user may
// paste a long text): the chart's view settings written and read back, the chart's
// configuration dialog opened and closed with OK (its fields filled from the chart and
// applied to it), and a full redraw with the title in its header. Each reports its
// fastest CPU seconds per MB of title ("s_per_mb"): the same at both sizes when the
// work is linear in the title.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <ctime>
#include <filesystem>
#include <string>

#include "BenchMeasure.h"
#include "ChartConfigDlg.h"
#include "VkChart.h"

namespace {

using namespace corvanta;

using bench::CpuSeconds;

std::string LongTitle(size_t Bytes) {
  static const char* const kWords[] = {"Zwarcie", "w", "linii", "Łódź", "–", "pole", "12", "zażółć", "gęślą", "jaźń"};
  std::string t;
  for (size_t i = 0; t.size() < Bytes; ++i) {
    if (!t.empty()) t += ' ';
    t += kWords[i % std::size(kWords)];
  }
  return t;
}

template <class Fn>
void TitleCase(benchmark::State& State, Fn Step) {
  const size_t bytes = size_t(State.range(0)) << 20;
  TVkChart chart;
  chart.resize(1200, 800);
  chart.show();
  QApplication::processEvents();
  chart.SetTitle(LongTitle(bytes));
  double fastest = 1e9;
  for (auto _ : State) {
    const double t0 = CpuSeconds();
    Step(chart);
    fastest = std::min(fastest, CpuSeconds() - t0);
  }
  State.counters["s_per_mb"] = fastest / double(State.range(0));
}

void BM_TitleSettingsFile(benchmark::State& State) {
  const std::string file = (std::filesystem::temp_directory_path() / "title_bench_settings.xml").string();
  TitleCase(State, [&](TVkChart& c) {
    c.SaveSettingsFile(file, true);
    c.LoadSettingsFile(file, true);
  });
  std::filesystem::remove(file);
}

void BM_TitleConfigDialog(benchmark::State& State) {
  TitleCase(State, [](TVkChart& c) {
    TfrmChartConfig dialog(c);
    dialog.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(dialog.grab());  // every field drawn
    dialog.btnOK->click();
  });
}

void BM_TitleRedraw(benchmark::State& State) {
  TitleCase(State, [](TVkChart& c) {
    c.DoRedraw();
    QApplication::processEvents();
  });
}

BENCHMARK(BM_TitleSettingsFile)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TitleConfigDialog)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TitleRedraw)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
