// Memory transfers and the remote file session of OrxTcp.cmm against the simulator.
#include <cstdlib>
#include <cstring>
#include <functional>

#include "CmmTrace.h"
#include "OrxFixture.h"

using namespace corvanta::sim;
using corvanta::orx::GetBE32;

TEST_F(OrxTest, AMemoryReadIsTheFrameOfTheProtocol) {
  Dev.AddMemory(0, 4096, Pattern(16));
  Start();
  uint8_t buf[16];
  ASSERT_EQ(M.ReadMem(Id, buf, 4096, 16), 0);
  EXPECT_EQ(Bytes(buf, buf + 16), Pattern(16));
  auto r = Sim->Requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].Channel, 0);
  EXPECT_EQ(Bytes(r[0].Header.begin(), r[0].Header.end()),
            (Bytes{0x52, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}));
  EXPECT_TRUE(r[0].Payload.empty());
  EXPECT_EQ(M.ReadMem(Id, buf, 4096, 0), 0);  // nothing to move: no traffic
  EXPECT_EQ(Sim->Requests().size(), 1u);
  EXPECT_EQ(M.ReadMem(Id, buf, 4096, -1), CMM_ERR_BAD_PARAMETER);
}

TEST_F(OrxTest, MemoryOfEverySizeMovesInTheChannelsBlocks) {
  const uint32_t base = 0x100000;
  Dev.AddMemory(0, base, 3u << 20, 0);
  Dev.AddMemory(1, base, 3u << 20, 0);
  SimOptions o;
  o.WriteBlock1 = 4096;
  o.ReadBlock1 = 2048;
  Start(o);
  struct Case { int channel; int32_t size; size_t readBlock, writeBlock; } cases[] = {
      {0, 1, 8192, 1024},       {0, 1024, 8192, 1024},  {0, 8193, 8192, 1024},
      {1, 5000, 2048, 4096},    {0, 3 << 20, 8192, 1024}, {1, (3 << 20) - 7, 2048, 4096},
  };
  for (const Case& c : cases) {
    Bytes data = Pattern(size_t(c.size), uint32_t(c.size));
    Sim->ClearRequests();
    ASSERT_EQ(M.WriteMem(Id + c.channel, data.data(), base, c.size), 0) << c.size;
    EXPECT_EQ(Dev.Memory(c.channel, base, data.size()), data) << c.size;
    Bytes back(data.size());
    ASSERT_EQ(M.ReadMem(Id + c.channel, back.data(), base, c.size), 0) << c.size;
    EXPECT_EQ(back, data) << c.size;

    size_t writes = (size_t(c.size) + c.writeBlock - 1) / c.writeBlock;
    auto req = Sim->Requests();
    ASSERT_GT(req.size(), writes) << c.size;
    uint32_t address = base;
    for (size_t i = 0; i < writes; ++i) {
      EXPECT_EQ(req[i].Type, 'W');
      EXPECT_EQ(GetBE32(&req[i].Header[4]), address);
      EXPECT_EQ(req[i].Payload.size(), std::min<size_t>(c.writeBlock, base + c.size - address));
      address += uint32_t(req[i].Payload.size());
    }
    EXPECT_EQ(GetBE32(&req[writes].Header[12]), std::min<size_t>(c.readBlock, size_t(c.size)));
    // The reads follow each other through the range in blocks of at most the channel's;
    // in a transfer of several, each asks a length that none of the three answers before
    // it had, so that a late copy of one of them is never taken for its answer.
    address = base;
    std::vector<uint32_t> counts;
    for (size_t i = writes; i < req.size(); ++i) {
      EXPECT_EQ(req[i].Type, 'R');
      EXPECT_EQ(GetBE32(&req[i].Header[4]), address);
      const uint32_t n = GetBE32(&req[i].Header[12]), left = base + uint32_t(c.size) - address;
      EXPECT_LE(n, std::min<size_t>(c.readBlock, left));
      EXPECT_GE(n + 6, std::min<size_t>(c.readBlock, left));
      for (size_t back = 1; back <= 3 && back <= counts.size(); ++back)
        EXPECT_NE(n, counts[counts.size() - back]) << c.size << " block " << counts.size();
      counts.push_back(n);
      address += n;
    }
    EXPECT_EQ(address, base + uint32_t(c.size));
    if (size_t(c.size) <= c.readBlock) {
      EXPECT_EQ(req.size(), writes + 1) << c.size;
    }
  }
}

