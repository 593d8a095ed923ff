/*
 * Owns one dlopen handle and looks up symbols in it. The handle and the file name are set and
 * cleared together, and moving an object hands both over, so each handle is closed once.
 */
#include "DynLib.h"

#include <dlfcn.h>

#include <utility>

namespace corvanta {

// The source is left with a null handle, so its destructor closes nothing.
TDynLib::TDynLib(TDynLib&& other) noexcept
    : FHandle(std::exchange(other.FHandle, nullptr)), FFileName(std::move(other.FFileName)) {}

TDynLib& TDynLib::operator=(TDynLib&& other) noexcept {
  if (this != &other) {
    Unload();
    FHandle = std::exchange(other.FHandle, nullptr);
    FFileName = std::move(other.FFileName);
  }
  return *this;
}

bool TDynLib::TryLoad(const std::string& fileName, std::string& error) {
  // The old library goes first, so a failed load leaves the object empty.
  Unload();
  // Clears an earlier error, so the reason read below belongs to this dlopen.
  dlerror();
  void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    error = "Cannot load library \"" + fileName + "\": " + (reason ? reason : "unknown error");
    return false;
  }
  FHandle = handle;
  FFileName = fileName;
  return true;
}

void TDynLib::Load(const std::string& fileName) {
  std::string error;
  if (!TryLoad(fileName, error)) throw EDynLibError(error);
}

void TDynLib::Unload() {
  if (FHandle) dlclose(FHandle);
  FHandle = nullptr;
  FFileName.clear();
}

void* TDynLib::Symbol(const char* name) const {
  if (!FHandle) return nullptr;
  return dlsym(FHandle, name);
}

void* TDynLib::RequireSymbol(const char* name) const {
  if (!FHandle) throw EDynLibError(std::string("No library loaded to find \"") + name + "\"");
  void* p = dlsym(FHandle, name);
  if (!p) throw EDynLibError("Library \"" + FFileName + "\" does not export \"" + name + "\"");
  return p;
}

}  // namespace corvanta
