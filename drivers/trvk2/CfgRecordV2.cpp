/*
 * Converts the record between device and host byte order and computes the two words that guard it.
 * The conversion walks small tables of numeric runs, so one routine serves the head, the analog
 * entries and the card inputs. DeviceSumOk needs the record as the device sent it, before
 * SwapNumbers; SetHostSum, Rate and CardInputCount need it afterwards.
 */
#include "CfgRecordV2.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "HxStrUtils.h"

namespace corvanta::v2 {

const std::array<uint32_t, RateCount> RateTable = {64000, 32000, 21333, 16000, 12800, 10666, 8000,
                                                   6400,  5333,  4000,  3200,  2666,  2000,  1600};

namespace {

// A run of numeric fields of one width, as the device record lays them out.
struct TNumRun {
  uint16_t Off;
  uint8_t Width;  // 2 or 4
  uint8_t Count;
};

// Offsets count from the base passed to SwapRuns: the record start here, the entry start in the
// two tables below. The gaps are left as they are; bytes 14 to 93, for example, hold the type and
// station texts.
constexpr TNumRun HeadRuns[] = {{0, 2, 2},   {4, 4, 2},   {12, 2, 1},  {94, 2, 1},
                                {96, 4, 1},  {100, 2, 6}, {124, 2, 6}};
constexpr TNumRun AnalogRuns[] = {{0, 4, 1}, {4, 2, 2}, {8, 4, 4}, {24, 2, 2}, {64, 4, 2}, {72, 2, 1}, {76, 2, 4}};
constexpr TNumRun InputRuns[] = {{0, 4, 1}, {4, 2, 2}, {38, 2, 11}};

// Reversing twice restores the bytes, so the same call converts in either direction.
void SwapRuns(uint8_t* Base, std::span<const TNumRun> Runs) {
  for (const TNumRun& r : Runs)
    for (size_t i = 0; i < r.Count; ++i) {
      uint8_t* p = Base + r.Off + i * r.Width;
      std::reverse(p, p + r.Width);
    }
}

}  // namespace

size_t TCfgRecordV2::CardInputCount(size_t k) const {
  switch (U32(CardOff(k) + cf::CardType)) {
    case 1: return 8;
    case 2: return 12;
    case 3: return 14;
    default: return 0;
  }
}

uint32_t TCfgRecordV2::Rate() const {
  const uint16_t i = U16(cf::RateIdx);
  return i < RateCount ? RateTable[i] : 0;
}

void TCfgRecordV2::SwapNumbers() {
  SwapRuns(B.data(), HeadRuns);
  for (size_t i = 0; i < AnalogCount; ++i) SwapRuns(B.data() + AnalogOff(i), AnalogRuns);
  for (size_t k = 0; k < CardCount; ++k) {
    std::reverse(B.data() + CardOff(k), B.data() + CardOff(k) + 4);
    for (size_t e = 0; e < CardInputs; ++e) SwapRuns(B.data() + InputOff(k, e), InputRuns);
  }
}

void TCfgRecordV2::Sum(std::span<const uint8_t, CfgSize> Rec, bool BigEndian, uint16_t& S, uint16_t& X) {
  S = 0x0D80;
  X = 0x1234;
  // The sum starts at 4 to leave out the two check words themselves, and the last four bytes are
  // not covered either. A record of zeros fails the check, because the seeds alone give 0x0D80 and
  // 0x1234.
  for (size_t o = 4; o < CfgSize - 4; o += 2) {
    const uint16_t w = BigEndian ? uint16_t((Rec[o] << 8) | Rec[o + 1]) : uint16_t(Rec[o] | (Rec[o + 1] << 8));
    S = static_cast<uint16_t>(S + w);
    X ^= w;
  }
}

bool TCfgRecordV2::DeviceSumOk() const {
  uint16_t s, x;
  Sum(B, true, s, x);
  return s == uint16_t((B[0] << 8) | B[1]) && x == uint16_t((B[2] << 8) | B[3]);
}

void TCfgRecordV2::SetHostSum() {
  uint16_t s, x;
  Sum(B, false, s, x);
  SetU16(cf::SumWord, s);
  SetU16(cf::XorWord, x);
}

uint8_t CheckTypeWord(std::span<const char> Buf) {
  std::string_view s(Buf.data(), std::min<size_t>(Buf.size(), 16));
  // Without a zero byte find returns npos, and min then keeps the whole text.
  s = s.substr(0, std::min(s.size(), s.find('\0')));
  while (!s.empty() && (s.back() == ' ' || s.front() == ' ')) s = s.back() == ' ' ? s.substr(0, s.size() - 1) : s.substr(1);
  if (s == "Trvk") return 1;
  if (s == "Plx6_V2_F6") return 2;
  return 0;
}

}  // namespace corvanta::v2
