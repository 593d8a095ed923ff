/*
 * Builds one sorted list of port names and device paths, from the registry's values or else from
 * the device nodes in a folder, and finds a device in it by port number. SerialPortNumber decides
 * both what counts as a port name and how ports compare, so filtering, sorting and lookup agree on
 * "com3" and "COM 3". The list is built anew for each lookup. The access check stands apart and
 * asks the system about a single path.
 */
#include "SerialPorts.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <charconv>

#include "AsciiText.h"

namespace corvanta {
namespace {

// Number of a device name "ttyUSB12" after its prefix, -1 when it is not one.
long DeviceNumber(const std::string& name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  long n = -1;
  const char* b = name.data() + prefix.size();
  const char* e = name.data() + name.size();
  auto res = std::from_chars(b, e, n);
  // The digits must reach the end of the name: "ttyUSB1x" gives -1, as does a number too large for
  // long.
  return res.ec == std::errc() && res.ptr == e ? n : -1;
}

std::vector<std::string> FoundDevices(const std::string& devFolder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(devFolder.c_str())) {
    while (dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
  }
  std::vector<std::string> devices;
  for (std::string_view prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
    std::vector<std::pair<long, std::string>> group;
    for (const std::string& n : names) {
      long number = DeviceNumber(n, prefix);
      if (number >= 0) group.emplace_back(number, n);
    }
    // Pairs compare by number first, so ttyUSB2 comes before ttyUSB10, which plain name order
    // would reverse.
    std::sort(group.begin(), group.end());
    for (auto& g : group) devices.push_back(devFolder + "/" + g.second);
  }
  return devices;
}

}  // namespace

int SerialPortNumber(std::string_view comName) {
  std::string_view t = TrimText(comName);
  if (t.size() < 4 || !SameText(t.substr(0, 3), "COM")) return 0;
  t = TrimText(t.substr(3));
  int n = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), n);
  if (res.ec != std::errc() || res.ptr != t.data() + t.size() || n <= 0) return 0;
  return n;
}

std::vector<TSerialPortName> SerialPortList(const TRegistryStore& store, const std::string& devFolder) {
  std::vector<TSerialPortName> ports;
  for (const std::string& device : store.ValueNames(TRegRoot::LocalMachine, kSerialCommKey)) {
    std::optional<std::string> com;
    try {
      com = store.ReadString(TRegRoot::LocalMachine, kSerialCommKey, device);
    } catch (const ERegistryError&) {
      continue;  // not a port name
    }
    if (com && SerialPortNumber(*com) > 0) ports.push_back({std::string(TrimText(*com)), device});
  }
  // Also reached when the key has values but none holds a port name. Numbers follow position:
  // ttyS0, ttyS4 and ttyUSB0 become COM1, COM2 and COM3, so a device that goes away shifts those
  // after it.
  if (ports.empty()) {
    int n = 0;
    for (const std::string& device : FoundDevices(devFolder))
      ports.push_back({"COM" + std::to_string(++n), device});
  }
  // Stable, so devices sharing a number keep their order and SerialPortDevice returns the first.
  std::stable_sort(ports.begin(), ports.end(), [](const TSerialPortName& a, const TSerialPortName& b) {
    return SerialPortNumber(a.Com) < SerialPortNumber(b.Com);
  });
  return ports;
}

std::string SerialPortCaption(std::string_view com, std::string_view device) {
  std::string caption(com);
  if (!device.empty()) caption.append(" (").append(device).append(")");
  return caption;
}

TSerialAccess SerialPortAccess(const std::string& path) {
  TSerialAccess access;
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return access;
  // AT_EACCESS tests the effective ids, as opening the node would; an error other than a
  // permission one leaves Denied false.
  if (faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0 || (errno != EACCES && errno != EPERM))
    return access;
  access.Denied = true;
  // Both bits are needed: mode 0640 gives Denied with an empty Group.
  if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return access;
  std::vector<char> buffer(4096);
  group entry;
  group* found = nullptr;
  // ERANGE means the buffer is too small for the group's entry; it doubles from 4096 bytes up to 1
  // MiB, after which the group's number serves.
  while (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  access.Group = found && found->gr_name ? found->gr_name : std::to_string(st.st_gid);
  return access;
}

std::string SerialPortDevice(const TRegistryStore& store, std::string_view comName,
                             const std::string& devFolder) {
  int n = SerialPortNumber(comName);
  if (n == 0) return "";
  for (const TSerialPortName& p : SerialPortList(store, devFolder))
    if (SerialPortNumber(p.Com) == n) return p.Device;
  return "";
}

}  // namespace corvanta
