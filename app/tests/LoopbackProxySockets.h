#pragma once
// The sockets a test proxy on 127.0.0.1 needs: its listening socket and, for each
// client it accepts, a connection of its own to the simulator behind it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace apptest {

inline sockaddr_in Loopback(uint16_t Port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(Port);
  return a;
}

// A listening socket on a free port of 127.0.0.1 (set in Port); -1 when none.
inline int ListenOnLoopback(uint16_t& Port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  Port = ntohs(a.sin_port);
  return fd;
}

// The next client of Listen and a connection of its own to Upstream; false (nothing
// left open) when either fails.
inline bool AcceptLink(int Listen, uint16_t Upstream, int& Client, int& Up) {
  Client = ::accept4(Listen, nullptr, nullptr, SOCK_CLOEXEC);
  if (Client < 0) return false;
  Up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback(Upstream);
  if (Up < 0 || ::connect(Up, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    if (Up >= 0) ::close(Up);
    ::close(Client);
    return false;
  }
  return true;
}

}  // namespace apptest
