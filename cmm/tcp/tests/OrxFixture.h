#pragma once
// A test talks to a simulated device through the real module over loopback.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CmmTestSupport.h"
#include "OrxFrame.h"
#include "OrxModule.h"
#include "OrxSimulator.h"

class OrxTest : public ::testing::Test {
protected:
  OrxModule M;
  corvanta::sim::SimDevice Dev;
  std::unique_ptr<corvanta::sim::OrxSimulator> Sim;
  int32_t Id = -1;
  int32_t Ses = 0;
  EventLog Log;

  void Start(corvanta::sim::SimOptions options = {}) {
    ASSERT_TRUE(M.Loaded());
    Sim = std::make_unique<corvanta::sim::OrxSimulator>(Dev, options);
    Id = M.AddDev(Sim->ConnStr().c_str());
    ASSERT_GE(Id, 1024);
    ASSERT_EQ(M.RegisterCallBackFun(Id, reinterpret_cast<intptr_t>(&Log), &EventLog::Callback), 0);
    ASSERT_EQ(M.OpenDev(Id), 0);
    Sim->ClearRequests();
  }
  void OpenSession(int channel = 0) { ASSERT_EQ(M.SeOpenSesion(Id + channel, &Ses), 0); }
  void TearDown() override {
    if (Id >= 0) M.DelDev(Id);
  }

  // The whole-file sequences a driver runs.
  int WriteFile(const std::string& name, const Bytes& data, int channel = 0) {
    return WriteSessionFile(M, Id + channel, Ses, name, data);
  }
  int ReadFile(const std::string& name, Bytes& out, int channel = 0) {
    return ReadSessionFile(M, Id + channel, Ses, name, out);
  }
  // With the fault injected: reads "A:\\REC.DAT" whole for a file fault, else memBytes of memory.
  int ReadUnder(const corvanta::sim::SimFault& fault, int32_t memBytes) {
    Sim->Inject(fault);
    Bytes buf;
    if (fault.Type == 'F') return ReadFile("A:\\REC.DAT", buf);
    buf.resize(size_t(memBytes));
    return M.ReadMem(Id, buf.data(), 0, memBytes);
  }
  std::string ErrStr(int32_t accId, int32_t code, int32_t* known = nullptr) {
    return ModuleErrStr(M, accId, code, known);
  }
};
