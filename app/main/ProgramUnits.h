#pragma once
// What each unit of the main program does when the program starts.

namespace corvanta {

// In unit order: the version list, the node classes, the dictionary and every unit's
// texts, the settings, the formats. Once per process, before the main window.
void InitProgramUnits();

}  // namespace corvanta
