#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "Exception.h"

namespace corvanta {

// A file could not be read or written; Code is the errno value of the failure.
class EFileError : public Exception {
public:
  EFileError(const std::string& message, int code) : Exception(message), Code(code) {}
  int Code;
};

// Opens path for reading when it is a regular file: a named pipe would hold the caller
// until something writes to it, and a device or folder is no document. The file is
// reached by the walk of FolderWalk.h: a link of another user, on the way or at the name,
// is refused (ELinkRefused), as is a path that leads into a private folder of the user's
// (EPrivateFolder). The descriptor (close-on-exec, blocking reads); throws EFileError,
// saying so, for anything else.
int OpenRegularFile(const std::string& path);

// The whole file as bytes; only a regular file (OpenRegularFile). Throws EFileError
// when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// The backup name of a file: "~" goes after the dot of the extension ("a.xml" gives
// "a.~xml"); a name without extension gets "~" appended. Both "/" and "\" end folders.
std::string BackupFileName(const std::string& path);

// Replaces path with bytes so that path always holds a whole file, the old one or the
// new one, whenever the program stops: the bytes go to a temporary file in the same
// folder (path + ".tmp" + 12 hex digits), made new and the user's alone while it is
// written, and are flushed to disk; then (with backup) a copy of the existing file, a
// hard link where the file system has them, replaces BackupFileName(path); last the
// temporary file is renamed over path. The folder is opened once, so all of that
// happens in the one folder, reached by the walk of FolderWalk.h (one folder at a time
// from the folder's descriptors, so that what was judged is what is written whatever is
// renamed meanwhile). A symbolic link at path of the user's own is followed, so the file
// it names is replaced; one another user made, at the name or on the way, is refused
// (ELinkRefused), as is a path that leads into a private folder of the user's
// (EPrivateFolder). The new file gets the mode of a new file (0666 less the umask), or,
// replacing a file of the user's own, that file's permission bits; never a set-id or
// sticky bit, nor anything of another user's file. Throws EFileError; on failure the
// temporary file is removed and path is left as it was.
void WriteFileSafely(const std::string& path, std::string_view bytes, bool backup = false);

// A new file beside path (path's last name + ".tmp" + 12 hex digits) in the folder dir,
// opened for reading and writing, the user's alone (0600); its name in tmp. Throws EFileError.
int CreateTemporary(int dir, const std::string& path, std::string& tmp);

// The same replacement for bytes that come piece by piece (an export larger than
// one would hold in memory): the pieces go to the temporary file as they come, and
// Commit flushes it and puts it in place exactly as WriteFileSafely does. Without
// Commit (an exception on the way) the temporary file is removed and path is left as
// it was. Throws EFileError.
//
// A large file written once (an export) may be written streamed: the pieces are
// gathered in a few blocks of the writer's own that a thread of its own writes while
// the caller makes the next ones, sending each to the disk at once and dropping it
// from the page cache once it is there, so Commit's flush finds almost nothing left
// and the export does not fill memory. A write error then shows at the next Write or
// at Commit.
class TStreamedWrites;
class TSafeFileWriter {
public:
  enum TMode { Buffered, Streamed };
  explicit TSafeFileWriter(const std::string& path, bool backup = false, TMode mode = Buffered);
  ~TSafeFileWriter();
  TSafeFileWriter(const TSafeFileWriter&) = delete;
  TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

