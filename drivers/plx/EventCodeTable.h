#pragma once
// The fixed texts of the relay's and the detector's event codes: one entry per code
// byte, the same for both device kinds and both event logs.

#include <array>
#include <string>

namespace corvanta::plx {

struct TEvDscr {
  std::string EvText;     // what happened
  std::string StateText;  // pickup or drop-off, empty for one-off events
};

constexpr size_t EventCodeCount = 256;
using TEventCodeTable = std::array<TEvDscr, EventCodeCount>;

// The library's table: empty until InitEventCodeTable runs at start-up.
const TEventCodeTable& EventCodeTable();
void InitEventCodeTable();
void ClearEventCodeTable();

}  // namespace corvanta::plx
