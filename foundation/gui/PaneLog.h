#pragma once
// The message pane's log file: every shown line after a time stamp, rotated to
// numbered backups (".bk1" newest) when it grows past MaxLogFileSize.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace corvanta {

class TPaneLog {
public:
  ~TPaneLog();

  std::string LogFileName;
  int64_t MaxLogFileSize = 500000;
  int LogHistoryDeep = 3;
  // The last line written before the log closes.
  std::string StopText = "*** Koniec logowania";
  // The stamp before every piece; by default the locale's short date and long time.
  std::function<std::string()> TimeStamp;

  // n <= 0: the log itself; otherwise the log's name with the extension ".bk<n>".
  std::string BackupFileName(int n) const;

  // Creates the folder when missing; an existing log is continued after a blank line
  // and a dash line. False and the reason in Error when it cannot be opened.
  bool Open(std::string& Error);
  bool IsOpen() const { return FFile != nullptr; }

  enum TWriteResult { wrWritten, wrRotated, wrFailed };
  // Writes Text as a whole line ended by its line feed; a new line (NewLine) starts
  // with the stamp, a continued one goes on after the last line's text without it. wrRotated: the log
  // grew too big, went to the backups and a new one is open. wrFailed: the log could
  // not be written and is closed now; the reason is in Error.
  TWriteResult Write(std::string_view Text, bool NewLine, std::string& Error);
  // The stop line, then closed; nothing when not open.
  void Close();
  void Flush();

private:
  bool Put(std::string_view Text);
  // Takes back the line feed that ended the last written line; false when it cannot.
  bool DropLastLineFeed();
  void Rotate();
  void CloseFile();

  FILE* FFile = nullptr;
  bool FLineWritten = false;  // a line of this session ends the file: a continued piece may go on after it
};

// The time stamp of the log lines: the system locale's short date and long time.
std::string LocaleTimeStamp();

}  // namespace corvanta
