// A device's file list in the file view, deleted from and put back: the delete's question
// says when the device's next scan fetches the recording again (and the pane when it has
// come back), and the list read again shows what is on disk, a recording restored from
// the trash too.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DeviceFileList.h"
#include "DeviceTestSupport.h"
#include "FileManager.h"
#include "Language.h"
#include "PublicCommands.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

// The file view's rows and selection.
class TRowsView : public IFileListView {
public:
  std::vector<TFileNode*> RowNodes() const override { return Rows; }
  std::vector<TFileNode*> SelectedNodes() const override { return Selected; }
  void AddRow(TFileNode& Node) override { Rows.push_back(&Node); }
  void RemoveRow(TFileNode& Node) override {
    Rows.erase(std::remove(Rows.begin(), Rows.end(), &Node), Rows.end());
    Selected.erase(std::remove(Selected.begin(), Selected.end(), &Node), Selected.end());
  }
  void SetRowTexts(TFileNode&, const std::string&, const std::string&, const std::string&,
                   const std::string&) override {}
  void Repaint() override {}
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TFileNode* n : Rows) names.push_back(n->Name);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<TFileNode*> Rows, Selected;
};

// The questions asked, each answered Yes.
class TYesHost : public IFileListHost {
public:
  TAnswer Confirm(const std::string& Text, bool) override {
    Questions.push_back(Text);
    return anYes;
  }
  bool InputText(const std::string&, const std::string&, std::string&) override { return false; }
  void SetClipboardText(const std::string&) override {}
  int64_t OpenWindow(TFileNode&, bool) override { return -1; }
  bool WindowAlive(int64_t) override { return false; }
  bool BringToFront(int64_t) override { return false; }
  void CloseWindow(int64_t) override {}
  void ShowHeader(const std::string&) override {}
  bool ViewerV2() const override { return true; }
  void AddRecentFile(const std::string&) override {}

  std::vector<std::string> Questions;
};

class DeviceFileListTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    InitFileManager();
    InstallDeviceRecordFiles();
    FileListManager().Bind(&View, &Host, nullptr);
    ProgCfg().ShowRecord = false;
    ProgCfg().DelToTrash = true;
  }
  void TearDown() override {
    FileListManager().ClearFileList();
    TDeviceTest::TearDown();
    FileListManager().Bind(nullptr, nullptr, nullptr);
    DeviceFileListFactory = nullptr;
  }
  // The device's download of the recording the device holds as \A\<Name>.CFG, stored as
  // <Name>.cfg with its .dat.
  void Downloaded(TVCLDevice& Device, const std::string& Name) {
    const std::string local = Device.GetPath() + "FAULT/" + Name + ".cfg";
    fs::create_directories(Device.GetPath() + "FAULT");
    WriteAll(local, "cfg\r\n");
    WriteAll(Device.GetPath() + "FAULT/" + Name + ".dat", "dat");
    auto job = Job(TCmdBldr::CommandText(cmREC_READ, "FAULT", Remote(Name), "x/*", "0"), local);
    Deliver(Device, WM_DEVJOB_RECREAD, *job);
  }
  // The device's list of its container, holding the recordings named.
  void Lists(TVCLDevice& Device, const std::vector<std::string>& Names) {
    std::string list = "<RZK_INFO_LIST REC_NAME=\"FAULT\">";
    int id = 0;
    for (const std::string& n : Names)
      list += "<RZK_INFO_ITEM ID=\"" + std::to_string(++id) + "\" RMT_NAME=\"" + Remote(n) + "\" PC_FNAME=\"" + n +
              ".cfg\"/>";
    auto job = Job(TCmdBldr::CommandText(cmREC_READLIST, "FAULT"), list + "</RZK_INFO_LIST>");
    Deliver(Device, WM_DEVJOB_RECLIST, *job);
  }
  static std::string Remote(const std::string& Name) { return "\\A\\" + Name + ".CFG"; }
  // The user selects the recording Name in the file view and deletes it.
  void DeleteInView(TVCLDevice& Device, const std::string& Name) {
    FileListManager().SetFileList(RecordFilesOf(Device));
    View.Selected.clear();
    for (TFileNode* n : View.Rows)
      if (n->Name == Name) View.Selected.push_back(n);
    ASSERT_EQ(View.Selected.size(), 1u);
    EXPECT_EQ(FileListManager().DeleteSelected(), 1);
  }

  TScopedEnv FTrash{"XDG_DATA_HOME", FData.Path + "/share"};
  TRowsView View;
  TYesHost Host;
};

