/*
 * Holds the chart's data as a tree in which TPlots owns plots, a plot owns signals and a signal
 * owns point sets. Samples are not stored here: a point set asks the chart's OnGetTime and
 * OnGetVal for them by index, and the searches, interpolation and stepping are built on those
 * reads. Times are in days and 0 stands for an unknown start, trigger or end, while corrections
 * and durations are in seconds. Value ranges and time bounds are gathered from the point sets
 * upwards, partly through caches that have to be dropped when data or structure changes. Moving an
 * object hands over its ownership first, then refreshes both parents, and reports to OnObjectMoved
 * last.
 */
#include "ChartData.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "ChartCore.h"
#include "Comtrade.h"
#include "Cp1250.h"
#include "EnvelopeCache.h"
#include "Exception.h"
#include "GrphUtils.h"

namespace corvanta {

const TColor SignalPalette[4] = {0x0000FF, 0x008000, 0xC40000, 0x9F009F};
const TColor PlotPalette[4] = {0xF2F2FF, 0xF0FFF0, 0xFFE8E8, 0xFFECFF};

namespace {

// Samples closer than a tenth of a microsecond count as coincident.
constexpr TChartTime kTenthUsec = 0.1e-6L / kSecPerDay;

bool IsFinite(double v) { return std::isfinite(v); }

// Widens [Min, Max] by a pair read from one part; the first pair sets it.
void Combine(bool& any, double& Min, double& Max, double a, double b) {
  if (!any) {
    Min = std::min(a, b);
    Max = std::max(a, b);
    any = true;
  } else {
    // From the second pair on, a must be the lower bound and b the upper, because each is compared
    // with one side only. Callers whose source may give a reversed pair sort it first.
    Min = std::min(Min, a);
    Max = std::max(Max, b);
  }
}

// The smallest non-zero value (for start and trigger bounds) and the largest.
void TakeLowest(TChartTime& acc, TChartTime t) {
  if (t != 0 && (acc == 0 || t < acc)) acc = t;
}
void TakeHighest(TChartTime& acc, TChartTime t) {
  if (t != 0 && (acc == 0 || t > acc)) acc = t;
}

std::string CutUnits(std::string_view units) {
  // Windows-1250 uses one byte per character, so cutting the bytes at 30 cannot split a character
  // the way cutting UTF-8 could. A text that fits is returned as it came, without a round trip
  // through the code page.
  std::string bytes = Utf8ToCp1250(units);
  if (bytes.size() <= 30) return std::string(units);
  bytes.resize(30);
  return Cp1250ToUtf8(bytes);
}

// The properties an owner always has, added in the order its accessors give their places.
struct TOwnProp {
  const char* Name;
  const char* LabelKey;
  const char* ShortLabelKey;
};

constexpr TOwnProp kPointSetProps[] = {{"REC_ID", "REC_ID_lbl", "REC_ID_SHORT_lbl"},
                                       {"WAVE_ID", "WAVE_ID_LBL", "WAVE_ID_SHORT_LBL"},
                                       {"WAVE_COMMENT", "WAVE_COMMENT_LBL", "WAVE_COMMENT_SHORT_LBL"}};

constexpr TOwnProp kSignalProps[] = {{"WAVE_TITLE", "WAVE_TITLE_LBL", "WAVE_TITLE_SHORT_LBL"},
                                     {"REC_ID", "REC_ID_lbl", "REC_ID_SHORT_lbl"},
                                     {"STATION_NAME", "STATION_NAME_LBL", "STATION_NAME_SHORT_LBL"},
                                     {"DEVICE_NAME", "DEVICE_NAME_LBL", "DEVICE_NAME_SHORT_LBL"},
                                     {"SIGNAL_ID", "SIGNAL_ID_LBL", "SIGNAL_ID_SHORT_LBL"},
                                     {"SIGNAL_NAME", "SIGNAL_NAME_LBL", "SIGNAL_NAME_SHORT_LBL"},
                                     {"SIGNAL_DESCR", "SIGNAL_DESCR_LBL", "SIGNAL_DESCR_SHORT_LBL"},
                                     {"TXT_REC_FILENAME", "KEY_REC_FILENAME_LBL", "KEY_REC_FILENAME_ShortLbl"}};

// N is deduced from the table, so a new row needs no count changed elsewhere. Labels are refreshed
// once, after the last property is in place.
template <size_t N>
void AddOwnProps(TProperties& Props, const TOwnProp (&Defs)[N]) {
  for (const TOwnProp& d : Defs) AddSignalProp(Props, d.Name, d.LabelKey, true, d.ShortLabelKey);
  UpdatePropLabels(Props);
}

}  // namespace

// ---------------------------------------------------------------- TPointSet

TPointSet::TPointSet(TSignal* ASignal) : Signal(ASignal) {
  AddOwnProps(Properties, kPointSetProps);
  if (Signal) {
    // The link limits are copied when the point set is created; without a signal the members keep
    // their defaults.
    LinkLimitOn = Signal->LinkLimitOn;
    LinkTimeLimit = Signal->LinkTimeLimit;
  }
}

TPointSet::~TPointSet() = default;

TSignalProp* TPointSet::AddProp(std::string_view Name, std::string_view LabelKey, bool UseDictionary,
                         std::string_view ShortLabelKey) {
  return AddSignalProp(Properties, Name, LabelKey, UseDictionary, ShortLabelKey);
}

void TPointSet::UpdateLabels() { UpdatePropLabels(Properties); }

TComments& TPointSet::Comments() {
  if (!FComments) FComments = std::make_unique<TComments>(this);
  return *FComments;
}

// Both checks come before any assignment, so a throw leaves the old range untouched. Turning
// AutoRange off makes GetRange return this pair exactly as given, even when Max is not above Min.
void TPointSet::SetRangeMinMax(double Min, double Max) {
  if (!IsFinite(Min)) throw Exception("VKChart: TPointSet.SetRangeMinMax, min value is NAN");
  if (!IsFinite(Max)) throw Exception("VkChart: TPointSet.SetRangeMinMax, max value is NAN");
  AutoRange = false;
  RangeMin = Min;
  RangeMax = Max;
  RangeValid = Max > Min;
}

// Fails without changing anything when the point set is not found in its present signal or there
// is no new one. The old signal and index are saved first because the callback reports them after
// the move.
bool TPointSet::MoveToSignal(TSignal* NewSignal) {
  TSignal* old = Signal;
  const int oldIdx = old ? old->IndexOfPointSet(this) : -1;
  if (oldIdx < 0 || !NewSignal) return false;
  // Take passes the owning pointer straight to the new list, so this object stays alive
  // throughout. It always lands at the end, which is why the callback reports the last index.
  NewSignal->FPointSets.push_back(old->FPointSets.Take(static_cast<size_t>(oldIdx)));
  if (old->Plot) old->Plot->Invalidate();
  if (NewSignal->Plot) NewSignal->Plot->Invalidate();
  Signal = NewSignal;
  if (NewSignal->Plot) NewSignal->Plot->SettleVisible();
  if (TChartCore* chart = Chart(); chart && chart->OnObjectMoved)
    chart->OnObjectMoved(this, old, NewSignal, oldIdx, NewSignal->PointSetCount() - 1);
  return true;
}

// False means no usable sample, yet Value may already have been overwritten, for instance with a
// NaN from the source. Callers have to go by the result.
bool TPointSet::GetValue(int64_t Index, double& Value) {
  // The source is never asked for a sample it does not have.
  const TChartCore* chart = Chart();
  if (Index < 0 || Index >= Count || !chart || !chart->OnGetVal) return false;
  if (!chart->OnGetVal(*this, static_cast<uint32_t>(Index), Value)) return false;
  if (!IsFinite(Value)) return false;
  // For a binary signal any non-zero reading counts as on, so 0 stays 0 while 5 becomes 1.0.
  if (Value != 0 && Signal && Signal->GetKind() == pskBinary) Value = 1.0;
  return true;
}

// Time is written only on success, with the correction converted from seconds to days and added to
// the source's time.
bool TPointSet::GetTime(int64_t Index, TChartTime& Time) {
  const TChartCore* chart = Chart();
  if (Index < 0 || Index >= Count || !chart || !chart->OnGetTime) return false;
  TChartTime t = 0;
  try {
    if (!chart->OnGetTime(*this, static_cast<uint32_t>(Index), t)) return false;
  } catch (...) {
    return false;  // a failing source counts as a missing time
  }
  Time = t + TimeCorrection / kSecPerDay;
  return true;
}

TChartTime TPointSet::GetStartTime() const {
  // An unknown start stays exactly 0 instead of becoming the bare correction, since the code that
  // gathers bounds recognises a missing time by that zero.
  return StartDateTime == 0 ? 0 : StartDateTime + TimeCorrection / kSecPerDay;
}

TChartTime TPointSet::GetTrigTime() const {
  return TrigDateTime == 0 ? 0 : TrigDateTime + TimeCorrection / kSecPerDay;
}

// The end is derived from the corrected start plus Duration, not from the last sample, so it may
// differ slightly from what GetTime gives for that sample.
TChartTime TPointSet::GetEndTime() const {
  TChartTime start = GetStartTime();
  return start == 0 ? 0 : start + Duration / kSecPerDay;
}

// Finds a sample near T as a starting place; the result may lie on either side of T, and FindFloor
// and FindCeil settle it by reading real times. A T outside the first and last sample clears Pos
// and fails.
bool TPointSet::Locate(TPointPos& Pos, TChartTime T) {
  TChartTime first, last;
  if (Count <= 0 || !GetTime(0, first) || !GetTime(Count - 1, last)) return false;
  if (T < first || T > last) {
    Pos = TPointPos{};
    return false;
  }
  Pos.PointSet = this;
  if (Equidistant) {
    const TChartTime start = GetStartTime();
    const TChartTime d = GetEndTime() - start;
    // A span of a microsecond or less cannot be divided into usable steps, so the search fails
    // here rather than divide by almost nothing.
    if (!(d > 1 || d * kSecPerDay > 1e-6L)) return false;
    // The owner's times may carry a skew the bounds do not: stay inside the samples.
    TChartTime idx = std::trunc((T - start) / d * (Count - 1));
    Pos.Index = static_cast<int32_t>(std::clamp<TChartTime>(idx, 0, Count - 1));
    return true;
  }
  // Bisects on sample times, keeping lo at or before T. With times 0, 10, 20, 30, 40 and T = 25,
  // lo becomes 2, then hi becomes 3, and index 2 is returned. For T = 40 it ends at index 3,
  // because the last sample is never probed; FindFloor and FindCeil then step on to 4.
  int32_t lo = 0, hi = Count - 1, mid = (lo + hi) / 2;
  do {
    TChartTime t;
    if (!GetTime(mid, t)) {
      Pos.Index = -1;
      return false;
    }
    if (t == T) {
      Pos.Index = mid;
      return true;
    }
    (t < T ? lo : hi) = mid;
    mid = (lo + hi) / 2;
  } while (hi - lo > 1);
  Pos.Index = lo;
  return true;
}

// Finds the last sample at or before T, starting from Locate's estimate and walking whichever way
// is needed. The walk stops at the first exact match it reaches, so with coincident samples it
// need not be the last of them.
bool TPointSet::FindFloor(TPointPos& Pos, TChartTime T) {
  TChartTime t;
  if (!Locate(Pos, T) || !GetTime(Pos.Index, t)) return false;
  if (T >= t) {
    TChartTime next;
    while (GetTime(Pos.Index + 1, next) && next <= T) {
      ++Pos.Index;
      if (next == T) break;
    }
    return true;
  }
  while (Pos.Index > 0) {
    --Pos.Index;
    if (GetTime(Pos.Index, t) && t <= T) return true;
  }
  return false;
}

// Finds the first sample at or after T. If the estimate is too early it walks forward; otherwise
// it walks back while the previous sample is still not before T, stopping at once on an exact
// match.
bool TPointSet::FindCeil(TPointPos& Pos, TChartTime T) {
  TChartTime t;
  if (!Locate(Pos, T) || !GetTime(Pos.Index, t)) return false;
  if (T > t) {
    while (Pos.Index < Count - 1) {
      ++Pos.Index;
      if (GetTime(Pos.Index, t) && t >= T) return true;
    }
    return false;
  }
  TChartTime prev;
  while (Pos.Index > 0 && t != T && GetTime(Pos.Index - 1, prev) && prev >= T) {
    --Pos.Index;
    t = prev;
  }
  return true;
}

int32_t TPointSet::IndexAtOrAfter(TChartTime T) {
  // When the search fails, the answer is the last index, which is -1 for an empty point set.
  TPointPos pos;
  return FindCeil(pos, T) ? pos.Index : Count - 1;
}

// The result tells whether the sample has a time, while P.Valid tells whether its value is usable.
// A gap in the data therefore returns true with Valid false.
bool TPointSet::ReadPoint(int32_t Index, TPointValue& P) {
  P.PointSet = this;
  P.Index = Index;
  TChartTime t;
  if (GetTime(Index, t)) {
    P.Time = t;
    P.Valid = GetValue(Index, P.Value);
    return true;
  }
  P.Valid = false;
  P.Value = 0;
  return false;
}

// Gives the value at any time within the samples: binary signals hold the last state, analog ones
// interpolate or hold according to the draw mode. A true result still needs R.Valid checked.
bool TPointSet::GetValueAtTime(TPointValue& R, TChartTime T) {
  const TPointSetKind kind = Signal ? Signal->GetKind() : pskNone;
  if (kind != pskBinary && kind != pskAnalog) return false;
  TPointPos pos;
  if (!FindFloor(pos, T)) {
    R.PointSet = pos.PointSet;
    R.Index = pos.Index;
    R.Valid = false;
    R.Time = T;
    return false;
  }
  TPointValue p1, p2;
  ReadPoint(pos.Index, p1);
  // There is no sample after the last one, so its value is valid only if T lies within a tenth of
  // a microsecond of it; nothing is extrapolated.
  if (!ReadPoint(pos.Index + 1, p2)) {
    R = p1;
    if (T - p1.Time > kTenthUsec) R.Valid = false;
    return true;
  }
  const bool both = p1.Valid && p2.Valid;
  if (kind == pskBinary) {
    // A state holds until the next sample.
    R = p1;
    if (both) R.Time = T;
    return true;
  }
  const bool stairs = Signal->GetDrawMode() == dmSTAIRS;
  const TChartTime dT = p2.Time - p1.Time;
  // Two samples this close would make the division by dT below meaningless, so their mean is used
  // instead. Each value is halved before adding so that two very large ones cannot overflow.
  if (dT < kTenthUsec) {
    R = p1;
    if (both) {
      R.Value = stairs ? p1.Value : p1.Value / 2 + p2.Value / 2;
      R.Index = (p1.Index + p2.Index) / 2;
    }
  } else if (both) {
    // A quarter of the way from sample 4 with value 10 to sample 5 with value 20, f is 0.25, the
    // index becomes 4.25 and the value 12.5. In stairs mode the value stays 10, though the index
    // is still fractional.
    const double f = static_cast<double>((T - p1.Time) / dT);
    R.PointSet = this;
    R.Valid = true;
    R.Index = p1.Index + f;
    R.Value = stairs ? p1.Value : p1.Value + (p2.Value - p1.Value) * f;
    R.Time = T;
  } else {
    // With one neighbour unusable there is nothing to interpolate, so the earlier sample is
    // returned with its own time and validity.
    R = p1;
  }
  return true;
}

// Picks the point from which drawing begins at T. It fails if TMin lies before the first sample or
// T after the last; if T is not after the first sample, drawing starts at sample 0.
bool TPointSet::GetDrawStartPoint(TPointValue& R, TChartTime T, TChartTime TMin) {
  R.PointSet = this;
  TChartTime first, last;
  if (Count <= 0 || !GetTime(0, first) || !GetTime(Count - 1, last)) return false;
  if (TMin < first || T > last) return false;
  if (T > first) {
    // Cross mode needs the interpolated value at T itself. Other modes keep the value of the
    // sample before T and only shift its time to T, with AfterStart marking that the point is not
    // at the sample's own time.
    if (Signal && Signal->GetDrawMode() == dmCROSS) {
      bool ok = GetValueAtTime(R, T);
      R.AfterStart = true;
      return ok;
    }
    TPointPos pos;
    if (!FindFloor(pos, T)) return false;
    R.Valid = GetValue(pos.Index, R.Value);
    R.Index = pos.Index;
    GetTime(pos.Index, R.Time);
    if (T > R.Time) {
      R.Time = T;
      R.AfterStart = true;
    }
    return true;
  }
  R.Index = 0;
  R.Time = first;
  R.Valid = GetValue(0, R.Value);
  R.AfterStart = false;
  return true;
}

bool TPointSet::NextSample(TPointValue& R) {
  bool ok = false;
  if (R.PointSet && R.Index < Count - 1) {
    // Truncating brings a fractional index back onto a sample, so both 4 and 4.25 lead to 5. Only
    // the index moves: Valid is cleared, and the time and value still belong to the previous point
    // until they are read again.
    R.Index = std::trunc(R.Index + 1);
    R.AfterStart = false;
    ok = true;
  }
  R.Pending = false;
  R.Valid = false;
  return ok;
}

bool TPointSet::GetRange(double& Min, double& Max) {
  if (Kind == pskBinary) {
    // Binary states are 0 and 1, so this fixed band leaves 0.2 free on each side.
    Min = -0.2;
    Max = 1.2;
    return true;
  }
  if (Kind != pskAnalog) return false;
  if (!AutoRange) {
    Min = RangeMin;
    Max = RangeMax;
    return true;
  }
  if (RangeValid) {
    if (!IsFinite(RangeMin)) RangeMin = -1.0;
    if (!IsFinite(RangeMax)) RangeMax = 1.0;
    Min = std::min(RangeMin, RangeMax);
    Max = std::max(RangeMin, RangeMax);
    return true;
  }
  // The measured range is stored, but RangeValid is left as it is, so the next call asks
  // GetDataRange again.
  if (!GetDataRange(Min, Max)) return false;
  RangeMin = Min;
  RangeMax = Max;
  return true;
}

TEnvelopeCache& TPointSet::Envelope() {
  if (!FEnvelope) FEnvelope = std::make_unique<TEnvelopeCache>(*this);
  return *FEnvelope;
}

const TSampleEnvelope* TPointSet::GetEnvelope() { return Envelope().Get(); }

bool TPointSet::GetDataRange(double& Min, double& Max) {
  const bool drawn = Signal && Signal->Plot && Signal->Plot->HasDrawing();
  // The range known for the channel is tried only while no envelope exists and the plot has no
  // drawing. Otherwise the envelope is used, and created if need be.
  if (!FEnvelope && !drawn && TEnvelopeCache::ChannelRange(*this, Min, Max)) return true;
  return Envelope().DataRange(Min, Max);
}

void TPointSet::DataChanged() {
  // An envelope that was never built holds nothing stale, so none is created just to be cleared.
  if (FEnvelope) FEnvelope->Forget();
}

const TComtrade* TPointSet::SharedTimeBase() const {
  // An analog channel with a time skew has sample times of its own, so it cannot share the
  // recording's. For other channels the cast gives null and the recording is returned.
  const auto* analog = dynamic_cast<const TAnalogDescr*>(Channel);
  return analog && analog->TimeSkew != 0 ? nullptr : Recording;
}

// ---------------------------------------------------------------- TSignal

TSignal::TSignal(TPlot* APlot) : Plot(APlot) {
  if (const TChartCore* chart = Chart()) LineFreq = chart->DefLineFreq();
  AddOwnProps(Properties, kSignalProps);
}

TSignal::~TSignal() = default;

TSignalProp* TSignal::AddProp(std::string_view Name, std::string_view LabelKey, bool UseDictionary,
                         std::string_view ShortLabelKey) {
  return AddSignalProp(Properties, Name, LabelKey, UseDictionary, ShortLabelKey);
}

void TSignal::UpdateLabels() { UpdatePropLabels(Properties); }

TPointSet* TSignal::AddPointSet() {
  auto ps = std::make_unique<TPointSet>(this);
  // Reads the plot's stored Kind rather than calling GetKind, so a plot whose kind is not settled
  // yet gives pskNone.
  ps->Kind = Plot ? Plot->Kind : pskNone;
  ps->LineFreq = LineFreq;
  return FPointSets.push_back(std::move(ps));
}

// The owner returned by Take is dropped at the end of the statement, which destroys the point set.
void TSignal::DeletePointSet(int Index) { FPointSets.Take(static_cast<size_t>(Index)); }

int TSignal::IndexOfPointSet(const TPointSet* PointSet) const { return FPointSets.IndexOf(PointSet); }

// A kind set on the signal wins; otherwise the highest kind among its point sets is taken, and the
// loop ends early at pskAnalog. The result is not stored, so it follows later changes.
TPointSetKind TSignal::GetKind() const {
  if (Kind != pskNone) return Kind;
  TPointSetKind k = pskNone;
  for (const auto& ps : FPointSets) {
    if (ps->Kind > k) k = ps->Kind;
    if (k == pskAnalog) break;
  }
  return k;
}

TDrawMode TSignal::GetDrawMode() const {
  if (DrawMode != dmDEFAULT) return DrawMode;
  const TChartCore* chart = Chart();
  return chart ? chart->DefaultDrawMode() : dmCROSS;
}

TSignal::TSeldom& TSignal::Seldom() {
  // This block is created on first use. Code that only reads, such as Scale, tests FSeldom
  // directly so that signals without such settings stay small.
  if (!FSeldom) FSeldom = std::make_unique<TSeldom>();
  return *FSeldom;
}

bool TSignal::MoveToPlot(TPlot* NewPlot) {
  TPlot* old = Plot;
  const int oldIdx = old ? old->IndexOfSignal(this) : -1;
  if (oldIdx < 0 || !NewPlot) return false;
  // Only the first move records a home, so further moves still remember the plot the signal
  // started from. FIsHome tells TPlots::Delete that signals elsewhere may point back to this plot.
  if (!HomePlot()) {
    Seldom().HomePlot = old;
    old->FIsHome = true;
  }
  NewPlot->FSignals.push_back(old->FSignals.Take(static_cast<size_t>(oldIdx)));
  if (old->Plots) old->Plots->SignalsChanged();
  if (NewPlot->Plots) NewPlot->Plots->SignalsChanged();
  // This has to follow the Take above, as the old plot works out its kind again from the signals
  // that remain.
  old->SignalLeft();
  old->Invalidate();
  NewPlot->Invalidate();
  Plot = NewPlot;
  NewPlot->SettleVisible();
  if (TChartCore* chart = Chart(); chart && chart->OnObjectMoved)
    chart->OnObjectMoved(this, old, NewPlot, oldIdx, NewPlot->SignalCount() - 1);
  return true;
}

int64_t TSignal::TotalSampleCount() const {
  int64_t n = 0;
  for (const auto& ps : FPointSets) n += ps->Count;
  return n;
}

void TSignal::SetUnits(std::string_view Units) { FUnits = CutUnits(Units); }

void TSignal::SetUnits(const TPropText& Units) {
  // Units that survive the cut unchanged are assigned as the TPropText itself; only longer ones
  // take the path through a new string.
  if (CutUnits(Units.str()) == Units.str()) FUnits = Units;
  else SetUnits(Units.str());
}

TSignalScale TSignal::Scale() const {
  TSignalScale s;
  s.Units = FUnits;
  s.AutoUnits = FAutoUnits;
  if (FSeldom) {
    s.CustomUnits = FSeldom->CustomUnits;
    s.CustomScale = FSeldom->CustomScale;
  }
  return s;
}

void TSignal::SetScale(const TSignalScale& Value) {
  TSignalScale v = Value;
  v.Units = CutUnits(v.Units.str());
  v.CustomUnits = CutUnits(v.CustomUnits.str());
  // The comparison comes after the cut, so an overlong text that shortens to the present units
  // does not cause a rebuild.
  if (v == Scale()) return;
  FUnits = std::move(v.Units);
  FAutoUnits = v.AutoUnits;
  // A scale of the signal's own is kept once there is one.
  if (FSeldom || !v.CustomUnits.empty() || v.CustomScale != TScalePair{}) {
    Seldom().CustomUnits = std::move(v.CustomUnits);
    FSeldom->CustomScale = v.CustomScale;
  }
  if (TChartCore* chart = Chart()) chart->RequestRebuild();
}

const TValueAxis* TSignal::GetAxis() const { return Plot ? &Plot->Axis() : nullptr; }

std::string TSignal::GetValueFormat() const {
  const TValueAxis* a = GetAxis();
  return a && !a->LabelFormat.empty() ? a->LabelFormat : "%1.2f";
}

TScalePair TSignal::GetAxisScale() const {
  const TValueAxis* a = GetAxis();
  return a ? a->Scale : TScalePair{};
}

TChartTime TSignal::GetStartTime() const {
  TChartTime t = 0;
  for (const auto& ps : FPointSets) TakeLowest(t, ps->GetStartTime());
  return t;
}

TChartTime TSignal::GetTrigTime() const {
  TChartTime t = 0;
  for (const auto& ps : FPointSets) TakeLowest(t, ps->GetTrigTime());
  return t;
}

TChartTime TSignal::GetEndTime() const {
  TChartTime t = 0;
  for (const auto& ps : FPointSets) TakeHighest(t, ps->GetEndTime());
  return t;
}

namespace {
// Both ends are included. A point set with an unknown start has 0 for both bounds and so covers no
// real time.
bool Covers(const TPointSet& ps, TChartTime T) { return ps.GetStartTime() <= T && T <= ps.GetEndTime(); }
}  // namespace

bool TSignal::FindFloor(TPointPos& Pos, TChartTime T) {
  for (const auto& ps : FPointSets)
    if (ps->Count > 0 && Covers(*ps, T)) return ps->FindFloor(Pos, T);
  Pos = TPointPos{};
  return false;
}

bool TSignal::FindCeil(TPointPos& Pos, TChartTime T) {
  Pos = TPointPos{};
  for (const auto& ps : FPointSets) {
    if (!Covers(*ps, T)) continue;
    Pos.PointSet = ps.get();
    if (ps->FindCeil(Pos, T)) return true;
  }
  return false;
}

bool TSignal::ValueAtTime(TPointValue& R, TChartTime T) {
  R.Time = T;
  for (const auto& ps : FPointSets)
    if (Covers(*ps, T)) return ps->GetValueAtTime(R, T);
  R.PointSet = nullptr;
  R.Index = -1.0;
  R.Valid = false;
  R.Value = 0;
  return false;
}

// Picks the point set with the earliest end that is still later than the given one's. With ends at
// 10, 30 and 20, the one ending at 10 is followed by the one ending at 20. The strict comparison
// keeps a walk from returning to a point set; PointSet must not be null.
TPointSet* TSignal::NextPointSet(const TPointSet* PointSet) const {
  const TChartTime end = PointSet->GetEndTime();
  TPointSet* best = nullptr;
  for (const auto& ps : FPointSets) {
    const TChartTime e = ps->GetEndTime();
    if (e > end && (!best || e < best->GetEndTime())) best = ps.get();
  }
  return best;
}

bool TSignal::NextPoint(TPointPos& Pos) {
  TPointSet* cur = Pos.PointSet;
  if (!cur) return false;
  if (Pos.Index < cur->Count - 1) {
    ++Pos.Index;
    return true;
  }
  TPointSet* next = NextPointSet(cur);
  if (!next) return false;
  const TChartTime end = cur->GetEndTime();
  Pos = TPointPos{next, 0};
  if (next->GetStartTime() > end) return true;
  // Overlapping recordings: skip what the previous point set already showed.
  const bool found = next->FindCeil(Pos, end);
  TChartTime t;
  // A sample exactly at the old end was already covered, so one more step is taken. If the
  // previous set ends at 10 and this one has samples at 8, 9, 10 and 11, FindCeil stops at 10 and
  // the recursion moves on to 11.
  if (found && next->GetTime(Pos.Index, t) && t <= end) return NextPoint(Pos);
  return found;
}

bool TSignal::GetValueRange(double& Min, double& Max) {
  bool any = false;
  for (const auto& ps : FPointSets) {
    double a, b;
    if (!ps->GetRange(a, b)) continue;
    // A range set by hand may come back reversed, so the pair is sorted before Combine. If no
    // point set has a range, Min and Max are left unwritten.
    Combine(any, Min, Max, std::min(a, b), std::max(a, b));
  }
  return any;
}

bool TSignal::GetDataRange(double& Min, double& Max) {
  bool any = false;
  for (const auto& ps : FPointSets) {
    double a, b;
    if (!ps->GetDataRange(a, b)) continue;
    Combine(any, Min, Max, std::min(a, b), std::max(a, b));
  }
  return any;
}

// ---------------------------------------------------------------- TPlot

TPlot::TPlot(TPlots* APlots) : Plots(APlots) {}

TPlot::~TPlot() { FreeSignals(); }

TPlotDrawing& TPlot::Drawing() {
  if (!FDrawing) FDrawing = std::make_unique<TPlotDrawing>();
  return *FDrawing;
}

const TValueAxis& TPlot::Axis() const {
  // Sharing one empty axis lets callers read from a plot that was never drawn without creating its
  // drawing block.
  static const TValueAxis kNone;
  return FDrawing ? FDrawing->Axis : kNone;
}

const TRect& TPlot::Bounds() const {
  static const TRect kNone;
  return FDrawing ? FDrawing->Bounds : kNone;
}

void TPlot::SetBounds(const TRect& Value) {
  // Emptied for every plot before each picture: a plot never drawn keeps no block for it.
  if (FDrawing || Value != TRect{}) Drawing().Bounds = Value;
}

TSignal* TPlot::AddSignal() {
  TSignal* signal = FSignals.push_back(std::make_unique<TSignal>(this));
  LayoutValid = false;
  // A known total is adjusted in place, while a negative one means not counted yet and is left for
  // TotalSignalCount.
  if (Plots && Plots->FTotalSignals >= 0) ++Plots->FTotalSignals;
  const int total = Plots ? Plots->TotalSignalCount() : SignalCount();
  // The total already includes the new signal, so the first takes colour 0 and the fifth starts
  // again at 0. The lower limit of 1 keeps the index from going negative.
  signal->Color = SignalPalette[(std::max(total, 1) - 1) % 4];
  return signal;
}

// Ownership passes to the caller; discarding the result destroys the signal.
std::unique_ptr<TSignal> TPlot::RemoveSignal(int Index) {
  std::unique_ptr<TSignal> s = FSignals.Take(static_cast<size_t>(Index));
  if (Plots) Plots->SignalsChanged();
  SignalLeft();
  LayoutValid = false;
  return s;
}

int TPlot::IndexOfSignal(const TSignal* Signal) const { return FSignals.IndexOf(Signal); }

void TPlot::FreeSignals() {
  while (!FSignals.empty()) FSignals.pop_back();
  if (Plots) Plots->SignalsChanged();
  Kind = pskNone;
}

void TPlot::Invalidate() {
  LayoutValid = false;
  if (FDrawing) FDrawing->ImageValid = false;
  for (const auto& s : FSignals) s->ForgetMeasures();
}

void TPlot::SetSize(double x) {
  // Zero, negative and tiny sizes are ignored and the previous size stays.
  if (x < 1e-5) return;
  if (x != Size) LayoutValid = false;
  Size = x;
}

// The kind found is stored, so signals added afterwards do not change it until SignalLeft or
// FreeSignals resets it.
TPointSetKind TPlot::GetKind() {
  if (Kind != pskNone) return Kind;
  for (const auto& s : FSignals) {
    TPointSetKind k = s->GetKind();
    if (k > Kind) Kind = k;
  }
  return Kind;
}

void TPlot::SignalLeft() {
  const TPointSetKind before = Kind;
  Kind = pskNone;
  // Signals that stay but have no recordings yet keep the band the user knows.
  if (GetKind() == pskNone && !FSignals.empty()) Kind = before;
}

bool TPlot::GetDataRange(double& Min, double& Max) {
  bool any = false;
  for (const auto& s : FSignals) {
    double a, b;
    if (s->GetDataRange(a, b)) Combine(any, Min, Max, a, b);
  }
  return any;
}

bool TPlot::GetValueRange(double& Min, double& Max) {
  double dmin, dmax;
  bool hasData;
  return GetValueRange(Min, Max, dmin, dmax, hasData);
}

// Combines the signals' ranges with the measured data. Without any range it returns false with 0
// to 1 in Min and Max; DataMin and DataMax are meaningful only when HasData is true.
bool TPlot::GetValueRange(double& Min, double& Max, double& DataMin, double& DataMax, bool& HasData) {
  Min = 0;
  Max = 1;
  bool any = false;
  for (const auto& s : FSignals) {
    double a, b;
    if (s->GetValueRange(a, b)) Combine(any, Min, Max, a, b);
  }
  HasData = any && GetDataRange(DataMin, DataMax);
  if (HasData) {
    double dmin = DataMin, dmax = DataMax;
    if (dmin > dmax) std::swap(dmin, dmax);
    // Data touching or passing an edge adds a tenth of the height on both sides. A range of 0 to
    // 10 with data from 0 to 12 grows to 0 to 12, then to -1.2 to 13.2. Data from 2 to 8 leaves 0
    // to 10 alone.
    const bool extend = dmin <= Min || dmax >= Max;
    if (dmin < Min) Min = dmin;
    if (dmax > Max) Max = dmax;
    if (extend) {
      const double d = (Max - Min) * 0.1;
      Max += d;
      Min -= d;
    }
  }
  // A flat line has no height and the margin above adds nothing to it, so a constant 5 gets the
  // range 4 to 6.
  if (Min == Max) {
    Min -= 1;
    Max += 1;
  }
  if (!IsFinite(Min) || !IsFinite(Max)) return false;
  return any;
}

TColor TPlot::FirstPointSetColor() const {
  for (const auto& s : FSignals)
    if (s->PointSetCount() > 0) return s->GetPointSet(0)->Color;
  return 0;
}

// Channels that keep the visibility themselves take precedence: one visible channel shows the
// plot, and if all of them are hidden so is the plot. FVisible counts only when there is no such
// channel.
bool TPlot::Visible() const {
  bool keeps = false;
  for (const auto& s : FSignals)
    for (int k = 0; k < s->PointSetCount(); ++k) {
      const TPointSet& ps = *s->GetPointSet(k);
      if (!ps.ChannelKeepsVisible || !ps.Channel) continue;
      if (ps.Channel->Visible()) return true;
      keeps = true;
    }
  return keeps ? false : FVisible;
}

void TPlot::SetVisible(bool Value) {
  FVisible = Value;
  for (const auto& s : FSignals)
    for (int k = 0; k < s->PointSetCount(); ++k)
      if (TPointSet& ps = *s->GetPointSet(k); ps.ChannelKeepsVisible && ps.Channel) ps.Channel->SetVisible(Value);
}

// ---------------------------------------------------------------- TPlotKey

TPlotKey& TPlotKey::operator=(std::string_view Text) {
  // Plain text replaces a channel key completely; with the head empty, str adds no bracket.
  FHead = TPropText();
  FText = Text;
  return *this;
}

void TPlotKey::SetChannel(const TPropText& Head, const TPropText& Ident) {
  FHead = Head;
  FText = Ident;
}

std::string TPlotKey::str() const {
  std::string key(FHead.str());
  key += FText.str();
  // The closing bracket belongs to the channel form only: head "I[" with identifier "5" gives
  // "I[5]".
  if (!FHead.empty()) key += ']';
  return key;
}

std::ostream& operator<<(std::ostream& Out, const TPlotKey& Key) { return Out << Key.str(); }

// ---------------------------------------------------------------- TPlots

TPlots::TPlots(TChartCore* AChart) : Chart(AChart) {}

TPlots::~TPlots() = default;

TPlot* TPlots::GetPlotOrNil(int Index) const {
  return Index >= 0 && Index < Count() ? FItems[Index].get() : nullptr;
}

int TPlots::IndexOf(const TPlot* Plot) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Plot) return static_cast<int>(i);
  return -1;
}

