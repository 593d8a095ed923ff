#pragma once
#include <string>

#include "Exception.h"

namespace corvanta {

// The platform's shared-library suffix: where the suite scans a folder for libraries.
inline constexpr const char* kSharedLibSuffix = ".so";

class EDynLibError : public Exception {
public:
  using Exception::Exception;
};

// A shared library loaded with dlopen (RTLD_NOW | RTLD_LOCAL, so two libraries never
// share each other's symbols) and closed when the object goes.
class TDynLib {
public:
  TDynLib() = default;
  // Throws EDynLibError with the loader's reason.
  explicit TDynLib(const std::string& fileName) { Load(fileName); }
  ~TDynLib() { Unload(); }
  TDynLib(TDynLib&& other) noexcept;
  TDynLib& operator=(TDynLib&& other) noexcept;
  TDynLib(const TDynLib&) = delete;
  TDynLib& operator=(const TDynLib&) = delete;

  // Loads fileName (unloading what was loaded); throws EDynLibError.
  void Load(const std::string& fileName);
  // As Load, but false with the reason in error instead of throwing.
  bool TryLoad(const std::string& fileName, std::string& error);
  void Unload();
  bool IsLoaded() const { return FHandle != nullptr; }
  const std::string& FileName() const { return FFileName; }

  // Address of an exported symbol, nullptr when the library lacks it.
  void* Symbol(const char* name) const;
  // As Symbol, but throws EDynLibError naming the library and the symbol.
  void* RequireSymbol(const char* name) const;

  // Typed form: lib.Function<int (*)(const char*)>("Command").
  template <class F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }

private:
  void* FHandle = nullptr;
  std::string FFileName;
};

}  // namespace corvanta
