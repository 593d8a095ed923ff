// The extended functions and the remote file session over Modbus, in RTU and in ASCII.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "Cp1250.h"
#include "KelvaneFixture.h"
#include "MbusFrame.h"

using namespace corvanta::sim;
using corvanta::mbus::GetBE16;

class KelvaneModeTest : public KelvaneTest, public ::testing::WithParamInterface<bool> {
protected:
  void StartMode(MbusOptions o = {}) {
    o.Ascii = GetParam();
    Start(o);
  }
  std::vector<size_t> WriteParts() const {
    std::vector<size_t> parts;
    for (const MbusRequest& r : Sim->Requests())
      if (r.Function == corvanta::mbus::fnWriteFile) parts.push_back(r.Pdu.size() - 10);
    return parts;
  }
};

INSTANTIATE_TEST_SUITE_P(Framing, KelvaneModeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ascii" : "Rtu"; });

TEST_P(KelvaneModeTest, ShortStatusAndOperatorPanel) {
  StartMode();
  Sim->SetShortStatus("RUN-OK", 0x01020304);
  char status[9];
  std::memset(status, '#', sizeof status);
  int32_t value = 0;
  ASSERT_EQ(M.ReadS(Id, status, &value), 0);
  EXPECT_STREQ(status, "RUN-OK  ");
  EXPECT_EQ(value, 0x01020304);

  ASSERT_EQ(M.TerminalSendKey(Id, 0x1B), 0);
  ASSERT_EQ(M.TerminalSendKey(Id, 'A'), 0);
  EXPECT_EQ(Sim->Keys(), (Bytes{0x1B, 'A'}));

  Sim->SetScreen("U1= 230.0V  I1= 5.00A");
  char screen[300] = {};
  int32_t len = 0;
  ASSERT_EQ(M.TerminalRead(Id, screen, &len), 0);
  EXPECT_EQ(std::string(screen, size_t(len)), "U1= 230.0V  I1= 5.00A");
  len = 5;  // room for five characters only
  ASSERT_EQ(M.TerminalRead(Id, screen, &len), 0);
  EXPECT_EQ(len, 5);
  // A panel that does not know the first request is read with the second one.
  MbusOptions o = Sim->Options();
  o.AnswerTerminal46 = false;
  Sim->SetOptions(o);
  Sim->ClearRequests();
  len = 0;
  ASSERT_EQ(M.TerminalRead(Id, screen, &len), 0);
  EXPECT_EQ(std::string(screen, size_t(len)), "U1= 230.0V  I1= 5.00A");
  EXPECT_EQ(Sim->CountRequests(46), 1u);
  EXPECT_EQ(Sim->CountRequests(47), 1u);

  // Control bytes.
  ASSERT_EQ(M.WriteCtrl(Id, 200, 0xA5), 0);
  uint8_t v = 0;
  ASSERT_EQ(M.ReadCtrl(Id, 200, &v), 0);
  EXPECT_EQ(v, 0xA5);
  EXPECT_EQ(Sim->BadFrames(), 0u);
}

TEST_P(KelvaneModeTest, AWholeFileSession) {
  StartMode();
  Sim->ClearRequests();
  OpenSession();
  ASSERT_EQ(Sim->Requests().at(0).Pdu, (Bytes{1, 50, 0, 1}));  // request number only, the first is 1

  // Write 3000 bytes: parts of at most 228 bytes.
  Bytes data = Pattern(3000);
  EXPECT_EQ(WriteFile("A:\\DATA\\REC.DAT", data), 100 + 17);  // no folder: status -17
  Dev.Files().MakeFolder("A:\\DATA");
  Sim->ClearRequests();
  ASSERT_EQ(WriteFile("A:\\DATA\\REC.DAT", data), 0);
  std::vector<size_t> parts(13, 228);
  parts.push_back(36);
  EXPECT_EQ(WriteParts(), parts);
  EXPECT_EQ(Dev.FileText("A:\\DATA\\REC.DAT"), std::string(data.begin(), data.end()));
  auto rq = Sim->Requests();
  for (size_t i = 1; i < rq.size(); ++i) EXPECT_EQ(GetBE16(&rq[i].Pdu[2]), GetBE16(&rq[i - 1].Pdu[2]) + 1) << i;
  EXPECT_EQ(corvanta::mbus::GetBE32(&rq[0].Pdu[4]), uint32_t(Ses));

  // Read it back, with its identity and size; a new write gives a new identity.
  ExpectReadBackIdentityAndSeek(M, Id, Ses, Dev, data);
  if (HasFatalFailure()) return;

  // A piece of a named file without opening it: at most 240 bytes are asked.
  uint8_t part[300];
  int32_t len = 300;
  uint8_t flag = 9;
  Sim->ClearRequests();
  ASSERT_EQ(M.SeReadFileEx(Id, Ses, "A:\\DATA\\REC.DAT", 0, part, &len, &flag), 0);
  EXPECT_EQ(len, 10);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(Bytes(part, part + 10), Pattern(10));
  EXPECT_EQ(Sim->Requests().back().Pdu[9], 240);  // count
  Dev.PutFile("A:\\LONG.DAT", Pattern(600));
  len = 300;
  ASSERT_EQ(M.SeReadFileEx(Id, Ses, "A:\\LONG.DAT", 1, part, &len, &flag), 0);
  EXPECT_EQ(Sim->Requests().back().Pdu[8], 1);  // Param passed on: this device starts at 256
  EXPECT_EQ(len, 240);
  EXPECT_EQ(flag, 1);
  const Bytes longData = Pattern(600);
  EXPECT_EQ(Bytes(part, part + 240), Bytes(longData.begin() + 256, longData.begin() + 496));

  // Listing, drives, shell words for delete and rename.
  ExpectListingDrivesAndShellWords(M, Id, Ses, Dev, 117);
  if (HasFatalFailure()) return;
  char out[200];
  EXPECT_EQ(M.SeShell(Id, Ses, "NOSUCH", out, 199), 100 + 114);
  EXPECT_EQ(M.SeCloseSesion(Id, Ses), 0);
  EXPECT_EQ(M.SeShell(Id, Ses, "DELFILE=x", out, 199), 200);  // session gone: status -100
  EXPECT_EQ(Sim->BadFrames(), 0u);
}

TEST_P(KelvaneModeTest, ShellAnswersAndDeviceErrorTexts) {
  Dev.OnShell("GETTIME", [](SimDevice&, std::string_view) { return SimDevice::ShellAnswer{0, "2009-01-15 12:00:00"}; });
  Dev.OnShell("LONG", [](SimDevice&, std::string_view) { return SimDevice::ShellAnswer{0, std::string(260, 'x')}; });
  Dev.SetErrorText(-28, "Plik otwarty do zapisu");
  StartMode();
  OpenSession();
  char out[201];
  std::memset(out, '#', sizeof out);
  ASSERT_EQ(M.SeShell(Id, Ses, "GETTIME", out, 200), 0);
  EXPECT_STREQ(out, "2009-01-15 12:00:00");
  ASSERT_EQ(M.SeShell(Id, Ses, "LONG", out, 200), 0);  // cut to the room
  EXPECT_EQ(std::string(out), std::string(200, 'x'));
  EXPECT_EQ(M.SeShell(Id, Ses, "GETTIME", nullptr, 0), 0);
  Sim->ClearRequests();
  std::string longCmd(300, 'C');
  M.SeShell(Id, Ses, longCmd.c_str(), nullptr, 0);
  EXPECT_EQ(Sim->Requests().back().Pdu.size(), 8u + 236 + 1);  // command cut to 236 characters

  // Codes the module does not know are asked of the device (function 59).
  int32_t known = 0;
  EXPECT_EQ(ErrStr(Id, -28, &known), "Plik otwarty do zapisu");
  EXPECT_EQ(known, 1);
  EXPECT_EQ(GetBE16(&Sim->Requests().back().Pdu[2]), 0xFFE4);
  EXPECT_EQ(corvanta::Cp1250ToUtf8(ErrStr(Id, 4321, &known)), "Błąd 4321");  // the device knows nothing either
  EXPECT_EQ(known, 0);
  EXPECT_EQ(corvanta::Cp1250ToUtf8(ErrStr(Id, 100000, &known)), "Błąd 100000");  // not a 16-bit code: not asked
  EXPECT_EQ(corvanta::Cp1250ToUtf8(ErrStr(Id, 117, &known)), "Błąd protokołu MODBUS_EX :17");
}

TEST_P(KelvaneModeTest, ListingsArriveInPartsAndFitTheBuffer) {
  for (int i = 0; i < 60; ++i) Dev.PutFile("M:\\LOG\\F" + std::to_string(1000 + i) + ".TXT", "x");
  std::string full = Dev.Files().Listing("M:\\LOG\\*.*", 0);
  ASSERT_GT(full.size(), 1000u);
  Dev.Files().MakeFolder("H:\\EMPTY");  // before the simulator runs: its thread reads the files
  StartMode();
  OpenSession();
  Sim->ClearRequests();
  std::string dir(full.size() + 1, '#');
  ASSERT_EQ(M.SeGetDir(Id, Ses, "M:\\LOG\\*.*", 0, dir.data(), int32_t(full.size())), 0);
  EXPECT_EQ(dir, full + '\0');
  auto rq = Sim->Requests();
  EXPECT_EQ(rq.size(), (full.size() + 239) / 240);
  EXPECT_EQ(rq.front().Pdu[8], 1);
  EXPECT_EQ(rq.back().Pdu.size(), 9u);  // following parts: number, session, 0

  std::string small(101, '#');
  EXPECT_EQ(M.SeGetDir(Id, Ses, "M:\\LOG\\*.*", 0, small.data(), 100), CMM_ERR_DIR_TOO_LONG);
  EXPECT_EQ(small, full.substr(0, 100) + '\0');

  char empty[10] = "#########";
  ASSERT_EQ(M.SeGetDir(Id, Ses, "H:\\EMPTY\\*.*", 0, empty, 9), 0);
  EXPECT_EQ(empty[0], 0);
}

TEST_P(KelvaneModeTest, TransfersFollowWhatTheDeviceDeliversAndAccepts) {
  Dev.SetMaxReadPart(100);
  Dev.PutFile("F:\\BIG.DAT", Pattern(1000));
  StartMode();
  OpenSession();
  Sim->ClearRequests();
  Bytes back;
  ASSERT_EQ(ReadFile("F:\\BIG.DAT", back), 0);
  EXPECT_EQ(back, Pattern(1000));
  size_t reads = Sim->CountRequests(corvanta::mbus::fnReadFile);
  EXPECT_EQ(reads, 10u);

  Dev.SetMaxWritePart(100);
  Sim->ClearRequests();
  ASSERT_EQ(WriteFile("B:\\PART.BIN", Pattern(500)), 0);
  EXPECT_EQ(Dev.FileText("B:\\PART.BIN")->size(), 500u);
  // Each request sends what is left, at most 228 bytes; the device takes 100 of them.
  EXPECT_EQ(WriteParts(), (std::vector<size_t>{228, 228, 228, 200, 100}));
  // A device that takes nothing ends the loop with an error instead of spinning.
  ExpectWriteEndsWhenNothingIsTaken(M, Id, Ses, Dev, CMM_ERR_NO_ANSWER);

  // Progress of a file read: busy around it, amounts growing to the bytes read.
  Dev.SetMaxReadPart(100000);
  Log.Take();
  ASSERT_EQ(ReadFile("F:\\BIG.DAT", back), 0);
  Events ev = Log.Take();
  double most = -1;
  for (auto [e, v] : ev)
    if (e == CMM_EV_AMOUNT) most = std::max(most, v);
  EXPECT_EQ(most, 1000.0);
  EXPECT_EQ(ev.back(), std::make_pair(int(CMM_EV_BUSY), 0.0));
}

TEST_P(KelvaneModeTest, QuarterMegabyteRoundTripArrivesByteIdentical) {
  const Bytes data = Pattern(256 * 1024, 77);
  Dev.Files().MakeFolder("A:\\BIG");
  MbusOptions o;
  if (const char* pace = std::getenv("KELVANE_PACE_BAUD")) o.PaceBaud = std::atoi(pace);
  StartMode(o);
  OpenSession();
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(WriteFile("A:\\BIG\\QUARTER.BIN", data), 0);
  auto t1 = std::chrono::steady_clock::now();
  Bytes back;
  ASSERT_EQ(ReadFile("A:\\BIG\\QUARTER.BIN", back), 0);
  auto t2 = std::chrono::steady_clock::now();
  ASSERT_EQ(back.size(), data.size());
  EXPECT_TRUE(back == data);
  EXPECT_TRUE(*Dev.FileText("A:\\BIG\\QUARTER.BIN") == std::string(data.begin(), data.end()));
  EXPECT_EQ(Sim->BadFrames(), 0u);
  auto rate = [&](auto a, auto b) {
    double s = std::chrono::duration<double>(b - a).count();
    return static_cast<double>(data.size()) / 1024.0 / s;
  };
  std::printf("[ rate     ] %s at 115200 baud on a pseudo-terminal%s: write %.1f kB/s, read %.1f kB/s\n",
              GetParam() ? "ASCII" : "RTU", o.PaceBaud ? " with line pacing" : "", rate(t0, t1), rate(t1, t2));
  RecordProperty("write_kB_per_s", std::to_string(rate(t0, t1)));
  RecordProperty("read_kB_per_s", std::to_string(rate(t1, t2)));
}

TEST_P(KelvaneModeTest, EveryExtendedRequestHasTheLayoutOfItsFunction) {
  Dev.PutFile("A:\\IN.TXT", "0123456789");
  Dev.SetErrorText(-28, "Plik otwarty do zapisu");
  MbusOptions o;
  o.Address = 0x11;
  StartMode(o);
  Sim->ClearRequests();
  OpenSession();
  ASSERT_EQ(Sim->Requests().size(), 1u);
  EXPECT_EQ(Sim->Requests()[0].Pdu, (Bytes{0x11, 50, 0, 1}));
  const uint32_t ses = uint32_t(Ses);
  uint8_t nr = 0, flag = 0, v = 0;
  int32_t n = 0, pos = 0, value = 0;
  TSeGuid guid{};
  char text[300];
  Bytes data = Pattern(6);
  struct Case {
    const char* what;
    std::function<int()> call;
    uint8_t function;
    bool session;  // the request number and the session come first
    Bytes fields;  // the rest of the request
    // A transfer first asks where the file stands (a seek by 0 from the current position),
    // so that a block whose answer is lost can be asked again from its start.
    bool position = false;
  } cases[] = {
      {"open for writing", [&] { return M.SeOpenFile(Id, Ses, "A:\\OUT.BIN", 'W', &nr); }, 52, true,
       Joined({'W', 0}, WithZero("A:\\OUT.BIN"))},
      {"write", [&] { n = 6; return M.SeWriteFile(Id, Ses, nr, data.data(), &n); }, 65, true, Joined({1, 0}, data), true},
      {"seek", [&] { return M.SeSeek(Id, Ses, nr, -2, 2, &pos); }, 66, true, {1, 2, 0xFF, 0xFF, 0xFF, 0xFE}},
      {"size", [&] { return M.SeGetFileSize(Id, Ses, nr, &n); }, 67, true, {1}},
      {"identity", [&] { return M.SeGetGuid(Id, Ses, nr, &guid); }, 69, true, {1}},
      {"close", [&] { return M.SeCloseFile(Id, Ses, nr); }, 68, true, {1}},
      {"open for reading", [&] { return M.SeOpenFile(Id, Ses, "A:\\IN.TXT", 'R', &nr); }, 52, true,
       Joined({'R', 0}, WithZero("A:\\IN.TXT"))},
      {"read", [&] { n = 7; return M.SeReadFile(Id, Ses, nr, text, &n); }, 64, true, {2, 0, 0, 0, 0, 7}, true},
      {"identity by name", [&] { return M.SeGetGuidEx(Id, Ses, "A:\\IN.TXT", &guid); }, 58, true,
       Joined({0, 0}, WithZero("A:\\IN.TXT"))},
      {"read by name", [&] { n = 300; return M.SeReadFileEx(Id, Ses, "A:\\IN.TXT", 3, text, &n, &flag); }, 57, true,
       Joined({3, 240}, WithZero("A:\\IN.TXT"))},
      {"listing", [&] { return M.SeGetDir(Id, Ses, "A:\\*.TXT", 0x10, text, 299); }, 53, true,
       Joined({1, 0x10, 0, 0}, WithZero("A:\\*.TXT"))},
      {"drives", [&] { return M.SeGetDrvList(Id, Ses, text); }, 55, true, {}},
      {"shell", [&] { return M.SeShell(Id, Ses, "RENAME=\"A:\\OUT.BIN\",\"A:\\X.BIN\"", text, 200); }, 56, true,
       WithZero("RENAME=\"A:\\OUT.BIN\",\"A:\\X.BIN\"")},
      {"close session", [&] { return M.SeCloseSesion(Id, Ses); }, 51, true, {}},
      // Outside the session: no request number.
      {"short status", [&] { return M.ReadS(Id, text, &value); }, 40, false, {}},
      {"control byte", [&] { return M.ReadCtrl(Id, 7, &v); }, 43, false, {7}},
      {"control byte written", [&] { return M.WriteCtrl(Id, 7, 0x42); }, 44, false, {7, 0x42}},
      {"key", [&] { return M.TerminalSendKey(Id, 0x1B); }, 45, false, {0x1B}},
      {"screen", [&] { n = 100; return M.TerminalRead(Id, text, &n); }, 46, false, {}},
      {"device text", [&] { return M.GetErrStr(Id, -28, text, 100) == 1 ? 0 : 1; }, 59, false, {0xFF, 0xE4}},
      {"memory read", [&] { return M.ReadMem(Id, text, 0x123456, 3); }, 41, false, {3, 0, 0, 0x12, 0x34, 0x56}},
  };
  Dev.AddMemory(0, 0x123456, 3, 0);
  uint16_t number = 1;
  for (const Case& c : cases) {
    Sim->ClearRequests();
    ASSERT_EQ(c.call(), 0) << c.what;
    auto r = Sim->Requests();
    ASSERT_EQ(r.size(), c.position ? 2u : 1u) << c.what;
    if (c.position) {
      const Bytes& q = r[0].Pdu;
      ASSERT_EQ(q.size(), 14u) << c.what;
      EXPECT_EQ(q[1], 66) << c.what;
      EXPECT_EQ(GetBE16(&q[2]), ++number) << c.what;
      EXPECT_EQ(Bytes(q.begin() + 8, q.end()), (Bytes{c.fields[0], 1, 0, 0, 0, 0})) << c.what;
    }
    const Bytes& pdu = r.back().Pdu;
    EXPECT_EQ(pdu[0], 0x11) << c.what;
    EXPECT_EQ(pdu[1], c.function) << c.what;
    size_t head = 2;
    if (c.session) {
      ASSERT_GE(pdu.size(), 8u) << c.what;
      EXPECT_EQ(GetBE16(&pdu[2]), ++number) << c.what;  // every session request takes the next number
      EXPECT_EQ(corvanta::mbus::GetBE32(&pdu[4]), ses) << c.what;
      head = 8;
    }
    EXPECT_EQ(Bytes(pdu.begin() + static_cast<long>(head), pdu.end()), c.fields) << c.what;
  }
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(Dev.FileText("A:\\X.BIN"), std::string(data.begin(), data.end()));
  EXPECT_EQ(Sim->BadFrames(), 0u);
}

// An answer lost on the line after the device served the block (its file position moved
// on): the block is asked again from where it starts, so nothing is skipped or written
// twice; a request that no try gets through marks the link lost until the next opening.
TEST_P(KelvaneModeTest, ABlockWhoseAnswerIsLostIsAskedAgainFromItsStart) {
  const Bytes data = Pattern(1000);
  Dev.PutFile("A:\\IN.BIN", std::string(data.begin(), data.end()));
  StartMode();
  OpenSession();
  // (An answer one byte short with a right checksum reads as a device that had less to
  // give; a write's answer that short cannot say what it took.)
  for (auto [kind, reads] : {std::pair{MbusFault::BadCheck, true}, std::pair{MbusFault::Silence, true},
                             std::pair{MbusFault::Short, false}}) {
    SCOPED_TRACE(int(kind));
    uint8_t nr = 0;
    ASSERT_EQ(M.SeOpenFile(Id, Ses, "A:\\IN.BIN", 'R', &nr), 0);
    MbusFault f;
    f.What = kind;
    f.Function = corvanta::mbus::fnReadFile;
    f.Skip = 1;  // the second block
    if (reads) Sim->Inject(f);
    Bytes got(data.size());
    int32_t n = int32_t(got.size());
    ASSERT_EQ(M.SeReadFile(Id, Ses, nr, got.data(), &n), 0);
    EXPECT_EQ(n, int32_t(data.size()));
    EXPECT_EQ(got, data);
    ASSERT_EQ(M.SeCloseFile(Id, Ses, nr), 0);

    ASSERT_EQ(M.SeOpenFile(Id, Ses, "A:\\OUT.BIN", 'W', &nr), 0);
    f.Function = corvanta::mbus::fnWriteFile;
    Sim->Inject(f);
    n = int32_t(data.size());
    ASSERT_EQ(M.SeWriteFile(Id, Ses, nr, data.data(), &n), 0);
    ASSERT_EQ(M.SeCloseFile(Id, Ses, nr), 0);
    EXPECT_EQ(Dev.FileText("A:\\OUT.BIN"), std::string(data.begin(), data.end()));
    EXPECT_EQ(Status("LINK"), "1");
  }
  MbusFault dead;
  dead.What = MbusFault::Silence;
  dead.Times = -1;
  Sim->Inject(dead);
  char status[9];
  int32_t value = 0;
  EXPECT_EQ(M.ReadS(Id, status, &value), CMM_ERR_NO_ANSWER);
  Sim->ClearFaults();
  ASSERT_EQ(M.ReadS(Id, status, &value), 0);
  EXPECT_EQ(Status("LINK"), "0");  // the device answers again, but the link was lost
  M.CloseDev(Id);
  EXPECT_EQ(Status("LINK"), "0");
  ASSERT_EQ(M.OpenDev(Id), 0);
  EXPECT_EQ(Status("LINK"), "1");
}
