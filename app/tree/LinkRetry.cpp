#include "LinkRetry.h"

#include <algorithm>

namespace corvanta {

namespace {
// Tick counts wrap: a span is the unsigned difference.
bool Passed(uint32_t Now, uint32_t Since, uint32_t Ms) { return Now - Since >= Ms; }
}  // namespace

void TLinkRetry::LinkFailed() {
  // A connection that held for the longest pause showed the device works: this loss is
  // news again and the pause starts afresh.
  if (HeldLong()) Worked();
  FOpen = false;
  if (FFailures++ == 0) FFailingSince = Now();
  // At once after the first failure (a single glitch), then 2, 4, 8 ... units, and never
  // less than the device has been failing: a device whose openings time out after many
  // seconds is tried as seldom as one that refuses at once, whatever its line.
  FPauseMs = 0;
  if (FFailures > 1) {
    const int shift = std::min(FFailures - 1, 8);
    const uint32_t grown = std::min<uint32_t>(1u << shift, kMaxPauseUnits) * UnitMs;
    FPauseMs = std::max(grown, std::min(Now() - FFailingSince, LongestPauseMs()));
  }
  FRetryTick = Now() + FPauseMs;
}

void TLinkRetry::Opened() {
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
  FBlaming = false;
  FLinkBlamed.clear();
}

TLinkRetry::TFailure TLinkRetry::DownloadFailed(const std::string& Remote, bool Lost) {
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
  FTries.erase(Remote);
  Worked();
  return given;
}

void TLinkRetry::GiveUp(const std::string& Remote) {
  GivenUp.insert(Remote);
  FTries.erase(Remote);
  FGivenUpAt[Remote] = Now();
}

void TLinkRetry::Forget(const std::string& Remote) {
  GivenUp.erase(Remote);
  FGivenUpAt.erase(Remote);
  FTries.erase(Remote);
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
