#pragma once
// The device object's policy for its link, in one place: when the device is opened
// again, which failure is said and which was said already, which recording a failure
// is held against, and which downloads a lost connection broke off are fetched again
// after the next opening. Fed the typed outcome of each finished job, it answers with
// what the device object does (say a line, end the wait of its poll and scan, queue
// again, give up); the pause itself and the recordings' tries are its TLinkRetry's.
// No windows and no device: a test runs it on a clock of its own.
//
// Said once: a failed opening with the code of one said before; the failures of the
// device's own reads and downloads while it cannot be reached, once the first line said
// why; a status, list or measurement read with a code said since it last answered (a
// device's own text may come spoilt, so the code alone tells one cause from another);
// the opening after a failure, until the device works again (a download completes, a
// connection completes its work, a connection holds for the longest pause, or the user
// switches it on or off line).
//
// A connection completes its work when, without losing the link, it answered twice what
// the device object asks of every connection (a status read while the status is polled,
// a list read while the device is scanned) and nothing of its own is left queued (the
// list reads and the downloads they started). Once is no proof: the first answers after
// an opening follow the opening's, of other shapes, so a link that cannot tell an answer
// repeated from the next one gets through them and breaks at the second. A link that
// breaks somewhere on every connection, at the same step or not, never completes its
// work: its pause grows and its losses after the first are not said.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LinkRetry.h"

namespace corvanta {

// Which job a reply is of, as far as the link is concerned. RecAck: a recording marked
// as read in the device (REC_ACK); Measure: a measurement window's periodic read.
enum class TJobKind { Open, Close, Status, RecList, RecRead, RecAck, Measure, Other };

// How a device answered a recording's acknowledgement: done, not a thing it has (the
// relay knows no such command; a recorder's function or shell command that is not
// implemented), or not needed (a recorder's card copy, or one acknowledged before), or
// failed.
enum class TAckAnswer { Done, NoAck, NotNeeded, Failed };
TAckAnswer AckAnswer(int32_t Code);

// What a download fetches, enough to queue it again.
struct TDownload {
  std::string Contener, Remote, Local;
  bool Binary = false;
};

// What a finished job tells the policy.
struct TJobOutcome {
  TJobKind Kind = TJobKind::Other;
  int32_t Code = 0;
  std::string ErrText;    // the job's message text
  std::string Command;    // its command text: what tells one download from another
  bool Own = false;       // queued by the device object itself, not by a window
  bool Cancelled = false;
  bool EndedConnection = false;  // a download that cost the connection
  bool Connected = false;        // the driver reports the device connected after a failure
  bool OnLine = false;           // the device is to be kept connected
  TDownload Download;            // of a download
  // What every connection is asked (a status read, a list read), and whether the device
  // object's own list reads or downloads are still queued after this job.
  bool Polls = false;
  bool Scans = false;
  bool OwnWorkQueued = false;
};

// What the device object does about an outcome, in this order.
struct TLinkActions {
  std::string GivenUp;      // the device's own download of this recording is given up: say so
  uint32_t GivenUpDueMs = 0;  // when it is tried again, from now
  bool SayError = false;    // the job's error line
  // The device's own acknowledgement after a download found it keeps none: one plain
  // line, once for the device (the setting that asks for it does nothing here).
  bool SayNoAck = false;
  bool PauseOver = false;   // the poll and the scan wait no longer
  bool Resume = false;      // the kept downloads are to be queued again (Resume)
};

// After an opening: the kept downloads given up (one line for all), or queued again.
struct TResumed {
  std::vector<TDownload> GivenUp;
  int Queued = 0;
};

class TDeviceSupervisor {
public:
  explicit TDeviceSupervisor(TLinkRetry::TClock Clock = TickCount) : FRetry(std::move(Clock)) {}

  // Times a broken-off download the user asked for is queued again before it is given up.
  static constexpr int kResumeTries = 3;