TPlot* TPlots::AddPlot() {
  Modified = true;
  BoundsValid = false;
  FItems.push_back(std::make_unique<TPlot>(this));
  // The size is read after the insertion, so the first plot takes colour 1 and the fourth takes
  // colour 0.
  FItems.back()->Color = PlotPalette[FItems.size() % 4];
  return FItems.back().get();
}

bool TPlots::Delete(int Index) {
  TPlot* p = GetPlotOrNil(Index);
  if (!p) return false;
  if (p->Selected) --SelectedCount;
  // Signals that came from this plot can no longer go back to it.
  if (p->FIsHome)
    for (const auto& other : FItems)
      for (const auto& s : other->FSignals)
        if (s->HomePlot() == p) s->FSeldom->HomePlot = nullptr;
  FItems.erase(FItems.begin() + Index);
  SignalsChanged();
  Modified = true;
  BoundsValid = false;
  return true;
}

void TPlots::ExchangePlots(int Index1, int Index2) {
  // An index out of range makes at() throw before anything is swapped. Afterwards the plot now at
  // Index2 is the one that was at Index1, which is what the callback reports.
  std::swap(FItems.at(Index1), FItems.at(Index2));
  if (Chart && Chart->OnObjectMoved) Chart->OnObjectMoved(FItems[Index2].get(), this, this, Index1, Index2);
}

