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
