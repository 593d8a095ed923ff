// What a program killed while it saved a device's or a group's folder ini left behind,
// met when the next start builds the tree: the writer's temporary files go, a missing
// ini comes back from its backup (said in the pane), and the tree is whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppTestSupport.h"
#include "Language.h"
#include "MainTree.h"
#include "ProgCfg.h"
#include "SafeFile.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

class DeviceFolderRecoveryTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitProgCfg();
    InitTreeAct();
    InitMainTree();
    ProgCfg().SetWorkDir(FData.Path + "/data");
    Root = ProgCfg().GetWorkDir();
  }
  void TearDown() override { Tree.Clear(); }

  TempFolder FData;
  TScopedEnv FTrash{"XDG_DATA_HOME", FData.Path + "/share"};
  TScopedDictionary FDict;
  std::string Root;
  TTreeNodes Tree;
  TFakeTreeHost Host;
  TMainTree Main{Tree, Host};
};

struct TFolderCase {
  const char* Name;
  const char* Folder;  // a device's or a group's folder of the data folder
  bool IniKept;        // the ini is there (else only its backup)
  bool Temporary;      // a temporary file of the writer lies beside it
  bool OfBackup = false;  // the temporary is one of the backup's
};

TEST_F(DeviceFolderRecoveryTest, TheTreeIsWholeAndNothingOfTheWriterStays) {
  const TFolderCase cases[] = {
      {"device, temporary beside the ini", "Plant/Line1/", true, true},
      {"device, ini only in its backup", "Plant/Line1/", false, false},
      {"device, backup and a temporary", "Plant/Line1/", false, true},
      {"group, temporary beside the ini", "Plant/", true, true},
      {"group, ini only in its backup", "Plant/", false, false},
      {"device, a temporary of the backup beside the ini", "Plant/Line1/", true, true, true},
  };
  for (const TFolderCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(Root);
    MakeDataFolder(Root);
    const std::string ini = Root + c.Folder + "CorvantaV3.ini";
    const std::string bytes = ReadWholeFile(ini);
    const std::string temporary = (c.OfBackup ? BackupFileName(ini) : ini) + ".tmp0123456789ab";
    if (c.Temporary) std::ofstream(temporary, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    if (!c.IniKept) fs::rename(ini, BackupFileName(ini));
    Host.Lines.clear();

    Main.BuildTree(Root);
    EXPECT_EQ(TreeLines(Tree), DataFolderTree());
    EXPECT_EQ(ReadWholeFile(ini), bytes);
    EXPECT_FALSE(fs::exists(temporary));
    if (c.IniKept) {
      EXPECT_TRUE(Host.Lines.empty());
    } else {
      ASSERT_EQ(Host.Lines.size(), 1u);
      EXPECT_EQ(Host.Lines[0].rfind(ini + ": ", 0), 0u) << Host.Lines[0];
      EXPECT_NE(Host.Lines[0].find(BackupFileName(ini)), std::string::npos) << Host.Lines[0];
    }
    Tree.Clear();
  }
}

// A folder with neither ini nor backup may be none of the tree's: what lies in it stays.
TEST_F(DeviceFolderRecoveryTest, AFolderWithoutIniOrBackupIsLeftAsItIs) {
  MakeDataFolder(Root);
  const std::string temporary = Root + "Orphan/CorvantaV3.ini.tmp0123456789ab";
  fs::create_directories(Root + "Orphan");
  std::ofstream(temporary, std::ios::binary) << "[Folder]\r\nType=DEVICE\r\n";
  Main.BuildTree(Root);
  EXPECT_TRUE(fs::exists(temporary));
  EXPECT_EQ(DeviceList().FindByName("Orphan"), nullptr);
}

}  // namespace

namespace {

// An ini written elsewhere in other letter case still makes its node, and one left as a
// folder or a link to nothing under the ini's name makes none and stops no start.
TEST_F(DeviceFolderRecoveryTest, AnIniInOtherLetterCaseStillCounts) {
  MakeDataFolder(Root);
  const std::string ini = Root + "Plant/Line1/CorvantaV3.ini";
  fs::rename(ini, Root + "Plant/Line1/CORVANTAV3.INI");
  fs::create_directories(Root + "Stray/CorvantaV3.ini");
  fs::remove(Root + "Pair/Alpha/CorvantaV3.ini");
  fs::create_symlink(Root + "nowhere", Root + "Pair/Alpha/CorvantaV3.ini");
  Main.BuildTree(Root);
  std::vector<std::string> expected = DataFolderTree();
  std::erase(expected, "  Alpha ()");
  EXPECT_EQ(TreeLines(Tree), expected);
}

}  // namespace
