// The download of an 84 MB recording (16 analog and 16 status channels, 2 000 000
// samples of a BINARY set) from the simulated Mrln recorder through the driver host,
// MrlnDev.so and OrxTcp.cmm, until its set is stored in the data format the settings ask
// (argument 1: BINARY, 0: ASCII, 3.4 times the bytes), against a plain loopback socket
// copy of the same bytes in the same process, and against the TCP module's plain read of
// the same two files from the same simulator. The ".dat" is converted as it arrives: the
// module reads into the converter's one fixed buffer, and only the new set is written,
// once, in the format asked. "vs_loopback" is the download's fastest iteration over the
// copy's fastest in wall-clock time (what the user waits), "vs_floor" over the same bytes
// sent the protocol's way with nothing done to them, "vs_read" over the module's
// read in process CPU time (the simulator's thread does the same serving in both),
// "vs_read_wall" the same in wall-clock time, "vs_floor_and_write" over the floor plus a
// plain synced write of the set stored ("write_ms"). All scale linearly with the recording's
// size: each byte is received, converted and written once, and the memory taken is the
// fixed buffer whatever the size. After the timed downloads, one more is compared member
// by member with what a whole load and save of the device's files gives.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchMeasure.h"
#include "ComtradeFiles.h"
#include "DriverInterface.h"
#include "Language.h"
#include "ModuleInterface.h"
#include "MrlnSimDevice.h"
#include "OrxSimulator.h"
#include "OrxTcpModule.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "SafeFile.h"
#include "SettingsTools.h"
#include "XObject.h"
#include "XmlNode.h"
#include "XmlTools.h"
#include "HdDevice.h"

namespace {

using namespace corvanta;
namespace fs = std::filesystem;

constexpr int kAnalog = 16, kStatus = 16;
constexpr int kSamples = 2'000'000;  // 42 bytes each: 84 MB of data
constexpr size_t kRecordBytes = 8 + 2 * kAnalog + 2;

struct TFastest {
  double Cpu = 1e30, Wall = 1e30;
};
std::map<std::string, TFastest> gFastest;

using bench::CpuSeconds;

template <class Fn>
void TimeIteration(const std::string& Name, Fn Body) {
  const double cpu = CpuSeconds();
  const auto wall = std::chrono::steady_clock::now();
  Body();
  TFastest& f = gFastest[Name];
  f.Cpu = std::min(f.Cpu, CpuSeconds() - cpu);
  f.Wall = std::min(f.Wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count());
}

sim::MrlnSimDevice::Recording BigRecording() {
  sim::MrlnSimDevice::Recording r;
  r.Number = 1;
  r.Trigger = "2024-03-05 10:20:30.456";
  r.Length = "200.0";
  std::string cfg = "station,bench,1999\r\n" + std::to_string(kAnalog + kStatus) + "," + std::to_string(kAnalog) +
                    "A," + std::to_string(kStatus) + "D\r\n";
  for (int c = 1; c <= kAnalog; ++c)
    cfg += std::to_string(c) + ",U" + std::to_string(c) + ",A,obj,kV,0.001,0,0,-32767,32767,1,1,P\r\n";
  for (int c = 1; c <= kStatus; ++c) cfg += std::to_string(c) + ",B" + std::to_string(c) + ",,,0\r\n";
  cfg += "50\r\n1\r\n10000," + std::to_string(kSamples) +
         "\r\n05/03/2024,10:20:30.356000\r\n05/03/2024,10:20:30.456000\r\nBINARY\r\n1\r\n";
  r.Cfg = cfg;
  r.Dat.resize(kRecordBytes * kSamples);
  char* p = r.Dat.data();
  auto put = [&p](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) *p++ = char((v >> (8 * i)) & 0xFF);
  };
  for (int s = 0; s < kSamples; ++s) {
    put(uint32_t(s + 1), 4);
    put(uint32_t(s) * 100, 4);
    for (int c = 0; c < kAnalog; ++c)
      put(uint16_t(int16_t(std::lround(20000 * std::sin(0.0314 * s + c)))), 2);
    put(uint32_t((s / 1000) % 2 ? 0x5555 : 0), 2);
  }
  return r;
}

