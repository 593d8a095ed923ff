#pragma once
// A TCP socket of the test's own on 127.0.0.1, at a port the system chooses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

// Bound, and listening with Backlog unless Backlog is negative; Port receives its port.
inline int LoopbackSocket(uint16_t& Port, int Backlog = 1) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (Backlog >= 0) ::listen(fd, Backlog);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  Port = ntohs(a.sin_port);
  return fd;
}