// The question says the recording comes back only when the device still held it at its
// last list and reads automatically; then the pane says so when it has come back.
TEST_F(DeviceFileListTest, TheDeleteQuestionSaysWhenTheNextScanFetchesTheRecordingAgain) {
  struct TCase {
    const char* What;
    bool Scan, OnLine, StillListed, Warned;
  } const cases[] = {
      {"in the device, read automatically", true, true, true, true},
      {"automatic reading off", false, true, true, false},
      {"the device off line", true, false, true, false},
      {"no longer in the device", true, true, false, false},
  };
  const std::string comesBack = LangText("FileManager", "TXT_PobierzePonownie");
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    ProgCfg().ScanFlag = c.Scan;
    TVCLDevice* device = MakeDevice("D" + std::to_string(++n), "FAKE", "FTCP;127.0.0.1;1", c.OnLine);
    Downloaded(*device, "R1");
    Lists(*device, c.StillListed ? std::vector<std::string>{"R1", "R2"} : std::vector<std::string>{"R2"});
    Host.Questions.clear();
    DeleteInView(*device, "R1");
    ASSERT_EQ(Host.Questions.size(), 1u);
    EXPECT_EQ(Host.Questions[0].find(comesBack) != std::string::npos, c.Warned) << Host.Questions[0];
    EXPECT_FALSE(fs::exists(device->GetPath() + "FAULT/R1.cfg"));
    // Fetched again: said once, as it came back.
    const int before = Pane.CountContaining("Pobrano ponownie nagranie usunięte z listy plików");
    Downloaded(*device, "R1");
    Downloaded(*device, "R1");
    EXPECT_EQ(Pane.CountContaining("Pobrano ponownie nagranie usunięte z listy plików") - before, c.Warned ? 1 : 0)
        << Pane.Text();
  }
}

// The file list read again lists what is on disk: a recording put back from the trash
// shows again, one gone from its folder leaves, a recording not yet opened stays marked.
// It is read again when the recorder rebuilt its list of the working folder and when the
// tree is refreshed.
TEST_F(DeviceFileListTest, ARecordingRestoredFromTheTrashIsListedWhenTheListIsReadAgain) {
  struct TCase {
    const char* What;
    std::function<void(TVCLDevice&)> ReadAgain;
  } const cases[] = {
      {"the recorder's rebuild of its working folder's list",
       [](TVCLDevice& Device) {
         auto job = Job(TCmdBldr::CommandText(cmREC_BUILDMAINSPS, "FAULT"), "");
         Deliver(Device, WM_DEVJOB_COMMAND, *job);
       }},
      {"the tree's refresh", [](TVCLDevice& Device) { Device.RefreshFileList(); }},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TVCLDevice* device = MakeDevice("D" + std::to_string(++n), "FAKE", "FTCP;127.0.0.1;1");
    for (const char* name : {"R1", "R2", "R3"}) Downloaded(*device, name);
    FileListManager().SetFileList(RecordFilesOf(*device));
    for (TFileNode* node : View.Rows)
      if (node->Name != "R3") node->Seen = true;
    DeleteInView(*device, "R1");
    ASSERT_EQ(View.Names(), (std::vector<std::string>{"R2", "R3"}));
    // Restored as a file manager restores it: the files back where they were.
    const std::string trash = FData.Path + "/share/Trash";
    for (const char* file : {"R1.cfg", "R1.dat"}) {
      fs::rename(trash + "/files/" + file, device->GetPath() + "FAULT/" + file);
      fs::remove(trash + "/info/" + std::string(file) + ".trashinfo");
    }
    fs::remove(device->GetPath() + "FAULT/R2.cfg");
    fs::remove(device->GetPath() + "FAULT/R2.dat");
    c.ReadAgain(*device);
    EXPECT_EQ(View.Names(), (std::vector<std::string>{"R1", "R3"}));
    TCRV3FileList& files = *RecordFilesOf(*device);
    EXPECT_TRUE(FileListManager().IsUnseen(files.FindNode("FAULT", "R3")));
    EXPECT_FALSE(FileListManager().IsUnseen(files.FindNode("FAULT", "R1")));
  }
}

}  // namespace
