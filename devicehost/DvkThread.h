#pragma once
// One worker thread per device: it owns the device's driver handle, runs the device's
// jobs one at a time in queue order and reports each result as a posted message. The
// thread starts with the device's first job and sleeps until there is work: a device
// that waits off line costs neither a thread nor a wake-up.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "DoObj.h"
#include "HdDevice.h"

namespace corvanta {

// Posted to the owner window (wParam 0, lParam 0) when a job is taken and when it ended.
constexpr uint32_t WM_DEVTHREAD_STATE = 1525;
// The reply message of a finished job when its orderer chose none (wParam the job,
// lParam its result code).
constexpr uint32_t WM_DEVJOB_DONE = 1326;

class TDevThread {
public:
  // OwnerWindow: the device object's window handle (a registered message target).
  // PipeHandle: write end of the device's message pipe, -1 for none.
  TDevThread(uintptr_t AOwnerWindow, intptr_t APipeHandle);
  // Cancels the running command, waits for it to return and ends the thread; jobs
  // still queued or not yet released are freed without replies.
  virtual ~TDevThread();
  // Tells the thread to end and cancels its running command, without waiting: a
  // program that ends tells every device first, so their commands end together, and
  // then waits for each.
  void RequestEnd();
  TDevThread(const TDevThread&) = delete;
  TDevThread& operator=(const TDevThread&) = delete;

  // Binds (or rebinds) the device to the driver of DevType; waits for a running
  // command to return first. True when bound.
  bool BindDevice(const std::string& DevType, const std::string& ConnStr);
  bool IsBound() const { return FDevice->IsBound(); }
  std::string ConnectionString() const;

  // The returned job stays owned by the thread; it is valid until its receivers have
  // released it (Released, and Delivered when it has a reply window).
  TDoObject* NewJob(TDoTarget Target, std::string_view Command, std::string_view Caption);
  // An identical command that is still pending for the same window is returned instead
  // of a new job.
  TDoObject* NewJobUnique(TDoTarget Target, std::string_view Command, std::string_view Caption);
  TDoObject* Enqueue(std::unique_ptr<TDoObject> Job);
  void ClearPending();
  void ReleaseJobs(const std::vector<int32_t>& Ids);
  void CancelRunning();
  bool IsBusy() const;
  // Whether a job of that command waits in the queue or runs.
  bool HasJob(TCommand Code) const;
  // Whether a download of Contener's RemoteName waits in the queue or runs (a look-up).
  bool HasDownload(const std::string& Contener, const std::string& RemoteName) const {
    return FPending.HoldsDownload(Contener, RemoteName);
  }
  double GetProgress() const;
  // 2: a job of Window runs; 1: one of its jobs has waited more than 500 ms; else 0.
  int JobState(uintptr_t Window) const;
  std::string GetQueueHead(int& Count) const;
  int32_t GetWorkListXml(std::string& Text) const;

  // Runs Command next (behind a running job) and waits for its result.
  int32_t SyncCommand(std::string_view Command, std::string& Reply);
  int32_t SyncCommandEx(std::string_view Command, const std::string& ExpectedName, std::string& Value);
  int32_t DirectExec(std::string_view Command, std::string& Reply);
  int32_t DirectExec(std::string_view Command);
  // The driver's answer, remembered for a quarter of a second (not connected: until a
  // command runs): the main window's state display asks for every device and tree
  // picture several times a second. Every job run, direct command and binding forgets
  // it, so OPEN and CLOSE show at once.
  bool IsConnected() { return IsConnectedRecently(kConnectedMemoryMs); }
  bool IsConnectedRecently(uint32_t MaxAgeMs);
  static constexpr uint32_t kConnectedMemoryMs = 250;

  THdDevice& Device() { return *FDevice; }
  uintptr_t OwnerWindow() const { return FOwnerWindow; }
  bool Opening() const { return FOpening; }

private:
  // Starts the thread when it has not started yet (any thread may queue the first job).
  void StartWorker();
  void Execute(const std::stop_token& End);
  bool WaitForWork(const std::stop_token& End, bool AfterJob);
  void RunJob(TDoObject& Job);
  void FinishJob(TDoObject* Job);
  void FreeReleasedJobs();
  void SetWorkEvent();
  void PulseDone();
  bool Terminated() const;
  void ProgressHandler(double Value);

  const uintptr_t FOwnerWindow;
  const intptr_t FPipeHandle;
  std::unique_ptr<THdDevice> FDevice;
  TDoList FPending;
  TDoList FDone;

  // A cancel and the start of a job, one at a time (CancelRunning).
  std::mutex FCancelLock;
  mutable std::mutex FLock;  // the running job, the connection string
  TDoObject* FRunning = nullptr;
  std::string FConnStr;
  std::atomic<bool> FOpening{false};
  // Commands that may have changed the link (jobs run, direct calls, bindings), and
  // the count the remembered answer was taken after (none: never equal).
  std::atomic<uint64_t> FLinkCommands{1};
  std::atomic<uint64_t> FAnswerAfter{0};
  std::atomic<uint32_t> FConnectedAt{0};  // TickCount of the remembered answer
  std::atomic<bool> FConnectedState{false};

  mutable std::mutex FEventLock;  // the work event, the done pulse and the end request
  std::condition_variable_any FEvent;
  bool FWorkSet = false;
  uint64_t FDoneCount = 0;
  // Made before the thread, which may never start: an end requested first still holds.
  std::stop_source FEnd;

  // The first job waits as long after the device's creation as it always did.
  const std::chrono::steady_clock::time_point FFirstRun;
  std::once_flag FStarted;
  std::jthread FThread;  // last: it starts, with the first job, when everything else exists
};

// Start-up of the unit: its version line and the language group "ThreadUnit".
void InitDvkThread();

}  // namespace corvanta
