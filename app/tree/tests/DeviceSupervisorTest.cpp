// The device object's link policy on a clock of the test's: each step a job's outcome
// and what the policy answers (say it or not, end the wait, fetch the kept downloads
// again) and how long an opening waits after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceSupervisor.h"
#include "PublicDef.h"

using namespace corvanta;

namespace {

constexpr auto Open = TJobKind::Open;
constexpr auto Close = TJobKind::Close;
constexpr auto Status = TJobKind::Status;
constexpr auto RecList = TJobKind::RecList;
constexpr auto RecRead = TJobKind::RecRead;

struct TStep {
  const char* What;
  TJobKind Kind;
  int32_t Code;
  const char* Err;
  bool Own = true;        // the device object's own job, else a window's
  bool Ended = false;     // a download that cost the connection
  uint32_t Advance = 0;   // milliseconds that pass before it
  // What the policy answers.
  bool Say = false;
  bool PauseOver = false;
  bool Resume = false;
  uint32_t WaitUnits = 0;  // the wait before the next opening after it, in units
  bool Queued = false;     // the device object's own list reads or downloads still queued after it
};

struct DeviceSupervisorTest : ::testing::Test {
  uint32_t Clock = 5000;
  TDeviceSupervisor Policy{[this] { return Clock; }};
  const uint32_t Unit = TLinkRetry::UnitMs;

  TJobOutcome Outcome(const TStep& S, const std::string& Remote = "R1") const {
    TJobOutcome o;
    o.Kind = S.Kind;
    o.Code = S.Code;
    o.ErrText = S.Err;
    o.Own = S.Own;
    o.EndedConnection = S.Ended;
    o.Connected = S.Code == 0 && S.Kind != Close;
    o.OnLine = true;
    // What tells one step from another: the command of its kind.
    o.Command = S.Kind == Status    ? "DEVICESTATUS"
                : S.Kind == RecList ? "REC_READLIST=FAULT"
                                    : "REC_READ=FAULT," + Remote;
    o.Download = {"FAULT", Remote, "/data/FAULT/*", true};
    // Polled and scanned: every connection is asked a status and a list.
    o.Polls = true;
    o.Scans = true;
    o.OwnWorkQueued = S.Queued;
    return o;
  }

