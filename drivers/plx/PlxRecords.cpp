// The fault-record area of the relay and the detector: its cache, the list of valid
// records and the conversion of one record to a COMTRADE recording.

#include <algorithm>
#include <filesystem>

#include "Comtrade.h"
#include "ComtradeText.h"
#include "Exception.h"
#include "FileConwert.h"
#include "InputFaults.h"
#include "Plx1File.h"
#include "PlxCmmDevice.h"
#include "PublicDef.h"
#include "XmlTools.h"

namespace corvanta::plx {

namespace {

constexpr size_t ChangeBytesAt = 3;

struct TDigDiscr {
  const char* Name;
  const char* Descr;
  uint32_t Color;
  uint8_t Mask;
};
const TDigDiscr DetectorDigital[8] = {
    {"POBF", "Pobudzenia toru rezonansu", 0x008000, 0x10},
    {"ZADZF", "Zadziałania toru rezonansu", 0x008000, 0x01},
    {"POBU", "Pobudzenia Uo", 0xFF0000, 0x02},
    {"ZADZU", "Zadziałania toru Uo", 0xFF0000, 0x08},
    {"NOFALA", "Uszkodzenia toru U", 0x0000FF, 0x20},
    {"BLK", "Sygnału blokady", 0x000000, 0x04},
    {"BLK_W", "Zadziałanie blokady wewnętrznej", 0x008000, 0x40},
    {"BLK_Z", "Zadziałanie blokady zewnętrznej", 0x008000, 0x80},
};

std::span<const uint8_t, RecBlockSize> Block(const TOwnData& Own, size_t Slot) {
  return std::span<const uint8_t, RecBlockSize>(Own.RecArea.data() + RecAreaHead + RecBlockSize * Slot,
                                                RecBlockSize);
}

uint16_t Word(std::span<const uint8_t, RecBlockSize> B, size_t Off) { return GetLe16(B.data() + Off); }

// The trigger time of a block that is listed: valid checksum and a time that encodes.
bool ListedTime(std::span<const uint8_t, RecBlockSize> B, TDateTime& T) {
  return IsRecBlockValid(B) && DevTimeToDateTime(UnpackRecTime(B.subspan<RecTimeAt, 6>()), T);
}

// Microseconds since 30 December 1899 of a clock block that encodes.
int64_t DevTimeMicros(const TDevTime& T) {
  const int64_t days = DaysFromCivil(T.Year, T.Month, T.Day);
  return ((days * 86400 + T.Hour * 3600 + T.Minute * 60 + T.Second) * 1000 + T.MilliSecond) * 1000;
}

}  // namespace

int32_t TPlxCmmDevice::LoadRecords() {
  const uint32_t adr = OwnData->D().RecAdr;
  if (OwnData->RecLoaded) {
    uint8_t head[RecAreaHead] = {};
    const int32_t r = DevRead(adr, head, RecAreaHead);
    if (r != rc::Ok) return r;
    if (head[ChangeBytesAt] == OwnData->RecArea[ChangeBytesAt] &&
        head[ChangeBytesAt + 1] == OwnData->RecArea[ChangeBytesAt + 1])
      return rc::Ok;
  }
  // A failed read leaves no half-read area behind: the cache is replaced only whole.
  std::vector<uint8_t> area(RecAreaSize, 0);
  int32_t r = DevRead(adr, area.data(), RecAreaSize);
  if (r == rc::Ok) r = CheckRecBlocks(adr, area);
  OwnData->RecLoaded = r == rc::Ok;
  if (r == rc::Ok) OwnData->RecArea = std::move(area);
  return r;
}

int32_t TPlxCmmDevice::CheckRecBlocks(uint32_t Adr, const std::vector<uint8_t>& Area) {
  for (size_t slot = 0; slot < RecCount; ++slot) {
    const size_t at = RecAreaHead + RecBlockSize * slot;
    const std::span<const uint8_t, RecBlockSize> first(Area.data() + at, RecBlockSize);
    if (IsRecBlockValid(first)) continue;
    if (const int32_t r = ReadAgainSame(Adr + static_cast<uint32_t>(at), first); r != rc::Ok) return r;
  }
  return rc::Ok;
}

int32_t TPlxCmmDevice::ReadAgainSame(uint32_t Adr, std::span<const uint8_t, RecBlockSize> First) {
  // The line carries no checksum of its own, so a byte spoilt on the way arrives as good.
  // The device gives a broken block the same way again; a spoilt line gives other bytes.
  std::array<uint8_t, RecBlockSize> again{};
  if (const int32_t r = DevRead(Adr, again.data(), RecBlockSize); r != rc::Ok) return r;
  return std::equal(again.begin(), again.end(), First.begin()) ? rc::Ok : rc::BadCrc;
}

int32_t TPlxCmmDevice::GetRecordList(std::string& Xml) {
  if (!Opened) return rc::CmmNotOpen;
  const int32_t r = LoadRecords();
  if (r != rc::Ok) return r;
  struct TRecInfo {
    size_t Index;
    TDateTime Time;
  };
  std::vector<TRecInfo> recs;
  for (size_t slot = 0; slot < RecCount; ++slot) {
    TDateTime t = 0;
    if (ListedTime(Block(*OwnData, slot), t)) recs.push_back({slot, t});
  }
  std::stable_sort(recs.begin(), recs.end(), [](const TRecInfo& a, const TRecInfo& b) { return a.Time < b.Time; });
  auto list = NewNode<TRecorderInfoList>();
  SetDevAttribs(*list);
  for (size_t j = 0; j < recs.size(); ++j) {
    TRecorderInfoItem* item = list->AddItem();
    item->ID = static_cast<int32_t>(j + 1);
    item->RmtName = "Z:" + std::to_string(recs[j].Index + 1);
    item->PcFileName = RecFileName(recs[j].Time);
    item->WzwTime = recs[j].Time;
    item->StartTime = recs[j].Time - Word(Block(*OwnData, recs[j].Index), RecPreTimeAt) / 86400000.0;
    item->FileSize = static_cast<int32_t>(RecBlockSize);
    item->TimeRej = 1;
    item->Ack = false;
  }
  list->SaveToStr(Xml, true, 0, true);
  return rc::Ok;
}

int32_t TPlxCmmDevice::ReadRecord(const std::string& RemoteName, std::string& Dest, bool Binary) {
  if (RemoteName.size() != 3 || RemoteName.compare(0, 2, "Z:") != 0) return rc::BadParams;
  const char c = RemoteName[2];
  if (c < '0' || c > '9') throw Exception(NotIntegerText(RemoteName.substr(2), RemoteName));
  if (c < '1' || c > '5') return rc::BadParams;
  const size_t slot = static_cast<size_t>(c - '1');
  if (!Opened) return rc::CmmNotOpen;
  // The record's block is read afresh and converted only when it passes its checks: the
  // list's copy may be older than the slot, and one of its blocks may have been spoilt
  // on the line. So a record the line spoils fails its own download, not the others'.
  std::array<uint8_t, RecBlockSize> block{};
  const uint32_t adr = OwnData->D().RecAdr + static_cast<uint32_t>(RecAreaHead + RecBlockSize * slot);
  if (const int32_t r = DevRead(adr, block.data(), RecBlockSize); r != rc::Ok) return r;
  if (!IsRecBlockValid(block)) {
    const int32_t r = ReadAgainSame(adr, block);
    return r == rc::Ok ? rc::ComtradeError : r;  // the same again: the device's own broken block
  }
  TDateTime trig = 0;
  if (!ListedTime(block, trig)) return rc::ComtradeError;

  TComtrade comtrade;
  RecordToComtrade(block, DevKind, comtrade);
  std::filesystem::path dest(Dest);
  if (dest.filename() == "*")
    Dest = SaveComtradeStdName(comtrade, dest.parent_path().string() + "/", Binary, nullptr, ".cfg");
  else
    SaveComtradeWhole(comtrade, Dest, Binary, nullptr);
  return rc::Ok;
}

void RecordToComtrade(const TOwnData& Own, TDevKind Kind, TComtrade& C, size_t Slot) {
  RecordToComtrade(Block(Own, Slot), Kind, C);
}

void RecordToComtrade(std::span<const uint8_t, RecBlockSize> Rec, TDevKind Kind, TComtrade& C) {
  // A copy of the block: every field comes from it.
  std::array<uint8_t, RecBlockSize> copy;
  std::copy_n(Rec.begin(), RecBlockSize, copy.begin());
  const std::span<const uint8_t, RecBlockSize> b(copy);
  auto setting = [&](size_t w) { return Word(b, RecSettingsAt + 2 * w); };
  const bool relay = Kind == dkPlx1;

  TObFileParam& fp = C.FileParam;
  fp.Station_Name = CutChars("Nazwa = " + DevNameToStr(b.subspan<RecNameAt, DevNameSize>()) +
                                 ", Ns=" + std::to_string(setting(21)),
                             64);
  fp.Rec_Dev_Id = relay ? "Plx1" : "Qndr";
  fp.Rev_Year = 1997;
  fp.NominalLineFreq = 50;
  fp.TimeMultiplier = 1000;
  fp.UsWzwTime.FromMicroseconds(DevTimeMicros(UnpackRecTime(b.subspan<RecTimeAt, 6>())));
  fp.UsStartPomTime = fp.UsWzwTime;
  fp.UsStartPomTime.IncMikro(-int64_t(Word(b, RecPreTimeAt)) * 1000);

  TRateDescr* rate = C.RateList().AddRate();
  rate->Freq = 1000;
  C.RateList().SetSegmentEnd(0, static_cast<int32_t>(RecSamples));
  C.FSetBufSize(static_cast<int32_t>(RecSamples));

  // The channels are the record file importer's; only the detector's binary signals are
  // the driver's own.
  const TPlx1Samples samples =
      Plx1RecordSamples(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  AddPlx1Analog(C, samples, relay);
  if (relay) return AddPlx1RelayStates(C, samples);
  for (const TDigDiscr& s : DetectorDigital) {
    TCyfrDescr* d = C.CyfList().AddSyg();
    d->SetName(s.Name);
    d->SetOpis(s.Descr);
    d->PenColor = s.Color;
    d->NomState = false;
    for (size_t n = 0; n < RecSamples; ++n) d->BData[n] = (samples.States[n] & s.Mask) != 0;
  }
}

}  // namespace corvanta::plx
