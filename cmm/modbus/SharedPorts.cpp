#include "SharedPorts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "PrivateFiles.h"
#include "SafeFile.h"
#include "SerialLine.h"

namespace corvanta {

namespace {

// {8C452FDC-2C4D-4F86-BE6B-E3961DB3D9A4} in the in-memory GUID layout.
constexpr uint8_t kSignature[16] = {0xDC, 0x2F, 0x45, 0x8C, 0x4D, 0x2C, 0x86, 0x4F,
                                    0xBE, 0x6B, 0xE3, 0x96, 0x1D, 0xB3, 0xD9, 0xA4};
constexpr int kGuardWaitMs = 2000;
// The longest pause between two tries of a named lock that another process holds.
constexpr int kRetryMaxMs = 5;
// How often a thread waiting for its turn looks whether it was stopped: the turn itself
// wakes it at once when given up.
constexpr int kStopCheckMs = 50;

bool ProcessAlive(int32_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

// ---- TFileLock

std::unique_ptr<TFileLock> TFileLock::Open(const std::string& Path, std::string& Why) {
  bool made = false;
  const int fd = OpenOwnFile(Path, made, Why);
  if (fd < 0) return nullptr;
  return std::unique_ptr<TFileLock>(new TFileLock(Path, fd, true, false));
}

std::unique_ptr<TFileLock> TFileLock::OnDevice(int Fd, const std::string& Path) {
  return std::unique_ptr<TFileLock>(new TFileLock(Path, Fd, false, true));
}

TFileLock::~TFileLock() {
  if (FOwned) ::close(FFd);
}

bool TFileLock::TryFileLock() {
  if (FPid != ::getpid()) {
    // A forked child shares its parent's description, and with it the parent's hold.
    std::string why;
    bool made = false;
    const int fd = FDevice ? ::open(FPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)
                           : OpenOwnFile(FPath, made, why);
    if (fd < 0) return false;
    if (FOwned) ::close(FFd);
    FFd = fd;
    FOwned = true;
    FPid = ::getpid();
  }
  int r;
  while ((r = ::flock(FFd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return r == 0;
}

bool TFileLock::Lock(int TimeoutMs, const std::function<bool()>& Stopped) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(std::max(TimeoutMs, 0));
  auto stopped = [&Stopped] { return Stopped && Stopped(); };
  // Another thread's turn is waited for in slices, so that a stop is seen soon.
  for (;;) {
    if (stopped()) return false;
    if (FTurn.try_lock_until(std::min(deadline, steady_clock::now() + milliseconds(kStopCheckMs)))) break;
    if (steady_clock::now() >= deadline) return false;
  }
  // The kernel has no timed wait for this lock: it is tried again at growing intervals,
  // short at first, as a transaction on the line takes a few milliseconds.
  steady_clock::duration pause = microseconds(100);
  for (;;) {
    if (TryFileLock()) return true;
    const auto now = steady_clock::now();
    if (now >= deadline || stopped()) break;
    std::this_thread::sleep_for(std::min(pause, deadline - now));
    pause = std::min<steady_clock::duration>(pause * 2, milliseconds(kRetryMaxMs));
  }
  FTurn.unlock();
  return false;
}

void TFileLock::Unlock() {
  ::flock(FFd, LOCK_UN);
  FTurn.unlock();
}

// ---- TSharedPorts

std::string PortTableFolder(std::string& Why) { return UserRuntimeFolder("corvanta", Why); }

TSharedPorts::TSharedPorts() : FPid(::getpid()) {
  const std::string folder = PortTableFolder(FError);
  if (folder.empty()) return;
  FGuard = TFileLock::Open(folder + "/" + kPortTableGuardName, FError);
  if (!FGuard) return;
  bool made = false;
  int fd = OpenOwnFile(folder + "/" + kPortTableName, made, FError);
  if (fd < 0) return;
  struct stat st {};
  bool sized = ::fstat(fd, &st) == 0 &&
               (st.st_size >= static_cast<off_t>(kPortTableSize) || ::ftruncate(fd, kPortTableSize) == 0);
  void* mem = sized ? ::mmap(nullptr, kPortTableSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (mem == MAP_FAILED) {
    FError = folder + "/" + kPortTableName + ": " + ErrnoText(errno);
    return;
  }
  FView = static_cast<uint8_t*>(mem);
  if (FGuard->Lock(kGuardWaitMs)) {
    FreeStaleEntries();
    FGuard->Unlock();
  }
}

TSharedPorts::~TSharedPorts() {
  std::lock_guard local(FLock);
  ForgetInherited();
  if (FView && FGuard->Lock(kGuardWaitMs)) {
    for (int i = 0; i < kPortTableEntries; ++i)
      if (Entry(i).Port != 0 && Entry(i).Pid == FPid) SetEntry(i, {0, 0, -1, -1});
    FGuard->Unlock();
  }
  for (auto& [port, p] : FPorts) serial::Close(p.Fd);
  FPorts.clear();
  if (FView) ::munmap(FView, kPortTableSize);
}

TPortEntry TSharedPorts::Entry(int i) const {
  TPortEntry e{};
  std::memcpy(&e, FView + 16 + 16 * i, sizeof e);
  return e;
}

void TSharedPorts::SetEntry(int i, const TPortEntry& e) { std::memcpy(FView + 16 + 16 * i, &e, sizeof e); }

// Under the guard: a table without the signature is new (or was never finished) and is
// initialised; entries of processes that no longer run are freed.
void TSharedPorts::FreeStaleEntries() {
  if (std::memcmp(FView, kSignature, sizeof kSignature) != 0) {
    std::memcpy(FView, kSignature, sizeof kSignature);
    for (int i = 0; i < kPortTableEntries; ++i) SetEntry(i, {0, 0, -1, -1});
    return;
  }
  for (int i = 0; i < kPortTableEntries; ++i) {
    TPortEntry e = Entry(i);
    // Pid 0 with a port is a claim its process never finished.
    if (e.Port != 0 && (e.Pid == 0 || (e.Pid != FPid && !ProcessAlive(e.Pid)))) SetEntry(i, {0, 0, -1, -1});
  }
}

// A forked child inherits the parent's descriptors and bookkeeping; the entries belong
// to the parent, so the child starts without ports of its own.
void TSharedPorts::ForgetInherited() {
  if (FPid == ::getpid()) return;
  for (auto& [port, p] : FPorts) serial::Close(p.Fd);
  FPorts.clear();
  FPid = ::getpid();
}

int TSharedPorts::AttachPort(int32_t Port, const std::string& Path, int& PortFd, TFileLock*& Lock) {
  PortFd = -1;
  Lock = nullptr;
  if (!FView) return apGuard;
  std::lock_guard local(FLock);
  ForgetInherited();
  if (!FGuard->Lock(kGuardWaitMs)) return apGuard;
  FreeStaleEntries();
  int result = apOk;
  int own = -1;
  for (int i = 0; i < kPortTableEntries; ++i)
    if (Entry(i).Port == Port && Entry(i).Pid == FPid) own = i;
  auto firstFree = [&] {
    for (int i = 0; i < kPortTableEntries; ++i)
      if (Entry(i).Port == 0) return i;
    return -1;
  };
  auto it = FPorts.find(Port);
  if (it != FPorts.end()) {
    // Open here already: the devices using it keep its descriptor and lock. An entry that
    // someone else freed meanwhile is made again.
    if (own < 0) own = firstFree();
    if (own < 0) {
      result = apFull;
    } else {
      SetEntry(own, {Port, static_cast<int32_t>(FPid), it->second.Fd, it->second.Lock->Handle()});
      ++it->second.Users;
    }
  } else {
    if (own >= 0) SetEntry(own, {0, 0, -1, -1});  // names a descriptor this process no longer has
    int free = firstFree();
    if (free < 0) {
      result = apFull;
    } else {
      SetEntry(free, {Port, 0, -1, -1});
      ProcessPort p;
      p.Fd = Path.empty() ? -1 : serial::Open(Path);
      if (p.Fd >= 0) p.Lock = TFileLock::OnDevice(p.Fd, Path);
      if (p.Fd < 0 || !p.Lock) {
        result = p.Fd < 0 ? apPort : apLock;
        serial::Close(p.Fd);
        SetEntry(free, {0, 0, -1, -1});
      } else {
        SetEntry(free, {Port, static_cast<int32_t>(FPid), p.Fd, p.Lock->Handle()});
        p.Users = 1;
        it = FPorts.emplace(Port, std::move(p)).first;
      }
    }
  }
  if (result == apOk) {
    PortFd = it->second.Fd;
    Lock = it->second.Lock.get();
  }
  FGuard->Unlock();
  return result;
}

int TSharedPorts::DetachPort(int32_t Port) {
  if (!FView) return 0;
  std::lock_guard local(FLock);
  ForgetInherited();
  if (!FGuard->Lock(kGuardWaitMs)) return 0;
  auto it = FPorts.find(Port);
  if (it == FPorts.end() || --it->second.Users <= 0) {
    for (int i = 0; i < kPortTableEntries; ++i)
      if (Entry(i).Port == Port && Entry(i).Pid == FPid) SetEntry(i, {0, 0, -1, -1});
    if (it != FPorts.end()) {
      serial::Close(it->second.Fd);
      FPorts.erase(it);
    }
  }
  FGuard->Unlock();
  return 1;
}

}  // namespace corvanta
