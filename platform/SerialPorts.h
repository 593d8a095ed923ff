#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Registry.h"

namespace corvanta {

// The registry key that lists the serial ports: each value's name is a device path,
// its text the port name ("COM1").
inline constexpr std::string_view kSerialCommKey = "\\HARDWARE\\DEVICEMAP\\SERIALCOMM\\";

struct TSerialPortName {
  std::string Com;     // "COM1"
  std::string Device;  // "/dev/ttyS0"
};

// The serial ports as "COM n" names with their device paths. When the store's
// kSerialCommKey (local machine) holds values, they are the list; otherwise the
// devices found in devFolder: ttyS*, then ttyUSB*, then ttyACM*, each group in number
// order, get COM1, COM2, ... (nothing is written to the store). Sorted by port number.
std::vector<TSerialPortName> SerialPortList(const TRegistryStore& store,
                                            const std::string& devFolder = "/dev");

// The device path of a port named "COM3" (also "com3", "COM 3"), or "" when the
// list has no such port.
std::string SerialPortDevice(const TRegistryStore& store, std::string_view comName,
                             const std::string& devFolder = "/dev");

// The number n of a port name "COM n" (blanks and letter case do not matter), 0 when
// the text is not such a name.
int SerialPortNumber(std::string_view comName);

// The port as a user reads it: its name and the device it stands for, "COM3
// (/dev/ttyUSB0)"; the name alone without a device.
std::string SerialPortCaption(std::string_view com, std::string_view device);

// Whether this process may not read and write the serial device node path for its
// permissions, and which group may (the group owning the node when the node lets its
// group read and write: "dialout" on Debian; its number when it has no name; empty when
// no group may). Denied is false for a node the permissions allow, and for a missing one.
struct TSerialAccess {
  bool Denied = false;
  std::string Group;
};
TSerialAccess SerialPortAccess(const std::string& path);

}  // namespace corvanta
