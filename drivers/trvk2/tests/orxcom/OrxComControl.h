/* Control exports of the test-only serial module "OrxCom.cmm" (sign "OrxCom", connection
 * string "OrxCom" or "OrxCom;<anything that names no port>"): a module of a non-TCP type
 * over an answering device with
 * the exports the recorder driver calls beside the usual ones.
 *   ReadS         answers the next state of a scripted sequence (the last one repeats),
 *                 value 0x1234
 *   SemaforWr     answers the set result (0 by default) and logs its bytes
 *   OwnKonwers    answers 0 with an empty answer and logs the request (a device on a
 *                 serial line: 101, as a module without the export)
 *   ReadMem       zeros
 * Tests load it with dlopen on the same path as the driver, so they reach its instance. */
#ifndef CORVANTA_ORXCOM_CONTROL_H
#define CORVANTA_ORXCOM_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* States separated by ",", e.g. "H8BOT,H8USR"; also clears the log and the result. */
typedef void TOrxComScript(const char* States, int32_t SemaforResult);
/* The call log ("ReadS;SemaforWr:0,1;OwnKonwers:ch1,id=0100,len=0,req=0;"); its length,
 * at most BufLen bytes and a zero copied. */
typedef int32_t TOrxComGetLog(char* Buf, int32_t BufLen);

#ifdef __cplusplus
}
#endif

#endif
