/*
 * Keeps a recording's samples in memory and turns the stored values into the units asked for.
 * TComtrade owns a rate list and two channel lists; a change of length goes through the rate list,
 * which resizes its own arrays and then the channels' buffers, so that all stay equally long.
 * Analog samples are kept either as raw integers, scaled by Multipl and Offset when read, or as
 * physical doubles; both then pass through the formula their data mode selects. Times of fixed
 * rates are computed from the segment ends, so the ends must be set before ValidateData fills the
 * time array.
 */
#include "Comtrade.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cfenv>
#include <cmath>
#include <type_traits>

#include "ComtradeFiles.h"
#include "ComtradeText.h"
#include "DotNumber.h"
#include "InputFaults.h"
#include "Round.h"

namespace corvanta {

namespace {
std::unique_ptr<TAnalogDescr> NewAnalogDescr(TBufferType m) { return std::make_unique<TAnalogDescr>(m); }
std::unique_ptr<TCyfrDescr> NewCyfrDescr() { return std::make_unique<TCyfrDescr>(); }
std::unique_ptr<TAnalogList> NewAnalogList(TComtrade* c) { return std::make_unique<TAnalogList>(c); }
std::unique_ptr<TCyfrList> NewCyfrList(TComtrade* c) { return std::make_unique<TCyfrList>(c); }
std::unique_ptr<TRateDescr> NewRateDescr(TRateList* l) { return std::make_unique<TRateDescr>(l); }
std::unique_ptr<TRateList> NewRateList(TComtrade* c) { return std::make_unique<TRateList>(c); }

constexpr int64_t kUsPerSec = 1000000;
// 86 400 000 000, which is beyond 32 bits, so the day arithmetic stays in int64_t throughout.
constexpr int64_t kUsPerDay = 86400 * kUsPerSec;

}  // namespace

// Channels, rates and lists are created through these pointers, so a program can put derived
// classes in their place. The list factories have to be set before a TComtrade is constructed,
// because its constructor calls them.
TAnalogDescrFactory AnalogDescrClass = NewAnalogDescr;
TAnalogListFactory AnalogListClass = NewAnalogList;
TCyfrDescrFactory CyfrDescrClass = NewCyfrDescr;
TCyfrListFactory CyfrListClass = NewCyfrList;
TRateDescrFactory RateDescrClass = NewRateDescr;
TRateListFactory RateListClass = NewRateList;

// Puts the plain classes back. Objects that already exist keep the type they were made with.
void InitComtradeClasses() {
  AnalogDescrClass = NewAnalogDescr;
  AnalogListClass = NewAnalogList;
  CyfrDescrClass = NewCyfrDescr;
  CyfrListClass = NewCyfrList;
  RateDescrClass = NewRateDescr;
  RateListClass = NewRateList;
}

double CheckedDiv(double a, double b, std::string_view What) {
  if (b == 0) {
    // A NaN dividend gets its own message and is tested first; any other dividend over zero names
    // the divisor through What. A NaN divisor compares unequal to zero and simply gives NaN.
    if (std::isnan(a)) RaiseComtrade("Invalid floating point operation");
    RaiseComtrade(DivisionByZeroText(What));  // 0/0 too: the zero is what to mend
  }
  return a / b;
}

void TSampleNumbers::resize(size_t n) {
  const size_t old = FSize;
  FSize = n;
  // An empty FNr stands for the plain numbering 1, 2, 3 and so on, which costs no memory; then
  // only the count changes.
  if (FNr.empty()) return;
  FNr.resize(n);
  // Added samples are numbered by their place, whatever the numbers before them: growing from 3 to
  // 5 adds 4 and 5.
  for (size_t j = old; j < n; ++j) FNr[j] = static_cast<int64_t>(j) + 1;
}

// Writes the plain numbering out for the current count, replacing any numbers held before.
void TSampleNumbers::Spell() {
  FNr.resize(FSize);
  for (size_t j = 0; j < FSize; ++j) FNr[j] = static_cast<int64_t>(j) + 1;
}

// Microseconds to milliseconds, then to days of 86 400 000 ms: 43 200 000 000 us give 0.5.
double usecToDateTime(double us) { return us / 1000.0 / 86400000.0; }

std::string StrValidate(std::string_view s, size_t maxChars) {
  std::string r = CutChars(s, maxChars);
  // A comma separates the fields of a .cfg line, so one left inside a text would shift the fields
  // after it.
  std::replace(r.begin(), r.end(), ',', '.');
  return r;
}

// ---------------------------------------------------------------- TUsTime

int64_t TUsTime::ToMicroseconds() const {
  int64_t days = DaysFromCivil(Year, Month, Day);
  int64_t secs = int64_t(Hour) * 3600 + int64_t(Min) * 60 + Sec;
  // Fields beyond their usual range are simply added up: Sec = 60 counts as a full minute, and
  // FromMicroseconds carries it into Min.
  return days * kUsPerDay + secs * kUsPerSec + Mikro;
}

void TUsTime::FromMicroseconds(int64_t us) {
  int64_t days = us / kUsPerDay;
  int64_t rest = us % kUsPerDay;
  // Division truncates towards zero, so a time before day zero leaves a negative rest. For -1 us,
  // days 0 and rest -1 become day -1 and rest 86 399 999 999, the last microsecond of the day
  // before.
  if (rest < 0) {
    rest += kUsPerDay;
    --days;
  }
  int y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  Year = static_cast<uint16_t>(y);
  Month = static_cast<uint16_t>(m);
  Day = static_cast<uint16_t>(d);
  int64_t secs = rest / kUsPerSec;
  Mikro = static_cast<int32_t>(rest % kUsPerSec);
  Hour = static_cast<uint16_t>(secs / 3600);
  Min = static_cast<uint16_t>(secs / 60 % 60);
  Sec = static_cast<uint16_t>(secs % 60);
}

// The whole part is DaysFromCivil's day number and the fraction is the time of day; SetTime reads
// the value back on the same scale.
TDateTime TUsTime::GetTime() const {
  double days = double(DaysFromCivil(Year, Month, Day));
  double secs = double(Hour) * 3600 + double(Min) * 60 + Sec;
  return days + secs / 86400.0 + usecToDateTime(Mikro);
}

void TUsTime::SetTime(TDateTime tm) {
  // Rounded to the microsecond: the double carries about one microsecond of noise.
  double days = std::floor(tm);
  // The floor above keeps the time of day from being negative: -0.25 is day -1 and 0.75 of a day.
  // Should rounding reach a full 86 400 000 000 us, FromMicroseconds carries it into the next day.
  int64_t usOfDay = RoundToInt64((tm - days) * double(kUsPerDay));
  FromMicroseconds(int64_t(days) * kUsPerDay + usOfDay);
}

void TUsTime::IncMikro(int64_t n) {
  // A step of zero leaves the fields exactly as they are; the way there and back would normalise
  // them.
  if (n != 0) FromMicroseconds(ToMicroseconds() + n);
}

// ---------------------------------------------------------------- TSygBlock

namespace {

// The flags of the values a block holds, in the order it holds them.
enum : uint8_t { kHoldsTagR = 1, kHoldsBkColor = 2, kHoldsTag = 4 };

// A value as its bytes: a TagR of -0.0 is not the default +0.0.
template <class T>
bool SameBytes(const T& a, const T& b) {
  // Comparing bytes also makes a NaN equal to itself, so setting the same NaN again causes no
  // rebuild.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

// What Layout finds in a block. The block is one flag byte, kTexts lengths of seven bits a byte,
// the flagged values in the order TagR, BkColor, Tag, and then the texts with nothing between
// them. Rebuild writes this same order, so the two must change together.
struct TSygBlock::TLayout {
  size_t Length[kTexts] = {};
  TValues Values;
  size_t TextsAt = 0;
  size_t Size = 0;  // of the whole block
};

TSygBlock::TLayout TSygBlock::Layout() const {
  TLayout l;
  // No block means empty texts and default values. The Size of 0 tells the copy constructor that
  // there is nothing to copy.
  if (!FBlock) return l;
  const auto* p = reinterpret_cast<const unsigned char*>(FBlock.get());
  const uint8_t flags = p[0];
  size_t at = 1;
  for (size_t& len : l.Length) {
    // Low seven bits come first, and a set top bit says that another byte follows. The bytes 0xAC
    // 0x02 give 44 + (2 << 7) = 300.
    for (int shift = 0;; shift += 7) {
      len |= size_t(p[at] & 0x7F) << shift;
      if (!(p[at++] & 0x80)) break;
    }
  }
  // A value without its flag takes no bytes and keeps its default. The copy goes by memcpy because
  // the values follow the lengths at any address, aligned or not.
  const auto take = [&](uint8_t flag, auto& value) {
    if (!(flags & flag)) return;
    std::memcpy(&value, p + at, sizeof value);
    at += sizeof value;
  };
  take(kHoldsTagR, l.Values.TagR);
  take(kHoldsBkColor, l.Values.BkColor);
  take(kHoldsTag, l.Values.Tag);
  l.TextsAt = l.Size = at;
  for (size_t len : l.Length) l.Size += len;
  return l;
}

TSygBlock::TSygBlock(const TSygBlock& Other) {
  // The block's length is not stored beside it, so it is worked out by decoding the other block.
  const size_t size = Other.Layout().Size;
  if (size == 0) return;
  FBlock = std::make_unique_for_overwrite<char[]>(size);
  std::copy_n(Other.FBlock.get(), size, FBlock.get());
}

TSygBlock& TSygBlock::operator=(const TSygBlock& Other) {
  // The copy is complete before the old block is let go, so a failed allocation leaves this object
  // unchanged. The temporary has to reach the move assignment; with only this operator the call
  // would repeat itself without end.
  if (this != &Other) *this = TSygBlock(Other);
  return *this;
}

// The view points into the block itself and ends with it: a SetText or SetValues that changes
// something makes it dangle.
std::string_view TSygBlock::Text(TText Which) const {
  if (!FBlock) return {};
  const TLayout l = Layout();
  size_t at = l.TextsAt;
  for (int i = 0; i < Which; ++i) at += l.Length[i];
  return {FBlock.get() + at, l.Length[Which]};
}

TSygBlock::TValues TSygBlock::Values() const { return Layout().Values; }

void TSygBlock::SetText(TText Which, std::string_view Value) {
  std::string_view texts[kTexts];
  for (int i = 0; i < kTexts; ++i) texts[i] = Text(TText(i));
  // An equal text keeps the block, and with it the views already handed out.
  if (texts[Which] == Value) return;
  // The other entries still point into the old block, which Rebuild keeps until the new one is
  // filled.
  texts[Which] = Value;
  Rebuild(texts, Values());
}

void TSygBlock::SetValues(const TValues& Value) {
  const TValues old = Values();
  if (SameBytes(old.TagR, Value.TagR) && old.BkColor == Value.BkColor && old.Tag == Value.Tag) return;
  std::string_view texts[kTexts];
  for (int i = 0; i < kTexts; ++i) texts[i] = Text(TText(i));
  Rebuild(texts, Value);
}

// Makes a new block from all texts and values at once, since a change of one length moves
// everything behind it. The size is counted first and must match the bytes written below exactly.
void TSygBlock::Rebuild(const std::string_view (&Texts)[kTexts], const TValues& Values) {
  const TValues defaults;
  const uint8_t flags = (SameBytes(Values.TagR, defaults.TagR) ? 0 : kHoldsTagR) |
                        (Values.BkColor == defaults.BkColor ? 0 : kHoldsBkColor) |
                        (Values.Tag == defaults.Tag ? 0 : kHoldsTag);
  size_t size = 1;
  if (flags & kHoldsTagR) size += sizeof Values.TagR;
  if (flags & kHoldsBkColor) size += sizeof Values.BkColor;
  if (flags & kHoldsTag) size += sizeof Values.Tag;
  bool any = flags != 0;
  for (std::string_view t : Texts) {
    // One more length byte for each further seven bits: a text of 127 characters needs one length
    // byte, one of 300 needs two.
    for (size_t len = t.size(); len >= 0x80; len >>= 7) ++size;
    size += 1 + t.size();
    any = any || !t.empty();
  }
  // With nothing but defaults there is no block at all, and Layout gives the same answers without
  // one.
  if (!any) {
    FBlock.reset();
    return;
  }
  auto block = std::make_unique_for_overwrite<char[]>(size);
  auto* p = reinterpret_cast<unsigned char*>(block.get());
  size_t at = 0;
  p[at++] = flags;
  for (std::string_view t : Texts) {
    size_t len = t.size();
    // The cast keeps the low seven bits and the continuation bit: 300 goes out as 0xAC, and the 2
    // left over becomes the last byte.
    for (; len >= 0x80; len >>= 7) p[at++] = static_cast<unsigned char>(len | 0x80);
    p[at++] = static_cast<unsigned char>(len);
  }
  const auto put = [&](uint8_t flag, const auto& value) {
    if (!(flags & flag)) return;
    std::memcpy(p + at, &value, sizeof value);
    at += sizeof value;
  };
  put(kHoldsTagR, Values.TagR);
  put(kHoldsBkColor, Values.BkColor);
  put(kHoldsTag, Values.Tag);
  for (std::string_view t : Texts) {
    std::copy(t.begin(), t.end(), block.get() + at);
    at += t.size();
  }
  FBlock = std::move(block);  // the old block, which Texts may read, goes only now
}

// ---------------------------------------------------------------- TSygDescr

void TSygDescr::ValidDataWsk(int32_t& start, int32_t& stop) const {
  // A -1 stands for the natural end, so -1 and -1 select the whole buffer. Both variables are the
  // caller's and keep the resolved indexes.
  if (start == -1) start = 0;
  if (stop == -1) stop = FBufferSize - 1;
  if (start < 0) RaiseComtrade("Wskaźnik początku danych < 0");
  if (start >= FBufferSize) RaiseComtrade("Wskaźnik początku danych > długości bufora");
  if (stop < 0) RaiseComtrade("Wskaźnik końca danych < 0");
  if (stop >= FBufferSize) RaiseComtrade("Wskaźnik końca danych > długości bufora");
  // The range has to span at least two samples, so a buffer of a single sample is refused even
  // with both ends at -1.
  if (start >= stop) RaiseComtrade("Wskaźnik początku >= końca danych ");
}

// ---------------------------------------------------------------- TAnalogDescr

TAnalogDescr::TAnalogDescr(TBufferType memMode) : FMemMode(memMode) {}

// Makes the channel read an array it does not own. The array must outlive that use; a write to a
// sample or a change of length first takes a copy through OwnValues. The channel's own buffer is
// freed here, not merely emptied.
void TAnalogDescr::ShareValues(const double* values, int32_t count) {
  if (FMemMode != mmDOUBLE) RaiseComtrade("Only a channel of double samples can share them.");
  TSampleBuffer<double>().swap(RData);
  FShared = values;
  FBufferSize = std::max(count, 0);
}

void TAnalogDescr::OwnValues() {
  if (!FShared) return;
  // FBufferSize must still be the shared array's length here, which is why the resizing methods
  // call this before they change it.
  RData.assign(FShared, FShared + FBufferSize);
  FShared = nullptr;
}

// Keeps the samples that fit and sets added ones to zero. The same length returns at once, and a
// shared array then stays shared.
void TAnalogDescr::FSetBufferSize(int32_t n) {
  if (n == FBufferSize) return;
  if (n < 0) n = 0;
  OwnValues();
  int32_t old = FBufferSize;
  if (FMemMode == mmINT16) {
    SDATA.resize(n);
    if (n > old) std::fill(SDATA.begin() + old, SDATA.end(), 0);
  } else if (FMemMode == mmDOUBLE) {
    RData.resize(n);
    if (n > old) std::fill(RData.begin() + old, RData.end(), 0.0);
  } else {
    RaiseComtrade("Unknown format of memory for analog buffer.");
  }
  FBufferSize = n;
}

// Unlike FSetBufferSize this sets no new samples to zero, so the caller has to write every one of
// them.
void TAnalogDescr::PrepareBuffer(int32_t n) {
  OwnValues();
  if (FMemMode == mmINT16) {
    SDATA.resize(n);
  } else if (FMemMode == mmDOUBLE) {
    RData.resize(n);
  } else {
    RaiseComtrade("Unknown format of memory for analog buffer.");
  }
  FBufferSize = n;
}

void TAnalogDescr::CheckIndex(int32_t index) const {
  if (index < 0 || index >= FBufferSize) RaiseComtrade("Index out of buffer range.");
}

// Picks the conversion from a physical value to the mode. Primary and secondary need one only when
// the channel holds the other side and its ratio is set; otherwise the value passes unchanged.
TAnalogDescr::TModeFormula TAnalogDescr::Formula(TDataMode mode) const {
  switch (mode) {
    case dmPrimary:
      return PS == svSecoundary && IsPrimSecSet() ? mfToPrimary : mfSame;
    case dmSecoundary:
      return PS == svPrimary && IsPrimSecSet() ? mfToSecondary : mfSame;
    case dmBinary:
      return mfBinary;
    case dmProc:
      return UniPolar ? mfProcUni : mfProcBi;
  }
  RaiseComtrade("Unknown data mode");
}

// Checked raises on a zero divisor, with the message its dividend calls for.
template <TAnalogDescr::TModeFormula F, bool Checked>
inline double TAnalogDescr::Apply(double v) const {
  const auto div = [](double a, double b) { return Checked ? CheckedDiv(a, b) : a / b; };
  // Taken in doubles, as the difference of two wide integer limits could overflow an integer.
  [[maybe_unused]] const double span = double(RangMax) - double(RangMin);
  // With Primary 1000 and Secondary 5, a secondary value of 2 becomes 400.
  if constexpr (F == mfToPrimary) return v * Primary / Secondary;
  if constexpr (F == mfToSecondary) return v * Secondary / Primary;
  if constexpr (F == mfBinary) return div(v - Offset, Multipl);
  // The physical value is first turned back into its raw one. In a range of 0 to 4000, raw 1000
  // gives 25 percent.
  if constexpr (F == mfProcUni) return div((div(v - Offset, Multipl) - RangMin) * 100, span);
  // The range maps onto -100 to 100. From -2000 to 2000, raw 1000 gives 3000 * 200 / 4000 - 100 =
  // 50.
  if constexpr (F == mfProcBi) return div((div(v - Offset, Multipl) - RangMin) * 200, span) - 100;
  return v;
}

template <TAnalogDescr::TModeFormula F>
void TAnalogDescr::ApplyToAll(double* values, int32_t count) const {
  if constexpr (F == mfSame) return;
  // The divisors are the same for every sample, so they are tested once here and the usual loop
  // runs without a check. With a count of 0 nothing raises, even on a zero divisor.
  const bool zeroDivisor = (F == mfBinary || F == mfProcUni || F == mfProcBi) &&
                           (Multipl == 0 || (F != mfBinary && double(RangMax) - double(RangMin) == 0));
  if (zeroDivisor) {
    // Raises as the sample's own value would.
    for (int32_t k = 0; k < count; ++k) values[k] = Apply<F, true>(values[k]);
  } else {
    for (int32_t k = 0; k < count; ++k) values[k] = Apply<F, false>(values[k]);
  }
}

// fn(formula) with the formula of mode as a constant, so that fn's loops hold no choice.
template <class TFn>
decltype(auto) TAnalogDescr::WithFormula(TDataMode mode, TFn fn) const {
  using F = TModeFormula;
  switch (Formula(mode)) {
    case mfToPrimary:
      return fn(std::integral_constant<F, mfToPrimary>());
    case mfToSecondary:
      return fn(std::integral_constant<F, mfToSecondary>());
    case mfBinary:
      return fn(std::integral_constant<F, mfBinary>());
    case mfProcUni:
      return fn(std::integral_constant<F, mfProcUni>());
    case mfProcBi:
      return fn(std::integral_constant<F, mfProcBi>());
    case mfSame:
      break;
  }
  return fn(std::integral_constant<F, mfSame>());
}

// A single value uses the checked form, so a zero divisor raises instead of giving an infinity.
double TAnalogDescr::ModeValue(TDataMode mode, double v) const {
  return WithFormula(mode, [&](auto f) { return Apply<decltype(f)::value, true>(v); });
}

double TAnalogDescr::GetValue(TDataMode mode, int32_t nrProb, bool& exist) const {
  // An index outside the buffer gives 0 with exist false and does not raise. The flag turns true
  // only at the end, so it stays false when the conversion raises.
  exist = false;
  if (nrProb < 0 || nrProb >= FBufferSize) return 0;
  double v;
  if (FMemMode == mmDOUBLE) {
    v = DoubleAt(nrProb);
  } else if (FMemMode == mmINT16) {
    v = SDATA[nrProb] * Multipl + Offset;
  } else {
    RaiseComtrade("Unknown format of memory for analog buffer.");
  }
  double r = ModeValue(mode, v);
  exist = true;
  return r;
}

// Works in two passes over out: physical values first, then the mode's formula in place. The range
// is not checked, so from and from + count must lie within the buffer and out must have room for
// count values.
void TAnalogDescr::GetValues(TDataMode mode, int32_t from, int32_t count, double* out) const {
  if (FMemMode == mmDOUBLE) {
    std::copy_n(DoubleData() + from, count, out);
  } else if (FMemMode == mmINT16) {
    const int32_t* raw = SDATA.data() + from;
    for (int32_t k = 0; k < count; ++k) out[k] = raw[k] * Multipl + Offset;
  } else {
    RaiseComtrade("Unknown format of memory for analog buffer.");
  }
  WithFormula(mode, [&](auto f) { ApplyToAll<decltype(f)::value>(out, count); });
}

// Reads in the channel's own data mode and, unlike the overload with exist, raises on an index
// outside the buffer.
double TAnalogDescr::GetValue(int32_t nrProb) const {
  bool exist;
  double v = GetValue(FDataMode, nrProb, exist);
  if (!exist) RaiseComtrade("Data no Exist");
  return v;
}

namespace {
int32_t ClampRaw(double x, int32_t lo, int32_t hi) {
  // The limits are compared before the cast, since casting a double beyond the integer's range is
  // undefined. A NaN passes both comparisons, so callers must sort it out first. Halves go to the
  // even neighbour: 2.5 gives 2 and 3.5 gives 4.
  if (x > hi) return hi;
  if (x < lo) return lo;
  return static_cast<int32_t>(RoundHalfEven(x));
}
}  // namespace

void TAnalogDescr::FSetValue(int32_t index, double value) {
  CheckIndex(index);
  // Comes after the index check, so a refused write does not cost a copy of a shared array.
  OwnValues();
  if (FMemMode == mmDOUBLE) {
    RData[index] = value;
  } else if (FMemMode == mmINT16) {
    // A value that is no number is stored as the missing-sample marker.
    double x = CheckedDiv(value - Offset, Multipl);
    // A quotient outside the channel's range is stored as the nearest limit, an infinite one
    // included.
    SDATA[index] = std::isnan(x) ? I_MISSING_VAL : ClampRaw(x, RangMin, RangMax);
  } else {
    RaiseComtrade("Unknown format of memory for analog buffer.");
  }
}

int32_t TAnalogDescr::FGetBinValue(int32_t index) const {
  CheckIndex(index);
  if (FMemMode == mmINT16) return SDATA[index];
  if (FMemMode != mmDOUBLE) RaiseComtrade("Unknown format of memory for analog buffer.");
  // The factor and offset are tested before the sample, so an unusable channel is named in the
  // message even when this sample is missing.
  if (!std::isfinite(Multipl)) RaiseComtrade("Channel An" + std::to_string(Index) + " has NAN Multiplier");
  if (Multipl == 0) RaiseComtrade("Channel An" + std::to_string(Index) + " invalid Multiplier=0");
  if (!std::isfinite(Offset)) RaiseComtrade("Channel An" + std::to_string(Index) + " has NAN offset");
  double v = DoubleAt(index);
  if (!std::isfinite(v)) return I_MISSING_VAL;
  return ClampRaw((v - Offset) / Multipl, RangMin, RangMax);
}

// The raw value is taken as it is, without clamping to RangMin and RangMax; KorrektRanges can
// widen the range afterwards.
void TAnalogDescr::FSetBinValue(int32_t index, int32_t value) {
  CheckIndex(index);
  OwnValues();
  if (FMemMode == mmINT16) {
    SDATA[index] = value;
  } else if (FMemMode == mmDOUBLE) {
    RData[index] = value * Multipl + Offset;
  } else {
    RaiseComtrade("Unknown format of memory for analog buffer.");
  }
}

// Percent is worked out straight from the raw value, so Multipl and Offset play no part in it. In
// a bipolar range of 0 to 4000, raw 3000 gives 3000 * 200 / 4000 - 100 = 50.
double TAnalogDescr::IntegerToValue(TDataMode mode, double raw) const {
  switch (mode) {
    case dmPrimary:
    case dmSecoundary:
      return ModeValue(mode, raw * Multipl + Offset);
    case dmBinary:
      return raw;
    case dmProc: {
      double span = double(RangMax) - double(RangMin);
      if (UniPolar) return CheckedDiv((raw - RangMin) * 100, span);
      return CheckedDiv((raw - RangMin) * 200, span) - 100;
    }
  }
  RaiseComtrade("Unknown data mode");
}

std::string TAnalogDescr::GetValueStr(TDataMode mode, int32_t nrProb) const {
  // Checked up front, because GetValue returns for a sample outside the buffer before it looks at
  // the mode.
  if (mode < dmPrimary || mode > dmProc) RaiseComtrade("Unknown data mode");
  bool exist;
  double v = GetValue(mode, nrProb, exist);
  // A sample that is no number (a missing one of a channel of physical values)
  // has no text either.
  if (!exist || !std::isfinite(v)) return {};
  if (mode == dmBinary) return std::to_string(RoundToInt64(v));
  if (mode == dmProc) return FormatFixed(v, 2);
  // Fifteen significant digits: a value such as 27278 x 0.001 reads "27.278", not
  // the "27.278000000000002" of its exact binary double.
  return DotFloatToStr(v);
}

double TAnalogDescr::GetZakres() const {
  double d = GetAxisMax() - GetAxisMin();
  // A bipolar channel's range is its amplitude: an axis of -10 to 10 gives 10, the same as a
  // unipolar one of 0 to 10.
  return UniPolar ? d : d / 2;
}

std::string TAnalogDescr::GetUnits() const {
  switch (FDataMode) {
    case dmPrimary:
    case dmSecoundary:
      return Units();
    case dmBinary:
      return "q";
    case dmProc:
      return "%";
  }
  RaiseComtrade("Unknown data mode");
}

// Sixteen independent pairs of extremes do not wait for one another, which lets the loop run in
// vector instructions. Of 35 samples, 32 go through the lanes and the last 3 straight into this
// object, where the lanes are merged.
void TRawExtremes::Take(const int32_t* p, int32_t count) {
  constexpr int kLanes = 16;
  TRawExtremes lane[kLanes];
  int32_t i = 0;
  for (; i + kLanes <= count; i += kLanes)
    for (int j = 0; j < kLanes; ++j) lane[j].Take(p[i + j]);
  for (; i < count; ++i) Take(p[i]);
  for (const TRawExtremes& l : lane) {
    Lo = std::min(Lo, l.Lo);
    Hi = std::max(Hi, l.Hi);
  }
}

void TAnalogDescr::KorrektRanges(const TMsgOut& msgOut) {
  TRawExtremes x;
  if (FMemMode == mmINT16) {
    x.Take(SDATA.data(), FBufferSize);
  } else {
    // Samples kept as doubles are quantised one by one, and FGetBinValue raises if the channel's
    // factor or offset cannot be used.
    for (int32_t i = 0; i < FBufferSize; ++i) x.Take(FGetBinValue(i));
  }
  KorrektRanges(msgOut, x.Lo, x.Hi);
}

// The range is only ever widened: with limits of -2000 and 2000 and samples from -500 to 2100,
// only RangMax changes, to 2100. Percent values shift with it, as they are measured against the
// span. TBinarySetCopy calls this directly with extremes it gathered while copying.
void TAnalogDescr::KorrektRanges(const TMsgOut& msgOut, int32_t lo, int32_t hi) {
  if (lo > hi) return;  // every sample is missing
  if (hi > RangMax) {
    if (msgOut) msgOut("Comtrade warning : Data > Max for : " + Name());
    RangMax = hi;
  }
  if (lo < RangMin) {
    if (msgOut) msgOut("Comtrade warning : Data < Min for : " + Name());
    RangMin = lo;
  }
}

namespace {

// Adding and taking away 1.5 * 2^52 leaves a value below 2^51 rounded to the nearest
// integer, halves to even, when the processor rounds to nearest (as it does unless
// told otherwise); anything else is rounded by the general rule.
constexpr double kShift = 6755399441055744.0, kExact = 2251799813685248.0;
// A product with the factor's reciprocal differs from the quotient by a few units in
// its last place at most: it is taken where it lies clearly off a half and well below
// 2^51.
constexpr double kNearHalf = 0x1p-45, kMultiplied = 0x1p50;
// Samples judged together; one that fails the test sends its whole group to the sample-by-sample
// path.
constexpr int32_t kRawGroup = 8;

// The raw values of kRawGroup samples by the product alone, when every one of them is
// a number whose product lies clearly off a half and whose raw value is within the
// limit; false, with raw untouched, otherwise. Without a branch per sample, so that
// the compiler puts the group into vector instructions.
bool PlainRawGroup(const double* __restrict values, double o, double inverse, double limit,
                   int32_t* __restrict raw) {
  double x[kRawGroup], ok[kRawGroup];
  for (int32_t k = 0; k < kRawGroup; ++k) {
    const double p = (values[k] - o) * inverse;
    const double r = (p + kShift) - kShift;
    const double a = std::fabs(p);
    // How far the product lies from a half, less the error it may carry. For 2.3 the distance is
    // 0.2 and the product counts; for 2.5 it is 0, the result falls below zero and the division
    // has to decide.
    const double offHalf = std::fabs(std::fabs(p - r) - 0.5) - (a * kNearHalf + 0x1p-1000);
    // The single & evaluates all three tests without a branch. NaN and infinite samples fail here,
    // since comparisons with NaN are false.
    ok[k] = ((offHalf > 0.0) & (kMultiplied - a > 0.0) & (std::fabs(r) <= limit)) ? 1.0 : 0.0;
    x[k] = r;
  }
  double all = 1.0;
  for (int32_t k = 0; k < kRawGroup; ++k) all *= ok[k];
  if (all == 0.0) return false;
  // Reached only when every r is within limit, so limit itself must fit into int32_t for these
  // casts to hold.
  for (int32_t k = 0; k < kRawGroup; ++k) raw[k] = static_cast<int32_t>(x[k]);
  return true;
}

}  // namespace

// The channel's physical values are kept: their extremes give the new factor and
// the stored integers are re-quantised with it; a real primary/secondary ratio
// stays as it was.
void ScaledToRaw(const double* values, int32_t count, double m, double o, double limit, int32_t* raw,
                 int64_t& lost) {
  // Asked once per channel, because the trick with kShift gives halves to even only in this
  // rounding mode.
  const bool nearest = std::fegetround() == FE_TONEAREST;
  // A division a sample costs more than all the rest of the loop: the quotient is
  // taken as a product with the factor's reciprocal, except where that could round
  // otherwise, so that every raw value stays exactly what the division gives.
  const double inverse = 1.0 / m;
  // The reciprocal of zero, or of an extremely small factor, is infinite; every sample is then
  // divided.
  const bool multiply = nearest && std::isfinite(inverse);
  auto one = [&](double v) {
    // A sample that is not finite becomes the missing-sample marker without being counted as lost.
    int32_t r = I_MISSING_VAL;
    if (std::isfinite(v)) {
      double x;
      const double p = (v - o) * inverse;
      if (multiply && std::fabs(p) < kMultiplied && std::fabs(std::fabs(p - ((p + kShift) - kShift)) - 0.5) >
                                                          std::fabs(p) * kNearHalf + 0x1p-1000) {
        x = (p + kShift) - kShift;
      } else {
        const double q = (v - o) / m;
        x = nearest && std::fabs(q) < kExact ? (q + kShift) - kShift : RoundRawHalfEven(q);
      }
      // A value beyond the limit is not clamped but stored as missing and counted: with a limit of
      // 32767, a quotient of 40000 adds one to lost.
      if (x > limit || x < -limit)
        ++lost;
      else
        r = static_cast<int32_t>(x);
    }
    return r;
  };
  int32_t i = 0;
  if (multiply) {
    // Groups whose samples all take the product at once; any other sample alone.
    for (; i + kRawGroup <= count; i += kRawGroup) {
      // A refused group leaves raw untouched, so the loop below fills all eight of its places.
      if (PlainRawGroup(values + i, o, inverse, limit, raw + i)) continue;
      for (int32_t k = i; k < i + kRawGroup; ++k) raw[k] = one(values[k]);
    }
  }
  // Takes what is left after the last full group, or every sample when the product may not be
  // used.
  for (; i < count; ++i) raw[i] = one(values[i]);
}

void TAnalogDescr::ScaleAnalog() {
  if (!AutoScale) return;
  bool any = false;
  double lo = 0, hi = 0;
  // Filled only for raw integers: their physical values must be worked out with the old factor
  // before Multipl and Offset are replaced. Samples kept as doubles do not change at all.
  std::vector<double> physical;
  if (FMemMode == mmDOUBLE) {
    // The same extremes in a loop without a branch per sample, in lanes that do not
    // wait for each other (a long channel's scan was one chain of compares).
    const double* values = DoubleData();
    constexpr int kLanes = 8;
    double lows[kLanes], highs[kLanes];
    std::fill(lows, lows + kLanes, INFINITY);
    std::fill(highs, highs + kLanes, -INFINITY);
    int32_t i = 0;
    for (; i + kLanes <= FBufferSize; i += kLanes) {
      for (int k = 0; k < kLanes; ++k) {
        const double v = values[i + k];
        const bool finite = std::isfinite(v);
        lows[k] = finite && v < lows[k] ? v : lows[k];
        highs[k] = finite && v > highs[k] ? v : highs[k];
      }
    }
    double low = INFINITY, high = -INFINITY;
    for (; i < FBufferSize; ++i) {
      const double v = values[i];
      const bool finite = std::isfinite(v);
      low = finite && v < low ? v : low;
      high = finite && v > high ? v : high;
    }
    for (int k = 0; k < kLanes; ++k) {
      low = std::min(low, lows[k]);
      high = std::max(high, highs[k]);
    }
    // Without a single finite sample low stays at plus infinity and high at minus infinity, and lo
    // and hi keep their zeros.
    any = low <= high;
    if (any) lo = low, hi = high;
  }
  if (FMemMode == mmINT16) physical.resize(FBufferSize);
  for (int32_t i = 0; i < FBufferSize && FMemMode == mmINT16; ++i) {
    const double v = SDATA[i] == I_MISSING_VAL ? NAN : SDATA[i] * Multipl + Offset;
    physical[i] = v;
    if (!std::isfinite(v)) continue;
    if (!any) {
      lo = hi = v;
      any = true;
    } else {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  double m = std::max(std::fabs(lo), std::fabs(hi));
  // A channel of zeros, or with no finite sample, would otherwise get a factor of 0 and fail in
  // later divisions.
  if (m == 0) m = 1;
  // Leaves headroom above the peak. A peak of 100 gives m = 120, a factor of 120 / 32767, and a
  // stored raw value of 27306.
  m *= 1.2;
  if (!IsPrimSecSet()) {
    // Equal values make the ratio 1, so a switch between primary and secondary leaves the samples
    // as they are.
    Primary = Secondary = m;
    PS = svSecoundary;
  }
  RangMax = 32767;
  RangMin = -32768;
  Multipl = m / 32767;
  Offset = 0;
  if (FMemMode == mmINT16) {
    // The lower clamp of -32767 stays one above the lowest 16-bit value, which marks a missing
    // sample.
    for (int32_t i = 0; i < FBufferSize; ++i)
      SDATA[i] = std::isfinite(physical[i]) ? ClampRaw(physical[i] / Multipl, -32767, 32767) : I_MISSING_VAL;
  }
}

// Shows a channel whose strength varies between windows of one period. Each window's strength is
// the root of its sum of squares, and the spread between the strongest and the weakest is
// compared, as a percentage of the axis, with the threshold.
void TAnalogDescr::SetVisibleActiv(int32_t period, double percent) {
  bool any = false;
  double lo = 0, hi = 0;
  int windows = 0;
  if (period > 0) {
    // A period can be far longer than the recording; no window then runs, and the smaller size
    // avoids a huge allocation.
    std::vector<double> values(static_cast<size_t>(std::min(period, FBufferSize)));
    // Only windows starting before FBufferSize - period are taken: 100 samples in periods of 20
    // give four, starting at 0, 20, 40 and 60.
    for (int32_t start = 0; start < FBufferSize - period; start += period, ++windows) {
      GetValues(FDataMode, start, period, values.data());
      // Four sums side by side: one alone waits for each addition before the next.
      double lanes[4] = {0, 0, 0, 0};
      int32_t j = 0;
      for (; j + 4 <= period; j += 4)
        for (int k = 0; k < 4; ++k) lanes[k] += values[j + k] * values[j + k];
      for (; j < period; ++j) lanes[0] += values[j] * values[j];
      const double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
      double r = std::sqrt(sum);
      if (!any) {
        lo = hi = r;
        any = true;
      } else {
        lo = std::min(lo, r);
        hi = std::max(hi, r);
      }
    }
  }
  double amax = GetAxisMax(), amin = GetAxisMin();
  double d = amax - amin;
  // Guards the division below and comes before the count of windows, so a channel without an axis
  // span is hidden even in a short recording.
  if (d == 0) {
    SetVisible(false);
    return;
  }
  // Fewer than two windows to compare cannot tell a quiet channel from a busy one: a
  // recording that short shows its channels rather than an empty chart.
  if (windows < 2) {
    SetVisible(true);
    return;
  }
  // An axis that crosses zero is measured by half its span. From -10 to 10 the divisor is 10, so a
  // spread of 1 counts as 10 percent and shows the channel at a threshold of 5.
  double divisor = ((amax >= 0) == (amin >= 0)) ? d : d / 2;
  SetVisible(percent < (hi - lo) * 100 / divisor);
}

// ---------------------------------------------------------------- TCyfrDescr

void TCyfrDescr::FSetBufferSize(int32_t n) {
  if (n == FBufferSize) return;
  if (n < 0) n = 0;
  int32_t old = FBufferSize;
  BData.resize(n);
  // Added samples start at 0; PrepareBuffer below leaves out this step, so its caller has to write
  // them all.
  if (n > old) std::fill(BData.begin() + old, BData.end(), 0);
  FBufferSize = n;
}

void TCyfrDescr::PrepareBuffer(int32_t n) {
  BData.resize(n);
  FBufferSize = n;
}

bool TCyfrDescr::FGetValue(int32_t i) const {
  if (i < 0 || i >= FBufferSize) RaiseComtrade("Index out of buffer range.");
  return BData[i] != 0;
}

void TCyfrDescr::FSetValue(int32_t i, bool b) {
  if (i < 0 || i >= FBufferSize) RaiseComtrade("Index out of buffer range.");
  BData[i] = b ? 1 : 0;
}

bool TCyfrDescr::GetValue(int32_t i, bool& exist) const {
  exist = i >= 0 && i < FBufferSize;
  // Outside the buffer the channel reads as its NomState, with exist false, where FGetValue
  // raises.
  return exist ? BData[i] != 0 : NomState;
}

void TCyfrDescr::SetVisibleActiv() {
  // The first and last samples take no part in the search below, so fewer than three leave nothing
  // to look at. The states 0 1 1 1 0 hide the channel, as only ones lie between the ends.
  if (FBufferSize < 3) {
    SetVisible(false);
    return;
  }
  bool seen0 = false, seen1 = false;
  // Both states seen answers it: a busy channel is not read to its end.
  for (int32_t i = 1; i <= FBufferSize - 2 && !(seen0 && seen1); ++i) (BData[i] ? seen1 : seen0) = true;
  SetVisible(seen0 && seen1);
}

// ---------------------------------------------------------------- lists

TAnalogDescr* TAnalogList::AddSyg(TBufferType memMode) { return AddSygNumbered(memMode, GetMaxChNo() + 1); }

TAnalogDescr* TAnalogList::AddSygNumbered(TBufferType memMode, int32_t index) {
  std::unique_ptr<TAnalogDescr> p = AnalogDescrClass(memMode);
  p->Index = index;
  // A new channel gets the recording's current length at once, so that it matches the other
  // channels. A list without a recording leaves it empty.
  if (FComtrade) p->FSetBufferSize(FComtrade->BufSize());
  // Ownership is released only after the pointer is in the list, so a failed push_back still frees
  // the channel.
  FItems.push_back(p.get());
  return p.release();
}

std::string TAnalogList::GetCommaNames() const {
  std::string r;
  for (TAnalogDescr* p : FItems) {
    if (!r.empty()) r += ", ";
    r += "\"" + p->Name() + "\"";
  }
  return r;
}

TAnalogDescr* TAnalogList::FindSygnal(const std::string& name) const {
  TAnalogDescr* found = nullptr;
  for (TAnalogDescr* p : FItems)
    if (p->Name() == name) found = p;
  return found;
}

void TAnalogList::KorrektRanges(const TMsgOut& msgOut) {
  for (TAnalogDescr* p : FItems) p->KorrektRanges(msgOut);
}

void TAnalogList::ScaleAnalog() {
  for (int i = 0; i < Count(); ++i) {
    try {
      FItems[i]->ScaleAnalog();
    } catch (const std::exception& e) {
      // The error is raised again with the channel's position in the list. Channels before it have
      // already been rescaled.
      RaiseComtrade("Exception in AnalogList.ScaleAnalog(index=" + std::to_string(i) + "): " + e.what());
    }
  }
}

// Each channel's walk over its samples is a step of the load that asks for it, where
// a Cancel is taken.
void TAnalogList::SetVisibleActiv(int32_t period, double percent) {
  for (TAnalogDescr* p : FItems) {
    ReadWatchTick();
    p->SetVisibleActiv(period, percent);
  }
}

TCyfrDescr* TCyfrList::AddSyg() { return AddSygNumbered(GetMaxChNo() + 1); }

TCyfrDescr* TCyfrList::AddSygNumbered(int32_t index) {
  std::unique_ptr<TCyfrDescr> p = CyfrDescrClass();
  p->Index = index;
  if (FComtrade) p->FSetBufferSize(FComtrade->BufSize());
  FItems.push_back(p.get());
  return p.release();
}

void TCyfrList::SetVisibleActiv() {
  for (TCyfrDescr* p : FItems) {
    ReadWatchTick();
    p->SetVisibleActiv();
  }
}

// ---------------------------------------------------------------- rates

double TRateDescr::GetTimeLen() const { return CheckedDiv(GetSamplCnt(), Freq); }

void TRateDescr::SetEndSamplNumber(int32_t n) {
  // An end equal to the start is allowed and makes an empty segment.
  if (n < 0 || n < FFirstItemNr) RaiseComtrade("Incorrect EndSample Value");
  FEndSamplNumber = n;
  if (FOwner) {
    // The later segments must be put in order first, because the time array is filled by walking
    // over all the ends. Refilling the sample numbers drops any that had been set individually.
    FOwner->KeepLaterSegmentsBehind(*this);
    FOwner->FillTimeArray();
    FOwner->FillSampNumArray();
  }
}

void TRateList::Clear() {
  FItems.clear();
  // Give the memory back: a recording object is reused for the next, smaller file.
  decltype(FTimeArray)().swap(FTimeArray);
  FSamplNrA = TSampleNumbers();
}

TRateDescr* TRateList::AddRate() {
  std::unique_ptr<TRateDescr> r = RateDescrClass(this);
  // A new segment begins where the last one ends and holds no samples until its end is set.
  r->FFirstItemNr = FItems.empty() ? 0 : FItems.back()->FEndSamplNumber;
  r->FEndSamplNumber = r->FFirstItemNr;
  FItems.push_back(std::move(r));
  return FItems.back().get();
}

// Sets the end alone: later segments keep their starts, and neither times nor sample numbers are
// refreshed. The caller has to fill the arrays once all ends are in place.
void TRateList::SetSegmentEnd(int i, int32_t end) {
  TRateDescr* r = Items(i);
  if (end < 0 || end < r->FFirstItemNr) RaiseComtrade("Incorrect EndSample Value");
  r->FEndSamplNumber = end;
}

void TRateList::KeepLaterSegmentsBehind(const TRateDescr& Changed) {
  bool after = false;
  int32_t end = 0;
  for (const auto& r : FItems) {
    if (after) {
      // With ends at 100 and 300, moving the first to 200 makes the second run from 200 to 300;
      // moving it to 400 leaves the second empty, from 400 to 400.
      r->FFirstItemNr = end;
      r->FEndSamplNumber = std::max(r->FEndSamplNumber, end);
    }
    // Set after the step above, so the changed segment keeps its own start and end.
    after = after || r.get() == &Changed;
    end = r->FEndSamplNumber;
  }
}

double TRateList::Time(int32_t i) const {
  if (i < 0 || i >= BufSize())
    RaiseComtrade("RateList: Index " + std::to_string(i) + ", out of Bounds: <0.." + std::to_string(BufSize() - 1) + ">");
  return FTimeArray[i];
}

void TRateList::FSetTime(int32_t i, double t) {
  if (i < 0 || i >= BufSize()) RaiseComtrade("TRateList.FSetTime: Index out of time buffer range.");
  FTimeArray[i] = t;
}

int64_t TRateList::SamplNr(int32_t i) const {
  if (i < 0 || i >= static_cast<int32_t>(FSamplNrA.size())) RaiseComtrade("TRateList.FGetSamplIdx: Index out of range.");
  return FSamplNrA[i];
}

void TRateList::FSetSamplIdx(int32_t i, int64_t nr) {
  if (i < 0 || i >= static_cast<int32_t>(FSamplNrA.size())) RaiseComtrade("TRateList.FSetSamplIdx: Index out of range.");
  FSamplNrA.Set(i, nr);
}

// The one place that resizes a whole recording: times, every channel and the sample numbers. New
// times are zero until FillTimeArray or a reader sets them.
void TRateList::SetBufSize(int32_t n) {
  if (n < 0) n = 0;
  int32_t old = static_cast<int32_t>(FSamplNrA.size());
  size_t oldTime = FTimeArray.size();
  FTimeArray.resize(n);
  if (size_t(n) > oldTime) std::fill(FTimeArray.begin() + oldTime, FTimeArray.end(), 0.0);
  if (FComtrade) {
    for (TAnalogDescr* a : FComtrade->AnList()) a->FSetBufferSize(n);
    for (TCyfrDescr* c : FComtrade->CyfList()) c->FSetBufferSize(n);
  }
  if (n != old) FSamplNrA.resize(n);
}

// Does not clear new times, unlike SetBufSize; they must be written or computed before use.
void TRateList::PrepareArrays(int32_t n) {
  FTimeArray.resize(n);
  FSamplNrA.resize(n);
}

bool TRateList::IsVarPeriod() const {
  // Without any segment, or with a single one of rate 0, times cannot be computed and the stored
  // array is what counts.
  if (FItems.empty()) return true;
  return std::any_of(FItems.begin(), FItems.end(), [](const auto& r) { return r->Freq == 0; });
}

bool TRateList::IsOneStablePeriod() const { return FItems.size() == 1 && FItems[0]->Freq != 0; }

// Index of the last sample whose time is below t (0 when there is none). The
// constant-rate walk stops at the end of the last segment.
int32_t TRateList::GetNrProbki(double t) const {
  if (IsVarPeriod()) {
    // The search needs times in ascending order. With times 0, 1 and 2, t = 1.5 gives index 1 and
    // t = 1 gives index 0.
    auto it = std::lower_bound(FTimeArray.begin(), FTimeArray.end(), t);
    int32_t idx = static_cast<int32_t>(it - FTimeArray.begin()) - 1;
    return std::max(idx, 0);
  }
  double p = 0;
  int32_t c = 0;
  for (const auto& r : FItems) {
    if (!(t > p)) break;
    double len = r->GetTimeLen();
    // A segment that ends before t is passed over whole, and its end becomes the count to go on
    // from.
    if (len < t - p) {
      c = r->FEndSamplNumber;
      p += len;
    } else {
      // Within a segment the position is rounded to the nearest sample: 0.0126 s into a segment of
      // 1000 Hz is 12.6 samples and adds 13.
      c += static_cast<int32_t>(RoundHalfEven((t - p) * r->Freq));
      break;
    }
  }
  return c;
}

double TRateList::SamplNrToTime(int32_t i) const {
  double t = 0;
  int32_t prevEnd = 0;
  for (const auto& r : FItems) {
    if (r->FEndSamplNumber <= i) {
      // Whole segments add their full length. With 100 samples at 1000 Hz followed by 500 Hz,
      // sample 150 lies at 0.1 + 50 / 500 = 0.2 s. An index past the last end gives the time of
      // that end.
      t += CheckedDiv(r->FEndSamplNumber - prevEnd, r->Freq);
      prevEnd = r->FEndSamplNumber;
    } else {
      t += CheckedDiv(i - prevEnd, r->Freq);
      break;
    }
  }
  return t;
}

double TRateList::GetTimeLength() const { return FTimeArray.empty() ? 0 : FTimeArray.back(); }

void TRateList::ResolveTime(double& tmin, double& tmax, double& tsr) const {
  tmin = tmax = tsr = 0;
  size_t n = FTimeArray.size();
  if (n == 0) return;
  if (n == 1) {
    // A single sample has no interval to measure, so the period of the first segment's rate stands
    // in for it.
    if (!FItems.empty() && FItems[0]->Freq != 0) tmin = tmax = tsr = 1 / FItems[0]->Freq;
    return;
  }
  double sum = 0;
  for (size_t i = 1; i < n; ++i) {
    double d = FTimeArray[i] - FTimeArray[i - 1];
    if (i == 1) {
      tmin = tmax = d;
    } else {
      tmin = std::min(tmin, d);
      tmax = std::max(tmax, d);
    }
    sum += d;
  }
  // n samples have n - 1 intervals: times 0, 1 and 3 give a shortest of 1, a longest of 2 and a
  // mean of 1.5.
  tsr = sum / double(n - 1);
}

double TRateList::GetMediumFrequ() const {
  double a, b, tsr;
  ResolveTime(a, b, tsr);
  return tsr == 0 ? 0 : 1 / tsr;
}

void TRateList::FillTimeArray() {
  // A recording of variable period keeps the times its reader stored.
  if (IsVarPeriod()) return;
  const int32_t n = GetProbCnt();
  FTimeArray.resize(n);
  double t0 = 0;
  int32_t k0 = 0;
  for (const auto& r : FItems) {
    // Ends that a reader set out of order stay inside the array and never run backwards.
    const int32_t end = std::clamp(r->FEndSamplNumber, k0, n);
    double dt = 1 / r->Freq;
    // Each time is a product from the segment's start, not a running sum, so rounding errors do
    // not pile up. TRateTimes in BinarySetCopy.cpp repeats this arithmetic so that a copied set
    // gets the same stamps; the two must change together.
    for (int32_t j = k0; j < end; ++j) FTimeArray[j] = t0 + dt * (j - k0);
    t0 += dt * (end - k0);
    k0 = end;
  }
}

void TRateList::FillSampNumArray() {
  int32_t n = GetProbCnt();
  // A fresh object goes back to the plain numbering, as resizing the old one would keep the
  // numbers already set.
  FSamplNrA = TSampleNumbers();
  FSamplNrA.resize(n);
}

// ---------------------------------------------------------------- TComtrade

TComtrade::TComtrade()
    : FRateList(RateListClass(this)),
      FAnList(AnalogListClass(this)),
      FCyList(CyfrListClass(this)),
      InfFile(std::make_unique<TMemIniFile>()) {
  Clear();
}

TComtrade::~TComtrade() {
  // A large recording's memory goes back to the system, which a heap prepared for
  // recordings would otherwise keep in its reserve (the lists go in their usual order).
  const size_t bytes = size_t(std::max(BufSize(), 0)) * (8 + 8 * size_t(FAnList->Count()) + size_t(FCyList->Count()));
  // The memory estimate had to be taken before this point, since it asks the lists for their
  // counts. It allows 8 bytes a sample for the time and for each analog channel, and 1 for each
  // digital one.
  FCyList.reset();
  FAnList.reset();
  FRateList.reset();
  if (bytes >= kLargeRecordingBytes) ReturnFreeHeap();
}

// Empties the lists and resets two file parameters; InfFile and the other parameters keep their
// contents.
void TComtrade::Clear() {
  FAnList->Clear();
  FCyList->Clear();
  FRateList->Clear();
  FileParam.Rev_Year = DEFAULT_REV_YEAR;
  FileParam.NominalLineFreq = 50.0;
  FDataOk = false;
}

void TComtrade::FSetBufSize(int32_t n) { FRateList->SetBufSize(n); }

// Sizes every buffer for a reader that will write all samples itself; FSetBufSize is the one that
// fills added places with zeros.
void TComtrade::PrepareBuffers(int32_t n) {
  for (TAnalogDescr* a : *FAnList) a->PrepareBuffer(n);
  for (TCyfrDescr* c : *FCyList) c->PrepareBuffer(n);
  FRateList->PrepareArrays(n);
}

void TComtrade::ValidateData() {
  FRateList->FillTimeArray();
  FDataOk = true;
}

void TComtrade::FSetDataMode(TDataMode mode) {
  for (TAnalogDescr* a : *FAnList) a->SetDataMode(mode);
}

TDataMode TComtrade::FGetDataMode() const {
  // Speaks for all channels by the first one, which holds as long as modes are set for the whole
  // recording through FSetDataMode.
  return FAnList->Count() == 0 ? dmPrimary : FAnList->GetItem(0)->DataMode();
}

void TComtrade::GetVisList(bool onlyVisible, TAnalogList& anList, TCyfrList& cyList) const {
  // The two lists only borrow the recording's channels; if they owned them, their destruction
  // would delete channels still in use.
  anList.SetOwnsObjects(false);
  cyList.SetOwnsObjects(false);
  for (TAnalogDescr* a : *FAnList)
    if (!onlyVisible || a->Visible()) anList.Add(a);
  for (TCyfrDescr* c : *FCyList)
    if (!onlyVisible || c->Visible()) cyList.Add(c);
}

void TComtrade::SetVisibleActiv(bool analogActiv, bool digitalActiv, double percent) {
  // Windows of one line period need a single fixed rate. Otherwise the analog channels keep the
  // visibility they have.
  if (analogActiv && FRateList->IsOneStablePeriod()) {
    double perLine = RoundHalfEven(CheckedDiv(FRateList->Items(0)->Freq, FileParam.NominalLineFreq));
    // At 1000 Hz and a 50 Hz line the period is 20 samples. The upper bound keeps the cast within
    // int32_t, and the lower one keeps the period usable when the rate is below the line
    // frequency.
    int32_t period = std::max<int32_t>(1, static_cast<int32_t>(std::min(perLine, 2.0e9)));
    FAnList->SetVisibleActiv(period, percent);
  }
  if (digitalActiv) FCyList->SetVisibleActiv();
}

void TComtrade::DoDrawComtrade() {
  if (OnDrawComtrade) OnDrawComtrade(this);
}

void TComtrade::ChangeDataFileFormat(int fmt) {
  // The format comes in as a plain int, so it is checked before the cast; only ASCII and BINARY
  // pass.
  if (fmt != fmASCII && fmt != fmBINARY) RaiseComtrade("Unknown DataFileFormat");
  FDataFileFormat = static_cast<TDataFileFormat>(fmt);
}

}  // namespace corvanta
