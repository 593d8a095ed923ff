/* Stellan: the exchange library for processes of one machine.
 *
 * Processes that load Stellan.so share one named area and one named semaphore. A client
 * takes a slot (Connect), leaves texts, a message and a flash item in it and asks the
 * server questions (LogicEQ); any process stores keyed values in a common table
 * (SetNetValue) from which another process takes them (GetNetValue). One server process
 * registers an endpoint (SetSvr) and is told of events by the notifications below.
 *
 * Names: the exchange belongs to one user. Its objects are files in the user's own folder
 * (StellanFolder below: $XDG_RUNTIME_DIR, else stellan-<host> in the user's own cache
 * folder; it must belong to the user and be closed to everybody else; the rule is the
 * suite's one for every runtime object, in RuntimeFolder.h, which goes with this header): the area "__Stellan_SharedData__", the
 * lock "__Stellan_AttachSem__" (a process-shared semaphore in a small file) and the
 * servers' endpoints. Files are made 0600; a folder or file that another user owns or
 * may open is refused, and the library says why on its standard error. When the
 * environment variable STELLAN_NAME_PREFIX is set when the library is loaded, its text
 * is put in front of every name, so separate instances (tests) never meet.
 *
 * Ownership and threads: the library allocates nothing for callers. Every text argument
 * is a zero-terminated 8-bit string that the library only reads; every destination is a
 * caller's buffer that must hold the given number of characters plus a terminating zero
 * (a null destination or a negative length writes nothing). Texts are stored and
 * returned as given, byte for byte; the library's own texts are in code page 1250. Any
 * thread of any process may call any export; the library starts no threads.
 */
#ifndef CORVANTA_STELLAN_H
#define CORVANTA_STELLAN_H

#include <errno.h>
#include <poll.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "RuntimeFolder.h"

