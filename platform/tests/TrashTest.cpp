#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
