#pragma once
// The OP driver's own item of a connection string.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta::op {

// The pause of the device's waits (ms): a second, or the "WAITMS=" item of the
// connection string (a slower line, or the tests' simulated device).
uint32_t WaitPauseFromConnStr(std::string_view ConnStr);
// The connection string without that item: the modules read theirs by position.
std::string WithoutWaitItem(std::string_view ConnStr);

}  // namespace corvanta::op
