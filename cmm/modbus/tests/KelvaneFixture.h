#pragma once
// A test talks to a simulated device on a pseudo-terminal through the real module. The
// registry store of a temporary configuration folder names the terminal as "COM n".
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CmmTestSupport.h"
#include "KelvaneModule.h"
#include "ModbusSimulator.h"
#include "Registry.h"
#include "SerialPorts.h"
#include "TempFolder.h"

// Events compared with room for the rounding of percentages.
inline void ExpectEvents(const Events& actual, const Events& expected) {
  ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].first, expected[i].first) << i;
    EXPECT_NEAR(actual[i].second, expected[i].second, 1e-9) << i;
  }
}

// Four bytes that tell who wrote them in which round.
inline Bytes Stamp(int who, int round) {
  return {static_cast<uint8_t>(who), static_cast<uint8_t>(round >> 8), static_cast<uint8_t>(round), 0xA5};
}

class KelvaneTest : public ::testing::Test {
protected:
  static constexpr int kPort = 7;
  TempConfigHome Config;  // a registry store of its own
  TempRuntimeFolder Runtime;  // a port table of its own
  KelvaneModule M;
  corvanta::sim::SimDevice Dev;
  std::unique_ptr<corvanta::sim::ModbusSimulator> Sim;
  int32_t Id = -1;
  int32_t Ses = 0;
  EventLog Log;

  // A simulator on its own terminal as COM 7 and an open device for it.
  void Start(corvanta::sim::MbusOptions options = {}, const std::string& tail = "115200") {
    ASSERT_TRUE(M.Loaded());
    Sim = std::make_unique<corvanta::sim::ModbusSimulator>(Dev, options);
    Config.MapPort(kPort, Sim->SlavePath());
    std::string conn = "MCOM;" + std::to_string(kPort) + ";" + std::to_string(options.Address) + ";" + tail +
                       (options.Ascii ? ";ASCII" : ";RTU");
    Id = M.AddDev(conn.c_str());
    ASSERT_GE(Id, 1);
    ASSERT_EQ(M.RegisterCallBackFun(Id, reinterpret_cast<intptr_t>(&Log), &EventLog::Callback), 0);
    ASSERT_EQ(M.OpenDev(Id), 0);
  }
  void TearDown() override {
    if (Id >= 0) M.DelDev(Id);
  }
  void OpenSession() { ASSERT_EQ(M.SeOpenSesion(Id, &Ses), 0); }

  std::string Status(const char* name) {
    char out[32] = {};
    EXPECT_EQ(M.GetDrvStatus(Id, name, out, 31), 0) << name;
    return out;
  }
  std::string ErrStr(int32_t accId, int32_t code, int32_t* known = nullptr) {
    return ModuleErrStr(M, accId, code, known);
  }

  // The whole-file sequences a driver runs.
  int WriteFile(const std::string& name, const Bytes& data) { return WriteSessionFile(M, Id, Ses, name, data); }
  int ReadFile(const std::string& name, Bytes& out) { return ReadSessionFile(M, Id, Ses, name, out); }
};
