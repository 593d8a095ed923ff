#pragma once
// What the Trvk driver's tests share: the library called through its exports as the
// host calls it, the test-only serial module's controls, and connections made in the
// test's own process for the parts the tests reach directly.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "CommDll.h"
#include "Cp1250.h"
#include "DriverInterface.h"
#include "Language.h"
#include "OrxComControl.h"
#include "PublicCommands.h"
#include "TempFolder.h"
#include "XObject.h"
#include "XmlTools.h"

namespace corvanta::testing_trvk {

extern "C" inline void* TrvkTestGetMem(int32_t Size) { return std::malloc(static_cast<size_t>(Size)); }

inline std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

struct Reply {
  int32_t Code = 0;
  std::string Out, Err;
};

// TrvkDev2.so loaded as the host loads it, called through its Command export.
class TrvkLibrary {
public:
  TrvkLibrary() {
    Lib = dlopen(TRVK_DRIVER_FILE, RTLD_NOW);
    if (!Lib) return;
    Command = reinterpret_cast<TDrvCommand*>(dlsym(Lib, "Command"));
    Call(-1, TCmdBldr::C(scmSET_GETMEM_FUNC, reinterpret_cast<const void*>(&TrvkTestGetMem)));
  }
  ~TrvkLibrary() {
    if (Lib) dlclose(Lib);
  }
  bool Loaded() const { return Lib && Command; }
  Reply Call(int32_t Device, const std::string& Cmd) {
    Reply r;
    char* o = nullptr;
    char* e = nullptr;
    r.Code = Command(Device, Cmd.c_str(), &o, &e);
    r.Out = o ? o : "";
    r.Err = e ? e : "";
    std::free(o);
    std::free(e);
    return r;
  }

  void* Lib = nullptr;
  TDrvCommand* Command = nullptr;
};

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
// Without the file the reply is left in the test's temporary folder to be looked at.
inline void ExpectGolden(const std::string& Name, const std::string& Reply) {
  std::string got = Reply;
  for (size_t at = 0; (at = got.find("RD_TIME=\"", at)) != std::string::npos;) {
    at += 9;
    const size_t end = got.find('"', at);
    if (end == std::string::npos) break;
    got.erase(at, end - at);
  }
  const std::string file = std::string(CORVANTA_TEST_DATA) + "/" + Name;
  const std::string golden = ReadText(file);
  if (golden.empty()) {
    WriteText(::testing::TempDir() + Name, got);
    ADD_FAILURE() << "no golden file " << file << "; the reply is in " << ::testing::TempDir();
    return;
  }
  EXPECT_EQ(got, golden) << Name;
}

// Connections in the test's own process use the modules the driver may use.
inline void UseDriverModules() { SetCmmLibList("OrxCom;OrxTcp"); }

}  // namespace corvanta::testing_trvk
