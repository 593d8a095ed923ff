#include <fstream>

#include <gtest/gtest.h>

#include "FileNames.h"
#include "TempFolder.h"

using namespace corvanta;

TEST(FileNames, PartsOfAName) {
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
  EXPECT_EQ(ResolveFileCase(dir / "Default.inf", true), dir / "DEFAULT.INF");
  EXPECT_EQ(ResolveFileCase(dir / "Rec.CFG"), dir / "Rec.CFG");
}
