/*
 * Unanswered downloads sit in a set beside the recordings gathered, which are handed over together
 * once nothing is outstanding.
 */
#include "DeviceReading.h"

namespace corvanta {

// The same pair queued twice is held once, so one answer clears it.
void TDeviceReading::Expect(const std::string& Contener, const std::string& Remote) {
  FPending.insert({Contener, Remote});
}

void TDeviceReading::Answered(const std::string& Contener, const std::string& Remote) {
  FPending.erase({Contener, Remote});
}

void TDeviceReading::Brought(TReadRecording Read) { FRead.push_back(std::move(Read)); }

std::vector<TReadRecording> TDeviceReading::TakeEnded(bool ListsWaiting) {
  if (ListsWaiting || !FPending.empty()) return {};
  return std::exchange(FRead, {});
}

const TReadRecording& NewestRead(const std::vector<TReadRecording>& Read) {
  const TReadRecording* newest = &Read.front();
  // Ids 7, 9, 9 give the third.
  for (const TReadRecording& r : Read)
    if (r.Id >= newest->Id) newest = &r;
  return *newest;
}

}  // namespace corvanta
