#include "Trash.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "FolderWalk.h"

namespace corvanta {
namespace {

// Path in the trash info file: percent-encoded except unreserved characters and "/".
std::string EncodePath(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The absolute path without "." or ".." and without a trailing "/", as the trash names it.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) return path;
  std::string text = abs.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string Now() {
  time_t t = time(nullptr);
  struct tm local;
  localtime_r(&t, &local);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

bool WriteAllFd(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Claims a free name in the trash by creating its info file, which gives pathText (the
// encoded path the entry came from); "" when none could be made.
std::string ClaimInfo(const std::string& trash, const std::string& baseName, const std::string& pathText,
                      std::string& infoFile) {
  const std::string info = "[Trash Info]\nPath=" + pathText + "\nDeletionDate=" + Now() + "\n";
  std::string stem = baseName, ext;
  size_t dot = baseName.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    stem = baseName.substr(0, dot);
    ext = baseName.substr(dot);
  }
  for (int i = 1; i < 10000; ++i) {
    std::string name = i == 1 ? baseName : stem + "." + std::to_string(i) + ext;
    std::string candidate = trash + "/info/" + name + ".trashinfo";
    int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return "";
    }
    struct stat st;
    bool taken = lstat((trash + "/files/" + name).c_str(), &st) == 0;
    bool ok = !taken && WriteAllFd(fd, info);
    close(fd);
    if (taken) {
      unlink(candidate.c_str());
      continue;
    }
    if (!ok) {
      unlink(candidate.c_str());
      return "";
    }
    infoFile = candidate;
    return name;
  }
  return "";
}

// Removed where the walk finds it: a folder on the way another user swapped for a link
// leads nowhere else.
bool DeleteInstead(const std::string& path, const struct stat& st) {
  try {
    const TPlace place = WalkToName(path, false);
    return unlinkat(place.Folder.Get(), place.Name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0;
  } catch (const EFileError& e) {
    errno = e.Code;
    return false;
  }
}

// A folder of ours (made when missing), never through a link: another user must not
// be able to redirect what we put there.
bool OwnFolder(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// A trash folder with its files/ and info/ ready.
bool PrepareTrash(const std::string& trash) {
  return OwnFolder(trash) && OwnFolder(trash + "/files") && OwnFolder(trash + "/info");
}

// The top folder of the file system that holds path: its last ancestor on that device.
std::string TopDir(std::string path, dev_t dev) {
  while (path.size() > 1) {
    size_t slash = path.rfind('/');
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    if (stat(parent.c_str(), &st) != 0 || st.st_dev != dev) break;
    path = parent;
  }
  return path;
}

// The trash of another file system: $top/.Trash/$uid where the administrator made
// $top/.Trash (a sticky folder, not a link), else $top/.Trash-$uid; "" when neither
// can be used.
std::string TopTrash(const std::string& top) {
  const std::string base = top == "/" ? "" : top;
  const std::string uid = std::to_string(geteuid());
  struct stat st;
  std::string shared = base + "/.Trash";
  if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
      PrepareTrash(shared + "/" + uid)) {
    return shared + "/" + uid;
  }
  std::string own = base + "/.Trash-" + uid;
  return PrepareTrash(own) ? own : "";
}

// Moves path into a trash whose info names it pathText; false when it did not move.
bool MoveInto(const std::string& trash, const std::string& path, const std::string& baseName,
              const std::string& pathText) {
  std::string infoFile;
  std::string name = ClaimInfo(trash, baseName, pathText, infoFile);
  if (name.empty()) return false;
  const int code = RenameName(path, trash + "/files/" + name);
  if (code == 0) return true;
  unlink(infoFile.c_str());
  errno = code;
  return false;
}

// The entry Name of the folder Dir, opened once without following a link (O_PATH) and
// judged by what was opened; -1 with errno set otherwise.
int OpenEntry(int dir, const std::string& name, struct stat& st) {
  const int fd = openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 && fstat(fd, &st) != 0) {
    const int code = errno;
    close(fd);
    errno = code;
    return -1;
  }
  return fd;
}

// The entry judged (Entry, an O_PATH descriptor whose stat is St) opened for reading: the
// same object, whatever has been put at its name since. -1 with errno set otherwise.
int ReadEntry(int entry, const struct stat& st, int flags) {
  const std::string self = "/proc/self/fd/" + std::to_string(entry);
  const int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | flags);
  struct stat now;
  if (fd >= 0 && (fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

// Copies the entry Name of the folder From (a file, a link as a link, or a folder with
// all it holds) to the new name To in the folder Into. Each entry is opened once, never
// through a link, and what was judged is what is copied; each copy is made new (O_EXCL)
// and the user's alone; a set-id or sticky bit of whoever made the original stays
// behind. False at the first failure, with errno set.
bool CopyEntry(int from, const std::string& name, int into, const std::string& to) {
  struct stat st;
  const TFd entry(OpenEntry(from, name, st));
  if (entry.Get() < 0) return false;
  if (S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    const ssize_t n = readlinkat(entry.Get(), "", target, sizeof target - 1);
    if (n < 0) return false;
    target[n] = '\0';
    return symlinkat(target, into, to.c_str()) == 0;
  }
  if (S_ISREG(st.st_mode)) {
    const TFd in(ReadEntry(entry.Get(), st, 0));
    if (in.Get() < 0) return false;
    TFd out(openat(into, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0) return false;
    char buf[65536];
    for (;;) {
      const ssize_t n = read(in.Get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      if (!WriteAllFd(out.Get(), std::string(buf, static_cast<size_t>(n)))) return false;
    }
    return fchmod(out.Get(), st.st_mode & 0777) == 0 && fsync(out.Get()) == 0 && close(out.Release()) == 0;
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = EINVAL;  // a device or a pipe is no file to keep
    return false;
  }
  const TFd in(ReadEntry(entry.Get(), st, O_DIRECTORY));
  std::vector<TFolderEntry> parts;
  if (in.Get() < 0 || !ListFolderAt(in.Get(), parts) || mkdirat(into, to.c_str(), 0700) != 0) return false;
  const TFd copy(openat(into, to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (copy.Get() < 0) return false;
  for (const TFolderEntry& part : parts)
    if (!CopyEntry(in.Get(), part.Name, copy.Get(), part.Name)) return false;
  return fchmod(copy.Get(), st.st_mode & 0777) == 0;
}

// Removes the entry Name of the folder Dir, a folder with all it holds, never through a
// link; false with errno set at the first failure.
bool RemoveEntry(int dir, const std::string& name) {
  struct stat st;
  const TFd entry(OpenEntry(dir, name, st));
  if (entry.Get() < 0) return false;
  if (S_ISDIR(st.st_mode)) {
    const TFd in(ReadEntry(entry.Get(), st, O_DIRECTORY));
    std::vector<TFolderEntry> parts;
    if (in.Get() < 0 || !ListFolderAt(in.Get(), parts)) return false;
    for (const TFolderEntry& part : parts)
      if (!RemoveEntry(in.Get(), part.Name)) return false;
  }
  return unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0;
}

// 0 when entries of folder dir can be removed, else why not (a read-only disk, no right).
int Unwritable(const std::string& dir) {
  if (access(dir.c_str(), W_OK) != 0) return errno;
  struct statvfs vfs;
  if (statvfs(dir.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return EROFS;
  return 0;
}

constexpr char kCopyPrefix[] = ".corvanta-copy-";

// Clears what a copy into the trash left when its program died: the part copied, and
// the info file that claimed its name for an entry that never came. A copy whose
// program still runs is left alone (its number taken again by another program only
// delays the clearing).
void ClearDeadCopies(int files, const std::string& trash) {
  std::vector<TFolderEntry> entries;
  if (!ListFolderAt(files, entries)) return;
  std::vector<std::string> dead;
  for (const TFolderEntry& e : entries) {
    if (e.Name.rfind(kCopyPrefix, 0) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(e.Name.c_str() + sizeof kCopyPrefix - 1, &end, 10);
    if (pid > 0 && *end == '-' && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) dead.push_back(e.Name);
  }
  if (dead.empty()) return;
  TFd info;
  try {
    info = OpenFolderWalked(trash + "/info");
  } catch (const EFileError&) {
  }
  for (const std::string& part : dead) {
    if (!RemoveEntry(files, part) || info.Get() < 0) continue;
    const std::string name = part.substr(part.find('-', sizeof kCopyPrefix - 1) + 1);
    struct stat st;
    if (fstatat(files, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      unlinkat(info.Get(), (name + ".trashinfo").c_str(), 0);
  }
}

// The last way into the home trash from another file system: a whole copy first, and
// only then the original goes; a copy that fails leaves the original as it was. False
// with settled set: nothing more is to be tried (the trash has the only whole copy, or
// the original cannot be reached or removed at all, so nothing was copied).
bool CopyInto(const std::string& trash, const std::string& path, const std::string& baseName,
              const std::string& original, bool& settled) {
  if (int code = Unwritable(std::filesystem::path(original).parent_path().string())) {
    settled = true;
    errno = code;
    return false;
  }
  // The entry and the trash are each reached once, by the walk: whatever is renamed
  // meanwhile, what is copied is the entry that was found, and what goes is that entry.
  TPlace from;
  try {
    from = WalkToName(path, false);
  } catch (const EFileError& e) {
    settled = true;
    errno = e.Code;
    return false;
  }
  TFd files;
  try {
    files = OpenFolderWalked(trash + "/files");
  } catch (const EFileError& e) {
    errno = e.Code;
    return false;
  }
  ClearDeadCopies(files.Get(), trash);
  std::string infoFile;
  std::string name = ClaimInfo(trash, baseName, EncodePath(original), infoFile);
  if (name.empty()) return false;
  // The copy takes its name in the trash only once it is whole.
  const std::string part = kCopyPrefix + std::to_string(getpid()) + "-" + name;
  int renamed = 0;
  if (!CopyEntry(from.Folder.Get(), from.Name, files.Get(), part) ||
      (renamed = RenameAtKeeping(files.Get(), part, files.Get(), name)) != 0) {
    const int code = renamed ? renamed : errno;
    RemoveEntry(files.Get(), part);
    unlink(infoFile.c_str());
    errno = code;
    return false;
  }
  settled = true;
  return RemoveEntry(from.Folder.Get(), from.Name);
}

// The device of path, or of its nearest ancestor there is (a trash not made yet).
dev_t DeviceOf(std::filesystem::path path) {
  struct stat st;
  while (stat(path.c_str(), &st) != 0) {
    if (!path.has_relative_path()) return 0;
    path = path.parent_path();
  }
  return st.st_dev;
}

// Into the trash of the file system that holds path (its top folder's), else copied into
// the home trash when that could be made.
bool MoveAcross(const std::string& home, bool homeReady, const std::string& path, const std::string& original,
                const std::string& baseName, dev_t dev, bool& settled) {
  // A parent that is a link into another disk: the top folder is found along the real path.
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::weakly_canonical(std::filesystem::path(original).parent_path(), ec);
  const std::string real = ec ? original : (parent / baseName).string();
  const std::string top = TopDir(real, dev);
  const std::string trash = TopTrash(top);
  const std::string relative = top == real ? real : real.substr(top == "/" ? 1 : top.size() + 1);
  if (!trash.empty() && MoveInto(trash, path, baseName, EncodePath(relative))) return true;
  return homeReady && CopyInto(home, path, baseName, original, settled);
}

}  // namespace

std::string TrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/Trash";
}

bool MoveToTrash(const std::string& path) {
  struct stat st;
  if (!LookAtName(path, st)) return false;
  const std::string original = AbsolutePath(path);
  const std::string baseName = std::filesystem::path(original).filename().string();
  if (baseName.empty()) return DeleteInstead(path, st);

  const std::string home = TrashFolder();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(home).parent_path(), ec);
  const bool homeReady = PrepareTrash(home);
  if (DeviceOf(home) == st.st_dev) {
    if (homeReady && MoveInto(home, path, baseName, EncodePath(original))) return true;
  } else {
    bool settled = false;
    if (MoveAcross(home, homeReady, path, original, baseName, st.st_dev, settled)) return true;
    if (settled) return false;
  }
  return DeleteInstead(path, st);
}

}  // namespace corvanta
