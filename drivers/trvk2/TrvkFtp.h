#pragma once
// The recorder's disk over FTP. Every operation logs in, does one thing and logs out;
// nothing stays connected between operations. Only a connection through a TCP module
// has an address to reach (-616 otherwise, without any connection attempt).
// An operation the server stalls (FtpLink's bounds) ends with StallCode and marks the
// FTP link stalled, which the device object takes as a lost link; the connection's
// cancel breaks an operation off with 15 (CMM_ERR_ABORTED).

#include <cstdint>
#include <string>
#include <utility>

#include "CommDll.h"
#include "FtpLink.h"

namespace corvanta {

class TRecorderInfoList;
class TStreamIniFile;

class TTrvkFtp {
public:
  // The host is the connection's network address (a TCP module's device only).
  explicit TTrvkFtp(TCmmDevice* ADevice);
  // 21 unless the connection string names another port ("FTP=<port>").
  void SetPort(int Port) { FTarget.Port = Port; }

  // The code of an operation the server stalled: no answer in time.
  static constexpr int32_t StallCode = 10060;  // CMM_WSAETIMEDOUT

  // 0, -616 without a TCP connection, -611 when the second attempt fails too.
  int32_t Login();
  // The recordings "R???_nnnn" of the folder "B:\RZ_<Container>" added to List.
  int32_t ReadRecDir(int32_t Container, TRecorderInfoList& List);
  // A file whose listed size is only a capacity hint: Strm holds exactly the bytes read.
  int32_t GetSized(const std::string& RmtName, std::string& Strm);
  // Transfers raise Exception when they fail after the login; the result is the login's.
  int32_t GetFile(const std::string& RmtName, std::string& Strm);
  int32_t PutFile(const std::string& RmtName, const std::string& Strm);
  int32_t GetIni(const std::string& RmtName, TStreamIniFile& Ini);
  int32_t PutIni(const std::string& RmtName, const TStreamIniFile& Ini);
  // 0, the login's code, or -618 when the server refuses.
  int32_t DeleteFile(const std::string& RmtName);

  // Adds the items of a folder's detailed listing (size in columns 29 to 41, name from
  // column 56) to List; lines of other files are skipped.
  static void AddRecDirListing(const std::string& Folder, const std::string& Listing, TRecorderInfoList& List);

  // The server it reaches, "host:port": what names the device in its lines.
  std::string Address() const { return FTarget.Host + ":" + std::to_string(FTarget.Port); }

  // Whether an operation since the last TakeStall was stalled; TakeStall also forgets it.
  bool Stalled() const { return FStalled; }
  bool TakeStall() { return std::exchange(FStalled, false); }

  std::string UserName = "trv";  // the version-2 recorder's account
  std::string Password = "qzv";
  int32_t FileSize = 0;

private:
  // Runs Op with one retry after 500 ms when the login failed; -616 / -611 / Refused
  // as code Refused / throws for a broken transfer.
  template <class F>
  int32_t Run(F&& Op, int32_t Refused, const char* What);
  TCmmDevice* FDevice;
  TFtpTarget FTarget;
  bool FStalled = false;
};

}  // namespace corvanta
