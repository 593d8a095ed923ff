// The device object's rules for a failing link, on a clock of the test's: the pause that
// grows whatever fails, and as long as the device has been failing, and is reset only by a completed download (or a connection that
// held long), the one recording given up where the fault lies, and its later tries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkRetry.h"

using namespace corvanta;

namespace {

using TFailure = TLinkRetry::TFailure;

struct LinkRetryTest : ::testing::Test {
  uint32_t Clock = 1000;
  TLinkRetry Retry{[this] { return Clock; }};
  const uint32_t Unit = TLinkRetry::UnitMs;
  const uint32_t Longest = TLinkRetry::LongestPauseMs();
};

TEST_F(LinkRetryTest, ThePauseGrowsWithEveryLossUpToTheLongestAndOnlyACompletedDownloadResetsIt) {
  // Failures so far, the pause in units: at once after the first, then 2, 4, 8 ...
  const struct {
    int Failures;
    uint32_t Units;
  } cases[] = {{1, 0}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {6, 32}, {7, 64}, {8, 128}, {9, 240}, {10, 240}, {12, 240}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Failures);
    while (Retry.Failures() < c.Failures) {
      // Each connection opens, and its status and list reads succeed (nothing is fed for
      // them), before a step loses it.
      Retry.Opened();
      Clock += 10;
      Retry.LinkFailed();
    }
    EXPECT_EQ(Retry.Pause(), c.Units * Unit);
    if (c.Units == 0) continue;
    Clock += c.Units * Unit - 1;
    EXPECT_FALSE(Retry.MayOpen());
    Clock += 1;
    EXPECT_TRUE(Retry.MayOpen());
  }
  EXPECT_FALSE(Retry.DownloadCompleted("R1"));  // it was not given up
  EXPECT_EQ(Retry.Failures(), 0);
  EXPECT_EQ(Retry.Pause(), 0u);
}

TEST_F(LinkRetryTest, ADeviceWhoseOpeningsWaitLongIsTriedLessOftenTheLongerItIsSilent) {
  // Each opening waits 25 s for an answer that never comes: the pause is three times the
  // time since the first opening began, up to the longest; not at once even after the first.
  const uint32_t units[] = {75, 240, 240};
  for (const uint32_t u : units) {
    SCOPED_TRACE(u);
    Retry.Asking();
    Clock += 25 * Unit;
    Retry.LinkFailed(true);
    EXPECT_EQ(Retry.Pause(), u * Unit);
    Clock += Retry.Pause();
    EXPECT_TRUE(Retry.MayOpen());
  }
  // Once it answers, a lost connection is no silence: the device answered until then. The
  // opening after it may meet the same glitch, however long it waits for it: it costs the
  // grown pause alone, and the silence counts from its failure; the next opening refused
  // then waits three times as long as the device has been silent since.
  Retry.Asking();
  Retry.Opened();
  Retry.Worked();
  Clock += 25 * Unit;
  Retry.LinkFailed();
  EXPECT_EQ(Retry.Pause(), 0u);
  Retry.Asking();
  Clock += 30 * Unit;
  Retry.LinkFailed(true);
  EXPECT_EQ(Retry.Pause(), 2 * Unit);
  Clock += 3 * Unit;
  Retry.Asking();
  Retry.LinkFailed(true);
  EXPECT_EQ(Retry.Pause(), 9 * Unit);
  // An opening asked for and dropped (the user took the device off line, and brings it
  // back an hour later): the silence counts from the new opening, which is tried again at
  // once after a refusal.
  Retry.Asking();
  Retry.Worked();  // as the user's choice of on or off line says
  Clock += 3600 * Unit;
  Retry.Asking();
  Retry.LinkFailed(true);
  EXPECT_EQ(Retry.Pause(), 0u);
}

