// Fuzz target of the answers to the device discovery: any datagram that reaches the
// discovery's socket, read as the program reads it (its bytes as they come, then the
// reply's check and fields), must be reported or passed over, never a crash, in time
// that grows with its size. The datagram comes over a real socket on 127.0.0.1, so the
// receive path (an empty datagram, one of 64 KiB) is part of the run.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "BeckUdp.h"

using namespace corvanta;

namespace {

// The largest datagram UDP carries over IPv4.
constexpr size_t kMaxDatagram = 65507;

struct TDiscovery {
  TBeckUdp Udp{9, 0};  // the find goes to the discard port, answers come to a port of its own
  int Sender = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in To{};
  size_t Found = 0;

  TDiscovery() {
    Udp.SetReplyWindow(1 << 30);
    Udp.OnReply = [](TBeckUdp&, const std::string& Ip, const std::string& Text, uint16_t) {
      if (Ip.empty() || Text.size() < 7) __builtin_trap();  // only checked replies are reported
    };
    Udp.OnFound = [this](TBeckUdp&, const std::string&, const std::string& Type, const std::string& Id) {
      Found += Type.size() + Id.size();
    };
    if (Udp.SendFind(INADDR_LOOPBACK) < 0 || Udp.Socket() < 0 || Sender < 0) __builtin_trap();
    To.sin_family = AF_INET;
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    To.sin_port = htons(Udp.BoundPort());
  }
};

TDiscovery& Discovery() {
  static TDiscovery d;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TDiscovery& d = Discovery();
  const size_t n = std::min(size, kMaxDatagram);
  if (sendto(d.Sender, data, n, 0, reinterpret_cast<const sockaddr*>(&d.To), sizeof d.To) != ssize_t(n))
    __builtin_trap();
  // The datagram read and handled as the program's reply window does.
  (void)d.Udp.ProcessEvents(5000);
  // The same text handed over directly, past the socket's reading.
  d.Udp.HandleReply(std::string(reinterpret_cast<const char*>(data), size), "127.0.0.1", 8001);
  return 0;
}
