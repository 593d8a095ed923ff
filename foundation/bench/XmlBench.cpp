// Load and save speed of the XML layer on a generated file index of 20 MB (and of
// 5 MB, to show the growth; many small elements with attributes), with libxml2's and
// pugixml's tree parsers of the same file as the peer figures. "vs_pugixml" is a
// load's CPU time over pugixml's loading the same file, each in a process of its own
// (the reader should keep it at 1.5 or below at both sizes). "warm_vs_pugixml" is the
// same for a second load in a process whose heap kept the memory of the first: what a
// load costs where the system's page faults are cheap, the reader's own work.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <filesystem>
#include <string>

#include "SafeFile.h"
#include "SettingsTools.h"
#include "XmlNode.h"

using namespace corvanta;

namespace {

std::string Pad(int value, int width) {
  std::string s = std::to_string(value);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// A file index like the recorders' lists: folders of recordings, each file one
// element with its name, size, time, attributes and check sum.
class IndexFile {
public:
  explicit IndexFile(size_t megabytes) {
    char tmpl[] = "/tmp/xmlbench.XXXXXX";
    FDir = mkdtemp(tmpl);
    FPath = FDir + "/SPIS.XML";
    auto main = NewNode<TLhXMLNode>(nullptr, "SPIS");
    main->AttribSet("VER", "3");
    main->AttribSet("DEV_ID", "MRLN-0042");
    std::string text;
    main->SaveToStr(text, true, 0, true);
    size_t size = text.size();  // of the whole text, counted a folder at a time
    for (int dir = 0; dir % 8 != 0 || size < megabytes * 1024 * 1024; ++dir) {  // whole eights of folders
      TLhXMLNode* d = main->ChildAdd("DIR", frForceBase);
      d->AttribSet("NAME", "REC" + Pad(dir, 5));
      d->AttribSet("PATH", "M:\\REC\\" + Pad(dir, 5));
      for (int f = 0; f < 500; ++f) {
        TLhXMLNode* e = d->ChildAdd("FILE", frForceBase);
        int n = dir * 500 + f;
        e->AttribSet("NAME", "R" + Pad(n, 7) + (f % 3 == 0 ? ".cfg" : f % 3 == 1 ? ".dat" : ".inf"));
        e->AttribSet("SIZE", std::to_string(1000 + (n * 7919) % 900000));
        e->AttribSet("TIME", "2021.03." + Pad(1 + n % 28, 2) + " " + Pad(n % 24, 2) + ":" + Pad(n % 60, 2) + ":" +
                                 Pad((n * 7) % 60, 2) + "." + Pad(n % 1000, 3));
        e->AttribSet("ATTR", "32");
        e->AttribSet("DESCR", f % 10 == 0 ? "Zakłócenie & rozruch <L1>" : "Rejestracja");
      }
      std::string folder;
      d->SaveToStr(folder, false, 0, true);
      size += folder.size() - 3;  // without its byte-order mark
    }
    main->SaveToStr(text, true, 0, true);
    WriteFileSafely(FPath, text);
    FSize = text.size();
  }
  ~IndexFile() { std::filesystem::remove_all(FDir); }
  const std::string& Path() const { return FPath; }
  std::string OutPath() const { return FDir + "/OUT.XML"; }
  size_t Size() const { return FSize; }

private:
  std::string FDir, FPath;
  size_t FSize = 0;
};

// The index of about the given size in MiB, written once per size (20 unless told).
const IndexFile& Index(size_t megabytes = 20) {
  static std::map<size_t, std::unique_ptr<IndexFile>> files;
  auto& file = files[megabytes];
  if (!file) file = std::make_unique<IndexFile>(megabytes);
  return *file;
}

void SetRate(benchmark::State& state, const IndexFile& file = Index()) {
  const double bytes = static_cast<double>(file.Size()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
  state.counters["MB"] = static_cast<double>(file.Size()) / 1e6;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One load of the file in a process of its own, as a program loads a file once: each
// side touches its memory for the first time, whatever the runs before it left in the
// heap. Kind is "doc" (TLhXmlDocument), "node" (a node's LoadFromFile) or "pugixml"
// (pugixml's default parse, which decodes entities as ours does). Prints the load's
// CPU seconds.
// With free set the loaded tree is freed again after the clock stops. Returns the
// load's CPU seconds, negative when it failed.
double TimedLoad(const std::string& kind, const std::string& path, bool free) {
  const double start = ThreadCpuSeconds();
  double spent = -1;
  if (kind == "doc") {
    auto doc = std::make_unique<TLhXmlDocument>();
    doc->LoadFromFile(path);
    spent = ThreadCpuSeconds() - start;
    if (!free) doc.release();  // the process ends: freeing is no part of the load
  } else if (kind == "node") {
    auto node = NewNode<TLhXMLNode>(nullptr, "SPIS");
    if (!node->LoadFromFile(path)) return -1;
    spent = ThreadCpuSeconds() - start;
    if (!free) node.release();
  } else if (kind == "pugixml") {
    auto doc = std::make_unique<pugi::xml_document>();
    if (!doc->load_file(path.c_str())) return -1;
    spent = ThreadCpuSeconds() - start;
    if (!free) doc.release();
  }
  return spent;
}

int LoadOnce(const std::string& kind, const std::string& path) {
  const double spent = TimedLoad(kind, path, false);
  if (spent < 0) return 1;
  std::printf("%.6f\n", spent);
  std::fflush(stdout);
  return 0;
}

// A load where the system's page faults cost nothing: the heap is told to keep all it
// frees (no block mapped apart, nothing trimmed), the file is loaded and freed until the
// heap stops growing (a heap left in pieces by one load may need more for the next), and
// the load after that, into memory already mapped, is timed. Both sides run under the
// same heap settings, so the figure is each parser's own work. Prints the load's CPU
// seconds and the page faults it took (0 when the heap had all it needed).
int LoadWarm(const std::string& kind, const std::string& path) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  size_t heap = 0;
  for (int round = 0; round < 8; ++round) {
    if (TimedLoad(kind, path, true) < 0) return 1;
    const size_t now = mallinfo2().arena;
    if (now == heap) break;
    heap = now;
  }
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const double spent = TimedLoad(kind, path, false);
  getrusage(RUSAGE_SELF, &after);
  if (spent < 0) return 1;
  std::printf("%.6f %ld\n", spent, after.ru_minflt - before.ru_minflt);
  std::fflush(stdout);
  return 0;
}

std::string SelfPath() {
  char b[4096];
  const ssize_t n = readlink("/proc/self/exe", b, sizeof b - 1);
  return n > 0 ? std::string(b, static_cast<size_t>(n)) : std::string();
}

// mode: "--load-once" or "--load-warm".
double LoadInOwnProcess(const std::string& kind, const std::string& path, const char* mode = "--load-once") {
  static const std::string self = SelfPath();
  const std::string cmd = "'" + self + "' " + mode + " " + kind + " '" + path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  double seconds = -1;
  if (p) {
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    pclose(p);
  }
  if (seconds <= 0) std::abort();
  return seconds;
}

// Loads the index of state.range(0) MiB by kind, each time beside pugixml's load of the
// same file, each in a process of its own; the fastest of each side gives
// "vs_pugixml", and the fastest of each side's second loads "warm_vs_pugixml".
void LoadAgainstPugixml(benchmark::State& state, const std::string& kind) {
  const IndexFile& file = Index(static_cast<size_t>(state.range(0)));
  double ours = 1e9, peer = 1e9, oursWarm = 1e9, peerWarm = 1e9;
  for (auto _ : state) {
    const double spent = LoadInOwnProcess(kind, file.Path());
    ours = std::min(ours, spent);
    peer = std::min(peer, LoadInOwnProcess("pugixml", file.Path()));
    oursWarm = std::min(oursWarm, LoadInOwnProcess(kind, file.Path(), "--load-warm"));
    peerWarm = std::min(peerWarm, LoadInOwnProcess("pugixml", file.Path(), "--load-warm"));
    state.SetIterationTime(spent);
  }
  state.counters["vs_pugixml"] = ours / peer;
  state.counters["warm_vs_pugixml"] = oursWarm / peerWarm;
  state.counters["pugixml_ms"] = peer * 1e3;
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["warm_pugixml_ms"] = peerWarm * 1e3;
  state.counters["warm_ours_ms"] = oursWarm * 1e3;
  SetRate(state, file);
}

void BM_XmlLoadFile(benchmark::State& state) { LoadAgainstPugixml(state, "doc"); }

void BM_XmlNodeLoadFile(benchmark::State& state) { LoadAgainstPugixml(state, "node"); }

void BM_XmlSaveFile(benchmark::State& state) {
  TLhXmlDocument doc;
  doc.LoadFromFile(Index().Path());
  const std::string out = Index().OutPath();
  for (auto _ : state) doc.SaveToFile(out);
  SetRate(state);
}

void BM_XmlSaveToStr(benchmark::State& state) {
  TLhXmlDocument doc;
  doc.LoadFromFile(Index().Path());
  for (auto _ : state) {
    std::string text;
    doc.SaveToStr(text, true);
    benchmark::DoNotOptimize(text.data());
  }
  SetRate(state);
}

// The peer figure: libxml2 parsing the same file into its tree.
void BM_Libxml2ParseFile(benchmark::State& state) {
  const std::string& path = Index().Path();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc) state.SkipWithError("libxml2 could not parse the index");
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  SetRate(state);
}

}  // namespace

BENCHMARK(BM_XmlLoadFile)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Libxml2ParseFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_XmlNodeLoadFile)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_XmlSaveToStr)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_XmlSaveFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--load-once") return LoadOnce(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--load-warm") return LoadWarm(argv[2], argv[3]);
  // The index of the given MiB copied to a file, for measuring a load from outside.
  if (argc == 4 && std::string(argv[1]) == "--write-index") {
    std::filesystem::copy_file(Index(std::stoul(argv[2])).Path(), argv[3],
                               std::filesystem::copy_options::overwrite_existing);
    return 0;
  }
  xmlInitParser();
  InitSettingsTools();  // the settings classes, for SettingsBench.cpp
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
