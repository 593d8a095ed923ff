#pragma once
#include "Stellan.h"

#include <semaphore.h>

#include <cstdint>
#include <string>

#include "TickCount.h"

namespace corvanta {

// The area and its semaphore as one process sees them: files of this user in the
// user's own folder (Stellan.h), which no other user can open, forge or make first.
//
// Named objects outlive processes here, so two records that the kernel drops when a
// process dies stand beside them, both as open-file-description locks on the area:
// a read lock on byte 0 for every process that uses the area (the last one to leave
// removes it) and a write lock on byte 1 for whoever is inside the semaphore. A waiter
// that times out while nobody holds byte 1 knows the holder died and takes over.
class SharedArea {
public:
  explicit SharedArea(const std::string& prefix);
  ~SharedArea();
  SharedArea(const SharedArea&) = delete;
  SharedArea& operator=(const SharedArea&) = delete;

  // Opens or creates the area and the semaphore and maps the area; true when usable.
  // The caller then takes the lock and checks the signature (IsCurrent tells whether
  // the area was removed meanwhile).
  bool Open();
  // Unmaps and closes; the area is left in place.
  void Close();
  bool IsOpen() const { return Data_ != nullptr; }
  XchgSharedArea& Data() const { return *Data_; }

  // The semaphore, waited for at most STELLAN_WAIT_MS.
  bool Acquire();
  void Release();

  // Under the lock: false when the last user removed this area after we opened it.
  bool IsCurrent() const;
  // Under the lock, when the process stops using the area: removes the area when no
  // other process uses it (true), else withdraws this process's user record at once, so
  // that the next to leave does not count it.
  bool Leave();

  // A forked child inherits the mapping but is not a user of its own.
  bool OpenedByThisProcess() const;

  // Why the last Open failed.
  const std::string& Error() const { return Error_; }
  const std::string& AreaName() const { return AreaName_; }
  const std::string& SemaphoreName() const { return SemaphoreName_; }

  class Lock {
  public:
    explicit Lock(SharedArea& area) : Area_(area), Held_(area.Acquire()) {}
    ~Lock() {
      if (Held_) Area_.Release();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    explicit operator bool() const { return Held_; }

  private:
    SharedArea& Area_;
    bool Held_;
  };

private:
  bool SetLock(short type, off_t byte, bool wait);

  std::string Prefix_;
  std::string Error_;
  std::string AreaName_;
  std::string SemaphoreName_;
  int Fd_ = -1;
  sem_t* Semaphore_ = SEM_FAILED;
  XchgSharedArea* Data_ = nullptr;
  int OpenerPid_ = 0;
};

// True while process pid exists and has not ended (an unreaped zombie has ended).
bool IsProcessAlive(int32_t pid);


}  // namespace corvanta
