#include "ComtradeChart.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "ChartCore.h"
#include "ChartData.h"
#include "Comtrade.h"

namespace corvanta {

namespace {

constexpr long double kUsPerDay = 86400.0L * 1e6L;

TChartTime UsTimeToChart(const TUsTime& t) {
  if (t.Year == 0) return 0;  // no date in the file
  return static_cast<TChartTime>(t.ToMicroseconds()) / kUsPerDay;
}

void SetName(TProperties& props, const char* name, const std::string& value) {
  props.FindOrAdd(name)->SetAsString(value);
}

}  // namespace

TComtradeChartBinding::TComtradeChartBinding(TChartCore& Chart) : FChart(Chart) {
  FChart.OnGetVal = TGetValEvent::Of<TComtradeChartBinding, &TComtradeChartBinding::GetVal>(this);
  FChart.OnGetTime = TGetTimeEvent::Of<TComtradeChartBinding, &TComtradeChartBinding::GetTime>(this);
}

TComtradeChartBinding::~TComtradeChartBinding() {
  if (FChart.OnGetVal.Ctx == this) FChart.OnGetVal = {};
  if (FChart.OnGetTime.Ctx == this) FChart.OnGetTime = {};
}

TChartTime TComtradeChartBinding::StartOf(const TComtrade& Recording) {
  return UsTimeToChart(Recording.FileParam.UsStartPomTime);
}

TChartTime TComtradeChartBinding::TriggerOf(const TComtrade& Recording) {
  return UsTimeToChart(Recording.FileParam.UsWzwTime);
}

void TComtradeChartBinding::Fill(TComtrade& Recording) {
  const int32_t count = Recording.BufSize();
  const double duration = count > 0 ? Recording.RateList().Time(count - 1) : 0;
  const std::string fileName = std::filesystem::path(Recording.FileName).filename().string();
  const TObFileParam& fp = Recording.FileParam;
  auto add = [&](TSygDescr& channel, TPointSetKind kind, const std::string& units) {
    TPlot* plot = FChart.Plots().AddPlot();
    SetName(plot->Properties, "STATION_NAME", fp.Station_Name);
    SetName(plot->Properties, "DEVICE_NAME", fp.Rec_Dev_Id);
    SetName(plot->Properties, "SIGNAL_ID", channel.getIdent());
    SetName(plot->Properties, "SIGNAL_NAME", channel.Name());
    plot->Key = "[" + fp.Station_Name + "].[" + fp.Rec_Dev_Id + "].[" + channel.Name() + "]";
    TSignal* signal = plot->AddSignal();
    signal->StationName->SetAsString(fp.Station_Name);
    signal->DeviceName->SetAsString(fp.Rec_Dev_Id);
    signal->SignalId->SetAsString(channel.getIdent());
    signal->SignalName->SetAsString(channel.Name());
    signal->SignalDescr->SetAsString(channel.Opis());
    signal->RecFileName->SetAsString(fileName);
    signal->SetUnits(units);
    signal->LineFreq = fp.NominalLineFreq;
    TPointSet* ps = signal->AddPointSet();
    ps->Kind = kind;
    ps->Channel = &channel;
    ps->Recording = &Recording;
    ps->Count = count;
    ps->Equidistant = Recording.RateList().IsOneStablePeriod();
    ps->StartDateTime = StartOf(Recording);
    ps->TrigDateTime = TriggerOf(Recording);
    ps->Duration = duration;
    ps->LineFreq = fp.NominalLineFreq;
    ps->RecId->SetAsString(fileName);
    ps->WaveComment->SetAsString(channel.UserWaveComment());
    // Folded while bound, so that the first redraw reads envelopes only.
    ps->GetEnvelope();
  };
  FChart.BeginUpdate();
  try {
    for (TAnalogDescr* a : Recording.AnList()) add(*a, pskAnalog, a->Units());
    for (TCyfrDescr* c : Recording.CyfList()) add(*c, pskBinary, "");
  } catch (...) {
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
        if (ps.Recording != &Recording || !ps.Channel) continue;
        ps.DataChanged();
        ps.GetEnvelope();
      }
  }
  FChart.RequestRebuild();
}

bool TComtradeChartBinding::GetVal(TPointSet& PointSet, uint32_t NrProb, double& Val) {
  const TComtrade* rec = PointSet.Recording;
  if (!rec || NrProb >= static_cast<uint32_t>(rec->BufSize())) return false;
  const int32_t n = static_cast<int32_t>(NrProb);
  bool exist = false;
  switch (PointSet.Kind) {
    case pskAnalog: Val = static_cast<const TAnalogDescr*>(PointSet.Channel)->GetValue(n, exist); return exist;
    case pskBinary:
      Val = static_cast<const TCyfrDescr*>(PointSet.Channel)->GetValue(n, exist) ? 1.0 : 0.0;
      return exist;
    default: return false;
  }
}

bool TComtradeChartBinding::GetTime(TPointSet& PointSet, uint32_t NrProb, TChartTime& ATime) {
  const TComtrade* rec = PointSet.Recording;
  if (!rec || NrProb >= static_cast<uint32_t>(rec->BufSize())) return false;
  const double skewUs =
      PointSet.Kind == pskAnalog ? static_cast<const TAnalogDescr*>(PointSet.Channel)->TimeSkew : 0.0;
  const long double ms = rec->RateList().Time(static_cast<int32_t>(NrProb)) * 1000.0L + skewUs / 1000.0L;
  ATime = PointSet.StartDateTime + ms / 86400000.0L;
  return true;
}

}  // namespace corvanta
