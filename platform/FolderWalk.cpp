/*
 * Walk does the reaching: it opens a path one name at a time and hands back the last folder's
 * descriptor, and the public calls act on a name relative to it. PrivatesFor looks up the private
 * folders at the start of a call, and the walk compares the folders it steps into with them.
 * WalkToName adds the links at the last name, on one link count with its walks. Failures travel as
 * EFileError; the path-taking calls that return a bool, a descriptor or an errno catch it and pass
 * on its Code. Only the added folders, under their mutex, and AsideName's counter outlive a call.
 */
#include "FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace corvanta {
namespace {

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

[[noreturn]] void WalkFail(const std::string& What, const std::string& Path, int Code) {
  throw EFileError(What + " \"" + Path + "\": " + ErrnoText(Code), Code);
}

// Splits at '/', dropping empty parts and "." but keeping "..": "/a//./b/../c" gives a, b, .., c.
// The walk must meet ".." itself, because behind a link the parent is not the one the text
// suggests.
std::deque<std::string> PathParts(const std::string& Path) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= Path.size()) {
    size_t end = Path.find('/', start);
    if (end == std::string::npos) end = Path.size();
    if (end > start && Path.compare(start, end - start, ".") != 0) parts.push_back(Path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string JoinedPath(const std::string& At, const std::string& Part) {
  if (At.empty()) return Part;
  return At.back() == '/' ? At + Part : At + "/" + Part;
}

// Path without "//" and "." as an absolute name (the working folder in front of a
// relative one); ".." stays.
std::string NormalPath(const std::string& Path) {
  std::string out;
  if (Path.empty() || Path.front() != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) out = cwd;
  }
  for (const std::string& p : PathParts(Path)) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Both names must come from NormalPath. The character after the prefix decides: "/a/bc" begins
// with "/a/b" but has 'c' there, so it lies outside. "/" needs its own case, as the character
// after it is already the first of a name.
bool InsideFolder(const std::string& NormalPath, const std::string& Folder) {
  if (NormalPath.compare(0, Folder.size(), Folder) != 0) return false;
  return NormalPath.size() == Folder.size() || NormalPath[Folder.size()] == '/' || Folder == "/";
}

std::string UserHomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
  return {};
}

// A relative XDG_CONFIG_HOME gives an empty result, not the fallback to the home folder;
// PrivateFolders then lists only the added folders.
std::string UserConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return *xdg == '/' ? std::string(xdg) : std::string();
  const std::string home = UserHomeFolder();
  return home.empty() ? home : home + "/.config";
}

// Guards the list of Added(), so take it before touching that list. Both are built at first use,
// which lets AddPrivateFolder be called while other statics are still being set up.
std::mutex& AddedLock() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& Added() {
  static std::vector<std::string> folders;
  return folders;
}

// The private folders as they are now, and which of them the path being walked names.
struct TPrivate {
  std::string Folder;
  dev_t Dev;
  ino_t Ino;
  bool Named;  // the path lies inside it by its text: it may be entered
};

// A private folder that does not exist now is left out, so the list holds for one call and is
// built anew for the next. stat follows links here on purpose: the device and inode kept are those
// of the real folder, which the walk will recognise by whatever way it gets there.
std::vector<TPrivate> PrivatesFor(const std::string& Path) {
  const std::string normal = NormalPath(Path);
  // A path that goes up on the way names no private folder by its text.
  const bool up = normal.find("/..") != std::string::npos;
  std::vector<TPrivate> found;
  for (const std::string& f : PrivateFolders()) {
    const std::string folder = NormalPath(f);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    found.push_back({folder, st.st_dev, st.st_ino, !up && InsideFolder(normal, folder)});
  }
  return found;
}

std::string ReadOpenedLink(int Fd, const std::string& Path) {
  char target[PATH_MAX];
  // The empty name reads the link open as Fd itself. readlinkat writes no terminator, so the text
  // is built from the count n; an empty target is turned into EINVAL, which lets callers look at
  // the target's first character.
  const ssize_t n = readlinkat(Fd, "", target, sizeof target - 1);
  if (n <= 0) WalkFail("Cannot read link", Path, n < 0 ? errno : EINVAL);
  return std::string(target, static_cast<size_t>(n));
}

