#pragma once
// The chart without its window: content, published properties and their rules, the
// data events, plot selection, colours, the time base and the view settings file.
// TVkChart (VkChart.h) is this core in a widget; tests reach all of it directly.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChartData.h"
#include "ChartLabels.h"
#include "ChartPages.h"
#include "ChartSelection.h"
#include "ChartTypes.h"
#include "DrawContext.h"
#include "PluginMgr.h"

namespace corvanta {

class TChartCanvas;

// Text in rows no wider than Width on Canvas, broken at blanks (inside a word only when
// the word alone is wider); at most MaxRows rows, the last one ending in "…" when text
// is left over. Time linear in the text's length.
std::vector<std::string> WrapText(TChartCanvas& Canvas, std::string_view Text, int Width, int MaxRows);

// One of the three time scales (screen, printer, print settings).
struct TTimeScale {
  bool RollMode = false;
  int32_t HorPages = 1;
  bool FitToPage = true;
  double SecPerDiv = 0.1;
  double MilimetersPerDiv = 30;
};

// The properties of the window that holds the chart, as the view settings file
// carries them. The core alone keeps the values of a new panel; the widget answers
// with its own.
struct TControlProps {
  std::string Align = "alNone";
  std::string Caption;
  TColor Color = static_cast<TColor>(0x8000000F);  // button face
  bool Enabled = true;
  int32_t Left = 0, Top = 0, Width = 185, Height = 41;
  std::string Hint;
  std::string Name;
  bool ParentFont = false;  // the chart sets its own font
  bool ShowHint = false;
  int32_t TabOrder = -1;
  bool TabStop = true;
  bool Visible = true;
  int32_t Cursor = 0;
};

enum class TPlotArea : uint8_t { None, Analog, Binary };

class TChartCore {
public:
  TChartCore();
  virtual ~TChartCore();
  TChartCore(const TChartCore&) = delete;
  TChartCore& operator=(const TChartCore&) = delete;

  // ---- content
  TPlots& Plots() { return *FPlots; }
  int GetPlotCount() const { return FPlots ? FPlots->Count() : 0; }

  // ---- data events (called synchronously on the GUI thread)
  TGetValEvent OnGetVal;
  TGetTimeEvent OnGetTime;
  TCorrectTimeEvent OnCorrectTime;
  std::function<void(TPlot*)> OnPlotAttribsChanged;
  TOnObjectMoved OnObjectMoved;
  std::function<void()> OnChange;
  std::function<void()> OnDropFiles;
  std::function<void()> OnNewValZoom;
  std::function<void(double& NewWindowStart, double& NewWindowDelta)> OnTimeBoundsChange;
  // Declared for the owners; the chart raises none of these.
  std::function<void(TPlot*, int OldIdx, int NewIdx)> OnPlotMoved;
  std::function<void(TSignal*, TPlot* OldPlot, TPlot* NewPlot)> OnSignalMoved;
  std::function<void(TPointSet*, TSignal* OldSignal, TSignal* NewSignal)> OnPtSetMoved;
  // The fault-location action is visible exactly while a handler is assigned.
  void SetOnExecFaultLoc(std::function<void()> Handler);
  const std::function<void()>& OnExecFaultLoc() const { return FOnExecFaultLoc; }

  // ---- update contract
  void RequestRebuild() { FRebuildCount.fetch_add(1); }
  void RequestRepaint() { FRepaintCount.fetch_add(1); }
  uint32_t RebuildCount() const { return FRebuildCount.load(); }
  uint32_t RepaintCount() const { return FRepaintCount.load(); }
  // The end of a redraw cycle: every request made so far is served.
  void ClearRequests() {
    FRebuildCount.exchange(0);
    FRepaintCount.exchange(0);
  }
  // Bulk changes. Pairs nest: only the outermost EndUpdate lowers the flag, lays out
  // and draws, so a helper's own pair inside a caller's draws nothing halfway.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FBatchCount > 0; }
  // Sorts the plots into the analog and binary lists and recomputes the time bounds.
  void RebuildPlotLists();
  // Removes everything shown; true when the view was rebuilt at once. Inside an update
  // the view is rebuilt and drawn by its outermost EndUpdate.
  bool Clear();

