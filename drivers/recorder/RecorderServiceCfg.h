#pragma once
// The service configurations of the two recorders: one tree of groups, settings and
// defaults, which the OP recorder has with fewer options and a plainer card setting.

#include "RecorderConfig.h"

namespace corvanta {

// The descriptions with their defaults, each built into an empty tree.
void BildMrlnServiceCfg(TSettGroup& XCfg);
void BildOpServiceCfg(TSettGroup& XCfg);

}  // namespace corvanta
