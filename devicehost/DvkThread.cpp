#include "DvkThread.h"

#include <chrono>

#include "DoObj.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "MessageTarget.h"
#include "ModuleVersions.h"
#include "ReplyDocument.h"
#include "XmlTools.h"

namespace corvanta {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kThreadGroup = "ThreadUnit";
constexpr auto kStartDelay = 200ms;
constexpr auto kPauseBetweenJobs = 10ms;
constexpr auto kWorkWait = 500ms;
constexpr auto kSyncPoll = 100ms;
constexpr uint32_t kWaitingTooLongMs = 500;

// A list of recordings as its windows and its device take it; nullptr for no items or
// a text that does not read (its readers read the text then, and say why).
std::shared_ptr<const TRecorderInfoList> ReadRecorderList(const std::string& Answer) {
  if (Answer.empty()) return nullptr;
  try {
    return LoadReply<TRecorderInfoList>(Answer);
  } catch (const std::exception&) {
    return nullptr;
  }
}

struct TThreadText {
  std::string_view Key;
  std::string_view Text;
};
constexpr TThreadText kThreadTexts[] = {
    {"TXT001", "Ok."},
    {"TXT002", "Funkcja nie zaimplementowana (w pliku *.cmm.)"},
    {"TXT003", "Brak parametrów drivera komunikacyjnego"},
    {"TXT004", "Zbyt krótki bufor na odpowiedź. Utracone dane"},
    {"TXT005", "Pliki są różne."},
    {"TXT006", "Kod."},
    {"TXT007", "Błąd programu (nie zarejestrowane urządzenie)"},
    {"TXT008", "Błąd programu (złe parametry funkcji)"},
    {"TXT009", "Nie otwarte połaczenie"},
};

}  // namespace


TDevThread::TDevThread(uintptr_t AOwnerWindow, intptr_t APipeHandle)
    : FOwnerWindow(AOwnerWindow),
      FPipeHandle(APipeHandle),
      FDevice(std::make_unique<THdDevice>(AOwnerWindow, APipeHandle)),
      FFirstRun(std::chrono::steady_clock::now() + kStartDelay) {
  FDevice->SetOnProgress([this](THdDevice&, double Value) { ProgressHandler(Value); });
}

void TDevThread::StartWorker() {
  std::call_once(FStarted, [this] { FThread = std::jthread([this] { Execute(FEnd.get_token()); }); });
}

TDevThread::~TDevThread() {
  RequestEnd();
  FDevice->SetOnProgress(nullptr);
  if (FThread.joinable()) FThread.join();
  FDevice.reset();  // "DELDEV"
}

void TDevThread::RequestEnd() {
  // The end request comes first: a worker that sees it no longer starts a job, and one
  // that did not has already cleared the break flag, so this cancel reaches its call.
  // Every wait of the thread and of synchronous callers is woken by the request itself.
  {
    std::lock_guard guard(FEventLock);
    FEnd.request_stop();
  }
  FDevice->Cancel(true);
}

bool TDevThread::BindDevice(const std::string& DevType, const std::string& ConnStr) {
  {
    std::lock_guard guard(FLock);
    FConnStr = ConnStr;
  }
  const bool bound = FDevice->Reopen(DevType, ConnStr);
  ++FLinkCommands;
  return bound;
}

std::string TDevThread::ConnectionString() const {
  std::lock_guard guard(FLock);
  return FConnStr;
}

// ---- queueing -------------------------------------------------------------------------------

TDoObject* TDevThread::NewJob(TDoTarget Target, std::string_view Command, std::string_view Caption) {
  return Enqueue(std::make_unique<TDoObject>(Target, Command, Caption));
}

TDoObject* TDevThread::NewJobUnique(TDoTarget Target, std::string_view Command, std::string_view Caption) {
  auto guard = FPending.Guard();
  for (size_t i = 0; i < FPending.Count(); ++i) {
    TDoObject* job = FPending.GetItem(i);
    // The reply goes to the window that queued the job: one of another window's (the
    // device's scan, when a recordings window opens) would never reach this caller, and a
    // synchronous job has no receivers at all.
    if (!job->Sync && job->Target.Window == Target.Window && job->GetCommand() == Command) return job;
  }
  return NewJob(Target, Command, Caption);
}

