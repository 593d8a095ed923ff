/*
 * One list of export names drives both the typed function pointers and their lookup in the shared
 * library, so a name added there is declared and bound together. A failed load becomes a test
 * failure and leaves the pointers null, so callers check Loaded() first.
 */
#pragma once
// OrxTcp.cmm loaded as a driver loads it: dlopen, then every export bound by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "ModuleInterface.h"

struct OrxModule {
#define CMM_EXPORTS(X)                                                                                      \
  X(LibIdentify) X(SetEmulateVer) X(GetLibProperty) X(SetLanguage) X(AddDev) X(DelDev) X(OpenDev)           \
  X(CloseDev) X(RegisterCallBackFun) X(SetBreakFlag) X(GetDrvStatus) X(SetDrvParam) X(ReadDevInfo) X(ReadS) \
  X(ReadReg) X(ReadMem) X(WriteMem) X(ReadCtrl) X(WriteCtrl) X(OwnKonwers) X(SeOpenSesion)                  \
  X(SeCloseSesion) X(SeOpenFile) X(SeGetDir) X(SeGetDir2) X(SeGetDrvList) X(SeShell) X(SeReadFile)          \
  X(SeWriteFile) X(SeSeek) X(SeGetFileSize) X(SeCloseFile) X(SeGetGuid) X(SeGetGuidEx) X(SeReadFileEx)      \
  X(GetErrStr)
#define CMM_MEMBER(name) TCmm##name* name = nullptr;
  CMM_EXPORTS(CMM_MEMBER)
#undef CMM_MEMBER

  void* Handle = nullptr;

  OrxModule() {
    Handle = dlopen(CORVANTA_BIN_DIR "/OrxTcp.cmm", RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
      ADD_FAILURE() << dlerror();
      return;
    }
#define CMM_BIND(name)                                                   \
  name = reinterpret_cast<TCmm##name*>(dlsym(Handle, #name));            \
  EXPECT_NE(name, nullptr) << #name;
    CMM_EXPORTS(CMM_BIND)
#undef CMM_BIND
  }
  ~OrxModule() {
    if (Handle) dlclose(Handle);
  }
  // A copy would close the same handle a second time.
  OrxModule(const OrxModule&) = delete;
  OrxModule& operator=(const OrxModule&) = delete;
  // GetErrStr is the last name bound; an earlier export that is missing shows only through its own
  // EXPECT in the constructor.
  bool Loaded() const { return Handle && GetErrStr; }
};
