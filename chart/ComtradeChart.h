#pragma once
// Shows COMTRADE recordings in a chart, and answers the chart's data events from them:
// one point set per channel, which names its recording and channel (TPointSet::Recording,
// Channel). Fill gives each channel of one recording a plot and a signal of its own (the
// fault-location window, the chart's tools); the viewers make and match their signals
// themselves and bind each point set here (Bind). A point set folds its envelope when
// its plot is first drawn (the chart's redraw cycles and every other use of the data
// run on the thread of the chart's window).
// The recording must outlive the binding's use by the chart, and the binding must not
// outlive the chart (it gives the chart's events back when it goes).
#include <cstdint>
#include <string>
#include <string_view>

#include "ChartTypes.h"
#include "Properties.h"

namespace corvanta {

class TChartCore;
class TComtrade;
class TPointSet;
class TSignal;
class TSygDescr;

class TComtradeChartBinding {
public:
  // Takes the chart's OnGetVal and OnGetTime.
  explicit TComtradeChartBinding(TChartCore& Chart);
  ~TComtradeChartBinding();
  TComtradeChartBinding(const TComtradeChartBinding&) = delete;
  TComtradeChartBinding& operator=(const TComtradeChartBinding&) = delete;

  // Adds the recording's channels (analog first) inside one update of the chart.
  void Fill(TComtrade& Recording);

  // After the recording's values changed with its length kept (an edit, another data
  // mode): its point sets forget their envelopes and data ranges, which are folded again
  // when next asked for, and the chart redraws them.
  void DataChanged(const TComtrade& Recording);

  // A new plot for a channel of Recording, with one signal: the plot's properties and its
  // key "[station].[device].[channel id]", the signal's names, units and line frequency
  // (the chart's default when the recording names none).
  TSignal* AddSignal(const TComtrade& Recording, const TSygDescr& Channel, bool Analog);
  // PointSet shows Channel of Recording: its kind, channel, recording, time base, the
  // recording's file name and the channel's wave comment.
  void Bind(TPointSet& PointSet, TComtrade& Recording, TSygDescr& Channel, bool Analog);
  // The recording-wide values of a point set: start, trigger, length, sample count and
  // whether the samples are evenly spaced (one sampling rate).
  static void SetTimeBase(TPointSet& PointSet, const TComtrade& Recording);

  // Analog channels give their scaled value, binary ones 1.0 or 0.0; without a sample
  // (beyond the count, no channel) false and 0.0.
  bool GetVal(TPointSet& PointSet, uint32_t NrProb, double& Val);
  // The start of the recording plus the sample's time and the analog channel's skew;
  // without a sample false, the time untouched.
  bool GetTime(TPointSet& PointSet, uint32_t NrProb, TChartTime& ATime);

  // Start and trigger of a recording as chart times, exact to the microsecond.
  static TChartTime StartOf(const TComtrade& Recording);
  static TChartTime TriggerOf(const TComtrade& Recording);
  // The samples a point set of Recording shows: those the rates give and the data holds.
  static int32_t SampleCount(const TComtrade& Recording);

private:
  // Kept holds Text, as it was when equal: the properties it is given to share it.
  static const TPropText& Shared(TPropText& Kept, std::string_view Text);
  // "[station].[device].[", the head of the keys of the channels of the recording
  // whose kept texts these are.
  const TPropText& KeyHead(const TPropText& Station, const TPropText& Device);

  TChartCore& FChart;
  // The texts of the recording bound last, one for all its channels' properties.
  TPropText FStation, FDevice, FFileName;
  // Of the channel bound last: the next one has the same often.
  TPropText FUnits, FDescr;
  TPropText FKeyHead, FHeadStation, FHeadDevice;  // the head and what it was made of
  std::string FFilePath;  // the path FFileName was taken from
};

}  // namespace corvanta
