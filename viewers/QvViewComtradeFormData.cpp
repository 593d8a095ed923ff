/*
 * Keeps the loaded recordings and the chart that draws them in step. A recording is loaded on its
 * own, adopted into the list and then bound to the chart, where each channel becomes a point set
 * under a signal found by station, device and name. Point sets hold plain pointers to channels and
 * recordings owned by the list, so the chart has to let go of them before a recording is deleted.
 * After edits, values are copied from chart to channels or back, or the chart is rebuilt against
 * the channels that now exist.
 */
#include "QvViewComtradeFormData.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "ChartCore.h"
#include "ChartData.h"
#include "ComtradeChart.h"
#include "FileTools.h"
#include "ValueAxis.h"

namespace corvanta {

namespace {

// A function-local static, so it exists on first use whatever the order in which other units are
// initialised.
TQvViewerSettingsSource& SettingsSource() {
  static TQvViewerSettingsSource source;
  return source;
}

std::string FileNameOnly(const std::string& Path) { return std::filesystem::path(Path).filename().string(); }

// Visits in chart order: plot, then signal, then point set. Fn must not delete what it is handed,
// because the loops go on by index; RebuildChart therefore collects pointers first and deletes
// afterwards.
void ForEachPointSet(TChartCore& Chart, const std::function<void(TPointSet&)>& Fn) {
  TPlots& plots = Chart.Plots();
  for (int p = 0; p < plots.Count(); ++p) {
    TPlot& plot = *plots.GetPlot(p);
    for (int s = 0; s < plot.SignalCount(); ++s) {
      TSignal& signal = *plot.GetSignal(s);
      for (int k = 0; k < signal.PointSetCount(); ++k) Fn(*signal.GetPointSet(k));
    }
  }
}

// The channel's limits may come in reverse order: 5 and -5 become the range -5 to 5. If either one
// is infinite or NaN, the point set keeps the range it had.
void SetAnalogRange(TPointSet& PointSet, const TAnalogDescr& Channel) {
  const double a = Channel.GetMinValue(), b = Channel.GetMaxValue();
  if (std::isfinite(a) && std::isfinite(b)) PointSet.SetRangeMinMax(std::min(a, b), std::max(a, b));
}

}  // namespace

void SetQvViewerSettingsSource(TQvViewerSettingsSource Source) { SettingsSource() = std::move(Source); }

// Asks the source anew on each call, so changed settings take effect at the next call. Without a
// source the default-constructed settings apply.
TQvViewerSettings QvViewerSettings() { return SettingsSource() ? SettingsSource()() : TQvViewerSettings(); }

// Equal bytes are answered without conversion; otherwise both are case-folded as UTF-8, so "Line
// A" equals "LINE A" and letters outside ASCII fold too.
bool SameTextFolded(std::string_view A, std::string_view B) {
  if (A == B) return true;
  return QString::fromUtf8(A.data(), static_cast<qsizetype>(A.size())).toCaseFolded() ==
         QString::fromUtf8(B.data(), static_cast<qsizetype>(B.size())).toCaseFolded();
}

TQvViewComtradeData::TQvViewComtradeData(TChartCore& Chart) : FChart(Chart), FBinding(Chart) {}

// The chart is only referenced here and its point sets still point into the recordings about to be
// destroyed, so it is emptied first. An exception leaving a destructor would end the program,
// hence the catch.
TQvViewComtradeData::~TQvViewComtradeData() {
  try {
    FChart.Clear();
  } catch (...) {
  }
}

TChartTime TQvViewComtradeData::StartOf(const TComtrade& Recording) {
  return TComtradeChartBinding::StartOf(Recording);
}

TChartTime TQvViewComtradeData::TriggerOf(const TComtrade& Recording) {
  return TComtradeChartBinding::TriggerOf(Recording);
}

std::string TQvViewComtradeData::GetFileName() const { return First() ? First()->FileName : std::string(); }

// Chart first, recordings second: the other way round the point sets would briefly refer to
// deleted channels.
void TQvViewComtradeData::Clear() {
  FChart.Clear();
  FRecordings.Clear();
  Modified = false;
}

// Deletes index 0 repeatedly, since the rest move down: of three recordings, a Count of 2 leaves
// the third. The whole chart is emptied, so the recordings that stay must be added to it again.
void TQvViewComtradeData::ClearFirst(int Count) {
  FChart.Clear();
  for (int i = std::min(Count, FRecordings.Count()); i > 0; --i) FRecordings.Delete(0);
  Modified = false;
}

// Runs from the end so that the remaining indices hold. The chart is not touched, so the
// recordings dropped must not be bound to it.
void TQvViewComtradeData::DropFrom(int Index) {
  for (int i = FRecordings.Count() - 1; i >= Index && i >= 0; --i) FRecordings.Delete(i);
}

// Neither the list nor the chart is touched, so a failed load leaves what is shown as it was. The
// caller owns the result until it passes it to Adopt; Reason may be null and is written only on
// failure.
std::unique_ptr<TComtradeEx> TQvViewComtradeData::LoadAlone(const std::string& FileName, int& FileFormat,
                                                          const TQvViewerSettings& Settings, const TMsgOut& MsgOut,
                                                          std::string* Reason) {
  auto recording = std::make_unique<TComtradeEx>();
  std::string why;
  if (!recording->LoadFromFileAuto(FileName, FileFormat, MsgOut, &why)) {
    if (Reason) *Reason = why;
    return nullptr;
  }
  // Part of the load: a Cancel while the channels are weighed drops the recording too.
  recording->AutoVisible(Settings.ShowAnalog, Settings.ShowDigit, Settings.AnalogLevel);
  return recording;
}

// The list takes ownership; the pointer returned stays valid only as long as the recording is in
// the list.
TComtradeEx* TQvViewComtradeData::Adopt(std::unique_ptr<TComtradeEx> Recording, int FileFormat) {
  LastFormat = FileFormat;
  return FRecordings.Adopt(std::move(Recording));
}

void TQvViewComtradeData::AddRecordingToChart(TComtradeEx& Recording) {
  std::vector<TSygDescr*> channels;
  channels.reserve(Recording.AnList().Count() + Recording.CyfList().Count());
  for (TAnalogDescr* a : Recording.AnList()) channels.push_back(a);
  for (TCyfrDescr* c : Recording.CyfList()) channels.push_back(c);
  AddChannelsToChart(false, Recording, channels);
}

namespace {
std::string Folded(std::string_view Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())).toCaseFolded().toStdString();
}
// The zero characters keep the parts apart: without them "AB" + "C" and "A" + "BC" would give the
// same key.
std::string SignalKey(std::string_view Station, std::string_view Device, std::string_view Name) {
  return Folded(Station) + '\0' + Folded(Device) + '\0' + Folded(Name);
}
// Different keys can share a hash, so a match here is only a candidate; FindSignal compares the
// full keys.
uint64_t SignalHash(std::string_view Station, std::string_view Device, std::string_view Name) {
  return std::hash<std::string>()(SignalKey(Station, Device, Name));
}
uint64_t SignalHash(const TSignal& Signal) {
  return SignalHash(Signal.StationName()->GetAsString(), Signal.DeviceName()->GetAsString(),
                    Signal.SignalName()->GetAsString());
}
}  // namespace

