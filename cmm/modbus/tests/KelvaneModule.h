/*
 * Gives tests the module's C interface as callable members with the names of the exports. One
 * macro list drives both the declaration of the pointers and their binding in the constructor, so
 * the two cannot drift apart. The library stays loaded as long as the object lives, and the
 * pointers are valid no longer than that.
 */
#pragma once
// Kelvane.cmm loaded as a driver loads it: dlopen, then every export bound by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "ModuleInterface.h"

struct KelvaneModule {
// Each X takes the type suffix first and the export name second, since exports of equal signature
// share a type: RdOutTable and RdInpTable are both TCmmRdTable.
#define KELVANE_EXPORTS(X)                                                                                     \
  X(LibIdentify, LibIdentify) X(SetEmulateVer, SetEmulateVer) X(GetLibProperty, GetLibProperty) X(SetLanguage, SetLanguage)               \
  X(AddDev, AddDev) X(DelDev, DelDev) X(OpenDev, OpenDev) X(CloseDev, CloseDev)                                \
  X(RegisterCallBackFun, RegisterCallBackFun) X(SetBreakFlag, SetBreakFlag) X(GetDrvStatus, GetDrvStatus)     \
  X(SetDrvParam, SetDrvParam) X(GetDrvParamList, GetDrvParamList) X(GetPortHandle, GetPortHandle)             \
  X(GetDevNr, GetDevNr) X(GetGlobPtr, GetGlobPtr) X(ReadS, ReadS) X(ReadMem, ReadMem) X(WriteMem, WriteMem)   \
  X(ReadCtrl, ReadCtrl) X(WriteCtrl, WriteCtrl) X(RdTable, RdOutTable) X(RdTable, RdInpTable)                  \
  X(RdRegs, RdReg) X(RdRegs, RdAnalogInp) X(WrSingle, WrOutput) X(WrSingle, WrReg) X(WrMultiReg, WrMultiReg)   \
  X(TerminalSendKey, TerminalSendKey) X(TerminalRead, TerminalRead) X(SeOpenSesion, SeOpenSesion)             \
  X(SeCloseSesion, SeCloseSesion) X(SeOpenFile, SeOpenFile) X(SeGetDir, SeGetDir)                              \
  X(SeGetDrvList, SeGetDrvList) X(SeShell, SeShell) X(SeReadFile, SeReadFile) X(SeWriteFile, SeWriteFile)     \
  X(SeSeek, SeSeek) X(SeGetFileSize, SeGetFileSize) X(SeCloseFile, SeCloseFile) X(SeGetGuid, SeGetGuid)       \
  X(SeGetGuidEx, SeGetGuidEx) X(SeReadFileEx, SeReadFileEx) X(GetErrStr, GetErrStr)
#define KELVANE_MEMBER(type, name) TCmm##type* name = nullptr;
  KELVANE_EXPORTS(KELVANE_MEMBER)
#undef KELVANE_MEMBER

  void* Handle = nullptr;

  KelvaneModule() {
    Handle = dlopen(CORVANTA_BIN_DIR "/Kelvane.cmm", RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
      // A constructor cannot use the ASSERT macros, so the failure is recorded and the pointers
      // stay null; tests check Loaded() before any call.
      ADD_FAILURE() << dlerror();
      return;
    }
#define KELVANE_BIND(type, name)                                      \
  name = reinterpret_cast<TCmm##type*>(dlsym(Handle, #name));         \
  EXPECT_NE(name, nullptr) << #name;
    // A missing export is recorded by name and the binding goes on with the rest.
    KELVANE_EXPORTS(KELVANE_BIND)
#undef KELVANE_BIND
  }
  ~KelvaneModule() {
    if (Handle) dlclose(Handle);
  }
  // A copy would close the same handle a second time.
  KelvaneModule(const KelvaneModule&) = delete;
  KelvaneModule& operator=(const KelvaneModule&) = delete;
  // GetErrStr is the last entry bound. Other missing exports show only as failures from the
  // constructor.
  bool Loaded() const { return Handle && GetErrStr; }
};
