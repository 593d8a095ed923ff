/* Control exports of the test communication module testcmm.cmm, for tests that load it
 * (with dlopen, on the same path as the driver, so they reach the same instance).
 *
 * Every device the module creates (sign "TCMM", connection string "TCMM;<address>")
 * talks to one in-memory device: a file system with drives "A:" and "M:" and a memory
 * image on channels 0 and 1. Switches change how the module answers:
 *   "DIR_TOO_SMALL"  n: SeGetDir answers 50 (listing too long) n more times
 *   "READ_PART"      n: SeReadFile moves at most n bytes per call (0 = no limit)
 *   "READ_LIMIT"     n: a file read ends after n bytes of the file (0 = no limit)
 *   "WRITE_LIMIT"    n: a file write takes at most n bytes in all (0 = no limit)
 *   "OPEN_RESULT"    code: OpenDev answers code
 *   "INFO_RESULT"    code: ReadDevInfo answers code (12, not open, closes the device)
 *   "BAD_GUID"       1: LibIdentify gives another identifier
 * The call log lists the calls the module served, each as "Name:arg;" (see TestCmm.cpp).
 */
#ifndef CORVANTA_TEST_CMM_CONTROL_H
#define CORVANTA_TEST_CMM_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Empties the file system, memory, switches and the call log. */
typedef void TTestCmmReset(void);
typedef void TTestCmmSetSwitch(const char* Name, int32_t Value);
/* Stores a file (folders are made on the way); 0 on success. */
typedef int32_t TTestCmmPutFile(const char* Path, const void* Data, int32_t Size);
/* The file's size (-1 when none); copies at most BufLen bytes into Buf. */
typedef int32_t TTestCmmGetFile(const char* Path, void* Buf, int32_t BufLen);
typedef void TTestCmmSetMemory(int32_t Channel, uint32_t Base, const void* Data, int32_t Size);
/* 0 when the range lies in the image; copies it into Buf. */
typedef int32_t TTestCmmGetMemory(int32_t Channel, uint32_t Address, void* Buf, int32_t Size);
/* The call log's length; copies at most BufLen bytes of it and a zero into Buf. */
typedef int32_t TTestCmmGetLog(char* Buf, int32_t BufLen);

#ifdef __cplusplus
}
#endif

#endif
