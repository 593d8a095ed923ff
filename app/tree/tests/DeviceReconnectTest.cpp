// A device whose answer a proxy spoils in the middle of a download, against the real
// chain (the Mrln driver, the TCP module, the simulator program): the connection ends
// with one line saying so, the device is opened again and every recording arrives whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Comtrade.h"
#include "ComtradeFiles.h"
#include "DeviceTestSupport.h"
#include "SpoilingProxy.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

// What a set holds: its sample count and every analog value.
std::string Contents(const std::string& Cfg) {
  TComtrade c;
  c.LoadFromFile(Cfg);
  std::string s = std::to_string(c.SampCount()) + ":";
  char v[32];
  for (int i = 0; i < c.AnList().Count(); ++i)
    for (int j = 0; j < c.SampCount(); ++j) {
      std::snprintf(v, sizeof v, "%.5g,", c.AnList().GetItem(i)->Value(j));
      s += v;
    }
  return s;
}

class DeviceReconnectTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    static bool formats = [] {
      InitComtradeSubsystem();  // to read the sets back
      return true;
    }();
    (void)formats;
    // Three recordings: the simulator names them R00001 .. R00003.
    Sets = UseMrlnDriver();
    const std::string data = std::string(CORVANTA_SHARED_DATA) + "/comtrade/";
    for (const auto& [from, to] : {std::pair{"sample_bin", "b"}, std::pair{"sample_iso8859-1", "c"}})
      for (const char* ext : {".cfg", ".dat"}) fs::copy_file(data + from + ext, Sets + "/" + to + ext);
    ProgCfg().ShowRecord = false;
    ProgCfg().ScanFlag = true;
    ProgCfg().ScanTime = 3600;  // the test says when a scan runs
  }
  // Lines of the device that hold Text.
  int LinesWith(const std::string& Name, const std::string& Text) {
    int n = 0;
    for (const std::string& l : Pane.Lines())
      if (l.rfind(Name + ": ", 0) == 0 && l.find(Text) != std::string::npos) ++n;
    return n;
  }
  // Lines of the device that say a job failed ("name: caption - text").
  int FailureLines(const std::string& Name) { return LinesWith(Name, " - "); }
  // The device's sets, each whole and each one of the sources.
  void ExpectEverySetWhole(TVCLDevice& Device) {
    std::map<std::string, int> expected;
    for (const char* s : {"a", "b", "c"}) ++expected[Contents(Sets + "/" + s + ".cfg")];
    std::map<std::string, int> got;
    for (const auto& e : fs::directory_iterator(Device.GetPath() + "FAULT")) {
      const std::string name = e.path().filename().string();
      EXPECT_NE(name.rfind(".~", 0), 0u) << name;  // no part of a download is left
      if (e.path().extension() == ".cfg") {
        ++got[Contents(e.path().string())];
        EXPECT_TRUE(Device.HasRecordFile("FAULT", name)) << name;
      }
    }
    EXPECT_EQ(got, expected);
  }

  std::string Sets;
};

struct TSpoilCase {
  const char* Name;
  TSpoil Spoil;
  bool EndsConnection;
};

