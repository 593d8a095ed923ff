// Automatic download from the Trvk recorders through the real chain: the device object
// with its file list, the Trvk driver, the TCP module and the simulator program. Both
// recorders list a recording twice, in memory and on their card or disk: each listed
// recording is written once, later scans and a restarted program write nothing, a scan
// that brings several recordings opens one viewer, the newest, without touching the
// recently opened files, and no viewer opens for a recording already on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DeviceFileList.h"
#include "DeviceTestSupport.h"
#include "FileManager.h"
#include "MrlnSimDevice.h"
#include "QtMessageTarget.h"
#include "RzkList.h"
#include "XmlTools.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

#if defined(DEVSIM_FILE) && defined(TRVK_DRIVER_FILE)

namespace {

// The file view's windows: counts the viewers opened.
class TViewerCount : public IFileListHost {
public:
  TAnswer Confirm(const std::string&, bool) override { return anNo; }
  bool InputText(const std::string&, const std::string&, std::string&) override { return false; }
  void SetClipboardText(const std::string&) override {}
  int64_t OpenWindow(TFileNode& Node, bool) override {
    Opened.push_back(Node.Name);
    return -1;
  }
  bool WindowAlive(int64_t) override { return false; }
  bool BringToFront(int64_t) override { return false; }
  void CloseWindow(int64_t) override {}
  void ShowHeader(const std::string&) override {}
  bool ViewerV2() const override { return true; }
  void AddRecentFile(const std::string& FileName) override { ProgCfg().ReopenList.AddFile(FileName); }
  std::vector<std::string> Opened;
};

struct TRecorder {
  const char* Case;
  const char* Type;
  std::vector<std::string> Args;  // "SETS" stands for the folder of sets
  bool Ftp;                       // the card or disk is reached by FTP
};

class TrvkScanTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    InitFileManager();
    InstallDeviceRecordFiles();
    FileListManager().Bind(nullptr, &Viewers, nullptr);
    fs::create_directories(FData.Path + "/trvk");
    fs::create_symlink(TRVK_DRIVER_FILE, FData.Path + "/trvk/TrvkDev2.so");
    DevDllList().LoadFromDir(FData.Path + "/trvk");
    // Two recordings of their own trigger times.
    fs::create_directories(Sets);
    int n = 0;
    for (const char* t : {"2026-03-01 08:00:00.250", "2026-03-01 09:30:00.125"}) {
      const auto r = sim::MrlnSimDevice::MakeRecording(t, 0.2 + 0.1 * n, "");
      std::ofstream(Sets + "/r" + std::to_string(++n) + ".cfg", std::ios::binary) << r.Cfg;
      std::ofstream(Sets + "/r" + std::to_string(n) + ".dat", std::ios::binary) << r.Dat;
    }
    ProgCfg().ScanFlag = true;
    ProgCfg().ShowRecord = true;
  }
  void TearDown() override {
    TDeviceTest::TearDown();
    FileListManager().Bind(nullptr, nullptr, nullptr);
    DeviceFileListFactory = nullptr;
  }
  int Downloads() { return Pane.CountContaining("Odczytano plik"); }
  std::vector<std::string> ReopenFiles() {
    std::vector<std::string> files;
    for (int32_t i = 0; i < ProgCfg().ReopenList.Count(); ++i) files.push_back(ProgCfg().ReopenList.Item(i).FileName);
    return files;
  }
  std::vector<std::string> Recordings(const std::string& Folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Folder))
      if (e.path().extension() == ".CFG" || e.path().extension() == ".cfg") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The recordings window's on-disk flag of each recording as the device listed it (a
  // card's listing has no trigger time, so no local name), and of one it never listed;
  // Nameless counts the listings without a local name.
  std::vector<bool> WindowOnDisk(TVCLDevice& Device, int& Nameless) {
    std::vector<TListedRecording> listed;
    const TCRV3FileList* files = RecordFilesOf(Device);
    for (size_t i = 0; files && i < files->Count(); ++i)
      if (const TFileNode* n = files->GetNode(i); !n->ListedRmtName.empty())
        listed.push_back({n->ListedId, n->ListedRmtName, n->ListedPcName, {}});
    listed.push_back({999, "B:\\TVK\\T01_0999.TVK", "", {}});
    Nameless = 0;
    std::vector<bool> flags;
    for (const TListedRecording& l : listed) {
      Nameless += l.PcFileName.empty() && l.Id != 999;
      auto info = NewNode<TRecorderInfoList>();
      TRecorderInfoItem* item = info->AddItem();
      item->ID = l.Id;
      item->RmtName = l.RmtName;
      item->PcFileName = l.PcFileName;
      TRzkItemList rows(&Device, "FAULT");
      rows.UpdateFromInfo(false, *info);
      flags.push_back(rows.Count() == 1 && rows.Items(0)->OnDisk);
      rows.RefreshOnDisk();
      EXPECT_EQ(rows.Items(0)->OnDisk, flags.back()) << l.RmtName;
    }
    return flags;
  }

  std::string Sets = FData.Path + "/sets";
  TViewerCount Viewers;
};

