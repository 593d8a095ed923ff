#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>

#include "AppTestSupport.h"
#include "ExchangedPair.h"
#include "TestFiles.h"
#include "ExtIniFile.h"
#include "Language.h"
#include "MainTree.h"
#include "ProgCfg.h"
#include "SafeFile.h"
#include "TrashRefusal.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

const char* const kReadCheckVar = "CORVANTA_READ_CHECK_DIR";

class MainTreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitProgCfg();
    InitTreeAct();
    InitMainTree();
    ProgCfg().SetWorkDir(FData.Path + "/data");
    Root = ProgCfg().GetWorkDir();
    Tree.SetDataFolder(Root);
  }
  void TearDown() override { Tree.Clear(); }

  TTreeNode* Find(const std::string& name, TTreeNode* parent = nullptr) { return Main.FindChildByName(parent, name); }

  TempFolder FData;
  TScopedEnv FTrash{"XDG_DATA_HOME", FData.Path + "/share"};
  TScopedDictionary FDict;
  std::string Root;
  TTreeNodes Tree;
  TFakeTreeHost Host;
  TMainTree Main{Tree, Host};
};

TEST_F(MainTreeTest, BuildsTheTreeFromDisk) {
  MakeDataFolder(Root);
  Main.BuildTree(Root);
  EXPECT_EQ(TreeLines(Tree), DataFolderTree());
  EXPECT_EQ(DeviceList().Count(), 7u);
  // Nothing below a device folder, an unmarked folder or a hidden folder is made.
  for (const char* name : {"Deep", "Lost", "Visible", "Under"}) EXPECT_EQ(DeviceList().FindByName(name), nullptr) << name;
  TVCLDevice* line1 = DeviceList().FindByName("Line1");
  ASSERT_NE(line1, nullptr);
  EXPECT_TRUE(line1->OnLine);
  EXPECT_EQ(line1->GetPath(), Root + "Plant/Line1/");
  EXPECT_TRUE(Host.Lines.empty());

  // Loading again adds nothing; a second tree from the same disk is the same.
  Main.LoadTree(false);
  EXPECT_EQ(TreeLines(Tree), DataFolderTree());
  TTreeNodes second;
  TMainTree(second, Host).BuildTree(Root);
  EXPECT_EQ(TreeLines(second), DataFolderTree());
  second.Clear();
}

TEST_F(MainTreeTest, ItemsFreeTheirObjectsWithNothingInstalled) {
  MakeDataFolder(Root);
  {
    TTreeNodes tree;
    TMainTree(tree, Host).BuildTree(Root);
    ASSERT_EQ(DeviceList().Count(), 7u);
    // A folder takes the devices below it along, with their job nodes.
    TTreeNode* plant = TMainTree(tree, Host).FindChildByName(nullptr, "Plant");
    ASSERT_NE(plant, nullptr);
    tree.Delete(plant);
    EXPECT_EQ(DeviceList().Count(), 4u);
    EXPECT_EQ(DeviceList().FindByName("Rec"), nullptr);
    // A device alone goes with its item.
    TTreeNode* relay = TMainTree(tree, Host).FindChildByName(nullptr, "Relay");
    ASSERT_NE(relay, nullptr);
    tree.Delete(relay);
    EXPECT_EQ(DeviceList().FindByName("Relay"), nullptr);
  }
  // The tree's end frees the rest.
  EXPECT_EQ(DeviceList().Count(), 0u);
  EXPECT_TRUE(fs::exists(Root + "Plant/Bay/Rec/CorvantaV3.ini"));
}

