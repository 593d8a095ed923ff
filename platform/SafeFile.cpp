#include "SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <random>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "FolderWalk.h"

namespace corvanta {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int code) {
  throw EFileError(what + " \"" + path + "\": " + ErrnoText(code), code);
}

// Only '/' parts a path the system opens: a backslash is an ordinary character of a
// file name here.
size_t NameStart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string FolderOf(const std::string& path) {
  size_t start = NameStart(path);
  if (start == 0) return ".";
  return path.substr(0, start);
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Path's folder, walked to by its descriptors, and its last name (FollowOwnLink as
// WalkToName: a link of the user's own at the name is followed, so that replacing it
// keeps the link). A link or a private folder on the way is raised as itself; any other
// failure of the walk as What of path with the step's errno.
TPlace PlaceOf(const std::string& path, bool followOwnLink, const char* what, bool reading = false) {
  try {
    return WalkToName(path, followOwnLink, reading);
  } catch (const ELinkRefused&) {
    throw;
  } catch (const EPrivateFolder&) {
    throw;
  } catch (const EFileError& e) {
    Fail(what, path, e.Code);
  }
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write file", path, errno);
    }
    done += static_cast<size_t>(n);
  }
}

constexpr size_t kTmpDigits = 12;

// A fresh temporary name for path: ".tmp" and 12 hex digits after it.
std::string TemporaryName(const std::string& path) {
  static std::atomic<uint32_t> counter{0};
  static const uint32_t base = std::random_device{}();
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".tmp%08x%04x", base ^ static_cast<uint32_t>(getpid()),
                (counter++ & 0xFFFFu));
  return path + suffix;
}

thread_local int gUnflushedScopes = 0;
thread_local TWriteWaitHook* gWriteWaitHook = nullptr;
std::atomic<uint64_t> gFlushes{0};

bool Flushing() { return gUnflushedScopes == 0; }

void SyncFolder(const std::string& folder, int dir = AT_FDCWD) {
  if (!Flushing()) return;
  int fd = dir == AT_FDCWD ? open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the data is safe already; the rename may just not be durable yet
  fsync(fd);
  ++gFlushes;
  close(fd);
}

// Work (a flush: it does not throw) on a thread of its own while this thread has a
// write-wait hook, which runs meanwhile; here otherwise.
void RunWaiting(const std::function<void()>& Work) {
  if (!gWriteWaitHook) {
    Work();
    return;
  }
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::thread worker([&] {
    Work();
    std::lock_guard<std::mutex> g(lock);
    finished = true;
    done.notify_all();
  });
  std::unique_lock<std::mutex> g(lock);
  while (!done.wait_for(g, std::chrono::milliseconds(10), [&] { return finished; })) {
    g.unlock();
    RunWriteWaitHook();
    g.lock();
  }
  g.unlock();
  worker.join();
}

void Step(TSafeWriteStep step, const std::string& path) {
  if (SafeWriteStepHook) SafeWriteStepHook(step, path);
}

// bak := a copy of path, both in the folder dir, replaced in one rename so that it too
// is always whole: a hard link where the file system has them, else a written copy.
void MakeBackup(int dir, const std::string& path, const std::string& bak) {
  const char* name = path.c_str() + NameStart(path);
  const char* bakName = bak.c_str() + NameStart(bak);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string linked = TemporaryName(bak);
    const char* linkedName = linked.c_str() + NameStart(linked);
    if (linkat(dir, name, dir, linkedName, 0) == 0) {
      if (renameat(dir, linkedName, dir, bakName) != 0) {
        int code = errno;
        unlinkat(dir, linkedName, 0);
        Fail("Cannot make backup", bak, code);
      }
      // A write stopped after its backup leaves the backup one file with the original;
      // a rename onto the same file does nothing and keeps the new name.
      unlinkat(dir, linkedName, 0);
      return;
    }
    if (errno != EEXIST) break;
  }
  WriteFileSafely(bak, ReadWholeFile(path), false);
}

std::string NamePart(const std::string& path) { return path.substr(NameStart(path)); }

}  // namespace

