#pragma once
// The loop every test proxy on 127.0.0.1 runs on a thread of its own: it accepts the
// clients of the proxy's listening socket, connects each to the simulator behind it,
// polls both sides of every open link and hands what either side sends to the proxy's
// steps; a side that ends or fails closes its link. A proxy keeps its loop as its last
// member, so the thread starts once the proxy's other fields are made and is joined
// before they go.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LoopbackProxySockets.h"

namespace apptest {

// One client and the proxy's own connection for it to the simulator; -1 once closed.
struct TProxyLink {
  int Client = -1, Upstream = -1;
  // Closes both sides; Reset makes the client see a reset in place of an orderly end.
  void Close(bool Reset = false) {
    if (Client >= 0 && Reset) {
      linger l{1, 0};
      ::setsockopt(Client, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    for (int* fd : {&Client, &Upstream})
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
  }
};

// Sends all of Data to Fd; false when it could not (Fd closed, the peer gone).
inline bool SendAll(int Fd, const char* Data, size_t Size) {
  for (size_t done = 0; done < Size;) {
    const ssize_t n = Fd < 0 ? -1 : ::send(Fd, Data + done, Size - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
inline bool SendAll(int Fd, const std::string& Bytes) { return SendAll(Fd, Bytes.data(), Bytes.size()); }

// What a proxy does with its links; called on the loop's thread only.
template <class TLink>
class TProxySteps {
public:
  virtual ~TProxySteps() = default;
  virtual void FromClient(TLink& L, const char* Data, size_t Size) = 0;
  virtual void FromUpstream(TLink& L, const char* Data, size_t Size) = 0;
  // A client accepted and connected onwards, before it counts in Connections.
  virtual void Accepted(TLink&) {}
  // At the start of every round (one at least every 20 ms), before the links are polled.
  virtual void Round(std::vector<std::unique_ptr<TLink>>&) {}
  // Whether the client's side is read this round.
  virtual bool ReadsClient(const TLink&) const { return true; }
};

template <class TLink>
class TProxyLoop {
public:
  // Takes over Listen, the proxy's listening socket; with -1 nothing runs.
  TProxyLoop(int Listen, uint16_t Upstream, TProxySteps<TLink>& Steps)
      : FListen(Listen), FUpstream(Upstream), FSteps(Steps) {
    if (FListen >= 0) FThread = std::thread([this] { Run(); });
  }
  ~TProxyLoop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    for (auto& l : FLinks) l->Close();
    if (FListen >= 0) ::close(FListen);
  }
  TProxyLoop(const TProxyLoop&) = delete;
  TProxyLoop& operator=(const TProxyLoop&) = delete;

  // Connections accepted so far.
  int Connections() const { return FConnections; }

private:
  void Accept() {
    auto link = std::make_unique<TLink>();
    if (!AcceptLink(FListen, FUpstream, link->Client, link->Upstream)) return;
    FLinks.push_back(std::move(link));
    FSteps.Accepted(*FLinks.back());
    ++FConnections;
  }

  void Run() {
    char buf[65536];
    while (!FStop) {
      FSteps.Round(FLinks);
      std::vector<pollfd> fds{{FListen, POLLIN, 0}};
      std::vector<std::pair<TLink*, bool>> sides{{nullptr, false}};  // link, whether its client side
      for (auto& l : FLinks) {
        if (l->Client < 0) continue;
        fds.push_back({l->Client, short(FSteps.ReadsClient(*l) ? POLLIN : 0), 0});
        sides.push_back({l.get(), true});
        fds.push_back({l->Upstream, POLLIN, 0});
        sides.push_back({l.get(), false});
      }
      if (::poll(fds.data(), fds.size(), 20) < 0) continue;
      // Only the links that were polled; one accepted now is polled next round.
      if (fds[0].revents & POLLIN) Accept();
      for (size_t i = 1; i < fds.size(); ++i) {
        TLink& l = *sides[i].first;
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || l.Client < 0) continue;
        const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) {
          l.Close();  // either side gone: the other goes too
          continue;
        }
        if (sides[i].second) FSteps.FromClient(l, buf, size_t(n));
        else FSteps.FromUpstream(l, buf, size_t(n));
      }
    }
  }

  const int FListen;
  const uint16_t FUpstream;
  TProxySteps<TLink>& FSteps;
  std::vector<std::unique_ptr<TLink>> FLinks;
  std::atomic<int> FConnections{0};
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace apptest
