#pragma once
// The recordings window through the real chain: the device object, the Mrln driver and
// the TCP module, talking to a simulated recorder on 127.0.0.1 (devsim or one in the
// test's own process). Opens the windows as the user does, through the device actions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "ComtradeFiles.h"
#include "DeviceFileList.h"
#include "DeviceTestSupport.h"
#include "FileFormats.h"
#include "MainFileView.h"
#include "MrlnSimDevice.h"
#include "RzkListForm.h"
#include "TestMainForm.h"
#include "TreeActActions.h"
#include "TrvkParent.h"

namespace apptest {

namespace fs = std::filesystem;

class TRzkListChain : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    // The tests load what was downloaded; the formats are registered once per program.
    if (!FindParser("COMTRADE") || !FindComtradeDataFileParser("ASCII")) InitRecordingSubsystem();
    InitFileManager();
    InitRzkList();
    InitRzkListForm();
    InitMainFileView();
    InstallDeviceRecordFiles();
    // Device objects reach their windows; the test still sees what they post.
    DeviceHostHooks().PostToDeviceWindows = [this](uintptr_t Wnd, uint32_t Msg, uintptr_t W, uintptr_t L) {
      Posted.push_back(Msg);
      corvanta::PostToDeviceWindows(Wnd, Msg, W, L);
    };
    DeviceHostHooks().MainForm = &Main;
    Main.resize(1000, 600);
    Main.show();
    fs::create_directories(FData.Path + "/drivers");
    fs::create_symlink(MRLN_DRIVER_FILE, FData.Path + "/drivers/MrlnDev.so");
    DevDllList().LoadFromDir(FData.Path + "/drivers");
    ProgCfg().ShowRecord = false;
    WriteLongSet(FData.Path + "/sets/a", 3000);
  }
  void TearDown() override {
    TDeviceTest::TearDown();
    DeviceFileListFactory = nullptr;
    RegisterDevWindowKind(TDevWindowKind::RzkList, {});
  }
  // A COMTRADE set (1000 samples a second) long enough for a paced download to take
  // many reads.
  static void WriteLongSet(const std::string& Base, int Samples) {
    fs::create_directories(fs::path(Base).parent_path());
    const sim::MrlnSimDevice::Recording r =
        sim::MrlnSimDevice::MakeRecording("2026-02-01 10:00:00.100", Samples / 1000.0, "");
    std::ofstream(Base + ".cfg", std::ios::binary) << r.Cfg;
    std::ofstream(Base + ".dat", std::ios::binary) << r.Dat;
  }
  std::string PaneText() { return Pane.Text(); }
  TVCLDevice* Connected(const std::string& Name, uint16_t Port, bool OnLine = false) {
    TVCLDevice* device = MakeDevice(Name, "Mrln", "OTCP;127.0.0.1;" + std::to_string(Port), OnLine);
    device->Connect();
    EXPECT_TRUE(WaitUntil([&] { return device->IsConnected(); }, 10000)) << PaneText();
    return device;
  }
  // The recordings window of the container, opened by the device's list action.
  TRzkListForm* OpenList(TVCLDevice& Device, const std::string& Contener) {
    for (size_t n = 0; n < Device.JobNodes().Count(); ++n) {
      TJobNode* node = Device.JobNodes().GetItem(n);
      for (size_t i = 0; i < node->Actions.Count(); ++i)
        if (auto* a = dynamic_cast<TLoadedAction*>(node->Actions.GetItem(i));
            a && a->Item.CRV3ServiceType == svtCOMTRADELIST && a->Item.ContenerName == Contener) {
          a->Execute(nullptr);
          return dynamic_cast<TRzkListForm*>(a->Window());
        }
    }
    return nullptr;
  }
  static bool RowIsBlue(TRzkListForm& W, int Row) {
    return W.List->topLevelItem(Row)->foreground(1).color() == QColor(0, 0, 255);
  }

  TTestMainForm Main;
};

}  // namespace apptest
