#pragma once
// The device list of a communication module: access ids handed out in steps and never
// reused, each device reachable by its base id and the channel ids after it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace corvanta {

template <class TDev>
class TCmmDevices {
public:
  // FirstId: the first device's id; Step: the distance between devices; Channels: how
  // many ids (base, base + 1, ...) reach one device.
  TCmmDevices(int32_t FirstId, int32_t Step, int32_t Channels)
      : FNextId(FirstId), FStep(Step), FChannels(Channels) {}

  // Adds the device that Make(id) builds with the next id; returns the id.
  template <class MakeFn>
  int32_t Add(MakeFn&& Make) {
    std::lock_guard lock(FLock);
    int32_t id = FNextId;
    FDevices.push_back(Make(id));
    FNextId += FStep;
    return id;
  }

  // Takes the device with exactly this base id out of the list; null when none.
  std::shared_ptr<TDev> Remove(int32_t BaseId) {
    std::lock_guard lock(FLock);
    for (auto it = FDevices.begin(); it != FDevices.end(); ++it) {
      if ((*it)->AccId() == BaseId) {
        std::shared_ptr<TDev> d = *it;
        FDevices.erase(it);
        return d;
      }
    }
    return nullptr;
  }

  // The device for any of its ids, with the channel the id names; null when none.
  std::shared_ptr<TDev> Find(int32_t AccId, int& Channel) {
    if (AccId < 0) return nullptr;
    std::lock_guard lock(FLock);
    for (const auto& d : FDevices) {
      if (AccId >= d->AccId() && AccId < d->AccId() + FChannels) {
        Channel = AccId - d->AccId();
        return d;
      }
    }
    return nullptr;
  }

  std::vector<std::shared_ptr<TDev>> All() {
    std::lock_guard lock(FLock);
    return FDevices;
  }

private:
  std::mutex FLock;
  std::vector<std::shared_ptr<TDev>> FDevices;
  int32_t FNextId;
  const int32_t FStep;
  const int32_t FChannels;
};

}  // namespace corvanta
