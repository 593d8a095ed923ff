// A device of the tree against the real chain: the Mrln driver, the TCP module and the
// simulator program serving COMTRADE sets on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "DeviceTestSupport.h"
#include "ScriptedDialogService.h"
#include "TreeActActions.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

class DeviceEndToEndTest : public TDeviceTest {
protected:
  std::string PaneText() { return Pane.Text(); }
  void SetUp() override {
    TDeviceTest::SetUp();
    UseMrlnDriver();
    ProgCfg().ShowRecord = false;
  }
};

TEST_F(DeviceEndToEndTest, MrlnDeviceConnectsPollsDownloadsAndDisconnects) {
  TDevsim devsim(FData.Path + "/sets");
  ASSERT_NE(devsim.Port, 0);
  ProgCfg().ScanFlag = true;
  ProgCfg().AckRzkFile = true;
  TVCLDevice* device = MakeDevice("Mr1", "Mrln", "OTCP;127.0.0.1;" + std::to_string(devsim.Port));
  ASSERT_TRUE(device->DevThread().IsBound()) << (Pane.Lines().empty() ? "" : Pane.Lines()[0]);
  for (const char* c : {"FAULT", "TRENDS", "EVENTS", "SRV_EVENTS"}) EXPECT_TRUE(fs::is_directory(device->GetPath() + c)) << c;
  ASSERT_GE(device->JobNodes().Count(), 2u);

  TJobNode* conn = device->JobNodes().GetItem(0);
  EXPECT_EQ(conn->GetImgIndex(), imgConnIdle);
  conn->Execute();
  ASSERT_TRUE(WaitUntil([&] { return conn->GetImgIndex() == imgConnConnected; })) << PaneText();

  device->StatusTimer().OnTimer();
  EXPECT_TRUE(WaitUntil([&] { return device->GetStateObject().ParamCount() > 0; }));
  EXPECT_TRUE(WaitUntil([&] { return std::count(Posted.begin(), Posted.end(), WM_DEV_STATE) >= 1; }));

  // The simulator holds one recording, in FAULT: the scan lists the recording containers
  // only, so it is downloaded once, into its own container, and acknowledged there.
  device->ScanTimer().OnTimer();
  const std::string fault = "Mr1: Odczytano plik:" + device->GetPath() + "FAULT/";
  ASSERT_TRUE(WaitUntil([&] { return Pane.CountContaining(fault) == 1; }, 15000)) << PaneText();
  ASSERT_TRUE(WaitUntil([&] { return QueueCount(*device) == 0; })) << PaneText();
  EXPECT_EQ(Pane.CountContaining("Odczytano plik"), 1) << PaneText();
  EXPECT_EQ(Pane.CountContaining(" - "), 0) << PaneText();  // no job failed, the acknowledgement neither
  for (const char* c : {"TRENDS", "EVENTS", "SRV_EVENTS"})
    for (const auto& e : fs::directory_iterator(device->GetPath() + c)) ADD_FAILURE() << e.path();
  bool found = false;
  for (const auto& e : fs::directory_iterator(device->GetPath() + "FAULT"))
    if (e.path().extension() == ".cfg") found = device->HasRecordFile("FAULT", e.path().filename().string());
  EXPECT_TRUE(found);
  EXPECT_TRUE(WaitUntil([&] { return QueueCount(*device) == 0; }));
  const int downloads = Pane.CountContaining("Odczytano plik");
  // A second scan finds the recordings known and downloads nothing more.
  device->ScanTimer().OnTimer();
  EXPECT_TRUE(WaitUntil([&] { return QueueCount(*device) > 0; }, 2000));
  EXPECT_TRUE(WaitUntil([&] { return QueueCount(*device) == 0; }));
  EXPECT_EQ(Pane.CountContaining("Odczytano plik"), downloads) << PaneText();

  // A confirmed command of the driver's menu, answered Yes.
  TLoadedAction* confirmed = nullptr;
  for (size_t n = 1; n < device->JobNodes().Count() && !confirmed; ++n)
    for (size_t i = 0; i < device->JobNodes().GetItem(n)->Actions.Count(); ++i)
      if (auto* a = dynamic_cast<TLoadedAction*>(device->JobNodes().GetItem(n)->Actions.GetItem(i));
          a && a->Item.CRV3ServiceType == svtCOMMAND && a->Item.Confirmate && a->GetEnabled() &&
          a->Item.CommandName() == "REC_BUILDARCHIWSPS") {
        confirmed = a;
        break;
      }
  ASSERT_NE(confirmed, nullptr);
  {
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    dialogs.AnswerMessage(mrYes);
    confirmed->Execute(nullptr);
    EXPECT_TRUE(
        WaitUntil([&] { return Pane.CountContaining("Mr1: Wykonano komendę \"" + confirmed->Item.Caption) == 1; }, 15000))
        << PaneText();
    EXPECT_TRUE(dialogs.Done());
  }

  device->SetOnLine(false);
  EXPECT_TRUE(WaitUntil([&] { return !device->IsConnected(); }));
}

