#pragma once
#include <cstdint>
#include <string>

namespace corvanta {

// Tells the registered server of events: a notification (number, wParam, lParam) goes
// as one datagram to the endpoint that the server's id names (see Stellan.h). Posting
// never waits; sending waits for the server's answer.
class ServerLink {
public:
  explicit ServerLink(std::string prefix) : Prefix_(std::move(prefix)) {}

  // True when the notification was queued at the server.
  bool Post(int32_t window, int32_t msg, int32_t wParam, int32_t lParam) const;
  // The server's answer; 0 when it cannot be reached or does not answer in time.
  int32_t Send(int32_t window, int32_t msg, int32_t wParam, int32_t lParam) const;

private:
  std::string Prefix_;
};

}  // namespace corvanta
