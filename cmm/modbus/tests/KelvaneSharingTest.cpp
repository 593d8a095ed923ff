// One serial line shared by devices of one process and by several processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "Cp1250.h"
#include "KelvaneFixture.h"
#include "SharedPorts.h"

using namespace corvanta::sim;
using corvanta::TPortEntry;

namespace {

Bytes TableBytes(void* view) {
  auto* p = static_cast<const uint8_t*>(view);
  return Bytes(p, p + corvanta::kPortTableSize);
}

TPortEntry EntryOf(void* view, int i) {
  TPortEntry e{};
  std::memcpy(&e, static_cast<const uint8_t*>(view) + 16 + 16 * i, sizeof e);
  return e;
}

void SetEntryOf(void* view, int i, const TPortEntry& e) {
  std::memcpy(static_cast<uint8_t*>(view) + 16 + 16 * i, &e, sizeof e);
}

std::vector<int> EntriesOf(void* view, int32_t pid) {
  std::vector<int> found;
  for (int i = 0; i < corvanta::kPortTableEntries; ++i)
    if (EntryOf(view, i).Port != 0 && EntryOf(view, i).Pid == pid) found.push_back(i);
  return found;
}

// Waits for a child and returns its exit code (-1 when it did not exit normally).
int Reap(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A lock file of this user's folder.
std::string LockPath(const std::string& name) {
  std::string why;
  return corvanta::PortTableFolder(why) + "/" + name;
}

// A child that takes something (Take) and waits, holding it, until it is killed; -1 when
// it could not be made or did not get it.
pid_t ChildHolding(const std::function<bool()>& Take) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    if (!Take()) _exit(2);
    char c = 1;
    (void)!write(ready[1], &c, 1);
    for (;;) pause();
  }
  close(ready[1]);  // a child that fails closes the last writer: the read ends
  char c = 0;
  const bool holds = child > 0 && read(ready[0], &c, 1) == 1;
  close(ready[0]);
  if (child > 0 && !holds) {
    kill(child, SIGKILL);
    Reap(child);
  }
  return holds ? child : -1;
}

// A child holding the lock file.
pid_t ChildHoldingLock(const std::string& path) {
  return ChildHolding([&] {
    std::string why;
    static auto lock = corvanta::TFileLock::Open(path, why);  // kept until the child is killed
    return lock && lock->Lock(5000);
  });
}

// A child holding the serial device as serial programs lock it.
pid_t ChildHoldingPort(const std::string& device) {
  return ChildHolding([&] {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  });
}

}  // namespace

TEST_F(KelvaneTest, OneProcessKeepsOneEntryPerPort) {
  Start();
  void* view = M.GetGlobPtr();
  ASSERT_NE(view, nullptr);
  const uint8_t signature[16] = {0xDC, 0x2F, 0x45, 0x8C, 0x4D, 0x2C, 0x86, 0x4F,
                                 0xBE, 0x6B, 0xE3, 0x96, 0x1D, 0xB3, 0xD9, 0xA4};
  EXPECT_EQ(std::memcmp(view, signature, 16), 0);
  std::vector<int> mine = EntriesOf(view, getpid());
  ASSERT_EQ(mine.size(), 1u);
  TPortEntry e = EntryOf(view, mine[0]);
  EXPECT_EQ(e.Port, kPort);
  EXPECT_EQ(e.PortHandle, M.GetPortHandle(Id));
  EXPECT_GE(e.SemHandle, 0);

  // A second device on the same line shares the port and the entry.
  int32_t second = M.AddDev(("MCOM;" + std::to_string(kPort) + ";1").c_str());
  ASSERT_EQ(M.OpenDev(second), 0);
  EXPECT_EQ(M.GetPortHandle(second), M.GetPortHandle(Id));
  EXPECT_EQ(EntriesOf(view, getpid()), mine);
  // Closing one leaves the line working for the other.
  EXPECT_NE(M.CloseDev(Id), 0);
  uint8_t v = 0;
  EXPECT_EQ(M.ReadCtrl(second, 1, &v), 0);
  EXPECT_EQ(EntriesOf(view, getpid()).size(), 1u);
  EXPECT_EQ(M.DelDev(second), 0);
  EXPECT_TRUE(EntriesOf(view, getpid()).empty());
  ASSERT_EQ(M.OpenDev(Id), 0);
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), 0);

  // A port that cannot be opened leaves the table as it was.
  Bytes before = TableBytes(view);
  int32_t missing = M.AddDev("MCOM;98;1");
  EXPECT_EQ(M.OpenDev(missing), 4);
  EXPECT_EQ(TableBytes(view), before);
  EXPECT_EQ(M.DelDev(missing), 0);
}

