#include "TraceWalk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ChartData.h"
#include "Envelope.h"
#include "Round.h"

namespace corvanta {

namespace {

constexpr long double kBand = 1 << 20;

// V rounded to a whole number by the current rounding mode, as nearbyint rounds it,
// without a call into the maths library: adding and taking away 2^52 leaves no fraction.
// Exact below 2^52; larger values are whole already and lie far outside the band.
inline double RoundByMode(double v) {
  constexpr double k = 4503599627370496.0;
  return v >= 0 ? (v + k) - k : (v - k) + k;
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
  // A column folded from an envelope reads its end samples' values only when a join
  // needs them: level-0 blocks FirstBlock and LastBlock hold them, Fallback stands in for
  // an unreadable one.
  const TSampleEnvelope* Env = nullptr;
  int64_t FirstBlock = 0, LastBlock = 0;
  double Fallback = 0;
};

class TAnalogWalk {
public:
  TAnalogWalk(TChartCanvas& c, TPointSet& ps, const TTraceFrame& f, TDrawMode mode)
      : FCanvas(c), FPs(ps), FFrame(f), FMode(mode) {}

  void Add(TChartTime t, double v, bool edge) {
    TSample s{FFrame.XOf(t), FFrame.YOf(v), t, edge};
    TColumn& col = *FCol;
    if (col.Valid && s.X == col.X) {
      col.Last = s;
      col.MinY = std::min(col.MinY, s.Y);
      col.MaxY = std::max(col.MaxY, s.Y);
      return;
    }
    NextColumn() = TColumn{true, s.X, s, s, s.Y, s.Y};
  }

  // The next column, to be filled in place (from the envelopes): the one before is
  // drawn and kept for its join.
  TColumn& NextColumn() {
    if (FCol->Valid) {
      Stroke(*FCol);
      if (FPrev->Valid) JoinColumns(*FPrev, *FCol);
      std::swap(FPrev, FCol);
    }
    // Field by field: the whole column cleared at once costs more than its drawing.
    TColumn& c = *FCol;
    c.Valid = false;
    c.Env = nullptr;
    return c;
  }

  void Finish() {
    if (FCol->Valid) {
      Stroke(*FCol);
      if (FPrev->Valid) JoinColumns(*FPrev, *FCol);
    }
    // One pen for the whole trace: its lines go to the canvas together.
    FCanvas.Lines(FLines.data(), FLines.size() / 2);
    FLines.clear();
  }

private:
  // The rows a column's stroke covers; false when it draws none.
  bool Stroked(const TColumn& c, int& lo, int& hi) const {
    const TRect& r = FFrame.Trace;
    if (c.X < r.Left || c.X >= r.Right || c.MinY == c.MaxY) return false;
    lo = std::clamp(c.MinY, r.Top, r.Bottom - 1);
    hi = std::clamp(c.MaxY, r.Top, r.Bottom - 1);
    if (lo > hi) std::swap(lo, hi);
    return lo != hi;
  }

  void Stroke(const TColumn& c) {
    const TRect& r = FFrame.Trace;
    if (c.X < r.Left || c.X >= r.Right || c.MinY == c.MaxY) return;
    const int lo = std::clamp(c.MinY, r.Top, r.Bottom - 1), hi = std::clamp(c.MaxY, r.Top, r.Bottom - 1);
    if (lo != hi) Line({c.X, lo}, {c.X, hi});
  }

  // Whether rows Y0..Y1 of neighbouring columns A and B are drawn by both strokes
  // already. A one-pixel join between them stays within those two columns and the rows
  // of its ends, so there it would add no pixel.
  bool StrokesCover(const TColumn& a, const TColumn& b, int y0, int y1) const {
    int loA = 0, hiA = 0, loB = 0, hiB = 0;
    // Strokes drawn downwards only: Qt lets the direction of one line decide whether an
    // upward line that follows gets its first pixel.
    if (FFrame.PenWidth > 1 || b.X != a.X + 1 || a.MinY > a.MaxY || b.MinY > b.MaxY) return false;
    if (!Stroked(a, loA, hiA) || !Stroked(b, loB, hiB)) return false;
    return std::max(loA, loB) <= std::min(y0, y1) && std::max(y0, y1) <= std::min(hiA, hiB);
  }

