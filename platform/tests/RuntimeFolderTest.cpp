// The one folder of a user's runtime objects: used only when it is the user's alone, and
// never a name another user could make first. Run as root, the test acts as two users.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "PrivateFiles.h"
#include "TempFolder.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kAlice = 60001;
constexpr uid_t kBob = 60002;

std::string HostName() {
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  return host;
}

// A folder made by root and given to uid with mode.
std::string Folder(const std::string& path, uid_t uid, mode_t mode) {
  fs::create_directories(path);
  EXPECT_EQ(chown(path.c_str(), uid, uid), 0);
  EXPECT_EQ(chmod(path.c_str(), mode), 0);
  return path;
}

// What UserRuntimeFolder gives the user in a forked child with that environment
// (nullptr: unset): the folder, else "refused: " and the reason.
std::string RuntimeFolderOf(uid_t uid, const char* runtime, const char* home, const char* cache) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    auto put = [](const char* name, const char* value) {
      if (value) setenv(name, value, 1);
      else unsetenv(name);
    };
    put("XDG_RUNTIME_DIR", runtime);
    put("HOME", home);
    put("XDG_CACHE_HOME", cache);
    if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(2);
    std::string why;
    std::string folder = UserRuntimeFolder("corvanta", why);
    const std::string said = folder.empty() ? "refused: " + why : folder;
    (void)!write(out[1], said.data(), said.size());
    _exit(0);
  }
  close(out[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return said;
}

}  // namespace

TEST(RuntimeFolder, OnlyAFolderOfTheUserAloneIsUsedAndNoneAnotherUserCouldMakeFirst) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
  TempFolder dir;
  chmod(dir.Path.c_str(), 0755);
  const std::string host = HostName();
  const std::string shared = Folder(dir / "tmp", 0, 01777);
  const std::string home = Folder(dir / "home", kAlice, 0755);
  struct Case {
    const char* What;
    std::function<void()> Plant;
    std::string Runtime, Cache;  // "-": unset
    std::string Expected;        // the folder, or "refused: " and the reason
  };
  const std::string fallback = home + "/.cache/corvanta-" + host;
  const Case cases[] = {
      {"a session's folder of hers", [&] { Folder(dir / "run", kAlice, 0700); }, dir / "run", "-", dir / "run"},
      {"the system's temporary folder as runtime folder", [] {}, shared, "-",
       "refused: the folder " + shared + " belongs to user 0 with mode 1777, not to this user alone"},
      {"his runtime folder", [&] { Folder(dir / "his", kBob, 0700); }, dir / "his", "-",
       "refused: the folder " + dir / "his" + " belongs to user 60002 with mode 0700, not to this user alone"},
      {"a relative runtime folder", [] {}, "run", "-",
       "refused: the folder run cannot be used: it is no absolute path"},
      {"a link to her own folder in a shared folder",
       [&] {
         Folder(dir / "run", kAlice, 0700);
         fs::create_symlink(dir / "run", shared + "/link");
       },
       shared + "/link", "-",
       "refused: the folder " + shared + "/link cannot be used: it is a symbolic link, which another user may point "
                                         "elsewhere"},
      {"no runtime folder: made in her cache folder", [] {}, "-", "-", fallback},
      {"no runtime folder, the old shared-memory name taken by him",
       [&] { Folder("/dev/shm/corvanta-" + std::to_string(kAlice), kBob, 0777); }, "-", "-", fallback},
      {"no runtime folder, her cache folder open to all and the folder made by him first",
       [&] {
         Folder(home + "/.cache", kAlice, 0777);
         Folder(fallback, kBob, 0700);
       },
       "-", "-",
       "refused: the folder " + home + "/.cache belongs to user 60001 with mode 0777, not to this user alone"},
      {"no runtime folder, the fallback folder in her cache folder is his",
       [&] {
         Folder(home + "/.cache", kAlice, 0700);
         Folder(fallback, kBob, 0700);
       },
       "-", "-", "refused: the folder " + fallback + " belongs to user 60002 with mode 0700, not to this user alone"},
      {"no runtime folder, the system's temporary folder as cache folder", [] {}, "-", shared,
       "refused: the folder " + shared + " belongs to user 0 with mode 1777, not to this user alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::error_code ec;
    for (const std::string& old : {dir / "run", dir / "his", shared + "/link", home + "/.cache",
                                   "/dev/shm/corvanta-" + std::to_string(kAlice)})
      fs::remove_all(old, ec);
    c.Plant();
    auto value = [](const std::string& v) { return v == "-" ? nullptr : v.c_str(); };
    EXPECT_EQ(RuntimeFolderOf(kAlice, value(c.Runtime), home.c_str(), value(c.Cache)), c.Expected);
    if (c.Expected == fallback) {
      struct stat st {};
      ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, kAlice);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
  }
  std::error_code ec;
  fs::remove_all("/dev/shm/corvanta-" + std::to_string(kAlice), ec);
}
