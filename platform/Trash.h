#pragma once
#include <string>

namespace corvanta {

// The user's trash folder ($XDG_DATA_HOME/Trash, with ~/.local/share when unset).
std::string TrashFolder();

// Moves a file, link or folder into the user's trash: it goes to Trash/files under a
// free name and a Trash/info/<name>.trashinfo records where it came from and when.
// When it cannot be moved there (another file system, no trash folder can be made),
// it is deleted instead (a folder only when empty). True when it left its place;
// false with errno set otherwise (a missing path gives ENOENT).
bool MoveToTrash(const std::string& path);

}  // namespace corvanta
