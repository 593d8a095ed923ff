/*
 * Simulates the relay or detector by keeping its data in plain memory regions and reacting when
 * certain bytes are written. A driver's write is stored first; WriteMemory then looks at the go,
 * record start and pickup clear bytes and runs the mailbox, makes a record or changes the status.
 * The setters and the device's own reactions go through PutBytes, which bypasses the overridden
 * WriteMemory, so they are not logged and trigger nothing. The settings image and the running
 * clock live outside that memory and are copied in by a command or a read. Public calls hold
 * Lock() while they nest into each other and into the base class.
 */
#include "PlxSimDevice.h"

#include <algorithm>
#include <cstdio>

namespace corvanta::sim {

namespace {

// A mailbox slot counts as a request when it holds exactly this value; RunMailbox passes over any
// other content.
constexpr uint8_t RequestByte = 119;
// Covers 0x20000 up to 0x50000. The highest user is the record area, which starts at 0x30000 and
// ends at 0x34FF1, so a layout change has to stay below 0x50000.
constexpr uint32_t RamBase = 0x20000, RamSize = 0x30000;
// Ends at 0x10C260, just past the main version text, whose 51 bytes run from 0x10C220 to 0x10C253.
constexpr uint32_t HighBase = 0x10C100, HighSize = 0x160;

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void Le16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Nine bytes: year in 0 and 1, one byte each for month to second, milliseconds in 7 and 8. Clock()
// and command 1 decode the same order, so all three have to change together.
std::array<uint8_t, 9> ClockBytes(const PlxSimDevice::Time& t) {
  std::array<uint8_t, 9> b{};
  Le16(b.data(), uint16_t(t.Year));
  b[2] = uint8_t(t.Month);
  b[3] = uint8_t(t.Day);
  b[4] = uint8_t(t.Hour);
  b[5] = uint8_t(t.Minute);
  b[6] = uint8_t(t.Second);
  Le16(b.data() + 7, uint16_t(t.MilliSecond));
  return b;
}

}  // namespace

// The regions come first because PutBytes drops the error of a write to an unmapped address;
// anything set before AddMemory would be lost without a sign.
PlxSimDevice::PlxSimDevice(Kind kind) : FKind(kind), FKindByte(kind == Detector ? 'U' : 0) {
  AddMemory(0, VerStartAdr, 51, ' ');
  AddMemory(0, HighBase, HighSize, 0);
  AddMemory(0, RamBase, RamSize, 0);
  WriteDescr();
  const Time built{2009, 10, 22, 19, 17, 43, 0};
  SetVersionText(false, VersionText(built, 1, 2));
  SetVersionText(true, VersionText(built, 3, 45));
  SetClock({2020, 5, 17, 12, 30, 15, 250});
  SetNameBytes("STACJA 1        ");
  SetImage(DefaultImage());
  SetTrigger(0x03, 300);
  SetEventLog(false, {});
  SetEventLog(true, {});
}

// ---- memory helpers ------------------------------------------------------------------------

void PlxSimDevice::PutBytes(uint32_t address, const uint8_t* data, size_t count) {
  // The qualified call skips the override in this class. Through the virtual one, device writes
  // would land in the access log, and clearing a trigger byte would run the trigger checks again.
  SimDevice::WriteMemory(0, address, data, count);
}

void PlxSimDevice::Put16(uint32_t address, uint16_t v) {
  uint8_t b[2];
  Le16(b, v);
  PutBytes(address, b, 2);
}

// Both bytes must lie in one region, since Memory answers an unmapped range with an empty vector.
uint16_t PlxSimDevice::Get16(uint32_t address) const {
  const auto b = Memory(0, address, 2);
  return uint16_t(b[0] | (b[1] << 8));
}

// Publishes the layout as 18 four-byte fields and then writes the descriptor's address at
// DescrPtrAdr, where a driver starts looking. Call it again after changing FMagic, FDescrVersion
// or FKindByte; the memory holds copies of them.
void PlxSimDevice::WriteDescr() {
  auto lk = Lock();
  // The position in this list is the format: entry 14, the magic, sits at byte 56, the version at
  // 60 and the address of the kind byte at 64. Inserting an entry would shift all later ones.
  const uint32_t fields[18] = {FLayout.Cmd,      0,           FLayout.TimeRd,  FLayout.TimeWr,   FLayout.Rec,
                               FLayout.Ev,       FLayout.SrvEv, FLayout.Flags, FLayout.SetRd,    FLayout.SetWr,
                               FLayout.RecStart, FLayout.Meas, FLayout.Name,   FLayout.Status,
                               FMagic ? Magic : 0u, FDescrVersion, FLayout.KindByte, FLayout.ClrPickup};
  uint8_t b[72];
  for (int i = 0; i < 18; ++i)
    for (int k = 0; k < 4; ++k) b[4 * i + k] = uint8_t(fields[i] >> (8 * k));
  PutBytes(FLayout.Descr, b, sizeof b);
  uint8_t ptr[4];
  for (int k = 0; k < 4; ++k) ptr[k] = uint8_t(FLayout.Descr >> (8 * k));
  PutBytes(DescrPtrAdr, ptr, 4);
  PutBytes(FLayout.KindByte, &FKindByte, 1);
}

// ---- descriptor and versions ----------------------------------------------------------------

void PlxSimDevice::SetMagic(bool on) {
  auto lk = Lock();
  FMagic = on;
  WriteDescr();
}

void PlxSimDevice::SetDescrVersion(uint32_t v) {
  auto lk = Lock();
  FDescrVersion = v;
  WriteDescr();
}

void PlxSimDevice::SetKindByte(uint8_t b) {
  auto lk = Lock();
  FKindByte = b;
  WriteDescr();
}

// The fixed-width fields keep each number at the same place. With two-digit time parts and
// three-digit version and revision the text is 47 characters long, and four spaces fill it to 51.
std::string PlxSimDevice::VersionText(const Time& t, int version, int revision) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "BUILD: %02d.%02d.%02d TIME:  %02d:%02d:%02d VER:%03d REV:%03d", t.Year % 100,
                t.Month, t.Day, t.Hour, t.Minute, t.Second, version, revision);
  std::string s(buf);
  s.resize(51, ' ');
  return s;
}