  void Run(const std::vector<TStep>& Steps) {
    for (const TStep& s : Steps) {
      SCOPED_TRACE(s.What);
      Clock += s.Advance;
      const TLinkActions a = Policy.Finished(Outcome(s));
      EXPECT_EQ(a.SayError, s.Say);
      EXPECT_EQ(a.PauseOver, s.PauseOver);
      EXPECT_EQ(a.Resume, s.Resume);
      EXPECT_EQ(Policy.WaitMs(), s.WaitUnits * Unit);
      EXPECT_EQ(Policy.MayOpen(), s.WaitUnits == 0);
    }
  }
};

TEST_F(DeviceSupervisorTest, EachFailureIsSaidOnceAndTheDeviceIsOpenedAgainAfterAPauseThatOnlyWorkResets) {
  Run({
      // What, kind, code, text, own, ended, advance; say, pause over, resume, wait units.
      {"an opening fails", Open, 10061, "refused", true, false, 0, true, false, false, 0},
      {"the poll behind it", Status, rc::CmmNotOpen, "not open", true, false, 0, false, false, false, 0},
      {"the same failure again", Open, 10061, "refused", true, false, 0, false, false, false, 2},
      // Silent for 2 s since the first: three times that, more than the 4 units grown.
      {"a new failure", Open, 10060, "time-out", true, false, 2000, true, false, false, 6},
      {"opened after the pause", Open, 0, "OK", true, false, 6000, false, true, true, 0},
      {"a list read loses the link", RecList, 10054, "reset", true, false, 0, true, false, false, 8},
      {"a download behind it", RecRead, rc::CmmNotOpen, "not open", true, false, 0, false, false, false, 8},
      {"opened again", Open, 0, "OK", true, false, 8000, false, true, true, 0},
      {"lost again before it worked", RecList, 10054, "reset", true, false, 0, false, false, false, 16},
      {"opened again", Open, 0, "OK", true, false, 16000, false, true, true, 0},
      {"a download completes", RecRead, 0, "OK", true, false, 0, false, true, false, 0},
      {"a list read answers", RecList, 0, "OK", true, false, 0, false, false, false, 0},
      {"the next loss is news", RecList, 10054, "reset", true, false, 0, true, false, false, 0},
      {"a window's job that fails", TJobKind::Other, 7, "bad", false, false, 0, true, false, false, 0},
      {"closed", Close, 0, "OK", true, false, 0, false, false, false, 0},
      {"a list read after the close", RecList, 7, "bad", true, false, 0, true, false, false, 0},
      {"the same failure of the list", RecList, 7, "bad", true, false, 0, false, false, false, 0},
  });
}

// An opening that waited long for an answer counts its wait as the device's silence: the
// next opening waits three times as long as the device has been silent since it was first
// asked.
TEST_F(DeviceSupervisorTest, AnOpeningThatWaitedLongCountsItsWaitAsSilence) {
  TJobOutcome o = Outcome({"", Open, 10060, "time-out"});
  for (const uint32_t units : {75u, 240u}) {
    Policy.Opening();
    Clock += 25 * Unit;
    Policy.Finished(o);
    EXPECT_EQ(Policy.WaitMs(), units * Unit);
    Clock += Policy.WaitMs();
  }
}

// A device that spoils an answer now and then gets through the work of a connection
// between its glitches (the status and the list read, each twice, and the downloads they
// start): its next loss is said and it is opened again at once, not waited out for
// minutes. A link that breaks somewhere on every connection, at the same step or at
// another, never gets through it: its pause grows and its losses after the first are not
// said, though the steps that broke it before answer now. Each read answering once is no
// proof: a link that cannot tell an answer repeated from the next gets through the first
// answers after an opening and breaks at the second.
TEST_F(DeviceSupervisorTest, OnlyAConnectionThatCompletesItsWorkShowsTheDeviceWorks) {
  const auto opened = [](uint32_t AfterMs) {
    return TStep{"opened", Open, 0, "OK", true, false, AfterMs, false, true, true, 0};
  };
  const TStep status{"a status read answers", Status, 0, "OK"};
  TStep listStarts{"the list read answers and starts downloads", RecList, 0, "OK"};
  listStarts.Queued = true;
  const TStep list{"the list read answers, but the work is not done", RecList, 0, "OK"};
  TStep listDone{"the list read answers, nothing to fetch: the connection's work is done", RecList, 0, "OK"};
  listDone.PauseOver = true;
  TStep statusDone{"the status read answers again: the connection's work is done", Status, 0, "OK"};
  statusDone.PauseOver = true;
  const auto lostAt = [](TJobKind Kind, const char* What, bool Say, uint32_t WaitUnits) {
    return TStep{What, Kind, 10054, "reset", true, false, 0, Say, false, false, WaitUnits};
  };
  Run({
      opened(0), status, listStarts,
      lostAt(RecRead, "a download loses the link", true, 0),
      opened(0),
      lostAt(Status, "lost at the status read this time", false, 2),
      opened(2000), status,
      lostAt(RecList, "the status read answered, lost at the list", false, 4),
      opened(4000), status, listStarts,
      lostAt(RecRead, "both answered, lost at a download", false, 8),
      opened(8000), status, list, status,
      lostAt(RecList, "each answered once, lost at the second list read", false, 16),
      opened(16000), status, list, list,
      lostAt(Status, "the list read answered twice, lost at the second status read", false, 32),
      opened(32000), status, list, status, listDone, status,
      lostAt(Status, "a loss after the work was done is news, tried at once", true, 0),
      opened(0), list,
      lostAt(RecList, "lost again before the status answered", false, 2),
      opened(2000), status, list, list, statusDone,
  });
  EXPECT_EQ(Policy.PauseReason(), "reset");
}

// A failure that stays is said once for its code, whatever its text: a device's own text
// may come spoilt, differing at each read. A measurement window's reads, as often as it
// shows them, are said so too, and not at all while the device cannot be reached.
TEST_F(DeviceSupervisorTest, AFailureThatStaysIsSaidOnceForItsCodeWhateverItsText) {
  const struct {
    const char* What;
    TJobKind Kind;
    int32_t Code;
    const char* Err;
    bool Own;
    bool Say;
  } steps[] = {
      {"an opening fails", Open, -100, "Bad session", true, true},
      {"the same code, its text spoilt", Open, -100, "Ba\x9b session", true, false},
      {"and spoilt otherwise", Open, -100, "Bad\xdfsession", true, false},
      {"another code is news", Open, 10060, "time-out", true, true},
      {"the first code again", Open, -100, "Bad sess1on", true, false},
      {"a measurement while it cannot be reached", TJobKind::Measure, rc::CmmNotOpen, "not open", false, false},
      {"and the next", TJobKind::Measure, rc::CmmNotOpen, "not open", false, false},
      {"opened", Open, 0, "OK", true, false},
      {"a status read fails", Status, -100, "Bad session", true, true},
      {"again, spoilt", Status, -100, "Bad se\xa5sion", true, false},
      {"a measurement fails", TJobKind::Measure, -100, "Bad session", false, true},
      {"again, spoilt", TJobKind::Measure, -100, "Bad \x01ession", false, false},
      {"another code", TJobKind::Measure, 17, "no answer", false, true},
      {"the first code again", TJobKind::Measure, -100, "Bad session", false, false},
      {"a measurement answers", TJobKind::Measure, 0, "OK", false, false},
      {"the failure after it is news", TJobKind::Measure, -100, "Bad session", false, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.What);
    TJobOutcome o;
    o.Kind = s.Kind;
    o.Code = s.Code;
    o.ErrText = s.Err;
    o.Own = s.Own;
    o.OnLine = true;
    o.Connected = s.Kind != Open;  // the device stays connected after a failed read
    o.Command = s.Kind == Status ? "DEVICESTATUS" : s.Kind == Open ? "OPEN" : "MEASURE_GETDATA";
    EXPECT_EQ(Policy.Finished(o).SayError, s.Say);
    Clock += Policy.WaitMs();
  }
}

TEST_F(DeviceSupervisorTest, TheOpeningAfterAFailureIsSaidOnceUntilTheDeviceWorks) {
  const TStep openFails{"", Open, 10061, "refused"};
  const TStep downloaded{"", RecRead, 0, "OK"};
  const struct {
    const char* What;
    const TStep* Before;  // fed before the opening, if any
    bool Ok;
    bool Said;
  } cases[] = {
      {"a first opening", nullptr, true, true},
      {"after a failure", &openFails, true, true},
      {"after another failure", &openFails, true, false},
      {"a failed opening", nullptr, false, false},
      {"after a download completed", &downloaded, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Before) Policy.Finished(Outcome(*c.Before));
    EXPECT_EQ(Policy.SayOpened(c.Ok), c.Said);
  }
}

TEST_F(DeviceSupervisorTest, AnOwnDownloadIsGivenUpOnceAfterAFewTriesAndTheUserAsksForItAgain) {
  Policy.Finished(Outcome({"", Open, 0, "OK"}));
  const TStep fails{"", RecRead, 7, "bad"};
  const struct {
    const char* What;
    bool Say;
    const char* GivenUp;
  } tries[] = {{"first", true, ""}, {"second", false, ""}, {"third", false, "R1"}};
  for (const auto& t : tries) {
    SCOPED_TRACE(t.What);
    const TLinkActions a = Policy.Finished(Outcome(fails));
    EXPECT_EQ(a.SayError, t.Say);
    EXPECT_EQ(a.GivenUp, t.GivenUp);
    EXPECT_EQ(a.GivenUpDueMs, *t.GivenUp ? TLinkRetry::LongestPauseMs() : 0u);
  }
  EXPECT_EQ(Policy.GivenUp().count("R1"), 1u);
  EXPECT_FALSE(Policy.Retry().MayFetch("R1"));
  Policy.Asked("R1");
  EXPECT_TRUE(Policy.Retry().MayFetch("R1"));
  EXPECT_FALSE(Policy.DownloadCompleted("R1"));
}

TEST_F(DeviceSupervisorTest, ADownloadTheUserAskedForIsFetchedAgainAfterEachOpeningAndGivenUpAfterAFew) {
  const TStep opened{"", Open, 0, "OK"};
  const TStep broken{"", RecRead, 10054, "reset", false, true};
  std::vector<TDownload> queued;
  auto queue = [&](const TDownload& D) {
    queued.push_back(D);
    return "REC_READ=FAULT," + D.Remote;
  };
  Policy.Finished(Outcome(opened));
  EXPECT_TRUE(Policy.Finished(Outcome(broken)).SayError);
  const struct {
    int Queued;
    size_t GivenUp;
    bool Say;  // its failure after the resumption
  } rounds[] = {{1, 0, false}, {1, 0, false}, {1, 0, false}, {0, 1, false}};
  int round = 0;
  for (const auto& r : rounds) {
    SCOPED_TRACE(++round);
    ASSERT_TRUE(Policy.Finished(Outcome(opened, "R1")).Resume);
    queued.clear();
    const TResumed resumed = Policy.Resume(queue);
    EXPECT_EQ(resumed.Queued, r.Queued);
    ASSERT_EQ(resumed.GivenUp.size(), r.GivenUp);
    if (r.Queued) {
      ASSERT_EQ(queued.size(), 1u);
      EXPECT_EQ(queued[0].Contener, "FAULT");
      EXPECT_EQ(queued[0].Local, "/data/FAULT/*");
      EXPECT_TRUE(queued[0].Binary);
      EXPECT_EQ(Policy.Finished(Outcome(broken)).SayError, r.Say);
    }
  }
  EXPECT_EQ(Policy.GivenUp().count("R1"), 1u);
  // The user closing the device drops what was kept.
  Policy.Finished(Outcome(opened));
  Policy.Finished(Outcome(broken, "R2"));
  Policy.Closing(true);
  EXPECT_TRUE(Policy.CloseQueued());
  EXPECT_EQ(Policy.Resume(queue).Queued, 0);
  Policy.Finished(Outcome({"", Close, 0, "OK"}));
  EXPECT_FALSE(Policy.CloseQueued());
}

}  // namespace

