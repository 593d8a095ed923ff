#pragma once
// Files dropped on the main window, sorted as File > Open would take them: the names
// the recording formats' masks match ("*.cfg", "*.zip", "*.tvk" ... without regard to
// case) open; a COMTRADE set's other files (".dat", ".hdr", ".inf") open as their .cfg
// (once, also when the .cfg is dropped with them); anything else is refused.
#include <string>
#include <vector>

namespace corvanta {

struct TDroppedFiles {
  std::vector<std::string> Recordings;  // in the order dropped
  std::vector<std::string> Refused;
};

TDroppedFiles SortDroppedFiles(const std::vector<std::string>& Files, const std::vector<std::string>& Masks);

// The masks of the registered recording formats.
std::vector<std::string> RecordingMasks();

}  // namespace corvanta
