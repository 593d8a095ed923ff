// Conversion of downloaded recordings to COMTRADE sets.

#include "FileConwert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "AsciiText.h"
#include "BinarySetCopy.h"
#include "ComtradeCfg.h"
#include "ComtradeFiles.h"
#include "ComtradeText.h"
#include "FileNames.h"
#include "FolderWalk.h"
#include "IniFile.h"
#include "LinkRefusal.h"
#include "ModuleVersions.h"
#include "PublicDef.h"
#include "SafeFile.h"

namespace corvanta {
namespace fs = std::filesystem;
namespace {

// The members of a set, the ".cfg" last: renamed in this order, the set is visible
// under its name only once every other member is in place.
constexpr const char* kSetExts[] = {".DAT", ".HDR", ".INF", ".CFG"};

std::atomic<unsigned> gTempCounter{0};

std::string Digits(unsigned Value, int Width) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value);
  (void)ec;
  std::string s(buf, end);
  if (static_cast<int>(s.size()) < Width) s.insert(0, static_cast<size_t>(Width) - s.size(), '0');
  return s;
}

// Name with Ext, written in the letter case of Name's own extension.
std::string WithExt(const std::string& Name, const std::string& Ext) {
  const std::string own = ExtractFileExt(Name);
  const bool lower = own.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
  return ChangeFileExt(Name, lower ? AsciiLowerCase(Ext) : Ext);
}

// What stands at Path's name, not followed: a regular file, something else (a link, a
// folder), or nothing.
enum class TStands { Nothing, File, Other };
TStands StandsAt(const std::string& Path, struct stat* St = nullptr) {
  struct stat st;
  if (!LookAtName(Path, st)) return TStands::Nothing;
  if (St) *St = st;
  return S_ISREG(st.st_mode) ? TStands::File : TStands::Other;
}

// What stands at a member of Name's set with extension Ext in any letter case; Found is
// its name. The name of Ext's own letter case is looked at first.
TStands MemberAt(const std::string& Name, const std::string& Ext, std::string& Found, struct stat* St = nullptr) {
  const std::string wanted = WithExt(Name, Ext);
  Found = wanted;
  if (const TStands there = StandsAt(wanted, St); there != TStands::Nothing) return there;
  const std::string folder = ExtractFilePath(wanted);
  const std::string file = ExtractFileName(wanted);
  const std::string stem = file.substr(0, file.size() - ExtractFileExt(file).size());
  std::vector<TFolderEntry> entries;
  try {
    entries = ListFolder(folder.empty() ? "." : folder);
  } catch (const EFileError&) {
    return TStands::Nothing;
  }
  for (const TFolderEntry& e : entries) {
    const std::string otherExt = ExtractFileExt(e.Name);
    if (e.Name.size() != file.size() || e.Name.compare(0, stem.size(), stem) != 0 || !SameText(otherExt, Ext)) continue;
    if (const TStands there = StandsAt(folder + e.Name, St); there != TStands::Nothing) {
      Found = folder + e.Name;
      return there;
    }
  }
  return TStands::Nothing;
}

// The existing member of Name's set with extension Ext in any letter case, a regular
// file (never a link); "" when none.
std::string ExistingMember(const std::string& Name, const std::string& Ext) {
  std::string found;
  return MemberAt(Name, Ext, found) == TStands::File ? found : std::string();
}

