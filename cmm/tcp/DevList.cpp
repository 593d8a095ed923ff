/*
 * Turns connection texts into TCP devices and keeps them in a table by access id, for lookup and
 * removal.
 */
#include "DevList.h"

#include <charconv>
#include <string>

#include "CmmText.h"
#include "SimpSock.h"

namespace corvanta {

namespace {

constexpr uint16_t kDefaultPort = 8040;

}  // namespace

int32_t TDevList::Add(std::string_view ConnStr) {
  std::vector<std::string_view> items = SplitConnItems(ConnStr);
  if (items[0] != "OTCP") return -1;
  std::string_view host = items.size() > 1 ? items[1] : std::string_view();
  uint32_t address = 0;
  // The parsed address is only a check: the device gets the text itself, and an empty host passes.
  if (!host.empty() && !TryStrToInetAddr(host, address)) return -1;
  int64_t port = kDefaultPort;
  if (items.size() > 2 && !items[2].empty()) {
    auto [ptr, ec] = std::from_chars(items[2].data(), items[2].data() + items[2].size(), port);
    // The whole item must be a number: "80x" is refused, while -1 passes and becomes port 65535.
    if (ec != std::errc() || ptr != items[2].data() + items[2].size() || port < INT32_MIN || port > INT32_MAX)
      return -1;
  }
  // Only the low 16 bits of the port are used when connecting.
  return FDevices.Add(
      [&](int32_t id) { return std::make_shared<TDevice>(id, std::string(host), static_cast<uint16_t>(port)); });
}

int32_t TDevList::Delete(int32_t AccId) {
  std::shared_ptr<TDevice> device = FDevices.Remove(AccId);
  if (!device) return CMM_ERR_TCP_UNKNOWN_ID;
  // Closed only after leaving the table; a caller still holding the pointer from Find keeps the
  // object alive.
  device->Close();
  return 0;
}

std::shared_ptr<TDevice> TDevList::Find(int32_t AccId, int& Channel) { return FDevices.Find(AccId, Channel); }

}  // namespace corvanta
