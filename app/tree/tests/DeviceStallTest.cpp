// Devices whose server or line stalls, against the real chain (the drivers, their
// modules, the simulator program): a version-2 recorder whose FTP server stops sending,
// drips or stops answering, and a relay whose serial line drips. Each stall is a lost
// link said once; the device is opened again and its recordings arrive. A device deleted in the middle of a stalled transfer goes at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ReconnectFixture.h"
// After the fixture: the simulator brings the module interface, whose TDevInfo the
// fixture would otherwise meet beside the program's own.
#include "DevsimProcess.h"
#include "FtpStallProxy.h"
#include "IniFile.h"
#include "PlxSimDevice.h"
#include "SafeFile.h"
#include "SpoilingPty.h"
#include "TempFolder.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

#if defined(TRVK_DRIVER_FILE) && defined(PLX_DRIVER_FILE)
namespace {

constexpr const char* kLinkLost = "Połączenie przerwane";

class DeviceStallTest : public TReconnectTest {
protected:
  void SetUp() override {
    TReconnectTest::SetUp();
    for (const char* driver : {TRVK_DRIVER_FILE, PLX_DRIVER_FILE})
      fs::create_symlink(driver, FData.Path + "/drivers/" + fs::path(driver).filename().string());
    DevDllList().LoadFromDir(FData.Path + "/drivers");
    ProgCfg().ScanTime = 0.3;
    SavedUnit = TVCLDevice::RetryUnitMs;
    TVCLDevice::RetryUnitMs = 500;
    // A stalled FTP server given up after a second.
    setenv("CORVANTA_FTP_STALL_S", "1", 1);
  }
  void TearDown() override {
    unsetenv("CORVANTA_FTP_STALL_S");
    TVCLDevice::RetryUnitMs = SavedUnit;
    TReconnectTest::TearDown();
  }
  // Every line of the pane's text that holds Text and names the device, its driver's
  // lines each apart.
  int SaidFor(const std::string& Name, const std::string& Text) {
    int n = 0;
    for (const std::string& whole : Pane.Lines())
      for (size_t from = 0, end; from <= whole.size(); from = end + 2) {
        end = std::min(whole.find("\\n", from), whole.size());
        const std::string line = whole.substr(from, end - from);
        n += line.rfind(Name + ": ", 0) == 0 && line.find(Text) != std::string::npos;
      }
    return n;
  }

