#pragma once
// The chart's content: TPlots > TPlot > TSignal > TPointSet. The chart holds no
// samples; every value and time is pulled from the owner through OnGetVal and
// OnGetTime at the moment it is needed (only a point set's envelope cache reads the
// buffer of the channel it is bound to, once, for the extremes it keeps).
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "ChartTypes.h"
#include "OwnedList.h"
#include "Properties.h"
#include "ValueAxis.h"

namespace corvanta {

class TChartCore;
class TPlots;
class TPlot;
class TSignal;
class TPointSet;
class TComments;
class TSampleEnvelope;
class TEnvelopeCache;
class TComtrade;
class TSygDescr;

// The data events are called once per sample: a plain function with a context
// pointer, so a call costs no allocation and no copy.
struct TGetValEvent {
  using TFn = bool (*)(void* Ctx, TPointSet& PointSet, uint32_t NrProb, double& Val);
  TFn Fn = nullptr;
  void* Ctx = nullptr;
  explicit operator bool() const { return Fn != nullptr; }
  bool operator()(TPointSet& PointSet, uint32_t NrProb, double& Val) const { return Fn(Ctx, PointSet, NrProb, Val); }
  // The event calling Obj->Method.
  template <class T, bool (T::*Method)(TPointSet&, uint32_t, double&)>
  static TGetValEvent Of(T* Obj) {
    return {[](void* c, TPointSet& p, uint32_t n, double& v) { return (static_cast<T*>(c)->*Method)(p, n, v); }, Obj};
  }
};

struct TGetTimeEvent {
  using TFn = bool (*)(void* Ctx, TPointSet& PointSet, uint32_t NrProb, TChartTime& ATime);
  TFn Fn = nullptr;
  void* Ctx = nullptr;
  explicit operator bool() const { return Fn != nullptr; }
  bool operator()(TPointSet& PointSet, uint32_t NrProb, TChartTime& ATime) const {
    return Fn(Ctx, PointSet, NrProb, ATime);
  }
  template <class T, bool (T::*Method)(TPointSet&, uint32_t, TChartTime&)>
  static TGetTimeEvent Of(T* Obj) {
    return {[](void* c, TPointSet& p, uint32_t n, TChartTime& t) { return (static_cast<T*>(c)->*Method)(p, n, t); },
            Obj};
  }
};

// May change a time correction (seconds) the user entered before it is stored.
using TCorrectTimeEvent = std::function<void(TPointSet& PointSet, TChartTime& SecCorrection)>;
// An object moved from one owner to another (plots: the plot list both times).
using TOnObjectMoved = std::function<void(void* DroppedObj, void* OldParent, void* NewParent, int OldIdx, int NewIdx)>;

// A sample of a point set; Index -1 = none.
struct TPointPos {
  TPointSet* PointSet = nullptr;
  int32_t Index = -1;
};

// A value at some time, perhaps between two samples.
struct TPointValue {
  TPointSet* PointSet = nullptr;
  double Index = -1;  // fractional between two samples after interpolation
  TChartTime Time = 0;
  bool Valid = false;
  double Value = 0;
  bool AfterStart = false;  // the time lies after the first sample used
  bool Pending = false;
};

// The two palettes of new plots and signals.
extern const TColor SignalPalette[4];
extern const TColor PlotPalette[4];

// A point set's comments; made when first asked for (nothing adds comments yet).
class TComments {
public:
  explicit TComments(TPointSet* Owner) : PointSet(Owner) {}
  TPointSet* PointSet;
  // Nothing adds comments yet; the list is freed last first with its owner.
  std::vector<std::unique_ptr<std::string>> Items;
  ~TComments() {
    while (!Items.empty()) Items.pop_back();
  }
};

class TPointSet {
public:
  explicit TPointSet(TSignal* ASignal);
  ~TPointSet();
  TPointSet(const TPointSet&) = delete;
  TPointSet& operator=(const TPointSet&) = delete;

  TSignalProp* AddProp(std::string_view Name, std::string_view LabelKey, bool UseDictionary,
                       std::string_view ShortLabelKey);
  void UpdateLabels();

  // Raises for NaN or infinite bounds; clears AutoRange.
  void SetRangeMinMax(double Min, double Max);
  bool MoveToSignal(TSignal* NewSignal);

