#pragma once
// A proxy on 127.0.0.1 in front of a recorder's FTP service: it passes the control
// connection's lines both ways until the client asks to fetch (RETR) a file whose name
// holds the trigger text; then it closes that connection, on every connection alike (or
// only the first Times fetches of it, when Times is not negative). The
// data connections go to the service itself (its passive replies name it).
#include <atomic>
#include <string>

#include "ProxyLoop.h"

namespace apptest {

// A control connection and the client's line not yet whole.
struct TFtpLink : TProxyLink {
  std::string Line;
};

class TFtpSpoilingProxy : private TProxySteps<TFtpLink> {
public:
  TFtpSpoilingProxy(uint16_t Upstream, std::string Trigger, int Times = -1)
      : FTrigger(std::move(Trigger)), FTimes(Times), FLoop(ListenOnLoopback(Port), Upstream, *this) {}

  uint16_t Port = 0;
  // Fetches of the trigger's file broken off so far.
  int SpoiledCount() const { return FSpoiled; }

private:
  void FromClient(TFtpLink& L, const char* Data, size_t Size) override {
    L.Line.append(Data, Size);
    for (size_t end; (end = L.Line.find('\n')) != std::string::npos;) {
      const std::string line = L.Line.substr(0, end + 1);
      L.Line.erase(0, end + 1);
      if (line.rfind("RETR ", 0) == 0 && line.find(FTrigger) != std::string::npos &&
          (FTimes < 0 || FSpoiled < FTimes)) {
        ++FSpoiled;
        L.Close();
        return;
      }
      SendAll(L.Upstream, line.data(), line.size());
    }
  }
  void FromUpstream(TFtpLink& L, const char* Data, size_t Size) override { SendAll(L.Client, Data, Size); }

  std::string FTrigger;
  int FTimes;
  std::atomic<int> FSpoiled{0};
  TProxyLoop<TFtpLink> FLoop;
};

}  // namespace apptest