// A new file beside path in the folder Dir, the user's alone while it is written
// (Finish gives it its mode).
int CreateTemporary(int dir, const std::string& path, std::string& tmp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = TemporaryName(path);
    int fd = openat(dir, tmp.c_str() + NameStart(tmp), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) Fail("Cannot create file", tmp, errno);
  }
  Fail("Cannot create file", tmp, EEXIST);
}

// A few blocks that the caller fills in turn and one thread writes in order; the
// caller waits only when every block is full. When the file is to be flushed, the
// thread starts the disk on each block as soon as it is written and waits for the
// blocks before the previous one to be on disk, so the final flush finds almost
// nothing left and the disk works while the caller makes the next bytes. Those
// blocks are then dropped from the page cache: an export larger than memory does
// not push out what this and other programs use. (Writing around the page cache
// with O_DIRECT was slower here: one request at a time reaches the disk.)
class TStreamedWrites {
public:
  TStreamedWrites(int fd, bool flushBehind) : FFd(fd), FFlushBehind(flushBehind) {
    for (TBlock& b : FBlocks) {
      b.Data = TakeSpare();
      if (!b.Data) b.Data = static_cast<char*>(std::malloc(kBlock));
      if (!b.Data) {
        Release();
        throw std::bad_alloc();
      }
      FFree.push_back(&b);
    }
    FThread = std::jthread([this](std::stop_token stop) { Run(stop); });
  }
  ~TStreamedWrites() {
    FThread.request_stop();
    if (FThread.joinable()) FThread.join();
    Release();
  }
  TStreamedWrites(const TStreamedWrites&) = delete;
  TStreamedWrites& operator=(const TStreamedWrites&) = delete;

  // 0, or the errno value of the first failed write.
  int Write(std::string_view bytes) {
    while (!bytes.empty()) {
      if (!FCurrent && !(FCurrent = TakeFree())) return Error();
      const size_t n = std::min(kBlock - FCurrent->Used, bytes.size());
      std::memcpy(FCurrent->Data + FCurrent->Used, bytes.data(), n);
      FCurrent->Used += n;
      bytes.remove_prefix(n);
      if (FCurrent->Used == kBlock) Hand(std::exchange(FCurrent, nullptr));
    }
    return Error();
  }

  // Writes what is left and ends the thread; 0 or the errno value of a failure.
  int Finish() {
    if (FCurrent && FCurrent->Used > 0) Hand(FCurrent);
    FCurrent = nullptr;
    {
      std::unique_lock<std::mutex> lock(FMutex);
      FEnd = true;
      FChanged.notify_all();
      while (!FChanged.wait_for(lock, kWaitSlice, [&] { return FDrained; })) {
        lock.unlock();
        RunWriteWaitHook();
        lock.lock();
      }
    }
    FThread.join();
    return FError;
  }

private:
  static constexpr size_t kBlock = size_t(4) << 20, kBlocks = 3;
  static constexpr std::chrono::milliseconds kWaitSlice{10};
  struct TBlock {
    char* Data = nullptr;
    size_t Used = 0;
  };

