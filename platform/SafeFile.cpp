#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace corvanta {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int code) {
  throw EFileError(what + " \"" + path + "\": " + ErrnoText(code), code);
}

size_t NameStart(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string FolderOf(const std::string& path) {
  size_t start = NameStart(path);
  if (start == 0) return ".";
  return path.substr(0, start);
}

// The file a symbolic link names, so that replacing it keeps the link.
std::string ResolveLink(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string result(real);
  free(real);
  return result;
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write file", path, errno);
    }
    done += static_cast<size_t>(n);
  }
}

// A new file beside path, created with mode 0666 so that the kernel applies the
// umask (reading the umask would change it for every thread for a moment).
int CreateTemporary(const std::string& path, std::string& tmp) {
  static std::atomic<uint32_t> counter{0};
  const uint32_t base = std::random_device{}();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp%08x%04x", base, (counter++ & 0xFFFFu));
    tmp = path + suffix;
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) Fail("Cannot create file", tmp, errno);
  }
  Fail("Cannot create file", tmp, EEXIST);
}

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the data is safe already; the rename may just not be durable yet
  fsync(fd);
  close(fd);
}

}  // namespace

std::string ErrnoText(int code) {
  char buf[256];
  // GNU strerror_r may return a static text instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return text ? std::string(text) : std::string("error ") + std::to_string(code);
}

std::string ReadWholeFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("Cannot open file", path, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int code = errno;
    close(fd);
    Fail("Cannot read file", path, code);
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    Fail("Cannot read file", path, EISDIR);
  }
  std::string data;
  if (S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      close(fd);
      Fail("Cannot read file", path, code);
    }
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return data;
}

std::string BackupFileName(const std::string& path) {
  size_t start = NameStart(path);
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < start) return path + "~";
  return path.substr(0, dot + 1) + "~" + path.substr(dot + 1);
}

TSafeFileWriter::TSafeFileWriter(const std::string& path, bool backup)
    : FPath(ResolveLink(path)), FBackup(backup) {
  FFd = CreateTemporary(FPath, FTmp);
}

TSafeFileWriter::~TSafeFileWriter() {
  if (FDone) return;
  if (FFd >= 0) close(FFd);
  unlink(FTmp.c_str());
}

void TSafeFileWriter::Write(std::string_view bytes) {
  if (FDone || FFd < 0) Fail("Cannot write file", FTmp, EBADF);
  WriteAll(FFd, bytes, FTmp);
  FWritten += bytes.size();
}

void TSafeFileWriter::Commit() {
  if (FDone || FFd < 0) Fail("Cannot write file", FTmp, EBADF);
  // Keep the permissions of the file being replaced; a new file keeps the mode the
  // umask gave the temporary file.
  struct stat old;
  const bool exists = stat(FPath.c_str(), &old) == 0;
  if (exists && fchmod(FFd, old.st_mode & 07777) != 0) Fail("Cannot write file", FTmp, errno);
  if (fsync(FFd) != 0) Fail("Cannot write file", FTmp, errno);
  const int fd = FFd;
  FFd = -1;
  if (close(fd) != 0) Fail("Cannot write file", FTmp, errno);
  std::string bak;
  if (FBackup && exists) {
    bak = BackupFileName(FPath);
    if (rename(FPath.c_str(), bak.c_str()) != 0) Fail("Cannot make backup", bak, errno);
  }
  if (rename(FTmp.c_str(), FPath.c_str()) != 0) {
    int code = errno;
    if (!bak.empty()) rename(bak.c_str(), FPath.c_str());  // put the old file back
    Fail("Cannot replace file", FPath, code);
  }
  FDone = true;
  SyncFolder(FolderOf(FPath));
}

void WriteFileSafely(const std::string& path, std::string_view bytes, bool backup) {
  TSafeFileWriter writer(path, backup);
  writer.Write(bytes);
  writer.Commit();
}

}  // namespace corvanta
