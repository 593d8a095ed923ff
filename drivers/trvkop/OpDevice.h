#pragma once
// The device object of the OP recorder's driver (device type "TrvkOP"): one per device
// the host adds. The recorder is an older Mrln: the shared recorder code does the work,
// this class gives it the OP's command tables, dispatch, recording lists, pace and texts.

#include <cstdint>
#include <string>

#include "OpConnection.h"
#include "RecorderDevice.h"

namespace corvanta::op {

class TOpDevice : public TRecorderDevice {
public:
  TOpDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe, const std::string& AConnectStr);

  int32_t CommandOne(TCmdParser& Cmd) override;
  // "REC_READLIST": the main and test lists of one container, or of all three.
  int32_t ReadRecorderList(TCmdParser& Cmd);

protected:
  const TExDeviceClass& DeviceClass() const override;
  TBildServiceCfg ServiceCfgBuilder() const override;

private:
  int32_t DispatchUser(TCmdParser& Cmd);
};

// The class operations of the OP driver.
class TOpDeviceClass : public TCmmDeviceClass {
public:
  std::unique_ptr<TExDevice> Create(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                                    const std::string& AConnectStr) const override;
  void LoadDeviceDefinitions(const std::string& DevTypeName, TCRV3ServiceDef& ServDef) const override;
  bool GetErrStrSS(TExDevice* Dev, bool ASynch, int32_t Code, std::string& S, int32_t MaxLen) const override;
  void GetDevDefXml(std::string& S) const override;
};

// Start-up of the device logic: allowed modules, texts, the exception code, device class.
void StartOpDriver();

// Start-up: the language group "OpServiceDef" of the menus, containers and lamps.
void InitOpServiceDefTexts();

}  // namespace corvanta::op