  int Error() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FError;
  }
  // The blocks of the last writer are kept for the next: fresh memory costs a page fault
  // per page touched, which made saving a recording of a megabyte take twice as long.
  // They go when the library is unloaded or the process ends.
  struct TSpareBlocks {
    std::mutex Lock;
    char* Blocks[kBlocks] = {};
    size_t Count = 0;
    ~TSpareBlocks() {
      for (size_t i = 0; i < Count; ++i) std::free(Blocks[i]);
      Count = 0;
    }
  };
  static TSpareBlocks& Spares() {
    static TSpareBlocks spares;
    return spares;
  }
  static char* TakeSpare() {
    TSpareBlocks& s = Spares();
    std::lock_guard<std::mutex> lock(s.Lock);
    return s.Count == 0 ? nullptr : s.Blocks[--s.Count];
  }
  void Release() {
    TSpareBlocks& s = Spares();
    for (TBlock& b : FBlocks) {
      if (!b.Data) continue;
      std::unique_lock<std::mutex> lock(s.Lock);
      if (s.Count < kBlocks) {
        s.Blocks[s.Count++] = b.Data;
      } else {
        lock.unlock();
        std::free(b.Data);
      }
      b.Data = nullptr;
    }
  }
  TBlock* TakeFree() {
    std::unique_lock<std::mutex> lock(FMutex);
    // The caller's thread does what it must meanwhile (its windows answer).
    while (!FChanged.wait_for(lock, kWaitSlice, [&] { return !FFree.empty() || FError != 0; })) {
      lock.unlock();
      RunWriteWaitHook();
      lock.lock();
    }
    if (FError != 0) return nullptr;
    TBlock* b = FFree.front();
    FFree.pop_front();
    return b;
  }
  void Hand(TBlock* b) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FFull.push_back(b);
    }
    FChanged.notify_all();
  }
  void Run(std::stop_token stop) {
    // However the thread ends, the caller's last wait is over.
    struct TDrained {
      TStreamedWrites& W;
      ~TDrained() {
        {
          std::lock_guard<std::mutex> lock(W.FMutex);
          W.FDrained = true;
        }
        W.FChanged.notify_all();
      }
    } drained{*this};
    for (;;) {
      TBlock* b = nullptr;
      {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, stop, [&] { return FEnd || !FFull.empty(); });
        if (stop.stop_requested()) return;
        if (FFull.empty()) break;
        b = FFull.front();
        FFull.pop_front();
      }
      const int error = WriteBlock(*b);
      {
        std::lock_guard<std::mutex> lock(FMutex);
        if (error != 0) {
          FError = error;
        } else {
          b->Used = 0;
          FFree.push_back(b);
        }
      }
      FChanged.notify_all();
      if (error != 0) return;
    }
    // What is not on disk yet goes now, here: the caller's final flush then finds little
    // left, and the caller's thread answers meanwhile.
    if (FFlushBehind) fdatasync(FFd);
  }
  int WriteBlock(const TBlock& b) {
    if (const int error = Put(b.Data, b.Used)) return error;
    const off_t start = FWrittenTo;
    FWrittenTo += static_cast<off_t>(b.Used);
    if (!FFlushBehind) return 0;
    // Hints only: a file system without them leaves it all to the final flush,
    // which also reports any error of these writes.
    sync_file_range(FFd, start, static_cast<off_t>(b.Used), SYNC_FILE_RANGE_WRITE);
    const off_t settled = start - static_cast<off_t>(kBlock);
    if (settled > FSettled) {
      sync_file_range(FFd, FSettled, settled - FSettled,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
      posix_fadvise(FFd, FSettled, settled - FSettled, POSIX_FADV_DONTNEED);
      FSettled = settled;
    }
    return 0;
  }
  int Put(const char* p, size_t n) {
    while (n > 0) {
      const ssize_t done = write(FFd, p, n);
      if (done < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      p += done;
      n -= static_cast<size_t>(done);
    }
    return 0;
  }

  const int FFd;
  const bool FFlushBehind;
  off_t FWrittenTo = 0, FSettled = 0;  // the thread's alone: bytes written; bytes on disk and dropped
  TBlock FBlocks[kBlocks];
  TBlock* FCurrent = nullptr;  // the caller's
  std::mutex FMutex;
  std::condition_variable_any FChanged;
  std::deque<TBlock*> FFree, FFull;
  int FError = 0;
  bool FEnd = false;
  bool FDrained = false;  // the thread has written (and flushed) everything it will
  std::jthread FThread;
};

void (*SafeWriteStepHook)(TSafeWriteStep step, const std::string& path) = nullptr;

TWriteWaitHook::TWriteWaitHook(std::function<void()> Hook) : FHook(std::move(Hook)), FOuter(gWriteWaitHook) {
  gWriteWaitHook = this;
}
TWriteWaitHook::~TWriteWaitHook() { gWriteWaitHook = FOuter; }

void RunWriteWaitHook() {
  if (gWriteWaitHook && gWriteWaitHook->FHook) gWriteWaitHook->FHook();
}

TUnflushedWrites::TUnflushedWrites() { ++gUnflushedScopes; }
TUnflushedWrites::~TUnflushedWrites() { --gUnflushedScopes; }

uint64_t SafeFileFlushCount() { return gFlushes.load(); }

bool IsSafeWriteTemporary(const std::string& name, const std::string& fileName) {
  if (name.size() != fileName.size() + 4 + kTmpDigits || name.compare(0, fileName.size(), fileName) != 0 ||
      name.compare(fileName.size(), 4, ".tmp") != 0)
    return false;
  for (size_t i = fileName.size() + 4; i < name.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

namespace {

// The regular file Name of the folder Dir, opened without following a link; -1 otherwise.
int OpenRegularAt(int dir, const std::string& name) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    return -1;
  }
  return fd;
}

// The whole of the open file Fd (named Path), which is closed.
std::string ReadAll(int fd, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int code = errno;
    close(fd);
    Fail("Cannot read file", path, code);
  }
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      close(fd);
      Fail("Cannot read file", path, code);
    }
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return data;
}

