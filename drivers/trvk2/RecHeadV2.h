#pragma once
// The 196-byte header of a version-2 recording image and the chain list of them.

#include <cstdint>
#include <string>
#include <vector>

#include "DeviceDef.h"

namespace corvanta {

constexpr uint32_t RecMarker1 = 0x2537AB22;
constexpr uint32_t RecMarker2 = 0x2537AA66;

struct TPcRejHead {
  static constexpr size_t Size = 196;
  uint32_t TotalSize = 0, Marker1 = 0, Marker2 = 0, Next = 0, Number = 0;
  DevTimeRec TrigTime, AckTime;
  uint32_t Ack = 0, Serial = 0;
  int32_t Pre = 0;
  uint32_t Post = 0, Rate = 0;
  uint8_t Cause = 0;
  uint16_t RmsChannels = 0;
  std::string Station;  // UTF-8, at most the 80 bytes from offset 92
  uint32_t Address = 0;  // where the header lies in device memory

  // Fields of the header's bytes in host order; BigEndian as the image stores them.
  static TPcRejHead FromBytes(const uint8_t* P, bool BigEndian);
  bool Valid() const { return Marker1 == RecMarker1 && Marker2 == RecMarker2; }
  // The REASON text of the trigger cause.
  std::string ReasonText() const;
};

class TPcRejHeadList {
public:
  std::vector<TPcRejHead> Items;
  // The last header that matches, or nullptr.
  const TPcRejHead* FindByAddress(uint32_t Address) const;
  const TPcRejHead* FindById(uint32_t Id) const;
};

}  // namespace corvanta