  // The two sample readers: false for an index outside 0 .. Count - 1, a missing
  // handler, a sample the source does not have, and (values) NaN or infinity.
  bool GetValue(int64_t Index, double& Value);
  bool GetTime(int64_t Index, TChartTime& Time);

  // Corrected time bounds; 0 = unknown.
  TChartTime GetStartTime() const;
  TChartTime GetTrigTime() const;
  TChartTime GetEndTime() const;

  bool Locate(TPointPos& Pos, TChartTime T);
  bool FindFloor(TPointPos& Pos, TChartTime T);
  bool FindCeil(TPointPos& Pos, TChartTime T);
  int32_t IndexAtOrAfter(TChartTime T);
  bool ReadPoint(int32_t Index, TPointValue& P);
  bool GetValueAtTime(TPointValue& R, TChartTime T);
  bool GetDrawStartPoint(TPointValue& R, TChartTime T, TChartTime TMin);
  bool NextSample(TPointValue& R);
  bool GetRange(double& Min, double& Max);
  // The extremes over blocks of samples and the data range, kept and built by the
  // point set's envelope cache (EnvelopeCache.h), made at the first question; nullptr or
  // false without data. Before its plot is drawn a point set of a 16-bit analog channel
  // reads the data range from the channel's raw extremes at each question and keeps no
  // cache: the layout of a large recording asks it of every plot and draws few of them.
  bool GetDataRange(double& Min, double& Max);
  TEnvelopeCache& Envelope();
  const TSampleEnvelope* GetEnvelope();
  // The owner calls this when the values it gives change while the count stays (an
  // edit, another data mode): the data range and the envelope are built again.
  void DataChanged();

  // The three properties every point set has, at their places in Properties.
  TSignalProp* RecId() const { return Properties.GetItem(0); }
  TSignalProp* WaveId() const { return Properties.GetItem(1); }
  TSignalProp* WaveComment() const { return Properties.GetItem(2); }
  // Made when first asked for; HasComments tells without making them.
  TComments& Comments();
  bool HasComments() const { return FComments != nullptr; }

  // The chart, through the signal's plot; nullptr outside one.
  TChartCore* Chart() const;

  // The members are ordered so that a point set takes little room: a chart holds one
  // for every channel it shows. The times (16 bytes each, aligned to 16) come first.
  TChartTime TimeCorrection = 0;  // seconds added to every time
  TChartTime StartDateTime = 0;   // date-time of sample 0 without correction; 0 = not set
  TChartTime TrigDateTime = 0;    // 0 = none
  TChartTime Duration = 0;        // seconds from sample 0 to the last sample
  TSignal* Signal;
  double RangeMin = 0;
  double RangeMax = 0;
  double LinkTimeLimit = 0;  // seconds
  TInlineProperties<3> Properties;  // RecId, WaveId, WaveComment, at these places
  double LineFreq = 0;
  // The recording and the channel the owner shows here, when it shows one (the data
  // events read their samples; the envelope cache folds the channel's buffer); null for
  // a source of the owner's own, which the chart reaches only through the data events.
  TComtrade* Recording = nullptr;
  TSygDescr* Channel = nullptr;
  int32_t Count = 0;
  // Point sets of one chart with the same non-null time base, StartDateTime,
  // TimeCorrection and Count give the same time for every sample, so a redraw finds
  // their pixel columns once: the recording of a binary channel or of an analog one
  // without a skew; nullptr otherwise.
  const TComtrade* SharedTimeBase() const;
  TColor Color = 0;
  TPointSetKind Kind = pskNone;
  bool AutoRange = true;
  bool RangeValid = false;
  bool LinkLimitOn = false;
  bool Equidistant = true;
  // The channel keeps whether this point set's plot is shown (a viewer's binding, so
  // the recording and the chart never tell two stories): the plot asks it (TPlot::Visible).
  bool ChannelKeepsVisible = false;
  // A flag the viewers keep for their own use; the chart does not read it.
  bool IsTrigSrc = false;

private:
  std::unique_ptr<TComments> FComments;
  std::unique_ptr<TEnvelopeCache> FEnvelope;
};

// A signal's unit and how its axis shows it; compared and copied as a whole (a signal
// keeps the custom part only once it has one).
struct TSignalScale {
  TPropText Units;          // at most 30 characters; empty for binary signals
  bool AutoUnits = true;    // the axis chooses the unit prefix itself
  TPropText CustomUnits;    // at most 30 characters; used with CustomScale when AutoUnits is off
  TScalePair CustomScale;
  bool operator==(const TSignalScale&) const = default;
};

// One measured value as the marker boxes show it.
struct TStdValue {
  std::string Name, Value, Units;
};
using TStdValues = std::array<TStdValue, ifStdDev + 1>;

// A marker's measuring window as the measurements read it.
struct TMeasureWindow {
  TChartTime Time = 0;  // 0 = not placed
  double WidthMs = 20;  // resolved width (never 0)
  TMathWindowPos Pos = mwLeft;
};

class TSignal {
public:
  explicit TSignal(TPlot* APlot);
  ~TSignal();
  TSignal(const TSignal&) = delete;
  TSignal& operator=(const TSignal&) = delete;

