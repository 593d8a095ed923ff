#include "DataFileParsers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "ComtradeLang.h"
#include "ComtradeText.h"
#include "FormatText.h"
#include "InputFaults.h"
#include "ModuleVersions.h"
#include "PaneMarkup.h"
#include "Round.h"
#include "SaveWatch.h"

namespace corvanta {

namespace {

constexpr size_t kReadBlock = size_t(4) << 20;
// Bytes a data-file writer gathers before it passes them on.
constexpr size_t kWritePiece = size_t(1) << 20;
// A BINARY data file goes out in pieces of this size: a buffer this small is touched
// once and stays in the cache, where one for a whole file would cost its pages first.
constexpr size_t kBinaryPiece = size_t(64) << 10;

uint16_t Le16(const unsigned char* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  if constexpr (std::endian::native == std::endian::big) v = static_cast<uint16_t>((v >> 8) | (v << 8));
  return v;
}

uint32_t Le32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

char* PutLe16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
  return p + 2;
}

char* PutLe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return p + 4;
}

// The .dat stream of the set, or nullptr when the set has none or it is missing.
TDataStream* FindDat(const TStringArray& names, TStreamArray& streams) {
  int i = FindExtIndex(".DAT", names);
  if (i < 0 || i >= static_cast<int>(streams.size()) || !streams[i] || streams[i]->IsMissing()) return nullptr;
  return streams[i].get();
}

// What the samples a data file lacks may add to a recording: a data file cut short
// loads with the rest marked missing, as far as the model stays within a fixed
// multiple of the data's own size and this allowance. More than that the files do not
// back: a .cfg of many channels beside a nearly empty data file would make a model
// (and a viewer's plots) of its channels alone, thousands of times the files' size.
constexpr uint64_t kMissingAllowance = uint64_t(1) << 20;

// The samples the .cfg announces, checked against what the data can hold.
int32_t CheckSampleCount(TComtrade& c, int64_t available, uint64_t dataSize) {
  int64_t announced = c.RateList().LastSampNo();
  int64_t n = announced > 0 ? announced : available;
  uint64_t perSample = 4ull * c.AnList().Count() + c.CyfList().Count() + 16;
  uint64_t limit = 8 * dataSize + kMissingAllowance;
  if (n > available && uint64_t(n) * perSample > limit)
    RaiseComtrade(DfpText("KEY_INCORRECT_DAT_FILE") + " " +
          FormatText(DfpText("KEY_DAT_TOO_SHORT"), {std::to_string(available), std::to_string(n)}));
  if (n > INT32_MAX) RaiseComtrade(DfpText("KEY_INCORRECT_DAT_FILE"));
  // With no sample count in the .cfg the data decides, and the rate list says so.
  if (announced == 0 && c.RateList().Count() > 0) c.RateList().SetSegmentEnd(c.RateList().Count() - 1, int32_t(n));
  return static_cast<int32_t>(n);
}

// Marks samples [from, n) as missing and says how many there are.
void MarkMissing(TComtrade& c, int32_t from, int32_t n, bool varPeriod, const TMsgOut& msgOut) {
  if (from >= n) return;
  TRateList& r = c.RateList();
  double last = from > 0 && varPeriod ? r.FTimeArray[from - 1] : 0;
  for (int32_t i = from; i < n; ++i) {
    r.FSamplNrA.Set(i, i + 1);
    if (varPeriod) r.FTimeArray[i] = last;
  }
  for (TAnalogDescr* a : c.AnList()) {
    if (a->MemMode() == mmINT16) {
      std::fill(a->SDATA.begin() + from, a->SDATA.begin() + n, I_MISSING_VAL);
    } else {
      std::fill(a->RData.begin() + from, a->RData.begin() + n, NAN);
    }
  }
  for (TCyfrDescr* d : c.CyfList()) std::fill(d->BData.begin() + from, d->BData.begin() + n, d->NomState ? 1 : 0);
  if (msgOut)
    msgOut(PaneLine(TSeverity::Warning,
                    FormatText(DfpText("KEY_DAT_SHORT"), {std::to_string(n - from), std::to_string(n)})));
}

}  // namespace