TEST_F(TrvkScanTest, RecordingListedTwiceIsWrittenOnceAcrossScansAndARestart) {
  const TRecorder recorders[] = {
      {"version 3, card in the file session", "TrvkEV", {"--trvkev", "SETS", "--version", "3"}, false},
      {"version 2, disk by FTP", "Trvk", {"--trvk", "SETS"}, true},
      {"version 3, card by FTP", "TrvkEV", {"--trvkev", "SETS", "--version", "2"}, true},
  };
  int n = 0;
  for (const TRecorder& rec : recorders) {
    SCOPED_TRACE(rec.Case);
    std::vector<std::string> args = rec.Args;
    for (std::string& a : args)
      if (a == "SETS") a = Sets;
    sim::DevsimProcess devsim(DEVSIM_FILE, args);
    ASSERT_NE(devsim.Port, 0);
    if (rec.Ftp && devsim.Value("ftp port") == 0) GTEST_SKIP() << "no FTP server (python3-pyftpdlib)";
    std::string conn = "OTCP;127.0.0.1;" + std::to_string(devsim.Port);
    if (rec.Ftp) conn += ";FTP=" + std::to_string(devsim.Value("ftp port"));
    const std::string name = "Tv" + std::to_string(++n);
    Viewers.Opened.clear();
    const int downloadsBefore = Downloads();
    const int openedNewestBefore = Pane.CountContaining("Otwarto najnowszą");
    // The user's own recently opened files, as many as the list keeps.
    for (int i = 0; i < 10; ++i) ProgCfg().ReopenList.AddFile("/user/own" + std::to_string(i) + ".cfg");
    const std::vector<std::string> userFiles = ReopenFiles();

    TVCLDevice* device = MakeDevice(name, rec.Type, conn, true);
    EXPECT_TRUE(ScanReadsARecording(*device));
    const std::string fault = device->GetPath() + "FAULT";
    const std::vector<std::string> first = Recordings(fault);
    // Memory and card (or disk) both list the two recordings.
    ASSERT_EQ(first.size(), 4u) << Pane.Text();
    EXPECT_EQ(Downloads() - downloadsBefore, 4) << Pane.Text();
    // One viewer, the newest recording's; the pane says that the others were read too.
    ASSERT_EQ(Viewers.Opened.size(), 1u) << Pane.Text();
    EXPECT_NE(Viewers.Opened[0].find("0930"), std::string::npos) << Viewers.Opened[0];
    EXPECT_EQ(Pane.CountContaining("Otwarto najnowszą") - openedNewestBefore, 1) << Pane.Text();
    EXPECT_EQ(ReopenFiles(), userFiles);
    // The recordings window draws every downloaded recording as on disk, the card's too.
    int nameless = 0;
    const std::vector<bool> onDisk = WindowOnDisk(*device, nameless);
    EXPECT_EQ(onDisk, std::vector<bool>({true, true, true, true, false}));
    if (std::string(rec.Type) == "TrvkEV") {
      EXPECT_GT(nameless, 0);
    }
    const std::string folder = device->GetPath();
    // A copy changed on disk is still the recording the device lists.
    for (const auto& e : fs::directory_iterator(fault))
      if (e.path().stem() == first[1] && (e.path().extension() == ".CFG" || e.path().extension() == ".cfg"))
        std::ofstream(e.path(), std::ios::binary | std::ios::app) << "\r\n";
    AgeFiles(folder);
    const TSnapshot before = Snapshot(folder);
    for (int scan = 0; scan < 3; ++scan) EXPECT_FALSE(ScanReadsARecording(*device)) << "scan " << scan;

    // The program ends and starts again: the recordings on disk are known.
    Tree.Delete(device->GetTreeNode());
    device = MakeDevice(name, rec.Type, conn, true);
    for (int scan = 0; scan < 2; ++scan) EXPECT_FALSE(ScanReadsARecording(*device)) << "after restart " << scan;
    EXPECT_EQ(Snapshot(folder), before);
    EXPECT_EQ(Recordings(fault), first);
    EXPECT_EQ(Downloads() - downloadsBefore, 4) << Pane.Text();
    EXPECT_EQ(Viewers.Opened.size(), 1u);
    EXPECT_EQ(ReopenFiles(), userFiles);
    Tree.Delete(device->GetTreeNode());
  }
}

