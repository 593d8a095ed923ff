#pragma once
// The service configuration of the Mrln recorder.

#include "RecorderConfig.h"

namespace corvanta {

// The description with its defaults, built into an empty tree.
void BildServiceCfg(TSettGroup& XCfg);

}  // namespace corvanta
