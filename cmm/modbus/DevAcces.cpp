/*
 * Turns connection strings into devices with ids and finds them again; a deleted device leaves the
 * table before its port is closed, so new lookups miss it while Close waits.
 */
#include "DevAcces.h"

#include "ModuleInterface.h"

namespace corvanta {

int32_t TDevAcces::Add(std::string_view ConnStr) {
  TDevSettings settings;
  if (!ParseConnStr(ConnStr, settings)) return -1;
  return FDevices.Add([&](int32_t id) { return std::make_shared<TDevItem>(id, settings, FPorts); });
}

int32_t TDevAcces::Delete(int32_t AccId) {
  std::shared_ptr<TDevItem> device = FDevices.Remove(AccId);
  if (!device) return CMM_ERR_RS_UNKNOWN_ID;
  device->Close();
  return 0;
}

std::shared_ptr<TDevItem> TDevAcces::Find(int32_t AccId) {
  int channel = 0;
  return FDevices.Find(AccId, channel);
}

}  // namespace corvanta