#ifdef __cplusplus
extern "C" {
#define STELLAN_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define STELLAN_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

#define STELLAN_API __attribute__((visibility("default")))

#define STELLAN_AREA_NAME "__Stellan_SharedData__"
#define STELLAN_SEMAPHORE_NAME "__Stellan_AttachSem__"
#define STELLAN_SERVER_NAME "__Stellan_Server__"
#define STELLAN_PREFIX_ENV "STELLAN_NAME_PREFIX"
#define STELLAN_FOLDER_ENV "XDG_RUNTIME_DIR"
#define STELLAN_FALLBACK_NAME "stellan"

enum {
  STELLAN_AREA_SIZE = 1529328,
  STELLAN_SLOT_COUNT = 30,
  STELLAN_VALUE_COUNT = 10000,
  STELLAN_SLOTS_OFFSET = 128,
  STELLAN_VALUES_OFFSET = 49328,
  STELLAN_WAIT_MS = 2000,          /* every wait for the semaphore or a server's answer */
  STELLAN_VALUE_LIFETIME_MS = 3000 /* lifetime written when the area is initialised */
};

/* Result codes (GetErrorStr gives their texts). */
enum {
  STELLAN_OK = 0,
  STELLAN_TIME_OUT = -1,        /* also: no server registered, where a result says so */
  STELLAN_CLIENT_EXCEED = -2,
  STELLAN_SERVER_DEFINED = -3,
  STELLAN_CLIENT_DEFINED = -4,
  STELLAN_BAD_CLIENT_ID = -5
};

/* Notifications to the registered server: number, wParam, lParam. */
enum {
  WM_XCHG_CONNECT = 1325,       /* slot, caller's process id; waits for the answer */
  WM_XCHG_DISCONNECT = 1326,    /* slot, caller's process id (0 when its process left) */
  WM_XCHG_LOGIC_EQ = 1327,      /* slot, caller's process id; the answer is the result */
  WM_XCHG_COMM = 1328,          /* slot, 1 start / 0 stop */
  WM_XCHG_VALUE_REQUEST = 1329, /* key that was not found, caller's process id */
  WM_XCHG_TABLE_PURGED = 1330   /* number of entries freed, caller's process id */
};

/* The shared area, exactly as every process maps it. Integers are 32-bit little-endian,
 * texts are 8-bit and zero-terminated within their field. */
typedef struct XchgHeader {
  uint8_t Signature[16]; /* {951A0E57-5947-4012-9165-3432F7495800}; bytes 4-7 not compared */
  int32_t ServerProcessId; /* 0 = none */
  int32_t ValueLifetime;   /* ms */
  int32_t ServerWindow;    /* the server's endpoint id; -1 = none */
  char ServerName[100];
} XchgHeader;

typedef struct XchgClientSlot {
  int32_t ProcessId;    /* owner; 0 = free */
  int32_t ClientHandle; /* -1 when free */
  char Text1[256];
  char Text2[256];
  char Text3[256];
  char ReplyText[80];   /* written by the server with SetReplyTxt */
  int32_t Reserved;
  int32_t MessageCode;
  char MessageText[256];
  char FlashText1[256];
  char FlashText2[256];
  int32_t FlashValue1;
  int32_t FlashValue2;
} XchgClientSlot;

typedef struct XchgValueEntry {
  int32_t Key;
  uint8_t Used; /* 1 used, 0 free */
  uint8_t Reserved[3];
  uint32_t TimeStored; /* ms of the system's monotonic clock, truncated to 32 bits */
  int32_t Value;
  char Text[80];
  char Text2[40];
  int32_t Int1;
  int32_t Int2;
  int32_t Int3;
} XchgValueEntry;

typedef struct XchgSharedArea {
  XchgHeader Header;
  XchgClientSlot Slots[STELLAN_SLOT_COUNT];
  XchgValueEntry Values[STELLAN_VALUE_COUNT];
} XchgSharedArea;

STELLAN_STATIC_ASSERT(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the area is little-endian");
STELLAN_STATIC_ASSERT(sizeof(XchgHeader) == 128, "header size");
STELLAN_STATIC_ASSERT(offsetof(XchgHeader, ServerProcessId) == 16, "header layout");
STELLAN_STATIC_ASSERT(offsetof(XchgHeader, ValueLifetime) == 20, "header layout");
STELLAN_STATIC_ASSERT(offsetof(XchgHeader, ServerWindow) == 24, "header layout");
STELLAN_STATIC_ASSERT(offsetof(XchgHeader, ServerName) == 28, "header layout");
STELLAN_STATIC_ASSERT(sizeof(XchgClientSlot) == 1640, "slot size");
STELLAN_STATIC_ASSERT(offsetof(XchgClientSlot, ClientHandle) == 4, "slot layout");
STELLAN_STATIC_ASSERT(offsetof(XchgClientSlot, Text1) == 8, "slot layout");
STELLAN_STATIC_ASSERT(offsetof(XchgClientSlot, Text2) == 264, "slot layout");
STELLAN_STATIC_ASSERT(offsetof(XchgClientSlot, Text3) == 520, "slot layout");
STELLAN_STATIC_ASSERT(offsetof(XchgClientSlot, ReplyText) == 776, "slot layout");
STELLAN_STATIC_ASSERT(offsetof(XchgClientSlot, Reserved) == 856, "slot layout");
STELLAN_STATIC_ASSERT(offsetof(XchgClientSlot, MessageCode) == 860, "slot layout");
STELLAN_STATIC_ASSERT(offsetof(XchgClientSlot, MessageText) == 864, "slot layout");
STELLAN_STATIC_ASSERT(offsetof(XchgClientSlot, FlashText1) == 1120, "slot layout");
STELLAN_STATIC_ASSERT(offsetof(XchgClientSlot, FlashText2) == 1376, "slot layout");
STELLAN_STATIC_ASSERT(offsetof(XchgClientSlot, FlashValue1) == 1632, "slot layout");
STELLAN_STATIC_ASSERT(offsetof(XchgClientSlot, FlashValue2) == 1636, "slot layout");
STELLAN_STATIC_ASSERT(sizeof(XchgValueEntry) == 148, "entry size");
STELLAN_STATIC_ASSERT(offsetof(XchgValueEntry, Used) == 4, "entry layout");
STELLAN_STATIC_ASSERT(offsetof(XchgValueEntry, TimeStored) == 8, "entry layout");
STELLAN_STATIC_ASSERT(offsetof(XchgValueEntry, Value) == 12, "entry layout");
STELLAN_STATIC_ASSERT(offsetof(XchgValueEntry, Text) == 16, "entry layout");
STELLAN_STATIC_ASSERT(offsetof(XchgValueEntry, Text2) == 96, "entry layout");
STELLAN_STATIC_ASSERT(offsetof(XchgValueEntry, Int1) == 136, "entry layout");
STELLAN_STATIC_ASSERT(offsetof(XchgValueEntry, Int2) == 140, "entry layout");
STELLAN_STATIC_ASSERT(offsetof(XchgValueEntry, Int3) == 144, "entry layout");
STELLAN_STATIC_ASSERT(offsetof(XchgSharedArea, Slots) == STELLAN_SLOTS_OFFSET, "area layout");
STELLAN_STATIC_ASSERT(offsetof(XchgSharedArea, Values) == STELLAN_VALUES_OFFSET, "area layout");
STELLAN_STATIC_ASSERT(sizeof(XchgSharedArea) == STELLAN_AREA_SIZE, "area size");

/* A value as callers pass it (not part of the area). Reading, Text and Text2 receive at
 * most TextLen and Text2Len characters plus a zero; null pointers are skipped. */
typedef struct TNetValue {
  int32_t Reserved; /* not read */
  int32_t Value;
  char* Text;
  int32_t TextLen;
  char* Text2;
  int32_t Text2Len;
  int32_t Int1;
  int32_t Int2;
  int32_t Int3;
} TNetValue;

typedef struct TNetTabInfo {
  int32_t Reserved; /* not touched */
  int32_t Capacity; /* always 10,000 */
  int32_t Count;    /* entries in use */
} TNetTabInfo;

/* The exports. A slot is valid in 0 to 29. */
STELLAN_API int32_t Connect(int32_t ClientHandle, const char* Text1, const char* Text2,
                            const char* Text3);
STELLAN_API int32_t DisConnect(int32_t Slot);
STELLAN_API bool LogicEQ(int32_t Slot, char* Dest, int32_t MaxLen);
STELLAN_API int32_t CommStart(int32_t Slot);
STELLAN_API int32_t CommStop(int32_t Slot);
STELLAN_API bool GetNetValue(int32_t Key, TNetValue* Value);
STELLAN_API void GetMessage(int32_t Slot, int32_t* Code, char* Dest, int32_t MaxLen);
STELLAN_API void GetFlashItem(int32_t Slot, char* Dest1, int32_t Len1, char* Dest2, int32_t Len2,
                              int32_t* Value1, int32_t* Value2);
STELLAN_API int32_t SetSvr(int32_t WindowHandle, const char* Name);
STELLAN_API int32_t GetSvrHandle(void);
STELLAN_API void GetSvrName(char* Dest, int32_t MaxLen);
STELLAN_API int32_t GetClientCnt(void);
STELLAN_API int32_t GetClientHandle(int32_t Slot);
STELLAN_API int32_t GetCliInfo(int32_t Slot, int32_t* ProcessId, int32_t* ClientHandle,
                               char* Dest1, int32_t Len1, char* Dest2, int32_t Len2,
                               char* Dest3, int32_t Len3);
STELLAN_API void SetReplyTxt(int32_t Slot, const char* Text);
STELLAN_API bool SetNetValue(int32_t Key, const TNetValue* Value);
STELLAN_API void GetNetTabInfo(TNetTabInfo* Info);
STELLAN_API void PutMessage(int32_t Slot, int32_t Code, const char* Text);
STELLAN_API void PutFlashItem(int32_t Slot, const char* Text1, const char* Text2, int32_t Value1,
                              int32_t Value2);
STELLAN_API bool GetErrorStr(int32_t Code, char* Dest, int32_t MaxLen);

/* ---- The user's folder ----
 *
 * StellanFolder writes the folder's name into out (size bytes), by the rule every runtime
 * object of the suite follows (RuntimeFolder.h): $XDG_RUNTIME_DIR when set, which must be
 * an absolute path of a folder of the calling user that nobody else may enter; else
 * "stellan-<host name>" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache),
 * made 0700 when missing and checked the same way; a cache folder that another user may
 * write into is refused, as nobody else must be able to make the folder first. Result:
 * the length of the name, 0 with errno set when it is too long (ENAMETOOLONG), cannot be
 * made, or is refused (EACCES: another owner or open to others; ENOTDIR: no folder; ELOOP:
 * a link; EINVAL: a relative path); out then names the folder refused. */
static inline size_t StellanFolder(char* out, size_t size) {
  return CorvantaRuntimeFolder(STELLAN_FALLBACK_NAME, out, size);
}

/* The file name of a named object of the exchange: folder + "/" + prefix + name (+ the
 * decimal id when withId). Its length, 0 with errno set when it cannot be had (out then
 * names the folder). */
static inline size_t StellanPath(const char* prefix, const char* name, int withId, int32_t id,
                                 char* out, size_t size) {
  size_t folder = StellanFolder(out, size);
  if (folder == 0) return 0;
  int n = withId ? snprintf(out + folder, size - folder, "/%s%s%d", prefix ? prefix : "", name, (int)id)
                 : snprintf(out + folder, size - folder, "/%s%s", prefix ? prefix : "", name);
  if (n <= 0 || (size_t)n >= size - folder) {
    out[folder] = '\0'; /* out names the folder, as on any failure */
    errno = ENAMETOOLONG;
    return 0;
  }
  return folder + (size_t)n;
}

/* ---- Receiving notifications in a server ----
 *
 * The server's "window" is a Unix-domain datagram socket in the user's folder named
 * "<prefix>__Stellan_Server__<id>", where id is the number the server gives to SetSvr;
 * only the same user can reach it. Each notification is one datagram of four 32-bit
 * integers: number, wParam, lParam and 1 when the sender waits for an answer
 * (WM_XCHG_CONNECT, WM_XCHG_LOGIC_EQ). The answer is one 32-bit integer sent back to the
 * sender; a sender waits STELLAN_WAIT_MS for it.
 *
 *   int fd = StellanServerOpen(id);      // then SetSvr(id, "name")
 *   StellanNotification n;
 *   while (StellanServerReceive(fd, &n, -1) == 1)
 *     if (n.WantsAnswer) StellanServerAnswer(fd, &n, 1);
 *   StellanServerClose(fd, id);
 */
typedef struct StellanNotification {
  int32_t Msg;
  int32_t WParam;
  int32_t LParam;
  int32_t WantsAnswer;
  struct sockaddr_un From;
  socklen_t FromLen;
} StellanNotification;

/* Fills addr with the endpoint of server id under a name prefix; its length, 0 with errno
 * set when the user's folder cannot be had or the name is too long. */
static inline socklen_t StellanServerAddress(const char* prefix, int32_t id,
                                             struct sockaddr_un* addr) {
  memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  size_t len = StellanPath(prefix, STELLAN_SERVER_NAME, 1, id, addr->sun_path, sizeof(addr->sun_path));
  if (len == 0) return 0;
  return (socklen_t)(offsetof(struct sockaddr_un, sun_path) + len + 1);
}

/* Opens the endpoint of server id (name prefix from STELLAN_NAME_PREFIX): a descriptor,
 * or -1 with errno set (EADDRINUSE when a running process has that id). An endpoint left
 * by a server that ended is taken over. */
static inline int StellanServerOpen(int32_t id) {
  struct sockaddr_un addr;
  socklen_t len = StellanServerAddress(getenv(STELLAN_PREFIX_ENV), id, &addr);
  if (len == 0) return -1;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int bound = bind(fd, (struct sockaddr*)&addr, len);
  if (bound != 0 && errno == EADDRINUSE) {
    /* Nobody receives on a file that refuses a connection: its server has ended. */
    int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int stale = probe >= 0 && connect(probe, (struct sockaddr*)&addr, len) != 0 && errno == ECONNREFUSED;
    if (probe >= 0) close(probe);
    if (stale && unlink(addr.sun_path) == 0) bound = bind(fd, (struct sockaddr*)&addr, len);
    else errno = EADDRINUSE;
  }
  if (bound != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

/* Closes the endpoint of server id and removes its file. */
static inline void StellanServerClose(int fd, int32_t id) {
  struct sockaddr_un addr;
  if (StellanServerAddress(getenv(STELLAN_PREFIX_ENV), id, &addr) != 0) unlink(addr.sun_path);
  close(fd);
}

/* Waits up to timeoutMs (-1: no limit) for one notification: 1 received, 0 time-out,
 * -1 error. */
static inline int StellanServerReceive(int fd, StellanNotification* n, int timeoutMs) {
  struct pollfd p = {fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return ready;
  int32_t frame[4];
  n->FromLen = sizeof(n->From);
  ssize_t got = recvfrom(fd, frame, sizeof(frame), 0, (struct sockaddr*)&n->From, &n->FromLen);
  if (got != (ssize_t)sizeof(frame)) return -1;
  n->Msg = frame[0];
  n->WParam = frame[1];
  n->LParam = frame[2];
  n->WantsAnswer = frame[3];
  return 1;
}

/* Answers a notification that waits for one: 0 on success, -1 on error. */
static inline int StellanServerAnswer(int fd, const StellanNotification* n, int32_t answer) {
  ssize_t sent = sendto(fd, &answer, sizeof(answer), MSG_DONTWAIT | MSG_NOSIGNAL,
                        (const struct sockaddr*)&n->From, n->FromLen);
  return sent == (ssize_t)sizeof(answer) ? 0 : -1;
}

#ifdef __cplusplus
}
#endif

#endif
