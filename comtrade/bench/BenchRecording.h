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

inline void BuildRecording(TComtrade& c) {
  c.FileParam.Station_Name = "Bench";
  c.FileParam.Rec_Dev_Id = "Generator";
  c.FileParam.TimeMultiplier = 1;
  c.FileParam.UsStartPomTime.FromMicroseconds(int64_t(45000) * 86400 * 1000000);
  c.FileParam.UsWzwTime = c.FileParam.UsStartPomTime;
  c.RateList().AddRate()->Freq = 10000;
  c.RateList().SetSegmentEnd(0, kSamples);
  for (int ch = 0; ch < kAnalog; ++ch) {
    TAnalogDescr* a = c.AnList().AddSyg(mmINT16);
    a->SetName("A" + std::to_string(ch + 1));
    a->SetUnits("V");
    a->Multipl = 0.01;
    a->RangMin = -32767;
    a->RangMax = 32767;
  }
  for (int ch = 0; ch < kStatus; ++ch) c.CyfList().AddSyg()->SetName("D" + std::to_string(ch + 1));
  c.FSetBufSize(kSamples);
  for (int ch = 0; ch < kAnalog; ++ch) {
    int32_t* p = c.AnList().GetItem(ch)->SDATA.data();
    for (int32_t i = 0; i < kSamples; ++i)
      p[i] = static_cast<int32_t>(30000 * std::sin(2 * M_PI * 50 * i / 10000.0 + ch));
  }
  for (int ch = 0; ch < kStatus; ++ch) {
    uint8_t* p = c.CyfList().GetItem(ch)->BData.data();
    for (int32_t i = 0; i < kSamples; ++i) p[i] = (i / (1000 + 37 * ch)) & 1;
  }
  c.ValidateData();
}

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
