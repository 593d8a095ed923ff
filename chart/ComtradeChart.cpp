/*
 * Feeds a chart from COMTRADE recordings by reference: point sets carry pointers to their
 * recording and channel, and two chart events look up values and times through them on demand.
 * Fill runs AddSignal, AddPointSet and Bind for each channel inside one chart update. Bind has to
 * precede the events for a point set, since it sets the kind, pointers and start time they read.
 * SampleCount limits both events and the time base, so they agree on the last sample.
 */
#include "ComtradeChart.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "ChartCore.h"
#include "ChartData.h"
#include "Comtrade.h"

namespace corvanta {

namespace {

// Chart times count days, so a microsecond count divided by this is a chart time: 43,200,000,000
// becomes 0.5.
constexpr long double kUsPerDay = 86400.0L * 1e6L;

TChartTime UsTimeToChart(const TUsTime& t) {
  if (t.Year == 0) return 0;  // no date in the file
  return static_cast<TChartTime>(t.ToMicroseconds()) / kUsPerDay;
}

}  // namespace

TComtradeChartBinding::TComtradeChartBinding(TChartCore& Chart) : FChart(Chart) {
  FChart.OnGetVal = TGetValEvent::Of<TComtradeChartBinding, &TComtradeChartBinding::GetVal>(this);
  FChart.OnGetTime = TGetTimeEvent::Of<TComtradeChartBinding, &TComtradeChartBinding::GetTime>(this);
}

TComtradeChartBinding::~TComtradeChartBinding() {
  // An event is cleared only while its context is still this object; if another binding has taken
  // the chart since, its handlers stay.
  if (FChart.OnGetVal.Ctx == this) FChart.OnGetVal = {};
  if (FChart.OnGetTime.Ctx == this) FChart.OnGetTime = {};
}

TChartTime TComtradeChartBinding::StartOf(const TComtrade& Recording) {
  return UsTimeToChart(Recording.FileParam.UsStartPomTime);
}

TChartTime TComtradeChartBinding::TriggerOf(const TComtrade& Recording) {
  return UsTimeToChart(Recording.FileParam.UsWzwTime);
}

int32_t TComtradeChartBinding::SampleCount(const TComtrade& Recording) {
  const TRateList& rates = Recording.RateList();
  return std::min(rates.GetProbCnt(), rates.BufSize());
}

void TComtradeChartBinding::SetTimeBase(TPointSet& PointSet, const TComtrade& Recording) {
  const int32_t count = SampleCount(Recording);
  PointSet.StartDateTime = StartOf(Recording);
  PointSet.TrigDateTime = TriggerOf(Recording);
  // The duration is the time of the last sample, index count - 1, not one period past it; an empty
  // recording gets 0 instead of a lookup at index -1.
  PointSet.Duration = count > 0 ? Recording.RateList().SecFromBegin(count - 1) : 0;
  PointSet.Count = count;
  // Samples of several rates are not evenly spaced, though each rate is: the chart
  // then finds a sample by its time, not by a division.
  PointSet.Equidistant = Recording.RateList().IsOneStablePeriod();
}

const TPropText& TComtradeChartBinding::Shared(TPropText& Kept, std::string_view Text) {
  Kept = Text;  // kept as it is while the text stays
  return Kept;
}

const TPropText& TComtradeChartBinding::KeyHead(const TPropText& Station, const TPropText& Device) {
  // The texts kept stay the same objects while they stay equal: the head is made again
  // only when the recording's station or device changes.
  if (FKeyHead.empty() || !FHeadStation.SharesWith(Station) || !FHeadDevice.SharesWith(Device)) {
    // The last bracket stays open for the channel id: station A and device B give "[A].[B].[".
    FKeyHead = "[" + std::string(Station.str()) + "].[" + std::string(Device.str()) + "].[";
    FHeadStation = Station;
    FHeadDevice = Device;
  }
  return FKeyHead;
}

TSignal* TComtradeChartBinding::AddSignal(const TComtrade& Recording, const TSygDescr& Channel, bool Analog) {
  const TObFileParam& fp = Recording.FileParam;
  const TPropText& station = Shared(FStation, fp.Station_Name);
  const TPropText& device = Shared(FDevice, fp.Rec_Dev_Id);
  // The plot and its signal show one text of the channel's.
  const TPropText id(Channel.getIdent()), name(Channel.Name());
  TPlot* plot = FChart.Plots().AddPlot();
  plot->Properties.FindOrAdd("STATION_NAME")->Value = station;
  plot->Properties.FindOrAdd("DEVICE_NAME")->Value = device;
  plot->Properties.FindOrAdd("SIGNAL_ID")->Value = id;
  plot->Properties.FindOrAdd("SIGNAL_NAME")->Value = name;
  plot->Key.SetChannel(KeyHead(station, device), id);
  TSignal* signal = plot->AddSignal();
  signal->StationName()->Value = station;
  signal->DeviceName()->Value = device;
  signal->SignalId()->Value = id;
  signal->SignalName()->Value = name;
  // A channel without a description keeps the one kept for the others.
  if (!Channel.Opis().empty()) signal->SignalDescr()->Value = Shared(FDescr, Channel.Opis());
  // The cast relies on the caller: Analog may be true only when Channel really is a TAnalogDescr.
  // GetVal and GetTime depend on the same rule through the Kind that Bind sets.
  if (Analog) signal->SetUnits(Shared(FUnits, static_cast<const TAnalogDescr&>(Channel).Units()));
  else signal->SetUnits(std::string_view());
  signal->LineFreq = fp.NominalLineFreq > 0 ? fp.NominalLineFreq : FChart.DefLineFreq();
  return signal;
}

void TComtradeChartBinding::Bind(TPointSet& PointSet, TComtrade& Recording, TSygDescr& Channel, bool Analog) {
  PointSet.Kind = Analog ? pskAnalog : pskBinary;
  PointSet.Channel = &Channel;
  PointSet.Recording = &Recording;
  SetTimeBase(PointSet, Recording);
  // The path is parsed once per run of channels from one recording. It is stored after the name,
  // so an exception while extracting the name leaves the old path and the next call tries again.
  if (Recording.FileName != FFilePath) {
    FFileName = std::filesystem::path(Recording.FileName).filename().string();
    FFilePath = Recording.FileName;
  }
  PointSet.RecId()->Value = FFileName;
  PointSet.WaveComment()->SetAsString(Channel.UserWaveComment());
}

void TComtradeChartBinding::Fill(TComtrade& Recording) {
  auto add = [&](TSygDescr& channel, bool analog) {
    TSignal* signal = AddSignal(Recording, channel, analog);
    TPointSet* ps = signal->AddPointSet();
    Bind(*ps, Recording, channel, analog);
    // Has to follow Bind, which brings FFileName up to date; before it, the first channel would
    // get the previous recording's name.
    signal->RecFileName()->Value = FFileName;
  };
  FChart.BeginUpdate();
  try {
    for (TAnalogDescr* a : Recording.AnList()) add(*a, true);
    for (TCyfrDescr* c : Recording.CyfList()) add(*c, false);
  } catch (...) {
    // Keeps BeginUpdate paired on the failure path; channels added before the exception are not
    // taken out here.
    FChart.EndUpdate();
    throw;
  }
  FChart.EndUpdate();
}

void TComtradeChartBinding::DataChanged(const TComtrade& Recording) {
  TPlots& plots = FChart.Plots();
  for (int p = 0; p < plots.Count(); ++p) {
    TPlot* plot = plots.GetPlot(p);
    for (int s = 0; s < plot->SignalCount(); ++s)
      for (int k = 0; k < plot->GetSignal(s)->PointSetCount(); ++k) {
        TPointSet& ps = *plot->GetSignal(s)->GetPointSet(k);
        if (ps.Recording == &Recording && ps.Channel) ps.DataChanged();
      }
  }
  FChart.RequestRebuild();
}

bool TComtradeChartBinding::GetVal(TPointSet& PointSet, uint32_t NrProb, double& Val) {
  Val = 0.0;
  const TComtrade* rec = PointSet.Recording;
  const TSygDescr* channel = PointSet.Channel;
  if (!rec || !channel || NrProb >= static_cast<uint32_t>(SampleCount(*rec))) return false;
  const int32_t n = static_cast<int32_t>(NrProb);
  bool exist = false;
  switch (PointSet.Kind) {
    case pskAnalog: {
      const double v = static_cast<const TAnalogDescr*>(channel)->GetValue(n, exist);
      // Without a sample Val keeps the 0.0 set on entry, whatever number GetValue returned.
      if (exist) Val = v;
      return exist;
    }
    case pskBinary:
      Val = static_cast<const TCyfrDescr*>(channel)->GetValue(n, exist) ? 1.0 : 0.0;
      return exist;
    default: return false;
  }
}

bool TComtradeChartBinding::GetTime(TPointSet& PointSet, uint32_t NrProb, TChartTime& ATime) {
  const TComtrade* rec = PointSet.Recording;
  if (!rec || NrProb >= static_cast<uint32_t>(SampleCount(*rec))) return false;
  const TSygDescr* channel = PointSet.Channel;
  const double skewUs =
      PointSet.Kind == pskAnalog && channel ? static_cast<const TAnalogDescr*>(channel)->TimeSkew : 0.0;
  // Summed in milliseconds: a sample at 0.02 s with a skew of 500 microseconds gives 20 + 0.5 =
  // 20.5 ms. The next line divides by the 86,400,000 ms of a day to add it to the start.
  const long double ms = rec->RateList().SecFromBegin(static_cast<int32_t>(NrProb)) * 1000.0L + skewUs / 1000.0L;
  ATime = PointSet.StartDateTime + ms / 86400000.0L;
  return true;
}

}  // namespace corvanta
