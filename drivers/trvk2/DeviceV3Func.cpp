#include "DeviceV3Func.h"

namespace corvanta {

void InitDeviceV3Func() { TDeviceDef::RegisterPrototype(std::make_unique<TDeviceV3Func>(nullptr)); }

}  // namespace corvanta
