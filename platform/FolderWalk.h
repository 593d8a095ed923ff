#pragma once
// Reaching a file by its name without being led elsewhere on the way.
//
// A data folder may be shared with other users, who can rename and exchange the names in
// it at any moment. A name checked and then opened by its path may be another object by
// the time it is opened. So every file the suite reads or writes by name is reached from
// a folder descriptor, one name at a time: each folder on the way is opened without
// following a link (O_PATH | O_NOFOLLOW) and judged by what was opened (fstat), and the
// file is then opened, made, renamed or removed relative to the last folder's descriptor.
// Whatever is renamed meanwhile, what was judged is what is used.
//
// A link on the way is followed only when it is the user's own choice (made by the user
// or by the administrator, IsOwnLinkOwner): the link that was opened is read, so the one
// judged is the one followed. Any other user's link is refused (ELinkRefused), whether it
// stands for a folder on the way or for the file itself.
//
// The user's private folders (the program's settings, the registry store: PrivateFolders)
// are entered only by a path that names them: a path elsewhere that leads into one (a
// link of the user's moved by another user, "..") is refused (EPrivateFolder), so nothing
// read from a data folder comes from the settings, and nothing written there lands in
// them. A path that names a private folder must find a folder of this user there.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "SafeFile.h"

namespace corvanta {

// An open descriptor, closed when it goes.
class TFd {
public:
  TFd() = default;
  explicit TFd(int Fd) : FFd(Fd) {}
  ~TFd() { Reset(); }
  TFd(TFd&& Other) noexcept : FFd(Other.Release()) {}
  TFd& operator=(TFd&& Other) noexcept {
    if (this != &Other) Reset(Other.Release());
    return *this;
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  int Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }
  void Reset(int Fd = -1);

private:
  int FFd = -1;
};

// A path leads into one of the user's private folders from outside it; Code is ELOOP, as
// for a link refused: it is no failure of the disk.
class EPrivateFolder : public EFileError {
public:
  EPrivateFolder(const std::string& Path, const std::string& Folder);
  std::string Path;    // the path given
  std::string Folder;  // the private folder it led into
};

// The folders of this user that no other path may lead into: the program's settings
// ($XDG_CONFIG_HOME/Vorntek, ~/.config without the variable), the registry store's
// ($XDG_CONFIG_HOME/corvanta), and those added (AddPrivateFolder). Read when asked, so a
// test that sets XDG_CONFIG_HOME first is served.
std::vector<std::string> PrivateFolders();
void AddPrivateFolder(const std::string& Folder);

// The folder Folder, opened by the walk (an O_PATH descriptor). Throws EFileError with the
// errno of the step that failed, naming the path up to that step (a missing folder on
// the way is ENOENT there), ELinkRefused, or EPrivateFolder.
TFd OpenFolderWalked(const std::string& Folder);

// The folder that holds a name, opened by the walk, and the name in it.
struct TPlace {
  TFd Folder;        // O_PATH descriptor
  std::string Name;  // the last name, without folder
  std::string Path;  // the path of the name (where a link of the user's led), for messages
};

// The place of Path's last name. FollowOwnLink: a link of the user's own at the last name
// is followed to the file it names (a link whose file is missing stands for itself), and
// another user's link there is refused (ELinkRefused; Reading says what was refused). Else
// the last name is not looked at. Throws as OpenFolderWalked.
TPlace WalkToName(const std::string& Path, bool FollowOwnLink, bool Reading = false);

// Makes Folder with every missing folder on the way (0777 less the umask), each made
// relative to its parent opened by the walk. Throws EFileError naming the folder whose
// making or opening failed, with that step's errno, or as OpenFolderWalked.
void MakeFolders(const std::string& Folder);

// The names in Folder (without "." and ".."), in the order the file system gives them,
// with their d_type (DT_UNKNOWN where the file system does not say). Throws as
// OpenFolderWalked, or EFileError when the folder cannot be read.
struct TFolderEntry {
  std::string Name;
  unsigned char Type;
};
std::vector<TFolderEntry> ListFolder(const std::string& Folder);
// The same for the folder open as Dir (any descriptor of it): false with errno set when
// it cannot be read.
bool ListFolderAt(int Dir, std::vector<TFolderEntry>& Entries);

// Folder opened for listing (O_RDONLY | O_DIRECTORY) by the walk: -1 with errno set.
int OpenFolderListing(const std::string& Folder);

// What stands at Path's last name, not followed: false with errno set when nothing does
// or the walk fails.
bool LookAtName(const std::string& Path, struct stat& St);

// Removes the file (not a folder) at Path's last name, a link as a link: 0 or the errno.
int RemoveName(const std::string& Path);

// What stands at Path's last name, reached as OpenRegularFile reaches a file: a link of
// the user's own is followed, another user's is not (false, errno ELOOP). False with errno
// set when nothing is there or the walk fails. For looking at a file of a data folder
// without its path being resolved by the system, which would follow any link on the way.
bool LookAtFile(const std::string& Path, struct stat& St);
// Whether Path names a regular file, as LookAtFile reaches it.
bool IsRegularFile(const std::string& Path);

// ---- What was judged is what goes -----------------------------------------------------
// A name in a shared folder may be given to another object at any moment. These act on
// an entry once it has been opened and judged: what is renamed or removed is the object
// that was judged (its device and inode), never another that came to its name.

// The entry Name of the folder Dir (any descriptor of it, O_PATH too), opened without
// following a link (O_PATH) and judged by what was opened: its descriptor, with St its
// stat. -1 with errno set otherwise.
int OpenEntryAt(int Dir, const std::string& Name, struct stat& St);
// The entry judged (Entry, an O_PATH descriptor whose stat is St) opened anew for reading
// with Flags added (O_DIRECTORY for a folder): the same object, whatever stands at its
// name since. -1 with errno set otherwise (ESTALE when another object was reached).
int ReopenEntry(int Entry, const struct stat& St, int Flags);
// Whether the name Name of Dir holds the object St describes (not followed).
bool HoldsEntry(int Dir, const std::string& Name, const struct stat& St);
// Renames Name of FromDir to To of ToDir (where no name stands, EEXIST otherwise) when it
// holds the object judged (St): looked at before, and once renamed looked at again where
// it went, and put back when another user's renaming brought another object in between.
// 0, ESTALE when the name held another object (nothing moved), or the errno of the rename.
int RenameJudgedAt(int FromDir, const std::string& Name, const struct stat& St, int ToDir, const std::string& To);
// A name of this process's own, new at each call, under which an entry is set aside in its
// folder while it is taken apart (".corvanta-aside-<pid>-<n>").
std::string AsideName();
// Whether Name is one AsideName gave (a process stopped while it took an entry apart
// leaves it behind).
bool IsAsideName(std::string_view Name);
// Removes Name of Dir (a folder must be empty) when it holds the object judged (St): it is
// first renamed aside in Dir by RenameJudgedAt, and removed there; what cannot be removed
// goes back to its name. 0, ESTALE when the name held another object, or the errno.
int RemoveJudgedAt(int Dir, const std::string& Name, const struct stat& St);

// Removes the regular file at Path's last name, reached by the walk and judged there: a
// link, a folder or anything else standing at the name is left (EISDIR for a folder,
// ELOOP for a link, EINVAL otherwise), and a file another user's renaming brings to the
// name meanwhile is not removed (ESTALE, RemoveJudgedAt). 0 or the errno (ENOENT when
// nothing is there).
int RemoveRegularFile(const std::string& Path);

// Renames From's last name to To's, neither followed: 0 or the errno. Without Replace,
// a name that stands at To (an empty folder too) is kept: EEXIST.
int RenameName(const std::string& From, const std::string& To, bool Replace = true);
// The same between names of two folders already opened: renames From in FromDir to To in
// ToDir unless a name stands at To (EEXIST): 0 or the errno.
int RenameAtKeeping(int FromDir, const std::string& From, int ToDir, const std::string& To);

}  // namespace corvanta
