#include "TrvkFtp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "AsciiText.h"
#include "DeviceDef.h"
#include "DotNumber.h"
#include "Exception.h"
#include "IniFile.h"
#include "ModuleInterface.h"
#include "StreamIni.h"
#include "XmlTools.h"

namespace corvanta {

namespace {

// The recorder's listing columns (counted from 1): size 29 to 41, name from 56.
constexpr size_t SizeColumn = 28;
constexpr size_t SizeWidth = 13;
constexpr size_t NameColumn = 55;
// Run's answer for a refused or broken listing whose only use is a size hint.
constexpr int32_t ListingUnusable = 1;
// The most a file's listed size makes room for before its bytes arrive.
constexpr size_t ReserveAhead = size_t(1) << 20;

bool ListedSize(std::string_view Line, int64_t& Size) {
  if (Line.size() <= SizeColumn) return false;
  return TextToInt(TrimText(Line.substr(SizeColumn, SizeWidth)), Size) && Size >= 0;
}

std::vector<std::string_view> Lines(std::string_view Text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < Text.size()) {
    size_t end = Text.find('\n', start);
    if (end == std::string_view::npos) end = Text.size();
    std::string_view line = Text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

TTrvkFtp::TTrvkFtp(TCmmDevice* ADevice) : FDevice(ADevice) {
  if (FDevice && FDevice->IsNet()) FTarget.Host = FDevice->IP();
  // The connection's cancel (the device closed, the program ending) ends a transfer too.
  if (FDevice) FTarget.Aborted = [Device = FDevice] { return Device->Breaking(); };
}

template <class F>
int32_t TTrvkFtp::Run(F&& Op, int32_t Refused, const char* What) {
  if (!FDevice || !FDevice->IsNet()) return trc::NotTcp;
  FTarget.User = UserName;
  FTarget.Password = Password;
  TFtpOutcome r = Op();
  if (r.Status == TFtpStatus::LoginFailed) {
    // The recorder's server sometimes refuses a login right after the previous session.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    r = Op();
  }
  switch (r.Status) {
    case TFtpStatus::Ok: return 0;
    case TFtpStatus::Stalled:
      FStalled = true;
      return StallCode;
    case TFtpStatus::Aborted: return CMM_ERR_ABORTED;
    case TFtpStatus::LoginFailed: return trc::NoFtp;
    case TFtpStatus::Refused:
      if (Refused != 0) return Refused;
      break;
    case TFtpStatus::TransferFailed:
      if (Refused == trc::NoFtp || Refused == ListingUnusable) return Refused;
      break;
  }
  throw Exception(DeviceDefText("TXT024") + " (" + What + "): " + FtpOutcomeText(r, FTarget));
}

int32_t TTrvkFtp::Login() {
  return Run([&] { return FtpLogin(FTarget); }, trc::NoFtp, "FTP");
}

void TTrvkFtp::AddRecDirListing(const std::string& Folder, const std::string& Listing, TRecorderInfoList& List) {
  for (std::string_view line : Lines(Listing)) {
    if (line.size() <= NameColumn) continue;  // no name column: not an entry
    const std::string_view name = line.substr(NameColumn);
    if (name == "." || name == "..") continue;
    if (name.size() < 8 || name[0] != 'R' || name[3] != '_') continue;
    int32_t id = 0;
    const std::string_view number = name.substr(4, 4);
    bool digits = true;
    for (char c : number) digits = digits && TDeviceDef::IsDigitChar(c);
    if (!digits || !TextToInt(number, id)) continue;
    if (List.Find(id, false)) continue;
    TRecorderInfoItem* item = List.AddItem();
    item->ID = id;
    item->RmtName = Folder + "\\" + std::string(name);
    int64_t size = 0;
    // A size that does not read counts 0: the entry still names a recording.
    item->FileSize = ListedSize(line, size) ? static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)) : 0;
    item->Ack = true;
  }
}

int32_t TTrvkFtp::ReadRecDir(int32_t Container, TRecorderInfoList& List) {
  char folder[32];
  std::snprintf(folder, sizeof folder, "B:\\RZ_%04u", static_cast<unsigned>(Container));
  std::string listing;
  const int32_t r = Run([&] { return FtpListFolder(FTarget, folder, listing); }, trc::NoFtp, "FTP");
  if (r != 0) return r;
  AddRecDirListing(folder, listing, List);
  return 0;
}

int32_t TTrvkFtp::GetSized(const std::string& RmtName, std::string& Strm) {
  std::string listing;
  int32_t r = Run([&] { return FtpListPath(FTarget, RmtName, listing); }, ListingUnusable, "FTP");
  // No login, a stall or a cancel end it; a listing the server refused only leaves the
  // size unknown.
  if (r != 0 && r != ListingUnusable) return r;
  const std::vector<std::string_view> lines = Lines(listing);
  int64_t size = 0;
  FileSize = r == 0 && !lines.empty() && ListedSize(lines.front(), size) ? static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX))
                                                               : 1000;
  // The listed size is only a hint, and a damaged or hostile listing may name any size:
  // room is made ahead for a small file at most, and beyond it memory follows the bytes
  // that arrive.
  std::string data;
  data.reserve(std::min<size_t>(static_cast<size_t>(FileSize), ReserveAhead));
  r = Run([&] { return FtpRetrieve(FTarget, RmtName, data); }, 0, RmtName.c_str());
  if (r == 0) Strm = std::move(data);
  return r;
}

int32_t TTrvkFtp::GetFile(const std::string& RmtName, std::string& Strm) {
  return Run([&] { return FtpRetrieve(FTarget, RmtName, Strm); }, 0, RmtName.c_str());
}

int32_t TTrvkFtp::PutFile(const std::string& RmtName, const std::string& Strm) {
  return Run([&] { return FtpStore(FTarget, RmtName, Strm); }, 0, RmtName.c_str());
}

int32_t TTrvkFtp::GetIni(const std::string& RmtName, TStreamIniFile& Ini) {
  std::string bytes;
  const int32_t r = GetFile(RmtName, bytes);
  if (r == 0) Ini.LoadFromStream(bytes);
  return r;
}

int32_t TTrvkFtp::PutIni(const std::string& RmtName, const TStreamIniFile& Ini) {
  std::string bytes;
  Ini.SaveToStream(bytes);
  return PutFile(RmtName, bytes);
}

int32_t TTrvkFtp::DeleteFile(const std::string& RmtName) {
  return Run([&] { return FtpDelete(FTarget, RmtName); }, trc::DeleteProtected, "FTP");
}

}  // namespace corvanta
