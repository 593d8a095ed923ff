#pragma once
// The command tables of the OP recorder's driver: its public device commands with its
// own codes (names cross the library boundary, codes never do) and its user commands.

#include <cstdint>
#include <span>
#include <string_view>

#include "PublicCommands.h"
#include "UserCommands.h"

namespace corvanta::op {

enum TOpCommand : uint8_t {
  opUnknow = 0, opOPEN = 1, opCLOSE = 2, opTIME_GET = 3, opTIME_SET = 4, opDEVICESTATUS = 5, opCHECKONLINE = 6,
  opLOGIN = 7, opGETVER = 8, opGETDEVINFO = 9, opREC_READLIST = 10, opREC_START = 11, opREC_CLRPICKUP = 12,
  opREC_DELFILE = 13, opREC_ACK = 14, opREC_READ = 15, opREC_READARCHIWFOLDERS = 16, opREC_READARCHIWLIST = 17,
  opREC_DISABLE = 18, opREC_TESTMODE = 19, opREC_CLR = 20, opEVENTS_GET = 21, opEVENTS_GETDEF = 22, opCFG_EDIT = 23,
  opCFG_READ = 24, opCFG_WRITE = 25, opCFG_TEST = 26, opREADFILE = 27, opWRITEFILE = 28, opDELFILE = 29,
  opCMPFILE = 30, opMEASURE_GETDEF = 31, opMEASURE_GETDATA = 32, opREADMEM = 33, opWRITEMEM = 34,
};

struct TOpCmdInfo {
  TOpCommand Cmd;
  std::string_view Name;
  TCRV3ServiceType STyp;  // default service type
  TPermission Perm;
};

constexpr int OpCommandCount = 35;
extern const TOpCmdInfo OpCommandTable[OpCommandCount];
// The user commands are the first 12 of the shared table (the newer recorders added theirs
// after them).
constexpr int OpUserCommandCount = 12;
static_assert(OpUserCommandCount <= UserCommandCount);
std::span<const TUserCmdInfo> OpUserCommands();

// The entry of that exact name (or code); entry 0 ("???") when none.
const TOpCmdInfo& FindOpCommand(std::string_view Name);
const TOpCmdInfo& FindOpCommand(TOpCommand Cmd);
const TUserCmdInfo& GetOpUserCmdInfo(std::string_view Name);
const TUserCmdInfo& GetOpUserCmdInfo(TUserCommand Cmd);

}  // namespace corvanta::op
