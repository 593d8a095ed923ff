#include "SharedPorts.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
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
// How often a waiter for a named lock checks that its holder still exists.
constexpr int kOwnerCheckMs = 100;

bool ProcessAlive(int32_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

std::string ShmPath(const std::string& name) { return "/dev/shm" + name; }

}  // namespace

// ---- TNamedLock

struct TNamedLock::Shared {
  std::atomic<uint32_t> Ready;
  pthread_mutex_t Mutex;
};
static_assert(offsetof(pthread_mutex_t, __data.__lock) == 0, "the futex word leads the mutex");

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

namespace {

timespec MonotonicIn(std::chrono::steady_clock::time_point t) {
  // steady_clock is CLOCK_MONOTONIC on this platform.
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

bool TNamedLock::Lock(int TimeoutMs) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(std::max(TimeoutMs, 0));
  for (;;) {
    // Waited for in slices, so that a holder that is gone is noticed within one.
    const timespec until = MonotonicIn(std::min(deadline, steady_clock::now() + milliseconds(kOwnerCheckMs)));
    int r = ::pthread_mutex_clocklock(&FMem->Mutex, CLOCK_MONOTONIC, &until);
    if (r == EOWNERDEAD) {
      // Its owner ended while holding it; what it guarded is checked by whoever uses it.
      ::pthread_mutex_consistent(&FMem->Mutex);
      return true;
    }
    if (r == 0) return true;
    if (r != ETIMEDOUT || steady_clock::now() >= deadline) return false;
    ReleaseIfOwnerGone();
  }
}

// The system marks the lock of a thread that ends while holding it, but not when the
// thread no longer had the lock's memory mapped at its end: then the lock word keeps
// naming a thread that does not exist. Such a lock is marked here as the system would
// have marked it, so that the next locker takes it over.
void TNamedLock::ReleaseIfOwnerGone() {
  // The first word of a robust mutex is its futex word: owner thread id and two flags.
  auto* word = reinterpret_cast<std::atomic<uint32_t>*>(&FMem->Mutex);
  uint32_t v = word->load();
  const pid_t owner = static_cast<pid_t>(v & FUTEX_TID_MASK);
  if (owner == 0 || (v & FUTEX_OWNER_DIED) || ::kill(owner, 0) == 0 || errno != ESRCH) return;
  if (word->compare_exchange_strong(v, (v & FUTEX_WAITERS) | FUTEX_OWNER_DIED))
    ::syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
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
      if (p.Fd >= 0) p.Lock = TNamedLock::Open(PortLockName(Port));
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