TEST_F(KelvaneTest, AFullTableClaimsNothingAndDeadProcessesLoseTheirEntries) {
  Start();
  void* view = M.GetGlobPtr();
  // Fill every free entry as this (living) process.
  std::vector<int> filled;
  for (int i = 0; i < corvanta::kPortTableEntries; ++i) {
    if (EntryOf(view, i).Port == 0) {
      SetEntryOf(view, i, {1000 + i, static_cast<int32_t>(getpid()), -1, -1});
      filled.push_back(i);
    }
  }
  Bytes before = TableBytes(view);
  int32_t other = M.AddDev("MCOM;97;1");
  EXPECT_EQ(M.OpenDev(other), 2);
  EXPECT_EQ(TableBytes(view), before);

  // An entry of a process that has ended is freed by the next attach.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(Reap(dead), 0);
  SetEntryOf(view, filled.back(), {kPort, static_cast<int32_t>(dead), 5, 6});
  Config.MapPort(97, Sim->SlavePath());
  EXPECT_EQ(M.OpenDev(other), 0);
  EXPECT_TRUE(EntriesOf(view, dead).empty());
  for (int i : filled)
    if (EntryOf(view, i).Pid == getpid() && EntryOf(view, i).Port >= 1000) SetEntryOf(view, i, {0, 0, -1, -1});
  EXPECT_EQ(M.DelDev(other), 0);
}

TEST_F(KelvaneTest, TwoProcessesShareOneLineWithoutMixingFrames) {
  // Memory requests: their answers have a fixed length and end as soon as they are whole.
  constexpr int kRounds = 150;
  const Bytes shared = Pattern(200, 3);
  Dev.AddMemory(0, 0x4000, shared);
  Dev.AddMemory(0, 0x8000, 4 * kRounds, 0);  // this process writes here
  Dev.AddMemory(0, 0x9000, 4 * kRounds, 0);  // the other one here
  Start();
  pid_t child = fork();
  if (child == 0) {
    // The other process: a device of its own on the same line, through its own entry.
    int32_t id = M.AddDev(("MCOM;" + std::to_string(kPort) + ";1").c_str());
    int failures = M.OpenDev(id) == 0 ? 0 : 100;
    for (int i = 0; i < kRounds; ++i) {
      Bytes stamp = Stamp(1, i), back(40);
      if (M.WriteMem(id, stamp.data(), 0x9000 + 4 * i, 4) != 0) ++failures;
      if (M.ReadMem(id, back.data(), 0x4000, 40) != 0 || back != Bytes(shared.begin(), shared.begin() + 40))
        ++failures;
    }
    M.DelDev(id);
    _exit(failures > 99 ? 99 : failures);
  }
  ASSERT_GT(child, 0);
  int failures = 0;
  for (int i = 0; i < kRounds; ++i) {
    Bytes back(200), stamp = Stamp(0, i);
    if (M.ReadMem(Id, back.data(), 0x4000, 200) != 0 || back != shared) ++failures;
    if (M.WriteMem(Id, stamp.data(), 0x8000 + 4 * i, 4) != 0) ++failures;
  }
  EXPECT_EQ(Reap(child), 0);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Sim->BadFrames(), 0u);
  EXPECT_EQ(Sim->Requests().size(), 5u * kRounds);  // the long memory read takes two blocks
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(Dev.Memory(0, 0x8000 + 4 * i, 4), Stamp(0, i)) << i;
    ASSERT_EQ(Dev.Memory(0, 0x9000 + 4 * i, 4), Stamp(1, i)) << i;
  }
}

