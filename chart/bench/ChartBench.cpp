// A zoom or scroll step of a large recording as the user waits for it (64 analog and
// 32 binary channels of 600 000 samples, every channel in view in a 1600 x 1000 chart at
// 96 dpi), from the key to the painted picture (wall time; "cpu_ms": CPU of all
// threads): to the whole recording, each of ten zoom-in steps about the middle, scroll
// steps, and a step where fewer samples than pixel columns are visible. Each case reports
// its ratio to the exact walk over every sample of the window ("vs_direct"); the
// first pass after a new binding (which folds the envelopes while it binds) and the
// envelope memory are reported too, and 8 channels of 6 000 000 samples against 8 of
// 600 000, and the recording whose BINARY file takes 2 GB (BM_Redraw2GB, with its memory).
// Bounds: every step under 16 ms (60 frames a second), the 2 GB recording's too, and
// "vs_direct" at least 100 for the whole recording (case 0); the exact walk
// takes seconds, so it is timed once per case. How it scales: a redraw from the
// envelopes reads, per pixel column and channel, the extremes of the one to four blocks
// of the level whose blocks are at most a column wide, and, for the join to the next
// column, the two samples at the boundary between them, unless both columns' strokes
// already cover every row a join could take; at a boundary of blocks of 64 samples or
// more the envelope keeps those two values, grouped by level so that a redraw reads them
// forward, else they are read from the channel's buffer. The pixel columns' first samples
// and their blocks of the level read are found once per recording and render, from its
// sample times. So a redraw
// grows with the chart's width and its channels, not with the recording's length (the
// two BM_EightChannels cases cost about the same). The envelopes are built in one linear
// pass over each channel's buffer while it is bound and grow linearly with it: about
// 0.92 bytes per analog sample (extremes as floats at every level, 0.67, and the end
// values at the boundaries of blocks of 64 samples and more, 0.25) against the 4 the
// sample takes, and 0.17 bytes per binary sample against its 1
// ("envelope_bytes_per_sample" over all channels: 0.67).
// BM_StepAsWaited times the same steps with the redraw thread's wait, as the user meets
// them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <ctime>
#include <map>
#include <memory>

#include "BenchMeasure.h"
#include "ChartCore.h"
#include "ChartTexts.h"
#include "Comtrade.h"
#include "ComtradeChart.h"
#include "LargeBlocks.h"
#include "ComtradeFiles.h"
#include "Envelope.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "VkBase.h"
#include "VkChart.h"
#include "XObject.h"

namespace {

using namespace corvanta;

constexpr int kRate = 10000;

using bench::CpuSeconds;

void FillRecording(TComtrade& c, int analog, int binary, int32_t samples) {
  c.FileParam.Station_Name = "Bench";
  c.FileParam.TimeMultiplier = 1;
  c.FileParam.UsStartPomTime.FromMicroseconds(int64_t(45000) * 86400 * 1000000);
  c.FileParam.UsWzwTime = c.FileParam.UsStartPomTime;
  c.RateList().AddRate()->Freq = kRate;
  c.RateList().SetSegmentEnd(0, samples);
  for (int ch = 0; ch < analog; ++ch) {
    TAnalogDescr* a = c.AnList().AddSyg(mmINT16);
    a->SetName("U" + std::to_string(ch + 1));
    a->SetUnits("kV");
    a->Multipl = 0.01;
    a->RangMin = -32767;
    a->RangMax = 32767;
  }
  for (int ch = 0; ch < binary; ++ch) c.CyfList().AddSyg()->SetName("K" + std::to_string(ch + 1));
  c.PrepareBuffers(samples);
  c.RateList().FillSampNumArray();
  constexpr int kPeriod = kRate / 50;  // samples of one 50 Hz period
  for (int ch = 0; ch < analog; ++ch) {
    int32_t* p = c.AnList().GetItem(ch)->SDATA.data();
    int32_t wave[kPeriod];
    for (int i = 0; i < kPeriod; ++i) wave[i] = static_cast<int32_t>(25000 * std::sin(2 * M_PI * i / kPeriod + ch));
    for (int32_t i = 0; i < samples; ++i) p[i] = wave[i % kPeriod] + (i * 7 + ch) % 2000 - 1000;
  }
  for (int ch = 0; ch < binary; ++ch) {
    uint8_t* p = c.CyfList().GetItem(ch)->BData.data();
    for (int32_t i = 0; i < samples; ++i) p[i] = (i / (700 + 37 * ch)) & 1;
  }
  c.ValidateData();
}

// A recording shown in one chart, every channel in view.
struct TScene {
  TComtrade Rec;
  std::unique_ptr<TVkChart> Chart;
  std::unique_ptr<TComtradeChartBinding> Binding;