// The walk itself: Path's folders one by one from "/" or the working folder. With Make,
// a missing folder is made in its parent.
TFd Walk(const std::string& Path, const std::vector<TPrivate>& Privates, bool Make, int& Links) {
  std::deque<std::string> parts = PathParts(Path);
  const bool absolute = !Path.empty() && Path.front() == '/';
  std::string at = absolute ? "/" : ".";
  TFd fd(open(at.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0) WalkFail("Cannot open folder", at, errno);
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    const std::string here = JoinedPath(at == "." ? std::string() : at, part);
    TFd next(openat(fd.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.Get() < 0 && errno == ENOENT && Make) {
      // EEXIST is accepted because another program may have made the name since the openat above.
      // What stands there is then opened and judged like any other part, so a link put there gains
      // nothing by it.
      if (mkdirat(fd.Get(), part.c_str(), 0777) != 0 && errno != EEXIST) WalkFail("Cannot create folder", here, errno);
      next = TFd(openat(fd.Get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    if (next.Get() < 0) WalkFail("Cannot open folder", here, errno);
    struct stat st;
    if (fstat(next.Get(), &st) != 0) WalkFail("Cannot open folder", here, errno);
    if (S_ISLNK(st.st_mode)) {
      // The link that was judged is the one read: a link swapped in meanwhile is not it.
      if (!IsOwnLinkOwner(st.st_uid)) throw ELinkRefused(here, st.st_uid);
      if (++Links > kMaxLinks) WalkFail("Cannot open folder", here, ELOOP);
      const std::string target = ReadOpenedLink(next.Get(), here);
      std::deque<std::string> more = PathParts(target);
      // The target's parts go in front of those still to walk: with b a link to "../x", the rest
      // of "a/b/c" becomes .., x, c. fd still is the folder that holds the link, which is where a
      // relative target starts; an absolute one starts again from "/".
      parts.insert(parts.begin(), more.begin(), more.end());
      if (target.front() == '/') {
        fd = TFd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (fd.Get() < 0) WalkFail("Cannot open folder", "/", errno);
        at = "/";
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) WalkFail("Cannot open folder", here, ENOTDIR);
    // Compared before fd moves on, so no name inside a private folder is opened unless the path
    // named it.
    for (const TPrivate& p : Privates)
      if (!p.Named && p.Dev == st.st_dev && p.Ino == st.st_ino) throw EPrivateFolder(Path, p.Folder);
    fd = std::move(next);
    at = here;
  }
  // A path that names a private folder finds the user's own there, not a folder another
  // user could have put under its name.
  for (const TPrivate& p : Privates) {
    struct stat st;
    if (p.Named && fstat(fd.Get(), &st) == 0 && st.st_uid != geteuid()) WalkFail("Cannot open folder", Path, EACCES);
  }
  return fd;
}

std::string TrimmedSlashes(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

// Path's folder ("." or "/" when it has none) and last name.
void SplitLastName(const std::string& Path, std::string& Folder, std::string& Name) {
  const std::string path = TrimmedSlashes(Path);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    Folder = ".";
    Name = path;
  } else {
    Folder = slash == 0 ? "/" : path.substr(0, slash);
    Name = path.substr(slash + 1);
  }
}

// Walks to the folder only; the last name need not exist and is not looked at. Missing folders on
// the way are not made here.
TPlace PlaceOf(const std::string& Path, const std::vector<TPrivate>& Privates, int& Links) {
  TPlace place;
  std::string folder;
  SplitLastName(Path, folder, place.Name);
  // "/" and paths ending in "." or ".." have no last name that could be opened, renamed or removed
  // in a folder.
  if (place.Name.empty() || place.Name == "." || place.Name == "..") WalkFail("Cannot open file", Path, EISDIR);
  place.Folder = Walk(folder, Privates, false, Links);
  place.Path = TrimmedSlashes(Path);
  return place;
}

}  // namespace

// Fd must not be the descriptor already held: it would be closed and then kept. Without an
// argument the object is left empty.
void TFd::Reset(int Fd) {
  if (FFd >= 0) close(FFd);
  FFd = Fd;
}

EPrivateFolder::EPrivateFolder(const std::string& Path, const std::string& Folder)
    : EFileError("\"" + Path + "\" leads into " + Folder +
                     ", a folder of this user's alone; nothing is read or written there through it",
                 ELOOP),
      Path(Path),
      Folder(Folder) {}

std::vector<std::string> PrivateFolders() {
  std::vector<std::string> folders;
  if (const std::string config = UserConfigHome(); !config.empty()) {
    folders.push_back(config + "/Vorntek");
    folders.push_back(config + "/corvanta");
  }
  std::lock_guard<std::mutex> lock(AddedLock());
  folders.insert(folders.end(), Added().begin(), Added().end());
  return folders;
}

void AddPrivateFolder(const std::string& Folder) {
  if (Folder.empty()) return;
  std::lock_guard<std::mutex> lock(AddedLock());
  // Compared as text, so two spellings of one folder are both kept; the walk compares inodes and
  // does not mind.
  for (const std::string& f : Added())
    if (f == Folder) return;
  Added().push_back(Folder);
}

TFd OpenFolderWalked(const std::string& Folder) {
  int links = 0;
  return Walk(Folder, PrivatesFor(Folder), false, links);
}

TPlace WalkToName(const std::string& Path, bool FollowOwnLink, bool Reading) {
  // Taken from the path as given and kept for the links followed below: a link whose target spells
  // out a private folder does not thereby name it, and is refused.
  const std::vector<TPrivate> privates = PrivatesFor(Path);
  int links = 0;
  TPlace place = PlaceOf(Path, privates, links);
  while (FollowOwnLink) {
    TFd at(openat(place.Folder.Get(), place.Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (at.Get() < 0 || fstat(at.Get(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (!IsOwnLinkOwner(st.st_uid)) throw ELinkRefused(place.Path, st.st_uid, Reading);
    if (++links > kMaxLinks) WalkFail("Cannot open file", Path, ELOOP);
    const std::string target = ReadOpenedLink(at.Get(), place.Path);
    std::string folder, name;
    SplitLastName(place.Path, folder, name);
    // A relative target counts from the folder that holds the link: "/d/l" pointing to "../x"
    // becomes "/d/../x", and the walk resolves the "..".
    const std::string next = target.front() == '/' ? target : JoinedPath(folder, target);
    // A link whose file is missing stands for itself: replacing it makes the file.
    TPlace there;
    try {
      there = PlaceOf(next, privates, links);
    } catch (const ELinkRefused&) {
      throw;
    } catch (const EPrivateFolder&) {
      throw;
    } catch (const EFileError& e) {
      // A folder of the target is missing, so place stays at the link. Other errors, such as
      // EACCES, do not show that the file is missing and go to the caller.
      if (e.Code == ENOENT || e.Code == ENOTDIR) break;
      throw;
    }
    struct stat target_st;
    if (fstatat(there.Folder.Get(), there.Name.c_str(), &target_st, AT_SYMLINK_NOFOLLOW) != 0) break;
    // The target may be a link as well, so the loop judges it in turn; a ring of links ends with
    // ELOOP at the 41st.
    place = std::move(there);
  }
  return place;
}

void MakeFolders(const std::string& Folder) {
  int links = 0;
  Walk(Folder, PrivatesFor(Folder), true, links);
}

int OpenFolderListing(const std::string& Folder) {
  try {
    const TFd folder = OpenFolderWalked(Folder);
    // An O_PATH descriptor cannot be read, so "." is opened through it for a readable one, which
    // the caller has to close.
    return openat(folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } catch (const EFileError& e) {
    errno = e.Code;
    return -1;
  }
}

bool ListFolderAt(int Dir, std::vector<TFolderEntry>& Entries) {
  // A descriptor of its own: closedir closes it and leaves Dir open, and the listing starts at the
  // beginning wherever Dir's own position is.
  const int fd = openat(Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (!dir) {
    const int code = errno;
    if (fd >= 0) close(fd);
    errno = code;
    return false;
  }
  Entries.clear();
  // readdir returns null both at the end and on an error, and only errno tells them apart. After
  // an error Entries holds the names read so far.
  errno = 0;
  while (const dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") Entries.push_back({std::string(name), e->d_type});
  }
  const int code = errno;
  closedir(dir);
  errno = code;
  return code == 0;
}

std::vector<TFolderEntry> ListFolder(const std::string& Folder) {
  std::vector<TFolderEntry> entries;
  if (!ListFolderAt(OpenFolderWalked(Folder).Get(), entries)) WalkFail("Cannot read folder", Folder, errno);
  return entries;
}

bool LookAtName(const std::string& Path, struct stat& St) {
  try {
    const TPlace place = WalkToName(Path, false);
    return fstatat(place.Folder.Get(), place.Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0;
  } catch (const EFileError& e) {
    errno = e.Code;
    return false;
  }
}

int RemoveName(const std::string& Path) {
  try {
    const TPlace place = WalkToName(Path, false);
    return unlinkat(place.Folder.Get(), place.Name.c_str(), 0) == 0 ? 0 : errno;
  } catch (const EFileError& e) {
    return e.Code;
  }
}

// A link of the user's whose file is missing is reported as the link: the result is true and St
// describes a link, so IsRegularFile says no.
bool LookAtFile(const std::string& Path, struct stat& St) {
  try {
    const TPlace place = WalkToName(Path, true, true);
    return fstatat(place.Folder.Get(), place.Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0;
  } catch (const EFileError& e) {
    errno = e.Code;
    return false;
  }
}

bool IsRegularFile(const std::string& Path) {
  struct stat st;
  return LookAtFile(Path, st) && S_ISREG(st.st_mode);
}

int OpenEntryAt(int Dir, const std::string& Name, struct stat& St) {
  const int fd = openat(Dir, Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 && fstat(fd, &St) != 0) {
    const int code = errno;
    close(fd);
    errno = code;
    return -1;
  }
  return fd;
}

int ReopenEntry(int Entry, const struct stat& St, int Flags) {
  // The opened entry itself, through the process's own table: no name is looked up.
  const std::string self = "/proc/self/fd/" + std::to_string(Entry);
  const int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | Flags);
  struct stat now;
  // Entry must stay open until here, as the path goes through its number. When open itself failed,
  // its errno is what the caller sees.
  if (fd >= 0 && (fstat(fd, &now) != 0 || now.st_dev != St.st_dev || now.st_ino != St.st_ino)) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

bool HoldsEntry(int Dir, const std::string& Name, const struct stat& St) {
  struct stat now;
  return fstatat(Dir, Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == St.st_dev &&
         now.st_ino == St.st_ino;
}

int RenameJudgedAt(int FromDir, const std::string& Name, const struct stat& St, int ToDir, const std::string& To) {
  if (!HoldsEntry(FromDir, Name, St)) return ESTALE;
  if (const int code = RenameAtKeeping(FromDir, Name, ToDir, To)) return code;
  // The rename takes whatever the name held at its moment: looked at where it went.
  if (HoldsEntry(ToDir, To, St)) return 0;
  RenameAtKeeping(ToDir, To, FromDir, Name);
  return ESTALE;
}

// The process number separates programs and the atomic counter separates threads: process 812 gets
// ".corvanta-aside-812-0", then "-1".
std::string AsideName() {
  static std::atomic<unsigned> counter{0};
  return ".corvanta-aside-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

bool IsAsideName(std::string_view Name) { return Name.starts_with(".corvanta-aside-"); }

// unlinkat takes a name, not an object, so a check followed by a removal could hit a newcomer. The
// rename aside settles which object is held before anything is deleted.
int RemoveJudgedAt(int Dir, const std::string& Name, const struct stat& St) {
  const std::string aside = AsideName();
  if (const int code = RenameJudgedAt(Dir, Name, St, Dir, aside)) return code;
  if (unlinkat(Dir, aside.c_str(), S_ISDIR(St.st_mode) ? AT_REMOVEDIR : 0) == 0) return 0;
  // Saved before the rename back, which changes errno. A folder that is not empty ends here and
  // returns to its name.
  const int code = errno;
  RenameJudgedAt(Dir, aside, St, Dir, Name);
  return code;
}

int RemoveRegularFile(const std::string& Path) {
  try {
    const TPlace place = WalkToName(Path, false);
    struct stat st;
    if (fstatat(place.Folder.Get(), place.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
    return RemoveJudgedAt(place.Folder.Get(), place.Name, st);
  } catch (const EFileError& e) {
    return e.Code;
  }
}

int RenameAtKeeping(int FromDir, const std::string& From, int ToDir, const std::string& To) {
  if (renameat2(FromDir, From.c_str(), ToDir, To.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL can also mean an impossible rename, such as a folder into itself; the plain renameat
  // below then reports it again.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: looked at first, as well as it can be.
  struct stat st;
  if (fstatat(ToDir, To.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(FromDir, From.c_str(), ToDir, To.c_str()) == 0 ? 0 : errno;
}

int RenameName(const std::string& From, const std::string& To, bool Replace) {
  try {
    // Both places are reached before anything is renamed, so a failing walk on either side leaves
    // both names as they were.
    const TPlace from = WalkToName(From, false), to = WalkToName(To, false);
    const int a = from.Folder.Get(), b = to.Folder.Get();
    if (Replace) return renameat(a, from.Name.c_str(), b, to.Name.c_str()) == 0 ? 0 : errno;
    return RenameAtKeeping(a, from.Name, b, to.Name);
  } catch (const EFileError& e) {
    return e.Code;
  }
}

}  // namespace corvanta