// Signals with the same hash are kept in the order they were added: the first in First, later ones
// in More.
void TQvViewComtradeData::AddToIndex(TSignalIndex& Index, TSignal* Signal) {
  TSignalsOfName& same = Index[SignalHash(*Signal)];
  if (!same.First) same.First = Signal;
  else same.More.push_back(Signal);
}

TQvViewComtradeData::TSignalIndex TQvViewComtradeData::IndexSignals() const {
  TSignalIndex index;
  TPlots& plots = FChart.Plots();
  index.reserve(static_cast<size_t>(plots.TotalSignalCount()));
  for (int p = 0; p < plots.Count(); ++p) {
    TPlot& plot = *plots.GetPlot(p);
    for (int s = 0; s < plot.SignalCount(); ++s) AddToIndex(index, plot.GetSignal(s));
  }
  return index;
}

// Returns the first signal with the same folded station, device and name whose kind fits. A signal
// of kind pskNone fits either sort of channel, while an analog and a binary channel of one name
// stay on separate signals.
TSignal* TQvViewComtradeData::FindSignal(const TSignalIndex& Index, const TComtradeEx& Recording,
                                         const TSygDescr& Channel, bool Analog) {
  const TObFileParam& fp = Recording.FileParam;
  const TPointSetKind wanted = Analog ? pskAnalog : pskBinary;
  const std::string key = SignalKey(fp.Station_Name, fp.Rec_Dev_Id, Channel.Name());
  auto same = Index.find(std::hash<std::string>()(key));
  if (same == Index.end()) return nullptr;
  auto fits = [&](const TSignal* signal) {
    const TPointSetKind kind = signal->GetKind();
    return (kind == pskNone || kind == wanted) &&
           SignalKey(signal->StationName()->GetAsString(), signal->DeviceName()->GetAsString(),
                     signal->SignalName()->GetAsString()) == key;
  };
  if (fits(same->second.First)) return same->second.First;
  for (TSignal* signal : same->second.More)
    if (fits(signal)) return signal;
  return nullptr;
}