  TSignalProp* AddProp(std::string_view Name, std::string_view LabelKey, bool UseDictionary,
                       std::string_view ShortLabelKey);
  void UpdateLabels();

  TPointSet* AddPointSet();
  void DeletePointSet(int Index);
  TPointSet* GetPointSet(int Index) const { return FPointSets.at(static_cast<size_t>(Index)); }
  int PointSetCount() const { return static_cast<int>(FPointSets.size()); }
  int IndexOfPointSet(const TPointSet* PointSet) const;
  TPointSetKind GetKind() const;
  TDrawMode GetDrawMode() const;
  bool MoveToPlot(TPlot* NewPlot);
  int64_t TotalSampleCount() const;

  // The unit text, at most 30 characters (cut on the code-page form).
  std::string_view GetUnits() const { return FUnits.str(); }
  void SetUnits(std::string_view Units);
  // Takes Units itself when it needs no cut: the signals of one recording share it.
  void SetUnits(const TPropText& Units);
  TSignalScale Scale() const;
  // Copies Value (texts cut to 30 characters) and asks for a rebuild when it differs.
  void SetScale(const TSignalScale& Value);
  // The value axis of the signal's plot; nullptr without a plot.
  const TValueAxis* GetAxis() const;
  // The format of measured values: the axis's, else "%1.2f".
  std::string GetValueFormat() const;
  TScalePair GetAxisScale() const;
  // A value as the measurements write it: scaled by the axis, in its format.
  std::string FormatMeasure(double Value) const;

  // Brings the measured texts up to date for the windows of t1 and t2; nothing when
  // neither time changed since the last call (and no invalidation came between).
  void UpdateMeasures(const TMeasureWindow& T1, const TMeasureWindow& T2);
  // Fills one block for one window; exposed for the tests.
  void ComputeMeasures(TStdValues& Block, const TMeasureWindow& W);
  // The texts of marker window Block (0: t1, 1: t2); empty blocks before the first
  // measure (most signals of a large recording are never measured, so none is kept).
  const TStdValues& MeasTexts(int Block) const;
  const TStdValue& AreaValue(int Index) const;  // "MAX" and "MIN"; their values stay empty
  // The next UpdateMeasures computes the texts whatever the windows.
  void ForgetMeasures();
  uint64_t MeasureRuns() const { return FSeldom ? FSeldom->MeasureRuns : 0; }  // how often the texts were computed

  TChartTime GetStartTime() const;
  TChartTime GetTrigTime() const;
  TChartTime GetEndTime() const;
  bool FindFloor(TPointPos& Pos, TChartTime T);
  bool FindCeil(TPointPos& Pos, TChartTime T);
  bool ValueAtTime(TPointValue& R, TChartTime T);
  TPointSet* NextPointSet(const TPointSet* PointSet) const;
  bool NextPoint(TPointPos& Pos);
  bool GetValueRange(double& Min, double& Max);
  bool GetDataRange(double& Min, double& Max);

  // The caption of the signal in labels and dialogs.
  std::string GetLabelText() const;
  // The chart, through the plot; nullptr outside one.
  TChartCore* Chart() const;

  // The eight properties every signal has, at their places in Properties.
  TSignalProp* WaveTitle() const { return Properties.GetItem(0); }
  TSignalProp* RecId() const { return Properties.GetItem(1); }
  TSignalProp* StationName() const { return Properties.GetItem(2); }
  TSignalProp* DeviceName() const { return Properties.GetItem(3); }
  TSignalProp* SignalId() const { return Properties.GetItem(4); }
  TSignalProp* SignalName() const { return Properties.GetItem(5); }
  TSignalProp* SignalDescr() const { return Properties.GetItem(6); }
  TSignalProp* RecFileName() const { return Properties.GetItem(7); }

