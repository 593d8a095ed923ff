/*
 * Resolves and checks paths in both Unix and Windows notation, lists folders with DOS-style
 * attributes, and wraps file reading and ini number writing. The path functions work on text
 * alone: SplitBase takes a base folder apart into a fixed root and a list of parts, the parts are
 * changed, and Join puts them together again. Listing does touch the disk, going through an open
 * folder descriptor and asking for an entry's details only when its type does not settle the
 * matter.
 */
#include "HxFileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "AsciiText.h"
#include "DotNumber.h"
#include "FolderWalk.h"
#include "SafeFile.h"

namespace corvanta {
namespace {

bool IsDriveLetterPath(const std::string& p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

bool IsSharePath(const std::string& p) {
  return p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && p[0] == p[1];
}

// Empty parts are dropped, so doubled and trailing delimiters vanish: "a//b\" gives "a" and "b". A
// caller that cares about a trailing delimiter has to look at the text itself.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Base folder split into a root that ".." never removes and the folders below it.
struct TBase {
  std::string Root;  // "/", "C:", "\\server" or "" for a relative base
  std::vector<std::string> Parts;
  char Sep = '/';
};

// "C:\Data\Rec" gives Root "C:" with Parts "Data" and "Rec". For a share only the server goes into
// Root, and its delimiters become "\\" even if the base was written with "//".
TBase SplitBase(const std::string& base) {
  TBase b;
  b.Parts = SplitPath(base);
  if (IsDriveLetterPath(base) || IsSharePath(base)) {
    b.Sep = '\\';
    if (!b.Parts.empty()) {
      b.Root = (IsSharePath(base) ? "\\\\" : "") + b.Parts.front();
      b.Parts.erase(b.Parts.begin());
    }
  } else if (!base.empty() && (base[0] == '/' || base[0] == '\\')) {
    b.Root = "/";
  }
  return b;
}

std::string Join(const TBase& b, const std::vector<std::string>& parts, bool trailing) {
  std::string out = b.Root;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The check on the last character keeps Root "/" from being doubled, and an empty Root from
    // turning a relative result into an absolute one.
    if (!out.empty() && out.back() != b.Sep) out += b.Sep;
    out += parts[i];
  }
  if (trailing && !out.empty() && out.back() != b.Sep) out += b.Sep;
  if (out.empty() && !b.Root.empty()) out = b.Root;
  return out;
}

// Bits from the top: 7 for the year since 1980, 4 month, 5 day, 5 hour, 6 minute, 5 for seconds
// halved. An odd second is lost: 31 is stored as 15 and reads back as 30. From 2044 the year
// offset reaches 64, which sets the top bit and makes the result negative.
int32_t PackedDosTime(time_t t) {
  struct tm local;
  localtime_r(&t, &local);
  if (local.tm_year < 80) return (1 << 21) | (1 << 16);  // before 1980: 1 January 1980
  return static_cast<int32_t>((static_cast<uint32_t>(local.tm_year - 80) << 25) |
                              (static_cast<uint32_t>(local.tm_mon + 1) << 21) |
                              (static_cast<uint32_t>(local.tm_mday) << 16) |
                              (static_cast<uint32_t>(local.tm_hour) << 11) |
                              (static_cast<uint32_t>(local.tm_min) << 5) |
                              static_cast<uint32_t>(local.tm_sec / 2));
}

int32_t AttrOf(const struct stat& st, const std::string& name) {
  int32_t attr = S_ISDIR(st.st_mode) ? faDirectory : faArchive;
  if (!(st.st_mode & S_IWUSR)) attr |= faReadOnly;
  if (!name.empty() && name[0] == '.') attr |= faHidden;
  return attr;
}

}  // namespace

std::string GetTempDir() {
  std::error_code ec;
  std::string dir = std::filesystem::temp_directory_path(ec).string();
  // The library reports an error when the configured temporary path is not a folder.
  if (ec || dir.empty()) dir = "/tmp";
  dir = std::string(TrimText(dir));
  if (dir.back() != '/') dir += '/';
  return dir;
}

bool HasDrive(const std::string& Path) {
  return IsDriveLetterPath(Path) || IsSharePath(Path) || (!Path.empty() && Path[0] == '/');
}

// With base "C:\Cfg\A", the path "..\B/x.cfg" drops "A", adds "B" and "x.cfg", and gives
// "C:\Cfg\B\x.cfg". A surplus ".." finds no part left and is ignored.
std::string ResolveRelativePath(const std::string& BaseDir, const std::string& Path) {
  if (HasDrive(Path)) return Path;
  TBase base = SplitBase(BaseDir);
  std::vector<std::string> parts = base.Parts;
  for (const std::string& part : SplitPath(Path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  bool trailing = !Path.empty() && (Path.back() == '/' || Path.back() == '\\');
  return Join(base, parts, trailing);
}

bool IsPathInside(const std::string& BaseDir, const std::string& Path) {
  TBase base = SplitBase(BaseDir);
  if (HasDrive(Path)) {
    TBase target = SplitBase(Path);
    if (target.Root != base.Root || target.Parts.size() < base.Parts.size()) return false;
    return std::equal(base.Parts.begin(), base.Parts.end(), target.Parts.begin());
  }
  size_t depth = 0;
  for (const std::string& part : SplitPath(Path)) {
    if (part == ".") continue;
    if (part == "..") {
      // A relative path is refused as soon as it climbs above its start, even if later parts would
      // lead back in: "x/../../Base/y" fails at the second "..".
      if (depth == 0) return false;
      --depth;
    } else {
      ++depth;
    }
  }
  return true;
}

void GetFileList(const std::string& Dir, const std::string& Mask, TFileList& List, int32_t Attr,
                 const std::function<void()>& Progress, bool WithInfo) {
  List.clear();
  if (Dir.empty()) return;
  std::string folder = Dir;
  if (folder.back() != '/') folder += '/';
  // fnmatch takes the dot in "*.*" literally, so names without a dot would be missed.
  std::string pattern = Mask == "*.*" || Mask.empty() ? "*" : Mask;

  std::vector<std::pair<std::string, unsigned char>> entries;
  // Listed and looked at through the walk: a folder another user swapped for a link is
  // neither listed nor looked into.
  std::vector<TFolderEntry> listed;
  TFd dir;
  try {
    dir = OpenFolderWalked(folder);
  } catch (const EFileError&) {
  }
  if (dir.Get() >= 0) ListFolderAt(dir.Get(), listed);
  for (TFolderEntry& e : listed)
    if (fnmatch(pattern.c_str(), e.Name.c_str(), FNM_CASEFOLD) == 0) entries.emplace_back(std::move(e.Name), e.Type);
  // Names are compared byte by byte, so upper-case letters come before lower-case ones.
  std::sort(entries.begin(), entries.end());

  for (const auto& [name, type] : entries) {
    // Most listings ask for files or folders: the entry type alone settles those
    // without a stat per entry.
    int32_t attr = 0;
    // Links and entries whose type the file system does not report need a look at the entry
    // itself.
    bool known = type == DT_DIR || type == DT_REG;
    if (known) attr = (type == DT_DIR ? faDirectory : faArchive) | (name[0] == '.' ? faHidden : 0);
    struct stat st;
    bool haveStat = false;
    // The type alone never yields faReadOnly. With Attr = faReadOnly a regular file has 0x20 here,
    // shares no bit with 0x01, and must be looked at before it can be ruled out.
    if (WithInfo || !known || (attr & Attr) == 0) {
      // A link stands for its file when it is the user's own (as the walk follows it),
      // else for itself.
      haveStat = fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      struct stat target;
      if (haveStat && S_ISLNK(st.st_mode) && IsOwnLinkOwner(st.st_uid) && LookAtFile(folder + name, target)) st = target;
      if (haveStat) attr = AttrOf(st, name);
    }
    // If the look failed, an entry of unknown type still has attr 0 and is left out, while a known
    // file or folder can be listed without Info. Callers using WithInfo must therefore still test
    // Info.
    if (attr & Attr) {
      TFileListItem item{name, std::nullopt};
      if (WithInfo && haveStat) item.Info = TFileInfo{PackedDosTime(st.st_mtime), st.st_size, attr};
      List.push_back(std::move(item));
    }
    if (Progress) Progress();
  }
}

bool LoadFileToStr(const std::string& FileName, std::string& S, std::string& ErrMsg) {
  try {
    S = ReadWholeFile(FileName);
    return true;
  } catch (const std::exception& e) {
    ErrMsg = e.what();
    return false;
  }
}

void IniWriteFloatFmt(TMemIniFile& Ini, const std::string& Section, const std::string& Key,
                      const TFormatSettings& Settings, double Value) {
  // Fifteen digits hide binary rounding noise, so 0.1 + 0.2 is written as 0.3; an exact round trip
  // of every double would take 17.
  Ini.WriteString(Section, Key, FloatToStrGeneral(Value, 15, 0, Settings.DecimalSeparator));
}

void IniWriteFloat(TMemIniFile& Ini, const std::string& Section, const std::string& Key, double Value) {
  IniWriteFloatFmt(Ini, Section, Key, TFormatSettings{}, Value);
}

}  // namespace corvanta
