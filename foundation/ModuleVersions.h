#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// The program-wide list of version lines, one per unit, in start-up order (shown by
// the about box). Each deliverable calls InitModuleVersions first in its start-up,
// then every unit registers its line from its own init function.

// Empties the list and registers this unit's own line first.
void InitModuleVersions();

// Appends HeaderLine without its last two characters (the closing " $" of a
// version keyword line); a line shorter than that adds an empty entry.
void RegisterModuleVersion(std::string_view HeaderLine);

// Replaces the contents of Strings with the whole list.
void GetModuleVersions(std::vector<std::string>& Strings);

}  // namespace corvanta