  void Write(std::string_view bytes);
  uint64_t Written() const { return FWritten; }
  // Everything of Commit that can fail for want of room: the temporary file is
  // flushed and closed, path is not touched yet. Several files that must appear
  // together are each finished first and only then committed (a rename each).
  void Finish();
  void Commit();

private:
  std::string FPath, FTmp, FName, FTmpName;
  int FFd = -1;
  int FDirFd = -1;  // the folder of FPath, opened once
  bool FBackup = false;
  bool FDone = false;
  bool FFinished = false;
  bool FExisted = false;
  uint64_t FWritten = 0;
  std::unique_ptr<TStreamedWrites> FStream;
};

// While one lives in a thread, the replacements WriteFileSafely and TSafeFileWriter
// make in that thread are not flushed to disk, neither the file nor its folder: for
// files a program derives anew on every run from data kept elsewhere (reports, a
// recomputed copy of a recording), where the flushes cost more than the work that
// made the files. They are replaced just the same, through a temporary file renamed
// over the old one, so a program stopped at any point leaves the old file or the new
// one whole under its name; only a stop of the whole system before it has written
// them out may leave such a file short, and the next run writes it again. Never for
// a file the user edits or keeps as the only copy of its data. Scopes nest.
class TUnflushedWrites {
public:
  TUnflushedWrites();
  ~TUnflushedWrites();
  TUnflushedWrites(const TUnflushedWrites&) = delete;
  TUnflushedWrites& operator=(const TUnflushedWrites&) = delete;
};

// While one lives in a thread, a streamed TSafeFileWriter of that thread that waits for
// the disk (each of its blocks still being written) runs Hook about every 10 ms meanwhile:
// a program's windows go on answering while a save outruns the disk. Hook must not
// throw. Hooks nest; the innermost runs.
class TWriteWaitHook {
public:
  explicit TWriteWaitHook(std::function<void()> Hook);
  ~TWriteWaitHook();
  TWriteWaitHook(const TWriteWaitHook&) = delete;
  TWriteWaitHook& operator=(const TWriteWaitHook&) = delete;

private:
  friend void RunWriteWaitHook();
  std::function<void()> FHook;
  TWriteWaitHook* FOuter;
};
// Runs this thread's innermost hook, if any (the writer, while it waits).
void RunWriteWaitHook();

// Flushes (of a file or of its folder) the replacements of this process have made, for
// the tests.
uint64_t SafeFileFlushCount();

// The points of WriteFileSafely at which a stop leaves files behind, for tests that stop
// a writing process there.
enum class TSafeWriteStep { TemporaryWritten, BackupMade };
// Called at each step when set; a test process may end itself there.
extern void (*SafeWriteStepHook)(TSafeWriteStep step, const std::string& path);

// Whether name (without folder) is a temporary file WriteFileSafely makes for fileName.
bool IsSafeWriteTemporary(const std::string& name, const std::string& fileName);

// Removes from Folder every temporary file WriteFileSafely left there when a program
// stopped while writing (any name followed by ".tmp" and 12 hex digits), except those
// Keep names. Only for a caller that is the only writer in Folder at the time. Returns
// the files removed.
std::vector<std::string> RemoveSafeWriteLeftovers(const std::string& folder,
                                                  const std::function<bool(const std::string& name)>& keep = {});

// What RecoverSafeFile found and did.
struct TSafeFileRecovery {
  std::string RestoredFrom;          // the file path was taken from; empty when none
  std::vector<std::string> Removed;  // temporary files removed
  bool Changed() const { return !RestoredFrom.empty() || !Removed.empty(); }
};

// Puts right what a stop of WriteFileSafely left for path: when path is missing it
// takes the newest temporary file that isComplete accepts (temporaries are not taken
// without that test: one stopped while being written is cut short), else the backup
// (which stays); then removes the leftover temporary files of path and of its backup.
// Only for a caller that is the file's only writer at the time. Throws EFileError when
// path cannot be restored.
TSafeFileRecovery RecoverSafeFile(const std::string& path,
                                  const std::function<bool(const std::string& bytes)>& isComplete = {});

// ---- Files in a folder other users may write too ----------------------------------------
// A data folder may be shared by several users, and any of them can put a link where the
// program is about to write. Whatever the program writes there goes through these
// functions or the replacement above, so such a link gains nothing: a new file is made
// only where no name is (O_EXCL, never through a link), a file is replaced by a rename
// within its folder, a file kept open in place (a lock) is opened without following a
// link and only when no other name stands for it, and a link another user made where
// the program writes is refused with ELinkRefused, whose message names it.

// A link found where the program writes (or reads, Reading), not followed; Code is ELOOP.
class ELinkRefused : public EFileError {
public:
  ELinkRefused(const std::string& Path, unsigned Owner, bool Reading = false);
  std::string Path;  // the link
  unsigned Owner;    // who made it
  bool Reading;      // met by a reader
};

// Whether a link owned by Owner is the user's own choice: made by this user or by the
// system's administrator. Any other user's link is never followed.
bool IsOwnLinkOwner(unsigned Owner);

// Raises ELinkRefused when Path (a file or a folder; trailing "/" ignored) is a link
// another user made, or when one stands on the way to it.
void RefuseForeignLink(const std::string& Path);

// Makes Path as a new file open for writing (close-on-exec): never through a link and
// never over a file that is there. A file already there (left by a run of the program
// that stopped) is removed first; a link there is refused (ELinkRefused, whoever made
// it) and left as it is. The file is the user's alone until CloseNewFile gives it the
// mode a new file gets (0666 less the umask) and closes it. Throws EFileError.
int CreateNewFile(const std::string& Path);
// Throws EFileError when the file cannot be closed whole.
void CloseNewFile(int Fd, const std::string& Path);

// Opens the file Name of the open folder Dir in place for reading and writing, made
// (0666 less the umask) when missing: for a file that is kept and changed where it is,
// such as a lock. Never through a link, and only a regular file that no other name
// stands for (a hard link another user made to one of this user's files would hand it
// over). -1 with errno set otherwise (ELOOP for a link or a file of several names).
int OpenFileInPlaceAt(int Dir, const std::string& Name);

// The mode a new file gets: 0666 less the process's umask (read without changing it).
unsigned NewFileMode();

// Text of an errno value ("No such file or directory"), independent of the locale's
// thread state.
std::string ErrnoText(int code);

}  // namespace corvanta
