#pragma once
// A lock that one program of several sharing a data folder holds on it: a lock file
// that names its holder (host, user, process). The hold is a lock of the open file, so
// the system drops it when the holder ends in any way, and the next program takes the
// file over. The file itself stays: removing it would let two programs lock two files.
// A holder is the user the system names as the lock file's owner, whatever the file
// says: a program that takes over another user's lock file replaces it with one of its
// own, locked before it takes the name, so the owner is always the one who holds it; a
// program that ends between the two leaves its new file behind, which the next holder
// clears, so a crash leaves nothing a later run finds in its way.
#include <string>

namespace corvanta {

class TFolderLock {
public:
  TFolderLock() = default;
  ~TFolderLock() { Release(); }
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // Takes the lock file File (made when missing, never through a link) unless another
  // holds it. True when
  // this object holds it afterwards; with Sign it writes its holder's name into the
  // file (a look that lets go at once does not). False: Owner() names the holder, or
  // Error() is the errno value of a file that cannot be made or locked.
  bool TryLock(const std::string& File, bool Sign = true);
  void Release();
  bool Held() const { return FFd >= 0; }
  // The holder that kept the last TryLock from succeeding: the lock file owner's user
  // name ("user N" when the system has none), and beside it in brackets what the file
  // says ("user@host, process N").
  const std::string& Owner() const { return FOwner; }
  int Error() const { return FError; }
  // Why the lock file was refused (a link or a file of several names stands there),
  // naming it; empty otherwise. The folder must then not be written.
  const std::string& Why() const { return FWhy; }
  // The user who made the name Why() refuses: another user's doing, not the disk's.
  unsigned WhyOwner() const { return FWhyOwner; }

  // What the lock file of a holder of this process says.
  static std::string OwnText();

private:
  int FFd = -1;
  std::string FOwner;
  int FError = 0;
  std::string FWhy;
  unsigned FWhyOwner = 0;
};

}  // namespace corvanta