// True while the device's own download is the job its worker runs.
bool DownloadRunning(TVCLDevice& Device) {
  int count = 0;
  std::string head;
  Device.GetQueueHead(count, head);
  return head == "REC_READ" && Device.GetJobState(Device.GetWnd()) == 2;
}

TEST_F(DeviceEndToEndTest, SimulatorStoppedDuringADownloadLeavesALineAndNoPartialSet) {
  // Paced reads: the simulator goes while the download surely runs.
  auto devsim = std::make_unique<TDevsim>(FData.Path + "/sets", std::vector<std::string>{"--read-delay-ms", "500"});
  ASSERT_NE(devsim->Port, 0);
  TVCLDevice* device = MakeDevice("Mr2", "Mrln", "OTCP;127.0.0.1;" + std::to_string(devsim->Port));
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }));
  device->ReadRecording(MakeDoTarget(device->GetWnd(), WM_DEVJOB_RECREAD), "FAULT", device->GetPath() + "FAULT/*",
                        "A:\\R_FAULT\\R00001.cfg");
  ASSERT_TRUE(WaitUntil([&] { return DownloadRunning(*device); }, 10000));
  devsim->Stop();
  // Error lines: "name: caption - text" (the connection's own line has no " - ").
  ASSERT_TRUE(WaitUntil([&] { return Pane.CountContaining(" - ") > 0 && QueueCount(*device) == 0; }, 30000));
  WaitUntil([] { return false; }, 300);  // a second line would have come by now
  EXPECT_EQ(Pane.CountContaining(" - "), 1) << PaneText();
  EXPECT_EQ(Pane.CountContaining("Odczytano plik"), 0) << PaneText();
  for (const auto& e : fs::directory_iterator(device->GetPath() + "FAULT")) ADD_FAILURE() << e.path();
}

// A port of 127.0.0.1 that refuses connections: bound, never listening, held until the end.
class TRefusingPort {
public:
  TRefusingPort() {
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      Port = ntohs(a.sin_port);
  }
  ~TRefusingPort() { ::close(FFd); }
  uint16_t Port = 0;

private:
  int FFd = -1;
};