TEST_F(KelvaneTest, TheOtherProcessKeepsTheLineWhenTheFirstLetsGo) {
  Start();
  void* view = M.GetGlobPtr();
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  if (child == 0) {
    int32_t id = M.AddDev(("MCOM;" + std::to_string(kPort) + ";1").c_str());
    char c = M.OpenDev(id) == 0 ? 1 : 0;
    (void)!write(ready[1], &c, 1);
    if (read(go[0], &c, 1) != 1) _exit(3);
    uint8_t v = 0;
    _exit(M.ReadCtrl(id, 1, &v) == 0 ? 0 : 4);
  }
  ASSERT_GT(child, 0);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(EntriesOf(view, child).size(), 1u);
  EXPECT_EQ(M.DelDev(Id), 0);  // this process lets go of the line
  Id = -1;
  EXPECT_TRUE(EntriesOf(view, getpid()).empty());
  EXPECT_EQ(EntriesOf(view, child).size(), 1u);
  ASSERT_EQ(write(go[1], &c, 1), 1);
  EXPECT_EQ(Reap(child), 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

TEST_F(KelvaneTest, AnEntryFreedBySomeoneElseIsMadeAgainWithoutClosingTheLine) {
  Start();
  void* view = M.GetGlobPtr();
  std::vector<int> mine = EntriesOf(view, getpid());
  ASSERT_EQ(mine.size(), 1u);
  const intptr_t handle = M.GetPortHandle(Id);
  // Another process took this one for ended and freed its entry.
  SetEntryOf(view, mine[0], {0, 0, -1, -1});
  int32_t second = M.AddDev(("MCOM;" + std::to_string(kPort) + ";1").c_str());
  ASSERT_EQ(M.OpenDev(second), 0);
  EXPECT_EQ(M.GetPortHandle(second), handle);
  mine = EntriesOf(view, getpid());
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(EntryOf(view, mine[0]).PortHandle, handle);
  uint8_t v = 0;
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), 0);  // the line was not closed under the first device
  EXPECT_EQ(M.DelDev(second), 0);
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), 0);
  EXPECT_EQ(EntriesOf(view, getpid()).size(), 1u);
}

TEST_F(KelvaneTest, AKilledProcessDoesNotBlockTheLine) {
  Start();
  pid_t child = fork();
  if (child == 0) {
    // Asks a device that never answers: it holds the line through all its tries.
    int32_t id = M.AddDev(("MCOM;" + std::to_string(kPort) + ";9").c_str());
    if (M.OpenDev(id) != 0) _exit(2);
    uint8_t v = 0;
    for (;;) M.ReadCtrl(id, 1, &v);
  }
  ASSERT_GT(child, 0);
  ASSERT_TRUE(Sim->WaitForRequests(1, std::chrono::seconds(10)));
  ASSERT_EQ(Sim->Requests()[0].Device, 9);
  kill(child, SIGKILL);
  EXPECT_EQ(Reap(child), -1);

  uint8_t v = 0;
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), 0);  // the lock its holder left behind is taken over
  // Its entry is freed at the next attach.
  int32_t again = M.AddDev(("MCOM;" + std::to_string(kPort) + ";1").c_str());
  ASSERT_EQ(M.OpenDev(again), 0);
  EXPECT_TRUE(EntriesOf(M.GetGlobPtr(), child).empty());
  EXPECT_EQ(M.ReadCtrl(again, 1, &v), 0);
  EXPECT_EQ(M.DelDev(again), 0);
}

TEST_F(KelvaneTest, AGuardLeftHeldByAKilledProcessIsTakenOver) {
  ASSERT_TRUE(M.Loaded());
  const pid_t child = ChildHoldingLock(LockPath(corvanta::kPortTableGuardName));
  ASSERT_GT(child, 0);
  kill(child, SIGKILL);  // dies holding the table's guard
  EXPECT_EQ(Reap(child), -1);
  Start();  // attaches through the guard
  uint8_t v = 0;
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), 0);
}

TEST_F(KelvaneTest, ALineLockWhoseHolderEndedUnnoticedIsTakenOver) {
  Start();
  pid_t child = fork();
  if (child == 0) {
    // Takes the line's lock on the device and closes it while holding it, then ends
    // without a word.
    const int fd = open(Sim->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) _exit(3);
    auto lock = corvanta::TFileLock::OnDevice(fd, Sim->SlavePath());
    if (!lock->Lock(5000)) _exit(2);
    lock.reset();
    close(fd);
    _exit(0);
  }
  ASSERT_GT(child, 0);
  ASSERT_EQ(Reap(child), 0);
  uint8_t v = 0;
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), 0);
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), 0);
}

