// The message pane under a driver's flood: AddText of 1 MB of marked driver lines (pane
// shown, log on, the line trim active) against appending the same lines, already
// split, to the same text box with one insert each. "ratio" is the first over the second
// in the same run; parsing, colouring and logging should keep it at 3 or below.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "BenchMeasure.h"
#include "ExtMemo.h"
#include "GuiConvert.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "PaneMarkup.h"

using namespace corvanta;

namespace {

constexpr size_t kPiece = 4096;  // what one drain of the pipe hands over at most

struct TFlood {
  std::string Marked;              // the pipe's text
  std::vector<QString> Lines;      // the same lines as shown
};

const TFlood& Flood() {
  static const TFlood flood = [] {
    TFlood f;
    for (int i = 0; f.Marked.size() < (1u << 20); ++i) {
      std::string line = "Mr" + std::to_string(i % 7) + ": Odczytano plik: /home/u/CORVANTA/Stacja/Pole" +
                         std::to_string(i) + "/FAULT/R" + std::to_string(i * 13) + ".cfg";
      f.Marked += PaneLine(static_cast<TSeverity>(i % 4), line);
      f.Lines.push_back(ToQ(line));
    }
    return f;
  }();
  return flood;
}

using bench::Seconds;

double AddTextRun(TExtMemo& Memo) {
  Memo.Clear();
  const std::string& text = Flood().Marked;
  const auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < text.size(); at += kPiece) Memo.AddText(text.substr(at, kPiece));
  return Seconds(std::chrono::steady_clock::now() - start);
}

double PlainRun(TExtMemo& Memo) {
  Memo.Clear();
  const auto start = std::chrono::steady_clock::now();
  QTextCursor cursor(Memo.TextBox()->document());
  cursor.movePosition(QTextCursor::End);
  for (const QString& line : Flood().Lines) cursor.insertText(line + '\n');
  return Seconds(std::chrono::steady_clock::now() - start);
}

struct TPaneFixture {
  TPaneFixture() {
    folder = std::filesystem::temp_directory_path() / ("pane-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    memo.resize(800, 400);
    memo.show();
    QApplication::processEvents();
    memo.SetLogFileName((folder / "bench.log").string());
    memo.SetLogging(true);
  }
  ~TPaneFixture() {
    memo.SetLogging(false);
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  TExtMemo memo;
};

void BM_AddTextAgainstPlainInserts(benchmark::State& State) {
  TPaneFixture f;
  double added = 0, plain = 0;
  for (auto _ : State) {
    const double a = AddTextRun(f.memo);
    added += a;
    plain += PlainRun(f.memo);
    State.SetIterationTime(a);
  }
  State.counters["plain_s"] = plain / State.iterations();
  State.counters["ratio"] = added / plain;
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Flood().Marked.size()));
}
BENCHMARK(BM_AddTextAgainstPlainInserts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
