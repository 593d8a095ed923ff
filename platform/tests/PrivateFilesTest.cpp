// Files of one user alone: made 0600, and an existing one used only when it is this
// user's regular file closed to others.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "PrivateFiles.h"
#include "TempFolder.h"

using namespace corvanta;

// Each case puts something at a path of its own and then asks OpenOwnFile for it. A file that is
// opened must have mode 0600 and report "made" only when nothing was there before; a refusal must
// name the path and give the expected reason.
TEST(PrivateFiles, OnlyTheUsersOwnFileIsUsed) {
  TempFolder dir;
  struct Case {
    const char* Name;
    std::function<void(const std::string&)> Make;
    bool Opens;
    const char* Said;
  } cases[] = {
      {"new", [](const std::string&) {}, true, ""},
      {"own", [](const std::string& p) { close(open(p.c_str(), O_CREAT | O_WRONLY, 0600)); }, true, ""},
      {"open to others",
       [](const std::string& p) {
         close(open(p.c_str(), O_CREAT | O_WRONLY, 0600));
         chmod(p.c_str(), 0644);
       },
       false, "with mode 0644; it is not used"},
      {"a pipe", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, false, "with mode 0600; it is not used"},
      {"a link", [](const std::string& p) { symlink("/etc/passwd", p.c_str()); }, false, ""},
  };
  const mode_t old = umask(0);  // the file is 0600 whatever the umask
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir / c.Name;
    c.Make(path);
    bool made = false;
    std::string why;
    // A plain blocking open of the pipe for reading would wait for a writer, so that case also
    // shows that the call returns.
    const int fd = OpenOwnFile(path, made, why);
    EXPECT_EQ(fd >= 0, c.Opens) << why;
    if (fd >= 0) {
      struct stat st {};
      fstat(fd, &st);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      EXPECT_EQ(made, std::string(c.Name) == "new");
      close(fd);
    } else {
      EXPECT_NE(why.find(path), std::string::npos) << why;
      EXPECT_NE(why.find(c.Said), std::string::npos) << why;
    }
  }
  umask(old);
}

TEST(PrivateFiles, ARuntimeFolderOpenToOthersIsRefused) {
  TempFolder dir;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied before the variable is set, because setenv may invalidate the text that getenv pointed
  // to; afterwards "old" serves only to tell whether there was a value.
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", dir.Path.c_str(), 1);
  std::string why;
  EXPECT_EQ(UserRuntimeFolder("corvanta", why), dir.Path) << why;
  // The folder and its owner stay the same, so the mode alone turns the accepted answer into a
  // refusal.
  chmod(dir.Path.c_str(), 0755);
  EXPECT_EQ(UserRuntimeFolder("corvanta", why), "");
  EXPECT_EQ(why, "the folder " + dir.Path + " belongs to user " + std::to_string(geteuid()) +
                     " with mode 0755, not to this user alone");
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}