TEST_F(MainTreeTest, ADeletedDeviceIsOneTrashEntryThatRestoresIt) {
  MakeDataFolder(Root);
  WriteFolderIni(Root + "Pole \u0142", "DEVICE", {{"Folder.PrevNode", "Mixed"}, {"Device.DEV_TYPE", "MRLN"}});
  fs::create_directories(Root + "Pole \u0142/COMTRADE");
  std::ofstream(Root + "Pole \u0142/COMTRADE/r1.cfg") << "recording";
  Main.BuildTree(Root);
  const std::vector<std::string> before = TreeLines(Tree);
  TTreeNode* pole = Find("Pole \u0142");
  ASSERT_NE(pole, nullptr);
  EXPECT_TRUE(Main.DeleteNode(pole->Id()));
  EXPECT_TRUE(Host.Questions.empty());
  EXPECT_FALSE(fs::exists(Root + "Pole \u0142"));

  // One entry: the device's folder whole, and one info naming where it was.
  const std::string trash = FData.Path + "/share/Trash";
  auto names = [](const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
  };
  ASSERT_EQ(names(trash + "/files"), std::vector<std::string>{"Pole \u0142"});
  ASSERT_EQ(names(trash + "/info"), std::vector<std::string>{"Pole \u0142.trashinfo"});
  const std::string info = ReadWholeFile(trash + "/info/Pole \u0142.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + Root + "Pole%20%C5%82\nDeletionDate=", 0), 0u) << info;

  // Restored as a file manager restores it: the folder back, the device back in the tree.
  fs::rename(trash + "/files/Pole \u0142", Root + "Pole \u0142");
  fs::remove(trash + "/info/Pole \u0142.trashinfo");
  EXPECT_EQ(ReadWholeFile(Root + "Pole \u0142/COMTRADE/r1.cfg"), "recording");
  Main.LoadTree(false);
  EXPECT_EQ(TreeLines(Tree), before);
}

// Another user exchanges the device folder's name with a neighbour's while it is deleted:
// the neighbour's recordings stay where they are, the refusal is said with the name and
// why, and the retry the user asks for takes only the folder the first try found.
TEST_F(MainTreeTest, ADeletedDevicesExchangedNameTakesNothingOfAnotherFolder) {
  fs::create_directories(Root);
  TExchangedPair pair(Root.substr(0, Root.size() - 1), true);
  for (const std::string& f : {pair.Old, pair.Dev2}) WriteFolderIni(f, "DEVICE", {});
  Main.BuildTree(Root);
  TTreeNode* old = Find("Old");
  ASSERT_NE(old, nullptr);
  pair.ExchangeAt(TTrashStep::Judged);
  Host.Answers = {true, false};  // retry once, then leave it
  EXPECT_TRUE(Main.DeleteNode(old->Id()));
  ASSERT_TRUE(pair.Exchanged);
  ASSERT_EQ(Host.Questions.size(), 2u);
  TTrashResult refused;
  refused.Fault = TTrashFault::Replaced;
  refused.Path = pair.Old;
  const std::string why = TrashRefusedText(refused);
  for (const std::string& q : Host.Questions) EXPECT_NE(q.find(why), std::string::npos) << q;
  ASSERT_EQ(Host.Lines.size(), 2u);
  EXPECT_NE(Host.Lines[0].find(why), std::string::npos) << Host.Lines[0];
  EXPECT_EQ(TExchangedPair::Held(pair.Old), "dev2,dev2");
  EXPECT_EQ(TExchangedPair::Held(pair.Dev2), "old,old");
  EXPECT_EQ(TExchangedPair::Entries(FData.Path + "/share/Trash/files"), std::vector<std::string>{});
}

// Another user exchanged the names after the tree showed them: the delete of "Old" takes
// the folder the tree found under that name or nothing, never the neighbour's now there.
TEST_F(MainTreeTest, ADeleteTakesTheFolderTheTreeShowsOrNone) {
  fs::create_directories(Root);
  TExchangedPair pair(Root.substr(0, Root.size() - 1), true);
  for (const std::string& f : {pair.Old, pair.Dev2}) WriteFolderIni(f, "DEVICE", {});
  Main.BuildTree(Root);
  TTreeNode* old = Find("Old");
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(renameat2(AT_FDCWD, pair.Old.c_str(), AT_FDCWD, pair.Dev2.c_str(), RENAME_EXCHANGE), 0);
  Host.Answers = {false};
  EXPECT_TRUE(Main.DeleteNode(old->Id()));
  ASSERT_EQ(Host.Questions.size(), 1u);
  TTrashResult refused;
  refused.Fault = TTrashFault::Replaced;
  refused.Path = pair.Old;
  EXPECT_NE(Host.Questions[0].find(TrashRefusedText(refused)), std::string::npos) << Host.Questions[0];
  EXPECT_EQ(TExchangedPair::Held(pair.Old), "dev2,dev2");
  EXPECT_EQ(TExchangedPair::Held(pair.Dev2), "old,old");
  EXPECT_EQ(TExchangedPair::Entries(FData.Path + "/share/Trash/files"), std::vector<std::string>{});
}

// A device folder that a stopped delete had set aside under a name of its own is no
// device of the tree.
TEST_F(MainTreeTest, AFolderSetAsideByAStoppedDeleteIsNotShown) {
  MakeDataFolder(Root);
  const std::vector<std::string> before = (Main.BuildTree(Root), TreeLines(Tree));
  WriteFolderIni(Root + ".corvanta-aside-4242-0", "DEVICE", {});
  Main.LoadTree(false);
  EXPECT_EQ(TreeLines(Tree), before);
}

TEST_F(MainTreeTest, HiddenFoldersComeAndGo) {
  MakeDataFolder(Root);
  Main.LoadTree(true);
  TTreeNode* hidden = Find("Hidden");
  ASSERT_NE(hidden, nullptr);
  EXPECT_NE(Find("Visible", hidden), nullptr);
  EXPECT_EQ(AsDiskNode(hidden)->GetImgIndex(), imgHiddenFolder);
  Main.RemoveHiddenNodes(Main.FirstChild(nullptr));
  EXPECT_EQ(Find("Hidden"), nullptr);
  EXPECT_EQ(DeviceList().FindByName("Visible"), nullptr);
  EXPECT_EQ(TreeLines(Tree), DataFolderTree());
}

TEST_F(MainTreeTest, SortByPrevNodeStopsOnACycle) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> nodes;  // name, PrevNode, in scan order
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {{{"A", ""}, {"B", "A"}, {"C", "B"}}, {"A", "B", "C"}},
      {{{"X", "Z"}, {"Y", ""}, {"Z", "Y"}}, {"Y", "Z", "X"}},
      {{{"A", "B"}, {"B", "A"}}, {"A", "B"}},            // swapped until n x n moves, ends as it began
      {{{"A", "A"}, {"B", ""}}, {"A", "B"}},             // a node naming itself
      {{{"A", "missing"}, {"B", "A"}}, {"A", "B"}},      // a name nobody has
  };
  for (const Case& c : cases) {
    TTreeNodes tree;
    TMainTree main(tree, Host);
    for (const auto& [name, prev] : c.nodes) {
      auto* f = TFolderNode::Create(tree, Host, name, nullptr);
      f->PrevNode = prev;
    }
    main.SortByPrevNode(nullptr);
    std::vector<std::string> order;
    for (TTreeNode* n : tree.Children(nullptr)) order.push_back(n->Text());
    EXPECT_EQ(order, c.order);
    tree.Clear();
  }
}

