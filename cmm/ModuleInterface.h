/* Communication-module interface: the exports every ".cmm" module presents, as the
 * driver's module loader binds them by name with dlsym, and the fixed records that
 * cross the boundary. Included by the modules (OrxTcp, Kelvane), by the loader of the
 * driver framework and by the device simulators.
 *
 * Binding. The loader looks each export up by name at the moment it needs it and
 * treats a missing one as "not supported". A module declares its exports against the
 * function types below so the compiler checks every signature:
 *     CORVANTA_EXPORT TCmmAddDev AddDev;
 *     int32_t AddDev(const char* ConnStr) { ... }
 *
 * Identification. LibIdentify writes CMM_LIB_GUID into the caller's 16 bytes; the loader
 * rejects a module whose bytes differ. SetEmulateVer(1) selects the CMM_DESCR form of
 * the description that GetLibProperty returns; any other value the LIB_DESCR form.
 *
 * Access ids. AddDev returns the id of a new device (-1 when the connection string is
 * refused). OrxTcp: 1024, 1034, 1044, ...; base + 0..9 address the same device and the
 * difference is the channel (CMM_CH_HOST, CMM_CH_BECK). Kelvane: 1, 2, 3, ... without
 * channels. Ids are never reused while the module is loaded. Memory and file-session
 * calls take "AccId + channel"; DelDev needs the base id.
 *
 * Ownership. Nothing but integers, zero-terminated texts and the records below crosses
 * this boundary; no object, no exception.
 *   - Texts passed in are the caller's and are only read during the call.
 *   - Every buffer passed in is the caller's; its room is stated by the call (below).
 *   - GetLibProperty and GetDrvParamList return texts owned by the module; they stay
 *     valid while the module is loaded. LibIdentify returns the caller's own pointer.
 *   - SeGetDir2 is the one call that hands memory over: the module asks the caller's
 *     allocator (TCmmGetMemFn) for one block, fills it, and the caller frees it.
 * Texts are 8-bit code page 1250 at this boundary (device names, error texts).
 *
 * Threads. Modules start no threads. Every call runs on the caller's thread, and the
 * progress callback fires on that thread, inside the call. Exports may be entered from
 * several threads; a module guards its device list. The caller must not run two
 * operations on one device at the same time, except SetBreakFlag, which may come from
 * another thread to end a running wait with CMM_ERR_ABORTED.
 *
 * Results. 32-bit, 0 = success (CMM_OK); the codes below, socket error numbers
 * (CMM_WSAE...), or the device's own file-session status words passed through
 * (negative, e.g. -17 file not found). GetErrStr turns any of them into a text.
 * These are the module's numbers; within one module each means one thing. Where one
 * means something else in the drivers' table or in the other module (devicehost/protocol
 * PublicDef.h: Kelvane's 1-4, its 18 and its exceptions 32-99, 100-355 and 400-655), the
 * driver takes it in under a code of its own at the call (driverframework CommDll.h,
 * DriverCodeOf), and asks GetErrStr with the module's number again.
 *
 * Status names (GetDrvStatus; the value is decimal text). A name the module does not
 * know answers 29 (OrxTcp) or 18 (Kelvane); a driver treats any failure as "the module
 * cannot tell".
 *   "LINK"          every module. Whether the device's link still serves, asked by the
 *                   drivers after a device command failed (driverframework LinkLoss.h):
 *                   "1" the link is open and in step, so the failure was the device's
 *                   answer and the next command may go as it is; "0" the link is gone
 *                   or out of step (closed or reset by the peer, no answer in time, an
 *                   answer that did not come whole, or, in Kelvane, no valid answer in
 *                   any try), until the next OpenDev, which starts it afresh. The
 *                   driver then marks its device closed, and the host opens it again.
 *   "PROTOCOL_VER"  OrxTcp: the device protocol version detected at OpenDev, "1" to "3".
 *   "REPEAT_CNT", "FRAME_CNT", "WAIT_CNT", "RECIVE_TIME", "SEND_TIME"
 *                   Kelvane: the statistics since OpenDev (failed tries, frames sent,
 *                   1-ms waits for the line's turn-around, ms spent receiving, sending).
 *   "DIVIDE_LEN", "DRIVER_MODE", "RS485_WAIT", "CLR_RDCNT"
 *                   Kelvane: the settable parameters (SetDrvParam), as set.
 *   "TRACE"         every module, also settable: the frame trace. "0" (the default) is
 *                   off; a number above 0 names a descriptor of the caller's process, the
 *                   write end of the driver's message pipe, into which the module writes
 *                   each request it sends and each answer it takes, in hex, one line of
 *                   the pipe's format each ("OrxTcp 10.0.0.5:8040: > 22: 00 00 ...",
 *                   "... < 20: ..."; a frame longer than 48 bytes as its first 32 and last
 *                   16 bytes with the count between). A value that is no such number
 *                   answers 29 (OrxTcp) or 18 (Kelvane) and changes nothing. The drivers
 *                   set it at each OpenDev while the registry store's "CmmTrace" is above
 *                   0 (driverframework CommDll.h, FollowTraceSwitch).
 */