// Another program that holds the device (as serial programs lock it) keeps the line
// from this module for as long as it holds it, and the error names the port.
TEST_F(KelvaneTest, APortHeldByAnotherProgramIsNamed) {
  Start();
  const pid_t child = ChildHoldingPort(Sim->SlavePath());
  ASSERT_GT(child, 0);
  uint8_t v = 0;
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), 16);
  EXPECT_EQ(corvanta::Cp1250ToUtf8(ErrStr(Id, 16)), "Brak dostępu do semafora portu. Port COM7 (" + Sim->SlavePath() +
                                ") jest zajęty przez inny proces.");
  EXPECT_EQ(corvanta::Cp1250ToUtf8(ErrStr(-1, 16)), "Brak dostępu do semafora portu.");  // no device, no port to name
  kill(child, SIGKILL);
  EXPECT_EQ(Reap(child), -1);
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), 0);
}

// A transaction waiting for a line that another program holds gives way at once to a
// break (the caller's cancel, the program ending) and to the device's close, instead of
// waiting out the lock's time.
TEST_F(KelvaneTest, AWaitForAHeldLineEndsOnBreakAndOnClose) {
  Start();
  const pid_t child = ChildHoldingPort(Sim->SlavePath());
  ASSERT_GT(child, 0);
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "close" : "break");
    std::atomic<int32_t> code{-1};
    std::thread reader([&] {
      uint8_t v = 0;
      code = M.ReadCtrl(Id, 1, &v);
    });
    // The wait shows nothing outside: the reader is given time to be in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (closing)
      EXPECT_NE(M.CloseDev(Id), 0);  // the port released
    else
      EXPECT_EQ(M.SetBreakFlag(Id, 1), 0);
    reader.join();
    EXPECT_EQ(code.load(), CMM_ERR_ABORTED);  // not 16: the lock's time was not waited out
    EXPECT_EQ(M.SetBreakFlag(Id, 0), 0);
  }
  kill(child, SIGKILL);
  EXPECT_EQ(Reap(child), -1);
  EXPECT_EQ(M.OpenDev(Id), 0);
  uint8_t v = 0;
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), 0);
}

// The file lock between processes and between threads of one process: a waiter gives
// up after its own time while the holder keeps it, and gets it once the holder ends.
TEST(FileLock, WaitsItsTimeAndIsFreedWhenItsHolderEnds) {
  const std::string name = LockPath("__corvanta_test_lock_" + std::to_string(getpid()) + "__");
  std::string why;
  auto mine = corvanta::TFileLock::Open(name, why);
  ASSERT_TRUE(mine);
  pid_t child = ChildHoldingLock(name);
  ASSERT_GT(child, 0);
  EXPECT_FALSE(mine->Lock(50));
  kill(child, SIGKILL);
  EXPECT_EQ(Reap(child), -1);
  ASSERT_TRUE(mine->Lock(5000));

  // Another thread of this process waits for this one's hold, although both use one
  // description of the lock file.
  std::atomic<int> got{-1};
  std::thread other([&] { got = mine->Lock(50) ? 1 : 0; });
  other.join();
  EXPECT_EQ(got.load(), 0);
  mine->Unlock();
  std::thread again([&] {
    got = mine->Lock(5000) ? 1 : 0;
    if (got) mine->Unlock();
  });
  again.join();
  EXPECT_EQ(got.load(), 1);
  // A forked child that uses the parent's lock object does not share the parent's hold
  // through the description it inherited.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  child = fork();
  if (child == 0) {
    char g = 0;
    if (read(go[0], &g, 1) != 1) _exit(2);
    _exit(mine->Lock(50) ? 3 : 0);
  }
  ASSERT_TRUE(mine->Lock(1000));
  const char c = 1;
  (void)!write(go[1], &c, 1);
  EXPECT_EQ(Reap(child), 0);
  mine->Unlock();
  close(go[0]);
  close(go[1]);
  unlink(name.c_str());
}