  const std::vector<TPlot*>& AnalogPlots() const { return FAnalogPlots; }
  const std::vector<TPlot*>& BinaryPlots() const { return FBinaryPlots; }
  double AnalogTotalHeight() const { return FAnalogHeight; }
  double BinaryTotalHeight() const { return FBinaryHeight; }
  // On screen the analog plots of default height share the analog area: the height (mm)
  // each of them takes; 0 keeps the default height (paper, or nothing laid out yet).
  double AnalogFillHeight() const { return FAnalogFillMm; }
  void SetAnalogFillHeight(double Mm);
  // Paper: the analog plots of no fixed height share what the other plots leave of the
  // page below the header and above TextLinePx twice (marker readouts, page number).
  void FillPrintedPage(const TDrawContext& Context, int TextLinePx);
  TPlotArea ActiveArea = TPlotArea::None;

  // ---- plot selection
  void SelectAllPlots();
  void DeselectAllPlots();
  TPlot* GetActivePlot() const;
  int ActivePlotIndex() const { return FActivePlot; }
  void SetActivePlot(TPlot* Plot, bool Exclusive);
  void HideSelectedPlots();
  void JoinSelectedPlots();
  void SplitActivePlot();

  // ---- colours
  void AssignDefaultColors();
  bool HasDistinctColors() const;
  // The colour a drawing uses: on a printer that cannot (or must not) print colours,
  // every colour but black and white becomes Substitute.
  TColor MapPrintColor(TColor C, TColor Substitute, bool ToPrinter, int PrinterColors) const;

  // ---- time base (the window follows the data until the zero marker fixes it)
  TChartTime GetStartDateTime();
  TChartTime GetEndDateTime();
  TChartTime GetTrigDateTime();
  // What relative times count from: the trigger, or the data start for data without one
  // (counting from 0 would count from the calendar's origin).
  TChartTime GetZeroDateTime();
  double GetLengthSec();
  TChartTime WindowStartTime();
  TChartTime WindowEndTime();
  TChartTime WindowLengthSec();
  double WindowOffset() const { return FWindowOffset; }
  double WindowSize() const { return FWindowSize; }
  // Stops following the data: start and length stay, the trigger becomes T.
  void FixTimeBase(TChartTime T);
  void SetTrigDateTime(TChartTime T);
  double TimeToPercent(TChartTime T);

  // ---- time window of the screen (sizes and offsets in percent of the data length)
  TDrawContext& Screen() { return FScreen; }
  // Lays out the screen for a surface of that size and resolution; the scroll bars'
  // thickness is taken off the right and bottom edges.
  void CalcLayout(int Width, int Height, int Dpi, int VScrollWidth, int HScrollHeight);
  // Lays out a printer context whose page values are set: margins from the sheet's
  // edge, every plot area the whole plots area (plots are paged).
  void CalcPrinterLayout(TDrawContext& Context);
  // The printer context's rectangles again from its own margins and text-column flag.
  void LayoutPrinterWork(TDrawContext& Context);
  // A context showing Start to End on its time axis, with the grid for MmPerDiv.
  void SetContextTimes(TDrawContext& Context, TChartTime Start, TChartTime End, double MmPerDiv);

