#pragma once
// The geometry of one drawing surface: its resolution, the rectangles of the header,
// the plot areas and the text column, the time window and its grid.
#include "ChartTypes.h"
#include "TimeGrid.h"

namespace corvanta {

struct TDrawContext {
  bool TextColumn = true;
  int32_t Width = 0, Height = 0;
  int32_t DpiX = 96, DpiY = 96;
  // The time window: offset and size in percent of the data length, and its times.
  double WindowOffset = 0;
  double WindowSize = 100;
  TChartTime WindowStart = 0, WindowEnd = 0;
  double RelStart = 0, RelEnd = 0;  // seconds from the trigger
  double WindowLength = 0;          // seconds
  TRect Client, Work, TimeAxis, Header, PlotsArea, Analog, Binary, AnalogLessText, BinaryLessText, Splitter,
      Separator;
  TTimeGrid Grid;
};

}  // namespace corvanta
