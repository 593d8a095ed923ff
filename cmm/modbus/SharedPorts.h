#pragma once
// The table of open serial ports that every process loading the module shares, and
// the per-port lock that serialises transactions of all processes on one line.
//
// Each process opens a port itself and keeps its own entry (port, process id, its own
// descriptor, its port-lock handle) in the shared table. The table's guard is taken
// before the table is looked at or initialised. Entries of processes that have ended
// are freed when the next process attaches. Within a process, a port stays open until
// the last device that attached it detaches.
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "TimedLock.h"

namespace corvanta {

// A lock shared by name between processes that the kernel releases when its holder
// ends: an open-file-description lock on a lock file of that name in shared memory.
// Threads of one process take turns on a lock of their own first, as they share the
// file's description.
class TNamedLock {
public:
  // Opens the lock file of this name, creating it when it does not exist yet; null when
  // it cannot be had.
  static std::unique_ptr<TNamedLock> Open(const std::string& Name);
  ~TNamedLock();
  TNamedLock(const TNamedLock&) = delete;
  TNamedLock& operator=(const TNamedLock&) = delete;

  // True when locked within TimeoutMs.
  bool Lock(int TimeoutMs);
  void Unlock();
  int Handle() const { return FFd; }

private:
  TNamedLock(std::string Name, int Fd) : FName(std::move(Name)), FFd(Fd), FPid(::getpid()) {}
  bool TryFileLock();
  std::string FName;
  int FFd;
  pid_t FPid;  // a forked child opens a description of its own
  TTimedLock FTurn;
};

// Layout of the shared table: a 16-byte signature and 100 entries of 16 bytes.
constexpr size_t kPortTableSize = 1616;
constexpr int kPortTableEntries = 100;
constexpr const char* kPortTableName = "/__MapSharedMbusData__";
constexpr const char* kPortTableGuardName = "/__AttachMbusSemDll__";
// The lock of port n is "/__MbusPortLock_<n>__".
std::string PortLockName(int32_t Port);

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

  TSharedPorts();  // maps the table (MapSharedTable)
  ~TSharedPorts();  // frees this process's entries (DetachProcess)
  TSharedPorts(const TSharedPorts&) = delete;
  TSharedPorts& operator=(const TSharedPorts&) = delete;

  bool Mapped() const { return FView != nullptr; }
  // Opens Path as port number Port for this process, or shares the descriptor this
  // process already has for it; PortFd and Lock receive the port's descriptor and lock.
  int AttachPort(int32_t Port, const std::string& Path, int& PortFd, TNamedLock*& Lock);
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
    std::unique_ptr<TNamedLock> Lock;
    int Users = 0;
  };
  void SetEntry(int i, const TPortEntry& e);
  void FreeStaleEntries();
  void ForgetInherited();

  std::unique_ptr<TNamedLock> FGuard;
  uint8_t* FView = nullptr;
  std::mutex FLock;  // guards FPorts between threads of this process
  std::map<int32_t, ProcessPort> FPorts;
  pid_t FPid;
};

}  // namespace corvanta
