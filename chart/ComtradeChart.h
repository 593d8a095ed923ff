#pragma once
// Shows a COMTRADE recording in a chart: one plot, one signal and one point set per
// channel (analog channels first), answering the chart's data events from the
// recording. The recording must outlive the binding's use by the chart, and the
// binding must not outlive the chart (it gives the chart's events back when it goes).
#include <cstdint>

#include "ChartTypes.h"

namespace corvanta {

class TChartCore;
class TComtrade;
class TPointSet;
class TSygDescr;

// Gives a point set bound to Channel (analog: a TAnalogDescr, binary: a TCyfrDescr)
// its envelope and data range for samples 0 .. Count - 1, folded straight from the
// channel's buffer in one pass while the recording is bound: the same the chart's own
// pass over the data source would give, at a fraction of its cost. False, with
// nothing set, where that pass is needed (a channel of doubles, values that are no
// number, a source that fails).
bool FoldChannelEnvelope(TPointSet& PointSet, const TSygDescr& Channel);
// FoldChannelEnvelope for a point set whose ChannelRef is its channel: a
// TPointSet::TEnvelopeFolder, so that the envelope is folded when first drawn.
bool FoldBoundChannel(TPointSet& PointSet);
// The data range alone that FoldChannelEnvelope would give an analog point set, from
// the extremes of the channel's raw samples in one pass and without the envelope's
// memory; false, with nothing set, where FoldChannelEnvelope would fail.
bool SetChannelDataRange(TPointSet& PointSet, const TSygDescr& Channel);

class TComtradeChartBinding {
public:
  // Takes the chart's OnGetVal and OnGetTime.
  explicit TComtradeChartBinding(TChartCore& Chart);
  ~TComtradeChartBinding();
  TComtradeChartBinding(const TComtradeChartBinding&) = delete;
  TComtradeChartBinding& operator=(const TComtradeChartBinding&) = delete;

  // Adds the recording's channels inside one update of the chart.
  void Fill(TComtrade& Recording);

  // After the recording's values changed with its length kept (an edit, another data
  // mode): its point sets fold their envelopes and data ranges again, and the chart
  // redraws them.
  void DataChanged(const TComtrade& Recording);

  // Analog channels give their scaled value, binary ones 1.0 or 0.0.
  bool GetVal(TPointSet& PointSet, uint32_t NrProb, double& Val);
  // The start of the recording plus the sample's time and the analog channel's skew.
  bool GetTime(TPointSet& PointSet, uint32_t NrProb, TChartTime& ATime);

  // Start and trigger of a recording as chart times, exact to the microsecond.
  static TChartTime StartOf(const TComtrade& Recording);
  static TChartTime TriggerOf(const TComtrade& Recording);

private:
  TChartCore& FChart;
};

}  // namespace corvanta
