#include "TraceWalk.h"

#include <algorithm>
#include <cmath>

#include "ChartData.h"
#include "Round.h"

namespace corvanta {

namespace {

constexpr long double kDay = 86400.0L;
constexpr long double kBand = 1 << 20;

int Clamped(long double v, long double lo, long double hi) {
  if (std::isnan(static_cast<double>(v))) return static_cast<int>(lo);
  return static_cast<int>(std::clamp(v, lo, hi));
}

struct TSample {
  int X = 0, Y = 0;
  TChartTime T = 0;
  bool Edge = false;
};

struct TColumn {
  bool Valid = false;
  int X = 0;
  TSample First, Last;
  int MinY = 0, MaxY = 0;
};

class TAnalogWalk {
public:
  TAnalogWalk(TChartCanvas& c, TPointSet& ps, const TTraceFrame& f, TDrawMode mode)
      : FCanvas(c), FPs(ps), FFrame(f), FMode(mode) {}

  void Add(TChartTime t, double v, bool edge) {
    TSample s{FFrame.XOf(t), FFrame.YOf(v), t, edge};
    if (FCol.Valid && s.X == FCol.X) {
      FCol.Last = s;
      FCol.MinY = std::min(FCol.MinY, s.Y);
      FCol.MaxY = std::max(FCol.MaxY, s.Y);
      return;
    }
    if (FCol.Valid) {
      Stroke(FCol);
      if (FPrev.Valid) Join(FPrev.Last, FCol.First);
      FPrev = FCol;
    }
    FCol = TColumn{true, s.X, s, s, s.Y, s.Y};
  }

  void Finish() {
    if (!FCol.Valid) return;
    Stroke(FCol);
    if (FPrev.Valid) Join(FPrev.Last, FCol.First);
  }

private:
  void Stroke(const TColumn& c) {
    const TRect& r = FFrame.Trace;
    if (c.X < r.Left || c.X >= r.Right || c.MinY == c.MaxY) return;
    const int lo = std::clamp(c.MinY, r.Top, r.Bottom - 1), hi = std::clamp(c.MaxY, r.Top, r.Bottom - 1);
    if (lo != hi) FCanvas.Line({c.X, lo}, {c.X, hi});
  }

  void Join(const TSample& a, const TSample& b) {
    if (FPs.LinkLimitOn && static_cast<double>((b.T - a.T) * kDay) > FPs.LinkTimeLimit) return;
    const TRect& r = FFrame.Trace;
    if ((a.X < r.Left && b.X < r.Left) || (a.X >= r.Right && b.X >= r.Right)) return;
    if ((a.Y < r.Top && b.Y < r.Top) || (a.Y >= r.Bottom && b.Y >= r.Bottom)) return;
    if (FMode == dmSTAIRS) {
      FCanvas.Line({a.X, a.Y}, {b.X, a.Y});
      FCanvas.Line({b.X, a.Y}, {b.X, b.Y});
    } else {
      FCanvas.Line({a.X, a.Y}, {b.X, b.Y});
    }
  }

