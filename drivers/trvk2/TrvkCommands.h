#pragma once
// The user commands of the Trvk driver: its own service commands beyond the public
// device commands, looked up by name when a name is no public command. The codes are
// this driver's alone (another driver's table numbers differently); the host sends names.

#include <cstdint>
#include <string_view>

#include "PublicCommands.h"
#include "PublicDef.h"

namespace corvanta {

enum TTrvkUserCommand : uint8_t {
  tucUnknown = 0,
  tucOFFSET_CALIBRATION = 1,
  tucRESET = 2,
  tucMONITOR = 3,
  tucBECK_RESET = 4,
  tucDSPRESET = 5,
  tucDEFAULT_CFG = 6,
  tucZERO_CFG = 7,
  tucREBUILD_SPS = 8,
};

struct TTrvkUserCmdInfo {
  TTrvkUserCommand Cmd;
  std::string_view Name;
  TCRV3ServiceType STyp;
  TPermission Perm;
};

constexpr int TrvkUserCommandCount = 9;
extern const TTrvkUserCmdInfo TrvkUserCommandTable[TrvkUserCommandCount];

// Entry of that exact name, or of that code; entry 0 ("???") when none.
void GetUserCmdInfo(std::string_view Name, TTrvkUserCmdInfo& Info);
void GetUserCmdInfo(TTrvkUserCommand Cmd, TTrvkUserCmdInfo& Info);

}  // namespace corvanta
