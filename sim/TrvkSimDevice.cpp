/*
 * Models the recorder by keeping its state as big-endian bytes in the base class's memory and
 * reacting when a host reads or writes them. A host stores a command's arguments, sets its command
 * word and then the flag at Mailbox; that write runs RunMailbox, which checks the level, calls
 * Execute and leaves a result word. Reads refresh the running clock and may overlay the busy byte.
 * Internal changes call SimDevice::WriteMemory by its qualified name, so they are not logged and
 * start no command.
 */
#include "TrvkSimDevice.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "TrvkSimBytes.h"

namespace corvanta::sim {

namespace {

using trvkbytes::Be16;
using trvkbytes::Be32;
using trvkbytes::Text;

// Cuts as well as pads, so the result always fills the 16-byte type field exactly.
std::string Padded(std::string s) {
  s.resize(16, ' ');
  return s;
}

}  // namespace

// The memory blocks come first, because SetVersion and SetCfgRecord at the end write into them.
TrvkSimDevice::TrvkSimDevice(const std::string& typeWord) {
  SetShortStatus("H8USR", DescrAdr);
  std::vector<uint8_t> head(17, 0);
  AddMemory(0, 0, head);
  const std::string t = Padded(typeWord);
  AddMemory(0, 0x41B0, std::vector<uint8_t>(t.begin(), t.end()));
  std::vector<uint8_t> d(DescrSize, 0);
  const std::pair<int, uint32_t> entries[] = {
      {0, 0x12345678}, {1, Mailbox},     {2, CfgRdAdr},    {3, CfgWrAdr},  {4, ResultAdr},
      {6, NewestAdr},  {7, ClockRdAdr},  {8, ClockWrAdr},  {12, AckAdr},   {14, StatusAdr},
      {15, Meas1Adr},  {16, Meas2Adr},   {17, BusyAdr},    {25, PasswordAdr}, {26, LevelAdr}};
  // Entry i stands at byte 4 * i, so entry 25 is at DescrAdr + 0x64; entries not listed stay 0.
  for (auto [i, v] : entries) Be32(d, 4 * size_t(i), v);
  AddMemory(0, DescrAdr, d);
  // 0x1000 bytes of small fields, then the read and the write area of CfgSize each: 0x311000 and
  // 0x315000, ending at 0x319000.
  AddMemory(0, WorkAdr, 0x1000 + 2 * CfgSize, 0);
  AddMemory(0, RecArea, RecAreaSize, 0);
  for (uint32_t a : {0x170u, 0x4180u, 0xA00010u}) AddMemory(0, a, 51, 0);
  SetVersion(0, {3, 12, 2023, 4, 5, 6, 7, 8});
  SetVersion(1, {1, 2, 2022, 1, 2, 3, 4, 5});
  SetVersion(2, {2, 7, 2021, 11, 12, 13, 14, 15});
  SetVersion(3, {5, 1, 2020, 2, 29, 23, 59, 58});
  SetVersion(4, {4, 310, 2024, 12, 31, 0, 0, 1});
  SetCfgRecord(DefaultCfgRecord(typeWord));
}

// The word at 16, the link to the older recording, stays 0 here; AddRecording fills it.
std::vector<uint8_t> TrvkSimDevice::HeaderImage(const RecHead& h) {
  std::vector<uint8_t> b(196, 0);
  Be32(b, 0, 196);
  Be32(b, 4, 0x2537AB22);
  Be32(b, 8, 0x2537AA66);
  Be32(b, 20, h.Number);
  Be16(b, 24, h.Year);
  b[26] = h.Month;
  b[27] = h.Day;
  b[28] = h.Hour;
  b[29] = h.Minute;
  b[30] = h.Second;
  Be16(b, 32, h.MilliSecond);
  Be32(b, 36, h.Ack ? 1 : 0);
  Be32(b, 60, uint32_t(h.Pre));
  Be32(b, 64, h.Post);
  Be32(b, 68, h.Rate);
  b[81] = h.Cause;
  // Low byte first, unlike the header's other numbers: 0x0102 becomes 02 01.
  b[82] = uint8_t(h.RmsChannels);
  b[83] = uint8_t(h.RmsChannels >> 8);
  Be32(b, 52, h.Serial);
  // Cutting to 79 in a field of 80 keeps at least one closing zero.
  Text(b, 92, h.Station.substr(0, 79), 80);
  return b;
}

// Returns 0, with nothing changed, for an image shorter than a header or one that no longer fits
// the area; a real address starts at RecArea, so 0 cannot be mistaken for one.
uint32_t TrvkSimDevice::AddRecording(std::vector<uint8_t> image) {
  auto l = Lock();
  const uint32_t at = FRecEnd;
  if (image.size() < 196 || at + image.size() > RecArea + RecAreaSize) return 0;
  // The old newest address must go into the link before NewestAdr is overwritten, or the chain is
  // lost. The first recording gets link 0, which ends the chain.
  Be32(image, 16, GetBe32(NewestAdr));
  SimDevice::WriteMemory(0, at, image.data(), image.size());
  PutBe32(NewestAdr, at);
  // The next image starts on a multiple of four: one of 198 bytes takes 200.
  FRecEnd = uint32_t(at + ((image.size() + 3) & ~size_t(3)));
  return at;
}

void TrvkSimDevice::LinkHeader(uint32_t address, uint32_t next) { PutBe32(address + 16, next); }

// Needs at least CfgSize bytes, and must run again after any change to the words it covers. A
// record of zeros gets the bare starting values, 0x0D80 and 0x1234.
void TrvkSimDevice::SetCfgChecksum(std::vector<uint8_t>& r) {
  uint16_t sum = 0x0D80, x = 0x1234;
  // Skips the two checksum words at the front and the last four bytes: the last word taken is at
  // 16378. The sum wraps at 16 bits.
  for (size_t o = 4; o + 4 < CfgSize; o += 2) {
    const uint16_t w = uint16_t((r[o] << 8) | r[o + 1]);
    sum = uint16_t(sum + w);
    x ^= w;
  }
  Be16(r, 0, sum);
  Be16(r, 2, x);
}

std::vector<uint8_t> TrvkSimDevice::DefaultCfgRecord(const std::string& typeWord) {
  std::vector<uint8_t> r(CfgSize, 0);
  Text(r, 14, Padded(typeWord), 16);
  Text(r, 30, "Stacja testowa", 64);
  Be32(r, 96, 1234);
  Be16(r, 104, 1);
  Be16(r, 106, 9);  // 4000 Hz
  Be16(r, 108, 200);
  Be16(r, 110, 1000);
  Be16(r, 128, 50);
  for (size_t i = 0; i < 18; ++i) {
    // Eighteen blocks of 84 bytes from 136 end at 1648, where the first input card begins.
    const size_t a = 136 + 84 * i;
    // Channels 1 to 8 and 18 are voltages, 9 to 17 currents.
    const bool volts = i < 8 || i == 17;
    Be32(r, a, (i < 16 ? 1u : 0u) | 0x80u);
    Be32(r, a + 8, std::bit_cast<uint32_t>(volts ? 200.f : 100.f));
    Be32(r, a + 12, std::bit_cast<uint32_t>(1.f));
    Be32(r, a + 16, std::bit_cast<uint32_t>(volts ? 160.f : 80.f));
    Be32(r, a + 64, std::bit_cast<uint32_t>(volts ? 60.f : 30.f));
    Be16(r, a + 26, 10000);
    char name[8];
    std::snprintf(name, sizeof name, "KA%zu", i + 1);
    Text(r, a + 28, name, 6);
    Text(r, a + 34, std::string(volts ? "Napiecie " : "Prad ") + name, 24);
    Text(r, a + 58, volts ? "V" : "A", 6);
  }
  for (size_t k = 0; k < 2; ++k) {
    const size_t c = 1648 + 976 * k;
    Be32(r, c, 2);  // twelve inputs
    for (size_t e = 0; e < 12; ++e) {
      // Input 3 of card 2 has k = 1 and e = 2, so it stands at 2624 + 4 + 120 = 2748 and is named
      // K2W3.
      const size_t p = c + 4 + 60 * e;
      Be32(r, p, 1);
      char name[8];
      std::snprintf(name, sizeof name, "K%zuW%zu", k + 1, e + 1);
      Text(r, p + 8, name, 6);
      Text(r, p + 14, std::string("Wejscie ") + name, 24);
    }
  }
  SetCfgChecksum(r);
  return r;
}

// While on, a write of the flag is stored and logged, but the command does not run either.
void TrvkSimDevice::SetFlagNeverClears(bool on) {
  auto l = Lock();
  FNeverClear = on;
}

// A result other than 0 also keeps the command's action from running, as Execute returns it first;
// 0 restores normal work. Numbers above 15 throw.
void TrvkSimDevice::SetCommandResult(uint8_t cmd, uint32_t result) {
  auto l = Lock();
  FResults.at(cmd) = result;
}

void TrvkSimDevice::SetCommandLevel(uint8_t cmd, uint16_t level) {
  auto l = Lock();
  FLevels.at(cmd) = level;
}

void TrvkSimDevice::SetDescrCheck(uint32_t value) { PutBe32(DescrAdr, value); }

void TrvkSimDevice::SetBusyReads(int reads) {
  auto l = Lock();
  FBusyLeft = reads;
}

int TrvkSimDevice::BusyReads() const {
  auto l = Lock();
  return FBusyReads;
}

// The busy byte is counted and overlaid only when a read starts exactly at BusyAdr; a longer read
// that merely passes over it gets the stored byte.
SimDevice::DevError TrvkSimDevice::ReadMemory(int channel, uint32_t address, uint32_t count,
                                              std::vector<uint8_t>& out) {
  auto l = Lock();
  // True for any overlap with the 12 clock bytes, so a read of just the milliseconds is fresh too.
  if (FClock && channel == 0 && address < ClockRdAdr + 12 && address + count > ClockRdAdr) {
    const std::array<uint8_t, 12> b = ClockBytes();
    SimDevice::WriteMemory(0, ClockRdAdr, b.data(), b.size());
  }
  const DevError e = SimDevice::ReadMemory(channel, address, count, out);
  if (e == DevError::None && channel == 0 && address == BusyAdr && count >= 1) {
    ++FBusyReads;
    // The overlay touches only the answer. With 2 set, two reads give 1 and the third the stored
    // byte; a negative count is never used up.
    if (FBusyLeft != 0) {
      out[0] = 1;
      if (FBusyLeft > 0) --FBusyLeft;
    }
  }
  return e;
}

void TrvkSimDevice::SetCfgRecord(std::vector<uint8_t> r) {
  r.resize(CfgSize, 0);
  SetCfgChecksum(r);
  SimDevice::WriteMemory(0, CfgRdAdr, r.data(), r.size());
}

std::vector<uint8_t> TrvkSimDevice::CfgRecord() const { return Memory(0, CfgRdAdr, CfgSize); }

// Cut to six characters because Login reads six bytes; a longer key could never match.
void TrvkSimDevice::SetPassword(const std::string& password, uint16_t level) {
  auto l = Lock();
  FPasswords[password.substr(0, 6)] = level;
}

// A second call replaces the clock, and a time set on the first is lost.
void TrvkSimDevice::RunClock() {
  auto l = Lock();
  FClock.emplace();
}

void TrvkSimDevice::SetStatusByte(uint8_t b) { SimDevice::WriteMemory(0, StatusAdr, &b, 1); }

std::vector<std::string> TrvkSimDevice::Log() const {
  auto l = Lock();
  return FLog;
}

// Also zeroes the counts Commands returns, but not the one of BusyReads.
void TrvkSimDevice::ClearLog() {
  auto l = Lock();
  FLog.clear();
  FCommands.fill(0);
}

int TrvkSimDevice::Commands(uint8_t cmd) const {
  auto l = Lock();
  return FCommands.at(cmd);
}

void TrvkSimDevice::PutBe32(uint32_t address, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  SimDevice::WriteMemory(0, address, b, 4);
}

uint32_t TrvkSimDevice::GetBe32(uint32_t address) const {
  const std::vector<uint8_t> b = Memory(0, address, 4);
  return b.size() == 4 ? (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3] : 0;
}

// A failed write is neither logged nor acted on. Two bytes written at Mailbox log "W:310000:2"
// before the "C:" lines of the commands they start, and those have finished when this returns.
SimDevice::DevError TrvkSimDevice::WriteMemory(int channel, uint32_t address, const uint8_t* data, size_t count) {
  auto l = Lock();
  const DevError e = SimDevice::WriteMemory(channel, address, data, count);
  if (e != DevError::None) return e;
  char line[40];
  std::snprintf(line, sizeof line, "W:%06X:%zu", address, count);
  FLog.push_back(line);
  if (channel == 0 && address == Mailbox && !FNeverClear) RunMailbox();
  return e;
}

void TrvkSimDevice::SetVersion(int index, const Version& v) {
  auto l = Lock();
  // An index above 5 throws here, before TextAdr is indexed with it.
  FVersions.at(size_t(index)) = v;
  // The host's versions also stand as texts in its memory.
  static constexpr uint32_t TextAdr[] = {0, 0, 0x170, 0xA00010, 0x4180, 0};
  if (TextAdr[index] == 0) return;
  char t[64];
  std::snprintf(t, sizeof t, "DATE : %02u.%02u.%02u TIME : %02u:%02u:%02u VER:%03u BLD:%03u    ",
                unsigned(v.Year % 100), v.Month, v.Day, v.Hour, v.Minute, v.Second, unsigned(v.Ver % 1000),
                unsigned(v.Build % 1000));
  // With two-digit date and time fields the text is exactly 51 characters; its closing zero is not
  // written.
  SimDevice::WriteMemory(0, TextAdr[index], reinterpret_cast<const uint8_t*>(t), 51);
}

void TrvkSimDevice::SetFlashCard(bool ready) {
  auto l = Lock();
  FCard = ready;
}

// Accepts codes 1, 2, 6, 7 and 8 on channel 1 and refuses others unlogged. The header must hold 16
// bytes, which are echoed; the payload is ignored.
SimDevice::DevError TrvkSimDevice::RawRequest(int channel, const uint8_t* header, const std::vector<uint8_t>&,
                                              uint8_t* answerHeader, std::vector<uint8_t>& answer) {
  auto l = Lock();
  const unsigned code = header[0] | (header[1] << 8);
  if (channel != 1 || code == 0 || code > 8 || (code > 2 && code < 6)) return DevError::BadParameter;
  std::copy(header, header + 16, answerHeader);
  answer.clear();
  if (code == 6) {
    answer.assign(24, 0);
    answer[0] = answer[3] = FCard ? 1 : 0;  // present and ready
  }
  // The processor's time record: little-endian year, month to hundredths.
  static constexpr uint8_t Time[8] = {0xE8, 0x07, 5, 6, 7, 8, 9, 25};
  if (code == 7) {  // GPS: on, frames and pulses fine, their counts, time, signal
    answer.assign(36, 0);
    answer[0] = answer[1] = answer[2] = 1;
    answer[4] = 7;   // frames received
    answer[6] = 12;  // synchronisation pulses received
    std::copy(Time, Time + 8, answer.begin() + 8);
    answer[26] = 3;  // signal quality
    answer[27] = 1;  // satellites seen
  }
  if (code == 8) {  // SNTP: on as a client, its last synchronisation
    answer.assign(28, 0);
    answer[0] = 1;
    answer[4] = 64;  // answers received
    std::copy(Time, Time + 8, answer.begin() + 6);
  }
  if (code == 2)
    for (const Version& v : FVersions) {
      const uint8_t rec[12] = {uint8_t(v.Ver), uint8_t(v.Ver >> 8), uint8_t(v.Build), uint8_t(v.Build >> 8),
                               uint8_t(v.Year), uint8_t(v.Year >> 8), v.Month, v.Day, v.Hour, v.Minute, v.Second, 0};
      answer.insert(answer.end(), rec, rec + 12);
    }
  FLog.push_back("R:" + std::to_string(code));
  return DevError::None;
}

// The flag was set: the command whose word is set runs, then word and flag clear.
void TrvkSimDevice::RunMailbox() {
  const std::vector<uint8_t> box = Memory(0, Mailbox, 2 + 2 * 16);
  if (box[0] == 0 && box[1] == 0) return;
  // Several set words run in ascending order, each overwriting the result word, so the last one's
  // result stays.
  for (uint8_t cmd = 1; cmd < 16; ++cmd) {
    if (box[2 * cmd] == 0 && box[2 * cmd + 1] == 0) continue;
    const uint8_t zero[2] = {0, 0};
    SimDevice::WriteMemory(0, Mailbox + 2 * cmd, zero, 2);
    ++FCommands[cmd];
    FLog.push_back("C:" + std::to_string(cmd));
    // Read anew for each command, so a login earlier in the same pass already counts. A refused
    // command is still counted and logged.
    const std::vector<uint8_t> level = Memory(0, LevelAdr, 2);
    constexpr uint32_t kNoPermission = 2;
    PutBe32(ResultAdr, ((level[0] << 8) | level[1]) < FLevels[cmd] ? kNoPermission : Execute(cmd));
  }
  // Cleared last, so a host that sees the flag at 0 finds the result in place.
  const uint8_t zero[2] = {0, 0};
  SimDevice::WriteMemory(0, Mailbox, zero, 2);
}

uint32_t TrvkSimDevice::Execute(uint8_t cmd) {
  if (FResults[cmd] != 0) return FResults[cmd];
  switch (cmd) {
    case 1: {  // take the written record, with its checksum words as the read check wants them
      std::vector<uint8_t> r = Memory(0, CfgWrAdr, CfgSize);
      SetCfgChecksum(r);
      SimDevice::WriteMemory(0, CfgRdAdr, r.data(), r.size());
      break;
    }
    case 2: {  // acknowledge the recording whose header address was written
      // An address outside the recording area gives result 1; otherwise the word HeaderImage fills
      // from Ack is set.
      const uint32_t h = GetBe32(AckAdr);
      if (h < RecArea || h >= RecArea + RecAreaSize) return 1;
      PutBe32(h + 36, 1);
      break;
    }
    case 3: SetClockFromWritten(); break;
    case 4: {
      std::vector<uint8_t> s = Memory(0, StatusAdr, 1);
      s[0] &= uint8_t(~0x04);
      SimDevice::WriteMemory(0, StatusAdr, s.data(), 1);
      break;
    }
    case 6: Login(); break;
    default: break;
  }
  return 0;
}

std::array<uint8_t, 12> TrvkSimDevice::ClockBytes() const {
  std::array<uint8_t, 12> b{};
  if (!FClock) {
    const std::vector<uint8_t> t = Memory(0, ClockRdAdr, 12);
    std::copy_n(t.begin(), std::min(t.size(), b.size()), b.begin());
    return b;
  }
  const TDateTimeParts t = FClock->Now();
  b = {uint8_t(t.Year >> 8), uint8_t(t.Year),   uint8_t(t.Month),  uint8_t(t.Day),
       uint8_t(t.Hour),      uint8_t(t.Minute), uint8_t(t.Second), 0,
       uint8_t(t.MilliSecond >> 8), uint8_t(t.MilliSecond), 0, 0};
  return b;
}

// The written bytes are copied even while a clock runs, though the next read of them shows the
// running time instead.
void TrvkSimDevice::SetClockFromWritten() {
  const std::vector<uint8_t> t = Memory(0, ClockWrAdr, 12);
  SimDevice::WriteMemory(0, ClockRdAdr, t.data(), t.size());
  // A time that is no date stops nothing: the clock goes on from where it was.
  if (FClock) FClock->Set({(t[0] << 8) | t[1], t[2], t[3], t[4], t[5], t[6], (t[8] << 8) | t[9]});
}

void TrvkSimDevice::Login() {
  std::vector<uint8_t> p = Memory(0, PasswordAdr, 6);
  std::string given(p.begin(), p.end());
  // A shorter password ends at its first zero byte; one of six characters has none and is taken
  // whole.
  given = given.substr(0, given.find('\0'));
  const auto it = FPasswords.find(given);
  uint16_t level = given.empty() ? 0 : PasswordLevel(given);
  // SetPassword's table is asked only when the configuration grants nothing. An unknown password
  // leaves level 0, which also drops a level gained before.
  if (level == 0 && it != FPasswords.end()) level = it->second;
  const uint8_t w[2] = {uint8_t(level >> 8), uint8_t(level)};
  SimDevice::WriteMemory(0, LevelAdr, w, 2);
}

}  // namespace corvanta::sim