// The names of the folder Dir; empty when it cannot be read.
std::vector<std::string> NamesIn(int dir) {
  std::vector<std::string> names;
  const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* listing = fdopendir(fd);
  if (!listing) {
    close(fd);
    return names;
  }
  while (const dirent* e = readdir(listing)) names.emplace_back(e->d_name);
  closedir(listing);
  return names;
}

}  // namespace

std::vector<std::string> RemoveSafeWriteLeftovers(const std::string& folder,
                                                  const std::function<bool(const std::string& name)>& keep) {
  std::vector<std::string> removed;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  TFd dir;
  try {
    dir = OpenFolderWalked(folder.empty() ? "." : folder);
  } catch (const EFileError&) {
    return removed;
  }
  for (const std::string& name : NamesIn(dir.Get())) {
    const size_t tmp = name.size() > 4 + kTmpDigits ? name.size() - 4 - kTmpDigits : 0;
    if (tmp == 0 || !IsSafeWriteTemporary(name, name.substr(0, tmp)) || (keep && keep(name))) continue;
    struct stat st;
    if (fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        unlinkat(dir.Get(), name.c_str(), 0) == 0)
      removed.push_back(prefix + name);
  }
  if (!removed.empty()) SyncFolder(folder, dir.Get());
  return removed;
}