  TScene(int analog, int binary, int32_t samples) {
    FillRecording(Rec, analog, binary, samples);
    Chart = std::make_unique<TVkChart>();
    Chart->resize(1600, 1000);
    Chart->SetTextBoxVisible(false);
    Chart->SetAnalogBoxPercentSize(binary > 0 ? 68 : 99);
    Bind();
    Chart->show();
    QApplication::processEvents();
  }
  void Bind() {
    // Hidden, the chart draws nothing until its next cycle: that is the first pass.
    Chart->hide();
    Binding.reset();
    Chart->Clear();
    Binding = std::make_unique<TComtradeChartBinding>(*Chart);
    Binding->Fill(Rec);
    // Plot heights so that all channels fit their areas.
    const int analog = static_cast<int>(Chart->AnalogPlots().size());
    const int binary = static_cast<int>(Chart->BinaryPlots().size());
    Chart->DefAnalogPlotHeight = analog ? 150.0 * Chart->AnalogBoxPercentSize() / 100 / analog : 30;
    Chart->DefDigitalPlotHeight = binary ? 70.0 / binary : 3;
    Chart->RebuildPlotLists();
    Chart->show();
  }
  // One full cycle: rebuild, every plot image invalid, render and paint.
  void Cycle(bool envelopes) {
    Chart->UseEnvelopes = envelopes;
    Chart->RequestRebuild();
    Chart->DoRedraw();
    Chart->repaint();
  }
  size_t EnvelopeBytes() {
    size_t n = 0;
    for (int i = 0; i < Chart->Plots().Count(); ++i) {
      TPlot* p = Chart->Plots().GetPlot(i);
      for (int s = 0; s < p->SignalCount(); ++s)
        for (int k = 0; k < p->GetSignal(s)->PointSetCount(); ++k)
          if (const TSampleEnvelope* e = p->GetSignal(s)->GetPointSet(k)->GetEnvelope()) n += e->Bytes();
    }
    return n;
  }
};

// Made on first use and freed before the application object goes.
std::unique_ptr<TScene> gBig;
TScene& Big() {
  if (!gBig) gBig = std::make_unique<TScene>(64, 32, 600000);
  return *gBig;
}

// Sets the window of a case: 0 whole, 1..10 zoom steps, 11/12 scroll left/right after
// five zooms, 13 a window of fewer samples than pixel columns.
void SetCase(TVkChart& c, int k) {
  c.ShowWholeRecording();
  if (k >= 1 && k <= 10)
    for (int i = 0; i < k; ++i) c.ZoomInMiddle();
  if (k == 11 || k == 12) {
    for (int i = 0; i < 5; ++i) c.ZoomInMiddle();
    for (int i = 0; i < 10; ++i) k == 11 ? c.StepLeft() : c.StepRight();
  }
  if (k == 13) {
    const TChartTime s = c.GetStartDateTime();
    c.ZoomToTimes(false, s + 30.1 / 86400, s + 30.0 / 86400);  // 1000 samples
  }
}

// The window a case's step starts from, and the key whose step reaches the case: the
// whole recording zoomed out to from the first zoom step, each zoom step from the one
// before, each scroll step from the scroll position before it, and the window of few
// samples scrolled right.
struct TStep {
  int Key = 0;
  Qt::KeyboardModifiers Modifiers;
};
TStep SetBeforeCase(TVkChart& c, int k) {
  if (k == 0) {
    SetCase(c, 1);
    return {Qt::Key_Left, Qt::ShiftModifier};
  }
  if (k <= 10) {
    SetCase(c, k - 1);
    return {Qt::Key_Right, Qt::ShiftModifier};
  }
  if (k == 11 || k == 12) {
    c.ShowWholeRecording();
    for (int i = 0; i < 5; ++i) c.ZoomInMiddle();
    for (int i = 0; i < 9; ++i) k == 11 ? c.StepLeft() : c.StepRight();
    return {k == 11 ? Qt::Key_Left : Qt::Key_Right, Qt::NoModifier};
  }
  SetCase(c, 13);
  return {Qt::Key_Right, Qt::NoModifier};
}

void BM_FirstPass(benchmark::State& state) {
  TScene& s = Big();
  for (auto _ : state) {
    state.PauseTiming();
    s.Bind();  // new point sets: the envelopes are built again
    state.ResumeTiming();
    s.Cycle(true);
  }
  const double samples = 96.0 * 600000;
  state.counters["envelope_bytes_per_sample"] = s.EnvelopeBytes() / samples;
}
BENCHMARK(BM_FirstPass)->Unit(benchmark::kMillisecond)->Iterations(2);

// The step the user waits for, from the key to the finished picture on the screen: the
// key reaches the chart, which moves its window and asks for a redraw; the cycle that the
// redraw thread asks for rebuilds the plot lists, renders the back bitmap and paints the
// widget. The window the step starts from is set untimed. The thread's wait for a burst
// of requests to settle is its design, not work, and is not counted.
struct TStepCost {
  double Wall = 0, Cpu = 0;  // seconds; CPU of every thread of the process
};
TStepCost TimedStep(TScene& s, int k) {
  const TStep step = SetBeforeCase(*s.Chart, k);
  QKeyEvent key(QEvent::KeyPress, step.Key, step.Modifiers);
  const double w0 = bench::Seconds(CLOCK_MONOTONIC), c0 = CpuSeconds();
  QApplication::sendEvent(s.Chart.get(), &key);
  s.Chart->DoRedraw();
  s.Chart->repaint();
  return {bench::Seconds(CLOCK_MONOTONIC) - w0, CpuSeconds() - c0};
}

// Times the steps of case K: wall time as the iteration time, CPU as "cpu_ms".
void RunSteps(benchmark::State& state, TScene& s, int k) {
  s.Chart->UseEnvelopes = true;
  TimedStep(s, k);  // envelopes and caches ready
  double cpu = 0;
  for (auto _ : state) {
    const TStepCost c = TimedStep(s, k);
    state.SetIterationTime(c.Wall);
    cpu += c.Cpu;
  }
  state.counters["cpu_ms"] = state.iterations() ? cpu / double(state.iterations()) * 1000 : 0;
}

void BM_Redraw(benchmark::State& state) {
  TScene& s = Big();
  const int k = static_cast<int>(state.range(0));
  // The exact walk over every sample takes seconds: timed once per case, not on every
  // call of the runner, against the CPU of a step.
  static std::map<int64_t, double> directOf;
  if (!directOf.count(k)) {
    SetCase(*s.Chart, k);
    s.Cycle(true);
    const double t0 = CpuSeconds();
    s.Cycle(false);
    directOf[k] = CpuSeconds() - t0;
  }
  RunSteps(state, s, k);
  const double direct = directOf[k];
  state.counters["direct_ms"] = direct * 1000;
  state.counters["vs_direct"] = state.counters["cpu_ms"] > 0 ? direct * 1000 / state.counters["cpu_ms"] : 0;
}
BENCHMARK(BM_Redraw)->DenseRange(0, 13)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same steps as the user waits for them, the redraw thread's wait included: the key
// reaches the chart, and the chart's events run until the cycle that the redraw thread
// asks for has served every request (its poll of 20 ms, then 10 ms reads until the
// requests settle, then the cycle on the GUI thread). "vs_step": against BM_Redraw's
// step of the same case (the cycle alone, asked for at once); the difference is the
// thread's wait, which lets a burst of keys be drawn once.
TStepCost WaitedStep(TScene& s, int k) {
  const TStep step = SetBeforeCase(*s.Chart, k);
  s.Chart->DoRedraw();  // the window the step starts from, drawn
  QKeyEvent key(QEvent::KeyPress, step.Key, step.Modifiers);
  QTimer wake;  // the loop looks at the requests at least this often
  wake.start(5);
  const double w0 = bench::Seconds(CLOCK_MONOTONIC), c0 = CpuSeconds();
  QApplication::sendEvent(s.Chart.get(), &key);
  while ((s.Chart->RebuildCount() || s.Chart->RepaintCount()) && bench::Seconds(CLOCK_MONOTONIC) - w0 < 5)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return {bench::Seconds(CLOCK_MONOTONIC) - w0, CpuSeconds() - c0};
}

void BM_StepAsWaited(benchmark::State& state) {
  TScene& s = Big();
  const int k = static_cast<int>(state.range(0));
  s.Chart->UseEnvelopes = true;
  WaitedStep(s, k);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const TStepCost c = WaitedStep(s, k);
    state.SetIterationTime(c.Wall);
    cpu += c.Cpu;
    wall += c.Wall;
  }
  const double n = state.iterations() ? double(state.iterations()) : 1;
  state.counters["cpu_ms"] = cpu / n * 1000;
  // The cycle alone, as BM_Redraw times it, in the same run.
  double alone = 0;
  for (int i = 0; i < 5; ++i) alone += TimedStep(s, k).Wall;
  state.counters["step_ms"] = alone / 5 * 1000;
  state.counters["vs_step"] = alone > 0 ? wall / n / (alone / 5) : 0;
}
BENCHMARK(BM_StepAsWaited)->Arg(0)->Arg(1)->Arg(5)->Arg(10)->Arg(11)->Arg(13)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// The recording whose BINARY file takes 2 GB: the same 96 channels, 15 339 168 samples
// (140 bytes a sample in the file). Made in memory, never stored; skipped when the
// machine has too little memory free for it.
constexpr int32_t k2GBSamples = int32_t((int64_t(2) << 30) / 140);
std::unique_ptr<TScene> gHuge;
double gHugeHeap = 0, gHugeFirstPass = 0, gHugeSampleBytes = 0;

