#pragma once
// The device functions of the recorders with configuration version 2 (device type
// "Trvk").

#include "DeviceDef.h"

namespace corvanta {

class TDeviceV2Func : public TDeviceDef {
public:
  using TDeviceDef::TDeviceDef;
  void GetTypeName(std::string& S) override { S = "Trvk"; }
  std::unique_ptr<TDeviceDef> CreateFunc(TCmmDevice* ADevice) override {
    return std::make_unique<TDeviceV2Func>(ADevice);
  }
};

// Start-up of the unit: its prototype into DeviceDevList.
void InitDeviceV2Func();

}  // namespace corvanta
