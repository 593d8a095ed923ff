#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "CmmDevices.h"
#include "OrxDevice.h"

namespace corvanta {

// The module's devices by access id: each device answers to its base id and the nine
// ids after it (the channels).
class TDevList {
public:
  // A device from "OTCP;<address>;<port>"; its base id, or -1 when the text is refused.
  int32_t Add(std::string_view ConnStr);
  // 0, or 18 when no device has exactly this base id.
  int32_t Delete(int32_t AccId);
  // The device for any of its ids, with the channel the id names; null when none.
  std::shared_ptr<TDevice> Find(int32_t AccId, int& Channel);

private:
  TCmmDevices<TDevice> FDevices{1024, 10, 10};
};

}  // namespace corvanta
