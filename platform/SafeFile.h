#pragma once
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

// Text of an errno value ("No such file or directory"), independent of the locale's
// thread state.
std::string ErrnoText(int code);

}  // namespace corvanta
