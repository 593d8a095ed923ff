// The version-3 recorder's event logs: a ring of 16-byte records behind a header, read
// whole or only the records the caller lacks, while the recorder's guard byte stays 0.

#include <cstring>

#include "CfgRecordV3.h"
#include "Cp1250.h"
#include "DeviceV3Func.h"
#include "DotNumber.h"
#include "MbusFrame.h"
#include "XmlTools.h"

namespace corvanta {

namespace {

// Reads the recorder's event log and its event definitions and saves each as a list. GetEvents
// checks the log header, has ReadEventRecords fetch the raw records, decodes those that pass their
// CRC and lastly labels codes that have no definition. ReadEvDefs fetches the definitions piece by
// piece: AddEvDefLines parses a piece and hands back its last code, from which the next piece is
// requested. GetEvDef and the labelling share that loop. Multi-byte values are big-endian on the
// device.
constexpr uint32_t kEvSign1 = 0x88442390, kEvSign2 = 0x88112322, kMaxRing = 0x400000;
constexpr size_t kEvSize = 16;
constexpr int32_t kEventsBadSignature = 124;

}  // namespace

int32_t TDeviceV3Func::ReadEventRecords(const TEvLogHead& H, int64_t From, std::string& Data) {
  const int64_t oldest = std::max<int64_t>(0, int64_t(H.Written) - H.Size / kEvSize);
  // A From already overwritten, beyond Written, or further back than PartLimit falls back to the
  // whole ring, so the caller may get records it already has.
  const bool partial = From != -1 && From >= oldest && int64_t(H.Written) >= From &&
                       int64_t(H.Written) - From <= H.PartLimit;
  auto read = [this](uint32_t Adr, size_t Len, std::string& To) {
    const size_t at = To.size();
    To.resize(at + Len);
    return Len == 0 ? 0 : Device()->ReadMem(chHOST, To.data() + at, int32_t(Adr), int32_t(Len));
  };
  for (int round = 0; round < 3; ++round) {
    const uint8_t zero = 0;
    // The guard is cleared before the records are read: a non-zero value afterwards means the
    // recorder wrote meanwhile, and the round's data is discarded.
    if (const int32_t r = Device()->WriteMem(chHOST, &zero, int32_t(H.Guard), 1); r != 0) return r;
    Data.clear();
    int32_t r = 0;
    const uint32_t w = H.WriteIndex * kEvSize;
    if (partial) {
      // With Size 160, WriteIndex 2, Written 12 and From 7, k is 80 and w is 32: 48 bytes come
      // from offset 112, then 32 from the start. From equal to Written gives k = 0 and leaves Data
      // empty.
      const uint32_t k = uint32_t(int64_t(H.Written) - From) * kEvSize;
      if (k <= w) {
        r = read(H.Buffer + w - k, k, Data);
      } else {  // the ring wrapped: its end first, then its start
        r = read(H.Buffer + H.Size - (k - w), k - w, Data);
        if (r == 0) r = read(H.Buffer, w, Data);
      }
    } else {  // the whole ring, oldest first
      // The clamp keeps the unsigned length from wrapping when w lies past Size; the second read
      // then covers the whole ring.
      r = read(H.Buffer + w, H.Size - std::min(w, H.Size), Data);
      if (r == 0) r = read(H.Buffer, std::min(w, H.Size), Data);
    }
    if (r != 0) return r;
    uint8_t guard = 0;
    if (const int32_t rg = Device()->ReadMem(chHOST, &guard, int32_t(H.Guard), 1); rg != 0) return rg;
    if (guard == 0) return 0;
  }
  return trc::Busy;
}

int32_t TDeviceV3Func::GetEvents(std::string& Strm, const std::string& Kind, int32_t From) {
  if (!FOpened) return NotOpen;
  uint8_t h[32] = {};
  if (const int32_t r = Read(Kind == "SRV_EVENTS" ? aeServiceLog : aeEventLog, h, sizeof h); r != 0) return r;
  TEvLogHead head{Be32(h + 4), Be16(h + 8), Be16(h + 10), Be32(h + 12), Be32(h + 16), Be32(h + 20)};
  // Size is checked before ReadEventRecords sizes its buffer by it.
  if (Be32(h) != kEvSign1 || Be32(h + 24) != kEvSign2 || head.Size >= kMaxRing) return kEventsBadSignature;
  std::string data;
  if (const int32_t r = ReadEventRecords(head, From, data); r != 0) return r;
  if (data.empty()) return 0;
  auto list = NewNode<TXEventList>();
  FillStdInfo(*list);
  for (size_t at = 0; at + kEvSize <= data.size(); at += kEvSize) {
    // The CRC runs over all 16 bytes, the stored checksum included, so an intact record yields 0.
    const auto* p = reinterpret_cast<const uint8_t*>(data.data() + at);
    // Empty places of the ring fail their CRC.
    if (mbus::Crc16(p, kEvSize) != 0) continue;
    auto* e = list->AddItem();
    e->FSetID(int32_t(Be32(p)));
    e->Code = Be16(p + 12);
    DevTimeRec t;
    t.Year = uint16_t(2000 + p[4]);
    t.Month = p[5];
    t.Day = p[6];
    t.Hour = p[7];
    t.Minute = p[8];
    t.Second = p[9];
    t.MilliSecond = Be16(p + 10);
    DevTimeToDateTime(t, e->Time);
  }
  NameUnknownCodes(*list);
  list->SaveToStr(Strm, true, 0, true);
  return 0;
}

// Malformed lines are skipped and leave Last alone; it follows accepted lines only.
bool TDeviceV3Func::AddEvDefLines(const std::string& Text, TXEvDefList& List, uint16_t& Last) {
  bool added = false;
  for (size_t from = 0; from < Text.size();) {
    size_t end = Text.find('\n', from);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f;
    for (size_t a = 0;;) {
      const size_t bar = line.find('|', a);
      f.push_back(line.substr(a, bar == std::string::npos ? std::string::npos : bar - a));
      if (bar == std::string::npos) break;
      a = bar + 1;
    }
    int32_t code = 0, prio = 0;
    // The code must fit 16 bits because Last is sent back to the recorder as two bytes; 70000 is
    // refused.
    if (f.size() < 3 || !TextToInt(f[0], code) || code < 0 || code > 0xFFFF || !TextToInt(f[1], prio) || prio < 0)
      continue;
    TXEvDef* d = List.AddItem();
    d->FSetCode(code);
    d->Priority = prio;
    d->Txt = Cp1250ToUtf8(f[2]);
    if (f.size() > 3) d->Status = Cp1250ToUtf8(f[3]);
    Last = uint16_t(code);
    added = true;
  }
  return added;
}

// Each round writes the last known code, high byte first (300 goes out as 1, 44), runs command 7
// and only then reads the text that command prepared.
int32_t TDeviceV3Func::ReadEvDefs(TXEvDefList& List) {
  uint16_t last = 0;
  int32_t r = 0;
  std::string piece(EvDefPiece, '\0');
  for (;;) {
    const uint8_t code[2] = {uint8_t(last >> 8), uint8_t(last)};
    if ((r = Write(aeEvDefCode, code, 2)) != 0 || (r = ForceWork(7, 3000)) != 0 ||
        (r = Read(aeEvDefText, piece.data(), piece.size())) != 0)
      break;
    // strnlen bounds the text when a piece fills the buffer without a terminating zero.
    std::string text(piece.data(), strnlen(piece.data(), piece.size()));
    if (text.empty()) break;
    // The marker: the character "2" or the byte 2 ends the definitions.
    const char marker = text.back();
    text.pop_back();
    // The end marker is tested before progress, so a final piece may add nothing without being an
    // error.
    const uint16_t before = last;
    AddEvDefLines(text, List, last);
    if (marker == '2' || marker == 2) break;
    // A piece that does not move on would be asked for forever.
    if (last == before) {
      r = trc::RecorderData;
      break;
    }
  }
  return r;
}

int32_t TDeviceV3Func::GetEvDef(std::string& Strm) {
  if (!FOpened) return NotOpen;
  auto list = NewNode<TXEvDefList>();
  FillStdInfo(*list);
  const int32_t r = ReadEvDefs(*list);
  list->SaveToStr(Strm, true, 0, true);
  return r;
}

// Failing to read the definitions leaves the texts empty and does not fail GetEvents.
void TDeviceV3Func::NameUnknownCodes(TXEventList& Events) {
  if (Events.ChildCount() == 0) return;
  auto defs = NewNode<TXEvDefList>();
  if (ReadEvDefs(*defs) != 0) return;  // nothing to tell by
  for (size_t i = 0; i < Events.ChildCount(); ++i)
    if (TXEvent* e = Events.GetItem(i); e && e->Text.empty() && !defs->FindEv(e->Code))
      e->Text = v3::V3Text("KEY_UNKNOWN_EVENT") + " (" + v3::V3Text("KEY_EVENT_CODE") + " " +
                std::to_string(e->Code) + ")";
}

}  // namespace corvanta
