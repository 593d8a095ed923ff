#include <gtest/gtest.h>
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
