#pragma once
// The recording containers of a recorder, their device files, the cache of their
// index files ("LIST.TXT") and the reading of those files into recording lists.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "HxStrUtils.h"
#include "ModuleInterface.h"
#include "XmlTools.h"

namespace corvanta {

enum TConteners : uint8_t { cnrUNKNOWN = 0, cnrFAULT = 1, cnrTRENDS = 2, cnrSTATE = 3 };
constexpr int ContenerCount = 4;

struct TContenerDef {
  std::string_view Name;
  std::string_view RmtPath;   // the container's folder on the device
  std::string_view InfoFile;  // the device file with its counters
  char FileFirstLetter;       // first letter of recording names in the main list
  char TestFileFirstLetter;   // in the test list
};
extern const TContenerDef ContenersDef[ContenerCount];

// The container of that exact name (letter case counts); cnrUNKNOWN otherwise.
TConteners GetContener(std::string_view Name);
std::string MainIndexName(TConteners C);  // "A:\R_FAULT\LIST.TXT"
std::string TestIndexName(TConteners C);  // "A:\R_FAULT\TEST\LIST.TXT"

// The cached list of one index file and the stamp of the file it came from.
struct TContenerInfo {
  TContenerInfo();
  void Clear();
  std::unique_ptr<TRecorderInfoList> RzkList;
  bool ListIsLoaded = false;
  TSeGuid Guid{0, 0};
};

// The main and test lists of every container.
struct TContenersInfo {
  void Clear();
  TContenerInfo Info[ContenerCount];
  TContenerInfo TestInfo[ContenerCount];
};

// Fills RList from index lines. ArchiwFile: the remote names are those of an archive
// day ("HH_MM_SS.cfg" of the trigger time); otherwise FirstNameChar and the number in
// five digits. RemoteFolder ends with "\".
void LoadRzkListFromStream(TRecorderInfoList& RList, bool ATestMode, bool ArchiwFile, char FirstNameChar,
                           const std::string& RemoteFolder, TTxtStream& Strm);
// Appends a copy of every item of Src to Dst.
void CopyRzkItems(const TRecorderInfoList& Src, TRecorderInfoList& Dst);

// A line of the device's folder listing that names an archive day folder.
bool CheckDir(std::string_view S);

// Remote names keep the device's "\"; the folder part ends with its last "\".
std::string RemoteFolderPart(std::string_view RmtName);
// The last part of a remote name, after the last "\", "/" or ":"; empty for "." and
// "..", so that a remote name never places a file outside the local folder.
std::string RemoteFilePart(std::string_view RmtName);
// Name with its extension (after the last "." of the last part) replaced by Ext.
std::string ChangeExt(std::string_view Name, std::string_view Ext);

}  // namespace corvanta
