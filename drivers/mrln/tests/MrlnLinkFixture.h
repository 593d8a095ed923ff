#pragma once
// A communication device connected through the real TCP module to the simulated
// recorder on 127.0.0.1, and the link the handlers of configuration, events and
// firmware use: the log collects what they write into the message pipe.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CommDll.h"
#include "Language.h"
#include "MrlnLink.h"
#include "MrlnSimDevice.h"
#include "MrlnTexts.h"
#include "OrxSimulator.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "SettingsTools.h"
#include "XObject.h"
#include "XmlTools.h"

namespace corvanta::testing_mrln {

class MrlnLinkTest : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitSettingsTools();
    InitPublicDef();
    InitPublicCommands();
    InitXmlTools();
    InitThreadUnitTexts();
    // The TCP module lies beside the test program.
    Cmm = std::make_unique<TCmmDevice>("Mrln", 0, -1, Sim.ConnStr(), Modules);
    ASSERT_EQ(Cmm->OpenDev(), 0);
    ASSERT_EQ(Cmm->OpenSesion(chHOST), 0);
    Link = std::make_unique<TMrlnLink>(TMrlnLink{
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
  sim::MrlnSimDevice Dev;
  sim::OrxSimulator Sim{Dev};
  TCommDllList Modules{"", [] { return std::string("OrxTcp"); }};
  std::unique_ptr<TCmmDevice> Cmm;
  std::unique_ptr<TMrlnLink> Link;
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
