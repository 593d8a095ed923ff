// The transaction on a pseudo-terminal: receive strategies, tries, broadcast, abort,
// exceptions, counters and line settings.
#include <sys/ioctl.h>

#include <thread>

#include "KelvaneFixture.h"
#include "MbusFrame.h"
#include "SerialLine.h"

using namespace corvanta::sim;

TEST_F(KelvaneTest, EveryDriverModeAndFramingCarriesRequests) {
  Dev.SetCtrl(0, 5, 0x5A);
  Dev.AddMemory(0, 0x1000, Pattern(240));
  for (bool ascii : {false, true}) {
    MbusOptions o;
    o.Ascii = ascii;
    Start(o);
    for (const char* mode : {"0", "1", "2"}) {
      SCOPED_TRACE(std::string(ascii ? "ASCII" : "RTU") + " mode " + mode);
      ASSERT_EQ(M.SetDrvParam(Id, "DRIVER_MODE", mode), 0);
      EXPECT_EQ(Status("DRIVER_MODE"), mode);
      uint8_t v = 0;
      ASSERT_EQ(M.ReadCtrl(Id, 5, &v), 0);
      EXPECT_EQ(v, 0x5A);
      // A fixed-length answer (function 41) and an answer of any length (function 64
      // through the session) in each mode.
      Bytes buf(240);
      ASSERT_EQ(M.ReadMem(Id, buf.data(), 0x1000, 240), 0);
      EXPECT_EQ(buf, Pattern(240));
      ASSERT_EQ(M.WriteCtrl(Id, 6, 0x33), 0);
      EXPECT_EQ(Dev.Ctrl(0, 6), 0x33);
    }
    EXPECT_EQ(Sim->BadFrames(), 0u);
    M.DelDev(Id);
    Id = -1;
  }
}

TEST_F(KelvaneTest, TriesCountersAndFaults) {
  Start();
  uint8_t v = 0;
  ASSERT_EQ(M.ReadCtrl(Id, 1, &v), 0);
  EXPECT_EQ(Status("FRAME_CNT"), "1");
  EXPECT_EQ(Status("REPEAT_CNT"), "0");

  struct Case { MbusFault fault; int result; int frames; } cases[] = {
      {{MbusFault::Silence, corvanta::mbus::fnReadCtrl, 0, 2}, 0, 3},
      {{MbusFault::BadCheck, 0, 0, 1}, 0, 2},
      {{MbusFault::Foreign, 0, 0, 1}, 0, 2},
      {{MbusFault::Silence, 0, 0, -1}, CMM_ERR_NO_ANSWER, 5},
      {{MbusFault::Exception, 0, 0, 1, 3}, 35, 1},
      {{MbusFault::Exception, 0, 0, 1, 4, 17}, 117, 1},
      {{MbusFault::Exception, 0, 0, 1, 4}, 36, 1},  // code 4 without its sub-code
      // Each exception under a number of its own: never the listing too long (50), never
      // an extended exception (100-355).
      {{MbusFault::Exception, 0, 0, 1, 17}, 49, 1},
      {{MbusFault::Exception, 0, 0, 1, 18}, 418, 1},
      {{MbusFault::Exception, 0, 0, 1, 19}, 51, 1},
      {{MbusFault::Exception, 0, 0, 1, 67}, 99, 1},
      {{MbusFault::Exception, 0, 0, 1, 68}, 468, 1},
      {{MbusFault::Exception, 0, 0, 1, 255}, 655, 1},
  };
  for (const Case& c : cases) {
    Sim->Inject(c.fault);
    ASSERT_EQ(M.OpenDev(Id), 0);  // clears the counters
    EXPECT_EQ(Status("FRAME_CNT"), "0");
    EXPECT_EQ(M.ReadCtrl(Id, 1, &v), c.result) << c.fault.What;
    EXPECT_EQ(Status("FRAME_CNT"), std::to_string(c.frames)) << c.fault.What;
    int failed = c.result == CMM_ERR_NO_ANSWER ? 5 : c.frames - 1;
    EXPECT_EQ(Status("REPEAT_CNT"), std::to_string(failed)) << c.fault.What;
    Sim->ClearFaults();
  }
}

