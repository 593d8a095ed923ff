#pragma once
// The walks over the samples of a signal inside the time window: every sample that
// falls on one pixel column becomes part of one vertical stroke, so the lines drawn
// per trace are bounded by its width in pixels.
#include "ChartCanvas.h"
#include "ChartTypes.h"

namespace corvanta {

class TSignal;

struct TTraceFrame {
  TRect Trace;                   // where the trace is drawn
  TChartTime WindowStart = 0, WindowEnd = 0;
  double Lower = 0, Upper = 1;   // visible values at the bottom and the top
  int PenWidth = 1;              // pixels
  int HighWidth = 5, LowWidth = 1;
  TChartOptions Options = 0;
  TColor AmbiguityColor = ColorRed;
  TDrawMode ChartDrawMode = dmCROSS;
  // Where a pixel column holds many samples, fold it from the point set's envelopes;
  // off, every sample in the window is read (the exact walk).
  bool UseEnvelopes = true;

  // Pixel positions; computed in floating point and kept within a band around the
  // trace before they become integers, so deep zoom never overflows.
  int XOf(TChartTime T) const;
  int YOf(double V) const;
};

void DrawAnalogSignal(TChartCanvas& Canvas, TSignal& Signal, const TTraceFrame& Frame);
// Band: the signal's own strip at the bottom of the trace.
void DrawBinarySignal(TChartCanvas& Canvas, TSignal& Signal, const TTraceFrame& Frame, const TRect& Band);

}  // namespace corvanta