void PlxSimDevice::SetVersionText(bool main, std::string text) {
  auto lk = Lock();
  // Cuts or pads to exactly 51 bytes, so a shorter text leaves nothing of the previous one behind.
  text.resize(51, ' ');
  PutBytes(main ? VerMainAdr : VerStartAdr, reinterpret_cast<const uint8_t*>(text.data()), 51);
}

// ---- clock, name, status ---------------------------------------------------------------------

void PlxSimDevice::SetClock(const Time& t) {
  auto lk = Lock();
  const auto b = ClockBytes(t);
  PutBytes(FLayout.TimeRd, b.data(), b.size());
  // A running clock has to be set too, or the next read of the time area would overwrite the bytes
  // just stored.
  if (FClock) FClock->Set({t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.MilliSecond});
}

// The new clock starts at the local time, so a time set earlier is dropped. To run from a chosen
// time, call SetClock after this.
void PlxSimDevice::RunClock() {
  auto lk = Lock();
  FClock.emplace();
  ClockToMemory();
}

// Does nothing while the clock stands still, which keeps the bytes from SetClock or command 1 in
// place.
void PlxSimDevice::ClockToMemory() {
  if (!FClock) return;
  const TDateTimeParts n = FClock->Now();
  const auto b = ClockBytes({n.Year, n.Month, n.Day, n.Hour, n.Minute, n.Second, n.MilliSecond});
  PutBytes(FLayout.TimeRd, b.data(), b.size());
}

PlxSimDevice::Time PlxSimDevice::Clock() const {
  auto lk = Lock();
  // With a running clock the memory may be stale, as it is refreshed only when read by a driver,
  // so the time comes from the clock itself.
  if (FClock) {
    const TDateTimeParts n = FClock->Now();
    return {n.Year, n.Month, n.Day, n.Hour, n.Minute, n.Second, n.MilliSecond};
  }
  const auto b = Memory(0, FLayout.TimeRd, 9);
  return {b[0] | (b[1] << 8), b[2], b[3], b[4], b[5], b[6], b[7] | (b[8] << 8)};
}

void PlxSimDevice::SetNameBytes(const std::string& sixteen) {
  auto lk = Lock();
  std::string s = sixteen;
  s.resize(16, ' ');
  PutBytes(FLayout.Name, reinterpret_cast<const uint8_t*>(s.data()), 16);
}

std::string PlxSimDevice::NameBytes() const {
  auto lk = Lock();
  const auto b = Memory(0, FLayout.Name, 16);
  return std::string(b.begin(), b.end());
}