TSafeFileRecovery RecoverSafeFile(const std::string& givenPath,
                                  const std::function<bool(const std::string& bytes)>& isComplete) {
  TSafeFileRecovery result;
  TPlace place;
  try {
    place = PlaceOf(givenPath, true, "Cannot open file");
  } catch (const ELinkRefused&) {
    throw;
  } catch (const EPrivateFolder&) {
    throw;
  } catch (const EFileError&) {
    return result;  // no folder: nothing was left in it
  }
  const int dir = place.Folder.Get();
  const std::string& path = place.Path;
  const std::string prefix = path.substr(0, NameStart(path));
  const std::string name = place.Name, bak = BackupFileName(path), bakName = NamePart(bak);
  struct TTemp {
    std::string Name;
    struct timespec Time;
  };
  std::vector<TTemp> own, others;
  for (const std::string& entry : NamesIn(dir)) {
    const bool mine = IsSafeWriteTemporary(entry, name);
    if (!mine && !IsSafeWriteTemporary(entry, bakName)) continue;
    struct stat st;
    if (fstatat(dir, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    (mine ? own : others).push_back({entry, st.st_mtim});
  }
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
    std::sort(own.begin(), own.end(), [](const TTemp& a, const TTemp& b) {
      return a.Time.tv_sec != b.Time.tv_sec ? a.Time.tv_sec > b.Time.tv_sec : a.Time.tv_nsec > b.Time.tv_nsec;
    });
    for (auto it = own.begin(); isComplete && it != own.end(); ++it) {
      std::string bytes;
      const int fd = OpenRegularAt(dir, it->Name);
      if (fd < 0) continue;
      try {
        bytes = ReadAll(fd, prefix + it->Name);
      } catch (const EFileError&) {
        continue;
      }
      if (!isComplete(bytes)) continue;
      if (renameat(dir, it->Name.c_str(), dir, name.c_str()) != 0) Fail("Cannot replace file", path, errno);
      result.RestoredFrom = prefix + it->Name;
      own.erase(it);
      break;
    }
    if (result.RestoredFrom.empty() && fstatat(dir, bakName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      const int fd = OpenRegularAt(dir, bakName);
      if (fd < 0) Fail("Cannot open file", bak, errno);
      const std::string bytes = ReadAll(fd, bak);
      if (!isComplete || isComplete(bytes)) {
        WriteFileSafely(path, bytes, false);
        result.RestoredFrom = bak;
      }
    }
  }
  for (const auto* list : {&own, &others})
    for (const TTemp& t : *list)
      if (unlinkat(dir, t.Name.c_str(), 0) == 0) result.Removed.push_back(prefix + t.Name);
  if (result.Changed()) SyncFolder(FolderOf(path), dir);
  return result;
}

std::string ErrnoText(int code) {
  char buf[256];
  // GNU strerror_r may return a static text instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return text ? std::string(text) : std::string("error ") + std::to_string(code);
}

ELinkRefused::ELinkRefused(const std::string& Path, unsigned Owner, bool Reading)
    : EFileError("\"" + Path + "\" is a link" +
                     (IsOwnLinkOwner(Owner) ? std::string() : " made by user " + std::to_string(Owner)) +
                     (Reading ? "; nothing is read through it" : "; nothing is written through it"),
                 ELOOP),
      Path(Path),
      Owner(Owner),
      Reading(Reading) {}

bool IsOwnLinkOwner(unsigned Owner) { return Owner == geteuid() || Owner == 0; }

void RefuseForeignLink(const std::string& Path) {
  const std::string name = WithoutTrailingSlash(Path);
  TPlace place;
  try {
    place = PlaceOf(name, false, "Cannot open file");
  } catch (const ELinkRefused&) {
    throw;
  } catch (const EPrivateFolder&) {
    throw;
  } catch (const EFileError&) {
    return;  // nothing there to refuse; the write that follows says what stops it
  }
  struct stat st;
  if (fstatat(place.Folder.Get(), place.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
      !IsOwnLinkOwner(st.st_uid))
    throw ELinkRefused(name, st.st_uid);
}

unsigned NewFileMode() {
  // The umask cannot be read without setting it, for every thread at once; the
  // process's status tells it.
  unsigned mask = 022;
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<unsigned>(std::strtoul(line + 6, nullptr, 8));
        break;
      }
    std::fclose(f);
  }
  return 0666u & ~mask;
}

int CreateNewFile(const std::string& Path) {
  const TPlace place = PlaceOf(Path, false, "Cannot create file");
  const int dir = place.Folder.Get();
  const char* name = place.Name.c_str();
  int code = EEXIST;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    code = errno;
    struct stat st;
    if (code != EEXIST || fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) throw ELinkRefused(Path, st.st_uid);
    if (S_ISDIR(st.st_mode)) break;
    if (unlinkat(dir, name, 0) != 0 && errno != ENOENT) code = errno;
  }
  Fail("Cannot create file", Path, code);
}

void CloseNewFile(int Fd, const std::string& Path) {
  int code = fchmod(Fd, NewFileMode()) == 0 ? 0 : errno;
  if (close(Fd) != 0 && code == 0) code = errno;
  if (code != 0) Fail("Cannot write file", Path, code);
}