TEST_F(DeviceEndToEndTest, AnUnreachableDeviceSaysSoOnceWithTheReason) {
  TRefusingPort refusing;
  ASSERT_NE(refusing.Port, 0);
  ProgCfg().DeviceMonitor = true;  // the status poll opens the connection every second
  const std::string conn = "OTCP;127.0.0.1;" + std::to_string(refusing.Port);
  TVCLDevice* device = MakeDevice("Off1", "Mrln", conn, true);
  ASSERT_TRUE(device->DevThread().IsBound()) << PaneText();
  // The opening's line: "Off1: Otwarcie połączenia [<connection>] - <reason>".
  const std::string line = " [" + conn + "] - ";
  // A job behind the openings whose line comes once their replies are handled: a
  // command fails on a device that is not connected.
  auto others = [&] { return int(Pane.Lines().size()) - Pane.CountContaining(line); };
  int marks = others();
  auto afterTheOpenings = [&] {
    EXPECT_NE(device->DevThread().ReadVersion(MakeDoTarget(device->GetWnd(), WM_DEVJOB_COMMAND)), nullptr);
    ++marks;
    return WaitUntil([&] { return others() >= marks; }, 15000);
  };
  // The status poll and the scan try it again and again.
  ProgCfg().ScanFlag = true;
  for (int tick = 0; tick < 5; ++tick) {
    device->StatusTimer().OnTimer();
    device->ScanTimer().OnTimer();
  }
  ASSERT_TRUE(afterTheOpenings()) << PaneText();
  EXPECT_EQ(Pane.CountContaining(line), 1) << PaneText();
  EXPECT_EQ(others(), marks) << PaneText();  // nor a line for each list the scan wanted
  // The user switches the device on again: the same failure is said once more.
  device->SetOnLine(true);
  for (int tick = 0; tick < 3; ++tick) device->StatusTimer().OnTimer();
  ASSERT_TRUE(afterTheOpenings()) << PaneText();
  EXPECT_EQ(Pane.CountContaining(line), 2) << PaneText();
  EXPECT_EQ(Pane.CountContaining(line + "Połączenie odrzucone (brak usługi na tym porcie)."), 2) << PaneText();
  EXPECT_EQ(Pane.CountContaining("Błąd nr"), 0) << PaneText();
  EXPECT_FALSE(device->IsConnected());
}

TEST_F(DeviceEndToEndTest, DeletingTheDeviceDuringADownloadEndsItsThread) {
  TDevsim devsim(FData.Path + "/sets", {"--read-delay-ms", "500"});
  ASSERT_NE(devsim.Port, 0);
  ProgCfg().ScanFlag = true;
  TVCLDevice* device = MakeDevice("Mr3", "Mrln", "OTCP;127.0.0.1;" + std::to_string(devsim.Port), true);
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }));
  device->Scan();
  ASSERT_TRUE(WaitUntil([&] { return DownloadRunning(*device); }, 10000));
  Tree.Delete(device->GetTreeNode());
  EXPECT_EQ(DeviceList().Count(), 0u);
  WaitUntil([] { return false; }, 300);  // late posts find nobody
}

// A cancel meant for a job that ended meanwhile reaches the driver while the next job
// runs. The driver breaks that one off with its code for a break (15); the worker runs
// it once more, so it neither ends with an error line nor counts against its recording.
TEST_F(DeviceEndToEndTest, ACancelThatLandsOnTheNextJobNeitherEndsItNorCountsAgainstItsRecording) {
  TDevsim devsim(FData.Path + "/sets", {"--read-delay-ms", "300"});
  ASSERT_NE(devsim.Port, 0);
  ProgCfg().ScanFlag = true;
  TVCLDevice* device = MakeDevice("Mr4", "Mrln", "OTCP;127.0.0.1;" + std::to_string(devsim.Port), true);
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }));
  device->Scan();
  ASSERT_TRUE(WaitUntil([&] { return DownloadRunning(*device); }, 10000));
  // The late cancel: the driver's flag, with no job of the worker marked.
  device->DevThread().Device().Cancel(true);
  ASSERT_TRUE(WaitUntil([&] { return Pane.CountContaining("Odczytano plik") == 1 && QueueCount(*device) == 0; }, 30000))
      << PaneText();
  EXPECT_EQ(Pane.CountContaining(" - "), 0) << PaneText();
  EXPECT_TRUE(device->FailedNames.empty());
  EXPECT_FALSE(device->Retry().FailedBefore("A:\\R_FAULT\\R00001.cfg"));
}

}  // namespace