#ifndef CORVANTA_CMM_MODULE_INTERFACE_H
#define CORVANTA_CMM_MODULE_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Fixed records ---------------------------------------------------------------- */

/* The interface identity {FAE45317-98B4-4F99-8682-2C822CDC5196} in the standard
 * in-memory GUID layout (first three fields little-endian). */
#define CMM_LIB_GUID_BYTES                                                            \
  { 0x17, 0x53, 0xE4, 0xFA, 0xB4, 0x98, 0x99, 0x4F,                                   \
    0x86, 0x82, 0x2C, 0x82, 0x2C, 0xDC, 0x51, 0x96 }
#define CMM_GUID_SIZE 16

/* Device information record (ReadDevInfo), 32 bytes, numbers in host byte order. */
typedef struct TDevInfo {
  char DevName[16]; /* text, zero-padded; not terminated when all 16 are used */
  uint32_t DspDataBase;
  uint32_t DspDataSize;
  uint32_t DspProgBase;
  uint32_t DspProgSize;
} TDevInfo;

/* Identity of a device file: equal 8 bytes = the file has not changed. */
typedef struct TSeGuid {
  uint32_t d1;
  uint32_t d2;
} TSeGuid;

/* Progress callback. AccId is the device's base id, UserData the value registered with
 * RegisterCallBackFun. Ev: CMM_EV_PERCENT (Value 0.0-100.0), CMM_EV_AMOUNT (bytes, or
 * registers in Kelvane's register functions, done in this operation), CMM_EV_BUSY
 * (1.0 when the module starts talking to the device, 0.0 when it stops). */
typedef void (*TCallBackFun)(int32_t AccId, intptr_t UserData, int32_t Ev, double Value);

#define CMM_EV_PERCENT 0
#define CMM_EV_AMOUNT 1
#define CMM_EV_BUSY 4

/* Allocator handed to SeGetDir2: returns a block of Size bytes, or NULL. */
typedef void* (*TCmmGetMemFn)(int32_t Size);

/* Channels: the device's main processor and its second processor. */
#define CMM_CH_HOST 0
#define CMM_CH_BECK 1

/* ---- Result codes ----------------------------------------------------------------- */

