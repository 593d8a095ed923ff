#include "DevList.h"

#include <charconv>
#include <string>

#include "SimpSock.h"

namespace corvanta {

namespace {

constexpr uint16_t kDefaultPort = 8040;

// Items between ';' from left to right; ";;" gives an empty item.
std::vector<std::string_view> SplitItems(std::string_view text) {
  std::vector<std::string_view> items;
  size_t pos = 0;
  for (;;) {
    size_t end = text.find(';', pos);
    items.push_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) return items;
    pos = end + 1;
  }
}

}  // namespace

int32_t TDevList::Add(std::string_view ConnStr) {
  std::vector<std::string_view> items = SplitItems(ConnStr);
  if (items[0] != "OTCP") return -1;
  std::string_view host = items.size() > 1 ? items[1] : std::string_view();
  uint32_t address = 0;
  if (!host.empty() && !TryStrToInetAddr(host, address)) return -1;
  int64_t port = kDefaultPort;
  if (items.size() > 2 && !items[2].empty()) {
    auto [ptr, ec] = std::from_chars(items[2].data(), items[2].data() + items[2].size(), port);
    if (ec != std::errc() || ptr != items[2].data() + items[2].size() || port < INT32_MIN || port > INT32_MAX)
      return -1;
  }
  std::lock_guard lock(FLock);
  int32_t id = FNextId;
  // Only the low 16 bits of the port are used when connecting.
  FDevices.push_back(std::make_shared<TDevice>(id, std::string(host), static_cast<uint16_t>(port)));
  FNextId += 10;
  return id;
}

int32_t TDevList::Delete(int32_t AccId) {
  std::shared_ptr<TDevice> device;
  {
    std::lock_guard lock(FLock);
    for (auto it = FDevices.begin(); it != FDevices.end(); ++it) {
      if ((*it)->AccId() == AccId) {
        device = *it;
        FDevices.erase(it);
        break;
      }
    }
  }
  if (!device) return CMM_ERR_TCP_UNKNOWN_ID;
  device->Close();
  return 0;
}

std::shared_ptr<TDevice> TDevList::Find(int32_t AccId, int& Channel) {
  if (AccId < 0) return nullptr;
  std::lock_guard lock(FLock);
  for (const auto& d : FDevices) {
    if (AccId >= d->AccId() && AccId < d->AccId() + 10) {
      Channel = AccId - d->AccId();
      return d;
    }
  }
  return nullptr;
}

}  // namespace corvanta
