#pragma once
// A recorder's 16,384-byte configuration record held in host order (numbers
// little-endian, texts as they are), read and written field by field; the record
// classes of the configuration versions add their layouts and device-order rules.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace corvanta {

constexpr size_t CfgImageSize = 16384;

class TCfgImage {
public:
  std::array<uint8_t, CfgImageSize> B{};

  uint16_t U16(size_t Off) const;
  int16_t I16(size_t Off) const { return static_cast<int16_t>(U16(Off)); }
  uint32_t U32(size_t Off) const;
  float F32(size_t Off) const;
  void SetU16(size_t Off, uint16_t V);
  void SetI16(size_t Off, int16_t V) { SetU16(Off, static_cast<uint16_t>(V)); }
  void SetU32(size_t Off, uint32_t V);
  void SetF32(size_t Off, float V);
  std::span<const char> Chars(size_t Off, size_t Len) const;
  std::span<char> Chars(size_t Off, size_t Len);
  // The field's code page 1250 characters up to the first zero byte, as UTF-8.
  std::string Text(size_t Off, size_t Len) const;

protected:
  // Reverses the bytes of Count fields of Width bytes from Off (device <-> host order).
  void SwapRun(size_t Off, size_t Width, size_t Count = 1);
};

// A device's configuration record, made at its first use: a driver makes an object for
// every device the program starts with, and most never read their record. Until then it
// reads as zeros, as a new record does.
template <class TRecord>
class TLazyCfgRecord {
public:
  TRecord& Get() {
    if (!FRecord) FRecord = std::make_unique<TRecord>();
    return *FRecord;
  }
  const TRecord& Get() const { return FRecord ? *FRecord : Zeros(); }
  operator TRecord&() { return Get(); }
  operator const TRecord&() const { return Get(); }
  uint32_t U32(size_t Off) const { return Get().U32(Off); }
  std::string Text(size_t Off, size_t Len) const { return Get().Text(Off, Len); }
  std::span<char> Chars(size_t Off, size_t Len) { return Get().Chars(Off, Len); }
  std::span<const char> Chars(size_t Off, size_t Len) const { return Get().Chars(Off, Len); }

private:
  static const TRecord& Zeros() {
    static const TRecord zeros{};
    return zeros;
  }
  std::unique_ptr<TRecord> FRecord;
};

// How many recordings of Size bytes the recorder's main flash memory holds: 1 MiB in
// 64 KiB sectors, a recording that would cross a sector boundary starting at the next
// one; at most 101 are placed.
uint64_t FlashRecordCount(uint64_t Size);

}  // namespace corvanta
