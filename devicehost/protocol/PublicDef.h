#pragma once
// Return codes shared by the communication modules, the driver framework, the device
// logic and the host; their texts (language group "PublicDef"); the permission levels
// that a driver grants and that service-definition items require.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta {

// Permission levels in increasing order.
enum TPermission : uint8_t { prmNOPERM = 0, prmOPER = 1, prmADMIN = 2, prmPRODUC = 3 };
constexpr int PermissionCount = 4;

// The words of the levels, indexed by TPermission.
extern const std::string_view TPermissionName[PermissionCount];

// The level whose word equals Name exactly (letter case counts); prmNOPERM otherwise.
TPermission StrToPermission(std::string_view Name);
// The word of a level; "NOPERM" for a value outside the enumeration.
std::string_view PermissionToStr(TPermission P);

// Return codes, 0 = success. 1..5 are the communication layer's as this table words them,
// 100..124 from the framework and device logic, 201..204 from the driver's application
// layer; negative codes are the device firmware's own, passed through. A module's own
// results keep their numbers (cmm/ModuleInterface.h: 12 not open, 15 aborted, 17 no
// answer ...) except where a module's number means something else here: those the driver
// takes in under the codes from 1001 on (driverframework CommDll.h, DriverCodeOf), so
// every code below means one thing from the module to the window.
namespace rc {
constexpr int32_t Ok = 0;
// 1..5 as this table means them; no module's own 1..4 is read as these (see above).
constexpr int32_t CmmTimeError = 1;  // a device's wait or time that failed (the relay's driver)
constexpr int32_t CmmUserBreak = 2;  // kept for its text: a user's break is Aborted
constexpr int32_t CmmTerminate = 3;  // a synchronous job left by a worker that ends
constexpr int32_t CmmBadId = 4;      // kept for its text
constexpr int32_t CmmNotOpen = 5;    // a command to a device that is not connected
// What the communication modules and every driver answer for a job that a cancel broke
// off (the modules' CMM_ERR_ABORTED, "Operacja przerwana."): the one code of a user's break.
constexpr int32_t Aborted = 15;
constexpr int32_t BadErrCode = 100;
constexpr int32_t CmmNotImplemented = 101;  // export missing in the loaded module
constexpr int32_t UnknownCommand = 102;
constexpr int32_t NoDevice = 104;          // device number names no device
constexpr int32_t BadParams = 105;         // missing or malformed parameters
constexpr int32_t NoCmmParams = 106;       // no description of the requested module
constexpr int32_t BufferTooShort = 107;
constexpr int32_t FilesDiffer = 108;
constexpr int32_t UnknownReply = 109;
constexpr int32_t BadRecorderName = 110;
constexpr int32_t ComtradeError = 111;
constexpr int32_t UnknownMem = 112;
constexpr int32_t CfgNotAccepted = 114;
constexpr int32_t NoGlobalMemory = 115;
constexpr int32_t BadCfgName = 116;
constexpr int32_t BadCfgFile = 117;
constexpr int32_t BadEventName = 118;
constexpr int32_t BadDeviceType = 119;
constexpr int32_t NotInFirmware = 120;
constexpr int32_t CfgNotWritten = 121;
constexpr int32_t MeasureDefChanged = 122;
constexpr int32_t LibraryNotFound = 123;
constexpr int32_t FirmwareError = 124;
constexpr int32_t LocalWriteError = 126;  // the computer's disk did not take a file (full, read-only)
// The computer refused the name a file goes to: another user's link, or a folder, stands
// there. Nothing is written through it; the recording is sound and is fetched again.
constexpr int32_t LocalRefused = 127;
constexpr int32_t NotImplemented = 201;
constexpr int32_t BadDateTime = 202;
constexpr int32_t BadCrc = 203;
constexpr int32_t AppException = 204;  // an exception caught at the export; its message is the error text
constexpr int32_t FileNotFound = -17;
constexpr int32_t FileOpenedToWrite = -28;
constexpr int32_t BadSessionId = -100;
constexpr int32_t UnknownShellCmd = -114;
// A serial module's own 1..4 (the shared port table and the port), taken in as 1000 + the code.
constexpr int32_t CmmPortTableLock = 1001;  // the port table's semaphore not obtained in time
constexpr int32_t CmmPortTableFull = 1002;  // the port table has no free entry
constexpr int32_t CmmPortLock = 1003;       // the port's access semaphore not made or shared
constexpr int32_t CmmPortOpen = 1004;       // the serial port not opened or shared
// The Modbus module's 18, bad arguments of a request (the TCP module's 18 is an unknown id).
constexpr int32_t CmmBadArguments = 1018;
// The Modbus module's exceptions, each under the one number the module gives it and
// taken in as 1000 + that number (cmm/ModuleInterface.h): exception E as 1032 + E for E
// 0..67 but 18 (1050 is none: the module's 50 is the listing too long, as everywhere),
// and as 1400 + E for E 18 and 68..255; exception 4 with a sub-code S, the extended
// exception, as 1100 + S.
constexpr int32_t CmmModbusFirst = 1032;
constexpr int32_t CmmModbusLast = 1099;
constexpr int32_t CmmModbusExFirst = 1100;
constexpr int32_t CmmModbusExLast = 1355;
constexpr int32_t CmmModbusHighFirst = 1400;
constexpr int32_t CmmModbusHighLast = 1655;
}  // namespace rc

// One code with a text: its language key and built-in Polish text.
struct TPublicErrItem {
  int32_t Code;
  std::string_view Key;
  std::string_view Text;
};
// Every code with a text, in the order the keys are registered (and a saved language
// file lists them).
extern const TPublicErrItem PublicErrTable[39];

// For a code of the table: S := the dictionary text of its key and true. Otherwise
// false and S unchanged. The text is not cut to Max.
bool GetPublicErrStr(int32_t Code, std::string& S, int32_t Max);

// Start-up of the unit: its version line and the language group "PublicDef" with the
// built-in texts (once per dictionary).
void InitPublicDef();

}  // namespace corvanta
