// Answer checks, retries and injected faults: each gives its code, never a hang, and
// the next request (on a new connection where the old one broke) works.
#include <filesystem>
#include <future>
#include <thread>

#include "OrxFixture.h"

using namespace corvanta::sim;
using namespace std::chrono_literals;

TEST_F(OrxTest, AnswerChecksByVersionAndChannel) {
  struct Case { int version; int channel; SimFault::Kind kind; int code; int32_t result; } cases[] = {
      {1, 0, SimFault::ErrorAnswer, 0, 26},  {1, 1, SimFault::ErrorAnswer, 0, 0},
      {1, 0, SimFault::WrongType, 0, 26},    {1, 1, SimFault::WrongType, 0, 0},
      {2, 0, SimFault::ErrorAnswer, 1, 25},  {2, 0, SimFault::ErrorAnswer, 2, 19},
      {2, 0, SimFault::ErrorAnswer, 3, 26},  {2, 0, SimFault::ErrorAnswer, 4, 27},
      {2, 0, SimFault::ErrorAnswer, 5, 28},  {2, 1, SimFault::ErrorAnswer, 5, 29},
      {2, 0, SimFault::ErrorAnswer, 8, 31},  {2, 1, SimFault::ErrorAnswer, 8, 28},
      {2, 1, SimFault::ErrorAnswer, 9, 28},  {2, 0, SimFault::WrongType, 0, 28},
      {3, 0, SimFault::ErrorAnswer, 27, 27}, {3, 1, SimFault::ErrorAnswer, -5, -5},
      {3, 1, SimFault::ErrorAnswer, 0, 28},  {3, 1, SimFault::WrongType, 0, 28},
  };
  for (const Case& c : cases) {
    SimOptions o;
    o.ProtocolVersion = c.version;
    Start(o);
    SimFault f;
    f.What = c.kind;
    f.Type = 'K';
    f.Code = c.code;
    Sim->Inject(f);
    uint8_t value = 0;
    EXPECT_EQ(M.ReadCtrl(Id + c.channel, 3, &value), c.result) << c.version << "/" << c.channel << "/" << c.code;
    EXPECT_EQ(M.ReadCtrl(Id + c.channel, 3, &value), 0);  // the next one is fine
    M.DelDev(Id);
  }
  Id = -1;
}

TEST_F(OrxTest, ChecksumComplaintsOfTheMainProcessorAreTriedOnceMore) {
  Dev.AddMemory(0, 0, 64, 3);
  Dev.AddMemory(1, 0, 64, 3);
  Start();
  struct Case { int channel; int code; int times; int32_t result; size_t requests; } cases[] = {
      {0, 21, 1, 0, 2}, {0, 22, 1, 0, 2}, {0, 21, 2, 21, 2}, {1, 22, 1, 22, 1}, {0, 27, 1, 27, 1},
  };
  for (const Case& c : cases) {
    Sim->ClearRequests();
    SimFault f;
    f.What = SimFault::ErrorAnswer;
    f.Type = 'R';
    f.Code = c.code;
    f.Times = c.times;
    Sim->Inject(f);
    uint8_t buf[64];
    EXPECT_EQ(M.ReadMem(Id + c.channel, buf, 0, 64), c.result) << c.channel << "/" << c.code;
    EXPECT_EQ(Sim->Requests().size(), c.requests) << c.channel << "/" << c.code;
    Sim->ClearFaults();
  }
}