TEST_F(OrxTest, TransfersReportProgressBusyAndAmount) {
  Dev.AddMemory(0, 0, 3 * 8192, 0);
  Start();
  Log.Take();
  Bytes buf(3 * 8192);
  ASSERT_EQ(M.ReadMem(Id, buf.data(), 0, int32_t(buf.size())), 0);
  auto ev = Log.Take();
  ASSERT_GE(ev.size(), 4u);
  EXPECT_EQ(ev.front(), std::make_pair(4, 1.0));
  EXPECT_EQ(ev[1], std::make_pair(0, 0.0));
  EXPECT_EQ(ev[ev.size() - 2], std::make_pair(0, 100.0));
  EXPECT_EQ(ev.back(), std::make_pair(4, 0.0));
  double lastAmount = 0, lastPercent = 0;
  for (auto [e, v] : ev) {
    if (e == 1) {
      EXPECT_GE(v, lastAmount);
      lastAmount = v;
    }
    if (e == 0) {
      EXPECT_GE(v, lastPercent);
      lastPercent = v;
    }
  }
  EXPECT_EQ(lastAmount, double(buf.size()));

  // A single request: 0 before, 100 only after success, busy around it.
  uint8_t b;
  ASSERT_EQ(M.ReadCtrl(Id, 1, &b), 0);
  ev = Log.Take();
  EXPECT_EQ(ev, (std::vector<std::pair<int, double>>{{0, 0.0}, {4, 1.0}, {0, 100.0}, {4, 0.0}}));
  ASSERT_NE(M.ReadMem(Id, buf.data(), 1 << 30, 4), 0);
  ev = Log.Take();
  EXPECT_EQ(std::count(ev.begin(), ev.end(), std::make_pair(0, 100.0)), 1);  // the transfer's own end
}

TEST_F(OrxTest, AWholeFileSession) {
  Start();
  OpenSession();
  ASSERT_EQ(Sim->Requests().at(0).Number, 0);
  EXPECT_FALSE(Sim->Requests()[0].Text.empty());  // the host program's name

  // Write 3000 bytes: parts of the channel's write block less the request's own 8.
  Bytes data = Pattern(3000);
  Sim->ClearRequests();
  ASSERT_EQ(WriteFile("A:\\DATA\\REC.DAT", data), -17);  // no folder
  Dev.Files().MakeFolder("A:\\DATA");
  Sim->ClearRequests();
  ASSERT_EQ(WriteFile("A:\\DATA\\REC.DAT", data), 0);
  std::vector<size_t> parts;
  for (const SimRequest& r : Sim->Requests())
    if (r.Type == 'F' && r.Sub == 'A') parts.push_back(r.Payload.size());
  EXPECT_EQ(parts, (std::vector<size_t>{1016, 1016, 968}));
  EXPECT_EQ(Dev.FileText("A:\\DATA\\REC.DAT"), std::string(data.begin(), data.end()));

  // Read it back, with its identity and size; a new write gives a new identity.
  ExpectReadBackIdentityAndSeek(M, Id, Ses, Dev, data);
  if (HasFatalFailure()) return;

  // Read part of a named file without opening it.
  uint8_t part[300];
  int32_t len = 300;
  uint8_t flag = 9;
  ASSERT_EQ(M.SeReadFileEx(Id, Ses, "A:\\DATA\\REC.DAT", 0, part, &len, &flag), 0);
  EXPECT_EQ(len, 10);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(Bytes(part, part + 10), Pattern(10));
  EXPECT_EQ(Sim->Requests().back().Extra[7], 255);  // at most 255 asked

  // Listing, drives, shell words for delete and rename.
  ExpectListingDrivesAndShellWords(M, Id, Ses, Dev, -17);
  if (HasFatalFailure()) return;
  char out[200];
  EXPECT_EQ(M.SeCloseSesion(Id, Ses), 0);
  EXPECT_EQ(M.SeShell(Id, Ses, "DELFILE=x", out, 199), -100);  // session gone
  EXPECT_EQ(Sim->ShellCommands().size(), 3u);
}

