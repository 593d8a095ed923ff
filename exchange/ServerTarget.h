#pragma once
#include "MessageTarget.h"

#include <cstdint>
#include <string>

namespace corvanta {

// The registered server as a message target: a notification (number, wParam, lParam)
// goes as one datagram to the endpoint that the server's id names (see Stellan.h).
// Posting never waits; SendMessage waits for the server's answer.
class TServerTarget : public TMessageTarget {
public:
  TServerTarget(const std::string& prefix, int32_t window);

  // True when the notification was queued at the server.
  bool PostMessage(uint32_t msg, uintptr_t wParam, uintptr_t lParam) override;
  // The server's answer; 0 when it cannot be reached or does not answer in time.
  int32_t SendMessage(uint32_t msg, uintptr_t wParam, uintptr_t lParam);

private:
  std::string Prefix_;
  int32_t Window_;
};

}  // namespace corvanta
