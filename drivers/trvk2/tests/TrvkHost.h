#pragma once
// The Trvk driver behind the device host, as the host loads and drives it; the
// version-3 recorder simulated on 127.0.0.1 behind it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ComtradeFiles.h"
#include "OrxSimulator.h"
#include "PublicDef.h"
#include "TrvkSimEvDevice.h"
#include "TrvkTestEnv.h"

namespace corvanta::testing_trvk {

// TrvkDev2.so loaded by the device host, a device handle of the host with its message
// pipe, and the commands as a user's window sends them.
class TrvkHost : public drivertest::DriverHostTest<> {
protected:
  void SetUp() override {
    LoadDriver(TRVK_DRIVER_FILE, "TrvkDev2.so");
  }
};

// A version-3 recorder simulated on 127.0.0.1 behind the host.
class TrvkV3Host : public TrvkHost {
protected:
  void Open() { Open(Sim.ConnStr()); }
  void Open(const std::string& ConnStr) {
    Bind("TrvkEV", ConnStr);
    ASSERT_EQ(Exec("OPEN").Code, 0);
  }
  std::vector<int32_t> Ids(const std::string& Xml) {
    auto list = NewNode<TRecorderInfoList>();
    EXPECT_TRUE(list->LoadFromStr(Xml)) << Xml;
    std::vector<int32_t> ids;
    for (size_t i = 0; i < list->ChildCount(); ++i) ids.push_back(list->GetItem(i)->ID);
    return ids;
  }
  sim::TrvkEvSimDevice Ev;
  sim::OrxSimulator Sim{Ev};
};

}  // namespace corvanta::testing_trvk