// The simulator with the recording, shared by both benchmarks.
struct TBench {
  TBench() {
    InitXObject();
    InitSettingsTools();
    InitPublicDef();
    InitPublicCommands();
    InitXmlTools();
    InitHdDevice();
    InitComtradeSubsystem();
    Dev.AddRecording("FAULT", BigRecording());
  }
  std::string Remote(const char* Ext) const { return sim::MrlnSimDevice::ContainerPath("FAULT") + "R00001" + Ext; }

  TScopedRegNodeList Reg;
  TScopedDictionary Dict;
  sim::MrlnSimDevice Dev;
  sim::OrxSimulator Sim{Dev};
};

TBench& Bench() {
  static TBench b;
  return b;
}

// A folder of its own, gone at the end.
struct TTemp {
  TTemp() {
    std::string t = (fs::temp_directory_path() / "mrln-bench-XXXXXX").string();
    Path = mkdtemp(t.data());
  }
  ~TTemp() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  std::string Path;
};

// The device's two files sent from one socket to another over the loopback interface,
// by a thread of their own, into a buffer of the whole size: what a link of the
// machine's own speed gives before anything is done with the bytes.
void BM_LoopbackCopy(benchmark::State& state) {
  const sim::MrlnSimDevice::Recording r = BigRecording();
  const std::string source = r.Cfg + r.Dat;
  bench::TLoopbackPair link;
  if (!link.Connected()) state.SkipWithError("no loopback connection");
  std::vector<char> target(source.size());
  for (auto _ : state) {
    size_t got = 0;
    TimeIteration("loopback", [&] { got = link.Copy(source.data(), target.data(), source.size()); });
    if (got != source.size()) state.SkipWithError("copy broken off");
  }
  state.counters["bytes"] = double(source.size());
}

// The same bytes in the protocol's way over a loopback socket, with nothing done to them:
// a file-read request (34 bytes), then an answer of a 22-byte head and at most the part
// the simulated recorder gives a request, the next request only once the answer is in.
// What a request/answer transfer of these bytes takes on this machine at the least, the
// floor of the download.
void BM_RequestAnswerFloor(benchmark::State& state) {
  constexpr size_t kPart = 32768, kRequest = 34, kHead = 22;
  const sim::MrlnSimDevice::Recording r = BigRecording();
  const std::string source = r.Cfg + r.Dat;
  bench::TLoopbackPair link;
  if (!link.Connected()) state.SkipWithError("no loopback connection");
  std::vector<char> target(source.size());
  for (auto _ : state) {
    size_t got = 0;
    TimeIteration("floor", [&] { got = link.Exchange(source.data(), target.data(), source.size(), kPart, kRequest, kHead); });
    if (got != source.size()) state.SkipWithError("exchange broken off");
  }
  state.counters["requests"] = double((source.size() + kPart - 1) / kPart);
  if (const TFastest copy = gFastest["loopback"]; copy.Wall < 1e30)
    state.counters["vs_loopback"] = gFastest["floor"].Wall / copy.Wall;
}

void BM_ModuleRead(benchmark::State& state) {
  TBench& b = Bench();
  const bench::TOrxTcpModule m(CORVANTA_BIN_DIR "/OrxTcp.cmm");
  if (!m.Error().empty()) {
    state.SkipWithError(m.Error().c_str());
    return;
  }
  const int32_t id = m.AddDev(b.Sim.ConnStr().c_str());
  int32_t ses = 0;
  if (m.OpenDev(id) != 0 || m.SeOpenSesion(id, &ses) != 0) state.SkipWithError("no connection");
  std::vector<char> buf;
  size_t bytes = 0;
  auto read = [&](const std::string& Name) {
    uint8_t nr = 0;
    int32_t size = 0;
    if (m.SeOpenFile(id, ses, Name.c_str(), 'R', &nr) != 0 || m.SeGetFileSize(id, ses, nr, &size) != 0) return false;
    buf.resize(size_t(size));
    int32_t cnt = size;
    const bool ok = m.SeReadFile(id, ses, nr, buf.data(), &cnt) == 0 && cnt == size;
    m.SeCloseFile(id, ses, nr);
    bytes += size_t(size);
    return ok;
  };
  for (auto _ : state) {
    bytes = 0;
    TimeIteration("read", [&] {
      if (!read(b.Remote(".cfg")) || !read(b.Remote(".dat"))) state.SkipWithError("read failed");
    });
  }
  state.counters["bytes"] = double(bytes);
  if (const TFastest floor = gFastest["floor"]; floor.Wall < 1e30)
    state.counters["vs_floor"] = gFastest["read"].Wall / floor.Wall;
  m.DelDev(id);
}

