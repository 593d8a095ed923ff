#pragma once
// A folder of the user's outside the data tree, and another user's link to it planted in
// the data tree: a test counts (by inotify, without being in the program's way) whether
// the program opens or lists that folder through the link.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class TFolderWatch {
public:
  // Watches Folder for being opened, listed, read or changed.
  explicit TFolderWatch(const std::string& Folder) : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    FOk = FFd >= 0 && inotify_add_watch(FFd, Folder.c_str(), IN_ALL_EVENTS) >= 0;
  }
  ~TFolderWatch() {
    if (FFd >= 0) close(FFd);
  }
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;

  bool Watching() const { return FOk; }
  // The events since the watch began or since last asked.
  int Events() {
    int count = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(FFd, buf, sizeof buf)) > 0;)
      for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) ++count;
    return count;
  }

private:
  int FFd;
  bool FOk = false;
};

// Plants at Link another user's (Owner's) link to Target (root only: false otherwise).
inline bool PlantForeignLink(const std::string& Link, const std::string& Target, uid_t Owner = 60091) {
  std::error_code ec;
  std::filesystem::remove_all(Link, ec);
  return symlink(Target.c_str(), Link.c_str()) == 0 && lchown(Link.c_str(), Owner, Owner) == 0;
}

// The user's folder Mine with files of the names Names (each holding "mine"), and a
// container folder Container of the data tree that another user replaced by his link to
// Mine; the watch on Mine. Skipped (Planted false) where the test is not root.
struct TPlantedLink {
  TPlantedLink(const std::string& Mine, const std::string& Container, const std::vector<std::string>& Names)
      : Planted(Plant(Mine, Container, Names)), Watch(Mine) {}
  bool Planted;
  TFolderWatch Watch;

private:
  static bool Plant(const std::string& Mine, const std::string& Container, const std::vector<std::string>& Names) {
    std::filesystem::create_directories(Mine);
    std::filesystem::create_directories(std::filesystem::path(Container).parent_path());
    for (const std::string& n : Names) std::ofstream(Mine + "/" + n) << "mine";
    return geteuid() == 0 && PlantForeignLink(Container, Mine);
  }
};
