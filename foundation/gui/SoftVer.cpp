/*
 * Lists an installation's files with time, size and version, compares two such lists and copies
 * the differences either way. ScanFiles fills a list through AddFile, which takes the version from
 * the block embedded in the file; Load and Save exchange lists with XML files. CompareWith leaves
 * its verdict in the items' Flags, and DownloadChanged and UploadChanged act on those flags, so a
 * comparison must come before either. A version block is looked up in a named ELF section first
 * and, without one, by scanning the bytes. DownloadChanged leaves a script that RunInCmd can start
 * detached.
 */
#include "SoftVer.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "HxStrUtils.h"
#include "ModuleVersions.h"
#include "SafeFile.h"
#include "XmlNode.h"

extern char** environ;

namespace corvanta {

namespace fs = std::filesystem;

namespace {
// Marks the version block inside a deliverable's bytes. Kept reversed here, so this
// reader's own bytes never hold a marker that would be taken for a block.
std::string Marker() {
  // The length is given because the text begins and ends with a zero byte: measured as a C string
  // it would be empty.
  static const std::string_view reversed{"\0OFNI-NOISREV-ATNAVROC\0", 23};
  return std::string(reversed.rbegin(), reversed.rend());
}

// Reads Size bytes at Offset; false when the file is shorter.
bool ReadAt(std::ifstream& In, uint64_t Offset, size_t Size, std::string& Out) {
  // Out takes its full size before anything is read, so callers bound Size first. The clear is
  // needed because a short read leaves the stream failed, and seekg does nothing on a failed
  // stream.
  Out.assign(Size, '\0');
  In.clear();
  In.seekg(static_cast<std::streamoff>(Offset));
  return In.read(Out.data(), static_cast<std::streamsize>(Size)) && static_cast<size_t>(In.gcount()) == Size;
}

// Builds an unsigned number from Width bytes, most significant first: a little-endian field is
// walked from its last byte back, so bytes 34 12 give 0x1234. The caller makes sure that At +
// Width lies inside B.
uint64_t Field(const std::string& B, size_t At, size_t Width, bool BigEndian) {
  uint64_t v = 0;
  for (size_t i = 0; i < Width; ++i) {
    // Without the cast a byte of 0x80 or more could be sign-extended and spoil the higher bits.
    const auto byte = static_cast<uint8_t>(B[BigEndian ? At + i : At + Width - 1 - i]);
    v = (v << 8) | byte;
  }
  return v;
}

// The section of a deliverable that the build puts its version block in (see
// cmake/Corvanta.cmake): a few kilobytes of headers and the block are read, however
// large the file.
constexpr std::string_view kVersionSection = ".corvanta_version";
// Upper bounds of 4 MiB, 1 MiB and 64 KiB on what a size field in the file can make ReadElfSection
// allocate.
constexpr uint64_t kMaxHeaderTable = 1 << 22, kMaxNames = 1 << 20, kMaxBlock = 1 << 16;

std::optional<std::string> ReadElfSection(std::ifstream& In, std::string_view Name) {
  std::string ident;
  // The literal is split because "\x7fE" would be read as one longer hex escape. Each nullopt here
  // means only "no such section", and ReadVersionInfo then scans the file.
  if (!ReadAt(In, 0, 16, ident) || ident.compare(0, 4, "\x7f" "ELF") != 0) return std::nullopt;
  const bool wide = ident[4] == 2, big = ident[5] == 2;
  if ((ident[4] != 1 && !wide) || (ident[5] != 1 && !big)) return std::nullopt;
  std::string eh;
  if (!ReadAt(In, 0, wide ? 64 : 52, eh)) return std::nullopt;
  // 64-bit and 32-bit headers hold the same fields at different offsets and widths, hence the
  // pairs of positions from here on.
  const uint64_t shoff = wide ? Field(eh, 40, 8, big) : Field(eh, 32, 4, big);
  const uint64_t shentsize = Field(eh, wide ? 58 : 46, 2, big), shnum = Field(eh, wide ? 60 : 48, 2, big),
                 shstrndx = Field(eh, wide ? 62 : 50, 2, big);
  const uint64_t minEntry = wide ? 64 : 40;
  // shnum and shentsize are 16-bit fields, so their product cannot overflow 64 bits. The minimum
  // entry size keeps the fixed offsets used in section() inside the table, and shstrndx must name
  // an existing entry.
  if (shoff == 0 || shentsize < minEntry || shnum == 0 || shstrndx >= shnum || shnum * shentsize > kMaxHeaderTable)
    return std::nullopt;
  std::string table;
  if (!ReadAt(In, shoff, shnum * shentsize, table)) return std::nullopt;
  struct TSection {
    uint64_t NameAt, Offset, Size;
  };
  auto section = [&](uint64_t i) {
    const size_t at = i * shentsize;
    return wide ? TSection{Field(table, at, 4, big), Field(table, at + 24, 8, big), Field(table, at + 32, 8, big)}
                : TSection{Field(table, at, 4, big), Field(table, at + 16, 4, big), Field(table, at + 20, 4, big)};
  };
  const TSection strings = section(shstrndx);
  std::string names;
  if (strings.Size > kMaxNames || !ReadAt(In, strings.Offset, strings.Size, names)) return std::nullopt;
  // Entry 0 is the reserved null section of ELF.
  for (uint64_t i = 1; i < shnum; ++i) {
    const TSection s = section(i);
    // NameAt is checked before the pointer is formed; the string's own closing zero ends the
    // comparison even if the name table lacks one.
    if (s.NameAt >= names.size() || std::string_view(names.c_str() + s.NameAt) != Name) continue;
    std::string bytes;
    if (s.Size > kMaxBlock || !ReadAt(In, s.Offset, s.Size, bytes)) return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

// A file without that section (built elsewhere, or a test's): the block is looked for
// in the bytes, a chunk at a time. Returns the bytes from the marker on, or nothing.
std::string ScanForBlock(std::ifstream& In, const std::string& Marker) {
  constexpr size_t kChunk = 1 << 16;
  In.clear();
  In.seekg(0);
  // The window never grows past one chunk plus the 22 bytes carried over for a 23-byte marker.
  std::string window, chunk(kChunk, '\0');
  while (In.read(chunk.data(), kChunk) || In.gcount() > 0) {
    window.append(chunk.data(), static_cast<size_t>(In.gcount()));
    if (size_t pos = window.find(Marker); pos != std::string::npos) {
      // The search for the end starts at the marker's last byte, itself zero, so a block without
      // entries is also seen as ended. If the file stops first, the bytes so far are returned and
      // ReadVersionInfo keeps the complete entries.
      std::string rest = window.substr(pos);
      // The block ends at an empty entry, within one more chunk at most.
      while (rest.find(std::string(2, '\0'), Marker.size() - 1) == std::string::npos &&
             (In.read(chunk.data(), kChunk) || In.gcount() > 0))
        rest.append(chunk.data(), static_cast<size_t>(In.gcount()));
      return rest;
    }
    // Keep a marker's length minus one: a marker may straddle two chunks.
    if (window.size() >= Marker.size()) window.erase(0, window.size() - (Marker.size() - 1));
  }
  return {};
}

// The file's modification time as a local date-time cut to whole milliseconds.
TDateTime FileDateTime(const struct stat& St) {
  struct tm t {};
  time_t sec = St.st_mtim.tv_sec;
  localtime_r(&sec, &t);
  TDateTimeParts p;
  p.Year = t.tm_year + 1900;
  p.Month = t.tm_mon + 1;
  p.Day = t.tm_mday;
  p.Hour = t.tm_hour;
  p.Minute = t.tm_min;
  // tm_sec may be 60 in a leap second, which is held at 59.
  p.Second = std::min(t.tm_sec, 59);
  p.MilliSecond = static_cast<int>(St.st_mtim.tv_nsec / 1000000);
  TDateTime dt = 0;
  TryEncodeDateTime(p, dt);
  return dt;
}

std::string ShellQuote(const std::string& S) {
  std::string q = "'";
  // A quote cannot be escaped within single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : S) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
}  // namespace

// ---- TSoftVer -----------------------------------------------------------------------

void TSoftVer::ReadUserField() {
  // Puts the fields into the attributes that ExecAttrib reads back. FullPath and Flags are left
  // out, so a loaded item has no path and counts as not compared.
  TXObject::ReadUserField();
  AttribSet("FILE_TIME", HxDateTimeToStr(FileTime));
  AttribSet("FILE_SIZE", std::to_string(FileSize));
  AttribSet("FILE_VER", FileVer);
}

void TSoftVer::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "FILE_TIME") {
    if (!HxStrToDateTime(FileTime, Value)) throw std::invalid_argument("FILE_TIME: " + Value);
  } else if (Name == "FILE_SIZE") {
    size_t used = 0;
    // stoll stops at the first character that is no digit and itself throws on empty or too large
    // input; the check of used also refuses text such as "12kB".
    FileSize = std::stoll(Value, &used);
    if (used != Value.size()) throw std::invalid_argument("FILE_SIZE: " + Value);
  } else if (Name == "FILE_VER") {
    FileVer = Value;
  }
}

uint8_t TSoftVer::Compare(const TSoftVer& Other) const {
  // Starting from svCompared keeps the result nonzero for equal files, leaving 0 to mean not
  // compared. Size and version differing give 1 + 4 + 8 = 13.
  uint8_t f = svCompared;
  if (FileTime != Other.FileTime) f |= svTime;
  if (FileSize != Other.FileSize) f |= svSize;
  if (FileVer != Other.FileVer) f |= svVersion;
  return f;
}

// ---- TSoftVerList -------------------------------------------------------------------

TSoftVer* TSoftVerList::Item(size_t i) const { return dynamic_cast<TSoftVer*>(FGetChilds(i)); }

TSoftVer* TSoftVerList::Find(std::string_view Name) const {
  // Item gives null for a child of another class, which is passed over. With duplicate names the
  // first one wins.
  for (size_t i = 0; i < Count(); ++i)
    if (TSoftVer* v = Item(i); v && v->XName() == Name) return v;
  return nullptr;
}

TSoftVer* TSoftVerList::AddFile(const std::string& Path) {
  auto* item = ChildAdd<TSoftVer>();
  item->FSetXName(fs::path(Path).filename().string());
  item->FullPath = Path;
  struct stat st {};
  // If stat fails the item stays in the list with its name and path, but with zero time and size
  // and an empty version.
  if (stat(Path.c_str(), &st) == 0) {
    item->FileTime = FileDateTime(st);
    item->FileSize = st.st_size;
    item->FileVer = GetFileVersionText(Path);
  }
  return item;
}

void TSoftVerList::ScanFiles(const std::string& Folder, const std::string& Masks) {
  ChildsClear();
  std::stringstream parts(Masks);
  std::string mask;
  while (std::getline(parts, mask, ';')) {
    mask.erase(0, mask.find_first_not_of(" \b"));
    if (mask.empty()) continue;
    std::error_code ec;
    // With an error code, a folder that cannot be opened gives no entries instead of throwing, so
    // the list stays empty. A file matched by two masks is added once for each.
    for (const fs::directory_entry& e : fs::directory_iterator(Folder, ec)) {
      std::string name = e.path().filename().string();
      // FNM_PERIOD keeps "*" from matching a leading dot, so hidden files need a mask that spells
      // the dot out.
      if (e.is_regular_file(ec) && fnmatch(mask.c_str(), name.c_str(), FNM_PERIOD) == 0) AddFile(e.path().string());
    }
  }
}

bool TSoftVerList::CompareWith(const TSoftVerList& Other) {
  bool equal = true;
  for (size_t i = 0; i < Count(); ++i) {
    TSoftVer* item = Item(i);
    if (!item) continue;
    item->Flags = 0;
    // An item without a counterpart keeps Flags 0 and does not make the lists unequal, and names
    // found only in Other go unnoticed. Two lists that share no name therefore compare as equal.
    if (const TSoftVer* other = Other.Find(item->XName())) {
      item->Flags = item->Compare(*other);
      equal = equal && item->Flags == svCompared;
    }
  }
  return equal;
}

bool TSoftVerList::Load(const std::string& FileName, std::string& Error) {
  std::error_code ec;
  if (!fs::exists(FileName, ec)) {
    Error = "no file";
    return false;
  }
  // Loading goes into a separate list, so a failure leaves this one as it was.
  auto fresh = NewNode<TSoftVerList>(nullptr, {}, [&](const std::string& m) { Error = m; });
  if (!fresh->LoadFromFile(FileName)) {
    if (Error.empty()) Error = "unreadable";
    return false;
  }
  ChildsClear();
  std::vector<TLhXMLNode*> items = fresh->ChildNodes();
  for (TLhXMLNode* n : items)
    if (dynamic_cast<TSoftVer*>(n)) ChildAddObjForce(n);
  return true;
}

bool TSoftVerList::CompareWithFile(const std::string& FileName, bool& Equal, std::string& Error) {
  auto other = NewNode<TSoftVerList>();
  if (!other->Load(FileName, Error)) return false;
  Equal = CompareWith(*other);
  return true;
}

void TSoftVerList::Save(const std::string& FileName) {
  std::string text;
  SaveToStr(text, true, 0, true);
  WriteFileSafely(FileName, text);
}

// ---- version block ------------------------------------------------------------------

std::string MakeVersionBlock(const std::map<std::string, std::string>& Info) {
  std::string block = Marker();
  for (const auto& [key, value] : Info) {
    block += key + "=" + value;
    block += '\0';
  }
  block += '\0';
  return block;
}

std::map<std::string, std::string> ReadVersionInfo(const std::string& FileName, bool* FromSection) {
  std::map<std::string, std::string> info;
  if (FromSection) *FromSection = false;
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return info;
  const std::string marker = Marker();
  std::optional<std::string> section = ReadElfSection(in, kVersionSection);
  if (FromSection) *FromSection = section.has_value();
  std::string bytes = section ? std::move(*section) : ScanForBlock(in, marker);
  // A section found without the marker at its start gives an empty result and no scan, while
  // FromSection still reports true.
  if (bytes.compare(0, marker.size(), marker) != 0) return info;
  size_t pos = marker.size();
  while (pos < bytes.size() && bytes[pos] != '\0') {
    size_t end = bytes.find('\0', pos);
    if (end == std::string::npos) break;  // cut off: what was read so far holds
    std::string entry = bytes.substr(pos, end - pos);
    size_t eq = entry.find('=');
    // The split is at the first "=", so a value may contain more of them. Text without one is
    // skipped, and a repeated key keeps its last value.
    if (eq != std::string::npos) info[entry.substr(0, eq)] = entry.substr(eq + 1);
    pos = end + 1;
  }
  return info;
}

std::string GetFileVersionText(const std::string& FileName) {
  auto info = ReadVersionInfo(FileName);
  auto it = info.find("FileVersion");
  return it == info.end() ? std::string() : it->second;
}

std::string VersionLabel(const std::string& Version) {
  // A version without a dot is kept whole: "7" gives "ver. 7".
  size_t dot = Version.rfind('.');
  return "ver. " + (dot == std::string::npos ? Version : Version.substr(0, dot));
}

const std::vector<std::string>& VersionInfoKeys() {
  static const std::vector<std::string> keys = {"CompanyName",      "FileDescription", "FileVersion", "InternalName",
                                                "LegalCopyright",   "LegalTradeMarks", "OriginalFileName",
                                                "ProductName",      "ProductVersion",  "Comments"};
  return keys;
}

// ---- update -------------------------------------------------------------------------

bool CopyKeepingTime(const std::string& From, const std::string& To, std::string& Error) {
  try {
    std::ifstream in(From, std::ios::binary);
    if (!in) throw std::runtime_error(From + ": " + std::strerror(errno));
    std::ostringstream s;
    s << in.rdbuf();
    WriteFileSafely(To, s.str());
    // Must follow the write, which gives the file the present time; otherwise the next comparison
    // would report svTime for a module just copied. A failure here returns false although To is
    // already replaced.
    fs::last_write_time(To, fs::last_write_time(From));
    std::error_code ec;
    // The error code keeps a refusal to set permissions from failing the copy.
    fs::permissions(To, fs::status(From).permissions(), ec);
    return true;
  } catch (const std::exception& e) {
    Error = e.what();
    return false;
  }
}

int DownloadChanged(const TSoftVerList& Local, const std::string& Image, const std::string& ProgramFolder,
                    const TUpdateTexts& Texts, const std::function<void(const std::string&)>& OnError,
                    const std::function<void(int, int, const std::string&)>& OnProgress) {
  const fs::path target = fs::path(ProgramFolder) / "New";
  fs::create_directories(target);
  std::string script = "echo " + ShellQuote(Texts.Banner) + "\n";
  // In place of waiting for a key: wait until the program has ended.
  script += "while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do sleep 1; done\n";
  // Gathered first so that OnProgress knows the total. Changed() is false for items not compared
  // and for those without a release counterpart, so neither is fetched.
  std::vector<const TSoftVer*> changed;
  for (size_t i = 0; i < Local.Count(); ++i)
    if (const TSoftVer* v = Local.Item(i); v && v->Changed()) changed.push_back(v);
  int copied = 0;
  try {
    for (size_t i = 0; i < changed.size(); ++i) {
      const std::string name = changed[i]->XName();
      if (OnProgress) OnProgress(static_cast<int>(i) + 1, static_cast<int>(changed.size()), name);
      std::string error;
      if (!CopyKeepingTime((fs::path(Image) / name).string(), (target / name).string(), error)) {
        if (OnError) OnError(Texts.CopyError + ":" + name);
        continue;
      }
      // Replaced by write-then-rename, so a running copy of the old file is never cut.
      const std::string q = ShellQuote(name), tmp = ShellQuote("../." + name + ".new");
      // Paths are relative to New, where the script must run. The temporary name lies in the
      // program's folder beside the final one, and "&&" keeps a failed cp from replacing the
      // module.
      script += "cp -p " + q + " " + tmp + " && mv -f " + tmp + " " + ShellQuote("../" + name) + "\n";
      ++copied;
    }
  } catch (...) {
    // When a callback throws, the modules already copied still get their script before the
    // exception goes on.
    WriteFileSafely((target / "ToCopy.sh").string(), script);
    throw;
  }
  script += "read -r _ || true\n";
  WriteFileSafely((target / "ToCopy.sh").string(), script);
  return copied;
}

bool UploadChanged(const TSoftVerList& Local, const TSoftVerList& Release, const std::string& Image,
                   const std::string& ReleaseList, const std::function<TUploadAnswer(const std::string&)>& Ask,
                   const std::function<void(const std::string&)>& OnError) {
  std::vector<const TSoftVer*> agreed;
  bool failed = false, askNoMore = false;
  for (size_t i = 0; i < Local.Count(); ++i) {
    const TSoftVer* v = Local.Item(i);
    // Flags 0 means the release does not hold this module, so it is neither asked about nor
    // copied.
    if (!v || v->Flags == 0) continue;
    if (!v->Changed()) {
      agreed.push_back(v);
      continue;
    }
    if (!askNoMore) {
      TUploadAnswer a = Ask(v->XName());
      // Ends the loop but not the function: copies made before this answer still reach the new
      // list.
      if (a == uaNoToAll) break;
      if (a == uaNo) continue;
      askNoMore = a == uaYesToAll;
    }
    std::string error;
    if (CopyKeepingTime(v->FullPath, (fs::path(Image) / v->XName()).string(), error)) {
      agreed.push_back(v);
    } else {
      failed = true;
      if (OnError) OnError(v->XName());
    }
  }
  // Leaves ReleaseList unwritten, though copies that succeeded stay in Image.
  if (failed) return false;
  auto list = NewNode<TSoftVerList>();
  for (size_t i = 0; i < Release.Count(); ++i) {
    const TSoftVer* r = Release.Item(i);
    if (!r) continue;
    // The release entry stands unless an agreed module has the same name, so order and contents
    // follow Release.
    const TSoftVer* source = r;
    for (const TSoftVer* v : agreed)
      if (v->XName() == r->XName()) source = v;
    TSoftVer* n = list->ChildAdd<TSoftVer>();
    n->FSetXName(source->XName());
    n->FileTime = source->FileTime;
    n->FileSize = source->FileSize;
    n->FileVer = source->FileVer;
  }
  list->Save(ReleaseList);
  return true;
}

int RunInCmd(const std::string& Command, const std::string& Folder) {
  std::string sh;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/sh";
    if (access(candidate.c_str(), X_OK) == 0) {
      sh = candidate;
      break;
    }
  }
  if (sh.empty()) return 2;
  // Detached through a short-lived child, so no zombie waits for this program.
  pid_t child = fork();
  if (child < 0) return errno;
  if (child == 0) {
    setsid();
    if (chdir(Folder.c_str()) != 0) _exit(127);
    pid_t grand = fork();
    if (grand == 0) {
      // Command is the name of a script file, not a command line: it is passed as one argument and
      // opened relative to Folder.
      execl(sh.c_str(), "sh", Command.c_str(), static_cast<char*>(nullptr));
      // _exit, not exit, so the forked copy does not run the program's exit handlers or flush its
      // inherited buffers.
      _exit(127);
    }
    _exit(grand < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return ECHILD;
  int code = WEXITSTATUS(status);
  // Only the first child's code arrives here: 127 is a failed chdir, 1 a failed second fork. A
  // failed execl goes unseen, so 0 means that the process was forked, not that the script ran.
  return code == 0 ? 0 : code == 127 ? ENOENT : EAGAIN;
}

void InitSoftVer() {
  RegisterModuleVersion("$Id: SoftVer.cpp module versions $");
  // The lookup lets this be called again without registering a class twice.
  if (!RegNodeList().FindClassDef(TSoftVer::ClassTName())) XmlRegister<TSoftVer>(raERROR);
  if (!RegNodeList().FindClassDef(TSoftVerList::ClassTName())) XmlRegister<TSoftVerList>(raERROR);
}

}  // namespace corvanta