TDoObject* TDevThread::Enqueue(std::unique_ptr<TDoObject> Job) {
  TDoObject* job = Job.get();
  job->QueueTick = TickCount();
  FPending.Add(std::move(Job));
  SetWorkEvent();
  StartWorker();
  return job;
}

void TDevThread::ClearPending() { FPending.Purge(); }

void TDevThread::ReleaseJobs(const std::vector<int32_t>& Ids) { FPending.ReleaseJobs(Ids); }

void TDevThread::CancelRunning() {
  // The job is marked and the driver told in one step against the start of the next job
  // (which clears the driver's flag under the same lock): a cancel meant for a job that
  // ends meanwhile never reaches the one after it.
  std::lock_guard handoff(FCancelLock);
  {
    std::lock_guard guard(FLock);
    if (FRunning) FRunning->Cancelled = true;
  }
  FDevice->Cancel(true);
}

bool TDevThread::IsBusy() const {
  std::lock_guard guard(FLock);
  return FRunning != nullptr;
}

bool TDevThread::HasJob(TCommand Code) const {
  auto guard = const_cast<TDoList&>(FPending).Guard();
  // The running job stays in the queue until it is finished.
  for (size_t i = 0; i < FPending.Count(); ++i)
    if (FPending.GetItem(i)->GetCode() == Code) return true;
  return false;
}

double TDevThread::GetProgress() const {
  std::lock_guard guard(FLock);
  return FRunning ? FRunning->GetProgress() : 0;
}

int TDevThread::JobState(uintptr_t Window) const {
  auto guard = const_cast<TDoList&>(FPending).Guard();
  const uint32_t now = TickCount();
  int state = 0;
  for (size_t i = 0; i < FPending.Count(); ++i) {
    const TDoObject* job = FPending.GetItem(i);
    if (job->Target.Window != Window) continue;
    if (job->Busy) return 2;
    if (now - job->QueueTick > kWaitingTooLongMs) state = 1;
  }
  return state;
}

std::string TDevThread::GetQueueHead(int& Count) const {
  auto guard = const_cast<TDoList&>(FPending).Guard();
  Count = static_cast<int>(FPending.Count());
  return Count > 0 ? FPending.GetItem(0)->GetCommandName() : std::string();
}

int32_t TDevThread::GetWorkListXml(std::string& Text) const {
  auto list = NewNode<TXWorkList>();
  {
    auto guard = const_cast<TDoList&>(FPending).Guard();
    for (size_t i = 0; i < FPending.Count(); ++i) {
      const TDoObject* job = FPending.GetItem(i);
      TXWork* w = list->AddItem();
      w->ActId = job->Id;
      w->WorkFlag = job->Busy;
      w->PutToQueTime = job->QueueTick;
      w->StartWorkTime = job->StartTick;
      w->Progress = job->GetProgress();
      w->InpStr = job->GetCommand();
      w->OutStr = job->GetOutStr();
      w->NameTxt = job->GetCaption();
      w->StatusStr = job->GetErrStr();
    }
  }
  list->SaveToStr(Text, true, 0, true);
  return 0;
}

// ---- synchronous and direct calls -------------------------------------------------------------

int32_t TDevThread::SyncCommand(std::string_view Command, std::string& Reply) {
  auto owned = std::make_unique<TDoObject>(MakeDoTarget(0, 0), Command, "SyncCommand");
  TDoObject* job = owned.get();
  job->Sync = true;
  job->QueueTick = TickCount();
  FPending.InsertFirst(std::move(owned));
  SetWorkEvent();
  StartWorker();
  {
    const std::stop_token end = FEnd.get_token();
    std::unique_lock lock(FEventLock);
    while (!job->Done && !end.stop_requested()) FEvent.wait_for(lock, end, kSyncPoll, [&] { return job->Done.load(); });
    // A thread that ends frees its queue with the job; it never ran.
    if (!job->Done) return rc::CmmTerminate;
  }
  const int32_t code = job->ResultCode;
  Reply = job->GetOutStr();
  job->Released = true;
  return code;
}