  // The plot before the first move (set by MoveToPlot only).
  TPlot* HomePlot() const { return FSeldom ? FSeldom->HomePlot : nullptr; }

  // Ordered so that a signal takes little room, as the point set's.
  double LineFreq = 50;
  double LinkTimeLimit = 0;
  TInlineProperties<8> Properties;  // the eight of the accessors above, at their places
  TPlot* Plot;
  TColor Color = 0;
  TPointSetKind Kind = pskNone;  // 0 = from the point sets
  TDrawMode DrawMode = dmDEFAULT;
  bool LinkLimitOn = false;

private:
  friend class TPointSet;
  friend class TPlots;
  bool FAutoUnits = true;  // beside the flags above
  struct TMeasures {
    TStdValues Texts[2];
    TStdValue Area[2];
    // The windows the texts were computed for.
    TChartTime Times[2] = {-1.0L, -1.0L};
    TChartTime Widths[2] = {-1, -1};
    int Positions[2] = {-1, -1};
  };
  // What few signals of a large recording ever have, made for the first of it: a home
  // plot after a move, a unit scale of their own, measured texts (these made when first
  // measured: a signal moved or scaled need not be measured).
  struct TSeldom {
    TPlot* HomePlot = nullptr;
    TPropText CustomUnits;
    TScalePair CustomScale;
    uint64_t MeasureRuns = 0;
    std::unique_ptr<TMeasures> Measures;
  };
  TSeldom& Seldom();
  TPropText FUnits;
  TOwnedList<TPointSet> FPointSets;
  std::unique_ptr<TSeldom> FSeldom;
};

// A plot's key, a text its owner sets. The key a binding gives a recording's channel,
// "[station].[device].[ident]", is kept as two texts others keep too: the head
// "[station].[device].[" that every channel of the recording shares, and the channel's
// identifier that its SIGNAL_ID properties show. A plot of a large recording so keeps
// no text of its own for it.
class TPlotKey {
public:
  // The whole key.
  TPlotKey& operator=(std::string_view Text);
  // The key Head + Ident + "]"; Head is not empty.
  void SetChannel(const TPropText& Head, const TPropText& Ident);
  std::string str() const;
  operator std::string() const { return str(); }
  bool empty() const { return FHead.empty() && FText.empty(); }
  friend bool operator==(const TPlotKey& A, std::string_view B) { return A.str() == B; }
  friend std::ostream& operator<<(std::ostream& Out, const TPlotKey& Key);

private:
  TPropText FHead;  // empty: FText is the whole key
  TPropText FText;
};

// What only a drawn plot keeps: the picture cached of it with its time window, its value
// axis and where it was drawn last. A plot gets it when it is first drawn; a recording
// of many channels draws few of its plots.
struct TPlotDrawing {
  TChartTime CacheStart = 0;
  TChartTime CacheEnd = 0;
  TValueAxis Axis;  // the value scale as last computed (ComputeAxis)
  TRect Bounds;     // empty when the last picture of the chart did not show the plot
  uint8_t CacheMode = 0;
  bool ImageValid = false;
};

class TPlot {
public:
  explicit TPlot(TPlots* APlots);
  ~TPlot();
  TPlot(const TPlot&) = delete;
  TPlot& operator=(const TPlot&) = delete;

  TSignal* AddSignal();
  // Takes the signal out of the list without freeing it: the caller owns it then.
  std::unique_ptr<TSignal> RemoveSignal(int Index);
  int IndexOfSignal(const TSignal* Signal) const;
  TSignal* GetSignal(int Index) const { return FSignals.at(static_cast<size_t>(Index)); }
  int SignalCount() const { return static_cast<int>(FSignals.size()); }
  void FreeSignals();
  void Invalidate();
  void SetSize(double x);
  TPointSetKind GetKind();
  bool GetValueRange(double& Min, double& Max);
  bool GetDataRange(double& Min, double& Max);
  // Both at once, each point set asked once; HasData tells whether the data range is.
  bool GetValueRange(double& Min, double& Max, double& DataMin, double& DataMax, bool& HasData);
  // The pen colour of the plot's contents: point set 0 of the first signal that has one.
  TColor FirstPointSetColor() const;
  // Shown or hidden. A plot with channels whose point sets let them keep it
  // (ChannelKeepsVisible) asks them: shown while one of them is; showing or hiding it
  // shows or hides them all. Other plots keep their own flag.
  bool Visible() const;
  void SetVisible(bool Value);
  // After point sets joined the plot: its channels all take what it shows now, so none
  // of them is said hidden while its trace is drawn.
  void SettleVisible() { SetVisible(Visible()); }
  std::string GetTitle() const;
  // The chart of the plot list; nullptr outside one.
  TChartCore* Chart() const;

