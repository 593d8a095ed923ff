#pragma once
// What the chart's configuration dialog does to a chart, without widgets: the values of
// its settings pages as the controls hold them (loaded from the chart, checked and
// written back), and the plot list page's tree of plots, signals and recordings with
// its node texts and pictures, the drop rules, the moves and the edits of the property
// panels. Every change of the plot list page acts on the chart at once inside one
// update batch and raises the chart's OnChange.
#include <string>
#include <string_view>
#include <vector>

#include "ChartTypes.h"

namespace corvanta {

class TChartCore;
class TPlot;
class TSignal;
class TPointSet;
class TProperty;

// Registers the dialog's own language group "ChartConfigU" (once per dictionary).
void InitChartConfigTexts();
std::string ChartConfigText(std::string_view Key);

// ---- the settings pages ("Ustawienia domyślne", "Widoczne elementy")

// The controls' contents: numbers as the user sees and types them (the locale's decimal
// separator), lists by item index, check boxes as flags.
struct TChartConfigValues {
  std::string Title;
  std::string LeftMargin, RightMargin, TopMargin, BottomMargin;
  int PageOrientation = 0;
  int HorPages = 1;
  bool RollMode = false, FitToPageHor = false, ForceBlackAndWhite = false;
  std::string PenWidth, MinorGridWidth, MajorGridWidth, LowStatePenWidth, HighStatePenWidth;
  std::string PlotSeparatorH, DefAnalogPlotH, DefStatusPlotH;
  int DefaultDrawMode = 0;  // 0 liniowa, 1 schodkowa
  int TimeGridType = 1;     // 0 absolute, 1 relative
  bool WireTimeLimitOn = false;
  std::string MilimetersPerDiv, MsecPerDiv;
  int LabelKind = 0;  // -1 (nothing chosen) applies full labels
  int TextBoxLocation = 0;
  int TextBoxWidth = 0, TextBoxHeight = 0;
  bool ShowStartTime = true, ShowTrigTime = true;
  TChartOptions Options = 0;  // one check box a bit (voMeasures has none)

  void Load(const TChartCore& Chart);
  // Every number is checked first: the first bad one raises an Exception naming its
  // field, and nothing is written. Then the values go to the chart through its setters
  // (no update batch here; the dialog brackets it). voMeasures keeps its value.
  void Apply(TChartCore& Chart) const;
};

// The spin edits' ranges (the chart's own setters decide the rest).
constexpr int kMaxHorPages = 100;
constexpr int kMaxTextBoxMm = 1000;

// ---- the plot list page ("Lista przebiegów")

// The chart object a tree node shows: exactly one of the three, or none.
struct TChartObj {
  TPlot* Plot = nullptr;
  TSignal* Signal = nullptr;
  TPointSet* PointSet = nullptr;
  bool Empty() const { return !Plot && !Signal && !PointSet; }
  bool operator==(const TChartObj&) const = default;
};

struct TPlotTreeItem {
  TChartObj Obj;
  std::string Text;
  std::vector<TPlotTreeItem> Children;
};

// The analog plots, then the binary ones, each with its signals and their recordings.
std::vector<TPlotTreeItem> BuildPlotTree(TChartCore& Chart);
std::string PlotNodeText(TPlot& Plot, int Number);
std::string SignalNodeText(const TSignal& Signal, int Position);
std::string PointSetNodeText(const TPointSet& PointSet, int Position);
// "n) label", n counting the signal and its earlier siblings of the same kind.
std::string SignalOrdinalText(const TSignal& Signal);
// The picture of a node: analog 2 (visible) / 3 (hidden), binary 4 / 5 (a signal
// shows its plot's state); any other node 1 with children, else 0.
int NodeImage(const TChartObj& Obj, bool HasChildren);

// A signal onto a plot, a recording onto a signal, a plot onto a plot, a signal onto
// another signal of its plot.
bool CanDrop(const TChartObj& Node, const TChartObj& Target);
enum class TMoveResult { Nothing, Exchanged, Moved };
// Plots exchange their places, a signal goes to another plot, a recording to another
// signal; OnChange follows in every case.
TMoveResult MoveObject(TChartCore& Chart, const TChartObj& Node, const TChartObj& Target);

// Show all / hide all: every plot's visibility, no batch and no event.
void SetAllPlotsVisible(TChartCore& Chart, bool Visible);

// The edits of the property panels; each runs in one update batch of the chart (closed
// also when a conversion raises, the object then keeping its value) and raises OnChange
// unless said otherwise.
class TChartObjEditor {
public:
  explicit TChartObjEditor(TChartCore& Chart) : FChart(Chart) {}

  void SetPlotVisible(TPlot& Plot, bool Visible);
  void SetPlotTitle(TPlot& Plot, const std::string& Title);
  // The plot's own height, or the chart's default for its kind (20 for others).
  double EffectiveHeight(TPlot& Plot) const;
  std::string HeightText(TPlot& Plot) const;
  // False (nothing changes, no event) for a text that is no number, or below zero.
  bool SetPlotHeight(TPlot& Plot, const std::string& Text);
  void ResetPlotHeight(TPlot& Plot);
  // Also OnPlotAttribsChanged.
  void SetPlotColor(TPlot& Plot, TColor Color);

  // SIGNAL_NAME and SIGNAL_DESCR raise OnChange; other properties (STATION_NAME,
  // DEVICE_NAME) only take the text.
  void SetSignalProp(TSignal& Signal, TProperty& Prop, const std::string& Text);
  void SetSignalColor(TSignal& Signal, TColor Color);

  void SetComment(TPointSet& PointSet, const std::string& Text);
  // The locale's short date and "hh:nn:ss.zzz"; empty when not above 0.
  static std::string DateTimeText(TChartTime Value);
  // Raises for a text that is no date and time.
  static TChartTime ParseDateTime(const std::string& Text);
  void SetStartTime(TPointSet& PointSet, const std::string& Text);
  void SetTrigTime(TPointSet& PointSet, const std::string& Text);
  // Seconds; the chart's OnCorrectTime may change the value first. The drawn trace
  // moves with it.
  void SetTimeCorrection(TPointSet& PointSet, const std::string& Text);
  static std::string LengthText(const TPointSet& PointSet);
  static std::string CorrectionText(const TPointSet& PointSet);
  // "Zakres Min[unit]: " / "Zakres Max[unit]: ".
  static std::string RangeCaption(const TPointSet& PointSet, bool Max);

private:
  template <class F>
  void Batch(F&& Change, bool RaiseChange = true);
  TChartCore& FChart;
};

}  // namespace corvanta