TEST_F(OrxTest, ShellAnswers) {
  Dev.OnShell("GETTIME", [](SimDevice&, std::string_view) { return SimDevice::ShellAnswer{0, "2009-01-15 12:00:00"}; });
  Dev.OnShell("LONG", [](SimDevice&, std::string_view) { return SimDevice::ShellAnswer{0, std::string(300, 'x')}; });
  Start();
  OpenSession();
  char out[201];
  std::memset(out, '#', sizeof out);
  ASSERT_EQ(M.SeShell(Id, Ses, "GETTIME", out, 200), 0);
  EXPECT_STREQ(out, "2009-01-15 12:00:00");
  EXPECT_EQ(M.SeShell(Id, Ses, "LONG", out, 200), CMM_ERR_ANSWER_TOO_LONG);
  EXPECT_EQ(M.SeShell(Id, Ses, "GETTIME", out, 200), 0);  // still in step
  EXPECT_EQ(M.SeShell(Id, Ses, "GETTIME", nullptr, 0), CMM_ERR_ANSWER_TOO_LONG);
  Dev.OnShell("QUIET", [](SimDevice&, std::string_view) { return SimDevice::ShellAnswer{0, ""}; });
  EXPECT_EQ(M.SeShell(Id, Ses, "QUIET", nullptr, 0), 0);
  EXPECT_EQ(M.SeShell(Id, Ses, "NOSUCH", out, 200), -114);
  EXPECT_EQ(Sim->ShellCommands(),
            (std::vector<std::string>{"GETTIME", "LONG", "GETTIME", "GETTIME", "QUIET", "NOSUCH"}));
}

TEST_F(OrxTest, ListingsArriveInPartsAndEndWithOneZero) {
  for (int i = 0; i < 120; ++i) Dev.PutFile("M:\\LOG\\F" + std::to_string(1000 + i) + ".TXT", "x");
  std::string full = Dev.Files().Listing("M:\\LOG\\*.*", 0);
  ASSERT_GT(full.size(), 4000u);
  for (bool endWithStatus : {false, true}) {
    SimOptions o;
    o.ListingPart = 1000;
    o.ListingEndsWithStatus = endWithStatus;
    Start(o);
    OpenSession();
    Sim->ClearRequests();
    std::string dir(full.size() + 1, '#');
    ASSERT_EQ(M.SeGetDir(Id, Ses, "M:\\LOG\\*.*", 0, dir.data(), int32_t(full.size())), 0);
    EXPECT_EQ(dir, full + '\0');
    auto req = Sim->Requests();
    EXPECT_EQ(req.front().Extra[6], 1);
    EXPECT_EQ(req.back().Extra[6], 0);
    EXPECT_EQ(req.size(), (full.size() + 999) / 1000 + (endWithStatus ? 1 : 0));

    // Too small a buffer: 50 and the listing cut, zero-terminated.
    std::string small(101, '#');
    EXPECT_EQ(M.SeGetDir(Id, Ses, "M:\\LOG\\*.*", 0, small.data(), 100), CMM_ERR_DIR_TOO_LONG);
    EXPECT_EQ(small, full.substr(0, 100) + '\0');

    // The whole listing in a block of the caller's allocator.
    char* list = nullptr;
    ASSERT_EQ(M.SeGetDir2(Id, Ses, "M:\\LOG\\*.*", 0, &list, [](int32_t n) { return std::malloc(size_t(n)); }), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::string(list), full);
    std::free(list);
    list = nullptr;
    EXPECT_EQ(M.SeGetDir2(Id, Ses, "M:\\LOG\\*.*", 0, &list, [](int32_t) -> void* { return nullptr; }),
              CMM_ERR_NO_MEMORY);
    EXPECT_EQ(M.SeGetDir2(Id, Ses, "M:\\LOG\\*.*", 0, &list, nullptr), 0);
    EXPECT_EQ(list, nullptr);
    M.DelDev(Id);
  }
  Id = -1;
  // An empty folder lists as a single zero.
  Dev.Files().MakeFolder("H:\\EMPTY");
  Start();
  OpenSession();
  char dir[10] = "#########";
  ASSERT_EQ(M.SeGetDir(Id, Ses, "H:\\EMPTY\\*.*", 0, dir, 9), 0);
  EXPECT_EQ(dir[0], 0);
}

