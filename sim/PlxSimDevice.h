#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SimClock.h"
#include "SimDevice.h"

namespace corvanta::sim {

// The Plx1 earth-fault relay or the Qndr resonance detector as its memory shows it on
// channel 0: the descriptor and the areas it points to, a command mailbox that acts
// when the go flag is written, ready flags, the settings image behind the mailbox, the
// clock, name, status and measurements, two event logs and five fault records. All
// numbers are little-endian. Switches make the device misbehave in the ways a driver
// must survive.
class PlxSimDevice : public SimDevice {
public:
  enum Kind { Relay = 1, Detector = 2 };

  // Where the device keeps things (the descriptor publishes these).
  struct Layout {
    uint32_t Descr = 0x10C100, Cmd = 0x20000, TimeRd = 0x20010, TimeWr = 0x20020, Flags = 0x20040,
             SetRd = 0x20100, SetWr = 0x20140, RecStart = 0x20180, Meas = 0x20190, Name = 0x201A0,
             Status = 0x201B0, KindByte = 0x201B4, ClrPickup = 0x201B8, Ev = 0x21000, SrvEv = 0x23000,
             Rec = 0x30000;
  };
  static constexpr uint32_t DescrPtrAdr = 0x10C1D0, VerStartAdr = 0x8210, VerMainAdr = 0x10C220;
  static constexpr uint32_t Magic = 0x126789AA;
  static constexpr size_t RecBlock = 4092, RecArea = 5 + 5 * RecBlock;

  struct Time {
    int Year = 2020, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
  };
  struct Event {
    uint8_t Code = 0;
    Time When;
    bool Damaged = false;  // check byte off by one
  };
  // One sample: the U word and the I word (12-bit values with binary signals on top).
  using SampleFn = std::function<std::pair<uint16_t, uint16_t>(int n)>;
  // A memory access as the device saw it.
  struct Access {
    bool Write = false;
    uint32_t Address = 0;
    uint32_t Count = 0;
  };

  explicit PlxSimDevice(Kind kind = Relay);

  const Layout& Map() const { return FLayout; }

  // ---- descriptor and versions
  void SetMagic(bool on);            // without it every device looks like a relay
  void SetDescrVersion(uint32_t v);  // 2 and later know ClrPickup
  void SetKindByte(uint8_t b);       // 'U' on a detector
  // The 51-byte text the driver reads digits from at fixed places.
  static std::string VersionText(const Time& t, int version, int revision);
  void SetVersionText(bool main, std::string text);

  // ---- clock, name, status, measurements
  void SetClock(const Time& t);
  Time Clock() const;
  // From now on the clock runs from the time set (at first the local time).
  void RunClock();
  void SetNameBytes(const std::string& sixteen);
  std::string NameBytes() const;
  void SetStatus(uint8_t b);
  uint8_t Status() const;
  void SetRawMeasure(int32_t s, uint16_t u, uint16_t i);

  // ---- settings image (32 words; word 31 is made the checksum) and trigger record
  void SetImage(std::array<uint16_t, 32> words);
  std::array<uint16_t, 32> Image() const;
  static uint16_t ImageChecksum(const std::array<uint16_t, 32>& words);
  // A plausible image of this kind, serial number 1234, gains 1.0.
  std::array<uint16_t, 32> DefaultImage() const;
  void SetTrigger(uint8_t mask, uint16_t preTime);
  std::pair<uint8_t, uint16_t> Trigger() const;

  // ---- event logs; count overrides the count word (the entries stay as given)
  static std::array<uint8_t, 8> EventEntry(const Event& e);
  void SetEventLog(bool service, const std::vector<Event>& events, std::optional<uint16_t> count = {});

  // ---- fault records
  static std::array<uint8_t, 6> PackTime(const Time& t);
  // A whole block with a correct checksum.
  std::vector<uint8_t> MakeRecord(const Time& trigger, uint16_t preMs, const std::string& name16,
                                  const std::array<uint16_t, 32>& image, const SampleFn& samples) const;
  void SetRecord(int slot, const std::vector<uint8_t>& block);  // slot 0..4; bumps the change bytes
  std::vector<uint8_t> Record(int slot) const;
  void DamageRecord(int slot);  // checksum off by one; change bytes bumped
  std::pair<uint8_t, uint8_t> ChangeBytes() const;
  // Five records a minute apart, a few events in both logs and live measurements, to
  // look at by hand.
  void SeedSamples();

  // ---- misbehaviour
  void SetStickyGo(bool on);              // the go flag never clears
  void SetFlagStaysZero(int flag);        // that ready flag is never raised (-1: none)
  void SetBadImageChecksum(bool on);      // command 4 delivers word 31 off by one
  void SetFailReadAt(std::optional<uint32_t> address);  // reads covering it fail

  // ---- what the device saw
  std::vector<Access> Accesses() const;
  void ClearAccesses();
  std::vector<int> Commands() const;  // mailbox commands in order
  int RecordsStarted() const;
  int PickupClears() const;

  DevError ReadMemory(int channel, uint32_t address, uint32_t count, std::vector<uint8_t>& out) override;
  DevError WriteMemory(int channel, uint32_t address, const uint8_t* data, size_t count) override;

private:
  void WriteDescr();
  void PutBytes(uint32_t address, const uint8_t* data, size_t count);
  void Put16(uint32_t address, uint16_t v);
  uint16_t Get16(uint32_t address) const;
  void RunMailbox();
  void BumpChange();
  void Note(const Access& a);

  void ClockToMemory();

  Kind FKind;
  Layout FLayout;
  std::optional<SimClock> FClock;
  bool FMagic = true;
  uint32_t FDescrVersion = 2;
  uint8_t FKindByte;
  std::array<uint16_t, 32> FImage{};
  bool FStickyGo = false;
  int FFlagStaysZero = -1;
  bool FBadImageChecksum = false;
  std::optional<uint32_t> FFailReadAt;
  std::vector<Access> FAccesses;
  std::vector<int> FCommands;
  int FRecordsStarted = 0;
  int FPickupClears = 0;
  int FNextSlot = 0;
};

}  // namespace corvanta::sim
