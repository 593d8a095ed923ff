#pragma once
// The device object of the Plx1Drv library (the earth-fault relay "Plx1" and the
// resonance detector "Qndr"): one per device the host adds. It holds no device logic
// of its own: each command goes to its connection object, which knows the memory map.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ExDevice.h"
#include "PlxCmmDevice.h"

namespace corvanta::plx {

class TPlxDevice : public TExDevice {
public:
  TPlxDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe, const std::string& AConnectStr,
             TCommDllList& Modules = CommDllList());
  ~TPlxDevice() override;

  int32_t SetBreakFlag(bool Value) override { return CmmDevice->SetBreakFlag(Value); }
  bool IsRecCorrupted(int32_t) override { return false; }
  int32_t CommandSS(TCmdParser& Cmd) override;
  void SetOnProgressFunc(TOnProgressFunc Func) override { FOnProgressFunc = Func; }
  TPermission GetPermission() override { return prmPRODUC; }
  bool IsNet() override { return false; }
  bool IsConnected() override { return FIsConnected; }

  TPlxCmmDevice& Cmm() { return *CmmDevice; }

private:
  int32_t Dispatch(TCmdParser& Cmd);

  std::atomic<TOnProgressFunc> FOnProgressFunc{nullptr};
  std::unique_ptr<TPlxCmmDevice> CmmDevice;
  std::atomic<bool> FIsConnected{false};
  uintptr_t FOwnerHandle = 0;
};

class TPlxDeviceClass : public TCmmDeviceClass {
public:
  std::unique_ptr<TExDevice> Create(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                                    const std::string& AConnectStr) const override;
  void LoadDeviceDefinitions(const std::string& DevTypeName, TCRV3ServiceDef& ServDef) const override;
  bool GetErrStrSS(TExDevice* Dev, bool ASynch, int32_t Code, std::string& S, int32_t MaxLen) const override;
  void GetDevDefXml(std::string& S) const override;
};

// Start-up of the library: its module, the event texts, the device class.
void StartPlxDriver();

}  // namespace corvanta::plx
