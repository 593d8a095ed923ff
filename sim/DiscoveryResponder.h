#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvanta::sim {

// The device side of discovery: a UDP socket on 127.0.0.1 (an ephemeral port unless
// one is given) that answers every "0 6 FIND" with Reply, sent back to the asker.
class DiscoveryResponder {
public:
  // Reply is sent as it is, e.g. "0000A 7 ACK;Mrln;DEV01".
  explicit DiscoveryResponder(std::string reply, uint16_t port = 0);
  ~DiscoveryResponder();
  DiscoveryResponder(const DiscoveryResponder&) = delete;
  DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

  uint16_t Port() const { return FPort; }
  void SetReply(std::string reply);
  // The datagrams received so far, as text.
  std::vector<std::string> Received() const;
  // Waits until at least n datagrams have arrived; false after the time-out.
  bool WaitForReceived(size_t n, std::chrono::milliseconds timeout) const;

  // A reply of the form devices send: five hexadecimal digits, " 7 ", then
  // "ACK;<type>;<id>".
  static std::string FoundReply(const std::string& devType, const std::string& devId);

private:
  void Loop();

  int FSocket = -1;
  int FWake[2] = {-1, -1};
  uint16_t FPort = 0;
  mutable std::mutex FMutex;
  mutable std::condition_variable FArrived;
  std::string FReply;
  std::vector<std::string> FReceived;
  std::thread FThread;
};

}  // namespace corvanta::sim
