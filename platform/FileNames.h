#pragma once
// Parts of file names as texts: folder, name, extension. Both "/" and "\" end a
// folder, since names from devices and from the other system carry "\".
#include <string>

namespace corvanta {

// The name without its folder.
std::string ExtractFileName(const std::string& fileName);
// The folder with its closing separator; empty when the name has no folder.
std::string ExtractFilePath(const std::string& fileName);
// The extension of the name part with its ".", empty when it has none.
std::string ExtractFileExt(const std::string& fileName);
// The name with its extension replaced by ext (added when it had none).
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);
// The existing file that path names when the letter case of its extension is
// ignored (recordings made elsewhere keep their own case); with wholeName the
// case of the whole name is ignored. path itself when there is none.
std::string ResolveFileCase(const std::string& path, bool wholeName = false);

}  // namespace corvanta
