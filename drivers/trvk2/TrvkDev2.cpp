// TrvkDev2: the driver library of the Trvk recorders (configuration versions 2 and 3).
// Its three exports; the device logic's start-up runs before the first command.

#include "DriverExports.h"
#include "Functions.h"

CORVANTA_DRIVER_EXPORTS(::corvanta::StartTrvkDriver)
