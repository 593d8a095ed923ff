#pragma once
// The export layer of a driver library: one command text in, a code and two texts in
// host memory out. Module commands are answered here, device commands go to the device
// registered under the command's device number.
//
// A driver library defines its three exports in one of its own source files with
//   CORVANTA_DRIVER_EXPORTS(StartMyDriver)
// (exports inside the static framework archive would stay hidden in the library).
// StartMyDriver, a void function, is the library's start-up: it runs once, after the
// framework's, before the first command (it installs the device class).

#include <cstdint>
#include <string>

#include "DriverInterface.h"
#include "ExDevice.h"
#include "Export.h"

namespace corvanta {

// The library's device list, allocator, own path and device class.
TNumDeviceList& NumDeviceList();
TOnGetMemFunc OnGetMemFunc();
std::string ModuleName();
// The class that "ADDDEV" creates and that answers the class operations; the device
// unit of a library installs its own at start-up (null restores the abstract base).
void SetExDeviceClass(const TExDeviceClass* AClass);
const TExDeviceClass& ExDeviceClass();

// The code a command answers when an exception escapes it: 204 unless the library's
// start-up sets another (an older revision answers 102, its code for a failed command).
void SetAppExceptionCode(int32_t Code);
// The language of the library's built-in texts and the suffix of its language file
// ("Polski" and "_PL" unless the start-up names others).
void SetDefaultLanguage(const std::string& Name, const std::string& FileSuffix);

// Runs one module command; 102 when the name is no module command (the device gets it).
int32_t SterCommand(const std::shared_ptr<TExDevice>& Dev, TCmdParser& Cmd);
// A host block holding Text up to its first zero byte and a zero; null without Allocator.
char* TextMalloc(const std::string& Text, TOnGetMemFunc Allocator);

// A pointer-wide unsigned decimal (addresses, window handles); throws Exception.
uintptr_t ParamToAddress(const std::string& S);
// A signed 32-bit decimal; throws Exception.
int32_t ParamToInt(const std::string& S);

// The bodies of the exports.
int32_t DriverCommand(TLnId LnId, const char* InpStr, char** OutBuf, char** ErrBuf);
int32_t DriverCommandCC(TLnId LnId, const char* InpStr, char** OutBuf, char** ErrBuf);

// Start-up of the unit and of the units below it (node classes, language groups,
// version lines); runs once per library.
void InitDriverFramework();
// InitDriverFramework, then the library's own start-up, once per library; throws
// Exception when that start-up failed.
void StartDriverLibrary(void (*StartFn)());

// The bodies of the exports with the library's start-up before the first command; after
// a start-up that failed every command answers 204.
int32_t DriverEntry(void (*StartFn)(), bool CopyText, TLnId LnId, const char* InpStr, char** OutBuf, char** ErrBuf);

}  // namespace corvanta

// The exports of a library without "CommandCC" (an older revision of the layer).
#define CORVANTA_DRIVER_EXPORTS_NO_CC(StartFn)                                             \
  CORVANTA_EXPORT int32_t Command(int32_t LnId, const char* InpStr, char** OutBuf, char** ErrBuf) { \
    return ::corvanta::DriverEntry(StartFn, false, LnId, InpStr, OutBuf, ErrBuf);          \
  }                                                                                        \
  CORVANTA_EXPORT int32_t Identyfi_K482_PUEE_VER(void) { return DRV_INTERFACE_VERSION; }

#define CORVANTA_DRIVER_EXPORTS(StartFn)                                                   \
  CORVANTA_EXPORT int32_t Command(int32_t LnId, const char* InpStr, char** OutBuf, char** ErrBuf) { \
    return ::corvanta::DriverEntry(StartFn, false, LnId, InpStr, OutBuf, ErrBuf);          \
  }                                                                                        \
  CORVANTA_EXPORT int32_t CommandCC(int32_t LnId, const char* InpStr, char** OutBuf, char** ErrBuf) { \
    return ::corvanta::DriverEntry(StartFn, true, LnId, InpStr, OutBuf, ErrBuf);           \
  }                                                                                        \
  CORVANTA_EXPORT int32_t Identyfi_K482_PUEE_VER(void) { return DRV_INTERFACE_VERSION; }
