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

// Analog channels of 50 Hz sines of different phase and status channels of square waves
// of different periods, Samples at Rate.
inline void BuildRecording(TComtrade& c, int Analog, int Status, int32_t Samples, int Rate) {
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
    for (int32_t i = 0; i < Samples; ++i)
      p[i] = static_cast<int32_t>(30000 * std::sin(2 * M_PI * 50 * i / double(Rate) + ch));
  }
  for (int ch = 0; ch < Status; ++ch) {
    uint8_t* p = c.CyfList().GetItem(ch)->BData.data();
    for (int32_t i = 0; i < Samples; ++i) p[i] = (i / (1000 + 37 * ch)) & 1;
  }
  c.ValidateData();
}

inline void BuildRecording(TComtrade& c) { BuildRecording(c, kAnalog, kStatus, kSamples, 10000); }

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
