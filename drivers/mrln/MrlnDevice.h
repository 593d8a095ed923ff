#pragma once
// The device object of the Mrln driver (the recorder and the PLC share it): one per
// device the host adds. It reaches the recorder only through the remote file session
// of its communication device on channel 0: files by remote name and the device shell.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RecorderConteners.h"
#include "RecorderDevice.h"
#include "RecorderEvents.h"
#include "TickCount.h"

namespace corvanta {

class TMrlnDevice : public TRecorderDevice {
public:
  TMrlnDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe, const std::string& AConnectStr);

  int32_t CommandOne(TCmdParser& Cmd) override;
  int32_t ExecLongTimeSeShell(TCmdParser& Cmd);

  // ---- recordings
  void WaitForListModifing();
  int32_t AddListFromContener(TConteners C, TRecorderInfoList& RzkList);
  int32_t LoadList(TContenerInfo& Info, const std::string& RmtName, bool ATestMode);
  int32_t ReadRecorderList(TCmdParser& Cmd);
  int32_t ReadArchiwFolders(TCmdParser& Cmd);
  int32_t ReadArchiwList(TCmdParser& Cmd);

  // ---- files: "MODBUS.TXT" is the register list generated from the measurements
  using TRecorderDevice::FileRead;
  int32_t FileRead(const std::string& RmtFName, const std::string& LocalFName, std::string& StsTx) override;
  int32_t GetModbusFileDef(const std::string& LocalFName, std::string& StsTx);

  // Tick count (ms) of the last list-changing command; 0 when none is pending.
  uint32_t ListModifingTimer = 0;
  TContenersInfo ContenersInfo;

protected:
  const TExDeviceClass& DeviceClass() const override;
  TBildServiceCfg ServiceCfgBuilder() const override;
  int64_t DspReadBase() override { return CmmDevice->mDevInfo.DspDataBase; }
  void OnClose() override { ContenersInfo.Clear(); }

private:
  int32_t DispatchUser(TCmdParser& Cmd);

  int FFtpPort = 21;  // the device's FTP service; a connection string may name another
};

// The class operations of the Mrln driver: what "ADDDEV" creates, the modules it may
// use, the device types and the service definition of each.
class TMrlnDeviceClass : public TCmmDeviceClass {
public:
  std::unique_ptr<TExDevice> Create(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                                    const std::string& AConnectStr) const override;
  void LoadDeviceDefinitions(const std::string& DevTypeName, TCRV3ServiceDef& ServDef) const override;
  bool GetErrStrSS(TExDevice* Dev, bool ASynch, int32_t Code, std::string& S, int32_t MaxLen) const override;
  void GetDevDefXml(std::string& S) const override;
  bool UsesCardPort() const override { return true; }  // the card or firmware by FTP
};

// Start-up of the device logic: allowed modules, texts, device class.
void StartMrlnDriver();

}  // namespace corvanta
