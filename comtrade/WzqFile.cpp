/*
 * Recognises a recording by its fixed 1828-byte header and loads it into a TComtrade model.
 * CheckFile tests header fields for plausible values; LoadFromStream makes its own checks, sets up
 * rate, times and channels, then reads the interleaved 16-bit records into each channel's SDATA.
 * The header names a first and a last channel, and their inclusive count decides both the record
 * length and the sampling rate.
 */
#include "WzqFile.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "BinRecord.h"
#include "ComtradeLang.h"
#include "RecorderCommon.h"

namespace corvanta {

namespace {

constexpr size_t kWzqHeaderSize = 1828;
constexpr size_t kCurveSize = 106;
constexpr size_t kCurvesAt = 28;

bool Flag01(uint16_t v) { return v == 0 || v == 1; }

}  // namespace

std::string TWzqInterface::FileTypeDscr() const { return DfpText("KEY_WZQ_DESC"); }

// 25569 is the day number of 1 January 1970 counted from 30 December 1899, so 86400 seconds give
// 25570.0. No time zone shift is applied.
TDateTime TWzqInterface::KonwertTime(uint32_t unixSeconds) { return 25569.0 + unixSeconds / 86400.0; }

namespace {

bool PlausibleHeader(const TDataStream& data) {
  std::string h(kWzqHeaderSize, '\0');
  if (data.ReadAt(0, h.data(), h.size()) != h.size()) return false;
  TBinRecord r(h, false);
  if (r.U16(0) > 15 || r.U16(2) > 15 || r.U16(2) < r.U16(0) || r.I16(26) > 16) return false;
  if (!Flag01(r.U16(24))) return false;
  // A recording always has a conversion rate; without one a block of zeros
  // would pass for a recording.
  if (r.I32(4) <= 0) return false;
  for (int k = 0; k < 16; ++k) {
    size_t c = kCurvesAt + k * kCurveSize;
    if (!Flag01(r.U16(c + 12)) || !Flag01(r.U16(c + 14)) || !Flag01(r.U16(c + 100)) || !Flag01(r.U16(c + 102)))
      return false;
  }
  return true;
}

}  // namespace

TCheckResult TWzqInterface::CheckFile(TDataStream& data) const {
  return CheckReading([&] { return TCheckResult::Of(PlausibleHeader(data)); });
}

void TWzqInterface::LoadFromStream(TComtrade& c, const TStringArray&, const std::string&, TStreamArray& streams,
                                   const TMsgOut&) const {
  TBinCursor in(MainStream(streams).Bytes());
  std::string_view head;
  if (!in.Read(kWzqHeaderSize, head)) RaiseText("Error reading header");
  // The curve of channel 16 runs 2 bytes past the header: those read as zero.
  std::string padded(head);
  padded.resize(kCurvesAt + 17 * kCurveSize, '\0');
  TBinRecord h(padded, false);
  const int b = h.U16(0), e = h.U16(2);
  const int32_t pacer = h.I32(4), chSamples = h.I32(8);
  if (b > 16 || e > 16 || e < b || h.I16(26) > 16 || pacer <= 0 || chSamples < 0) RaiseText("Incorrect header.");
  const int k = e - b + 1;
  const size_t recLen = 2 * size_t(k);
  // Up to 11 missing records are tolerated: with chSamples 100, 89 whole records compare 90 < 90
  // and pass, while 88 raise the error. Testing here stops a header that promises far more than
  // the file holds before the buffers are sized. The chSamples > 11 condition keeps the unsigned
  // subtraction from wrapping.
  if (chSamples > 11 && in.Remaining() / recLen + 1 < size_t(chSamples) - 10)
    RaiseText(DfpText("KEY_INCOMPLETE_DATA"));

  SetRecorderFileParams(c, h.Text(1728, 98), "WZQ");
  c.FileParam.SetWzwTime(KonwertTime(h.U32(16)));
  c.FileParam.UsStartPomTime = c.FileParam.UsWzwTime;
  // The channels share the conversion rate: a pacer of 16000 over 16 channels gives 1000 Hz for
  // each and a TimeMultiplier of 1000.
  const double freq = double(pacer) / k;
  c.FileParam.TimeMultiplier = 1000000.0 / freq;
  TRateDescr* rate = c.RateList().AddRate();
  rate->Freq = freq;
  c.RateList().SetSegmentEnd(0, chSamples);
  c.FSetBufSize(chSamples);

  std::vector<TAnalogDescr*> chans;
  for (int ch = b; ch <= e; ++ch) {
    size_t cv = kCurvesAt + ch * kCurveSize;
    TAnalogDescr* a = c.AnList().AddSyg(mmINT16);
    a->SetName("WE_" + std::to_string(ch + 1));
    a->SetOpis(h.Text(cv + 60, 40));
    std::string units = h.Text(cv + 20, 40);
    a->SetUnits(units);
    const double ratio = h.F32(cv);
    a->Primary = a->Secondary = ratio;
    a->RangMin = -32768;
    a->RangMax = 32767;
    // Full scale is 32768 counts: with a ratio of 100, a raw value of 16384 stands for 50.
    a->Multipl = ratio / 32768;
    a->Offset = 0;
    a->PS = svSecoundary;
    std::string_view u(units);
    if (!u.empty() && u[0] == '[') u.remove_prefix(1);
    if (!u.empty() && u[0] == 'V') a->PenColor = 0xFF0000;
    if (!u.empty() && u[0] == 'A') a->PenColor = 0x0000FF;
    chans.push_back(a);
  }

  int32_t read = 0, attempts = 0;
  while (read < chSamples) {
    ++attempts;
    std::string_view r;
    if (!in.Read(recLen, r)) break;
    TBinRecord rec(r, false);
    // Stored words are offset binary: 0 becomes -32768, 0x8000 becomes 0 and 65535 becomes 32767.
    for (int j = 0; j < k; ++j) chans[j]->SDATA[read] = int32_t(rec.U16(2 * j)) - 0x8000;
    ++read;
  }
  // A tolerated short file leaves a tail without records, which is marked as missing in every
  // channel.
  for (TAnalogDescr* a : chans) std::fill(a->SDATA.begin() + read, a->SDATA.end(), I_MISSING_VAL);
  if (int64_t(attempts) < int64_t(chSamples) - 10) RaiseText(DfpText("KEY_INCOMPLETE_DATA"));
}

}  // namespace corvanta