void TQvViewComtradeData::BindChannel(TSignalIndex& Index, TComtradeEx& Recording, TSygDescr& Channel,
                                      bool Analog, double MeanFreq) {
  const TObFileParam& fp = Recording.FileParam;
  TSignal* signal = FindSignal(Index, Recording, Channel, Analog);
  if (!signal) {
    signal = FBinding.AddSignal(Recording, Channel, Analog);
    // Indexed at once, so that a later channel of the same batch can find this signal instead of
    // adding another.
    AddToIndex(Index, signal);
  }
  TPlot& plot = *signal->Plot;
  signal->SignalId()->SetAsString(Channel.getIdent());
  signal->SignalName()->SetAsString(Channel.Name());
  signal->SignalDescr()->SetAsString(Channel.Opis());
  signal->DeviceName()->SetAsString(fp.Rec_Dev_Id);
  signal->StationName()->SetAsString(fp.Station_Name);
  signal->Color = static_cast<TColor>(Channel.PenColor);
  signal->SetUnits(Analog ? static_cast<TAnalogDescr&>(Channel).Units() : std::string());

  TPointSet& ps = *signal->AddPointSet();
  // The envelope the drawing folds pixel columns from is folded from the channel's
  // buffer when the plot is first drawn: an open folds only the channels it shows.
  FBinding.Bind(ps, Recording, Channel, Analog);
  ps.ChannelKeepsVisible = true;
  const double meanFreq = MeanFreq;
  // A mean frequency of zero turns the limit off and avoids the division. At 1000 samples per
  // second the limit is 0.00199, just under two mean sample periods.
  ps.LinkLimitOn = FChart.UseSampLinkTimeLimit && meanFreq > 0;
  ps.LinkTimeLimit = meanFreq > 0 ? 1.99 / meanFreq : 0;
  plot.Color = static_cast<TColor>(Channel.BkColor());
  if (Analog) {
    SetAnalogRange(ps, static_cast<TAnalogDescr&>(Channel));
    // The plot asks its channels: a visible plot stays visible, and the channels it
    // shows are all visible then.
    plot.SettleVisible();
    SetMaxZoom(plot, Settings.ZoomLimitOn ? Settings.MaxZoom : 0);
    try {
      FChart.ZoomToFit(plot);
    } catch (...) {
      // A plot without a usable range keeps its value window.
    }
  } else {
    plot.SetVisible(Channel.Visible());
  }
}

