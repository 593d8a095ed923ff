/*
 * Checks the helpers for paths, folder listings, whole-file reads and ini numbers. The path tests
 * are tables of texts in Windows and Unix notation, while the listing and loading tests work on
 * real files in a temporary folder. One list is passed to GetFileList again and again, so each
 * check also shows that the earlier content was replaced. Half of the link test needs root,
 * because it plants links owned by another user. The last test switches the locale of the whole
 * process and has to put the classic one back for the tests after it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CommaLocale.h"
#include "FolderWatch.h"
#include "HxFileUtils.h"
#include "TempDir.h"

using namespace corvanta;
namespace fs = std::filesystem;

// A letter with a colon, a double backslash and a leading slash all count as a drive. A single
// leading backslash does not, nor does a digit before the colon.
TEST(HxFileUtils, Drives) {
  const struct {
    const char* path;
    bool drive;
  } cases[] = {{"C:\\A", true}, {"a:", true}, {"\\\\srv\\share", true}, {"/home/u", true},
               {"x.txt", false}, {".\\x", false}, {"..\\x", false}, {"\\x", false}, {"", false}, {"1:\\x", false}};
  for (const auto& c : cases) EXPECT_EQ(HasDrive(c.path), c.drive) << c.path;
  std::string tmp = GetTempDir();
  // The closing slash lets a file name be appended directly.
  EXPECT_EQ(tmp.back(), '/');
  EXPECT_TRUE(fs::is_directory(tmp));
}

// The base decides the separator of the result: ../C/x.txt on C:\A\B comes out with backslashes,
// ..\cfg\a.set on /home/u/data with slashes. A path with its own drive replaces the base, but a
// single leading backslash still counts from the base.
TEST(HxFileUtils, ResolveRelativePath) {
  const struct {
    const char* base;
    const char* path;
    const char* result;
  } cases[] = {
      {"C:\\A\\B", "..\\C\\x.txt", "C:\\A\\C\\x.txt"},
      {"C:\\A\\B", ".\\x.txt", "C:\\A\\B\\x.txt"},
      {"C:\\A\\B", "x.txt", "C:\\A\\B\\x.txt"},
      {"C:\\A\\B\\", "x.txt", "C:\\A\\B\\x.txt"},
      {"C:\\A\\B", "\\x.txt", "C:\\A\\B\\x.txt"},
      {"C:\\A\\B", "D:\\y\\x.txt", "D:\\y\\x.txt"},
      {"C:\\A\\B", "../C/x.txt", "C:\\A\\C\\x.txt"},
      {"C:\\A\\B", ".", "C:\\A\\B"},
      {"C:\\A\\B", "..\\x\\..\\y", "C:\\A\\y"},        // every ".." where it stands
      {"C:\\A\\B", "a..b\\x", "C:\\A\\B\\a..b\\x"},    // ".." inside a name is a name
      {"C:\\A\\B", "..\\..\\..\\..\\x", "C:\\x"},      // never above the drive
      {"C:\\A\\B", "sub\\", "C:\\A\\B\\sub\\"},
      {"/home/u/data", "sub/x.cfg", "/home/u/data/sub/x.cfg"},
      {"/home/u/data", "..\\cfg\\a.set", "/home/u/cfg/a.set"},
      {"/home/u/data", "./x", "/home/u/data/x"},
      {"/home/u/data", "/etc/x", "/etc/x"},
      {"/home/u/data", "../../../../x", "/x"},
      {"/", "x", "/x"},
      {"rel/dir", "../x", "rel/x"},
      {"", "x", "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveRelativePath(c.base, c.path), c.result) << c.base << " + " << c.path;

  const struct {
    const char* base;
    const char* path;
    bool inside;
  } inside[] = {
      {"/data", "x/y", true},          {"/data", "x/../y", true},       {"/data", "..\\x", false},
      {"/data", "x/../../y", false},   {"/data", "/etc/passwd", false}, {"/data", "/data/x", true},
      {"C:\\D", "C:\\D\\x", true},     {"C:\\D", "C:\\E\\x", false},    {"/data", ".", true},
  };
  // The path is resolved before it is judged: x/../y stays in /data, while x/../../y becomes /y
  // and is outside. The base itself counts as inside.
  for (const auto& c : inside) EXPECT_EQ(IsPathInside(c.base, c.path), c.inside) << c.base << " + " << c.path;
}

TEST(HxFileUtils, GetFileList) {
  TempDir dir;
  // Each file holds five bytes, the size expected further down.
  for (const char* name : {"b.cfg", "A.CFG", "c.dat", ".hidden.cfg"}) std::ofstream(dir / name) << "12345";
  fs::create_directory(dir / "sub.cfg");
  chmod((dir / "c.dat").c_str(), 0444);

  TFileList list;
  int progress = 0;
  // The mask ignores case, and a folder whose name fits is listed too. The callback runs for the
  // four matches and not for c.dat, and with the last argument false no Info is filled in.
  GetFileList(dir.Path, "*.cfg", list, faAnyFile, [&] { ++progress; }, false);
  std::vector<std::string> names;
  for (auto& i : list) {
    names.push_back(i.Name);
    EXPECT_FALSE(i.Info.has_value());
  }
  // The order is by character code: the dot comes before capitals, and capitals before small
  // letters.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.cfg", "A.CFG", "b.cfg", "sub.cfg"}));
  EXPECT_EQ(progress, 4);

  GetFileList(dir.Path + "/", "*.*", list, faDirectory, nullptr, true);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Name, "sub.cfg");
  ASSERT_TRUE(list[0].Info.has_value());
  EXPECT_EQ(list[0].Info->Attr & faDirectory, faDirectory);

  // Asking for faArchive gives the four plain files, also the hidden and the read-only one, and
  // leaves out the folder.
  GetFileList(dir.Path, "*", list, faArchive, nullptr, true);
  ASSERT_EQ(list.size(), 4u);
  for (auto& i : list) {
    ASSERT_TRUE(i.Info.has_value());
    EXPECT_EQ(i.Info->Size, 5);
    EXPECT_NE(i.Info->Time, 0);
    EXPECT_EQ(i.Info->Attr & faDirectory, 0);
  }
  EXPECT_EQ(list[3].Name, "c.dat");
  EXPECT_EQ(list[3].Info->Attr & faReadOnly, faReadOnly);
  EXPECT_EQ(list[0].Info->Attr & faHidden, faHidden);

  GetFileList(dir.Path, "*", list, faReadOnly, nullptr, false);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Name, "c.dat");

  // An empty folder name must not be taken for the current folder. The list still holds c.dat from
  // the call before, so it has to be emptied.
  GetFileList("", "*", list, faAnyFile, nullptr, false);
  EXPECT_TRUE(list.empty());
  GetFileList(dir / "missing", "*", list, faAnyFile, nullptr, false);
  EXPECT_TRUE(list.empty());
}

// Entries that are links: the user's own stands for its file, another user's for itself;
// what another user's link leads to (a file of the user's, a folder of hers) is neither
// looked at nor listed.
TEST(HxFileUtils, GetFileListLooksThroughNoOtherUsersLink) {
  TempDir dir;
  fs::create_directories(dir / "list");
  std::ofstream(dir / "mine.cfg") << std::string(1000, 'x');
  fs::create_symlink(dir / "mine.cfg", dir / "list/own.cfg");
  TFileList list;
  GetFileList(dir / "list", "*", list, faAnyFile, nullptr, true);
  ASSERT_EQ(list.size(), 1u);
  // 1000 is the size of the file behind the link; the link itself is only as long as the path it
  // stores.
  EXPECT_EQ(list[0].Info->Size, 1000);
  // The check of the user's own link has already run by now, so without root only the second half
  // is skipped.
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  TFolderWatch watch(dir.Path);
  ASSERT_TRUE(PlantForeignLink(dir / "list/other.cfg", dir / "mine.cfg"));
  watch.Events();
  GetFileList(dir / "list", "*", list, faAnyFile, nullptr, true);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, "other.cfg");
  EXPECT_EQ(list[0].Info->Size, static_cast<int64_t>((dir / "mine.cfg").size()));  // the link's own: its text
  ASSERT_TRUE(PlantForeignLink(dir / "list-link", dir / "list"));
  // The result is dropped on purpose: it clears what happened up to now, so the count at the end
  // covers just the listing through the foreign folder link.
  watch.Events();
  GetFileList(dir / "list-link", "*", list, faAnyFile, nullptr, true);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(watch.Events(), 0);
}

TEST(HxFileUtils, LoadFileToStr) {
  TempDir dir;
  // The length is given because a plain literal would end at the zero byte, and the test is about
  // keeping that byte.
  std::ofstream(dir / "f.bin", std::ios::binary) << std::string("a\0b", 3);
  std::string s, err;
  EXPECT_TRUE(LoadFileToStr(dir / "f.bin", s, err));
  EXPECT_EQ(s, std::string("a\0b", 3));
  EXPECT_FALSE(LoadFileToStr(dir / "none.bin", s, err));
  EXPECT_NE(err.find("none.bin"), std::string::npos);
}

namespace {
// The sum 0.1 + 0.2 is not exactly 0.3 in binary, so b shows that the writer rounds to fewer
// digits than the double holds. Only c gets a comma, from the settings passed with it.
std::string IniFloats() {
  TMemIniFile ini;
  ini.LineBreak = "\n";
  IniWriteFloat(ini, "S", "a", 1.5);
  IniWriteFloat(ini, "S", "b", 0.1 + 0.2);
  IniWriteFloatFmt(ini, "S", "c", TFormatSettings{','}, 2.25);
  return ini.GetText();
}
}  // namespace

TEST(HxFileUtils, IniFloats) {
  EXPECT_EQ(IniFloats(), "[S]\na=1.5\nb=0.3\nc=2,25\n\n");
  if (UseCommaLocale().empty()) GTEST_SKIP() << "no comma-decimal locale available on this machine";
  // The same text is expected under the comma locale. EXPECT lets the test run on to the switch
  // back even when this fails.
  EXPECT_EQ(IniFloats(), "[S]\na=1.5\nb=0.3\nc=2,25\n\n");
  UseClassicLocale();
}
