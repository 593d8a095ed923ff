// Exporting the large recording (600 000 samples, 64 analog and 32 status channels,
// the set the COMTRADE benchmark builds) as the viewer's save dialog does, against
// writing the same bytes to a file. The fastest iteration of each is taken, in process
// CPU time (every thread of the process) and, apart, in wall-clock time. "vs_write" is
// the export's CPU time against writing the bytes in one piece with WriteFileSafely
// (flushed to disk, the way every file of the suite is replaced); "vs_plain_write"
// against plain writes of the same bytes that flush nothing to disk, the cost of the
// bytes alone; "vs_plain_write_wall" the same in wall-clock time, which for the export
// includes waiting for the disk (its file is on disk when it returns; the plain writes'
// bytes are only in the page cache), so the disk's speed bounds it from below.
//
// Both exports stream their file: the lines are made in a fixed buffer that stays in
// the caches and are copied into a writer with three 4 MiB blocks that a thread of
// its own writes to disk with O_DIRECT while the next lines are made, so nothing is
// copied into the page cache and the final flush has almost nothing left. Time grows
// linearly with samples x channels; memory beyond the loaded recording stays the same
// whatever its length. The lines are made on one thread: the wall-clock time is the
// disk's (about 0.3 to 0.7 s for these files on a shared disk) while the lines take
// about 0.15 to 0.3 s of CPU, so more threads making lines would shorten neither.
//
// BM_ExportCsv: every channel to CSV in primary values (about 400 MB); at most 3
// times the write. Each line is written through a pointer into a fixed buffer, and a
// 16-bit channel's cell text is formatted once per distinct raw value and then
// copied. "peak_extra_mb" is the most heap in use during the export above what was in
// use before it, at most 64 (the writer's 12 MiB of blocks among it).
// BM_SaveAscii: the whole recording as an ASCII COMTRADE set (about 290 MB); at most
// 2 times the write. A 16-bit raw value's text is copied from a table of all of
// them.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchRecording.h"
#include "ComtradeEx.h"
#include "ComtradeFiles.h"
#include "FileNames.h"
#include "SafeFile.h"

namespace {

using namespace corvanta;

std::map<std::string, double> gFastest;

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void KeepFastest(const std::string& Name, double Value) {
  auto [it, fresh] = gFastest.try_emplace(Name, Value);
  if (!fresh) it->second = std::min(it->second, Value);
}

// Runs Body once; keeps its fastest CPU time under Name and wall-clock time under
// Name + ".wall".
template <class Fn>
void TimeBoth(const std::string& Name, Fn Body) {
  const double wall = WallSeconds();
  benchdata::TimeFastest(gFastest, Name, Body);
  KeepFastest(Name + ".wall", WallSeconds() - wall);
}

std::string Folder() {
  static const std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "export_bench_XXXXXX").string();
    return std::string(mkdtemp(t.data()));
  }();
  return dir;
}

TComtradeEx& Recording() {
  static std::unique_ptr<TComtradeEx> rec = [] {
    auto c = std::make_unique<TComtradeEx>();
    benchdata::BuildRecording(*c);
    c->FileName = Folder() + "/bench.cfg";
    return c;
  }();
  return *rec;
}

