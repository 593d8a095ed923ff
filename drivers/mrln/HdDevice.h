#pragma once
// The device object of the Mrln driver (the recorder and the PLC share it): one per
// device the host adds. It reaches the recorder only through the remote file session
// of its communication device on channel 0: files by remote name and the device shell.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CommDll.h"
#include "ExDevice.h"
#include "MrlnConteners.h"
#include "MrlnEvents.h"
#include "PublicCommands.h"
#include "ToolUnit.h"
#include "XmlTools.h"

namespace corvanta {

class THdDevice : public TExDevice {
public:
  THdDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe, const std::string& AConnectStr);
  ~THdDevice() override;

  // ---- TExDevice
  int32_t SetBreakFlag(bool Value) override;
  bool IsRecCorrupted(int32_t Code) override { return Code == rc::ComtradeError; }
  int32_t CommandSS(TCmdParser& Cmd) override;
  void SetOnProgressFunc(TOnProgressFunc Func) override { FOnProgressFunc = Func; }
  TPermission GetPermission() override { return prmPRODUC; }
  bool IsNet() override { return CmmDevice->IsNet(); }
  bool IsConnected() override { return FIsConnected; }

  TCmmDevice& Cmm() { return *CmmDevice; }

  // ---- log lines into the host's message pipe
  void ADL(const std::string& S);
  void WRL(const std::string& S) { ADL(S + "\\n"); }

  // ---- connection and shell
  int32_t OpenDev();
  int32_t CloseDev();
  int32_t CheckOnLine();
  int32_t ExecSeShell(TCmdParser& Cmd);
  int32_t ExecLongTimeSeShell(TCmdParser& Cmd);
  int32_t ExecUserSeShell(TCmdParser& Cmd);
  static std::string TranslateCommand(const std::string& DevCommand);
  int32_t WaitForCommandDone();
  int32_t CommandOne(TCmdParser& Cmd);
  void FillStdInfo(TYObject& Y);

  // ---- recordings
  void WaitForListModifing();
  int32_t AddListFromContener(TConteners C, TRecorderInfoList& RzkList, std::string& StatusTxt);
  int32_t LoadList(TContenerInfo& Info, const std::string& RmtName, std::string& StatusTxt, bool ATestMode);
  int32_t ReadRecorderList(TCmdParser& Cmd);
  int32_t ReadArchiwFolders(TCmdParser& Cmd);
  int32_t ReadArchiwList(TCmdParser& Cmd);
  int32_t ReadRecordFile(TCmdParser& Cmd);

  // ---- status and information
  int32_t ReadDeviceStatus(TCmdParser& Cmd);
  int32_t GetStatus(TCmdParser& Cmd);
  int32_t ReadVer(TXVerInfoList& VL, std::string& ErrStr);
  int32_t ReadVer(TCmdParser& Cmd);
  int32_t ReadDspStatus(TCmdParser& Cmd);
  int32_t ReadFileToValueList(const std::string& RmtName, TValueList& ValueList);

  // ---- files and memory
  int32_t FileRead(const std::string& RmtFName, const std::string& LocalFName, std::string& StsTx);
  int32_t FileRead(TCmdParser& Cmd);
  int32_t FileWrite(TCmdParser& Cmd);
  int32_t FileCompare(TCmdParser& Cmd);
  int32_t GetModbusFileDef(const std::string& LocalFName, std::string& StsTx);
  int32_t ReadMemName(const std::string& MemName, void* Buffer, int32_t Size, int32_t Adr);
  int32_t ReadMemName(const std::vector<std::string>& Params);
  int32_t WriteMemName(const std::string& MemName, const void* Buffer, int32_t Size, int32_t Adr);
  int32_t WriteMemName(const std::vector<std::string>& Params);

  // Tick count (ms) of the last list-changing command; 0 when none is pending.
  uint32_t ListModifingTimer = 0;
  TContenersInfo ContenersInfo;

private:
  int32_t DispatchUser(TCmdParser& Cmd);
  // A lost socket marks the device closed; a failure without a text gets its code's.
  int32_t FinishCommand(TCmdParser& Cmd, int32_t Result);
  void HdProgressProc(double Value);
  // What the configuration, event, measurement and firmware handlers use of the device.
  TMrlnLink MakeLink();

  std::unique_ptr<TCmmDevice> CmmDevice;
  std::atomic<TOnProgressFunc> FOnProgressFunc{nullptr};
  std::atomic<bool> FIsConnected{false};
  std::atomic<bool> FConnecting{false};
  intptr_t FMsgPipe = -1;
  uintptr_t FOwnerHandle = 0;
  std::string FDevType;
  TMeasState FMeas;
  int FFtpPort = 21;  // the device's FTP service; a connection string may name another
};

// The class operations of the Mrln driver: what "ADDDEV" creates, the modules it may
// use, the device types and the service definition of each.
class THdDeviceClass : public TExDeviceClass {
public:
  std::unique_ptr<TExDevice> Create(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                                    const std::string& AConnectStr) const override;
  void GetCommList(std::string& S) const override { TCmmDevice::GetCommList(S); }
  void GetCommParams(const std::string& ALibSign, std::string& S) const override {
    TCmmDevice::GetCommParams(ALibSign, S);
  }
  void LoadDeviceDefinitions(const std::string& DevTypeName, TCRV3ServiceDef& ServDef) const override;
  void SetLanguage(const std::string& ALanguage, bool AServiceMode) const override {
    TCmmDevice::SetLanguage(ALanguage, AServiceMode);
  }
  bool GetErrStrSS(TExDevice* Dev, bool ASynch, int32_t Code, std::string& S, int32_t MaxLen) const override;
  void GetDevDefXml(std::string& S) const override;
};

// Milliseconds since an arbitrary start, as the list-changing timer counts them.
uint32_t TickCount();

// Start-up of the device logic: allowed modules, texts, device class.
void StartMrlnDriver();

}  // namespace corvanta