TEST_F(MainTreeTest, FolderIniWrittenWithEveryKeyAndOneName) {
  MakeDataFolder(Root);
  Main.BuildTree(Root);
  // A new device folder without ini gets all keys with the device's values.
  corvanta::TDevInfo info;
  info.Name = "Fresh";
  info.DevType = "MRLN";
  info.ConnStr = "TCP;10.0.0.1";
  info.OnLine = true;
  Main.AddDevice(Find("Plant"), info);
  TExtIniFile ini(Root + "Plant/Fresh/CorvantaV3.ini");
  EXPECT_EQ(ini.ReadString("Folder", "Type", ""), "DEVICE");
  EXPECT_EQ(ini.ReadString("Folder", "PrevNode", "?"), "Bay");
  EXPECT_EQ(ini.ReadString("Folder", "Hidden", ""), "0");
  EXPECT_EQ(ini.ReadString("Folder", "Expanded", ""), "0");
  EXPECT_EQ(ini.ReadString("Device", "DEV_TYPE", ""), "MRLN");
  EXPECT_EQ(ini.ReadString("Device", "DEV_STR", ""), "TCP;10.0.0.1");
  EXPECT_EQ(ini.ReadString("Device", "ON_LINE", ""), "1");

  // The name in other letter case is read, and replaced by the one name on saving,
  // keeping sections others wrote.
  TExtIniFile mixed(Root + "Mixed/CorvantaV3.Ini");
  mixed.WriteString("Tool", "Key", "kept");
  mixed.UpdateFile();
  AsDiskNode(Find("Mixed"))->SaveToIni();
  EXPECT_FALSE(fs::exists(Root + "Mixed/CorvantaV3.Ini"));
  TExtIniFile saved(Root + "Mixed/CorvantaV3.ini");
  EXPECT_EQ(saved.ReadString("Tool", "Key", ""), "kept");
  EXPECT_EQ(saved.ReadString("Folder", "Type", ""), "FACTORY");
  EXPECT_EQ(saved.ReadString("Folder", "PrevNode", ""), "Relay");
  EXPECT_EQ(saved.ReadString("Folder", "Expanded", ""), "1");
}

