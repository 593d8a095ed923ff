/*
 * Imports one disturbance from an event file made of 4092-byte records laid end to end. The file
 * is accepted only when each whole record in it carries a correct byte sum. Loading then picks one
 * record by its number, checks its sum again, and takes the name, the times and 1000 pairs of
 * sample words from it. The pairs become two measured curves, one calculated curve and eight
 * binary channels. The recording's sample count has to be set before the channel functions copy
 * data into it.
 */
#include "Plx1File.h"

#include <algorithm>

#include "ComtradeLang.h"
#include "DotNumber.h"
#include "FormatText.h"
#include "InputFaults.h"
#include "RecorderCommon.h"
#include "Round.h"

namespace corvanta {

namespace {

// The 1000 sample pairs of 4 bytes start at offset 90 and so end exactly at 4090, where the
// two-byte sum closes the record.
constexpr size_t kSumAt = 4090;
constexpr size_t kCfgAt = 24;
constexpr size_t kSamplesAt = 90;

uint16_t CfgWord(const TBinRecord& r, int i) { return r.U16(kCfgAt + 2 * i); }

// A null Name or Opis means that the text comes from the dictionary when the channel is added.
struct TPlxState {
  const char* Name;
  const char* Opis;
  uint32_t Color;
};

}  // namespace

// Throws on a record shorter than 4092 bytes and ignores bytes beyond that, but does not verify
// the sum; a caller that needs this runs CheckRecord first.
TPlx1Samples Plx1RecordSamples(std::string_view Record) {
  if (Record.size() < kPlx1RecordSize) RaiseText(DfpText("KEY_INCOMPLETE_DATA"));
  const TBinRecord r(Record.substr(0, kPlx1RecordSize), false);
  TPlx1Samples out;
  out.UoMultipl = CfgWord(r, 16) / 32768.0 * 0.08537109375;
  out.IoMultipl = CfgWord(r, 17) / 32768.0 * 0.419970703125;
  for (auto* v : {&out.Uo, &out.SIo, &out.Io}) v->resize(kPlx1Samples);
  out.States.resize(kPlx1Samples);
  auto u = [&](size_t n) { return r.U16(kSamplesAt + 4 * n); };
  auto i = [&](size_t n) { return r.U16(kSamplesAt + 4 * n + 2); };
  for (size_t n = 0; n < kPlx1Samples; ++n) {
    // The low 12 bits hold the sample with zero at mid-scale: 0 gives -2048, 2048 gives 0 and 4095
    // gives 2047.
    out.Uo[n] = int32_t(u(n) & 0xFFF) - 2048;
    out.SIo[n] = int32_t(i(n) & 0xFFF) - 2048;
    // The current is its channel's difference integrated back, rounded half to even.
    const double d =
        n < 2 ? 0 : RoundHalfEven(0.37 * (8.0 * (out.SIo[n - 2] - out.SIo[n - 1]) + out.SIo[n - 1]));
    // Io at n depends on the two samples before it, so the first two are 0. With SIo 100 and then
    // 90 the result is 0.37 * (8 * 10 + 90) = 62.9, stored as 63. A full-scale jump would exceed
    // 11000, hence the clamp.
    out.Io[n] = static_cast<int32_t>(std::clamp(d, -4095.0, 4095.0));
    // The four bits above each sample are flags. A voltage word 0x3800 and a current word 0x1800
    // give the state 0x13, which sets channels 0, 1 and 4.
    out.States[n] = static_cast<uint8_t>((u(n) >> 12) | ((i(n) >> 12) << 4));
  }
  return out;
}

void AddPlx1Analog(TComtrade& C, const TPlx1Samples& S, bool Current) {
  auto analog = [&](const std::string& Name, const std::string& Opis, const char* Units, double Secondary,
                    double Multipl, uint32_t Color, const std::vector<int32_t>& Data) {
    TAnalogDescr* a = C.AnList().AddSyg(mmINT16);
    a->SetName(Name);
    a->SetOpis(Opis);
    a->SetUnits(Units);
    a->Secondary = a->Primary = Secondary;
    a->RangMin = -2047;
    a->RangMax = 2047;
    a->Multipl = Multipl;
    a->Offset = 0;
    a->PS = svSecoundary;
    a->PenColor = Color;
    // The copy does not enlarge SDATA, so the channel's buffer must already hold as many samples
    // as Data has.
    std::copy(Data.begin(), Data.end(), a->SDATA.begin());
  };
  analog("Uo", "Uo", "V", 200, S.UoMultipl, 0xFF0000, S.Uo);
  if (!Current) return;
  analog("SIo", DfpText("KEY_INTEGRAL") + " Io", "A", 1, S.IoMultipl, 0x800080, S.SIo);
  analog("Io", "Io", "A", 1, S.IoMultipl, 0x0000FF, S.Io);
}

void AddPlx1RelayStates(TComtrade& C, const TPlx1Samples& S) {
  // The position in this table is the bit number in States, so reordering the rows would attach
  // names to the wrong signals.
  const TPlxState states[] = {
      {nullptr, nullptr, 0x0000FF},
      {"Pob", "Pobudzenie", 0},
      {"Blok", "Blokada", 0},
      {"PobUo", "Pobudzenie w torze Uo", 0xFF0000},
      {"PobIo", "Pobudzenie w torze Io", 0x0000FF},
      {"PobDir", "Pobudzenie w torze kierunkowo-prądowym", 0x0000FF},
      {"StUp", "Strzałka góra", 0x008000},
      {"StDn", "Strzałka dół", 0x008000},
  };
  for (int k = 0; k < 8; ++k) {
    const TPlxState& st = states[k];
    TCyfrDescr* d = C.CyfList().AddSyg();
    d->SetName(st.Name ? st.Name : DfpText("KEY_PWRCUT_ABBR"));
    d->SetOpis(st.Opis ? st.Opis : DfpText("KEY_PWRCUT"));
    d->NomState = false;
    d->PenColor = st.Color;
    for (size_t n = 0; n < S.States.size(); ++n) d->BData[n] = (S.States[n] >> k) & 1;
  }
}

bool TPlx1Interface::CheckRecord(std::string_view record) {
  if (record.size() < kPlx1RecordSize) return false;
  // The sum wraps at 65536, as 4090 bytes of up to 255 can exceed 16 bits.
  uint16_t sum = 0;
  for (size_t i = 0; i < kSumAt; ++i) sum = static_cast<uint16_t>(sum + uint8_t(record[i]));
  return sum == TBinRecord(record, false).U16(kSumAt);
}

TUsTime TPlx1Interface::UnPackTime(uint16_t w1, uint16_t w2, uint16_t w3) {
  // Example: w1 = 0x506F gives 2020-03-15, w2 = 0x036D gives 13:45, and w3 = 0x78FA gives 30
  // seconds and 250 milliseconds.
  TDateTimeParts p{(w1 >> 9) + 1980, (w1 >> 5) & 0x0F, w1 & 0x1F, (w2 >> 6) & 0x1F, w2 & 0x3F, w3 >> 10, w3 & 0x3FF};
  TDateTime ignored;
  // The encoded value itself is not used; the call only rejects impossible fields such as month 0
  // before the time is computed from them.
  if (!TryEncodeDateTime(p, ignored)) RaiseText("Invalid argument to date encode");
  TUsTime t;
  t.FromMicroseconds(
      ((DaysFromCivil(p.Year, p.Month, p.Day) * 86400 + p.Hour * 3600 + p.Minute * 60 + p.Second) * 1000 +
       p.MilliSecond) *
      int64_t(1000));
  return t;
}

std::string TPlx1Interface::NameToStr(std::string_view name) {
  std::string s;
  for (char ch : name) s += (uint8_t(ch) >= 33 && uint8_t(ch) <= 126) ? ch : '.';
  return s;
}

std::string TPlx1Interface::FileTypeDscr() const { return DfpText("KEY_PLX1_DESC"); }

TCheckResult TPlx1Interface::CheckFile(TDataStream& data) const {
  return CheckReading([&] {
    // At least one whole record: a short file is not claimed on its size alone.
    if (data.Size() < kPlx1RecordSize) return TCheckResult::Refused();
    std::string rec(kPlx1RecordSize, '\0');
    // Bytes after the last whole record are ignored, while a single bad record refuses the entire
    // file.
    for (uint64_t pos = 0; pos + kPlx1RecordSize <= data.Size(); pos += kPlx1RecordSize) {
      if (data.ReadAt(pos, rec.data(), rec.size()) != rec.size() || !CheckRecord(rec)) return TCheckResult::Refused();
    }
    return TCheckResult::Accepted();
  });
}

void TPlx1Interface::LoadFromStream(TComtrade& c, const TStringArray&, const std::string& loadParams,
                                    TStreamArray& streams, const TMsgOut&) const {
  std::string_view all = MainStream(streams).Bytes();
  const uint64_t count = all.size() / kPlx1RecordSize;
  int64_t nr = 0;
  // Load parameters that hold a number decide the record without a question; otherwise a sole
  // record is taken directly and several need the user's answer.
  if (!TextToInt(loadParams, nr)) {
    if (count == 0) RaiseText(DfpText("KEY_INCOMPLETE_DATA"));
    if (count == 1) {
      nr = 1;
    } else {
      std::string answer;
      if (!OnSelectRecord ||
          !OnSelectRecord("Plx1", FormatText(DfpText("KEY_SELECT_RECNUM"), {int64_t(count)}), answer))
        RaiseText("Operation aborted");
      if (!TextToInt(answer, nr)) RaiseText(NotIntegerText(answer));
    }
  }
  if (nr < 1 || uint64_t(nr) > count) RaiseText(DfpText("KEY_INCOMPLETE_DATA"));
  // Record numbers start at 1, so record 3 begins at byte 2 * 4092 = 8184. The range check above
  // keeps the subtraction from going below zero.
  std::string_view bytes = all.substr((nr - 1) * kPlx1RecordSize, kPlx1RecordSize);
  if (!CheckRecord(bytes)) RaiseText(DfpText("KEY_DATA_CORRUPTED"));
  TBinRecord r(bytes, false);

  SetRecorderFileParams(
      c, FormatText(DfpText("KEY_NAME") + "= %s, Ns=%u", {NameToStr(bytes.substr(8, 16)), int64_t(CfgWord(r, 21))}),
      "Plx1");
  TObFileParam& fp = c.FileParam;
  fp.UsStartPomTime = UnPackTime(r.U16(2), r.U16(4), r.U16(6));
  fp.UsWzwTime = fp.UsStartPomTime;
  // The word at 88 is a delay in milliseconds, added to the start time as microseconds.
  fp.UsWzwTime.IncMikro(int64_t(r.U16(88)) * 1000);
  fp.TimeMultiplier = 1000;
  TRateDescr* rate = c.RateList().AddRate();
  rate->Freq = 1000;
  c.RateList().SetSegmentEnd(0, static_cast<int32_t>(kPlx1Samples));
  c.FSetBufSize(static_cast<int32_t>(kPlx1Samples));

  const TPlx1Samples samples = Plx1RecordSamples(bytes);
  AddPlx1Analog(c, samples, true);
  AddPlx1RelayStates(c, samples);
}

void SetPlx1RecordQuery(TPlx1RecordQuery query) {
  // The cast yields null when no such format is registered, and the query is then dropped, so
  // registration has to come first.
  if (auto p = std::dynamic_pointer_cast<TPlx1Interface>(FindParser("PLX1"))) p->OnSelectRecord = std::move(query);
}

}  // namespace corvanta
