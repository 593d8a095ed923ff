// The seven exports of the math plug-in MathLibHx (see MathPlugin.h).
#include <type_traits>

#include "Cp1250.h"
#include "Export.h"
#include "Language.h"
#include "MathLibrary.h"
#include "MathPlugin.h"
#include "ModulePath.h"

namespace {

// Built on the first call after loading, after the plug-in's start-up; torn down when the
// library is unloaded.
corvanta::TMathLibrary* Library() noexcept {
  try {
    static const bool started = (corvanta::InitLanguageReader(), true);
    (void)started;
    static corvanta::TMathLibrary library;
    return &library;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

CORVANTA_EXPORT void LibIdentify(unsigned char* guid) {
  if (auto* lib = Library()) lib->LibIdentify(guid);
}

CORVANTA_EXPORT const char* GetLibDescrypt() {
  auto* lib = Library();
  return lib ? lib->GetLibDescrypt() : "";
}

CORVANTA_EXPORT const char* GetFunctList() {
  auto* lib = Library();
  return lib ? lib->GetFunctList() : "";
}

CORVANTA_EXPORT int32_t GetFunctProp(const char* name, TFunctProp* prop) {
  auto* lib = Library();
  return lib && lib->GetFunctProp(name, prop) ? 1 : 0;
}

CORVANTA_EXPORT int32_t ExecFunc(const char* name, TMathCallBlock* block) {
  auto* lib = Library();
  return lib && lib->ExecFunc(name, block) ? 1 : 0;
}

CORVANTA_EXPORT const char* GetErrStr() {
  auto* lib = Library();
  return lib ? lib->GetErrStr() : "";
}

CORVANTA_EXPORT void SetLanguage(const char* name) {
  auto* lib = Library();
  if (!lib || !name) return;
  try {
    // The translations lie in "LANG/" beside this library, wherever the host found it.
    static const char marker = 0;
    lib->SetLanguage(corvanta::ModuleFileOf(&marker), corvanta::Cp1250ToUtf8(name));
  } catch (...) {
    // Out of memory: the texts of the previous language stay.
  }
}

static_assert(std::is_same_v<decltype(&LibIdentify), TLibIdentifyProc>);
static_assert(std::is_same_v<decltype(&GetLibDescrypt), TGetLibDescryptProc>);
static_assert(std::is_same_v<decltype(&GetFunctList), TGetFunctListProc>);
static_assert(std::is_same_v<decltype(&GetFunctProp), TGetFunctPropProc>);
static_assert(std::is_same_v<decltype(&ExecFunc), TExecFuncProc>);
static_assert(std::is_same_v<decltype(&GetErrStr), TGetErrStrProc>);
static_assert(std::is_same_v<decltype(&SetLanguage), TMathSetLanguageProc>);
