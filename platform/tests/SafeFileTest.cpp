#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "SafeFile.h"
#include "TempFolder.h"

using namespace corvanta;

TEST(SafeFile, BackupNames) {
  const struct {
    const char* name;
    const char* backup;
  } cases[] = {
      {"a.xml", "a.~xml"},
      {"dir/cfg.set", "dir/cfg.~set"},
      {"x/CorvantaV3_ChartPlugins.ini", "x/CorvantaV3_ChartPlugins.~ini"},
      {"noext", "noext~"},
      {"dir.d/noext", "dir.d/noext~"},
      {"C:\\dir.d\\noext", "C:\\dir.d\\noext~"},
      {"a.b.c", "a.b.~c"},
      {"trail.", "trail.~"},
  };
  for (const auto& c : cases) EXPECT_EQ(BackupFileName(c.name), c.backup) << c.name;
}

TEST(SafeFile, WritesReadsAndKeepsBackup) {
  TempFolder dir;
  const std::string file = dir / "a.xml";
  WriteFileSafely(file, "first", true);  // nothing to back up yet
  EXPECT_FALSE(std::filesystem::exists(dir / "a.~xml"));
  EXPECT_EQ(ReadWholeFile(file), "first");

  WriteFileSafely(file, "second", true);
  EXPECT_EQ(ReadWholeFile(file), "second");
  EXPECT_EQ(ReadWholeFile(dir / "a.~xml"), "first");

  WriteFileSafely(file, "third", true);  // an older backup is replaced
  EXPECT_EQ(ReadWholeFile(dir / "a.~xml"), "second");

  WriteFileSafely(file, std::string("\0bin\0", 5), false);  // no backup asked
  EXPECT_EQ(ReadWholeFile(file), std::string("\0bin\0", 5));
  EXPECT_EQ(ReadWholeFile(dir / "a.~xml"), "second");

  // No temporary file is left behind.
  int count = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path)) (void)e, ++count;
  EXPECT_EQ(count, 2);
}

TEST(SafeFile, KeepsModeAndFollowsLinks) {
  TempFolder dir;
  const std::string file = dir / "data.txt";
  WriteFileSafely(file, "x");
  chmod(file.c_str(), 0640);
  WriteFileSafely(file, "y");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ASSERT_EQ(symlink(file.c_str(), (dir / "link.txt").c_str()), 0);
  WriteFileSafely(dir / "link.txt", "through link");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
  EXPECT_EQ(ReadWholeFile(file), "through link");
}

TEST(SafeFile, ErrorsNameTheFile) {
  TempFolder dir;
  try {
    ReadWholeFile(dir / "missing.txt");
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Code, ENOENT);
    EXPECT_NE(e.Message().find("missing.txt"), std::string::npos);
  }
  EXPECT_THROW(ReadWholeFile(dir.Path), EFileError);
  EXPECT_THROW(WriteFileSafely(dir / "no/such/folder/x.txt", "x"), EFileError);
}

// Saving never touches the process's umask: a file another thread creates at the
// same moment must get the permissions the umask gives it, never more.
TEST(SafeFile, NewFilesFollowTheUmaskWithoutChangingIt) {
  TempFolder dir;
  const mode_t old = umask(077);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 150; ++i) WriteFileSafely(dir / ("w" + std::to_string(i) + ".txt"), "x");
    done = true;
  });
  int tooOpen = 0;
  for (int i = 0; !done; ++i) {
    const std::string name = dir / ("m" + std::to_string(i) + ".txt");
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    struct stat st;
    fstat(fd, &st);
    close(fd);
    unlink(name.c_str());
    if (st.st_mode & 077) ++tooOpen;
  }
  writer.join();
  umask(old);
  EXPECT_EQ(tooOpen, 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "w0.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Pieces written one after another replace the file only on Commit; without it the
// old file stays and no temporary file is left.
TEST(SafeFile, WriterReplacesOnlyOnCommit) {
  TempFolder dir;
  const std::string file = dir / "big.csv";
  WriteFileSafely(file, "old");
  {
    TSafeFileWriter w(file);
    w.Write("new ");
    w.Write("pieces");
    EXPECT_EQ(w.Written(), 10u);
    EXPECT_EQ(ReadWholeFile(file), "old");
  }  // dropped without Commit
  EXPECT_EQ(ReadWholeFile(file), "old");
  int count = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path)) (void)e, ++count;
  EXPECT_EQ(count, 1);

  TSafeFileWriter w(file, true);
  w.Write("new ");
  w.Write("pieces");
  w.Commit();
  EXPECT_EQ(ReadWholeFile(file), "new pieces");
  EXPECT_EQ(ReadWholeFile(dir / "big.~csv"), "old");
  EXPECT_THROW(w.Write("late"), EFileError);
}
