#pragma once
// Module versions of an installation: the list of program files matched by a mask
// list with their time, size and version, kept as a ".ver" file, compared with the
// maker's release list, and the update that copies changed modules into "New" and
// leaves a script that replaces them once the program has ended.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DateTime.h"
#include "XObject.h"

namespace corvanta {

// Difference flags of a compared module.
enum : uint8_t { svCompared = 1, svTime = 2, svSize = 4, svVersion = 8 };

class TSoftVer : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "SOFT_VER_ITEM"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  // svCompared plus the bits of what differs from Other.
  uint8_t Compare(const TSoftVer& Other) const;
  bool Changed() const { return Flags & (svTime | svSize | svVersion); }

  TDateTime FileTime = 0;
  int64_t FileSize = 0;
  std::string FileVer;
  std::string FullPath;  // in memory only
  uint8_t Flags = 0;     // 0: not compared
};

class TSoftVerList : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "SOFT_VER_LIST"; }
  std::string_view TName() const override { return ClassTName(); }

  size_t Count() const { return ChildCount(); }
  TSoftVer* Item(size_t i) const;
  TSoftVer* Find(std::string_view Name) const;  // exact name

  // The files of Folder matching the ";"-separated Masks, mask by mask.
  void ScanFiles(const std::string& Folder, const std::string& Masks);
  TSoftVer* AddFile(const std::string& Path);
  // Sets every item's flags against Other; true when every item found there agrees.
  bool CompareWith(const TSoftVerList& Other);
  // False and Error when the file is missing or unreadable (Equal untouched then).
  bool CompareWithFile(const std::string& FileName, bool& Equal, std::string& Error);
  bool Load(const std::string& FileName, std::string& Error);
  // Written to a temporary file and renamed over FileName.
  void Save(const std::string& FileName);
};

// The version block every deliverable carries: key to value ("FileVersion",
// "ProductName", ...); empty when the file has none. Read from the file's version
// section (FromSection set then), else searched for in its bytes.
std::map<std::string, std::string> ReadVersionInfo(const std::string& FileName, bool* FromSection = nullptr);
std::string GetFileVersionText(const std::string& FileName);
// "ver. " and the version without its last dotted part ("3.7.4.0" gives "ver. 3.7.4").
std::string VersionLabel(const std::string& Version);
// The keys the about box lists, in its order.
const std::vector<std::string>& VersionInfoKeys();
// The block as the build embeds it (marker, key=value entries, end).
std::string MakeVersionBlock(const std::map<std::string, std::string>& Info);

// The update: every changed module of Local is copied from Image into
// ProgramFolder/New (its time kept) and "ToCopy.sh" is written there. Copy failures
// go to OnError and are skipped. Returns the number copied.
struct TUpdateTexts {
  std::string Banner;  // echoed first
  std::string CopyError;
};
int DownloadChanged(const TSoftVerList& Local, const std::string& Image, const std::string& ProgramFolder,
                    const TUpdateTexts& Texts, const std::function<void(const std::string&)>& OnError,
                    const std::function<void(int, int, const std::string&)>& OnProgress = {});
// The upload in producer mode: Local (compared with Release) puts its changed modules
// into Image, each after Ask (Yes to all asks no more; No to all ends the round). When
// no copy failed, ReleaseList is rewritten to describe the image: modules copied or
// agreeing take their local entry, a skipped one keeps its release entry, and local
// modules the release does not hold are not added. False when a copy failed.
enum TUploadAnswer { uaYes, uaNo, uaNoToAll, uaYesToAll };
bool UploadChanged(const TSoftVerList& Local, const TSoftVerList& Release, const std::string& Image,
                   const std::string& ReleaseList, const std::function<TUploadAnswer(const std::string&)>& Ask,
                   const std::function<void(const std::string&)>& OnError);

// Copies From to To (replacing it by write-then-rename) keeping its modification time.
bool CopyKeepingTime(const std::string& From, const std::string& To, std::string& Error);

// Starts "sh Command" detached in Folder when "sh" is found in PATH: 0, 2 when no
// folder of PATH holds it, or the system's error code.
int RunInCmd(const std::string& Command, const std::string& Folder);

// Start-up of the unit: the XML classes, the version line.
void InitSoftVer();

}  // namespace corvanta
