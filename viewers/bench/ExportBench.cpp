// Exporting the large recording (600 000 samples, 64 analog and 32 status channels,
// the set the COMTRADE benchmark builds) as the viewer's save dialog does, against
// writing the same bytes to a file. Each benchmark runs on two recordings: the pure
// sines (argument 0), whose 200 samples a period repeat in every period (101 distinct
// raw values in a channel), and a recording as a recorder in the field takes it
// (argument 100): the line at 49.95 Hz, not locked to the sampling, and up to 100 raw
// counts of noise either way on every sample, about 60 000 distinct raw values in each
// channel ("distinct_per_channel"). The fastest iteration of each is taken.
//
// "vs_write" is the whole road the user waits on, from the call to the file closed
// under its name (flushed to disk, as every file of the suite is replaced), in wall
// time, against a plain write of the same bytes as `dd bs=1M conv=fsync` makes it:
// writes of 1 MiB into a fresh file, then fsync. Both end with their file on disk, so
// the disk's speed is in both. "vs_plain_write" is the export's CPU time (every thread
// of the process) against plain writes of the same bytes that flush nothing, which stay
// in the page cache: the cost of making the text, for information.
//
// The exports stream their file: the lines are made in a fixed buffer that stays in the
// caches and are copied into a writer with three 4 MiB blocks that a thread of its own
// writes while the next lines are made, sending each block to the disk at once and
// dropping it from the page cache when it is there, so the final flush has almost
// nothing left. Time grows linearly with samples x channels; memory beyond the loaded
// recording stays the same whatever its length.
//
// BM_ExportCsv: every channel to CSV in primary values (about 330 MB); at most 3 times
// the write. Each line is written through a pointer into a fixed buffer, and each
// cell's text straight from its value (a 16-bit channel's mostly by integer arithmetic
// from its raw value), the same for noisy values as for smooth ones. "peak_extra_mb" is
// the most heap in use during the export above what was in use before it, at most 64
// (the writer's 12 MiB of blocks, kept from the timed export just before, are not
// among it).
// BM_SaveAscii: the whole recording as an ASCII COMTRADE set (about 290 MB); at most
// 2 times the write. A 16-bit raw value's text is copied from a table of all of them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BenchMeasure.h"
#include "BenchRecording.h"
#include "ComtradeEx.h"
#include "ComtradeFiles.h"
#include "FileNames.h"
#include "SafeFile.h"

namespace {

using namespace corvanta;

std::map<std::string, double> gFastestSeconds;

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void KeepFastest(const std::string& Name, double Value) {
  auto [it, fresh] = gFastestSeconds.try_emplace(Name, Value);
  if (!fresh) it->second = std::min(it->second, Value);
}

// Runs Body once; keeps its fastest CPU time under Name and wall-clock time under
// Name + ".wall".
template <class Fn>
void TimeBoth(const std::string& Name, Fn Body) {
  const double wall = WallSeconds();
  benchdata::TimeFastest(gFastestSeconds, Name, Body);
  KeepFastest(Name + ".wall", WallSeconds() - wall);
}

std::string Folder() {
  static const std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "export_bench_XXXXXX").string();
    return std::string(mkdtemp(t.data()));
  }();
  return dir;
}

// The recording with Noise raw counts of noise; one is kept, made again when another
// noise is asked for.
TComtradeEx& Recording(int Noise) {
  static std::unique_ptr<TComtradeEx> rec;
  static int made = -1;
  if (!rec || made != Noise) {
    rec.reset();
    rec = std::make_unique<TComtradeEx>();
    benchdata::BuildRecording(*rec, Noise);
    rec->FileName = Folder() + "/bench.cfg";
    made = Noise;
  }
  return *rec;
}

double DistinctPerChannel(const TComtradeEx& Rec) {
  const TAnalogDescr* a = Rec.AnList().GetItem(0);
  return static_cast<double>(std::set<int32_t>(a->SDATA.data(), a->SDATA.data() + a->BufferSize()).size());
}

// The most heap in use above the start while Body runs, in MB, sampled every
// millisecond.
template <class Fn>
double PeakHeapMb(Fn Body) {
  return bench::PeakHeapAdded(Body, std::chrono::milliseconds(1)) / (1 << 20);
}

