#pragma once
// The recorders' FTP service, one operation per call: each call connects, logs in, does
// one thing and logs out (one libcurl handle each, no connection kept). Device paths
// ("B:\RZ_0012\R01_0003") reach the server exactly as written, in code page 1250.
// A call tells a failure before the transfer (connecting, logging in) from a refusal of
// the command itself and from a transfer broken off, so that the drivers can retry a
// login without repeating half a transfer.
// Every call is bounded: a server that does not connect, stops answering or stops
// sending (or drips) is given up as stalled, and the caller's abort breaks a call off
// within a tenth of a second, so a device thread inside a transfer can always be ended.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace corvanta {

struct TFtpTarget {
  std::string Host;
  int Port = 21;
  std::string User;
  std::string Password;
  // Asked while the call waits; true breaks it off (the device's cancel, the program's end).
  std::function<bool()> Aborted = {};
};

enum class TFtpStatus {
  Ok,
  LoginFailed,     // no connection, or the login was refused; nothing was transferred
  Refused,         // the server refused the command (no such file, deletion forbidden)
  TransferFailed,  // the data connection broke off or the file was too large
  Stalled,         // no connection, answer or data in time, or data slower than the limit
  Aborted          // broken off by Aborted
};

// The bounds of every call. StallS: the longest wait for a connection or a server's
// answer, and how long data may come slower than LowSpeedBytes a second.
struct TFtpLimits {
  long StallS = 10;
  long LowSpeedBytes = 1024;
};
// The limits calls take (a test of this library sets them); the environment's
// CORVANTA_FTP_STALL_S (1 ... 600), when set, replaces StallS, so that a test of the
// whole program need not wait the full bound.
TFtpLimits& FtpLimits();

struct TFtpOutcome {
  TFtpStatus Status = TFtpStatus::Ok;
  std::string Error;  // the client's message (English, for a test); "" on success
  bool Ok() const { return Status == TFtpStatus::Ok; }
};

// The language group "FtpLink", registered by every driver's start-up.
void InitFtpTexts();
// What went wrong, in the user's language, naming the server ("host:port"); empty for
// success. The client's own message is never shown: it speaks English only.
std::string FtpOutcomeText(const TFtpOutcome& Outcome, const TFtpTarget& Target);

// The port a connection string names with an item "FTP=<port>"; 21 without one (the
// devices' own port; the item lets a test server listen elsewhere).
int FtpPortFromConnStr(std::string_view ConnStr);
// A module's description (CMM_DESCR) with the item "FTP=" (Caption, 1..65535,
// default 21) added to the parameters of a TCP module; any other text unchanged.
std::string AddCardPortParam(const std::string& Descr, const std::string& Caption);
// A device path percent-encoded for a URL (only letters, digits, ".", "_" and "-" stay).
std::string FtpUrlEscape(std::string_view Path);

// Connects and logs in only.
TFtpOutcome FtpLogin(const TFtpTarget& Target);
// The whole file into Data (replaced).
TFtpOutcome FtpRetrieve(const TFtpTarget& Target, const std::string& RemoteName, std::string& Data);
// Data as the file, replacing it.
TFtpOutcome FtpStore(const TFtpTarget& Target, const std::string& RemoteName, const std::string& Data);
// The detailed listing of a folder after changing into it.
TFtpOutcome FtpListFolder(const TFtpTarget& Target, const std::string& Folder, std::string& Listing);
// The detailed listing of one path (a file gives its own line).
TFtpOutcome FtpListPath(const TFtpTarget& Target, const std::string& Path, std::string& Listing);
TFtpOutcome FtpDelete(const TFtpTarget& Target, const std::string& RemoteName);

}  // namespace corvanta
