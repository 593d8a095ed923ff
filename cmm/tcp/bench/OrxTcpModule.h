#pragma once
// OrxTcp.cmm opened by hand, for benchmarks that drive the module straight through its
// exports as a driver would: the library stays open while the object lives.

#include <dlfcn.h>

#include <string>

#include "ModuleInterface.h"

namespace corvanta::bench {

class TOrxTcpModule {
public:
  explicit TOrxTcpModule(const char* Path) {
    FHandle = dlopen(Path, RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
      const char* e = dlerror();
      FError = e ? e : std::string("cannot open ") + Path;
      return;
    }
    Resolve(AddDev, "AddDev");
    Resolve(OpenDev, "OpenDev");
    Resolve(DelDev, "DelDev");
    Resolve(SeOpenSesion, "SeOpenSesion");
    Resolve(SeOpenFile, "SeOpenFile");
    Resolve(SeGetFileSize, "SeGetFileSize");
    Resolve(SeReadFile, "SeReadFile");
    Resolve(SeCloseFile, "SeCloseFile");
  }
  ~TOrxTcpModule() {
    if (FHandle) dlclose(FHandle);
  }
  TOrxTcpModule(const TOrxTcpModule&) = delete;
  TOrxTcpModule& operator=(const TOrxTcpModule&) = delete;

  // Empty when the library opened and has every export below.
  const std::string& Error() const { return FError; }

  TCmmAddDev* AddDev = nullptr;
  TCmmOpenDev* OpenDev = nullptr;
  TCmmDelDev* DelDev = nullptr;
  TCmmSeOpenSesion* SeOpenSesion = nullptr;
  TCmmSeOpenFile* SeOpenFile = nullptr;
  TCmmSeGetFileSize* SeGetFileSize = nullptr;
  TCmmSeReadFile* SeReadFile = nullptr;
  TCmmSeCloseFile* SeCloseFile = nullptr;

private:
  template <class T>
  void Resolve(T*& Fn, const char* Name) {
    Fn = reinterpret_cast<T*>(dlsym(FHandle, Name));
    if (!Fn && FError.empty()) FError = std::string("no export ") + Name;
  }

  void* FHandle = nullptr;
  std::string FError;
};

}  // namespace corvanta::bench