// Writes the bytes of the files named, read back, each as dd would: the reference.
// Each file is written three times and the fastest taken: the first write into fresh
// page cache also pays for memory the machine touches for the first time (on a virtual
// machine up to four times the write), which the export, writing through the same few
// pages, does not. Keeps the fastest pass under Name.
void TimeWriting(const std::string& Name, const std::vector<std::string>& Files) {
  double ddWall = 0, plain = 0;
  for (const std::string& f : Files) {
    const std::string bytes = ReadWholeFile(f);
    const std::string copy = f + ".copy";
    double fastest = 1e9;
    for (int pass = 0; pass < 3; ++pass) {
      const double start = WallSeconds();
      bench::WriteLikeDd(copy, bytes);
      fastest = std::min(fastest, WallSeconds() - start);
      std::filesystem::remove(copy);
    }
    ddWall += fastest;
    // The same bytes with plain writes, nothing flushed: the floor of any writer.
    const double plainStart = benchdata::CpuSeconds();
    {
      std::ofstream out(copy, std::ios::binary);
      for (size_t at = 0; at < bytes.size(); at += size_t(1) << 20)
        out.write(bytes.data() + at, static_cast<std::streamsize>(std::min(bytes.size() - at, size_t(1) << 20)));
    }
    plain += benchdata::CpuSeconds() - plainStart;
    std::filesystem::remove(copy);
  }
  KeepFastest(Name + ".wall", ddWall);
  KeepFastest(Name + ".plain", plain);
}

void Report(benchmark::State& State, const std::string& Work, const std::string& Write) {
  if (gFastestSeconds.count(Write + ".wall") && gFastestSeconds[Write + ".wall"] > 0) {
    State.counters["vs_write"] = gFastestSeconds[Work + ".wall"] / gFastestSeconds[Write + ".wall"];
    State.counters["write_s"] = gFastestSeconds[Write + ".wall"];
  }
  if (gFastestSeconds.count(Write + ".plain") && gFastestSeconds[Write + ".plain"] > 0)
    State.counters["vs_plain_write"] = gFastestSeconds[Work] / gFastestSeconds[Write + ".plain"];
}

void BM_ExportCsv(benchmark::State& State) {
  const int noise = static_cast<int>(State.range(0));
  TComtradeEx& rec = Recording(noise);
  const std::string name = Folder() + "/bench.csv";
  const std::string key = "Csv" + std::to_string(noise);
  double peakExtra = 0;
  double written = 0;
  for (auto _ : State) {
    TimeBoth(key, [&] { rec.SaveToCsv(name, false, false, dmPrimary); });
    State.PauseTiming();
    // Once more, watched for its memory and not timed: the watching costs time.
    const double extra = PeakHeapMb([&] { rec.SaveToCsv(name, false, false, dmPrimary); });
    peakExtra = std::max(peakExtra, extra);
    written = static_cast<double>(std::filesystem::file_size(name));
    TimeWriting(key + "Write", {name});
    State.ResumeTiming();
  }
  std::filesystem::remove(name);
  State.counters["mb"] = written / 1e6;
  State.counters["peak_extra_mb"] = peakExtra;
  State.counters["distinct_per_channel"] = DistinctPerChannel(rec);
  Report(State, key, key + "Write");
}
BENCHMARK(BM_ExportCsv)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveAscii(benchmark::State& State) {
  const int noise = static_cast<int>(State.range(0));
  TComtradeEx& rec = Recording(noise);
  const std::string name = Folder() + "/ascii.cfg";
  const std::string key = "Ascii" + std::to_string(noise);
  std::vector<std::string> files;
  for (auto _ : State) {
    TimeBoth(key, [&] { rec.SaveToFile(name, false, fmASCII, false, false); });
    State.PauseTiming();
    files.clear();
    for (const char* ext : {".cfg", ".dat", ".hdr", ".inf"})
      if (std::filesystem::exists(ChangeFileExt(name, ext))) files.push_back(ChangeFileExt(name, ext));
    TimeWriting(key + "Write", files);
    State.ResumeTiming();
  }
  double bytes = 0;
  for (const std::string& f : files) bytes += static_cast<double>(std::filesystem::file_size(f));
  for (const std::string& f : files) std::filesystem::remove(f);
  State.counters["mb"] = bytes / 1e6;
  State.counters["distinct_per_channel"] = DistinctPerChannel(rec);
  Report(State, key, key + "Write");
}
BENCHMARK(BM_SaveAscii)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Called by the program's main after the recording subsystem is up.
void RemoveExportBenchFiles() { std::filesystem::remove_all(Folder()); }
