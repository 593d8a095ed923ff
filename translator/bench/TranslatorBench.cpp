// The translation editor opening a large language file as the user starts it: 50,000
// groups of two phrases (about 17 MB), the program started with the file and ended
// once its tree and grid are painted, against a process that loads the same file into
// the model alone (LoadLangFile), each a process of its own: this benchmark started
// again as a "window child" that does what the program's main does, or as a "model
// child". "vs_model" is the first's CPU time (user and system, all threads, start-up
// included) over the second's, the fastest of each; it should be 1.5 or below, and
// 150,000 groups should cost three times 50,000. The program prepares its heap at its
// start (one arena, a reserve in huge pages); "vs_model_same_heap" compares against a
// model child that does the same. "vs_libxml2" is the window child's CPU time over a
// process that only parses the file into libxml2's tree, the fastest of each: the
// user's wait against the least any program that reads the file as XML pays; it should
// be 1.5 or below. "model_vs_read" is the model load's CPU time over reading the file's
// bytes into memory in this process: a figure to follow, no bound (no parse comes near
// a copy of bytes, and both sides' first touches of memory swing with the machine's
// load). A file of one group of 300,000 phrases should open in well under 10 s.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <malloc.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QApplication>
#include <QTableView>

#include "BenchMeasure.h"
#include "CorvantaApplication.h"
#include "DialogService.h"
#include "LangEdit.h"
#include "LangLoadProgress.h"
#include "LanguageCode.h"
#include "LargeBlocks.h"
#include "MainForm.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::duration D) { return std::chrono::duration<double>(D).count(); }

using bench::CpuSeconds;

struct TTimes {
  double Wall = 0, Cpu = 0;
};

// The language file of Groups groups of Items phrases each, written once per size.
std::string BigFile(int Groups, int Items = 2) {
  static const fs::path folder = fs::temp_directory_path() / ("translator-bench-" + std::to_string(getpid()));
  const fs::path name = folder / ("big" + std::to_string(Groups) + "x" + std::to_string(Items) + ".lng");
  if (fs::exists(name)) return name.string();
  fs::create_directories(folder);
  std::ofstream out(name, std::ios::binary);
  out << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      << "<LANG_CFG NAME=\"Big\" LANGUAGE=\"English\">\r\n";
  for (int g = 0; g < Groups; ++g) {
    out << "  <LANG_GROUP NAME=\"TForm" << g << "\">\r\n";
    for (int i = 0; i < Items; ++i)
      out << "    <LANG_ITEM NAME=\"TXT_Caption" << i << "\" TEXT=\"Caption " << g << " of the form, part " << i
          << "\" ORGTXT=\"Podpis " << g << " formularza, część " << i << "\"/>\r\n";
    out << "  </LANG_GROUP>\r\n";
  }
  out << "</LANG_CFG>\r\n";
  return name.string();
}

// Each measurement starts cold: the heap first gives back the memory the one before
// freed, so that every side touches its memory for the first time, as a program's one
// opening of a file does (a warm read reused pages a model load had left behind).
void GiveBackFreeMemory() { malloc_trim(0); }

TTimes ModelLoad(const std::string& File) {
  GiveBackFreeMemory();
  const auto start = std::chrono::steady_clock::now();
  const double cpu = CpuSeconds();
  std::unique_ptr<TXLangCfg> cfg = LoadLangFile(File, {});
  const TTimes t{Seconds(std::chrono::steady_clock::now() - start), CpuSeconds() - cpu};
  benchmark::DoNotOptimize(cfg.get());
  return t;
}