  // ---- printing: the pages of the visible window or of the whole recording for a
  // printer context laid out by CalcPrinterLayout (none without a visible plot).
  void BuildPages(const TDrawContext& Printer, bool WindowOnly);
  void FreePages();
  const std::vector<std::unique_ptr<TvkPage>>& Pages() const { return FPages; }
  // The print scale the last BuildPages used (fitted divisions, roll mode applied).
  const TTimeScale& PageScale() const { return FPageScale; }
  void SetTimeWindow(bool Notify, bool Silent, double Size, double Offset);
  bool ZoomToTimes(bool Notify, TChartTime EndTime, TChartTime StartTime);
  // The time slice; GetSelection gives it in order, true when it has a length.
  TChartSelection Selection;
  bool GetSelection(TChartTime& StartTime, TChartTime& EndTime) const;
  bool ZoomToSelection();
  bool ScrollToTime(TChartTime T);
  void ShowWholeRecording();
  void ZoomInMiddle();
  void ZoomOutMiddle();
  void StepLeft();
  void StepRight();
  bool ZoomInAtPoint(int X);
  bool ZoomOutAtPoint(int X);
  bool XToSecondsFromStart(int X, double& Seconds);
  bool XToTime(int X, TChartTime& Time);
  int PercentToX(double Percent);
  // X of T in Rect for the window of Context; false outside the window with Clip.
  bool TimeToX(const TRect& Rect, bool Clip, int& X, const TDrawContext& Context, TChartTime T);
  void SplitPlotRect(const TDrawContext& Context, TRect& TraceRect, TRect& TextRect, const TRect& PlotRect);
  int TextBoxWidthPx(const TDrawContext& Context) const;
  int TextBoxHeightPx(const TDrawContext& Context) const;
  // Value window of a plot (percent of its full scale) and its fit to the data.
  void SetValueWindow(TPlot& Plot, double Offset, double Size);
  // Raises the offset by Fraction of the visible span (lowers it for a negative Fraction);
  // whether the offset changed.
  bool ShiftValueWindow(TPlot& Plot, double Fraction);
  bool ZoomToFit(TPlot& Plot);
  // First plot index and offset (mm) of the two scrolled areas.
  int AnalogFirst = -1, BinaryFirst = 0;
  double AnalogScrollMm = 0, BinaryScrollMm = 0;
  void NormalizeAnalogScroll();
  void NormalizeBinaryScroll();
  void ResetView();

