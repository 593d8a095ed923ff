// Two users on one machine: each has a port table of its own, and a device in use by
// one process waits every other process, whoever runs it. Run as root, the test acts as
// two unprivileged users.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "CmmTestSupport.h"
#include "Cp1250.h"
#include "KelvaneModule.h"
#include "Registry.h"
#include "SerialPorts.h"
#include "SharedPorts.h"

namespace fs = std::filesystem;
using corvanta::TFileLock;
using corvanta::TSharedPorts;

namespace {

constexpr uid_t kAlice = 60001;
constexpr uid_t kBob = 60002;
constexpr int32_t kPort = 7;

// A pseudo-terminal whose device everybody may open, as a serial port of a machine.
struct Terminal {
  Terminal() {
    Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master >= 0 && grantpt(Master) == 0 && unlockpt(Master) == 0) Path = ptsname(Master);
    if (!Path.empty()) chmod(Path.c_str(), 0666);
  }
  ~Terminal() {
    if (Master >= 0) close(Master);
  }
  int Master = -1;
  std::string Path;
};

// A folder of the user's own below base (a runtime folder 0700, a home folder 0755).
std::string OwnFolder(const std::string& base, const std::string& name, uid_t uid, mode_t mode) {
  const std::string folder = base + "/" + name + "-" + std::to_string(uid);
  fs::create_directories(folder);
  EXPECT_EQ(chown(folder.c_str(), uid, uid), 0);
  chmod(folder.c_str(), mode);
  return folder;
}

// Runs Body as the user in a child, with that runtime folder (none when empty) and home
// folder; Body's result (0-255) is the exit code, -1 when the child did not end by itself.
pid_t StartAs(uid_t uid, const std::string& runtime, const std::function<int()>& body,
              const std::string& home = "/nonexistent") {
  pid_t child = fork();
  if (child != 0) return child;
  if (runtime.empty()) unsetenv("XDG_RUNTIME_DIR");
  else setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CACHE_HOME");
  if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(200);
  _exit(body());
}

int ReapChild(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Attaches the device as port 7 and tries its lock: 10 × the attach result + 1 when the
// lock was had.
int AttachAndTry(const std::string& device) {
  TSharedPorts ports;
  if (!ports.Mapped()) return 100;
  int fd = -1;
  TFileLock* lock = nullptr;
  int r = ports.AttachPort(kPort, device, fd, lock);
  if (r != 0) return 10 * r;
  const bool had = lock->Lock(200);
  if (had) lock->Unlock();
  ports.DetachPort(kPort);
  return had ? 1 : 0;
}

}  // namespace

TEST(KelvaneUsers, OneUsersPortLeavesTheOthersFreeWhileOneDeviceWaitsEveryone) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
  char tmpl[] = "/tmp/corvanta-users-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string base = tmpl;
  chmod(base.c_str(), 0755);
  auto runtime = [&](uid_t uid) { return OwnFolder(base, "run", uid, 0700); };
  Terminal hers, his;
  ASSERT_FALSE(hers.Path.empty());
  ASSERT_FALSE(his.Path.empty());

  // Alice's program holds her line (in the middle of a transaction) until told.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t alice = StartAs(kAlice, runtime(kAlice), [&] {
    TSharedPorts ports;
    int fd = -1;
    TFileLock* lock = nullptr;
    char c = ports.AttachPort(kPort, hers.Path, fd, lock) == 0 && lock->Lock(1000) ? 1 : 0;
    (void)!write(ready[1], &c, 1);
    (void)!read(go[0], &c, 1);
    return 0;
  });
  ASSERT_GT(alice, 0);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1);

  struct Case {
    const char* What;
    uid_t User;
    bool OwnRuntime;
    const Terminal& Device;
    int Expected;
  };
  const Case cases[] = {
      {"his own device as the same port number", kBob, true, his, 1},
      {"his own device, without a runtime folder", kBob, false, his, 1},
      {"her device: one device, whoever asks", kBob, true, hers, 0},
      {"her second program on her device", kAlice, true, hers, 0},
      {"her second program on another device", kAlice, true, his, 1},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.What);
    const std::string run = t.OwnRuntime ? runtime(t.User) : "";
    const std::string device = t.Device.Path;
    EXPECT_EQ(ReapChild(StartAs(t.User, run, [&] { return AttachAndTry(device); }, OwnFolder(base, "home", t.User, 0755))),
              t.Expected);
  }

  ASSERT_EQ(write(go[1], &c, 1), 1);
  EXPECT_EQ(ReapChild(alice), 0);
  // Once she lets go, the line is free for him.
  EXPECT_EQ(ReapChild(StartAs(kBob, runtime(kBob), [&] { return AttachAndTry(hers.Path); })), 1);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  std::error_code ec;
  fs::remove_all(base, ec);
}