namespace {

// The acknowledgement the device object asks for after its own download: a device that
// keeps none (the relay's unknown command, a recorder's function or shell command not
// implemented) is said once in a plain line, a recording that needs none (a card copy,
// one acknowledged before) not at all; neither is an error. One the user asked for in a
// window, and a real failure, are errors as before.
TEST(AcknowledgementAfterReading, WhatTheDeviceHasNotIsNoError) {
  struct {
    int32_t Code;
    bool Own;
    bool SayError, SayNoAck;
  } const cases[] = {
      {0, true, false, false},
      {rc::UnknownCommand, true, false, true},   // the relay
      {rc::UnknownCommand, true, false, false},  // said once for the device
      {rc::NotImplemented, true, false, false},
      {rc::UnknownShellCmd, true, false, false},
      {-613, true, false, false},                // Trvk: not implemented
      {-615, true, false, false},                // Trvk: a card copy, acknowledged before
      {rc::UnknownCommand, false, true, false},  // the user's, in the recordings window
      {-610, true, true, false},                 // Trvk: busy
  };
  TDeviceSupervisor policy;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Code) + (c.Own ? " own" : " window's"));
    TJobOutcome o;
    o.Kind = TJobKind::RecAck;
    o.Code = c.Code;
    o.Own = c.Own;
    o.Connected = true;
    o.OnLine = true;
    o.Command = "REC_ACK=FAULT,R1";
    const TLinkActions a = policy.Finished(o);
    EXPECT_EQ(a.SayError, c.SayError);
    EXPECT_EQ(a.SayNoAck, c.SayNoAck);
  }
  EXPECT_EQ(AckAnswer(-615), TAckAnswer::NotNeeded);
  EXPECT_EQ(AckAnswer(rc::UnknownCommand), TAckAnswer::NoAck);
  EXPECT_EQ(AckAnswer(203), TAckAnswer::Failed);
}

}  // namespace
