#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "CmmDevices.h"
#include "DevItem.h"
#include "SharedPorts.h"

namespace corvanta {

// The module's devices: ids 1, 2, 3, ... in creation order, one device per id.
class TDevAcces {
public:
  explicit TDevAcces(TSharedPorts& Ports) : FPorts(Ports) {}

  // A device from its connection string; its id, or -1 when the string is refused.
  int32_t Add(std::string_view ConnStr);
  // Closes and removes the device; 0, or 10 when no device has this id.
  int32_t Delete(int32_t AccId);
  std::shared_ptr<TDevItem> Find(int32_t AccId);

private:
  TSharedPorts& FPorts;
  TCmmDevices<TDevItem> FDevices{1, 1, 1};
};

}  // namespace corvanta