TEST_F(DeviceReconnectTest, AfterASpoiledAnswerTheDeviceIsOpenedAgainAndEveryRecordingArrivesWhole) {
  const TSpoilCase cases[] = {
      {"garbage", TSpoil::Garbage, true},
      {"huge length", TSpoil::HugeLengthThenSilence, true},
      {"all-ones length", TSpoil::AllOnesLengthThenSilence, true},
      {"length 0", TSpoil::ZeroLength, true},
      {"length 4", TSpoil::LengthFour, true},
      {"half, closed", TSpoil::HalfThenClose, true},
      {"half, reset", TSpoil::HalfThenReset, true},
      {"silence", TSpoil::Silence, true},
      {"one byte a second", TSpoil::OneBytePerSecond, true},
      {"half, silence", TSpoil::HalfThenSilence, true},
      {"closed at once", TSpoil::CloseAtOnce, true},
      // The stream stays in step: the download fails on its own and nothing more.
      {"previous answer again", TSpoil::PreviousAgain, false},
  };
  // Every case has its own simulator, proxy and device, and they all run at once.
  struct TRun {
    const TSpoilCase& Case;
    std::string Name;
    std::unique_ptr<TDevsim> Devsim;
    std::unique_ptr<TSpoilingProxy> Proxy;
    TVCLDevice* Device = nullptr;
  };
  std::vector<TRun> runs;
  for (const TSpoilCase& c : cases) {
    TRun& r = runs.emplace_back(TRun{c, "Rc" + std::to_string(runs.size() + 1)});
    r.Devsim = std::make_unique<TDevsim>(Sets);
    ASSERT_NE(r.Devsim->Port, 0) << c.Name;
    // The second recording's data file: the first recording has arrived by then.
    r.Proxy = std::make_unique<TSpoilingProxy>(r.Devsim->Port, c.Spoil, "R00002.dat");
    ASSERT_NE(r.Proxy->Port, 0) << c.Name;
    r.Device = MakeDevice(r.Name, "Mrln", "OTCP;127.0.0.1;" + std::to_string(r.Proxy->Port), true);
    r.Device->ScanTimer().SetInterval(3600 * 1000);  // no scan of its own a second after creation
    r.Device->Connect();
  }
  auto all = [&](const std::function<bool(TRun&)>& Done) {
    return [&runs, Done] { return std::all_of(runs.begin(), runs.end(), Done); };
  };
  ASSERT_TRUE(WaitUntil(all([](TRun& r) { return r.Device->IsConnected(); }), 20000)) << Pane.Text();

  for (TRun& r : runs) r.Device->ScanTimer().OnTimer();
  ASSERT_TRUE(WaitUntil(all([](TRun& r) { return r.Proxy->Spoiled(); }), 30000)) << Pane.Text();
  // One line says what happened; the status poll opens the device again.
  ASSERT_TRUE(WaitUntil(all([&](TRun& r) { return FailureLines(r.Name) == 1; }), 40000)) << Pane.Text();
  auto reopened = [&](TRun& r) {
    return r.Device->IsConnected() && QueueCount(*r.Device) == 0 &&
           (!r.Case.EndsConnection || LinesWith(r.Name, "Otwarcie") == 2);
  };
  ASSERT_TRUE(WaitUntil(all(reopened), 20000)) << Pane.Text();
  for (TRun& r : runs) EXPECT_EQ(r.Proxy->Connections(), r.Case.EndsConnection ? 2 : 1) << r.Case.Name;

  // The next scan fetches what is missing, the interrupted recording whole.
  for (TRun& r : runs) r.Device->ScanTimer().OnTimer();
  ASSERT_TRUE(WaitUntil(all([&](TRun& r) { return LinesWith(r.Name, "Odczytano plik") == 3; }), 30000))
      << Pane.Text();
  ASSERT_TRUE(WaitUntil(all([&](TRun& r) { return QueueCount(*r.Device) == 0; }), 20000));
  for (TRun& r : runs) {
    SCOPED_TRACE(r.Case.Name);
    EXPECT_EQ(FailureLines(r.Name), 1) << Pane.Text();
    if (r.Case.EndsConnection) EXPECT_EQ(LinesWith(r.Name, "Połączenie przerwane"), 1) << Pane.Text();
    ExpectEverySetWhole(*r.Device);
    Tree.Delete(r.Device->GetTreeNode());
  }
}

}  // namespace

#if defined(TRVK_DRIVER_FILE) && defined(OP_DRIVER_FILE) && defined(PLX_DRIVER_FILE)
#include "FtpSpoilingProxy.h"