  void ResolveEnds(TColumn& c, bool first) {
    if (!c.Env) return;
    double v = c.Fallback;
    if (first) {
      c.Env->BlockFirst(c.FirstBlock, v);
      c.First.Y = FFrame.YOf(v);
    } else {
      c.Env->BlockLast(c.LastBlock, v);
      c.Last.Y = FFrame.YOf(v);
    }
  }

  void JoinColumns(TColumn& a, TColumn& b) {
    // Each column's end samples lie within its own extremes: when both strokes cover
    // both columns' extremes, no join can show, whatever the end values.
    if (StrokesCover(a, b, std::min({a.MinY, a.MaxY, b.MinY, b.MaxY}), std::max({a.MinY, a.MaxY, b.MinY, b.MaxY})))
      return;
    if (a.Env) {
      ResolveEnds(a, false);
      a.Env = nullptr;  // its first end is no longer needed: its own join is drawn
    }
    if (b.Env) ResolveEnds(b, true);
    if (StrokesCover(a, b, a.Last.Y, b.First.Y)) return;
    Join(a.Last, b.First);
  }

  void Join(const TSample& a, const TSample& b) {
    if (FPs.LinkLimitOn && static_cast<double>((b.T - a.T) * kSecPerDay) > FPs.LinkTimeLimit) return;
    const TRect& r = FFrame.Trace;
    if ((a.X < r.Left && b.X < r.Left) || (a.X >= r.Right && b.X >= r.Right)) return;
    if ((a.Y < r.Top && b.Y < r.Top) || (a.Y >= r.Bottom && b.Y >= r.Bottom)) return;
    if (FMode == dmSTAIRS) {
      Line({a.X, a.Y}, {b.X, a.Y});
      Line({b.X, a.Y}, {b.X, b.Y});
    } else {
      Line({a.X, a.Y}, {b.X, b.Y});
    }
  }

  void Line(TPoint a, TPoint b) {
    FLines.push_back(a);
    FLines.push_back(b);
  }