  // What the drawing keeps of the plot, made now when the plot has none yet.
  TPlotDrawing& Drawing();
  bool HasDrawing() const { return FDrawing != nullptr; }
  // The value scale as last computed (ComputeAxis); a plot never drawn reads the empty axis.
  const TValueAxis& Axis() const;
  TValueAxis& MakeAxis() { return Drawing().Axis; }
  // Where the plot was drawn last; empty when it was not.
  const TRect& Bounds() const;
  void SetBounds(const TRect& Value);
  bool ImageValid() const { return FDrawing && FDrawing->ImageValid; }
  uint8_t CacheMode() const { return FDrawing ? FDrawing->CacheMode : 0; }

  // Ordered so that a plot takes little room, as the point set's.
  double Offset = 0;  // visible value span: start, percent of the full range
  double Size = 100;  // visible value span: width, percent of the full range
  double RealHeight = -1.0;  // millimetres; negative = the chart's default for the kind
  double MinSpan = 0.01;  // smallest visible value span, percent
  TPlots* Plots;
  TPropText Title;
  TInlineProperties<4> Properties;  // a channel's plot shows four
  TPlotKey Key;
  TColor Color = ColorWhite;
  TPointSetKind Kind = pskNone;  // cached; 0 until known
  bool LayoutValid = false;
  bool Selected = false;

private:
  friend class TSignal;
  friend class TPlots;
  // A signal left the plot: its kind is that of the signals that stay, so an emptied plot
  // is shown no more and a plot left with binary signals only becomes a binary one.
  void SignalLeft();
  // Some signal has named this plot its HomePlot: only then does deleting the plot look
  // for the signals to forget it, so that deleting plots one by one stays linear.
  bool FIsHome = false;
  bool FVisible = true;  // for a plot without channels that keep it (beside the flags above)
  TOwnedList<TSignal> FSignals;
  std::unique_ptr<TPlotDrawing> FDrawing;
};

class TPlots {
public:
  explicit TPlots(TChartCore* AChart);
  ~TPlots();
  TPlots(const TPlots&) = delete;
  TPlots& operator=(const TPlots&) = delete;

  TPlot* GetPlot(int Index) const { return FItems.at(Index).get(); }
  TPlot* GetPlotOrNil(int Index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  int IndexOf(const TPlot* Plot) const;
  TPlot* AddPlot();
  // Frees the plot at Index; false when there is none.
  bool Delete(int Index);
  void ExchangePlots(int Index1, int Index2);
  void Clear();
  TChartTime GetStartTime();
  TChartTime GetTrigTime();
  TChartTime GetEndTime();
  double GetLengthSec();
  void InvalidateAll();
  // Recomputes the cached time bounds now.
  void UpdateBounds();
  int TotalSignalCount() const;
  // A plot's signals changed other than by its AddSignal: the total is counted anew.
  void SignalsChanged() { FTotalSignals = -1; }

  double LengthSec = 0;
  TChartCore* Chart;
  bool Modified = false;
  int32_t SelectedCount = 0;
  TChartTime StartTime = 0;
  TChartTime EndTime = 0;
  TChartTime TrigTime = 0;
  bool BoundsValid = true;

private:
  friend class TPlot;
  // The total as last counted, kept up by AddSignal (a recording of tens of thousands
  // of channels adds as many signals, each coloured by the total); -1: count anew.
  mutable int FTotalSignals = -1;
  std::vector<std::unique_ptr<TPlot>> FItems;
};

// Each object asks its owner: a chart of a large recording holds one of each for every
// channel, and they all name the same chart.
inline TChartCore* TPlot::Chart() const { return Plots ? Plots->Chart : nullptr; }
inline TChartCore* TSignal::Chart() const { return Plot ? Plot->Chart() : nullptr; }
inline TChartCore* TPointSet::Chart() const { return Signal ? Signal->Chart() : nullptr; }

}  // namespace corvanta
