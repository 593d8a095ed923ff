#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "SafeFile.h"

namespace corvanta {

// The locator's detailed log: a code-page-1250 text file with CR LF line ends, beside
// the recording in a folder other users may share: it replaces the file of its name when
// it is closed, whole, and never through another user's link. Lines are written only
// while it is open; while the run has not yet learnt the name of
// the file (the command line is still being read) they can be held and are written
// when it opens.
class TLocLog {
public:
  TLocLog() = default;
  TLocLog(const TLocLog&) = delete;
  TLocLog& operator=(const TLocLog&) = delete;
  ~TLocLog();

  void Hold() { FHolding = true; }
  // Starts the file and writes the held lines; false, with Why() saying why, when it
  // cannot be made.
  bool Open(const std::string& path);
  // Puts the file in place.
  void Close();
  bool IsOpen() const { return FFile != nullptr; }
  const std::string& Why() const { return FWhy; }
  void Line(std::string_view text);
  // Writes text as it is (several lines with their own line ends).
  void Text(std::string_view text);

private:
  void Write(const std::string& bytes);

  std::unique_ptr<TSafeFileWriter> FFile;
  std::string FWhy;
  bool FHolding = false;
  std::vector<std::string> FHeld;
};

// One console line, UTF-8 with LF as every console program here writes: the program's
// own output (banner, usage) on standard output, an error on standard error. What the
// fault-location window reads back is in the result files, not here.
void ConsoleLine(std::string_view text);
void ConsoleError(std::string_view text);

// text padded with blanks to width characters (counted as code-page characters).
std::string PadRight(std::string_view text, size_t width);

}  // namespace corvanta
