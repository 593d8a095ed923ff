// Load and save speed of the XML layer on a generated 20 MB file index (many small
// elements with attributes), with libxml2's tree parser of the same file as the
// peer figure.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "SafeFile.h"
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
  IndexFile() {
    char tmpl[] = "/tmp/xmlbench.XXXXXX";
    FDir = mkdtemp(tmpl);
    FPath = FDir + "/SPIS.XML";
    auto main = NewNode<TLhXMLNode>(nullptr, "SPIS");
    main->AttribSet("VER", "3");
    main->AttribSet("DEV_ID", "MRLN-0042");
    std::string text;
    for (int dir = 0; text.size() < 20u * 1024 * 1024; ++dir) {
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
      if (dir % 8 == 7) main->SaveToStr(text, true, 0, true);
    }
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

const IndexFile& Index() {
  static IndexFile file;
  return file;
}

void SetRate(benchmark::State& state) {
  const double bytes = static_cast<double>(Index().Size()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
  state.counters["MB"] = static_cast<double>(Index().Size()) / 1e6;
}

void BM_XmlLoadFile(benchmark::State& state) {
  const std::string& path = Index().Path();
  for (auto _ : state) {
    TLhXmlDocument doc;
    doc.LoadFromFile(path);
    benchmark::DoNotOptimize(doc.MainNode.get());
  }
  SetRate(state);
}

void BM_XmlNodeLoadFile(benchmark::State& state) {
  const std::string& path = Index().Path();
  for (auto _ : state) {
    auto node = NewNode<TLhXMLNode>(nullptr, "SPIS");
    node->LoadFromFile(path);
    benchmark::DoNotOptimize(node.get());
  }
  SetRate(state);
}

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

BENCHMARK(BM_XmlLoadFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Libxml2ParseFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_XmlNodeLoadFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_XmlSaveToStr)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_XmlSaveFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  xmlInitParser();
  benchmark::Initialize(&argc, argv);
  std::printf("File index: %s, %.1f MB\n", Index().Path().c_str(), static_cast<double>(Index().Size()) / 1e6);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
