#pragma once
// The device object's rules for a link that keeps failing: when the device is opened
// again, which recording a failure is held against, when a recording is given up and
// when it is tried again. Fed typed outcomes, with a clock passed in, so that minutes of
// pauses run in a test at once.
//
// - The pause before the next opening grows 0, 2, 4, 8 ... units (at most kMaxPauseUnits)
//   with every failed opening or lost connection, whatever step lost it (status, list or
//   download), and is never shorter than kSilenceFactor times as long as the device has
//   been silent (since the first opening it left unanswered, or, after a lost link, since
//   the first opening after it failed: a single glitch may reach that opening too, and
//   costs the grown pause alone; at most the longest pause): the openings of a fleet that
//   does not answer thin out alike
//   whether each is refused at once or waits long for its answer, and a device back after
//   a silence is found within a few times that silence. Only the device working resets it
//   (TDeviceSupervisor says when: a download that completes, a step that lost the link
//   answered later), or a connection that held for the longest pause (a device with
//   nothing to fetch glitching now and then).
// - A recording is given up after kGiveUpTries failed downloads. Once one is given up, a
//   download that loses the link before another download completes is the link's fault
//   (a fault at the same point of every connection meets whichever recording is fetched
//   there): it counts for the pause, not against that recording, which waits behind the
//   others.
// - A recording given up is tried again, kGiveUpTries times more, once the longest pause
//   has passed since, whatever made it fail: the time its line promised.
// - A recording given up for good (the device holds it damaged) is not fetched again
//   however long it waits, until the user asks for it or a download of it completes.
//   Only one whose tries all failed the same way may be: tries that fail differently
//   met a link that spoils answers, and the recording is tried again as any other.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "TickCount.h"

namespace corvanta {

class TLinkRetry {
public:
  using TClock = std::function<uint32_t()>;
  explicit TLinkRetry(TClock AClock = TickCount) : FClock(std::move(AClock)) {}

  // The unit of the pause in milliseconds. Tests shorten it.
  static inline uint32_t UnitMs = 1000;
  static constexpr uint32_t kMaxPauseUnits = 240;
  static constexpr int kGiveUpTries = 3;
  static constexpr uint32_t kSilenceFactor = 3;
  static uint32_t LongestPauseMs() { return kMaxPauseUnits * UnitMs; }

  // ---- openings and losses
  // An opening is on its way: the device is asked from now (the first since an answer).
  void Asking();
  // An opening failed (Opening: the device has been silent since it was asked) or a
  // connection was lost.
  void LinkFailed(bool Opening = false);
  void Opened();
  void Closed() {
    FOpen = false;
    FAsking = false;  // a close drops an opening still queued
  }
  // Whether an opening may be tried now.
  bool MayOpen() const;
  // The pause before the next opening, in milliseconds (0: at once).
  uint32_t Pause() const;
  // Milliseconds from now until an opening may be tried (0: now).
  uint32_t PauseLeftMs() const;
  int Failures() const { return FFailures; }
  // True once for a connection that has held for the longest pause: the device works.
  bool HeldLong();
  // The tick before which no opening is tried while the pause runs.
  uint32_t RetryTick() const { return FRetryTick; }

  // ---- downloads of the device's own
  enum class TFailure {
    First,       // the recording's first failure: say it
    Again,       // a further try that failed: said already
    GivenUp,     // given up now: say it once, with the time of the next try
    LinkAtFault  // not held against the recording
  };
  // A download of Remote failed; Lost: it lost the link. Way: how it failed (code, file
  // and place), compared between the tries.
  TFailure DownloadFailed(const std::string& Remote, bool Lost, const std::string& Way = {});
  // Whether Remote, given up, failed each of the tries that gave it up the same way.
  bool FailedAlike(const std::string& Remote) const { return FAlike.count(Remote) > 0; }
  // A download of Remote completed: the device works. True when Remote had been given up.
  bool DownloadCompleted(const std::string& Remote);
  // The device works (a download completed, a connection held): the pause starts afresh.
  void Worked();
  // Gives Remote up (also for a resumption that kept breaking off).
  void GiveUp(const std::string& Remote);
  // Gives Remote up for good: the scans fetch it no more. True the first time, so that
  // it is said once.
  bool GiveUpForGood(const std::string& Remote);
  // The user asks for Remote: it is tried afresh, also one given up for good.
  void Forget(const std::string& Remote);
  // Whether a scan may fetch Remote now: not given up, or given up (not for good) and due
  // again.
  bool MayFetch(const std::string& Remote) const { return !FForGood.count(Remote) && DueInMs(Remote) == 0; }
  // Whether a download of Remote failed before (it is not taken as on disk by its name).
  bool FailedBefore(const std::string& Remote) const {
    return FTries.count(Remote) > 0 || GivenUp.count(Remote) > 0;
  }
  // Whether Remote waits behind the recordings that did not fail since one was given up.
  bool Behind(const std::string& Remote) const { return FLinkBlamed.count(Remote) > 0; }
  // Milliseconds from now until Remote, given up, is due again; 0 when it is due or was
  // not given up.
  uint32_t DueInMs(const std::string& Remote) const;

  // Remote names given up; the scan skips them until they are due again.
  std::set<std::string> GivenUp;

private:
  uint32_t Now() const { return FClock(); }

  TClock FClock;
  int FFailures = 0;         // failed openings and lost connections since the device last worked
  uint32_t FPauseMs = 0;     // the pause the last of them started
  bool FAsking = false;      // an opening is on its way, asked at FAskedAt
  uint32_t FAskedAt = 0;
  bool FSilent = false;      // no answer since FSilentSince
  bool FAfterLoss = false;   // the link was lost and no opening has failed since
  uint32_t FSilentSince = 0;
  uint32_t FRetryTick = 0;   // no opening before this tick while it keeps failing
  bool FOpen = false;
  bool FHeldSaid = false;    // this connection's long hold was taken
  uint32_t FOpenedTick = 0;
  bool FBlaming = false;     // a recording was given up since the device last worked
  std::set<std::string> FLinkBlamed;  // recordings whose failure since was the link's
  std::map<std::string, int> FTries;  // failed tries by remote name
  std::map<std::string, std::set<std::string>> FWays;  // how those tries failed
  std::set<std::string> FAlike;  // given up after tries that all failed the same way
  std::map<std::string, uint32_t> FGivenUpAt;  // the tick each was given up at
  std::set<std::string> FForGood;              // given up for good, also in GivenUp
};

}  // namespace corvanta