TEST_F(MainTreeTest, SaveFailureGoesToThePane) {
  MakeDataFolder(Root);
  Main.BuildTree(Root);
  TBaseDiskNode* relay = AsDiskNode(Find("Relay"));
  // A folder where the ini cannot be written, whoever runs the test.
  fs::remove(Root + "Relay/CorvantaV3.ini");
  fs::create_directories(Root + "Relay/CorvantaV3.ini");
  relay->Hidden = true;
  relay->SaveToIni();
  ASSERT_EQ(Host.Lines.size(), 1u);
  EXPECT_TRUE(Host.Lines[0].ends_with("\\e\n")) << Host.Lines[0];
  EXPECT_TRUE(relay->Hidden);
}

// A device folder the user may not read stays in the tree, greyed, and the pane says
// why, once. (Tests run as root, who reads every folder: the refusal comes through the
// tree's read check.)
TEST_F(MainTreeTest, AnUnreadableFolderIsShownGreyedAndSaidOnce) {
  MakeDataFolder(Root);
  const std::string before = ReadAll(Root + "Relay/CorvantaV3.ini");
  Main.FolderReadError = [this](const std::string& Folder) {
    return Folder == Root + "Relay" ? EACCES : TMainTree::ReadFolderError(Folder);
  };
  Main.BuildTree(Root);
  TBaseDiskNode* relay = AsDiskNode(Find("Relay"));
  ASSERT_NE(relay, nullptr);
  EXPECT_TRUE(relay->Greyed());
  EXPECT_EQ(relay->GetImgIndex(), imgHiddenFolder);
  EXPECT_EQ(relay->GetPath(), Root + "Relay/");
  EXPECT_EQ(DeviceList().FindByName("Relay"), nullptr);  // nothing was read from it
  ASSERT_EQ(Host.Lines.size(), 1u);
  EXPECT_EQ(Host.Lines[0], Root + "Relay: brak dostępu do katalogu, urządzenia w nim nie zostały wczytane: " +
                               ErrnoText(EACCES) + "\\e\n");
  // A refresh keeps the node and says nothing more; a save writes nothing into it.
  Main.LoadTree(false);
  EXPECT_EQ(Host.Lines.size(), 1u);
  EXPECT_EQ(Find("Relay"), relay->GetTreeNode());
  relay->Hidden = true;
  relay->SaveToIni();
  EXPECT_EQ(ReadAll(Root + "Relay/CorvantaV3.ini"), before);
  EXPECT_EQ(Host.Lines.size(), 1u);
  // Every other node is as the disk says.
  for (const char* name : {"Line1", "Line2"}) EXPECT_NE(DeviceList().FindByName(name), nullptr) << name;
}

// Run by the test below as an unprivileged user: the refusal the system gives.
TEST(MainTreeReadChild, DISABLED_ARefusedFolderGivesItsErrno) {
  const char* dir = std::getenv(kReadCheckVar);
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(TMainTree::ReadFolderError(std::string(dir) + "/Open"), 0);
  EXPECT_EQ(TMainTree::ReadFolderError(std::string(dir) + "/Closed"), EACCES);
}

