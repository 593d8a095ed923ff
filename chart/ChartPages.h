#pragma once
// A printed page: one time slice of the recording and the plots that fit on its paper.
#include <vector>

#include "ChartData.h"
#include "DrawContext.h"

namespace corvanta {

class TChartCore;

class TvkPage {
public:
  // Template: the printer context laid out for the page's column; the page keeps a copy.
  TvkPage(TChartCore& Chart, const TDrawContext& Template, TChartTime PageStart, TChartTime PageEnd);
  void AddPlot(TPlot& Plot) { FPlots.push_back(&Plot); }
  // The plots' heights (mm), each with the separator when that is positive.
  double PlotsHeightMm() const;

  TChartCore& Chart() const { return *FChart; }
  const std::vector<TPlot*>& PagePlots() const { return FPlots; }
  TChartTime PageStart() const { return FPageStart; }
  TChartTime PageEnd() const { return FPageEnd; }
  const TDrawContext& Context() const { return FContext; }

private:
  TChartCore* FChart;
  std::vector<TPlot*> FPlots;  // not owned
  TChartTime FPageStart, FPageEnd;
  TDrawContext FContext;
};

}  // namespace corvanta