// The members of the set Cfg that differ from those of Expected; empty when none does.
std::string DifferentMembers(const std::string& Cfg, const std::string& Expected) {
  std::string differ;
  for (const char* ext : {".cfg", ".dat", ".hdr", ".inf"}) {
    const fs::path a = fs::path(Cfg).replace_extension(ext), b = fs::path(Expected).replace_extension(ext);
    std::error_code ec;
    const bool hasA = fs::exists(a, ec), hasB = fs::exists(b, ec);
    if (hasA != hasB || (hasA && ReadWholeFile(a.string()) != ReadWholeFile(b.string()))) differ += ext;
  }
  return differ;
}

// The set a download stores is what a whole load and save of the device's files gives.
std::string CheckStoredSet(const std::string& Stored, TDataFileFormat Mode) {
  TTemp ref;
  const sim::MrlnSimDevice::Recording r = BigRecording();
  WriteFileSafely(ref.Path + "/R00001.cfg", r.Cfg);
  WriteFileSafely(ref.Path + "/R00001.dat", r.Dat);
  TComtrade rec;
  rec.LoadFromFile(ref.Path + "/R00001.cfg");
  rec.SaveToFile(ref.Path + "/whole.cfg", false, Mode, false, false);
  return DifferentMembers(Stored, ref.Path + "/whole.cfg");
}

// Writes the members of the stored set Cfg again, each as `dd conv=fsync` does, three
// times, and keeps the fastest pass under Name + ".write".
void TimeSyncedWrite(const std::string& Name, const std::string& Cfg) {
  std::vector<std::string> members;
  for (const char* ext : {".cfg", ".dat", ".hdr", ".inf"}) {
    std::error_code ec;
    if (const fs::path p = fs::path(Cfg).replace_extension(ext); fs::exists(p, ec))
      members.push_back(ReadWholeFile(p.string()));
  }
  TTemp folder;
  for (int pass = 0; pass < 3; ++pass)
    TimeIteration(Name + ".write", [&] {
      for (size_t i = 0; i < members.size(); ++i) bench::WriteLikeDd(folder.Path + "/" + std::to_string(i), members[i]);
    });
}