void PlxSimDevice::SetStatus(uint8_t b) {
  auto lk = Lock();
  PutBytes(FLayout.Status, &b, 1);
}

uint8_t PlxSimDevice::Status() const {
  auto lk = Lock();
  return Memory(0, FLayout.Status, 1)[0];
}

void PlxSimDevice::SetRawMeasure(int32_t s, uint16_t u, uint16_t i) {
  auto lk = Lock();
  uint8_t b[8];
  // The cast to unsigned gives a negative value its two's complement bytes: -2 becomes FE FF FF
  // FF.
  for (int k = 0; k < 4; ++k) b[k] = uint8_t(uint32_t(s) >> (8 * k));
  Le16(b + 4, u);
  Le16(b + 6, i);
  PutBytes(FLayout.Meas, b, 8);
}

// ---- settings and trigger ------------------------------------------------------------------------

uint16_t PlxSimDevice::ImageChecksum(const std::array<uint16_t, 32>& words) {
  uint16_t sum = 1000;
  for (int i = 0; i < 31; ++i) sum = uint16_t(sum + words[i]);
  return sum;
}

// Changes the image behind the mailbox but not SetRd; a driver sees the new words after its next
// command 4.
void PlxSimDevice::SetImage(std::array<uint16_t, 32> words) {
  auto lk = Lock();
  words[31] = ImageChecksum(words);
  FImage = words;
}

std::array<uint16_t, 32> PlxSimDevice::Image() const {
  auto lk = Lock();
  return FImage;
}

std::array<uint16_t, 32> PlxSimDevice::DefaultImage() const {
  std::array<uint16_t, 32> w;
  // Words that the shorter tables below do not reach keep 0xFFFF.
  w.fill(0xFFFF);
  if (FKind == Relay) {
    const uint16_t relay[26] = {30, 100, 1, 10, 4, 10, 25, 10, 5, 1, 1, 10, 1000, 0, 0, 0,
                                32768, 32768, 0, 0, 140, 1234, 0xFFFF, 0xFFFF, 1, 0};
    std::copy(std::begin(relay), std::end(relay), w.begin());
  } else {
    const uint16_t detector[22] = {30, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 10, 5, 1, 10,
                                   1000, 1000, 0, 1, 0, 32768, 0xFFFF, 0, 0xFFFF, 0xFFFF, 1234};
    std::copy(std::begin(detector), std::end(detector), w.begin());
    w[30] = 23128;
  }
  w[31] = ImageChecksum(w);
  return w;
}

// The record area opens with the mask at byte 0 and the pre-time at bytes 1 and 2. The two change
// bytes follow at 3 and 4, and the first record starts at 5.
void PlxSimDevice::SetTrigger(uint8_t mask, uint16_t preTime) {
  auto lk = Lock();
  PutBytes(FLayout.Rec, &mask, 1);
  Put16(FLayout.Rec + 1, preTime);
}

std::pair<uint8_t, uint16_t> PlxSimDevice::Trigger() const {
  auto lk = Lock();
  return {Memory(0, FLayout.Rec, 1)[0], Get16(FLayout.Rec + 1)};
}

// ---- events ----------------------------------------------------------------------------------

std::array<uint8_t, 6> PlxSimDevice::PackTime(const Time& t) {
  std::array<uint8_t, 6> b{};
  Le16(b.data(), uint16_t(t.Day | (t.Month << 5) | ((t.Year - 1980) << 9)));
  Le16(b.data() + 2, uint16_t(t.Minute | (t.Hour << 6)));
  Le16(b.data() + 4, uint16_t(t.MilliSecond | (t.Second << 10)));
  return b;
}

std::array<uint8_t, 8> PlxSimDevice::EventEntry(const Event& e) {
  std::array<uint8_t, 8> b{};
  b[0] = e.Code;
  const auto t = PackTime(e.When);
  std::copy(t.begin(), t.end(), b.begin() + 1);
  // The check byte is 23 plus the seven bytes before it, modulo 256. Code 69 at 12:00:00.000 on 17
  // May 2020 gives 23 + 69 + 177 + 80 + 0 + 3 + 0 + 0 = 352, stored as 96, or 97 when damaged.
  uint8_t sum = 23;
  for (int i = 0; i < 7; ++i) sum = uint8_t(sum + b[i]);
  b[7] = uint8_t(sum + (e.Damaged ? 1 : 0));
  return b;
}

