#pragma once
// A recorder's FTP server that stalls, for tests: a proxy on 127.0.0.1 in front of the
// test server (FtpServer) that passes the control connections both ways and carries the
// data connections itself (it puts its own port into the server's passive replies).
// Once a client's command holds the trigger text, that connection's data stop coming,
// come at 2 bytes a second, or the server's answers stop coming, as chosen: for the
// first Times such commands, or for every one when Times is negative.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace corvanta::sim {

enum class TFtpStall {
  Stop,   // the data connection stays open and delivers nothing more
  Drip,   // the data connection delivers 2 bytes a second
  Silent  // the control connection answers nothing more
};

class FtpStallProxy {
public:
  FtpStallProxy(int Upstream, std::string Trigger, TFtpStall How, int Times = -1);
  ~FtpStallProxy();
  FtpStallProxy(const FtpStallProxy&) = delete;
  FtpStallProxy& operator=(const FtpStallProxy&) = delete;

  int Port = 0;  // the control port clients connect to
  // Commands with the trigger text stalled so far.
  int Triggered() const { return FTriggered; }
  // Control connections with the trigger that their client has closed: given up.
  int GivenUp() const { return FGivenUp; }
  // Stops stalling: later commands pass as they are.
  void Heal() { FHealed = true; }

private:
  void Run();

  const int FUpstream;
  const std::string FTrigger;
  const TFtpStall FHow;
  const int FTimes;
  int FListen = -1;
  std::atomic<int> FTriggered{0};
  std::atomic<int> FGivenUp{0};
  std::atomic<bool> FHealed{false};
  std::atomic<bool> FStop{false};
  std::thread FThread;  // last: started once the fields above are made
};

}  // namespace corvanta::sim