TEST_F(MainTreeTest, TheReadCheckGivesTheSystemsRefusal) {
  fs::create_directories(Root + "Closed");
  EXPECT_EQ(TMainTree::ReadFolderError(Root + "Closed"), 0);
  EXPECT_EQ(TMainTree::ReadFolderError(Root + "Missing"), ENOENT);
  // A folder nobody but its owner may read, checked as a user who is not its owner:
  // this user when it is not root, else an unprivileged one in a child (setpriv).
  char dir[] = "/tmp/corvanta-read-check-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  chmod(dir, 0755);
  fs::create_directories(std::string(dir) + "/Open");
  fs::create_directories(std::string(dir) + "/Closed");
  chmod((std::string(dir) + "/Closed").c_str(), 0);
  const int refusal = TMainTree::ReadFolderError(std::string(dir) + "/Closed");
  int child = -1;  // the child's exit status; -1: none ran
  if (refusal == 0) {
    char self[PATH_MAX] = {};
    std::string filter = "--gtest_filter=MainTreeReadChild.DISABLED_ARefusedFolderGivesItsErrno";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string tool = "setpriv", uid = "--reuid=65534", gid = "--regid=65534", groups = "--clear-groups";
    if (readlink("/proc/self/exe", self, sizeof self - 1) > 0) {
      char* argv[] = {tool.data(), uid.data(), gid.data(), groups.data(), self, disabled.data(), filter.data(), nullptr};
      // A bare environment: the user has no access to this process's own folders.
      std::string var = std::string(kReadCheckVar) + "=" + dir, path = "PATH=/usr/bin:/bin",
                  platform = "QT_QPA_PLATFORM=offscreen", home = "HOME=/tmp";
      char* envp[] = {var.data(), path.data(), platform.data(), home.data(), nullptr};
      pid_t pid = 0;
      const int spawned = posix_spawnp(&pid, "setpriv", nullptr, nullptr, argv, envp);
      int status = 0;
      const pid_t waited = spawned == 0 ? waitpid(pid, &status, 0) : -1;
      if (waited == pid && WIFEXITED(status)) child = WEXITSTATUS(status);
    }
  }
  chmod((std::string(dir) + "/Closed").c_str(), 0755);
  fs::remove_all(dir);
  if (refusal != 0) {
    EXPECT_EQ(refusal, EACCES);
    return;
  }
  if (child < 0 || child == 127)
    GTEST_SKIP() << "this user reads every folder and no unprivileged user could be taken (setpriv: " << child
                 << "); the seam above "
                    "meets the refusal";
  EXPECT_EQ(child, 0) << "the check as an unprivileged user failed";
}

TEST_F(MainTreeTest, ImportsTheOldDeviceListOnce) {
  TExtIniFile ini;
  ini.WriteString("DEV_1", "DEV_ID", "Imported");
  ini.WriteString("DEV_1", "DEV_TYPE", "MRLN");
  ini.WriteString("DEV_1", "DEV_STR", "TCP;127.0.0.1");
  ini.WriteString("DEV_1", "ON_LINE", "1");
  ini.WriteString("DEV_2", "DEV_ID", "bad name");
  ini.WriteString("DEV_3", "DEV_ID", "Imported");  // already at the root
  ini.WriteString("DEV_4", "DEV_ID", "Fourth");
  Main.ImportIniDeviceList(ini);
  EXPECT_EQ(TreeLines(Tree), (std::vector<std::string>{"Imported (MRLN)", "Fourth ()"}));
  TExtIniFile dev(Root + "Imported/CorvantaV3.ini");
  EXPECT_EQ(dev.ReadString("Device", "DEV_STR", ""), "TCP;127.0.0.1");
  EXPECT_TRUE(DeviceList().FindByName("Imported")->OnLine);
  EXPECT_FALSE(fs::exists(Root + "bad name"));

  // The list ends at the first missing section.
  TExtIniFile gap;
  gap.WriteString("DEV_1", "DEV_ID", "One");
  gap.WriteString("DEV_3", "DEV_ID", "Three");
  Main.ImportIniDeviceList(gap);
  EXPECT_EQ(TreeLines(Tree), (std::vector<std::string>{"Imported (MRLN)", "Fourth ()", "One ()"}));
}

TEST_F(MainTreeTest, NodeFoldersAndFolderIni) {
  MakeDataFolder(Root);
  Main.BuildTree(Root);
  TTreeNode* bay = Find("Bay", Find("Plant"));
  EXPECT_EQ(Main.GetNodeFolder(bay), Root + "Plant/Bay/");
  EXPECT_EQ(Main.GetNodeFolder(Find("Rec", bay)), Root + "Plant/Bay/Rec/");
  EXPECT_EQ(Main.GetNodeFolder(nullptr), Root);
  EXPECT_EQ(AsDiskNode(bay)->GetParentPath(), Root + "Plant/");

  EXPECT_TRUE(Main.CreateFolderIni(Root + "New/Deeper", TMainTree::fkFactory));
  bool hidden = true;
  EXPECT_EQ(Main.ClassifyFolder(Root + "New/Deeper", hidden), TMainTree::fkFactory);
  EXPECT_FALSE(hidden);
  hidden = true;
  EXPECT_EQ(Main.ClassifyFolder(Root + "Loose", hidden), TMainTree::fkUnknown);
  EXPECT_TRUE(hidden);  // not set without a folder ini
  EXPECT_FALSE(Main.CreateFolderIni("/proc/no/such", TMainTree::fkDevice));
}

// Every file under Folder with its bytes, by path.
std::map<std::string, std::string> FilesUnder(const std::string& Folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(Folder))
    if (e.is_regular_file()) files[e.path().string()] = ReadWholeFile(e.path().string());
  return files;
}

