#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "IniFile.h"
#include "VkBase.h"

namespace corvanta {

// File attribute bits as directory listings report them: every regular file has
// faArchive, folders faDirectory; faReadOnly when the owner may not write, faHidden
// for names starting with ".".
enum : int32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
  faAnyFile = 0x3F,
};

// One directory entry's information.
struct TFileInfo {
  int32_t Time = 0;  // packed date-time of the last change, local time (DOS form)
  int64_t Size = 0;
  int32_t Attr = 0;
};

struct TFileListItem {
  std::string Name;
  std::optional<TFileInfo> Info;  // present when listed WithInfo
};
using TFileList = std::vector<TFileListItem>;

// The system's temporary folder with a trailing "/".
std::string GetTempDir();

// True when Path needs no base folder: an absolute path, a drive letter with colon
// ("A:\CFG.XML") or a network share ("\\server\share").
bool HasDrive(const std::string& Path);

// Path taken relative to BaseDir. A path with a drive is returned as it is. Both "/"
// and "\" separate folders in either text; the result uses "\" when BaseDir is a
// drive or share path and "/" otherwise. "." parts are dropped and each ".." removes
// the folder before it, but never the root or drive of BaseDir.
std::string ResolveRelativePath(const std::string& BaseDir, const std::string& Path);
// True when ResolveRelativePath(BaseDir, Path) lies inside BaseDir (or is BaseDir):
// for names that come from devices or files, which must not climb out.
bool IsPathInside(const std::string& BaseDir, const std::string& Path);

// Clears List and adds the entries of Dir that match Mask ("*.cfg"; letter case does
// not matter, "*.*" is every entry) and share at least one bit with Attr, sorted by
// name, without "." and "..". With WithInfo each gets its TFileInfo. Progress, when
// set, is called after each entry. Nothing when Dir is empty or cannot be read.
void GetFileList(const std::string& Dir, const std::string& Mask, TFileList& List, int32_t Attr,
                 const std::function<void()>& Progress, bool WithInfo);

// S := the whole file as bytes; false with the reason in ErrMsg when it cannot be read.
bool LoadFileToStr(const std::string& FileName, std::string& S, std::string& ErrMsg);

// Value as the general 15-digit number text with Settings' decimal separator.
void IniWriteFloatFmt(TMemIniFile& Ini, const std::string& Section, const std::string& Key,
                      const TFormatSettings& Settings, double Value);
// Value as the general 15-digit number text with "." (ini files never depend on the
// locale).
void IniWriteFloat(TMemIniFile& Ini, const std::string& Section, const std::string& Key, double Value);

}  // namespace corvanta
