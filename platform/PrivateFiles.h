#pragma once
// Files that belong to one user alone: the objects that processes of one user share
// (tables, locks) live in a folder nobody else may enter, and every such file is made
// 0600 and, when it exists already, used only when it is this user's own and closed to
// others. Another user can then neither read, forge nor block them.
#include <string>

namespace corvanta {

// The user's folder for objects that live while the user's programs run, by the one
// rule of RuntimeFolder.h: $XDG_RUNTIME_DIR when set, else <cache>/<FallbackName>-<host>
// under the user's own cache folder (made 0700 when missing). Empty, with Why set, when
// it cannot be had or is not this user's own (another owner, open to group or others, a
// link, a relative path): the caller then makes no object at all.
std::string UserRuntimeFolder(const std::string& FallbackName, std::string& Why);

// Opens Path for reading and writing, making it (0600, whatever the umask) when missing;
// Made tells which. -1, with Why set, when it cannot be had or is not a regular file of
// this user that nobody else may open.
int OpenOwnFile(const std::string& Path, bool& Made, std::string& Why);

// True when the open file Fd (named Path) is a regular file of this user that nobody
// else may open; otherwise false with Why set.
bool IsOwnFile(int Fd, const std::string& Path, std::string& Why);

// Why a folder that should be this user's alone cannot be used, given the errno of the
// failure: who owns it with which mode, that it is a link or relative, or the system's
// reason.
std::string FolderRefusal(const std::string& Folder, int Code);

}  // namespace corvanta
