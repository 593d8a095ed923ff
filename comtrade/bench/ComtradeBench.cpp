// Loading and saving a large recording (64 analog and 32 status channels, 600 000
// samples) as BINARY and ASCII, against two minimal baselines over the same files:
// a block reader that widens every sample into fresh per-channel arrays, and a
// block reader that parses every number with std::from_chars. Peak memory while
// loading is reported against the size of the loaded model, and each load's
// fastest iteration against its baseline's ("vs_baseline", process CPU time, so
// that other programs on the machine disturb the comparison less).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchRecording.h"
#include "Comtrade.h"
#include "ComtradeFiles.h"
#include "FileNames.h"

namespace {

using namespace corvanta;

using benchdata::BuildRecording;
using benchdata::kAnalog;
using benchdata::kSamples;
using benchdata::kStatus;

std::string gDir;
// The fastest iteration of each benchmark so far, in seconds of process CPU time.
std::map<std::string, double> gFastest;

// Times one iteration's body and keeps the fastest under name.
template <class Fn>
void TimeIteration(const std::string& name, Fn body) {
  benchdata::TimeFastest(gFastest, name, body);
}

// The fastest load against the fastest run of its baseline (run before it).
void ReportVsBaseline(benchmark::State& state, const std::string& name, const std::string& baseline) {
  auto b = gFastest.find(baseline);
  if (b != gFastest.end() && b->second > 0) state.counters["vs_baseline"] = gFastest[name] / b->second;
}

std::string BinCfg() { return gDir + "/bench_bin.cfg"; }
std::string AscCfg() { return gDir + "/bench_asc.cfg"; }

int64_t ProcKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::strlen(key)));
  return 0;
}

// Resets the high-water mark of the resident set.
void ResetPeak() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

double ModelBytes(const TComtrade& c) {
  double b = 0;
  for (const TAnalogDescr* a : c.AnList()) b += a->SDATA.size() * sizeof(int32_t) + a->RData.size() * sizeof(double);
  for (const TCyfrDescr* d : c.CyfList()) b += d->BData.size();
  b += c.RateList().FTimeArray.size() * sizeof(double) + c.RateList().FSamplNrA.Bytes();
  return b;
}

uint64_t FileSize(const std::string& p) { return std::filesystem::file_size(p); }

void ReportLoad(benchmark::State& state, const std::string& dat, double peakKb, double model) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize(dat)));
  state.counters["dat_MB"] = FileSize(dat) / 1e6;
  state.counters["model_MB"] = model / 1e6;
  state.counters["peak_MB"] = peakKb * 1024 / 1e6;
  state.counters["peak_ratio"] = model > 0 ? peakKb * 1024 / model : 0;
}

void LoadBench(benchmark::State& state, const std::string& cfg, const std::string& dat, const std::string& name,
               const std::string& baseline) {
  double peak = 0, model = 0;
  for (auto _ : state) {
    auto c = std::make_unique<TComtrade>();
    ResetPeak();
    int64_t before = ProcKb("VmRSS:");
    TimeIteration(name, [&] { c->LoadFromFile(cfg); });
    peak = std::max(peak, double(ProcKb("VmHWM:") - before));
    model = ModelBytes(*c);
    benchmark::DoNotOptimize(c->AnList().GetItem(0)->SDATA.data());
  }
  ReportLoad(state, dat, peak, model);
  ReportVsBaseline(state, name, baseline);
}

void BM_LoadBinary(benchmark::State& state) {
  LoadBench(state, BinCfg(), gDir + "/bench_bin.dat", "LoadBinary", "BaselineBinary");
}
void BM_LoadAscii(benchmark::State& state) {
  LoadBench(state, AscCfg(), gDir + "/bench_asc.dat", "LoadAscii", "BaselineAscii");
}

