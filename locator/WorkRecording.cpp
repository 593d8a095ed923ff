#include "WorkRecording.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "AsciiText.h"
#include "Exception.h"
#include "FormatText.h"
#include "LocTexts.h"
#include "Round.h"

namespace corvanta {

TChannelUnit ReadChannelUnit(std::string_view unit) {
  unit = TrimText(unit);
  if (unit.empty() || unit.size() > 2) return {};
  TChannelUnit u;
  const char base = unit.back();
  if (base == 'V' || base == 'v') {
    u.Kind = ukVoltage;
    u.Base = "V";
  } else if (base == 'A' || base == 'a') {
    u.Kind = ukCurrent;
    u.Base = "A";
  } else {
    return {};
  }
  if (unit.size() == 2) {
    switch (unit.front()) {
      case 'm': u.Scale = 1e-3; break;
      case 'k': case 'K': u.Scale = 1e3; break;
      case 'M': u.Scale = 1e6; break;
      default: return {};
    }
  }
  return u;
}

void TSampleExtremes::Take(const double* p, size_t n) {
  // Lanes that do not wait for each other, without a branch per sample.
  constexpr size_t kLanes = 8;
  double lo[kLanes], hi[kLanes];
  std::fill(lo, lo + kLanes, Lo);
  std::fill(hi, hi + kLanes, Hi);
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes)
    for (size_t k = 0; k < kLanes; ++k) {
      const double v = p[i + k];
      const bool finite = std::isfinite(v);
      lo[k] = finite && v < lo[k] ? v : lo[k];
      hi[k] = finite && v > hi[k] ? v : hi[k];
    }
  for (; i < n; ++i) {
    const double v = p[i];
    const bool finite = std::isfinite(v);
    lo[0] = finite && v < lo[0] ? v : lo[0];
    hi[0] = finite && v > hi[0] ? v : hi[0];
  }
  for (size_t k = 0; k < kLanes; ++k) {
    Lo = std::min(Lo, lo[k]);
    Hi = std::max(Hi, hi[k]);
  }
}

int TWorkRecording::PeriodSamples() const {
  return static_cast<int>(RoundHalfEven(SampleRate / LineFreq));
}

int TWorkRecording::Samples5ms() const { return static_cast<int>(RoundHalfEven(0.005 * SampleRate)); }

double TWorkRecording::TriggerDelayMs() const { return std::fabs(TrigTime - StartTime) * 86400000.0; }

double TWorkRecording::RelativeMs(long s) const {
  return static_cast<double>(s) * 1000.0 / SampleRate - TriggerDelayMs();
}

long TWorkRecording::SampleOfTime(double seconds) const {
  return static_cast<long>(RoundHalfEven(seconds * SampleRate));
}

double TWorkRecording::ClockTime(long s) const {
  return StartTime + static_cast<double>(s) / SampleRate / 86400.0;
}

int TWorkRecording::AddChannel(const std::string& name, const std::string& descr,
                               const std::string& unit, size_t count) {
  TWorkChannel ch;
  ch.Name = name;
  ch.Descr = descr;
  ch.Unit = ch.FileUnit = unit;
  ch.Kind = ReadChannelUnit(unit).Kind;
  ch.Samples.assign(count, 0.0);
  Channels.push_back(std::move(ch));
  return static_cast<int>(Channels.size()) - 1;
}

void CheckRates(const TWorkRecording& rec) {
  // Every window of the locator is one period of the nominal frequency: without a
  // usable frequency and rate there is no window, only a division by zero.
  if (!(rec.LineFreq > 0.0) || !std::isfinite(rec.LineFreq))
    throw Exception(FormatText(LocText("MSG_BAD_LINE_FREQ"), {FixedText(rec.LineFreq, 3)}));
  if (!(rec.SampleRate > 0.0) || !std::isfinite(rec.SampleRate) || rec.PeriodSamples() < 4 ||
      rec.Samples5ms() < 1)
    throw Exception(FormatText(LocText("MSG_LOW_RATE"), {FixedText(rec.SampleRate, 3)}));
}

