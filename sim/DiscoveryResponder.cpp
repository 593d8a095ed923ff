/*
 * Answers discovery requests on a loopback UDP socket from a background thread and records what
 * came in. The thread sleeps in poll on the socket and on a pipe; a byte in the pipe ends it. The
 * mutex guards the reply and the record, which other threads change, read or wait on while the
 * loop runs.
 */
#include "DiscoveryResponder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace corvanta::sim {

DiscoveryResponder::DiscoveryResponder(std::string reply, uint16_t port) : FReply(std::move(reply)) {
  if (::pipe2(FWake, O_CLOEXEC) != 0) throw std::runtime_error("discovery responder: pipe failed");
  FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // The destructor does not run when the constructor throws, so the socket and both pipe ends
    // are closed by hand.
    if (FSocket >= 0) ::close(FSocket);
    ::close(FWake[0]);
    ::close(FWake[1]);
    throw std::runtime_error("discovery responder: cannot bind 127.0.0.1");
  }
  FPort = ntohs(addr.sin_port);
  // Started last, since Loop uses the socket and the pipe at once.
  FThread = std::thread([this] { Loop(); });
}

DiscoveryResponder::~DiscoveryResponder() {
  // The poll in Loop has no time-out, so this byte is what wakes it. The descriptors stay open
  // until the join, as the loop still uses them.
  char b = 1;
  [[maybe_unused]] ssize_t n = ::write(FWake[1], &b, 1);
  FThread.join();
  ::close(FSocket);
  ::close(FWake[0]);
  ::close(FWake[1]);
}

void DiscoveryResponder::SetReply(std::string reply) {
  std::lock_guard lock(FMutex);
  FReply = std::move(reply);
}

std::vector<std::string> DiscoveryResponder::Received() const {
  std::lock_guard lock(FMutex);
  return FReceived;
}

bool DiscoveryResponder::WaitForReceived(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(FMutex);
  return FArrived.wait_for(lock, timeout, [&] { return FReceived.size() >= n; });
}

std::string DiscoveryResponder::FoundReply(const std::string& devType, const std::string& devId) {
  return "0000A 7 ACK;" + devType + ";" + devId;
}

void DiscoveryResponder::Loop() {
  for (;;) {
    pollfd p[2] = {{FSocket, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents) return;
    char buf[1500];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(FSocket, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) continue;
    std::string text(buf, static_cast<size_t>(n));
    std::string reply;
    {
      // The reply is copied under the lock and sent after it, so SetReply does not wait for a
      // send.
      std::lock_guard lock(FMutex);
      FReceived.push_back(text);
      reply = FReply;
    }
    FArrived.notify_all();
    // Only ever answers the asker, who is on the loopback address.
    if (text == "0 6 FIND" && !reply.empty())
      ::sendto(FSocket, reply.data(), reply.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), len);
  }
}

}  // namespace corvanta::sim