void PlxSimDevice::SetEventLog(bool service, const std::vector<Event>& events, std::optional<uint16_t> count) {
  auto lk = Lock();
  const uint32_t adr = service ? FLayout.SrvEv : FLayout.Ev;
  // The whole log is rebuilt, a 24-byte head and room for 1000 entries, so zeros replace older
  // entries. Its 8024 bytes fit below the next area in the layout.
  std::vector<uint8_t> log(24 + 8 * 1000, 0);
  const size_t n = std::min<size_t>(events.size(), 1000);
  // An override changes just this word, which lets a log claim more or fewer entries than it
  // holds.
  Le16(log.data() + 22, count ? *count : uint16_t(n));
  for (size_t i = 0; i < n; ++i) {
    const auto e = EventEntry(events[i]);
    std::copy(e.begin(), e.end(), log.begin() + 24 + 8 * i);
  }
  PutBytes(adr, log.data(), log.size());
}

// ---- records ---------------------------------------------------------------------------------

std::vector<uint8_t> PlxSimDevice::MakeRecord(const Time& trigger, uint16_t preMs, const std::string& name16,
                                              const std::array<uint16_t, 32>& image, const SampleFn& samples) const {
  // Bytes 0 and 1 stay zero. Then come the time at 2, the name at 8, the image at 24, the pre-time
  // at 88, 1000 samples of four bytes from 90 and the checksum at 4090.
  std::vector<uint8_t> b(RecBlock, 0);
  const auto t = PackTime(trigger);
  std::copy(t.begin(), t.end(), b.begin() + 2);
  std::string name = name16;
  name.resize(16, ' ');
  std::copy(name.begin(), name.end(), b.begin() + 8);
  for (int i = 0; i < 32; ++i) Le16(b.data() + 24 + 2 * i, image[i]);
  Le16(b.data() + 88, preMs);
  for (int n = 0; n < 1000; ++n) {
    const auto [u, i] = samples(n);
    Le16(b.data() + 90 + 4 * n, u);
    Le16(b.data() + 92 + 4 * n, i);
  }
  uint16_t sum = 0;
  // Runs after all other fields are filled, because the sum covers every byte before it. It wraps
  // at 65536.
  for (size_t k = 0; k < 4090; ++k) sum = uint16_t(sum + b[k]);
  Le16(b.data() + 4090, sum);
  return b;
}

// Treats the two bytes as one 16-bit counter, low byte first: FF 00 becomes 00 01. The caller
// holds the lock, so no other change slips in between reading and writing.
void PlxSimDevice::BumpChange() {
  const auto c = ChangeBytes();
  uint8_t b[2] = {uint8_t(c.first + 1), c.second};
  if (b[0] == 0) ++b[1];
  PutBytes(FLayout.Rec + 3, b, 2);
}

void PlxSimDevice::SetRecord(int slot, const std::vector<uint8_t>& block) {
  auto lk = Lock();
  // A wrong slot or block size is ignored without bumping the change bytes; a block of another
  // length would run into its neighbour or leave old bytes behind.
  if (slot < 0 || slot > 4 || block.size() != RecBlock) return;
  PutBytes(FLayout.Rec + 5 + RecBlock * uint32_t(slot), block.data(), RecBlock);
  BumpChange();
}

std::vector<uint8_t> PlxSimDevice::Record(int slot) const {
  auto lk = Lock();
  return Memory(0, FLayout.Rec + 5 + RecBlock * uint32_t(slot), RecBlock);
}

void PlxSimDevice::DamageRecord(int slot) {
  auto lk = Lock();
  const uint32_t sumAt = FLayout.Rec + 5 + RecBlock * uint32_t(slot) + 4090;
  // Adds to the stored sum, so a second call on the same slot puts it off by two.
  Put16(sumAt, uint16_t(Get16(sumAt) + 1));
  BumpChange();
}

std::pair<uint8_t, uint8_t> PlxSimDevice::ChangeBytes() const {
  auto lk = Lock();
  const auto b = Memory(0, FLayout.Rec + 3, 2);
  return {b[0], b[1]};
}

