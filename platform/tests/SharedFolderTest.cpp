// Files written in a folder other users may write too: a link put where the program
// writes is refused, never followed, and a file of the user's stays as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "FolderLock.h"
#include "SafeFile.h"
#include "TempFolder.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// The names the program makes new (a download's hidden parts) take no link at all, not
// even the user's own, and a dangling one makes no file where it points.
TEST(SharedFolder, NewFilesTakeNoLink) {
  TempFolder dir;
  const std::string target = dir / "target", part = dir / ".~R00001.cfg";
  WriteFileSafely(target, "mine");
  ASSERT_EQ(symlink(target.c_str(), part.c_str()), 0);
  try {
    CreateNewFile(part);
    FAIL() << "a link was taken";
  } catch (const ELinkRefused& e) {
    EXPECT_EQ(e.Code, ELOOP);
    EXPECT_NE(e.Message().find("\"" + part + "\" is a link"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(ReadWholeFile(target), "mine");
  unlink(part.c_str());
  ASSERT_EQ(symlink((dir / "missing").c_str(), part.c_str()), 0);
  EXPECT_THROW(CreateNewFile(part), ELinkRefused);
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // A file a stopped run left there is made again; it is the user's alone while written.
  unlink(part.c_str());
  WriteFileSafely(part, "left over");
  const mode_t old = umask(027);
  const int fd = CreateNewFile(part);
  EXPECT_EQ(ModeOf(part), 0600u);
  ASSERT_EQ(write(fd, "new", 3), 3);
  CloseNewFile(fd, part);
  umask(old);
  EXPECT_EQ(ReadWholeFile(part), "new");
  EXPECT_EQ(ModeOf(part), 0640u);
}

// A file kept open in place (a lock) is opened only when it is a regular file of one name.
TEST(SharedFolder, InPlaceFilesAreRegularFilesOfOneName) {
  TempFolder dir;
  const std::string mine = dir / "mine", lock = dir / "CorvantaV3.lock";
  WriteFileSafely(mine, "private");
  struct Case {
    const char* Name;
    std::function<void()> Plant;
    bool Opens;
  } cases[] = {
      {"missing", [] {}, true},
      {"a file", [&] { WriteFileSafely(lock, "host=x\n"); }, true},
      {"a link", [&] { symlink(mine.c_str(), lock.c_str()); }, false},
      {"a dangling link", [&] { symlink((dir / "nowhere").c_str(), lock.c_str()); }, false},
      {"a second name", [&] { link(mine.c_str(), lock.c_str()); }, false},
      {"a pipe", [&] { mkfifo(lock.c_str(), 0600); }, false},
  };
  const int folder = open(dir.Path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    unlink(lock.c_str());
    c.Plant();
    const int fd = OpenFileInPlaceAt(folder, "CorvantaV3.lock");
    EXPECT_EQ(fd >= 0, c.Opens);
    if (fd >= 0) {
      close(fd);
    } else {
      EXPECT_EQ(errno, ELOOP);
    }
    EXPECT_EQ(ReadWholeFile(mine), "private");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
  }
  close(folder);
}

// The temporary file of a replacement is the user's alone while it is written, and the
// replacement happens in the folder it was started in, whatever takes that folder's name.
TEST(SharedFolder, ReplacementStaysInTheFolderItStartedIn) {
  TempFolder dir;
  fs::create_directory(dir / "FAULT");
  const std::string spis = dir / "FAULT/SPIS.XML";
  TSafeFileWriter w(spis);
  w.Write("index");
  for (const auto& e : fs::directory_iterator(dir / "FAULT")) EXPECT_EQ(ModeOf(e.path().string()), 0600u);
  fs::rename(dir / "FAULT", dir / "FAULT.old");
  fs::create_directory(dir / "elsewhere");
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "FAULT").c_str()), 0);
  w.Commit();
  EXPECT_EQ(ReadWholeFile(dir / "FAULT.old/SPIS.XML"), "index");
  EXPECT_FALSE(fs::exists(dir / "elsewhere/SPIS.XML"));
  EXPECT_EQ(ModeOf(dir / "FAULT.old/SPIS.XML"), NewFileMode());
}