#define CMM_OK 0
#define CMM_ERR_TCP_NOT_CONNECTED (-1)  /* OrxTcp: address invalid, refused, no connection in time */
#define CMM_ERR_SEM_TABLE 1             /* Kelvane: port table semaphore not obtained in 2000 ms */
#define CMM_ERR_TABLE_FULL 2            /* Kelvane: port table has no free entry */
#define CMM_ERR_PORT_SEM 3              /* Kelvane: port semaphore not created or shared */
#define CMM_ERR_PORT_OPEN 4             /* Kelvane: serial port not opened or shared */
#define CMM_ERR_RS_UNKNOWN_ID 10        /* Kelvane: unknown access id */
#define CMM_ERR_NOT_OPEN 12             /* socket or port not open */
#define CMM_ERR_ANSWER_CUT 13           /* OrxTcp: an answer stopped half way; the link is out of step and closed */
#define CMM_ERR_PORT_SETTINGS 14        /* Kelvane: port rejected its settings */
#define CMM_ERR_ABORTED 15              /* ended by the abort flag */
#define CMM_ERR_PORT_BUSY 16            /* Kelvane: port semaphore not obtained in 5000 ms */
#define CMM_ERR_NO_ANSWER 17            /* Kelvane: no valid answer after all tries */
#define CMM_ERR_TCP_UNKNOWN_ID 18       /* OrxTcp: unknown access id */
#define CMM_ERR_RS_BAD_ARGS 18          /* Kelvane: bad arguments (register 0, unknown parameter) */
#define CMM_ERR_DEV_TIMEOUT 19          /* OrxTcp: device error 2 */
#define CMM_ERR_ANSWER_TOO_LONG 20      /* answer larger than the caller's room */
#define CMM_ERR_HEADER_CHECKSUM 21      /* device saw a header checksum error */
#define CMM_ERR_DATA_CHECKSUM 22        /* device saw a data checksum error */
#define CMM_ERR_OPEN_SPOILT 23          /* OrxTcp: OpenDev's query got a spoilt answer (no frame of the
                                           protocol, or one cut short); the connection is closed */
#define CMM_ERR_ANSWER_LENGTH 24        /* answer of unexpected length */
#define CMM_ERR_DEV_ACK_TIMEOUT 25      /* device error 1 */
#define CMM_ERR_DEV_ERROR3 26           /* device error 3, or unexpected acknowledgement */
#define CMM_ERR_DEV_ERROR4 27           /* device error 4 */
#define CMM_ERR_ANSWER_TYPE 28          /* answer of unexpected type, or unknown device error */
#define CMM_ERR_BAD_PARAMETER 29        /* device error 5 on channel 1; unsupported parameter */
#define CMM_ERR_NO_MEMORY 30
#define CMM_ERR_HOST_PROCESSOR 31       /* device error 8 on channel 0 */
#define CMM_ERR_SEND 32
#define CMM_ERR_DIR_TOO_LONG 50         /* listing larger than the buffer */
/* Kelvane: a device's Modbus exception E. 32 + E where that number means nothing else
 * (E 0-67 but 18), 400 + E where it would (E = 18 would read as 50, the listing larger
 * than the buffer; E from 68 on as an extended exception); exception 4 with a sub-code S
 * is the extended exception 100 + S. Each exception has exactly one of these numbers
 * (cmm/modbus KelvaneCodes.h). */
#define CMM_ERR_MODBUS_FIRST 32         /* Kelvane: exception E = code - 32 (never 50) */
#define CMM_ERR_MODBUS_LAST 99
#define CMM_ERR_MODBUS_EX_FIRST 100     /* Kelvane: extended exception, 100 + its sub-code */
#define CMM_ERR_MODBUS_EX_LAST 355      /* Kelvane: the last of them (sub-code 255) */
#define CMM_ERR_MODBUS_HIGH_FIRST 400   /* Kelvane: exception E = code - 400, for E 18 and 68-255 */
#define CMM_ERR_MODBUS_HIGH_LAST 655

/* Socket errors, by the numbers the drivers test. */
#define CMM_WSAEFAULT 10014             /* invalid address text */
#define CMM_WSAECONNABORTED 10053       /* connection broken */
#define CMM_WSAECONNRESET 10054         /* closed or reset by the peer */
#define CMM_WSAENOTCONN 10057
#define CMM_WSAETIMEDOUT 10060          /* no answer within the time-out */
#define CMM_WSAECONNREFUSED 10061

/* ---- Exports ----------------------------------------------------------------------
 * One function type per export, named TCmm + the export's name; TCmmRdTable,
 * TCmmRdRegs and TCmmWrSingle each serve the two Kelvane exports named beside them. */

/* Identification and description. */
typedef const uint8_t* TCmmLibIdentify(uint8_t* Guid /* 16 bytes */);
typedef int32_t TCmmSetEmulateVer(int32_t Ver);
typedef const char* TCmmGetLibProperty(void);
typedef void TCmmSetLanguage(const char* FileName, const char* Language, int32_t ServiceMode);

