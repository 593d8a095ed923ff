#pragma once
// The device object of the Trvk driver, one per device the host adds: it owns the
// connection and the working object of the device functions for the device's type
// ("Trvk": configuration version 2, "TrvkEV": version 3) and maps each device command
// onto an operation of that object.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "CommDll.h"
#include "DeviceDef.h"
#include "ExDevice.h"

namespace corvanta {

class TTrvkDevice : public TExDevice {
public:
  // Raises when no prototype serves ADevType (the host then gets 204 and no device).
  TTrvkDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe, const std::string& AConnectStr);
  ~TTrvkDevice() override;

  int32_t SetBreakFlag(bool Value) override { return CmmDevice->SetBreakFlag(Value); }
  bool IsRecCorrupted(int32_t Code) override { return TDeviceDef::IsRecCorruptedCode(Code); }
  int32_t CommandSS(TCmdParser& Cmd) override;
  void SetOnProgressFunc(TOnProgressFunc Func) override { OnProgressFunc = Func; }
  // Read from the host's GUI thread while commands run.
  TPermission GetPermission() override { return static_cast<TPermission>(AccessLevel.load()); }
  bool IsNet() override { return CmmDevice->IsNet(); }
  bool IsConnected() override { return Connected; }

  TDeviceDef& Def() { return *FDef; }
  TCmmDevice& Cmm() { return *CmmDevice; }

private:
  int32_t Dispatch(TCmdParser& Cmd);
  int32_t DispatchUser(TCmdParser& Cmd);
  int32_t Open();
  int32_t ReadFile(TCmdParser& Cmd);
  int32_t WriteFile(TCmdParser& Cmd);
  // The device functions' text of a code, else the whole chain's.
  std::string DefErrText(int32_t Code);
  void Progress(double Value);

  std::atomic<TOnProgressFunc> OnProgressFunc{nullptr};
  std::atomic<uint8_t> AccessLevel{0};
  std::unique_ptr<TCmmDevice> CmmDevice;  // declared before FDef: freed after it
  std::unique_ptr<TDeviceDef> FDef;
  uintptr_t OwnerH;
  std::atomic<bool> Connected{false};
};

// The class operations: modules, device types, service trees, error texts.
class TTrvkDeviceClass : public TCmmDeviceClass {
public:
  std::unique_ptr<TExDevice> Create(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                                    const std::string& AConnectStr) const override;
  void LoadDeviceDefinitions(const std::string& DevTypeName, TCRV3ServiceDef& ServDef) const override;
  // PublicOnly (the export layer's "GETERRSTR" and fallback): the framework's texts and
  // this unit's; otherwise also the device functions' and the module's.
  bool GetErrStrSS(TExDevice* Dev, bool PublicOnly, int32_t Code, std::string& S, int32_t MaxLen) const override;
  void GetDevDefXml(std::string& S) const override;
  bool UsesCardPort() const override { return true; }  // the card or firmware by FTP
};

// The text of a key of the language group "FunctionsUnit".
std::string FunctionsText(std::string_view Key);

// Start-up of the driver: modules "OrxCom;OrxTcp", texts, prototypes, device class.
void StartTrvkDriver();

}  // namespace corvanta
