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
#include "OtherUser.h"
#include "SafeFile.h"
#include "TempFolder.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 60081;      // whose program opens the set
constexpr uid_t kTeamMate = 60082;  // who may write the shared temporary folder too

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

  TNameExchanger exchanger(kTeamMate, tmp, decoy);
  ASSERT_TRUE(exchanger.Started());
  const std::string said = AsUser(kUser, [&]() -> std::string {
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base / "home/.config").c_str(), 1);
    // Every tenth try meets the names in their places whatever the scheduler does, so that
    // the temporary file is certain to be made; the others meet the exchanging.
    for (int i = 0; i < 300; ++i) {
      const bool still = i % 10 == 9;
      if (still && !exchanger.Pause()) return std::string("the team mate did not stand still");
      TStringArray names;
      TStreamArray streams;
      std::string wrong;
      try {
        ExtractZipToStreams(zipFile, names, streams);
        for (const std::string& f : OpenFiles())
          if (f.rfind(settings, 0) == 0) wrong = "made in the settings: " + f;
      } catch (const EFileError& e) {
        // The team mate's link is refused; nothing else is, and nothing while he stands still.
        if (e.Code != ELOOP || still) wrong = e.what();
      }
      if (still) exchanger.Resume();
      if (!wrong.empty()) return wrong;
    }
    return std::string();
  });
  exchanger.Stop();
  EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace corvanta
