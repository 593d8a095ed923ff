#pragma once
// A recorder's FTP service for tests: Debian's pyftpdlib run on a free port of
// 127.0.0.1 by recorder_ftp.py, serving a folder that stands for the device's disks
// (a device path "B:\RZ_0012" is the folder "B:/RZ_0012" below it). The server runs as
// a child process while the object lives.

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvanta::sim {

struct TFtpServerOptions {
  std::string User = "jjiokc";
  std::string Password = "k482";
  int RefuseLogins = 0;                // the first n logins are refused
  std::vector<std::string> NoDelete;   // device folders where deleting is refused
};

class FtpServer {
public:
  explicit FtpServer(const std::string& Folder, const TFtpServerOptions& Options = {});
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  // Whether Debian's python3-pyftpdlib can be run at all (tests skip without it).
  static bool Available();

  bool Ready = false;  // listening
  int Port = 0;

private:
  // Starts the server on Port; false when it could not be started at all.
  bool Spawn(const std::string& Folder, const TFtpServerOptions& Options);
  // True once it listens; false when it ended first (Pid is then -1) or the wait is over.
  bool WaitListening();
  pid_t Pid = -1;
};

}  // namespace corvanta::sim
