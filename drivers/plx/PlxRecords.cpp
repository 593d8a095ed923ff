// The fault-record area of the relay and the detector: its cache, the list of valid
// records and the conversion of one record to a COMTRADE recording.

#include <algorithm>
#include <filesystem>

#include "Comtrade.h"
#include "ComtradeText.h"
#include "Exception.h"
#include "FileConwert.h"
#include "PlxCmmDevice.h"
#include "PublicDef.h"
#include "Round.h"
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
const TDigDiscr RelayDigital[8] = {
    {"Wyl", "Wyłączenie", 0x0000FF, 0x01},
    {"Pob", "Pobudzenie", 0x000000, 0x02},
    {"Blok", "Blokada", 0x000000, 0x04},
    {"PobUo", "Pobudzenie w torze Uo", 0xFF0000, 0x08},
    {"PobIo", "Pobudzenie w torze Io", 0x0000FF, 0x10},
    {"PobDir", "Pobudzenie w torze kierunkowo-prądowym", 0x0000FF, 0x20},
    {"StUp", "Strzałka góra", 0x008000, 0x40},
    {"StDn", "Strzałka dół", 0x008000, 0x80},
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
  const int32_t r = DevRead(adr, area.data(), RecAreaSize);
  OwnData->RecLoaded = r == rc::Ok;
  if (r == rc::Ok) OwnData->RecArea = std::move(area);
  return r;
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
  if (c < '0' || c > '9') throw Exception("'" + RemoteName.substr(2) + "' is not a valid integer value");
  if (c < '1' || c > '5') return rc::BadParams;
  const size_t slot = static_cast<size_t>(c - '1');
  if (!Opened) return rc::CmmNotOpen;
  // The cache is brought up to date, and only a block the list would show is converted.
  int32_t r = LoadRecords();
  if (r != rc::Ok) return r;
  TDateTime trig = 0;
  if (!ListedTime(Block(*OwnData, slot), trig)) return rc::ComtradeError;

  TComtrade comtrade;
  RecordToComtrade(*OwnData, DevKind, comtrade, slot);
  std::filesystem::path dest(Dest);
  if (dest.filename() == "*")
    Dest = SaveComtradeStdName(comtrade, dest.parent_path().string() + "/", Binary, nullptr, ".cfg");
  else
    SaveComtradeWhole(comtrade, Dest, Binary, nullptr);
  return rc::Ok;
}

void RecordToComtrade(const TOwnData& Own, TDevKind Kind, TComtrade& C, size_t Slot) {
  // A copy of the block: every field comes from it.
  std::array<uint8_t, RecBlockSize> copy;
  std::copy_n(Own.RecArea.begin() + RecAreaHead + RecBlockSize * Slot, RecBlockSize, copy.begin());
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

  auto analog = [&](const char* Name, const std::string& Descr, const char* Units, double Rating, double Multipl,
                    uint32_t Color) {
    TAnalogDescr* a = C.AnList().AddSyg(mmINT16);
    a->SetName(Name);
    a->SetOpis(Descr);
    a->SetUnits(Units);
    a->Primary = a->Secondary = Rating;
    a->RangMin = -2047;
    a->RangMax = 2047;
    a->Multipl = Multipl;
    a->Offset = 0;
    a->PS = svSecoundary;
    a->PenColor = Color;
    return a;
  };
  const double ioMul = setting(17) / 32768.0 * 0.419970703125;
  TAnalogDescr* uo = analog("Uo", "Uo", "V", 200, setting(16) / 32768.0 * 0.08537109375, 0xFF0000);
  TAnalogDescr* sio = relay ? analog("SIo", "Całka Io", "A", 1, ioMul, 0x800080) : nullptr;
  TAnalogDescr* io = relay ? analog("Io", "Io", "A", 1, ioMul, 0x0000FF) : nullptr;

  const TDigDiscr* table = relay ? RelayDigital : DetectorDigital;
  TCyfrDescr* dig[8];
  for (int k = 0; k < 8; ++k) {
    dig[k] = C.CyfList().AddSyg();
    dig[k]->SetName(table[k].Name);
    dig[k]->SetOpis(table[k].Descr);
    dig[k]->PenColor = table[k].Color;
    dig[k]->NomState = false;
  }

  auto wordU = [&](size_t n) { return Word(b, RecSamplesAt + 4 * n); };
  auto wordI = [&](size_t n) { return Word(b, RecSamplesAt + 4 * n + 2); };
  auto s = [&](size_t n) { return int32_t(wordI(n) & 0xFFF) - 2048; };
  for (size_t n = 0; n < RecSamples; ++n) {
    uo->SDATA[n] = int32_t(wordU(n) & 0xFFF) - 2048;
    if (relay) {
      sio->SDATA[n] = s(n);
      const double d = n < 2 ? 0 : RoundHalfEven(0.37 * (8.0 * (s(n - 2) - s(n - 1)) + s(n - 1)));
      io->SDATA[n] = static_cast<int32_t>(std::clamp(d, -4095.0, 4095.0));
    }
    const uint8_t state = static_cast<uint8_t>((wordU(n) >> 12) | ((wordI(n) >> 12) << 4));
    for (int k = 0; k < 8; ++k) dig[k]->BData[n] = (state & table[k].Mask) != 0;
  }
}

}  // namespace corvanta::plx
