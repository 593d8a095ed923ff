#pragma once
// The wait for the end of a long shell command of a recorder: the device writes the
// command's progress into its message file "M:ST", which grows while the command runs,
// until the text holds "*DONE*" or "*ERROR*".

#include <cstdint>
#include <functional>
#include <string>

#include "CommDll.h"

namespace corvanta {

// How long a long command may stay silent before the wait gives up (ms).
constexpr uint32_t CommandDoneTimeoutMs = 30000;

// How a recorder is polled. The newer recorders are read as fast as they write, and a
// command may run as long as it keeps reporting; older ones are read at a fixed pace,
// a limited piece a time, and the time counts from the start.
struct TProgressPace {
  uint32_t TimeoutMs = CommandDoneTimeoutMs;
  uint32_t PauseMs = 100;       // the pause after a read that brought nothing (or before every read)
  int32_t MaxRead = 65536;      // bytes a read asks for at most
  bool PauseEveryRead = false;  // pause before every read instead of only after an empty one
  bool TimeFromStart = false;   // the time-out counts from the start instead of the last output
};

// Copies the growing "M:ST" into the log (WritePipe) until an end marker arrives in the text
// read so far: 0 for "*DONE*", 114 for "*ERROR*" (it wins when both are there), 121
// when the time runs out; the code of a failed open or of a failed request otherwise.
int32_t WaitForProgressDone(TCmmDevice& Cmm, const std::function<void(const std::string&)>& WritePipe,
                            const TProgressPace& Pace = {});

}  // namespace corvanta
