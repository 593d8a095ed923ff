// A zipped set's large members are inflated into unnamed files of the temporary folder.
// Where that folder is one others may write, a team mate who exchanges its name with his
// link to the user's settings folder gains nothing: the file is made in the folder the
// program judged, never through his link.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ComtradeFiles.h"
#include "SafeFile.h"
#include "TempFolder.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 60081;      // whose program opens the set
constexpr uid_t kTeamMate = 60082;  // who may write the shared temporary folder too

void BecomeUser(uid_t User) {
  if (setgroups(0, nullptr) != 0 || setresgid(User, User, User) != 0 || setresuid(User, User, User) != 0) _exit(3);
}

// Runs Work in a process of User; what it returns (empty when all went as it should).
std::string AsUser(uid_t User, const std::function<std::string()>& Work) {
  int answer[2];
  if (pipe(answer) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(answer[0]);
    BecomeUser(User);
    std::string said;
    try {
      said = Work();
    } catch (const std::exception& e) {
      said = std::string("raised: ") + e.what();
    }
    (void)!write(answer[1], said.data(), said.size());
    _exit(0);
  }
  close(answer[1]);
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = read(answer[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  close(answer[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += " (ended with " + std::to_string(status) + ")";
  return said;
}

// The files this process holds open, as the system names them.
std::vector<std::string> OpenFiles() {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    files.push_back(fs::read_symlink(e.path(), ec).string());
  }
  return files;
}

TEST(ZipTempRace, ALinkExchangedForTheTemporaryFolderLeadsNowhereElse) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
  TempFolder base;
  chmod(base.Path.c_str(), 0755);
  const std::string settings = base / "home/.config/Vorntek";
  fs::create_directories(settings);
  for (const std::string& f : {base / "home", base / "home/.config", settings}) {
    ASSERT_EQ(chown(f.c_str(), kUser, kUser), 0);
    chmod(f.c_str(), 0700);
  }
  const std::string team = base / "team", tmp = team + "/tmp", decoy = team + "/.tmp";
  fs::create_directories(tmp);
  for (const std::string& f : {team, tmp}) chmod(f.c_str(), 0777);
  ASSERT_EQ(symlink(settings.c_str(), decoy.c_str()), 0);
  ASSERT_EQ(lchown(decoy.c_str(), kTeamMate, kTeamMate), 0);

  // A member too large to be kept in memory goes to a temporary file.
  const std::string zipFile = base / "set.zip";
  {
    int err = 0;
    zip_t* z = zip_open(zipFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    static const std::string large(size_t(3) << 20, 'x');
    zip_source_t* s = zip_source_buffer(z, large.data(), large.size(), 0);
    ASSERT_GE(zip_file_add(z, "rec.dat", s, ZIP_FL_ENC_UTF_8), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  chmod(zipFile.c_str(), 0644);

  const pid_t exchanger = fork();
  ASSERT_GE(exchanger, 0);
  if (exchanger == 0) {
    BecomeUser(kTeamMate);
    for (long i = 0; i < 200000000L; ++i)
      if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE) != 0) _exit(4);
    _exit(0);
  }
  const std::string said = AsUser(kUser, [&]() -> std::string {
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base / "home/.config").c_str(), 1);
    int made = 0;
    for (int i = 0; i < 300; ++i) {
      TStringArray names;
      TStreamArray streams;
      try {
        ExtractZipToStreams(zipFile, names, streams);
      } catch (const EFileError& e) {
        if (e.Code != ELOOP) return e.what();  // the team mate's link, refused
        continue;
      }
      ++made;
      for (const std::string& f : OpenFiles())
        if (f.rfind(settings, 0) == 0) return "made in the settings: " + f;
    }
    return made > 0 ? std::string() : "never made";
  });
  kill(exchanger, SIGKILL);
  waitpid(exchanger, nullptr, 0);
  EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace corvanta
