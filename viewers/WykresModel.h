#pragma once
// The older chart panel without widgets: its bands ("panels"), time base, layout
// rectangles, coordinate and text rules, grids, per-column trace decimation, zooms
// and the measurement block. The widget (Wykres.h) paints what this computes and
// forwards the user's actions here; samples come only through OnGetVal.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ChartTypes.h"  // TDrawMode and the statistics set, shared with the newer chart

namespace corvanta {

enum TColorMode { pmdFullColor, pmdHalfColor, pmdMono };
// The bit of a statistic in a TInfoFields set.
constexpr TInfoFields InfoBit(TInfoField f) { return static_cast<TInfoFields>(1u << f); }

// A rectangle as left, top, right and bottom (right and bottom exclusive).
struct TWRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  static TWRect XYWH(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Contains(int x, int y, int inset = 0) const {
    return x >= Left + inset && x < Right - inset && y >= Top + inset && y < Bottom - inset;
  }
  bool operator==(const TWRect&) const = default;
};

// One band of the chart.
struct TWykresPanel {
  uint8_t NrKan = 0;        // channel number passed to OnGetVal
  std::string Prefix;       // label prefix; empty: channel number + 1
  std::string Name;
  std::string Units;
  double M = 1;             // multiplier shown as "M=..." when not 1
  double MinSpan = 0.01;    // smallest value window, percent of the full scale
  int32_t PenColor = 0;    // blue-green-red
  int32_t BackColor = 0xFFFFFF;
  int State = 0;            // 0 not used, 1 hidden, 2 shown, 3 shown and active
  std::vector<std::string> Info;  // block statistics
  double Max = 100, Min = -100;   // full scale
  double DataMax = 0, DataMin = 0;  // found by the last range scan
  bool NoScan = false;
  double HeightShare = 0;  // percent of the panel area
  TWRect Row, InfoRect, PlotRect, VBar, VThumb;
  double Offset = 0, Span = 100;  // value window, percent of the full scale
  std::vector<double> ValGrid;    // percents of the full scale
  int ZeroIdx = -1;

  bool Shown() const { return State == 2 || State == 3; }
};

// A line of the trace, in pixels.
struct TWLine {
  int X1, Y1, X2, Y2;
  bool operator==(const TWLine&) const = default;
};

struct TWTrace {
  std::vector<TWLine> Lines;
  std::vector<std::pair<int, int>> Points;  // centres of the sample marks
};

// Delphi-style rounding (halves to even), as every pixel rule here uses.
int RoundI(double v);

std::string SIPrefixUnits(const std::string& units, double magnitude);
std::string FormatSIValue(const std::string& units, double magnitude, double value);
std::string FormatDuration(double ms, bool withUnit, bool forceMiliSek);
// "%f" as the original prints it: two decimals.
std::string FormatM(double m);
// The baseline of a band's unit in its value column (labels at LabelBaselines, top to
// bottom, each LineHeight tall): under the lowest label when that row fits in the band,
// else over the highest, else in the widest gap between two labels; -1 when no row is
// free (the unit then stands beside the lowest label).
int UnitLabelBaseline(const std::vector<int>& LabelBaselines, int Top, int Bottom, int Ascent, int LineHeight);
// The left edge of a time label of width Width centred at X: one that would straddle the
// plot's left edge starts right of it, and none runs past the axis' right end.
int TimeLabelLeft(int X, int Width, int PlotLeft, int AxisRight);

class TWykresModel {
 public:
  static constexpr int kPanels = 200;
  static constexpr int kMaxValGrid = 50;

  // Sample NrProb of channel nrKan for panel nrPan; false when there is none.
  std::function<bool(int nrKan, int nrPan, uint32_t nrProb, double& val)> OnGetVal;

  std::array<TWykresPanel, kPanels> Panels;
  int ProbCnt = 1000;
  double BottomBoxHeight = 40, InfoBoxWidth = 70, TitleBoxHeight = 40;
  bool ForceZoomTime = false, ForceZoomVal = false;
  TDrawMode DrawMode = dmCROSS;
  TColorMode ColorMode = pmdFullColor;
  bool ShowPoints = false;
  TInfoFields InfoFileds = 0;
  bool ForceMiliSek = false;
  bool flWyrownOkres = false;
  double WyrownOkres = 20;

