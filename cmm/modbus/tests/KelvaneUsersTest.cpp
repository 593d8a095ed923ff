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

// Runs Body as the user in a child; Body's result (0-255) is the exit code, -1 when the
// child did not end by itself.
pid_t StartAs(uid_t uid, const std::string& runtime, const std::function<int()>& body) {
  pid_t child = fork();
  if (child != 0) return child;
  if (runtime.empty()) unsetenv("XDG_RUNTIME_DIR");
  else setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(200);
  _exit(body());
}

int Reap(pid_t child) {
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
  auto runtime = [&](uid_t uid) {
    const std::string folder = base + "/run-" + std::to_string(uid);
    fs::create_directories(folder);
    EXPECT_EQ(chown(folder.c_str(), uid, uid), 0);
    chmod(folder.c_str(), 0700);
    return folder;
  };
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
    EXPECT_EQ(Reap(StartAs(t.User, run, [&] { return AttachAndTry(device); })), t.Expected);
  }

  ASSERT_EQ(write(go[1], &c, 1), 1);
  EXPECT_EQ(Reap(alice), 0);
  // Once she lets go, the line is free for him.
  EXPECT_EQ(Reap(StartAs(kBob, runtime(kBob), [&] { return AttachAndTry(hers.Path); })), 1);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  std::error_code ec;
  fs::remove_all(base, ec);
  fs::remove_all("/dev/shm/corvanta-" + std::to_string(kBob), ec);
}
