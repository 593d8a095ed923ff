#pragma once
// The user commands: device-specific service commands that a driver offers beyond the
// public device commands. Their names travel in command texts like device command
// names; the device logic looks a name that is no public command up here.

#include <cstdint>
#include <string_view>

#include "PublicCommands.h"
#include "PublicDef.h"

namespace corvanta {

enum TUserCommand : uint8_t {
  ucmUnknow = 0,
  ucmOFFSET_CALIBRATION = 1,
  ucmRESET = 2,
  ucmNEWPSKOD = 3,
  ucmMONITOR = 4,
  ucmBECK_RESET = 5,
  ucmDSPRESET = 6,
  ucmDEFAULT_CFG = 7,
  ucmZERO_CFG = 8,
  ucmEXECSHELL = 9,
  ucmDSPSTATUS = 10,
  ucmSNTP_START = 11,
  ucmGENERFILES = 12,
  ucmMODBUS_DSCR = 13,
  ucmREAD_FIRMWARE = 14,
  ucmWRITE_FIRMWARE = 15,
  ucmCHECK_FIRMWARE = 16,
  ucmREADME_FIRMWARE = 17,
};

struct TUserCmdInfo {
  TUserCommand Cmd;
  std::string_view Name;
  TCRV3ServiceType STyp;
  TPermission Perm;
};

// The table in its order; position and code differ for some entries.
constexpr int UserCommandCount = 18;
extern const TUserCmdInfo UserCommandTable[UserCommandCount];

// First entry with exactly that name (letter case counts), entry 0 when none.
void GetUserCmdInfo(std::string_view Name, TUserCmdInfo& Info);
// First entry with that code, entry 0 when none.
void GetUserCmdInfo(TUserCommand Cmd, TUserCmdInfo& Info);

// Start-up: version line.
void InitUserCommands();

}  // namespace corvanta