TEST_F(OrxTest, FileReadsFollowWhatTheDeviceDelivers) {
  Dev.SetMaxReadPart(1000);
  Dev.PutFile("F:\\BIG.DAT", Pattern(4500));
  Start();
  OpenSession();
  Sim->ClearRequests();
  Bytes back;
  ASSERT_EQ(ReadFile("F:\\BIG.DAT", back), 0);
  EXPECT_EQ(back, Pattern(4500));
  std::vector<uint32_t> asked;
  for (const SimRequest& r : Sim->Requests())
    if (r.Type == 'F' && r.Sub == '@') asked.push_back(GetBE32(&r.Extra[8]));
  // The first part asks for the whole file; the others for at most what the device gave
  // at once, each in a length the three answers before it did not have.
  EXPECT_EQ(asked, (std::vector<uint32_t>{4500, 998, 996, 994, 512}));
}

TEST_F(OrxTest, WritesFollowWhatTheDeviceAccepts) {
  Start();
  OpenSession();
  Dev.SetMaxWritePart(500);
  ASSERT_EQ(WriteFile("B:\\PART.BIN", Pattern(2100)), 0);
  EXPECT_EQ(Dev.FileText("B:\\PART.BIN")->size(), 2100u);
  // A device that takes nothing ends the loop with an error instead of spinning.
  ExpectWriteEndsWhenNothingIsTaken(M, Id, Ses, Dev, CMM_ERR_ANSWER_LENGTH);
}

TEST_F(OrxTest, SixteenMegabytesArriveByteIdentical) {
  Bytes data = Pattern(16u << 20, 99);
  Dev.PutFile("A:\\BIG.DAT", data);
  SimOptions o;
  Start(o);
  OpenSession();
  Bytes back;
  ASSERT_EQ(ReadFile("A:\\BIG.DAT", back), 0);
  ASSERT_EQ(back.size(), data.size());
  EXPECT_TRUE(back == data);
}

