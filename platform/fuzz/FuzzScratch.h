#pragma once
// The scratch folder of a fuzz program: made once, in /dev/shm when it can be written
// (files there cost no disk), and removed with everything in it when the program ends,
// so that runs of hours leave nothing behind. A run that libFuzzer ends on a crash or a
// time-out cannot remove its own: the folder's name carries its process number, and the
// next run of any fuzz program removes the folders of processes that are gone.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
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
// Folders "<anything>fuzz-<pid>-XXXXXX" in Base whose process no longer runs.
inline void RemoveOrphans(const std::string& Base) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Base, ec)) {
    const std::string name = e.path().filename().string();
    const size_t at = name.find("fuzz-");
    if (at == std::string::npos) continue;
    const char* digits = name.c_str() + at + 5;
    char* end = nullptr;
    const long pid = strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code gone;
    std::filesystem::remove_all(e.path(), gone);
  }
}
}  // namespace detail

// The folder (no trailing slash); Name is the start of its name and ends in "fuzz". A
// folder that cannot be made ends the program: a fuzz run writing elsewhere would find
// nothing.
inline const std::string& ScratchFolder(const char* Name) {
  static const std::string& folder = [Name]() -> const std::string& {
    const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    detail::RemoveOrphans(base);
    std::string t = base + "/" + Name + "-" + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(t.data())) abort();
    detail::ScratchPath() = t;
    atexit(detail::RemoveScratch);
    return detail::ScratchPath();
  }();
  return folder;
}

}  // namespace corvanta::fuzz