// The bytes the allocator has handed out and not taken back.
double HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// The most heap in use above the start while Body runs, in MB, sampled every
// millisecond: freed memory the allocator keeps would hide the export's own from the
// resident size.
template <class Fn>
double PeakHeapMb(Fn Body) {
  const double start = HeapInUse();
  std::atomic<bool> done{false};
  std::atomic<double> peak{start};
  std::thread watch([&] {
    while (!done) {
      const double now = HeapInUse();
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  Body();
  done = true;
  watch.join();
  return std::max(0.0, (std::max(peak.load(), HeapInUse()) - start) / (1 << 20));
}

// Writes the bytes of the files named, read back, each in one piece: the reference.
// Keeps the fastest pass under Name.
void TimeWriting(const std::string& Name, const std::vector<std::string>& Files) {
  double spent = 0, plain = 0, plainWall = 0;
  for (const std::string& f : Files) {
    const std::string bytes = ReadWholeFile(f);
    const std::string copy = f + ".copy";
    const double start = benchdata::CpuSeconds();
    WriteFileSafely(copy, bytes);
    spent += benchdata::CpuSeconds() - start;
    std::filesystem::remove(copy);
    // The same bytes with plain writes, nothing flushed: the floor of any writer.
    const double plainStart = benchdata::CpuSeconds(), plainWallStart = WallSeconds();
    {
      std::ofstream out(copy, std::ios::binary);
      for (size_t at = 0; at < bytes.size(); at += size_t(1) << 20)
        out.write(bytes.data() + at, static_cast<std::streamsize>(std::min(bytes.size() - at, size_t(1) << 20)));
    }
    plain += benchdata::CpuSeconds() - plainStart;
    plainWall += WallSeconds() - plainWallStart;
    std::filesystem::remove(copy);
  }
  KeepFastest(Name, spent);
  KeepFastest(Name + ".plain", plain);
  KeepFastest(Name + ".plain.wall", plainWall);
}

void Report(benchmark::State& State, const std::string& Work, const std::string& Write) {
  if (gFastest.count(Write) && gFastest[Write] > 0) State.counters["vs_write"] = gFastest[Work] / gFastest[Write];
  if (gFastest.count(Write + ".plain") && gFastest[Write + ".plain"] > 0)
    State.counters["vs_plain_write"] = gFastest[Work] / gFastest[Write + ".plain"];
  if (gFastest.count(Write + ".plain.wall") && gFastest[Write + ".plain.wall"] > 0)
    State.counters["vs_plain_write_wall"] = gFastest[Work + ".wall"] / gFastest[Write + ".plain.wall"];
}

void BM_ExportCsv(benchmark::State& State) {
  TComtradeEx& rec = Recording();
  const std::string name = Folder() + "/bench.csv";
  double peakExtra = 0;
  double written = 0;
  for (auto _ : State) {
    TimeBoth("Csv", [&] { rec.SaveToCsv(name, false, false, dmPrimary); });
    State.PauseTiming();
    // Once more, watched for its memory and not timed: the watching costs time.
    const double extra = PeakHeapMb([&] { rec.SaveToCsv(name, false, false, dmPrimary); });
    peakExtra = std::max(peakExtra, extra);
    written = static_cast<double>(std::filesystem::file_size(name));
    TimeWriting("CsvWrite", {name});
    State.ResumeTiming();
  }
  std::filesystem::remove(name);
  State.counters["mb"] = written / 1e6;
  State.counters["peak_extra_mb"] = peakExtra;
  Report(State, "Csv", "CsvWrite");
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveAscii(benchmark::State& State) {
  TComtradeEx& rec = Recording();
  const std::string name = Folder() + "/ascii.cfg";
  std::vector<std::string> files;
  for (auto _ : State) {
    TimeBoth("Ascii", [&] { rec.SaveToFile(name, false, fmASCII, false, false); });
    State.PauseTiming();
    files.clear();
    for (const char* ext : {".cfg", ".dat", ".hdr", ".inf"})
      if (std::filesystem::exists(ChangeFileExt(name, ext))) files.push_back(ChangeFileExt(name, ext));
    TimeWriting("AsciiWrite", files);
    State.ResumeTiming();
  }
  double bytes = 0;
  for (const std::string& f : files) bytes += static_cast<double>(std::filesystem::file_size(f));
  State.counters["mb"] = bytes / 1e6;
  Report(State, "Ascii", "AsciiWrite");
}
BENCHMARK(BM_SaveAscii)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Called by the program's main after the recording subsystem is up.
void RemoveExportBenchFiles() { std::filesystem::remove_all(Folder()); }