void TPlots::Clear() {
  FItems.clear();
  SignalsChanged();
  SelectedCount = 0;
  BoundsValid = false;
  TrigTime = 0;
}

void TPlots::UpdateBounds() {
  // Starting from 0 lets the first known time replace it, and point sets with unknown times are
  // passed over. The getters below call this only while BoundsValid is false, so a change of times
  // has to clear that flag.
  StartTime = EndTime = TrigTime = 0;
  for (const auto& p : FItems)
    for (int i = 0; i < p->SignalCount(); ++i) {
      const TSignal* s = p->GetSignal(i);
      TakeLowest(TrigTime, s->GetTrigTime());
      TakeLowest(StartTime, s->GetStartTime());
      TakeHighest(EndTime, s->GetEndTime());
    }
  BoundsValid = true;
  LengthSec = static_cast<double>((EndTime - StartTime) * kSecPerDay);
}

TChartTime TPlots::GetStartTime() {
  if (!BoundsValid) UpdateBounds();
  return StartTime;
}

TChartTime TPlots::GetTrigTime() {
  if (!BoundsValid) UpdateBounds();
  return TrigTime;
}

TChartTime TPlots::GetEndTime() {
  if (!BoundsValid) UpdateBounds();
  return EndTime;
}

double TPlots::GetLengthSec() {
  if (!BoundsValid) UpdateBounds();
  return LengthSec;
}

void TPlots::InvalidateAll() {
  Modified = true;
  BoundsValid = false;
  for (const auto& p : FItems) p->Invalidate();
}

int TPlots::TotalSignalCount() const {
  // A negative total means it has to be counted again; otherwise the stored number is returned
  // without visiting the plots.
  if (FTotalSignals < 0) {
    FTotalSignals = 0;
    for (const auto& p : FItems) FTotalSignals += p->SignalCount();
  }
  return FTotalSignals;
}

}  // namespace corvanta
