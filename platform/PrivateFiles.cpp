/*
 * Finds the user's runtime folder and opens files in it that must be the user's alone, explaining
 * each refusal in words. OpenOwnFile makes a file or opens the existing one, and IsOwnFile then
 * judges the latter by its open descriptor. Failures come back as an empty folder or -1 with the
 * reason in Why.
 */
#include "PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "RuntimeFolder.h"
#include "SafeFile.h"

namespace corvanta {

namespace {

std::string Octal(unsigned Mode) {
  // The mask drops the file type bits, so a folder's 040755 prints as "0755" and fits the buffer.
  char text[8];
  std::snprintf(text, sizeof text, "%04o", Mode & 07777u);
  return text;
}

bool IsPrivate(const struct stat& St) { return St.st_uid == geteuid() && (St.st_mode & 077) == 0; }

}  // namespace

std::string FolderRefusal(const std::string& Folder, int Code) {
  const std::string named = "the folder " + Folder;
  if (Folder.empty()) return "no folder of this user's own can be named: " + ErrnoText(Code ? Code : ENOENT);
  if (Folder.front() != '/') return named + " cannot be used: it is no absolute path";
  struct stat st {};
  // lstat comes first because stat follows the link and would describe its target instead.
  if (lstat(Folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return named + " cannot be used: it is a symbolic link, which another user may point elsewhere";
  if (stat(Folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_uid != geteuid() || Code == EACCES))
    return named + " belongs to user " + std::to_string(st.st_uid) + " with mode " + Octal(st.st_mode) +
           ", not to this user alone";
  if (Code == 0) Code = ENOTDIR;
  return named + " cannot be used: " + ErrnoText(Code);
}

std::string UserRuntimeFolder(const std::string& FallbackName, std::string& Why) {
  char folder[4096];
  if (CorvantaRuntimeFolder(FallbackName.c_str(), folder, sizeof folder) != 0) return folder;
  Why = FolderRefusal(folder, errno);
  return "";
}

// Asks the descriptor and not the path, so the answer holds for the file actually opened even if
// the name is changed meanwhile.
bool IsOwnFile(int Fd, const std::string& Path, std::string& Why) {
  struct stat st {};
  if (fstat(Fd, &st) != 0) {
    Why = Path + ": " + ErrnoText(errno);
    return false;
  }
  if (S_ISREG(st.st_mode) && IsPrivate(st)) return true;
  Why = Path + " was made by user " + std::to_string(st.st_uid) + " with mode " + Octal(st.st_mode) +
        "; it is not used";
  return false;
}

int OpenOwnFile(const std::string& Path, bool& Made, std::string& Why) {
  Made = false;
  // O_EXCL tells a new file from an existing one. An existing file may vanish before the second
  // open, which then fails with ENOENT and starts another round, three at most.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      fchmod(fd, 0600);
      Made = true;
      return fd;
    }
    if (errno != EEXIST) break;
    fd = open(Path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      if (IsOwnFile(fd, Path, Why)) return fd;
      close(fd);
      return -1;
    }
    if (errno != ENOENT) break;  // removed meanwhile: make it again
  }
  Why = Path + ": " + ErrnoText(errno);
  return -1;
}

}  // namespace corvanta
