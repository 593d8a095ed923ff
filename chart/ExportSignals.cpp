#include "ExportSignals.h"

#include <algorithm>
#include <cmath>

#include "ChartCore.h"
#include "ChartTexts.h"
#include "Cp1250.h"
#include "HxStrUtils.h"
#include "SafeFile.h"
#include "VkBase.h"

namespace corvanta {

namespace {

constexpr long double kStep = 0.020L / kSecPerDay;       // one row
constexpr long double kTolerance = 0.002L / kSecPerDay;  // a tenth of the step
// Times closer than this are the same instant (the days' extended precision is finer).
constexpr long double kSameInstant = 0.1e-6L / kSecPerDay;

struct TExportCell {
  TChartTime Time = 0;
  double Value = 0;
  bool Valid = false;
};

struct TExportColumn {
  std::vector<TExportCell> Cells;
  TPointSetKind Kind = pskNone;
  std::string Caption;
};

// The first sample of a signal in the slice: at or after StartTime, or (without a
// start) sample 0 of its earliest point set that has a length.
bool SignalStart(TSignal& s, TChartTime StartTime, TChartTime& t) {
  if (StartTime != 0) {
    TPointPos pos;
    return s.FindCeil(pos, StartTime) && pos.PointSet->GetTime(pos.Index, t);
  }
  TPointSet* first = nullptr;
  for (int i = 0; i < s.PointSetCount(); ++i) {
    TPointSet* ps = s.GetPointSet(i);
    if (ps->Duration > 0 && (!first || ps->StartDateTime < first->StartDateTime)) first = ps;
  }
  return first && first->GetTime(0, t);
}

bool Within(TChartTime sample, TChartTime t) { return sample >= t - kTolerance && sample <= t + kTolerance; }

// A step this close to the next sample, as a share of the gap to the sample before,
// is on that sample: a step time and a sample time are sums of different terms and
// may differ in their last digits.
constexpr long double kSameSampleShare = 0.01L;

// The sample at or just before t, else the one after it, when it lies within 2 ms.
TExportCell Sample(TSignal& s, TChartTime t) {
  TExportCell cell{t, 0, false};
  TPointPos pos;
  TChartTime at = 0;
  const bool floor = s.FindFloor(pos, t) && pos.PointSet->GetTime(pos.Index, at);
  TPointPos next = pos;
  TChartTime nextAt = 0;
  const bool hasNext = next.PointSet && s.NextPoint(next) && next.PointSet->GetTime(next.Index, nextAt);
  if (floor && hasNext && nextAt - t <= (nextAt - at) * kSameSampleShare) {
    pos = next;
    at = nextAt;
  }
  if (floor && Within(at, t)) {
    cell.Valid = pos.PointSet->GetValue(pos.Index, cell.Value);
  } else if (hasNext && Within(nextAt, t)) {
    cell.Valid = next.PointSet->GetValue(next.Index, cell.Value);
  }
  if (!cell.Valid) cell.Value = 0;
  return cell;
}

// Date, time of day with microseconds, the date-time number and the value.
std::string CellFields(const TExportCell& cell) {
  const TFormatSettings& fs = LocaleFormatSettings();
  // Whole microseconds first, so that their carry reaches the seconds and the date.
  const long double totalUs = std::round(cell.Time * kSecPerDay * 1e6L);
  const long double wholeSecUs = std::floor(totalUs / 1e6L) * 1e6L;
  const int64_t us = static_cast<int64_t>(totalUs - wholeSecUs);
  const TDateTime second = static_cast<TDateTime>(wholeSecUs / (kSecPerDay * 1e6L));
  std::string timeFormat = "hh:nn:ss";
  if (fs.ShortTimeFormat.find("AMPM") != std::string::npos) timeFormat += " AMPM";
  std::string out = FormatShortDate(second, fs) + ";" + FormatDateTime(timeFormat, second, fs) + " " +
                    ZeroPadIntToStr(us, 6) + " us;" + CsvFloatToStr(cell.Time) + ";";
  if (cell.Valid) out += CsvFloatToStr(cell.Value);
  return out;
}

}  // namespace

void CollectSelectedSignals(TChartCore& Chart, std::vector<TSignal*>& List) {
  TPlots& plots = Chart.Plots();
  for (int i = 0; i < plots.Count(); ++i) {
    TPlot* p = plots.GetPlot(i);
    if (!p->Selected) continue;
    for (int j = 0; j < p->SignalCount(); ++j) List.push_back(p->GetSignal(j));
  }
}

bool BuildSelectedSignalsTable(TChartCore& Chart, std::string& Text, std::string& ErrorText, TChartTime StartTime,
                               TChartTime EndTime) {
  std::vector<TSignal*> signals;
  CollectSelectedSignals(Chart, signals);
  if (signals.empty()) {
    ErrorText = ChartText("EXPORT_NO_SIGNAL");
    return false;
  }
  bool found = false;
  TChartTime t0 = 0;
  for (TSignal* s : signals) {
    TChartTime t;
    if (SignalStart(*s, StartTime, t) && t >= StartTime && t <= EndTime && (!found || t < t0)) {
      t0 = t;
      found = true;
    }
  }
  if (!found) {
    ErrorText = ChartText("EXPORT_NO_DATA");
    return false;
  }

  // Steps counted from T0, not summed, so that no rounding drifts across a long slice.
  const int64_t steps = static_cast<int64_t>(std::ceil((EndTime - t0) / kStep));
  std::vector<TExportColumn> columns(signals.size());
  for (size_t c = 0; c < signals.size(); ++c) {
    TSignal* s = signals[c];
    columns[c].Caption = std::string(s->SignalName()->GetAsString()) + " [" + PrefixedUnit("", s->GetUnits()) + "]";
    columns[c].Kind = s->GetKind();
    // Sized by the rows, not the samples; a very long slice grows as it goes.
    columns[c].Cells.reserve(static_cast<size_t>(std::clamp<int64_t>(steps, 0, 1 << 20)));
  }
  for (int64_t k = 0;; ++k) {
    const TChartTime t = t0 + k * kStep;
    if (!(t < EndTime - kSameInstant)) break;
    for (size_t c = 0; c < signals.size(); ++c) columns[c].Cells.push_back(Sample(*signals[c], t));
  }

  std::string text;
  for (size_t c = 0; c < columns.size(); ++c) {
    std::string caption = columns[c].Caption;
    // A comma would split the caption in some readers; a NUL byte would cut the file.
    std::replace(caption.begin(), caption.end(), ',', ' ');
    if (c) text += ';';
    text += caption + " Data;Godzina;DataGodzFloat;Y(t)";
  }
  text += "\r\n";
  size_t rows = 0;
  for (const TExportColumn& col : columns) rows = std::max(rows, col.Cells.size());
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c) text += ';';
      text += r < columns[c].Cells.size() ? CellFields(columns[c].Cells[r]) : ";;;";
    }
    text += "\r\n";
  }
  Text = std::move(text);
  return true;
}

bool ExportSelectedSignals(TChartCore& Chart, const std::string& FileName, std::string& ErrorText,
                           TChartTime StartTime, TChartTime EndTime) {
  std::string text;
  if (!BuildSelectedSignalsTable(Chart, text, ErrorText, StartTime, EndTime)) return false;
  WriteFileSafely(FileName, Utf8ToCp1250(text));
  return true;
}

}  // namespace corvanta
