#include "ComtradeEx.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

#include "AsciiText.h"
#include "ComtradeLang.h"
#include "ComtradeText.h"
#include "DotNumber.h"
#include "FileNames.h"
#include "InputFaults.h"
#include "Round.h"
#include "SafeFile.h"
#include "SaveWatch.h"

namespace corvanta {

namespace {


constexpr double kPi = std::numbers::pi;

std::unique_ptr<TAnalogDescr> NewAnalogDescrEx(TBufferType m) { return std::make_unique<TAnalogDescrEx>(m); }
std::unique_ptr<TCyfrDescr> NewCyfrDescrEx() { return std::make_unique<TCyfrDescrEx>(); }
std::unique_ptr<TAnalogList> NewAnalogListEx(TComtrade* c) { return std::make_unique<TAnalogListEx>(c); }
std::unique_ptr<TCyfrList> NewCyfrListEx(TComtrade* c) { return std::make_unique<TCyfrListEx>(c); }

// The value a channel stores for sample i (what FSetValue takes back); a missing
// sample is no number.
double StoredValue(const TAnalogDescr& a, int32_t i) {
  if (a.MemMode() == mmDOUBLE) return a.DoubleAt(i);
  return a.SDATA[i] == I_MISSING_VAL ? NAN : a.SDATA[i] * a.Multipl + a.Offset;
}

// The time walk shared by analog and digital resampling. For every input
// interval (sample j standing at its end) the caller gets the interval's start,
// length and sample index; Tout is the output period. Times are computed from
// counts, not summed, so that a long recording does not drift.
template <class OnInput>
int32_t WalkInput(const TRateList& rates, double newFreq, OnInput onInput) {
  if (!(newFreq > 0) || !std::isfinite(newFreq)) RaiseComtrade("Niepoprawna częstotliwość próbkowania: " + FormatShortest(newFreq));
  double span = 0;
  for (int s = 0; s < rates.Count(); ++s) span += CheckedDiv(rates.Items(s)->GetSamplCnt(), rates.Items(s)->Freq);
  const double outs = std::floor(span * newFreq + 1e-9);
  if (outs > double(INT32_MAX)) RaiseComtrade("Niepoprawna częstotliwość próbkowania: " + FormatShortest(newFreq));
  const int32_t nOut = static_cast<int32_t>(outs);
  double base = 0;
  for (int s = 0; s < rates.Count(); ++s) {
    const TRateDescr& r = *rates.Items(s);
    const double tin = 1 / r.Freq;
    for (int32_t j = r.FirstItemNr(); j < r.EndSamplNumber(); ++j)
      onInput(base + (j - r.FirstItemNr()) * tin, tin, j, nOut);
    base += r.GetSamplCnt() * tin;
  }
  return nOut;
}

// The output interval [i Tout, (i+1) Tout] ends inside or at the end of the input
// interval (with a little room for rounding).
bool OutputEndsIn(int32_t i, double tout, double tIn, double tin) {
  return (i + 1) * tout <= tIn + tin + 1e-9 * tin;
}

}  // namespace

void InitComtradeEx() {
  AnalogDescrClass = NewAnalogDescrEx;
  AnalogListClass = NewAnalogListEx;
  CyfrDescrClass = NewCyfrDescrEx;
  CyfrListClass = NewCyfrListEx;
}

// ---------------------------------------------------------------- TPomValues

bool TPomValues::GetHarmonic(int mode, int index, std::string& units, double& value, double minRmsPart,
                             double minRangePart) const {
  if (!HarmOk || index < 0 || index >= HarmCount || index >= int(Harm.size())) return false;
  try {
    double v = Harm[index].Ampl;
    value = v;
    if (Descr->GetZakres() * minRangePart >= v) return false;
    if (v <= minRmsPart * Rms) return false;
    switch (mode) {
      case 0:
        units = Descr->GetUnits();
        break;
      case 1:
        // Without a fundamental there is nothing to relate to.
        if (HarmCount < 2 || Harm[1].Ampl == 0) return false;
        v = v * 100 / Harm[1].Ampl;
        units = "%";
        break;
      case 2:
        if (Rms == 0) return false;
        v = v * 100 / Rms;
        units = "%";
        break;
      default:
        return true;
    }
    value = v;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------- TAnalogDescrEx

TPomValues& TAnalogDescrEx::PomValues() {
  if (!FPomValues) FPomValues = std::make_unique<TPomValues>(this);
  return *FPomValues;
}

const TPomValues& TAnalogDescrEx::PomValues() const {
  static const TPomValues kNone(nullptr);
  return FPomValues ? *FPomValues : kNone;
}

void TAnalogDescrEx::CalcStat(int32_t start, int32_t stop) {
  TPomValues& p = PomValues();
  p.StatOk = false;
  ValidDataWsk(start, stop);
  const int64_t n = int64_t(stop) - start + 1;
  if (n <= 0) RaiseComtrade("Dlugość danych równa zero.");
  double sum = 0, sum2 = 0, lo = GetValue(start), hi = lo;
  for (int32_t i = start; i <= stop; ++i) {
    double v = GetValue(i);
    sum += v;
    sum2 += v * v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  p.Mean = sum / n;
  p.Rms = std::sqrt(sum2 / n);
  p.MinValue = lo;
  p.MaxValue = hi;
  double ac = 0;
  for (int32_t i = start; i <= stop; ++i) {
    double d = GetValue(i) - p.Mean;
    ac += d * d;
  }
  p.AcRms = std::sqrt(ac / n);
  p.StatOk = true;
}

void TAnalogDescrEx::CalcHarmonics(int32_t start, int32_t stop, int32_t count, int32_t period) {
  TPomValues& p = PomValues();
  p.HarmOk = false;
  p.HarmCount = std::max(count, 0);
  p.Harm.assign(p.HarmCount, THarmonic{});
  if (period < 1) RaiseComtrade("Okres sieci krótszy niż jedna próbka");
  if (int64_t(stop) - start < period) RaiseComtrade("Ilość próbek mniejsza od długosc jednego okresu");
  // Values of the whole periods, read once.
  std::vector<double> v;
  int64_t periods = 0;
  for (int64_t m = start; stop - m >= period; m += period, ++periods)
    for (int32_t o = 0; o < period; ++o) v.push_back(GetValue(static_cast<int32_t>(m + o)));
  std::vector<double> cosTab(period), sinTab(period);
  for (int32_t j = 0; j < p.HarmCount; ++j) {
    for (int32_t o = 0; o < period; ++o) {
      double a = 2 * kPi * double(o) * j / period;
      cosTab[o] = std::cos(a);
      sinTab[o] = std::sin(a);
    }
    double c = 0, s = 0;
    for (size_t k = 0; k < v.size(); ++k) {
      c += v[k] * cosTab[k % period];
      s += v[k] * sinTab[k % period];
    }
    c /= double(periods);
    s /= double(periods);
    THarmonic& h = p.Harm[j];
    if (j == 0) {
      h.Ampl = c / period;
      h.Phase = 0;
      continue;
    }
    h.Ampl = std::sqrt(c * c + s * s) * std::sqrt(2.0) / period;
    if (s != 0) {
      h.Phase = std::atan(c / s);
      if (c > 0 && s < 0) h.Phase += kPi;
      if (c < 0 && s < 0) h.Phase -= kPi;
    } else {
      h.Phase = c > 0 ? kPi / 2 : -kPi / 2;
    }
  }
  double h2 = 0;
  for (int32_t j = 2; j < p.HarmCount; ++j) h2 += p.Harm[j].Ampl * p.Harm[j].Ampl;
  // Fewer than two orders: no fundamental, so no distortion figures.
  const double a1 = p.HarmCount >= 2 ? p.Harm[1].Ampl : 0;
  p.ThdF = a1 != 0 ? std::sqrt(h2) * 100 / a1 : 0;
  p.ThdR = h2 + a1 * a1 != 0 ? std::sqrt(h2) * 100 / std::sqrt(h2 + a1 * a1) : 0;
  p.HarmOk = true;
}

void TAnalogDescrEx::ShiftPhases(double angle) {
  TPomValues& p = PomValues();
  for (int32_t j = 1; j < p.HarmCount && j < int32_t(p.Harm.size()); ++j) {
    double ph = std::remainder(p.Harm[j].Phase - j * angle, 2 * kPi);  // in [-pi, pi]
    if (ph <= -kPi) ph += 2 * kPi;
    p.Harm[j].Phase = ph;
  }
}

void TAnalogDescrEx::Resample(const TRateList& rateList, double newFreq) {
  std::vector<double> out;
  double area = 0, prev = BufferSize() > 0 ? StoredValue(*this, 0) : 0, last = prev;
  const int32_t n = WalkInput(rateList, newFreq, [&](double tIn, double tin, int32_t j, int32_t nOut) {
    if (j >= BufferSize()) return;
    const double tout = 1 / newFreq;
    const double cur = StoredValue(*this, j);
    int32_t i = static_cast<int32_t>(out.size());
    while (i < nOut && OutputEndsIn(i, tout, tIn, tin)) {
      const double e = (i + 1) * tout - tIn;
      const double x = prev + (cur - prev) * e / tin;
      area += tout < e ? tout * (x + last) / 2 : e * (x + prev) / 2;
      last = x;
      out.push_back(area / tout);
      area = 0;
      ++i;
    }
    const double r = std::min(tIn + tin - i * tout, tin);
    const double y = cur - (cur - prev) * r / tin;
    area += r * (cur + y) / 2;
    prev = cur;
  });
  out.resize(n, NAN);
  FSetBufferSize(n);
  for (int32_t k = 0; k < n; ++k) FSetValue(k, out[k]);
}

// ---------------------------------------------------------------- TCyfrDescrEx

void TCyfrDescrEx::AutoVisible() {
  bool seen0 = false, seen1 = false;
  for (int32_t i = 0; i < BufferSize(); ++i) (BData[i] ? seen1 : seen0) = true;
  SetVisible(seen0 && seen1);
}

void TCyfrDescrEx::Resample(const TRateList& rateList, double newFreq) {
  std::vector<uint8_t> out;
  double area = 0;
  bool state = BufferSize() > 0 && BData[0];
  const int32_t n = WalkInput(rateList, newFreq, [&](double tIn, double tin, int32_t j, int32_t nOut) {
    if (j >= BufferSize()) return;
    const double tout = 1 / newFreq;
    int32_t i = static_cast<int32_t>(out.size());
    while (i < nOut && OutputEndsIn(i, tout, tIn, tin)) {
      if (state) area += std::min(tout, (i + 1) * tout - tIn);
      out.push_back(area / tout > 0.5 ? 1 : 0);
      area = 0;
      ++i;
    }
    state = BData[j] != 0;
    if (state) area += std::min(tin, tIn + tin - i * tout);
  });
  out.resize(n, NomState ? 1 : 0);
  FSetBufferSize(n);
  for (int32_t k = 0; k < n; ++k) BData[k] = out[k];
}

// ---------------------------------------------------------------- lists

namespace {

// Item i of a channel list as the extended channel class; err when it is another.
template <class Ex, class List>
Ex* ExItem(const List& list, int i, const char* err) {
  auto* p = dynamic_cast<Ex*>(list.List::GetItem(i));
  if (!p) RaiseComtrade(err);
  return p;
}

template <class List>
void SetAllVisible(List& list, bool b) {
  for (auto* d : list) d->SetVisible(b);
}

template <class List>
int CountVisible(const List& list) {
  int n = 0;
  for (auto* d : list) n += d->Visible() ? 1 : 0;
  return n;
}

}  // namespace

TAnalogDescrEx* TAnalogListEx::GetItem(int i) const {
  return ExItem<TAnalogDescrEx, TAnalogList>(*this, i, "Channel is no TAnalogDescrEx type");
}

void TAnalogListEx::SetVisibleAll(bool b) { SetAllVisible(*this, b); }

int TAnalogListEx::GetVisibleCount() const { return CountVisible(*this); }

void TAnalogListEx::Resample(const TRateList& rateList, double newFreq) {
  for (int i = 0; i < Count(); ++i) GetItem(i)->Resample(rateList, newFreq);
}

void TAnalogListEx::ShiftPhases(double angle) {
  for (int i = 0; i < Count(); ++i) GetItem(i)->ShiftPhases(angle);
}

TCyfrDescrEx* TCyfrListEx::GetItem(int i) const {
  return ExItem<TCyfrDescrEx, TCyfrList>(*this, i, "Channel is no TCyfrDescrEx type");
}

void TCyfrListEx::SetVisibleAll(bool b) { SetAllVisible(*this, b); }

void TCyfrListEx::AutoVisible() {
  for (int i = 0; i < Count(); ++i) GetItem(i)->AutoVisible();
}

int TCyfrListEx::GetVisibleCount() const { return CountVisible(*this); }

void TCyfrListEx::Resample(const TRateList& rateList, double newFreq) {
  for (int i = 0; i < Count(); ++i) GetItem(i)->Resample(rateList, newFreq);
}

// ---------------------------------------------------------------- TComtradeEx

TAnalogListEx& TComtradeEx::GetAnList() const {
  auto* l = dynamic_cast<TAnalogListEx*>(&AnList());
  if (!l) RaiseComtrade("FAnList is no TAnalogListEx type");
  return *l;
}

TCyfrListEx& TComtradeEx::GetCyList() const {
  auto* l = dynamic_cast<TCyfrListEx*>(&CyfList());
  if (!l) RaiseComtrade("FCyList is no TCyfrListEx type");
  return *l;
}

void TComtradeEx::CalcStatOfVisible(int32_t start, int32_t stop) {
  TAnalogListEx& an = GetAnList();
  for (int i = 0; i < an.Count(); ++i) {
    TAnalogDescrEx* a = an.GetItem(i);
    if (a->Visible()) {
      a->CalcStat(start, stop);
    } else if (a->HasPomValues()) {
      a->PomValues().StatOk = false;
    }
  }
}

void TComtradeEx::CalcValues() {
  if (RateList().Count() > 1) RaiseComtrade("Obliczenia możliwe dla danych z stałą podstawą czasu.");
  CalcStatOfVisible(RateList().GetNrProbki(ViewParam.Start()), RateList().GetNrProbki(ViewParam.Stop()));
}

void TComtradeEx::CalcPeriodValues() {
  if (RateList().Count() > 1) RaiseComtrade("Obliczenia możliwe dla danych z stałą podstawą czasu.");
  const int32_t start = RateList().GetNrProbki(ViewParam.Start());
  int32_t stop = RateList().GetNrProbki(ViewParam.Stop());
  if (RateList().Count() == 1) {
    // The window's end sample opens the next period: a window of one period holds
    // period + 1 samples, and the extra one would weigh into every figure.
    const int64_t period = LinePeriodSamples();
    const int64_t whole = (int64_t(stop) - start) / period * period;
    if (whole > 0) stop = static_cast<int32_t>(start + whole - 1);
  }
  CalcStatOfVisible(start, stop);
}

int32_t TComtradeEx::LinePeriodSamples() const {
  const double perLine = RoundHalfEven(CheckedDiv(RateList().Items(0)->Freq, FileParam.NominalLineFreq));
  if (!(perLine >= 1) || perLine > double(INT32_MAX)) RaiseComtrade("Okres sieci krótszy niż jedna próbka");
  return static_cast<int32_t>(perLine);
}

void TComtradeEx::CalcHarmonics(int32_t& count) {
  if (RateList().Count() != 1) RaiseComtrade("Obliczenia możliwe dla danych ze stałą podstawą czasu");
  const int32_t period = LinePeriodSamples();
  const int32_t maxCount = static_cast<int32_t>(RoundHalfEven(period / 2.0));
  if (count > maxCount) count = maxCount;
  int32_t start = RateList().GetNrProbki(ViewParam.Start());
  int32_t stop = RateList().GetNrProbki(ViewParam.Stop());
  TAnalogListEx& an = GetAnList();
  for (int i = 0; i < an.Count(); ++i) {
    TAnalogDescrEx* a = an.GetItem(i);
    if (a->Visible()) {
      a->CalcHarmonics(start, stop, count, period);
    } else if (a->HasPomValues()) {
      a->PomValues().HarmOk = false;
    }
  }
}

void TComtradeEx::ShiftPhases(double angle) { GetAnList().ShiftPhases(angle); }

void TComtradeEx::Resample(double newFreq) {
  if (!(newFreq > 0) || !std::isfinite(newFreq)) RaiseComtrade("Niepoprawna częstotliwość próbkowania: " + FormatShortest(newFreq));
  TAnalogListEx& an = GetAnList();
  TCyfrListEx& cy = GetCyList();
  if (an.Count() == 0) RaiseComtrade(TooFewText(DfpText("KEY_ANALOG_CHANNELS"), TListItems::Items, 0, 1));
  an.Resample(RateList(), newFreq);
  cy.Resample(RateList(), newFreq);
  RateList().Clear();
  TRateDescr* r = RateList().AddRate();
  r->Freq = newFreq;
  r->SetEndSamplNumber(an.GetItem(0)->BufferSize());
}

// ---------------------------------------------------------------- CSV

namespace {

// The export goes out in pieces of whole lines of about this size, so that a
// recording of any length is written through a fixed buffer.
constexpr size_t kCsvPiece = size_t(1) << 18;

std::string Cell(const std::string& text) {
  std::string s = text;
  std::replace(s.begin(), s.end(), ';', ',');
  return s;
}

std::string WithSeparator(std::string number, char sep) {
  if (sep != '.') std::replace(number.begin(), number.end(), '.', sep);
  return number;
}


// Two digits of v < 100.
char* PutTwo(char* p, int64_t v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
  return p + 2;
}

// "hh:nn:ss.zzz": the start plus ms, rounded to whole milliseconds.
constexpr size_t kTimeOfDayRoom = 12;
char* PutTimeOfDay(char* p, int64_t startUs, double ms) {
  constexpr int64_t kUsPerDay = int64_t(86400) * 1000000;
  const int64_t us = startUs + RoundToInt64(ms * 1000);
  int64_t rest = (RoundToInt64(double(us) / 1000.0) * 1000) % kUsPerDay;
  if (rest < 0) rest += kUsPerDay;
  const int64_t secs = rest / 1000000, msOfSec = rest % 1000000 / 1000;
  p = PutTwo(p, secs / 3600);
  *p++ = ':';
  p = PutTwo(p, secs / 60 % 60);
  *p++ = ':';
  p = PutTwo(p, secs % 60);
  *p++ = '.';
  *p++ = static_cast<char>('0' + msOfSec / 100);
  return PutTwo(p, msOfSec % 100);
}

// Whole CSV lines gathered in one buffer and passed on in pieces of about kCsvPiece
// bytes. A line asks for its room once and is then written through a pointer.
class TCsvLines {
public:
  explicit TCsvLines(size_t lineRoom) : FRoom(lineRoom), FBuf(kCsvPiece + lineRoom, '\0') {}

  // Where the next line goes, with room for lineRoom bytes.
  template <class TPut>
  char* Begin(TPut& Put) {
    if (FUsed + FRoom > FBuf.size()) Flush(Put);
    return FBuf.data() + FUsed;
  }
  void End(char* p) { FUsed = static_cast<size_t>(p - FBuf.data()); }
  // A text the line's room did not count on (a long number): the buffer grows so
  // that the text and the rest of the line fit.
  char* Append(char* p, std::string_view text) {
    const size_t at = static_cast<size_t>(p - FBuf.data());
    if (at + text.size() + FRoom > FBuf.size()) FBuf.resize(at + text.size() + FRoom);
    return std::copy(text.begin(), text.end(), FBuf.data() + at);
  }
  template <class TPut>
  void Flush(TPut& Put) {
    if (FUsed > 0) Put(std::string_view(FBuf.data(), FUsed));
    FUsed = 0;
  }

private:
  size_t FRoom;
  std::string FBuf;
  size_t FUsed = 0;
};

// A channel's values in a data mode as decimals: about (raw x Slope + Intercept) /
// 10^Decimals. Only a guess of what the values' texts hold: every text made from it is
// checked against the value itself (PutGeneralNear).
struct TDecimalForm {
  int64_t Slope = 0, Intercept = 0;
  int Decimals = 0;
  bool Ok = false;
};

// x rounded to fifteen digits as Units x 10^Power, with no trailing zeros in Units.
void DecimalOf(double x, int64_t& Units, int& Power) {
  Units = 0;
  Power = 0;
  if (x == 0) return;
  char buf[40];
  const char* end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14).ptr;
  const char* e = std::find(static_cast<const char*>(buf), end, 'e');
  int exp10 = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exp10);
  bool negative = buf[0] == '-';
  int digits = 0;
  for (const char* c = buf + (negative ? 1 : 0); c < e; ++c)
    if (*c != '.') {
      Units = Units * 10 + (*c - '0');
      ++digits;
    }
  Power = exp10 - (digits - 1);
  while (Units % 10 == 0) {
    Units /= 10;
    ++Power;
  }
  if (negative) Units = -Units;
}

TDecimalForm DecimalFormOf(const TAnalogDescr& a, TDataMode mode) {
  TDecimalForm f;
  if (a.MemMode() != mmINT16 || (mode != dmPrimary && mode != dmSecoundary)) return f;
  // The scale of the data mode: what IntegerToValue applies to raw x Multipl + Offset.
  double scale = 1;
  if (mode == dmPrimary && a.PS == svSecoundary && a.IsPrimSecSet()) scale = a.Primary / a.Secondary;
  if (mode == dmSecoundary && a.PS == svPrimary && a.IsPrimSecSet()) scale = a.Secondary / a.Primary;
  const double slope = a.Multipl * scale, intercept = a.Offset * scale;
  if (!std::isfinite(slope) || !std::isfinite(intercept)) return f;
  int64_t s, i;
  int ps, pi;
  DecimalOf(slope, s, ps);
  DecimalOf(intercept, i, pi);
  f.Decimals = std::max({0, s ? -ps : 0, i ? -pi : 0});
  if (f.Decimals > 22) return f;
  auto scaled = [&](int64_t units, int power, int64_t& out) {
    out = units;
    for (int k = power + f.Decimals; k > 0; --k)
      if (__builtin_mul_overflow(out, int64_t(10), &out)) return false;
    return true;
  };
  f.Ok = scaled(s, ps, f.Slope) && scaled(i, pi, f.Intercept);
  return f;
}

// The texts of one analog channel's sample cells, made a block of samples at a time
// and then copied into the lines. The values are the channel's own (GetValues, exactly
// as GetValue gives each), and each text is written straight from its value as
// GetValueStr writes it: a 16-bit channel's primary or secondary value mostly from its
// raw value by integer arithmetic (the channel's factors are decimals of a few digits),
// any other through the double's own exact rounding. Nothing is kept from one block to
// the next, so noisy values cost what smooth ones do and memory does not grow with the
// recording.
class TCellTexts {
public:
  // The most samples a block holds.
  static constexpr int32_t kBlock = 128;
  // The room of a text in the block; a cell takes it whole from a line's room, with
  // its separator. A longer text (a percentage of a huge value) is kept aside.
  static constexpr size_t kSlot = kGeneralTextRoom;
  static constexpr size_t kRoom = 1 + kSlot;

  // Blocks of up to Block samples (at most kBlock).
  TCellTexts(const TAnalogDescr& Channel, TDataMode Mode, char Sep, int32_t Block)
      : FA(Channel), FMode(Mode), FSep(Sep), FForm(DecimalFormOf(Channel, Mode)), FTexts(size_t(Block) * kSlot) {
    if (FA.MemMode() == mmINT16 && static_cast<int64_t>(FA.SDATA.size()) >= FA.BufferSize())
      FRaw = FA.SDATA.data();
  }

  // Makes the texts of samples [from, from + count), count at most the block's.
  void Load(int32_t from, int32_t count) {
    FFrom = from;
    FLong.clear();
    double values[kBlock];
    const int32_t have = std::clamp(FA.BufferSize() - from, 0, count);
    if (have > 0) FA.GetValues(FMode, from, have, values);
    // A sample beyond the channel's buffer has no text.
    std::fill(FLen + have, FLen + count, uint8_t(0));
    if (FForm.Ok && FRaw) {
      switch (FForm.Decimals) {
        case 0: return LoadDecimals<0>(values, from, have);
        case 1: return LoadDecimals<1>(values, from, have);
        case 2: return LoadDecimals<2>(values, from, have);
        case 3: return LoadDecimals<3>(values, from, have);
        case 4: return LoadDecimals<4>(values, from, have);
        case 5: return LoadDecimals<5>(values, from, have);
        case 6: return LoadDecimals<6>(values, from, have);
        case 7: return LoadDecimals<7>(values, from, have);
        case 8: return LoadDecimals<8>(values, from, have);
        default: break;
      }
    }
    for (int32_t i = 0; i < have; ++i) {
      char* slot = FTexts.data() + size_t(i) * kSlot;
      // A sample that is no number has no text.
      const char* end = std::isfinite(values[i]) ? PutValue(slot, values[i], from + i) : slot;
      FLen[i] = end ? static_cast<uint8_t>(end - slot) : kAside;
    }
  }

  // The cell of sample k of the block (separator first) at p.
  char* Put(char* p, int32_t k, TCsvLines& lines) const {
    *p++ = ';';
    const int32_t i = k - FFrom;
    const uint8_t len = FLen[i];
    if (len == kAside) return lines.Append(p, FLong[static_cast<unsigned char>(FTexts[size_t(i) * kSlot])]);
    std::memcpy(p, FTexts.data() + size_t(i) * kSlot, kSlot);
    return p + len;
  }

private:
  static constexpr uint8_t kAside = 255;  // the text is in FLong, its index in the slot
  static_assert(kBlock <= 256 && kSlot < kAside);

  // The texts of a primary or secondary 16-bit channel's samples, mostly from their
  // raw values with the decimals of the channel's decimal form.
  template <int Decimals>
  void LoadDecimals(const double* values, int32_t from, int32_t have) {
    const int32_t* raw = FRaw + from;
    for (int32_t i = 0; i < have; ++i) {
      char* const slot = FTexts.data() + size_t(i) * kSlot;
      char* end = slot;
      int64_t units;
      if (__builtin_mul_overflow(int64_t(raw[i]), FForm.Slope, &units) ||
          __builtin_add_overflow(units, FForm.Intercept, &units) ||
          !PutGeneralNearOf<Decimals>(end, values[i], units, FSep)) {
        if (std::isfinite(values[i])) end = PutGeneral(slot, values[i], FSep);
      }
      FLen[i] = static_cast<uint8_t>(end - slot);
    }
  }

  // The text of sample k's value v at p, its end; nullptr when it is kept aside.
  char* PutValue(char* p, double v, int32_t k) {
    switch (FMode) {
      case dmBinary:
        return std::to_chars(p, p + kSlot, RoundToInt64(v)).ptr;
      case dmProc:
        if (std::fabs(v) < 1e12) return PutFixed(p, v, 2, FSep);
        {
          char text[kFixedTextRoom];
          FLong.emplace_back(text, PutFixed(text, v, 2, FSep));
          *p = static_cast<char>(static_cast<unsigned char>(FLong.size() - 1));
          return nullptr;
        }
      default:
        break;
    }
    if (FForm.Ok && FRaw) {
      int64_t units;
      char* q = p;
      if (!__builtin_mul_overflow(int64_t(FRaw[k]), FForm.Slope, &units) &&
          !__builtin_add_overflow(units, FForm.Intercept, &units) &&
          PutGeneralNear(q, v, units, FForm.Decimals, FSep))
        return q;
    }
    return PutGeneral(p, v, FSep);
  }

  const TAnalogDescr& FA;
  TDataMode FMode;
  char FSep;
  TDecimalForm FForm;
  const int32_t* FRaw = nullptr;  // the raw values of a 16-bit channel
  std::vector<char> FTexts;       // kSlot bytes a sample of the block
  uint8_t FLen[kBlock] = {};
  std::vector<std::string> FLong;
  int32_t FFrom = 0;
};

// The 0 or 1 of a status channel's sample cells.
class TStatusCells {
public:
  TStatusCells(const TCyfrDescr& Channel, int32_t start, int32_t stop) : FD(Channel) {
    if (start >= 0 && stop <= FD.BufferSize() && stop <= static_cast<int32_t>(FD.BData.size()))
      FBits = FD.BData.data();
  }
  char* Put(char* p, int32_t k) const {
    p[0] = ';';
    p[1] = (FBits ? FBits[k] != 0 : FD.FGetValue(k)) ? '1' : '0';
    return p + 2;
  }

private:
  const TCyfrDescr& FD;
  const uint8_t* FBits = nullptr;
};

// Writes the CSV lines (each ended by CR LF) to Put in pieces of whole lines; Put
// is told whether a piece may hold more than ASCII.
template <class TPut>
void WriteCsv(const TComtradeEx& c, bool selectPart, bool onlyVisible, TDataMode mode, const TCsvFormat& fmt,
              TPut&& Put) {
  int32_t start = 0, stop = c.GetProbCnt();
  if (selectPart) {
    start = c.RateList().GetNrProbki(c.ViewParam.Start());
    stop = c.RateList().GetNrProbki(c.ViewParam.Stop());
  }
  if (stop <= start) RaiseComtrade(DfpText("KEY_CSV_NO_SAMPLES"));
  TAnalogList an(nullptr);
  TCyfrList cy(nullptr);
  c.GetVisList(onlyVisible, an, cy);
  const char sep = fmt.DecimalSeparator;
  // The rows' titles in the user's language, as a spreadsheet shows them to him.
  std::string head = Cell(DfpText("KEY_CSV_NAME")) + ";;";
  for (TAnalogDescr* a : an) head += ";" + Cell(a->Name());
  for (TCyfrDescr* d : cy) head += ";" + Cell(d->Name());
  head += "\r\n" + Cell(DfpText("KEY_CSV_DESCR")) + ";;";
  for (TAnalogDescr* a : an) head += ";" + Cell(a->Opis());
  for (TCyfrDescr* d : cy) head += ";" + Cell(d->Opis());
  head += "\r\n" + Cell(DfpText("KEY_CSV_UNIT")) + ";;";
  for (TAnalogDescr* a : an) head += ";" + Cell(a->Units());
  head += "\r\nMax;;";
  for (TAnalogDescr* a : an) head += ";" + WithSeparator(DotFloatToStr(a->IntegerToValue(mode, a->RangMax)), sep);
  head += "\r\nMin;;";
  for (TAnalogDescr* a : an) head += ";" + WithSeparator(DotFloatToStr(a->IntegerToValue(mode, a->RangMin)), sep);
  head += "\r\n";
  Put(std::string_view(head), true);
  const size_t lineRoom =
      24 + kFixedTextRoom + 1 + kTimeOfDayRoom + TCellTexts::kRoom * size_t(an.Count()) + 2 * size_t(cy.Count()) + 2;
  // The texts of a block of samples take about as much as a piece of lines: a
  // recording of many channels makes them in short blocks.
  const int32_t block = static_cast<int32_t>(std::clamp<size_t>(kCsvPiece / lineRoom, 1, TCellTexts::kBlock));
  std::vector<TCellTexts> cells;
  cells.reserve(static_cast<size_t>(an.Count()));
  for (TAnalogDescr* a : an) cells.emplace_back(*a, mode, sep, block);
  std::vector<TStatusCells> bits;
  bits.reserve(static_cast<size_t>(cy.Count()));
  for (TCyfrDescr* d : cy) bits.emplace_back(*d, start, stop);
  // The numbers' texts are ASCII; only a separator beyond it makes a line more.
  const bool ascii = static_cast<unsigned char>(sep) < 0x80;
  auto PutRows = [&](std::string_view piece) { Put(piece, !ascii); };
  TCsvLines lines(lineRoom);
  const int64_t startUs = c.FileParam.UsStartPomTime.ToMicroseconds();
  for (int32_t k = start; k < stop; ++k) {
    if ((k - start) % block == 0) {
      SaveWatchStep(k - start, int64_t(stop) - start);
      const int32_t count = std::min(block, stop - k);
      for (TCellTexts& t : cells) t.Load(k, count);
    }
    const double ms = c.RateList().Time(k) * 1000;
    char* p = lines.Begin(PutRows);
    p = std::to_chars(p, p + 24, int64_t(k) - start + 1).ptr;
    *p++ = ';';
    p = PutFixed(p, ms, 2, sep);
    *p++ = ';';
    p = PutTimeOfDay(p, startUs, ms);
    for (TCellTexts& t : cells) p = t.Put(p, k, lines);
    for (const TStatusCells& b : bits) p = b.Put(p, k);
    *p++ = '\r';
    *p++ = '\n';
    lines.End(p);
  }
  lines.Flush(PutRows);
  SaveWatchStep(int64_t(stop) - start, int64_t(stop) - start);
}

}  // namespace

std::string TComtradeEx::CsvText(bool selectPart, bool onlyVisible, TDataMode mode, const TCsvFormat& fmt) const {
  std::string text;
  WriteCsv(*this, selectPart, onlyVisible, mode, fmt, [&](std::string_view piece, bool) { text += piece; });
  return text;
}

std::string TComtradeEx::SaveToCsv(const std::string& fileName, bool selectPart, bool onlyVisible, TDataMode mode,
                                   const TCsvFormat& format) {
  std::string target = ChangeFileExt(fileName, ".csv");
  std::unique_ptr<TSafeFileWriter> file;
  WriteCsv(*this, selectPart, onlyVisible, mode, format, [&](std::string_view piece, bool maybeText) {
    // Nothing is created before the first piece: a refused export leaves no file behind.
    if (!file) file = std::make_unique<TSafeFileWriter>(target, false, TSafeFileWriter::Streamed);
    // Pieces end at line ends, so each converts on its own; numbers need no conversion.
    if (!maybeText || IsAscii(piece)) file->Write(piece);
    else file->Write(Utf8ToFileText(piece));
  });
  if (file) file->Commit();
  return target;
}

}  // namespace corvanta
