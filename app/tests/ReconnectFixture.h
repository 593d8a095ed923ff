#pragma once
// What the tests of a recorder that loses its link share: the three COMTRADE sets the
// simulated recorder serves, a scan that runs, and reading the pane and the device's
// folder back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "Comtrade.h"
#include "ComtradeFiles.h"
#include "DeviceTestSupport.h"

namespace apptest {

class TReconnectTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    static bool formats = [] {
      corvanta::InitComtradeSubsystem();  // to read the sets back
      return true;
    }();
    (void)formats;
    namespace fs = std::filesystem;
    // Three recordings: the simulators name them after their order.
    Sets = UseMrlnDriver();
    const std::string data = std::string(CORVANTA_SHARED_DATA) + "/comtrade/";
    for (const auto& [from, to] : {std::pair{"sample_bin", "b"}, std::pair{"sample_iso8859-1", "c"}})
      for (const char* ext : {".cfg", ".dat"}) fs::copy_file(data + from + ext, Sets + "/" + to + ext);
    ProgCfg().ShowRecord = false;
    ProgCfg().ScanFlag = true;
    ProgCfg().ScanTime = 3600;  // the test says when a scan runs
  }

  // What a set holds: its sample count and every analog value.
  static std::string Contents(const std::string& Cfg) {
    corvanta::TComtrade c;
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
  void ExpectEverySetWhole(corvanta::TVCLDevice& Device) {
    namespace fs = std::filesystem;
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

}  // namespace apptest