TEST_F(KelvaneTest, ExceptionToAFixedLengthRequestIsAFailedTryUnlessLengthsAreIgnored) {
  Start();
  Sim->Inject({MbusFault::Exception, corvanta::mbus::fnReadS, 0, -1, 2});
  char buf[9];
  int32_t value = 0;
  EXPECT_EQ(M.ReadS(Id, buf, &value), CMM_ERR_NO_ANSWER);
  EXPECT_EQ(Status("REPEAT_CNT"), "5");
  ASSERT_EQ(M.SetDrvParam(Id, "CLR_RDCNT", "1"), 0);
  EXPECT_EQ(M.ReadS(Id, buf, &value), 34);
  // A short answer to a request of any length is found short before it is used.
  M.SetDrvParam(Id, "CLR_RDCNT", "0");
  uint8_t v = 0;
  Sim->Inject({MbusFault::Short, corvanta::mbus::fnReadCtrl, 0, -1});
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), CMM_ERR_NO_ANSWER);
}

TEST_F(KelvaneTest, BroadcastIsWrittenAndNotAnswered) {
  MbusOptions o;
  o.Address = 0;
  Start(o);
  Log.Take();
  ASSERT_EQ(M.WriteCtrl(Id, 9, 0x77), 0);
  ASSERT_TRUE(Sim->WaitForRequests(1, std::chrono::seconds(5)));
  EXPECT_EQ(Dev.Ctrl(0, 9), 0x77);  // the devices act on it
  EXPECT_EQ(Log.Take(), (Events{{0, 0.0}, {1, 0.0}, {4, 1.0}, {0, 100.0}, {4, 0.0}}));
  EXPECT_EQ(M.WrReg(Id, 1, 5), 0);
  EXPECT_EQ(Status("FRAME_CNT"), "0");
}

TEST_F(KelvaneTest, AbortFlagStopsBeforeAnyTry) {
  Start();
  ASSERT_EQ(M.SetBreakFlag(Id, 0x101), 0);
  uint8_t v = 0;
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), CMM_ERR_ABORTED);
  EXPECT_EQ(Status("FRAME_CNT"), "0");
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), CMM_ERR_ABORTED);  // the module never clears it
  EXPECT_EQ(Sim->Requests().size(), 0u);
  ASSERT_EQ(M.SetBreakFlag(Id, 0x100), 0);  // low byte 0 clears it
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), 0);
  EXPECT_EQ(M.SetBreakFlag(Id + 100, 1), CMM_ERR_RS_UNKNOWN_ID);
}

TEST_F(KelvaneTest, ParametersAndLineTurnAround) {
  Start();
  struct { const char* name; const char* value; int result; const char* after; } cases[] = {
      {"DIVIDE_LEN", "64", 0, "64"},   {"DIVIDE_LEN", "500", 0, "240"}, {"DIVIDE_LEN", "x", 0, "240"},
      {"DIVIDE_LEN", "0", 0, "1"},     {"DRIVER_MODE", "1", 0, "1"},    {"DRIVER_MODE", "7", 0, "1"},
      {"DRIVER_MODE", "abc", 0, "0"},  {"DRIVER_MODE", "2", 0, "2"},    {"RS485_WAIT", "0", 0, "0"},
      {"RS485_WAIT", "on", 0, "1"},    {"RS485_WAIT", "0", 0, "0"},     {"RS485_WAIT", "5", 0, "1"},
      {"CLR_RDCNT", "1", 0, "1"},      {"CLR_RDCNT", "0", 0, "0"},      {"FRAME_CNT", "3", 18, nullptr},
      {"divide_len", "3", 18, nullptr}, {"NOSUCH", "1", 18, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(M.SetDrvParam(Id, c.name, c.value), c.result) << c.name << "=" << c.value;
    if (c.after) {
      EXPECT_EQ(Status(c.name), c.after) << c.name << "=" << c.value;
    }
  }
  char out[8];
  EXPECT_EQ(M.GetDrvStatus(Id, "NOSUCH", out, 7), 18);
  char tiny[3] = {};
  M.SetDrvParam(Id, "DIVIDE_LEN", "240");
  ASSERT_EQ(M.GetDrvStatus(Id, "DIVIDE_LEN", tiny, 2), 0);  // "240" cut to 2 characters
  EXPECT_STREQ(tiny, "24");
  // With RS485_WAIT the line rests 2 ms after each exchange before the next frame.
  // A loaded machine may itself leave 2 ms between two exchanges, so back-to-back
  // requests are sent until one of them had to wait.
  uint8_t v = 0;
  int sent = 0;
  while (sent < 200 && Status("WAIT_CNT") == "0") {
    ASSERT_EQ(M.ReadCtrl(Id, 1, &v), 0);
    ++sent;
  }
  EXPECT_NE(Status("WAIT_CNT"), "0");
  EXPECT_EQ(Status("FRAME_CNT"), std::to_string(sent));
}

TEST_F(KelvaneTest, LineSettingsReachThePort) {
  MbusOptions o;
  Start(o, "14400");  // no standard constant for this rate
  EXPECT_EQ(corvanta::serial::ReadRate(static_cast<int>(M.GetPortHandle(Id))), 14400);
  M.DelDev(Id);
  Id = M.AddDev(("MCOM;" + std::to_string(kPort) + ";1;9600;ASCII;E").c_str());
  ASSERT_EQ(M.OpenDev(Id), 0);
  EXPECT_EQ(corvanta::serial::ReadRate(static_cast<int>(M.GetPortHandle(Id))), 9600);
  EXPECT_GE(M.GetPortHandle(Id), 0);
  EXPECT_NE(M.CloseDev(Id), 0);
  EXPECT_EQ(M.GetPortHandle(Id), -1);
  uint8_t v = 0;
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), CMM_ERR_NOT_OPEN);
  // A port the store does not name cannot be opened.
  int32_t other = M.AddDev("MCOM;99;1");
  EXPECT_EQ(M.OpenDev(other), 4);
  EXPECT_EQ(M.DelDev(other), 0);
}

