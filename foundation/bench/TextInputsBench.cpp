// Two texts a user hands the program, each at three sizes: an expression of many terms
// for the evaluator, and name=value lines applied onto a settings tree (the configuration
// editor's "load from text"). Both grow linearly in the work done (the instructions a
// line costs are the same at every size, as callgrind counts them); "us_per_term" and
// "us_per_line" rise somewhat at the largest size only as the tree and its name index
// outgrow the processor's caches, where a cost of the square of the length would
// multiply them by sixteen.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "BenchMeasure.h"
#include "Equations.h"
#include "SettingsTools.h"

using namespace corvanta;

namespace {

void BM_EvaluateLongSum(benchmark::State& state) {
  const int terms = static_cast<int>(state.range(0));
  std::string expr = "1";
  for (int i = 1; i < terms; ++i) expr += i % 3 ? "+1" : "+(1*1)";
  TEquations eq;
  eq.SetOperators("*+");
  double fastest = 1e9;
  for (auto _ : state) {
    const double start = bench::ThreadCpuSeconds();
    TValue r;
    eq.Evaluate(expr, r);
    fastest = std::min(fastest, bench::ThreadCpuSeconds() - start);
    if (r.ToDouble() != terms) state.SkipWithError("wrong sum");
  }
  state.counters["us_per_term"] = fastest * 1e6 / terms;
}

void BM_SettingsTextLines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  TStringList list;
  for (int i = 0; i < lines; ++i) list.push_back("DEVICE\\P" + std::to_string(i) + "=" + std::to_string(i % 100));
  double fastest = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    auto root = NewNode<TSettGroup>(nullptr, "GROUP", [](const std::string&) {});
    root->FSetXName("Device");
    for (int i = 0; i < lines; ++i) root->AddIntSetting("P" + std::to_string(i), "", 0, 0);
    state.ResumeTiming();
    const double start = bench::ThreadCpuSeconds();
    if (!root->UpDateFromTxtList(list)) state.SkipWithError("a line was refused");
    fastest = std::min(fastest, bench::ThreadCpuSeconds() - start);
  }
  state.counters["us_per_line"] = fastest * 1e6 / lines;
}

}  // namespace

BENCHMARK(BM_EvaluateLongSum)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsTextLines)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);
