#include "PaneLog.h"

#include <QDateTime>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanta {

namespace fs = std::filesystem;

std::string LocaleTimeStamp() {
  QLocale locale = QLocale::system();
  QDateTime now = QDateTime::currentDateTime();
  return (locale.toString(now.date(), QLocale::ShortFormat) + " " + locale.toString(now.time(), QLocale::LongFormat))
      .toStdString();
}

TPaneLog::~TPaneLog() { Close(); }

std::string TPaneLog::BackupFileName(int n) const {
  if (n <= 0) return LogFileName;
  return fs::path(LogFileName).replace_extension(".bk" + std::to_string(n)).string();
}

bool TPaneLog::Open(std::string& Error) {
  CloseFile();
  if (LogFileName.empty()) {
    Error = "no log file name";
    return false;
  }
  std::error_code ec;
  fs::path name(LogFileName);
  if (name.has_parent_path()) fs::create_directories(name.parent_path(), ec);
  bool exists = fs::exists(name, ec);
  // The log is the user's alone (0600): it tells what the user works on. One left open to
  // others by an older version is closed.
  const int fd = open(LogFileName.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
    fchmod(fd, st.st_mode & 0700);
  FFile = fd >= 0 ? fdopen(fd, "a+b") : nullptr;
  if (!FFile) {
    const int code = errno;
    if (fd >= 0) close(fd);
    Error = LogFileName + ": " + std::strerror(code);
    return false;
  }
  std::fseek(FFile, 0, SEEK_END);
  const bool empty = std::ftell(FFile) == 0;
  // Between sessions one empty line: two line feeds after the last text, counting the
  // one that ended the last session's line.
  bool lineEnded = false;
  if (!empty && std::fseek(FFile, -1, SEEK_END) == 0) lineEnded = std::fgetc(FFile) == '\n';
  std::fseek(FFile, 0, SEEK_END);
  FLineWritten = false;
  if (exists && !empty && !Put(std::string(lineEnded ? "\n" : "\n\n") + std::string(55, '-') + "\n")) {
    Error = LogFileName + ": " + std::strerror(errno);
    CloseFile();
    return false;
  }
  return true;
}

bool TPaneLog::Put(std::string_view Text) {
  if (!Text.empty() && std::fwrite(Text.data(), 1, Text.size(), FFile) != Text.size()) return false;
  return std::fflush(FFile) == 0;
}

TPaneLog::TWriteResult TPaneLog::Write(std::string_view Text, bool NewLine, std::string& Error) {
  if (!FFile) return wrWritten;
  // Every line ends with its line feed as it is written, so a reader of the log (or what
  // a crash leaves) sees whole lines; a continued piece takes that line feed back and goes
  // on after the text. A stamp in the middle of a line would cut the line apart.
  const bool continued = !NewLine && FLineWritten && DropLastLineFeed();
  std::string start;
  if (!continued) start = (TimeStamp ? TimeStamp() : LocaleTimeStamp()) + "  ";
  if (!Put(start) || !Put(std::string(Text) + "\n")) {
    Error = LogFileName + ": " + std::strerror(errno);
    CloseFile();
    return wrFailed;
  }
  FLineWritten = true;
  long size = std::ftell(FFile);
  if (size < 0 || size <= MaxLogFileSize) return wrWritten;
  Close();
  Rotate();
  return Open(Error) ? wrRotated : wrFailed;
}

bool TPaneLog::DropLastLineFeed() {
  // The file is opened for appending: the next write goes to the new end.
  if (std::fflush(FFile) != 0 || std::fseek(FFile, 0, SEEK_END) != 0) return false;
  long size = std::ftell(FFile);
  if (size <= 0 || ftruncate(fileno(FFile), size - 1) != 0) return false;
  return std::fseek(FFile, 0, SEEK_END) == 0;
}

void TPaneLog::Rotate() {
  // A backup that cannot move stays; the log then goes on in the old file.
  std::error_code ec;
  fs::remove(BackupFileName(LogHistoryDeep), ec);
  for (int n = LogHistoryDeep; n >= 1; --n)
    if (fs::exists(BackupFileName(n - 1), ec)) fs::rename(BackupFileName(n - 1), BackupFileName(n), ec);
}

void TPaneLog::Close() {
  if (!FFile) return;
  std::string stamp = TimeStamp ? TimeStamp() : LocaleTimeStamp();
  Put(stamp + "  " + StopText + "\n");
  CloseFile();
}

void TPaneLog::Flush() {
  if (FFile) std::fflush(FFile);
}

void TPaneLog::CloseFile() {
  if (FFile) std::fclose(FFile);
  FFile = nullptr;
}

}  // namespace corvanta
