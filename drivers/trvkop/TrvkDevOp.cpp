// TrvkDevOp: the driver library of the OP recorder. Its two exports (this revision has
// no "CommandCC"); the device logic's start-up runs before the first command.

#include "DriverExports.h"
#include "OpDevice.h"

CORVANTA_DRIVER_EXPORTS_NO_CC(::corvanta::op::StartOpDriver)
