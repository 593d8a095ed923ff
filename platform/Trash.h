#pragma once
// The user's trash, as the desktop keeps it.
//
// What goes to the trash is the entry that was looked at when the move began: another
// user who renames or exchanges names in a shared folder meanwhile gets nothing of his
// moved or removed instead. The entry is opened once from its folder's descriptor and
// judged (its device and inode); each later step renames or removes it through the
// descriptors already open, and only while it is still that object (FolderWalk.h,
// RenameJudgedAt). When its name no longer holds it the move is refused and nothing is
// changed; a move that fails leaves everything where it was and says why.
#include <sys/stat.h>

#include <string>

namespace corvanta {

// The user's trash folder ($XDG_DATA_HOME/Trash, with ~/.local/share when unset).
std::string TrashFolder();

// What a move to the trash did.
enum class TTrashFault {
  None,      // gone (Gone) or nothing tried
  Failed,    // a step was refused by the system (Code); nothing was changed
  Replaced,  // the name holds another object than the one judged (Code ESTALE): another
             // user renamed it meanwhile; nothing was moved or removed
  Changed,   // a folder copied from another disk changed before it could go (Inner, Code
             // ESTALE): the copy went again, nothing was removed
  Partly,    // the trash has the whole copy, but removing the original failed (Code) at
             // Inner; what was not removed stays
};

struct TTrashResult {
  bool Gone = false;     // it left its place: into a trash, or deleted where none could take it
  bool Deleted = false;  // deleted for want of a trash
  TTrashFault Fault = TTrashFault::None;
  int Code = 0;          // errno of the failure, 0 when gone
  std::string Path;      // the name asked about
  std::string Inner;     // Changed, Partly: the entry inside the folder, as a path
  struct stat Judged {}; // the object the name held when it was looked at (st_ino 0: none)
};

// Which entries a caller takes: a folder only (ENOTDIR otherwise, a link too), anything
// but a folder (EISDIR), or any.
enum class TTrashKind { Any, Folder, NotFolder };

// Moves the entry at Path (a file, a link as a link, or a folder with all it holds, as one
// entry) into the trash, as the desktop's trash does: it goes to Trash/files under a free
// name and Trash/info/<name>.trashinfo records where it came from (percent-encoded) and
// when. From another file system it goes to that file system's trash ($top/.Trash/$uid or
// $top/.Trash-$uid, its path told from $top), else it is copied whole into the user's
// trash and then removed. Only when no trash can be had at all is it deleted instead. The
// entry is the one Path's name holds when it is looked at, or, with Expected, must be that
// object (a retry after a refusal; Replaced otherwise). A missing entry gives Failed with
// ENOENT.
TTrashResult TrashEntry(const std::string& Path, TTrashKind Kind = TTrashKind::Any,
                        const struct stat* Expected = nullptr);
// The same for the entry Name of the folder Dir already opened (any descriptor of it);
// Path names it in the info file and in what is said.
TTrashResult TrashEntryAt(int Dir, const std::string& Name, const std::string& Path,
                          TTrashKind Kind = TTrashKind::Any, const struct stat* Expected = nullptr);

// TrashEntry(path).Gone, with errno set to its Code when false.
bool MoveToTrash(const std::string& path);

// The steps of a move at which another user's renaming decides what is moved: the entry
// has been judged (Judged, its stat) and is about to be renamed into a trash, copied or
// set aside (Judged), or has been copied whole from another disk and is about to be
// removed (Copied). Called at each when set, with the path asked about, so that a test
// renames there; never set in the programs.
enum class TTrashStep { Judged, Copied };
extern void (*TrashStepHook)(TTrashStep Step, const std::string& Path, const struct stat& Judged);

}  // namespace corvanta