  TChartCanvas& FCanvas;
  TPointSet& FPs;
  const TTraceFrame& FFrame;
  TDrawMode FMode;
  TColumn FColumns[2];
  TColumn* FCol = &FColumns[0];
  TColumn* FPrev = &FColumns[1];
  std::vector<TPoint> FLines;  // pairs of end points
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

// The samples [First, End) of the window and how many fall on a pixel column.
struct TWindowSpan {
  int32_t First = 0, End = 0;
  double PerColumn = 0;
};

bool WindowSpan(TPointSet& ps, const TTraceFrame& f, TWindowSpan& span) {
  const int w = f.Trace.Right - f.Trace.Left;
  TChartTime first, last;
  if (w <= 0 || ps.Count <= 0 || !ps.GetTime(0, first) || !ps.GetTime(ps.Count - 1, last)) return false;
  if (f.WindowEnd < first || f.WindowStart > last) return false;
  span.First = f.WindowStart <= first ? 0 : ps.IndexAtOrAfter(f.WindowStart);
  span.End = ps.IndexAtOrAfter(f.WindowEnd);
  TChartTime t;
  if (ps.GetTime(span.End, t) && t <= f.WindowEnd) ++span.End;
  span.PerColumn = double(span.End - span.First) / w;
  return span.End > span.First;
}

// The first sample of each pixel column 0..W, by the same pixel rule as the exact walk
// (the search by time can land one sample off where a sample sits on a column edge).
std::vector<int64_t> ColumnStarts(TPointSet& ps, const TTraceFrame& f, const TWindowSpan& span) {
  const int w = f.Trace.Right - f.Trace.Left;
  std::vector<int64_t> s(static_cast<size_t>(w) + 1);
  const TChartTime dt = (f.WindowEnd - f.WindowStart) / w;
  auto xOf = [&](int64_t i, int& x) {
    TChartTime t;
    if (!ps.GetTime(static_cast<int32_t>(i), t)) return false;
    x = f.XOf(t) - f.Trace.Left;
    return true;
  };
  // Evenly spaced samples: the first guess is where the column's time falls between
  // the window's first and last sample, and the walk below settles it in a step or two.
  TChartTime t0 = 0, t1 = 0;
  const bool even = ps.Equidistant && span.End - 1 > span.First && ps.GetTime(span.First, t0) &&
                    ps.GetTime(span.End - 1, t1) && t1 > t0;
  auto guess = [&](int x) -> int64_t {
    const TChartTime t = f.WindowStart + dt * x;
    if (!even) return ps.IndexAtOrAfter(t);
    const double k = std::ceil(static_cast<double>((t - t0) / (t1 - t0)) * double(span.End - 1 - span.First));
    return span.First + static_cast<int64_t>(std::clamp(k, 0.0, double(span.End - span.First)));
  };
  for (int x = 0; x <= w; ++x) {
    int64_t idx = x == 0 ? span.First : x == w ? span.End : guess(x);
    idx = std::clamp<int64_t>(idx, span.First, span.End);
    if (x > 0 && x < w) {
      int px = 0;
      while (idx > span.First && xOf(idx - 1, px) && px >= x) --idx;
      while (idx < span.End && xOf(idx, px) && px < x) ++idx;
    }
    s[x] = x > 0 ? std::max(idx, s[x - 1]) : idx;
  }
  return s;
}

TColumnStartsCache::TEntry* SharedEntry(TPointSet& ps, const TTraceFrame& f) {
  const TComtrade* timeBase = ps.SharedTimeBase();
  if (!f.Columns || !timeBase) return nullptr;
  for (TColumnStartsCache::TEntry& e : f.Columns->Entries)
    if (e.Chart == ps.Chart() && e.TimeBase == timeBase && e.StartDateTime == ps.StartDateTime &&
        e.TimeCorrection == ps.TimeCorrection && e.Count == ps.Count && e.Equidistant == ps.Equidistant &&
        e.WindowStart == f.WindowStart && e.WindowEnd == f.WindowEnd && e.Left == f.Trace.Left &&
        e.Right == f.Trace.Right)
      return &e;
  TColumnStartsCache::TEntry e;
  e.Chart = ps.Chart();
  e.TimeBase = timeBase;
  e.StartDateTime = ps.StartDateTime;
  e.TimeCorrection = ps.TimeCorrection;
  e.Count = ps.Count;
  e.Equidistant = ps.Equidistant;
  e.WindowStart = f.WindowStart;
  e.WindowEnd = f.WindowEnd;
  e.Left = f.Trace.Left;
  e.Right = f.Trace.Right;
  TWindowSpan span;
  e.SpanValid = WindowSpan(ps, f, span);
  e.First = span.First;
  e.End = span.End;
  e.PerColumn = span.PerColumn;
  f.Columns->Entries.push_back(std::move(e));
  return &f.Columns->Entries.back();
}

// WindowSpan, shared between point sets of the same sample times.
bool SharedWindowSpan(TPointSet& ps, const TTraceFrame& f, TWindowSpan& span) {
  const TColumnStartsCache::TEntry* e = SharedEntry(ps, f);
  if (!e) return WindowSpan(ps, f, span);
  span = {e->First, e->End, e->PerColumn};
  return e->SpanValid;
}

// ColumnStarts, likewise.
const std::vector<int64_t>& SharedColumnStarts(TPointSet& ps, const TTraceFrame& f, const TWindowSpan& span,
                                               std::vector<int64_t>& own) {
  TColumnStartsCache::TEntry* e = SharedEntry(ps, f);
  if (!e) return own = ColumnStarts(ps, f, span);
  if (e->Starts.empty()) e->Starts = ColumnStarts(ps, f, span);
  return e->Starts;
}

// The same columns in blocks of an envelope level, to the nearest block boundary.
std::vector<int64_t> ColumnBlocks(const std::vector<int64_t>& starts, int64_t blockSize, int64_t blockCount) {
  std::vector<int64_t> b(starts.size());
  for (size_t x = 0; x < starts.size(); ++x) {
    b[x] = std::clamp<int64_t>((starts[x] + blockSize / 2) / blockSize, 0, blockCount);
    if (x > 0) b[x] = std::max(b[x], b[x - 1]);
  }
  return b;
}

// ColumnBlocks of the shared columns, kept with them: the channels of a recording read
// the same level.
const std::vector<int64_t>& SharedColumnBlocks(TPointSet& ps, const TTraceFrame& f, const TWindowSpan& span,
                                               int64_t blockSize, int64_t blockCount, std::vector<int64_t>& own) {
  std::vector<int64_t> ownStarts;
  const std::vector<int64_t>& starts = SharedColumnStarts(ps, f, span, ownStarts);
  TColumnStartsCache::TEntry* e = SharedEntry(ps, f);
  if (!e) return own = ColumnBlocks(starts, blockSize, blockCount);
  for (const TColumnStartsCache::TEntry::TBlocks& k : e->Blocks)
    if (k.Size == blockSize && k.Count == blockCount) return k.Columns;
  e->Blocks.push_back({blockSize, blockCount, ColumnBlocks(starts, blockSize, blockCount)});
  return e->Blocks.back().Columns;
}

bool DrawAnalogFromEnvelope(TChartCanvas& c, TPointSet& ps, const TTraceFrame& f, TDrawMode mode) {
  TWindowSpan span;
  if (!f.UseEnvelopes || ps.LinkLimitOn || !SharedWindowSpan(ps, f, span)) return false;
  if (span.PerColumn < TSampleEnvelope::kBaseBlock) return false;
  const TSampleEnvelope* env = ps.GetEnvelope();
  if (!env || env->Binary()) return false;
  const int level = env->LevelFor(span.PerColumn);
  if (level < 0) return false;
  const int64_t bs = TSampleEnvelope::BlockSize(level);
  std::vector<int64_t> own;
  const std::vector<int64_t>& b = SharedColumnBlocks(ps, f, span, bs, env->BlockCount(level), own);
  TAnalogWalk walk(c, ps, f, mode);
  constexpr int64_t kBase = TSampleEnvelope::kBaseBlock;
  constexpr size_t kAhead = 8;  // columns between asking for a column's end values and reading them
  double lastMax = std::numeric_limits<double>::quiet_NaN(), lastMin = lastMax;  // NaN: none yet
  int lastMaxY = 0, lastMinY = 0;
  for (size_t x = 0; x + 1 < b.size(); ++x) {
    // A column's first value and the one before it lie together at its boundary.
    if (x + kAhead < b.size()) env->PrefetchEnds(b[x + kAhead] * bs / kBase);
    double mn = 0, mx = 0;
    if (b[x + 1] <= b[x] || !env->MinMax(level, b[x], b[x + 1], mn, mx)) continue;
    // The joins need the column's first and last sample; the extremes cover the rest.
    // Both are kept with the envelope, exactly as the source gives them: no sample is read.
    const int64_t i0 = b[x] * bs, i1 = std::min<int64_t>(b[x + 1] * bs, ps.Count) - 1;
    const int px = f.Trace.Left + static_cast<int>(x);
    TColumn& col = walk.NextColumn();
    col.Valid = true;
    col.X = px;
    // The samples' times only matter to a link-time limit, which this path never has.
    col.First.X = col.Last.X = px;
    // Neighbouring columns often share their extremes (a swing wider than a column).
    if (mx != lastMax) lastMaxY = f.YOf(lastMax = mx);
    if (mn != lastMin) lastMinY = f.YOf(lastMin = mn);
    col.MinY = lastMaxY;
    col.MaxY = lastMinY;
    col.Env = env;
    col.FirstBlock = i0 / kBase;
    col.LastBlock = i1 / kBase;
    col.Fallback = mn;
  }
  walk.Finish();
  return true;
}

template <class TBar, class TFlush>
bool DrawBinaryFromEnvelope(TChartCanvas& c, TPointSet& ps, const TTraceFrame& f, int middle, bool markMany,
                            const TBar& bar, const TFlush& flush) {
  TWindowSpan span;
  if (!f.UseEnvelopes || !SharedWindowSpan(ps, f, span)) return false;
  if (span.PerColumn < TSampleEnvelope::kBaseBlock) return false;
  const TSampleEnvelope* env = ps.GetEnvelope();
  if (!env || !env->Binary()) return false;
  const int level = env->LevelFor(span.PerColumn);
  if (level < 0) return false;
  // Extremes and changes come from the blocks; the state a column is drawn in is
  // that of its own last sample, as the exact walk draws it.
  std::vector<int64_t> own;
  const std::vector<int64_t>& starts = SharedColumnStarts(ps, f, span, own);
  std::vector<int64_t> ownBlocks;
  const std::vector<int64_t>& b =
      SharedColumnBlocks(ps, f, span, TSampleEnvelope::BlockSize(level), env->BlockCount(level), ownBlocks);
  bool state = false, started = false;
  int x0 = f.Trace.Left, lastX = f.Trace.Left;
  constexpr size_t kAhead = 8;  // columns between asking for a column's last state and reading it
  for (size_t x = 0; x + 1 < b.size(); ++x) {
    // A column's last sample lies a column's samples after the one before: far apart in
    // the finest level when zoomed out.
    if (x + 1 + kAhead < starts.size()) env->PrefetchState(starts[x + 1 + kAhead] - 1);
    if (starts[x + 1] <= starts[x]) continue;
    bool first = false, last = false;
    int changes = 0;
    const bool blocks = b[x + 1] > b[x] && env->States(level, b[x], b[x + 1], first, last, changes);
    // Most columns end inside a block without a change: its state is that sample's.
    double v = 0;
    bool steady = false;
    if (env->SteadyState(starts[x + 1] - 1, steady)) last = steady;
    else if (ps.GetValue(static_cast<int32_t>(starts[x + 1] - 1), v)) last = v != 0;
    else if (!blocks) continue;
    if (!blocks) first = last;
    const int px = f.Trace.Left + static_cast<int>(x);
    lastX = px + 1;
    if (!started) {
      started = true;
      double v0 = 0;
      state = ps.GetValue(static_cast<int32_t>(starts[x]), v0) ? v0 != 0 : first;
      x0 = px;
    }
    const bool entry = state;
    if (first != state) ++changes;
    if (last != state) {
      bar(x0, px, state);
      x0 = px;
      state = last;
    }
    const int need = (!entry && !last) ? 2 : 1;
    if (markMany && changes > need) {
      flush();
      c.SetPen(f.AmbiguityColor, f.PenWidth, false);
      c.Line({px, middle + f.PenWidth}, {px, f.Trace.Bottom - f.PenWidth});
    }
  }
  if (started) bar(x0, lastX, state);
  return true;
}

}  // namespace

int TTraceFrame::XOf(TChartTime T) const {
  const long double span = WindowEnd - WindowStart;
  if (!(span > 0)) return Trace.Left;
  // The difference needs extended precision; the scaling does not. The conversion to
  // int cuts the fraction off (towards zero) as trunc would, and the band's edge is a
  // whole number: a value left of it is so before and after.
  const double x = static_cast<double>((T - WindowStart) / span) * (Trace.Right - Trace.Left);
  if (!(x > -kBand)) return Trace.Left - static_cast<int>(kBand);
  return static_cast<int>(std::min<double>(x, kBand)) + Trace.Left;
}

int TTraceFrame::YOf(double V) const {
  const double span = Upper - Lower;
  if (!(span != 0)) return Trace.Bottom;
  // Rounds halves to even, as the current rounding mode does.
  const double y = RoundByMode((Trace.Bottom - Trace.Top) * (V - Lower) / span);
  if (!(y < kBand)) return Trace.Bottom - static_cast<int>(kBand);
  if (!(y > -kBand)) return Trace.Bottom + static_cast<int>(kBand);
  return Trace.Bottom - static_cast<int>(y);
}

void DrawAnalogSignal(TChartCanvas& Canvas, TSignal& Signal, const TTraceFrame& F) {
  TDrawMode mode = Signal.GetDrawMode();
  if (mode == dmDEFAULT) mode = F.ChartDrawMode;
  for (int k = 0; k < Signal.PointSetCount(); ++k) {
    TPointSet& ps = *Signal.GetPointSet(k);
    TPointValue cur;
    if (!ps.GetDrawStartPoint(cur, F.WindowStart, F.WindowEnd)) continue;
    Canvas.SetPen(Signal.Color, F.PenWidth, false);
    if (DrawAnalogFromEnvelope(Canvas, ps, F, mode)) {
      if (HasOption(F.Options, voTrigPoints)) DrawTriggerLine(Canvas, F, ps, true);
      continue;  // the samples lie closer than 4 pixels: no sample points
    }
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
  // The bars of a point set go to the canvas together, before anything drawn over them.
  std::vector<TRect> bars;
  std::vector<TColor> colours;
  auto bar = [&](int xa, int xb, bool high) {
    if (xb <= xa) return;
    const int w = high ? F.HighWidth : F.LowWidth;
    bars.push_back({xa, middle - w / 2, xb, middle - w / 2 + w});
    colours.push_back(high ? Signal.Color : ColorBlack);
  };
  auto flush = [&] {
    Canvas.FillRects(bars.data(), colours.data(), bars.size());
    bars.clear();
    colours.clear();
  };
  for (int k = 0; k < Signal.PointSetCount(); ++k) {
    TPointSet& ps = *Signal.GetPointSet(k);
    TPointValue cur;
    if (!ps.GetDrawStartPoint(cur, F.WindowStart, F.WindowEnd)) continue;
    if (DrawBinaryFromEnvelope(Canvas, ps, F, middle, markMany, bar, flush)) {
      flush();
      if (HasOption(F.Options, voTrigPoints)) DrawTriggerLine(Canvas, F, ps, false);
      continue;
    }
    bool state = cur.Valid && cur.Value != 0;
    int x0 = F.XOf(cur.Time);
    int colX = x0, colChanges = 0;
    bool colEntry = state;
    auto finishColumn = [&] {
      const int need = (!colEntry && !state) ? 2 : 1;
      if (markMany && colChanges > need) {
        flush();
        Canvas.SetPen(F.AmbiguityColor, F.PenWidth, false);
        Canvas.Line({colX, middle + F.PenWidth}, {colX, F.Trace.Bottom - F.PenWidth});
      }
    };
    int endX = x0;
    const int32_t first = static_cast<int32_t>(cur.Index);
    // Blocks of samples without a change are passed over to their last sample, which
    // draws what each of them would: the state stays, so no bar ends and no column
    // between has a change to mark.
    const TSampleEnvelope* env = F.UseEnvelopes ? ps.GetEnvelope() : nullptr;
    if (env && !env->Binary()) env = nullptr;
    constexpr int32_t kBlock = TSampleEnvelope::kBaseBlock;
    for (int32_t i = first + 1; i < ps.Count; ++i) {
      bool steady = false;
      if (env && env->SteadyState(i, steady) && steady == state)
        i = std::max(i, static_cast<int32_t>(std::min<int64_t>((int64_t(i) / kBlock + 1) * kBlock, ps.Count) - 1));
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
    flush();
    if (HasOption(F.Options, voTrigPoints)) DrawTriggerLine(Canvas, F, ps, false);
  }
}

}  // namespace corvanta