double AvailableBytes() {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "MemAvailable: %lf kB", &kb) == 1) break;
  std::fclose(f);
  return kb * 1024;
}

TScene* Huge(benchmark::State& state) {
  if (gHuge) return gHuge.get();
  gHugeSampleBytes = double(k2GBSamples) * (64 * sizeof(int32_t) + 32 * sizeof(uint8_t));
  if (AvailableBytes() < 1.6 * gHugeSampleBytes) {
    state.SkipWithError("too little memory free for the 2 GB recording");
    return nullptr;
  }
  gBig.reset();  // its memory is not counted here
  const double resident0 = double(ResidentBytes());
  gHuge = std::make_unique<TScene>(64, 32, k2GBSamples);  // binds, shows and folds
  const double t0 = CpuSeconds();
  gHuge->Cycle(true);
  gHugeFirstPass = CpuSeconds() - t0;
  gHugeHeap = double(ResidentBytes()) - resident0;
  return gHuge.get();
}

// The 2 GB recording at the cases of BM_Redraw (0 whole, 1..10 zoom steps, 11/12
// scroll): each step under 16 ms. "memory_vs_samples": the resident memory that the
// recording, its chart and envelopes add to the process, against its samples as the model holds them (4 bytes an
// analog sample, 1 a status one); at most 1.3.
void BM_Redraw2GB(benchmark::State& state) {
  TScene* s = Huge(state);
  if (!s) {
    for (auto _ : state) {
    }
    return;
  }
  RunSteps(state, *s, static_cast<int>(state.range(0)));
  state.counters["memory_vs_samples"] = gHugeHeap / gHugeSampleBytes;
  state.counters["envelope_bytes_per_sample"] = s->EnvelopeBytes() / (96.0 * k2GBSamples);
  state.counters["first_pass_s"] = gHugeFirstPass;
}