namespace {

// A recorder of each family whose one recording is spoiled on every connection, at the
// same point: the device is paused longer after each loss, gives that recording up with
// one line naming it, and fetches every other.
struct TGiveUpCase {
  const char* Name;
  const char* DevType;
  std::vector<std::string> Devsim;  // "SETS": the folder of the three COMTRADE sets
  const char* Spoiled;              // what names the spoiled recording in the requests and the line
  bool Ftp;                         // spoiled on the FTP disk (else on the TCP link)
  TSpoil Spoil;                     // on the TCP link
  int Recordings;                   // what the device lists, the spoiled one among them
  bool EndsConnection;
};

class DeviceGiveUpTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    static bool formats = [] {
      InitComtradeSubsystem();
      return true;
    }();
    (void)formats;
    Sets = UseMrlnDriver();
    fs::remove(FData.Path + "/drivers/MrlnDev.so");
    for (const char* driver : {MRLN_DRIVER_FILE, TRVK_DRIVER_FILE, OP_DRIVER_FILE})
      fs::create_symlink(driver, FData.Path + "/drivers/" + fs::path(driver).filename().string());
    DevDllList().LoadFromDir(FData.Path + "/drivers");
    const std::string data = std::string(CORVANTA_SHARED_DATA) + "/comtrade/";
    for (const auto& [from, to] : {std::pair{"sample_bin", "b"}, std::pair{"sample_iso8859-1", "c"}})
      for (const char* ext : {".cfg", ".dat"}) fs::copy_file(data + from + ext, Sets + "/" + to + ext);
    ProgCfg().ShowRecord = false;
    ProgCfg().ScanFlag = true;
    ProgCfg().ScanTime = 0.3;
    // The pause's unit shortened: 2 units are a second.
    SavedUnit = TVCLDevice::RetryUnitMs;
    TVCLDevice::RetryUnitMs = 500;
  }
  void TearDown() override {
    TVCLDevice::RetryUnitMs = SavedUnit;
    TDeviceTest::TearDown();
  }
  // The device's lines; a driver ends its own lines with the pane's two characters "\n".
  std::vector<std::string> LinesOf(const std::string& Name) {
    std::vector<std::string> lines;
    for (const std::string& whole : Pane.Lines())
      for (size_t from = 0, end; from <= whole.size(); from = end + 2) {
        end = std::min(whole.find("\\n", from), whole.size());
        if (whole.compare(from, Name.size() + 2, Name + ": ") == 0) lines.push_back(whole.substr(from, end - from));
      }
    return lines;
  }
  int LinesWith(const std::string& Name, const std::string& Text) {
    int n = 0;
    for (const std::string& l : LinesOf(Name)) n += l.find(Text) != std::string::npos;
    return n;
  }

  std::string Sets;
  uint32_t SavedUnit = 1000;
};

const TGiveUpCase kGiveUpCases[] = {
    {"Mrln", "Mrln", {"--mrln", "SETS"}, "R00002", false, TSpoil::Garbage, 3, true},
    {"Mrln, in step", "Mrln", {"--mrln", "SETS"}, "R00002", false, TSpoil::PreviousAgain, 3, false},
    {"OP", "TrvkOP", {"--op", "SETS"}, "R00002", false, TSpoil::Garbage, 3, true},
    {"Trvk v3 card", "TrvkEV", {"--trvkev", "SETS"}, "T01_0102", false, TSpoil::HalfThenClose, 6, true},
    {"Trvk v2 disk", "Trvk", {"--trvk", "SETS"}, "R01_0102", true, TSpoil::Garbage, 6, false},
};