  // Time base.
  double SamplePeriod = 1;  // ms
  double TrigOffset = 0;    // ms, trigger time minus the first sample's time
  double TimeStart = 0, TimeWidth = 100;  // percent of the recording
  std::vector<double> TimeGrid;           // percent of the recording
  struct {
    bool Valid = false;
    int First = 0, Last = 0;
    int X0 = 0, X1 = 0;  // pixel bounds
  } Block;
  int CrossX = -1, CrossY = 0;
  bool SinglePanel = false;
  bool HasPanels = false;
  double ScaleX = 1, ScaleY = 1;
  bool EqualHeights = false;
  std::vector<std::string> TitleLines;

  // Client size and the layout rectangles.
  int ClientWidth = 600, ClientHeight = 400;
  TWRect TitleBox, InfoBox, PanelArea, InfoColumn, PlotArea, TimeAxis, BottomLeftBox, HBar, HThumb;

  TWykresModel();

  void ResetData();
  void SetTitleLine(int index, const std::string& text);
  void UpdatePanels(int heightMode);
  // Printing lays out for a page of pageW x pageH; on screen both are 0.
  void UpdateLayout(int heightMode, int pageW = 0, int pageH = 0);

  // False when there is nothing to draw on a time axis (no samples or no rate).
  bool HasTime() const { return ProbCnt > 0 && SamplePeriod > 0; }

  // Coordinate rules.
  int TimeToX(double p) const;
  double XToTime(int x) const;
  double PercentToMs(double p) const { return ProbCnt * p / 100 * SamplePeriod - TrigOffset; }
  double DurationMs(double p) const { return ProbCnt * p / 100 * SamplePeriod; }
  // The sample under the crosshair, and its time in ms from the trigger: the readout
  // pairs the value of that sample with that sample's own time.
  long CursorSample() const;
  double SampleMs(long k) const { return k * SamplePeriod - TrigOffset; }
  void VisibleRange(int i, double& lo, double& hi) const;
  int ValToY(int i, double v) const;
  int PercentToY(int i, double q) const;

  void CalcTimeGrid();
  void CalcValGrid(int i);
  void CalcHThumb();
  void CalcVThumb(int i);

  // Per-pixel-column min/max trace of panel i within its plot rectangle.
  TWTrace BuildTrace(int i, int penWidthScale = 1) const;

  int ActivPanel() const;
  void SetActivPanel(int i);
  int FirstShown() const;
  int NextShown(int i, int dir) const;  // -1 when none

  // Zooms; false when refused or nothing changed.
  bool SetTimeZoom(double width, double start);
  bool SetValZoom(int panel, double span, double offset);
  bool ZoomValToFit(int panel);
  void ScanPanelRange(int i);

  // Measurement block: a finished measurement drag from x0 to x1; true when the block changed.
  bool SelectBlockDrag(int x0, int x1);
  bool ClearBlock();
  void CalcBlockPixels();
  // Zooms the time window onto a valid block, which becomes invalid; true when the window changed.
  bool ZoomToBlock();
  void MeasureBlock(int i);
  // Statistics for every shown panel when a block is valid; calls OnSetPomiarBlok.
  void UpdateMeasures();
  std::function<void(int first, int last)> OnSetPomiarBlok;

  // Moves the bottom border of shown panel i to y, taking the height from the next shown one.
  bool MovePanelBorder(int i, int y);
  // The thumb positions back to windows.
  double HThumbToStart(int thumbLeft) const;
  double VThumbToOffset(int i, int thumbBottom) const;

  // Hides panel p; the neighbour becomes active. Returns false when p is not shown.
  bool HidePanel(int p);

  // Texts of the top-left box and of a panel's information.
  std::vector<std::string> InfoBoxLines(bool crossOnly, double dragWidthPercent) const;
  std::vector<std::string> PanelInfoLines(int i, bool crossOnly) const;
  std::string PanelLabel(int i) const;
  // The chart's "hidden n of m" for the bands in use ("" when none is hidden).
  std::string HiddenPanelsText() const;
};

}  // namespace corvanta