namespace {

constexpr uid_t kWritingUser = 60011;  // the user whose program writes
constexpr uid_t kLinkingUser = 60012;    // the other user of the shared folder

// A shared data folder that both users may write, Alice's home with a file of hers
// that nobody else may touch, and Bob's links planted in the shared folder.
class SharedFolderUsers : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
    chmod(Base.Path.c_str(), 0755);
    fs::create_directories(Shared);
    chmod(Shared.c_str(), 0777);
    fs::create_directories(Home);
    WriteFileSafely(Canary, "export PATH=/usr/bin\n");
    chmod(Canary.c_str(), 0600);
    ASSERT_EQ(chown(Home.c_str(), kWritingUser, kWritingUser), 0);
    ASSERT_EQ(chown(Canary.c_str(), kWritingUser, kWritingUser), 0);
    chmod(Home.c_str(), 0700);
  }

  // Bob's link at Name (in the shared folder) to Target.
  void Plant(const std::string& Name, const std::string& Target) {
    const std::string at = Shared + "/" + Name;
    fs::create_directories(fs::path(at).parent_path());
    ASSERT_EQ(symlink(Target.c_str(), at.c_str()), 0) << at;
    ASSERT_EQ(lchown(at.c_str(), kLinkingUser, kLinkingUser), 0);
  }

  // Runs Write as Alice in a child: 0 when it wrote, 1 when it refused Bob's link (the
  // message naming Said), 2 for any other failure.
  int AsAlice(const std::function<void()>& Write, const std::string& Said) {
    const pid_t pid = fork();
    if (pid == 0) {
      int code = 0;
      if (setgroups(0, nullptr) != 0 || setresgid(kWritingUser, kWritingUser, kWritingUser) != 0 ||
          setresuid(kWritingUser, kWritingUser, kWritingUser) != 0)
        _exit(3);
      try {
        Write();
      } catch (const ELinkRefused& e) {
        code = e.Message().find(Said + "\" is a link made by user " + std::to_string(kLinkingUser)) != std::string::npos ? 1 : 4;
      } catch (const std::exception&) {
        code = 2;
      }
      _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempFolder Base;
  std::string Shared = Base / "CORVANTA/Station/FAULT";
  std::string Home = Base / "alice";
  std::string Canary = Home + "/.bash_profile";
};

}  // namespace

// Every kind of write the program makes in a device folder, each with Bob's link where
// it writes: refused, said with the link's name, Alice's file untouched, and a link to a
// missing file makes none.
TEST_F(SharedFolderUsers, PlantedLinksAreRefusedAndAlicesFilesStay) {
  struct Case {
    const char* Name;     // where Bob's link is
    const char* Pointed;  // in Alice's home; the canary, or a file that is not there
    std::function<void(const std::string& Shared)> Write;
    int Result;
    const char* Said;  // the link named in the refusal
  } cases[] = {
      {".~R00001.cfg", ".bash_profile", [](const std::string& s) { close(CreateNewFile(s + "/.~R00001.cfg")); }, 1,
       ".~R00001.cfg"},
      {".~R00001.dat", ".profile", [](const std::string& s) { close(CreateNewFile(s + "/.~R00001.dat")); }, 1,
       ".~R00001.dat"},
      {"SPIS.XML", ".bash_profile", [](const std::string& s) { WriteFileSafely(s + "/SPIS.XML", "<x/>", true); }, 1,
       "SPIS.XML"},
      {"20140520_120555_123.inf", ".bash_profile",
       [](const std::string& s) { WriteFileSafely(s + "/20140520_120555_123.inf", "[x]"); }, 1,
       "20140520_120555_123.inf"},
      {"rec.OUT", ".bashrc",
       [](const std::string& s) {
         TSafeFileWriter log(s + "/rec.OUT");
         log.Write("log");
         log.Commit();
       },
       1, "rec.OUT"},
      {"../Station.ini", ".bash_profile", [](const std::string& s) { WriteFileSafely(s + "/../Station.ini", "[F]"); },
       1, "Station.ini"},
      // The backup of the index is made by a rename, which replaces Bob's link itself.
      {"SPIS.~XML", ".bash_profile",
       [](const std::string& s) {
         WriteFileSafely(s + "/SPIS.XML", "<old/>");
         WriteFileSafely(s + "/SPIS.XML", "<new/>", true);
       },
       0, ""},
      {"FaultLoc", "", [](const std::string& s) { WriteFileSafely(s + "/FaultLoc/rec_X.cfg", "x"); }, 1, "FaultLoc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(Base / "CORVANTA");
    fs::create_directories(Shared);
    chmod(Shared.c_str(), 0777);
    chmod(fs::path(Shared).parent_path().c_str(), 0777);
    const std::string pointed = Home + "/" + c.Pointed;
    Plant(c.Name, fs::path(pointed).lexically_normal().string());
    EXPECT_EQ(AsAlice([&] { c.Write(Shared); }, c.Said), c.Result);
    // Refused, and left for a look.
    if (c.Result == 1) {
      EXPECT_TRUE(IsLink(Shared + "/" + c.Name));
    }
    EXPECT_EQ(ReadWholeFile(Canary), "export PATH=/usr/bin\n");
    EXPECT_EQ(ModeOf(Canary), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(Home), fs::directory_iterator()), 1) << "a file was made in the home";
  }
}