void PlxSimDevice::SeedSamples() {
  auto lk = Lock();
  const bool relay = FKind == Relay;
  for (int slot = 0; slot < 5; ++slot) {
    const Time t{2020, 5, 17, 12, 25 + slot, 10, 100 * slot};
    SetRecord(slot, MakeRecord(t, 300, NameBytes(), FImage, [relay, slot](int n) {
      // Uo a 50 Hz sine growing after the trigger; Io (relay) following it; pickup from 300 ms.
      const double amp = n < 300 ? 100 : 400 + 100 * slot;
      // Gives ten samples at 2048 + a, then ten at 2048 - a. In slot 2 at n = 300 the amplitude is
      // 600, so U is 2648 with 0x2000 on top, 10840 in all.
      const auto wave = [](double a, int k) { return uint16_t(2048 + int(a * ((k % 20) < 10 ? 1 : -1))); };
      const uint16_t bits = n >= 300 ? 0x2000 : 0;
      return std::pair<uint16_t, uint16_t>(uint16_t(wave(amp, n) | bits), relay ? wave(amp / 4, n + 5) : 2048);
    }));
  }
  const std::vector<Event> events = {{69, {2020, 5, 17, 12, 0, 0, 0}},   {10, {2020, 5, 17, 12, 25, 10, 0}},
                                     {18, {2020, 5, 17, 12, 25, 11, 0}}, {64, {2020, 5, 17, 12, 30, 0, 0}}};
  SetEventLog(false, events);
  SetEventLog(true, {{73, {2020, 5, 17, 11, 0, 0, 0}}, {75, {2020, 5, 17, 11, 1, 0, 0}}});
  // Measurements with gains 1.0: Uo 57.7 V, Io 50 mA and So 2.5 VA, so the relay's Id
  // and Y are numbers (they are none at Uo of 3 V or less).
  SetRawMeasure(89088, 6160, 1094);
}

// ---- misbehaviour and the log --------------------------------------------------------------------

void PlxSimDevice::SetStickyGo(bool on) {
  auto lk = Lock();
  FStickyGo = on;
}
void PlxSimDevice::SetFlagStaysZero(int flag) {
  auto lk = Lock();
  FFlagStaysZero = flag;
}
void PlxSimDevice::SetBadImageChecksum(bool on) {
  auto lk = Lock();
  FBadImageChecksum = on;
}
void PlxSimDevice::SetFailReadAt(std::optional<uint32_t> address) {
  auto lk = Lock();
  FFailReadAt = address;
}
std::vector<PlxSimDevice::Access> PlxSimDevice::Accesses() const {
  auto lk = Lock();
  return FAccesses;
}
// Empties the access and command lists; the counts of started records and pickup clears go on.
void PlxSimDevice::ClearAccesses() {
  auto lk = Lock();
  FAccesses.clear();
  FCommands.clear();
}
std::vector<int> PlxSimDevice::Commands() const {
  auto lk = Lock();
  return FCommands;
}
int PlxSimDevice::RecordsStarted() const {
  auto lk = Lock();
  return FRecordsStarted;
}
int PlxSimDevice::PickupClears() const {
  auto lk = Lock();
  return FPickupClears;
}

// ---- the device acting on memory ----------------------------------------------------------------

void PlxSimDevice::Note(const Access& a) {
  // A device served for hours (devsim) keeps only its recent accesses.
  if (FAccesses.size() >= 100000) FAccesses.erase(FAccesses.begin(), FAccesses.begin() + 50000);
  // Half the list goes at once, so the costly shift of elements comes once per 50000 accesses and
  // not with each new one.
  FAccesses.push_back(a);
}

SimDevice::DevError PlxSimDevice::ReadMemory(int channel, uint32_t address, uint32_t count,
                                             std::vector<uint8_t>& out) {
  auto lk = Lock();
  // Noted before the checks, so reads that fail are in the log as well.
  Note({false, address, count});
  if (FFailReadAt && *FFailReadAt >= address && *FFailReadAt < address + count) return DevError::Error3;
  // Refreshes the clock bytes when the read touches any of the nine: one byte at TimeRd + 8 does,
  // one at TimeRd + 9 does not.
  if (channel == 0 && address < FLayout.TimeRd + 9 && address + count > FLayout.TimeRd) ClockToMemory();
  return SimDevice::ReadMemory(channel, address, count, out);
}