TEST_F(OrxTest, MalformedAnswersGiveClearErrors) {
  Dev.AddMemory(0, 0, 64, 3);
  Dev.PutFile("A:\\X.BIN", "0123456789");
  Start();
  OpenSession();
  uint8_t buf[64];

  // Longer than asked: 20, and the surplus does not spoil the next answer.
  Sim->Inject({SimFault::ExtraPayload, 'R', 0, 0, 1, 0, 0, 5000});
  EXPECT_EQ(M.ReadMem(Id, buf, 0, 64), CMM_ERR_ANSWER_TOO_LONG);
  EXPECT_EQ(M.ReadMem(Id, buf, 0, 64), 0);
  EXPECT_EQ(Sim->OpenConnections(), 1);

  // A memory read that delivers less than asked is an error, not a half-filled buffer.
  Sim->Inject({SimFault::WrongLength, 'R', 0, 0, 1, 0, 0, 10});
  EXPECT_EQ(M.ReadMem(Id, buf, 0, 64), CMM_ERR_ANSWER_LENGTH);

  // Fixed-size answers of another length.
  uint8_t nr = 0;
  ASSERT_EQ(M.SeOpenFile(Id, Ses, "A:\\X.BIN", 'R', &nr), 0);
  Sim->Inject({SimFault::WrongLength, 'F', 'C', 0, 1, 0, 0, 1});
  int32_t size = 0;
  EXPECT_EQ(M.SeGetFileSize(Id, Ses, nr, &size), CMM_ERR_ANSWER_LENGTH);
  Sim->Inject({SimFault::WrongLength, 'F', 'E', 0, 1, 0, 0, -1});
  TSeGuid g{};
  EXPECT_EQ(M.SeGetGuid(Id, Ses, nr, &g), CMM_ERR_ANSWER_TOO_LONG);
  Sim->Inject({SimFault::WrongLength, 'F', '9', 0, 1, 0, 0, 12});
  int32_t len = 10;
  uint8_t flag = 0;
  EXPECT_EQ(M.SeReadFileEx(Id, Ses, "A:\\X.BIN", 0, buf, &len, &flag), CMM_ERR_ANSWER_LENGTH);
  EXPECT_EQ(M.SeGetFileSize(Id, Ses, nr, &size), 0);
  EXPECT_EQ(size, 10);

  // A device status passes through; closing is tried up to five times.
  Sim->Inject({SimFault::Status, 'F', 'D', 0, 4, 0, -7, 0});
  EXPECT_EQ(M.SeCloseFile(Id, Ses, nr), 0);
  EXPECT_EQ(Sim->CountRequests('F', 'D'), 5u);
  Sim->Inject({SimFault::Status, 'F', 'D', 0, 5, 0, -7, 0});
  EXPECT_EQ(M.SeCloseFile(Id, Ses, 200), -7);

  // A frame too short for its own header: the stream cannot be trusted any more, and the
  // requests after it meet that failure, not a link the user closed.
  Sim->Inject({SimFault::ShortFrame, 'R', 0, 0, 1, 0, 0, 0});
  EXPECT_EQ(M.ReadMem(Id, buf, 0, 64), CMM_ERR_ANSWER_LENGTH);
  EXPECT_EQ(M.ReadMem(Id, buf, 0, 64), CMM_ERR_ANSWER_LENGTH);
  EXPECT_TRUE(Sim->WaitForOpenConnections(0, 5s));
  ASSERT_EQ(M.OpenDev(Id), 0);
  EXPECT_EQ(M.ReadMem(Id, buf, 0, 64), 0);
}

