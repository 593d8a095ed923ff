/* The folder of one user's runtime objects: the locks, sockets and shared tables that the
 * user's processes share while they run. Another user must neither read, forge nor block
 * them, so the folder is used only when this user owns it and nobody else may enter it,
 * and a folder that another user could have made first is never chosen:
 *
 *   - $XDG_RUNTIME_DIR when set (a session's folder): it must be an absolute path of a
 *     real folder (no link) of this user with mode 0700 or closer;
 *   - else <cache>/<name>-<host>, where <cache> is $XDG_CACHE_HOME when absolute, else
 *     <home>/.cache ($HOME when absolute, else the password database's home folder). The
 *     cache folder (made 0700 when missing) must be this user's and writable by nobody
 *     else, so nobody else can make the folder below it first; that folder is made 0700
 *     and checked as a session's folder. The host's name keeps the objects of machines
 *     that share one home folder apart: a lock or a shared table never spans machines.
 *
 * Plain C: the exchange library's public header uses it in its clients' code too, so
 * that every process of the user finds the same folder by the same rule. */
#ifndef CORVANTA_RUNTIME_FOLDER_H
#define CORVANTA_RUNTIME_FOLDER_H

#include <errno.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when folder is a folder of this user (not a link to one when Private): Private, nobody
 * else may enter it; else nobody else may write into it. 0 with errno set otherwise
 * (ELOOP: a link; ENOTDIR: no folder; EACCES: another owner or mode). */
static inline int CorvantaOwnFolder(const char* folder, int isPrivate) {
  struct stat st;
  if ((isPrivate ? lstat(folder, &st) : stat(folder, &st)) != 0) return 0;
  if (S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return 0;
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return 0;
  }
  if (st.st_uid != geteuid() || (st.st_mode & (isPrivate ? 077u : 022u)) != 0) {
    errno = EACCES;
    return 0;
  }
  return 1;
}

/* Appends text to the name in out (size bytes, length used); 0 with ENAMETOOLONG when it
 * does not fit. */
static inline int CorvantaAppend(char* out, size_t size, size_t* used, const char* text) {
  size_t n = strlen(text);
  if (*used + n >= size) {
    errno = ENAMETOOLONG;
    return 0;
  }
  memcpy(out + *used, text, n + 1);
  *used += n;
  return 1;
}

/* Makes folder (mode 0700) unless it exists; 0 with errno set when it cannot be made. */
static inline int CorvantaMakeFolder(const char* folder) { return mkdir(folder, 0700) == 0 || errno == EEXIST; }

/* Writes the folder's name into out (size bytes); Name is the fallback folder's first
 * part. Result: the name's length; 0 with errno set when the folder cannot be had or is
 * refused, out then holding the name of the folder that was (empty when none could be
 * named: no home folder, or too long). */
static inline size_t CorvantaRuntimeFolder(const char* name, char* out, size_t size) {
  size_t used = 0;
  if (size == 0) {
    errno = ENAMETOOLONG;
    return 0;
  }
  out[0] = '\0';
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    if (!CorvantaAppend(out, size, &used, runtime)) return 0;
    if (runtime[0] != '/') {
      errno = EINVAL;
      return 0;
    }
    return CorvantaOwnFolder(out, 1) ? used : 0;
  }
  const char* cache = getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') {
    if (!CorvantaAppend(out, size, &used, cache)) return 0;
  } else {
    const char* home = getenv("HOME");
    struct passwd entry;
    struct passwd* found = NULL;
    char buffer[4096];
    if (!(home && home[0] == '/') && getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
      home = found->pw_dir;
    if (!(home && home[0] == '/')) {
      errno = ENOENT;
      return 0;
    }
    if (!CorvantaAppend(out, size, &used, home) || !CorvantaAppend(out, size, &used, "/.cache")) return 0;
  }
  if (!CorvantaMakeFolder(out) || !CorvantaOwnFolder(out, 0)) return 0;
  char host[256];
  if (gethostname(host, sizeof host) != 0 || host[0] == '\0') snprintf(host, sizeof host, "localhost");
  host[sizeof host - 1] = '\0';
  for (char* c = host; *c; ++c)
    if (*c == '/') *c = '_';
  if (!CorvantaAppend(out, size, &used, "/") || !CorvantaAppend(out, size, &used, name) ||
      !CorvantaAppend(out, size, &used, "-") || !CorvantaAppend(out, size, &used, host))
    return 0;
  if (!CorvantaMakeFolder(out) || !CorvantaOwnFolder(out, 1)) return 0;
  return used;
}

#ifdef __cplusplus
}
#endif

#endif
