#include "LinkRetry.h"

#include <algorithm>

namespace corvanta {

namespace {
// Tick counts wrap: a span is the unsigned difference.
bool Passed(uint32_t Now, uint32_t Since, uint32_t Ms) { return Now - Since >= Ms; }
}  // namespace

void TLinkRetry::Asking() {
  if (FAsking) return;
  FAsking = true;
  FAskedAt = Now();
}

void TLinkRetry::LinkFailed(bool Opening) {
  // A connection that held for the longest pause showed the device works: this loss is
  // news again and the pause starts afresh.
  if (HeldLong()) Worked();
  FOpen = false;
  ++FFailures;
  const uint32_t now = Now();
  // Silent since the first opening it left unanswered after its last answer. A lost link
  // is no silence: the device answered until then, and a single glitch may reach the
  // opening after it too, so the silence of a device that lost its link starts only when
  // that opening has failed, whatever it waited.
  if (!Opening) {
    FSilent = false;
    FAfterLoss = true;
  } else if (!FSilent) {
    FSilentSince = FAsking && !FAfterLoss ? FAskedAt : now;
    FSilent = true;
    FAfterLoss = false;
  }
  FAsking = false;
  // After the first failure at once (a single glitch), then 2, 4, 8 ... units; and never
  // shorter than kSilenceFactor times as long as the device has been silent, so that a
  // fleet that does not answer is tried less and less often whatever its lines (an
  // opening that waits 25 s for its answer is not repeated at once). A thousand devices
  // failing together are cheapest tried together: each wake of the program costs more
  // than a device's part in it.
  const int shift = std::min(FFailures - 1, 8);
  const uint32_t grown = FFailures <= 1 ? 0 : std::min<uint32_t>(1u << shift, kMaxPauseUnits) * UnitMs;
  const uint64_t silence = FSilent ? uint64_t{now - FSilentSince} * kSilenceFactor : 0;
  FPauseMs = static_cast<uint32_t>(std::max<uint64_t>(grown, std::min<uint64_t>(silence, LongestPauseMs())));
  FRetryTick = now + FPauseMs;
}

void TLinkRetry::Opened() {
  FAsking = false;
  FSilent = false;
  FOpen = true;
  FHeldSaid = false;
  FOpenedTick = Now();
}

bool TLinkRetry::MayOpen() const { return FFailures == 0 || static_cast<int32_t>(Now() - FRetryTick) >= 0; }

uint32_t TLinkRetry::PauseLeftMs() const { return MayOpen() ? 0 : FRetryTick - Now(); }

uint32_t TLinkRetry::Pause() const { return FFailures == 0 ? 0 : FPauseMs; }

bool TLinkRetry::HeldLong() {
  if (!FOpen || FHeldSaid || !Passed(Now(), FOpenedTick, LongestPauseMs())) return false;
  FHeldSaid = true;
  return true;
}

void TLinkRetry::Worked() {
  FFailures = 0;
  FSilent = false;
  FAfterLoss = false;
  FAsking = false;  // an opening asked before no longer counts the silence
  FBlaming = false;
  FLinkBlamed.clear();
}

TLinkRetry::TFailure TLinkRetry::DownloadFailed(const std::string& Remote, bool Lost, const std::string& Way) {
  if (!(Lost && FBlaming && !GivenUp.count(Remote))) FWays[Remote].insert(Way);
  if (GivenUp.count(Remote)) {
    // A try after the pause: given up again after as many tries, without a word more.
    if (++FTries[Remote] >= kGiveUpTries) {
      GiveUp(Remote);
      FBlaming = true;
    }
    return TFailure::Again;
  }
  if (Lost && FBlaming) {
    FLinkBlamed.insert(Remote);
    return TFailure::LinkAtFault;
  }
  const int tries = ++FTries[Remote];
  if (tries < kGiveUpTries) return tries == 1 ? TFailure::First : TFailure::Again;
  GiveUp(Remote);
  FBlaming = true;
  return TFailure::GivenUp;
}

bool TLinkRetry::DownloadCompleted(const std::string& Remote) {
  const bool given = GivenUp.erase(Remote) > 0;
  FGivenUpAt.erase(Remote);
  FWays.erase(Remote);
  FAlike.erase(Remote);
  FForGood.erase(Remote);
  FTries.erase(Remote);
  Worked();
  return given;
}

void TLinkRetry::GiveUp(const std::string& Remote) {
  GivenUp.insert(Remote);
  const auto ways = FWays.find(Remote);
  if (ways != FWays.end() && ways->second.size() == 1) FAlike.insert(Remote);
  else FAlike.erase(Remote);
  FWays.erase(Remote);
  FTries.erase(Remote);
  FGivenUpAt[Remote] = Now();
}

bool TLinkRetry::GiveUpForGood(const std::string& Remote) {
  GivenUp.insert(Remote);
  return FForGood.insert(Remote).second;
}

void TLinkRetry::Forget(const std::string& Remote) {
  GivenUp.erase(Remote);
  FGivenUpAt.erase(Remote);
  FForGood.erase(Remote);
  FTries.erase(Remote);
  FWays.erase(Remote);
  FAlike.erase(Remote);
  FLinkBlamed.erase(Remote);
}

uint32_t TLinkRetry::DueInMs(const std::string& Remote) const {
  if (!GivenUp.count(Remote)) return 0;
  const auto at = FGivenUpAt.find(Remote);
  if (at == FGivenUpAt.end()) return LongestPauseMs();
  const uint32_t gone = Now() - at->second;
  return gone >= LongestPauseMs() ? 0 : LongestPauseMs() - gone;
}

}  // namespace corvanta