TEST_F(OrxTest, ABrokenConnectionIsReportedAndANewOneWorks) {
  Bytes data = Pattern(200000);
  Dev.PutFile("A:\\REC.DAT", data);
  Dev.AddMemory(0, 0, 100000, 1);
  Start();
  OpenSession();
  struct Case { SimFault fault; } cases[] = {
      {{SimFault::DropMidAnswer, 'F', '@', 1, 1, 0, 0, 0}},  // in the middle of a file
      {{SimFault::Drop, 'R', 0, 3, 1, 0, 0, 0}},             // between memory blocks
      {{SimFault::DropMidAnswer, 'R', 0, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    int r = ReadUnder(c.fault, 100000);
    EXPECT_EQ(r, CMM_WSAECONNRESET);
    M.CloseDev(Id);
    EXPECT_TRUE(Sim->WaitForOpenConnections(0, 5s));
    ASSERT_EQ(M.OpenDev(Id), 0);
    OpenSession();
    Bytes back;
    ASSERT_EQ(ReadFile("A:\\REC.DAT", back), 0);
    EXPECT_EQ(back, data);
  }
  // The device restarts under a running session.
  Sim->DropConnections();
  uint8_t b;
  EXPECT_EQ(M.ReadCtrl(Id, 1, &b), CMM_WSAECONNRESET);
}

// A read's answer echoes nothing of its request, but a device answers each request once
// and in order: an answer that comes twice (the previous one again, then its own, in one
// send) shows as a frame right behind the one taken. The repeat is dropped, the request's
// own answer taken, and the connection goes on: every byte read is the right one.
TEST_F(OrxTest, AnAnswerThatComesTwiceIsDroppedAndTheRequestGetsItsOwn) {
  Bytes data = Pattern(200000), memory = Pattern(100000, 3);
  Dev.PutFile("A:\\REC.DAT", data);
  Dev.AddMemory(0, 0, memory);
  Start();
  OpenSession();
  const SimFault cases[] = {
      {SimFault::Twice, 'F', '@', 1, 1, 0, 0, 0},  // in the middle of a file: a data answer again
      {SimFault::Twice, 'F', '@', 0, 1, 0, 0, 0},  // a file's first part: the size's answer again
      {SimFault::Twice, 'F', 'C', 0, 1, 0, 0, 0},  // the size: the opening's answer again
      {SimFault::Twice, 'F', 'D', 0, 1, 0, 0, 0},  // the closing: the last data answer again
      {SimFault::Twice, 'R', 0, 1, 1, 0, 0, 0},    // between memory blocks
  };
  for (const SimFault& f : cases) {
    SCOPED_TRACE(std::string(1, char(f.Type)) + char(f.Sub) + std::to_string(f.Skip));
    Sim->Inject(f);
    Bytes back, mem(memory.size());
    if (f.Type == 'F') {
      ASSERT_EQ(ReadFile("A:\\REC.DAT", back), 0);
      EXPECT_EQ(back, data);
    } else {
      ASSERT_EQ(M.ReadMem(Id, mem.data(), 0, int32_t(mem.size())), 0);
      EXPECT_EQ(mem, memory);
    }
    EXPECT_EQ(Sim->PendingFaults(), 0u);
    // The next requests are answered in step on the same connection.
    ASSERT_EQ(M.ReadMem(Id, mem.data(), 0, int32_t(mem.size())), 0);
    EXPECT_EQ(mem, memory);
    char link[4] = {};
    EXPECT_EQ(M.GetDrvStatus(Id, "LINK", link, 3), 0);
    EXPECT_STREQ(link, "1");
  }
  EXPECT_EQ(Sim->ConnectionsAccepted(), 1);
}

// A copy of an answer that comes late, alone, after the next request has gone out, while
// the device's answer to that request is held back a moment: a repeated answer that raced
// the next request. A read's answer echoes nothing of its request but its length; the
// parts of a transfer ask lengths that differ from the answers before them, so the copy
// is told apart and dropped and the request's own answer taken: every byte read is the
// right one, on the same connection.
TEST_F(OrxTest, ALateCopyOfAnAnswerIsNeverTakenForTheNextRequestsOwn) {
  Bytes data = Pattern(200000), memory = Pattern(100000, 3);
  Dev.PutFile("A:\\REC.DAT", data);
  Dev.AddMemory(0, 0, memory);
  Start();
  OpenSession();
  const SimFault cases[] = {
      {SimFault::Late, 'R', 0, 3, 1, 200, 0, 0},    // a memory block in the middle: the one before again
      {SimFault::Late, 'R', 0, 12, 1, 200, 0, 0},   // the last, shorter block
      {SimFault::Late, 'F', '@', 2, 1, 200, 0, 0},  // a part of a file in the middle
      {SimFault::Late, 'F', '@', 0, 1, 200, 0, 0},  // a file's first part: the size's answer again
      {SimFault::Late, 'F', 'D', 0, 1, 200, 0, 0},  // the closing: the last part again
  };
  for (const SimFault& f : cases) {
    SCOPED_TRACE(std::string(1, char(f.Type)) + char(f.Sub) + std::to_string(f.Skip));
    // The file's size is known from the first case on: its parts ask what the device gives.
    Sim->Inject(f);
    Bytes back, mem(memory.size());
    if (f.Type == 'F') {
      ASSERT_EQ(ReadFile("A:\\REC.DAT", back), 0);
      EXPECT_EQ(back, data);
    } else {
      ASSERT_EQ(M.ReadMem(Id, mem.data(), 0, int32_t(mem.size())), 0);
      EXPECT_EQ(mem, memory);
    }
    EXPECT_EQ(Sim->PendingFaults(), 0u);
    ASSERT_EQ(M.ReadMem(Id, mem.data(), 0, int32_t(mem.size())), 0);
    EXPECT_EQ(mem, memory);
    ASSERT_EQ(ReadFile("A:\\REC.DAT", back), 0);
    EXPECT_EQ(back, data);
    char link[4] = {};
    EXPECT_EQ(M.GetDrvStatus(Id, "LINK", link, 3), 0);
    EXPECT_STREQ(link, "1");
  }
  EXPECT_EQ(Sim->ConnectionsAccepted(), 1);
}

// A copy of an answer that comes after the answer was taken, before or after the next
// request goes out. A copy of an answer that no recent answer could be taken for is read
// away; a copy of one that could (a read of the same length as the one before it) shows
// that the stale one may have been taken: the link ends, and a new one works.
TEST_F(OrxTest, ACopyOfAnAnswerEndsTheLinkOnlyWhenThatAnswerCouldHaveBeenAStaleOne) {
  const Bytes memory = Pattern(256, 7);
  Dev.AddMemory(0, 0, memory);
  Start();
  struct Case {
    const char* Name;
    std::vector<int32_t> Before;  // the lengths of the reads before the one answered twice
    bool EndsLink;
  } cases[] = {
      {"told apart", {100}, false},
      // A device polled in rounds: only a copy of the answer just before can race a request.
      {"same length as three reads before", {64, 20, 100}, false},
      {"same length as the one before", {64}, true},
  };
  int repeats = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes before(128), a(64), b(100);
    for (int32_t n : c.Before) ASSERT_EQ(M.ReadMem(Id, before.data(), 0x80, n), 0);
    Sim->Inject({SimFault::Again, 'R', 0, 0, 1, 50, 0, 0});
    ASSERT_EQ(M.ReadMem(Id, a.data(), 0, 64), 0);
    EXPECT_EQ(a, Bytes(memory.begin(), memory.begin() + 64));
    ASSERT_TRUE(Sim->WaitForRepeats(++repeats, std::chrono::seconds(5)));
    char link[4] = {};
    if (c.EndsLink) {
      EXPECT_EQ(M.ReadMem(Id, b.data(), 0x10, 100), CMM_ERR_ANSWER_TYPE);
      EXPECT_EQ(M.GetDrvStatus(Id, "LINK", link, 3), 0);
      EXPECT_STREQ(link, "0");
      ASSERT_EQ(M.OpenDev(Id), 0);
    }
    ASSERT_EQ(M.ReadMem(Id, b.data(), 0x10, 100), 0);
    EXPECT_EQ(b, Bytes(memory.begin() + 0x10, memory.begin() + 0x10 + 100));
    EXPECT_EQ(M.GetDrvStatus(Id, "LINK", link, 3), 0);
    EXPECT_STREQ(link, "1");
  }
  EXPECT_EQ(Sim->ConnectionsAccepted(), 2);
}

TEST_F(OrxTest, AnAbortEndsAWaitAndIsNeverLost) {
  Dev.AddMemory(0, 0, 100000, 1);
  Start();
  // The device falls silent in the middle of a transfer; the abort ends the wait.
  Sim->Inject({SimFault::Silence, 'R', 0, 2, 1, 0, 0, 0});
  Bytes buf(100000);
  auto running = std::async(std::launch::async, [&] { return M.ReadMem(Id, buf.data(), 0, 100000); });
  ASSERT_TRUE(Sim->WaitForRequests(3, 10s));
  EXPECT_EQ(M.SetBreakFlag(Id + 3, 1), 0);  // any id of the device
  EXPECT_EQ(running.get(), CMM_ERR_ABORTED);

  // An abort asked for before an operation does not end the next one.
  EXPECT_EQ(M.SetBreakFlag(Id, 1), 0);
  EXPECT_EQ(M.ReadMem(Id, buf.data(), 0, 100000), 0);

  // An abort that arrives between two blocks still stops the transfer.
  struct Abort {
    OrxModule* M;
    int32_t Id;
    static void Callback(int32_t, intptr_t user, int32_t ev, double value) {
      auto* a = reinterpret_cast<Abort*>(user);
      if (ev == CMM_EV_AMOUNT && value >= 8192) a->M->SetBreakFlag(a->Id, 1);
    }
  } abort{&M, Id};
  ASSERT_EQ(M.RegisterCallBackFun(Id, reinterpret_cast<intptr_t>(&abort), &Abort::Callback), 0);
  Sim->ClearRequests();
  EXPECT_EQ(M.ReadMem(Id, buf.data(), 0, 100000), CMM_ERR_ABORTED);
  EXPECT_LE(Sim->Requests().size(), 2u);
  EXPECT_EQ(M.SetBreakFlag(99999, 1), CMM_ERR_TCP_UNKNOWN_ID);

  // Calls that send nothing to the device, made while the abort is pending, leave it.
  struct AbortAndAsk {
    OrxModule* M;
    int32_t Id;
    static void Callback(int32_t, intptr_t user, int32_t ev, double value) {
      auto* a = reinterpret_cast<AbortAndAsk*>(user);
      if (ev != CMM_EV_AMOUNT || value < 8192) return;
      a->M->SetBreakFlag(a->Id, 1);
      char out[8];
      a->M->GetDrvStatus(a->Id, "PROTOCOL_VER", out, 7);
      a->M->SetDrvParam(a->Id, "X", "1");
      a->M->RegisterCallBackFun(a->Id, user, &Callback);
    }
  } ask{&M, Id};
  ASSERT_EQ(M.RegisterCallBackFun(Id, reinterpret_cast<intptr_t>(&ask), &AbortAndAsk::Callback), 0);
  Sim->ClearRequests();
  EXPECT_EQ(M.ReadMem(Id, buf.data(), 0, 100000), CMM_ERR_ABORTED);
  EXPECT_LE(Sim->Requests().size(), 2u);
}

TEST_F(OrxTest, ALateAnswerWithinTheTimeOutArrivesAndNoAnswerTimesOut) {
  Start();
  Sim->Inject({SimFault::Delay, 'S', 0, 0, 1, 300, 0, 0});
  char status[6];
  int32_t value = 0;
  EXPECT_EQ(M.ReadS(Id, status, &value), 0);
  // No answer within the request's time-out (4 s for the short status): the connection
  // ends, as its stream can no longer be told apart from the next answers.
  Sim->Inject({SimFault::Silence, 'S', 0, 0, 1, 0, 0, 0});
  EXPECT_EQ(M.ReadS(Id, status, &value), CMM_WSAETIMEDOUT);
  EXPECT_TRUE(Sim->WaitForOpenConnections(0, 5s));
  char link[4] = {};
  EXPECT_EQ(M.GetDrvStatus(Id, "LINK", link, 3), 0);
  EXPECT_STREQ(link, "0");
  // The next request meets that failure at once, until the device is opened again.
  EXPECT_EQ(M.ReadS(Id, status, &value), CMM_WSAETIMEDOUT);
  EXPECT_EQ(Sim->CountRequests('S', 0), 2u);
  ASSERT_EQ(M.OpenDev(Id), 0);
  EXPECT_EQ(M.GetDrvStatus(Id, "LINK", link, 3), 0);
  EXPECT_STREQ(link, "1");
  EXPECT_EQ(M.ReadS(Id, status, &value), 0);
}

TEST_F(OrxTest, AnAnswerCutShortByAnAbortIsReadAwayBeforeTheNextRequest) {
  Dev.AddMemory(0, 0, Pattern(8192, 5));
  Dev.AddMemory(0, 0x10000, Pattern(8192, 6));
  Start();
  // Half of the answer arrives, the abort ends the wait, the rest comes later.
  struct Abort {
    OrxModule* M;
    int32_t Id;
    static void Callback(int32_t, intptr_t user, int32_t ev, double value) {
      auto* a = reinterpret_cast<Abort*>(user);
      if (ev == CMM_EV_AMOUNT && value > 0) a->M->SetBreakFlag(a->Id, 1);
    }
  } abort{&M, Id};
  ASSERT_EQ(M.RegisterCallBackFun(Id, reinterpret_cast<intptr_t>(&abort), &Abort::Callback), 0);
  Sim->Inject({SimFault::StallMidAnswer, 'R', 0, 0, 1, 300, 0, 0});
  Bytes buf(8192);
  EXPECT_EQ(M.ReadMem(Id, buf.data(), 0, 8192), CMM_ERR_ABORTED);
  ASSERT_EQ(M.RegisterCallBackFun(Id, 0, nullptr), 0);
  // The next answer is the next request's own, not the rest of the old one.
  ASSERT_EQ(M.ReadMem(Id, buf.data(), 0x10000, 8192), 0);
  EXPECT_EQ(buf, Pattern(8192, 6));
  EXPECT_EQ(Sim->OpenConnections(), 1);
}

namespace {

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

size_t Threads() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

}  // namespace

TEST_F(OrxTest, FaultsLeaveNoSocketOrThreadBehind) {
  Bytes data = Pattern(50000);
  Dev.PutFile("A:\\REC.DAT", data);
  Dev.AddMemory(0, 0, 20000, 1);
  Start();
  OpenSession();
  const size_t fds = OpenDescriptors(), threads = Threads();
  struct Case { SimFault fault; int32_t result; } cases[] = {
      {{SimFault::DropMidAnswer, 'F', '@', 0, 1, 0, 0, 0}, CMM_WSAECONNRESET},
      {{SimFault::Drop, 'R', 0, 1, 1, 0, 0, 0}, CMM_WSAECONNRESET},
      {{SimFault::ShortFrame, 'R', 0, 0, 1, 0, 0, 0}, CMM_ERR_ANSWER_LENGTH},
      {{SimFault::ExtraPayload, 'R', 0, 0, 1, 0, 0, 2 << 20}, CMM_ERR_ANSWER_TOO_LONG},
      {{SimFault::WrongLength, 'R', 0, 0, 1, 0, 0, 100}, CMM_ERR_ANSWER_LENGTH},
      {{SimFault::Status, 'F', '@', 0, 1, 0, -17, 0}, -17},
      {{SimFault::ErrorAnswer, 'R', 0, 0, 1, 0, 27, 0}, 27},
  };
  for (const Case& c : cases) {
    int r = ReadUnder(c.fault, 20000);
    EXPECT_EQ(r, c.result) << c.fault.What;
    // Whatever the fault did to the link, closing and opening again gives a working one.
    M.CloseDev(Id);
    ASSERT_TRUE(Sim->WaitForOpenConnections(0, 5s)) << c.fault.What;
    ASSERT_EQ(M.OpenDev(Id), 0);
    OpenSession();
    Bytes back;
    ASSERT_EQ(ReadFile("A:\\REC.DAT", back), 0) << c.fault.What;
    EXPECT_EQ(back, data);
    ASSERT_TRUE(Sim->WaitForOpenConnections(1, 5s));
    EXPECT_EQ(OpenDescriptors(), fds) << c.fault.What;
    EXPECT_EQ(Threads(), threads) << c.fault.What;
  }
}

TEST_F(OrxTest, AnAnswerThatComesAfterItWasGivenUpIsNotTakenForTheNextOne) {
  Dev.AddMemory(0, 0, Pattern(64, 5));
  Dev.AddMemory(0, 0x100, Pattern(64, 6));
  Start();
  // The device answers late; the abort gives the request up before any byte arrives.
  Sim->Inject({SimFault::Delay, 'R', 0, 0, 1, 1000, 0, 0});
  Bytes first(64), second(64);
  auto running = std::async(std::launch::async, [&] { return M.ReadMem(Id, first.data(), 0, 64); });
  ASSERT_TRUE(Sim->WaitForRequests(1, 10s));
  EXPECT_EQ(M.SetBreakFlag(Id, 1), 0);
  EXPECT_EQ(running.get(), CMM_ERR_ABORTED);
  // Sent at once, the next request gets its own answer: a version query on the second
  // processor's channel marks where the late answer ends.
  ASSERT_EQ(M.ReadMem(Id, second.data(), 0x100, 64), 0);
  EXPECT_EQ(second, Pattern(64, 6));
  auto r = Sim->Requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].Type, 0xFF);
  EXPECT_EQ(r[1].Channel, 1);
  EXPECT_EQ(M.ReadMem(Id, second.data(), 0, 64), 0);  // in step from then on, without more queries
  EXPECT_EQ(second, Pattern(64, 5));
  EXPECT_EQ(Sim->Requests().size(), 4u);

  // A late answer of megabytes is read away as well.
  Dev.SetMaxReadPart(4u << 20);
  Dev.PutFile("A:\\BIG.DAT", Pattern(2u << 20));
  OpenSession();
  uint8_t nr = 0;
  ASSERT_EQ(M.SeOpenFile(Id, Ses, "A:\\BIG.DAT", 'R', &nr), 0);
  Sim->ClearRequests();
  Sim->Inject({SimFault::Delay, 'F', '@', 0, 1, 1000, 0, 0});
  Bytes big(2u << 20);
  auto reading = std::async(std::launch::async, [&] {
    int32_t cnt = int32_t(big.size());
    return M.SeReadFile(Id, Ses, nr, big.data(), &cnt);
  });
  ASSERT_TRUE(Sim->WaitForRequests(1, 10s));
  EXPECT_EQ(M.SetBreakFlag(Id, 1), 0);
  EXPECT_EQ(reading.get(), CMM_ERR_ABORTED);
  int32_t size = 0;
  ASSERT_EQ(M.SeGetFileSize(Id, Ses, nr, &size), 0);
  EXPECT_EQ(size, 2 << 20);
}
