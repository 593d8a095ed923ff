#include "Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "AsciiText.h"
#include "DotNumber.h"
#include "IniFile.h"
#include "SafeFile.h"

namespace corvanta {
namespace {

constexpr std::string_view kDword = "dword:";
constexpr std::string_view kSz = "sz:";

std::string SectionOf(TRegRoot root, std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  std::string name = root == TRegRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
  if (!key.empty()) name += "\\" + std::string(key);
  return name;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

std::string EncodeText(std::string_view value) {
  bool plain = !StartsWith(value, kDword) && !StartsWith(value, kSz) &&
               value.find_first_of("\r\n") == std::string_view::npos && TrimText(value) == value;
  if (plain) return std::string(value);
  std::string out = std::string(kSz) + "\"";
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string DecodeText(std::string_view stored) {
  if (!StartsWith(stored, kSz)) return std::string(stored);
  std::string_view q = stored.substr(kSz.size());
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::string(q);
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (size_t i = 0; i < q.size(); ++i) {
    if (q[i] != '\\' || i + 1 == q.size()) {
      out += q[i];
      continue;
    }
    char c = q[++i];
    out += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
  }
  return out;
}

// Serialises access within the process; flock on a lock file beside the store
// serialises processes.
std::mutex& StoreMutex() {
  static std::mutex m;
  return m;
}

// Closes the open folder or file Fd of this user to others (Keep: the bits it may keep).
void CloseToOthers(int Fd, mode_t Keep) {
  struct stat st;
  if (Fd >= 0 && fstat(Fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
    fchmod(Fd, st.st_mode & Keep);
}

// The store holds what the user keeps to himself (the service password): its folder and
// file are the user's alone, as the program's settings are (0700, 0600), made so and, when
// an older version left them open to others, closed. A link is not followed.
void MakeStorePrivate(const std::string& folder, const std::string& file, bool make) {
  if (make && !folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
    mkdir(folder.c_str(), 0700);
  }
  if (!folder.empty()) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    CloseToOthers(fd, 0700);
    if (fd >= 0) close(fd);
  }
  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (make ? O_CREAT : 0), 0600);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) CloseToOthers(fd, 0600);
  if (fd >= 0) close(fd);
}

constexpr time_t kSettledSeconds = 2;

// What the store file was when it was last read whole: its identity, size, times and
// modes, its folder's modes, and its content.
struct TStoreSnapshot {
  struct TKey {
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = 0;
    timespec Mtime{};
    timespec Ctime{};
    mode_t Mode = 0;
    mode_t FolderMode = 0;
    bool operator==(const TKey& o) const {
      return Dev == o.Dev && Ino == o.Ino && Size == o.Size && Mtime.tv_sec == o.Mtime.tv_sec &&
             Mtime.tv_nsec == o.Mtime.tv_nsec && Ctime.tv_sec == o.Ctime.tv_sec && Ctime.tv_nsec == o.Ctime.tv_nsec &&
             Mode == o.Mode && FolderMode == o.FolderMode;
    }
  };
  std::string File;
  TKey Key;
  std::optional<TMemIniFile> Ini;
};

TStoreSnapshot& Snapshot() {
  static TStoreSnapshot s;
  return s;
}

// The key of a store that a read may take from the snapshot: a plain file and folder of
// this user's alone (anything else goes the whole way, which refuses or tightens it). A
// store not made yet is keyed by its folder, whose times change when a file is made there.
std::optional<TStoreSnapshot::TKey> SnapshotKey(const std::string& folder, const std::string& file) {
  struct stat f, d;
  if (folder.empty() || lstat(folder.c_str(), &d) != 0 || !S_ISDIR(d.st_mode) || d.st_uid != geteuid() ||
      (d.st_mode & 077) != 0)
    return std::nullopt;
  const bool missing = lstat(file.c_str(), &f) != 0;
  if (missing ? errno != ENOENT : !S_ISREG(f.st_mode) || f.st_uid != geteuid() || (f.st_mode & 077) != 0)
    return std::nullopt;
  const struct stat& key = missing ? d : f;
  // A file changed in the last seconds may change again within the same tick of the
  // file system's clock, its times then unchanged: it is read whole until it has settled.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (key.st_mtim.tv_sec + kSettledSeconds > now.tv_sec) return std::nullopt;
  return TStoreSnapshot::TKey{key.st_dev, key.st_ino, key.st_size, key.st_mtim, key.st_ctim,
                              missing ? mode_t(0) : f.st_mode, d.st_mode};
}

void WithStore(const std::string& file, bool change, const std::function<bool(TMemIniFile&)>& action) {
  std::lock_guard<std::mutex> guard(StoreMutex());
  TStoreSnapshot& snapshot = Snapshot();
  // Every opening of every device asks for the trace switch: a read of a store that has
  // not changed since the last one answers from that one, without the lock and the walk.
  // Changes, of this process or another, give the file new times (or a new file).
  const std::string folder = std::filesystem::path(file).parent_path().string();
  const std::optional<TStoreSnapshot::TKey> key = change ? std::nullopt : SnapshotKey(folder, file);
  if (key && snapshot.Ini && snapshot.File == file && snapshot.Key == *key) {
    action(*snapshot.Ini);
    return;
  }
  snapshot.Ini.reset();
  std::error_code ec;
  int lockFd = -1;
  const bool there = folder.empty() || std::filesystem::exists(folder, ec);
  if (change || there) MakeStorePrivate(folder, file, change);
  if (change || there) {
    lockFd = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd >= 0) flock(lockFd, change ? LOCK_EX : LOCK_SH);
  }
  try {
    TMemIniFile ini(file);
    ini.LineBreak = "\n";
    if (action(ini) && change) ini.UpdateFile();
    // Taken before the read: a change meanwhile makes the next read go the whole way.
    if (key) snapshot = {file, *key, std::move(ini)};
  } catch (...) {
    if (lockFd >= 0) close(lockFd);
    throw;
  }
  if (lockFd >= 0) close(lockFd);
}

}  // namespace

std::string TRegistryStore::DefaultFileName() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config && *config) {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home ? home : ".") + "/.config";
  }
  return folder + "/corvanta/registry.ini";
}

