#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ExchangedPair.h"
#include "OtherDisk.h"
#include "SafeFile.h"
#include "TempFolder.h"
#include "Trash.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

class TrashTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    FHad = old != nullptr;
    if (old) FOld = old;
    setenv("XDG_DATA_HOME", (Data / "share").c_str(), 1);
  }
  void TearDown() override {
    if (FHad)
      setenv("XDG_DATA_HOME", FOld.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  TempFolder Data;
  TempFolder Work;

private:
  bool FHad = false;
  std::string FOld;
};

}  // namespace

TEST_F(TrashTest, MovesFilesWithInfoAndFreeNames) {
  EXPECT_EQ(TrashFolder(), Data / "share/Trash");
  const std::string file = Work / "rep ort.cfg";
  std::ofstream(file) << "one";
  ASSERT_TRUE(MoveToTrash(file));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(ReadWholeFile(Data / "share/Trash/files/rep ort.cfg"), "one");
  std::string info = ReadWholeFile(Data / "share/Trash/info/rep ort.cfg.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u);
  EXPECT_NE(info.find("/rep%20ort.cfg\nDeletionDate="), std::string::npos) << info;

  std::ofstream(file) << "two";  // same name again: a free name is taken
  ASSERT_TRUE(MoveToTrash(file));
  EXPECT_EQ(ReadWholeFile(Data / "share/Trash/files/rep ort.2.cfg"), "two");
  EXPECT_TRUE(fs::exists(Data / "share/Trash/info/rep ort.2.cfg.trashinfo"));

  fs::create_directory(Work / "folder");
  std::ofstream(Work / "folder/inner") << "x";
  ASSERT_TRUE(MoveToTrash(Work / "folder"));
  EXPECT_TRUE(fs::exists(Data / "share/Trash/files/folder/inner"));

  errno = 0;
  EXPECT_FALSE(MoveToTrash(Work / "missing"));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(TrashTest, DeletesWhenTrashCannotBeMade) {
  // A file where the trash folder should be: nothing can be moved there.
  fs::create_directories(Data / "share");
  std::ofstream(Data / "share/Trash") << "blocker";
  const std::string file = Work / "a.txt";
  std::ofstream(file) << "x";
  ASSERT_TRUE(MoveToTrash(file));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(TrashTest, AFolderIsOneEntryThatRestoresIt) {
  const std::string dir = Work / "Pole \u0142";
  fs::create_directories(dir + "/COMTRADE");
  std::ofstream(dir + "/COMTRADE/r1.cfg") << "one";
  fs::create_symlink("COMTRADE/r1.cfg", dir + "/last");
  ASSERT_TRUE(MoveToTrash(dir + "/"));
  EXPECT_FALSE(fs::exists(dir));
  const std::string info = ReadWholeFile(Data / "share/Trash/info/Pole \u0142.trashinfo");
  const std::string path = Work.Path + "/Pole%20%C5%82";
  ASSERT_EQ(info.rfind("[Trash Info]\nPath=" + path + "\nDeletionDate=", 0), 0u) << info;
  EXPECT_EQ(info.size(), std::string("[Trash Info]\nPath=" + path + "\nDeletionDate=2026-12-14T10:20:30\n").size());
  fs::rename(Data / "share/Trash/files/Pole \u0142", dir);
  EXPECT_EQ(ReadWholeFile(dir + "/last"), "one");
}

TEST_F(TrashTest, FromAnotherFileSystemToItsTopFolderTrash) {
  OtherFileSystem other;
  if (other.Path.empty()) GTEST_SKIP() << "no second writable file system at /dev/shm";
  TopTrashOfTest top("/dev/shm");
  if (top.Path.empty()) GTEST_SKIP() << "/dev/shm already has a trash of this user";
  const std::string dir = other.Path + "/dev 1";
  fs::create_directories(dir);
  std::ofstream(dir + "/a.cfg") << "x";
  ASSERT_TRUE(MoveToTrash(dir));
  EXPECT_FALSE(fs::exists(dir));
  // Its path is told from the top folder, and it never crossed to the home trash.
  const std::string name = fs::path(other.Path).filename().string();
  EXPECT_EQ(ReadWholeFile(top.Path + "/files/dev 1/a.cfg"), "x");
  const std::string info = ReadWholeFile(top.Path + "/info/dev 1.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + name + "/dev%201\nDeletionDate=", 0), 0u) << info;
  EXPECT_EQ(fs::status(top.Path).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(Data / "share/Trash/files/dev 1"));
}

TEST_F(TrashTest, FromAnotherFileSystemCopiedWholeWhenItHasNoTrash) {
  OtherFileSystem other;
  if (other.Path.empty()) GTEST_SKIP() << "no second writable file system at /dev/shm";
  TopTrashOfTest top("/dev/shm");
  if (top.Path.empty()) GTEST_SKIP() << "/dev/shm already has a trash of this user";
  std::ofstream(top.Path) << "not a folder";  // no trash can be made there
  const std::string dir = other.Path + "/dev 1";
  fs::create_directories(dir + "/sub");
  std::ofstream(dir + "/sub/a.cfg") << "x";
  fs::create_symlink("sub/a.cfg", dir + "/link");
  ASSERT_TRUE(MoveToTrash(dir));
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(ReadWholeFile(Data / "share/Trash/files/dev 1/link"), "x");
  EXPECT_TRUE(fs::is_symlink(Data / "share/Trash/files/dev 1/link"));
  const std::string info = ReadWholeFile(Data / "share/Trash/info/dev 1.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + other.Path + "/dev%201\nDeletionDate=", 0), 0u) << info;
}

// What a copy from another disk left when its program died (its part, and the info
// file that claimed the name it never took) is cleared by the next such copy; a part
// whose program still runs, and an info file whose entry did arrive, stay.
TEST_F(TrashTest, ACopyLeftByADeadProgramIsClearedByTheNextCopy) {
  OtherFileSystem other;
  if (other.Path.empty()) GTEST_SKIP() << "no second writable file system at /dev/shm";
  TopTrashOfTest top("/dev/shm");
  if (top.Path.empty()) GTEST_SKIP() << "/dev/shm already has a trash of this user";
  std::ofstream(top.Path) << "not a folder";
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const fs::path trash = Data / "share/Trash";
  const std::string dead = ".corvanta-copy-" + std::to_string(gone) + "-";
  const std::string live = ".corvanta-copy-" + std::to_string(getpid()) + "-";
  fs::create_directories(trash / "files" / (dead + "half") / "sub");
  std::ofstream(trash / "files" / (dead + "half") / "sub/a.cfg") << "x";
  std::ofstream(trash / "files" / (dead + "whole")) << "x";
  std::ofstream(trash / "files" / "whole") << "x";
  std::ofstream(trash / "files" / (live + "running")) << "x";
  fs::create_directories(trash / "info");
  for (const char* name : {"half", "whole", "running"})
    std::ofstream(trash / "info" / (std::string(name) + ".trashinfo")) << "[Trash Info]\n";
  const std::string dir = other.Path + "/dev 2";
  fs::create_directories(dir);
  ASSERT_TRUE(MoveToTrash(dir));
  EXPECT_TRUE(fs::exists(trash / "files/dev 2"));
  EXPECT_FALSE(fs::exists(trash / "files" / (dead + "half")));
  EXPECT_FALSE(fs::exists(trash / "info/half.trashinfo"));
  EXPECT_FALSE(fs::exists(trash / "files" / (dead + "whole")));
  EXPECT_TRUE(fs::exists(trash / "files/whole"));
  EXPECT_TRUE(fs::exists(trash / "info/whole.trashinfo"));
  EXPECT_TRUE(fs::exists(trash / "files" / (live + "running")));
  EXPECT_TRUE(fs::exists(trash / "info/running.trashinfo"));
}

TEST_F(TrashTest, FromAnotherFileSystemToItsTrashWhenTheHomeTrashCannotBeMade) {
  OtherFileSystem other;
  if (other.Path.empty()) GTEST_SKIP() << "no second writable file system at /dev/shm";
  TopTrashOfTest top("/dev/shm");
  if (top.Path.empty()) GTEST_SKIP() << "/dev/shm already has a trash of this user";
  fs::create_directories(Data / "share");
  std::ofstream(Data / "share/Trash") << "blocker";
  const std::string file = other.Path + "/a.cfg";
  std::ofstream(file) << "x";
  ASSERT_TRUE(MoveToTrash(file));
  EXPECT_EQ(ReadWholeFile(top.Path + "/files/a.cfg"), "x");
}

TEST_F(TrashTest, ThroughALinkIntoAnotherFileSystemToThatFileSystemsTrash) {
  OtherFileSystem other;
  if (other.Path.empty()) GTEST_SKIP() << "no second writable file system at /dev/shm";
  TopTrashOfTest top("/dev/shm");
  if (top.Path.empty()) GTEST_SKIP() << "/dev/shm already has a trash of this user";
  fs::create_directory_symlink(other.Path, Work / "stick");
  std::ofstream(other.Path + "/a.cfg") << "x";
  ASSERT_TRUE(MoveToTrash(Work / "stick/a.cfg"));
  const std::string name = fs::path(other.Path).filename().string();
  const std::string info = ReadWholeFile(top.Path + "/info/a.cfg.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + name + "/a.cfg\nDeletionDate=", 0), 0u) << info;
  EXPECT_FALSE(fs::exists(other.Path + "/.Trash-" + std::to_string(geteuid())));
}

TEST_F(TrashTest, NothingCopiedFromAFolderWhoseEntriesCannotBeRemoved) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write any folder";
  OtherFileSystem other;
  if (other.Path.empty()) GTEST_SKIP() << "no second writable file system at /dev/shm";
  TopTrashOfTest top("/dev/shm");
  if (top.Path.empty()) GTEST_SKIP() << "/dev/shm already has a trash of this user";
  std::ofstream(top.Path) << "not a folder";  // no trash on that disk: only a copy home could be made
  const std::string stick = other.Path + "/stick";
  fs::create_directories(stick + "/dev 1");
  std::ofstream(stick + "/dev 1/a.cfg") << "x";
  fs::permissions(stick, fs::perms::owner_read | fs::perms::owner_exec);
  errno = 0;
  EXPECT_FALSE(MoveToTrash(stick + "/dev 1"));
  EXPECT_EQ(errno, EACCES);
  fs::permissions(stick, fs::perms::owner_all);
  EXPECT_EQ(ReadWholeFile(stick + "/dev 1/a.cfg"), "x");
  EXPECT_FALSE(fs::exists(Data / "share/Trash/files/dev 1"));
}

namespace {

// Old and Dev2 in Folder exchange their names at Step of Old's move: the move is refused,
// each keeps what it held under the name the other user gave it, and no trash takes
// anything. Trashes: every trash folder the move could have used.
void ExpectAnExchangeMovesNothing(const std::string& Folder, TTrashStep Step, bool Folders,
                                  const std::vector<std::string>& Trashes) {
  TExchangedPair pair(Folder, Folders);
  const std::string old = TExchangedPair::Held(pair.Old), dev2 = TExchangedPair::Held(pair.Dev2);
  pair.ExchangeAt(Step);
  const TTrashResult r = TrashEntry(pair.Old);
  ASSERT_TRUE(pair.Exchanged);
  EXPECT_FALSE(r.Gone);
  EXPECT_EQ(r.Fault, TTrashFault::Replaced);
  EXPECT_EQ(r.Code, ESTALE);
  EXPECT_EQ(TExchangedPair::Held(pair.Old), dev2);
  EXPECT_EQ(TExchangedPair::Held(pair.Dev2), old);
  EXPECT_EQ(TExchangedPair::Entries(Folder).size(), 2u);  // nothing set aside stays behind
  for (const std::string& trash : Trashes) {
    EXPECT_EQ(TExchangedPair::Entries(trash + "/files"), std::vector<std::string>{}) << trash;
    EXPECT_EQ(TExchangedPair::Entries(trash + "/info"), std::vector<std::string>{}) << trash;
  }
}

}  // namespace

// Another user exchanges the name of what is being moved to the trash with another
// folder's, between the look and the rename: nothing of his goes, and nothing moves.
TEST_F(TrashTest, AnExchangedNameMovesNothingElseOnOneDisk) {
  for (const bool folders : {true, false}) {
    SCOPED_TRACE(folders ? "folders" : "files");
    ExpectAnExchangeMovesNothing(Work / (folders ? "folders" : "files"), TTrashStep::Judged, folders,
                                 {Data / "share/Trash"});
  }
}

// The same from another disk: into that disk's trash (the rename), or copied into the
// home trash (before the copy, or after it and before the original is removed, when the
// copy went again).
TEST_F(TrashTest, AnExchangedNameMovesOrDestroysNothingElseFromAnotherDisk) {
  OtherFileSystem other;
  if (other.Path.empty()) GTEST_SKIP() << "no second writable file system at /dev/shm";
  TopTrashOfTest top("/dev/shm");
  if (top.Path.empty()) GTEST_SKIP() << "/dev/shm already has a trash of this user";
  const struct {
    const char* Name;
    bool DiskTrash;
    TTrashStep Step;
  } cases[] = {
      {"into the disk's trash", true, TTrashStep::Judged},
      {"copied home, before the copy", false, TTrashStep::Judged},
      {"copied home, before the remove", false, TTrashStep::Copied},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const bool folders : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (folders ? ", folders" : ", files"));
      std::error_code ec;
      fs::remove_all(top.Path, ec);
      if (!c.DiskTrash) std::ofstream(top.Path) << "not a folder";
      std::vector<std::string> trashes = {Data / "share/Trash"};
      if (c.DiskTrash) trashes.push_back(top.Path);
      ExpectAnExchangeMovesNothing(other.Path + "/" + std::to_string(n++), c.Step, folders, trashes);
    }
  }
}

// A retry after a refusal names the object judged the first time: whatever stands at the
// name since is not taken for it.
TEST_F(TrashTest, AnEntryExpectedIsTheOnlyOneThatGoes) {
  TExchangedPair pair(Work / "pair", true);
  struct stat seen;
  ASSERT_EQ(lstat(pair.Old.c_str(), &seen), 0);
  ASSERT_EQ(renameat2(AT_FDCWD, pair.Old.c_str(), AT_FDCWD, pair.Dev2.c_str(), RENAME_EXCHANGE), 0);
  TTrashResult r = TrashEntry(pair.Old, TTrashKind::Folder, &seen);
  EXPECT_EQ(r.Fault, TTrashFault::Replaced);
  EXPECT_EQ(TExchangedPair::Held(pair.Old), "dev2,dev2");
  EXPECT_EQ(TExchangedPair::Entries(Data / "share/Trash/files"), std::vector<std::string>{});
  r = TrashEntry(pair.Dev2, TTrashKind::Folder, &seen);
  EXPECT_TRUE(r.Gone);
  EXPECT_EQ(TExchangedPair::Held(Data / "share/Trash/files/Dev2"), "old,old");
}
