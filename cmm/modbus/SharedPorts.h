#pragma once
// The table of open serial ports that the processes of one user share, and the lock on
// each port that serialises transactions of all processes on one line.
//
// Each process opens a port itself and keeps its own entry (port, process id, its own
// descriptor, its port-lock handle) in the table. The table and its guard are files of
// the user's own folder (PrivateFiles.h), so another user's table never meets this one.
// The lock of a line is taken on the device itself, as serial programs on this system
// do: every process that uses the device, whoever runs it, waits for it. Entries of
// processes that have ended are freed when the next process attaches. Within a process,
// a port stays open until the last device that attached it detaches.
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "TimedLock.h"

namespace corvanta {

// A lock between processes that the kernel releases when its holder ends: a whole-file
// lock (flock) on a lock file of this user, or on a serial device itself. Threads of one
// process take turns on a lock of their own first, as they share the file's description.
class TFileLock {
public:
  // The lock file at Path (made when missing); null, with Why set, when it cannot be had
  // or is not this user's own.
  static std::unique_ptr<TFileLock> Open(const std::string& Path, std::string& Why);
  // The lock of the device open as Fd (not taken over) at Path.
  static std::unique_ptr<TFileLock> OnDevice(int Fd, const std::string& Path);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // True when locked within TimeoutMs. Stopped, when given, is asked throughout the wait:
  // once it says true (the device closed, the program ending) the wait ends at once.
  bool Lock(int TimeoutMs, const std::function<bool()>& Stopped = {});
  void Unlock();
  int Handle() const { return FFd; }

private:
  TFileLock(std::string Path, int Fd, bool Owned, bool Device)
      : FPath(std::move(Path)), FFd(Fd), FOwned(Owned), FDevice(Device), FPid(::getpid()) {}
  bool TryFileLock();
  std::string FPath;
  int FFd;
  bool FOwned;  // the descriptor is this lock's to close
  bool FDevice;
  pid_t FPid;  // a forked child opens a description of its own
  TTimedLock FTurn;
};

// Layout of the shared table: a 16-byte signature and 100 entries of 16 bytes.
constexpr size_t kPortTableSize = 1616;
constexpr int kPortTableEntries = 100;
// The table's and its guard's files in the user's folder (PortTableFolder).
constexpr const char* kPortTableName = "__MapSharedMbusData__";
constexpr const char* kPortTableGuardName = "__AttachMbusSemDll__";
// The user's folder of the table; empty, with Why set, when it cannot be had.
std::string PortTableFolder(std::string& Why);

struct TPortEntry {
  int32_t Port;
  int32_t Pid;
  int32_t PortHandle;
  int32_t SemHandle;
};

class TSharedPorts {
public:
  // Result codes of AttachPort.
  enum : int { apOk = 0, apGuard = 1, apFull = 2, apLock = 3, apPort = 4 };

  // Maps the table and frees the entries of processes that no longer run; Error() says
  // why the table is not mapped.
  TSharedPorts();
  // Frees this process's entries, closes its ports and unmaps the table.
  ~TSharedPorts();
  TSharedPorts(const TSharedPorts&) = delete;
  TSharedPorts& operator=(const TSharedPorts&) = delete;

  bool Mapped() const { return FView != nullptr; }
  // Why the table could not be mapped.
  const std::string& Error() const { return FError; }
  // Opens Path as port number Port for this process, or shares the descriptor this
  // process already has for it; PortFd and Lock receive the port's descriptor and lock.
  int AttachPort(int32_t Port, const std::string& Path, int& PortFd, TFileLock*& Lock);
  // One user of the port is gone; the last one frees the entry and closes the port.
  // Non-zero on success, 0 when the table's guard was not obtained.
  int DetachPort(int32_t Port);
  // The address of this process's view of the table.
  void* GlobPtr() const { return FView; }
  // Entries read from the table (for checks).
  TPortEntry Entry(int i) const;

private:
  struct ProcessPort {
    int Fd = -1;
    std::unique_ptr<TFileLock> Lock;
    int Users = 0;
  };
  void SetEntry(int i, const TPortEntry& e);
  void FreeStaleEntries();
  void ForgetInherited();

  std::unique_ptr<TFileLock> FGuard;
  std::string FError;
  uint8_t* FView = nullptr;
  std::mutex FLock;  // guards FPorts between threads of this process
  std::map<int32_t, ProcessPort> FPorts;
  pid_t FPid;
};

}  // namespace corvanta
