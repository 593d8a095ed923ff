// The events window's merge: AddEventList of a portion of 500 new events into a list of
// 100 000 (the check for listed numbers and the sort included) against sorting the
// 100 000-event list alone, in the same run. "ratio" is the first over the second; a set
// of the listed numbers keeps it at 2 or below, where a search of the list per event
// would make it hundreds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "BenchMeasure.h"
#include "EventsFormList.h"
#include "XObject.h"
#include "XmlTools.h"

using namespace corvanta;

namespace {

constexpr int kListed = 100000;
constexpr int kPortion = 500;

std::unique_ptr<TXEventList> Portion(int First, int Count) {
  auto list = NewNode<TXEventList>();
  for (int id = First; id < First + Count; ++id) {
    TXEvent* e = list->AddItem();
    e->FSetID(id);
    e->Code = id % 97;
    e->Time = 46000 + id / 86400.0;
  }
  return list;
}

const TEventList& Listed() {
  static const TEventList list = [] {
    TEventList l;
    l.AddEventList(false, *Portion(0, kListed), nullptr);
    return l;
  }();
  return list;
}

using bench::Seconds;

void BM_AddEventListAgainstSortAlone(benchmark::State& State) {
  const auto portion = Portion(kListed, kPortion);
  double added = 0, sorted = 0;
  for (auto _ : State) {
    TEventList a = Listed(), b = Listed();
    auto t0 = std::chrono::steady_clock::now();
    a.AddEventList(false, *portion, nullptr);
    auto t1 = std::chrono::steady_clock::now();
    b.Sort();
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(a.Events.data());
    benchmark::DoNotOptimize(b.Events.data());
    added += Seconds(t1 - t0);
    sorted += Seconds(t2 - t1);
    State.SetIterationTime(Seconds(t1 - t0));
  }
  State.counters["sort_s"] = sorted / double(State.iterations());
  State.counters["ratio"] = added / sorted;
}
BENCHMARK(BM_AddEventListAgainstSortAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
