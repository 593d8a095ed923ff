#pragma once
// A communication device connected through the real TCP module to the simulated
// recorder on 127.0.0.1, and the link the handlers of configuration, events and
// firmware use: the log collects what they write into the message pipe.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "CommDll.h"
#include "DriverTestSupport.h"
#include "Language.h"
#include "RecorderLink.h"
#include "MrlnSimDevice.h"
#include "MrlnTexts.h"
#include "OrxSimulator.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "SettingsTools.h"
#include "XObject.h"
#include "XmlTools.h"

namespace corvanta::testing_mrln {

// The simulated recorder; a test may change the bytes of a file write on their way.
class TestDevice : public sim::MrlnSimDevice {
public:
  std::function<void(const std::string& Path, std::vector<uint8_t>& Data)> WriteHook;

  int16_t WriteFile(uint32_t session, uint8_t fileNr, const uint8_t* data, uint32_t count,
                    uint32_t& written) override {
    std::vector<uint8_t> bytes(data, data + count);
    if (WriteHook) {
      auto lock = Lock();
      const OpenFileState* f = FindFile(session, fileNr);
      if (f) WriteHook(f->Path, bytes);
    }
    return sim::MrlnSimDevice::WriteFile(session, fileNr, bytes.data(), count, written);
  }
};

class MrlnLinkTest : public testing::Test {
protected:
  void SetUp() override {
    drivertest::InitDriverUnits();
    InitThreadUnitTexts();
    // The TCP module lies beside the test program.
    Cmm = std::make_unique<TCmmDevice>("Mrln", 0, -1, Sim.ConnStr(), Modules);
    ASSERT_EQ(Cmm->OpenDev(), 0);
    ASSERT_EQ(Cmm->OpenSesion(chHOST), 0);
    Link = std::make_unique<TRecorderLink>(TRecorderLink{
        *Cmm, [this](const std::string& s) { Log += s; },
        [this] {
          ++WaitCalls;
          return WaitResult;
        },
        [](int32_t code, int32_t max) {
          std::string s;
          if (!GetPublicErrStr(code, s, max)) s = "code " + std::to_string(code);
          return s;
        },
        [](TYObject&) {}});
  }
  void TearDown() override {
    if (Cmm) {
      Cmm->CloseSesion(chHOST);
      Cmm->CloseDev();
    }
  }

  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
  TestDevice Dev;
  sim::OrxSimulator Sim{Dev};
  TCommDllList Modules{"", [] { return std::string("OrxTcp"); }};
  std::unique_ptr<TCmmDevice> Cmm;
  std::unique_ptr<TRecorderLink> Link;
  std::string Log;
  int WaitCalls = 0;
  int32_t WaitResult = 0;
};

// A command with its parameters, as the export layer hands it over.
inline TCmdParser Command(const std::string& Name, std::initializer_list<std::string> Params = {}) {
  TCmdParser c;
  c.FSetCommandName(Name);
  c.Params.assign(Params.begin(), Params.end());
  return c;
}

}  // namespace corvanta::testing_mrln
