#pragma once
// A TCP proxy on 127.0.0.1 in front of a simulator that can hold the requests: while it
// holds, what a client sends waits unread, so the client's call stays under way until the
// test lets it go. It starts holding.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "LoopbackProxySockets.h"

namespace apptest {

class THoldingProxy {
public:
  explicit THoldingProxy(uint16_t Upstream) : FUpstream(Upstream) {
    FListen = ListenOnLoopback(Port);
    if (FListen < 0) return;
    FThread = std::thread([this] { Run(); });
  }
  ~THoldingProxy() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    for (auto& [c, u] : FLinks)
      for (int fd : {c, u})
        if (fd >= 0) ::close(fd);
    ::close(FListen);
  }
  THoldingProxy(const THoldingProxy&) = delete;
  THoldingProxy& operator=(const THoldingProxy&) = delete;

  void Hold(bool Value) { FHold = Value; }
  // Connections accepted so far.
  int Connections() const { return FConnections; }
  // A client's request waits while the proxy holds.
  bool Holding() const { return FHeld; }

  uint16_t Port = 0;

private:
  // Passes what From has to To; false when From ended.
  static bool Pass(int From, int To) {
    char buf[65536];
    const ssize_t n = ::recv(From, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::send(To, buf + done, size_t(n - done), MSG_NOSIGNAL);
      if (w <= 0) return false;
      done += w;
    }
    return true;
  }
  void Accept() {
    int c = -1, u = -1;
    if (!AcceptLink(FListen, FUpstream, c, u)) return;
    FLinks.push_back({c, u});
    ++FConnections;
  }
  void Run() {
    while (!FStop) {
      const bool hold = FHold;
      std::vector<pollfd> fds{{FListen, POLLIN, 0}};
      for (const auto& [c, u] : FLinks) {
        // A held client is not read: poll would find it readable at once, again and again.
        fds.push_back({c, short(hold ? 0 : POLLIN), 0});
        fds.push_back({u, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), 20) < 0) continue;
      // Only the links that were polled; one accepted now is polled next time.
      const size_t polled = FLinks.size();
      if (fds[0].revents & POLLIN) Accept();
      bool held = false;
      for (size_t i = 0; i < polled; ++i) {
        auto& [c, u] = FLinks[i];
        if (c < 0) continue;
        const short fromClient = fds[1 + 2 * i].revents, fromUpstream = fds[2 + 2 * i].revents;
        char byte;
        if (hold && ::recv(c, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) held = true;
        bool open = true;
        if (fromClient & (POLLIN | POLLHUP | POLLERR)) open = Pass(c, u);
        if (open && (fromUpstream & (POLLIN | POLLHUP | POLLERR))) open = Pass(u, c);
        if (!open) {
          ::close(c);
          ::close(u);
          c = u = -1;
        }
      }
      FHeld = held;
    }
  }

  const uint16_t FUpstream;
  int FListen = -1;
  std::vector<std::pair<int, int>> FLinks;  // client, upstream; -1 once ended
  std::atomic<bool> FStop{false};
  std::atomic<bool> FHold{true};
  std::atomic<bool> FHeld{false};
  std::atomic<int> FConnections{0};
  std::thread FThread;
};

}  // namespace apptest
