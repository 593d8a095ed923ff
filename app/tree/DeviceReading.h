#pragma once
// One reading of a device's recordings, as "Pokaż dane po odczycie" shows it: the
// downloads the device object queued for itself (from the lists it read, or again after
// a lost link) and the recordings they brought. The reading ends when each of its
// downloads has been answered and no list that may add more is waiting; then one viewer
// opens, the newest recording's, and the rest are listed. A download's answer, not the
// worker's queue, decides the end: a download running at that moment is in no queue.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvanta {

struct TReadRecording {
  std::string Contener, Local;
  int32_t Id = 0;  // the device's number of the recording
};

class TDeviceReading {
public:
  // A download of Remote from Contener was queued for the reading.
  void Expect(const std::string& Contener, const std::string& Remote);
  // Its answer came, successful or not.
  void Answered(const std::string& Contener, const std::string& Remote);
  // A recording it brought, to be shown when the reading ends.
  void Brought(TReadRecording Read);
  // The recordings to show, once the reading has ended (ListsWaiting: a list that may
  // add downloads is still queued); empty while it runs or when it brought none. The
  // next reading starts afresh.
  std::vector<TReadRecording> TakeEnded(bool ListsWaiting);
  bool Running() const { return !FPending.empty(); }

private:
  std::set<std::pair<std::string, std::string>> FPending;
  std::vector<TReadRecording> FRead;
};

// The newest by the device's numbering; of equal numbers the one read last. Read is
// not empty.
const TReadRecording& NewestRead(const std::vector<TReadRecording>& Read);

}  // namespace corvanta
