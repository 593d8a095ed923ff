// The version-3 recordings: the recording table in memory, the lists of memory and card,
// one recording read from either, and its image turned into a COMTRADE set.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "AsciiText.h"
#include "ComtradeText.h"
#include "DeviceV3Func.h"
#include "DotNumber.h"
#include "FileConwert.h"
#include "FileNames.h"
#include "HxStrUtils.h"
#include "ImageCheck.h"
#include "LinkLoss.h"
#include "PaneMarkup.h"
#include "PublicDef.h"
#include "TvkBlocks.h"
#include "TvkFile.h"
#include "XmlTools.h"

namespace corvanta {

namespace {

constexpr std::string_view kTextHeader = "[Trvk FORMAT 1.3S  ]";
constexpr size_t kChannelHeadSize = 4 + kTrvkRLineV3Size;
// Largest recording, 1048576 bytes, that ReadMemoryRecording accepts from the table; the limit is
// tested before a buffer of the claimed size is made.
constexpr uint32_t kMaxRecording = 0x100000;

// Fields of a channel header (record offsets + 4, the signature in front).
namespace ch {
// Number is the key under which ReadChannels files a channel's name, and the trigger parameter
// refers to the channel by the same number.
constexpr size_t Flags = 4, Number = 8, Offset = 10, Range = 12, Multip = 16, SecLow = 20, SecHigh = 24, PriLow = 28,
                 PriHigh = 32, Factor = 44, Name = 48, Descr = 54, UnitSec = 118, UnitPri = 124;
}

// F takes one %u and, if wanted, a %s after it; an S that F does not use is ignored. The result is
// cut at 159 characters.
std::string FmtWithText(const char* F, unsigned A, const std::string& S = {}) {
  char b[160];
  std::snprintf(b, sizeof b, F, A, S.c_str());
  return b;
}

// The record's fields are swapped before they are converted. The result starts at 0, which is what
// stays when the conversion sets nothing.
TDateTime DevTime(const uint8_t* P) {
  DevTimeRec r = DevTimeRec::FromBytes(P);
  SwapDevTime(r);
  TDateTime t = 0;
  DevTimeToDateTime(r, t);
  return t;
}

// Both give the channel's name as the set stores it.
std::string AddAnalog(TComtrade& Rec, const TBinRecord& H, std::string_view S, size_t N) {
  // Stored samples are doubled 16-bit values, so Multipl is the full-scale value divided by 32768.
  // The three branches below differ in what full scale means: a line through two points, the plain
  // secondary value, or the secondary value times a ratio.
  TAnalogDescr* a = Rec.AnList().AddSyg(mmINT16);
  a->PrepareBuffer(int32_t(N));  // written whole below
  a->SetName(H.Text(ch::Name, 6));
  a->SetOpis(H.Text(ch::Descr, 64));
  a->RangMin = -32768;
  a->RangMax = 32767;
  const double r = H.F32(ch::Range), f = H.F32(ch::Factor), multip = H.F32(ch::Multip);
  // The zero offset in secondary units, doubled like the samples so that both share one scale. A
  // raw offset of 100 with r = 10 and f = 1 gives 200 / 32768 * 10, about 0.061, and is subtracted
  // in each branch.
  const double g = H.I16(ch::Offset) * 2 / 32768.0 * r * f;
  const double secLow = H.F32(ch::SecLow), secHigh = H.F32(ch::SecHigh);
  std::string units = H.Text(ch::UnitPri, 6);
  if (units.empty()) units = H.Text(ch::UnitSec, 6);
  a->Secondary = r;
  // Two distinct secondary points define a line to the primary values; equal points would divide
  // by zero. With 4..20 mapped to 0..100, k is 6.25 and the offset before g is 0 - 4 * 6.25 = -25,
  // so 4 reads as 0 and 20 as 100.
  if ((H.U32(ch::Flags) & v3::AnDcOn) && secLow != secHigh) {
    const double k = (H.F32(ch::PriHigh) - H.F32(ch::PriLow)) / (secHigh - secLow);
    a->Primary = r * k * f;
    a->Multipl = k * r * f / 32768.0;
    a->Offset = (H.F32(ch::PriLow) - secLow * k) - g * k;
    a->PS = svPrimary;
  } else if (H.U32(ch::Flags) & v3::AnDcOn) {
    // Without a usable slope the values stay secondary, so the unit has to go back to the
    // secondary one even where a primary unit was found above.
    a->Primary = r;
    a->Multipl = r * f / 32768.0;
    a->Offset = -g;
    units = H.Text(ch::UnitSec, 6);
    a->PS = svSecoundary;
  } else {
    // Without the flag the primary value is the secondary one times the ratio Multip, and the
    // offset is scaled by the same ratio.
    a->Primary = r * multip;
    a->Multipl = r * multip * f / 32768.0;
    a->Offset = -g * multip;
    a->PS = svPrimary;
  }
  a->SetUnits(units);
  int32_t* out = a->SDATA.data();
  // The limit 16383 doubles to 32766, within RangMax; 16384 would give 32768 and leave the 16-bit
  // range.
  tvk::ForAnalogWords(S, true, N, [out](size_t i, int16_t s) { out[i] = 2 * std::clamp<int32_t>(s, -16383, 16383); });
  return a->Name();
}

std::string AddBinary(TComtrade& Rec, const TBinRecord& H, std::string_view S, size_t N) {
  TCyfrDescr* d = Rec.CyfList().AddSyg();
  d->PrepareBuffer(int32_t(N));  // written whole below
  d->SetName(H.Text(ch::Name, 6));
  d->SetOpis(H.Text(ch::Descr, 64));
  d->NomState = false;
  // The status bits are unpacked to one byte per sample, so BData must already have been sized for
  // N by PrepareBuffer.
  uint8_t* out = d->BData.data();
  tvk::ForStatusBits(S, true, N, [out](size_t i, bool b) { out[i] = b; });
  return d->Name();
}

// The channel blocks while more than the tail remains; a block not wholly present ends
// the loop without an error, a foreign signature with -609.
int32_t ReadChannels(TBinCursor& In, size_t N, TComtrade& Rec, TDeviceV3Func::TChannelNames& Names) {
  while (In.Remaining() > 8) {
    std::string_view head, samples;
    if (!In.Read(kChannelHeadSize, head)) return 0;
    const TBinRecord h(head, true);
    const uint32_t sign = h.U32(0);
    const bool analog = sign == kTrvkAnalogV3;
    if (!analog && sign != kTrvkStatusV3) return trc::DataFormat;
    // The samples are taken before a channel is added, so a block cut short leaves no half-filled
    // channel in the set and the channels before it are kept. If two blocks carry the same number,
    // both stay in the set but the later name replaces the earlier one in Names.
    if (!In.Read(tvk::SampleBytes(analog, N), samples)) return 0;
    // The trigger text names a channel as the set does.
    (analog ? Names.Analog : Names.Binary)[h.U16(ch::Number)] =
        analog ? AddAnalog(Rec, h, samples, N) : AddBinary(Rec, h, samples, N);
  }
  return 0;
}

// An unknown number gives an empty name, which the trigger text then leaves out together with its
// dash.
std::string NameOf(const std::map<uint32_t, std::string>& M, uint32_t Nr) {
  const auto i = M.find(Nr);
  return i == M.end() ? std::string() : i->second;
}

}  // namespace

// Rec decides where channel names come from: null for the lists, which use the configuration
// image, or the names just read from the recording itself. The low byte of Param is the zero-based
// channel; the text counts from one. Codes above 7 are handled as 7.
std::string TDeviceV3Func::TriggerCauseText(uint16_t Code, uint32_t Param, const TChannelNames* Rec) const {
  const uint32_t c = Param & 0xFF;
  // The analog channel's name: the record's description (list) or the recording's channel.
  auto analog = [&]() -> std::string {
    if (Rec) return NameOf(Rec->Analog, c);
    // The channel number comes from the device and is checked before it is turned into an offset,
    // so that a number out of range cannot read outside the analog records.
    if (c >= v3::AnalogCount) return {};
    return CfgImage.Text(v3::TCfgRecordV3::AnalogOff(c) + v3::cf::AnDescr, v3::cf::AnDescrLen);
  };
  auto withName = [](std::string S, const std::string& Name) { return Name.empty() ? S : S + " - " + Name; };
  switch (std::min<uint16_t>(Code, 7)) {
    case 0: {
      // Card and input share the low byte. Param 0x123 has the low byte 0x23, so card 2 and input
      // 3, shown as K3W4, with the text of bit 0x100; in a recording the channel is looked up as
      // 256 * 2 + 3 = 515.
      const uint32_t card = c / 16, input = Param & 0x0F;
      std::string s;
      if (Param & 0x100)
        s = v3::V3Text("TXT_T010");
      else if (Param & 0x200)
        s = v3::V3Text("TXT_T011");
      // With neither direction bit set the cause stays empty, without even the card and input.
      if (s.empty()) return s;
      s += FmtWithText(": K%u", card + 1) + FmtWithText("W%u", input + 1);
      std::string name;
      if (Rec)
        name = NameOf(Rec->Binary, 256 * card + input);
      else if (card < v3::CardCount && input < v3::CardInputs)
        name = CfgImage.Text(v3::TCfgRecordV3::InputOff(card, input) + v3::cf::InDescr, v3::cf::InDescrLen);
      return withName(s, name);
    }
    case 1: return withName(v3::V3Text("TXT_T012") + " " + std::to_string(c + 1), analog());
    case 2: {
      const char* key = (Param & 0x100) ? "TXT_T013" : (Param & 0x200) ? "TXT_T014" : "TXT_T015";
      return withName(v3::V3Text(key) + " " + std::to_string(c + 1), analog());
    }
    case 3: return v3::V3Text("TXT_T016");
    case 4: return v3::V3Text("TXT_T017");
    case 5: {
      // The highest byte of Param comes first. The longest result has 15 characters, so the buffer
      // is ample.
      char ip[40];
      std::snprintf(ip, sizeof ip, "%u.%u.%u.%u", Param >> 24, (Param >> 16) & 0xFF, (Param >> 8) & 0xFF,
                    Param & 0xFF);
      return v3::V3Text("TXT_T018") + " : IP=" + ip;
    }
    case 6: return v3::V3Text("TXT_T019");
    default: return v3::V3Text("TXT_T020");
  }
}

// The header and block structure are checked first, then the channels are read, and the trigger
// text is made last because it needs their names. HasTextHeader is set for card files; images from
// memory start directly with the binary header.
int32_t TDeviceV3Func::ConvertV3Recording(std::string_view Strm, std::string& FileName, bool HasTextHeader,
                                          bool Binary, const std::function<bool()>& Confirm) {
  TDamageVerdict damaged(Confirm);
  TBinCursor in(Strm);
  std::string_view b;
  if (HasTextHeader && (!in.Read(kTextHeader.size(), b) || b != kTextHeader)) return damaged(trc::DataFormat);
  if (!in.Read(kTrvkHeadV3Size, b)) return damaged(trc::DataFormat);
  // This format is read as big-endian throughout; there is no second try in the other byte order
  // as for version 2.
  const TBinRecord h(b, true);
  if (h.U32(4) != kTrvkSignV3) return damaged(trc::DataFormat);
  const uint32_t number = h.U32(20), pre = h.U32(60), post = h.U32(64), rate = h.U32(68);
  // The sum is made in 64 bits: in 32 bits, pre = 0xFFFFFFFF and post = 2 would wrap to 1 and pass
  // the size test below.
  const uint64_t n = uint64_t(pre) + post;
  // Nothing is allocated for more samples than the whole image holds in one binary channel.
  if (rate == 0 || n > tvk::SamplesHeld(false, Strm.size())) return damaged(trc::DataFormat);
  // The whole image against its own structure before anything is made of it: blocks that
  // do not fit together were spoilt on the way, unless the device gives the same bytes
  // again (then its own damage, converted as far as it reads).
  if (!ChannelBlocksWhole(Strm.substr(in.Pos()), kChannelHeadSize, kTrvkAnalogV3, kTrvkStatusV3, true, n))
    if (const int32_t c = damaged(trc::DataFormat); c != trc::DataFormat) return c;

  TComtrade rec;
  TObFileParam& fp = rec.FileParam;
  fp.Station_Name = CutChars(FmtWithText("ID=%u %s", number, h.Text(80, 80)), 64);
  fp.Rec_Dev_Id = CutChars(FmtWithText("TR-VKEV NS=%u", h.U32(52)), 64);
  fp.Rev_Year = 1997;
  fp.NominalLineFreq = 50;
  // A trigger time that is no date counts as the time 0, as the device time does, so
  // the set gets a name and dates that read back.
  TUsTime wzw;
  if (!TTrvkInterface::KonwerH8Time(h, 24, wzw)) wzw.SetTime(0);
  fp.UsWzwTime = wzw;
  fp.UsStartPomTime = wzw;
  // The start lies the pre-trigger samples before the trigger, rounded to whole milliseconds. At a
  // rate of 2000 with 400 such samples that is 200 ms, or 200000 microseconds, and the time
  // multiplier is 500 microseconds per sample.
  fp.UsStartPomTime.IncMikro(-1000 * std::llround(1000.0 / rate * pre));
  fp.TimeMultiplier = 1000000.0 / rate;
  rec.RateList().AddRate()->Freq = rate;
  rec.RateList().SetSegmentEnd(0, int32_t(n));

  TChannelNames names;
  const int32_t result = ReadChannels(in, size_t(n), rec, names);
  // If the device repeats the same bytes, or nobody can be asked, conversion goes on: the channels
  // read so far are passed to StoreConverted together with the error code.
  if (result != 0 && damaged(result) != result) return rc::BadCrc;
  tvk::MakeSampleArrays(rec, int32_t(n));
  rec.RecAttribs.TrigSrcDescr = TriggerCauseText(h.U16(162), h.U32(164), &names);
  rec.RecAttribs.ID = int32_t(number);
  return StoreConverted(rec, FileName, Binary, result);
}

// The whole table is read up to five times until the first byte of every entry is 1, so entries
// from different readings are not mixed. Table is touched only on success; after five incomplete
// readings the answer is a timeout.
int32_t TDeviceV3Func::ReadRecTable(std::vector<TRecEntry>& Table) {
  std::vector<uint8_t> t(RecEntries * RecEntrySize);
  for (int read = 0; read < 5; ++read) {
    if (const int32_t r = Read(aeRecTable, t.data(), t.size()); r != 0) return r;
    bool complete = true;
    for (size_t i = 0; i < RecEntries; ++i) complete = complete && t[i * RecEntrySize] == 1;
    if (!complete) continue;
    Table.clear();
    for (size_t i = 0; i < RecEntries; ++i) {
      const uint8_t* e = t.data() + i * RecEntrySize;
      // An entry whose second byte is zero is left out, so success may well give an empty Table.
      if (!e[1]) continue;
      TRecEntry r;
      r.Ack = e[2] != 0;
      r.Number = Be32(e + 4);
      r.Trig = DevTime(e + 8);
      r.AckTime = DevTime(e + 20);
      r.Address = Be32(e + 32);
      r.Size = Be32(e + 36);
      r.Cause = Be16(e + 40);
      r.PreMs = Be16(e + 42);
      r.Param = Be32(e + 44);
      Table.push_back(r);
    }
    return 0;
  }
  return trc::TimeOut;
}

// A failed read counts as a card not in order, so ReadRecorderList then leaves the card out
// instead of failing on it.
bool TDeviceV3Func::CardInOrder() {
  uint8_t b[20] = {};
  return Read(aeCardState, b, sizeof b) == 0 && b[0] == 3;
}

std::string TDeviceV3Func::CardFolder() const {
  char b[32];
  // The number is padded to at least four digits: 27 gives the folder RZ_0027. InfoBlock must have
  // been filled beforehand.
  std::snprintf(b, sizeof b, "B:\\RZ_%.04u", Be32(InfoBlock.data() + 4));
  return b;
}

int32_t TDeviceV3Func::ReadCardFile(const std::string& Name, std::string& Strm, std::string* ErrStr) {
  // On this path ErrStr is left as the caller passed it; it is filled only in file session mode.
  if (!FileSessionMode) return Ftp().GetSized(Name, Strm);
  std::string status;
  const int32_t r = Device()->SeReadToStream(chBECK, Strm, Name, status);
  // A lost link is said once, with the device's name, by the command that failed; the
  // module's own words go with the command too where it has an error text of its own.
  if (r != 0 && !LinkEnded(*Device(), r)) {
    if (ErrStr) *ErrStr = status;
    else AddMsg(PaneLine(TSeverity::Error, status));
  }
  return r;
}

// Fields by position: 0 number, 1 acknowledged, 2 must be "1", 3 trigger time, 4 size, 5 length in
// seconds, 6 acknowledge time, 7 priority, 8 coded cause, 9 cause as text, 10 file name. A number
// already listed is skipped, so an entry from memory wins over its copy on the card.
void TDeviceV3Func::AddSpsLine(const std::string& Folder, const std::string& Line, TRecorderInfoList& List) {
  std::vector<std::string> f;
  for (size_t from = 0;;) {
    const size_t semi = Line.find(';', from);
    f.emplace_back(TrimText(Line.substr(from, semi == std::string::npos ? std::string::npos : semi - from)));
    if (semi == std::string::npos) break;
    from = semi + 1;
  }
  if (f.size() <= 5 || f[2] != "1") return;
  // Six fields are enough; missing ones up to index 10 become empty strings, so the accesses below
  // stay in range.
  f.resize(std::max<size_t>(f.size(), 11));
  int32_t id = 0;
  if (!TextToInt(f[0], id) || List.Find(id, false)) return;
  auto* it = List.AddItem();
  it->ID = id;
  it->Ack = f[1] == "1";
  TDateTime wzw = 0;
  const bool valid = HxStrToDateTime(wzw, f[3]);
  it->WzwTime = wzw;
  if (!TextToInt(f[4], it->FileSize)) it->FileSize = 0;
  double len = 0;
  if (!DotStrToFloat(f[5], len)) len = 0;
  it->TimeRej = len;
  // The length is rounded to whole milliseconds and turned into a fraction of a day: 1.5 s becomes
  // 1500 / 86400000.
  it->StartTime = wzw - std::round(len * 1000) / 86400000.0;
  TDateTime ack = 0;
  HxStrToDateTime(ack, f[6]);
  it->AckTime = ack;
  if (!TextToInt(f[7], it->Priority)) it->Priority = 0;
  const std::string& cause = f[8];
  // Ten hexadecimal digits are two of code and eight of parameter: "0000000123" is code 0 with
  // Param 0x123. The test also keeps stoul from throwing on other text, for which the plain text
  // of field 9 is taken.
  const bool hex = cause.size() == 10 && AllDigits(cause, true);
  if (hex) {
    it->ReasonCode = int32_t(std::stoul(cause.substr(0, 2), nullptr, 16));
    it->Reason = TriggerCauseText(uint16_t(it->ReasonCode), uint32_t(std::stoul(cause.substr(2), nullptr, 16)));
  } else {
    it->ReasonCode = 0;
    it->Reason = f[9];
  }
  it->RmtName = Folder + "\\" + f[10] + ".TVK";
  // Without a readable trigger time no PC file name is derived.
  if (valid) TimeToFileName(it->PcFileName, wzw);
}

// The line has fixed columns: name at 0, extension at 9, size at 21. An archive name is R and
// seven digits, another name has T in front and an underscore at index 3; in both, characters 4 to
// 7 are the number, so T12_0045 is recording 45. Everything is checked before AddItem, so a
// rejected line leaves no partial item.
void TDeviceV3Func::AddDirLine(const std::string& Folder, const std::string& Line, bool Archive,
                               TRecorderInfoList& List) {
  if (Line.size() < 19 || Line[18] == 'K') return;
  const std::string name(TrimText(Line.substr(0, 8)));
  const bool ok = Archive ? name.size() > 7 && name[0] == 'R' &&
                                AllDigits(std::string_view(name).substr(1, 7))
                          : name.size() >= 8 && name[0] == 'T' && name[3] == '_';
  if (!ok) return;
  int32_t id = 0;
  if (!TextToInt(name.substr(4, 4), id) || List.Find(id, false)) return;
  int32_t size = 0;
  if (Line.size() < 30 || !TextToInt(TrimText(Line.substr(21, 9)), size)) return;
  auto* it = List.AddItem();
  it->ID = id;
  it->RmtName = Folder + "\\" + name + "." + std::string(TrimText(Line.substr(9, 3)));
  it->FileSize = size;
  // No acknowledgement is read from a folder line; the recording is entered as acknowledged.
  it->Ack = true;
}

int32_t TDeviceV3Func::ReadCardList(const std::string& Folder, bool Archive, TRecorderInfoList& List) {
  if (ExtendedInfo) {
    std::string sps;
    const int32_t r = ReadCardFile((Archive ? Folder : std::string("B:")) + "\\SPIS.TXT", sps);
    // Only a list file the card lacks is made up for by the folder; a link that failed
    // while reading it gives nothing more.
    if (r != 0 && LinkEnded(*Device(), r)) return r;
    // A list file that was read settles the matter, even an empty one: the folder is not searched
    // as well.
    if (r == 0) {
      size_t from = 0;
      while (from < sps.size()) {
        size_t end = sps.find('\n', from);
        // The last line may lack its line feed; from then passes the end of the text and the loop
        // stops.
        if (end == std::string::npos) end = sps.size();
        std::string line = sps.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        AddSpsLine(Folder, line, List);
        from = end + 1;
      }
      return 0;
    }
  }
  std::vector<std::string> lines;
  if (const int32_t r = Device()->SeGetDir(chBECK, Folder + "\\*.*", 255, lines); r != 0) return r;
  for (const std::string& l : lines) AddDirLine(Folder, l, Archive, List);
  return 0;
}

int32_t TDeviceV3Func::ReadRecorderList(std::string& Strm) {
  auto list = NewNode<TRecorderInfoList>();
  FillStdInfo(*list);
  std::vector<TRecEntry> table;
  // An error here does not end the listing: the table is then empty, the card is still tried, and
  // the list is saved with this code returned. Memory entries go in first because the card helpers
  // skip numbers already present.
  const int32_t r = ReadRecTable(table);
  for (const TRecEntry& e : table) {
    TRecorderInfoItem* it = list->AddItem();
    it->ID = int32_t(e.Number);
    // ReadRecordFile tells memory from card by the first letter, and ReadMemoryRecording compares
    // this whole name, so both must build it alike.
    it->RmtName = "H:" + std::to_string(e.Number);
    it->FileSize = int32_t(e.Size);
    it->WzwTime = e.Trig;
    it->StartTime = e.Trig - e.PreMs / 86400000.0;
    TimeToFileName(it->PcFileName, e.Trig);
    it->Ack = e.Ack;
    it->AckTime = e.AckTime;
    it->Reason = TriggerCauseText(e.Cause, e.Param);
    it->ReasonCode = e.Cause;
  }
  if (Device()->IsNet() && CardInOrder()) {
    const int32_t c = FileSessionMode ? ReadCardList(CardFolder(), false, *list)
                                      : Ftp().ReadRecDir(int32_t(Be32(InfoBlock.data() + 4)), *list);
    // A card the link failed on is no card without recordings: the list fails with it.
    if (r == 0 && c != 0 && (LinkEnded(*Device(), c) || Ftp().Stalled())) return c;
    // Said with the device it is about: the pane holds the lines of every device.
    CardListed(c == 0, FileSessionMode ? PaneLine(TSeverity::Error, Device()->IP(), v3::V3Text("TXT_T129"))
                                       : PaneLine(TSeverity::Error, Ftp().Address(), v3::V3Text("TXT_T128")));
  }
  list->SaveToStr(Strm, true, 0, true);
  return r;
}

int32_t TDeviceV3Func::ReadMemoryRecording(const std::string& RmtName, std::string& Strm) {
  std::vector<TRecEntry> table;
  if (const int32_t r = ReadRecTable(table); r != 0) return r;
  const auto e = std::find_if(table.begin(), table.end(),
                              [&](const TRecEntry& t) { return "H:" + std::to_string(t.Number) == RmtName; });
  if (e == table.end()) return trc::UnknownFile;
  if (e->Size > kMaxRecording) return trc::RecorderData;
  // The guard is cleared before the transfer and read after it. If it is no longer zero the data
  // is dropped and read again, up to five times, then the answer is busy. Address and size stay
  // those of the table read at the start.
  for (int round = 0; round < 5; ++round) {
    const uint8_t zero = 0;
    if (const int32_t r = Write(aeGuard, &zero, 1); r != 0) return r;
    Strm.assign(e->Size, '\0');
    TransferSize = int32_t(e->Size);
    const int32_t r = Device()->ReadMem(chHOST, Strm.data(), int32_t(e->Address), int32_t(e->Size));
    // Reset before the result is looked at, so a failed transfer does not leave the size standing.
    TransferSize = 0;
    if (r != 0) return r;
    uint8_t guard = 0;
    if (const int32_t rg = Read(aeGuard, &guard, 1); rg != 0) return rg;
    if (guard != 0) continue;
    // The recording's number occupies bytes 20 to 23, so a shorter image cannot be identified.
    if (Strm.size() < 24) return trc::UnknownFile;
    const uint32_t got = Be32(reinterpret_cast<const uint8_t*>(Strm.data()) + 20);
    if ("H:" + std::to_string(got) == RmtName) return 0;
    // Another number: the device's own when it gives it again, else spoilt on the way.
    std::string again(24, '\0');
    if (const int32_t ra = Device()->ReadMem(chHOST, again.data(), int32_t(e->Address), 24); ra != 0) return ra;
    return Strm.compare(0, 24, again) == 0 ? trc::UnknownFile : int32_t(rc::BadCrc);
  }
  return trc::Busy;
}

int32_t TDeviceV3Func::ConvertRecord(std::string& Strm, std::string& FileName, bool Binary) {
  // With no Confirm there is no device to ask, so damage keeps its own code.
  return ConvertV3Recording(Strm, FileName, true, Binary);
}

int32_t TDeviceV3Func::ReadRecordFile(const std::string& RmtName, std::string& LocalPath, bool Binary,
                                      std::string& ErrStr) {
  if (RmtName.size() < 2 || (RmtName[0] != 'B' && RmtName[0] != 'H')) return trc::UnknownFile;
  if (!FOpened) return NotOpen;
  const bool card = RmtName[0] == 'B';
  return ReadAndConvert(
      [&](std::string& Image) {
        return card ? ReadCardFile(RmtName, Image, &ErrStr) : ReadMemoryRecording(RmtName, Image);
      },
      [&](std::string& Image, const std::function<bool()>& Confirm) {
        // The flag card also says whether the text header is expected, since it is the card files
        // that carry it.
        return ConvertV3Recording(Image, LocalPath, card, Binary, Confirm);
      },
      LocalPath, ErrStr);
}

}  // namespace corvanta
