/*
 * Holds the chart's numbers and geometry without painting anything: band layout, zoom, grids,
 * traces, the selected block and the text lines. Time positions and value windows are kept as
 * percentages, of the recording and of a band's Min..Max, and turned into pixels only through the
 * rectangles that UpdateLayout sets, so a layout must exist before coordinates mean anything.
 * Samples come solely from the OnGetVal callback, whose false answer means there is no value
 * there. The zoom and block methods return whether something changed, which tells the caller if a
 * repaint is due.
 */
#include "WykresModel.h"

#include <algorithm>
#include <cmath>

#include "ChartTexts.h"
#include "Harmonics.h"
#include "HxStrUtils.h"

namespace corvanta {

// Under the default rounding mode a tie goes to the even number, so 2.5 gives 2 and 3.5 gives 4.
// The value must fit an int.
int RoundI(double v) { return static_cast<int>(std::nearbyint(v)); }

// The limits 1, 1000 and 1000000 must match those where FormatSIValue changes its factor, or
// number and prefix would disagree. A magnitude of 0 counts as below 1 and gets "m".
std::string SIPrefixUnits(const std::string& units, double magnitude) {
  double m = std::fabs(magnitude);
  if (m < 1) return PrefixedUnit("m", units);
  if (m >= 1000000) return PrefixedUnit("M", units);
  if (m >= 1000) return PrefixedUnit("k", units);
  return PrefixedUnit("", units);
}

// The magnitude alone picks factor, decimals and prefix, while value is what gets printed, so
// several values can share one scale. With 1234 for both, the first row whose limit lies above it
// is 10000, which prints 1.234 with prefix "k".
std::string FormatSIValue(const std::string& units, double magnitude, double value) {
  struct Step {
    double Below, Factor;
    int Precision;
  };
  // Rows must stay in rising order of Below, since the first match wins. Magnitudes from 10000000
  // up match no row and keep the text prepared in millions.
  static const Step kSteps[] = {{0.1, 1000, 2},      {1, 1000, 1},       {10, 1, 3},
                                {100, 1, 2},         {1000, 1, 1},       {10000, 0.001, 3},
                                {100000, 0.001, 2},  {1000000, 0.001, 1}, {10000000, 0.000001, 3}};
  double m = std::fabs(magnitude);
  std::string text = FormatFloat(value / 1000000, 5, 2, '.');
  for (const Step& s : kSteps)
    if (m < s.Below) {
      text = FormatFloat(value * s.Factor, 5, s.Precision, '.');
      break;
    }
  if (!units.empty()) text += SIPrefixUnits(units, magnitude);
  return text;
}

// The limits are strict and the remainder is cut, not rounded: 90000 gives "1m30s", 1500 gives
// "0m01s", and exactly 1000 is still printed in milliseconds. Negative times also take the
// millisecond branch, the only one that heeds withUnit.
std::string FormatDuration(double ms, bool withUnit, bool forceMiliSek) {
  char buf[64];
  if (!forceMiliSek && ms > 86400000) {
    auto h = static_cast<unsigned long long>(ms / 3600000);
    std::snprintf(buf, sizeof buf, "%llud%02lluh", h / 24, h % 24);
  } else if (!forceMiliSek && ms > 3600000) {
    auto m = static_cast<unsigned long long>(ms / 60000);
    std::snprintf(buf, sizeof buf, "%lluh%02llum", m / 60, m % 60);
  } else if (!forceMiliSek && ms > 1000) {
    auto s = static_cast<unsigned long long>(ms / 1000);
    std::snprintf(buf, sizeof buf, "%llum%02llus", s / 60, s % 60);
  } else {
    return FormatFloat(ms, 0, 1, '.') + (withUnit ? "[ms]" : "");
  }
  return buf;
}

std::string FormatM(double m) { return "M=" + FormatFloat(m, 0, 2, '.'); }

namespace {

// Blue-green-red: green, red, blue, red; light green, cream, light yellow, light blue.
const int32_t kPenDefaults[] = {0x008000, 0x0000FF, 0xFF0000, 0x0000FF};
const int32_t kBackDefaults[] = {0xDCF0D2, 0xDCF0FA, 0xE6FAFA, 0xFFF0F0};

// The 1-2-5 step for a raw step o.
double NiceStep(double o) {
  double lg = std::log10(o);
  // At or below 1 the exponent is truncated and lowered by one, so an exact power lands a decade
  // down: 1 becomes ten times 0.1, and the last branch gives 1 again.
  double r = lg <= 0 ? std::trunc(lg) - 1 : std::floor(lg);
  double t = std::pow(10.0, r);
  double u = std::trunc(o / t);
  return u < 3 ? 2 * t : u < 6 ? 5 * t : 10 * t;
}

}  // namespace

// Starts with three bands in view, the first active, so there is a layout before samples arrive.
// The colour tables hold four entries, hence the index tests for the later panels.
TWykresModel::TWykresModel() {
  for (int i = 0; i < kPanels; ++i) {
    TWykresPanel& p = Panels[i];
    p.Name = "Przebieg  " + std::to_string(i);
    p.PenColor = i < 4 ? kPenDefaults[i] : 0;
    p.BackColor = i < 4 ? kBackDefaults[i] : 0xFFFFFF;
  }
  Panels[0].State = 3;
  Panels[1].State = 2;
  Panels[2].State = 2;
  HasPanels = true;
  EqualHeights = true;
  UpdateLayout(1);
}

// State 0 takes a panel out of use. Rectangles, grids and HasPanels keep their old values until
// UpdatePanels is called.
void TWykresModel::ResetData() {
  for (TWykresPanel& p : Panels) {
    p.State = 0;
    p.NoScan = false;
    p.Offset = 0;
    p.Span = 100;
  }
  TimeStart = 0;
  TimeWidth = 100;
  Block.Valid = false;
  Block.First = 0;
  Block.Last = ProbCnt;
  CrossX = -1;
}

// An index outside the present lines appends instead of leaving a gap: index 5 on a two-line title
// becomes the third line.
void TWykresModel::SetTitleLine(int index, const std::string& text) {
  if (index >= 0 && index < static_cast<int>(TitleLines.size()))
    TitleLines[index] = text;
  else
    TitleLines.push_back(text);
}

void TWykresModel::UpdatePanels(int heightMode) {
  // Without samples or a rate there is nothing to put on a time axis: the empty picture.
  HasPanels = HasTime() && std::any_of(Panels.begin(), Panels.end(), [](const TWykresPanel& p) { return p.Shown(); });
  // ActivPanel falls back to the first shown panel when none has state 3, so this test finds that
  // case and makes the fallback a real active panel.
  if (HasPanels && ActivPanel() >= 0 && Panels[ActivPanel()].State != 3) SetActivPanel(FirstShown());
  UpdateLayout(heightMode);
}

// Lays everything out in client pixels and scales the finished rectangles to the page when a page
// size is given. The page rectangles replace the screen ones, so the screen needs another call
// without a page before it uses coordinates again. Mode 1 shares the height equally; other modes
// keep the proportions, unless EqualHeights asks once for equal ones.
void TWykresModel::UpdateLayout(int heightMode, int pageW, int pageH) {
  int W = RoundI(InfoBoxWidth), Hb = RoundI(BottomBoxHeight), Ht = RoundI(TitleBoxHeight);
  int CW = ClientWidth, CH = ClientHeight;
  bool printing = pageW > 0 && pageH > 0 && CW > 0 && CH > 0;
  ScaleX = printing ? double(pageW) / CW : 1.0;
  ScaleY = printing ? double(pageH) / CH : 1.0;
  // Edges are scaled rather than widths, so two boxes that share an edge still share it after
  // rounding.
  auto sc = [&](TWRect r) {
    return TWRect{RoundI(r.Left * ScaleX), RoundI(r.Top * ScaleY), RoundI(r.Right * ScaleX),
                  RoundI(r.Bottom * ScaleY)};
  };
  int PH = CH - Hb - Ht;
  TitleBox = sc(TWRect::XYWH(W, 0, CW - W, Ht));
  InfoBox = sc(TWRect::XYWH(0, 0, W, Ht));
  PanelArea = sc(TWRect::XYWH(0, Ht, CW, PH));
  InfoColumn = sc(TWRect::XYWH(0, Ht, W, PH));
  PlotArea = sc(TWRect::XYWH(W, Ht, CW - W - 18, PH));
  TimeAxis = sc(TWRect::XYWH(W, CH - Hb, CW - W, Hb));
  BottomLeftBox = sc(TWRect::XYWH(0, CH - Hb, W, Hb));
  // The bar keeps 80 pixels free at each side. Without room it is empty, and HThumbToStart then
  // answers with the unchanged TimeStart.
  if (26 * ScaleX < Hb && 100 * ScaleX < CW - W - 160)
    HBar = sc(TWRect::XYWH(W + 80, CH - 18, CW - W - 160, 16));
  else
    HBar = {};

  if (HasPanels) {
    int shown = 0;
    double sum = 0;
    for (const TWykresPanel& p : Panels)
      if (p.Shown()) {
        ++shown;
        sum += p.HeightShare;
      }
    // Shares of the shown bands are brought back to a sum of 100: when a band with 20 goes, the
    // remaining 50 and 30 become 62.5 and 37.5. Outside equal mode a hidden band's share is left
    // alone.
    for (TWykresPanel& p : Panels) {
      if (heightMode == 1 || EqualHeights)
        p.HeightShare = p.Shown() ? 100.0 / shown : 0;
      else if (p.Shown() && sum > 0)
        p.HeightShare = p.HeightShare * 100 / sum;
    }
    int y = Ht;
    for (TWykresPanel& p : Panels) {
      if (!p.Shown()) continue;
      // In single-panel mode each shown band gets the whole area, so their rectangles coincide.
      int h = SinglePanel ? PH : RoundI(p.HeightShare * PH / 100);
      int top = SinglePanel ? Ht : y;
      p.Row = sc(TWRect::XYWH(0, top, CW, h));
      p.InfoRect = sc(TWRect::XYWH(0, top, W, h));
      p.PlotRect = sc(TWRect::XYWH(W, top, CW - W - 18, h));
      p.VBar = sc(TWRect::XYWH(CW - 16, top, 16, h));
      if (!SinglePanel) y += h;
    }
  }
  EqualHeights = false;
  // Thumbs, grids and block pixels are derived from the rectangles, so they have to follow them
  // here.
  CalcHThumb();
  CalcTimeGrid();
  for (int i = 0; i < kPanels; ++i)
    if (Panels[i].Shown()) {
      CalcValGrid(i);
      CalcVThumb(i);
    }
  if (Block.Valid) CalcBlockPixels();
}

// Takes a percentage of the recording; times outside the window stick to the plot edges. With a
// window from 20 of width 40 and a plot from 100 to 500, time 30 lands at 200.
int TWykresModel::TimeToX(double p) const {
  if (p < TimeStart) return PlotArea.Left;
  if (p > TimeStart + TimeWidth) return PlotArea.Right;
  return RoundI((p - TimeStart) / TimeWidth * PlotArea.Width() + PlotArea.Left);
}

// Unlike TimeToX this does not clamp, so an x left of the plot gives a time before TimeStart.
double TWykresModel::XToTime(int x) const {
  if (PlotArea.Width() <= 0) return TimeStart;
  return double(x - PlotArea.Left) * TimeWidth / PlotArea.Width() + TimeStart;
}

// Offset and Span are percentages of Min..Max: with -10..10, offset 25 and span 50, the visible
// values run from -5 to 5.
void TWykresModel::VisibleRange(int i, double& lo, double& hi) const {
  const TWykresPanel& p = Panels[i];
  lo = p.Min + (p.Max - p.Min) * p.Offset / 100;
  hi = p.Min + (p.Offset + p.Span) / 100 * (p.Max - p.Min);
}

int TWykresModel::ValToY(int i, double v) const {
  const TWRect& r = Panels[i].PlotRect;
  double lo, hi;
  VisibleRange(i, lo, hi);
  int y = hi == lo ? r.Bottom : r.Bottom - RoundI((v - lo) * (r.Bottom - r.Top) / (hi - lo));
  // Keeps the line two pixels inside the band. The inner max keeps the bounds in order for bands
  // lower than four pixels, as std::clamp requires.
  return std::clamp(y, r.Top + 2, std::max(r.Top + 2, r.Bottom - 2));
}

int TWykresModel::PercentToY(int i, double q) const {
  const TWykresPanel& p = Panels[i];
  const TWRect& r = p.PlotRect;
  q = std::clamp(q, p.Offset, p.Offset + p.Span);
  int y = p.Span <= 0 ? r.Bottom : r.Bottom - RoundI((q - p.Offset) * (r.Bottom - r.Top) / p.Span);
  return std::clamp(y, r.Top + 2, std::max(r.Top + 2, r.Bottom - 2));
}

// Aims at one line per 70 pixels and stores positions as percentages of the recording. A plot 700
// wide showing 0 to 1000 ms gives a raw step of 100 and a real one of 200, with lines at 0, 200
// and so on up to 800.
void TWykresModel::CalcTimeGrid() {
  TimeGrid.clear();
  if (!HasTime()) return;
  int first = FirstShown();
  int w = std::max(10, first >= 0 ? Panels[first].PlotRect.Width() : PlotArea.Width());
  int d = RoundI(w / 70.0);
  if (d < 1 || TimeWidth <= 0) return;
  double l = PercentToMs(TimeStart), h = PercentToMs(TimeStart + TimeWidth);
  double v = NiceStep((h - l) / d);
  // A step as long as the window would leave hardly a line inside it, so it is divided: a 2000 ms
  // window with step 2000 gets lines every 200.
  if (v == h - l) v /= 10;
  double whole = ProbCnt * SamplePeriod;
  for (double t = std::trunc(l / v) * v; t < h; t += v) TimeGrid.push_back((t + TrigOffset) * 100 / whole);
}

void TWykresModel::CalcValGrid(int i) {
  TWykresPanel& p = Panels[i];
  p.ValGrid.clear();
  p.ZeroIdx = -1;
  int d = RoundI(std::sqrt(3.0 * std::max(10, p.PlotRect.Height()) / 14));
  double lo, hi;
  VisibleRange(i, lo, hi);
  if (d < 1 || hi <= lo) return;
  double v = NiceStep((hi - lo) / d);
  for (double b = std::trunc(lo / v) * v; b < hi && static_cast<int>(p.ValGrid.size()) < kMaxValGrid; b += v) {
    if (b <= lo) continue;
    // Repeated addition drifts, so zero is recognised within a hundredth of a step instead of by
    // equality.
    if (std::fabs(b) < v * 0.01) p.ZeroIdx = static_cast<int>(p.ValGrid.size());
    p.ValGrid.push_back((b - p.Min) * 100 / (p.Max - p.Min));
  }
}

void TWykresModel::CalcHThumb() {
  int left = HBar.Left + RoundI(TimeStart / 100 * HBar.Width());
  int width = std::max(5, RoundI(HBar.Width() * TimeWidth / 100));
  HThumb = TWRect::XYWH(left, HBar.Top, width, HBar.Height());
}

// Values grow upwards, so the offset is measured from the bar's bottom. VThumbToOffset reverses
// exactly this, and also expects the thumb's bottom edge.
void TWykresModel::CalcVThumb(int i) {
  TWykresPanel& p = Panels[i];
  int bottom = p.VBar.Bottom - RoundI(p.VBar.Height() * p.Offset / 100);
  int height = std::max(5, RoundI(p.VBar.Height() * p.Span / 100));
  p.VThumb = {p.VBar.Left, bottom - height, p.VBar.Right, bottom};
}

// Gathers the samples that fall into one pixel column and draws their minimum and maximum, so
// narrow peaks survive: 1000 samples on 500 pixels put two in each column. With few samples each
// column step takes one, and the mode decides between slanted lines and stairs.
TWTrace TWykresModel::BuildTrace(int i, int /*penWidthScale*/) const {
  TWTrace tr;
  const TWykresPanel& p = Panels[i];
  const TWRect& r = p.PlotRect;
  if (!OnGetVal || !HasTime() || r.Width() <= 0) return tr;
  int n = std::max(1, RoundI(ProbCnt * TimeWidth / 100));
  double step = double(r.Width()) / n;
  double x = r.Left;
  long idx = RoundI(ProbCnt * TimeStart / 100);
  bool prevHad = false;
  int endY = 0, endX = 0;
  while (x < r.Left + r.Width() - 2 && idx < ProbCnt) {
    int col = static_cast<int>(std::trunc(x));
    double mn = 0, mx = 0;
    int count = 0;
    while (idx < ProbCnt && static_cast<int>(std::trunc(x)) == col) {
      double v = 0;
      if (OnGetVal(p.NrKan, i, static_cast<uint32_t>(idx), v)) {
        if (count == 0 || v < mn) mn = v;
        if (count == 0 || v > mx) mx = v;
        ++count;
      }
      ++idx;
      x += step;
    }
    if (count == 0) {
      // A column without values breaks the trace; the next one with values starts afresh instead
      // of being joined across the gap.
      prevHad = false;
      continue;
    }
    int cx = static_cast<int>(std::trunc(x));
    int yMin = ValToY(i, mn), yMax = ValToY(i, mx);
    if (prevHad && ShowPoints && step > 5) tr.Points.push_back({endX, endY});
    if (prevHad && (DrawMode == dmCROSS || count > 1)) {
      // y grows downwards: the maximum has the smaller y.
      if (std::abs(endY - yMin) >= std::abs(endY - yMax)) {
        tr.Lines.push_back({endX, endY, cx, yMax});
        tr.Lines.push_back({cx, yMax, cx, yMin});
        endY = yMin;
      } else {
        tr.Lines.push_back({endX, endY, cx, yMin});
        tr.Lines.push_back({cx, yMin, cx, yMax});
        endY = yMax;
      }
    } else if (prevHad) {
      // Stairs: the previous level is held up to this column, then the line jumps to the new
      // value.
      tr.Lines.push_back({endX, endY, cx, endY});
      tr.Lines.push_back({cx, endY, cx, yMax});
      endY = yMax;
    } else {
      tr.Lines.push_back({cx, yMin, cx, yMax});
      endY = yMax;
    }
    endX = cx;
    prevHad = true;
  }
  return tr;
}

int TWykresModel::ActivPanel() const {
  for (int i = 0; i < kPanels; ++i)
    if (Panels[i].State == 3) return i;
  return FirstShown();
}

// Demoting the old holder first keeps state 3 unique. The chosen panel gets state 3 whatever it
// had before, and the layout is not recomputed.
void TWykresModel::SetActivPanel(int i) {
  if (i < 0 || i >= kPanels) return;
  for (TWykresPanel& p : Panels)
    if (p.State == 3) p.State = 2;
  Panels[i].State = 3;
}

int TWykresModel::FirstShown() const {
  for (int i = 0; i < kPanels; ++i)
    if (Panels[i].Shown()) return i;
  return -1;
}

// Searches from the neighbour of i, never i itself; dir must be 1 or -1.
int TWykresModel::NextShown(int i, int dir) const {
  for (int j = i + dir; j >= 0 && j < kPanels; j += dir)
    if (Panels[j].Shown()) return j;
  return -1;
}

// Returns false when the window stays as it was. The sample limit is checked only when the width
// changes, so scrolling at full zoom still works.
bool TWykresModel::SetTimeZoom(double width, double start) {
  if (!HasTime()) return false;
  width = std::min(width, 100.0);
  start = std::clamp(start, 0.0, 100 - width);
  if (width != TimeWidth) {
    int pw = PlotArea.Width();
    // With 500 pixels at least 20 samples must stay visible; of 1000 samples that is a width of 2,
    // so a request for 1 is widened to 2. The start is then clamped again, because the wider
    // window may run past the end.
    if (RoundI(width * ProbCnt / 100) < pw / 25.0) {
      // At most 25 px per sample; a recording too short for that shows whole.
      width = std::min(100.0, pw * 100.0 / 25 / ProbCnt);
      if (width == TimeWidth) return false;
      start = std::clamp(start, 0.0, 100 - width);
    }
  }
  if (width == TimeWidth && start == TimeStart) return false;
  TimeStart = start;
  TimeWidth = width;
  CalcTimeGrid();
  CalcHThumb();
  CrossX = -1;
  if (Block.Valid) CalcBlockPixels();
  return true;
}

// A request below MinSpan is raised to it, but when the band is already there the call is refused
// whole, offset included.
bool TWykresModel::SetValZoom(int panel, double span, double offset) {
  if (panel < 0 || panel >= kPanels) return false;
  TWykresPanel& p = Panels[panel];
  span = std::min(span, 100.0);
  if (span < p.MinSpan) {
    if (p.Span == p.MinSpan) return false;
    span = p.MinSpan;
  }
  offset = std::clamp(offset, 0.0, 100 - span);
  if (offset == p.Offset && span == p.Span) return false;
  p.Offset = offset;
  p.Span = span;
  CalcValGrid(panel);
  CalcVThumb(panel);
  return true;
}

// Widens the data's span by a fifth and starts a tenth of the new span below it. Data 50..100 in a
// range 0..200 covers 25 to 50 percent, so span is 30 and offset 22. DataMin and DataMax must be
// current, see ScanPanelRange.
bool TWykresModel::ZoomValToFit(int panel) {
  if (panel < 0 || panel >= kPanels) return false;
  const TWykresPanel& p = Panels[panel];
  double range = p.Max - p.Min;
  if (range == 0) range = 1;
  double span = (p.DataMax - p.DataMin) * 100 / range * 1.2;
  double offset = (p.DataMin - p.Min) * 100 / range - span * 0.1;
  return SetValZoom(panel, span, offset);
}

void TWykresModel::ScanPanelRange(int i) {
  TWykresPanel& p = Panels[i];
  if (!HasPanels || !OnGetVal || p.State == 0 || p.NoScan || !HasTime()) return;
  int from = RoundI(ProbCnt * TimeStart / 100), to = RoundI(ProbCnt * (TimeStart + TimeWidth) / 100) - 1;
  // The first value replaces the old limits; if no sample answers, the previous ones stay.
  bool any = false;
  for (int k = std::max(0, from); k <= std::min(to, ProbCnt - 1); ++k) {
    double v = 0;
    if (!OnGetVal(p.NrKan, i, static_cast<uint32_t>(k), v)) continue;
    if (!any || v > p.DataMax) p.DataMax = v;
    if (!any || v < p.DataMin) p.DataMin = v;
    any = true;
  }
}

// A drag to the right of more than 10 pixels selects, one as long to the left clears, and shorter
// ones leave the block as it was.
bool TWykresModel::SelectBlockDrag(int x0, int x1) {
  if (!HasTime()) return false;
  if (x0 - x1 > 10) return ClearBlock();
  if (x1 - x0 <= 10) return false;
  double t0 = XToTime(x0), dt = double(x1 - x0) * TimeWidth / std::max(1, PlotArea.Width());
  Block.X0 = x0;
  Block.X1 = x1;
  Block.First = RoundI(ProbCnt * t0 / 100);
  Block.Last = RoundI(ProbCnt * (t0 + dt) / 100);
  Block.Valid = true;
  int s = RoundI(WyrownOkres / SamplePeriod);
  // A period shorter than a sample cannot be kept whole: the block stays as drawn.
  if (flWyrownOkres && WyrownOkres != 0 && s > 0) {
    // Rounds the length to whole periods: with 20 samples per period, 100..147 becomes 100..140. A
    // block of 9 samples rounds to none and is dropped, yet the result is true because the
    // selection has changed.
    int k = RoundI(double(Block.Last - Block.First) / s);
    Block.Last = Block.First + k * s;
    if (k == 0) {
      Block = {};
    }
  }
  return true;
}

bool TWykresModel::ClearBlock() {
  bool was = Block.Valid;
  Block.Valid = false;
  Block.First = 0;
  Block.Last = ProbCnt;
  return was;
}

void TWykresModel::CalcBlockPixels() {
  if (!HasTime()) return;
  Block.X0 = TimeToX(Block.First * 100.0 / ProbCnt);
  Block.X1 = TimeToX(Block.Last * 100.0 / ProbCnt);
}

bool TWykresModel::ZoomToBlock() {
  if (!Block.Valid || !HasTime()) return false;
  // Cleared first, so SetTimeZoom does not recompute its pixels. The block is gone even when the
  // zoom itself is refused.
  Block.Valid = false;
  double f = Block.First * 100.0 / ProbCnt, l = Block.Last * 100.0 / ProbCnt;
  return SetTimeZoom(l - f, f);
}

// Blocks spanning fewer than three samples keep the earlier lines. Refused samples do not count in
// the averages.
void TWykresModel::MeasureBlock(int i) {
  TWykresPanel& p = Panels[i];
  if (!OnGetVal || Block.Last - Block.First + 1 <= 2) return;
  p.Info.clear();
  int first = std::max(0, Block.First), last = std::min(Block.Last, ProbCnt - 1);
  std::vector<double> vals;
  for (int k = first; k <= last; ++k) {
    double v = 0;
    if (OnGetVal(p.NrKan, i, static_cast<uint32_t>(k), v)) vals.push_back(v);
  }
  if (vals.empty()) return;
  double n = vals.size(), sum = 0, sq = 0, mx = vals[0], mn = vals[0];
  for (double v : vals) {
    sum += v;
    sq += v * v;
    mx = std::max(mx, v);
    mn = std::min(mn, v);
  }
  // The deviation needs the finished mean, hence the second pass. For 1, 3, 1, 3 the mean is 2,
  // RMS about 2.24 and RMZ 1.
  double mean = sum / n, dev = 0;
  for (double v : vals) dev += (v - mean) * (v - mean);
  auto line = [&](const char* tag, double v) {
    p.Info.push_back(tag + FormatSIValue(p.Units, std::fabs(v), v));
  };
  if (InfoFileds & InfoBit(ifRMS)) line("RMS=", std::sqrt(sq / n));
  if (InfoFileds & InfoBit(ifAVR)) line("AVR=", mean);
  if (InfoFileds & InfoBit(ifRMZ)) line("RMZ=", std::sqrt(dev / n));
  if (InfoFileds & InfoBit(ifMAX)) line("MAX=", mx);
  if (InfoFileds & InfoBit(ifMIN)) line("MIN=", mn);
}

void TWykresModel::UpdateMeasures() {
  if (!Block.Valid || !OnGetVal) return;
  if (InfoFileds != 0)
    for (int i = 0; i < kPanels; ++i)
      if (Panels[i].Shown()) MeasureBlock(i);
  // Called after the lines are refreshed, and also when no information field is switched on.
  if (OnSetPomiarBlok) OnSetPomiarBlok(Block.First, Block.Last);
}

// The lower neighbour gains what this band loses, so the shares keep their sum and the other bands
// stay put. Moving the border 30 pixels in an area of 300 shifts 10 percent.
bool TWykresModel::MovePanelBorder(int i, int y) {
  int next = NextShown(i, 1);
  if (i < 0 || i >= kPanels || next < 0 || SinglePanel || PanelArea.Height() <= 0) return false;
  TWykresPanel &a = Panels[i], &b = Panels[next];
  if (y <= a.Row.Top || y >= b.Row.Bottom) return false;
  double change = double(y - a.PlotRect.Bottom) * 100 / PanelArea.Height();
  a.HeightShare += change;
  b.HeightShare -= change;
  for (TWRect* r : {&a.Row, &a.InfoRect, &a.PlotRect, &a.VBar}) r->Bottom = y;
  for (TWRect* r : {&b.Row, &b.InfoRect, &b.PlotRect, &b.VBar}) r->Top = y;
  for (int k : {i, next}) {
    CalcValGrid(k);
    CalcVThumb(k);
  }
  return true;
}

double TWykresModel::HThumbToStart(int thumbLeft) const {
  return HBar.Width() > 0 ? double(thumbLeft - HBar.Left) * 100 / HBar.Width() : TimeStart;
}

double TWykresModel::VThumbToOffset(int i, int thumbBottom) const {
  const TWRect& bar = Panels[i].VBar;
  return bar.Height() > 0 ? double(bar.Bottom - thumbBottom) * 100 / bar.Height() : Panels[i].Offset;
}

// The active state passes to the next shown band below, or else above, even if the hidden one was
// not active. The rest then divide the height in their old proportions.
bool TWykresModel::HidePanel(int p) {
  if (p < 0 || p >= kPanels || !Panels[p].Shown()) return false;
  int next = NextShown(p, 1);
  if (next < 0) next = NextShown(p, -1);
  Panels[p].State = 1;
  if (next >= 0)
    SetActivPanel(next);
  else
    HasPanels = false;
  UpdateLayout(2);
  return true;
}

long TWykresModel::CursorSample() const { return static_cast<long>(std::trunc(ProbCnt * XToTime(CrossX) / 100)); }

// The first two lines are present in every case, with empty values if need be, so the later ones
// keep their places. A running drag takes precedence over the block for mT, and sT and eT count
// from TrigOffset, so they can be negative.
std::vector<std::string> TWykresModel::InfoBoxLines(bool crossOnly, double dragWidthPercent) const {
  std::vector<std::string> lines;
  bool f = ForceMiliSek;
  lines.push_back("T=" + (CrossX >= 0 ? FormatDuration(SampleMs(CursorSample()), true, f) : std::string()));
  if (dragWidthPercent > 0)
    lines.push_back("mT=" + FormatDuration(DurationMs(dragWidthPercent), true, f));
  else if (!crossOnly && Block.Valid)
    lines.push_back("mT=" + FormatDuration((Block.Last - Block.First) * SamplePeriod, true, f));
  else
    lines.push_back("mT=");
  if (crossOnly) return lines;
  lines.push_back("dT=" + FormatDuration(DurationMs(TimeWidth), true, f));
  if (Block.Valid) {
    lines.push_back("sT=" + FormatDuration(Block.First * SamplePeriod - TrigOffset, true, f));
    lines.push_back("eT=" + FormatDuration(Block.Last * SamplePeriod - TrigOffset, true, f));
  }
  return lines;
}

std::vector<std::string> TWykresModel::PanelInfoLines(int i, bool crossOnly) const {
  const TWykresPanel& p = Panels[i];
  std::vector<std::string> lines;
  // The crosshair must lie inside this band. Its sample index is checked before the call, since
  // CursorSample does not limit it.
  if (CrossX >= 0 && p.PlotRect.Contains(CrossX, CrossY) && OnGetVal && HasTime()) {
    const long k = CursorSample();
    double v = 0;
    if (k >= 0 && k < ProbCnt && OnGetVal(p.NrKan, i, static_cast<uint32_t>(k), v))
      lines.push_back("y(t)=" + FormatSIValue(p.Units, std::fabs(v), v));
    else
      lines.push_back("y(t)=");
  }
  if (p.M != 1) lines.push_back(FormatM(p.M));
  if (!crossOnly && Block.Valid) lines.insert(lines.end(), p.Info.begin(), p.Info.end());
  return lines;
}

std::string TWykresModel::PanelLabel(int i) const {
  const TWykresPanel& p = Panels[i];
  return (p.Prefix.empty() ? std::to_string(p.NrKan + 1) : p.Prefix) + ". " + p.Name;
}

std::string TWykresModel::HiddenPanelsText() const {
  int used = 0, hidden = 0;
  for (const TWykresPanel& p : Panels) {
    used += p.State != 0;
    hidden += p.State == 1;
  }
  return HiddenSignalsText(hidden, used);
}

// Baselines must run from top to bottom. The place below the last label is tried first, then above
// the first, then the middle of the widest gap of at least two line heights; -1 means no room.
// With baselines 20, 60, 80, limits 10 and 85, ascent 10 and line height 14, the result is 40.
int UnitLabelBaseline(const std::vector<int>& LabelBaselines, int Top, int Bottom, int Ascent, int LineHeight) {
  const int descent = LineHeight - Ascent;
  if (LabelBaselines.empty()) return Top + Ascent + 1 + LineHeight <= Bottom ? Top + Ascent + 1 : -1;
  const int below = LabelBaselines.back() + LineHeight;
  if (below + descent <= Bottom) return below;
  const int above = LabelBaselines.front() - LineHeight;
  if (above - Ascent >= Top) return above;
  int best = -1, widest = 0;
  for (size_t k = 1; k < LabelBaselines.size(); ++k) {
    const int gap = LabelBaselines[k] - LabelBaselines[k - 1];
    if (gap >= 2 * LineHeight && gap > widest) {
      widest = gap;
      best = LabelBaselines[k - 1] + gap / 2;
    }
  }
  return best;
}

// Only a label straddling the plot's left edge is pushed inside: with the edge at 100 and width
// 40, X 100 gives 102, while X 70 stays at 50. The right limit is applied last and so wins.
int TimeLabelLeft(int X, int Width, int PlotLeft, int AxisRight) {
  int left = X - Width / 2;
  if (left < PlotLeft + 2 && left + Width > PlotLeft - 2) left = PlotLeft + 2;
  return std::min(left, AxisRight - 2 - Width);
}

}  // namespace corvanta