TEST_F(KelvaneTest, AnswersEndAtTheGap) {
  Start();
  // At 115200 baud the gap is 10 ms: a pause shorter than it keeps the answer whole in
  // every mode; a silence of more than twice the gap cuts it in the polling modes.
  struct { const char* mode; int pauseMs; int result; } cases[] = {
      {"2", 3, 0}, {"1", 3, 0}, {"0", 3, 0}, {"2", 60, CMM_ERR_NO_ANSWER}, {"1", 60, CMM_ERR_NO_ANSWER},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(M.SetDrvParam(Id, "DRIVER_MODE", c.mode), 0);
    Sim->Inject({MbusFault::Pause, corvanta::mbus::fnReadCtrl, 0, -1, 0, -1, c.pauseMs});
    uint8_t v = 0;
    EXPECT_EQ(M.ReadCtrl(Id, 1, &v), c.result) << c.mode << " " << c.pauseMs;
    Sim->ClearFaults();
  }
}

TEST_F(KelvaneTest, AbortFromAnotherThreadEndsTheTries) {
  Start();
  Sim->Inject({MbusFault::Silence, 0, 0, -1});
  int result = -1;
  std::thread t([&] {
    uint8_t v = 0;
    result = M.ReadCtrl(Id, 1, &v);
  });
  ASSERT_TRUE(Sim->WaitForRequests(1, std::chrono::seconds(5)));
  ASSERT_EQ(M.SetBreakFlag(Id, 1), 0);
  t.join();
  EXPECT_EQ(result, CMM_ERR_ABORTED);
  EXPECT_LT(std::stoi(Status("FRAME_CNT")), 5);
}

TEST_F(KelvaneTest, ThreadsOnTwoDevicesOfOneLineTakeTurns) {
  // Memory writes: their answers have a fixed length and end as soon as they are whole.
  constexpr int kRounds = 100;
  constexpr uint32_t kBase = 0x6000;
  Dev.AddMemory(0, kBase, 2 * 4 * kRounds, 0);
  Start();
  int32_t second = M.AddDev(("MCOM;" + std::to_string(kPort) + ";1").c_str());
  ASSERT_EQ(M.OpenDev(second), 0);
  int failures[2] = {0, 0};
  auto address = [&](int which, int i) { return static_cast<int32_t>(kBase + 4 * (which * kRounds + i)); };
  auto run = [&](int32_t id, int which) {
    for (int i = 0; i < kRounds; ++i) {
      Bytes stamp = Stamp(which, i);
      if (M.WriteMem(id, stamp.data(), address(which, i), 4) != 0) ++failures[which];
    }
  };
  std::thread a(run, Id, 0), b(run, second, 1);
  a.join();
  b.join();
  EXPECT_EQ(failures[0] + failures[1], 0);
  EXPECT_EQ(Sim->BadFrames(), 0u);
  EXPECT_EQ(Sim->Requests().size(), 2u * kRounds);
  for (int which : {0, 1})
    for (int i = 0; i < kRounds; ++i)
      ASSERT_EQ(Dev.Memory(0, static_cast<uint32_t>(address(which, i)), 4), Stamp(which, i)) << which << " " << i;
  EXPECT_EQ(M.DelDev(second), 0);
}

