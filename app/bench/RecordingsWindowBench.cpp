// The recordings window given a recorder's list answer of 5 000 and of 20 000 recordings
// (each about 290 bytes, every attribute a recorder sends), from the reply to its first
// complete paint (the whole window painted once, every step of its fill taken), against
// parsing the same answer with the XML layer (the parsed list built and freed):
// "vs_parse" is the window's CPU time over the parse's (the main thread's CPU, the two
// interleaved, fastest of each); the answer comes read, as the device's thread reads it,
// so the window's time is its own work on the items and rows. "mem_vs_answer" the most
// heap the window adds while it takes the answer (its rows kept), over the answer's
// size in bytes; "parse_mem_vs_answer" the same for the parse alone (the parsed list's
// nodes, which the device's thread makes and the job holds). "longest_step_ms" the
// longest the window kept the main thread at once while it filled (the reply, then each
// step between which the program's events are taken).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QEvent>
#include <QTreeWidget>

#include "BenchMeasure.h"
#include "DoObj.h"
#include "ReplyDocument.h"
#include "RzkListForm.h"
#include "XmlTools.h"

using namespace corvanta;

namespace {

using bench::PeakHeapAdded;
// Times are the main thread's CPU: the heap watcher runs beside it.

std::string RecorderAnswer(int Count) {
  std::string xml = "<RZK_INFO_LIST RECORDER=\"FAULT\">";
  xml.reserve(size_t(Count) * 300 + 64);
  char item[512];
  for (int i = 1; i <= Count; ++i) {
    const int h = i / 3600 % 24, m = i / 60 % 60, s = i % 60;
    std::snprintf(item, sizeof item,
                  "<RZK_INFO_ITEM ID=\"%d\" RMT_NAME=\"A:\\R_FAULT\\R%05d.cfg\" PC_FNAME=\"20260101_%02d%02d%02d_000\" "
                  "START_TIME=\"2026.01.01 %02d:%02d:%02d.500\" WZW_TIME=\"2026.01.01 %02d:%02d:%02d.000\" ACK=\"%d\" "
                  "ACK_TIME=\"2026.01.02 08:00:00.000\" REASON=\"%s\" REASONCODE=\"%d\" FILE_SIZE=\"%d\" LENGTH=\"1.5\" "
                  "PRIORITY=\"%d\" TESTMODE=\"0\"/>",
                  i, i % 100000, h, m, s, h, m, s, h, m, s, i % 2, i % 3 ? "Zwarcie" : "Wyzwolenie zewnetrzne", i % 9,
                  100000 + i * 7, i % 4);
    xml += item;
  }
  return xml + "</RZK_INFO_LIST>";
}

// Counts the paints a widget gets while it lives.
class TPaintCount : public QObject {
public:
  explicit TPaintCount(QWidget& Widget) { Widget.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Count;
    return false;
  }
  int Count = 0;
};

// The driver's reply goes into the job as the device thread hands it over: moved, and
// read as its list.
void Deliver(TRzkListForm& Form, std::string Reply, std::shared_ptr<const TRecorderInfoList> List) {
  TDoObject job(TDoTarget{Form.Handle(), WM_RZK_LIST}, "REC_READLIST=FAULT", "");
  job.SetOutStr(std::move(Reply));
  job.RecorderList = std::move(List);
  TGuiMessage m{WM_RZK_LIST, reinterpret_cast<uintptr_t>(&job), 0, &job};
  Form.Perform(m);
}

void BM_RecordingsWindowFill(benchmark::State& State) {
  static const bool registered = [] {
    XmlRegister<TRecorderInfoList>(raEXIT);  // the other benchmarks may have registered them
    XmlRegister<TRecorderInfoItem>(raEXIT);
    InitRzkList();
    return true;
  }();
  (void)registered;
  const int count = int(State.range(0));
  const std::string answer = RecorderAnswer(count);
  double window = 1e9, parse = 1e9, added = 0, longest = 0;
  int rows = 0;
  // The parse is timed right before and right after each window, so that both sides
  // meet the same load on the machine; the fastest of each is kept.
  auto timeParse = [&] {
    const double t0 = bench::ThreadCpuSeconds();
    auto list = LoadReply<TRecorderInfoList>(answer);
    benchmark::DoNotOptimize(list.get());
    list.reset();
    parse = std::min(parse, bench::ThreadCpuSeconds() - t0);
  };
  for (auto _ : State) {
    timeParse();
    auto form = std::make_unique<TRzkListForm>();
    form->resize(900, 600);
    form->SetContenerName("FAULT");
    form->show();
    QApplication::processEvents();
    double spent = 0;
    TPaintCount painted(*form->List->viewport());
    std::string reply = answer;  // the driver's text, made before the window meets it
    std::shared_ptr<const TRecorderInfoList> read = LoadReply<TRecorderInfoList>(reply);  // the device's thread
    double step = 0;
    added = std::max(added, PeakHeapAdded([&] {
                       const double t0 = bench::ThreadCpuSeconds();
                       auto wall = std::chrono::steady_clock::now();
                       auto since = [&wall] {
                         const auto now = std::chrono::steady_clock::now();
                         const double ms = std::chrono::duration<double, std::milli>(now - wall).count();
                         wall = now;
                         return ms;
                       };
                       Deliver(*form, std::move(reply), std::move(read));
                       step = since();
                       while (form->Filling()) {
                         // As the program's loop: asleep until the next step is due.
                         QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                         step = std::max(step, since());
                       }
                       // Layout, then one paint of the whole window, as the user meets it
                       // (a paint of what changed followed by a repaint of it all would
                       // draw the rows and bars twice).
                       form->update();
                       QApplication::processEvents();
                       spent = bench::ThreadCpuSeconds() - t0;
                     }));
    if (painted.Count == 0) {
      State.SkipWithError("the window was not painted");
      return;
    }
    window = std::min(window, spent);
    longest = std::max(longest, step);
    State.SetIterationTime(spent);
    rows = form->List->topLevelItemCount();
    form.reset();
    QApplication::processEvents();
    timeParse();
  }
  State.counters["rows"] = rows;
  State.counters["vs_parse"] = window / parse;
  State.counters["window_ms"] = window * 1e3;
  State.counters["longest_step_ms"] = longest;
  State.counters["parse_ms"] = parse * 1e3;
  State.counters["mem_vs_answer"] = added / double(answer.size());
  State.counters["parse_mem_vs_answer"] =
      PeakHeapAdded([&] { benchmark::DoNotOptimize(LoadReply<TRecorderInfoList>(answer)); }) / double(answer.size());
  State.counters["answer_mb"] = double(answer.size()) / (1 << 20);
}
BENCHMARK(BM_RecordingsWindowFill)->Arg(5000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
