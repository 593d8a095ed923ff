// Fuzz target of the fault records of the earth-fault relay and the resonance detector:
// any block of a record's size (the input, cut or padded with zeros) must be listed or
// passed over by its checksum and time, and any block converts into a recording, never
// a crash. The first byte chooses the kind of device.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "Comtrade.h"
#include "PlxCmmDevice.h"
#include "PlxMemoryMap.h"

using namespace corvanta;
using namespace corvanta::plx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TDevKind kind = data[0] & 1 ? dkPlx1 : dkQndr;
  std::array<uint8_t, RecBlockSize> block{};
  std::copy_n(data + 1, std::min(size - 1, RecBlockSize), block.begin());
  // With its checksum made right as well, so that the fuzzer reaches past the check.
  if (data[0] & 2) {
    const uint16_t sum = RecBlockSum(block);
    block[RecSumAt] = uint8_t(sum);
    block[RecSumAt + 1] = uint8_t(sum >> 8);
  }
  // As the list does: a block with a right checksum and a time that encodes is a record.
  TDateTime t = 0;
  const bool listed =
      IsRecBlockValid(block) &&
      DevTimeToDateTime(UnpackRecTime(std::span<const uint8_t, RecBlockSize>(block).subspan<RecTimeAt, 6>()), t);
  if (listed && !(t == t)) __builtin_trap();  // a listed record has a time
  TComtrade c;
  RecordToComtrade(block, kind, c);
  c.ValidateData();
  return 0;
}
