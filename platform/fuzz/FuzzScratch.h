#pragma once
// The scratch folder of a fuzz program: made once, in /dev/shm when it can be written
// (files there cost no disk), and removed with everything in it when the program ends,
// so that runs of hours leave nothing behind.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace corvanta::fuzz {

namespace detail {
inline std::string& ScratchPath() {
  static std::string path;
  return path;
}
inline void RemoveScratch() {
  if (ScratchPath().empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(ScratchPath(), ec);
}
}  // namespace detail

// The folder (no trailing slash); Name is the start of its name. A folder that cannot
// be made ends the program: a fuzz run writing elsewhere would find nothing.
inline const std::string& ScratchFolder(const char* Name) {
  static const std::string& folder = [Name]() -> const std::string& {
    std::string t = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/" + Name + "-XXXXXX";
    if (!mkdtemp(t.data())) abort();
    detail::ScratchPath() = t;
    atexit(detail::RemoveScratch);
    return detail::ScratchPath();
  }();
  return folder;
}

}  // namespace corvanta::fuzz