  TChartCanvas& FCanvas;
  TPointSet& FPs;
  const TTraceFrame& FFrame;
  TDrawMode FMode;
  TColumn FCol, FPrev;
};

// Value at T between (t1, v1) and (t2, v2): interpolated, or held for steps.
double ValueBetween(TDrawMode mode, TChartTime t1, double v1, TChartTime t2, double v2, TChartTime T) {
  if (mode == dmSTAIRS || !(t2 > t1)) return v1;
  return v1 + (v2 - v1) * static_cast<double>((T - t1) / (t2 - t1));
}

void DrawTriggerLine(TChartCanvas& c, const TTraceFrame& f, TPointSet& ps, bool withText) {
  const TChartTime trig = ps.GetTrigTime();
  if (!(trig > f.WindowStart && trig < f.WindowEnd)) return;
  const int x = f.XOf(trig);
  c.SetPen(ColorRed, 1, true);
  if (withText) {
    const int th = c.TextHeight("t");
    c.TextRect(f.Trace, x + c.TextWidth("t"), f.Trace.Bottom - 3 * th / 2, "<-trg ");
  }
  c.Line({x, f.Trace.Top}, {x, f.Trace.Bottom - 1});
}

void DrawSquare(TChartCanvas& c, int x, int y) {
  c.Line({x - 2, y - 2}, {x + 1, y - 2});
  c.Line({x + 1, y - 2}, {x + 1, y + 1});
  c.Line({x + 1, y + 1}, {x - 2, y + 1});
  c.Line({x - 2, y + 1}, {x - 2, y - 2});
}

// Sample points of an analog point set from index First to Last, unless the first
// samples lie closer than 4 pixels.
void DrawSamplePoints(TChartCanvas& c, const TTraceFrame& f, TPointSet& ps, int32_t first, int32_t last) {
  int prevX = 0;
  bool havePrev = false;
  for (int32_t i = first; i <= std::min(last, first + 10); ++i) {
    TChartTime t;
    if (!ps.GetTime(i, t)) continue;
    const int x = f.XOf(t);
    if (havePrev && std::abs(x - prevX) < 4) return;
    prevX = x;
    havePrev = true;
  }
  c.SetPen(ColorBlack, 1, false);
  for (int32_t i = first; i <= last; ++i) {
    TChartTime t;
    double v;
    if (!ps.GetTime(i, t) || !ps.GetValue(i, v)) continue;
    const int y = f.YOf(v);
    if (y > f.Trace.Top && y < f.Trace.Bottom - 1) DrawSquare(c, f.XOf(t), y);
  }
}

}  // namespace

int TTraceFrame::XOf(TChartTime T) const {
  const long double w = Trace.Right - Trace.Left;
  const long double span = WindowEnd - WindowStart;
  if (!(span > 0)) return Trace.Left;
  return Clamped(std::trunc((T - WindowStart) / span * w), -kBand, kBand) + Trace.Left;
}

int TTraceFrame::YOf(double V) const {
  const long double h = Trace.Bottom - Trace.Top;
  const long double span = static_cast<long double>(Upper) - Lower;
  if (!(span != 0)) return Trace.Bottom;
  const long double y = Trace.Bottom - std::nearbyint(h * (V - Lower) / span);
  return Clamped(y, Trace.Top - kBand, Trace.Bottom + kBand);
}

void DrawAnalogSignal(TChartCanvas& Canvas, TSignal& Signal, const TTraceFrame& F) {
  TDrawMode mode = Signal.GetDrawMode();
  if (mode == dmDEFAULT) mode = F.ChartDrawMode;
  for (int k = 0; k < Signal.PointSetCount(); ++k) {
    TPointSet& ps = *Signal.GetPointSet(k);
    TPointValue cur;
    if (!ps.GetDrawStartPoint(cur, F.WindowStart, F.WindowEnd)) continue;
    Canvas.SetPen(Signal.Color, F.PenWidth, false);
    TAnalogWalk walk(Canvas, ps, F, mode);
    const int32_t first = static_cast<int32_t>(cur.Index);
    int32_t last = first;
    TChartTime lastT = cur.Time;
    double lastV = cur.Value;
    bool haveLast = cur.Valid;
    if (cur.Valid) walk.Add(cur.Time, cur.Value, cur.AfterStart);
    for (int32_t i = first + 1; i < ps.Count; ++i) {
      TChartTime t;
      double v;
      if (!ps.GetTime(i, t) || !ps.GetValue(i, v)) continue;  // an unreadable sample is skipped
      last = i;
      if (t > F.WindowEnd) {
        if (haveLast) walk.Add(F.WindowEnd, ValueBetween(mode, lastT, lastV, t, v, F.WindowEnd), true);
        break;
      }
      walk.Add(t, v, false);
      lastT = t;
      lastV = v;
      haveLast = true;
    }
    walk.Finish();
    if (HasOption(F.Options, voTrigPoints)) DrawTriggerLine(Canvas, F, ps, true);
    if (HasOption(F.Options, voPoints)) DrawSamplePoints(Canvas, F, ps, first, last);
  }
}

void DrawBinarySignal(TChartCanvas& Canvas, TSignal& Signal, const TTraceFrame& F, const TRect& Band) {
  const int middle = Band.Top + (Band.Bottom - Band.Top) / 2;
  const bool markMany = HasOption(F.Options, voPoints) && HasOption(F.Options, voMarkManyStates);
  auto bar = [&](int xa, int xb, bool high) {
    if (xb <= xa) return;
    const int w = high ? F.HighWidth : F.LowWidth;
    Canvas.FillRect({xa, middle - w / 2, xb, middle - w / 2 + w}, high ? Signal.Color : ColorBlack);
  };
  for (int k = 0; k < Signal.PointSetCount(); ++k) {
    TPointSet& ps = *Signal.GetPointSet(k);
    TPointValue cur;
    if (!ps.GetDrawStartPoint(cur, F.WindowStart, F.WindowEnd)) continue;
    bool state = cur.Valid && cur.Value != 0;
    int x0 = F.XOf(cur.Time);
    int colX = x0, colChanges = 0;
    bool colEntry = state;
    auto finishColumn = [&] {
      const int need = (!colEntry && !state) ? 2 : 1;
      if (markMany && colChanges > need) {
        Canvas.SetPen(F.AmbiguityColor, F.PenWidth, false);
        Canvas.Line({colX, middle + F.PenWidth}, {colX, F.Trace.Bottom - F.PenWidth});
      }
    };
    int endX = x0;
    const int32_t first = static_cast<int32_t>(cur.Index);
    for (int32_t i = first + 1; i < ps.Count; ++i) {
      TChartTime t;
      double v;
      if (!ps.GetTime(i, t)) continue;
      if (t > F.WindowEnd) {
        endX = F.XOf(F.WindowEnd);
        break;
      }
      endX = F.XOf(t);
      if (!ps.GetValue(i, v)) continue;
      const bool b = v != 0;
      if (endX != colX) {
        finishColumn();
        colX = endX;
        colChanges = 0;
        colEntry = state;
      }
      if (b != state) {
        bar(x0, endX, state);
        x0 = endX;
        state = b;
        ++colChanges;
      }
    }
    finishColumn();
    bar(x0, endX, state);
    if (HasOption(F.Options, voTrigPoints)) DrawTriggerLine(Canvas, F, ps, false);
  }
}

}  // namespace corvanta
