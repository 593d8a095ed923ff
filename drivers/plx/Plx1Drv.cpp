// Plx1Drv: the driver library of the Plx1 earth-fault relay and the Qndr resonance
// detector. Its three exports; the device logic's start-up runs before the first command.

#include "DriverExports.h"
#include "PlxDevice.h"

CORVANTA_DRIVER_EXPORTS(::corvanta::plx::StartPlxDriver)