// The port table is made only in a folder of the user alone: a runtime folder every user
// may write, or another user's, is refused and said; a name another user could take
// first (the old shared-memory folder) is not where the table is, so taking it blocks
// nothing.
TEST(KelvaneUsers, APortTableInAFolderNotTheUsersAloneIsRefusedAndSaid) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
  char tmpl[] = "/tmp/corvanta-users-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string base = tmpl;
  chmod(base.c_str(), 0755);
  const std::string shared = base + "/shared";
  fs::create_directories(shared);
  chmod(shared.c_str(), 01777);
  const std::string oldName = "/dev/shm/corvanta-" + std::to_string(kAlice);
  struct Case {
    const char* What;
    std::string Runtime;
    const char* Said;  // "": the table is mapped
  };
  const Case cases[] = {
      {"a runtime folder every user may write", shared, "belongs to user 0 with mode 1777, not to this user alone"},
      {"another user's runtime folder", OwnFolder(base, "run", kBob, 0700),
       "belongs to user 60002 with mode 0700, not to this user alone"},
      {"a relative runtime folder", "run", "cannot be used: it is no absolute path"},
      {"no runtime folder, the old shared name taken by another user", "", ""},
  };
  const std::string home = OwnFolder(base, "home", kAlice, 0755);
  // What the old shared name would have been: his, open to all.
  ASSERT_EQ(ReapChild(StartAs(kBob, "", [&] {
              umask(0);
              return mkdir(oldName.c_str(), 0777) == 0 ? 0 : 1;
            })),
            0);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.What);
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const int mapped = ReapChild(StartAs(
        kAlice, t.Runtime,
        [&] {
          TSharedPorts ports;
          (void)!write(said[1], ports.Error().data(), ports.Error().size());
          return ports.Mapped() ? 0 : 1;
        },
        home));
    close(said[1]);
    std::string error;
    char buf[512];
    for (ssize_t n; (n = read(said[0], buf, sizeof buf)) > 0;) error.append(buf, static_cast<size_t>(n));
    close(said[0]);
    EXPECT_EQ(mapped, *t.Said ? 1 : 0) << error;
    if (*t.Said) EXPECT_NE(error.find(t.Said), std::string::npos) << error;
    else EXPECT_EQ(error, "");
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  fs::remove_all(oldName, ec);
}

// A port the user's permissions keep from the module: its error says so, names the port
// with its device and the group whose members may open it ("dialout" on Debian).
TEST(KelvaneUsers, APortThePermissionsKeepNamesTheGroupThatGivesIt) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  KelvaneModule M;
  ASSERT_TRUE(M.Loaded());
  char tmpl[] = "/tmp/corvanta-users-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string base = tmpl;
  chmod(base.c_str(), 0755);
  Terminal line;
  ASSERT_FALSE(line.Path.empty());
  const group* dialout = getgrnam("dialout");
  const gid_t gid = dialout ? dialout->gr_gid : 20;
  const std::string groupName = dialout ? "dialout" : "20";
  ASSERT_EQ(chown(line.Path.c_str(), 0, gid), 0);
  ASSERT_EQ(chmod(line.Path.c_str(), 0660), 0);
  const std::string config = OwnFolder(base, "config", kAlice, 0700);
  const std::string expected = "Błąd otwarcia portu. Brak uprawnień do portu COM7 (" + line.Path +
                               "); mają je członkowie grupy " + groupName + ".";
  const std::string device = line.Path;
  const pid_t child = StartAs(kAlice, OwnFolder(base, "run", kAlice, 0700), [&] {
    // Her registry store names the line as COM7.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    corvanta::Registry().WriteString(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey, device, "COM7");
    const int32_t id = M.AddDev("MCOM;7;1;115200;RTU");
    if (id < 1) return 10;
    const int32_t opened = M.OpenDev(id);
    if (opened != CMM_ERR_PORT_OPEN) return 11;
    return corvanta::Cp1250ToUtf8(ModuleErrStr(M, id, opened)) == expected ? 0 : 12;
  });
  EXPECT_EQ(ReapChild(child), 0) << expected;
  std::filesystem::remove_all(base);
}
