/* Driver-library interface: the exports every driver library presents, as the host
 * binds them by name with dlsym, and the two host functions a driver calls back.
 * Included by the host (devicehost) and by the driver framework.
 *
 * Identification. The host keeps a library as a driver only when it exports Command
 * and Identyfi_K482_PUEE_VER and the latter returns DRV_INTERFACE_VERSION (2).
 *
 * Command(LnId, InpStr, &OutBuf, &ErrBuf) runs one command text for device number
 * LnId (a number that names no device, -1 by convention, addresses the library
 * itself). Module commands ("SET_GETMEM_FUNC", "MODULE_NAME", "GET_DEV_DEF", "ADDDEV",
 * "CALLBACKFUNC", "GETCOMMANDLIST", ...) are answered by the framework, every other
 * name by the device. CommandCC is the same on a private copy of InpStr.
 *
 * Ownership. The host registers its allocator with "SET_GETMEM_FUNC=<address>" before
 * anything else. The driver allocates each reply and error text with it (text length
 * + 1 bytes, zero-terminated) and never frees them; the host frees them after the call.
 * Without a registered allocator only the code comes back and both pointers are NULL.
 * A successful command without reply text leaves both NULL.
 *
 * Numbers in command texts. Addresses and handles ("SET_GETMEM_FUNC", "CALLBACKFUNC",
 * the owner window of "ADDDEV") are unsigned, pointer-wide decimals. The message pipe
 * of "ADDDEV" is the file descriptor of the pipe's write end as a decimal; -1 (or 0)
 * means no pipe. Codes are signed 32-bit decimals.
 *
 * Text. Command texts, plain replies and error texts are 8-bit code page 1250. A reply
 * that begins with the bytes EF BB BF is an XML document in UTF-8 and is passed as is.
 * Replies are cut at their first zero byte; binary replies travel as hexadecimal text.
 *
 * Threads. The host calls Command from each device's worker thread and, for module
 * queries and a few direct device calls, from its main thread, so two threads may be
 * inside the library at once, also for one device. The progress callback is called on
 * the thread that is inside Command.
 *
 * Results. 0 = success; the codes of the return-code table; 204 when an exception
 * escaped inside the driver (its message is the error text).
 */
#ifndef CORVANTA_DRIVER_INTERFACE_H
#define CORVANTA_DRIVER_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DRV_INTERFACE_VERSION 2

/* Host allocator registered with "SET_GETMEM_FUNC": a block of at least Size bytes. */
typedef void* (*TOnGetMemFunc)(int32_t Size);

/* Host progress callback registered with "CALLBACKFUNC": Key is the owner window that
 * the host gave in "ADDDEV", Value the percent done. */
typedef void (*TOnProgressFunc)(uintptr_t Key, double Value);

/* Exports. */
typedef int32_t TDrvCommand(int32_t LnId, const char* InpStr, char** OutBuf, char** ErrBuf);
typedef int32_t TDrvCommandCC(int32_t LnId, const char* InpStr, char** OutBuf, char** ErrBuf);
typedef int32_t TDrvIdentify(void); /* Identyfi_K482_PUEE_VER */

#ifdef __cplusplus
}
#endif

#endif /* CORVANTA_DRIVER_INTERFACE_H */