// A tree acts on the data folder it was loaded from, whatever folder the settings name
// since: the same names in the folder chosen later are left alone by the folder ini, the
// rename and the delete of the shown nodes, and a device shows the folder it works in.
TEST_F(MainTreeTest, TheShownNodesActOnTheFolderTheTreeWasLoadedFrom) {
  const std::string chosen = FData.Path + "/chosen/";
  for (const std::string& root : {Root, chosen}) {
    WriteFolderIni(root + "F1", "FACTORY");
    for (const char* dev : {"Dev1", "Dev2"}) WriteFolderIni(root + "F1/" + dev, "DEVICE", {{"Device.DEV_TYPE", "MRLN"}});
    fs::create_directories(root + "F1/Dev1/COMTRADE");
    std::ofstream(root + "F1/Dev1/COMTRADE/r1.cfg") << "recording";
  }
  Main.BuildTree(Root);
  const auto before = FilesUnder(chosen);
  ProgCfg().SetWorkDir(chosen);
  ProgCfg().ShowDevPath = true;

  TTreeNode* f1 = Find("F1");
  TVCLDevice* dev1 = DeviceList().FindByName("Dev1");
  ASSERT_NE(dev1, nullptr);
  EXPECT_EQ(dev1->GetPath(), Root + "F1/Dev1/");
  EXPECT_NE(dev1->GetCaption().find("\"" + Root + "F1/Dev1/\""), std::string::npos) << dev1->GetCaption();
  f1->SetExpanded(true);
  AsDiskNode(f1)->SaveToIni();
  EXPECT_TRUE(TExtIniFile(Root + "F1/CorvantaV3.ini").ReadBool("Folder", "Expanded", false));
  ASSERT_TRUE(AsDiskNode(Find("Dev2", f1))->Rename("Dev3"));
  EXPECT_TRUE(fs::exists(Root + "F1/Dev3/CorvantaV3.ini"));
  Host.Answers = {true};
  AsDiskNode(Find("Dev1", f1))->ConfirmDelete();
  ASSERT_EQ(Host.Deleted.size(), 1u);
  EXPECT_TRUE(Main.DeleteNode(Host.Deleted[0]));
  EXPECT_FALSE(fs::exists(Root + "F1/Dev1"));
  EXPECT_EQ(FilesUnder(chosen), before);
  ProgCfg().ShowDevPath = false;
}

TEST_F(MainTreeTest, DeletingANodeAsksAgainAfterEachFailure) {
  MakeDataFolder(Root);
  Main.BuildTree(Root);
  TTreeNode* plant = Find("Plant");
  // The question of the node's delete confirmation posts the item's id.
  Host.Answers = {true};
  AsDiskNode(plant)->ConfirmDelete();
  ASSERT_EQ(Host.Deleted, std::vector<uint64_t>{plant->Id()});
  EXPECT_NE(Host.Questions[0].find("\"Plant\""), std::string::npos);

  // A folder kept busy by another program: Rec cannot go, whoever runs the test.
  Main.DeleteFolder = [](const std::string& folder) {
    std::error_code ec;
    for (const char* f : {"/Line1", "/Line2"}) fs::remove_all(folder + f, ec);
    return EBUSY;
  };
  Host.Questions.clear();
  Host.Answers = {true, false};
  EXPECT_TRUE(Main.DeleteNode(plant->Id()));
  ASSERT_EQ(Host.Questions.size(), 2u);
  EXPECT_EQ(Host.Questions[0], "Plant|Błąd podczas usuwania: " + ErrnoText(EBUSY) + "\nPopatrz do katalogu:" + Root +
                                   "Plant/\nPonowić próbę?");
  EXPECT_EQ(Find("Plant"), nullptr);
  EXPECT_EQ(DeviceList().FindByName("Line1"), nullptr);
  EXPECT_TRUE(fs::exists(Root + "Plant/Bay/Rec"));
  EXPECT_FALSE(fs::exists(Root + "Plant/Line1"));
  Main.DeleteFolder = MoveDirToRecycleBin;

  // Gone on the first try: nothing is asked.
  Host.Questions.clear();
  EXPECT_TRUE(Main.DeleteNode(Find("Pair")->Id()));
  EXPECT_TRUE(Host.Questions.empty());
  EXPECT_FALSE(fs::exists(Root + "Pair"));
  EXPECT_FALSE(Main.DeleteNode(999999));
}

}  // namespace
