#include "Trash.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "FolderWalk.h"

namespace corvanta {

void (*TrashStepHook)(TTrashStep Step, const std::string& Path, const struct stat& Judged) = nullptr;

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

// The absolute path without "." or ".." and without a trailing "/", as the trash names it
// (worked out from the text alone).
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

bool WriteAllFd(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void Step(TTrashStep step, const std::string& path, const struct stat& judged) {
  if (TrashStepHook) TrashStepHook(step, path, judged);
}

bool SameObject(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The object, and for a file what it held: a file written in place since it was copied
// is not the file copied.
bool SameAsCopied(const struct stat& now, const struct stat& copied) {
  if (!SameObject(now, copied)) return false;
  return !S_ISREG(copied.st_mode) ||
         (now.st_size == copied.st_size && now.st_mtim.tv_sec == copied.st_mtim.tv_sec &&
          now.st_mtim.tv_nsec == copied.st_mtim.tv_nsec);
}

// The path the system gives an open descriptor; empty when it gives none.
std::string PathOfFd(int fd) {
  char target[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(self.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// A trash folder's files/ and info/, opened; not ready when they could not be had.
struct TTrashDirs {
  TFd Files, Info;
  dev_t Dev = 0;
  bool Ready() const { return Files.Get() >= 0 && Info.Get() >= 0; }
};

// The folder Name of Dir, this user's own (made 0700 when missing), never through a link:
// its O_PATH descriptor, -1 otherwise. Another user must not be able to redirect what is
// put there.
int OwnFolderAt(int dir, const char* name) {
  if (dir < 0 || (mkdirat(dir, name, 0700) != 0 && errno != EEXIST)) return -1;
  struct stat st;
  TFd fd(OpenEntryAt(dir, name, st));
  if (fd.Get() < 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return -1;
  return fd.Release();
}

// The trash Name of Dir, with its files/ and info/ made where missing.
TTrashDirs TrashAt(int dir, const std::string& name) {
  TTrashDirs t;
  const TFd trash(OwnFolderAt(dir, name.c_str()));
  t.Files = TFd(OwnFolderAt(trash.Get(), "files"));
  t.Info = TFd(OwnFolderAt(trash.Get(), "info"));
  struct stat st;
  if (!t.Ready() || fstat(t.Files.Get(), &st) != 0) return TTrashDirs();
  t.Dev = st.st_dev;
  return t;
}

TTrashDirs HomeTrash() {
  const std::string home = TrashFolder();
  const size_t slash = home.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : home.substr(0, slash);
  try {
    MakeFolders(parent);
    const TFd folder = OpenFolderWalked(parent);
    return TrashAt(folder.Get(), home.substr(slash == std::string::npos ? 0 : slash + 1));
  } catch (const EFileError&) {
    return TTrashDirs();
  }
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

// The top folder of the file system Dev that holds the folder Dir: its last ancestor on
// that device, reached by "..", so no name on the way is looked up again.
TFd TopOf(int dir, dev_t dev) {
  TFd at(openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (int depth = 0; depth < 4096 && at.Get() >= 0; ++depth) {
    struct stat here, up;
    TFd parent(openat(at.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (parent.Get() < 0 || fstat(at.Get(), &here) != 0 || fstat(parent.Get(), &up) != 0 || up.st_dev != dev ||
        SameObject(here, up))
      break;
    at = std::move(parent);
  }
  return at;
}

// The trash of another file system: $top/.Trash/$uid where the administrator made
// $top/.Trash (a sticky folder, not a link), else $top/.Trash-$uid; not ready when neither
// can be used. Top gets the top folder's path.
TTrashDirs TopTrash(int dir, dev_t dev, std::string& top) {
  const TFd at = TopOf(dir, dev);
  if (at.Get() < 0) return TTrashDirs();
  top = PathOfFd(at.Get());
  const std::string uid = std::to_string(geteuid());
  struct stat st;
  const TFd shared(OpenEntryAt(at.Get(), ".Trash", st));
  if (shared.Get() >= 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    TTrashDirs t = TrashAt(shared.Get(), uid);
    if (t.Ready() && t.Dev == dev) return t;
  }
  TTrashDirs t = TrashAt(at.Get(), ".Trash-" + uid);
  return t.Ready() && t.Dev == dev ? std::move(t) : TTrashDirs();
}

// Claims a free name in the trash by creating its info file, which gives pathText (the
// encoded path the entry came from); "" with errno set when none could be made.
std::string ClaimInfo(const TTrashDirs& trash, const std::string& baseName, const std::string& pathText,
                      std::string& infoName) {
  const std::string info = "[Trash Info]\nPath=" + pathText + "\nDeletionDate=" + Now() + "\n";
  std::string stem = baseName, ext;
  size_t dot = baseName.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    stem = baseName.substr(0, dot);
    ext = baseName.substr(dot);
  }
  for (int i = 1; i < 10000; ++i) {
    const std::string name = i == 1 ? baseName : stem + "." + std::to_string(i) + ext;
    const std::string candidate = name + ".trashinfo";
    const int fd = openat(trash.Info.Get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return "";
    }
    struct stat st;
    const bool taken = fstatat(trash.Files.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const bool ok = !taken && WriteAllFd(fd, info.data(), info.size());
    const int code = errno;
    close(fd);
    if (taken || !ok) unlinkat(trash.Info.Get(), candidate.c_str(), 0);
    if (taken) continue;
    if (!ok) {
      errno = code ? code : EIO;
      return "";
    }
    infoName = candidate;
    return name;
  }
  errno = EEXIST;
  return "";
}

// What was taken of an entry: the object it was and, of a folder, each of its entries.
struct TCopied {
  std::string Name;
  struct stat St {};
  std::vector<TCopied> Parts;
};

// Copies the entry judged (Entry, an O_PATH descriptor whose stat is St: a file, a link as
// a link, or a folder with all it holds) to the new name To in the folder Into, noting in
// Copied each object copied. Each entry is opened once, never through a link, and what was
// judged is what is copied; each copy is made new (O_EXCL) and the user's alone; a set-id
// or sticky bit of whoever made the original stays behind. False at the first failure,
// with errno set.
bool CopyJudged(int entry, const struct stat& st, int into, const std::string& to, TCopied& copied) {
  copied.St = st;
  if (S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    const ssize_t n = readlinkat(entry, "", target, sizeof target - 1);
    if (n < 0) return false;
    target[n] = '\0';
    return symlinkat(target, into, to.c_str()) == 0;
  }
  if (S_ISREG(st.st_mode)) {
    const TFd in(ReopenEntry(entry, st, 0));
    if (in.Get() < 0) return false;
    TFd out(openat(into, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0) return false;
    char buf[65536];
    for (;;) {
      const ssize_t n = read(in.Get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      if (!WriteAllFd(out.Get(), buf, static_cast<size_t>(n))) return false;
    }
    return fchmod(out.Get(), st.st_mode & 0777) == 0 && fsync(out.Get()) == 0 && close(out.Release()) == 0;
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = EINVAL;  // a device or a pipe is no file to keep
    return false;
  }
  const TFd in(ReopenEntry(entry, st, O_DIRECTORY));
  std::vector<TFolderEntry> parts;
  if (in.Get() < 0 || !ListFolderAt(in.Get(), parts) || mkdirat(into, to.c_str(), 0700) != 0) return false;
  const TFd copy(openat(into, to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (copy.Get() < 0) return false;
  for (const TFolderEntry& part : parts) {
    struct stat partSt;
    const TFd partFd(OpenEntryAt(in.Get(), part.Name, partSt));
    if (partFd.Get() < 0) return false;
    copied.Parts.push_back({part.Name, {}, {}});
    if (!CopyJudged(partFd.Get(), partSt, copy.Get(), part.Name, copied.Parts.back())) return false;
  }
  return fchmod(copy.Get(), st.st_mode & 0777) == 0;
}

// What a folder judged holds now, as a copy would note it; false with errno set when it
// cannot be read.
bool Survey(int entry, const struct stat& st, TCopied& found) {
  found.St = st;
  if (!S_ISDIR(st.st_mode)) return true;
  const TFd in(ReopenEntry(entry, st, O_DIRECTORY));
  std::vector<TFolderEntry> parts;
  if (in.Get() < 0 || !ListFolderAt(in.Get(), parts)) return false;
  for (const TFolderEntry& part : parts) {
    struct stat partSt;
    const TFd partFd(OpenEntryAt(in.Get(), part.Name, partSt));
    if (partFd.Get() < 0) {
      if (errno == ENOENT) continue;
      return false;
    }
    found.Parts.push_back({part.Name, {}, {}});
    if (!Survey(partFd.Get(), partSt, found.Parts.back())) return false;
  }
  return true;
}

const TCopied* PartNamed(const TCopied& copied, const std::string& name) {
  for (const TCopied& part : copied.Parts)
    if (part.Name == name) return &part;
  return nullptr;
}

// Whether the folder judged (Entry) holds nothing but what was copied of it, each entry
// the object copied and a file as it was; Inner names the first that is not.
bool HoldsOnlyCopied(int entry, const TCopied& copied, const std::string& path, std::string& inner) {
  if (!S_ISDIR(copied.St.st_mode)) return true;
  const TFd in(ReopenEntry(entry, copied.St, O_DIRECTORY));
  std::vector<TFolderEntry> now;
  if (in.Get() < 0 || !ListFolderAt(in.Get(), now)) {
    inner = path;
    return false;
  }
  for (const TFolderEntry& e : now) {
    const std::string at = path + "/" + e.Name;
    struct stat st;
    const TFd fd(OpenEntryAt(in.Get(), e.Name, st));
    if (fd.Get() < 0) continue;  // gone since it was listed: its copy is in the trash
    const TCopied* part = PartNamed(copied, e.Name);
    if (!part || !SameAsCopied(st, part->St)) {
      inner = at;
      return false;
    }
    if (!HoldsOnlyCopied(fd.Get(), *part, at, inner)) return false;
  }
  return true;
}

// Removes what the folder judged (Entry) held when Copied was noted, through its
// descriptor, each entry only while it is the object noted: 0 or the errno of the first
// failure, Inner naming where.
int RemoveParts(int entry, const TCopied& copied, const std::string& path, std::string& inner) {
  if (!S_ISDIR(copied.St.st_mode)) return 0;
  const TFd in(ReopenEntry(entry, copied.St, O_DIRECTORY));
  if (in.Get() < 0) {
    inner = path;
    return errno;
  }
  for (const TCopied& part : copied.Parts) {
    const std::string at = path + "/" + part.Name;
    struct stat st;
    const TFd fd(OpenEntryAt(in.Get(), part.Name, st));
    if (fd.Get() < 0 && errno == ENOENT) continue;
    int code = fd.Get() < 0 ? errno : 0;
    if (code == 0 && S_ISDIR(part.St.st_mode) && SameObject(st, part.St)) code = RemoveParts(fd.Get(), part, at, inner);
    if (code == 0) code = RemoveJudgedAt(in.Get(), part.Name, part.St);
    if (code != 0) {
      if (inner.empty()) inner = at;
      return code;
    }
  }
  return 0;
}

// The entry asked about, opened and judged once.
struct TJudged {
  int Folder;        // the folder that holds it
  std::string Name;  // its name there
  std::string Path;  // as asked, for the info file and for what is said
  TFd Entry;         // O_PATH
  struct stat St {};
};

TTrashResult& Fail(TTrashResult& r, int code, TTrashFault fault = TTrashFault::Failed) {
  r.Gone = false;
  r.Code = code ? code : EIO;
  r.Fault = fault;
  return r;
}

// A rename of the judged entry refused with ESTALE found another object at its name.
TTrashFault OfRename(int code) { return code == ESTALE ? TTrashFault::Replaced : TTrashFault::Failed; }

TTrashResult& Done(TTrashResult& r, bool deleted = false) {
  r.Gone = true;
  r.Deleted = deleted;
  r.Code = 0;
  r.Fault = TTrashFault::None;
  return r;
}

// Renames the entry into a trash whose info names it pathText.
TTrashResult& MoveInto(TTrashResult& r, const TTrashDirs& trash, const TJudged& j, const std::string& pathText) {
  std::string info;
  const std::string name = ClaimInfo(trash, j.Name, pathText, info);
  if (name.empty()) return Fail(r, errno);
  Step(TTrashStep::Judged, j.Path, j.St);
  const int code = RenameJudgedAt(j.Folder, j.Name, j.St, trash.Files.Get(), name);
  if (code == 0) return Done(r);
  // Whatever the rename could not put back keeps its info, so the trash restores it.
  struct stat st;
  if (fstatat(trash.Files.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) unlinkat(trash.Info.Get(), info.c_str(), 0);
  return Fail(r, code, OfRename(code));
}

// The entry's name set aside in its folder (Aside) while it still holds the entry judged:
// from here on no other user's renaming brings another object under the name acted on.
// 0, ESTALE when the name held another object, or the errno of the rename.
int SetAside(const TJudged& j, const std::string& aside) { return RenameJudgedAt(j.Folder, j.Name, j.St, j.Folder, aside); }

// Removes the entry set aside through the descriptors already open, as Found noted it:
// what it holds first, then the entry. What cannot be removed is left, and the entry goes
// back to its name. 0 or the errno, Inner naming where it stopped.
int RemoveSetAside(const TJudged& j, const std::string& aside, const TCopied& found, std::string& inner) {
  int code = RemoveParts(j.Entry.Get(), found, j.Path, inner);
  if (code == 0 && (code = RemoveJudgedAt(j.Folder, aside, j.St)) != 0) inner = j.Path;
  if (code != 0) RenameJudgedAt(j.Folder, aside, j.St, j.Folder, j.Name);
  return code;
}

// Where no trash can be had at all: the entry judged is deleted.
TTrashResult& DeleteJudged(TTrashResult& r, const TJudged& j) {
  TCopied found;
  if (!Survey(j.Entry.Get(), j.St, found)) return Fail(r, errno);
  const std::string aside = AsideName();
  Step(TTrashStep::Judged, j.Path, j.St);
  if (const int code = SetAside(j, aside)) return Fail(r, code, OfRename(code));
  const int code = RemoveSetAside(j, aside, found, r.Inner);
  return code == 0 ? Done(r, true) : Fail(r, code);
}

constexpr char kCopyPrefix[] = ".corvanta-copy-";

// Removes an entry of the user's own trash, a folder with all it holds.
void RemoveOwn(int dir, const std::string& name) {
  struct stat st;
  const TFd entry(OpenEntryAt(dir, name.c_str(), st));
  TCopied found;
  if (entry.Get() < 0 || !Survey(entry.Get(), st, found)) return;
  std::string inner;
  RemoveParts(entry.Get(), found, name, inner);
  unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
}

// Clears what a copy into the trash left when its program died: the part copied, and
// the info file that claimed its name for an entry that never came. A copy whose
// program still runs is left alone (its number taken again by another program only
// delays the clearing).
void ClearDeadCopies(const TTrashDirs& trash) {
  std::vector<TFolderEntry> entries;
  if (!ListFolderAt(trash.Files.Get(), entries)) return;
  for (const TFolderEntry& e : entries) {
    if (e.Name.rfind(kCopyPrefix, 0) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(e.Name.c_str() + sizeof kCopyPrefix - 1, &end, 10);
    if (pid <= 0 || *end != '-' || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    RemoveOwn(trash.Files.Get(), e.Name);
    const std::string name = e.Name.substr(e.Name.find('-', sizeof kCopyPrefix - 1) + 1);
    struct stat st;
    if (fstatat(trash.Files.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      unlinkat(trash.Info.Get(), (name + ".trashinfo").c_str(), 0);
  }
}

// The last way into the home trash from another file system: a whole copy first, and
// only then the original goes, as it was copied. A copy that fails, and an original that
// changed or whose name no longer holds it, leave the original as it was and take the
// copy out again.
TTrashResult& CopyInto(TTrashResult& r, const TTrashDirs& trash, const TJudged& j, const std::string& original) {
  // Nothing is copied from a folder whose entries cannot be removed: every try would
  // only copy it again.
  if (faccessat(j.Folder, "", W_OK, AT_EACCESS | AT_EMPTY_PATH) != 0) return Fail(r, errno);
  ClearDeadCopies(trash);
  std::string info;
  const std::string name = ClaimInfo(trash, j.Name, EncodePath(original), info);
  if (name.empty()) return Fail(r, errno);
  const auto takeBack = [&](const std::string& copy) {
    RemoveOwn(trash.Files.Get(), copy);
    unlinkat(trash.Info.Get(), info.c_str(), 0);
  };
  // The copy takes its name in the trash only once it is whole.
  const std::string part = kCopyPrefix + std::to_string(getpid()) + "-" + name;
  TCopied copied;
  Step(TTrashStep::Judged, j.Path, j.St);
  if (!CopyJudged(j.Entry.Get(), j.St, trash.Files.Get(), part, copied)) {
    const int code = errno;
    takeBack(part);
    return Fail(r, code);
  }
  if (const int code = RenameAtKeeping(trash.Files.Get(), part, trash.Files.Get(), name)) {
    takeBack(part);
    return Fail(r, code);
  }
  Step(TTrashStep::Copied, j.Path, j.St);
  if (!HoldsEntry(j.Folder, j.Name, j.St)) {
    takeBack(name);
    return Fail(r, ESTALE, TTrashFault::Replaced);
  }
  if (!HoldsOnlyCopied(j.Entry.Get(), copied, j.Path, r.Inner)) {
    takeBack(name);
    return Fail(r, ESTALE, TTrashFault::Changed);
  }
  const std::string aside = AsideName();
  if (const int code = SetAside(j, aside)) {
    takeBack(name);
    return Fail(r, code, OfRename(code));
  }
  // The trash keeps the whole copy whatever fails from here on.
  const int code = RemoveSetAside(j, aside, copied, r.Inner);
  return code == 0 ? Done(r) : Fail(r, code, TTrashFault::Partly);
}

}  // namespace

std::string TrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/Trash";
}

TTrashResult TrashEntryAt(int Dir, const std::string& Name, const std::string& Path, TTrashKind Kind,
                          const struct stat* Expected) {
  TTrashResult r;
  r.Path = Path;
  // The trash is made ready first: the less time between the look and the rename, the
  // fewer moves another user's renaming makes refused.
  const TTrashDirs home = HomeTrash();
  TJudged j{Dir, Name, Path, TFd(), {}};
  j.Entry = TFd(OpenEntryAt(Dir, Name, j.St));
  if (j.Entry.Get() < 0) return Fail(r, errno);
  r.Judged = j.St;
  if (Kind == TTrashKind::Folder && !S_ISDIR(j.St.st_mode)) return Fail(r, ENOTDIR);
  if (Kind == TTrashKind::NotFolder && S_ISDIR(j.St.st_mode)) return Fail(r, EISDIR);
  if (Expected && !SameObject(*Expected, j.St)) return Fail(r, ESTALE, TTrashFault::Replaced);

  const std::string original = AbsolutePath(Path);
  const dev_t dev = j.St.st_dev;
  if (home.Ready() ? home.Dev == dev : DeviceOf(TrashFolder()) == dev) {
    if (!home.Ready()) return DeleteJudged(r, j);
    // The same file system seen through another mount cannot be renamed across.
    if (MoveInto(r, home, j, EncodePath(original)).Gone || r.Code != EXDEV) return r;
    return CopyInto(r, home, j, original);
  }
  // Another file system: its own trash, its path told from its top folder.
  std::string top;
  const TTrashDirs there = TopTrash(Dir, dev, top);
  if (there.Ready()) {
    const std::string folder = PathOfFd(Dir);
    std::string relative;
    if (top == "/" && !folder.empty()) relative = folder.substr(1);
    else if (folder.size() > top.size() && folder.compare(0, top.size() + 1, top + "/") == 0)
      relative = folder.substr(top.size() + 1);
    relative = relative.empty() ? Name : relative + "/" + Name;
    MoveInto(r, there, j, EncodePath(relative));
    if (r.Gone || r.Fault == TTrashFault::Replaced || !home.Ready()) return r;
  }
  return home.Ready() ? CopyInto(r, home, j, original) : DeleteJudged(r, j);
}

TTrashResult TrashEntry(const std::string& Path, TTrashKind Kind, const struct stat* Expected) {
  TPlace place;
  try {
    place = WalkToName(Path, false);
  } catch (const EFileError& e) {
    TTrashResult r;
    r.Path = Path;
    return Fail(r, e.Code);
  }
  return TrashEntryAt(place.Folder.Get(), place.Name, Path, Kind, Expected);
}

bool MoveToTrash(const std::string& path) {
  const TTrashResult r = TrashEntry(path);
  if (!r.Gone) errno = r.Code;
  return r.Gone;
}

}  // namespace corvanta
