// The user command table.

#include "UserCommands.h"

#include "ModuleVersions.h"

namespace corvanta {

// Entry 0 is what both lookups fall back to, so it has to stay first. Rows are found by searching,
// not by using the code as an index: DEFAULT_CFG stands at position 6 and has code 7. The name in
// a row need not follow the enumerator; ucmGENERFILES answers to "GENER".
const TUserCmdInfo UserCommandTable[UserCommandCount] = {
    {ucmUnknow, "???", svtUNKNOWN, prmNOPERM},
    {ucmOFFSET_CALIBRATION, "OFFSET_CALIBRATION", svtCOMMAND, prmNOPERM},
    {ucmRESET, "RESET", svtCOMMAND, prmNOPERM},
    {ucmNEWPSKOD, "NEWPSKOD_X", svtCOMMAND, prmNOPERM},
    {ucmMONITOR, "MONITOR", svtCOMMAND, prmNOPERM},
    {ucmBECK_RESET, "BECK_RESET", svtCOMMAND, prmNOPERM},
    {ucmDEFAULT_CFG, "DEFAULT_CFG", svtCOMMAND, prmNOPERM},
    {ucmZERO_CFG, "ZERO_CFG", svtCOMMAND, prmNOPERM},
    {ucmDSPRESET, "DSPRESET", svtCOMMAND, prmNOPERM},
    {ucmDSPSTATUS, "DSPSTATUS", svtSHOWRESULT, prmNOPERM},
    {ucmEXECSHELL, "EXECSHELL", svtEXECSHELL, prmNOPERM},
    {ucmSNTP_START, "SNTP_START", svtSHOWRESULT, prmNOPERM},
    {ucmGENERFILES, "GENER", svtCOMMAND, prmNOPERM},
    {ucmMODBUS_DSCR, "MDB_DSCR", svtEDITTEXT, prmNOPERM},
    {ucmREAD_FIRMWARE, "READ_FIRMWARE", svtCOMMAND, prmNOPERM},
    {ucmWRITE_FIRMWARE, "WRITE_FIRMWARE", svtGETSAVEFILENAME, prmNOPERM},
    {ucmCHECK_FIRMWARE, "CHECK_FIRMWARE", svtGETSAVEFILENAME, prmNOPERM},
    {ucmREADME_FIRMWARE, "README_FIRMWARE", svtVIEWTEXT, prmNOPERM},
};

// Info is filled on a miss too, and nothing is returned to say so: the caller recognises it by Cmd
// being ucmUnknow. "reset" in small letters is such a miss.
void GetUserCmdInfo(std::string_view Name, TUserCmdInfo& Info) {
  for (const TUserCmdInfo& item : UserCommandTable)
    if (item.Name == Name) {
      Info = item;
      return;
    }
  Info = UserCommandTable[0];
}

// Asking for ucmUnknow itself matches entry 0, so it looks the same as a code the table lacks.
void GetUserCmdInfo(TUserCommand Cmd, TUserCmdInfo& Info) {
  for (const TUserCmdInfo& item : UserCommandTable)
    if (item.Cmd == Cmd) {
      Info = item;
      return;
    }
  Info = UserCommandTable[0];
}

void InitUserCommands() { RegisterModuleVersion("$Id: UserCommands.cpp user command table $"); }

}  // namespace corvanta
