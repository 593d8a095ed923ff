// Throughput of a 16 MB file read through OrxTcp.cmm from the simulator, beside a plain
// loopback socket copy of the same bytes. Rates are per wall-clock time: the simulator and
// the sending thread do half of the work.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchMeasure.h"
#include "OrxSimulator.h"
#include "OrxTcpModule.h"

namespace {

constexpr size_t kSize = 16u << 20;

void ModuleFileRead(benchmark::State& state) {
  const corvanta::bench::TOrxTcpModule m(CORVANTA_BIN_DIR "/OrxTcp.cmm");
  if (!m.Error().empty()) {
    state.SkipWithError(m.Error().c_str());
    return;
  }
  corvanta::sim::SimDevice dev;
  dev.SetMaxReadPart(static_cast<uint32_t>(state.range(0)));
  dev.PutFile("A:\\BIG.DAT", std::vector<uint8_t>(kSize, 0x5A));
  corvanta::sim::OrxSimulator sim(dev);
  int32_t id = m.AddDev(sim.ConnStr().c_str());
  int32_t ses = 0;
  if (m.OpenDev(id) != 0 || m.SeOpenSesion(id, &ses) != 0) state.SkipWithError("no connection");
  std::vector<uint8_t> buf(kSize);
  for (auto _ : state) {
    uint8_t nr = 0;
    m.SeOpenFile(id, ses, "A:\\BIG.DAT", 'R', &nr);
    int32_t cnt = static_cast<int32_t>(kSize);
    if (m.SeReadFile(id, ses, nr, buf.data(), &cnt) != 0 || cnt != static_cast<int32_t>(kSize))
      state.SkipWithError("read failed");
    m.SeCloseFile(id, ses, nr);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
  m.DelDev(id);
}
BENCHMARK(ModuleFileRead)->Arg(32768)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void LoopbackCopy(benchmark::State& state) {
  corvanta::bench::TLoopbackPair link;
  if (!link.Connected()) state.SkipWithError("no loopback connection");
  std::vector<uint8_t> source(kSize, 0x5A), target(kSize);
  for (auto _ : state) link.Copy(source.data(), target.data(), kSize);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}
BENCHMARK(LoopbackCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
