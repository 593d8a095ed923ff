#include "PaneLog.h"

#include <QDateTime>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <filesystem>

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
  FFile = std::fopen(LogFileName.c_str(), "a+b");
  if (!FFile) {
    Error = LogFileName + ": " + std::strerror(errno);
    return false;
  }
  std::fseek(FFile, 0, SEEK_END);
  FEmpty = std::ftell(FFile) == 0;
  // Between sessions one empty line: two line feeds after the last text, counting the
  // one that ended the last session's line.
  bool lineEnded = false;
  if (!FEmpty && std::fseek(FFile, -1, SEEK_END) == 0) lineEnded = std::fgetc(FFile) == '\n';
  std::fseek(FFile, 0, SEEK_END);
  if (exists && !FEmpty && !Put(std::string(lineEnded ? "\n" : "\n\n") + std::string(55, '-'))) {
    Error = LogFileName + ": " + std::strerror(errno);
    CloseFile();
    return false;
  }
  return true;
}

bool TPaneLog::Put(std::string_view Text) {
  if (!Text.empty() && std::fwrite(Text.data(), 1, Text.size(), FFile) != Text.size()) return false;
  FEmpty = FEmpty && Text.empty();
  return std::fflush(FFile) == 0;
}

TPaneLog::TWriteResult TPaneLog::Write(std::string_view Text, bool NewLine, std::string& Error) {
  if (!FFile) return wrWritten;
  // A stamp in the middle of a line would cut the line apart.
  std::string start;
  if (NewLine) start = (FEmpty ? "" : "\n") + (TimeStamp ? TimeStamp() : LocaleTimeStamp()) + "  ";
  if (!Put(start) || !Put(Text)) {
    Error = LogFileName + ": " + std::strerror(errno);
    CloseFile();
    return wrFailed;
  }
  long size = std::ftell(FFile);
  if (size < 0 || size <= MaxLogFileSize) return wrWritten;
  Close();
  Rotate();
  return Open(Error) ? wrRotated : wrFailed;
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
  Put("\n" + stamp + "  " + StopText + "\n");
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
