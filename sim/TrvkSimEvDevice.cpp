/*
 * Extends the base recorder to the TrvkEV type, with its own configuration record, a table of
 * recordings, two event rings and a status block. Commands still arrive through the base mailbox,
 * but Execute here numbers them differently. Event and status setters change fields and then
 * rebuild the affected block from them: WriteEventHead writes a ring's header and then calls
 * WriteStatusBlock, which copies both headers and closes with a CRC. Fault counters spoil only the
 * bytes handed to the reader, so the stored memory stays intact and a repeated read can succeed.
 */
#include "TrvkSimEvDevice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <cstring>

#include "MbusFrame.h"
#include "TrvkSimBytes.h"

namespace corvanta::sim {

namespace {

using trvkbytes::Be16;
using trvkbytes::Be32;
using trvkbytes::Text;

constexpr size_t kRecSize = TrvkSimDevice::CfgSize;
// The record's parts join without gaps: 18 analog blocks of 128 from 148 end at 2452, 18
// calibration records of 24 end at 2884, and a card is 4 + 14 * 90 = 1264 bytes.
constexpr size_t kAnalog0 = 148, kAnalogSize = 128, kCard0 = 2884, kCardSize = 1264, kInputSize = 90;

}  // namespace

// The base constructor has already laid out the memory, the descriptor and a version-2 record;
// this one redirects entries and replaces the record through SetRecord.
TrvkEvSimDevice::TrvkEvSimDevice() : TrvkSimDevice("TrvkEV") {
  // The table's further entries; 0 to 26 stand as the version-2 recorder has them.
  const std::pair<int, uint32_t> entries[] = {{20, InfoAdr},       {21, VerAdr},   {35, WriteFaultAdr},
                                              {36, BlockedAdr},    {17, BusyAdr}, {32, AckAdr}};
  for (auto [i, v] : entries) PutBe32(DescrAdr + 4 * uint32_t(i), v);
  std::vector<uint8_t> info(InfoSize, 0);
  Be32(info, 0, InfoSign);
  Be32(info, 4, 4321);
  info[12] = 0;                   // DHCP off
  Be32(info, 16, 0x0100007F);     // 127.0.0.1, first octet lowest
  Text(info, 188, "TrvkEV", 16);
  Text(info, 204, "REJ-EV-01", 16);
  Text(info, 220, "Stacja zdarze\xF1", 64);
  // The signature stands a second time at 296; SetInfoSignature can change either one alone.
  Be32(info, 296, InfoSign);
  SimDevice::WriteMemory(0, InfoAdr, info.data(), info.size());
  std::vector<uint8_t> ver(VerSize, 0);
  static const char* const Names[] = {"HOST-START", "HOST-MAIN", "HOST-XILINX", "BECK-MAIN", "BECK-XILINX", ""};
  for (size_t r = 0; r < 5; ++r) {
    const size_t at = 36 * r;
    Be16(ver, at, 1);
    Text(ver, at + 2, Names[r], 18);
    Be16(ver, at + 20, uint16_t(r + 1));
    Be16(ver, at + 22, uint16_t(300 + r));
    Be16(ver, at + 24, uint16_t(2024));
    ver[at + 26] = 3;
    ver[at + 27] = uint8_t(r + 1);
  }
  SimDevice::WriteMemory(0, VerAdr, ver.data(), ver.size());
  // Replaces the 301 the loop gave record 1, HOST-MAIN.
  SetMinorVersion(305);
  SetRecord(DefaultRecord(100));
  // The card's list file is rebuilt by the recorder; nothing to do for a model whose
  // tests write the list themselves.
  OnShell("LOAD_FILE_TAB", [](SimDevice&, std::string_view) { return ShellAnswer{}; });
  AddMemory(0, RecTableAdr, 0x1000, 0);  // the table and the compact-flash status block
  // Entries 6, 12 and 14 pointed at the base class's newest header, acknowledgement address and
  // status byte; from here they point at the table, the card state and the status block. The
  // acknowledgement address is reached through entry 32 instead.
  PutBe32(DescrAdr + 4 * 6, RecTableAdr);
  PutBe32(DescrAdr + 4 * 12, CardStateAdr);
  PutBe32(DescrAdr + 4 * 14, StatusBlockAdr);
  PutBe32(DescrAdr + 4 * 33, EvHeadAdr);
  PutBe32(DescrAdr + 4 * 34, EvHeadAdr + 32);
  AddMemory(0, EvRingAdr, 2 * EvRingRoom, 0xFF);
  AddMemory(0, EvDefTextAdr, 0x4000 + 2, 0);
  PutBe32(DescrAdr + 4 * 28, EvDefTextAdr);
  PutBe32(DescrAdr + 4 * 29, EvDefCodeAdr);
  // Every entry filled by the recorder, none holding a recording yet.
  std::vector<uint8_t> table(64 * 48, 0);
  for (size_t i = 0; i < 64; ++i) table[48 * i] = 1;
  SimDevice::WriteMemory(0, RecTableAdr, table.data(), table.size());
  // Each call also rewrites the status block, so the rings and the area from RecTableAdr must be
  // mapped by now.
  SetEventLog(0, 64, 20);
  SetEventLog(1, 32, 20);
  SetStatusBlock(0, 0);
  PutBe32(DescrAdr + 4 * 23, SntpAdr);
  PutBe32(DescrAdr + 4 * 22, GpsAdr);
  PutBe32(DescrAdr + 4 * 30, NetAdr);
  SetSntp({3, 42, {2026, 3, 4, 5, 6, 7, 89}, 0x0A00000A});
  SetGps({true, 1, 0, 1200, 600, {2026, 3, 4, 5, 0, 0, 0}, 7, 9});
  SetNet({2, 0x0003, {0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E}, 0x0100007F, 0x00FFFFFF, 0xFE00007F});
  SetCardInfo(12, 40, 29, 512u << 20, 3u << 19);
  SetEvDefPieces({"1|1|Pobudzenie\r\n2|1|Wyzwolenie|ON\r\n1", "3|2|Awaria zasilania\r\n4|0|Restart\r\n2"});
}

// Recordings are found through the 64-entry table, not through links in their headers. An image
// shorter than 184 bytes or one that no longer fits gives false and changes nothing.
bool TrvkEvSimDevice::AddRecordingV3(const std::vector<uint8_t>& image, bool ack) {
  auto l = Lock();
  if (image.size() < 184 || FRecEnd + image.size() > RecArea + RecAreaSize) return false;
  std::vector<uint8_t> e(48, 0);
  e[0] = 1;
  e[1] = 1;
  e[2] = ack ? 1 : 0;
  std::copy(image.begin() + 20, image.begin() + 24, e.begin() + 4);   // number
  std::copy(image.begin() + 24, image.begin() + 36, e.begin() + 8);   // trigger time
  Be32(e, 32, FRecEnd);
  Be32(e, 36, uint32_t(image.size()));
  std::copy(image.begin() + 162, image.begin() + 164, e.begin() + 40);  // cause
  auto be32 = [&](size_t at) {
    return (uint32_t(image[at]) << 24) | (uint32_t(image[at + 1]) << 16) | (uint32_t(image[at + 2]) << 8) | image[at + 3];
  };
  const uint32_t rate = be32(68);
  // Samples before the trigger turned into milliseconds: 800 samples at 4000 Hz give 200. A rate
  // of 0 gives 0 instead of a division by zero.
  Be16(e, 42, uint16_t(rate ? std::lround(1000.0 * be32(60) / rate) : 0));
  std::copy(image.begin() + 164, image.begin() + 168, e.begin() + 44);  // cause parameter
  SimDevice::WriteMemory(0, FRecEnd, image.data(), image.size());
  // Rounded up to a multiple of four, so an image of 185 bytes takes 188.
  FRecEnd += uint32_t(image.size() + 3) & ~3u;
  // The table wraps: the 65th recording takes over entry 0, while the older image stays in memory
  // without an entry.
  SimDevice::WriteMemory(0, RecTableAdr + uint32_t(48 * (FRecEntries++ % 64)), e.data(), e.size());
  return true;
}

// Rebuilds the whole 32-byte header from the counters, so a caller must pass the part limit again.
// The status block follows because it holds a copy that would otherwise be stale. Callers hold the
// lock.
void TrvkEvSimDevice::WriteEventHead(int log, uint16_t partLimit) {
  std::vector<uint8_t> h(32, 0);
  Be32(h, 0, 0x88442390);
  Be32(h, 4, EvRingAdr + EvRingRoom * uint32_t(log));
  Be16(h, 8, partLimit);
  Be16(h, 10, FEvIndex[size_t(log)]);
  Be32(h, 12, FEvWritten[size_t(log)]);
  // The ring's size in bytes: 64 records give 1024.
  Be32(h, 16, FEvRecords[size_t(log)] * 16);
  Be32(h, 20, EvGuardAdr + uint32_t(log));
  Be32(h, 24, 0x88112322);
  SimDevice::WriteMemory(0, EvHeadAdr + 32 * uint32_t(log), h.data(), h.size());
  WriteStatusBlock();
}

// Wipes the ring's whole room, not just the records in use, and starts the ids again at 1. More
// records than the room holds are cut to what fits.
void TrvkEvSimDevice::SetEventLog(int log, uint32_t Records, uint16_t PartLimit) {
  auto l = Lock();
  FEvRecords[size_t(log)] = std::min<uint32_t>(Records, EvRingRoom / 16);
  FEvWritten[size_t(log)] = 0;
  FEvIndex[size_t(log)] = 0;
  const std::vector<uint8_t> empty(EvRingRoom, 0xFF);
  SimDevice::WriteMemory(0, EvRingAdr + EvRingRoom * uint32_t(log), empty.data(), empty.size());
  WriteEventHead(log, PartLimit);
}

// Makes a time from the id the event will get, so successive events differ: id 125 gives second 5
// and millisecond 125. The lock is released before the other overload takes it.
void TrvkEvSimDevice::AddEvent(int log, uint16_t code) {
  uint32_t id = 0;
  {
    auto l = Lock();
    id = FEvWritten[size_t(log)] + 1;
  }
  AddEvent(log, code, {2026, 3, 4, 5, 6, int(id % 60), int(id % 1000)});
}

// Writes one 16-byte entry at the write index, then moves index and count on and renews the
// header. The year is kept as one byte counted from 2000, so 2026 becomes 26.
void TrvkEvSimDevice::AddEvent(int log, uint16_t code, const TDateTimeParts& when) {
  auto l = Lock();
  const size_t g = size_t(log);
  // A log without records takes nothing; going on would also divide by zero where the index wraps.
  if (FEvRecords[g] == 0) return;
  std::vector<uint8_t> e(16, 0);
  const uint32_t id = FEvWritten[g] + 1;
  Be32(e, 0, id);
  const uint8_t parts[] = {uint8_t(when.Year - 2000), uint8_t(when.Month),  uint8_t(when.Day),
                           uint8_t(when.Hour),        uint8_t(when.Minute), uint8_t(when.Second)};
  std::copy(std::begin(parts), std::end(parts), e.begin() + 4);
  Be16(e, 10, uint16_t(when.MilliSecond));
  Be16(e, 12, code);
  const uint16_t crc = mbus::Crc16(e.data(), 14);
  // The CRC goes low byte first, although the entry's other numbers are big-endian.
  e[14] = uint8_t(crc);
  e[15] = uint8_t(crc >> 8);
  SimDevice::WriteMemory(0, EvRingAdr + EvRingRoom * uint32_t(log) + 16 * FEvIndex[g], e.data(), e.size());
  // With 64 records the event after index 63 goes to index 0 and overwrites the oldest, while its
  // id goes on to 65.
  FEvIndex[g] = uint16_t((FEvIndex[g] + 1) % FEvRecords[g]);
  ++FEvWritten[g];
  // The part limit is kept only in the header itself, so it is read back before the header is
  // rebuilt.
  const std::vector<uint8_t> h = Memory(0, EvHeadAdr + 32 * uint32_t(log) + 8, 2);
  WriteEventHead(log, uint16_t((h[0] << 8) | h[1]));
}

// Moves the counters without touching the entries. The next AddEvent uses written + 1 as its id
// and writeIndex as its place, which lets a test start near a wrap; writeIndex is not checked
// against the log's size.
void TrvkEvSimDevice::SetEventCounters(int log, uint32_t written, uint16_t writeIndex) {
  auto l = Lock();
  FEvWritten[size_t(log)] = written;
  FEvIndex[size_t(log)] = writeIndex;
  const std::vector<uint8_t> h = Memory(0, EvHeadAdr + 32 * uint32_t(log) + 8, 2);
  WriteEventHead(log, uint16_t((h[0] << 8) | h[1]));
}

// Flips bits in the low CRC byte, so the entry's contents stay but its check fails. A second call
// on the same entry restores it.
void TrvkEvSimDevice::DamageEvent(int log, uint32_t index) {
  const uint32_t at = EvRingAdr + EvRingRoom * uint32_t(log) + 16 * index + 14;
  std::vector<uint8_t> b = Memory(0, at, 1);
  b[0] ^= 0x5A;
  SimDevice::WriteMemory(0, at, b.data(), 1);
}

// Starts again at the first piece and forgets the codes noted so far.
void TrvkEvSimDevice::SetEvDefPieces(std::vector<std::string> pieces) {
  auto l = Lock();
  FEvDefPieces = std::move(pieces);
  FEvDefNext = 0;
  FEvDefCodes.clear();
}

std::vector<uint16_t> TrvkEvSimDevice::EvDefCodes() const {
  auto l = Lock();
  return FEvDefCodes;
}

void TrvkEvSimDevice::SetEventGuardReads(int k) {
  auto l = Lock();
  FEvGuardReads = k;
}

void TrvkEvSimDevice::SetStatusBlock(uint8_t flags, uint8_t filling) {
  auto l = Lock();
  FStatusFlags = flags;
  FFilling = filling;
  WriteStatusBlock();
}

void TrvkEvSimDevice::SetAnalogValue(size_t channel, float value) {
  auto l = Lock();
  FAnalog.at(channel) = value;
  WriteStatusBlock();
}

void TrvkEvSimDevice::SetCardWord(size_t card, uint16_t word) {
  auto l = Lock();
  FCardWords.at(card) = word;
  WriteStatusBlock();
}

// Builds all 196 bytes afresh, so a change to any field it shows needs this call before a reader
// sees it. The event headers are copied from memory and must be written first. Callers hold the
// lock.
void TrvkEvSimDevice::WriteStatusBlock() {
  std::vector<uint8_t> b(196, 0);
  b[4] = FStatusFlags;
  b[5] = FFilling;
  // The recorder keeps copies of the service log's header and the event log's.
  const std::vector<uint8_t> heads = Memory(0, EvHeadAdr, 64);
  // Log 1's header goes to 8 and log 0's to 40, the reverse of their order in memory.
  std::copy(heads.begin() + 32, heads.end(), b.begin() + 8);
  std::copy(heads.begin(), heads.begin() + 32, b.begin() + 40);
  for (size_t k = 0; k < FCardWords.size(); ++k) Be16(b, 88 + 2 * k, FCardWords[k]);
  for (size_t i = 0; i < FAnalog.size(); ++i) Be32(b, 108 + 4 * i, std::bit_cast<uint32_t>(FAnalog[i]));
  // Covers the first 194 bytes and stands in the last two, low byte first.
  const uint16_t crc = mbus::Crc16(b.data(), b.size() - 2);
  b[194] = uint8_t(crc);
  b[195] = uint8_t(crc >> 8);
  SimDevice::WriteMemory(0, StatusBlockAdr, b.data(), b.size());
}

void TrvkEvSimDevice::SetStatusBadReads(int k) {
  auto l = Lock();
  FStatusBadReads = k;
}

void TrvkEvSimDevice::SetTableIncompleteReads(int k) {
  auto l = Lock();
  FIncompleteReads = k;
}

void TrvkEvSimDevice::SetCardState(uint8_t state) { SimDevice::WriteMemory(0, CardStateAdr, &state, 1); }

// Begins two bytes after the state byte, so SetCardState's value is kept. The four long numbers
// follow the 16-bit file count directly, at 2, 6, 10 and 14.
void TrvkEvSimDevice::SetCardInfo(uint16_t files, uint32_t newest, uint32_t oldest, uint32_t size, uint32_t free) {
  std::vector<uint8_t> b(18, 0);
  Be16(b, 0, files);
  Be32(b, 2, newest);
  Be32(b, 6, oldest);
  Be32(b, 10, size);
  Be32(b, 14, free);
  SimDevice::WriteMemory(0, CardStateAdr + 2, b.data(), b.size());
}

namespace {

// Takes ten bytes: the year, five single bytes, a zero and the milliseconds. 2026 is written 07
// EA, and 89 ms as 00 59.
void PutStamp(std::vector<uint8_t>& b, size_t at, const TrvkEvSimDevice::Stamp& t) {
  Be16(b, at, t.Year);
  const uint8_t f[] = {t.Month, t.Day, t.Hour, t.Minute, t.Second, 0};
  std::copy(std::begin(f), std::end(f), b.begin() + long(at + 2));
  Be16(b, at + 8, t.Ms);
}

}  // namespace

void TrvkEvSimDevice::SetSntp(const SntpBlock& s) {
  std::vector<uint8_t> b(20, 0);
  b[0] = s.State;
  Be16(b, 2, s.Answers);
  PutStamp(b, 4, s.Last);
  Be32(b, 16, s.Server);
  SimDevice::WriteMemory(0, SntpAdr, b.data(), b.size());
}

void TrvkEvSimDevice::SetGps(const GpsBlock& g) {
  std::vector<uint8_t> b(40, 0);
  b[0] = g.On ? 1 : 0;
  b[1] = g.FrameOk;
  b[2] = g.PulseOk;
  Be16(b, 4, g.Frames);
  Be16(b, 6, g.Pulses);
  PutStamp(b, 8, g.Last);
  b[36] = g.Quality;
  b[37] = g.Satellites;
  SimDevice::WriteMemory(0, GpsAdr, b.data(), b.size());
}

void TrvkEvSimDevice::SetNet(const NetBlock& n) {
  std::vector<uint8_t> b(24, 0);
  Be16(b, 0, uint16_t(n.Ppp));
  Be16(b, 2, n.Flags);
  std::copy(n.Mac.begin(), n.Mac.end(), b.begin() + 4);
  Be32(b, 12, n.Ip);
  Be32(b, 16, n.Mask);
  Be32(b, 20, n.Gateway);
  SimDevice::WriteMemory(0, NetAdr, b.data(), b.size());
}

// Only the table entry changes; the block it pointed at keeps its contents and its address.
void TrvkEvSimDevice::UnmapEntry(int entry) { PutBe32(DescrAdr + 4 * uint32_t(entry), 0x00F00000); }

// Edits the record in r only; SetRecord puts it into the device. Bit e of enabled switches input e
// + 1, so 0x0005 turns on inputs 1 and 3 and turns off the rest of the 14. Their other flag bits
// and existing names stay.
void TrvkEvSimDevice::SetRecordCard(std::vector<uint8_t>& r, size_t k, uint32_t type, uint16_t enabled) {
  const size_t card = kCard0 + kCardSize * k;
  Be32(r, card, type);
  for (size_t e = 0; e < 14; ++e) {
    const size_t in = card + 4 + kInputSize * e;
    const uint16_t flags = uint16_t((r[in] << 8) | r[in + 1]);
    Be16(r, in, (enabled >> e) & 1 ? uint16_t(flags | 1) : uint16_t(flags & ~1u));
    // The literal is split after 9C because a hex escape takes in every hex digit that follows,
    // and c is one.
    if (r[in + 6] == 0) Text(r, in + 6, "Wej\x9C" "cie K" + std::to_string(k + 1) + "W" + std::to_string(e + 1), 64);
  }
  SetRecordCrc(r);
}

// The base read comes first, with the clock and busy byte handled there; the faults are then laid
// over its answer. Each counter falls by one per spoiled read and does nothing at 0.
SimDevice::DevError TrvkEvSimDevice::ReadMemory(int channel, uint32_t address, uint32_t count, std::vector<uint8_t>& out) {
  const DevError r = TrvkSimDevice::ReadMemory(channel, address, count, out);
  // The first byte of the last table entry, 3024 bytes in. Clearing that filled mark makes the
  // table look unfinished to any read that covers it.
  constexpr uint32_t last = RecTableAdr + 63 * 48;
  if (r == DevError::None && channel == 0 && address <= last && address + count > last) {
    auto l = Lock();
    if (FIncompleteReads > 0) {
      --FIncompleteReads;
      out[last - address] = 0;
    }
  }
  if (r == DevError::None && channel == 0 && address == StatusBlockAdr && count >= 196) {
    auto l = Lock();
    if (FStatusBadReads > 0) {
      --FStatusBadReads;
      // A byte inside the CRC's range, so the block fails its check.
      out[100] ^= 0x5A;
    }
  }
  // Only single-byte reads of a guard count, and both logs draw on the same counter.
  if (r == DevError::None && channel == 0 && (address == EvGuardAdr || address == EvGuardAdr + 1) && count == 1) {
    auto l = Lock();
    if (FEvGuardReads > 0) {
      --FEvGuardReads;
      out[0] = 1;
    }
  }
  return r;
}

// Stores the bytes as they are, without a new CRC, unlike the base class's SetCfgRecord; this lets
// a test install a broken record. A shorter one leaves the old tail in place.
void TrvkEvSimDevice::SetRecord(const std::vector<uint8_t>& deviceOrder) {
  SimDevice::WriteMemory(0, CfgRdAdr, deviceOrder.data(), std::min<size_t>(deviceOrder.size(), kRecSize));
}

// Padded with zeros, where the base constructor pads the same field with blanks.
void TrvkEvSimDevice::SetTypeText(const std::string& text) {
  std::vector<uint8_t> t(16, 0);
  Text(t, 0, text, 16);
  SimDevice::WriteMemory(0, 0x41B0, t.data(), t.size());
}

void TrvkEvSimDevice::SetInfoTypeText(const std::string& text) {
  std::vector<uint8_t> t(16, 0);
  Text(t, 0, text, 16);
  SimDevice::WriteMemory(0, InfoAdr + 188, t.data(), t.size());
}

// The id stands in both the info block and the record, so both change together, and the record
// needs a new CRC after it.
void TrvkEvSimDevice::SetDeviceId(const std::string& id) {
  std::vector<uint8_t> t(16, 0);
  Text(t, 0, id, 16);
  SimDevice::WriteMemory(0, InfoAdr + 204, t.data(), t.size());
  std::vector<uint8_t> r = Memory(0, CfgRdAdr, kRecSize);
  Text(r, 30, id, 16);
  SetRecordCrc(r);
  SetRecord(r);
}

void TrvkEvSimDevice::SetInfoSignature(int which, uint32_t value) {
  static constexpr uint32_t At[] = {0, 296, 596};
  PutBe32(InfoAdr + At[which], value);
}

// The field at 22 of the second 36-byte version record, HOST-MAIN.
void TrvkEvSimDevice::SetMinorVersion(uint16_t minor) {
  const uint8_t b[2] = {uint8_t(minor >> 8), uint8_t(minor)};
  SimDevice::WriteMemory(0, VerAdr + 36 + 22, b, 2);
}

void TrvkEvSimDevice::SetCalibrationFailsAt(int rateIndex) {
  auto l = Lock();
  FCalibFailRate = rateIndex;
}

// Byte 5000 lies inside the CRC's range, so the record in force fails its check until this is
// called again or a good record is set.
void TrvkEvSimDevice::DamageRecord() {
  std::vector<uint8_t> b = Memory(0, CfgRdAdr + 5000, 1);
  b[0] ^= 0x5A;
  SimDevice::WriteMemory(0, CfgRdAdr + 5000, b.data(), 1);
}

// Needs a full-size record and must follow the last change to it. Low byte first at the very end
// makes the CRC over the whole record 0, which is the test TakeRecord makes.
void TrvkEvSimDevice::SetRecordCrc(std::vector<uint8_t>& r) {
  const uint16_t crc = mbus::Crc16(r.data(), kRecSize - 2);
  r[kRecSize - 2] = uint8_t(crc);
  r[kRecSize - 1] = uint8_t(crc >> 8);
}

// Keeps the type text, without which TakeRecord would refuse the record if a host wrote it back.
std::vector<uint8_t> TrvkEvSimDevice::ZeroRecord() {
  std::vector<uint8_t> r(kRecSize, 0);
  Text(r, 14, "TrvkEV", 16);
  Be16(r, 110, 100);
  SetRecordCrc(r);
  return r;
}

std::vector<uint8_t> TrvkEvSimDevice::DefaultRecord(uint16_t Ver) {
  std::vector<uint8_t> r(kRecSize, 0);
  Text(r, 14, "TrvkEV", 16);
  Text(r, 30, "REJ-EV-01", 16);
  Text(r, 46, "Stacja zdarze\xF1", 64);
  Be16(r, 110, Ver);
  Be32(r, 112, 4321);
  Be16(r, 116, 1);    // clear automatically
  Be16(r, 118, 9);    // 4000 Hz
  Be16(r, 120, 200);  // ms before
  Be16(r, 122, 500);  // ms after
  // The password texts: byte strings, like every text of the record.
  Text(r, 124, "oper", 6);
  // PasswordLevel reads both fields: a match here grants level 2, one with the field at 124 level
  // 1.
  Text(r, 130, "admin", 6);
  Be16(r, 144, 1);
  for (size_t n = 0; n < 18; ++n) {
    const size_t a = kAnalog0 + kAnalogSize * n;
    const bool volts = n < 8;
    Be32(r, a, n < 16 ? 1 : 0);
    Be32(r, a + 8, std::bit_cast<uint32_t>(volts ? 100.0f : 5.0f));
    Be32(r, a + 12, std::bit_cast<uint32_t>(volts ? 1100.0f : 80.0f));
    Be32(r, a + 32, std::bit_cast<uint32_t>(volts ? 60000.0f : 300.0f));
    Be32(r, a + 36, std::bit_cast<uint32_t>(volts ? 40000.0f : 10.0f));
    // Texts in the recorder's code page 1250.
    Text(r, a + 44, (volts ? "U" : "I") + std::to_string(n + 1), 6);
    Text(r, a + 50, (volts ? "Napi\xEA" "cie " : "Pr\xB9" "d ") + std::to_string(n + 1), 64);
    Text(r, a + 114, volts ? "V" : "A", 6);
    Text(r, a + 120, volts ? "kV" : "A", 6);
    const size_t c = 2452 + 24 * n;
    // Four factors of 1 follow eight bytes left 0.
    for (size_t g = 0; g < 4; ++g) Be32(r, c + 8 + 4 * g, std::bit_cast<uint32_t>(1.0f));
  }
  for (size_t k = 0; k < 2; ++k) {
    const size_t card = kCard0 + kCardSize * k;
    Be32(r, card, 2);  // IN12
    for (size_t e = 0; e < 12; ++e) {
      const size_t in = card + 4 + kInputSize * e;
      // The first four inputs of each card are on; the low bit is the one SetRecordCard switches.
      Be16(r, in, e < 4 ? 0x0301 : 0);
      r[in + 2] = 10;
      Text(r, in + 6, "Wej\x9C" "cie K" + std::to_string(k + 1) + "W" + std::to_string(e + 1), 64);
      Text(r, in + 70, "Pobudz.", 10);
      Text(r, in + 80, "Odpad", 10);
    }
  }
  Be16(r, 138, 50);   // level trigger
  Be16(r, 142, 2);    // time synchronisation every hour
  Be16(r, 15524, 500);
  Be16(r, 15526, 8);
  Be16(r, 15528, 5000);
  Be16(r, 15530, 1000);
  Text(r, 15532, "wy\xB3\xB9" "czony", 10);
  Text(r, 15542, "za\xB3\xB9" "czony", 10);
  Be16(r, 15750, 60);  // SNTP interval
  Be16(r, 15760, 123);
  Be16(r, 15762, 123);
  r[15844] = 1;        // printer on RS232
  r[15846] = 80;
  r[15842] = 17;
  r[15843] = 19;
  Text(r, 15848, "4800,8-E-1", 20);
  r[15869] = 1;  // Modbus station
  r[15871] = 1;
  r[15876] = 1;  // Modbus TCP station
  Be16(r, 15768, uint16_t(int16_t(1)));
  Be32(r, 15736, 0x0100007F);
  Be32(r, 15740, 0x00FFFFFF);
  SetRecordCrc(r);
  return r;
}

// Replaces the base class's commands entirely: here 1 sets the clock, 2 takes the record, 3
// acknowledges and 5 logs in, where the base uses 3, 1, 2 and 6. As the base version is not
// called, the forced result has to be checked here again.
uint32_t TrvkEvSimDevice::Execute(uint8_t cmd) {
  if (FResults[cmd] != 0) return FResults[cmd];
  switch (cmd) {
    case 1: SetClockFromWritten(); return 0;
    case 2: return TakeRecord();
    case 7: {  // the next piece of the event definitions
      const std::vector<uint8_t> c = Memory(0, EvDefCodeAdr, 2);
      FEvDefCodes.push_back(uint16_t((c[0] << 8) | c[1]));
      // Starts all zero and takes at most 16383 characters, so a closing zero always remains. Once
      // the pieces are used up the host reads an empty text.
      std::vector<uint8_t> t(0x4000, 0);
      if (FEvDefNext < FEvDefPieces.size()) {
        const std::string& p = FEvDefPieces[FEvDefNext++];
        std::copy_n(p.begin(), std::min<size_t>(p.size(), t.size() - 1), t.begin());
      }
      SimDevice::WriteMemory(0, EvDefTextAdr, t.data(), t.size());
      return 0;
    }
    case 4: {
      std::vector<uint8_t> s = Memory(0, StatusAdr, 1);
      s[0] &= uint8_t(~0x04);
      SimDevice::WriteMemory(0, StatusAdr, s.data(), 1);
      return 0;
    }
    case 3: return Acknowledge();
    case 5: Login(); return 0;
    case 8: return Calibrate();
    case 9:
    case 10: {
      SetRecord(cmd == 9 ? DefaultRecord(100) : ZeroRecord());
      return 0;
    }
    default: return 0;  // 6: nothing this model keeps
  }
}

// The written record is taken only with its CRC intact and its type text.
uint16_t TrvkEvSimDevice::PasswordLevel(const std::string& given) const {
  // Read from the record in force, so a newly taken record changes the passwords at once.
  const std::vector<uint8_t> p = Memory(0, CfgRdAdr + 124, 12);
  if (p.size() != 12) return 0;
  const auto text = [&](size_t at) {
    std::string t(p.begin() + long(at), p.begin() + long(at + 6));
    return t.substr(0, t.find('\0'));
  };
  // Asked first, so if both fields hold the same text the higher level wins. Login never passes an
  // empty text, so an empty field grants nothing.
  if (given == text(6)) return 2;
  if (given == text(0)) return 1;
  return 0;
}

// The entry of the number written at the acknowledgement's address gets its flag and
// the clock's time, as the recorder keeps them for the next read of its table.
uint32_t TrvkEvSimDevice::Acknowledge() {
  const uint32_t number = GetBe32(AckAdr);
  // Looks only at entries written so far, and at no more than the table's 64 once it has wrapped.
  for (size_t i = 0; i < std::min<size_t>(FRecEntries, 64); ++i) {
    const uint32_t at = RecTableAdr + uint32_t(48 * i);
    std::vector<uint8_t> e = Memory(0, at, 48);
    const uint32_t held = (uint32_t(e[4]) << 24) | (uint32_t(e[5]) << 16) | (uint32_t(e[6]) << 8) | e[7];
    if (!e[1] || held != number) continue;
    // A recording already acknowledged keeps its first time, and the command still succeeds.
    if (e[2]) return 0;
    e[2] = 1;
    const std::array<uint8_t, 12> now = ClockBytes();
    // The 12 bytes at 20 to 31 lie between the trigger time and the image's address.
    std::copy(now.begin(), now.end(), e.begin() + 20);
    SimDevice::WriteMemory(0, at, e.data(), e.size());
    return 0;
  }
  return 0;  // a number the table does not hold: nothing to mark
}

uint32_t TrvkEvSimDevice::TakeRecord() {
  const std::vector<uint8_t> r = Memory(0, CfgWrAdr, kRecSize);
  // Seven bytes with the closing zero, so a longer text that merely begins the same way is
  // refused.
  const bool typeOk = std::memcmp(&r[14], "TrvkEV\0", 7) == 0;
  // A refusal returns 24 and leaves the record in force as it was.
  if (mbus::Crc16(r.data(), r.size()) != 0 || !typeOk) return 24;
  SimDevice::WriteMemory(0, CfgRdAdr, r.data(), r.size());
  return 0;
}

// The 18 calibration records of the write area get offsets for the rate written there.
uint32_t TrvkEvSimDevice::Calibrate() {
  const std::vector<uint8_t> rate = Memory(0, CfgWrAdr + 118, 2);
  const int index = (rate[0] << 8) | rate[1];
  // Returns before anything is written, so the offsets keep their old values.
  if (index == FCalibFailRate) return 105;  // 605: offset out of range in channel 6
  // Each record has one offset word per group; indexes other than 9, 10 and 11 share group 0.
  const int group = index == 9 ? 3 : index == 11 ? 2 : index == 10 ? 1 : 0;
  std::vector<uint8_t> c = Memory(0, CfgWrAdr + CalibOffset, 18 * 24);
  // Offsets differ by rate and channel so a mix-up shows: index 9 gives the third channel 9 * 10 +
  // 2 = 92, in its fourth word. The other groups' words are kept, and the record in force changes
  // only when command 2 takes the write area.
  for (size_t n = 0; n < 18; ++n) Be16(c, 24 * n + 2 * size_t(group), uint16_t(int16_t(index * 10 + int(n))));
  SimDevice::WriteMemory(0, CfgWrAdr + CalibOffset, c.data(), c.size());
  return 0;
}

}  // namespace corvanta::sim
