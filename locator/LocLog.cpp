#include "LocLog.h"

#include <unistd.h>

#include <cerrno>

#include "Cp1250.h"
#include "SafeFile.h"

namespace corvanta {

TLocLog::~TLocLog() { Close(); }

bool TLocLog::Open(const std::string& path) {
  if (FFile) FFile->Commit();
  FFile.reset();
  try {
    FFile = std::make_unique<TSafeFileWriter>(path);
  } catch (const std::exception& e) {
    FWhy = e.what();
    return false;
  }
  FHolding = false;
  for (const std::string& held : FHeld) Line(held);
  FHeld.clear();
  return true;
}

void TLocLog::Close() {
  if (FFile) {
    try {
      FFile->Commit();
    } catch (const std::exception&) {
      // A log that cannot be put in place is left out; the run's result stands.
    }
  }
  FFile.reset();
  FHolding = false;
  FHeld.clear();
}

void TLocLog::Line(std::string_view text) {
  if (FFile) {
    std::string bytes = Utf8ToCp1250(text);
    bytes += "\r\n";
    Write(bytes);
  } else if (FHolding) {
    FHeld.emplace_back(text);
  }
}

void TLocLog::Text(std::string_view text) {
  if (!FFile) return;
  Write(Utf8ToCp1250(text));
}

void TLocLog::Write(const std::string& bytes) {
  try {
    FFile->Write(bytes);
  } catch (const std::exception&) {
    FFile.reset();  // a log with a gap is no log: the old one stays, the run goes on
  }
}

namespace {

void WriteLine(int fd, std::string_view text) {
  std::string bytes(text);
  bytes += '\n';
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nobody listens; the exit code still tells the result
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void ConsoleLine(std::string_view text) { WriteLine(STDOUT_FILENO, text); }
void ConsoleError(std::string_view text) { WriteLine(STDERR_FILENO, text); }

std::string PadRight(std::string_view text, size_t width) {
  size_t chars = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;
  std::string out(text);
  if (chars < width) out.append(width - chars, ' ');
  return out;
}

}  // namespace corvanta
