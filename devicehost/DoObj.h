#pragma once
// Device jobs and the thread-safe lists they wait in. The main thread queues jobs and
// reads snapshots; the device's worker thread takes, runs, extracts and frees them.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PublicCommands.h"
#include "TickCount.h"

namespace corvanta {

class TRecorderInfoList;

// Base of list items. Id and Busy belong to the list that holds the item and are read
// and written under that list's lock.
class TCriObject {
public:
  virtual ~TCriObject() = default;
  int32_t Id = 0;
  bool Busy = false;
};

// An owning list with its own re-entrant lock. Callers that keep an item beyond one
// call (or iterate) hold Lock() for as long as they use it, because another thread may
// free it as soon as the lock is left.
class TCriticalList {
public:
  virtual ~TCriticalList() = default;

  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  std::unique_lock<std::recursive_mutex> Guard() { return std::unique_lock<std::recursive_mutex>(FLock); }

  size_t Count() const;
  TCriObject* GetItem(size_t i) const;
  void Add(std::unique_ptr<TCriObject> Item);
  // A busy first item keeps its place: index 0 becomes 1 then. Returns the index used.
  size_t Insert(size_t Index, std::unique_ptr<TCriObject> Item);
  bool InsertFirst(std::unique_ptr<TCriObject> Item) { return Insert(0, std::move(Item)) == 0; }
  void Exchange(size_t i, size_t j);
  TCriObject* TakeItem(size_t i);
  TCriObject* TakeFirst() { return TakeItem(0); }
  TCriObject* FindById(int32_t Id) const;
  // Removes Item without freeing it (nullptr when it is not in the list).
  std::unique_ptr<TCriObject> Extract(TCriObject* Item);
  void Delete(size_t i);
  void Remove(TCriObject* Item);
  // Frees every item that CanPurge allows, from the last to the first.
  void Purge();

protected:
  virtual bool CanPurge(const TCriObject& Item) const { return !Item.Busy; }
  virtual void BeforeDelete(TCriObject&) {}
  virtual void Changed() {}
  // An item came into the list, or left it (freed or extracted); under the list's lock.
  virtual void Entered(TCriObject&) {}
  virtual void Left(TCriObject&) {}

  mutable std::recursive_mutex FLock;

private:
  std::vector<std::unique_ptr<TCriObject>> FItems;
  int32_t FCounter = 0;
};

// Reply address of a job: a window handle (0 = none) and the message number.
struct TDoTarget {
  uintptr_t Window = 0;
  uint32_t Msg = 0;
};
inline TDoTarget MakeDoTarget(uintptr_t Window, uint32_t Msg) { return {Window, Msg}; }

// One job for a device's driver. Its texts and progress are guarded by the job's own
// lock, because the main thread reads a running job while the worker writes it. The
// flags are set by one thread and read by another, so they are atomic.
class TDoObject : public TCriObject {
public:
  TDoObject(TDoTarget ATarget, std::string_view ACommand, std::string_view ACaption);

  void SetCommand(std::string_view Text);

  std::string GetErrStr() const;
  std::string GetOutStr() const;
  std::string GetCaption() const;
  std::string GetCommand() const;
  std::string GetCommandName() const;
  std::string GetCommandAsText() const;
  double GetProgress() const;
  void SetErrStr(std::string_view S);
  void SetOutStr(std::string_view S);
  // A driver's reply of megabytes is handed over, not copied.
  void SetOutStr(std::string&& S);
  void SetOutStr(const char* S) { SetOutStr(std::string_view(S)); }
  // Read reaches the reply text in place (no copy of a list of megabytes) under the
  // job's lock: Read must not call the job.
  template <class F>
  decltype(auto) ReadOutStr(F&& Read) const {
    std::lock_guard guard(FLock);
    return Read(static_cast<const std::string&>(FOutStr));
  }
  // The same for a reader that takes the bytes while it reads and gives them back as
  // they were (a later reader of the reply finds them).
  template <class F>
  decltype(auto) LendOutStr(F&& Read) {
    std::lock_guard guard(FLock);
    return Read(FOutStr);
  }
  void SetProgress(double Value);
  TCommand GetCode() const { return FCommandCode; }

  void StartRun();
  void EndRun();
  // The job may go: the owner has handled its reply, and so has the reply window.
  bool CanFree() const { return Target.Window == 0 ? Released.load() : Released.load() && Delivered.load(); }

  TDoTarget Target;
  std::atomic<int32_t> ResultCode{0};
  std::atomic<bool> Released{false};
  std::atomic<bool> Done{false};
  std::atomic<bool> Delivered{false};
  std::atomic<bool> Cancelled{false};
  std::atomic<bool> Sync{false};
  std::atomic<uint32_t> QueueTick{0};
  std::atomic<uint32_t> StartTick{0};
  std::atomic<uint32_t> EndTick{0};
  // Runs of the job that ended with a user break that nobody asked for.
  int UnaskedBreaks = 0;
  // A download that ran on an open device and failed, and the device was no longer open
  // after it: the failure cost the connection.
  std::atomic<bool> EndedConnection{false};
  // What the job was made from, taken from its command where it is made (SetCommand)
  // and never changed once it is queued: whoever handles its reply reads these, and its
  // queue finds a download by them. Empty where the command has no such part.
  std::string Contener;    // the recordings' container or the event log
  std::string RemoteName;  // a recording or a file in the device
  std::string LocalName;   // where a download or a file goes on this computer
  bool Binary = false;     // a download kept as BINARY COMTRADE
  // Every parameter of the command as made, in order.
  const std::vector<std::string>& Params() const { return FParams; }
  // A list of recordings that answered the job, read on the device's thread when it
  // ended (a list of tens of thousands is megabytes of text: its windows and its device
  // take the items, and the GUI thread does not read the text); nullptr for another
  // job, a failed one or an answer that does not read (its readers read the text then,
  // and say why). Set before the job is posted, never changed after.
  std::shared_ptr<const TRecorderInfoList> RecorderList;

private:
  mutable std::mutex FLock;
  std::string FErrStr;
  std::string FCommandText;
  std::string FOutStr;
  std::string FCaption;
  std::string FCommandName;
  std::string FCommandAsText;
  TCommand FCommandCode = cmUnknow;
  double FProgress = 0;
  std::vector<std::string> FParams;
};

class TDoList : public TCriticalList {
public:
  TDoObject* GetItem(size_t i) const { return static_cast<TDoObject*>(TCriticalList::GetItem(i)); }
  // Frees the jobs with these ids (negative ids and ids of no job are skipped) unless
  // they are taken for work or a caller waits for them synchronously.
  void ReleaseJobs(const std::vector<int32_t>& Ids);
  // Whether a download of Contener's RemoteName waits or runs in the list. A device's
  // list of recordings asks this for each recording it names, so it is a look-up in an
  // index the list keeps as jobs come and go, not a walk of the queue.
  bool HoldsDownload(const std::string& Contener, const std::string& RemoteName) const;

protected:
  // A synchronous caller is waiting on its job, so that job is never purged.
  bool CanPurge(const TCriObject& Item) const override;
  void Entered(TCriObject& Item) override;
  void Left(TCriObject& Item) override;

private:
  // The downloads in the list by container and remote name, with how many of each.
  std::map<std::pair<std::string, std::string>, int> FDownloads;
};

// Start-up of the unit: its version line.
void InitDoObj();

}  // namespace corvanta
