#pragma once
// The Trvk driver behind the device host, as the host loads and drives it; the
// version-3 recorder simulated on 127.0.0.1 behind it.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ComtradeFiles.h"
#include "Cp1250.h"
#include "OrxSimulator.h"
#include "PublicDef.h"
#include "TempFolder.h"
#include "TrvkSimEvDevice.h"
#include "TrvkTestEnv.h"
#include "../../../devicehost/HdDevice.h"

namespace corvanta::testing_trvk {

// TrvkDev2.so loaded by the device host, a device handle of the host with its message
// pipe, and the commands as a user's window sends them.
class TrvkHost : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitPublicDef();
    InitPublicCommands();
    InitXmlTools();
    InitHdDevice();
    InitComtradeSubsystem();
    std::filesystem::create_symlink(TRVK_DRIVER_FILE, std::filesystem::path(Drivers.Path) / "TrvkDev2.so");
    DevDllList().LoadFromDir(Drivers.Path);
    ASSERT_EQ(DevDllList().Count(), 1u);
    ASSERT_EQ(pipe(Pipe), 0);
    fcntl(Pipe[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    Host.reset();  // before the simulators of the fixtures go
    DevDllList().Clear();
    close(Pipe[0]);
    close(Pipe[1]);
  }
  void Bind(const std::string& Type, const std::string& ConnStr) {
    Host = std::make_unique<THdDevice>(1, Pipe[1]);
    Host->Open(Type, ConnStr);
    ASSERT_TRUE(Host->IsBound());
  }
  Reply Exec(const std::string& Cmd) {
    Reply r;
    r.Code = Host->Exec(Cmd, r.Out, r.Err);
    return r;
  }
  // What the device wrote into its message pipe since the last call.
  std::string Log() {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(Pipe[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return Cp1250ToUtf8(text);
  }
  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
  TempFolder Drivers, Local;
  int Pipe[2] = {-1, -1};
  std::unique_ptr<THdDevice> Host;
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
