#pragma once
// Fault location from the main program: the file list offers it on a recording and
// opens the fault-location window with the program's locator settings.

namespace corvanta {

// Registers the window's texts and the file list's command (once, at start).
void InitFaultLocation();

}  // namespace corvanta