void BM_DownloadRecording(benchmark::State& state) {
  TBench& b = Bench();
  const bool binary = state.range(0) != 0;
  const std::string mode = binary ? "1" : "0", name = binary ? "binary" : "ascii";
  TTemp drivers;
  fs::create_symlink(CORVANTA_BIN_DIR "/MrlnDev.so", drivers.Path + "/MrlnDev.so");
  DevDllList().LoadFromDir(drivers.Path);
  uintmax_t stored = 0;
  {
    THdDevice host(1, -1);
    host.Open("Mrln", b.Sim.ConnStr());
    std::string out, err;
    if (host.Exec("OPEN", out, err) != 0) state.SkipWithError(("open: " + err).c_str());
    for (auto _ : state) {
      TTemp local;
      TimeIteration(name, [&] {
        if (host.Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", b.Remote(".cfg"), local.Path + "/*", mode), out, err) != 0)
          state.SkipWithError(("download: " + err).c_str());
      });
      // The stored set holds the whole recording.
      std::error_code ec;
      stored = fs::file_size(fs::path(out).replace_extension(".dat"), ec);
      if (ec || (binary && stored != kRecordBytes * kSamples))
        state.SkipWithError(("incomplete set: " + out).c_str());
    }
    // Once more, untimed, to compare what it stores.
    TTemp last;
    if (host.Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", b.Remote(".cfg"), last.Path + "/*", mode), out, err) != 0)
      state.SkipWithError(("download: " + err).c_str());
    else if (const std::string differ = CheckStoredSet(out, binary ? fmBINARY : fmASCII); !differ.empty())
      state.SkipWithError(("stored set differs from a whole load and save: " + differ).c_str());
    // Its members written as `dd conv=fsync` writes them: what storing them costs at the least.
    TimeSyncedWrite(name, out);
    host.Exec("CLOSE", out, err);
  }
  DevDllList().Clear();
  state.counters["stored_bytes"] = double(stored);
  const TFastest copy = gFastest["loopback"], read = gFastest["read"], down = gFastest[name];
  if (copy.Wall < 1e30) state.counters["vs_loopback"] = down.Wall / copy.Wall;
  if (const TFastest floor = gFastest["floor"]; floor.Wall < 1e30) state.counters["vs_floor"] = down.Wall / floor.Wall;
  if (const TFastest floor = gFastest["floor"], write = gFastest[name + ".write"]; floor.Wall < 1e30 && write.Wall < 1e30) {
    state.counters["write_ms"] = write.Wall * 1e3;
    state.counters["vs_floor_and_write"] = down.Wall / (floor.Wall + write.Wall);
  }
  if (read.Cpu < 1e30) {
    state.counters["vs_read"] = down.Cpu / read.Cpu;
    state.counters["vs_read_wall"] = down.Wall / read.Wall;
  }
}

// A recording of Channels analog channels and two samples, as a device may list it:
// what a download costs a channel.
sim::MrlnSimDevice::Recording ManyChannelRecording(int Channels) {
  sim::MrlnSimDevice::Recording r;
  r.Number = 2;
  r.Trigger = "2024-03-05 10:20:30.456";
  r.Length = "0.002";
  std::string cfg = "station,bench,1999\r\n" + std::to_string(Channels) + "," + std::to_string(Channels) + "A,0D\r\n";
  for (int c = 1; c <= Channels; ++c)
    cfg += std::to_string(c) + ",U" + std::to_string(c) + ",A,obj,kV,0.001,0,0,-32767,32767,1,1,P\r\n";
  cfg += "50\r\n1\r\n1000,2\r\n05/03/2024,10:20:30.456000\r\n05/03/2024,10:20:30.456000\r\nBINARY\r\n1\r\n";
  r.Cfg = cfg;
  const size_t record = 8 + 2 * size_t(Channels);
  r.Dat.assign(2 * record, '\0');
  for (int s = 0; s < 2; ++s) {
    char* p = r.Dat.data() + size_t(s) * record;
    p[0] = char(s + 1);
    p[4] = char(s);
    for (int c = 0; c < Channels; ++c) p[8 + 2 * c] = char((c + s) & 0x7F);
  }
  return r;
}

// The download of a recording of many channels (arguments: how many, and 1 to store it
// BINARY, 0 as text, the program's default) until its set is stored: "bytes_per_channel"
// is the most resident memory the download added over its channels (its samples are 4
// bytes a channel), "us_per_channel" its wall time over them.
void BM_DownloadManyChannels(benchmark::State& state) {
  TBench& b = Bench();
  const int channels = int(state.range(0));
  const char* mode = state.range(1) ? "1" : "0";
  static std::map<int, bool> added;
  if (!added[channels]) added[channels] = b.Dev.AddRecording("FAULT", ManyChannelRecording(channels), true);
  // A test recording of its own, apart from the large one.
  const std::string remote = sim::MrlnSimDevice::ContainerPath("FAULT") + "TEST\\P00002.cfg";
  TTemp drivers;
  fs::create_symlink(CORVANTA_BIN_DIR "/MrlnDev.so", drivers.Path + "/MrlnDev.so");
  DevDllList().LoadFromDir(drivers.Path);
  double peak = 0, wall = 1e30;
  {
    THdDevice host(1, -1);
    host.Open("Mrln", b.Sim.ConnStr());
    std::string out, err;
    if (host.Exec("OPEN", out, err) != 0) state.SkipWithError(("open: " + err).c_str());
    for (auto _ : state) {
      TTemp local;
      const auto start = std::chrono::steady_clock::now();
      const double added = bench::PeakResidentAdded([&] {
        if (host.Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", remote, local.Path + "/*", mode), out, err) != 0)
          state.SkipWithError(("download: " + err).c_str());
      });
      wall = std::min(wall, bench::Seconds(std::chrono::steady_clock::now() - start));
      peak = std::max(peak, added);
    }
    host.Exec("CLOSE", out, err);
  }
  DevDllList().Clear();
  state.counters["bytes_per_channel"] = peak / channels;
  state.counters["us_per_channel"] = wall * 1e6 / channels;
}

BENCHMARK(BM_LoopbackCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_RequestAnswerFloor)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ModuleRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DownloadRecording)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DownloadManyChannels)->Args({20000, 1})->Args({200000, 1})->Args({200000, 0})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
