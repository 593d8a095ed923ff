// Fuzz target of the Modbus answer frames, as the module receives them from a serial
// line: any bytes are an RTU frame that checks or not, and any characters an ASCII frame
// that decodes into at most the room given or not; never a crash or a write past the
// room. The first byte chooses the room of the ASCII decode.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "MbusFrame.h"

using namespace corvanta::mbus;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t room = data[0] % 2 ? kMaxRtuAnswer : data[0];
  ++data;
  --size;
  volatile bool valid = RtuValid(data, size);
  std::vector<uint8_t> bytes;
  valid = AsciiDecode(data, size, bytes, room);
  if (bytes.size() > room) __builtin_trap();
  // What the module answers the other way: the frames of the decoded bytes read back.
  if (valid && !bytes.empty()) {
    const std::vector<uint8_t> rtu = RtuFrame(bytes.data(), bytes.size());
    if (!RtuValid(rtu.data(), rtu.size())) __builtin_trap();
  }
  return 0;
}