  uint32_t SavedUnit = 1000;
  TempConfigHome Ports;  // the registry store that names the serial lines
};

// A version-2 recorder on the simulator, its disk behind a server that stalls as asked.
struct TFtpRun {
  std::string Name;
  std::unique_ptr<sim::DevsimProcess> Devsim;
  std::unique_ptr<sim::FtpStallProxy> Proxy;
  TVCLDevice* Device = nullptr;
};

TEST_F(DeviceStallTest, AStalledFtpServerIsALostLinkSaidOnceAndTheRecordingsArriveAfterIt) {
  const struct {
    const char* Name;
    const char* Trigger;
    sim::TFtpStall How;
  } cases[] = {
      {"listing stops", "LIST", sim::TFtpStall::Stop},
      {"listing drips", "LIST", sim::TFtpStall::Drip},
      {"recording stops", "RETR", sim::TFtpStall::Stop},
      {"recording drips", "RETR", sim::TFtpStall::Drip},
      {"answers stop", "RETR", sim::TFtpStall::Silent},
  };
  std::vector<TFtpRun> runs;
  runs.reserve(std::size(cases));
  for (const auto& c : cases) {
    TFtpRun& r = runs.emplace_back();
    r.Name = "St" + std::to_string(runs.size());
    r.Devsim = std::make_unique<sim::DevsimProcess>(DEVSIM_FILE, std::vector<std::string>{"--trvk", Sets});
    ASSERT_NE(r.Devsim->Port, 0) << c.Name;
    ASSERT_NE(r.Devsim->Value("ftp port"), 0) << c.Name << ": python3-pyftpdlib";
    r.Proxy = std::make_unique<sim::FtpStallProxy>(r.Devsim->Value("ftp port"), c.Trigger, c.How, 1);
    r.Device = MakeDevice(r.Name, "Trvk",
                          "OTCP;127.0.0.1;" + std::to_string(r.Devsim->Port) + ";FTP=" + std::to_string(r.Proxy->Port),
                          true);
  }
  // The stall is given up as a lost link; opened again, the device lists its disk and
  // its six recordings arrive.
  for (size_t i = 0; i < runs.size(); ++i) {
    TFtpRun& r = runs[i];
    ASSERT_TRUE(WaitUntil([&] { return SaidFor(r.Name, "Odczytano plik") == 6; }, 90000))
        << cases[i].Name << "\n"
        << Pane.Text();
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_EQ(runs[i].Proxy->Triggered(), 1);
    EXPECT_EQ(runs[i].Proxy->GivenUp(), 1);
    EXPECT_EQ(SaidFor(runs[i].Name, kLinkLost), 1) << Pane.Text();
    EXPECT_EQ(SaidFor(runs[i].Name, "Zaniechano pobierania"), 0) << Pane.Text();
    Tree.Delete(runs[i].Device->GetTreeNode());
  }
}

// Deleting the device (as the program's end does) breaks off a transfer that no bound
// would end for minutes: the deletion returns with the transfer given up.
TEST_F(DeviceStallTest, DeletingADeviceBreaksOffAStalledTransfer) {
  setenv("CORVANTA_FTP_STALL_S", "600", 1);
  for (sim::TFtpStall how : {sim::TFtpStall::Stop, sim::TFtpStall::Drip, sim::TFtpStall::Silent}) {
    sim::DevsimProcess devsim(DEVSIM_FILE, {"--trvk", Sets});
    ASSERT_NE(devsim.Value("ftp port"), 0) << "python3-pyftpdlib";
    sim::FtpStallProxy proxy(devsim.Value("ftp port"), "RETR", how);
    TVCLDevice* device = MakeDevice(
        "Del", "Trvk", "OTCP;127.0.0.1;" + std::to_string(devsim.Port) + ";FTP=" + std::to_string(proxy.Port), true);
    ASSERT_TRUE(WaitUntil([&] { return proxy.Triggered() == 1; }, 60000)) << Pane.Text();
    Tree.Delete(device->GetTreeNode());
    EXPECT_TRUE(WaitUntil([&] { return proxy.GivenUp() == 1; }, 10000));
    fs::remove_all(Root + "Del");
  }
}

// A relay whose line drips the answer to a record's block, once: the read is given up
// as a lost link, said once, and the record arrives whole after the device is opened
// again.
TEST_F(DeviceStallTest, ARelayLineThatDripsIsALostLinkSaidOnce) {
  sim::DevsimProcess devsim(DEVSIM_FILE, {"--plx1", "9"}, "registry store ");
  std::string path;
  for (const std::string& l : devsim.Lines())
    if (l.rfind("serial line ", 0) == 0) path = l.substr(12);
  ASSERT_FALSE(path.empty());
  const uint32_t block = sim::PlxSimDevice::Layout().Rec + uint32_t(5 + 2 * sim::PlxSimDevice::RecBlock);
  sim::SpoilingPty line(path, sim::TLineSpoil::OneByteAtATime, sim::OrxAddressText(block), 'R', 1,
                        sim::TLineFrames::Orx);
  line.CountOpenings(sim::OrxAddressText(sim::PlxSimDevice::DescrPtrAdr));
  Ports.MapPort(41, line.Path());
  TVCLDevice* device = MakeDevice("Rel", "Plx1", "OrxCom;COM 41", true);
  ASSERT_TRUE(WaitUntil([&] { return SaidFor("Rel", "Odczytano plik") == 5; }, 90000)) << Pane.Text();
  EXPECT_EQ(line.Spoiled(), 1);
  EXPECT_EQ(line.Connections(), 2);
  EXPECT_EQ(SaidFor("Rel", kLinkLost), 1) << Pane.Text();
  Tree.Delete(device->GetTreeNode());
}

#ifdef CORVANTA_PROGRAM
// The program itself, ended by SIGTERM while its recorder's FTP server stalls a
// transfer that no bound would end for minutes: it ends, the transfer given up.
TEST_F(DeviceStallTest, TheProgramEndsOnSigtermWhileATransferStalls) {
  const std::string home = FData.Path + "/home";
  MakeProgramHome(home, Root);
  for (sim::TFtpStall how : {sim::TFtpStall::Stop, sim::TFtpStall::Silent}) {
    sim::DevsimProcess devsim(DEVSIM_FILE, {"--trvk", Sets});
    ASSERT_NE(devsim.Value("ftp port"), 0) << "python3-pyftpdlib";
    sim::FtpStallProxy proxy(devsim.Value("ftp port"), "RETR", how);
    fs::remove_all(Root + "Tv1");
    WriteFolderIni(Root + "Tv1", "DEVICE",
                   {{"Device.DEV_TYPE", "Trvk"},
                    {"Device.DEV_STR",
                     "OTCP;127.0.0.1;" + std::to_string(devsim.Port) + ";FTP=" + std::to_string(proxy.Port)},
                    {"Device.ON_LINE", "1"}});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home + "/run"));
    env.insert("HOME", QString::fromStdString(home));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("CORVANTA_FTP_STALL_S", "600");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(CORVANTA_PROGRAM, QStringList{});
    ASSERT_TRUE(program.waitForStarted(10000));
    const bool stalled = WaitUntil([&] { return proxy.Triggered() == 1; }, 60000);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    // A bound, not a measure: without the cancel the program would wait out the stall.
    const bool ended = program.waitForFinished(20000);
    if (!ended) {
      program.kill();
      program.waitForFinished(10000);
    }
    ASSERT_TRUE(stalled) << program.readAll().toStdString();
    EXPECT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(WaitUntil([&] { return proxy.GivenUp() == 1; }, 10000));
  }
}
#endif

}  // namespace
#endif
