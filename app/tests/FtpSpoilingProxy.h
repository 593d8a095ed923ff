#pragma once
// A proxy on 127.0.0.1 in front of a recorder's FTP service: it passes the control
// connection's lines both ways until the client asks to fetch (RETR) a file whose name
// holds the trigger text; then it closes that connection, on every connection alike (or
// only the first Times fetches of it, when Times is not negative). The
// data connections go to the service itself (its passive replies name it).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackProxySockets.h"

namespace apptest {

class TFtpSpoilingProxy {
public:
  TFtpSpoilingProxy(uint16_t Upstream, std::string Trigger, int Times = -1)
      : FUpstream(Upstream), FTrigger(std::move(Trigger)), FTimes(Times) {
    FListen = ListenOnLoopback(Port);
    if (FListen < 0) return;
    FThread = std::thread([this] { Run(); });
  }
  ~TFtpSpoilingProxy() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    for (auto& l : FLinks) l->Close();
    ::close(FListen);
  }
  TFtpSpoilingProxy(const TFtpSpoilingProxy&) = delete;
  TFtpSpoilingProxy& operator=(const TFtpSpoilingProxy&) = delete;

  uint16_t Port = 0;
  // Fetches of the trigger's file broken off so far.
  int SpoiledCount() const { return FSpoiled; }

private:
  struct TLink {
    int Client = -1, Upstream = -1;
    std::string Line;  // the client's line not yet whole
    void Close() {
      for (int* fd : {&Client, &Upstream})
        if (*fd >= 0) {
          ::close(*fd);
          *fd = -1;
        }
    }
  };

  static void SendAll(int Fd, const char* Data, size_t Size) {
    for (size_t done = 0; done < Size;) {
      const ssize_t n = ::send(Fd, Data + done, Size - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  void FromClient(TLink& L, const char* Data, size_t Size) {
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

  void Run() {
    char buf[65536];
    while (!FStop) {
      std::vector<pollfd> fds{{FListen, POLLIN, 0}};
      std::vector<std::pair<TLink*, bool>> owners{{nullptr, false}};
      for (auto& l : FLinks) {
        if (l->Client < 0) continue;
        fds.push_back({l->Client, POLLIN, 0});
        owners.push_back({l.get(), true});
        fds.push_back({l->Upstream, POLLIN, 0});
        owners.push_back({l.get(), false});
      }
      if (::poll(fds.data(), fds.size(), 20) < 0) continue;
      if (fds[0].revents & POLLIN) {
        auto link = std::make_unique<TLink>();
        if (AcceptLink(FListen, FUpstream, link->Client, link->Upstream)) FLinks.push_back(std::move(link));
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        TLink& l = *owners[i].first;
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || l.Client < 0) continue;
        const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
        if (n <= 0) {
          l.Close();
          continue;
        }
        if (owners[i].second) FromClient(l, buf, size_t(n));
        else SendAll(l.Client, buf, size_t(n));
      }
    }
  }

  uint16_t FUpstream;
  std::string FTrigger;
  int FTimes;
  int FListen = -1;
  std::vector<std::unique_ptr<TLink>> FLinks;
  std::atomic<int> FSpoiled{0};
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace apptest