TEST_F(OrxTest, EveryFileSessionRequestHasTheLayoutOfItsKind) {
  Dev.PutFile("A:\\IN.TXT", "0123456789");
  Start();
  Sim->ClearRequests();
  OpenSession();
  const uint32_t ses = uint32_t(Ses);
  uint8_t nr = 0;
  int32_t n = 0, pos = 0;
  uint8_t flag = 0;
  TSeGuid guid{};
  char text[300];
  Bytes data = Pattern(6);
  struct Case {
    const char* what;
    std::function<int()> call;
    uint8_t sub;
    Bytes fields;      // the extra area after the request number and the session
    Bytes payload;
  } cases[] = {
      {"open for writing", [&] { return M.SeOpenFile(Id, Ses, "A:\\OUT.BIN", 'W', &nr); }, '4',
       Joined({'W', 0}, WithZero("A:\\OUT.BIN")), {}},
      {"write", [&] { n = 6; return M.SeWriteFile(Id, Ses, nr, data.data(), &n); }, 'A', {1, 0}, data},
      {"seek", [&] { return M.SeSeek(Id, Ses, nr, -2, 2, &pos); }, 'B', {1, 2, 0xFF, 0xFF, 0xFF, 0xFE}, {}},
      {"size", [&] { return M.SeGetFileSize(Id, Ses, nr, &n); }, 'C', {1}, {}},
      {"identity", [&] { return M.SeGetGuid(Id, Ses, nr, &guid); }, 'E', {1}, {}},
      {"close", [&] { return M.SeCloseFile(Id, Ses, nr); }, 'D', {1}, {}},
      {"open for reading", [&] { return M.SeOpenFile(Id, Ses, "A:\\IN.TXT", 'R', &nr); }, '4',
       Joined({'R', 0}, WithZero("A:\\IN.TXT")), {}},
      {"read", [&] { n = 7; return M.SeReadFile(Id, Ses, nr, text, &n); }, '@', {2, 0, 0, 0, 0, 7}, {}},
      {"identity by name", [&] { return M.SeGetGuidEx(Id, Ses, "A:\\IN.TXT", &guid); }, ':',
       Joined({0, 0}, WithZero("A:\\IN.TXT")), {}},
      {"read by name", [&] { n = 300; return M.SeReadFileEx(Id, Ses, "A:\\IN.TXT", 3, text, &n, &flag); }, '9',
       Joined({3, 255}, WithZero("A:\\IN.TXT")), {}},
      {"listing", [&] { return M.SeGetDir(Id, Ses, "A:\\*.*", 0x10, text, 299); }, '5',
       Joined({1, 0x10, 0, 0}, WithZero("A:\\*.*")), {}},
      {"drives", [&] { return M.SeGetDrvList(Id, Ses, text); }, '7', {}, {}},
      {"shell", [&] { return M.SeShell(Id, Ses, "RENAME=\"A:\\OUT.BIN\",\"A:\\X.BIN\"", text, 200); }, '8',
       WithZero("RENAME=\"A:\\OUT.BIN\",\"A:\\X.BIN\""), {}},
      {"close session", [&] { return M.SeCloseSesion(Id, Ses); }, '3', {}, {}},
  };
  auto requests = Sim->Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Opening the session: number 0, session 0, the client name.
  EXPECT_EQ(requests[0].Sub, '2');
  EXPECT_EQ(Bytes(requests[0].Extra.begin(), requests[0].Extra.begin() + 6), (Bytes{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(GetBE32(&requests[0].Header[12]), requests[0].Extra.size());
  uint16_t number = 0;
  for (const Case& c : cases) {
    Sim->ClearRequests();
    ASSERT_EQ(c.call(), 0) << c.what;
    auto r = Sim->Requests();
    ASSERT_EQ(r.size(), 1u) << c.what;
    EXPECT_EQ(r[0].Type, 'F') << c.what;
    EXPECT_EQ(r[0].Sub, c.sub) << c.what;
    EXPECT_EQ(r[0].Channel, 0) << c.what;
    EXPECT_EQ(r[0].Number, ++number) << c.what;  // every request takes the next number
    EXPECT_EQ(r[0].Session, ses) << c.what;
    EXPECT_EQ(Bytes(r[0].Extra.begin() + 6, r[0].Extra.end()), c.fields) << c.what;
    EXPECT_EQ(r[0].Payload, c.payload) << c.what;
    // The header's length counts the extra area and the payload.
    EXPECT_EQ(GetBE32(&r[0].Header[12]), r[0].Extra.size() + r[0].Payload.size()) << c.what;
  }
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(Dev.FileText("A:\\X.BIN"), std::string(data.begin(), data.end()));

  // The error-text request carries the code where the number and session would be.
  Sim->ClearRequests();
  char buf[100];
  EXPECT_EQ(M.GetErrStr(Id, -17, buf, 99), 1);
  auto r = Sim->Requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].Sub, ';');
  EXPECT_EQ(r[0].Extra, (Bytes{0xFF, 0xEF}));
  EXPECT_EQ(GetBE32(&r[0].Header[12]), 2u);
}

// The frame trace, off until the parameter names a descriptor: one line for the request
// as it went out, one for the answer as it came, a long answer bounded to its ends.
TEST_F(OrxTest, TheFrameTraceWritesEachRequestAndAnswerInHex) {
  using corvanta::HexDump;
  const Bytes memory = Pattern(8192);
  Dev.AddMemory(0, 4096, memory);
  Start();
  TracePipe pipe;
  char value[16] = {};
  ASSERT_EQ(M.GetDrvStatus(Id, "TRACE", value, 15), 0);
  EXPECT_STREQ(value, "0");
  uint8_t buf[8192];
  ASSERT_EQ(M.ReadMem(Id, buf, 4096, 16), 0);
  EXPECT_TRUE(pipe.Lines().empty());

  EXPECT_EQ(M.SetDrvParam(Id, "TRACE", "x"), CMM_ERR_BAD_PARAMETER);
  ASSERT_EQ(M.SetDrvParam(Id, "TRACE", pipe.Fd().c_str()), 0);
  ASSERT_EQ(M.GetDrvStatus(Id, "TRACE", value, 15), 0);
  EXPECT_EQ(value, pipe.Fd());
  Sim->ClearRequests();
  ASSERT_EQ(M.ReadMem(Id, buf, 4096, 16), 0);
  const std::string subject = "OrxTcp 127.0.0.1:" + std::to_string(Sim->Port()) + ": ";
  auto sent = Sim->Requests();
  ASSERT_EQ(sent.size(), 1u);
  const Bytes frame = corvanta::orx::BuildFrame(corvanta::orx::ChannelWord(0), sent[0].Header.data(), {}, {});
  std::vector<std::string> lines = pipe.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], subject + "> 22: " + HexDump(frame));
  const std::string answer = subject + "< 32: ";
  EXPECT_EQ(lines[1].substr(0, answer.size()), answer);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 47), HexDump(std::span(memory).first(16)));

  // A block of 8 KiB: its first and last bytes, and the count between.
  ASSERT_EQ(M.ReadMem(Id, buf, 4096, 8192), 0);
  lines = pipe.Lines();
  ASSERT_EQ(lines.size(), 2u);
  const std::string tail = " ... 8160 bytes ... " + HexDump(std::span(memory).last(16));
  EXPECT_EQ(lines[1].substr(0, subject.size() + 8), subject + "< 8208: ");
  EXPECT_EQ(lines[1].substr(lines[1].size() - tail.size()), tail);
  EXPECT_EQ(lines[1].size(), subject.size() + 8 + 32 * 3 - 1 + tail.size());

  ASSERT_EQ(M.SetDrvParam(Id, "TRACE", "0"), 0);
  ASSERT_EQ(M.ReadMem(Id, buf, 4096, 16), 0);
  EXPECT_TRUE(pipe.Lines().empty());
  EXPECT_EQ(M.SetDrvParam(Id, "DIVIDE_LEN", "1"), CMM_ERR_BAD_PARAMETER);  // no other parameter
}

