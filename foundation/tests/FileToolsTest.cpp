/*
 * Checks reading and comparing of ini files, file signatures, path and text helpers, decoding of
 * text files, and deletion through the trash. The tests work on real files: TempDir gives each its
 * folders, WriteBytes fills them, and the function under test is judged by its return value and by
 * what is left on disk. Trash tests also need a TrashHere, because the trash location comes from
 * XDG_DATA_HOME, a variable the whole process shares. Cases that depend on root rights, a second
 * file system or an installed locale skip themselves where these are absent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>

#include "CommaLocale.h"
#include "ExchangedPair.h"
#include "FileSignature.h"
#include "FileTools.h"
#include "FolderWatch.h"
#include "IniFile.h"
#include "Language.h"
#include "OtherDisk.h"
#include "ReopenList.h"
#include "SafeFile.h"
#include "StreamIni.h"
#include "TempDir.h"
#include "XmlNode.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

void WriteBytes(const std::string& file, std::string_view bytes) { WriteFileSafely(file, bytes); }

// Points the trash at a temporary folder for the life of the object.
class TrashHere {
public:
  // Needs the data folder declared before it: objects go in reverse order, so the variable is set
  // back before that folder object ends. Nested objects work for the same reason, the inner one
  // restoring the outer one's path.
  explicit TrashHere(const std::string& dataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    FHad = old != nullptr;
    if (old) FOld = old;
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  }
  ~TrashHere() {
    if (FHad)
      setenv("XDG_DATA_HOME", FOld.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

private:
  // Tells a variable that was unset from one set to an empty text; the first must be unset again,
  // not set to "".
  bool FHad = false;
  std::string FOld;
};

// Gathers the lines CompareWith hands to its callback, in the order they come, and passes its
// verdict out through result, so that a test can check both.
std::vector<std::string> CompareLines(const TStreamIniFile& mine, const TMemIniFile& other, bool& result) {
  std::vector<std::string> lines;
  result = mine.CompareWith(other, [&](const std::string& l) { lines.push_back(l); });
  return lines;
}

}  // namespace

TEST(StreamIni, LoadFromStrings) {
  TStreamIniFile ini;
  // One list for many rules: y stands before any header and lands in the section with the empty
  // name, the last of the three x lines wins, blanks around section, key and value are trimmed,
  // and both "flag" and "z=" count as existing keys.
  ini.LoadFromStrings({"y=3", "[A]", "x=1", "x=", "x=2", "  ; note", "", " [ B ] ", " k = v w ", "flag", "z="});
  EXPECT_EQ(ini.ReadString("A", "x", "?"), "2");
  EXPECT_EQ(ini.ReadString("", "y", "?"), "3");
  EXPECT_EQ(ini.ReadString("B", "k", "?"), "v w");
  EXPECT_TRUE(ini.ValueExists("B", "flag"));
  EXPECT_TRUE(ini.ValueExists("B", "z"));
  EXPECT_EQ(ini.ReadString("B", "z", "?"), "");
  // A second load replaces the first, so y is gone; a key with an empty value is still a key.
  ini.LoadFromStrings({"[A]", "x="});
  EXPECT_TRUE(ini.ValueExists("A", "x"));
  EXPECT_FALSE(ini.ValueExists("", "y"));
  // A line without a name and a header without its closing bracket are both dropped. The broken
  // header opens no section, so ok still falls into A.
  ini.LoadFromStrings({"[A]", "=nameless", "[broken=1", "ok=1"});
  EXPECT_EQ(ini.ReadSection("A"), (std::vector<std::string>{"ok"}));
}

TEST(StreamIni, CompareWith) {
  TStreamIniFile mine;
  TStreamIniFile other;
  bool result = true;

  mine.LoadFromStrings({"[A]", "x=1", "n=5"});
  // x differs and n is missing from other, which gives two lines. The key "only" goes unreported,
  // since keys found just in other are the work of the second pass. The expected texts hold two
  // backslashes and a backslash followed by n, not a line break.
  other.LoadFromStrings({"[A]", "x=2", "only=7"});
  EXPECT_EQ(CompareLines(mine, other, result),
            (std::vector<std::string>{"Differences in A\\\\x: [1]->[2]\\n", "New key A\\\\n: [5]\\n"}));
  EXPECT_FALSE(result);  // the second pass does not run

  mine.LoadFromStrings({"[A]", "y=1"});
  // With no differing value the second pass runs and reports z. Keys that exist on one side only
  // leave the result true; a differing value makes it false.
  other.LoadFromStrings({"[A]", "z=2"});
  EXPECT_EQ(CompareLines(mine, other, result),
            (std::vector<std::string>{"New key A\\\\y: [1]\\n", "Key no exist A\\\\z: [2]\\n"}));
  EXPECT_TRUE(result);

  mine.LoadFromStrings({"[A]", "v=Abc"});
  other.LoadFromStrings({"[a]", "V=abc"});  // names without regard to case, values exactly
  EXPECT_EQ(CompareLines(mine, other, result), (std::vector<std::string>{"Differences in A\\\\v: [Abc]->[abc]\\n"}));
  // The callback may be null: the verdict is still worked out, with nobody told the details.
  EXPECT_FALSE(mine.CompareWith(other, nullptr));
  other.LoadFromStrings({"[A]", "v=Abc"});
  EXPECT_TRUE(CompareLines(mine, other, result).empty());
  EXPECT_TRUE(result);
}

TEST(FileSignature, NoticesChanges) {
  TempDir dir;
  const std::string file = dir / "cfg.set";
  TFileSignature sig;
  // SetFileName takes a reading at once, so Exists is valid without a call of ReadSignature; a
  // missing file is a normal state, not an error.
  sig.SetFileName(file);
  EXPECT_EQ(sig.FileName, file);
  EXPECT_FALSE(sig.Exists);

  WriteBytes(file, "12345");
  // A second object is used because sig keeps its earlier reading, of the missing file, until it
  // is told to read again. That makes the two unequal.
  TFileSignature fresh;
  fresh.SetFileName(file);
  EXPECT_TRUE(fresh.Exists);
  EXPECT_EQ(fresh.Size, 5);
  EXPECT_NE(fresh.Date, 0);
  EXPECT_FALSE(fresh == sig);

  TFileSignature kept = fresh;
  // The length changes from 5 to 7, so the signatures differ even if both writes fall within one
  // tick of the file clock.
  WriteBytes(file, "1234567");
  fresh.ReadSignature();
  EXPECT_EQ(fresh.Size, 7);
  EXPECT_FALSE(fresh == kept);

  fs::remove(file);
  fresh.ReadSignature();
  EXPECT_FALSE(fresh.Exists);
  EXPECT_EQ(fresh.Size, 7);  // kept from the last reading

  fresh.SetFileName(dir.Path);  // a folder is not a file
  EXPECT_FALSE(fresh.Exists);
}

// A device folder another user swapped for his link to a folder of the user's: what the
// program watches or offers there (a configuration's signature, a recent recording) is
// not looked for through the link.
TEST(FileSignature, LooksThroughNoOtherUsersLink) {
  TempDir dir;
  const std::string dev = dir / "team/Dev";
  TPlantedLink link(dir / "mine", dev, {"cfg.set", "r1.cfg"});
  if (!link.Planted) GTEST_SKIP() << "planting another user's link needs root";
  TFileSignature sig;
  sig.SetFileName(dev + "/cfg.set");
  EXPECT_FALSE(sig.Exists);
  TReopenList recent(10);
  // Adding the name raises no error; the file is just not offered in the menu.
  recent.AddFile(dev + "/r1.cfg");
  EXPECT_TRUE(recent.MenuEntries().empty());
}

TEST(FileTools, SmallTexts) {
  const struct {
    const char* in;
    const char* out;
  } tmp[] = {{"C:\\dir\\rep.cfg", "C:\\dir\\rep~~.cfg"}, {"report.txt", "report~~.txt"}, {"noext", "noext~~"},
             {"dir.d/noext", "dir.d/noext~~"}, {"/a/b.c.d", "/a/b.c~~.d"}};
  // The two tildes go before the last dot of the file name. A dot in a folder name does not count:
  // "dir.d/noext" gets them at its end.
  for (auto& c : tmp) EXPECT_EQ(MakeTmpFileName(c.in), c.out) << c.in;

  const struct {
    const char* text;
    bool ident;
  } idents[] = {{"AB_1-c", true}, {"A B", false}, {"", false}, {"zaż", false}, {"x.y", false}, {"_", true}};
  // Accepted are ASCII letters, digits, underscore and hyphen. An empty text, a blank, a dot or a
  // Polish letter makes the answer false.
  for (auto& c : idents) EXPECT_EQ(IsIdentStr(c.text), c.ident) << c.text;

  // The mask is the second non-empty part between the bars. "|*.cfg" has just one such part once
  // the empty one is dropped, so it falls back to "*.*" as a text without bars does.
  EXPECT_EQ(GetFilterMask("Pliki konfiguracji|*.set"), "*.set");
  EXPECT_EQ(GetFilterMask("*.cfg"), "*.*");
  EXPECT_EQ(GetFilterMask("|*.cfg"), "*.*");  // empty parts are dropped
  EXPECT_EQ(GetFilterMask("a|b|c"), "b");

  // Set by hand right before the call, as any library call in between could change errno.
  errno = ENOENT;
  EXPECT_EQ(GetLastErrorStr(), "No such file or directory");
}

TEST(FileTools, Macros) {
  auto dev17 = [](const std::string& name, std::string& value) {
    if (name == "DEV_ID") value = "17";
  };
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"Dev: $$<DEV_ID>$$", "Dev: 17"},
      {"Dev: $$<OTHER>$$.", "Dev: OTHER=???."},
      {"$$<DEV_ID>$$$$<DEV_ID>$$", "1717"},
      {"no fields", "no fields"},
      {"open $$<DEV_ID and more", "open $$<DEV_ID and more"},
      {"a $$<DEV_ID>$$ b $$<x", "a 17 b $$<x"},
      {"$$<>$$", "=???"},
  };
  for (auto& c : cases) {
    // Starts with other text to show that the result is replaced, not added to. In the table, a
    // field without its closing mark is copied as it stands, even after a field that was filled.
    std::string result = "old";
    ReplaceTextMacros(c.text, result, dev17);
    EXPECT_EQ(result, c.result) << c.text;
  }
  std::string result;
  ReplaceTextMacros("Dev: $$<DEV_ID>$$", result, [](const std::string&, std::string&) {});
  EXPECT_EQ(result, "Dev: DEV_ID=???");
  // An exception thrown by the callback must reach the caller of ReplaceTextMacros.
  EXPECT_THROW(ReplaceTextMacros("$$<X>$$", result, [](const std::string&, std::string&) { throw Exception("x"); }),
               Exception);
}

TEST(FileTools, Shortening) {
  // The limit counts the dots too: "C:\", three dots and "\file.cfg" make exactly 15. The file
  // name itself is kept whole even when it exceeds the limit, as in the next case, and a limit of
  // 0 means no shortening.
  EXPECT_EQ(ShortenPath("C:\\dir1\\dir2\\file.cfg", 15), "C:\\...\\file.cfg");
  EXPECT_EQ(ShortenPath("abcdefghij", 5), "...abcdefghij");
  EXPECT_EQ(ShortenPath("C:\\a\\b.cfg", 50), "C:\\a\\b.cfg");
  EXPECT_EQ(ShortenPath("C:\\a\\b.cfg", 0), "C:\\a\\b.cfg");
  EXPECT_EQ(ShortenPath("/home/user/very/long/folder/file.cfg", 20), "/home/us.../file.cfg");
  // The second argument is the position, counted from 1, where the kept tail starts. Position 8
  // keeps "789", and with three dots one character of the head fits into 7. From position 3 the
  // tail alone has 8 characters, so the head goes and the result is longer than asked.
  EXPECT_EQ(ShortenStrAt("0123456789", 8, 7), "0...789");
  EXPECT_EQ(ShortenStrAt("0123456789", 3, 7), "...23456789");
  // Counted from 1, so that 0 can mean no delimiter; both kinds of slash count.
  EXPECT_EQ(LastPathDelimiterPos("C:\\dir/x"), 7);
  EXPECT_EQ(LastPathDelimiterPos("x"), 0);

  std::string long300(300, 'x');
  // The dots are part of the limit: 247 characters and three dots make 250.
  std::string cut = CutStrWithDots(long300, 250);
  EXPECT_EQ(cut.size(), 250u);
  EXPECT_EQ(cut.substr(247), "...");
  EXPECT_EQ(CutStrWithDots("short", 250), "short");
  // Characters, not bytes: a Polish letter is never cut in half.
  EXPECT_EQ(CutStrWithDots("zażółćgęślą", 6), "zaż...");
  // Counted in characters this is 2 + 3 + 9 = 14; a count of bytes would cut earlier, as each
  // Polish letter takes two in UTF-8.
  EXPECT_EQ(ShortenPath("/ąęść/żółw/plik.cfg", 14), "/ą.../plik.cfg");
}

TEST(FileTools, ByteOrderMarksAndUnicodeFiles) {
  TempDir dir;
  // Texts with a zero byte that matters are built with an explicit length, because a std::string
  // made from a bare literal ends at the first zero. The false rows include marks broken off
  // early, such as 00 00 FE.
  const struct {
    std::string bytes;
    bool bom;
  } boms[] = {
      {"\xEF\xBB\xBFx", true},  {"\xFF\xFE", true},         {"\xFE\xFF\x00", true},
      {std::string("\xFF\xFE\x00\x00", 4), true},           {std::string("\x00\x00\xFE\xFF", 4), true},
      {std::string("\xFE\x00", 2), false},                  {"", false},
      {std::string("\x00\x00\xFE", 3), false},              {"plain", false},
  };
  int i = 0;
  for (auto& c : boms) {
    std::string file = dir / ("b" + std::to_string(i++));
    WriteBytes(file, c.bytes);
    EXPECT_EQ(FileHasBOM(file), c.bom) << i;
  }
  EXPECT_THROW(FileHasBOM(dir / "missing"), EFileError);

  // Without a mark the bytes are read as little-endian UTF-16, so 41 00 42 00 is "AB"; FE FF
  // switches to big-endian. In the sixth row 42 43 is U+4342, three bytes in UTF-8. The pair D83D
  // DE00 joins into U+1F600, while a lone D800 becomes the replacement character U+FFFD.
  const struct {
    std::string bytes;
    TStringList lines;
  } files[] = {
      {std::string("\xFE\xFF\x00\x41\x00\x42", 6), {"AB"}},
      {std::string("\x41\x00\x42\x00", 4), {"AB"}},
      {std::string("\xFF\xFE\x41\x00\x0D\x00\x0A\x00\x42\x00", 10), {"A", "B"}},
      {std::string("\xFF\xFE\x7C\x01\x42\x00\x00\x00\x43\x00", 10), {"żB"}},  // ends at the zero character
      {std::string("\xFF\xFE\x41\x00\x42", 5), {"AB"}},  // odd length: the last byte stands alone
      {std::string("\xFF\xFE\x41\x00\x42\x43", 6), {"A\xE4\x8D\x82"}},
      {std::string("\x41", 1), {"A"}},
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), {"\xF0\x9F\x98\x80"}},  // a surrogate pair
      {std::string("\xFF\xFE\x00\xD8", 4), {"\xEF\xBF\xBD"}},              // a lone surrogate
      {"", {}},
  };
  i = 0;
  for (auto& c : files) {
    std::string file = dir / ("u" + std::to_string(i++));
    WriteBytes(file, c.bytes);
    // The old line must vanish, also for an empty file, which gives an empty list.
    TStringList lines = {"old"};
    LoadUnicodeFile(file, lines);
    EXPECT_EQ(lines, c.lines) << i;
  }
  TStringList lines;
  EXPECT_THROW(LoadUnicodeFile(dir / "missing", lines), EFileError);
}

TEST(FileTools, LoadTextFileByMark) {
  TempDir dir;
  // The UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16 one, so the longer mark has
  // to be tried first; otherwise the fourth file would be taken for UTF-16. A file without a mark
  // is read as code page 1250, where B3 is "ł". A line end at the close of the file adds no empty
  // line, but an empty line inside is kept.
  const struct {
    std::string bytes;
    TStringList lines;
  } files[] = {
      {"plain\r\nzwyk\xB3y\r\n", {"plain", "zwykły"}},                      // code page 1250
      {"\xEF\xBB\xBFza\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\n", {"zażółć"}},     // UTF-8 with its mark
      {std::string("\xFF\xFE\x41\x00\x0A\x00\x42\x00", 8), {"A", "B"}},     // UTF-16
      {std::string("\xFF\xFE\x00\x00\x41\x00\x00\x00\x7C\x01\x00\x00", 12), {"Aż"}},  // UTF-32 LE
      {std::string("\x00\x00\xFE\xFF\x00\x00\x00\x41", 8), {"A"}},                    // UTF-32 BE
      {"a\n\nb", {"a", "", "b"}},
  };
  int i = 0;
  for (auto& c : files) {
    std::string file = dir / ("t" + std::to_string(i++));
    WriteBytes(file, c.bytes);
    TStringList lines;
    LoadTextFile(file, lines);
    EXPECT_EQ(lines, c.lines) << i;
  }
}

TEST(FileTools, DeleteDirTreeKeepsWhatLinksPointTo) {
  TempDir data, work;
  TrashHere trash(data / "share");
  const std::string tree = work / "tree";
  fs::create_directories(tree + "/sub/deeper");
  WriteBytes(tree + "/a.cfg", "a");
  WriteBytes(tree + "/sub/b.dat", "b");
  WriteBytes(tree + "/sub/deeper/c.inf", "c");
  fs::create_directories(work / "outside");
  WriteBytes(work / "outside/keep.txt", "keep");
  fs::create_directory_symlink(work / "outside", tree + "/sub/link-to-outside");
  fs::create_symlink(work / "outside/keep.txt", tree + "/file-link");
  fs::create_symlink(work / "nowhere", tree + "/dangling");

  // Files reach the trash one by one and side by side: c.inf from two levels down lies next to
  // a.cfg. A link is moved as a link, so what it points to outside the tree stays. The result is 0
  // or an errno value.
  EXPECT_EQ(DeleteDirTree(tree + "/"), 0);
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_EQ(ReadWholeFile(work / "outside/keep.txt"), "keep");
  EXPECT_TRUE(fs::exists(data / "share/Trash/files/a.cfg"));
  EXPECT_TRUE(fs::exists(data / "share/Trash/files/c.inf"));
  EXPECT_TRUE(fs::is_symlink(data / "share/Trash/files/link-to-outside"));

  // The folder given must not be a link itself.
  fs::create_directory_symlink(work / "outside", work / "linked-tree");
  EXPECT_EQ(DeleteDirTree(work / "linked-tree"), ENOTDIR);
  EXPECT_TRUE(fs::exists(work / "outside/keep.txt"));
  EXPECT_EQ(DeleteDirTree(work / "missing"), ENOENT);
}

TEST(FileTools, MoveDirToRecycleBinMakesOneEntryOrDeletesWhereNoTrashIs) {
  TempDir data, work;
  TrashHere trash(data / "share");
  const std::string tree = work / "dev 1";
  fs::create_directories(tree + "/sub");
  WriteBytes(tree + "/a.cfg", "a");
  WriteBytes(tree + "/sub/b.dat", "b");
  // Unlike DeleteDirTree, this moves the folder as one entry with its inner structure, and the
  // trailing slash must not spoil the entry's name.
  EXPECT_EQ(MoveDirToRecycleBin(tree + "/"), 0);
  EXPECT_FALSE(fs::exists(tree));
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(data / "share/Trash/files")) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"dev 1"});
  EXPECT_EQ(ReadWholeFile(data / "share/Trash/files/dev 1/sub/b.dat"), "b");
  EXPECT_TRUE(fs::exists(data / "share/Trash/info/dev 1.trashinfo"));

  // A link is not followed, a missing folder is said.
  fs::create_directories(work / "outside");
  fs::create_directory_symlink(work / "outside", work / "linked");
  EXPECT_EQ(MoveDirToRecycleBin(work / "linked"), ENOTDIR);
  EXPECT_EQ(MoveDirToRecycleBin(work / "missing"), ENOENT);

  // No trash can be made: deleted file by file, as DeleteDirTree does.
  TempDir blocked;
  TrashHere none(blocked / "share");
  fs::create_directories(blocked / "share");
  // A plain file where the Trash folder should be keeps any trash from being made there, which
  // forces the fallback.
  WriteBytes(blocked / "share/Trash", "not a folder");
  fs::create_directories(tree + "/sub");
  WriteBytes(tree + "/sub/b.dat", "b");
  EXPECT_EQ(MoveDirToRecycleBin(tree), 0);
  EXPECT_FALSE(fs::exists(tree));
}

TEST(FileTools, MoveDirToRecycleBinLeavesWhatCannotBeRemovedWithoutTrashingItAgain) {
  // Permission bits do not hold root back, so the locked folder below would be deleted and the
  // test would prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write any folder";
  OtherFileSystem other;
  if (other.Path.empty()) GTEST_SKIP() << "no second writable file system at /dev/shm";
  TopTrashOfTest top("/dev/shm");
  if (top.Path.empty()) GTEST_SKIP() << "/dev/shm already has a trash of this user";
  WriteBytes(top.Path, "not a folder");  // only a copy into the home trash can be made
  TempDir data;
  TrashHere trash(data / "share");
  const std::string tree = other.Path + "/dev 1";
  fs::create_directories(tree + "/locked");
  WriteBytes(tree + "/locked/a.cfg", "a");
  // Read and search rights without write: a.cfg can be copied, but not removed from its folder.
  // The copy into the trash therefore succeeds and the removal afterwards fails with EACCES.
  fs::permissions(tree + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(MoveDirToRecycleBin(tree), EACCES);
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(data / "share/Trash/files")) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"dev 1"});  // the whole copy made once, kept
  EXPECT_EQ(ReadWholeFile(data / "share/Trash/files/dev 1/locked/a.cfg"), "a");
  EXPECT_EQ(ReadWholeFile(tree + "/locked/a.cfg"), "a");  // and the folder still under its name
  // Gives the write right back, without which the test's leftovers could not be removed.
  fs::permissions(tree + "/locked", fs::perms::owner_all);
}

// The tree's delete of a device folder (Yes) while another user exchanges its name with a
// neighbour's, or where the move fails: nothing of the neighbour goes, and a move that
// fails deletes nothing in its stead.
TEST(FileTools, MoveDirToRecycleBinThatFailsDeletesNothing) {
  TempDir data, work;
  TrashHere trash(data / "share");
  OtherFileSystem other;
  const bool otherDisk = !other.Path.empty();
  TopTrashOfTest top("/dev/shm");
  if (otherDisk && !top.Path.empty()) WriteBytes(top.Path, "not a folder");  // copied into the home trash
  // Step names the moment of the move at which the two folders change names. Judged comes before
  // anything is moved or copied, Copied between the finished copy and the removal of the source.
  const struct {
    const char* Name;
    bool OtherDisk;
    TTrashStep Step;
  } cases[] = {
      {"one disk, exchanged before the move", false, TTrashStep::Judged},
      {"another disk, exchanged before the copy", true, TTrashStep::Judged},
      {"another disk, exchanged before the remove", true, TTrashStep::Copied},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Skips a single row with continue, because GTEST_SKIP would leave the whole test and lose the
    // row that needs just one disk.
    if (c.OtherDisk && (!otherDisk || top.Path.empty())) {
      std::cout << "[ SKIPPED  ] " << c.Name << ": no second file system at /dev/shm without a trash of this user\n";
      continue;
    }
    TExchangedPair pair((c.OtherDisk ? other.Path : work.Path) + "/" + std::to_string(n++), true);
    pair.ExchangeAt(c.Step);
    EXPECT_EQ(MoveDirToRecycleBin(pair.Old), ESTALE);
    // Had the exchange not taken place, the checks below would say nothing about it, so the test
    // stops here.
    ASSERT_TRUE(pair.Exchanged);
    // Both folders are whole, merely under each other's names. The trash is empty even in the
    // Copied row, so a copy already made is taken out again when the move fails.
    EXPECT_EQ(TExchangedPair::Held(pair.Old), "dev2,dev2");
    EXPECT_EQ(TExchangedPair::Held(pair.Dev2), "old,old");
    EXPECT_EQ(TExchangedPair::Entries(data / "share/Trash/files"), std::vector<std::string>{});
  }
  // A folder whose copy fails (a pipe is no file to keep) stays whole where it was, the
  // pipe too.
  if (!otherDisk || top.Path.empty()) GTEST_SKIP() << "no second file system at /dev/shm without a trash of this user";
  const std::string tree = other.Path + "/dev 2";
  fs::create_directories(tree + "/sub");
  WriteBytes(tree + "/sub/a.cfg", "a");
  ASSERT_EQ(mkfifo((tree + "/sub/pipe").c_str(), 0600), 0);
  // The copy stops at the pipe with EINVAL. Neither a partial copy nor its info record may stay
  // behind in the trash.
  EXPECT_EQ(MoveDirToRecycleBin(tree), EINVAL);
  EXPECT_EQ(ReadWholeFile(tree + "/sub/a.cfg"), "a");
  EXPECT_TRUE(fs::is_fifo(tree + "/sub/pipe"));
  EXPECT_EQ(TExchangedPair::Entries(data / "share/Trash/files"), std::vector<std::string>{});
  EXPECT_EQ(TExchangedPair::Entries(data / "share/Trash/info"), std::vector<std::string>{});
}

TEST(FileTools, RecycleBin) {
  TempDir data, work;
  TrashHere trash(data / "share");
  // Failure is told by false, not by an exception. A folder is refused and left in place, as this
  // function takes files only.
  EXPECT_FALSE(DeleteFileToRecycleBin(work / "missing.txt"));
  fs::create_directory(work / "folder");
  EXPECT_FALSE(DeleteFileToRecycleBin(work / "folder"));
  EXPECT_TRUE(fs::exists(work / "folder"));
  const std::string file = work / std::string(300, 'n');  // longer than the old 256-byte path limit
  std::string longName = work.Path + "/" + std::string(200, 'n') + ".txt";
  WriteBytes(longName, "x");
  EXPECT_TRUE(DeleteFileToRecycleBin(longName));
  EXPECT_FALSE(fs::exists(longName));
  EXPECT_TRUE(fs::exists(data / ("share/Trash/files/" + std::string(200, 'n') + ".txt")));
}

TEST(FileTools, SameUnderCommaLocale) {
  if (UseCommaLocale().empty()) GTEST_SKIP() << "no comma-decimal locale available on this machine";
  TStreamIniFile mine, other;
  // The same number with a point and with a comma: values are compared as text, so they differ.
  // ReadFloat accepts just the point whatever the locale says, and "1,5" gives the default 0.
  mine.LoadFromStrings({"[A]", "f=1.5"});
  other.LoadFromStrings({"[A]", "f=1,5"});
  std::vector<std::string> lines;
  EXPECT_FALSE(mine.CompareWith(other, [&](const std::string& l) { lines.push_back(l); }));
  EXPECT_EQ(lines, (std::vector<std::string>{"Differences in A\\\\f: [1.5]->[1,5]\\n"}));
  EXPECT_EQ(mine.ReadFloat("A", "f", 0), 1.5);
  EXPECT_EQ(other.ReadFloat("A", "f", 0), 0);
  // The locale belongs to the whole process, so tests that run later would inherit the comma.
  UseClassicLocale();
}

TEST(FileSignature, LanguageGroup) {
  TScopedDictionary dictionary;
  // Before InitFileSignature the group is not in the dictionary. A missing text gives a visible
  // marker with group and key instead of an error.
  EXPECT_EQ(FileSignatureText(TXT_FILE1), "!!Not found in dictionary:FileSignatureUnit\\TXT_FILE1");
  InitFileSignature();
  InitFileSignature();  // a second start-up keeps the one group
  EXPECT_EQ(dictionary.Dictionary().ChildCount(), 1u);
  const struct {
    std::string_view key;
    const char* text;
  } texts[] = {{TXT_FILE1, "Plik pojawił się na dysku."},
               {TXT_FILE2, "Plik zniknął z dysku"},
               {TXT_FILE3, "Rozmiar pliku uległ zmianie."},
               {TXT_FILE4, "Data pliku uległa zmianie"}};
  for (auto& t : texts) EXPECT_EQ(FileSignatureText(t.key), t.text);
  // Texts are looked up at each call, so a translation changed in the dictionary shows at once.
  GlobDictionary().Find(kFileSignatureGroup)->FindItem("TXT_FILE2")->Text = "The file vanished";
  EXPECT_EQ(FileSignatureText(TXT_FILE2), "The file vanished");
  EXPECT_EQ(FileSignatureText("TXT_FILE9"), "!!Not found in dictionary:FileSignatureUnit\\TXT_FILE9");
}

// A named pipe given as a language, settings, ini or text file is refused at once, with
// its name, instead of holding the program until something writes to it.
TEST(FileTools, APipeIsNoFileToRead) {
  TempDir dir;
  const std::string pipe = dir / "pipe.lng";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opening a pipe for reading normally waits for a writer, so a reader that does not check the
  // file type first would hang here rather than fail.
  const std::function<void()> openers[] = {
      [&] { TMemIniFile ini(pipe); },
      [&] { FileHasBOM(pipe); },
      [&] { TLhXmlDocument doc; doc.LoadFromFile(pipe); },
  };
  for (size_t i = 0; i < std::size(openers); ++i) {
    try {
      openers[i]();
      ADD_FAILURE() << i;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("pipe.lng\": not a regular file"), std::string::npos) << i << e.what();
    }
  }
  // The language file reader reports the refusal by returning false, where the openers above
  // throw.
  auto lang = NewNode<TXLangCfg>();
  EXPECT_FALSE(lang->UpDateFromFile(pipe));
  TFileSignature signature;
  // Taking a signature does not open the file, so it cannot wait on the pipe. A pipe counts as
  // existing, though a folder does not.
  signature.SetFileName(pipe);  // looked at only
  EXPECT_TRUE(signature.Exists);
}
