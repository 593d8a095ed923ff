#pragma once
// The device functions of the recorders with configuration version 3 (device type
// "TrvkEV", disturbance and event recorder).

#include "DeviceDef.h"
#include "TrvkFtp.h"

namespace corvanta {

class TDeviceV3Func : public TDeviceDef {
public:
  explicit TDeviceV3Func(TCmmDevice* ADevice) : TDeviceDef(ADevice) {
    // The version-3 recorder's own FTP account.
    Ftp().UserName = "OuinXW";
    Ftp().Password = "K482";
  }
  void GetTypeName(std::string& S) override { S = "TrvkEV"; }
  std::unique_ptr<TDeviceDef> CreateFunc(TCmmDevice* ADevice) override {
    return std::make_unique<TDeviceV3Func>(ADevice);
  }
};

// Start-up of the unit: its prototype into DeviceDevList.
void InitDeviceV3Func();

}  // namespace corvanta
