#pragma once
// The memory map of the Plx1 earth-fault relay and the Qndr resonance detector: fixed
// addresses, the descriptor that publishes every other address, and the device's
// records (clock, name, version texts, settings image, event entries, fault-record
// blocks). All device numbers are little-endian and are taken field by field.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "DateTime.h"

namespace corvanta::plx {

// ---- fixed addresses and sizes ----------------------------------------------------------

constexpr uint32_t DescrPtrAdr = 0x10C1D0;  // dword: address of the descriptor
constexpr uint32_t VerStartAdr = 0x8210;    // version text of "HOST-START"
constexpr uint32_t VerMainAdr = 0x10C220;   // version text of "HOST-MAIN"
constexpr size_t VersionTextSize = 51;
constexpr size_t DescrSize = 72;
constexpr uint32_t DescrMagic = 0x126789AA;
constexpr size_t DevTimeSize = 9;
constexpr size_t DevNameSize = 16;
constexpr size_t SettingsWords = 32;
constexpr size_t SettingsSize = 2 * SettingsWords;
constexpr size_t MeasBlockSize = 8;
constexpr size_t TrigRecordSize = 3;
constexpr size_t RecBlockSize = 4092;
constexpr size_t RecCount = 5;
constexpr size_t RecAreaHead = 5;
constexpr size_t RecAreaSize = RecAreaHead + RecCount * RecBlockSize;  // 20465
constexpr size_t RecSamples = 1000;
constexpr size_t EventLogHead = 24;
constexpr size_t EventEntrySize = 8;
constexpr size_t MaxEvents = 1000;

// Device kinds: what the device type text and the descriptor's kind byte say.
enum TDevKind : uint8_t { dkUnknown = 0, dkPlx1 = 1, dkQndr = 2 };
TDevKind DevKindOfType(std::string_view DevType);  // case-sensitive "Plx1" / "Qndr"

// ---- little-endian fields ------------------------------------------------------------------

inline uint16_t GetLe16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
inline uint32_t GetLe32(const uint8_t* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}
inline void PutLe16(uint8_t* P, uint16_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
}
inline void PutLe32(uint8_t* P, uint32_t V) {
  for (int i = 0; i < 4; ++i) P[i] = static_cast<uint8_t>(V >> (8 * i));
}

// ---- descriptor --------------------------------------------------------------------------

// The 72-byte descriptor: 18 dwords, in this order.
struct TDescr {
  uint32_t CmdAdr = 0, Reserved = 0, TimeRdAdr = 0, TimeWrAdr = 0, RecAdr = 0, EvAdr = 0, SrvEvAdr = 0,
           FlagAdr = 0, SetRdAdr = 0, SetWrAdr = 0, RecStartAdr = 0, MeasAdr = 0, NameAdr = 0, StatusAdr = 0,
           Magic = 0, Version = 0, KindAdr = 0, ClrPickupAdr = 0;

  static TDescr FromBytes(std::span<const uint8_t, DescrSize> B);
  std::array<uint8_t, DescrSize> ToBytes() const;
  // Version when the descriptor carries the magic value, else 0.
  uint32_t OwnDataVersion() const { return Magic == DescrMagic ? Version : 0; }
};

// ---- clock and packed times --------------------------------------------------------------

// The 9-byte clock block: year (word), month, day, hour, minute, second (bytes),
// millisecond (word).
struct TDevTime {
  uint16_t Year = 0;
  uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  uint16_t MilliSecond = 0;

  static TDevTime FromBytes(std::span<const uint8_t, DevTimeSize> B);
  std::array<uint8_t, DevTimeSize> ToBytes() const;
  // Every field within its range (a day that the month lacks still passes).
  bool IsValid() const;
  bool operator==(const TDevTime&) const = default;
};

// False when the fields do not form a date and time that can be encoded.
bool DevTimeToDateTime(const TDevTime& T, TDateTime& DT);
TDevTime DateTimeToDevTime(TDateTime DT);

// Three words: day, month, year - 1980 / minute, hour / millisecond, second.
TDevTime UnpackRecTime(std::span<const uint8_t, 6> P);
std::array<uint8_t, 6> PackRecTime(const TDevTime& T);

// ---- device name -----------------------------------------------------------------------

// 16 characters: anything but 'A'..'Z' and '0'..'9' shows as a space.
std::string DevNameToStr(std::span<const uint8_t, DevNameSize> B);
// The first 15 characters (code page 1250) with 'a'..'z' upper-cased, the rest spaces.
std::array<uint8_t, DevNameSize> StrToDevName(std::string_view S);

// ---- version texts ---------------------------------------------------------------------

struct TDevVersion {
  bool Valid = false;  // the date and time fields form a valid clock block
  uint16_t Version = 0;
  uint16_t Revision = 0;
  TDevTime Time;
};
// Digits at fixed positions of the 51-byte text; a field with characters that are no
// digits raises (its value would not fit).
TDevVersion ParseVersionText(std::span<const uint8_t, VersionTextSize> Text);

// ---- settings image --------------------------------------------------------------------

using TSettingsImage = std::array<uint16_t, SettingsWords>;
TSettingsImage ImageFromBytes(std::span<const uint8_t, SettingsSize> B);
std::array<uint8_t, SettingsSize> ImageToBytes(const TSettingsImage& Image);
// 1000 plus the 16-bit wrapping sum of words 0 to 30.
uint16_t SettingsChecksum(const TSettingsImage& Image);
bool IsSettingsChecksumOk(const TSettingsImage& Image);
// Forces the words the kind does not use and sets the checksum.
void PrepareSettingsImage(TDevKind Kind, TSettingsImage& Image);

// ---- event log -------------------------------------------------------------------------

// Check byte = 23 + the sum of bytes 0..6, and the packed time a valid clock block.
bool IsEventValid(std::span<const uint8_t, EventEntrySize> Entry);
uint8_t EventCheckByte(std::span<const uint8_t, EventEntrySize> Entry);
// The count word at offset 22, limited to MaxEvents.
size_t EventLogCount(std::span<const uint8_t> Head);

// ---- fault records -----------------------------------------------------------------------

// Offsets inside a record block.
constexpr size_t RecTimeAt = 2, RecNameAt = 8, RecSettingsAt = 24, RecPreTimeAt = 88, RecSamplesAt = 90,
                 RecSumAt = 4090;
uint16_t RecBlockSum(std::span<const uint8_t, RecBlockSize> Block);  // bytes 0..4089
bool IsRecBlockValid(std::span<const uint8_t, RecBlockSize> Block);

// "yyyymmdd_hhnnss_zzz" of a trigger time, no extension.
std::string RecFileName(TDateTime T);

}  // namespace corvanta::plx