/* Devices. */
typedef int32_t TCmmAddDev(const char* ConnStr);
typedef int32_t TCmmDelDev(int32_t AccId);
typedef int32_t TCmmOpenDev(int32_t AccId);
typedef int32_t TCmmCloseDev(int32_t AccId);
typedef int32_t TCmmRegisterCallBackFun(int32_t AccId, intptr_t UserData, TCallBackFun Fn);
typedef int32_t TCmmSetBreakFlag(int32_t AccId, int32_t Flag);
/* Out receives at most OutLen characters and a terminating zero (OutLen + 1 bytes). */
typedef int32_t TCmmGetDrvStatus(int32_t AccId, const char* Name, char* Out, int32_t OutLen);
typedef int32_t TCmmSetDrvParam(int32_t AccId, const char* Name, const char* Value);
typedef const char* TCmmGetDrvParamList(uint8_t Kind);          /* Kelvane */
typedef intptr_t TCmmGetPortHandle(int32_t AccId);              /* Kelvane: -1 when none */
typedef int32_t TCmmGetDevNr(int32_t AccId);                    /* Kelvane */
typedef void* TCmmGetGlobPtr(void);                             /* Kelvane */

/* Device memory, registers and control bytes. */
typedef int32_t TCmmReadDevInfo(int32_t AccId, TDevInfo* Info); /* OrxTcp */
/* Buf: 6 bytes in OrxTcp (5 characters + zero), 9 in Kelvane (8 + zero). */
typedef int32_t TCmmReadS(int32_t AccId, char* Buf, int32_t* Value);
typedef int32_t TCmmReadReg(int32_t AccId, uint8_t* Buf /* 38 bytes */); /* OrxTcp */
typedef int32_t TCmmReadMem(int32_t AccIdCh, void* Buf, int32_t Adr, int32_t Size);
typedef int32_t TCmmWriteMem(int32_t AccIdCh, const void* Buf, int32_t Adr, int32_t Size);
typedef int32_t TCmmReadCtrl(int32_t AccIdCh, uint8_t Nr, uint8_t* Value);
typedef int32_t TCmmWriteCtrl(int32_t AccIdCh, uint8_t Nr, uint8_t Value);
/* Raw exchange on channel 1 (OrxTcp): Len in = room in Buf, out = reply length. */
typedef int32_t TCmmOwnKonwers(int32_t AccId, const uint8_t* Header /* 16 bytes */, uint8_t* Buf,
                               int32_t* Len, int32_t SendLen);
typedef int32_t TCmmRdTable(int32_t AccId, uint8_t* Buf, uint16_t Adr, uint16_t Count);   /* Kelvane RdOutTable, RdInpTable */
typedef int32_t TCmmRdRegs(int32_t AccId, uint16_t* Buf, uint16_t Adr, uint16_t Count);   /* Kelvane RdReg, RdAnalogInp */
typedef int32_t TCmmWrSingle(int32_t AccId, uint16_t Adr, uint16_t Value);               /* Kelvane WrOutput, WrReg */
typedef int32_t TCmmWrMultiReg(int32_t AccId, const uint16_t* Buf, uint16_t Adr, uint16_t Count); /* Kelvane */
typedef int32_t TCmmTerminalSendKey(int32_t AccId, uint8_t Key);                          /* Kelvane */
/* Kelvane: Len in = the room in Buf when positive (otherwise Buf must hold 276 bytes),
 * out = the length of the screen text; the text is not zero-terminated. */
typedef int32_t TCmmTerminalRead(int32_t AccId, char* Buf, int32_t* Len);                 /* Kelvane */

/* Remote file session. Device texts (listings, drive lists, shell answers) are passed
 * on byte for byte. */
