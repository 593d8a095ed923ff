/*
 * Keeps the OP driver's table of device commands and gives lookup by name or by code in it and in
 * the first part of the shared user command table. Every lookup goes through one linear search
 * that falls back to the table's first entry, so callers get a reference and have no null to test
 * for. TOpDevice::CommandOne relies on this: a name found in no device row comes back as opUnknow
 * and goes on to the user commands.
 */
#include "OpCommands.h"

namespace corvanta::op {

// Rows do not stand in the order of the codes: DEVICESTATUS has code 5 but index 1. Search by Cmd,
// never index with it. Too few rows would still compile and leave empty ones with code 0 at the
// end.
const TOpCmdInfo OpCommandTable[OpCommandCount] = {
    {opUnknow, "???", svtUNKNOWN, prmNOPERM},
    {opDEVICESTATUS, "DEVICESTATUS", svtUNKNOWN, prmNOPERM},
    {opOPEN, "OPEN", svtUNKNOWN, prmNOPERM},
    {opCLOSE, "CLOSE", svtUNKNOWN, prmNOPERM},
    {opTIME_GET, "TIME_GET", svtSHOWRESULT, prmNOPERM},
    {opTIME_SET, "TIME_SET", svtSETTIME, prmNOPERM},
    {opLOGIN, "LOGIN", svtUNKNOWN, prmNOPERM},
    {opCHECKONLINE, "CHECKONLINE", svtUNKNOWN, prmNOPERM},
    {opREC_READLIST, "REC_READLIST", svtCOMTRADELIST, prmNOPERM},
    {opREC_START, "REC_START", svtSTARTRECORDERDLG, prmNOPERM},
    {opREC_CLRPICKUP, "REC_CLRPICKUP", svtCOMMAND, prmNOPERM},
    {opREC_DELFILE, "REC_DELFILE", svtCOMMAND, prmNOPERM},
    {opREC_ACK, "REC_ACK", svtUNKNOWN, prmNOPERM},
    {opREC_READ, "REC_READ", svtUNKNOWN, prmNOPERM},
    {opREC_DISABLE, "REC_DISABLE", svtUNKNOWN, prmNOPERM},
    {opREC_TESTMODE, "REC_TESTMODE", svtUNKNOWN, prmNOPERM},
    {opREC_CLR, "REC_CLR", svtUNKNOWN, prmNOPERM},
    {opREC_READARCHIWFOLDERS, "REC_READARCHIWFOLDERS", svtUNKNOWN, prmNOPERM},
    {opREC_READARCHIWLIST, "REC_READARCHIWLIST", svtUNKNOWN, prmNOPERM},
    {opGETVER, "GETVER", svtSHOWVERSION, prmNOPERM},
    {opGETDEVINFO, "GETDEVINFO", svtSHOWSTATE, prmNOPERM},
    {opMEASURE_GETDATA, "MEASURE_GETDATA", svtMEASURE, prmNOPERM},
    {opMEASURE_GETDEF, "MEASURE_GETDEF", svtUNKNOWN, prmNOPERM},
    {opEVENTS_GET, "EVENTS_GET", svtGETEVENT, prmNOPERM},
    {opEVENTS_GETDEF, "EVENTS_GETDEF", svtGETEVENTDEF, prmNOPERM},
    {opCFG_EDIT, "CFG_EDIT", svtSHOWCFG, prmNOPERM},
    {opCFG_READ, "CFG_READ", svtCOMMAND, prmNOPERM},
    {opCFG_WRITE, "CFG_WRITE", svtCOMMAND, prmNOPERM},
    {opCFG_TEST, "CFG_TEST", svtUNKNOWN, prmNOPERM},
    {opREADFILE, "READFILE", svtEDITTEXT, prmNOPERM},
    {opWRITEFILE, "WRITEFILE", svtUNKNOWN, prmNOPERM},
    {opDELFILE, "DELFILE", svtUNKNOWN, prmNOPERM},
    {opCMPFILE, "CMPFILE", svtUNKNOWN, prmNOPERM},
    {opREADMEM, "READMEM", svtUNKNOWN, prmNOPERM},
    {opWRITEMEM, "WRITEMEM", svtUNKNOWN, prmNOPERM},
};


namespace {

// The first match wins. The table must not be empty, and its entry 0 must be the one that means
// "unknown".
template <typename Item, typename Pred>
const Item& FindIn(std::span<const Item> Table, Pred P) {
  for (const Item& item : Table)
    if (P(item)) return item;
  return Table[0];
}

}  // namespace

// The comparison is exact and minds the case: "TIME_GET" finds its row, "time_get" gets entry 0.
const TOpCmdInfo& FindOpCommand(std::string_view Name) {
  return FindIn<TOpCmdInfo>(OpCommandTable, [&](const TOpCmdInfo& i) { return i.Name == Name; });
}
const TOpCmdInfo& FindOpCommand(TOpCommand Cmd) {
  return FindIn<TOpCmdInfo>(OpCommandTable, [&](const TOpCmdInfo& i) { return i.Cmd == Cmd; });
}
// Both user lookups search only this span, so a shared command that stands after the first 12 is
// answered with entry 0.
std::span<const TUserCmdInfo> OpUserCommands() { return {UserCommandTable, OpUserCommandCount}; }

const TUserCmdInfo& GetOpUserCmdInfo(std::string_view Name) {
  return FindIn<TUserCmdInfo>(OpUserCommands(), [&](const TUserCmdInfo& i) { return i.Name == Name; });
}
const TUserCmdInfo& GetOpUserCmdInfo(TUserCommand Cmd) {
  return FindIn<TUserCmdInfo>(OpUserCommands(), [&](const TUserCmdInfo& i) { return i.Cmd == Cmd; });
}

}  // namespace corvanta::op
