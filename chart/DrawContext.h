#pragma once
// The geometry of one drawing surface: its resolution, the rectangles of the header,
// the plot areas and the text column, the time window and its grid.
#include "ChartTypes.h"
#include "TimeGrid.h"

namespace corvanta {

enum TSurfaceKind : uint8_t { skScreen = 0, skPrinter = 1 };

struct TDrawContext {
  TSurfaceKind Surface = skScreen;
  bool TextColumn = true;
  int32_t Width = 0, Height = 0;  // the printable area on a printer
  int32_t DpiX = 96, DpiY = 96;
  int32_t Colors = 16;
  // The whole sheet and where the printable area starts on it (device pixels; 0 on
  // the screen).
  int32_t PhysWidth = 0, PhysHeight = 0, PhysOffsetX = 0, PhysOffsetY = 0;
  // Page margins (mm), the printer's only.
  double LeftMargin = 5, TopMargin = 5, RightMargin = 5, BottomMargin = 5;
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