// The trace's hex of a frame: whole up to 48 bytes, beyond that its first 32 and last 16
// bytes with the count between; a header and payload held apart read as one frame.
TEST(CmmTrace, HexDumpShowsAFramesEndsWithTheCountBetween) {
  using corvanta::HexDump;
  auto run = [](size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
    return b;
  };
  auto hex = [](size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) {
      char t[4];
      std::snprintf(t, sizeof t, "%02X", static_cast<unsigned>(i & 0xFF));
      s += (s.empty() ? "" : " ") + std::string(t);
    }
    return s;
  };
  struct {
    size_t Size;
    size_t Split;  // where the second part starts
    std::string Dump;
  } const cases[] = {
      {0, 0, ""},
      {1, 0, "00"},
      {3, 1, "00 01 02"},
      {48, 20, hex(0, 48)},
      {49, 0, hex(0, 32) + " ... 1 bytes ... " + hex(33, 49)},
      {49, 40, hex(0, 32) + " ... 1 bytes ... " + hex(33, 49)},
      {8208, 16, hex(0, 32) + " ... 8160 bytes ... " + hex(8192, 8208)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size);
    const Bytes b = run(c.Size);
    EXPECT_EQ(HexDump(std::span(b).first(c.Split), std::span(b).subspan(c.Split)), c.Dump);
  }
}
