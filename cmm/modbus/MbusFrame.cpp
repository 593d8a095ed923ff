/*
 * Builds and checks the two serial framings of Modbus. RTU appends a CRC-16 computed through a
 * table made at compile time; ASCII writes each byte as two hexadecimal digits and closes with an
 * LRC. Both checks run over data and checksum together and expect 0, so neither has to locate the
 * checksum in the frame.
 */
#include "MbusFrame.h"

#include <algorithm>
#include <array>

namespace corvanta::mbus {

namespace {

constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    // Takes one byte value through its eight shifts in advance, so that Crc16 needs one lookup per
    // byte; entry 1 comes out as 0xC0C1.
    uint16_t c = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

constexpr char kHex[] = "0123456789ABCDEF";

uint8_t HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return 0;
}

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) crc = static_cast<uint16_t>(kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

uint8_t Lrc(const uint8_t* data, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  // Data and LRC then add up to 0 in 8 bits: 01 03 sums to 04, its LRC is FC, and 04 + FC
  // overflows to 0.
  return static_cast<uint8_t>(-sum);
}

std::vector<uint8_t> RtuFrame(const uint8_t* pdu, size_t n) {
  std::vector<uint8_t> f(pdu, pdu + n);
  uint16_t crc = Crc16(pdu, n);
  // The low byte must go first, or the CRC over the finished frame would not come out as 0 in
  // RtuValid.
  f.push_back(static_cast<uint8_t>(crc));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  return f;
}

std::vector<uint8_t> AsciiFrame(const uint8_t* pdu, size_t n) {
  std::vector<uint8_t> f;
  f.reserve(2 * n + 5);
  f.push_back(':');
  auto put = [&](uint8_t b) {
    f.push_back(static_cast<uint8_t>(kHex[b >> 4]));
    f.push_back(static_cast<uint8_t>(kHex[b & 15]));
  };
  for (size_t i = 0; i < n; ++i) put(pdu[i]);
  put(Lrc(pdu, n));
  f.push_back('\r');
  f.push_back('\n');
  return f;
}

bool RtuValid(const uint8_t* frame, size_t n) { return n > 0 && Crc16(frame, n) == 0; }

bool AsciiDecode(const uint8_t* text, size_t n, std::vector<uint8_t>& bytes, size_t room) {
  bytes.clear();
  if (n < 4 || text[0] != ':' || text[n - 2] != '\r' || text[n - 1] != '\n') return false;
  uint8_t sum = 0;
  // The digits stand between ':' and CR LF; a lone last digit is ignored.
  for (size_t i = 1; i + 1 <= n - 3 && bytes.size() < room; i += 2) {
    // For :0103FC CR LF, n is 9 and the pairs start at 1, 3 and 5, which gives 01 03 FC with the
    // sum 0.
    uint8_t b = static_cast<uint8_t>(HexValue(text[i]) << 4 | HexValue(text[i + 1]));
    bytes.push_back(b);
    sum = static_cast<uint8_t>(sum + b);
  }
  return !bytes.empty() && sum == 0;
}

void AppendText(std::vector<uint8_t>& v, std::string_view text, size_t max) {
  // Without a zero in the text, find gives npos, the largest size_t, so max alone sets the cut.
  text = text.substr(0, std::min(max, text.find('\0')));
  v.insert(v.end(), text.begin(), text.end());
  v.push_back(0);
}

}  // namespace corvanta::mbus