typedef int32_t TCmmSeOpenSesion(int32_t AccIdCh, int32_t* SesId);
typedef int32_t TCmmSeCloseSesion(int32_t AccIdCh, int32_t SesId);
/* Mode 'R' or 'W'; FileNr is 255 after a failed open (OrxTcp). */
typedef int32_t TCmmSeOpenFile(int32_t AccIdCh, int32_t SesId, const char* Name, char Mode, uint8_t* FileNr);
/* Buf must hold BufLen + 1 bytes: the listing, cut to BufLen, and a zero; 50 when cut. */
typedef int32_t TCmmSeGetDir(int32_t AccIdCh, int32_t SesId, const char* Path, uint8_t Attrib, char* Buf,
                             int32_t BufLen);
/* The whole listing in one block from GetMemFn (size including the zero); the caller
 * owns *List. GetMemFn NULL: the listing is read and dropped. 30 when GetMemFn fails. */
typedef int32_t TCmmSeGetDir2(int32_t AccIdCh, int32_t SesId, const char* Path, uint8_t Attrib, char** List,
                              TCmmGetMemFn GetMemFn);
typedef int32_t TCmmSeGetDrvList(int32_t AccIdCh, int32_t SesId, char* Buf /* 21 bytes */);
/* Out holds OutLen bytes; OrxTcp copies the answer bytes (20 when longer) and adds a
 * zero only when there is room; OutLen 0 drops the answer. Kelvane writes at most
 * OutLen characters and a zero, so Out holds OutLen + 1 bytes there. */
typedef int32_t TCmmSeShell(int32_t AccIdCh, int32_t SesId, const char* Cmd, char* Out, int32_t OutLen);
typedef int32_t TCmmSeReadFile(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, void* Buf, int32_t* Cnt);
typedef int32_t TCmmSeWriteFile(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, const void* Buf, int32_t* Cnt);
typedef int32_t TCmmSeSeek(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, int32_t Offset, uint8_t Origin,
                           int32_t* NewPos);
typedef int32_t TCmmSeGetFileSize(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, int32_t* Size);
typedef int32_t TCmmSeCloseFile(int32_t AccIdCh, int32_t SesId, uint8_t FileNr);
typedef int32_t TCmmSeGetGuid(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, TSeGuid* Guid);
typedef int32_t TCmmSeGetGuidEx(int32_t AccIdCh, int32_t SesId, const char* Name, TSeGuid* Guid);
/* Len in = bytes wanted (at most 255 in OrxTcp, 240 in Kelvane), out = bytes read. */
typedef int32_t TCmmSeReadFileEx(int32_t AccIdCh, int32_t SesId, const char* Name, uint8_t Param, void* Buf,
                                 int32_t* Len, uint8_t* Flag);

/* Error texts: at most BufLen characters and a zero into Buf; non-zero when the module
 * or the device knew the code, 0 after writing the generic text. */
typedef int32_t TCmmGetErrStr(int32_t AccId, int32_t Code, char* Buf, int32_t BufLen);

/* ---- Layout checks ---------------------------------------------------------------- */

#ifdef __cplusplus
#define CMM_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define CMM_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
CMM_STATIC_ASSERT(sizeof(TDevInfo) == 32, "TDevInfo is 32 bytes");
CMM_STATIC_ASSERT(offsetof(TDevInfo, DevName) == 0, "TDevInfo.DevName");
CMM_STATIC_ASSERT(offsetof(TDevInfo, DspDataBase) == 16, "TDevInfo.DspDataBase");
CMM_STATIC_ASSERT(offsetof(TDevInfo, DspDataSize) == 20, "TDevInfo.DspDataSize");
CMM_STATIC_ASSERT(offsetof(TDevInfo, DspProgBase) == 24, "TDevInfo.DspProgBase");
CMM_STATIC_ASSERT(offsetof(TDevInfo, DspProgSize) == 28, "TDevInfo.DspProgSize");
CMM_STATIC_ASSERT(sizeof(TSeGuid) == 8, "TSeGuid is 8 bytes");
CMM_STATIC_ASSERT(offsetof(TSeGuid, d2) == 4, "TSeGuid.d2");
CMM_STATIC_ASSERT(sizeof(intptr_t) == sizeof(void*), "handles are pointer-wide");

#ifdef __cplusplus
}
#endif

#endif /* CORVANTA_CMM_MODULE_INTERFACE_H */