// Null entries are skipped, and the channel's dynamic type decides between analog and binary. The
// signals are indexed once up front, so each channel costs a hash lookup instead of a walk over
// the chart.
void TQvViewComtradeData::AddChannelsToChart(bool FromEditor, TComtradeEx& Recording,
                                             const std::vector<TSygDescr*>& Channels) {
  // Inside the update of a whole load this update nests: the chart lays out and draws
  // once, at the load's end.
  FChart.BeginUpdate();
  try {
    TSignalIndex index = IndexSignals();
    index.reserve(index.size() + Channels.size());
    // A walk over every sample time: once per recording, not once per channel.
    const double meanFreq = Recording.RateList().GetMediumFrequ();
    for (TSygDescr* channel : Channels) {
      if (!channel) continue;
      BindChannel(index, Recording, *channel, dynamic_cast<TAnalogDescr*>(channel) != nullptr, meanFreq);
    }
    FChart.AssignDefaultColors();
  } catch (...) {
    // Updates nest, so each BeginUpdate needs its EndUpdate on the failing path too. Channels
    // bound before the failure stay on the chart, and Modified is not set.
    FChart.EndUpdate();
    throw;
  }
  if (FromEditor) Modified = true;
  FChart.EndUpdate();
}

bool TQvViewComtradeData::AnyChannelVisible(const std::vector<TComtradeEx*>& Recordings) {
  for (const TComtradeEx* r : Recordings) {
    for (const TAnalogDescr* a : r->AnList())
      if (a->Visible()) return true;
    for (const TCyfrDescr* c : r->CyfList())
      if (c->Visible()) return true;
  }
  return false;
}

// Plots and channels are both switched on, because SettleVisible takes a plot's visibility from
// its channels.
void TQvViewComtradeData::ShowAll() {
  FChart.BeginUpdate();
  for (int p = 0; p < FChart.Plots().Count(); ++p) FChart.Plots().GetPlot(p)->SetVisible(true);
  for (int i = 0; i < FRecordings.Count(); ++i) {
    FRecordings.GetItem(i)->GetAnList().SetVisibleAll(true);
    FRecordings.GetItem(i)->GetCyList().SetVisibleAll(true);
  }
  FChart.EndUpdate();
}

// Copies back the colours alone; names, units and Modified stay as they are.
void TQvViewComtradeData::StoreViewToChannels() {
  ForEachPointSet(FChart, [](TPointSet& ps) {
    TSygDescr* channel = ps.Channel;
    if (!channel || (ps.Kind != pskAnalog && ps.Kind != pskBinary)) return;
    channel->PenColor = static_cast<uint32_t>(ps.Signal->Color);
    channel->SetBkColor(static_cast<uint32_t>(ps.Signal->Plot->Color));
  });
}

// Chart times count days, view windows count seconds from the recording's start, hence the factor
// 86400. Without a selection, or where it misses the recording, both ends stay at -1, which also
// wipes an earlier window.
void TQvViewComtradeData::StoreSelectionToViewWindows() {
  TChartTime sliceStart = 0, sliceEnd = 0;
  const bool selected = FChart.GetSelection(sliceStart, sliceEnd);
  for (int i = 0; i < FRecordings.Count(); ++i) {
    TComtradeEx& r = *FRecordings.GetItem(i);
    r.ViewParam.SetBegTime(-1);
    r.ViewParam.SetEndTime(-1);
    // Limited to the samples the buffer holds, so that count - 1 is a valid index for the last
    // sample's time.
    const int32_t count = std::min(r.RateList().GetProbCnt(), r.RateList().BufSize());
    if (!selected || count <= 0) continue;
    const TChartTime start = StartOf(r);
    const double last = r.RateList().SecFromBegin(count - 1);
    if (sliceEnd <= start || sliceStart > start + last / 86400.0L) continue;
    double begin = static_cast<double>((sliceStart - start) * 86400.0L);
    // Taken from the unclipped begin. For a selection from 1 s before the start to 0.5 s after it,
    // begin is -1 and end is -1 + 1.5 = 0.5; clipping begin first would give 1.5.
    double end = begin + static_cast<double>((sliceEnd - sliceStart) * 86400.0L);
    if (begin <= 0) begin = 0;
    if (end > last) end = last;
    r.ViewParam.SetBegTime(begin);
    r.ViewParam.SetEndTime(end);
  }
}