bool TRegistryStore::KeyExists(TRegRoot root, std::string_view key) const {
  bool found = false;
  WithStore(FFileName, false, [&](TMemIniFile& ini) {
    found = ini.SectionExists(SectionOf(root, key));
    return false;
  });
  return found;
}

bool TRegistryStore::ValueExists(TRegRoot root, std::string_view key, std::string_view name) const {
  bool found = false;
  WithStore(FFileName, false, [&](TMemIniFile& ini) {
    found = ini.ValueExists(SectionOf(root, key), name);
    return false;
  });
  return found;
}

std::optional<std::string> TRegistryStore::ReadString(TRegRoot root, std::string_view key,
                                                      std::string_view name) const {
  std::optional<std::string> result;
  WithStore(FFileName, false, [&](TMemIniFile& ini) {
    std::string section = SectionOf(root, key);
    if (!ini.ValueExists(section, name)) return false;
    std::string stored = ini.ReadString(section, name, "");
    if (StartsWith(stored, kDword)) throw ERegistryError("Invalid data type for '" + std::string(name) + "'");
    result = DecodeText(stored);
    return false;
  });
  return result;
}

std::optional<int32_t> TRegistryStore::ReadInteger(TRegRoot root, std::string_view key,
                                                   std::string_view name) const {
  std::optional<int32_t> result;
  WithStore(FFileName, false, [&](TMemIniFile& ini) {
    std::string section = SectionOf(root, key);
    if (!ini.ValueExists(section, name)) return false;
    std::string stored = ini.ReadString(section, name, "");
    int64_t v = 0;
    if (!StartsWith(stored, kDword) || !TextToInt(std::string_view(stored).substr(kDword.size()), v) ||
        v < INT32_MIN || v > UINT32_MAX)
      throw ERegistryError("Invalid data type for '" + std::string(name) + "'");
    result = static_cast<int32_t>(static_cast<uint32_t>(v));
    return false;
  });
  return result;
}

void TRegistryStore::WriteString(TRegRoot root, std::string_view key, std::string_view name,
                                 std::string_view value) {
  WithStore(FFileName, true, [&](TMemIniFile& ini) {
    ini.WriteString(SectionOf(root, key), name, EncodeText(value));
    return true;
  });
}

void TRegistryStore::WriteInteger(TRegRoot root, std::string_view key, std::string_view name, int32_t value) {
  WithStore(FFileName, true, [&](TMemIniFile& ini) {
    ini.WriteString(SectionOf(root, key), name, std::string(kDword) + std::to_string(value));
    return true;
  });
}

std::vector<std::string> TRegistryStore::ValueNames(TRegRoot root, std::string_view key) const {
  std::vector<std::string> names;
  WithStore(FFileName, false, [&](TMemIniFile& ini) {
    names = ini.ReadSection(SectionOf(root, key));
    return false;
  });
  return names;
}

bool TRegistryStore::DeleteValue(TRegRoot root, std::string_view key, std::string_view name) {
  bool found = false;
  WithStore(FFileName, true, [&](TMemIniFile& ini) {
    std::string section = SectionOf(root, key);
    found = ini.ValueExists(section, name);
    if (found) ini.DeleteKey(section, name);
    return found;
  });
  return found;
}

bool TRegistryStore::DeleteKey(TRegRoot root, std::string_view key) {
  bool found = false;
  WithStore(FFileName, true, [&](TMemIniFile& ini) {
    std::string section = SectionOf(root, key);
    found = ini.SectionExists(section);
    if (found) ini.EraseSection(section);
    return found;
  });
  return found;
}

TRegistryStore Registry() { return TRegistryStore(TRegistryStore::DefaultFileName()); }

}  // namespace corvanta
