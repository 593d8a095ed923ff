/*
 * Turns a recording's harmonic analysis into texts and bars that a window can show. The settings
 * are read from edit texts, ComputeHarmonics then stores its results in the recording's channels,
 * and the table and the series are built from those, so it has to run before them. Both builders
 * ask the channel with the same display mode and thresholds, so a harmonic left out of the table
 * has no bar either. Percentages are typed and shown as percent but kept as fractions.
 */
#include "Harmonics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AsciiText.h"
#include "ComtradeEdit.h"
#include "ComtradeText.h"
#include "DotNumber.h"
#include "HxStrUtils.h"

namespace corvanta {

std::string FormatFloat(double v, int width, int precision, char sep) {
  std::string s = FormatFixed(v, precision);
  // A small negative value shown as zero is a zero: "0.00", not "-0.00".
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  // Swapped only after the test for zero, which looks for a point; the padding comes last so that
  // a removed sign does not shorten the field.
  if (sep != '.') std::replace(s.begin(), s.end(), '.', sep);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string FormatWithPrefix(const std::string& unit, double m, double v, char sep) {
  struct Step {
    double Below;
    double Factor;
    int Precision;
    const char* Prefix;
  };
  // Limits rise, and the first one above m wins, so the order matters. The magnitude m picks the
  // row, not v, which gives the values of one channel the same prefix and decimals: with m = 5000
  // a value of 230 is written as 0.230 with "k", with m = 100 a value of 12.5 as 12.50.
  static const Step kSteps[] = {
      {0.02, 1000, 3, "m"}, {0.2, 1000, 2, "m"}, {2, 1000, 1, "m"},      {20, 1, 3, ""},
      {200, 1, 2, ""},      {2000, 1, 1, ""},    {20000, 0.001, 3, "k"}, {200000, 0.001, 2, "k"},
  };
  for (const Step& st : kSteps)
    if (m < st.Below) return FormatFloat(v * st.Factor, 5, st.Precision, sep) + PrefixedUnit(st.Prefix, unit);
  // From 200000 up, thousands with one decimal.
  return FormatFloat(v / 1000, 5, 1, sep) + PrefixedUnit("k", unit);
}

namespace {

bool ReadPercent(const std::string& text, char sep, double& fraction) {
  double x = 0;
  // On a text that does not parse, fraction keeps its earlier value; "1.5" gives 0.015.
  if (!TryTextToFloat(TrimText(text), sep, x)) return false;
  fraction = x / 100;
  return true;
}

}  // namespace

THarmField ReadHarmSettings(const THarmSettingTexts& t, char sep, THarmSettings& s) {
  int32_t count = 0;
  if (!TextToInt(TrimText(t.HarmCount), count) || count < 1) return THarmField::HarmCount;
  s.HarmCount = count;
  if (!ReadPercent(t.MinPercentRms, sep, s.MinPercentRms)) return THarmField::MinPercentRms;
  if (!ReadPercent(t.MinPercentRange, sep, s.MinPercentRange)) return THarmField::MinPercentRange;
  // Reached only when all three numbers were read, so a bad number leaves the phase and mode
  // settings as they were.
  s.ShowPhase = t.ShowPhase;
  s.DisplayMode = std::clamp(t.DisplayMode, 0, 2);
  return THarmField::None;
}

std::string HarmFieldText(const THarmSettings& s, THarmField field, char sep) {
  switch (field) {
    case THarmField::HarmCount:
      return std::to_string(s.HarmCount);
    case THarmField::MinPercentRms:
      // The reverse of ReadPercent, with two decimals: 0.001 is shown as 0.10, and finer digits do
      // not appear.
      return FormatFloat(s.MinPercentRms * 100, 0, 2, sep);
    case THarmField::MinPercentRange:
      return FormatFloat(s.MinPercentRange * 100, 0, 2, sep);
    case THarmField::None:
      break;
  }
  return {};
}

void ComputeHarmonics(TComtradeEx& c, THarmSettings& s, const std::string& refName) {
  // The analysis takes the signals the user sees: with none, a table without a column
  // would pass for a result.
  if (c.GetAnList().GetVisibleCount() == 0) throw Exception(CeText("TXT_HARM_NO_SIGNAL"));
  c.CalcPeriodValues();
  c.CalcHarmonics(s.HarmCount);
  // A name that is not found gives null, and the phases then stay as computed.
  auto* ref = dynamic_cast<TAnalogDescrEx*>(c.AnList().FindByName(refName));
  // Entry 0 is the constant part and entry 1 the fundamental, so two entries are needed. The shift
  // comes last because it uses the reference's computed phase.
  if (ref && ref->PomValues().HarmOk && ref->PomValues().Harm.size() > 1)
    c.ShiftPhases(ref->PomValues().Harm[1].Phase);
}

namespace {

// Range of a channel as the table shows it: half the span unless one-sided.
double ChannelRange(const TAnalogDescr& a) { return a.GetZakres(); }

// Text of harmonic j of a channel, or "" when it is not shown.
std::string HarmCell(const TAnalogDescrEx& a, const THarmSettings& s, int j, char sep) {
  std::string unit;
  double value = 0;
  if (!a.PomValues().GetHarmonic(s.DisplayMode, j, unit, value, s.MinPercentRms, s.MinPercentRange)) return {};
  // Absolute values are scaled by the channel's own range and unit; both percent modes use a
  // magnitude of 100, which gives two decimals and no prefix.
  std::string text = s.DisplayMode == 0 ? FormatWithPrefix(a.GetModeUnits(), ChannelRange(a), value, sep)
                                        : FormatWithPrefix("%", 100, value, sep);
  // The constant part has no phase. The others are turned from radians to degrees, so half of pi
  // adds " [90.0]".
  if (s.ShowPhase && j > 0)
    text += " [" + FormatFloat(a.PomValues().Harm[j].Phase * 180 / std::numbers::pi, 0, 1, sep) + "]";
  return text;
}

}  // namespace

THarmTable BuildHarmTable(const TComtradeEx& c, const THarmSettings& s, const std::string& nameTitle,
                          const std::string& rangeTitle, char sep) {
  const TAnalogListEx& an = c.GetAnList();
  int32_t h = 0;
  // The largest count over all channels, hidden ones included, sets the number of harmonic rows.
  for (int i = 0; i < an.Count(); ++i) h = std::max(h, an.GetItem(i)->PomValues().HarmCount);
  // Nine fixed rows come first: name, range and seven statistics. Harmonic j is in row 9 + j, so
  // 40 harmonics make 49 rows and h3 is in row 12.
  THarmTable t(static_cast<size_t>(h) + 9);
  for (auto& row : t) row.reserve(an.GetVisibleCount() + 1);
  const char* const titles[] = {"RMS", "RMZ", "AVR", "MAX", "MIN", "THD", "THS"};
  t[0].push_back(nameTitle);
  t[1].push_back(rangeTitle);
  for (int r = 0; r < 7; ++r) t[2 + r].push_back(titles[r]);
  // The frequency is the order times the nominal line frequency: at 50 Hz, h3 is titled "h3
  // (150.0Hz)".
  for (int32_t j = 0; j < h; ++j)
    t[9 + j].push_back("h" + std::to_string(j) + " (" + FormatFloat(j * c.FileParam.NominalLineFreq, 0, 1, sep) +
                       "Hz)");
  for (int i = 0; i < an.Count(); ++i) {
    const TAnalogDescrEx& a = *an.GetItem(i);
    // A hidden channel adds no column. A visible one must add a cell to each row, an empty text
    // where a harmonic is not shown, or later columns would slip out of line.
    if (!a.Visible()) continue;
    const TPomValues& p = a.PomValues();
    const double r = ChannelRange(a);
    const std::string u = a.GetModeUnits();
    t[0].push_back(a.Name());
    t[1].push_back(FormatWithPrefix(u, r, r, sep));
    // In the order of the first five titles above; THD and THS follow separately because they are
    // percentages.
    const double stats[] = {p.Rms, p.AcRms, p.Mean, p.MaxValue, p.MinValue};
    for (int k = 0; k < 5; ++k) t[2 + k].push_back(FormatWithPrefix(u, r, stats[k], sep));
    t[7].push_back(FormatWithPrefix("%", 100, p.ThdF, sep));
    t[8].push_back(FormatWithPrefix("%", 100, p.ThdR, sep));
    for (int32_t j = 0; j < h; ++j) t[9 + j].push_back(HarmCell(a, s, j, sep));
  }
  return t;
}

std::vector<THarmSeries> BuildHarmSeries(const TComtradeEx& c, const THarmSettings& s) {
  std::vector<THarmSeries> out;
  const TAnalogListEx& an = c.GetAnList();
  for (int i = 0; i < an.Count(); ++i) {
    const TAnalogDescrEx& a = *an.GetItem(i);
    const TPomValues& p = a.PomValues();
    // Chosen by computed harmonics, not by visibility as in the table.
    if (!p.HarmOk) continue;
    THarmSeries ser;
    // Skipped channels make a series' position differ from its place in the analog list, so that
    // place is kept here.
    ser.ChannelIndex = i;
    ser.Title = a.Name();
    ser.Color = a.PenColor;
    for (int32_t j = 0; j < p.HarmCount; ++j) {
      std::string unit;
      double v = 0;
      // Harmonics that are not shown are left out, so a bar's position in the list is not its
      // order; the order is stored with it.
      if (p.GetHarmonic(s.DisplayMode, j, unit, v, s.MinPercentRms, s.MinPercentRange)) ser.Bars.push_back({j, v});
    }
    out.push_back(std::move(ser));
  }
  return out;
}

std::vector<std::string> HarmChartTitle(const TComtradeEx& c, const std::string& startText, char sep) {
  const double start = c.ViewParam.Start(), stop = c.ViewParam.Stop();
  // Only the first sampling rate is named, and a recording without rates shows 0.
  const double freq = c.RateList().Count() > 0 ? c.RateList().Items(0)->Freq : 0;
  return {c.FileName, startText + "   " + c.FileParam.Station_Name,
          "Time from begin =" + FormatFloat(start * 1000, 0, 2, sep) + "[ms], Length= " +
              FormatFloat((stop - start) * 1000, 0, 2, sep) + "[ms] Freq=" + FormatFloat(freq, 0, 2, sep) +
              " [Hz],  LineFreq=" + FormatFloat(c.FileParam.NominalLineFreq, 0, 2, sep) + " [Hz]"};
}

}  // namespace corvanta