int32_t TDevThread::SyncCommandEx(std::string_view Command, const std::string& ExpectedName, std::string& Value) {
  std::string reply;
  const int32_t code = SyncCommand(Command, reply);
  Value.clear();
  if (code != 0) return code;
  if (ExpectedName.empty()) {
    Value = reply;
    return code;
  }
  std::string name;
  SplitNameValue(reply, name, Value);
  return name == ExpectedName ? code : hrc::UnexpectedReply;
}

int32_t TDevThread::DirectExec(std::string_view Command, std::string& Reply) {
  const int32_t result = FDevice->Exec(Command, Reply);
  ++FLinkCommands;
  return result;
}

int32_t TDevThread::DirectExec(std::string_view Command) {
  const int32_t result = FDevice->Exec(Command);
  ++FLinkCommands;
  return result;
}

// ---- the worker ---------------------------------------------------------------------------------

void TDevThread::SetWorkEvent() {
  {
    std::lock_guard guard(FEventLock);
    FWorkSet = true;
  }
  FEvent.notify_all();
}

void TDevThread::PulseDone() {
  {
    std::lock_guard guard(FEventLock);
    ++FDoneCount;
  }
  FEvent.notify_all();
}

bool TDevThread::Terminated() const {
  std::lock_guard guard(FEventLock);
  return FEnd.stop_requested();
}

// Pauses after a job, then waits for the work event. False on a time-out; true when
// there may be work (the event is reset then). Either returns at once on an end request.
bool TDevThread::WaitForWork(const std::stop_token& End, bool AfterJob) {
  // Finished jobs wait for their receivers to let go of them, which sets no event: while
  // there are any, the thread looks again now and then. Otherwise it sleeps until work
  // comes or it is to end.
  const bool unfreed = FDone.Count() > 0;
  std::unique_lock lock(FEventLock);
  if (AfterJob) FEvent.wait_for(lock, End, kPauseBetweenJobs, [] { return false; });
  const auto ready = [this] { return FWorkSet; };
  if (!unfreed) FEvent.wait(lock, End, ready);
  else if (!FEvent.wait_for(lock, End, kWorkWait, ready)) return false;
  FWorkSet = false;
  return true;
}

void TDevThread::Execute(const std::stop_token& End) {
  {
    std::unique_lock lock(FEventLock);
    FEvent.wait_until(lock, End, FFirstRun, [] { return false; });
    FWorkSet = true;
  }
  bool ran = false;
  for (;;) {
    const bool signalled = WaitForWork(End, ran);
    ran = false;
    if (Terminated()) return;
    if (signalled) {
      if (auto* job = static_cast<TDoObject*>(FPending.TakeFirst())) {
        {
          std::lock_guard handoff(FCancelLock);
          FDevice->Cancel(false);
          std::lock_guard guard(FLock);
          FRunning = job;
        }
        if (Terminated()) {
          std::lock_guard guard(FLock);
          FRunning = nullptr;
          return;
        }
        FOpening = job->GetCode() == cmOPEN;
        PostMessageTo(FOwnerWindow, WM_DEVTHREAD_STATE, 0, 0);
        RunJob(*job);
        ran = true;
        FOpening = false;
        // The job counts as running until its reply is posted: it leaves the queue
        // first, and a look between the two would find it nowhere.
        const auto notRunning = [this] {
          std::lock_guard guard(FLock);
          FRunning = nullptr;
        };
        if (Terminated()) {
          notRunning();
          return;
        }
        // A user break that nobody asked for (a cancel the driver took for this job) runs
        // the job once more; a second one ends it, so the queue never stalls on it.
        const bool unaskedBreak = job->ResultCode == rc::Aborted && !job->Cancelled;
        if (unaskedBreak && ++job->UnaskedBreaks == 1) SetWorkEvent();
        else FinishJob(job);
        notRunning();
        PulseDone();
        PostMessageTo(FOwnerWindow, WM_DEVTHREAD_STATE, 0, 0);
      }
    }
    // Also after a time-out, so that released jobs do not wait for the next one.
    FreeReleasedJobs();
  }
}

