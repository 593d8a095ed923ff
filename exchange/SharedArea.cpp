#include "SharedArea.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstdio>

#include "TimedLock.h"

namespace corvanta {

namespace {

// Threads of one process share its lock records, so they take turns before the
// semaphore; otherwise one thread could mistake another's long hold for a dead holder.
TTimedLock& ProcessTurn() {
  static TTimedLock turn;
  return turn;
}

timespec MonotonicDeadline(int ms) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += ms / 1000;
  t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

}  // namespace

SharedArea::SharedArea(const std::string& prefix)
    : AreaName_("/" + prefix + STELLAN_AREA_NAME),
      SemaphoreName_("/" + prefix + STELLAN_SEMAPHORE_NAME) {}

SharedArea::~SharedArea() { Close(); }

bool SharedArea::Open() {
  Close();
  OpenerPid_ = getpid();
  Semaphore_ = sem_open(SemaphoreName_.c_str(), O_CREAT, 0666, 1);
  if (Semaphore_ == SEM_FAILED) return false;
  Fd_ = shm_open(AreaName_.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
  if (Fd_ < 0 || !SetLock(F_RDLCK, 0, true)) {
    Close();
    return false;
  }
  struct stat st {};
  if (fstat(Fd_, &st) != 0 || (st.st_size < STELLAN_AREA_SIZE && ftruncate(Fd_, STELLAN_AREA_SIZE) != 0)) {
    Close();
    return false;
  }
  void* view = mmap(nullptr, STELLAN_AREA_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, Fd_, 0);
  if (view == MAP_FAILED) {
    Close();
    return false;
  }
  Data_ = static_cast<XchgSharedArea*>(view);
  return true;
}

void SharedArea::Close() {
  if (Data_) munmap(Data_, STELLAN_AREA_SIZE);
  Data_ = nullptr;
  if (Fd_ >= 0) close(Fd_);
  Fd_ = -1;
  if (Semaphore_ != SEM_FAILED) sem_close(Semaphore_);
  Semaphore_ = SEM_FAILED;
}

bool SharedArea::OpenedByThisProcess() const { return OpenerPid_ == getpid(); }

bool SharedArea::SetLock(short type, off_t byte, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(Fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool SharedArea::Acquire() {
  if (Semaphore_ == SEM_FAILED || Fd_ < 0) return false;
  timespec deadline = MonotonicDeadline(STELLAN_WAIT_MS);
  auto steadyDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(STELLAN_WAIT_MS);
  if (!ProcessTurn().try_lock_until(steadyDeadline)) return false;
  for (;;) {
    if (sem_clockwait(Semaphore_, CLOCK_MONOTONIC, &deadline) == 0) {
      if (SetLock(F_WRLCK, 1, true)) return true;
      sem_post(Semaphore_);
      break;
    }
    if (errno == EINTR) continue;
    // Nobody alive holds byte 1: the holder died inside and its count is lost.
    if (errno == ETIMEDOUT && SetLock(F_WRLCK, 1, false)) return true;
    break;
  }
  ProcessTurn().unlock();
  return false;
}

void SharedArea::Release() {
  // Post only when the count is 0: after taking over from a dead holder the count
  // is already right, and a second post would let two processes past the semaphore.
  int value = 0;
  if (sem_getvalue(Semaphore_, &value) != 0 || value <= 0) sem_post(Semaphore_);
  SetLock(F_UNLCK, 1, false);
  ProcessTurn().unlock();
}

bool SharedArea::IsCurrent() const {
  struct stat st {};
  return fstat(Fd_, &st) == 0 && st.st_nlink > 0;
}

bool SharedArea::Leave() {
  if (!SetLock(F_WRLCK, 0, false)) {
    SetLock(F_UNLCK, 0, false);
    return false;
  }
  shm_unlink(AreaName_.c_str());
  return true;
}

bool IsProcessAlive(int32_t pid) {
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  char path[32] = "/proc/";
  auto end = std::to_chars(path + 6, path + sizeof(path) - 6, pid).ptr;
  std::char_traits<char>::copy(end, "/stat", 6);
  FILE* file = std::fopen(path, "re");
  if (!file) return true;
  char text[512];
  size_t got = std::fread(text, 1, sizeof(text) - 1, file);
  std::fclose(file);
  text[got] = '\0';
  // "pid (name) S ...": the name may hold anything, so the state follows the last ')'.
  std::string_view stat(text, got);
  size_t close = stat.rfind(')');
  if (close == std::string_view::npos || close + 2 >= stat.size()) return true;
  char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

}  // namespace corvanta
