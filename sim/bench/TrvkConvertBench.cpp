// The conversion of a 1 MiB version-2 recording image and of a 1 MiB version-3 card
// file (16 analog and 16 status channels each) into a BINARY COMTRADE set, against
// saving the same recording already in memory. "vs_save" is the conversion's fastest
// iteration over the save's fastest (process CPU time, so that other programs on the
// machine disturb it less).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "BenchMeasure.h"
#include "Comtrade.h"
#include "ComtradeFiles.h"
#include "DeviceV2Func.h"
#include "DeviceV3Func.h"
#include "TrvkSimImage.h"
#include "TrvkSimImageV3.h"

namespace {

using namespace corvanta;

constexpr int32_t kPre = 5120;
constexpr uint32_t kPost = 25600;  // 30 720 samples: 1 MiB with the blocks' headers

std::string gDir;
std::string gImage, gCardFile;
// Fastest CPU time by name, kept across benchmarks so that a conversion can be set against the
// save that ran before it.
std::map<std::string, double> gFastest;

using bench::CpuSeconds;

// Runs body once and lowers the stored time if this run was faster: runs of 5, 4 and 6 ms leave 4
// ms. The first run under a name stores its own time, so no starting value is needed.
template <class Fn>
void TimeIteration(const std::string& name, Fn body) {
  const double start = CpuSeconds();
  body();
  const double spent = CpuSeconds() - start;
  auto [it, fresh] = gFastest.try_emplace(name, spent);
  if (!fresh) it->second = std::min(it->second, spent);
}

// Builds both inputs on the first call; a filled gImage marks them as done. Each benchmark calls
// it, so any of them can be run alone through a filter.
void Setup() {
  if (!gImage.empty()) return;
  InitComtradeSubsystem();
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char tmpl[] = "/tmp/trvk-bench-XXXXXX";
  gDir = mkdtemp(tmpl);
  sim::TrvkImage img;
  img.Head.Pre = kPre;
  img.Head.Post = kPost;
  img.Head.Rate = 6400;
  const size_t n = size_t(kPre) + kPost;
  for (int c = 0; c < 32; ++c) {
    sim::TrvkImageChannel ch;
    ch.Analog = c < 16;
    ch.Name = (ch.Analog ? "U" : "B") + std::to_string(c + 1);
    ch.Descr = "Kanal " + std::to_string(c + 1);
    ch.Unit = ch.Analog ? "kV" : "";
    // The sine advances 0.049 rad per sample, about 50 Hz at 6400 samples per second, shifted by c
    // rad per channel. Status channel c toggles every 50 + c samples, so channel 16 changes every
    // 66.
    for (size_t i = 0; i < n; ++i) {
      if (ch.Analog)
        ch.Words.push_back(int16_t(std::lround(15000 * std::sin(0.049 * double(i) + c))));
      else
        ch.Bits.push_back((i / (50 + c)) % 2 == 1);
    }
    img.Channels.push_back(std::move(ch));
  }
  const std::vector<uint8_t> b = img.Bytes();
  gImage.assign(b.begin(), b.end());
  // The same channels as a version-3 card file.
  sim::TrvkV3Image v3;
  v3.Pre = uint32_t(kPre);
  v3.Post = kPost;
  v3.Rate = 6400;
  for (const sim::TrvkImageChannel& c : img.Channels) {
    sim::TrvkV3Channel ch;
    ch.Analog = c.Analog;
    // The size before the push numbers the channels 0 to 31 across both kinds.
    ch.Number = uint16_t(v3.Channels.size());
    ch.Name = c.Name;
    ch.Descr = c.Descr;
    ch.UnitPri = c.Unit;
    ch.Words = c.Words;
    ch.Bits = c.Bits;
    v3.Channels.push_back(std::move(ch));
  }
  const std::vector<uint8_t> f = sim::TrvkV3CardFile(v3.Bytes());
  gCardFile.assign(f.begin(), f.end());
}

// The baseline: the set is converted and loaded once before the loop, so the timed body holds
// nothing but the save.
void BM_SaveToFile(benchmark::State& state) {
  Setup();
  TDeviceV2Func def(nullptr);
  std::string name = gDir + "/source.cfg";
  def.ConvertImage(gImage, name, false, true);
  TComtrade rec;
  rec.LoadFromFile(name);
  for (auto _ : state)
    TimeIteration("save", [&] { rec.SaveToFile(gDir + "/saved.cfg", false, fmBINARY, false, false); });
  state.counters["image_bytes"] = double(gImage.size());
}

void BM_ConvertImage(benchmark::State& state) {
  Setup();
  TDeviceV2Func def(nullptr);
  for (auto _ : state) {
    // Built outside the timed body, so the string's cost stays out of the stored time.
    std::string name = gDir + "/*";
    TimeIteration("convert", [&] { benchmark::DoNotOptimize(def.ConvertImage(gImage, name, false, true)); });
  }
  // The ratio is left out when no save ran before. count comes first because operator[] would
  // insert 0, which a later save could never beat as the fastest time.
  if (gFastest.count("save") && gFastest["save"] > 0) state.counters["vs_save"] = gFastest["convert"] / gFastest["save"];
}

void BM_SaveToFileV3(benchmark::State& state) {
  Setup();
  TDeviceV3Func def(nullptr);
  std::string name = gDir + "/source3.cfg";
  def.ConvertV3Recording(gCardFile, name, true, true);
  TComtrade rec;
  rec.LoadFromFile(name);
  for (auto _ : state)
    TimeIteration("save3", [&] { rec.SaveToFile(gDir + "/saved3.cfg", false, fmBINARY, false, false); });
  state.counters["file_bytes"] = double(gCardFile.size());
}

void BM_ConvertV3Recording(benchmark::State& state) {
  Setup();
  TDeviceV3Func def(nullptr);
  for (auto _ : state) {
    std::string name = gDir + "/*";
    TimeIteration("convert3", [&] { benchmark::DoNotOptimize(def.ConvertV3Recording(gCardFile, name, true, true)); });
  }
  if (gFastest.count("save3") && gFastest["save3"] > 0)
    state.counters["vs_save"] = gFastest["convert3"] / gFastest["save3"];
}

// The library runs these in the order registered, so each save must stand before the conversion
// that divides by its time.
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToFileV3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertV3Recording)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // gDir is still empty if no benchmark ran. With ec, a failed removal does not throw at exit.
  if (!gDir.empty()) std::filesystem::remove_all(gDir, ec);
  return 0;
}
