/*
 * Checks how file names are split into parts, and how a file is found when its name on disk
 * differs in case from the one asked for. The splitting is tested on text alone, the lookups on
 * files in a temporary folder. The last test puts another user's link in the way and counts what
 * happens in the folder behind it.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "FileNames.h"
#include "FolderWalk.h"
#include "FolderWatch.h"
#include "TempFolder.h"

using namespace corvanta;

TEST(FileNames, PartsOfAName) {
  // A backslash also ends the folder part, and a dot inside that part starts no extension:
  // dir.v2/name has none, so .txt is added.
  struct Case {
    const char* Name;
    const char* Folder;
    const char* Part;
    const char* Ext;
    const char* AsTxt;
  };
  const Case cases[] = {
      {"/data/rec/R01.cfg", "/data/rec/", "R01.cfg", ".cfg", "/data/rec/R01.txt"},
      {"A:\\CFG.XML", "A:\\", "CFG.XML", ".XML", "A:\\CFG.txt"},
      {"dir.v2/name", "dir.v2/", "name", "", "dir.v2/name.txt"},
      {"a.b.c", "", "a.b.c", ".c", "a.b.txt"},
      {"folder/", "folder/", "", "", "folder/.txt"},
      {"", "", "", "", ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ExtractFilePath(c.Name), c.Folder);
    EXPECT_EQ(ExtractFileName(c.Name), c.Part);
    EXPECT_EQ(ExtractFileExt(c.Name), c.Ext);
    EXPECT_EQ(ChangeFileExt(c.Name, ".txt"), c.AsTxt);
  }
}

TEST(FileNames, ResolveFileCaseFindsTheFileWhoseExtensionDiffersInCase) {
  TempFolder dir;
  std::ofstream(dir / "Rec.CFG") << "x";
  std::ofstream(dir / "DEFAULT.INF") << "x";
  EXPECT_EQ(ResolveFileCase(dir / "Rec.cfg"), dir / "Rec.CFG");
  EXPECT_EQ(ResolveFileCase(dir / "rec.cfg"), dir / "rec.cfg");  // the name part keeps its case
  EXPECT_EQ(ResolveFileCase(dir / "Default.inf"), dir / "Default.inf");
  // With true the whole name may differ in case, otherwise only the extension.
  EXPECT_EQ(ResolveFileCase(dir / "Default.inf", true), dir / "DEFAULT.INF");
  EXPECT_EQ(ResolveFileCase(dir / "Rec.CFG"), dir / "Rec.CFG");
}

// The device's container folder exchanged for another user's link to a folder of the
// user's outside the tree: the lookups of a recording's files neither list nor look into
// that folder, and no name found there comes back.
TEST(FileNames, NothingIsLookedUpThroughAnotherUsersLink) {
  TempFolder base;
  const std::string fault = base / "team/Dev/FAULT";
  TPlantedLink link(base / "mine", fault, {"X.INF", "DEFAULT.INF", "X.cfg"});
  if (!link.Planted) GTEST_SKIP() << "planting another user's link needs root";
  // Events() also returns 0 when the watch could not be set, and the last check would then prove
  // nothing.
  ASSERT_TRUE(link.Watch.Watching());
  EXPECT_EQ(ResolveFileCase(fault + "/X.inf"), fault + "/X.inf");
  EXPECT_EQ(ResolveFileCase(fault + "/Default.inf", true), fault + "/Default.inf");
  EXPECT_EQ(ResolveFileCase(fault + "/X.cfg"), fault + "/X.cfg");
  EXPECT_FALSE(IsRegularFile(fault + "/X.cfg"));
  struct stat st;
  EXPECT_FALSE(LookAtFile(fault + "/X.INF", st));
  EXPECT_EQ(errno, ELOOP);
  // The watch starts after the files and the link are made, so only the lookups above could add
  // events.
  EXPECT_EQ(link.Watch.Events(), 0);
}
