#pragma once
// What the tests that run the driver through the device host share: a command and its
// answer, a settings tree as a reply carries it, and the log text the driver wrote
// into the message pipe.

#include "DriverTestSupport.h"

namespace corvanta::testing_mrln {

using drivertest::ExecOn;
using drivertest::ReadPipeText;
using drivertest::Reply;
using drivertest::Xml;

}  // namespace corvanta::testing_mrln
