#include "Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace corvanta {
namespace {

// Path in the trash info file: percent-encoded except unreserved characters and "/".
std::string EncodePath(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return abs.lexically_normal().string();
}

std::string Now() {
  time_t t = time(nullptr);
  struct tm local;
  localtime_r(&t, &local);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

bool WriteAllFd(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Claims a free name in the trash by creating its info file; "" when none could be made.
std::string ClaimInfo(const std::string& trash, const std::string& baseName, const std::string& original,
                      std::string& infoFile) {
  const std::string info = "[Trash Info]\nPath=" + EncodePath(original) + "\nDeletionDate=" + Now() + "\n";
  std::string stem = baseName, ext;
  size_t dot = baseName.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    stem = baseName.substr(0, dot);
    ext = baseName.substr(dot);
  }
  for (int i = 1; i < 10000; ++i) {
    std::string name = i == 1 ? baseName : stem + "." + std::to_string(i) + ext;
    std::string candidate = trash + "/info/" + name + ".trashinfo";
    int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return "";
    }
    struct stat st;
    bool taken = lstat((trash + "/files/" + name).c_str(), &st) == 0;
    bool ok = !taken && WriteAllFd(fd, info);
    close(fd);
    if (taken) {
      unlink(candidate.c_str());
      continue;
    }
    if (!ok) {
      unlink(candidate.c_str());
      return "";
    }
    infoFile = candidate;
    return name;
  }
  return "";
}

bool DeleteInstead(const std::string& path, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return rmdir(path.c_str()) == 0;
  return unlink(path.c_str()) == 0;
}

}  // namespace

std::string TrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/Trash";
}

bool MoveToTrash(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  const std::string original = AbsolutePath(path);
  const std::string trash = TrashFolder();
  std::error_code ec;
  std::filesystem::create_directories(trash + "/files", ec);
  std::filesystem::create_directories(trash + "/info", ec);

  std::string baseName = std::filesystem::path(original).filename().string();
  std::string infoFile;
  std::string name = baseName.empty() ? "" : ClaimInfo(trash, baseName, original, infoFile);
  if (!name.empty()) {
    if (rename(path.c_str(), (trash + "/files/" + name).c_str()) == 0) return true;
    int code = errno;
    unlink(infoFile.c_str());
    errno = code;
  }
  return DeleteInstead(path, st);
}

}  // namespace corvanta
