#pragma once
// The TCP device protocol's frame, shared by the module and the device simulator:
//   L (4, big-endian: bytes after this field) | channel word (2) | header (16) |
//   extra area (file-session requests only) | payload
// Every multi-byte number on the wire is big-endian.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvanta::orx {

constexpr size_t kHeaderSize = 16;
constexpr size_t kPrefixSize = 6;           // L and the channel word
constexpr uint32_t kMinLength = 2 + kHeaderSize;

// Request types (header byte 0).
constexpr uint8_t rqVersion = 0xFF;         // protocol version query
constexpr uint8_t rqVersionAck = 0xFE;      // sent after a version 3 answer
constexpr uint8_t rqStatus = 'S';
constexpr uint8_t rqDevInfo = 'V';
constexpr uint8_t rqRegisters = 'I';
constexpr uint8_t rqReadMem = 'R';
constexpr uint8_t rqWriteMem = 'W';
constexpr uint8_t rqReadCtrl = 'K';
constexpr uint8_t rqWriteCtrl = 'M';
constexpr uint8_t rqFile = 'F';
constexpr uint8_t rqAck = 'A';              // the only answer type of a version 1 device on channel 0
constexpr uint8_t kErrorBit = 0x80;         // answer type = request type ^ kErrorBit on an error

// File-session sub-commands (header byte 1 of an 'F' request).
constexpr uint8_t fsOpenSession = '2';
constexpr uint8_t fsCloseSession = '3';
constexpr uint8_t fsOpenFile = '4';
constexpr uint8_t fsDir = '5';
constexpr uint8_t fsDrives = '7';
constexpr uint8_t fsShell = '8';
constexpr uint8_t fsReadNamed = '9';
constexpr uint8_t fsGuidByName = ':';
constexpr uint8_t fsErrorText = ';';
constexpr uint8_t fsRead = '@';
constexpr uint8_t fsWrite = 'A';
constexpr uint8_t fsSeek = 'B';
constexpr uint8_t fsSize = 'C';
constexpr uint8_t fsClose = 'D';
constexpr uint8_t fsGuid = 'E';

// Extra area of an 'F' request: request number, session id, then the fields.
constexpr size_t kExtraNumber = 0;
constexpr size_t kExtraSession = 2;
constexpr size_t kExtraFields = 6;
// A write request's extra area: number, session, file number, 0; its data follow as
// payload and their count is the header's length field minus this.
constexpr size_t kWriteExtraSize = 8;

// Text limits inside the extra area (characters before the terminating zero).
constexpr size_t kMaxName = 160;
constexpr size_t kMaxCommand = 236;

inline void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Channel word of a request: 13 00 for the main processor, 11 00 for the second one.
// Channels 2 to 9 have no word of their own; they carry their number in the first byte.
inline std::array<uint8_t, 2> ChannelWord(int channel) {
  switch (channel) {
    case 0: return {0x13, 0x00};
    case 1: return {0x11, 0x00};
    default: return {static_cast<uint8_t>(channel), 0x00};
  }
}
// The channel a request's word names; -1 for a word no channel uses.
inline int ChannelOfWord(const uint8_t* word) {
  if (word[1] != 0) return -1;
  if (word[0] == 0x13) return 0;
  if (word[0] == 0x11) return 1;
  if (word[0] >= 2 && word[0] <= 9) return word[0];
  return -1;
}

inline size_t FrameSize(std::span<const uint8_t> extra, std::span<const uint8_t> payload) {
  return kPrefixSize + kHeaderSize + extra.size() + payload.size();
}

// A frame's length field, channel word and header written at out; rest bytes (extra
// area and payload) are to follow them.
inline void WriteHead(uint8_t* out, std::array<uint8_t, 2> channelWord, const uint8_t* header, size_t rest) {
  PutBE32(out, static_cast<uint32_t>(kPrefixSize + kHeaderSize - 4 + rest));
  out[4] = channelWord[0];
  out[5] = channelWord[1];
  std::copy(header, header + kHeaderSize, out + kPrefixSize);
}

// One whole frame written at Out, which holds FrameSize bytes, so that it can be handed to
// the socket at once.
inline void WriteFrame(uint8_t* out, std::array<uint8_t, 2> channelWord, const uint8_t* header,
                       std::span<const uint8_t> extra, std::span<const uint8_t> payload) {
  WriteHead(out, channelWord, header, extra.size() + payload.size());
  std::copy(extra.begin(), extra.end(), out + kPrefixSize + kHeaderSize);
  std::copy(payload.begin(), payload.end(), out + kPrefixSize + kHeaderSize + extra.size());
}

inline std::vector<uint8_t> BuildFrame(std::array<uint8_t, 2> channelWord, const uint8_t* header,
                                       std::span<const uint8_t> extra, std::span<const uint8_t> payload) {
  std::vector<uint8_t> frame(FrameSize(extra, payload));
  WriteFrame(frame.data(), channelWord, header, extra, payload);
  return frame;
}

}  // namespace corvanta::orx
