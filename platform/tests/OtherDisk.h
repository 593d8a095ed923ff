#pragma once
// A second file system for the trash's tests: a folder on /dev/shm (a tmpfs) when it is
// not the temporary folder's file system, and the trash that file system's top folder
// gives this user.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// A fresh folder on /dev/shm, removed with everything in it; Path is empty where the
// machine has no second writable file system there (the test then skips, saying so).
struct OtherFileSystem {
  OtherFileSystem() {
    struct stat tmp, shm;
    if (stat(std::filesystem::temp_directory_path().c_str(), &tmp) != 0 || stat("/dev/shm", &shm) != 0 ||
        tmp.st_dev == shm.st_dev || access("/dev/shm", W_OK) != 0)
      return;
    std::string tmpl = "/dev/shm/corvanta-test-XXXXXX";
    if (mkdtemp(tmpl.data())) Path = tmpl;
  }
  ~OtherFileSystem() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
  OtherFileSystem(const OtherFileSystem&) = delete;
  OtherFileSystem& operator=(const OtherFileSystem&) = delete;
  std::string Path;
};

// The top folder's trash of User (this process's by default), removed afterwards when the
// test made it; empty when one was there already (the user's own, not to be touched).
struct TopTrashOfTest {
  explicit TopTrashOfTest(const std::string& top, uid_t User = geteuid())
      : Path(top + "/.Trash-" + std::to_string(User)) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(Path, ec))) Path.clear();
  }
  ~TopTrashOfTest() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
  TopTrashOfTest(const TopTrashOfTest&) = delete;
  TopTrashOfTest& operator=(const TopTrashOfTest&) = delete;
  std::string Path;
};