  // ---- published properties; lengths in millimetres
  double AxisBoxHeight() const { return FAxisBoxHeight; }
  // Pixels the screen's header gets beyond AxisBoxHeight for the title's further rows.
  int HeaderExtra() const { return FHeaderExtra; }
  void SetHeaderExtra(int Px) { FHeaderExtra = Px; }
  // Pixels below which the screen's header does not shrink in a low window: its time
  // band and one row of text.
  int HeaderLeast() const { return FHeaderLeast; }
  void SetHeaderLeast(int Px) { FHeaderLeast = Px; }
  // The plots' room (mm) a low window keeps before the header's further rows.
  static constexpr double PlotsLeastMm = 20;
  void SetAxisBoxHeight(double v);
  TChartOptions DisplayOptions2() const { return FDisplayOptions2; }
  void SetDisplayOptions2(TChartOptions v);
  TLabelKind LabelKind() const { return FLabelKind; }
  void SetLabelKind(TLabelKind v);
  TInfoFields InfoFileds() const { return FInfoFileds; }
  void SetInfoFileds(TInfoFields v) { FInfoFileds = v & kAllInfoFields; }
  bool flWyrownOkres = false;  // kept for the owner
  double AxisHeight() const { return FAxisHeight; }
  void SetAxisHeight(double v);
  TColor AxisColor() const { return FAxisColor; }
  void SetAxisColor(TColor v);
  double DefAnalogPlotHeight = 30;
  double DefDigitalPlotHeight = 3;
  // One line of the labels in the chart's font (mm), which the chart keeps as its font
  // changes.
  double LabelLineHeight = 0;
  // The band of one binary signal (mm): the stored height, or a line of the labels where
  // that is taller (a large desktop font), so the rows and their labels never overlap.
  double BinaryBandHeight() const { return std::max(DefDigitalPlotHeight, LabelLineHeight); }
  double DXStep = 5;
  double DYStep = 5;
  double DefLineFreq() const { return FDefLineFreq; }
  void SetDefLineFreq(double v) { FDefLineFreq = v; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(std::string_view v);
  double PlotSeparatorH() const { return FPlotSeparatorH; }
  void SetPlotSeparatorH(double v);
  bool CashingEnabled = true;
  // Dense pixel columns fold from the point sets' envelopes; off, every sample in the
  // window is read (the exact walk, kept as the benchmarks' baseline).
  bool UseEnvelopes = true;
  TVkPageOrientation PageOrientation = poFromPrinter;
  double LeftMargin = 5, TopMargin = 5, RightMargin = 5, BottomMargin = 5;
  bool ForceBlackAndWhite = false;
  bool SeparateToolButtons = false;
  bool KeepMeasuresVisible = false;
  TGraphMode EditMode() const { return FEditMode; }
  void SetEditMode(TGraphMode v);
  bool FitToPageHor() const { return FPrintScale.FitToPage; }
  void SetFitToPageHor(bool v) { FPrintScale.FitToPage = v; }
  // Only positive finite values are taken: later steps divide by them.
  double MilimetersPerDiv() const { return FPrintScale.MilimetersPerDiv; }
  bool SetMilimetersPerDiv(double v);
  double SecPerDiv() const { return FPrintScale.SecPerDiv; }
  bool SetSecPerDiv(double v);
  int32_t HorPages() const { return FPrintScale.HorPages; }
  void SetHorPages(int32_t v);
  bool RollMode() const { return FPrintScale.RollMode; }
  void SetRollMode(bool v);
  const TTimeScale& ScreenScale() const { return FScreenScale; }
  const TTimeScale& PrinterScale() const { return FPrinterScale; }
  TTextLocation TextBoxLocation() const { return FTextBoxLocation; }
  void SetTextBoxLocation(TTextLocation v);
  bool TextBoxVisible() const { return FTextBoxVisible; }
  void SetTextBoxVisible(bool v);
  double TextBoxRealWidth() const { return FTextBoxRealWidth; }
  void SetTextBoxRealWidth(double v);
  double TextBoxRealHeight() const { return FTextBoxRealHeight; }
  void SetTextBoxRealHeight(double v);
  TMathWindowPos Marker1MathWindowPos = mwLeft;
  TMathWindowPos Marker2MathWindowPos = mwLeft;
  TTimeGridKind TimeGridKind() const { return FTimeGridKind; }
  void SetTimeGridKind(TTimeGridKind v);
  bool ZeroMarkerVisible() const { return FTimeGridKind == tsRelative; }
  TDrawMode DefaultDrawMode() const { return FDefaultDrawMode; }
  void SetDefaultDrawMode(TDrawMode v);
  // A descriptor for debug texts that the program sets at run time (never from a file).
  uint32_t DebugHandle = 0xFFFFFFFF;
  bool DebugOn = false;
  // Writes Text as it is to DebugHandle when the program set one and DebugOn is set.
  void WriteDebugText(std::string_view Text) const;
  double AnalogBoxPercentSize() const { return FAnalogBoxPercentSize; }
  void SetAnalogBoxPercentSize(double v);
  bool AutohidePoints = true;
  double PenWidth = 0.25, MinorGridWidth = 0.15, MajorGridWidth = 0.2, LowStatePenWidth = 0.1,
         HighStatePenWidth = 1.0;
  // The print title: the stored one in plain letters, else the default text.
  std::string PrinterTitle() const;
  bool UseSampLinkTimeLimit = false;
  double MinValZoom = 0.001;
  double MaxValZoom = 1000;
  std::string FaultLocExeName;
  bool DisplayStartTime() const { return FDisplayStartTime; }
  void SetDisplayStartTime(bool v);
  bool DisplayTrigTime() const { return FDisplayTrigTime; }
  void SetDisplayTrigTime(bool v) { FDisplayTrigTime = v; }

  // The window's own properties for the view settings file.
  virtual TControlProps ControlProps() const { return TControlProps(); }

  // ---- labels of the header lines (recording start, trigger)
  TPropLabelList& PropLabels() { return FPropLabels; }
  // One header line: label 0 is the recording start, 1 the trigger. A time that is not set
  // (0 or less) leaves the caption and "(Local time)" alone; empty means no line.
  std::string HeaderTimeText(size_t Label, TChartTime Value);
  // The header's time lines as shown: the recording start, and the recording's own
  // trigger followed, once the zero marker has moved the chart's zero, by that zero.
  std::vector<std::string> HeaderTimeLines();
  // Says how many signals lie in hidden plots and how to show them; empty when none.
  std::string HiddenSignalsText() const;
  TTextItemList& TextItems() { return FTextItems; }

  // Reloads the texts of the current language: the time-unit words and the header
  // labels (the actions' captions follow with them).
  void TranslateTexts();

  // ---- view settings file and external tools
  bool LoadSettingsFile(const std::string& FileName, bool RaiseOnError);
  bool SaveSettingsFile(const std::string& FileName, bool RaiseOnError);
  void SaveSettingsToCurrentFile();
  void LoadFromXmlFile(const std::string& FileName);
  void SaveToXmlFile(const std::string& FileName);
  std::string GetXml() const;
  void SetXml(std::string_view Text);
  static const char* GetElementName() { return "ClientSettings"; }
  std::string GetElementText() const;
  void SetElementText(std::string_view Text);
  const std::string& SettingsFileName() const { return FSettingsFile; }
  std::string GetToolsFileName() const;
  void LoadTools();
  void SaveTools();
  TPluginMgr& Tools() { return FTools; }

protected:
  // Hooks of the window: the layout and picture at the end of a batch, and the
  // notification that a shown element changed.
  virtual void AfterEndUpdate() {}
  virtual void ControlChanged() {}
  virtual void TranslateActions() {}
  // The window's parts that follow a property: the mouse mode, the zero marker, the
  // markers' places after the time window moved (unless Silent), and the markers
  // after Clear.
  virtual void EditModeChanged() {}
  virtual void TimeGridKindChanged() {}
  virtual void TimeWindowChanged(bool Silent) { (void)Silent; }
  virtual void ContentCleared() {}
  // Resets the cycle-done signal and says whether it was set; the core alone has no
  // cycles and renders at once.
  virtual bool ResetCycleDone() { return true; }

private:
  // The rectangles below the working rectangle, for either surface.
  void DivideSurface(TDrawContext& Context);
  int HeaderHeightPx(const TDrawContext& Context) const;
  // Screen: the binary area as high as its traces, the analog plots filling the rest.
  void FitScreenAreas(TDrawContext& Context);
  // What Free leaves to the visible analog plots of no fixed height after a separator
  // per visible plot and the plots that keep their own height (binary ones too when
  // WithBinary), and how many share it. Pixels at Dpi, or millimetres when Dpi is 0.
  struct TFreeShare {
    double Free = 0;
    int Shared = 0;
  };
  TFreeShare ShareFreeHeight(double Free, double Sep, bool WithBinary, double Dpi) const;
  // The pages of one column: the plots paged downwards, analog before binary.
  void AddColumnPages(const TDrawContext& Template, TChartTime PageStart, TChartTime PageEnd, double MmPerDiv);
  std::vector<std::unique_ptr<TvkPage>> FPages;
  TTimeScale FPageScale;
  std::unique_ptr<TPlots> FPlots;
  std::atomic<uint32_t> FRebuildCount{1};
  std::atomic<uint32_t> FRepaintCount{1};
  int FBatchCount = 0;
  int FActivePlot = -1;
  std::vector<TPlot*> FAnalogPlots, FBinaryPlots;
  double FAnalogHeight = 0, FBinaryHeight = 0;
  std::function<void()> FOnExecFaultLoc;

  bool FFollowData = true;
  TChartTime FFixedStart = 0, FFixedTrig = 0;
  double FFixedLengthSec = 0;
  double FWindowOffset = 0, FWindowSize = 100;
  TDrawContext FScreen;

  double FAxisBoxHeight = 25;
  int FHeaderExtra = 0;
  int FHeaderLeast = 0;
  TChartOptions FDisplayOptions2;
  TLabelKind FLabelKind = lkShort;
  TInfoFields FInfoFileds;
  double FAxisHeight = 0;
  TColor FAxisColor = 0x808040;
  double FDefLineFreq = 50;
  std::string FTitle;
  double FPlotSeparatorH = 0;
  TGraphMode FEditMode = gmHandGrab;
  TTimeScale FScreenScale, FPrinterScale, FPrintScale;
  TTextLocation FTextBoxLocation = tbLeft;
  bool FTextBoxVisible = true;
  double FTextBoxRealWidth = 80, FTextBoxRealHeight = 8;
  TTimeGridKind FTimeGridKind = tsRelative;
  TDrawMode FDefaultDrawMode = dmCROSS;
  double FAnalogBoxPercentSize = 70;
  double FAnalogFillMm = 0;
  std::string FPrinterTitle;  // never set: writing the property does nothing
  bool FDisplayStartTime = true, FDisplayTrigTime = true;

  TPropLabelList FPropLabels;
  TPropLabel FZeroLabel{"TXT_ZEROTIME_lbl", "TXT_ZEROTIME_ShortLbl"};
  TTextItemList FTextItems;
  TPluginMgr FTools;
  std::string FSettingsFile;
};

}  // namespace corvanta
