/*
 * Fills the chart panel from one recording and later answers the panel's sample requests. Fill
 * numbers the bands in channel order, analog first and digital after them, and GetVal and
 * BandHidden split a number at the same analog count, so the three must keep one order. Samples
 * are not copied: GetVal reads them from the recording at each request.
 */
#include "ComtrToWykr.h"

#include <algorithm>
#include <utility>

#include "ComtradeEx.h"
#include "HxStrUtils.h"
#include "WykresModel.h"

namespace corvanta {

namespace {

std::string BandName(const TSygDescr& s) { return s.Name() + ":" + s.Opis(); }

}  // namespace

int TComtrToWykr::Fill() {
  TComtradeEx& c = FRecording;
  TWykresModel& w = FPanel;
  // The time base first: ResetData puts the block's end at the sample count.
  const double freq = c.RateList().GetMediumFrequ();
  // A recording without a rate keeps period 0, which the panel draws as the empty picture.
  w.SamplePeriod = freq > 0 ? 1000 / freq : 0;
  // A recording whose load failed half-way has channels but no valid samples.
  w.ProbCnt = c.DataOk() ? c.GetProbCnt() : 0;
  // Both times count in days, so the factor turns the difference into milliseconds: 0.00001 day
  // gives 864.
  w.TrigOffset = (c.FileParam.WzwTime() - c.FileParam.StartPomTime()) * 86400 * 1000;
  w.ResetData();
  w.SetTitleLine(0, c.FileParam.Station_Name + "   " + c.FileParam.Rec_Dev_Id);
  w.SetTitleLine(1, "WzwTime=" + HxDateTimeToStr(c.FileParam.WzwTime()));

  const int analogs = c.AnList().Count();
  const int total = analogs + c.CyfList().Count();
  const int shown = std::min(total, TWykresModel::kPanels);
  for (int i = 0; i < shown; ++i) {
    TWykresPanel& p = w.Panels[i];
    const TSygDescr* s;
    p.NrKan = static_cast<uint8_t>(i);
    p.Prefix.clear();
    p.NoScan = false;
    if (i < analogs) {
      const TAnalogDescr& a = *c.AnList().GetItem(i);
      s = &a;
      p.Units = a.GetModeUnits();
      // With Primary 110000 and Secondary 100 a channel of primary values gets 1100; a zero
      // Secondary falls back to 1 instead of dividing.
      p.M = a.PS == svPrimary && a.Secondary != 0 ? a.Primary / a.Secondary : 1;
      p.Max = a.GetMaxValue();
      p.Min = a.GetMinValue();
      if (p.Max < p.Min) std::swap(p.Max, p.Min);
    } else {
      s = c.CyfList().GetItem(i - analogs);
      p.Units.clear();
      p.M = 1;
      // The range leaves 0.2 free below state 0 and above state 1.
      p.Max = 1.2;
      p.Min = -0.2;
    }
    p.Name = BandName(*s);
    p.PenColor = static_cast<int32_t>(s->PenColor);
    p.BackColor = static_cast<int32_t>(s->BkColor());
    p.State = s->Visible() ? 2 : 1;
  }
  w.UpdatePanels(1);
  return total - shown;
}

void TComtrToWykr::BandHidden(int Panel) {
  const int analogs = FRecording.AnList().Count();
  if (Panel < 0) return;
  if (Panel < analogs) FRecording.AnList().GetItem(Panel)->SetVisible(false);
  else if (Panel < analogs + FRecording.CyfList().Count()) FRecording.CyfList().GetItem(Panel - analogs)->SetVisible(false);
}

bool TComtrToWykr::GetVal(int NrKan, double& Val, uint32_t NrProb) const {
  const TComtradeEx& c = FRecording;
  if (!c.DataOk() || NrKan < 0) return false;
  const int analogs = c.AnList().Count();
  // A sample number above 2147483647 turns negative here and is refused.
  const int32_t k = static_cast<int32_t>(NrProb);
  if (k < 0) return false;
  // Stays false for a number past both lists, and Val is then left as it was.
  bool exist = false;
  if (NrKan < analogs) {
    Val = c.AnList().GetItem(NrKan)->GetValue(k, exist);
  } else if (NrKan < analogs + c.CyfList().Count()) {
    bool state = c.CyfList().GetItem(NrKan - analogs)->GetValue(k, exist);
    Val = state ? 1 : 0;
  }
  return exist;
}

}  // namespace corvanta
