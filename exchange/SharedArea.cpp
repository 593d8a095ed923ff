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
#include <cstdlib>
#include <cstring>

#include "PrivateFiles.h"
#include "SafeFile.h"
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

// The name of one of the exchange's files, with Why set when the user's folder cannot
// be had.
std::string ObjectPath(const std::string& prefix, const char* name, std::string& why) {
  char path[4096];
  if (StellanPath(prefix.c_str(), name, 0, 0, path, sizeof path) != 0) return path;
  // path names the folder refused.
  why = FolderRefusal(path, errno);
  return "";
}

// The semaphore file: a process-shared semaphore with count 1, put in place whole (made
// under a temporary name, then linked), so that nobody maps one not yet initialised.
sem_t* OpenSemaphore(const std::string& path, std::string& why) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      std::string temp = path + ".XXXXXX";
      int made = mkostemp(temp.data(), O_CLOEXEC);
      if (made < 0) break;
      void* view = ftruncate(made, sizeof(sem_t)) == 0
                       ? mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, made, 0)
                       : MAP_FAILED;
      bool ready = view != MAP_FAILED && sem_init(static_cast<sem_t*>(view), 1, 1) == 0 && fchmod(made, 0600) == 0;
      if (view != MAP_FAILED) munmap(view, sizeof(sem_t));
      close(made);
      if (ready && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) ready = false;
      unlink(temp.c_str());
      if (!ready) break;
      continue;  // open what is now in place, ours or another process's
    }
    if (fd < 0) break;
    struct stat st {};
    if (!IsOwnFile(fd, path, why)) {
      close(fd);
      return SEM_FAILED;
    }
    void* view = fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(sem_t))
                     ? mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    close(fd);
    if (view != MAP_FAILED) return static_cast<sem_t*>(view);
    errno = EINVAL;
    break;
  }
  why = path + ": " + ErrnoText(errno);
  return SEM_FAILED;
}

}  // namespace

SharedArea::SharedArea(const std::string& prefix) : Prefix_(prefix) {}

SharedArea::~SharedArea() { Close(); }

bool SharedArea::Open() {
  Close();
  OpenerPid_ = getpid();
  Error_.clear();
  AreaName_ = ObjectPath(Prefix_, STELLAN_AREA_NAME, Error_);
  SemaphoreName_ = ObjectPath(Prefix_, STELLAN_SEMAPHORE_NAME, Error_);
  if (!Error_.empty()) return false;
  Semaphore_ = OpenSemaphore(SemaphoreName_, Error_);
  if (Semaphore_ == SEM_FAILED) return false;
  bool made = false;
  Fd_ = OpenOwnFile(AreaName_, made, Error_);
  if (Fd_ < 0) {
    Close();
    return false;
  }
  struct stat st {};
  if (!SetLock(F_RDLCK, 0, true) || fstat(Fd_, &st) != 0 ||
      (st.st_size < STELLAN_AREA_SIZE && ftruncate(Fd_, STELLAN_AREA_SIZE) != 0)) {
    Error_ = AreaName_ + ": " + ErrnoText(errno);
    Close();
    return false;
  }
  void* view = mmap(nullptr, STELLAN_AREA_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, Fd_, 0);
  if (view == MAP_FAILED) {
    Error_ = AreaName_ + ": " + ErrnoText(errno);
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
  if (Semaphore_ != SEM_FAILED) munmap(Semaphore_, sizeof(sem_t));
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
  unlink(AreaName_.c_str());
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
