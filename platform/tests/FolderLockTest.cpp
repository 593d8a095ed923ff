#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "FolderLock.h"
#include "SafeFile.h"
#include "TempFolder.h"

using namespace corvanta;

// One holder at a time, also within one process; the others learn who holds it.
TEST(FolderLock, OneHolderNamedToTheOthers) {
  TempFolder dir;
  const std::string file = dir / "CorvantaV3.lock";
  TFolderLock first, second;
  ASSERT_TRUE(first.TryLock(file));
  EXPECT_TRUE(first.Held());
  EXPECT_EQ(ReadWholeFile(file), TFolderLock::OwnText());
  EXPECT_FALSE(second.TryLock(file));
  EXPECT_FALSE(second.Held());
  EXPECT_EQ(second.Error(), 0);
  EXPECT_NE(second.Owner().find("process " + std::to_string(getpid())), std::string::npos) << second.Owner();
  first.Release();
  EXPECT_TRUE(second.TryLock(file));
  EXPECT_EQ(second.Owner(), "");
  EXPECT_TRUE(std::filesystem::exists(file));  // the file stays for the next holder

  TFolderLock nowhere;
  EXPECT_FALSE(nowhere.TryLock(dir / "no/such/folder/CorvantaV3.lock"));
  EXPECT_EQ(nowhere.Error(), ENOENT);
}

// A holder that died in any way leaves its name in the file but no hold: the next
// program takes the folder over and writes its own name.
TEST(FolderLock, LockOfAProcessThatDiedIsTakenOver) {
  TempFolder dir;
  const std::string file = dir / "CorvantaV3.lock";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TFolderLock lock;
    const char ok = lock.TryLock(file) ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  TFolderLock mine;
  EXPECT_FALSE(mine.TryLock(file));
  EXPECT_NE(mine.Owner().find("process " + std::to_string(pid)), std::string::npos) << mine.Owner();
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(mine.TryLock(file));
  EXPECT_EQ(ReadWholeFile(file), TFolderLock::OwnText());
  close(ready[0]);
  close(ready[1]);
}

// A program that ended while it took another user's lock file over, after making its own
// file and before giving it the lock file's name, left that file behind: the next holder
// clears it and is not stopped by it. A takeover still under way keeps its file.
TEST(FolderLock, WhatAnEndedTakeOverLeftIsClearedByTheNextHolder) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's lock file needs root";
  constexpr uid_t kOther = 60091;
  struct TCase {
    const char* What;
    bool OthersLockFile;  // the lock file is another user's: this holder takes it over
    bool StillHeld;       // the file left is held by a takeover under way
  } cases[] = {
      {"another user's lock file, taken over", true, false},
      {"the user's own lock file", false, false},
      {"a takeover under way", false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TempFolder dir;
    const std::string file = dir / "CorvantaV3.lock";
    const std::string left = dir / ".CorvantaV3.lock.new";
    WriteFileSafely(file, "host=h\npid=1\nuser=other\n");
    if (c.OthersLockFile) {
      ASSERT_EQ(chown(file.c_str(), kOther, kOther), 0);
    }
    // As an ended takeover leaves it: its own name written, its lock gone with it.
    WriteFileSafely(left, "host=h\npid=2\nuser=root\n");
    const int held = c.StillHeld ? open(left.c_str(), O_RDWR | O_CLOEXEC) : -1;
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (c.StillHeld) {
      ASSERT_EQ(fcntl(held, F_OFD_SETLK, &fl), 0);
    }
    TFolderLock lock;
    ASSERT_TRUE(lock.TryLock(file)) << lock.Owner() << lock.Why();
    EXPECT_EQ(ReadWholeFile(file), TFolderLock::OwnText());
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(std::filesystem::exists(left), c.StillHeld);
    if (held >= 0) close(held);
  }
}
