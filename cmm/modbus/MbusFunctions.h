#pragma once
// What each export of the module sends through TDevItem::Transact: the standard Modbus
// functions, the extended functions of memory, control bytes, operator panel and file
// session, and how long transfers are cut into requests.
#include <cstdint>
#include <string>
#include <string_view>

#include "DevItem.h"
#include "ModuleInterface.h"

namespace corvanta::mbfn {

// Bad arguments (register number 0, unknown parameter name, impossible counts).
constexpr int kBadArgs = CMM_ERR_RS_BAD_ARGS;
// Registers per register request, bytes per file read and write request, bytes of a
// named-file read, and the most coils one answer holds.
constexpr int kRegBlock = 112;
constexpr int kFileReadBlock = 236;
constexpr int kFileWriteBlock = 228;
constexpr int kNamedReadMax = 240;
constexpr int kMaxCoils = 2200;
constexpr int kTries = 5;

int RdTable(TDevItem& D, uint8_t Function, uint8_t* Buf, uint16_t Adr, uint16_t Count);
int RdRegs(TDevItem& D, uint8_t Function, uint16_t* Buf, uint16_t Adr, uint16_t Count);
int WrSingle(TDevItem& D, uint8_t Function, uint16_t Adr, uint16_t Value);
int WrMultiReg(TDevItem& D, const uint16_t* Buf, uint16_t Adr, uint16_t Count);

int ReadS(TDevItem& D, char* Buf, int32_t& Value);
int ReadMem(TDevItem& D, uint8_t* Buf, int32_t Adr, int32_t Size);
int WriteMem(TDevItem& D, const uint8_t* Buf, int32_t Adr, int32_t Size);
int ReadCtrl(TDevItem& D, uint8_t Nr, uint8_t& Value);
int WriteCtrl(TDevItem& D, uint8_t Nr, uint8_t Value);
int TerminalSendKey(TDevItem& D, uint8_t Key);
// Len on entry: the room in Buf when positive; on exit the length of the screen text.
int TerminalRead(TDevItem& D, char* Buf, int32_t& Len);

int SeOpenSesion(TDevItem& D, int32_t& SesId);
int SeCloseSesion(TDevItem& D, int32_t SesId);
int SeOpenFile(TDevItem& D, int32_t SesId, std::string_view Name, char Mode, uint8_t& FileNr);
int SeGetDir(TDevItem& D, int32_t SesId, std::string_view Path, uint8_t Attrib, char* Buf, int32_t BufLen);
int SeGetDrvList(TDevItem& D, int32_t SesId, char* Buf);
int SeShell(TDevItem& D, int32_t SesId, std::string_view Cmd, char* Out, int32_t OutLen);
int SeReadFile(TDevItem& D, int32_t SesId, uint8_t FileNr, uint8_t* Buf, int32_t& Cnt);
int SeWriteFile(TDevItem& D, int32_t SesId, uint8_t FileNr, const uint8_t* Buf, int32_t& Cnt);
int SeSeek(TDevItem& D, int32_t SesId, uint8_t FileNr, int32_t Offset, uint8_t Origin, int32_t& NewPos);
int SeGetFileSize(TDevItem& D, int32_t SesId, uint8_t FileNr, int32_t& Size);
int SeCloseFile(TDevItem& D, int32_t SesId, uint8_t FileNr);
int SeGetGuid(TDevItem& D, int32_t SesId, uint8_t FileNr, TSeGuid& Guid);
int SeGetGuidEx(TDevItem& D, int32_t SesId, std::string_view Name, TSeGuid& Guid);
int SeReadFileEx(TDevItem& D, int32_t SesId, std::string_view Name, uint8_t Param, uint8_t* Buf, int32_t& Len,
                 uint8_t& Flag);
// The device's own text for a code (8-bit, as the device sends it).
int DeviceErrorText(TDevItem& D, int32_t Code, std::string& Text);

}  // namespace corvanta::mbfn
