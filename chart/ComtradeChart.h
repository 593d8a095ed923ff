#pragma once
// Shows a COMTRADE recording in a chart: one plot, one signal and one point set per
// channel (analog channels first), answering the chart's data events from the
// recording. Each point set names its recording and channel (TPointSet::Recording,
// Channel), and its envelope cache folds the channel's buffer while the binding fills.
// The recording must outlive the binding's use by the chart, and the binding must not
// outlive the chart (it gives the chart's events back when it goes).
#include <cstdint>

#include "ChartTypes.h"

namespace corvanta {

class TChartCore;
class TComtrade;
class TPointSet;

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