bool ComputeStamp(double dt, double tm, uint32_t& stamp, bool& wrapped) {
  if (tm == 0 || !std::isfinite(tm)) return false;
  double x = RoundHalfEven(dt / tm * 1000000.0);
  if (!std::isfinite(x) || std::fabs(x) > 9.0e18) return false;
  int64_t v = static_cast<int64_t>(x);
  if (v < 0 || v > int64_t(UINT32_MAX)) wrapped = true;
  stamp = static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
  return true;
}

namespace {

// The raw value of sample i as held, never limited to the channel's range;
// I_MISSING_VAL when missing or not to be had.
int64_t RawValue(const TAnalogDescr* a, int32_t i) {
  if (a->MemMode() == mmINT16) return a->SDATA[i];
  const double v = a->DoubleAt(i), m = a->Multipl, o = a->Offset;
  if (!std::isfinite(v) || !std::isfinite(m) || m == 0 || !std::isfinite(o)) return I_MISSING_VAL;
  const double raw = RoundHalfEven((v - o) / m);
  return std::fabs(raw) < 9.0e18 ? static_cast<int64_t>(raw) : INT64_MAX;
}

// Raw value as the file stores it, -32768 meaning missing: a value beyond [-Limit,
// Limit] is written missing, never as another number, and counted in lost.
int32_t RawForFile(const TAnalogDescr* a, int32_t i, int32_t Limit, int64_t& lost) {
  const int64_t v = RawValue(a, i);
  if (v == I_MISSING_VAL) return I_MISSING_VAL;
  if (v > Limit || v < -int64_t(Limit)) {
    ++lost;
    return I_MISSING_VAL;
  }
  return static_cast<int32_t>(v);
}

// RawForFile of samples [from, from + count) into every recLen-th pair of bytes from
// p: the checks of the channel's factor and offset are made once, not per sample.
void PutRawColumn(const TAnalogDescr* a, int32_t from, int32_t count, char* p, size_t recLen, int64_t& lost) {
  const double m = a->Multipl, o = a->Offset;
  if (a->MemMode() == mmINT16) {
    // RawForFile of a raw sample: the marker stays, a value beyond the limit is lost.
    const int32_t* raw = a->SDATA.data() + from;
    for (int32_t k = 0; k < count; ++k, p += recLen) {
      int32_t v = raw[k];
      if (v != I_MISSING_VAL && (v > I_MAX_POSITIVE || v < -I_MAX_POSITIVE)) {
        ++lost;
        v = I_MISSING_VAL;
      }
      PutLe16(p, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    return;
  }
  if (!std::isfinite(m) || m == 0 || !std::isfinite(o)) {
    for (int32_t k = 0; k < count; ++k, p += recLen)
      PutLe16(p, static_cast<uint16_t>(static_cast<int16_t>(RawForFile(a, from + k, I_MAX_POSITIVE, lost))));
    return;
  }
  // Converted a slice at a time, then spread over the records.
  constexpr int32_t kSlice = 1024;
  int32_t raw[kSlice];
  const double* values = a->DoubleData() + from;
  for (int32_t k = 0; k < count; k += kSlice) {
    const int32_t n = std::min(kSlice, count - k);
    ScaledToRaw(values + k, n, m, o, I_MAX_POSITIVE, raw, lost);
    for (int32_t j = 0; j < n; ++j, p += recLen) PutLe16(p, static_cast<uint16_t>(static_cast<int16_t>(raw[j])));
  }
}

void WarnOutOfRange(int64_t lost, const TMsgOut& msgOut) {
  if (lost > 0 && msgOut)
    msgOut(PaneLine(TSeverity::Warning, FormatText(DfpText("KEY_RAW_OUT_OF_RANGE"), {std::to_string(lost)})));
}

void WarnWrapped(bool wrapped, const TMsgOut& msgOut) {
  if (wrapped && msgOut) msgOut(PaneLine(TSeverity::Warning, DfpText("KEY_STAMP_WRAPPED")));
}

// Extremes of the raw samples of every integer channel, gathered while the
// samples are decoded, then applied as KorrektRanges would after walking the
// buffers once more.
struct TRawRanges {
  std::vector<TRawExtremes> ext;
  explicit TRawRanges(size_t channels) : ext(channels) {}
  void TakeSlice(size_t k, const int32_t* p, int32_t count) { ext[k].Take(p, count); }
  void Apply(TComtrade& c, const TMsgOut& msgOut) const {
    size_t k = 0;
    for (TAnalogDescr* a : c.AnList()) {
      if (a->MemMode() == mmINT16) {
        a->KorrektRanges(msgOut, ext[k].Lo, ext[k].Hi);
      } else {
        a->KorrektRanges(msgOut);
      }
      ++k;
    }
  }
};

struct TWriteSet {
  TAnalogList an{nullptr};
  TCyfrList cy{nullptr};
  int32_t first = 0, last = 0;
};

void PrepareWrite(const TComtrade& c, bool onlyVisible, bool selectPart, TWriteSet& w) {
  c.GetVisList(onlyVisible, w.an, w.cy);
  GetSaveRange(c, selectPart, w.first, w.last);
}

// Fills in place the sample records [from, from + count) of a BINARY block.
void DecodeBinaryBlock(TComtrade& c, const unsigned char* block, int32_t from, int32_t count, size_t recLen,
                       bool varPeriod, double tm, TRawRanges& ranges) {
  TRateList& r = c.RateList();
  for (int32_t k = 0; k < count; ++k) {
    const unsigned char* rec = block + k * recLen;
    uint32_t nr = Le32(rec);
    r.FSamplNrA.Set(from + k, nr != 0 ? nr : from + k + 1);
    if (varPeriod) r.FTimeArray[from + k] = Le32(rec + 4) * tm / 1000000.0;
  }
  int ch = 0;
  for (TAnalogDescr* a : c.AnList()) {
    const unsigned char* p = block + 8 + 2 * ch;
    if (a->MemMode() == mmINT16) {
      int32_t* dst = a->SDATA.data() + from;
      for (int32_t k = 0; k < count; ++k) dst[k] = static_cast<int16_t>(Le16(p + k * recLen));
      ranges.TakeSlice(ch, dst, count);
    } else {
      for (int32_t k = 0; k < count; ++k) a->FSetBinValue(from + k, static_cast<int16_t>(Le16(p + k * recLen)));
    }
    ++ch;
  }
  size_t statusAt = 8 + 2 * c.AnList().Count();
  int d = 0;
  for (TCyfrDescr* cd : c.CyfList()) {
    const unsigned char* p = block + statusAt + 2 * (d / 16);
    const unsigned bit = d++ % 16;
    uint8_t* dst = cd->BData.data() + from;
    for (int32_t k = 0; k < count; ++k) dst[k] = (Le16(p + k * recLen) >> bit) & 1;
  }
}

// No integer field, blanks around it included, is longer than this; a longer one
// is refused before it is parsed, and an error quotes only its start (InputFaults).
constexpr size_t kLongestField = 64;

std::string NotIntegerField(const char* b, const char* e) { return NotIntegerText(std::string_view(b, e - b)); }

// Parses one integer field (blanks around it and one sign allowed); false when
// it is none.
template <class T>
bool ParseField(const char* b, const char* e, T& v) {
  if (size_t(e - b) > kLongestField) return false;
  while (b < e && (*b == ' ' || *b == '\t')) ++b;
  while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
  if (b < e && *b == '+') {
    if (++b < e && *b == '-') return false;
  }
  auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e;
}

// Where the fields of an ASCII line go: raw arrays of the integer channels
// (nullptr for a channel that converts each value itself) and status arrays.
struct TAsciiTargets {
  std::vector<TAnalogDescr*> an;
  std::vector<int32_t*> raw;
  std::vector<uint8_t*> st;
  explicit TAsciiTargets(TComtrade& c) {
    for (TAnalogDescr* a : c.AnList()) {
      an.push_back(a);
      raw.push_back(a->MemMode() == mmINT16 ? a->SDATA.data() : nullptr);
    }
    for (TCyfrDescr* d : c.CyfList()) st.push_back(d->BData.data());
  }
  // Widens the ranges by the raw samples [from, to) of the integer channels,
  // while they are still in the cache.
  void TakeRanges(int32_t from, int32_t to, TRawRanges& ranges) const {
    for (size_t k = 0; k < raw.size(); ++k)
      if (raw[k]) ranges.TakeSlice(k, raw[k] + from, to - from);
  }
};

// The next field [fb, fe) of the line; b moves behind its comma.
void NextField(const char*& b, const char* e, const char*& fb, const char*& fe) {
  if (b > e) RaiseComtrade("Brak pola");
  fb = b;
  fe = static_cast<const char*>(std::memchr(b, ',', e - b));
  if (!fe) fe = e;
  b = fe + 1;
}

// The common field of a data line: an optional minus and one to nine digits
// right up to the comma or the line's end. Read here in one pass and b moves
// behind the comma; any other field returns false with b where it was. The
// character at e is never a digit (ForEachLine), so the digit run ends at e at
// the latest.
inline bool PlainInt(const char*& b, const char* e, int32_t& v) {
  if (b >= e) return false;
  const bool minus = *b == '-';
  const char* digits = b + minus;
  const char* p = digits;
  uint32_t x = 0;
  for (unsigned d; (d = unsigned(*p) - '0') < 10; ++p) x = 10 * x + d;
  const size_t n = p - digits;  // nine digits cannot overflow; longer runs go the general way
  if (n - 1 >= 9 || (p != e && *p != ',')) return false;
  v = minus ? -static_cast<int32_t>(x) : static_cast<int32_t>(x);
  b = p + 1;
  return true;
}

// The next integer field: a plain one in one step, anything else (blanks, a
// plus sign, long digit runs, an error) through the general path.
template <class T>
T NextInt(const char*& b, const char* e) {
  if (int32_t plain; PlainInt(b, e, plain)) return plain;
  T v;
  const char *fb, *fe;
  NextField(b, e, fb, fe);
  if (!ParseField(fb, fe, v)) RaiseComtrade(NotIntegerField(fb, fe));
  return v;
}

// One ASCII sample line into index i.
void ParseAsciiLine(TComtrade& c, const char* b, const char* e, int32_t i, bool varPeriod, double tm,
                    const TAsciiTargets& t) {
  const char *fb, *fe;
  TRateList& r = c.RateList();
  NextField(b, e, fb, fe);
  int64_t nr;
  if (std::all_of(fb, fe, [](char ch) { return ch == ' ' || ch == '\t'; })) {
    r.FSamplNrA.Set(i, i + 1);
  } else if (ParseField(fb, fe, nr)) {
    r.FSamplNrA.Set(i, nr);
  } else {
    RaiseComtrade(NotIntegerField(fb, fe));
  }
  NextField(b, e, fb, fe);
  if (varPeriod) {
    int64_t stamp;
    if (!ParseField(fb, fe, stamp))
      RaiseComtrade(DfpText("KEY_READ_SAMP_TIME") + " " + std::to_string(i) + " " + DfpText("KEY_ERROR") +
            NotIntegerField(fb, fe));
    r.FTimeArray[i] = static_cast<uint32_t>(stamp) * tm / 1000000.0;
  }
  const size_t na = t.an.size();
  for (size_t k = 0; k < na; ++k) {
    int32_t v = NextInt<int32_t>(b, e);
    if (t.raw[k]) {
      t.raw[k][i] = v;
    } else {
      t.an[k]->FSetBinValue(i, v);
    }
  }
  for (uint8_t* st : t.st) st[i] = NextInt<int64_t>(b, e) != 0;
}

bool BlankLine(const char* b, const char* e) {
  return std::all_of(b, e, [](char ch) { return ch == ' ' || ch == '\t'; });
}

// Calls fn(begin, end) for every non-blank line of the stream (lines end at CR,
// LF or CR LF), reading it in blocks; stops when fn returns false. The byte at
// end is always a line break: the buffer keeps one byte behind the data for a
// sentinel line feed.
template <class Fn>
void ForEachLine(TDataStream& s, Fn fn) {
  const uint64_t size = s.Size();
  size_t room = std::max<uint64_t>(1, std::min<uint64_t>(kReadBlock, size));
  std::string buf(room + 1, '\0');
  uint64_t pos = 0;
  size_t have = 0;
  bool skipLf = false;
  for (;;) {
    if (pos < size) {
      if (have == room) {  // a line longer than the buffer
        room *= 2;
        buf.resize(room + 1);
      }
      size_t got = s.ReadAt(pos, buf.data() + have, std::min<uint64_t>(room - have, size - pos));
      if (got == 0) RaiseComtrade("Read error");
      pos += got;
      have += got;
    }
    const bool atEnd = pos >= size;
    buf[have] = '\n';
    const char* b = buf.data();
    const char* end = b + have;
    if (skipLf && b < end && *b == '\n') ++b;
    skipLf = false;
    for (;;) {
      const char* lf = static_cast<const char*>(std::memchr(b, '\n', end - b));
      const char* lim = lf ? lf : end;
      const char* cr = static_cast<const char*>(std::memchr(b, '\r', lim - b));
      const char* nl = cr ? cr : lim;
      if (nl == end) {
        if (!atEnd) break;
        if (b < end && !BlankLine(b, end)) fn(b, end);
        return;
      }
      if (!BlankLine(b, nl) && !fn(b, nl)) return;
      b = nl + 1;
      if (*nl == '\r') {
        if (b < end && *b == '\n') ++b;
        else if (b == end) skipLf = true;
      }
    }
    have = end - b;
    std::memmove(buf.data(), b, have);
  }
}

// Number of non-blank lines of the stream.
int64_t CountLines(TDataStream& s) {
  int64_t n = 0;
  ForEachLine(s, [&](const char*, const char*) {
    ++n;
    return true;
  });
  return n;
}

}  // namespace

namespace {
// The samples [first, last) of the view window, within the buffer.
void SliceRange(const TComtrade& c, int32_t& first, int32_t& last) {
  const int32_t n = c.BufSize();
  first = std::clamp(c.RateList().GetNrProbki(c.ViewParam.Start()), 0, n);
  last = std::clamp(c.RateList().GetNrProbki(c.ViewParam.Stop()), first, n);
}
}  // namespace

void GetSaveRange(const TComtrade& c, bool selectPart, int32_t& first, int32_t& last) {
  first = 0;
  last = c.BufSize();
  if (!selectPart) return;
  if (!c.ViewParam.IsSet()) RaiseComtrade(DfpText("KEY_NO_SLICE"));
  SliceRange(c, first, last);
  if (last <= first) RaiseComtrade(DfpText("KEY_EMPTY_SLICE"));
}

TSaveContents SaveContentsOf(const TComtrade& c, bool selectPart, bool onlyVisible) {
  TSaveContents s;
  TAnalogList an(nullptr), allAn(nullptr);
  TCyfrList cy(nullptr), allCy(nullptr);
  c.GetVisList(onlyVisible, an, cy);
  c.GetVisList(false, allAn, allCy);
  s.Channels = an.Count() + cy.Count();
  s.AllChannels = allAn.Count() + allCy.Count();
  const TRateList& r = c.RateList();
  // From the first sample to the last one written, as the file's times will hold it.
  auto span = [&](int32_t first, int32_t last) {
    return last - first > 1 && last <= r.BufSize() ? r.Time(last - 1) - r.Time(first) : 0.0;
  };
  s.AllSamples = c.BufSize();
  s.AllSeconds = span(0, s.AllSamples);
  int32_t first = 0, last = s.AllSamples;
  if (selectPart) {
    if (!c.ViewParam.IsSet()) return s;
    SliceRange(c, first, last);
  }
  s.Samples = last - first;
  s.Seconds = span(first, last);
  return s;
}

void FixZeroTimeMultiplier(TComtrade& c, const TMsgOut& msgOut) {
  TObFileParam& fp = c.FileParam;
  if (fp.TimeMultiplier != 0) return;
  if (msgOut) msgOut("Ostrzeżenie: brak parametru \"TimeMultiplier\" w pliku cfg");
  const TRateList& r = c.RateList();
  if (r.Count() && r.Items(0)->Freq != 0) {
    fp.TimeMultiplier = 1000000.0 / r.Items(0)->Freq;
  } else if (c.BufSize() > 0) {
    fp.TimeMultiplier = (r.Time(c.BufSize() - 1) - r.Time(0)) / c.BufSize() * 1000000.0;
  }
  // A recording of one instant keeps microsecond stamps.
  if (fp.TimeMultiplier == 0) fp.TimeMultiplier = 1;
}

// ---------------------------------------------------------------- BINARY

void TBinaryDataFileParser::LoadDataFromStream(TComtrade& c, const TStringArray& fileNames, TStreamArray& streams,
                                               const TMsgOut& msgOut) const {
  TDataStream* dat = FindDat(fileNames, streams);
  if (!dat) RaiseComtrade(SetFileName(".DAT", fileNames) + ": " + DfpText("KEY_DAT_NOT_FOUND"));
  int32_t done = 0, n = -1;
  bool varPeriod = false;
  try {
    const int na = c.AnList().Count(), nd = c.CyfList().Count();
    const size_t recLen = 8 + 2 * size_t(na) + 2 * size_t((nd + 15) / 16);
    const uint64_t size = dat->Size();
    const int64_t available = static_cast<int64_t>(std::min<uint64_t>(size / recLen, INT32_MAX));
    const int32_t count = CheckSampleCount(c, available, size);
    const int32_t have = static_cast<int32_t>(std::min<int64_t>(available, count));
    varPeriod = c.RateList().IsVarPeriod();
    const double tm = c.FileParam.TimeMultiplier;
    c.PrepareBuffers(count);
    n = count;
    TRawRanges ranges{size_t(na)};

    // Blocks of whole records, decoded in slices that stay in the cache.
    const int32_t perBlock = static_cast<int32_t>(std::max<size_t>(1, kReadBlock / recLen));
    const int32_t perSlice = static_cast<int32_t>(std::max<size_t>(1, (size_t(256) << 10) / recLen));
    TSampleArray<char> block(size_t(std::min(perBlock, std::max(have, 1))) * recLen);  // the reads fill it
    for (int32_t i = 0; i < have;) {
      const int32_t chunk = std::min(perBlock, have - i);
      size_t got = dat->ReadAt(uint64_t(i) * recLen, block.data(), size_t(chunk) * recLen);
      if (got != size_t(chunk) * recLen) RaiseComtrade("Read error");
      auto* base = reinterpret_cast<const unsigned char*>(block.data());
      for (int32_t k = 0; k < chunk; k += perSlice)
        DecodeBinaryBlock(c, base + size_t(k) * recLen, i + k, std::min(perSlice, chunk - k), recLen, varPeriod, tm,
                          ranges);
      i += chunk;
      done = i;
    }
    MarkMissing(c, have, n, varPeriod, msgOut);
    ranges.Apply(c, msgOut);
  } catch (const std::exception& e) {
    // What was not read is marked missing: no sample is left undefined. A load its
    // watch stopped (Cancel) is dropped whole: marking the rest of a large one would
    // hold the Cancel for as long as the load would have taken.
    if (n >= 0 && !ReadWatchStopped()) MarkMissing(c, done, n, varPeriod, nullptr);
    RaiseComtrade(SetFileName(".DAT", fileNames) + ": " + e.what());
  }
}

void TBinaryDataFileParser::SaveDataToStream(TComtrade& c, const TStringArray& fileNames, bool onlyVisible,
                                             bool selectPart, TStreamArray& streams, const TMsgOut& msgOut) const {
  TDataStream* dat = FindDat(fileNames, streams);
  if (!dat) RaiseComtrade(SetFileName(".DAT", fileNames) + ": " + DfpText("KEY_DAT_STREAM_NOT_FOUND"));
  TWriteSet w;
  PrepareWrite(c, onlyVisible, selectPart, w);
  const int na = w.an.Count(), nd = w.cy.Count(), words = (nd + 15) / 16;
  const size_t recLen = 8 + 2 * size_t(na) + 2 * size_t(words);
  dat->Data().clear();
  // Whole records go out in pieces of about kBinaryPiece bytes; a piece is filled a
  // field at a time, each channel's column in one pass over its samples.
  const int32_t perPiece = static_cast<int32_t>(std::max<size_t>(1, kBinaryPiece / recLen));
  std::string out(size_t(std::min(perPiece, std::max(w.last - w.first, 1))) * recLen, '\0');
  const TRateList& r = c.RateList();
  const double t0 = w.last > w.first ? r.Time(w.first) : 0;
  const double tm = c.FileParam.TimeMultiplier;
  int64_t lost = 0;
  bool wrapped = false;
  std::vector<uint16_t> status(words);
  for (int32_t from = w.first; from < w.last; from += perPiece) {
    SaveWatchStep(from - w.first, int64_t(w.last) - w.first);
    const int32_t count = std::min(perPiece, w.last - from);
    char* rec = out.data();
    for (int32_t k = 0; k < count; ++k, rec += recLen) {
      const int32_t i = from + k;
      char* p = PutLe32(rec, static_cast<uint32_t>(i - w.first + 1));
      uint32_t stamp;
      if (!ComputeStamp(r.FTimeArray[i] - t0, tm, stamp, wrapped)) stamp = 0xFFFFFFFFu;
      PutLe32(p, stamp);
    }
    int ch = 0;
    for (const TAnalogDescr* a : w.an) PutRawColumn(a, from, count, out.data() + 8 + 2 * ch++, recLen, lost);
    if (words > 0) {
      rec = out.data() + 8 + 2 * size_t(na);
      for (int32_t k = 0; k < count; ++k, rec += recLen) {
        std::fill(status.begin(), status.end(), 0);
        int d = 0;
        for (const TCyfrDescr* cd : w.cy) {
          if (cd->BData[from + k]) status[d / 16] |= static_cast<uint16_t>(1u << (d % 16));
          ++d;
        }
        char* p = rec;
        for (uint16_t v : status) p = PutLe16(p, v);
      }
    }
    dat->Write(std::string_view(out.data(), size_t(count) * recLen));
  }
  WarnOutOfRange(lost, msgOut);
  WarnWrapped(wrapped, msgOut);
}

// ---------------------------------------------------------------- ASCII

void TAsciiDataFileParser::LoadDataFromStream(TComtrade& c, const TStringArray& fileNames, TStreamArray& streams,
                                              const TMsgOut& msgOut) const {
  TDataStream* dat = FindDat(fileNames, streams);
  if (!dat) RaiseComtrade(SetFileName(".DAT", fileNames) + ": " + DfpText("KEY_DAT_NOT_FOUND"));
  // A line holds at least one character and one separator per field; only a
  // count the file cannot hold (or no count at all) makes the lines counted first.
  const uint64_t minLine = 2 * uint64_t(c.AnList().Count() + c.CyfList().Count()) + 2;
  const int64_t announced = c.RateList().LastSampNo();
  const int64_t maxLines = static_cast<int64_t>(std::min<uint64_t>(dat->Size() / minLine + 1, INT32_MAX));
  int64_t available = announced > 0 && announced <= maxLines ? maxLines : CountLines(*dat);
  const int32_t n = CheckSampleCount(c, std::min<int64_t>(available, INT32_MAX), dat->Size());
  const bool varPeriod = c.RateList().IsVarPeriod();
  const double tm = c.FileParam.TimeMultiplier;
  c.PrepareBuffers(n);
  const TAsciiTargets targets(c);
  TRawRanges ranges(targets.an.size());
  constexpr int32_t kRangeBatch = 1024;  // lines whose samples are taken into the ranges at once
  int32_t i = 0, ranged = 0;
  int64_t extra = 0;
  ForEachLine(*dat, [&](const char* b, const char* e) {
    if (i >= n) {
      ++extra;
      return true;
    }
    try {
      ParseAsciiLine(c, b, e, i, varPeriod, tm, targets);
    } catch (const std::exception& ex) {
      MarkMissing(c, i, n, varPeriod, nullptr);
      RaiseComtrade(FormatText(DfpText("KEY_ERROR_IN_DAT_LINE"), {std::to_string(i), ex.what()}));
    }
    if (++i - ranged == kRangeBatch) {
      targets.TakeRanges(ranged, i, ranges);
      ranged = i;
    }
    return true;
  });
  targets.TakeRanges(ranged, i, ranges);
  MarkMissing(c, i, n, varPeriod, msgOut);
  if (extra > 0 && msgOut)
    msgOut(PaneLine(TSeverity::Warning,
                    FormatText(DfpText("KEY_DAT_EXTRA_LINES"), {std::to_string(extra), std::to_string(n)})));
  ranges.Apply(c, msgOut);
}

void TAsciiDataFileParser::SaveDataToStream(TComtrade& c, const TStringArray& fileNames, bool onlyVisible,
                                            bool selectPart, TStreamArray& streams, const TMsgOut& msgOut) const {
  TDataStream* dat = FindDat(fileNames, streams);
  if (!dat) RaiseComtrade(SetFileName(".DAT", fileNames) + ": " + DfpText("KEY_DAT_STREAM_NOT_FOUND"));
  FixZeroTimeMultiplier(c, msgOut);
  TWriteSet w;
  PrepareWrite(c, onlyVisible, selectPart, w);
  dat->Data().clear();
  const TRateList& r = c.RateList();
  const double t0 = w.last > w.first ? r.Time(w.first) : 0;
  const int64_t nr0 = w.last > w.first ? r.SamplNr(w.first) : 0;
  const double tm = c.FileParam.TimeMultiplier;
  // A raw value is any 32-bit integer: a comma and up to 11 characters.
  const size_t maxLine = 48 + 12 * size_t(w.an.Count()) + 2 * size_t(w.cy.Count());
  int64_t lost = 0;
  bool wrapped = false;
  // Whole lines go out in pieces of about kWritePiece bytes.
  std::string out(std::max(kWritePiece, 2 * maxLine), '\0');
  size_t used = 0;
  const TInt16Texts& texts = TInt16Texts::Get();
  const TBitTexts& bitTexts = TBitTexts::Get();
  // The 16-bit channels' raw values are read straight from their arrays.
  std::vector<const int32_t*> raws;
  for (const TAnalogDescr* a : w.an)
    raws.push_back(a->MemMode() == mmINT16 && static_cast<int64_t>(a->SDATA.size()) >= w.last ? a->SDATA.data()
                                                                                                 : nullptr);
  std::vector<const uint8_t*> bits;
  for (const TCyfrDescr* cd : w.cy) bits.push_back(cd->BData.data());
  for (int32_t i = w.first; i < w.last; ++i) {
    if (out.size() < used + maxLine) {
      dat->Write(std::string_view(out.data(), used));
      used = 0;
      SaveWatchStep(i - w.first, int64_t(w.last) - w.first);
    }
    uint32_t stamp;
    if (!ComputeStamp(r.FTimeArray[i] - t0, tm, stamp, wrapped)) stamp = 0xFFFFFFFFu;
    // The channels are as many streams as the hardware follows: fetch each one's
    // next cache line well ahead.
    if ((i & 15) == 0) {
      for (const int32_t* raw : raws)
        if (raw) __builtin_prefetch(raw + i + 64);
      if ((i & 63) == 0)
        for (const uint8_t* b : bits) __builtin_prefetch(b + i + 256);
    }
    // Any 32-bit value as it is; the one no file holds goes the long way.
    const auto rawAt = [&](size_t ch) {
      return raws[ch] && raws[ch][i] != INT32_MIN ? raws[ch][i]
                                                  : RawForFile(w.an[static_cast<int>(ch)], i, INT32_MAX, lost);
    };
    const auto bitsAt = [&](size_t k) {
      const size_t n = std::min<size_t>(8, bits.size() - 8 * k);
      unsigned byte = 0;
      for (size_t b = 0; b < n; ++b) byte |= unsigned(bits[8 * k + b][i] != 0) << b;
      return static_cast<uint8_t>(byte);
    };
    char* p = PutAsciiRecord(out.data() + used, texts, bitTexts, r.FSamplNrA[i] - nr0 + 1, stamp, raws.size(), rawAt,
                             bits.size(), bitsAt);
    used = p - out.data();
  }
  dat->Write(std::string_view(out.data(), used));
  WarnOutOfRange(lost, msgOut);
  WarnWrapped(wrapped, msgOut);
}

// ---------------------------------------------------------------- start-up

void InitDataFileParsers() {
  AddDataFileParsersLanguageGroup();
  RegisterModuleVersion("$Header: comtrade/DataFileParsers.cpp ASCII and BINARY data files $");
}

}  // namespace corvanta