void TDevThread::RunJob(TDoObject& Job) {
  Job.StartRun();
  try {
    const TCommand code = Job.GetCode();
    const bool connected = FDevice->IsConnected();
    if (!connected && code != cmOPEN && code != cmCLOSE) {
      Job.ResultCode = rc::CmmNotOpen;
      Job.SetErrStr(LangText(kThreadGroup, "TXT009"));
    } else {
      Job.SetErrStr("");
      std::string out, err;
      const int32_t result = FDevice->Exec(Job.GetCommand(), out, err);
      Job.ResultCode = result;
      if (result == 0 && (code == cmREC_READLIST || code == cmREC_READARCHIWLIST)) Job.RecorderList = ReadRecorderList(out);
      Job.SetOutStr(std::move(out));
      Job.SetErrStr(result == 0 && err.empty() ? std::string("OK") : err);
      // A download broken off by a lost connection is fetched again after the reopening.
      Job.EndedConnection = result != 0 && code == cmREC_READ && !FDevice->IsConnected();
    }
  } catch (const std::exception& e) {
    Job.ResultCode = hrc::HostException;
    Job.SetErrStr(e.what());
  }
  Job.EndRun();
  ++FLinkCommands;
}

bool TDevThread::IsConnectedRecently(uint32_t MaxAgeMs) {
  const uint32_t now = TickCount();
  const uint64_t commands = FLinkCommands;
  // A device off its link is connected again only by a command (a job, a direct call
  // or a new binding): until one runs, a fleet waiting off line is not asked again and
  // again by the status polls and the state display.
  if (FAnswerAfter == commands && (!FConnectedState || now - FConnectedAt < MaxAgeMs)) return FConnectedState;
  const bool connected = FDevice->IsConnected();
  FConnectedState = connected;
  FConnectedAt = now;
  // Taken before a command that ran meanwhile: asked again next time.
  FAnswerAfter = commands;
  return connected;
}

void TDevThread::FinishJob(TDoObject* Job) {
  FDone.Add(FPending.Extract(Job));
  Job->Done = true;
  if (!Job->Sync) {
    const TDoTarget target = Job->Target;
    const auto wParam = reinterpret_cast<uintptr_t>(Job);
    const auto lParam = static_cast<uintptr_t>(static_cast<intptr_t>(Job->ResultCode.load()));
    // A reply window that is not told (it is the owner, or no message was chosen for
    // it) or that is gone will never let go of the job. Set before the owner can see
    // the job: the owner's own reply is delivered with that one message.
    const bool tellWindow = target.Msg != 0 && target.Window != FOwnerWindow;
    // The job travels as the message's object; wParam keeps its number as the
    // messages have always carried it.
    if (!tellWindow || !PostMessageTo(target.Window, {target.Msg, wParam, lParam, Job})) Job->Delivered = true;
    PostMessageTo(FOwnerWindow, {target.Msg != 0 ? target.Msg : WM_DEVJOB_DONE, wParam, lParam, Job});
  }
  SetWorkEvent();
}

void TDevThread::FreeReleasedJobs() {
  auto guard = FDone.Guard();
  for (size_t i = FDone.Count(); i-- > 0;)
    if (FDone.GetItem(i)->CanFree()) FDone.Delete(i);
}

void TDevThread::ProgressHandler(double Value) {
  std::lock_guard guard(FLock);
  if (FRunning) FRunning->SetProgress(Value);
}

void InitDvkThread() {
  RegisterModuleVersion("$Id: DvkThread.cpp device worker thread $");
  const TXLangGroup* known = GlobDictionary().Find(kThreadGroup);
  if (known && known->FindItem(kThreadTexts[0].Key)) return;
  TXLangGroup* g = GlobDictionary().AddGroup(kThreadGroup);
  for (const TThreadText& t : kThreadTexts) g->AddItem(t.Key, t.Text);
}

}  // namespace corvanta
