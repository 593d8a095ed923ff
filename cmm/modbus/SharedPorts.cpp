#include "SharedPorts.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "SerialLine.h"

namespace corvanta {

namespace {

// {8C452FDC-2C4D-4F86-BE6B-E3961DB3D9A4} in the in-memory GUID layout.
constexpr uint8_t kSignature[16] = {0xDC, 0x2F, 0x45, 0x8C, 0x4D, 0x2C, 0x86, 0x4F,
                                    0xBE, 0x6B, 0xE3, 0x96, 0x1D, 0xB3, 0xD9, 0xA4};
constexpr uint32_t kLockReady = 0x4B4C434B;
constexpr int kGuardWaitMs = 2000;

bool ProcessAlive(int32_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

std::string ShmPath(const std::string& name) { return "/dev/shm" + name; }

}  // namespace

// ---- TNamedLock

struct TNamedLock::Shared {
  std::atomic<uint32_t> Ready;
  pthread_mutex_t Mutex;
};

std::unique_ptr<TNamedLock> TNamedLock::Open(const std::string& Name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::shm_open(Name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      struct stat st {};
      void* mem = MAP_FAILED;
      if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(Shared)))
        mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (mem == MAP_FAILED || static_cast<Shared*>(mem)->Ready.load() != kLockReady) {
        if (mem != MAP_FAILED) ::munmap(mem, sizeof(Shared));
        ::close(fd);
        return nullptr;
      }
      return std::unique_ptr<TNamedLock>(new TNamedLock(fd, static_cast<Shared*>(mem)));
    }
    if (errno != ENOENT) return nullptr;

    // Built complete under a private name and then published with link(), so that no
    // process ever sees a half-initialised lock under the real name.
    std::string tmp = Name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    fd = ::shm_open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    void* mem = MAP_FAILED;
    if (::ftruncate(fd, sizeof(Shared)) == 0)
      mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mem == MAP_FAILED) {
      ::shm_unlink(tmp.c_str());
      ::close(fd);
      return nullptr;
    }
    auto* shared = static_cast<Shared*>(mem);
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&shared->Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    shared->Ready.store(kLockReady);
    int linked = ::link(ShmPath(tmp).c_str(), ShmPath(Name).c_str());
    int linkError = errno;
    ::shm_unlink(tmp.c_str());
    if (linked == 0) return std::unique_ptr<TNamedLock>(new TNamedLock(fd, shared));
    ::munmap(mem, sizeof(Shared));
    ::close(fd);
    if (linkError != EEXIST) return nullptr;
  }
  return nullptr;
}

TNamedLock::~TNamedLock() {
  ::munmap(FMem, sizeof(Shared));
  ::close(FFd);
}

bool TNamedLock::Lock(int TimeoutMs) {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += TimeoutMs / 1000;
  ts.tv_nsec += (TimeoutMs % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  int r = ::pthread_mutex_clocklock(&FMem->Mutex, CLOCK_MONOTONIC, &ts);
  if (r == EOWNERDEAD) {
    // Its owner ended while holding it; what it guarded is checked by whoever uses it.
    ::pthread_mutex_consistent(&FMem->Mutex);
    return true;
  }
  return r == 0;
}

void TNamedLock::Unlock() { ::pthread_mutex_unlock(&FMem->Mutex); }

// ---- TSharedPorts

std::string PortLockName(int32_t Port) { return "/__MbusPortLock_" + std::to_string(Port) + "__"; }

TSharedPorts::TSharedPorts() : FPid(::getpid()) {
  FGuard = TNamedLock::Open(kPortTableGuardName);
  int fd = ::shm_open(kPortTableName, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (!FGuard || fd < 0) {
    if (fd >= 0) ::close(fd);
    return;
  }
  struct stat st {};
  bool sized = ::fstat(fd, &st) == 0 &&
               (st.st_size >= static_cast<off_t>(kPortTableSize) || ::ftruncate(fd, kPortTableSize) == 0);
  void* mem = sized ? ::mmap(nullptr, kPortTableSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (mem == MAP_FAILED) return;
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

int TSharedPorts::AttachPort(int32_t Port, const std::string& Path, int& PortFd, TNamedLock*& Lock) {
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
  auto it = FPorts.find(Port);
  if (own >= 0 && it != FPorts.end()) {
    ++it->second.Users;
  } else {
    if (own >= 0) SetEntry(own, {0, 0, -1, -1});
    int free = -1;
    for (int i = 0; i < kPortTableEntries && free < 0; ++i)
      if (Entry(i).Port == 0) free = i;
    if (free < 0) {
      result = apFull;
    } else {
      SetEntry(free, {Port, 0, -1, -1});
      ProcessPort p;
      p.Fd = Path.empty() ? -1 : serial::Open(Path);
      if (p.Fd >= 0) p.Lock = TNamedLock::Open(PortLockName(Port));
      if (p.Fd < 0 || !p.Lock) {
        result = p.Fd < 0 ? apPort : apLock;
        serial::Close(p.Fd);
        SetEntry(free, {0, 0, -1, -1});
      } else {
        SetEntry(free, {Port, static_cast<int32_t>(FPid), p.Fd, p.Lock->Handle()});
        p.Users = 1;
        if (it != FPorts.end()) serial::Close(it->second.Fd);
        it = FPorts.insert_or_assign(Port, std::move(p)).first;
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
