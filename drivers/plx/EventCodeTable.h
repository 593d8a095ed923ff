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
// Fills the table and registers its texts (Polish) as the language group "PlxEvents".
void InitEventCodeTable();
// A code's texts in the active language; empty ones for a code without text.
TEvDscr EventCodeText(size_t Code);
void ClearEventCodeTable();

}  // namespace corvanta::plx