// The counterpart of LoadChannelsToChart. The cast to TAnalogDescr relies on Kind being pskAnalog
// only for analog channels, as RebuildBinding sets it.
void TQvViewComtradeData::StoreChartToChannels() {
  StoreSelectionToViewWindows();
  ForEachPointSet(FChart, [](TPointSet& ps) {
    TSygDescr* channel = ps.Channel;
    if (!channel) return;
    TSignal& signal = *ps.Signal;
    channel->PenColor = static_cast<uint32_t>(signal.Color);
    channel->SetBkColor(static_cast<uint32_t>(signal.Plot->Color));
    channel->SetName(std::string(signal.SignalName()->GetAsString()));
    channel->SetOpis(std::string(signal.SignalDescr()->GetAsString()));
    if (ps.Kind == pskAnalog) static_cast<TAnalogDescr*>(channel)->SetUnits(std::string(signal.GetUnits()));
  });
}

// Overwrites the chart's names, colours and units with the channels' values, so chart edits not
// yet stored by StoreChartToChannels are lost. Visibility is settled last, once for the whole
// chart.
void TQvViewComtradeData::LoadChannelsToChart() {
  ForEachPointSet(FChart, [](TPointSet& ps) {
    TSygDescr* channel = ps.Channel;
    if (!channel) return;
    TSignal& signal = *ps.Signal;
    ps.IsTrigSrc = channel->IsTrigSrc;
    signal.SignalName()->SetAsString(channel->Name());
    signal.SignalDescr()->SetAsString(channel->Opis());
    if (const TComtrade* r = ps.Recording)
      signal.DeviceName()->SetAsString(r->FileParam.Rec_Dev_Id);
    signal.Color = static_cast<TColor>(channel->PenColor);
    signal.Plot->Color = static_cast<TColor>(channel->BkColor());
    if (ps.Kind == pskAnalog) signal.SetUnits(static_cast<TAnalogDescr*>(channel)->Units());
  });
  SettleVisibility();
}

void TQvViewComtradeData::SettleVisibility() {
  for (int p = 0; p < FChart.Plots().Count(); ++p) FChart.Plots().GetPlot(p)->SettleVisible();
}

// Refreshes a point set in place, so its signal and plot keep their position in the chart. Binary
// channels get the range 0 to 1.2, which leaves room above level 1.
void TQvViewComtradeData::RebuildBinding(TPointSet& PointSet, TComtradeEx& Recording, TSygDescr& Channel,
                                         bool Analog) {
  TSignal& signal = *PointSet.Signal;
  TPlot& plot = *signal.Plot;
  signal.SignalName()->SetAsString(Channel.Name());
  signal.SignalDescr()->SetAsString(Channel.Opis());
  signal.Color = static_cast<TColor>(Channel.PenColor);
  signal.SetUnits(Analog ? static_cast<TAnalogDescr&>(Channel).Units() : std::string());
  TComtradeChartBinding::SetTimeBase(PointSet, Recording);
  if (Analog) SetAnalogRange(PointSet, static_cast<TAnalogDescr&>(Channel));
  else PointSet.SetRangeMinMax(0, 1.2);
  PointSet.Kind = Analog ? pskAnalog : pskBinary;
  plot.Color = static_cast<TColor>(Channel.BkColor());
  PointSet.ChannelKeepsVisible = true;
}