// A recording the recorder holds damaged (its header alone: the driver refuses it with
// -609, a damaged recording) is tried as any failed download, then given up for good: said
// once, never asked for by the scans again, also long after the time a recording given
// up for another reason is tried again; the recordings beside it are downloaded. The user
// may still ask for it, and then the scans try it afresh.
TEST_F(TrvkScanTest, ARecordingDamagedInTheDeviceIsGivenUpForGood) {
  uint32_t now = 5000;
  TVCLDevice::PolicyClock = [&] { return now; };
  struct TClockBack {
    ~TClockBack() { TVCLDevice::PolicyClock = nullptr; }
  } clockBack;
  sim::DevsimProcess devsim(DEVSIM_FILE, {"--trvk", Sets, "--header-only", "9"});
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = MakeDevice("Tv9", "Trvk", "OTCP;127.0.0.1;" + std::to_string(devsim.Port), true);
  const auto damagedSaid = [&] { return Pane.CountContaining("Nagranie uszkodzone w urządzeniu"); };
  // Scans until it is given up, each of them trying it. One scan may try it twice (the
  // memory and the card both list it, and the card's list may come after the first
  // refusal), so the tries take two scans or three.
  const auto scanUntilGivenUp = [&] {
    int scans = 0;
    while (device->FailedNames.count("H:9") == 0 && scans < TVCLDevice::kGiveUpTries) {
      EXPECT_TRUE(ScanReadsARecording(*device)) << scans << Pane.Text();
      ++scans;
    }
    return scans;
  };
  EXPECT_GE(scanUntilGivenUp(), 2);
  EXPECT_EQ(Recordings(device->GetPath() + "FAULT").size(), 2u) << Pane.Text();
  EXPECT_EQ(damagedSaid(), 1) << Pane.Text();
  EXPECT_EQ(device->FailedNames.count("H:9"), 1u);
  for (int round = 0; round < 3; ++round) {
    now += TLinkRetry::LongestPauseMs() + 1;
    EXPECT_FALSE(ScanReadsARecording(*device)) << round << Pane.Text();
  }
  EXPECT_EQ(damagedSaid(), 1) << Pane.Text();
  EXPECT_EQ(Pane.CountContaining("ponowna próba po"), 0) << Pane.Text();
  // Asked for by the user (a window of the user's), it is tried afresh, also by the scans.
  TQtMessageTarget window([](TGuiMessage&) {});
  device->ReadRecording(MakeDoTarget(window.Handle(), WM_DEVJOB_RECREAD), "FAULT", device->GetPath() + "FAULT/*",
                        "H:9");
  ASSERT_TRUE(WaitUntil([&] {
    int count = 0;
    std::string head;
    device->GetQueueHead(count, head);
    return count == 0;
  }));
  EXPECT_EQ(device->FailedNames.count("H:9"), 0u);
  scanUntilGivenUp();
  EXPECT_EQ(device->FailedNames.count("H:9"), 1u) << Pane.Text();
  Tree.Delete(device->GetTreeNode());
}

}  // namespace

#endif