int OpenFileInPlaceAt(int Dir, const std::string& Name) {
  const int fd = openat(Dir, Name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    const int code = known ? ELOOP : errno;
    close(fd);
    errno = code;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int OpenRegularFile(const std::string& path) {
  const TPlace place = PlaceOf(path, true, "Cannot open file", true);
  // Not blocking while it is opened: opening a named pipe waits for a writer. The link
  // the walk followed was the user's own; one put there since is not followed.
  int fd = openat(place.Folder.Get(), place.Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  // Still a link: one of the user's own whose file is missing.
  if (fd < 0) Fail("Cannot open file", path, errno == ELOOP ? ENOENT : errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int code = errno;
    close(fd);
    Fail("Cannot read file", path, code);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    if (S_ISDIR(st.st_mode)) Fail("Cannot read file", path, EISDIR);
    throw EFileError("Cannot open file \"" + path + "\": not a regular file", EINVAL);
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::string ReadWholeFile(const std::string& path) { return ReadAll(OpenRegularFile(path), path); }

std::string BackupFileName(const std::string& path) {
  // Names stored the old way part their folders with backslashes too.
  size_t slash = path.find_last_of("/\\");
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < start) return path + "~";
  return path.substr(0, dot + 1) + "~" + path.substr(dot + 1);
}

TSafeFileWriter::TSafeFileWriter(const std::string& path, bool backup, TMode mode) : FBackup(backup) {
  TPlace place = PlaceOf(path, true, "Cannot create file");
  FPath = place.Path;
  FName = place.Name;
  FDirFd = place.Folder.Release();
  try {
    FFd = CreateTemporary(FDirFd, FPath, FTmp);
  } catch (...) {
    close(FDirFd);
    throw;
  }
  FTmpName = NamePart(FTmp);
  if (mode == Streamed) {
    try {
      FStream = std::make_unique<TStreamedWrites>(FFd, Flushing());
    } catch (...) {
      close(FFd);
      unlinkat(FDirFd, FTmpName.c_str(), 0);
      close(FDirFd);
      throw;
    }
  }
}

TSafeFileWriter::~TSafeFileWriter() {
  FStream.reset();  // its thread may still be writing to FFd
  if (!FDone) {
    if (FFd >= 0) close(FFd);
    unlinkat(FDirFd, FTmpName.c_str(), 0);
  }
  close(FDirFd);
}

void TSafeFileWriter::Write(std::string_view bytes) {
  if (FDone || FFd < 0) Fail("Cannot write file", FPath, EBADF);
  if (FStream) {
    if (const int error = FStream->Write(bytes)) Fail("Cannot write file", FPath, error);
  } else {
    WriteAll(FFd, bytes, FPath);
  }
  FWritten += bytes.size();
}

void TSafeFileWriter::Finish() {
  if (FFinished) return;
  if (FDone || FFd < 0) Fail("Cannot write file", FPath, EBADF);
  if (FStream) {
    const int error = FStream->Finish();
    FStream.reset();
    if (error != 0) Fail("Cannot write file", FPath, error);
  }
  // A new file gets the mode the umask gives; one that replaces a file of the user's own
  // keeps that file's permissions, never a set-id or sticky bit. Another user's file
  // gives nothing: its owner chose its mode, not this user. A link another user put
  // there meanwhile is refused, not replaced unseen.
  struct stat old;
  FExisted = fstatat(FDirFd, FName.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (FExisted && S_ISLNK(old.st_mode) && !IsOwnLinkOwner(old.st_uid)) throw ELinkRefused(FPath, old.st_uid);
  FExisted = FExisted && S_ISREG(old.st_mode);
  const bool own = FExisted && old.st_uid == geteuid();
  if (fchmod(FFd, own ? old.st_mode & 0777 : NewFileMode()) != 0) Fail("Cannot write file", FPath, errno);
  if (Flushing()) {
    int error = 0;
    RunWaiting([&] { error = fsync(FFd) == 0 ? 0 : errno; });
    if (error != 0) Fail("Cannot write file", FPath, error);
    ++gFlushes;
  }
  const int fd = FFd;
  FFd = -1;
  if (close(fd) != 0) Fail("Cannot write file", FPath, errno);
  FFinished = true;
  Step(TSafeWriteStep::TemporaryWritten, FPath);
}

void TSafeFileWriter::Commit() {
  Finish();
  if (FDone) Fail("Cannot write file", FPath, EBADF);
  // The old file stays under its name until the new one takes its place in one rename.
  if (FBackup && FExisted) {
    MakeBackup(FDirFd, FPath, BackupFileName(FPath));
    Step(TSafeWriteStep::BackupMade, FPath);
  }
  if (renameat(FDirFd, FTmpName.c_str(), FDirFd, FName.c_str()) != 0) Fail("Cannot replace file", FPath, errno);
  FDone = true;
  if (Flushing()) RunWaiting([&] { SyncFolder(FolderOf(FPath), FDirFd); });
}

void WriteFileSafely(const std::string& path, std::string_view bytes, bool backup) {
  TSafeFileWriter writer(path, backup);
  writer.Write(bytes);
  writer.Commit();
}

}  // namespace corvanta
