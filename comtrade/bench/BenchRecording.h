#pragma once
// The large recording of the benchmarks: 64 analog channels (50 Hz sines of
// different phase) and 32 status channels (square waves of different periods),
// 600 000 samples at 10 kHz. The COMTRADE benchmark and the viewer's benchmark load
// the same sets, and time their work the same way.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "BenchMeasure.h"
#include "Comtrade.h"

namespace corvanta::benchdata {

constexpr int kAnalog = 64;
constexpr int kStatus = 32;
constexpr int32_t kSamples = 600000;

// Raw counts of noise, up to Noise either way, as an analog front end adds them: a
// recording of the field holds tens of thousands of distinct raw values per channel,
// where a pure sine holds a few thousand. The same for every run (a fixed generator).
class TBenchNoise {
public:
  TBenchNoise(int Noise, uint64_t Seed) : FNoise(Noise), FState(Seed * 0x9E3779B97F4A7C15ull + 1) {}
  int32_t Next() {
    if (FNoise <= 0) return 0;
    FState ^= FState << 13;
    FState ^= FState >> 7;
    FState ^= FState << 17;
    return static_cast<int32_t>(FState % uint64_t(2 * FNoise + 1)) - FNoise;
  }

private:
  int FNoise;
  uint64_t FState;
};

// Analog channels of 50 Hz sines of different phase and status channels of square waves
// of different periods, Samples at Rate. With Noise, the analog channels are as a
// recorder in the field takes them: the line a little off 50 Hz (49.95 Hz, so that no
// period repeats the samples of another) and Noise raw counts of noise on every sample.
inline void BuildRecording(TComtrade& c, int Analog, int Status, int32_t Samples, int Rate, int Noise = 0) {
  const double line = Noise > 0 ? 49.95 : 50;
  c.FileParam.Station_Name = "Bench";
  c.FileParam.Rec_Dev_Id = "Generator";
  c.FileParam.TimeMultiplier = 1;
  c.FileParam.UsStartPomTime.FromMicroseconds(int64_t(45000) * 86400 * 1000000);
  c.FileParam.UsWzwTime = c.FileParam.UsStartPomTime;
  c.RateList().AddRate()->Freq = Rate;
  c.RateList().SetSegmentEnd(0, Samples);
  for (int ch = 0; ch < Analog; ++ch) {
    TAnalogDescr* a = c.AnList().AddSyg(mmINT16);
    a->SetName("A" + std::to_string(ch + 1));
    a->SetUnits("V");
    a->Multipl = 0.01;
    a->RangMin = -32767;
    a->RangMax = 32767;
  }
  for (int ch = 0; ch < Status; ++ch) c.CyfList().AddSyg()->SetName("D" + std::to_string(ch + 1));
  c.FSetBufSize(Samples);
  for (int ch = 0; ch < Analog; ++ch) {
    int32_t* p = c.AnList().GetItem(ch)->SDATA.data();
    TBenchNoise noise(Noise, uint64_t(ch) + 1);
    for (int32_t i = 0; i < Samples; ++i)
      p[i] = std::clamp(static_cast<int32_t>(30000 * std::sin(2 * M_PI * line * i / double(Rate) + ch)) + noise.Next(),
                        -32767, 32767);
  }
  for (int ch = 0; ch < Status; ++ch) {
    uint8_t* p = c.CyfList().GetItem(ch)->BData.data();
    for (int32_t i = 0; i < Samples; ++i) p[i] = (i / (1000 + 37 * ch)) & 1;
  }
  c.ValidateData();
}

inline void BuildRecording(TComtrade& c, int Noise = 0) { BuildRecording(c, kAnalog, kStatus, kSamples, 10000, Noise); }

using bench::CpuSeconds;

// Times one run of Body and keeps the fastest run under Name.
template <class Fn>
void TimeFastest(std::map<std::string, double>& Fastest, const std::string& Name, Fn Body) {
  const double start = CpuSeconds();
  Body();
  const double spent = CpuSeconds() - start;
  auto [it, fresh] = Fastest.try_emplace(Name, spent);
  if (!fresh) it->second = std::min(it->second, spent);
}

}  // namespace corvanta::benchdata
