#pragma once
// The whole road for the OP driver: the device host loads TrvkDevOp.so, which loads a
// communication module, which talks to the simulated OP recorder: the TCP module on
// 127.0.0.1 or the Modbus module on a pseudo-terminal named as a serial port.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ComtradeFiles.h"
#include "Cp1250.h"
#include "DriverTestSupport.h"
#include "ModbusSimulator.h"
#include "OpSimDevice.h"
#include "OrxSimulator.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "Registry.h"
#include "ReplyDocument.h"
#include "SerialPorts.h"
#include "SettingsTools.h"
#include "XObject.h"
#include "XmlTools.h"

namespace corvanta::testing_op {

namespace fs = std::filesystem;

using drivertest::ExpectSameRecording;
using drivertest::NameValues;
using drivertest::ReadText;
using drivertest::Reply;
using drivertest::Xml;

inline std::string SampleSet(const std::string& name) {
  return std::string(CORVANTA_SHARED_DATA) + "/comtrade/" + name;
}

class OpDriver : public drivertest::DriverHostTest<> {
protected:
  void SetUp() override {
    LoadDriver(OP_DRIVER_FILE, "TrvkDevOp.so");
  }
  // Binds the host's device over TCP, or over Modbus on a pseudo-terminal.
  void Bind(bool Modbus = false) {
    std::string conn = Sim.ConnStr() + WaitItem;
    if (Modbus) {
      Mbus = std::make_unique<sim::ModbusSimulator>(Dev);
      Ports.MapPort(9, Mbus->SlavePath());
      conn = "MCOM;9;1;115200;RTU" + WaitItem;
    }
    DriverHostTest::Bind("TrvkOP", conn);
  }
  void Open(bool Modbus = false) {
    Bind(Modbus);
    ASSERT_EQ(Exec("OPEN").Code, 0);
  }
  // The two public sample sets as the fault recorder's recordings 1 and 2.
  void SeedSamples() {
    int n = 1;
    for (const char* name : {"sample_ascii", "sample_bin"}) {
      sim::MrlnSimDevice::Recording r;
      r.Number = n++;
      r.Trigger = "2011-01-12 05:55:30.078";
      r.Cfg = ReadText(SampleSet(name) + ".cfg");
      r.Dat = ReadText(SampleSet(name) + ".dat");
      ASSERT_TRUE(Dev.AddOpRecording("FAULT", r, "naglowek " + std::string(name) + "\r\n"));
    }
  }

  sim::OpSimDevice Dev;
  sim::OrxSimulator Sim{Dev};
  TempConfigHome Ports;
  std::unique_ptr<sim::ModbusSimulator> Mbus;
  // The device's waits paced in milliseconds instead of seconds.
  std::string WaitItem = ";WAITMS=20";
};

// The item at a path of group names and an item name ("ENV\SOFT\FAULT").
inline TSettItem* ItemAt(TSettGroup& Root, const std::string& Path) {
  TSettGroup* g = &Root;
  size_t from = 0, at;
  while ((at = Path.find('\\', from)) != std::string::npos) {
    g = g->FindGroup(Path.substr(from, at - from));
    if (!g) return nullptr;
    from = at + 1;
  }
  return g->FindItem(Path.substr(from));
}

}  // namespace corvanta::testing_op
