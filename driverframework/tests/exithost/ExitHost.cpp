// A host process that ends while a library it loaded still has devices or clients: it
// loads the library, adds and opens a device (or connects a client), and then either
// returns from main with the library loaded ("exit") or unloads it first and goes on
// working ("unload"). The tests run it as a child; status 0 means it ended cleanly.
//
//   exit_host driver PATH DEVTYPE CONNSTR exit|unload   a driver library, through Command
//   exit_host module PATH CONNSTR exit|unload           a communication module
//   exit_host stellan PATH exit|unload                  the exchange library
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DriverInterface.h"
#include "ModuleInterface.h"
#include "PublicCommands.h"

using corvanta::TCmdBldr;
using corvanta::scmADDDEV;

namespace {

void* HostAlloc(int32_t Size) { return std::malloc(static_cast<size_t>(Size)); }

template <class F>
F* Sym(void* Lib, const char* Name) {
  auto* f = reinterpret_cast<F*>(dlsym(Lib, Name));
  if (!f) {
    std::fprintf(stderr, "exit_host: no export %s\n", Name);
    std::exit(3);
  }
  return f;
}

int32_t Run(TDrvCommand* Command, int32_t LnId, const std::string& Text, std::string& Out) {
  char* out = nullptr;
  char* err = nullptr;
  const int32_t code = Command(LnId, Text.c_str(), &out, &err);
  Out = out ? out : "";
  if (err) std::fprintf(stderr, "exit_host: %s: %s\n", Text.c_str(), err);
  std::free(out);
  std::free(err);
  return code;
}

// Adds and opens one device; false when the library refused.
bool OpenDriverDevice(void* Lib, const std::string& DevType, const std::string& ConnStr) {
  auto* command = Sym<TDrvCommand>(Lib, "Command");
  std::string out;
  Run(command, -1, "SET_GETMEM_FUNC=" + std::to_string(reinterpret_cast<uintptr_t>(&HostAlloc)), out);
  if (Run(command, -1, TCmdBldr::CommandText(scmADDDEV, DevType, "0", "-1", ConnStr), out) != 0) return false;
  const int32_t number = std::atoi(out.c_str());
  return Run(command, number, "OPEN", out) == 0;
}

bool OpenModuleDevice(void* Lib, const std::string& ConnStr) {
  const int32_t id = Sym<TCmmAddDev>(Lib, "AddDev")(ConnStr.c_str());
  return id >= 0 && Sym<TCmmOpenDev>(Lib, "OpenDev")(id) == 0;
}

using TConnect = int32_t(int32_t, const char*, const char*, const char*);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() < 3) {
    std::fprintf(stderr, "usage: exit_host driver|module|stellan PATH ... exit|unload\n");
    return 2;
  }
  void* lib = dlopen(a[1].c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "exit_host: %s\n", dlerror());
    return 3;
  }
  bool opened = false;
  if (a[0] == "driver" && a.size() == 5) opened = OpenDriverDevice(lib, a[2], a[3]);
  else if (a[0] == "module" && a.size() == 4) opened = OpenModuleDevice(lib, a[2]);
  else if (a[0] == "stellan" && a.size() == 3) opened = Sym<TConnect>(lib, "Connect")(7, "exit", "host", "") >= 0;
  if (!opened) {
    std::fprintf(stderr, "exit_host: nothing opened\n");
    return 4;
  }
  std::printf("opened\n");
  std::fflush(stdout);
  if (a.back() == "unload") {
    if (dlclose(lib) != 0) return 5;
    // The process goes on after the library left: memory and threads still work.
    std::vector<std::string> work(1000, std::string(100, 'x'));
    std::printf("unloaded %zu\n", work.size());
  }
  return 0;
}
