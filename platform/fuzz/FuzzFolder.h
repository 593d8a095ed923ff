#pragma once
// The working folder of a fuzz target: made once per process in /dev/shm (memory; the
// system's temporary folder where that cannot be written), and removed with everything
// in it when the process ends by returning from main or by exit(), as libFuzzer does
// after its runs. A fuzzer may also end at once (a crash found, a time-out, Ctrl-C),
// which runs no clean-up: the folders such ends left, this user's of processes that
// are gone, are removed when the next process of the target makes its own.
//
//   const std::string file = FuzzFolder("linefuzz") + "/line.lin";
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace corvanta::fuzz {

namespace fuzz_folder {

inline std::string Parent() {
  std::error_code ec;
  return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path(ec).string();
}

// "<Name>-<pid>-XXXXXX" folders of this user whose process is gone.
inline void RemoveLeftOvers(const std::string& Parent, const std::string& Name) {
  const std::string prefix = Name + "-";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Parent, ec)) {
    const std::string name = e.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    struct stat st;
    if (pid <= 0 || lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(e.path(), ec);
  }
}

class TFolder {
public:
  explicit TFolder(const std::string& Name) {
    const std::string parent = Parent();
    RemoveLeftOvers(parent, Name);
    std::string t = parent + "/" + Name + "-" + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(t.data())) {
      // Nowhere to write the inputs: no run would mean anything.
      std::perror(t.c_str());
      std::abort();
    }
    Path = t;
  }
  ~TFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;

  std::string Path;
};

}  // namespace fuzz_folder

// The folder of the target Name (one name per program), made at the first call.
inline const std::string& FuzzFolder(const char* Name) {
  static const fuzz_folder::TFolder folder(Name);
  return folder.Path;
}

// The user's folders of this process (home, settings, data and runtime folder) made in
// the folder of the target Name, and Qt told to draw offscreen: a target writes nothing
// of the user's, meets no other process's runtime objects and needs no display.
inline void UseFuzzFolderAsHome(const char* Name) {
  const std::string& folder = FuzzFolder(Name);
  setenv("HOME", folder.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/cfg").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
  // The runtime folder must be the user's own, closed to others: mkdtemp made it so.
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace corvanta::fuzz