SimDevice::DevError PlxSimDevice::WriteMemory(int channel, uint32_t address, const uint8_t* data, size_t count) {
  auto lk = Lock();
  Note({true, address, uint32_t(count)});
  // The data has to be in memory before the checks below, which look at the stored bytes. One
  // write can therefore carry the requests and the go flag together, or set off several actions.
  const DevError e = SimDevice::WriteMemory(channel, address, data, count);
  if (e != DevError::None || channel != 0 || count == 0) return e;
  auto covers = [&](uint32_t a) { return a >= address && a < address + count; };
  if (covers(FLayout.Cmd) && Memory(0, FLayout.Cmd, 1)[0] == 1) RunMailbox();
  if (covers(FLayout.RecStart) && Memory(0, FLayout.RecStart, 1)[0] == 1) {
    ++FRecordsStarted;
    Time t = Clock();
    const auto image = FImage;
    const bool relay = FKind == Relay;
    // A new record: a sine on Uo (and Io for the relay), pickup raised half way.
    SetRecord(FNextSlot, MakeRecord(t, Trigger().second, NameBytes(), image, [relay](int n) {
      const uint16_t u = uint16_t(2048 + (n % 20 < 10 ? 300 : -300)) | (n >= 500 ? 0x2000 : 0);
      const uint16_t i = relay ? uint16_t(2048 + (n % 20 < 10 ? 50 : -50)) : uint16_t(2048);
      return std::pair{u, i};
    }));
    // Slots are filled in turn, 0 to 4, and then the oldest started record is overwritten.
    FNextSlot = (FNextSlot + 1) % 5;
    uint8_t zero = 0;
    PutBytes(FLayout.RecStart, &zero, 1);
  }
  if (covers(FLayout.ClrPickup) && Memory(0, FLayout.ClrPickup, 1)[0] == 1) {
    ++FPickupClears;
    // Clears bit 0x02 and keeps the other status bits.
    uint8_t st = Status() & uint8_t(~0x02), zero = 0;
    PutBytes(FLayout.Status, &st, 1);
    PutBytes(FLayout.ClrPickup, &zero, 1);
  }
  return e;
}

void PlxSimDevice::RunMailbox() {
  auto raise = [&](int first, int last) {
    // Nothing here lowers a flag again after success, so a driver waiting for one to rise has to
    // zero it first. The flag chosen to stay zero is written as 0.
    for (int f = first; f <= last; ++f) {
      const uint8_t v = f == FFlagStaysZero ? 0 : 1;
      PutBytes(FLayout.Flags + uint32_t(f), &v, 1);
    }
  };
  // Requests run in ascending order, not in the order they were written. With 4 and 6 both
  // pending, SetRd receives the image from before the new settings. Numbers without a branch are
  // just recorded and cleared.
  for (int cmd = 1; cmd < 16; ++cmd) {
    if (Memory(0, FLayout.Cmd + uint32_t(cmd), 1)[0] != RequestByte) continue;
    FCommands.push_back(cmd);
    if (cmd == 1) {
      const auto b = Memory(0, FLayout.TimeWr, 9);
      PutBytes(FLayout.TimeRd, b.data(), 9);
      // If the parts are no valid time, a running clock keeps its own, and the next read of the
      // time area replaces the bytes copied above.
      if (FClock) FClock->Set({b[0] | (b[1] << 8), b[2], b[3], b[4], b[5], b[6], b[7] | (b[8] << 8)});
    } else if (cmd == 4) {
      uint8_t b[64];
      // The error goes into the delivered copy alone; FImage keeps its word 31, so turning the
      // switch off is enough to recover.
      for (int i = 0; i < 32; ++i) Le16(b + 2 * i, uint16_t(FImage[i] + (i == 31 && FBadImageChecksum ? 1 : 0)));
      PutBytes(FLayout.SetRd, b, sizeof b);
      // Raised after the data is in SetRd, so a ready flag stands for a complete image.
      raise(32, 35);
    } else if (cmd == 6) {
      const auto b = Memory(0, FLayout.SetWr, 64);
      // Word 31 is stored as the driver sent it, unlike in SetImage, which computes it.
      for (int i = 0; i < 32; ++i) FImage[i] = uint16_t(b[2 * i] | (b[2 * i + 1] << 8));
      raise(40, 43);
    }
    uint8_t zero = 0;
    PutBytes(FLayout.Cmd + uint32_t(cmd), &zero, 1);
  }
  // The go flag falls last, when all requests are cleared. If it sticks, a repeated go finds no
  // old requests to run again.
  if (!FStickyGo) {
    uint8_t zero = 0;
    PutBytes(FLayout.Cmd, &zero, 1);
  }
}

}  // namespace corvanta::sim