// Matches point sets to channels by pointer. If the chart shows A, B and C and the recordings now
// hold A, C and D, then A and C are refreshed, D is added and B is dropped. Modified is set only
// when all of it succeeded.
void TQvViewComtradeData::RebuildChart() {
  FChart.BeginUpdate();
  try {
    const TComtradeEx* first = First();
    FChart.SetDefLineFreq(first && first->FileParam.NominalLineFreq > 0 ? first->FileParam.NominalLineFreq : 50);
    // Every point set by its channel, in chart order.
    std::vector<TPointSet*> order;
    std::unordered_map<const TSygDescr*, std::vector<TPointSet*>> byChannel;
    ForEachPointSet(FChart, [&](TPointSet& ps) {
      if (!ps.Channel) return;
      order.push_back(&ps);
      byChannel[ps.Channel].push_back(&ps);
    });
    auto rebuild = [&](TComtradeEx& r, TSygDescr* channel, bool analog) {
      auto it = byChannel.find(channel);
      if (it != byChannel.end()) {
        for (TPointSet* ps : it->second) {
          ps->Recording = &r;
          RebuildBinding(*ps, r, *channel, analog);
        }
        // Erasing marks the channel as still present; the keys left at the end are the channels
        // that are gone.
        byChannel.erase(it);
        return;
      }
      TSignal* signal = FBinding.AddSignal(r, *channel, analog);
      TPointSet& ps = *signal->AddPointSet();
      FBinding.Bind(ps, r, *channel, analog);
      if (analog) SetMaxZoom(*signal->Plot, Settings.MaxZoom);
      RebuildBinding(ps, r, *channel, analog);
    };
    for (int i = 0; i < FRecordings.Count(); ++i) {
      TComtradeEx& r = *FRecordings.GetItem(i);
      for (TAnalogDescr* a : r.AnList()) rebuild(r, a, true);
      for (TCyfrDescr* c : r.CyfList()) rebuild(r, c, false);
    }
    // What is left refers to channels that are gone: drop it without reading them.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      TPointSet* ps = *it;
      // The channel pointer serves only as a key here and is never followed. Point sets added
      // above are not in order, so this loop does not meet them.
      if (!byChannel.count(ps->Channel)) continue;
      TSignal* signal = ps->Signal;
      TPlot* plot = signal->Plot;
      // Signal and plot were fetched beforehand, since ps cannot be used after this. A signal left
      // empty goes next, then a plot left without signals.
      signal->DeletePointSet(signal->IndexOfPointSet(ps));
      if (signal->PointSetCount() == 0) plot->RemoveSignal(plot->IndexOfSignal(signal));
      if (plot->SignalCount() == 0) FChart.Plots().Delete(FChart.Plots().IndexOf(plot));
    }
    SettleVisibility();
  } catch (...) {
    FChart.EndUpdate();
    throw;
  }
  FChart.EndUpdate();
  Modified = true;
}

// The first recording shows its shortened path, the others only their file names, joined by " + ";
// a trailing asterisk marks unsaved changes.
std::string TQvViewComtradeData::Caption() const {
  std::string caption;
  for (int i = 0; i < FRecordings.Count(); ++i) {
    const std::string& name = FRecordings.GetItem(i)->FileName;
    caption += i == 0 ? ShortenPath(name, 255) : " + " + FileNameOnly(name);
  }
  if (Modified) caption += "*";
  return caption;
}

// Recordings without a trigger source description are left out, so the title may be empty. The
// joined text is cut to 250.
std::string TQvViewComtradeData::ChartTitle() const {
  std::string title;
  for (int i = 0; i < FRecordings.Count(); ++i) {
    const TComtradeEx& r = *FRecordings.GetItem(i);
    if (r.RecAttribs.TrigSrcDescr.empty()) continue;
    title += "File: " + FileNameOnly(r.FileName) + ", Rec: " + r.FileParam.Rec_Dev_Id +
             ", TrigSrc: " + r.RecAttribs.TrigSrcDescr + ", Comment: " + r.RecAttribs.Komment + ";";
  }
  return CutStrWithDots(title, 250);
}

}  // namespace corvanta