// Up to Size bytes of Fd; fewer only at its end. -1 on a read error.
ssize_t ReadFull(int Fd, char* Buf, size_t Size) {
  size_t done = 0;
  while (done < Size) {
    const ssize_t n = ::read(Fd, Buf + done, Size - done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Compared a piece at a time: a downloaded data file is often a megabyte or more, and
// reading both whole into memory cost more than converting the recording.
bool SameBytes(const std::string& A, const std::string& B) {
  if (A.empty() || B.empty()) return A.empty() && B.empty();
  struct stat a, b;
  if (StandsAt(A, &a) != TStands::File || StandsAt(B, &b) != TStands::File || a.st_size != b.st_size) return false;
  int fa = -1, fb = -1;
  try {
    fa = OpenRegularFile(A);
    fb = OpenRegularFile(B);
  } catch (const EFileError&) {
    if (fa >= 0) ::close(fa);
    return false;
  }
  static constexpr size_t kPiece = 65536;
  std::vector<char> pa(kPiece), pb(kPiece);
  bool same = true;
  for (;;) {
    const ssize_t na = ReadFull(fa, pa.data(), kPiece), nb = ReadFull(fb, pb.data(), kPiece);
    if (na < 0 || na != nb || std::memcmp(pa.data(), pb.data(), static_cast<size_t>(na)) != 0) {
      same = false;
      break;
    }
    if (na == 0) break;
  }
  ::close(fa);
  ::close(fb);
  return same;
}

std::string ReadOrEmpty(const std::string& File) {
  try {
    return File.empty() ? std::string() : ReadWholeFile(File);
  } catch (const EFileError&) {
    return {};
  }
}

// A ".cfg" text without its data-format line.
std::string WithoutFormatLine(const std::string& Cfg) {
  std::string out;
  for (size_t from = 0; from < Cfg.size();) {
    size_t end = Cfg.find('\n', from);
    end = end == std::string::npos ? Cfg.size() : end + 1;
    const std::string_view line = TrimText(std::string_view(Cfg).substr(from, end - from));
    if (!SameText(line, "ASCII") && !SameText(line, "BINARY") && !SameText(line, "BINARY32") &&
        !SameText(line, "FLOAT32"))
      out.append(Cfg, from, end - from);
    from = end;
  }
  return out;
}

// Whether the set stored under Name is the recording just written under Temp (downloaded
// again): the same ".cfg" and ".dat", or the same ".cfg" but for the data format (saved
// in the other mode this time).
bool SameRecording(const std::string& Name, const std::string& Temp) {
  const std::string stored = ReadOrEmpty(ExistingMember(Name, ".CFG"));
  const std::string fresh = ReadOrEmpty(ExistingMember(Temp, ".CFG"));
  if (stored.empty() || fresh.empty()) return false;
  if (stored == fresh) return SameBytes(ExistingMember(Name, ".DAT"), ExistingMember(Temp, ".DAT"));
  return WithoutFormatLine(stored) == WithoutFormatLine(fresh);
}

// Whether the set Name may take the recording written under Temp: no other recording is
// stored there (its ".cfg"), or the same one is, and no link stands at any of its
// members' names (the set would be moved over it); another user's link there is said
// through Said.
bool MayTake(const std::string& Name, const std::string& Temp, const TMsgOut& Said) {
  bool linked = false;
  for (const char* ext : kSetExts) {
    std::string found;
    struct stat st;
    if (MemberAt(Name, ext, found, &st) != TStands::Other || !S_ISLNK(st.st_mode)) continue;
    linked = true;
    if (!IsOwnLinkOwner(st.st_uid) && Said) Said(LinkRefusedText(ELinkRefused(found, st.st_uid)));
  }
  if (linked) return false;
  return ExistingMember(Name, ".CFG").empty() || SameRecording(Name, Temp);
}

// OutName, or the first name with "_n" before its extension under which no other
// recording is stored and no link stands. A name another user's link takes is said
// once, through Said.
std::string FreeName(const std::string& OutName, const std::string& Temp, const TMsgOut& Said) {
  const std::string ext = ExtractFileExt(OutName);
  const std::string stem = OutName.substr(0, OutName.size() - ext.size());
  std::string name = OutName;
  for (unsigned n = 1; !MayTake(name, Temp, Said); ++n) name = stem + "_" + Digits(n, 1) + ext;
  return name;
}

void RemoveMembers(const std::string& Name) {
  for (const char* ext : kSetExts)
    if (std::string f = ExistingMember(Name, ext); !f.empty()) RemoveName(f);
}

bool SameName(const std::string& A, const std::string& B) {
  return ChangeFileExt(A, "") == ChangeFileExt(B, "") && SameText(ExtractFileExt(A), ExtractFileExt(B));
}

// What the user and the program wrote into the ".inf" of the set stored under Name
// outlives a new copy of the recording (Temp): the comment, and every other value of
// the maker's section that the new ".inf" does not bring.
void KeepUserInfFields(const std::string& Name, const std::string& Temp) {
  static const char kSection[] = "Vorntek RecAttribs";
  const std::string oldInf = ExistingMember(Name, ".INF"), newInf = ExistingMember(Temp, ".INF");
  if (oldInf.empty() || newInf.empty()) return;
  std::string oldText;
  try {
    oldText = ReadWholeFile(oldInf);
  } catch (const EFileError&) {
    return;  // nothing readable to keep
  }
  const std::string newText = ReadWholeFile(newInf);
  if (oldText == newText) return;  // the same recording again, nobody's note on it
  TMemIniFile before, after;
  before.SetText(FileTextToUtf8(oldText));
  after.SetText(FileTextToUtf8(newText));
  bool changed = false;
  for (const std::string& key : before.ReadSection(kSection)) {
    if (key != "Komment" && after.ValueExists(kSection, key)) continue;
    const std::string value = before.ReadString(kSection, key, "");
    if (after.ValueExists(kSection, key) && after.ReadString(kSection, key, "") == value) continue;
    after.WriteString(kSection, key, value);
    changed = true;
  }
  if (changed) WriteFileSafely(newInf, Utf8ToFileText(after.GetText()));
}

// Moves the members of the set Temp to the set Name, the ".cfg" last; a member that
// Name has and Temp has not goes. Added receives the members that Name did not have.
void MoveSet(const std::string& Temp, const std::string& Name, std::vector<std::string>& Added) {
  KeepUserInfFields(Name, Temp);
  for (const char* e : kSetExts) {
    const std::string from = ExistingMember(Temp, e);
    const std::string existing = ExistingMember(Name, e);
    const std::string to = existing.empty() ? WithExt(Name, e) : existing;
    if (!from.empty()) {
      RefuseForeignLink(to);
      if (const int code = RenameName(from, to); code != 0)
        throw EFileError("Cannot replace file \"" + to + "\": " + ErrnoText(code), code);
      if (existing.empty()) Added.push_back(to);
    } else if (!existing.empty()) {
      RemoveName(existing);  // a member the new set does not have
    }
  }
}

// A hidden name beside the target, so the final renames stay within one folder; it
// always has an extension, so the set's members are named after it.
std::string TempSetName(const std::string& FileName) {
  const std::string ext = ExtractFileExt(FileName);
  return ExtractFilePath(FileName) + ".~cnv" + Digits(static_cast<unsigned>(::getpid()), 1) + "_" +
         Digits(gTempCounter.fetch_add(1), 1) + (ext.empty() ? ".cfg" : ext);
}

// Members that were new under the target name go again, so a set that could not be
// completed leaves no stray files there.
void UndoSet(const std::vector<std::string>& Added, const std::string& Temp) {
  for (const std::string& f : Added) RemoveName(f);
  RemoveMembers(Temp);
}

// A hidden part of a set (".~" first), also as the safe writer's temporary file of one
// (".tmp" and its number after the member's name).
bool IsPartialSetMember(std::string Name) {
  if (Name.compare(0, 2, ".~") != 0) return false;
  if (const size_t tmp = Name.rfind(".tmp"); tmp != std::string::npos && tmp > 2) Name.resize(tmp);
  const std::string ext = ExtractFileExt(Name);
  for (const char* e : kSetExts)
    if (SameText(ext, e)) return true;
  return false;
}

}  // namespace

void RemoveSetLeftovers(const std::string& Folder) {
  std::vector<TFolderEntry> entries;
  try {
    entries = ListFolder(Folder.empty() ? "." : Folder);
  } catch (const EFileError&) {
    return;
  }
  const std::string prefix = Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
  for (const TFolderEntry& e : entries) {
    if (!IsPartialSetMember(e.Name)) continue;
    // A link at such a name (dangling or not) goes as well, never followed: the names are
    // the program's own, and the download makes its files new there.
    struct stat st;
    if (LookAtName(prefix + e.Name, st) && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) RemoveName(prefix + e.Name);
  }
}

void ReplaceComtradeSet(const std::string& From, const std::string& To) {
  std::vector<std::string> added;
  try {
    MoveSet(From, To, added);
  } catch (...) {
    for (const std::string& f : added) RemoveName(f);
    throw;
  }
}

namespace {

// Writes a set under the name it is given.
using TSetWriter = std::function<void(const std::string& Name)>;

// The whole of Rec, all channels, BINARY or ASCII.
TSetWriter WholeSave(TComtrade& Rec, bool BinMode, const TMsgOut& MsgOut) {
  return [&Rec, BinMode, MsgOut](const std::string& Name) {
    Rec.SaveToFile(Name, false, BinMode ? fmBINARY : fmASCII, false, false, MsgOut);
  };
}

// Writes the set (Save) beside FileName under temporary names and moves it to FileName,
// or, with FreeVariant, to the first variant of it that holds no other recording. The
// written ".cfg" is returned; on failure nothing new is left and the error is raised.
// DataByRecord: Save copies the data record by record (CheckWrittenSet).
std::string SaveWhole(const TSetWriter& Save, const std::string& FileName, bool BinMode, bool FreeVariant,
                      const TMsgOut& Said, bool DataByRecord = false) {
  const std::string temp = TempSetName(FileName);
  std::vector<std::string> added;
  try {
    Save(temp);
    // Looked up once: another user may exchange the folder's name meanwhile, and a second
    // look could find nothing there and check a set of no name.
    const std::string cfg = ExistingMember(temp, ".CFG");
    if (cfg.empty()) throw Exception("COMTRADE set not written: " + FileName);
    // A set the suite's own reader refuses is no recording to keep.
    try {
      CheckWrittenSet(cfg, BinMode, DataByRecord);
    } catch (const EUnreadableSet& e) {
      throw EUnreadableSet(FileName + ": " + e.what());
    }
    const std::string name = FreeVariant ? FreeName(FileName, temp, Said) : FileName;
    MoveSet(temp, name, added);
    return name;
  } catch (...) {
    UndoSet(added, temp);
    throw;
  }
}

}  // namespace

// Data the copy wrote record by record decodes whatever its values (BINARY records of the
// announced length, ASCII lines of 16-bit values): only the rest of such a set is read
// back. Text data written from a whole recording is read back whole, since any of its
// fields may fail to parse; reading back what needs no check would double the cost of a
// download.
void CheckWrittenSet(const std::string& Cfg, bool BinMode, bool DataByRecord) {
  try {
    TComtrade check;
    if (!BinMode && !DataByRecord) {
      check.LoadFromFile(Cfg);
      return;
    }
    TComtradeInterface reader;
    const auto member = [&](const char* Ext) { return TDataStream::OverFile(ExistingMember(Cfg, Ext)); };
    reader.LoadHdrFile(check, member(".HDR").get());
    const std::string mode = LoadCfg(check, ReadWholeFile(Cfg), nullptr);
    reader.LoadInfFile(check, member(".INF").get());
    const std::string dat = ExistingMember(Cfg, ".DAT");
    const std::string wanted = BinMode ? "BINARY" : "ASCII";
    if (mode != wanted || dat.empty()) throw Exception("no " + wanted + " data file");
    if (!BinMode) return;
    const uint64_t record =
        8 + 2 * uint64_t(check.AnList().Count()) + 2 * uint64_t((check.CyfList().Count() + 15) / 16);
    struct stat st;
    if (StandsAt(dat, &st) != TStands::File) throw Exception("no " + wanted + " data file");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const int64_t announced = check.RateList().LastSampNo();
    if (announced > 0 ? size != record * uint64_t(announced) : size % record != 0)
      throw Exception("the data file does not hold the samples its .cfg announces");
  } catch (const std::exception& e) {
    throw EUnreadableSet(e.what());
  }
}

void SaveComtradeWhole(TComtrade& Rec, const std::string& FileName, bool BinMode, const TMsgOut& MsgOut) {
  RemoveSetLeftovers(ExtractFilePath(FileName));
  SaveWhole(WholeSave(Rec, BinMode, MsgOut), FileName, BinMode, false, MsgOut);
}

std::string SaveComtradeStdName(TComtrade& Rec, const std::string& Folder, bool BinMode, const TMsgOut& MsgOut,
                                const std::string& Ext) {
  RemoveSetLeftovers(Folder);
  return SaveWhole(WholeSave(Rec, BinMode, MsgOut), Folder + BildRzkFileName(Rec.FileParam.WzwTime()) + Ext,
                   BinMode, true, MsgOut);
}

std::string BildRzkFileName(TDateTime Tm) {
  const TDateTimeParts p = DecodeDateTime(Tm);
  auto u = [](int v) { return static_cast<unsigned>(v); };
  return Digits(u(p.Year), 4) + Digits(u(p.Month), 2) + Digits(u(p.Day), 2) + "_" + Digits(u(p.Hour), 2) +
         Digits(u(p.Minute), 2) + Digits(u(p.Second), 2) + "_" + Digits(u(p.MilliSecond), 3);
}

int StorageErrorOf(const std::exception& E) {
  int code = 0;
  // Another user's link where the set goes: a refusal of this computer's, not a fault of
  // the recording.
  if (dynamic_cast<const ELinkRefused*>(&E)) return ELOOP;
  if (const auto* f = dynamic_cast<const EFileError*>(&E)) code = f->Code;
  else if (const auto* s = dynamic_cast<const fs::filesystem_error*>(&E)) code = s->code().value();
  switch (code) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EACCES:
    case EPERM:
    case EISDIR:
    case EFBIG: return code;
    default: return 0;
  }
}

int32_t StorageCodeOf(int StorageError) {
  return StorageError == ELOOP || StorageError == EISDIR ? rc::LocalRefused : rc::LocalWriteError;
}

namespace {

// KonwerComtrade's work. With Arriving, the ".dat" comes from it and only a set copied
// record by record is converted; Fed tells whether it was.
bool Konwer(const std::string& FileName, bool BinMode, bool DoStdName, const TMsgOut& MsgOut, std::string& Txt,
            std::string& ErrTxt, int* StorageError, const std::function<void(char*, size_t)>* Arriving,
            uint64_t ArrivingSize, bool& Fed) {
  ErrTxt.clear();
  if (StorageError) *StorageError = 0;
  Fed = false;
  try {
    TComtrade rec;
    // A BINARY download goes record by record into the data format asked for: its
    // samples are never held whole, and the set is written once. Anything else is loaded
    // whole and saved.
    TBinarySetCopy copy;
    if (Arriving) copy.TakeDatFrom(ArrivingSize, *Arriving);
    // A set that fails on the way to its samples fails as the whole conversion would.
    Fed = Arriving != nullptr;
    const bool streamed = copy.Load(rec, FileName, BinMode ? fmBINARY : fmASCII, MsgOut);
    if (Arriving && !streamed) {
      Fed = false;
      return false;
    }
    if (!streamed) rec.LoadFromFile(FileName, MsgOut);
    std::string outName = FileName;
    if (DoStdName)
      outName = ExtractFilePath(FileName) + BildRzkFileName(rec.FileParam.WzwTime()) + ExtractFileExt(FileName);
    const bool inPlace = SameName(outName, FileName);
    // Once written, the recording is let go before the set is checked: the check loads
    // the set's own channels, and a download holds one copy of them at a time.
    const TSetWriter save = [&, whole = WholeSave(rec, BinMode, MsgOut)](const std::string& Name) {
      if (streamed) copy.SaveToFile(rec, Name, MsgOut);
      else whole(Name);
      rec.Clear();
    };
    outName = SaveWhole(save, outName, BinMode, !inPlace, MsgOut, streamed);
    if (!inPlace) RemoveMembers(FileName);
    Txt = outName;
    return true;
  } catch (const ELinkRefused& e) {
    ErrTxt = LinkRefusedText(e);
    if (StorageError) *StorageError = StorageErrorOf(e);
    return false;
  } catch (const std::exception& e) {
    ErrTxt = e.what();  // the download stays as it was
    if (StorageError) *StorageError = StorageErrorOf(e);
    return false;
  }
}

}  // namespace

bool KonwerComtrade(const std::string& FileName, bool BinMode, bool DoStdName, const TMsgOut& MsgOut,
                    std::string& Txt, std::string& ErrTxt, int* StorageError) {
  bool fed = false;
  return Konwer(FileName, BinMode, DoStdName, MsgOut, Txt, ErrTxt, StorageError, nullptr, 0, fed);
}

bool KonwerArrivingComtrade(const std::string& FileName, bool BinMode, bool DoStdName, uint64_t Size,
                            const std::function<void(char* Buf, size_t Bytes)>& Read, const TMsgOut& MsgOut,
                            bool& Fed, std::string& Txt, std::string& ErrTxt, int* StorageError) {
  return Konwer(FileName, BinMode, DoStdName, MsgOut, Txt, ErrTxt, StorageError, &Read, Size, Fed);
}

void InitFileConwert() { RegisterModuleVersion("$Id: FileConwert.cpp conversion of recordings to COMTRADE $"); }

}  // namespace corvanta