  // ---- the device object's own steps
  // Whether an opening may be queued now (not while a pause runs).
  bool MayOpen() const { return FRetry.MayOpen(); }
  // An opening was queued: a failure counts the device silent from now.
  void Opening() { FRetry.Asking(); }
  // Milliseconds the poll and the scan wait before the next opening (0: none).
  uint32_t WaitMs() const { return FRetry.PauseLeftMs(); }
  // The error text of the failure that started the pause (a lost link, a failed opening).
  const std::string& PauseReason() const { return FPauseReason; }
  // The user switched the device on or off line: the next failure is said and tried at once.
  void UserChose();
  // The user closes the device (or takes it off line): nothing broken off is fetched again
  // by itself; Queued: a close is on its way, and an opening answered before it is overtaken.
  void Closing(bool Queued);
  bool CloseQueued() const { return FCloseQueued; }
  // Whether the line of a successful opening is said: only the first after a failure.
  bool SayOpened(bool Ok);
  // True once for a connection that held for the longest pause: the device works, and
  // the poll and the scan wait no longer.
  bool HeldLong();
  // The user asks for Remote: a recording given up (also for good) is tried afresh.
  void Asked(const std::string& Remote) { FRetry.Forget(Remote); }
  // Remote, given up, is held damaged by the device: the scans fetch it no more. True
  // the first time.
  bool GiveUpForGood(const std::string& Remote) { return FRetry.GiveUpForGood(Remote); }
  // A download of Remote completed: true when it had been given up.
  bool DownloadCompleted(const std::string& Remote) { return FRetry.DownloadCompleted(Remote); }
  // Whether Remote, given up, failed every try the same way (file, place and code): a
  // recording the device holds so, where a link that spoils answers fails it otherwise.
  bool FailedAlike(const std::string& Remote) const { return FRetry.FailedAlike(Remote); }

  // ---- a finished job
  TLinkActions Finished(const TJobOutcome& Job);
  // After an opening (TLinkActions::Resume): Queue queues a kept download again and
  // answers its command text, empty when it was not queued (fetched meanwhile).
  TResumed Resume(const std::function<std::string(const TDownload&)>& Queue);

  const TLinkRetry& Retry() const { return FRetry; }
  // Remote names given up (see TLinkRetry::GivenUp).
  std::set<std::string>& GivenUp() { return FRetry.GivenUp; }

private:
  void Worked(TLinkActions& Actions);
  bool KeepForResume(const TJobOutcome& Job);
  bool OwnDownloadFailed(const TJobOutcome& Job, bool Lost, TLinkActions& Actions);
  bool AlreadySaid(const TJobOutcome& Job, bool Lost, bool SaidElsewhere);
  bool SaidWhileUnreachable(const TJobOutcome& Job, bool Lost) const;
  bool NewScanFailure(const TJobOutcome& Job);
  bool NewOpenFailure(const TJobOutcome& Job);
  // A successful job on an open connection: whether the connection completed its work.
  bool CompletesWork(const TJobOutcome& Job);

  // Before the rest: a completed download or a long hold resets it.
  TLinkRetry FRetry;
  std::set<int32_t> FOpenFailures;  // codes of the failed openings said; empty once open
  std::string FPauseReason;    // the text of the last lost link or failed opening
  // What the connection open now has answered, and whether it completed its work.
  static constexpr int kRounds = 2;  // the periodic reads answered so often complete the work
  struct {
    int Status = 0, List = 0;
    bool Done = false;
  } FRound;
  bool FOpened = false;        // an opening succeeded and no close or lost connection came since
  bool FCloseQueued = false;   // a close is on its way
  bool FNoAckSaid = false;     // the device was found to keep no acknowledgement
  bool FLinkLossSaid = false;  // a line said the connection was lost; until the device works again
  bool FReopenSaid = false;    // an opening after a failure was said; the next ones are not
  std::map<TJobKind, std::set<int32_t>> FScanFailures;  // codes said of each periodic read since it answered
  // Downloads broken off by a lost connection: those waiting for the next opening (by
  // command text), those queued again and not yet answered, and how often they were.
  struct TKept {
    std::string Command;
    TDownload Download;
  };
  struct {
    std::vector<TKept> Waiting;
    std::set<std::string> Running;
    int Tries = 0;
    bool Cancelled = false;  // by the user, until the next opening
  } FResume;
};

}  // namespace corvanta
