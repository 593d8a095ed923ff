// Fuzz target of the Modbus module's port table as the user's other processes may have
// left it: any bytes in the table file must let the module attach and detach its ports,
// never a crash, a write outside the table or an entry of this process left behind. The
// table is made from the input in a runtime folder of this run; the module maps it,
// attaches and detaches ports (all on one pseudo-terminal, which serves as a serial
// line) as the input says, and after each step this process has an entry for each port
// it holds and none for a port it let go; when it lets the table go, none at all.
//
// The input: the table file's length (2 bytes, big-endian; the file is shorter or
// longer than the table as the input gives it), as many bytes of the file, then steps,
// one byte each: bit 7 set detaches, else attaches, the port numbered by bits 0-2 (1 to
// 8). The texts "$PID" in the file become this process's id (4 bytes, little-endian),
// so that entries of this process, as a forked parent's, can be given.

#include <pty.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "SharedPorts.h"

using namespace corvanta;

namespace {

void Check(bool Holds) {
  if (!Holds) __builtin_trap();
}

// The line every port opens: a pseudo-terminal's device, whose other end stays open.
const std::string& Line() {
  static const std::string path = [] {
    int master = -1, slave = -1;
    char name[256] = {};
    Check(openpty(&master, &slave, name, nullptr, nullptr) == 0);
    close(slave);
    return std::string(name);
  }();
  return path;
}

std::string TablePath() {
  std::string why;
  const std::string folder = PortTableFolder(why);
  Check(!folder.empty());
  return folder + "/" + kPortTableName;
}

void WriteTable(const uint8_t* Data, size_t Size) {
  std::vector<uint8_t> table(Data, Data + Size);
  const int32_t pid = getpid();
  for (size_t p = 0; p + 4 <= table.size(); ++p)
    if (std::memcmp(table.data() + p, "$PID", 4) == 0) std::memcpy(table.data() + p, &pid, 4);
  const int fd = open(TablePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0);
  Check(write(fd, table.data(), table.size()) == ssize_t(table.size()));
  close(fd);
}

// How many entries of this process name Port (0: any port).
int OwnEntries(const TSharedPorts& Ports, int32_t Port) {
  int n = 0;
  for (int i = 0; i < kPortTableEntries; ++i) {
    const TPortEntry e = Ports.Entry(i);
    if (e.Pid == getpid() && e.Port != 0 && (Port == 0 || e.Port == Port)) ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The table and its guard in a folder of this run alone.
  fuzz::UseFuzzFolderAsHome("porttablefuzz");
  (void)Line();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t tableLen = std::min<size_t>((size_t(data[0]) << 8) | data[1], size - 2);
  WriteTable(data + 2, tableLen);
  {
    TSharedPorts ports;
    Check(ports.Mapped());
    std::map<int32_t, int> users;  // the ports this process attached, and how often it holds them
    for (size_t at = 2 + tableLen; at < size; ++at) {
      const int32_t port = 1 + (data[at] & 7);
      if (data[at] & 0x80) {
        Check(ports.DetachPort(port) != 0);
        if (users[port] > 0) --users[port];
      } else {
        int fd = -1;
        TFileLock* lock = nullptr;
        const int r = ports.AttachPort(port, Line(), fd, lock);
        Check(r == TSharedPorts::apOk || r == TSharedPorts::apFull);
        Check((r == TSharedPorts::apOk) == (fd >= 0 && lock != nullptr));
        if (r == TSharedPorts::apOk) ++users[port];
      }
      for (const auto& [p, n] : users) Check((OwnEntries(ports, p) > 0) == (n > 0));
    }
  }
  // A process that lets the table go leaves no entry; the file is the table's size at least.
  {
    TSharedPorts again;
    Check(again.Mapped());
    Check(OwnEntries(again, 0) == 0);
  }
  unlink(TablePath().c_str());
  return 0;
}
