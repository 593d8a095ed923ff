#pragma once
// What one device search heard: each device that answered once, at most a bound of them,
// and what the program makes of each (the device is new, known, another one under the
// same name ...). The search window shows it; nothing here waits for the user.
#include <cstddef>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ProgCfg.h"

namespace corvanta {

class TVCLDevice;

// A device that answered: the address it answered from, its type and identifier.
struct TFoundDevice {
  std::string IP;
  std::string DevType;
  std::string Id;
};

// What can be done with a device that answered, and why not.
enum class TFoundKind {
  BadId,           // an identifier that names no folder: nothing is made
  UnknownType,     // no driver serves the type
  Add,             // not in the tree: can be added
  OtherType,       // a device of that name has another type
  ConnTypeNotAgree,  // a device of that name is reached otherwise than by TCP
  IpNotAgree,      // a device of that name has another address
  Present,         // that device, connected: it confirms it is there
  Connect,         // that device, not connected: can be connected
};

struct TFoundVerdict {
  TFoundKind Kind = TFoundKind::UnknownType;
  std::string Text;                 // what the window says of it
  TVCLDevice* Device = nullptr;     // the device of that name, when there is one
};

// The device the answer names judged against the tree and the drivers now.
TFoundVerdict JudgeFoundDevice(const TFoundDevice& Found);
// The description of a device that answered, to add it: its type, its identifier as
// the name ("New_Device" without one) and its driver's TCP module at its address.
TDevInfo FoundDeviceInfo(const TFoundDevice& Found);

// The answers of one search. A flood of answers (another program, spoofed datagrams)
// keeps at most kKept devices and only counts the rest.
class TDiscoveryReplies {
public:
  static constexpr size_t kKept = 256;
  // A new search: nothing heard yet.
  void Clear();
  // Counts a datagram; true while the pane may still show it (the first kKept).
  bool TakeDatagram() { return ++FDatagrams <= kKept; }
  // Keeps a device that answered; false when it was kept already or the bound is
  // reached (then it is counted as skipped).
  bool Add(const TFoundDevice& Found);
  const std::vector<TFoundDevice>& Devices() const { return FDevices; }
  size_t Skipped() const { return FSkipped; }
  size_t Datagrams() const { return FDatagrams; }
  // What the search found, for the end of its reply window: the number of devices (and
  // of answers left out), or that nothing answered.
  std::string Summary() const;

private:
  std::vector<TFoundDevice> FDevices;
  std::set<std::tuple<std::string, std::string, std::string>> FKeys;
  size_t FSkipped = 0;
  size_t FDatagrams = 0;
};

}  // namespace corvanta
