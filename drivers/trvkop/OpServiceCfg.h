#pragma once
// The service configuration of the OP recorder.

#include "RecorderConfig.h"

namespace corvanta::op {

// The description with its defaults, built into an empty tree.
void BildServiceCfg(TSettGroup& XCfg);

}  // namespace corvanta::op
