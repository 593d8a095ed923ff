#pragma once
// A relay or detector connection reaching the simulated device through the serial
// module OrxCom on a pseudo-terminal, with a clock whose sleeps only move it on (the
// time-outs pass at once) and a message pipe whose lines a test reads back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "CommDll.h"
#include "Cp1250.h"
#include "DriverTestSupport.h"
#include "Language.h"
#include "OrxSimulator.h"
#include "PlxCmmDevice.h"
#include "PlxSimDevice.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "SettingsTools.h"
#include "SimPty.h"
#include "TempFolder.h"
#include "XObject.h"
#include "XmlTools.h"

namespace corvanta::testing_plx {

using drivertest::ReadPipeText;

// Milliseconds that move only when the driver sleeps.
struct FakeClock {
  uint32_t Now = 1000;
  plx::TPlxClock Clock() {
    return {[this] { return Now; }, [this](uint32_t Ms) { Now += Ms; }};
  }
};

class PlxLinkTest : public testing::Test {
protected:
  void SetUp() override {
    drivertest::InitDriverUnits();
    ASSERT_EQ(pipe(Pipe), 0);
    fcntl(Pipe[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    Cmm.reset();
    Sim.reset();
    Pty.reset();
    close(Pipe[0]);
    close(Pipe[1]);
  }

  // A device of that kind served on a fresh simulator.
  sim::PlxSimDevice& Device(sim::PlxSimDevice::Kind Kind = sim::PlxSimDevice::Relay) {
    Cmm.reset();
    Sim.reset();
    Pty = std::make_unique<sim::SimPty>();
    Config.MapPort(7, Pty->Path());
    Dev = std::make_unique<sim::PlxSimDevice>(Kind);
    Sim = std::make_unique<sim::OrxSimulator>(*Dev);
    Sim->ServeStream(Pty->TakeMaster());
    return *Dev;
  }
  // A connection to the device under that type name, not yet opened.
  plx::TPlxCmmDevice& Connect(const std::string& Type) {
    if (!Dev) Device();
    Cmm = std::make_unique<plx::TPlxCmmDevice>(Type, 0, Pipe[1], "OrxCom;COM 7", Modules);
    Cmm->SetClock(Clock.Clock());
    return *Cmm;
  }
  plx::TPlxCmmDevice& Opened(const std::string& Type = "Plx1") {
    plx::TPlxCmmDevice& c = Connect(Type);
    EXPECT_EQ(c.Open(), 0);
    return c;
  }
  // Memory requests of the device since the last call: (address, count) of each read.
  std::vector<std::pair<uint32_t, uint32_t>> Reads() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& a : Dev->Accesses())
      if (!a.Write) out.emplace_back(a.Address, a.Count);
    Dev->ClearAccesses();
    return out;
  }
  std::string PipeText() { return ReadPipeText(Pipe[0]); }

  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
  FakeClock Clock;
  TempConfigHome Config;
  int Pipe[2] = {-1, -1};
  std::unique_ptr<sim::SimPty> Pty;
  std::unique_ptr<sim::PlxSimDevice> Dev;
  std::unique_ptr<sim::OrxSimulator> Sim;
  TCommDllList Modules{"", [] { return std::string("OrxCom"); }};
  std::unique_ptr<plx::TPlxCmmDevice> Cmm;
};

}  // namespace corvanta::testing_plx
