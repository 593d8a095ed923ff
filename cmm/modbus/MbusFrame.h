#pragma once
// Modbus RTU and ASCII frames: what the module sends and what the device simulator
// answers, so both sides share one codec.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvanta::mbus {

// Limits of one answer: bytes of an RTU frame, characters of an ASCII frame.
constexpr size_t kMaxRtuAnswer = 280;
constexpr size_t kMaxAsciiAnswer = 2 * kMaxRtuAnswer + 3;
constexpr size_t kMaxRequest = 255;

// CRC-16 of Modbus (initial 0xFFFF, reflected polynomial 0xA001).
uint16_t Crc16(const uint8_t* data, size_t n);
// Two's complement of the 8-bit sum.
uint8_t Lrc(const uint8_t* data, size_t n);

// Request bytes followed by their CRC, low byte first.
std::vector<uint8_t> RtuFrame(const uint8_t* pdu, size_t n);
// ':' + two upper-case hexadecimal digits per byte + the LRC + CR LF.
std::vector<uint8_t> AsciiFrame(const uint8_t* pdu, size_t n);

// A received RTU frame checks when the CRC over all its bytes, its own included, is 0.
bool RtuValid(const uint8_t* frame, size_t n);
// Decodes the characters of an ASCII frame into bytes (LRC included; characters that
// are not hexadecimal digits count as 0), at most `room` bytes. Valid when the text has
// at least 4 characters, starts with ':', ends with CR LF and the decoded bytes sum to 0.
bool AsciiDecode(const uint8_t* text, size_t n, std::vector<uint8_t>& bytes, size_t room = kMaxRtuAnswer);

inline uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t GetBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void AppendBE16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
inline void AppendBE32(std::vector<uint8_t>& v, uint32_t x) {
  AppendBE16(v, static_cast<uint16_t>(x >> 16));
  AppendBE16(v, static_cast<uint16_t>(x));
}
// Appends the text up to its first zero, cut to max characters, and a zero.
void AppendText(std::vector<uint8_t>& v, std::string_view text, size_t max);

// Function codes.
enum : uint8_t {
  fnReadCoils = 1, fnReadInputs = 2, fnReadRegs = 3, fnReadInputRegs = 4, fnWriteCoil = 5, fnWriteReg = 6,
  fnWriteRegs = 16,
  fnReadS = 40, fnReadMem = 41, fnWriteMem = 42, fnReadCtrl = 43, fnWriteCtrl = 44, fnTermKey = 45,
  fnTermRead = 46, fnTermRead2 = 47,
  fnOpenSession = 50, fnCloseSession = 51, fnOpenFile = 52, fnDir = 53, fnDrives = 55, fnShell = 56,
  fnReadNamed = 57, fnGuidByName = 58, fnErrorText = 59, fnReadFile = 64, fnWriteFile = 65, fnSeek = 66,
  fnFileSize = 67, fnCloseFile = 68, fnFileGuid = 69,
};
constexpr uint8_t kExceptionBit = 0x80;
// Exception code whose answer carries a sub-code in the next byte.
constexpr uint8_t kExtendedException = 4;

}  // namespace corvanta::mbus
