// Conversion of downloaded recordings to COMTRADE sets.

#include "FileConwert.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <vector>

#include "ComtradeFiles.h"
#include "IniFile.h"
#include "ModuleVersions.h"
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

// The existing member of Name's set with extension Ext in any letter case; "" when none.
std::string ExistingMember(const std::string& Name, const std::string& Ext) {
  const std::string wanted = WithExt(Name, Ext);
  std::error_code ec;
  if (fs::is_regular_file(wanted, ec)) return wanted;
  const std::string folder = ExtractFilePath(wanted);
  const std::string file = ExtractFileName(wanted);
  const std::string stem = file.substr(0, file.size() - ExtractFileExt(file).size());
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string other = it->path().filename().string();
    const std::string otherExt = ExtractFileExt(other);
    if (other.size() == file.size() && other.compare(0, stem.size(), stem) == 0 && SameText(otherExt, Ext) &&
        fs::is_regular_file(it->path(), ec))
      return folder + other;
  }
  return {};
}

bool SameBytes(const std::string& A, const std::string& B) {
  if (A.empty() || B.empty()) return A.empty() && B.empty();
  try {
    return ReadWholeFile(A) == ReadWholeFile(B);
  } catch (const EFileError&) {
    return false;
  }
}

// Whether the set stored under Name is the one just written under Temp (a recording
// downloaded again): its ".cfg" and ".dat" hold the same bytes.
bool SameRecording(const std::string& Name, const std::string& Temp) {
  for (const char* ext : {".CFG", ".DAT"})
    if (!SameBytes(ExistingMember(Name, ext), ExistingMember(Temp, ext))) return false;
  return true;
}

// OutName, or the first name with "_n" before its extension under which no other
// recording is stored.
std::string FreeName(const std::string& OutName, const std::string& Temp) {
  const std::string ext = ExtractFileExt(OutName);
  const std::string stem = OutName.substr(0, OutName.size() - ext.size());
  std::string name = OutName;
  for (unsigned n = 1; !ExistingMember(name, ".CFG").empty() && !SameRecording(name, Temp); ++n)
    name = stem + "_" + Digits(n, 1) + ext;
  return name;
}

void RemoveMembers(const std::string& Name) {
  for (const char* ext : kSetExts)
    if (std::string f = ExistingMember(Name, ext); !f.empty()) {
      std::error_code ec;
      fs::remove(f, ec);
    }
}

bool SameName(const std::string& A, const std::string& B) {
  return ChangeFileExt(A, "") == ChangeFileExt(B, "") && SameText(ExtractFileExt(A), ExtractFileExt(B));
}

// Moves the members of the set Temp to the set Name, the ".cfg" last; a member that
// Name has and Temp has not goes. Added receives the members that Name did not have.
void MoveSet(const std::string& Temp, const std::string& Name, std::vector<std::string>& Added) {
  for (const char* e : kSetExts) {
    const std::string from = ExistingMember(Temp, e);
    const std::string existing = ExistingMember(Name, e);
    const std::string to = existing.empty() ? WithExt(Name, e) : existing;
    if (!from.empty()) {
      fs::rename(from, to);
      if (existing.empty()) Added.push_back(to);
    } else if (!existing.empty()) {
      fs::remove(existing);  // a member the new set does not have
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
  for (const std::string& f : Added) {
    std::error_code ec;
    fs::remove(f, ec);
  }
  RemoveMembers(Temp);
}

}  // namespace

void SaveComtradeWhole(TComtrade& Rec, const std::string& FileName, bool BinMode, const TMsgOut& MsgOut) {
  const std::string temp = TempSetName(FileName);
  std::vector<std::string> added;
  try {
    Rec.SaveToFile(temp, false, BinMode ? fmBINARY : fmASCII, false, false, MsgOut);
    if (ExistingMember(temp, ".CFG").empty()) throw Exception("COMTRADE set not written: " + FileName);
    MoveSet(temp, FileName, added);
  } catch (...) {
    UndoSet(added, temp);
    throw;
  }
}

std::string BildRzkFileName(TDateTime Tm) {
  const TDateTimeParts p = DecodeDateTime(Tm);
  auto u = [](int v) { return static_cast<unsigned>(v); };
  return Digits(u(p.Year), 4) + Digits(u(p.Month), 2) + Digits(u(p.Day), 2) + "_" + Digits(u(p.Hour), 2) +
         Digits(u(p.Minute), 2) + Digits(u(p.Second), 2) + "_" + Digits(u(p.MilliSecond), 3);
}

bool KonwerComtrade(const std::string& FileName, bool BinMode, bool DoStdName, const TMsgOut& MsgOut,
                    std::string& Txt, std::string& ErrTxt) {
  ErrTxt.clear();
  const std::string folder = ExtractFilePath(FileName);
  const std::string ext = ExtractFileExt(FileName);
  const std::string temp = TempSetName(FileName);
  std::vector<std::string> added;  // members moved to a name where none was before
  try {
    TComtrade rec;
    rec.LoadFromFile(FileName, MsgOut);
    std::string outName = FileName;
    if (DoStdName) outName = folder + BildRzkFileName(rec.FileParam.WzwTime()) + ext;
    rec.SaveToFile(temp, false, BinMode ? fmBINARY : fmASCII, false, false, MsgOut);
    if (ExistingMember(temp, ".CFG").empty()) throw Exception("COMTRADE set not written: " + outName);
    const bool inPlace = SameName(outName, FileName);
    if (!inPlace) outName = FreeName(outName, temp);
    MoveSet(temp, outName, added);
    if (!inPlace) RemoveMembers(FileName);
    Txt = outName;
    return true;
  } catch (const std::exception& e) {
    ErrTxt = e.what();
    UndoSet(added, temp);  // the download stays as it was
    return false;
  }
}

void InitFileConwert() { RegisterModuleVersion("$Id: FileConwert.cpp conversion of recordings to COMTRADE $"); }

}  // namespace corvanta
