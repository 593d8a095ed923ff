#pragma once
// The walks over the samples of a signal inside the time window: every sample that
// falls on one pixel column becomes part of one vertical stroke, so the lines drawn
// per trace are bounded by its width in pixels.
#include <cstdint>
#include <vector>

#include "ChartCanvas.h"
#include "ChartTypes.h"

namespace corvanta {

class TSignal;
class TChartCore;
class TComtrade;

// The first sample of each pixel column, found once per render for all point sets
// that share their sample times (TPointSet::SharedTimeBase): the channels of a recording
// walk its times once, not once each. Cleared before each render, as the times may
// have changed since.
struct TColumnStartsCache {
  struct TEntry {
    const TChartCore* Chart = nullptr;
    const TComtrade* TimeBase = nullptr;
    TChartTime StartDateTime = 0, WindowStart = 0, WindowEnd = 0;
    double TimeCorrection = 0;
    int32_t Count = 0;
    bool Equidistant = false;
    int Left = 0, Right = 0;
    bool SpanValid = false;
    int32_t First = 0, End = 0;
    double PerColumn = 0;
    std::vector<int64_t> Starts;  // empty until a walk asks for them
    // The columns' first blocks at each envelope level (block size and count) asked for.
    struct TBlocks {
      int64_t Size = 0, Count = 0;
      std::vector<int64_t> Columns;
    };
    std::vector<TBlocks> Blocks;
  };
  std::vector<TEntry> Entries;
  void Clear() { Entries.clear(); }
};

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
  // Shared pixel columns of the current render; nullptr: each walk finds its own.
  TColumnStartsCache* Columns = nullptr;

  // Pixel positions; computed in floating point and kept within a band around the
  // trace before they become integers, so deep zoom never overflows.
  int XOf(TChartTime T) const;
  int YOf(double V) const;
};

void DrawAnalogSignal(TChartCanvas& Canvas, TSignal& Signal, const TTraceFrame& Frame);
// Band: the signal's own strip at the bottom of the trace.
void DrawBinarySignal(TChartCanvas& Canvas, TSignal& Signal, const TTraceFrame& Frame, const TRect& Band);

}  // namespace corvanta
