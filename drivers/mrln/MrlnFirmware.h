#pragma once
// Versions and firmware of the Mrln recorder: the version record with its text line and
// the stamps read from the module files, the table of firmware files, the firmware
// package (a zip archive with "ver.inf"), the FTP fetch of the communication
// processor's running files, and the commands that save the device's firmware into a
// package, compare a package with the device and load one into it.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"
#include "FtpLink.h"
#include "RecorderLink.h"
#include "PublicCommands.h"

namespace corvanta {

enum TFrmFileType : uint8_t { fftOTHER = 0, fftBIN = 1, fftEXE = 2 };

struct TDownloadItem {
  const char* RemoteName;      // in the firmware folder ("" none)
  const char* RemoteWorkName;  // the running copy, read when RemoteName is missing
  const char* InfFName;        // the module's name in version lists
  const char* LocalName;       // the entry in the package
  bool FtpMode;                // the running copy comes by FTP
  TFrmFileType FrFType;
  bool NoLoad;                 // a version entry only, no file
};
constexpr size_t DownLoadFileCount = 10;
extern const TDownloadItem DownLoadFileTab[DownLoadFileCount];

class TVerInfo {
public:
  TVerInfo() { Zero(); }
  void Zero();
  void CopyFrom(const TVerInfo& Src);
  bool Compare(const TVerInfo& Src) const;
  // The stamp of a binary image (a header within its first 1024 bytes).
  bool GetStdFileVer(std::string_view Strm);
  // The stamp of a program ("VERSION_INFO [...]"); a number, date or time that does
  // not convert raises Exception.
  bool GetExeFileVer(std::string_view Strm);
  bool GetFileVer(std::string_view Strm, TFrmFileType FrFType);
  // A version line by its columns; a line that does not convert leaves no version.
  void InitFromStr(std::string_view S);
  std::string VerStr() const;
  std::string VerRevStr() const;
  std::string ToText() const;

  bool VerOk = false;
  bool VerEqu = true;
  int32_t Ver = 0;
  int32_t Rev = 0;
  TDateTime TM = 0;
  std::string Info;
  std::string Name;
};

class TVerInfoTab {
public:
  TVerInfoTab();
  TVerInfo* FindVer(std::string_view Name);
  void CopyFrom(const TVerInfo& V);
  void LoadFromStream(std::string_view Stream);

  std::array<TVerInfo, DownLoadFileCount> TabVer;
};

// BOOT.BIN -> BOOT._IN, RSTAC.EXE -> RSTAC._XE, DSP_PRG -> DSP_PRG._
std::string AddTmpExt(const std::string& Name);
// The package name for the "*PACKET*" revision: "Firmware_%3u.zip", or "Firmware.zip".
std::string FirmwarePackageName(const TVerInfo& Packet);

// A firmware package read into memory (entry names compared without regard to case).
class TFirmwarePackage {
public:
  // Raises Exception when the file is no readable zip archive.
  explicit TFirmwarePackage(const std::string& FileName);
  bool Has(std::string_view Name) const;
  // The entry's bytes; empty when absent.
  std::string Entry(std::string_view Name) const;

private:
  std::map<std::string, std::string> FEntries;  // by upper-cased name
};

// One entry of a package to be written.
struct TPackageEntry {
  std::string Name;
  std::string Data;
  TDateTime Time = 0;  // 0: now
};
// Writes a new package (a temporary file renamed over the name); raises Exception.
void WriteFirmwarePackage(const std::string& FileName, const std::vector<TPackageEntry>& Entries);

// Downloads one file from the device's FTP server with the device's service login,
// within the FTP client's bounds. 0 and "Ok"; 15 when Aborted (asked throughout) broke
// it off; else -17 and the client's message.
int32_t LoadByFTP(const std::string& Host, int Port, std::string& Strm, const std::string& RemoteFName,
                  std::string& ErrStr, const std::function<bool()>& Aborted = {});

// "READ_FIRMWARE", "CHECK_FIRMWARE", "WRITE_FIRMWARE".
class TMrlnFirmware {
public:
  TMrlnFirmware(const TRecorderLink& Link, std::string FtpHost, int FtpPort)
      : L(Link), FFtpHost(std::move(FtpHost)), FFtpPort(FtpPort) {}

  int32_t CheckFirmwareFile(const std::string& ZipFName);
  int32_t ExecReadFirmware(TCmdParser& Cmd);
  int32_t ExecCompareFirmwareVer(TCmdParser& Cmd);
  int32_t ExecWriteFirmware(TCmdParser& Cmd);

private:
  // Reads a device file, logging the word of WordKey ("DownLoad"), the name and Tail on
  // an information line that the read's status ends.
  int32_t DownLoad(const std::string& RmtName, std::string& Data, std::string_view WordKey = "KEY_FW_DOWNLOAD",
                   std::string_view Tail = "");
  int32_t SendOneFile(const TFirmwarePackage& Pkg, const TDownloadItem& Row, bool& Uploaded);
  int32_t Activate(const TDownloadItem& Row, bool& Renamed);
  std::string ShellText(int32_t Code) { return L.ErrText(Code, 300); }

  const TRecorderLink& L;
  std::string FFtpHost;
  int FFtpPort;
};

}  // namespace corvanta
