#pragma once
// The whole road for the OP driver: the device host loads TrvkDevOp.so, which loads a
// communication module, which talks to the simulated OP recorder: the TCP module on
// 127.0.0.1 or the Modbus module on a pseudo-terminal named as a serial port.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ComtradeFiles.h"
#include "Cp1250.h"
#include "Language.h"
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
// The host's device handle.
#include "../../../devicehost/HdDevice.h"
#include "TempFolder.h"

namespace corvanta::testing_op {

namespace fs = std::filesystem;

struct Reply {
  int32_t Code = 0;
  std::string Out, Err;
};

inline std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string SampleSet(const std::string& name) {
  return std::string(CORVANTA_SHARED_DATA) + "/comtrade/" + name;
}

// XML of a tree, as a reply or a command parameter carries it.
inline std::string Xml(TSettGroup& tree) {
  TCmdParser c;
  c.SetOutStr(tree);
  return c.OutStr;
}

class OpDriver : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitSettingsTools();
    InitPublicDef();
    InitPublicCommands();
    InitXmlTools();
    InitHdDevice();
    InitComtradeSubsystem();
    fs::create_symlink(OP_DRIVER_FILE, Drivers / "TrvkDevOp.so");
    DevDllList().LoadFromDir(Drivers.Path);
    ASSERT_EQ(DevDllList().Count(), 1u);
    ASSERT_EQ(pipe(Pipe), 0);
    fcntl(Pipe[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    Host.reset();
    DevDllList().Clear();
    close(Pipe[0]);
    close(Pipe[1]);
  }
  // Binds the host's device over TCP, or over Modbus on a pseudo-terminal.
  void Bind(bool Modbus = false) {
    std::string conn = Sim.ConnStr() + WaitItem;
    if (Modbus) {
      Mbus = std::make_unique<sim::ModbusSimulator>(Dev);
      Ports.MapPort(9, Mbus->SlavePath());
      conn = "MCOM;9;1;115200;RTU" + WaitItem;
    }
    Host = std::make_unique<THdDevice>(1, Pipe[1]);
    Host->Open("TrvkOP", conn);
    ASSERT_TRUE(Host->IsBound());
  }
  void Open(bool Modbus = false) {
    Bind(Modbus);
    ASSERT_EQ(Exec("OPEN").Code, 0);
  }
  Reply Exec(const std::string& Cmd) {
    Reply r;
    r.Code = Host->Exec(Cmd, r.Out, r.Err);
    return r;
  }
  // The text written into the message pipe since the last call.
  std::string Log() {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(Pipe[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return Cp1250ToUtf8(text);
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

  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
  TempFolder Drivers, Local;
  sim::OpSimDevice Dev;
  sim::OrxSimulator Sim{Dev};
  TempConfigHome Ports;
  std::unique_ptr<sim::ModbusSimulator> Mbus;
  int Pipe[2] = {-1, -1};
  std::unique_ptr<THdDevice> Host;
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
