#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// The locator's detailed log: a code-page-1250 text file with CR LF line ends. Lines
// are written only while it is open; while the run has not yet learnt the name of
// the file (the command line is still being read) they can be held and are written
// when it opens.
class TLocLog {
public:
  TLocLog() = default;
  TLocLog(const TLocLog&) = delete;
  TLocLog& operator=(const TLocLog&) = delete;
  ~TLocLog();

  void Hold() { FHolding = true; }
  // Creates the file and writes the held lines; false when it cannot be created.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return FFile != nullptr; }
  void Line(std::string_view text);
  // Writes text as it is (several lines with their own line ends).
  void Text(std::string_view text);

private:
  std::FILE* FFile = nullptr;
  bool FHolding = false;
  std::vector<std::string> FHeld;
};

// One console line: code page 1250 and CR LF, written straight to standard output.
void ConsoleLine(std::string_view text);

// text padded with blanks to width characters (counted as code-page characters).
std::string PadRight(std::string_view text, size_t width);

}  // namespace corvanta
