#include "DeviceSupervisor.h"

#include <algorithm>

#include "PublicDef.h"

namespace corvanta {

namespace {
// The Trvk recorders' driver answers these for what a device generation does not have
// ("function not implemented") and for a recording that needs no acknowledgement (a
// card copy, one acknowledged before).
constexpr int32_t kTrvkNotImplemented = -613;
constexpr int32_t kTrvkAlreadyAcked = -615;
}  // namespace

TAckAnswer AckAnswer(int32_t Code) {
  switch (Code) {
    case 0: return TAckAnswer::Done;
    case rc::UnknownCommand:
    case rc::NotImplemented:
    case rc::UnknownShellCmd:
    case kTrvkNotImplemented: return TAckAnswer::NoAck;
    case kTrvkAlreadyAcked: return TAckAnswer::NotNeeded;
    default: return TAckAnswer::Failed;
  }
}

void TDeviceSupervisor::Worked(TLinkActions& Actions) {
  FRetry.Worked();
  FLinkLossSaid = false;
  FReopenSaid = false;
  Actions.PauseOver = true;
}

void TDeviceSupervisor::UserChose() {
  FOpenFailures.clear();
  TLinkActions ignored;
  Worked(ignored);
}

void TDeviceSupervisor::Closing(bool Queued) {
  FResume = {};
  // Failures of downloads queued before still come in; those ran before the next opening.
  FResume.Cancelled = true;
  if (Queued) FCloseQueued = true;
}

bool TDeviceSupervisor::SayOpened(bool Ok) {
  const bool say = Ok && !FReopenSaid;
  if (Ok) FReopenSaid = FRetry.Failures() > 0;
  return say;
}

bool TDeviceSupervisor::HeldLong() {
  if (!FRetry.HeldLong()) return false;
  TLinkActions ignored;
  Worked(ignored);
  return true;
}

TLinkActions TDeviceSupervisor::Finished(const TJobOutcome& Job) {
  TLinkActions a;
  const bool download = Job.Kind == TJobKind::RecRead;
  const bool opening = Job.Kind == TJobKind::Open;
  // The scan's downloads (not the user's, nor their resumptions) count their tries.
  const bool ownDownload = download && Job.Own && FResume.Running.count(Job.Command) == 0;
  const bool resumedAgain = download && KeepForResume(Job);
  // A disk that refused a download has a line of its own, said once. A failure that
  // ended the connection: the device is opened again, after a pause while it keeps failing.
  const bool diskRefused = download && (Job.Code == rc::LocalWriteError || Job.Code == rc::LocalRefused);
  // The acknowledgement the device object asks for after its download: a device that
  // keeps none, or a recording that needs none, answered and failed nothing.
  const TAckAnswer ack =
      Job.Kind == TJobKind::RecAck && Job.Own ? AckAnswer(Job.Code) : TAckAnswer::Failed;
  if (ack == TAckAnswer::NoAck || ack == TAckAnswer::NotNeeded) {
    a.SayNoAck = ack == TAckAnswer::NoAck && !FNoAckSaid;
    FNoAckSaid = FNoAckSaid || ack == TAckAnswer::NoAck;
    return a;
  }
  const bool lost = Job.Code != 0 && FOpened && !opening && !diskRefused && Job.Code != rc::CmmNotOpen && !Job.Connected;
  // A connection that held long before this loss showed the device works: the loss is news.
  if (lost && FRetry.HeldLong()) Worked(a);
  const bool triedBefore = ownDownload && Job.Code != 0 && OwnDownloadFailed(Job, lost, a);
  if (Job.Code != 0) {
    a.SayError = !AlreadySaid(Job, lost, resumedAgain || triedBefore || diskRefused);
    if (lost) {
      FLinkLossSaid = true;
      FOpened = false;
    }
    if (lost || opening) {
      FRetry.LinkFailed(opening);
      FPauseReason = Job.ErrText;
    }
  } else if (CompletesWork(Job)) {
    // A device that spoils an answer now and then gets through a connection's work
    // between its glitches; a link that breaks on every connection, wherever, does not.
    Worked(a);
  }
  if (opening && Job.Code == 0 && !FCloseQueued) {
    FOpenFailures.clear();
    FRound = {};
    FOpened = true;
    FRetry.Opened();
    a.PauseOver = true;  // connected: the poll and the scan run again
    a.Resume = true;
  } else if (Job.Kind == TJobKind::Close) {
    FCloseQueued = false;
    FOpened = false;
    FRetry.Closed();
  } else if (Job.Code == 0 && download) {
    // A download that completes shows the device works: openings and status reads
    // succeed also where the link breaks at the same point every time.
    Worked(a);
  }
  if (Job.Code == 0) FScanFailures.erase(Job.Kind);
  return a;
}

bool TDeviceSupervisor::CompletesWork(const TJobOutcome& Job) {
  if (!FOpened || FRound.Done || Job.Kind == TJobKind::Open || Job.Kind == TJobKind::Close) return false;
  FRound.Status += Job.Kind == TJobKind::Status;
  FRound.List += Job.Kind == TJobKind::RecList;
  FRound.Done = (FRound.Status >= kRounds || !Job.Polls) && (FRound.List >= kRounds || !Job.Scans) &&
                !Job.OwnWorkQueued;
  return FRound.Done;
}

bool TDeviceSupervisor::AlreadySaid(const TJobOutcome& Job, bool Lost, bool SaidElsewhere) {
  if (Job.Kind == TJobKind::Open) return !NewOpenFailure(Job);
  return SaidElsewhere || SaidWhileUnreachable(Job, Lost) || !NewScanFailure(Job);
}

bool TDeviceSupervisor::KeepForResume(const TJobOutcome& Job) {
  const bool resumed = FResume.Running.erase(Job.Command) > 0;
  // The recordings window asks with its own reply address; the scan's downloads are the
  // device's own and are listed again by the next scan. Only an online device is opened
  // again by itself.
  const bool asked = !Job.Own && Job.OnLine && !FResume.Cancelled;
  const bool broken = (Job.Code == rc::CmmNotOpen || Job.EndedConnection) && !Job.Cancelled &&
                      Job.Code != rc::Aborted;
  const bool waiting = std::any_of(FResume.Waiting.begin(), FResume.Waiting.end(),
                                   [&](const TKept& k) { return k.Command == Job.Command; });
  if ((asked || resumed) && broken && !waiting) FResume.Waiting.push_back({Job.Command, Job.Download});
  if (FResume.Waiting.empty() && FResume.Running.empty()) FResume.Tries = 0;
  return resumed && broken;
}

bool TDeviceSupervisor::OwnDownloadFailed(const TJobOutcome& Job, bool Lost, TLinkActions& Actions) {
  // Not tried at all (no connection), stopped by the user, or a disk that took no file:
  // nothing against the recording.
  if (Job.Code == rc::CmmNotOpen || Job.Code == rc::Aborted || Job.Code == rc::LocalWriteError ||
      Job.Code == rc::LocalRefused || Job.Cancelled)
    return false;
  const std::string& remote = Job.Download.Remote;
  // How it failed: the code and the driver's words, which name the file and the place.
  switch (FRetry.DownloadFailed(remote, Lost, std::to_string(Job.Code) + " " + Job.ErrText)) {
    case TLinkRetry::TFailure::First: return false;
    case TLinkRetry::TFailure::GivenUp:
      Actions.GivenUp = remote;
      Actions.GivenUpDueMs = FRetry.DueInMs(remote);
      return true;
    default: return true;
  }
}

bool TDeviceSupervisor::SaidWhileUnreachable(const TJobOutcome& Job, bool Lost) const {
  // The device's own jobs (the scan's list reads and downloads, the status poll) queued
  // behind an opening that failed or a lost connection, or losing it again before the
  // device worked once more: the first line said why.
  // A measurement window's reads go on as the poll does.
  const bool own = Job.Kind == TJobKind::RecList || Job.Kind == TJobKind::RecRead || Job.Kind == TJobKind::Status ||
                   Job.Kind == TJobKind::Measure;
  if (!own) return false;
  if (Job.Code == rc::CmmNotOpen) return !FOpenFailures.empty() || FLinkLossSaid;
  return Lost && FLinkLossSaid;
}

bool TDeviceSupervisor::NewScanFailure(const TJobOutcome& Job) {
  // The status and the recordings list are read every few seconds while the device is
  // online, the measurements as often as a window shows them: a failure that stays (a
  // card port that cannot be reached, a recorder that is down) is said once for each
  // code, until the read answers again.
  if (Job.Kind != TJobKind::RecList && Job.Kind != TJobKind::Status && Job.Kind != TJobKind::Measure) return true;
  return FScanFailures[Job.Kind].insert(Job.Code).second;
}

bool TDeviceSupervisor::NewOpenFailure(const TJobOutcome& Job) {
  // A device that cannot be reached is tried every second: its line says so once for
  // each code, whatever its text (a device's own text may come spoilt).
  return FOpenFailures.insert(Job.Code).second;
}

TResumed TDeviceSupervisor::Resume(const std::function<std::string(const TDownload&)>& Queue) {
  FResume.Cancelled = false;
  TResumed r;
  if (FResume.Waiting.empty()) return r;
  const std::vector<TKept> waiting = std::move(FResume.Waiting);
  FResume.Waiting.clear();
  if (FResume.Tries >= kResumeTries) {
    // Given up as the scan gives up: fetched by the scan again once due, or asked for.
    for (const TKept& k : waiting) {
      r.GivenUp.push_back(k.Download);
      FRetry.GiveUp(k.Download.Remote);
    }
    FResume = {};
    return r;
  }
  ++FResume.Tries;
  for (const TKept& k : waiting) {
    std::string command = Queue(k.Download);
    if (command.empty()) continue;
    FResume.Running.insert(std::move(command));
    ++r.Queued;
  }
  if (r.Queued == 0 && FResume.Running.empty()) FResume.Tries = 0;
  return r;
}

}  // namespace corvanta
