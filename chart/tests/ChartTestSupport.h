#pragma once
// Shared by the chart tests: the chart's texts in a fresh dictionary, and a data
// source over vectors that counts what the chart asks of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "ChartCore.h"
#include "ChartTexts.h"

namespace corvanta::testing_support {

// Values of fake channels: a sine of 20 samples a period, and a bit that toggles each sample.
inline double Sine(int i) { return 100 * std::sin(2 * std::numbers::pi * i / 20.0); }
inline double Bit(int i) { return double(i % 2); }

constexpr long double kDay = 86400.0L;
// 12 May 2016 10:15:30.000
constexpr long double kBase = 42502.0L + (10 * 3600 + 15 * 60 + 30) / kDay;

inline long double At(double seconds) { return kBase + seconds / kDay; }

// Samples of one channel; AddChannel tells which channel a point set reads.
struct TFakeChannel {
  std::vector<double> Values;
  std::vector<long double> Times;  // absolute date-times
};

inline std::unordered_map<const TPointSet*, const TFakeChannel*>& FakeChannels() {
  static std::unordered_map<const TPointSet*, const TFakeChannel*> channels;
  return channels;
}
inline const TFakeChannel* FakeChannelOf(const TPointSet& ps) {
  const auto it = FakeChannels().find(&ps);
  return it == FakeChannels().end() ? nullptr : it->second;
}

class TFakeSource {
public:
  bool GetVal(TPointSet& ps, uint32_t n, double& v) {
    ++ValCalls;
    const TFakeChannel* ch = FakeChannelOf(ps);
    if (n >= static_cast<uint32_t>(ps.Count) || n >= ch->Values.size()) {
      ++OutsideCalls;
      return false;
    }
    v = ch->Values[n];
    return true;
  }
  bool GetTime(TPointSet& ps, uint32_t n, long double& t) {
    ++TimeCalls;
    const TFakeChannel* ch = FakeChannelOf(ps);
    if (n >= static_cast<uint32_t>(ps.Count) || n >= ch->Times.size()) {
      ++OutsideCalls;
      return false;
    }
    t = ch->Times[n];
    return true;
  }
  void Attach(TChartCore& chart) {
    chart.OnGetVal = TGetValEvent::Of<TFakeSource, &TFakeSource::GetVal>(this);
    chart.OnGetTime = TGetTimeEvent::Of<TFakeSource, &TFakeSource::GetTime>(this);
  }
  void ResetCounts() { ValCalls = TimeCalls = 0; }

  int ValCalls = 0;
  int TimeCalls = 0;
  int OutsideCalls = 0;  // samples asked for that do not exist
};

// Equidistant channel: n samples from start (seconds after kBase), step seconds apart.
inline TFakeChannel Regular(int n, double start, double step, double (*value)(int) = nullptr) {
  TFakeChannel ch;
  for (int i = 0; i < n; ++i) {
    ch.Times.push_back(At(start + i * step));
    ch.Values.push_back(value ? value(i) : i);
  }
  return ch;
}

// A point set over a channel, with the bounds that the channel gives.
inline TPointSet* AddChannel(TSignal& s, TFakeChannel& ch, TPointSetKind kind, bool equidistant = true) {
  TPointSet* ps = s.AddPointSet();
  ps->Kind = kind;
  FakeChannels()[ps] = &ch;
  ps->Count = static_cast<int32_t>(ch.Values.size());
  ps->Equidistant = equidistant;
  ps->StartDateTime = ch.Times.front();
  ps->Duration = (ch.Times.back() - ch.Times.front()) * kDay;
  return ps;
}

}  // namespace corvanta::testing_support
