// MrlnDev: the driver library of the Mrln recorder and the PLC. Its three exports; the
// device logic's start-up runs before the first command.

#include "DriverExports.h"
#include "MrlnDevice.h"

CORVANTA_DRIVER_EXPORTS(::corvanta::StartMrlnDriver)
