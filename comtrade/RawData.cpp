/*
 * Reads two kinds of raw recorder memory into a recording whose channels and rates are already
 * described. Fault data is cut into records by a frame bit, collected in a TDatBuf, and only then
 * spread over the channels, because the number of usable samples is known only after the whole
 * stream is scanned. Trend data is recognised by a marker and a running counter and is copied
 * straight from the stream. Both readers shorten the rate list and the buffers to the samples
 * found before they store values. Writing raises an error.
 */
#include "RawData.h"

#include <algorithm>

#include "ComtradeLang.h"
#include "FileNames.h"
#include "FormatText.h"
#include "PaneMarkup.h"
#include "RecorderCommon.h"
#include "Registry.h"

namespace corvanta {

// Channel numbers in the order of their words in a record: word 0 is channel 1, word 1 channel 7,
// word 2 channel 13, word 3 channel 2. Channels that are not configured take no word, so the later
// ones move up.
const int TabAnaKolej[18] = {1, 7, 13, 2, 8, 14, 3, 9, 15, 4, 10, 16, 5, 11, 17, 6, 12, 18};

namespace {

// Limits, in words, both the search for a frame and the record length that can result from it.
constexpr int32_t kMaxPackLen = 40;
constexpr int kSlowProbe = 30;

bool FrameBit(uint16_t w) { return (w & 1) != 0; }
// Big-endian: the bytes 0x12 0x34 give 0x1234. The caller must make sure that pos + 1 is inside
// the data.
uint16_t WordAt(std::string_view d, size_t pos) {
  return static_cast<uint16_t>((uint8_t(d[pos]) << 8) | uint8_t(d[pos + 1]));
}

// Byte position of the first word with the frame bit among at most kMaxPackLen
// words from pos; npos when there is none.
size_t FindFrame(std::string_view d, size_t pos) {
  for (int k = 0; k < kMaxPackLen && pos + 2 <= d.size(); ++k, pos += 2)
    if (FrameBit(WordAt(d, pos))) return pos;
  return std::string_view::npos;
}

TDataStream& DatStream(const TStringArray& names, TStreamArray& streams) {
  // Names and streams run in parallel, so the position of the .DAT name is also the position of
  // its stream.
  int i = FindExtIndex(".DAT", names);
  if (i < 0 || i >= int(streams.size()) || !streams[i] || streams[i]->IsMissing())
    RaiseText(SetFileName(".DAT", names) + ": " + DfpText("KEY_DAT_NOT_FOUND"));
  return *streams[i];
}

std::string DatNameWithoutExt(const TStringArray& names) {
  int i = FindExtIndex(".DAT", names);
  std::string n = i >= 0 ? ExtractFileName(names[i]) : std::string();
  return ChangeFileExt(n, "");
}

TRateDescr& FirstRate(TComtrade& c) {
  if (c.RateList().Count() == 0) RaiseText(DfpText("KEY_INCORRECT_DAT_FILE"));
  return *c.RateList().Items(0);
}

// A rate of zero gives 0 seconds, which keeps the messages free of a division by zero.
double Seconds(int64_t n, double freq) { return freq != 0 ? double(n) / freq : 0; }

// The raw data is one run of records at the first rate: the first rate ends at
// the n samples read and every buffer holds exactly that many. Further segments
// of the .cfg have no data behind them and are left empty, so that the rate
// list never describes (nor the time array grows to) more samples than the
// data holds.
void CutTo(TComtrade& c, int32_t n) {
  TRateList& r = c.RateList();
  r.SetSegmentEnd(0, n);
  for (int i = 1; i < r.Count(); ++i) {
    // With n = 500, a second segment that covered samples 1000 to 2000 now both starts and ends at
    // 500.
    r.Items(i)->FFirstItemNr = n;
    r.SetSegmentEnd(i, n);
  }
  c.FSetBufSize(n);
}

}  // namespace

// ---------------------------------------------------------------- records

bool TDatRec::LoadFromStream(std::string_view data, size_t& pos) {
  for (int32_t k = 0; k < Len; ++k) {
    if (pos + 2 > data.size()) {
      // Moving to the end drops a lone last byte too, so a caller looping on pos stops. Words read
      // before the shortage stay in the record.
      pos = data.size();
      return false;
    }
    Buf[k] = WordAt(data, pos);
    pos += 2;
  }
  return true;
}

bool TDatRec::Check() const {
  // Example: 0x1235, 0x0010, 0x0020 is valid, while 0x1235, 0x0011, 0x0020 is not, because a
  // second frame bit shows that words were lost or altered.
  if (Len < 1 || !FrameBit(Buf[0])) return false;
  for (int32_t k = 1; k < Len; ++k)
    if (FrameBit(Buf[k])) return false;
  return true;
}

void TDatRec::MakeSign(bool value, int32_t anCnt) {
  for (int32_t k = 0; k < Len; ++k)
    Buf[k] = k < anCnt ? static_cast<uint16_t>(value ? 30000 : -30000) : (value ? 0xFFFF : 0x0000);
}

// Growing the vector may move its memory, so a TDatRec obtained earlier must not be used after
// this call.
TDatRec TDatBuf::AddRec() {
  FWords.resize(FWords.size() + PackLen, 0);
  return FGetItem(Count() - 1);
}

void TDatBuf::Truncate(int32_t n) {
  if (n < Count()) FWords.resize(size_t(n) * PackLen);
}

// ---------------------------------------------------------------- RZK_RAW

int32_t TTrvkOPFaultDataFileParser::GetDebugMode() {
  try {
    return Registry().ReadInteger(TRegRoot::CurrentUser, "\\Software\\Vorntek\\CorvantaV3", "CmtrDebug").value_or(0);
  } catch (const std::exception&) {
    return 0;
  }
}

std::array<bool, 12> TTrvkOPFaultDataFileParser::GetRzkCyfrOnCannelTab(const TComtrade& c) {
  std::array<bool, 12> on{};
  for (const TCyfrDescr* d : c.CyfList()) {
    // A digital channel's Index is card * 100 + input: 305 is input 5 of card 3. Cards outside 1
    // to 12 are ignored.
    int card = d->Index / 100;
    if (card >= 1 && card <= 12) on[card - 1] = true;
  }
  return on;
}

int32_t TTrvkOPFaultDataFileParser::GetRzkCardCnt(const TComtrade& c) {
  auto on = GetRzkCyfrOnCannelTab(c);
  return static_cast<int32_t>(std::count(on.begin(), on.end(), true));
}

// Returns zero-based card numbers in ascending order, which is also the order of the digital
// words: cards 2 and 5 give {1, 4}, held in the first and second word after the analog ones.
std::vector<int> TTrvkOPFaultDataFileParser::GetRzkCyfrCannelTab(const TComtrade& c) {
  auto on = GetRzkCyfrOnCannelTab(c);
  std::vector<int> cards;
  for (int k = 0; k < 12; ++k)
    if (on[k]) cards.push_back(k);
  return cards;
}

std::array<std::array<int, 15>, 12> TTrvkOPFaultDataFileParser::GetTabCyfrIndex(const TComtrade& c) {
  std::array<std::array<int, 15>, 12> tab;
  for (auto& row : tab) row.fill(-1);
  int i = 0;
  for (const TCyfrDescr* d : c.CyfList()) {
    int card = d->Index / 100, input = d->Index % 100;
    if (card >= 1 && card <= 12 && input >= 1 && input <= 15) tab[card - 1][input - 1] = i;
    // Counts ignored channels as well, since the table stores positions in the full list. If two
    // channels share an Index, the later one wins.
    ++i;
  }
  return tab;
}

std::vector<int> TTrvkOPFaultDataFileParser::GetRzkAnalogCannelTab(const TComtrade& c) {
  // Each number 1..18 may belong to one channel only: the record has one word each.
  int byNumber[19];
  std::fill(std::begin(byNumber), std::end(byNumber), -1);
  int i = 0;
  for (const TAnalogDescr* a : c.AnList()) {
    if (a->Index < 1 || a->Index > 18 || byNumber[a->Index] >= 0) RaiseText(DfpText("KEY_INCORRECT_DAT_FILE"));
    byNumber[a->Index] = i++;
  }
  std::vector<int> tab;
  for (int nr : TabAnaKolej)
    if (byNumber[nr] >= 0) tab.push_back(byNumber[nr]);
  // With channels 1, 2 and 7 configured, the result lists their positions in the order 1, 7, 2.
  return tab;
}

void TTrvkOPFaultDataFileParser::LoadDataFromStream(TComtrade& c, const TStringArray& fileNames,
                                                    TStreamArray& streams, const TMsgOut& msgOut) const {
  const TMsgOut out = OrNothingOut(msgOut);
  std::string_view d = DatStream(fileNames, streams).Bytes();
  const std::vector<int> anTab = GetRzkAnalogCannelTab(c);
  const std::vector<int> cards = GetRzkCyfrCannelTab(c);
  const auto cyTab = GetTabCyfrIndex(c);
  const int32_t anCnt = static_cast<int32_t>(anTab.size());
  const bool debug = GetDebugMode() > 0;
  TRateDescr& rate = FirstRate(c);

  // Too short for a record, or no frame to be found: there is nothing to load.
  if (d.size() < 2 * size_t(kMaxPackLen)) RaiseText(DfpText("KEY_INCORRECT_DAT_FILE"));
  size_t first = FindFrame(d, 0);
  size_t second = first == std::string_view::npos ? first : FindFrame(d, first + 2);
  if (second == std::string_view::npos) RaiseText(DfpText("KEY_INCORRECT_DAT_FILE"));
  // The distance between the first two frames sets the record length for the whole file: frames at
  // bytes 0 and 40 give 20 words.
  TDatBuf buf(static_cast<int32_t>((second - first) / 2));
  // Longer records are accepted and their surplus words ignored; shorter ones could not supply a
  // word for each analog channel and card.
  if (buf.PackLen < anCnt + int32_t(cards.size())) RaiseText(DfpText("KEY_INCORRECT_DAT_FILE"));

  size_t pos = first;
  while (pos + 2 <= d.size()) {
    const size_t recStart = pos;
    TDatRec rec = buf.AddRec();
    // A record cut off by the end of the data remains in the buffer with its unread words at 0.
    if (!rec.LoadFromStream(d, pos)) break;
    if (rec.Check()) continue;
    // The search starts behind the damaged record, which itself stays in the buffer as a sample.
    size_t next = FindFrame(d, pos);
    if (debug) {
      // The low and high marker records make the break visible in the curves, but they also move
      // the samples after it by two. From here on rec may point to freed memory.
      buf.AddRec().MakeSign(false, anCnt);
      buf.AddRec().MakeSign(true, anCnt);
      int64_t gap = next == std::string_view::npos ? int64_t(UINT32_MAX) : int64_t((next - recStart) / 2) - 1;
      int64_t offset = int64_t(buf.Count()) * 2 * buf.PackLen;
      out(PaneLine(TSeverity::Error,
                   PaneTrimMarkers(FormatText("Uszkodzenie PrbNr=%u PktLen=%u/%u FileOffset=%u:0x%x:%.1f%%\\e",
                                              {int64_t(buf.Count()), gap, int64_t(buf.PackLen), offset, offset,
                                               100.0 * offset / d.size()})),
                   TLineEnd::Open));
    }
    // No frame within reach: the data ends here.
    if (next == std::string_view::npos) break;
    pos = next;
  }

  const int32_t e = rate.FEndSamplNumber;
  const int32_t n = buf.Count();
  // Up to four missing samples pass without a message: with e = 1000, 996 records are accepted
  // silently and 995 are reported.
  if (int64_t(n) + 4 < e) {
    TRecAttribs attribs;
    TComtradeInterface::LoadVorntekRecAttribs(*c.InfFile, attribs);
    out(PaneLine(TSeverity::Error,
                 PaneTrimMarkers(FormatText(DfpText(attribs.Interrupted ? "KEY_CANCELLED_REC" : "KEY_CORRUPTED_REC"),
                                            {DatNameWithoutExt(fileNames), Seconds(e, rate.Freq), Seconds(n, rate.Freq)})),
                 TLineEnd::Open));
  }
  // Records beyond the announced end are dropped, and the buffers must get their size before the
  // loop below writes to them.
  const int32_t end = std::min(n, e);
  buf.Truncate(end);
  CutTo(c, end);
  if (debug)
    out(PaneLine(TSeverity::Error, PaneTrimMarkers(FormatText("Podsumowanie PrbCnt=%u PktLen=%u\\e", {int64_t(buf.Count()), int64_t(buf.PackLen)})),
                 TLineEnd::Open));

  for (int32_t i = 0; i < end; ++i) {
    TDatRec rec = buf.FGetItem(i);
    for (int32_t k = 0; k < anCnt; ++k) c.AnList()[anTab[k]]->FSetBinValue(i, int16_t(rec.Buf[k]));
    for (size_t p = 0; p < cards.size(); ++p) {
      uint16_t w = rec.Buf[anCnt + p];
      // Bit 0 is reserved for the frame, so input 1 sits in bit 1 and input 15 in bit 15. Inputs
      // without a channel are skipped.
      for (int input = 1; input <= 15; ++input) {
        int idx = cyTab[cards[p]][input - 1];
        if (idx >= 0) c.CyfList()[idx]->FSetValue(i, (w >> input) & 1);
      }
    }
  }
}

void TTrvkOPFaultDataFileParser::SaveDataToStream(TComtrade&, const TStringArray&, bool, bool, TStreamArray&,
                                                  const TMsgOut&) const {
  RaiseText("Write not supported for format :" + DataFormatName());
}

// ---------------------------------------------------------------- SLOW_RAW

namespace {

// Number of consecutive valid trend records from pos (at most limit).
int64_t CountSlowRecords(std::string_view d, size_t pos, size_t recLen, int64_t limit) {
  int64_t n = 0;
  int prev = -1;
  while (n < limit && pos + recLen <= d.size()) {
    if (d[pos] != '#') break;
    int counter = uint8_t(d[pos + 1]);
    // The counter is one byte, so 255 is followed by 0. The first record may carry any value, as
    // prev is still -1.
    if (prev >= 0 && counter != (prev + 1) % 256) break;
    prev = counter;
    pos += recLen;
    ++n;
  }
  return n;
}

}  // namespace

void TTrvkOPTrendDataFileParser::LoadDataFromStream(TComtrade& c, const TStringArray& fileNames,
                                                    TStreamArray& streams, const TMsgOut& msgOut) const {
  const TMsgOut out = OrNothingOut(msgOut);
  std::string_view d = DatStream(fileNames, streams).Bytes();
  TRateDescr& rate = FirstRate(c);
  const int anCnt = c.AnList().Count();
  // One marker byte, one counter byte and a word per channel: 8 channels make 18 bytes, so the
  // probe needs at least 540 bytes.
  const size_t recLen = 2 + 2 * size_t(anCnt);
  if (d.size() < kSlowProbe * recLen) RaiseText(DfpText("KEY_INCORRECT_DAT_FILE"));
  size_t start = std::string_view::npos;
  // Tries each even offset within one record. Requiring 30 records in a row keeps a sample byte
  // that happens to equal '#' from being taken for a start.
  for (int o = 0; o <= anCnt && start == std::string_view::npos; ++o)
    if (CountSlowRecords(d, 2 * size_t(o), recLen, kSlowProbe) == kSlowProbe) start = 2 * size_t(o);
  if (start == std::string_view::npos) RaiseText(DfpText("KEY_INCORRECT_DAT_FILE"));

  // Reading ends at the first broken record, with no search for a later one. The limit keeps the
  // count within int32_t for the cast below.
  const int64_t n = CountSlowRecords(d, start, recLen, INT32_MAX);
  const int32_t e = rate.FEndSamplNumber;
  if (n + 4 < e)
    out(PaneLine(TSeverity::Error, PaneTrimMarkers(FormatText(DfpText("KEY_CORRUPTED_REC2"), {Seconds(e, rate.Freq), Seconds(n, rate.Freq)})),
                 TLineEnd::Open));
  CutTo(c, static_cast<int32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // Skips the marker and the counter; the samples follow in the order of the channel list.
    size_t p = start + size_t(i) * recLen + 2;
    for (int k = 0; k < anCnt; ++k) c.AnList()[k]->FSetBinValue(i, int16_t(WordAt(d, p + 2 * k)));
  }
}

void TTrvkOPTrendDataFileParser::SaveDataToStream(TComtrade&, const TStringArray&, bool, bool, TStreamArray&,
                                                  const TMsgOut&) const {
  RaiseText("Write not supported for format :" + DataFormatName());
}

}  // namespace corvanta
