#pragma once
// What the Trvk driver's tests share: the library called through its exports as the
// host calls it, the test-only serial module's controls, and connections made in the
// test's own process for the parts the tests reach directly.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CommDll.h"
#include "Cp1250.h"
#include "DriverTestSupport.h"
#include "OrxComControl.h"
#include "XmlTools.h"

namespace corvanta::testing_trvk {

using drivertest::ReadText;
using drivertest::Reply;
using drivertest::WriteText;

// The test-only serial module, reached on the path the driver loads it from.
class OrxComModule {
public:
  OrxComModule() : Lib(dlopen(ORXCOM_FILE, RTLD_NOW)) {
    if (!Lib) return;
    Script = reinterpret_cast<TOrxComScript*>(dlsym(Lib, "OrxComScript"));
    GetLog = reinterpret_cast<TOrxComGetLog*>(dlsym(Lib, "OrxComGetLog"));
  }
  ~OrxComModule() {
    if (Lib) dlclose(Lib);
  }
  std::string Log() const {
    std::string s(static_cast<size_t>(GetLog(nullptr, 0)) + 1, '\0');
    GetLog(s.data(), static_cast<int32_t>(s.size()));
    s.pop_back();
    return s;
  }

  void* Lib;
  TOrxComScript* Script = nullptr;
  TOrxComGetLog* GetLog = nullptr;
};

// A reply compared with the golden file Name of the test data, its read time masked.
inline void ExpectGolden(const std::string& Name, const std::string& Reply) {
  std::string got = Reply;
  for (size_t at = 0; (at = got.find("RD_TIME=\"", at)) != std::string::npos;) {
    at += 9;
    const size_t end = got.find('"', at);
    if (end == std::string::npos) break;
    got.erase(at, end - at);
  }
  drivertest::ExpectGolden(Name, got);
}

// Connections in the test's own process use the modules the driver may use.
inline void UseDriverModules() { SetCmmLibList("OrxCom;OrxTcp"); }

}  // namespace corvanta::testing_trvk
