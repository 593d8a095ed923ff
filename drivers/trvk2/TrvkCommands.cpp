/*
 * Resolves a user command, by name or by code, to a copy of its entry in one constant table that
 * both lookups scan from the front.
 */
#include "TrvkCommands.h"

namespace corvanta {

// In this order: DSPRESET (served by no one) stands after ZERO_CFG.
const TTrvkUserCmdInfo TrvkUserCommandTable[TrvkUserCommandCount] = {
    {tucUnknown, "???", svtCOMMAND, prmNOPERM},
    {tucOFFSET_CALIBRATION, "OFFSET_CALIBRATION", svtCOMMAND, prmNOPERM},
    {tucRESET, "RESET", svtCOMMAND, prmNOPERM},
    {tucMONITOR, "MONITOR", svtCOMMAND, prmNOPERM},
    {tucBECK_RESET, "BECK_RESET", svtCOMMAND, prmNOPERM},
    {tucDEFAULT_CFG, "DEFAULT_CFG", svtCOMMAND, prmNOPERM},
    {tucZERO_CFG, "ZERO_CFG", svtCOMMAND, prmNOPERM},
    {tucDSPRESET, "DSPRESET", svtCOMMAND, prmNOPERM},
    {tucREBUILD_SPS, "REBUILD_SPS", svtCOMMAND, prmNOPERM},
};

void GetUserCmdInfo(std::string_view Name, TTrvkUserCmdInfo& Info) {
  // Set before the scan, so a miss cannot leave the caller's old values in Info.
  Info = TrvkUserCommandTable[0];
  for (const TTrvkUserCmdInfo& e : TrvkUserCommandTable)
    if (e.Name == Name) {
      Info = e;
      return;
    }
}

void GetUserCmdInfo(TTrvkUserCommand Cmd, TTrvkUserCmdInfo& Info) {
  Info = TrvkUserCommandTable[0];
  // The code is compared, not used as an index: tucDSPRESET is 5, but index 5 holds DEFAULT_CFG
  // and DSPRESET stands at 7.
  for (const TTrvkUserCmdInfo& e : TrvkUserCommandTable)
    if (e.Cmd == Cmd) {
      Info = e;
      return;
    }
}

}  // namespace corvanta