void BM_EightChannels(benchmark::State& state) {
  TScene s(8, 0, static_cast<int32_t>(state.range(0)));
  s.Cycle(true);
  for (auto _ : state) s.Cycle(true);
}
BENCHMARK(BM_EightChannels)->Arg(600000)->Arg(6000000)->Unit(benchmark::kMillisecond);

// Plots deleted one by one, one signal each, as a viewer drops the channels of the
// recordings it no longer shows: a deletion looks for the signals that came from the
// plot only when some did, so each costs the same whatever the count ("us_per_plot" at
// 5 000 and at 20 000 plots; it grew with the count of signals before).
void BM_DeletePlots(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double spent = 0;
  for (auto _ : state) {
    TChartCore chart;
    for (int i = 0; i < n; ++i) chart.Plots().AddPlot()->AddSignal();
    const double t0 = CpuSeconds();
    for (int i = n - 1; i >= 0; --i) chart.Plots().Delete(i);
    spent += CpuSeconds() - t0;
  }
  state.counters["us_per_plot"] = spent / static_cast<double>(state.iterations()) / n * 1e6;
}
BENCHMARK(BM_DeletePlots)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Last: it frees the other recording and holds its own to the end.
BENCHMARK(BM_Redraw2GB)->Arg(0)->Arg(1)->Arg(5)->Arg(10)->Arg(11)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  InitXObject();
  InitLanguage();
  InitModuleVersions();
  InitVkBase();
  InitComtradeSubsystem();
  InitChart();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gBig.reset();
  gHuge.reset();
  return 0;
}