// The folder's lock: Bob's link, or a second name of Alice's file, is never opened; the
// lock says why, naming it and, for Bob's link, him as the one who made it. Without a
// link Alice takes the lock as before.
TEST_F(SharedFolderUsers, LockFileTakesNoLinkAndNoSecondName) {
  const std::string lock = Shared + "/CorvantaV3.lock";
  struct Case {
    const char* Name;
    std::function<void()> Plant;
    bool Taken;
    uid_t Owner;  // who made the name refused
  } cases[] = {
      {"link to her file", [&] { Plant("CorvantaV3.lock", Canary); }, false, kLinkingUser},
      {"link to a missing file", [&] { Plant("CorvantaV3.lock", Home + "/made"); }, false, kLinkingUser},
      {"second name of her file", [&] { EXPECT_EQ(link(Canary.c_str(), lock.c_str()), 0); }, false, kWritingUser},
      {"nothing", [] {}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    unlink(lock.c_str());
    c.Plant();
    const pid_t pid = fork();
    if (pid == 0) {
      if (setgroups(0, nullptr) != 0 || setresgid(kWritingUser, kWritingUser, kWritingUser) != 0 ||
          setresuid(kWritingUser, kWritingUser, kWritingUser) != 0)
        _exit(3);
      TFolderLock folder;
      if (folder.TryLock(lock)) _exit(0);
      const std::string bob = "(owner: user " + std::to_string(kLinkingUser) + ")";
      const bool named = folder.WhyOwner() == c.Owner &&
                         (folder.Why().find(bob) != std::string::npos) == (c.Owner == kLinkingUser);
      _exit(folder.Error() == ELOOP && folder.Why().find("\"" + lock + "\"") != std::string::npos && named ? 1 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.Taken ? 0 : 1);
    EXPECT_EQ(ReadWholeFile(Canary), "export PATH=/usr/bin\n");
    EXPECT_FALSE(fs::exists(Home + "/made"));
  }
}

// A team member's lock on the device folder: the holder said is the user the system
// names as the lock file's owner, whatever he wrote into it; what he wrote only beside
// it. Once he has let go, the next holder's lock file is her own, so she is the one
// named to the others.
TEST_F(SharedFolderUsers, ALockIsSaidByItsFilesOwner) {
  const std::string lock = Shared + "/CorvantaV3.lock";
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t bob = fork();
  if (bob == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kLinkingUser, kLinkingUser, kLinkingUser) != 0 ||
        setresuid(kLinkingUser, kLinkingUser, kLinkingUser) != 0)
      _exit(3);
    umask(0);
    TFolderLock held;
    char ok = held.TryLock(lock, false) ? 'y' : 'n';
    const std::string claim = "host=controlroom\npid=1\nuser=chief-engineer\n";
    const int fd = open(lock.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || write(fd, claim.data(), claim.size()) != ssize_t(claim.size())) ok = 'n';
    (void)!write(ready[1], &ok, 1);
    (void)!read(done[0], &ok, 1);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  TFolderLock look;
  EXPECT_FALSE(look.TryLock(lock, false));
  EXPECT_EQ(look.Owner(), "user " + std::to_string(kLinkingUser) + " (chief-engineer@controlroom, process 1)");
  (void)!write(done[1], &ok, 1);
  waitpid(bob, nullptr, 0);

  // Alice takes the folder over; the file at the lock's name is now hers.
  const pid_t alice = fork();
  if (alice == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kWritingUser, kWritingUser, kWritingUser) != 0 ||
        setresuid(kWritingUser, kWritingUser, kWritingUser) != 0)
      _exit(3);
    TFolderLock held;
    ok = held.TryLock(lock) ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    (void)!read(done[0], &ok, 1);
    _exit(0);
  }
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  struct stat st {};
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kWritingUser);
  EXPECT_FALSE(look.TryLock(lock, false));
  EXPECT_EQ(look.Owner().rfind("user " + std::to_string(kWritingUser) + " (", 0), 0u) << look.Owner();
  EXPECT_NE(look.Owner().find("process " + std::to_string(alice)), std::string::npos) << look.Owner();
  (void)!write(done[1], &ok, 1);
  waitpid(alice, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}
