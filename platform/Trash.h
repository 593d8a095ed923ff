#pragma once
#include <string>

namespace corvanta {

// The user's trash folder ($XDG_DATA_HOME/Trash, with ~/.local/share when unset).
std::string TrashFolder();

// Moves a file, link or folder (whole, as one entry) into the trash, as the desktop's
// trash does: it goes to Trash/files under a free name and Trash/info/<name>.trashinfo
// records where it came from (percent-encoded) and when. From another file system it
// goes to that file system's trash ($top/.Trash/$uid or $top/.Trash-$uid, the path
// told from $top), else it is copied whole into the user's trash and then removed.
// When no trash can take it, it is deleted instead (a folder only when empty). True
// when it left its place; false with errno set otherwise (a missing path gives ENOENT).
bool MoveToTrash(const std::string& path);

}  // namespace corvanta
