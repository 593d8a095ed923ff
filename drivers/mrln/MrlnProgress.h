#pragma once
// The wait for the end of a long shell command of the Mrln recorder: the device writes
// the command's progress into its message file "M:ST", which grows while the command
// runs, until the text holds "*DONE*" or "*ERROR*".

#include <cstdint>
#include <functional>
#include <string>

#include "CommDll.h"

namespace corvanta {

// How long a long command may stay silent before the wait gives up (ms).
constexpr uint32_t CommandDoneTimeoutMs = 30000;

// Copies the growing "M:ST" into the log (ADL) until an end marker arrives: 0 for
// "*DONE*", 114 for "*ERROR*" (it wins when both are there), 121 after TimeoutMs
// without new output; the code of a failed open or of a failed request otherwise.
int32_t WaitForProgressDone(TCmmDevice& Cmm, const std::function<void(const std::string&)>& ADL,
                            uint32_t TimeoutMs = CommandDoneTimeoutMs);

}  // namespace corvanta
