#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "Exception.h"

namespace corvanta {

// A file could not be read or written; Code is the errno value of the failure.
class EFileError : public Exception {
public:
  EFileError(const std::string& message, int code) : Exception(message), Code(code) {}
  int Code;
};

// The whole file as bytes. Throws EFileError when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// The backup name of a file: "~" goes after the dot of the extension ("a.xml" gives
// "a.~xml"); a name without extension gets "~" appended. Both "/" and "\" end folders.
std::string BackupFileName(const std::string& path);

// Replaces path with bytes so that a crash leaves either the old or the new file:
// the bytes go to a temporary file in the same folder, are flushed to disk, then
// (with backup) an existing file is moved to BackupFileName(path), replacing an older
// backup, and the temporary file is renamed over path. A symbolic link at path is
// followed, so the file it names is replaced. Throws EFileError; on failure the
// temporary file is removed and path is left as it was.
void WriteFileSafely(const std::string& path, std::string_view bytes, bool backup = false);

// The same replacement for bytes that come piece by piece (an export larger than
// one would hold in memory): the pieces go to the temporary file as they come, and
// Commit flushes it and puts it in place exactly as WriteFileSafely does. Without
// Commit (an exception on the way) the temporary file is removed and path is left as
// it was. Throws EFileError.
class TSafeFileWriter {
public:
  explicit TSafeFileWriter(const std::string& path, bool backup = false);
  ~TSafeFileWriter();
  TSafeFileWriter(const TSafeFileWriter&) = delete;
  TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

  void Write(std::string_view bytes);
  uint64_t Written() const { return FWritten; }
  void Commit();

private:
  std::string FPath, FTmp;
  int FFd = -1;
  bool FBackup = false;
  bool FDone = false;
  uint64_t FWritten = 0;
};

// Text of an errno value ("No such file or directory"), independent of the locale's
// thread state.
std::string ErrnoText(int code);

}  // namespace corvanta
