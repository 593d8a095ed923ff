#include "DeviceV2Func.h"

namespace corvanta {

void InitDeviceV2Func() { TDeviceDef::RegisterPrototype(std::make_unique<TDeviceV2Func>(nullptr)); }

}  // namespace corvanta