// The file's bytes read into memory, as every load begins.
TTimes ReadBytes(const std::string& File) {
  GiveBackFreeMemory();
  const auto start = std::chrono::steady_clock::now();
  const double cpu = CpuSeconds();
  std::ifstream in(File, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const TTimes t{Seconds(std::chrono::steady_clock::now() - start), CpuSeconds() - cpu};
  if (bytes.empty()) std::abort();
  benchmark::DoNotOptimize(bytes.data());
  return t;
}

TTimes WindowOpen(const std::string& File) {
  TMainForm form;
  form.resize(1000, 700);
  form.show();
  QApplication::processEvents();
  GiveBackFreeMemory();
  const auto start = std::chrono::steady_clock::now();
  const double cpu = CpuSeconds();
  form.LoadFile(File);
  // Usable: the tree and the grid have painted what they show.
  form.TreeView->repaint();
  form.Grid->viewport()->repaint();
  QApplication::processEvents();
  const TTimes t{Seconds(std::chrono::steady_clock::now() - start), CpuSeconds() - cpu};
  size_t phrases = 0;
  for (size_t g = 0; g < form.Cfg()->ChildCount(); ++g) phrases += form.Cfg()->FGetChilds(g)->ChildCount();
  if (form.Grid->rowCount() != static_cast<int>(phrases)) std::abort();
  return t;
}

std::string Self() { return fs::read_symlink("/proc/self/exe").string(); }

void BM_OpenLanguageFile(benchmark::State& State) {
  const std::string file = BigFile(static_cast<int>(State.range(0)));
  double window = 1e9, model = 1e9, modelHeap = 1e9, parse = 1e9, windowWall = 0, fastestModel = 1e9,
         fastestRead = 1e9;
  for (auto _ : State) {
    const bench::TProcessCost w = bench::RunProcess(Self(), {"--window-child", file});
    const bench::TProcessCost m = bench::RunProcess(Self(), {"--model-child", file});
    const bench::TProcessCost h = bench::RunProcess(Self(), {"--model-heap-child", file});
    const bench::TProcessCost x = bench::RunProcess(Self(), {"--libxml2-child", file});
    if (w.Status != 0 || m.Status != 0 || h.Status != 0 || x.Status != 0) {
      State.SkipWithError("a child failed");
      return;
    }
    window = std::min(window, w.Cpu);
    model = std::min(model, m.Cpu);
    modelHeap = std::min(modelHeap, h.Cpu);
    parse = std::min(parse, x.Cpu);
    windowWall += w.Wall;
    fastestModel = std::min(fastestModel, ModelLoad(file).Cpu);
    fastestRead = std::min(fastestRead, ReadBytes(file).Cpu);
    State.SetIterationTime(w.Wall);
  }
  State.counters["open_wall_s"] = windowWall / State.iterations();
  State.counters["vs_model"] = window / model;
  State.counters["window_cpu_ms"] = window * 1e3;
  State.counters["model_process_cpu_ms"] = model * 1e3;
  State.counters["vs_model_same_heap"] = window / modelHeap;
  State.counters["vs_libxml2"] = window / parse;
  State.counters["libxml2_process_cpu_ms"] = parse * 1e3;
  State.counters["model_vs_read"] = fastestModel / fastestRead;
  State.counters["model_cpu_ms"] = fastestModel * 1e3;
  State.counters["read_cpu_ms"] = fastestRead * 1e3;
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(fs::file_size(file)));
}
BENCHMARK(BM_OpenLanguageFile)->Arg(50000)->Arg(150000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The window child: the program's start as its main does it, the file opened from the
// command line, ended once the tree and the grid have painted.
int WindowChild(int argc, char** argv) {
  PrepareHeapForLargeFiles();
  TCorvantaApplication app(argc, argv);
  InitTranslator();
  // A load longer than its quiet time would show its box and wait for it.
  SetLangLoadQuietTime(std::chrono::hours(1));
  TMainForm form(nullptr, FirstStartLanguage());
  form.show();
  form.OpenAtStart({argv[2]});
  form.TreeView->repaint();
  form.Grid->viewport()->repaint();
  QApplication::processEvents();
  return form.Grid->rowCount() > 1 ? 0 : 1;
}

// The model child; with Heap, on the heap the program prepares at its start (for
// "vs_model_same_heap": the window against a model load that gets the same pages).
int ModelChild(const char* File, bool Heap) {
  if (Heap) PrepareHeapForLargeFiles();
  std::unique_ptr<TXLangCfg> cfg = LoadLangFile(File, {});
  return cfg && cfg->ChildCount() > 0 ? 0 : 1;
}

// The peer of the window child: a process that parses the file into libxml2's tree and
// ends, as a program that only reads the file as XML would.
int Libxml2Child(const char* File) {
  xmlDocPtr doc = xmlReadFile(File, nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
  const bool read = doc != nullptr && xmlDocGetRootElement(doc) != nullptr;
  xmlFreeDoc(doc);
  return read ? 0 : 1;
}

// One group of that many phrases, from LoadFile to the painted window: "open_s", the
// wall-clock seconds of the fastest opening.
void BM_OpenOneGroupFile(benchmark::State& State) {
  const std::string file = BigFile(1, static_cast<int>(State.range(0)));
  SetLangLoadQuietTime(std::chrono::hours(1));
  double fastest = 1e9;
  for (auto _ : State) {
    const TTimes w = WindowOpen(file);
    fastest = std::min(fastest, w.Wall);
    State.SetIterationTime(w.Wall);
  }
  State.counters["open_s"] = fastest;
}
BENCHMARK(BM_OpenOneGroupFile)->Arg(300000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 3 && std::strcmp(argv[1], "--window-child") == 0) return WindowChild(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "--model-child") == 0) return ModelChild(argv[2], false);
  if (argc == 3 && std::strcmp(argv[1], "--model-heap-child") == 0) return ModelChild(argv[2], true);
  if (argc == 3 && std::strcmp(argv[1], "--libxml2-child") == 0) return Libxml2Child(argv[2]);
  // The window's settings and recent files stay out of the user's own.
  const fs::path home = fs::temp_directory_path() / ("translator-bench-" + std::to_string(getpid()));
  fs::create_directories(home / "config");
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  QApplication app(argc, argv);
  InitTranslator();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
