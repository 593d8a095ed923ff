#pragma once
// The version-2 recorder's configuration record: 16,384 bytes guarded by a sum and an
// XOR word. The device holds its numbers big-endian; the driver keeps the record in
// host order (numbers little-endian, texts as they are) and converts it field by field
// at the device's edge, by the one field table below.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "CfgImage.h"

namespace corvanta::v2 {

constexpr size_t CfgSize = CfgImageSize;
constexpr size_t AnalogCount = 18;
constexpr size_t CardCount = 10;
constexpr size_t CardInputs = 16;
constexpr size_t RateCount = 14;
extern const std::array<uint32_t, RateCount> RateTable;  // rate index -> Hz
constexpr std::string_view RateOptions =
    "64000|32000|21333|16000|12800|10666|8000|6400|5333|4000|3200|2666|2000|1600";

// Offsets of the fields the driver interprets.
namespace cf {
constexpr size_t SumWord = 0, XorWord = 2, TypeWord = 14, TypeWordLen = 16, Station = 30, StationLen = 64,
                 Serial = 96, AutClr = 104, RateIdx = 106, PreTrig = 108, PostTrig = 110, LevelTrig = 128,
                 SterOut = 130, SynchMin = 132;
constexpr size_t Analog0 = 136, AnalogSize = 84, Card0 = 1648, CardSize = 976, InputSize = 60;
// Within an analog entry.
constexpr size_t AnFlags = 0, AnRange = 8, AnMultip = 12, AnValUp = 16, AnOffset = 24, AnGain = 26, AnName = 28,
                 AnNameLen = 6, AnDescr = 34, AnDescrLen = 24, AnUnit = 58, AnUnitLen = 6, AnValDn = 64;
// Within a card and an input entry.
constexpr size_t CardType = 0, InFlags = 0, InName = 8, InNameLen = 6, InDescr = 14, InDescrLen = 24;
}  // namespace cf

// Analog flag bits and digital input flag bits.
constexpr uint32_t AnOn = 1u << 0, AnLevUp = 1u << 1, AnValUpOn = 1u << 3, AnValDnOn = 1u << 4, AnAcOnly = 1u << 7;
constexpr uint32_t InOn = 1u << 0, InTrigUp = 1u << 1, InTrigDn = 1u << 2;

class TCfgRecordV2 : public TCfgImage {
public:
  static size_t AnalogOff(size_t i) { return cf::Analog0 + cf::AnalogSize * i; }
  static size_t CardOff(size_t k) { return cf::Card0 + cf::CardSize * k; }
  static size_t InputOff(size_t k, size_t e) { return CardOff(k) + 4 + cf::InputSize * e; }

  // Inputs of card k by its type word (1: 8, 2: 12, 3: 14), 0 when no card is fitted.
  size_t CardInputCount(size_t k) const;
  uint32_t Rate() const;  // Hz of the rate index, 0 when out of the table

  // Swaps every numeric field between device order and host order.
  void SwapNumbers();
  // The words' check on a record in device order.
  bool DeviceSumOk() const;
  // Words 0 and 1 of a record in host order, computed over that order.
  void SetHostSum();
  // The two words over the 8,188 words from offset 4, each word read as BigEndian says.
  static void Sum(std::span<const uint8_t, CfgSize> Rec, bool BigEndian, uint16_t& S, uint16_t& X);
};

// 1 "Trvk", 2 "Plx6_V2_F6", else 0 (16 characters, blank padding trimmed).
uint8_t CheckTypeWord(std::span<const char> Buf);

}  // namespace corvanta::v2
