#include "FolderLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include "FolderWalk.h"
#include "SafeFile.h"

namespace corvanta {
namespace {

std::string HostName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return "?";
  return host;
}

std::string UserName() {
  if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
  return std::to_string(geteuid());
}

// The "name=value" lines of a lock file.
std::map<std::string, std::string> Fields(int Fd) {
  std::string text;
  char buf[512];
  ssize_t n;
  off_t at = 0;
  while (text.size() < 4096 && (n = pread(Fd, buf, sizeof buf, at)) > 0) {
    text.append(buf, static_cast<size_t>(n));
    at += n;
  }
  std::map<std::string, std::string> fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (const size_t eq = line.find('='); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return fields;
}

std::string Describe(const std::map<std::string, std::string>& F) {
  auto get = [&F](const char* k) {
    auto it = F.find(k);
    return it == F.end() || it->second.empty() ? std::string("?") : it->second;
  };
  return get("user") + "@" + get("host") + ", process " + get("pid");
}

std::string UserNamed(uid_t Uid) {
  passwd entry;
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(Uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return "user " + std::to_string(Uid);
}

// Who holds the lock file Fd: the user the system names as its owner, whoever the file
// says it is; what the file says only beside it.
std::string Holder(int Fd, const std::map<std::string, std::string>& F) {
  struct stat st;
  const std::string said = F.empty() ? std::string() : " (" + Describe(F) + ")";
  if (fstat(Fd, &st) != 0) return Describe(F);
  return UserNamed(st.st_uid) + said;
}

// Whether File's name still stands for the open file Fd: a holder that took the lock file
// over gave the name to a file of its own, and a lock of the old file locks nothing.
bool StillNamed(const std::string& File, int Fd) {
  struct stat named, open;
  return LookAtName(File, named) && fstat(Fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool LockOf(int Fd) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return fcntl(Fd, F_OFD_SETLK, &fl) == 0;
}

// The name a takeover gives its own lock file until it gives it the lock file's name.
// One name, not one per process: only the holder of the lock file takes it over, so two
// takeovers never meet, and a program that ended before the rename leaves this name
// alone, which the next holder clears (ClearStaleTakeOver).
std::string TakeOverName(const std::string& Name) { return "." + Name + ".new"; }

// Whether Name in the folder Dir still names the open file Fd (and no other file since).
bool NamesFile(int Dir, const std::string& Name, int Fd) {
  struct stat open, named;
  return fstat(Fd, &open) == 0 && fstatat(Dir, Name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Removes the file Temporary of the folder Dir that a takeover left when its program
// ended before the rename: a file nobody holds. One a running takeover holds stays, as
// does anything that is no such file. True when the name is free afterwards.
bool ClearStaleTakeOver(int Dir, const std::string& Temporary) {
  const TFd fd(openat(Dir, Temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0) return errno == ENOENT;
  // A read lock is refused while a takeover holds its file; held until the file is gone.
  struct flock fl = {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  struct stat st;
  return fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd.Get(), F_OFD_SETLK, &fl) == 0 &&
         NamesFile(Dir, Temporary, fd.Get()) && unlinkat(Dir, Temporary.c_str(), 0) == 0;
}

// The lock file Fd, held under Name in the folder Dir, is another user's: it would name
// him as the holder to everyone who looks. A file of this user's own, locked before it
// takes the name, replaces it; the old one's lock keeps others out meanwhile. -1 where
// the folder does not let the name be replaced (a sticky folder): the old file is held
// then.
int TakeOver(int Dir, const std::string& Name, int Fd) {
  struct stat st;
  if (fstat(Fd, &st) != 0 || st.st_uid == geteuid()) return -1;
  const std::string temporary = TakeOverName(Name);
  if (!ClearStaleTakeOver(Dir, temporary)) return -1;
  TFd mine(openat(Dir, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (mine.Get() < 0) return -1;
  if (LockOf(mine.Get()) && renameat(Dir, temporary.c_str(), Dir, Name.c_str()) == 0) return mine.Release();
  // Removed while it is still this one; the lock it may hold goes with the descriptor.
  if (NamesFile(Dir, temporary, mine.Get())) unlinkat(Dir, temporary.c_str(), 0);
  return -1;
}

// Where the system keeps no locks of files (some network folders), the file's own word
// decides: a holder on this host that still runs, or one on another host, holds it.
bool HeldByWord(const std::map<std::string, std::string>& F) {
  auto pid = F.find("pid");
  auto host = F.find("host");
  if (pid == F.end() || host == F.end()) return false;
  if (host->second != HostName()) return true;
  const long p = std::strtol(pid->second.c_str(), nullptr, 10);
  if (p <= 0 || p == getpid()) return false;
  return kill(static_cast<pid_t>(p), 0) == 0 || errno == EPERM;
}

}  // namespace

std::string TFolderLock::OwnText() {
  // In the order of the names, as a file read back lists them.
  return "host=" + HostName() + "\npid=" + std::to_string(getpid()) + "\nuser=" + UserName() + "\n";
}

bool TFolderLock::TryLock(const std::string& File, bool Sign) {
  if (FFd >= 0) return true;
  FOwner.clear();
  FError = 0;
  FWhy.clear();
  FWhyOwner = 0;
  // The name may change hands while it is looked at (a holder taking the file over):
  // looked at again a few times, then taken as held.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Walked to once per look; every step after works in the folder it reached.
    TPlace place;
    try {
      place = WalkToName(File, false);
    } catch (const EFileError& e) {
      FError = e.Code;
      return false;
    }
    const int dir = place.Folder.Get();
    // Another user sharing the folder may have put a link (or a second name of one of
    // this user's files) here: the holder's name would be written into that file.
    int fd = OpenFileInPlaceAt(dir, place.Name);
    if (fd < 0) {
      FError = errno;
      if (FError == ELOOP) {
        // Named with who made it: the name judged is the one in the folder reached.
        struct stat st;
        FWhyOwner = fstatat(dir, place.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_uid : geteuid();
        FWhy = "\"" + File + "\" is a link or a file of several names; it is not used as the folder's lock" +
               (FWhyOwner == geteuid() ? std::string() : " (owner: user " + std::to_string(FWhyOwner) + ")");
      }
      return false;
    }
    const bool locked = LockOf(fd);
    const int code = errno;
    // The path, walked again, must still lead to the file locked: a folder on the way
    // may have been replaced meanwhile, and others find the lock by the path.
    if (!StillNamed(File, fd)) {
      close(fd);
      continue;
    }
    if (!locked) {
      const auto fields = Fields(fd);
      if (code == EAGAIN || code == EACCES || HeldByWord(fields)) {
        FOwner = Holder(fd, fields);
        close(fd);
        return false;
      }
    }
    if (const int mine = TakeOver(dir, place.Name, fd); mine >= 0) {
      close(fd);
      fd = mine;
    }
    // Ours; the name of a holder that ended is written over. The same words are not
    // written again, so the file's time tells when it last changed hands.
    const std::string own = OwnText();
    std::string now;
    for (const auto& [k, v] : Fields(fd)) now += k + "=" + v + "\n";
    if (Sign && now != own && (ftruncate(fd, 0) != 0 || pwrite(fd, own.data(), own.size(), 0) != ssize_t(own.size()))) {
      // A lock file that cannot take its holder's name still holds; others see "?".
    }
    FFd = fd;
    // What a takeover of the lock file left when its program ended.
    ClearStaleTakeOver(dir, TakeOverName(place.Name));
    return true;
  }
  FOwner = "?";
  return false;
}

void TFolderLock::Release() {
  if (FFd < 0) return;
  close(FFd);  // drops the lock
  FFd = -1;
}

}  // namespace corvanta