TEST_F(DeviceGiveUpTest, ARecordingSpoiledOnEveryConnectionIsGivenUpByNameWithAGrowingPauseAndTheOthersArrive) {
  struct TRun {
    const TGiveUpCase& Case;
    std::string Name;
    std::unique_ptr<sim::DevsimProcess> Devsim;
    std::unique_ptr<TSpoilingProxy> Proxy;
    std::unique_ptr<TFtpSpoilingProxy> FtpProxy;
    TVCLDevice* Device = nullptr;
    int Spoiled() const { return FtpProxy ? FtpProxy->SpoiledCount() : Proxy->SpoiledCount(); }
  };
  std::vector<TRun> runs;
  for (const TGiveUpCase& c : kGiveUpCases) {
    TRun& r = runs.emplace_back(TRun{c, "Gu" + std::to_string(runs.size() + 1), {}, {}, {}});
    std::vector<std::string> args;
    for (const std::string& a : c.Devsim) args.push_back(a == "SETS" ? Sets : a);
    r.Devsim = std::make_unique<sim::DevsimProcess>(DEVSIM_FILE, args, "tcp port ");
    ASSERT_NE(r.Devsim->Port, 0) << c.Name;
    // Every time alike.
    r.Proxy = std::make_unique<TSpoilingProxy>(r.Devsim->Port, c.Spoil, c.Ftp ? "\x01never" : c.Spoiled, '@',
                                               TSpoilingProxy::kEveryTime);
    std::string conn = "OTCP;127.0.0.1;" + std::to_string(r.Proxy->Port);
    if (c.Ftp) {
      ASSERT_NE(r.Devsim->Value("ftp port"), 0) << c.Name << ": python3-pyftpdlib";
      r.FtpProxy = std::make_unique<TFtpSpoilingProxy>(uint16_t(r.Devsim->Value("ftp port")), c.Spoiled);
      conn += ";FTP=" + std::to_string(r.FtpProxy->Port);
    }
    r.Device = MakeDevice(r.Name, c.DevType, conn, true);
    ASSERT_TRUE(r.Device->DevThread().IsBound()) << c.Name << "\n" << Pane.Text();
  }
  auto all = [&](const std::function<bool(TRun&)>& Done) {
    return [&runs, Done] { return std::all_of(runs.begin(), runs.end(), Done); };
  };
  // The spoiled one given up, every other one arrives.
  auto settled = [&](TRun& r) {
    return LinesWith(r.Name, "Zaniechano pobierania") == 1 &&
           LinesWith(r.Name, "Odczytano plik") == r.Case.Recordings - 1;
  };
  ASSERT_TRUE(WaitUntil(all(settled), 90000)) << Pane.Text();
  // Scans go on, the device is not tried again.
  const std::vector<int> connections = [&] {
    std::vector<int> n;
    for (TRun& r : runs) n.push_back(r.Proxy->Connections());
    return n;
  }();
  WaitUntil([] { return false; }, 2000);
  for (size_t i = 0; i < runs.size(); ++i) {
    TRun& r = runs[i];
    SCOPED_TRACE(r.Case.Name);
    EXPECT_EQ(r.Spoiled(), TVCLDevice::kGiveUpTries);
    EXPECT_EQ(r.Proxy->Connections(), connections[i]);
    // One line names the recording and why; the first failure is said, no try after it.
    const std::vector<std::string> lines = LinesOf(r.Name);
    std::string givenUp;
    for (const std::string& l : lines)
      if (l.find("Zaniechano pobierania") != std::string::npos) givenUp = l;
    EXPECT_NE(givenUp.find(r.Case.Spoiled), std::string::npos) << givenUp;
    int failures = 0;
    for (const std::string& l : lines) failures += l.find(" - ") != std::string::npos && l != givenUp;
    EXPECT_EQ(failures, 1) << Pane.Text();
    EXPECT_LE(LinesWith(r.Name, "Otwarcie"), 2) << Pane.Text();
    EXPECT_LE(lines.size(), size_t(r.Case.Recordings - 1 + 4)) << Pane.Text();
    if (r.Case.EndsConnection) {
      // Opened at once after the first loss, then after 2 and 4 units.
      const auto times = r.Proxy->ConnectionTimes();
      ASSERT_EQ(times.size(), 4u);
      EXPECT_GE(times[2] - times[1], std::chrono::milliseconds(2 * TVCLDevice::RetryUnitMs));
      EXPECT_GE(times[3] - times[2], std::chrono::milliseconds(4 * TVCLDevice::RetryUnitMs));
    } else {
      EXPECT_EQ(r.Proxy->Connections(), 1);
    }
    Tree.Delete(r.Device->GetTreeNode());
  }
}

}  // namespace
#endif