TEST_F(KelvaneTest, ClosingWaitsForATransactionOfAnotherThread) {
  Dev.SetCtrl(0, 1, 0x3C);
  Start();
  // Two tries go unanswered, the third is answered.
  Sim->Inject({MbusFault::Silence, corvanta::mbus::fnReadCtrl, 0, 2});
  int result = -1;
  uint8_t v = 0;
  std::thread t([&] { result = M.ReadCtrl(Id, 1, &v); });
  ASSERT_TRUE(Sim->WaitForRequests(1, std::chrono::seconds(5)));
  EXPECT_NE(M.CloseDev(Id), 0);  // the port is released only after the tries are over
  t.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(v, 0x3C);
  EXPECT_EQ(Sim->Requests().size(), 3u);
  EXPECT_EQ(M.ReadCtrl(Id, 1, &v), CMM_ERR_NOT_OPEN);
  EXPECT_EQ(M.GetPortHandle(Id), -1);
}

// An answer that drips, each byte within the gap but the whole far slower than the line
// (8 ms a byte at 115200 baud): each try is cut off at the answer's bound, and the
// request that got no answer in any try leaves the link lost, in both polling modes.
// The same answer at the line's pace arrives whole.
TEST_F(KelvaneTest, AnAnswerThatDripsIsCutOffAndTheLinkLost) {
  constexpr uint32_t kBase = 0x4000;
  Dev.AddMemory(0, kBase, 64, 0x5A);
  Start();
  for (const char* mode : {"2", "1"}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(M.SetDrvParam(Id, "DRIVER_MODE", mode), 0);
    Bytes got(64, 0);
    ASSERT_EQ(M.ReadMem(Id, got.data(), kBase, 64), 0);
    EXPECT_EQ(got, Bytes(64, 0x5A));
    const size_t before = Sim->Requests().size();
    Sim->Inject({MbusFault::Drip, corvanta::mbus::fnReadMem, 0, -1, 0, -1, 8});
    EXPECT_EQ(M.ReadMem(Id, got.data(), kBase, 64), CMM_ERR_NO_ANSWER);
    EXPECT_EQ(Status("LINK"), "0");
    Sim->ClearFaults();
    // The simulator has taken every try: the answers still on their way end.
    ASSERT_TRUE(Sim->WaitForRequests(before + 5, std::chrono::seconds(30)));
    // Opened again, the device answers.
    M.CloseDev(Id);
    ASSERT_EQ(M.OpenDev(Id), 0);
    EXPECT_EQ(Status("LINK"), "1");
  }
}

// The simulator takes a request by its bytes: a pause inside a frame (on a pseudo-terminal
// the scheduler's, which a loaded machine stretches past any gap a line allows) breaks
// nothing, while bytes that make no frame are counted and the request after them served.
TEST(ModbusSimulatorFraming, APauseInsideAFrameIsNoNoiseAndNoiseIsCounted) {
  auto frame = [](Bytes pdu) { return corvanta::mbus::RtuFrame(pdu.data(), pdu.size()); };
  auto part = [](const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); };
  const Bytes fixed = frame({1, 43, 7});                // a control byte read
  const Bytes variable = frame({1, 65, 1, 0, 9, 8, 7});  // a file write: no length of its own
  Bytes spoilt = fixed;
  spoilt.back() ^= 0xFF;
  const struct {
    const char* What;
    std::vector<Bytes> Pieces;  // written with a pause between them
    size_t Served;
    size_t Bad;
  } cases[] = {
      {"fixed length, in two pieces", {part(fixed, 0, 2), part(fixed, 2, fixed.size())}, 1, 0},
      {"no fixed length, in two pieces", {part(variable, 0, 4), part(variable, 4, variable.size())}, 1, 0},
      {"checksum spoilt", {spoilt}, 0, 1},
      {"half a frame, then a whole one", {part(fixed, 0, 2), fixed}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    SimDevice dev;
    ModbusSimulator sim(dev);
    const int fd = corvanta::serial::Open(sim.SlavePath());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(corvanta::serial::Configure(fd, 115200, 8, corvanta::TParity::None));
    for (size_t i = 0; i < c.Pieces.size(); ++i) {
      // Longer than the silence after which the simulator looks at what it has.
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(150));
      const Bytes& p = c.Pieces[i];
      ASSERT_EQ(corvanta::serial::WriteAll(fd, p.data(), p.size(), corvanta::serial::TClock::now() + std::chrono::seconds(5)),
                p.size());
    }
    if (c.Served > 0) {
      EXPECT_TRUE(sim.WaitForRequests(c.Served, std::chrono::seconds(10)));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sim.BadFrames() < c.Bad && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sim.Requests().size(), c.Served);
    EXPECT_EQ(sim.BadFrames(), c.Bad);
    corvanta::serial::Close(fd);
  }
}
