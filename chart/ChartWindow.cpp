// The chart's time window, zooms, pixel conversions, layout and plot scrolling.
#include <algorithm>
#include <cmath>

#include "ChartCore.h"
#include "GrphUtils.h"
#include "Round.h"
#include "ValueAxis.h"

namespace corvanta {

namespace {

// Window sizes in percent of the data length that keep every date in the years 1..9999
// and a pixel worth more than the date-time noise.
constexpr double kMinWindowSize = 1e-9;
// SetTimeWindow applies this limit to the window's offset too, in both directions.
constexpr double kMaxWindowSize = 1e9;
// Pixel coordinates are computed in floating point and clamped to this band around
// the drawing area before they become integers.
constexpr double kPixelBand = 1 << 20;

// A NaN has to be caught first: clamping would let it through, and converting it to an integer is
// undefined. Infinities and huge values end at the band's edge, 1048576 pixels either way.
int ClampPixel(long double v) {
  if (std::isnan(static_cast<double>(v))) return 0;
  return static_cast<int>(std::clamp<long double>(v, -kPixelBand, kPixelBand));
}

}  // namespace

// The first call copies the start and length of the data and stops following it, so plots added
// later no longer move the time base. Further calls change only the trigger time.
void TChartCore::FixTimeBase(TChartTime T) {
  if (FFollowData) {
    FFixedStart = FPlots->GetStartTime();
    FFixedLengthSec = FPlots->GetLengthSec();
    FFollowData = false;
  }
  FFixedTrig = T;
}

// While the chart still follows its data the new time is only stored, and no rebuild is requested
// for it.
void TChartCore::SetTrigDateTime(TChartTime T) {
  if (T == FFixedTrig) return;
  FFixedTrig = T;
  if (!FFollowData) RequestRebuild();
}

// Gives a time as a percentage of the recording, the same scale as the window's offset and size.
// In a recording of 10 s, a time 2.5 s after the start gives 25; times outside give values below 0
// or above 100. An empty recording gives 0, and the negated test also catches a NaN length.
double TChartCore::TimeToPercent(TChartTime T) {
  const double len = GetLengthSec();
  if (!(len > 0)) return 0;
  return static_cast<double>((T - GetStartDateTime()) * kSecPerDay / len * 100);
}

// Returns 0 unless the descriptions stand beside the traces. It does not look at whether the text
// column is shown, so callers test TextColumn first. On a screen area 300 px wide, a 200 px column
// is cut to 150; paper keeps the full width.
int TChartCore::TextBoxWidthPx(const TDrawContext& c) const {
  if (FTextBoxLocation != tbLeft && FTextBoxLocation != tbRight) return 0;
  const int width = MmToPx(c.DpiX, FTextBoxRealWidth);
  // A narrow window (a small screen, a large scale) keeps half its width for the traces.
  return c.Surface == skScreen ? std::min(width, std::max(0, RectWidth(c.Work)) / 2) : width;
}

int TChartCore::TextBoxHeightPx(const TDrawContext& c) const {
  return FTextBoxLocation == tbTop || FTextBoxLocation == tbBottom ? MmToPx(c.DpiY, FTextBoxRealHeight) : 0;
}

// Both rectangles start as the whole plot and are then cut along a shared edge, so together they
// still cover it. With the text on the plot, or with a side column switched off, both remain the
// full plot and overlap.
void TChartCore::SplitPlotRect(const TDrawContext& c, TRect& Trace, TRect& Text, const TRect& Plot) {
  Trace = Text = Plot;
  switch (FTextBoxLocation) {
    case tbLeft:
      if (!c.TextColumn) break;
      Text.Right = Text.Left + TextBoxWidthPx(c);
      Trace.Left = Text.Right;
      break;
    case tbRight:
      if (!c.TextColumn) break;
      Text.Left = Text.Right - TextBoxWidthPx(c);
      Trace.Right = Text.Left;
      break;
    case tbTop:
      Text.Bottom = Text.Top + TextBoxHeightPx(c);
      Trace.Top = Text.Bottom;
      break;
    case tbBottom:
      Text.Top = Text.Bottom - TextBoxHeightPx(c);
      Trace.Bottom = Text.Top;
      break;
    case tbOnPlot: break;
  }
}

void TChartCore::CalcLayout(int Width, int Height, int Dpi, int VScrollWidth, int HScrollHeight) {
  TDrawContext& c = FScreen;
  c.Surface = skScreen;
  c.Width = Width;
  c.Height = Height;
  c.DpiX = c.DpiY = Dpi;
  c.Colors = 16;
  c.PhysWidth = c.PhysHeight = c.PhysOffsetX = c.PhysOffsetY = 0;
  c.Client = {0, 0, Width, Height};
  c.Work = {3, 3, Width - 3 - VScrollWidth, Height - 3 - HScrollHeight};
  c.TextColumn = FTextBoxVisible;
  // The division must come before the time window is set, because the time grid is calculated from
  // the width of the time axis that this call produces.
  DivideSurface(c);
  // The window's times and grid follow the new axis width.
  SetTimeWindow(false, true, FWindowSize, FWindowOffset);
}

// Only copies the chart's own margins into the context. The context must already hold the page
// size, resolution and physical offsets, as LayoutPrinterWork computes with them.
void TChartCore::CalcPrinterLayout(TDrawContext& c) {
  c.Surface = skPrinter;
  c.LeftMargin = LeftMargin;
  c.TopMargin = TopMargin;
  c.RightMargin = RightMargin;
  c.BottomMargin = BottomMargin;
  c.TextColumn = FTextBoxVisible;
  LayoutPrinterWork(c);
}

void TChartCore::LayoutPrinterWork(TDrawContext& c) {
  c.Surface = skPrinter;
  c.Client = {0, 0, c.Width, c.Height};
  c.Work = c.Client;
  // Margins count from the sheet's edge: a margin inside the unprintable border adds nothing.
  c.Work.Left += std::max(0, MmToPx(c.DpiX, c.LeftMargin) - c.PhysOffsetX);
  c.Work.Top += std::max(0, MmToPx(c.DpiY, c.TopMargin) - c.PhysOffsetY);
  // The border on the far side is not given directly; it is what remains of the sheet after the
  // printable width and the near offset. With a sheet of 2480 px, 2380 printable and an offset of
  // 50, it is 50, so a margin of 118 px takes 68 from the work area.
  c.Work.Right -= std::max(0, MmToPx(c.DpiX, c.RightMargin) - std::max(0, c.PhysWidth - c.Width - c.PhysOffsetX));
  c.Work.Bottom -= std::max(0, MmToPx(c.DpiY, c.BottomMargin) - std::max(0, c.PhysHeight - c.Height - c.PhysOffsetY));
  DivideSurface(c);
}

int TChartCore::HeaderHeightPx(const TDrawContext& c) const {
  const int full = MmToPx(c.DpiX, FAxisBoxHeight);
  if (c.Surface != skScreen) return full;
  // A low window (a small screen, a large scale) keeps its plots' room: the header gives
  // up rows down to its time band and one row of text, in a window lower still to half.
  const int work = std::max(0, RectHeight(c.Work));
  // In a very low window half the height is the floor. With a least header of 30 px and 50 px of
  // work height, the header gets 25.
  const int least = std::min(FHeaderLeast, work / 2);
  // The header takes what remains after the plots' least height, within two limits. The inner
  // maximum keeps the upper limit from falling below the lower one, which std::clamp does not
  // allow.
  return std::clamp(work - MmToPx(c.DpiY, PlotsLeastMm), least, std::max(least, full + FHeaderExtra));
}

// Needs Surface, Work, TextColumn and the resolution set beforehand. The header and the time axis
// are the same band at first; a side column then narrows the axis, so that it lines up with the
// traces below.
void TChartCore::DivideSurface(TDrawContext& c) {
  const int header = HeaderHeightPx(c);
  c.Header = c.TimeAxis = {c.Work.Left, c.Work.Top, c.Work.Right, c.Work.Top + header};
  c.PlotsArea = {c.Work.Left, c.Header.Bottom, c.Work.Right, std::max(c.Header.Bottom, c.Work.Bottom)};
  // Stays at -1 on all sides when there is no side column to separate.
  c.Separator = {-1, -1, -1, -1};
  c.AnalogLessText = c.BinaryLessText = c.PlotsArea;
  if (c.TextColumn && (FTextBoxLocation == tbLeft || FTextBoxLocation == tbRight)) {
    const int u = FTextBoxLocation == tbLeft ? c.PlotsArea.Left + TextBoxWidthPx(c)
                                             : c.PlotsArea.Right - TextBoxWidthPx(c);
    int& edge = FTextBoxLocation == tbLeft ? c.TimeAxis.Left : c.TimeAxis.Right;
    edge = u;
    (FTextBoxLocation == tbLeft ? c.AnalogLessText.Left : c.AnalogLessText.Right) = u;
    (FTextBoxLocation == tbLeft ? c.BinaryLessText.Left : c.BinaryLessText.Right) = u;
    c.Separator = c.PlotsArea;
    c.Separator.Left = u - 1;
    c.Separator.Right = u + 1;
  }
  // Paper has no splitter between the two kinds of plots: both areas are the whole plots area.
  if (c.Surface == skPrinter) {
    c.Analog = c.Binary = c.Splitter = c.PlotsArea;
  } else {
    FitScreenAreas(c);
  }
  // The heights are filled in last, since only the branch above settles where the analog and
  // binary areas lie.
  c.AnalogLessText.Top = c.Analog.Top;
  c.AnalogLessText.Bottom = c.Analog.Bottom;
  c.BinaryLessText.Top = c.Binary.Top;
  c.BinaryLessText.Bottom = c.Binary.Bottom;
}

// Divides the plots area into the analog part, a splitter of 5 px and the binary part, then sets
// the height of the analog plots that have none of their own.
void TChartCore::FitScreenAreas(TDrawContext& c) {
  const int plotsH = RectHeight(c.PlotsArea);
  int analogH = std::max(0, static_cast<int>(RoundHalfEven((plotsH - 5) * FAnalogBoxPercentSize / 100)));
  const int sep = static_cast<int>(MmToPixels(c.DpiY, FPlotSeparatorH));
  auto visible = [](const std::vector<TPlot*>& List) {
    return static_cast<int>(std::count_if(List.begin(), List.end(), [](const TPlot* p) { return p->Visible(); }));
  };
  // The binary area needs no more than its traces; the splitter only gives it less.
  int binaryNeed = 0;
  for (TPlot* p : FBinaryPlots)
    if (p->Visible()) binaryNeed += TotalHeightPixels(*p, c.DpiY) + sep;
  // Binary plots all hidden: room to say so.
  if (binaryNeed == 0 && !FBinaryPlots.empty()) binaryNeed = MmToPx(c.DpiY, 8);
  // The area's frame takes a pixel at either edge.
  if (binaryNeed > 0) binaryNeed += 2;
  // Without visible analog plots the binary ones get everything. Otherwise the analog area takes
  // at least what the binary plots can't use: with 605 px, a share of 50 % and a binary need of
  // 120 px, it grows from 300 to 480.
  const int analogCount = visible(FAnalogPlots);
  if (analogCount == 0 && binaryNeed > 0)
    analogH = 0;
  else if (analogCount > 0)
    analogH = std::max(analogH, plotsH - 5 - binaryNeed);
  // The analog plots keep one readable plot's height before the binary ones get theirs.
  const int minPx = MmToPx(c.DpiY, std::min(DefAnalogPlotHeight, 15.0));
  if (analogCount > 0) analogH = std::max(analogH, minPx);
  // This limit comes after the minimum height and overrides it in a low window, so that the
  // splitter still fits.
  analogH = std::clamp(analogH, 0, std::max(0, plotsH - 5));
  c.Analog = {c.PlotsArea.Left, c.PlotsArea.Top, c.PlotsArea.Right, c.PlotsArea.Top + analogH};
  c.Splitter = {c.PlotsArea.Left, c.Analog.Bottom, c.PlotsArea.Right, c.Analog.Bottom + 5};
  c.Binary = {c.PlotsArea.Left, c.Splitter.Bottom, c.PlotsArea.Right, std::max(c.Splitter.Bottom, c.PlotsArea.Bottom)};
  // What the plots of fixed height leave is shared by the others, whole pixels each, and
  // never below a readable height (the rest then scrolls).
  const TFreeShare share = ShareFreeHeight(analogH, sep, false, c.DpiY);
  const int textPx = FTextBoxLocation == tbTop || FTextBoxLocation == tbBottom ? MmToPx(c.DpiY, FTextBoxRealHeight) : 0;
  // A fill height of 0 is passed when no visible analog plot is waiting for a share; it also
  // avoids the division by zero below.
  if (share.Shared == 0) return SetAnalogFillHeight(0);
  // An area lower than that still shows one plot whole.
  const int least = std::min(minPx, std::max(1, analogH - sep - 2 - textPx));
  // The division is in whole pixels: 395 free pixels for three plots give 131 each and leave 2
  // over. The text's height comes off each share, because ShareFreeHeight does not count it for
  // these plots.
  const int each = std::max(least, static_cast<int>(share.Free) / share.Shared - textPx);
  SetAnalogFillHeight(static_cast<double>(PixelsToMm(c.DpiY, each)));
}

// Subtracts the fixed plots and one separator per visible plot from the free height, and counts
// the analog plots with a negative RealHeight, which are to share the rest. A positive Dpi means
// pixels and 0 means millimetres; Free and Sep must be in that same unit. The remaining height can
// be negative, so callers apply their own minimum.
TChartCore::TFreeShare TChartCore::ShareFreeHeight(double Free, double Sep, bool WithBinary, double Dpi) const {
  TFreeShare share{Free, 0};
  for (const std::vector<TPlot*>* list : {&FAnalogPlots, &FBinaryPlots}) {
    if (list == &FBinaryPlots && !WithBinary) break;
    for (TPlot* p : *list) {
      if (!p->Visible()) continue;
      share.Free -= Sep;
      if (list == &FAnalogPlots && p->RealHeight < 0)
        ++share.Shared;
      else
        share.Free -= Dpi > 0 ? TotalHeightPixels(*p, Dpi) : GetTotalHeight(*p);
    }
  }
  return share;
}

// Paper shows the plots as the screen does: the analog plots of no fixed height share
// what the other plots leave of the page, as long as each then keeps at least its own
// height; otherwise every plot keeps its height and the plots continue on further pages.
void TChartCore::FillPrintedPage(const TDrawContext& c, int TextLinePx) {
  const double freeMm = static_cast<double>(PixelsToMm(c.DpiY, RectHeight(c.Work) - RectHeight(c.Header) - 2 * TextLinePx));
  const TFreeShare share = ShareFreeHeight(freeMm, std::max(0.0, FPlotSeparatorH), true, 0);
  const double textMm = FTextBoxLocation == tbTop || FTextBoxLocation == tbBottom ? FTextBoxRealHeight : 0;
  // Half a millimetre spare: each plot is rounded to whole printer pixels.
  const double each = share.Shared > 0 ? (share.Free - 0.5) / share.Shared - textMm : 0;
  // With 200.5 mm left for four plots each would get 50 mm, which is used only if it exceeds the
  // default height. Otherwise 0 goes in.
  SetAnalogFillHeight(each > DefAnalogPlotHeight ? each : 0);
}

// The one place where the window changes; the zoom and scroll methods all end here. Size and
// Offset are percentages of the recording's length. With Notify, the listener is called before the
// change and gets the values as requested, not as limited below.
void TChartCore::SetTimeWindow(bool Notify, bool Silent, double Size, double Offset) {
  if (Notify && OnTimeBoundsChange) OnTimeBoundsChange(Offset, Size);
  // Has to come before the limits, because clamping passes a NaN on. The window then stays as it
  // was.
  if (!std::isfinite(Size) || !std::isfinite(Offset)) return;
  Size = std::clamp(std::fabs(Size), kMinWindowSize, kMaxWindowSize);
  Offset = std::clamp(Offset, -kMaxWindowSize, kMaxWindowSize);
  TDrawContext& c = FScreen;
  const long double L = GetLengthSec();
  FWindowOffset = c.WindowOffset = Offset;
  FWindowSize = c.WindowSize = Size;
  c.WindowLength = static_cast<double>(std::fabs(L * Size / 100));
  // Without a length there are no times to compute, so the context keeps its former times and
  // grid, while size and offset are stored for later.
  if (c.WindowLength != 0) {
    const TChartTime start = GetStartDateTime();
    // In a recording of 20 s, a size of 50 and an offset of 25 show 10 s, from 5 s to 15 s. If the
    // chart's zero lies at 8 s, RelStart becomes -3 and RelEnd 7.
    c.WindowStart = start + L * Offset / 100 / kSecPerDay;
    c.WindowEnd = c.WindowStart + c.WindowLength / kSecPerDay;
    c.RelStart = static_cast<double>(L * Offset / 100 - (GetZeroDateTime() - start) * kSecPerDay);
    c.RelEnd = static_cast<double>(c.RelStart + L * Size / 100);
    try {
      CalcTimeGrid(c.Grid, FTimeGridKind, GetZeroDateTime(), FScreenScale.MilimetersPerDiv,
                   static_cast<double>(PixelsToMm(c.DpiX, RectWidth(c.TimeAxis))), c.WindowEnd, c.WindowStart);
    } catch (const std::exception& e) {
      WriteDebugText(std::string(e.what()) + "\n");
      // A grid that can't be calculated costs only the minor lines; the new window still takes
      // effect.
      c.Grid.Minor.Count = 0;
    }
  }
  TimeWindowChanged(Silent);
  RequestRebuild();
}

// Mind the order of the arguments: the end comes before the start. In a recording of 20 s, the
// times 5 s and 15 s become size 50 and offset 25.
bool TChartCore::ZoomToTimes(bool Notify, TChartTime EndTime, TChartTime StartTime) {
  const double L = GetLengthSec();
  if (!(L > 0)) return false;
  const TChartTime start = GetStartDateTime();
  SetTimeWindow(Notify, false, static_cast<double>((EndTime - StartTime) * kSecPerDay / L * 100),
                static_cast<double>((StartTime - start) * kSecPerDay / L * 100));
  return true;
}

// The ends are returned in rising order whichever way the selection was drawn. One of zero width
// gives false.
bool TChartCore::GetSelection(TChartTime& StartTime, TChartTime& EndTime) const {
  if (!Selection.IsValid()) return false;
  StartTime = Selection.StartTime();
  EndTime = Selection.EndTime();
  if (StartTime > EndTime) std::swap(StartTime, EndTime);
  return StartTime != EndTime;
}

bool TChartCore::ZoomToSelection() {
  if (!Selection.IsValid()) return false;
  // The times are read before Clear, which ends the selection, and the second rebuild request
  // follows the clearing.
  ZoomToTimes(true, Selection.SliceEnd(), Selection.SliceStart());
  Selection.Clear();
  RequestRebuild();
  return true;
}

// Places T at the left edge of the window, not in its middle, and keeps the zoom.
bool TChartCore::ScrollToTime(TChartTime T) {
  const double L = GetLengthSec();
  if (!(L > 0)) return false;
  SetTimeWindow(true, false, FWindowSize, static_cast<double>((T - GetStartDateTime()) * kSecPerDay / L * 100));
  return true;
}

void TChartCore::ShowWholeRecording() { SetTimeWindow(true, false, 100, 0); }

void TChartCore::ZoomInMiddle() {
  const double n = FWindowSize * 0.9;
  // Half of the size removed is added to the offset, which keeps the middle still: 100 at 0
  // becomes 90 at 5.
  SetTimeWindow(true, false, n, FWindowOffset + (FWindowSize - n) / 2);
}

void TChartCore::ZoomOutMiddle() {
  // Dividing by the factor used for zooming in makes one step undo the other: 90 at 5 returns to
  // 100 at 0.
  const double n = FWindowSize / 0.9;
  SetTimeWindow(true, false, n, FWindowOffset + (FWindowSize - n) / 2);
}

// A step is 2 % of the visible window, not of the recording, so it looks equally large at every
// zoom.
void TChartCore::StepLeft() { SetTimeWindow(true, false, FWindowSize, FWindowOffset - 0.02 * FWindowSize); }
void TChartCore::StepRight() { SetTimeWindow(true, false, FWindowSize, FWindowOffset + 0.02 * FWindowSize); }

bool TChartCore::ZoomInAtPoint(int X) {
  const TRect& r = FScreen.PlotsArea;
  if (X < FScreen.TimeAxis.Left || X > FScreen.TimeAxis.Right || RectWidth(r) <= 0) return false;
  const double n = FWindowSize * 0.9;
  SetTimeWindow(true, false, n, FWindowOffset + double(X - r.Left) / RectWidth(r) * (FWindowSize - n));
  return true;
}

bool TChartCore::ZoomOutAtPoint(int X) {
  const TRect& r = FScreen.TimeAxis;
  if (X < r.Left || X > r.Right || RectWidth(r) <= 0) return false;
  // The offset moves by the pointer's share of the growth, so the time under it stays put. With
  // size 40 at offset 30 and the pointer halfway, the window becomes 60 at 20, and its middle is
  // 50 before and after.
  SetTimeWindow(true, false, FWindowSize * 1.5, FWindowOffset - 0.5 * FWindowSize * double(X - r.Left) / RectWidth(r));
  return true;
}

// Counts from the start of the recording, not of the window. Both edges of the axis are accepted.
// It fails on an empty recording, before the first layout and outside the axis, and then leaves
// Seconds untouched.
bool TChartCore::XToSecondsFromStart(int X, double& Seconds) {
  const double L = GetLengthSec();
  const TRect& r = FScreen.TimeAxis;
  if (!(L > 0) || FScreen.DpiX <= 0 || X < r.Left || X > r.Right || RectWidth(r) <= 0) return false;
  Seconds = L * FWindowOffset / 100 + double(X - r.Left) / RectWidth(r) * (L * FWindowSize / 100);
  return true;
}

bool TChartCore::XToTime(int X, TChartTime& Time) {
  double s = 0;
  if (!XToSecondsFromStart(X, s)) return false;
  Time = GetStartDateTime() + s / kSecPerDay;
  return true;
}

// The counterpart of TimeToPercent. With an axis from 100 to 500 px and a window of 50 at offset
// 25, the value 50 falls on 300.
int TChartCore::PercentToX(double Percent) {
  const TRect& r = FScreen.TimeAxis;
  if (FWindowSize == 0) return r.Left;
  return ClampPixel(std::nearbyint((Percent - FWindowOffset) / 100 * RectWidth(r) / (FWindowSize / 100) + r.Left));
}

// Takes the window from the given context, which must therefore have its start and end set. With
// Clip, times outside the window are refused; without it they give a coordinate beyond the
// rectangle, limited by ClampPixel. X is 0 whenever the result is false.
bool TChartCore::TimeToX(const TRect& Rect, bool Clip, int& X, const TDrawContext& c, TChartTime T) {
  X = 0;
  const int w = RectWidth(Rect);
  if (!(GetLengthSec() > 0) || w <= 0 || !(c.WindowEnd > c.WindowStart)) return false;
  if (Clip && (T < c.WindowStart || T > c.WindowEnd)) return false;
  const long double x = std::trunc((T - c.WindowStart) / (c.WindowEnd - c.WindowStart) * w);
  X = ClampPixel(x) + Rect.Left;
  return true;
}

void TChartCore::SetValueWindow(TPlot& Plot, double Offset, double Size) {
  if (!std::isfinite(Offset) || !std::isfinite(Size)) return;
  // Deep zoom stops where a pixel would be worth less than the values can tell apart.
  Size = std::clamp(Size, 1e-9, 1e9);
  Plot.Offset = std::clamp(Offset, -1e9, 1e9);
  Plot.Size = Size;
  // The plot's layout was made for the old window, so it is marked as out of date before the
  // rebuild is requested.
  Plot.LayoutValid = false;
  if (OnNewValZoom) OnNewValZoom();
  RequestRebuild();
}

bool TChartCore::ShiftValueWindow(TPlot& Plot, double Fraction) {
  const double before = Plot.Offset;
  SetValueWindow(Plot, Plot.Offset + Plot.Size * Fraction, Plot.Size);
  // False tells the caller that nothing moved, for instance because the offset already stands at
  // its limit.
  return Plot.Offset != before;
}

// Sets the plot's value window from the range its data takes within the full range. For a range of
// -100 to 100 and data from 0 to 50, the offset starts as 50 and the size as 25. The plot is
// written to only at the end, so a failure leaves it unchanged.
bool TChartCore::ZoomToFit(TPlot& Plot) {
  double fmin = 0, fmax = 0, dmin = 0, dmax = 0;
  bool hasData = false;
  if (!Plot.GetValueRange(fmin, fmax, dmin, dmax, hasData) || !hasData) return false;
  if (std::isnan(fmin) || std::isnan(fmax) || std::isnan(dmin) || std::isnan(dmax)) return false;
  double range = fmax - fmin;
  // Keeps the divisions below valid when the full range is a single value.
  if (range == 0) range = 1;
  double offset = (dmin - fmin) * 100 / range;
  double size = (dmax - dmin) * 100 / range;
  const double B = Plot.MinSpan;
  if (B != 0) {
    double margin = 0;
    // With a MinSpan of 10, a size of 25 grows by a tenth to 27.5 and the offset 50 drops to
    // 48.75. A size of 4 is widened to 10 instead, and the offset 50 drops to 47. Either way the
    // data stays centred.
    if (size >= B) {
      margin = size * 0.1;
      size *= 1.1;
    } else {
      margin = B - size;
      size = std::max(B, size);
    }
    offset -= margin / 2;
  } else {
    size *= 1.1;
  }
  Plot.Offset = offset;
  Plot.Size = size;
  Plot.LayoutValid = false;
  if (!Updating()) RequestRebuild();
  return true;
}

namespace {

// The position is the index of the first plot shown and the millimetres scrolled into it. With
// three plots of 30 mm, index 0 and offset 70 become index 2 and offset 10; index 2 and offset -10
// become index 1 and offset 20. Hidden plots are passed over without counting their height.
void NormalizeScroll(const std::vector<TPlot*>& list, int& index, double& offset, double dyStep, int emptyIndex) {
  if (list.empty()) {
    index = emptyIndex;
    offset = 0;
    return;
  }
  index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  for (int guard = 0; guard < 100000; ++guard) {
    TPlot* p = list[index];
    const double h = GetTotalHeight(*p);
    if (!(offset > 0) || offset < h) break;
    if (index == static_cast<int>(list.size()) - 1) break;
    if (p->Visible()) offset -= h;
    ++index;
  }
  const double lastCap = GetTotalHeight(*list.back()) - dyStep;
  // At the end of the list one step of the last plot stays in view: with a height of 30 and a step
  // of 10 the offset stops at 20.
  if (index == static_cast<int>(list.size()) - 1 && offset > lastCap) offset = std::max(0.0, lastCap);
  while (offset < 0) {
    if (index == 0) {
      offset = 0;
      break;
    }
    --index;
    if (list[index]->Visible()) offset += GetTotalHeight(*list[index]);
  }
}

}  // namespace

// The two lists differ in the index that stands for an empty list: -1 here and 0 for the binary
// plots.
void TChartCore::NormalizeAnalogScroll() { NormalizeScroll(FAnalogPlots, AnalogFirst, AnalogScrollMm, DYStep, -1); }
void TChartCore::NormalizeBinaryScroll() { NormalizeScroll(FBinaryPlots, BinaryFirst, BinaryScrollMm, DYStep, 0); }

void TChartCore::ResetView() {
  AnalogFirst = BinaryFirst = 0;
  AnalogScrollMm = BinaryScrollMm = 0;
  for (int i = 0; i < FPlots->Count(); ++i) {
    TPlot* p = FPlots->GetPlot(i);
    p->Selected = false;
    p->SetVisible(true);
    p->Offset = 0;
    p->Size = 100;
    p->LayoutValid = false;
  }
  // Shows the whole recording without telling the listener. It also requests the rebuild that the
  // plot changes above need, so it comes last.
  SetTimeWindow(false, true, 100, 0);
}

}  // namespace corvanta