// Baseline: big blocks, every sample widened into fresh per-channel arrays.
void BM_BaselineBinary(benchmark::State& state) {
  const std::string dat = gDir + "/bench_bin.dat";
  const size_t rec = 8 + 2 * kAnalog + 2 * ((kStatus + 15) / 16);
  for (auto _ : state) TimeIteration("BaselineBinary", [&] {
    std::vector<std::unique_ptr<int32_t[]>> an;
    std::vector<std::unique_ptr<uint8_t[]>> st;
    for (int ch = 0; ch < kAnalog; ++ch) an.push_back(std::make_unique_for_overwrite<int32_t[]>(kSamples));
    for (int ch = 0; ch < kStatus; ++ch) st.push_back(std::make_unique_for_overwrite<uint8_t[]>(kSamples));
    FILE* f = std::fopen(dat.c_str(), "rb");
    std::vector<unsigned char> buf(rec * 30000);
    int32_t i = 0;
    while (size_t got = std::fread(buf.data(), 1, buf.size(), f)) {
      for (size_t off = 0; off + rec <= got; off += rec, ++i) {
        const unsigned char* r = buf.data() + off;
        for (int ch = 0; ch < kAnalog; ++ch) {
          int16_t v;
          std::memcpy(&v, r + 8 + 2 * ch, 2);
          an[ch][i] = v;
        }
        for (int ch = 0; ch < kStatus; ++ch) {
          uint16_t w;
          std::memcpy(&w, r + 8 + 2 * kAnalog + 2 * (ch / 16), 2);
          st[ch][i] = (w >> (ch % 16)) & 1;
        }
      }
    }
    std::fclose(f);
    benchmark::DoNotOptimize(an[0].get());
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize(dat)));
}

// Baseline: big blocks, every number parsed with std::from_chars into fresh arrays.
void BM_BaselineAscii(benchmark::State& state) {
  const std::string dat = gDir + "/bench_asc.dat";
  for (auto _ : state) TimeIteration("BaselineAscii", [&] {
    std::vector<std::unique_ptr<int32_t[]>> an;
    std::vector<std::unique_ptr<uint8_t[]>> st;
    for (int ch = 0; ch < kAnalog; ++ch) an.push_back(std::make_unique_for_overwrite<int32_t[]>(kSamples));
    for (int ch = 0; ch < kStatus; ++ch) st.push_back(std::make_unique_for_overwrite<uint8_t[]>(kSamples));
    FILE* f = std::fopen(dat.c_str(), "rb");
    std::string buf(4 << 20, '\0');
    size_t have = 0;
    int32_t i = 0;
    for (;;) {
      size_t got = std::fread(buf.data() + have, 1, buf.size() - have, f);
      have += got;
      const char* p = buf.data();
      const char* end = p + have;
      for (;;) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!nl) break;
        int64_t nr, stamp;
        auto r = std::from_chars(p, nl, nr);
        r = std::from_chars(r.ptr + 1, nl, stamp);
        for (int ch = 0; ch < kAnalog; ++ch) r = std::from_chars(r.ptr + 1, nl, an[ch][i]);
        for (int ch = 0; ch < kStatus; ++ch) {
          int v = 0;
          r = std::from_chars(r.ptr + 1, nl, v);
          st[ch][i] = v != 0;
        }
        ++i;
        p = nl + 1;
      }
      have = end - p;
      std::memmove(buf.data(), p, have);
      if (got == 0) break;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(an[0].get());
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize(dat)));
}

void SaveBench(benchmark::State& state, TDataFileFormat mode) {
  TComtrade c;
  c.LoadFromFile(BinCfg());
  std::string target = gDir + (mode == fmASCII ? "/save_asc.cfg" : "/save_bin.cfg");
  for (auto _ : state) c.SaveToFile(target, false, mode, false, false);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileSize(ChangeFileExt(target, ".dat"))));
}

void BM_SaveBinary(benchmark::State& state) { SaveBench(state, fmBINARY); }
void BM_SaveAscii(benchmark::State& state) { SaveBench(state, fmASCII); }

// Each baseline runs right before its load, which reports against it.
BENCHMARK(BM_BaselineBinary)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BaselineAscii)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadAscii)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveAscii)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "comtrade_bench_XXXXXX").string();
  gDir = mkdtemp(tmpl.data());
  InitComtradeSubsystem();
  {
    TComtrade c;
    BuildRecording(c);
    c.SaveToFile(BinCfg(), false, fmBINARY, false, false);
    c.SaveToFile(AscCfg(), false, fmASCII, false, false);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(gDir);
  return 0;
}
