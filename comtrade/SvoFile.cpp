/*
 * Recognises and loads recordings that start with one of two 23-byte signatures. Loading reads a
 * configuration record, then the channel descriptors into a table of 22 slots, derives the length
 * of a sample record from the slots that are on, makes the channels and streams the sample words
 * into them. All descriptors must be read before places are given, because a channel's place
 * depends on which others are on. Bad headers, short files and damaged framing are raised as
 * exceptions.
 */
#include "SvoFile.h"

#include <cmath>

#include "BinRecord.h"
#include "ComtradeLang.h"
#include "FormatText.h"
#include "RecorderCommon.h"
#include "Round.h"

namespace corvanta {

const char* const KardInfo[20] = {"puste", "PP2-U1", "PP2-U3", "PP2-U4", "PP2-I1",   "PP2-I2",  "PP2-CY",
                                  "NoName", "A2U",   "A2I",    "A2UL",   "A2UH",     "A2IL",    "A2IH",
                                  "AI4U",  "AI4I",   "6CYF",   "Automatic", "WzqFile", "MAthData"};
const int TabKolej[16] = {1, 7, 13, 2, 8, 14, 3, 9, 15, 4, 10, 16, 5, 11, 6, 12};

namespace {

constexpr size_t kSvoSignatureSize = 23;
const char kSvo31[] = "[Dane w formacie Svo.1]";
const char kSvo32[] = "[Dane w formacie Svo.2]";
constexpr int kSlots = 22;
constexpr int kAnalogSlots = 16;

std::string_view ReadOrFail(TBinCursor& in, size_t n) {
  std::string_view b;
  if (!in.Read(n, b)) RaiseText("Stream read error");
  return b;
}

// A date-time value that the calendar can hold (years 1..9999).
bool SaneDateTime(double t) { return std::isfinite(t) && t > -693593 && t < 2958466; }

struct TSvoChannel {
  bool On = false;
  int TypKard = 0;
  int32_t Offset = 0;
  double Zakres = 0, Mnoznik = 1, Kalib = 1;
  uint32_t PenColor = 0, BkColor = 0xFFFFFF;
  std::string Title, Units;
  int Place = 0;
};

}  // namespace

std::string TSvoInterface::FileTypeDscr() const { return DfpText("KEY_SVO_DESC"); }

TCheckResult TSvoInterface::CheckFile(TDataStream& data) const {
  return CheckReading([&] {
    char sig[kSvoSignatureSize];
    if (data.ReadAt(0, sig, sizeof sig) != sizeof sig) return TCheckResult::Refused();
    std::string_view s(sig, sizeof sig);
    return TCheckResult::Of(s == kSvo31 || s == kSvo32);
  });
}

void TSvoInterface::LoadFromStream(TComtrade& c, const TStringArray&, const std::string&, TStreamArray& streams,
                                   const TMsgOut&) const {
  TBinCursor in(MainStream(streams).Bytes());
  std::string_view sig = ReadOrFail(in, kSvoSignatureSize);
  const bool v32 = sig == kSvo32;
  if (!v32 && sig != kSvo31) RaiseText(DfpText("KEY_UNKNOWN_FILE_HEADER"));
  TBinRecord cfg(ReadOrFail(in, v32 ? 317 : 117), false);
  const size_t recSize = v32 ? 180 : 122;
  const int records = cfg.U16(0) + cfg.U16(2);

  TSvoChannel slots[kSlots];
  for (int i = 0; i < records; ++i) {
    TBinRecord r(ReadOrFail(in, recSize), false);
    // A record names its own slot, so records may come in any order and a later one for the same
    // slot replaces the earlier. The range is checked before it serves as an index.
    int32_t pos = r.I32(1);
    if (pos < 0 || pos >= kSlots) RaiseText(DfpText("KEY_UNKNOWN_FILE_HEADER"));
    TSvoChannel& ch = slots[pos];
    ch.On = r.U8(0) != 0;
    ch.TypKard = r.U8(5);
    ch.Offset = r.I32(10);
    ch.Zakres = r.F64(40);
    ch.Title = r.ShortString(56, 40);
    ch.Units = r.ShortString(97, 8);
    ch.Mnoznik = r.F64(106);
    ch.PenColor = r.U32(114);
    ch.BkColor = r.U32(118);
    // The shorter record ends at byte 122, where this factor would begin, so that layout gets the
    // neutral 1.
    ch.Kalib = v32 ? r.F64(122) : 1.0;
  }

  // Places in a sample record: analog slots in their fixed order, then one word
  // for all status slots.
  int anOn = 0, cyOn = 0;
  // Slots that are off take no place: with slots 1 and 13 on and 7 off, slot 13 gets place 1
  // rather than 2.
  for (int n : TabKolej)
    if (slots[n - 1].On) slots[n - 1].Place = anOn++;
  for (int s = kAnalogSlots; s < kSlots; ++s) {
    slots[s].Place = anOn;
    if (slots[s].On) ++cyOn;
  }
  // With three analog slots and any number of status slots on, a record is four words.
  const size_t recLen = size_t(anOn) + (cyOn > 0 ? 1 : 0);
  // A length of zero would divide by zero in the sample check below and leave framed() without a
  // first word.
  if (recLen == 0) RaiseText(DfpText("KEY_UNKNOWN_FILE_HEADER"));

  const double dt = cfg.F32(4);
  const double pomTime = cfg.F64(28);
  // Written as !(dt > 0) so that NaN is refused too; dt is a divisor further down.
  if (!(dt > 0) || !std::isfinite(dt) || !SaneDateTime(pomTime)) RaiseText(DfpText("KEY_UNKNOWN_FILE_HEADER"));
  const uint32_t chSamples = cfg.U32(8);
  // Every sample needs a record of recLen words; fewer than that cannot load.
  if (chSamples > uint32_t(INT32_MAX) || (chSamples > 2 && in.Remaining() / (2 * recLen) < chSamples - 2))
    RaiseText(DfpText("KEY_UNEXPECTED_EOD"));
  const int32_t n = static_cast<int32_t>(chSamples);

  SetRecorderFileParams(c, cfg.ShortString(36, 80), "SVO");
  c.FileParam.UsStartPomTime.SetTime(pomTime);
  c.FileParam.UsWzwTime = c.FileParam.UsStartPomTime;
  // dt is in milliseconds: 100 samples of 0.5 ms before the trigger give 50 ms, added as 50000
  // microseconds.
  c.FileParam.UsWzwTime.IncMikro(1000 * RoundToInt64(cfg.U32(20) * dt));
  c.FileParam.TimeMultiplier = dt * 1000;
  TRateDescr* rate = c.RateList().AddRate();
  rate->Freq = 1000 / dt;
  c.RateList().SetSegmentEnd(0, n);
  c.FSetBufSize(n);

  std::vector<std::pair<TAnalogDescr*, int>> analogs;
  std::vector<std::pair<TCyfrDescr*, int>> states;
  for (int s = 0; s < kAnalogSlots; ++s) {
    const TSvoChannel& ch = slots[s];
    if (!ch.On) continue;
    // Keeps the index inside KardInfo; a slot that is off is not checked, as its type is not used.
    if (ch.TypKard >= 20) RaiseText(DfpText("KEY_UNKNOWN_FILE_HEADER"));
    TAnalogDescr* a = c.AnList().AddSyg(mmINT16);
    a->SetName(std::string(KardInfo[ch.TypKard]) + "_" + std::to_string(s + 1));
    a->SetOpis(ch.Title);
    a->SetUnits(ch.Units);
    a->Secondary = ch.Zakres;
    a->Primary = ch.Zakres * ch.Mnoznik;
    a->RangMin = -32768;
    a->RangMax = 32767;
    a->Multipl = ch.Zakres * ch.Kalib / 32768;
    // The offset counts in steps of two sample units: with Multipl 0.01 and a stored offset of 5
    // this is -0.1.
    a->Offset = -2.0 * ch.Offset * a->Multipl;
    a->PS = svSecoundary;
    a->PenColor = ch.PenColor;
    a->SetBkColor(ch.BkColor);
    a->SetTag(ch.Place);
    analogs.emplace_back(a, ch.Place);
  }
  for (int s = kAnalogSlots; s < kSlots; ++s) {
    const TSvoChannel& ch = slots[s];
    if (!ch.On) continue;
    TCyfrDescr* d = c.CyfList().AddSyg();
    d->SetName("D_" + std::to_string(s + 1));
    d->SetOpis(ch.Title);
    d->NomState = false;
    d->PenColor = ch.PenColor;
    d->SetBkColor(ch.BkColor);
    // Bit 0 of each word belongs to the framing, so the first status slot takes bit 1 (mask 2) and
    // the sixth bit 6 (mask 64).
    d->SetTag(1 << (s - kAnalogSlots + 1));
    states.emplace_back(d, d->Tag());
  }

  // Records are resynchronised on the frame bit one word at a time.
  std::vector<uint16_t> rec(recLen);
  auto word = [&](uint16_t& w) {
    std::string_view b;
    if (!in.Read(2, b)) return false;
    w = TBinRecord(b, false).U16(0);
    return true;
  };
  // A record is in step when its first word has the lowest bit set and no other word has.
  auto framed = [&] {
    if (!(rec[0] & 1)) return false;
    for (size_t k = 1; k < recLen; ++k)
      if (rec[k] & 1) return false;
    return true;
  };
  int32_t stored = 0;
  int64_t repairs = 0;
  bool ended = false;
  while (stored < n && !ended) {
    for (size_t k = 0; k < recLen && !ended; ++k) ended = !word(rec[k]);
    // Drops the oldest word and takes in one more until the frame fits. Lowest bits 0, 1, 0
    // followed by a 0 become 1, 0, 0 after one step, which counts as one repair.
    while (!ended && !framed()) {
      ++repairs;
      std::copy(rec.begin() + 1, rec.end(), rec.begin());
      ended = !word(rec[recLen - 1]);
    }
    // Data that ends inside a record leaves rec part old and part new, so it is not stored.
    if (ended) break;
    for (auto& [a, place] : analogs) a->SDATA[stored] = int16_t(rec[place]);
    for (auto& [d, mask] : states) d->BData[stored] = (rec[anOn] & mask) ? 1 : 0;
    ++stored;
  }
  for (auto& [a, place] : analogs) std::fill(a->SDATA.begin() + stored, a->SDATA.end(), I_MISSING_VAL);
  // Up to two samples may be lacking: of 1000 announced, 998 pass and 997 raise.
  if (int64_t(stored) < int64_t(n) - 2) RaiseText(DfpText("KEY_UNEXPECTED_EOD"));
  // One skipped word passes without a message. This comes last, when the samples read are already
  // in the channels.
  if (repairs > 1) RaiseText(FormatText(DfpText("KEY_DMG_FIX_CNT"), {repairs}));
}

}  // namespace corvanta
