// A device the user takes offline while an opening of its own (the status poll's, the
// scan's) waits or runs, against the real chain (the Mrln driver, the TCP module, the
// simulator program) behind a proxy that holds the opening's requests: the device ends
// closed and offline, nothing opens it again, and online again it connects.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "DeviceTestSupport.h"
#include "HoldingProxy.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

class DeviceOfflineTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    Sets = UseMrlnDriver();
    ProgCfg().ShowRecord = false;
    ProgCfg().DeviceMonitor = true;
    ProgCfg().ScanFlag = true;
    ProgCfg().ShowStatusFrame = true;
    DeviceHostHooks().StatusFrame = [this](TVCLDevice&, bool Show) { StripShown += Show ? 1 : 0; };
  }
  // The recordings downloaded into the device's folder.
  static int Downloaded(TVCLDevice& Device) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(Device.GetPath(), ec))
      if (e.path().extension() == ".cfg") ++n;
    return n;
  }

  std::string Sets;
  int StripShown = 0;
};

struct TOfflineCase {
  const char* Name;
  std::function<void(TVCLDevice&)> Poll;
  bool OpeningUnderWay;  // taken by the worker and waiting for the simulator's answer
};

TEST_F(DeviceOfflineTest, OfflineWhileItsOwnOpeningWaitsOrRunsStaysOfflineAndOnlineAgainConnects) {
  const TOfflineCase cases[] = {
      {"status poll, opening under way", [](TVCLDevice& d) { d.StatusTimer().OnTimer(); }, true},
      {"scan, opening under way, list reads behind it", [](TVCLDevice& d) { d.ScanTimer().OnTimer(); }, true},
      {"status poll, opening still queued", [](TVCLDevice& d) { d.StatusTimer().OnTimer(); }, false},
  };
  int n = 0;
  for (const TOfflineCase& c : cases) {
    SCOPED_TRACE(c.Name);
    StripShown = 0;
    TDevsim devsim(Sets);
    ASSERT_NE(devsim.Port, 0);
    THoldingProxy proxy(devsim.Port);
    ASSERT_NE(proxy.Port, 0);
    const std::string name = "Off" + std::to_string(++n);
    TVCLDevice* device = MakeDevice(name, "Mrln", "OTCP;127.0.0.1;" + std::to_string(proxy.Port), true);
    // The device goes before the proxy and the simulator, also when a check ends the case.
    const std::unique_ptr<TVCLDevice, std::function<void(TVCLDevice*)>> owner(
        device, [this](TVCLDevice* d) { Tree.Delete(d->GetTreeNode()); });
    // The test says when the poll and the scan run.
    device->StatusTimer().SetEnabled(false);
    device->ScanTimer().SetEnabled(false);

    c.Poll(*device);
    ASSERT_TRUE(device->DevThread().HasJob(cmOPEN));
    if (c.OpeningUnderWay) {
      ASSERT_TRUE(WaitUntil([&] { return device->DevThread().Opening() && proxy.Holding(); }))
          << Pane.Text() << device->DevThread().Opening() << proxy.Holding() << proxy.Connections();
    }
    device->SetOnLine(false);
    proxy.Hold(false);

    ASSERT_TRUE(WaitUntil([&] { return QueueCount(*device) == 0 && !device->IsConnected(); }, 10000))
        << Pane.Text();
    // The polls that follow open nothing.
    for (int i = 0; i < 3; ++i) {
      device->StatusTimer().OnTimer();
      device->ScanTimer().OnTimer();
      EXPECT_EQ(QueueCount(*device), 0);
    }
    EXPECT_FALSE(device->GetOnLine());
    EXPECT_FALSE(device->IsConnected());
    EXPECT_EQ(device->DeviceNode().GetImageIndex(), imgDevice);
    EXPECT_FALSE(device->StatusFrameShown());
    EXPECT_EQ(StripShown, 0);
    EXPECT_EQ(Pane.CountContaining(name + ": Otwarcie"), 0) << Pane.Text();
    if (c.OpeningUnderWay) {
      EXPECT_EQ(proxy.Connections(), 1);
    } else {
      EXPECT_LE(proxy.Connections(), 1);  // none when the close took the opening off the queue
    }
    EXPECT_EQ(Downloaded(*device), 0);

    // Online again: the device connects, through a new connection.
    const int before = proxy.Connections();
    device->SetOnLine(true);
    ASSERT_TRUE(WaitUntil([&] { return device->IsConnected() && device->StatusFrameShown(); }, 10000)) << Pane.Text();
    EXPECT_EQ(proxy.Connections(), before + 1);
    EXPECT_EQ(device->DeviceNode().GetImageIndex(), imgConnectedDevice);
  }
}

}  // namespace
