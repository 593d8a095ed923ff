/*
 * Relays FTP between a client and a server on loopback and, once a client line contains the
 * trigger, stalls that session: silent on the control connection, or stopped or dripping on its
 * data connections. One thread does this in Run: each round it pairs the open sockets with steps,
 * polls, runs the ready steps, passes on held bytes and drops finished links. Passive replies are
 * rewritten to a port of the proxy's own, so that data connections pass through it too.
 */
#include "FtpStallProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace corvanta::sim {

namespace {

using TClock = std::chrono::steady_clock;
constexpr auto kDripEvery = std::chrono::milliseconds(500);  // one byte: 2 bytes a second
constexpr size_t kHeldMax = 4096;                            // the server's bytes held back at most

sockaddr_in Loopback(int Port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(Port));
  return a;
}

// Binds port 0, so the system picks a free one; Port is written only on success, and -1 is
// returned otherwise.
int ListenLoopback(int& Port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  Port = ntohs(a.sin_port);
  return fd;
}

int ConnectLoopback(int Port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback(Port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Repeats after partial sends and drops the rest on an error. A closed peer gives an error here
// instead of SIGPIPE, and an Fd of -1 sends nothing.
void SendAll(int Fd, const char* Data, size_t Size) {
  for (size_t done = 0; Fd >= 0 && done < Size;) {
    const ssize_t n = ::send(Fd, Data + done, Size - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Leaves -1 behind, the mark for a closed socket throughout, so closing twice does no harm.
void CloseFd(int& Fd) {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
}

struct TControl {
  int Client = -1, Upstream = -1;
  std::string FromClient, FromServer;  // the line not yet whole
  // Set by a line with the trigger and kept for the rest of this control connection.
  bool Armed = false;
};

struct TData {
  // Shared, because a data connection may outlive its control connection and still asks whether
  // that one is armed.
  std::shared_ptr<TControl> Control;
  int Listen = -1;  // until the client connects
  int ServerPort = 0;
  int Client = -1, Upstream = -1;
  std::string Held;  // the server's bytes not yet passed on
  TClock::time_point Next{};
};

// The server's port in a passive reply ("227 ... (h1,h2,h3,h4,p1,p2)" or
// "229 ... (|||port|)"); 0 when the line is none.
int PassivePort(const std::string& Line) {
  unsigned h1, h2, h3, h4, p1, p2, port;
  if (Line.rfind("227 ", 0) == 0) {
    const size_t open = Line.find('(');
    if (open != std::string::npos &&
        std::sscanf(Line.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) == 6)
      return int(p1 * 256 + p2);
  } else if (Line.rfind("229 ", 0) == 0) {
    const size_t open = Line.find("(|||");
    if (open != std::string::npos && std::sscanf(Line.c_str() + open, "(|||%u|)", &port) == 1) return int(port);
  }
  return 0;
}

// Calls Line for every whole line in Buffer, keeping the rest.
void WholeLines(std::string& Buffer, const std::function<void(const std::string&)>& Line) {
  // With "PASV\r\nRE" in the buffer, Line gets "PASV\r\n" and "RE" waits for the next read.
  for (size_t end; (end = Buffer.find('\n')) != std::string::npos;) {
    const std::string line = Buffer.substr(0, end + 1);
    Buffer.erase(0, end + 1);
    Line(line);
  }
}

}  // namespace

FtpStallProxy::FtpStallProxy(int Upstream, std::string Trigger, TFtpStall How, int Times)
    : FUpstream(Upstream), FTrigger(std::move(Trigger)), FHow(How), FTimes(Times) {
  FListen = ListenLoopback(Port);
  if (FListen >= 0) FThread = std::thread([this] { Run(); });
}

FtpStallProxy::~FtpStallProxy() {
  // Run looks at this once a round, and its poll waits 20 ms at most. The listening socket is
  // closed after the join because Run polls it.
  FStop = true;
  if (FThread.joinable()) FThread.join();
  CloseFd(FListen);
}

void FtpStallProxy::Run() {
  std::vector<std::shared_ptr<TControl>> controls;
  std::vector<std::unique_ptr<TData>> datas;
  char buf[65536];
  auto recvSome = [&](int Fd) { return ::recv(Fd, buf, sizeof buf, MSG_DONTWAIT); };
  auto closeControl = [&](TControl& C, bool ByClient) {
    if (C.Client < 0) return;
    // Counts only clients that leave an armed session, not ends by the server or by the
    // destructor.
    if (ByClient && C.Armed) ++FGivenUp;
    CloseFd(C.Client);
    CloseFd(C.Upstream);
  };
  // Asked anew at each use, so setting FHealed lifts a stall that is under way.
  auto stalls = [&](const TControl& C, TFtpStall How) { return C.Armed && FHow == How && !FHealed; };

  while (!FStop) {
    // fds and onReady run in parallel: entry i of one belongs to entry i of the other, so both
    // must grow together, as watch does.
    std::vector<pollfd> fds{{FListen, POLLIN, 0}};
    std::vector<std::function<void()>> onReady{[&] {
      auto c = std::make_shared<TControl>();
      c->Client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c->Client < 0) return;
      c->Upstream = ConnectLoopback(FUpstream);
      if (c->Upstream < 0) CloseFd(c->Client);
      else controls.push_back(c);
    }};
    auto watch = [&](int Fd, std::function<void()> Ready) {
      fds.push_back({Fd, POLLIN, 0});
      onReady.push_back(std::move(Ready));
    };
    for (auto& cp : controls) {
      if (cp->Client < 0) continue;
      // Each step holds its link itself: the steps run after this loop.
      watch(cp->Client, [&, cp] {
        TControl& c = *cp;
        const ssize_t n = recvSome(c.Client);
        if (n == 0 || (n < 0 && errno != EAGAIN)) return closeControl(c, true);
        if (n < 0) return;
        c.FromClient.append(buf, size_t(n));
        WholeLines(c.FromClient, [&](const std::string& Line) {
          // A negative FTimes sets no limit; otherwise the count runs over all connections. Arming
          // comes before the line is sent on, so the server's answer to it is already stalled.
          if (!FHealed && (FTimes < 0 || FTriggered < FTimes) && Line.find(FTrigger) != std::string::npos) {
            c.Armed = true;
            ++FTriggered;
          }
          SendAll(c.Upstream, Line.data(), Line.size());
        });
      });
      watch(cp->Upstream, [&, cp] {
        TControl& c = *cp;
        const ssize_t n = recvSome(c.Upstream);
        if (n == 0 || (n < 0 && errno != EAGAIN)) return closeControl(c, false);
        if (n < 0) return;
        c.FromServer.append(buf, size_t(n));
        WholeLines(c.FromServer, [&](const std::string& Line) {
          // The line is dropped, not held: healing does not bring it back.
          if (stalls(c, TFtpStall::Silent)) return;
          std::string out = Line;
          if (const int server = PassivePort(Line)) {
            auto d = std::make_unique<TData>();
            int port = 0;
            d->Control = cp;
            d->ServerPort = server;
            d->Listen = ListenLoopback(port);
            // The third digit tells 227 from 229, so the client gets the form it asked for. Port
            // 40000 is written as 156,64 in the first and as 40000 in the second.
            out = Line[2] == '7' ? "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                                       std::to_string(port % 256) + ").\r\n"
                                 : "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|).\r\n";
            datas.push_back(std::move(d));
          }
          SendAll(c.Client, out.data(), out.size());
        });
      });
    }
    for (auto& dp : datas) {
      // The plain pointer stays good while datas grows, as each TData is allocated on its own, and
      // finished ones are erased only after the steps have run.
      TData* dd = dp.get();
      TData& d = *dd;
      if (d.Listen >= 0) {
        watch(d.Listen, [dd] {
          TData& d = *dd;
          d.Client = ::accept4(d.Listen, nullptr, nullptr, SOCK_CLOEXEC);
          // One listener serves one data connection; the sockets it yields are watched from the
          // next round on.
          CloseFd(d.Listen);
          if (d.Client >= 0) d.Upstream = ConnectLoopback(d.ServerPort);
          if (d.Upstream < 0) CloseFd(d.Client);
        });
        continue;
      }
      if (d.Client < 0) continue;
      watch(d.Client, [&, dd] {
        TData& d = *dd;
        const ssize_t n = recvSome(d.Client);
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
          CloseFd(d.Client);
          CloseFd(d.Upstream);
        } else if (n > 0) {
          SendAll(d.Upstream, buf, size_t(n));  // an upload passes as it is
        }
      });
      const bool stop = stalls(*d.Control, TFtpStall::Stop);
      const bool drip = stalls(*d.Control, TFtpStall::Drip);
      // An unwatched server socket is not read, so its bytes wait in the system's buffers. The
      // client is still watched above, so its leaving is noticed during a stall.
      if (d.Upstream < 0 || stop || (drip && d.Held.size() >= kHeldMax)) continue;
      watch(d.Upstream, [&, dd] {
        TData& d = *dd;
        const ssize_t n = recvSome(d.Upstream);
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
          CloseFd(d.Upstream);
          // With bytes still held, the client stays open until the last of them has gone out
          // below.
          if (d.Held.empty()) CloseFd(d.Client);
        } else if (n > 0) {
          if (stalls(*d.Control, TFtpStall::Drip)) d.Held.append(buf, size_t(n));
          else SendAll(d.Client, buf, size_t(n));
        }
      });
    }
    // The time-out keeps the rounds going without traffic, for the drip, FHealed and FStop.
    // Hang-ups and errors run the step too, whose recv then reports the end.
    if (::poll(fds.data(), fds.size(), 20) > 0)
      for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) onReady[i]();
    // The drip, and what a healed server still holds.
    const auto now = TClock::now();
    for (auto& dp : datas) {
      TData& d = *dp;
      if (d.Client < 0 || d.Held.empty()) continue;
      if (!stalls(*d.Control, TFtpStall::Drip)) {
        SendAll(d.Client, d.Held.data(), d.Held.size());
        d.Held.clear();
      } else if (now >= d.Next) {
        // Next starts at the clock's zero, so the first byte goes at once and the others 500 ms
        // apart; 10 held bytes take about 4.5 seconds.
        SendAll(d.Client, d.Held.data(), 1);
        d.Held.erase(0, 1);
        d.Next = now + kDripEvery;
      }
      if (d.Held.empty() && d.Upstream < 0) CloseFd(d.Client);
    }
    std::erase_if(controls, [](const auto& c) { return c->Client < 0; });
    std::erase_if(datas, [](const auto& d) { return d->Listen < 0 && d->Client < 0; });
  }
  for (auto& c : controls) closeControl(*c, false);
  for (auto& d : datas) {
    CloseFd(d->Listen);
    CloseFd(d->Client);
    CloseFd(d->Upstream);
  }
}

}  // namespace corvanta::sim