TEST_F(LinkRetryTest, ACompletedDownloadOrAConnectionThatHeldLongMakesTheNextLossNews) {
  const struct {
    const char* What;
    bool Download;     // a download completes on the connection
    uint32_t HeldMs;   // how long the connection held
    int FailuresAfter; // after the loss that ends it
  } cases[] = {
      {"status and list only", false, 1000, 4},
      {"a download completed", true, 1000, 1},
      {"held for the longest pause", false, 240 * 1000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TLinkRetry r([this] { return Clock; });
    for (int i = 0; i < 3; ++i) {
      r.Opened();
      r.LinkFailed();
    }
    r.Opened();
    if (c.Download) r.DownloadCompleted("R1");
    Clock += c.HeldMs * Unit / 1000;
    r.LinkFailed();
    EXPECT_EQ(r.Failures(), c.FailuresAfter);
  }
}

TEST_F(LinkRetryTest, OneRecordingIsGivenUpWhereTheLinkFailsAtTheSamePointAndIsTriedAgainOnceDue) {
  // R2 breaks the link three times: given up.
  EXPECT_EQ(Retry.DownloadFailed("R2", true), TFailure::First);
  EXPECT_EQ(Retry.DownloadFailed("R2", true), TFailure::Again);
  EXPECT_EQ(Retry.DownloadFailed("R2", true), TFailure::GivenUp);
  EXPECT_FALSE(Retry.MayFetch("R2"));
  EXPECT_EQ(Retry.DueInMs("R2"), Longest);
  // The link breaks at the same point of every connection: R3, fetched there now, is not
  // held at fault, and waits behind the others.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Retry.DownloadFailed("R3", true), TFailure::LinkAtFault);
  EXPECT_EQ(Retry.GivenUp.count("R3"), 0u);
  EXPECT_TRUE(Retry.MayFetch("R3"));
  EXPECT_TRUE(Retry.Behind("R3"));
  // A failure of its own that keeps the link is the recording's.
  EXPECT_EQ(Retry.DownloadFailed("R4", false), TFailure::First);
  // R1 arrives: the device works; a next loss is held against its recording again.
  EXPECT_FALSE(Retry.DownloadCompleted("R1"));
  EXPECT_FALSE(Retry.Behind("R3"));
  EXPECT_EQ(Retry.DownloadFailed("R3", true), TFailure::First);
  // R2 is due once the longest pause has passed since it was given up.
  Clock += Longest - 1;
  EXPECT_FALSE(Retry.MayFetch("R2"));
  EXPECT_EQ(Retry.DueInMs("R2"), 1u);
  Clock += 1;
  EXPECT_TRUE(Retry.MayFetch("R2"));
  // Its tries fail as many times again: given up again without a word, due later again.
  for (int i = 0; i < TLinkRetry::kGiveUpTries; ++i) EXPECT_EQ(Retry.DownloadFailed("R2", true), TFailure::Again);
  EXPECT_FALSE(Retry.MayFetch("R2"));
  Retry.DownloadCompleted("R1");
  Clock += Longest;
  ASSERT_TRUE(Retry.MayFetch("R2"));
  // It arrives: said as a recording given up before.
  EXPECT_TRUE(Retry.DownloadCompleted("R2"));
  EXPECT_EQ(Retry.GivenUp.count("R2"), 0u);
  EXPECT_FALSE(Retry.FailedBefore("R2"));
}

// A recording given up is due at the time its line promised, whatever made it fail and
// whether or not the device worked since (a disk that refused it, a device that breaks
// every connection).
TEST_F(LinkRetryTest, ARecordingGivenUpIsDueAtThePromisedTimeWhateverMadeItFail) {
  for (int i = 0; i < TLinkRetry::kGiveUpTries; ++i) Retry.DownloadFailed("H:2", false);
  ASSERT_EQ(Retry.GivenUp.count("H:2"), 1u);
  const uint32_t promised = Retry.DueInMs("H:2");
  EXPECT_EQ(promised, Longest);
  // The link fails all along: no download completes, no connection holds.
  for (int i = 0; i < 5; ++i) {
    Retry.Opened();
    Clock += 10;
    Retry.LinkFailed();
  }
  Clock += promised - 51;
  EXPECT_FALSE(Retry.MayFetch("H:2"));
  EXPECT_EQ(Retry.DueInMs("H:2"), 1u);
  Clock += 1;
  EXPECT_TRUE(Retry.MayFetch("H:2"));
  EXPECT_EQ(Retry.DueInMs("H:2"), 0u);
  // A device with nothing else to fetch: a connection that holds for the longest pause
  // shows it works, once a connection.
  Retry.Opened();
  EXPECT_FALSE(Retry.HeldLong());
  Clock += Longest;
  ASSERT_TRUE(Retry.HeldLong());
  EXPECT_FALSE(Retry.HeldLong());  // once a connection
  // Asked for by the user: tried afresh at once.
  Retry.GiveUp("R7");
  EXPECT_FALSE(Retry.MayFetch("R7"));
  Retry.Forget("R7");
  EXPECT_TRUE(Retry.MayFetch("R7"));
  EXPECT_FALSE(Retry.FailedBefore("R7"));
}

// A recording the device holds damaged is given up for good: said once, not due however
// long it waits, fetched again only when the user asks for it or a download of it
// completes (then a later giving up for good is said again).
TEST_F(LinkRetryTest, ARecordingGivenUpForGoodWaitsForTheUserOrItsArrival) {
  const struct {
    const char* What;
    void (*End)(TLinkRetry&, const std::string&);
    bool Cleared;
  } cases[] = {
      {"waits", [](TLinkRetry&, const std::string&) {}, false},
      {"another recording arrives", [](TLinkRetry& R, const std::string&) { R.DownloadCompleted("R1"); }, false},
      {"the user asks for it", [](TLinkRetry& R, const std::string& Remote) { R.Forget(Remote); }, true},
      {"a download of it completes", [](TLinkRetry& R, const std::string& Remote) { R.DownloadCompleted(Remote); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TLinkRetry r([this] { return Clock; });
    const auto giveUp = [&] {
      for (int i = 0; i < TLinkRetry::kGiveUpTries; ++i) r.DownloadFailed("H:9", false);
      return r.GiveUpForGood("H:9");
    };
    ASSERT_TRUE(giveUp());
    EXPECT_FALSE(r.GiveUpForGood("H:9"));  // said once
    EXPECT_EQ(r.GivenUp.count("H:9"), 1u);
    for (int pause = 0; pause < 3; ++pause) {
      Clock += Longest + 1;
      EXPECT_FALSE(r.MayFetch("H:9")) << pause;
    }
    c.End(r, "H:9");
    EXPECT_EQ(r.MayFetch("H:9"), c.Cleared);
    EXPECT_EQ(r.GivenUp.count("H:9"), c.Cleared ? 0u : 1u);
    EXPECT_EQ(giveUp(), c.Cleared);  // said again only after it was cleared
    EXPECT_FALSE(r.MayFetch("H:9"));
  }
}

}  // namespace

namespace {

// A recording is held damaged in the device only when every try that gave it up failed
// the same way (the same code at the same place of the same file): a link that spoils
// answers fails it at another place each time.
TEST_F(LinkRetryTest, OnlyTriesThatFailAlikeShowARecordingDamagedInTheDevice) {
  const std::string line3 = "111 Error in line 3 of R1.cfg", line13 = "111 Error in line 13 of R1.cfg";
  const struct {
    const char* What;
    std::vector<std::string> Ways;  // how each try failed
    bool Alike;
  } cases[] = {
      {"the same place each time", {line3, line3, line3}, true},
      {"another place each time", {line13, line3, "111 Error in line 7 of R1.cfg"}, false},
      {"the same place twice", {line3, line13, line3}, false},
      {"another code at the same place", {line3, "203 Error in line 3 of R1.cfg", line3}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string remote = "R" + std::to_string(++n);
    TFailure last = TFailure::First;
    for (const std::string& way : c.Ways) last = Retry.DownloadFailed(remote, false, way);
    EXPECT_EQ(last, TFailure::GivenUp);
    EXPECT_EQ(Retry.FailedAlike(remote), c.Alike);
    // Asked for by hand, it starts afresh.
    Retry.Forget(remote);
    EXPECT_FALSE(Retry.FailedAlike(remote));
  }
}

}  // namespace
