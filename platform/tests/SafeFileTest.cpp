#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "FileSizeLimit.h"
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

// A program stopped between its backup and its rename leaves the backup one file with
// the original; the next write still leaves nothing behind.
TEST(SafeFile, BackupThatIsTheOriginalLeavesNoTemporary) {
  TempFolder dir;
  const std::string file = dir / "SPIS.XML";
  WriteFileSafely(file, "old", false);
  ASSERT_EQ(link(file.c_str(), (dir / "SPIS.~XML").c_str()), 0);
  WriteFileSafely(file, "new", true);
  EXPECT_EQ(ReadWholeFile(file), "new");
  EXPECT_EQ(ReadWholeFile(dir / "SPIS.~XML"), "old");
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir.Path)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SPIS.XML", "SPIS.~XML"}));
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
  // A named pipe would hold the reader until someone writes: it is refused at once.
  ASSERT_EQ(mkfifo((dir / "pipe.ini").c_str(), 0600), 0);
  try {
    ReadWholeFile(dir / "pipe.ini");
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_NE(e.Message().find("pipe.ini\": not a regular file"), std::string::npos) << e.Message();
  }
  EXPECT_THROW(OpenRegularFile("/dev/null"), EFileError);
  // A full disk names the file being saved, not the temporary that is gone with the failure.
  WriteFileSafely(dir / "panel.set", "old");
  try {
    FileSizeLimit full(4);
    WriteFileSafely(dir / "panel.set", "longer than four bytes");
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Code, EFBIG);
    EXPECT_NE(e.Message().find("panel.set\""), std::string::npos) << e.Message();
    EXPECT_EQ(e.Message().find(".tmp"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(ReadWholeFile(dir / "panel.set"), "old");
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

namespace {

std::vector<std::string> FolderNames(const std::string& Folder) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(Folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A process that replaces File with Bytes and ends without any clean-up at Stop.
void WriteAndDieAt(TSafeWriteStep Stop, const std::string& File, const std::string& Bytes) {
  static TSafeWriteStep stopAt;
  stopAt = Stop;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SafeWriteStepHook = [](TSafeWriteStep step, const std::string&) {
      if (step == stopAt) _exit(0);
    };
    WriteFileSafely(File, Bytes, true);
    _exit(1);  // the step was never reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "never stopped";
}

}  // namespace

// Stopped at any point of a replacement, the file is there whole under its name, the
// old version or the new; the recovery then only clears the temporary files away.
TEST(SafeFile, StopAtAnyPointLeavesTheWholeFileUnderItsName) {
  for (TSafeWriteStep step : {TSafeWriteStep::TemporaryWritten, TSafeWriteStep::BackupMade}) {
    TempFolder dir;
    const std::string file = dir / "SPIS.XML";
    WriteFileSafely(file, "<old/>", true);
    WriteFileSafely(file, "<older-kept/>", true);
    WriteFileSafely(file, "<old/>", true);
    WriteAndDieAt(step, file, "<new/>");
    ASSERT_TRUE(std::filesystem::exists(file)) << static_cast<int>(step);
    EXPECT_EQ(ReadWholeFile(file), "<old/>");
    const TSafeFileRecovery r = RecoverSafeFile(file, [](const std::string& b) { return b == "<new/>"; });
    EXPECT_EQ(r.RestoredFrom, "");
    EXPECT_FALSE(r.Removed.empty());
    EXPECT_EQ(ReadWholeFile(file), "<old/>");
    EXPECT_EQ(FolderNames(dir.Path), (std::vector<std::string>{"SPIS.XML", "SPIS.~XML"}));
  }
}

// Files a program derives anew are replaced as safely but not flushed, only in the
// thread that says so: a stop at any point still leaves the old file or the new one
// whole under its name, and no temporary file once the replacement is done.
TEST(SafeFile, UnflushedWritesReplaceWithoutFlushing) {
  TempFolder dir;
  const std::string file = dir / "rec.LOC";
  WriteFileSafely(file, "old");
  const uint64_t start = SafeFileFlushCount();
  {
    TUnflushedWrites derived;
    WriteFileSafely(file, "new");
    EXPECT_EQ(ReadWholeFile(file), "new");
    {
      TUnflushedWrites nested;
      TSafeFileWriter w(file);
      w.Write("newer");
      w.Commit();
    }
    EXPECT_EQ(ReadWholeFile(file), "newer");
    WriteFileSafely(file, "newest", true);
    EXPECT_EQ(SafeFileFlushCount(), start);
    std::thread other([&] { WriteFileSafely(dir / "user.xml", "<kept/>"); });
    other.join();
    EXPECT_EQ(SafeFileFlushCount(), start + 2);  // the other thread's file and folder
  }
  EXPECT_EQ(ReadWholeFile(file), "newest");
  EXPECT_EQ(ReadWholeFile(dir / "rec.~LOC"), "newer");
  EXPECT_EQ(FolderNames(dir.Path), (std::vector<std::string>{"rec.LOC", "rec.~LOC", "user.xml"}));
  WriteFileSafely(file, "flushed");
  EXPECT_EQ(SafeFileFlushCount(), start + 4);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TUnflushedWrites derived;
    SafeWriteStepHook = [](TSafeWriteStep step, const std::string&) {
      if (step == TSafeWriteStep::TemporaryWritten) _exit(0);
    };
    WriteFileSafely(file, "cut");
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadWholeFile(file), "flushed");
}

// What an earlier stop between the two renames left: no file under the name, the backup
// and the written temporary file.
TEST(SafeFile, RecoveryTakesACompleteTemporaryOrTheBackup) {
  const struct {
    std::vector<std::pair<std::string, std::string>> Files;  // name, bytes; the later newer
    std::string Expected, From;
  } cases[] = {
      {{{"a.~xml", "<old/>"}, {"a.xml.tmp0000abcd0001", "<new/>"}}, "<new/>", "a.xml.tmp0000abcd0001"},
      {{{"a.~xml", "<old/>"}, {"a.xml.tmp0000abcd0001", "<ne"}}, "<old/>", "a.~xml"},
      {{{"a.xml.tmp0000abcd0001", "<new/>"}, {"a.xml.tmp0000abcd0002", "<newer/>"}}, "<newer/>",
       "a.xml.tmp0000abcd0002"},
      {{{"a.xml.tmp0000abcd0001", "<ne"}}, "", ""},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    int age = 100;
    for (const auto& [name, bytes] : c.Files) {
      WriteFileSafely(dir / name, bytes);
      const auto t = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(age--);
      std::filesystem::last_write_time(dir / name, t);
    }
    std::filesystem::create_symlink("elsewhere", dir / "a.~xml.tmp0000abcd0003");  // not a file: stays
    const TSafeFileRecovery r = RecoverSafeFile(
        dir / "a.xml", [](const std::string& b) { return b.size() > 2 && b.substr(b.size() - 2) == "/>"; });
    EXPECT_EQ(r.RestoredFrom, c.From.empty() ? "" : dir / c.From);
    std::vector<std::string> left = FolderNames(dir.Path);
    std::vector<std::string> expected;
    if (!c.Expected.empty()) {
      EXPECT_EQ(ReadWholeFile(dir / "a.xml"), c.Expected);
      expected.push_back("a.xml");
    }
    if (c.Files[0].first == "a.~xml") expected.push_back("a.~xml");
    expected.push_back("a.~xml.tmp0000abcd0003");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << c.Expected;
  }
  // Only the writer's own names count as its temporary files.
  EXPECT_TRUE(IsSafeWriteTemporary("a.xml.tmp0123456789ab", "a.xml"));
  for (const char* other :
       {"a.xml.tmp0123456789a", "a.xml.tmp0123456789abc", "a.xml.tmp0123456789ag", "b.xml.tmp0123456789ab"})
    EXPECT_FALSE(IsSafeWriteTemporary(other, "a.xml")) << other;
}

// Every file's temporary leftovers go, whatever the file; other names stay.
TEST(SafeFile, LeftoversOfEveryFileInAFolderGo) {
  TempFolder dir;
  for (const char* name : {"a.inf.tmp0123456789ab", "b.cfg.tmp00000000ffff", ".~c.dat.tmp0123456789ab", "keep.inf",
                           "keep.tmp0123", "x.tmp0123456789abc"})
    WriteFileSafely(dir / name, "x");
  const std::vector<std::string> removed =
      RemoveSafeWriteLeftovers(dir.Path, [](const std::string& n) { return n.rfind(".~", 0) == 0; });
  EXPECT_EQ(removed.size(), 2u);
  EXPECT_EQ(FolderNames(dir.Path),
            (std::vector<std::string>{".~c.dat.tmp0123456789ab", "keep.inf", "keep.tmp0123", "x.tmp0123456789abc"}));
}

namespace {

// Bytes that differ from one position to the next, so that a block written twice,
// dropped or out of order shows.
std::string Pattern(size_t Size) {
  std::string bytes(Size, '\0');
  uint32_t x = 0x12345678u;
  for (char& ch : bytes) {
    x = x * 1664525u + 1013904223u;
    ch = static_cast<char>(x >> 24);
  }
  return bytes;
}

}  // namespace

// A streamed writer puts every byte in order whatever the sizes of the file and of its
// pieces against its blocks (4 MiB) and the device's alignment (4 KiB).
TEST(SafeFile, StreamedWriterWritesEveryByteInOrder) {
  constexpr size_t KiB = 1024, MiB = 1024 * 1024;
  const struct {
    size_t size, piece;
  } cases[] = {
      {0, 1},          {1, 1},
      {4095, 1000},    {4096, 4096},
      {4097, 4096},    {4 * MiB - 1, 64 * KiB},
      {4 * MiB, 4 * MiB}, {4 * MiB + 1, 777777},
      {9 * MiB, 9 * MiB},  {13 * MiB + 12345, MiB + 3},
      {20 * MiB + 4096, 256 * KiB},
  };
  TempFolder dir;
  const std::string file = dir / "export.csv";
  WriteFileSafely(file, "old");
  for (const auto& c : cases) {
    const std::string bytes = Pattern(c.size);
    TSafeFileWriter w(file, false, TSafeFileWriter::Streamed);
    for (size_t at = 0; at < bytes.size(); at += c.piece)
      w.Write(std::string_view(bytes).substr(at, c.piece));
    EXPECT_EQ(w.Written(), c.size);
    w.Commit();
    EXPECT_TRUE(ReadWholeFile(file) == bytes) << c.size << " in pieces of " << c.piece;
    EXPECT_EQ(FolderNames(dir.Path), std::vector<std::string>{"export.csv"}) << c.size;
  }
}

// A streamed write that fails on the way (here the file-size limit of the process) or
// is dropped before Commit leaves the old file under its name and no temporary file.
TEST(SafeFile, StreamedWriterFailingOrDroppedKeepsOldFile) {
  TempFolder dir;
  const std::string file = dir / "export.csv";
  WriteFileSafely(file, "old");
  const std::string bytes = Pattern(24 * 1024 * 1024);
  {
    TSafeFileWriter w(file, false, TSafeFileWriter::Streamed);
    w.Write(bytes);
  }  // dropped without Commit while its thread may still be writing
  EXPECT_EQ(ReadWholeFile(file), "old");
  EXPECT_EQ(FolderNames(dir.Path), std::vector<std::string>{"export.csv"});

  // The limit holds for the child process only.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{6 * 1024 * 1024, 6 * 1024 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    try {
      TSafeFileWriter w(file, false, TSafeFileWriter::Streamed);
      for (size_t at = 0; at < bytes.size(); at += 256 * 1024)
        w.Write(std::string_view(bytes).substr(at, 256 * 1024));
      w.Commit();
    } catch (const EFileError& e) {
      _exit(e.Code == EFBIG ? 0 : 2);
    }
    _exit(1);  // the failure went unreported
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadWholeFile(file), "old");
  EXPECT_EQ(FolderNames(dir.Path), std::vector<std::string>{"export.csv"});
}