void CheckChannelUnits(const TWorkRecording& rec, const TComtrParam& p) {
  // Impedances are volts over amperes: a channel of another quantity would give a
  // distance that looks like a result, so the run ends naming it instead.
  struct TNeed {
    const char* Label;
    int Channel;
    TUnitKind Kind;
  };
  const TNeed needs[] = {{"UR", p.UR, ukVoltage}, {"US", p.US, ukVoltage}, {"UT", p.UT, ukVoltage},
                         {"U0", p.U0, ukVoltage}, {"IR", p.IR, ukCurrent}, {"IS", p.IS, ukCurrent},
                         {"IT", p.IT, ukCurrent}, {"I0", p.I0, ukCurrent}};
  for (const TNeed& n : needs) {
    if (n.Channel < 0) continue;
    const TWorkChannel& c = rec.Channels.at(static_cast<size_t>(n.Channel));
    if (c.Kind == n.Kind) continue;
    throw Exception(FormatText(LocText(n.Kind == ukVoltage ? "MSG_UNIT_VOLTAGE" : "MSG_UNIT_CURRENT"),
                               {n.Label, std::to_string(n.Channel + 1), c.Name, c.FileUnit}));
  }
}

void InvertCurrents(TWorkRecording& rec, const TComtrParam& p, TLocLog& log) {
  log.Line(LocText("LOG_INVERTING"));
  for (int ch : {p.IR, p.IS, p.IT}) {
    TWorkChannel& c = rec.Channels.at(static_cast<size_t>(ch));
    NegateSignal(c.Samples);
    c.Descr += " - ODWRÓCONY";
  }
}

namespace {

// A zero-sequence channel rebuilt as k x (sum of the three phase channels), sized
// and with the unit of the first of them; returns its number.
int RebuildSum(TWorkRecording& rec, const std::array<int, 3>& phases, double k, const char* name,
               const char* descr) {
  const TWorkChannel& first = rec.Channels.at(static_cast<size_t>(phases[0]));
  const size_t count = first.Samples.size();
  int n = rec.AddChannel(name, descr, first.Unit, 0);
  TSignal& sum = rec.Signal(n);
  const TSignal &a = rec.Signal(phases[0]), &b = rec.Signal(phases[1]), &c = rec.Signal(phases[2]);
  if (b.size() < count || c.size() < count) {
    sum.assign(count, 0.0);
    for (int ch : phases) AddScaled(sum, rec.Signal(ch), k);
    return n;
  }
  // One pass with the very operations of clearing and adding the three in turn.
  sum.resize(count);
  for (size_t i = 0; i < count; ++i) sum[i] = k * c[i] + (k * b[i] + (k * a[i] + 0.0));
  return n;
}

}  // namespace

void RebuildZeroSequence(TWorkRecording& rec, TComtrParam& p, TLocLog& log) {
  if (p.U0 < 0) {
    log.Line(LocText("LOG_REBUILD_U0"));
    p.U0 = RebuildSum(rec, {p.UR, p.US, p.UT}, 1.0, "Uo", "Składowa zerowa U (obliczona)");
  }
  if (p.I0 < 0) {
    log.Line(LocText("LOG_REBUILD_I0"));
    p.I0 = RebuildSum(rec, {p.IR, p.IS, p.IT}, -1.0, "Io", "Składowa zerowa I (obliczona)");
  }
}

void CreateAuxSignals(TWorkRecording& rec, TComtrParam& p, TLocLog& log) {
  struct TAuxDef {
    const char* Name;
    const char* Descr;
    const char* Unit;
  };
  static const TAuxDef defs[AuxCount] = {
      {"Rms Io", "Wartość skuteczna prądu Io", "A"},
      {"Uobl", "Napięcie do obliczeń", "V"},
      {"Iobl", "Prąd do obliczeń", "A"},
      {"Skut Iobl", "Wartość skuteczna Iobl", "A"},
      {"U[R]", "Składowa R napięcia", "V"},
      {"U[X]", "Składowa X napięcia", "V"},
      {"I[R]", "Składowa R prądu", "A"},
      {"I[X]", "Składowa X prądu", "A"},
      {"Z[R]", "Składowa R impedancji", "om"},
      {"Z[X]", "Składowa X impedancji", "om"},
      {"Z", "Impedancja", "om"},
      {"Stab", "Stabiloość impedancji", "%"},
  };
  log.Line(LocText("LOG_AUX"));
  // Empty: each signal gets its samples from the operation that computes it (some only
  // when the copy is written), so none is cleared first and none held unused.
  for (int i = 0; i < AuxCount; ++i)
    p.Aux[static_cast<size_t>(i)] = rec.AddChannel(defs[i].Name, defs[i].Descr, defs[i].Unit, 0);
  log.Line(LocText("LOG_AUX_DONE"));
}

void ComputeRmsIo(TWorkRecording& rec, const TComtrParam& p, TLocLog& log) {
  log.Line(LocText("LOG_RMS_I0"));
  FundamentalRms(rec.Signal(p.Aux[asRmsIo]), rec.Signal(p.I0), rec.PeriodSamples());
}

}  // namespace corvanta
