// Pieces of the module below its exports.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "DevList.h"
#include "Loopback.h"
#include "OrxDevice.h"
#include "OrxSimulator.h"
#include "OrxTexts.h"

using namespace corvanta;

TEST(OrxDevice, RequestNumbersSkipZeroAfterTheLast) {
  TDevice d(1024, "127.0.0.1", 1);
  EXPECT_EQ(d.NextRequestNr(), 1);
  for (int i = 2; i < 65535; ++i) d.NextRequestNr();
  EXPECT_EQ(d.NextRequestNr(), 65535);
  EXPECT_EQ(d.NextRequestNr(), 1);
}

TEST(OrxDevice, RequestsCutTheirTextsToTheLimits) {
  OrxRequest rq = OrxRequest::File(orx::fsOpenFile, 7, 0x01020304);
  rq.AddByte('R');
  rq.AddByte(0);
  rq.AddText(std::string(300, 'N'), orx::kMaxName);
  EXPECT_EQ(rq.ExtraLen, 6 + 2 + 160 + 1);
  EXPECT_EQ(rq.Extra[0], 0);
  EXPECT_EQ(rq.Extra[1], 7);
  EXPECT_EQ(rq.Extra[2], 1);
  EXPECT_EQ(rq.Extra[5], 4);
  EXPECT_EQ(rq.Extra[rq.ExtraLen - 1], 0);
  OrxRequest shell = OrxRequest::File(orx::fsShell, 1, 1);
  shell.AddText(std::string(500, 'C'), orx::kMaxCommand);
  EXPECT_EQ(shell.ExtraLen, 6 + 236 + 1);
}

TEST(OrxDevList, ConnectionStringsGiveHostAndPort) {
  struct Case { const char* conn; const char* host; uint16_t port; } cases[] = {
      {"OTCP;192.168.1.20;8040", "192.168.1.20", 8040},
      {"OTCP;192.168.1.20", "192.168.1.20", 8040},   // no port item: the default
      {"OTCP;192.168.1.20;", "192.168.1.20", 8040},  // an empty one too
      {"OTCP;;", "", 8040},
      {"OTCP;10.0.0.1;70000", "10.0.0.1", 70000 & 0xFFFF},  // only the low 16 bits connect
  };
  TDevList list;
  for (const Case& c : cases) {
    int32_t id = list.Add(c.conn);
    int channel = -1;
    std::shared_ptr<TDevice> d = list.Find(id + 9, channel);
    ASSERT_TRUE(d) << c.conn;
    EXPECT_EQ(channel, 9);
    EXPECT_EQ(d->Sock().Address(), c.host) << c.conn;
    EXPECT_EQ(d->Sock().Port(), c.port) << c.conn;
    EXPECT_NE(list.Find(id + 10, channel), d) << c.conn;  // the next device's base id, or none
  }
}

TEST(OrxFrame, FramesAreLengthChannelHeaderExtraPayload) {
  uint8_t header[16] = {0x52, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
  std::vector<uint8_t> frame = orx::BuildFrame(orx::ChannelWord(0), header, {}, {});
  EXPECT_EQ(frame, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x12, 0x13, 0x00, 0x52, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}));
  uint8_t extra[2] = {9, 8}, payload[3] = {1, 2, 3};
  frame = orx::BuildFrame(orx::ChannelWord(1), header, extra, payload);
  EXPECT_EQ(orx::GetBE32(frame.data()), 2u + 16 + 2 + 3);
  EXPECT_EQ(frame[4], 0x11);
  EXPECT_EQ(std::vector<uint8_t>(frame.end() - 5, frame.end()), (std::vector<uint8_t>{9, 8, 1, 2, 3}));
}

TEST(OrxTexts, EveryTextHasItsKey) {
  TGlobDictionary dict;
  InitOrxTexts(dict);
  TLang lang(dict, "TcpOrxUnit");
  EXPECT_EQ(lang.Text("TXT001"), "Ok");
  EXPECT_EQ(lang.Text("TXT004"), "");
  EXPECT_EQ(TLang(dict, "Other").Text("TXT001"), "");
  EXPECT_EQ(OrxGenericText(lang, 5), "Błąd nr  5");
  EXPECT_FALSE(OrxCodeText(lang, 33).has_value());  // no code of this module
}

namespace {

// A peer that accepts the connection and never reads from it.
struct DeafPeer {
  int Listen = -1, Conn = -1;
  uint16_t Port = 0;
  DeafPeer() { Listen = LoopbackSocket(Port); }
  void Accept() { Conn = ::accept(Listen, nullptr, nullptr); }
  ~DeafPeer() {
    if (Conn >= 0) ::close(Conn);
    ::close(Listen);
  }
};

}  // namespace

TEST(OrxSimpTcp, AFrameIsSentWholeOrTheConnectionIsDropped) {
  DeafPeer peer;
  TSimpTcp sock("127.0.0.1", peer.Port);
  sock.SetTimeout(2000);
  ASSERT_EQ(sock.Open(), 0);
  ASSERT_EQ(sock.Connect(), 0);
  peer.Accept();
  std::vector<uint8_t> frame(64u << 20, 0x55);
  // An abort asked for before the first byte stops the send and keeps the link.
  sock.SetAbort(true);
  EXPECT_EQ(sock.SendBuffer(frame.data(), frame.size()), CMM_ERR_ABORTED);
  EXPECT_TRUE(sock.IsOpen());
  sock.SetAbort(false);
  // A peer that takes part of a frame and no more: the time-out ends the send, and the
  // link, which now holds half a frame, is closed.
  sock.SetTimeout(200);
  EXPECT_EQ(sock.SendBuffer(frame.data(), frame.size()), WSAETIMEDOUT);
  EXPECT_FALSE(sock.IsOpen());
  EXPECT_EQ(sock.LastError(), WSAETIMEDOUT);
}

namespace {

// A listener whose queue of unaccepted connections is full: a further connect gets no
// answer and waits.
struct FullListener {
  int Listen = -1;
  std::vector<int> Queued;
  uint16_t Port = 0;
  FullListener() {
    Listen = LoopbackSocket(Port, 0);
    // Connections are queued until one is left waiting.
    for (int i = 0; i < 16; ++i) {
      TSimpTcp probe("127.0.0.1", Port);
      probe.SetTimeout(300);
      if (probe.Open() != 0 || probe.Connect() != 0) break;
      Queued.push_back(::dup(probe.Socket()));
    }
  }
  ~FullListener() {
    for (int fd : Queued) ::close(fd);
    ::close(Listen);
  }
};

}  // namespace

// A connect that gets no answer ends when the abort is set from another thread; an abort
// taken back before the connect leaves it to its own time-out.
TEST(OrxSimpTcp, AnAbortEndsAConnectThatGetsNoAnswer) {
  FullListener peer;
  for (const bool abort : {true, false}) {
    SCOPED_TRACE(abort ? "aborted" : "taken back");
    TSimpTcp sock("127.0.0.1", peer.Port);
    sock.SetTimeout(abort ? 60000 : 300);
    ASSERT_EQ(sock.Open(), 0);
    if (!abort) {
      sock.SetAbort(true);
      sock.SetAbort(false);
    }
    std::thread aborter;
    if (abort)
      aborter = std::thread([&] {
        // The connect shows nothing outside while it waits: it is given time to be in it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sock.SetAbort(true);
      });
    EXPECT_EQ(sock.Connect(), -1);
    if (aborter.joinable()) aborter.join();
    EXPECT_EQ(sock.LastError(), abort ? WSAECONNABORTED : WSAETIMEDOUT);
  }
}

TEST(OrxSimpTcp, APeerThatTricklesItsAnswerIsGivenUpWithinTheTimeOut) {
  DeafPeer peer;
  TSimpTcp sock("127.0.0.1", peer.Port);
  ASSERT_EQ(sock.Open(), 0);
  ASSERT_EQ(sock.Connect(), 0);
  peer.Accept();
  // One byte every 100 ms: every byte arrives well within the time-out of the one
  // before, but the answer as a whole would take four seconds.
  std::thread trickle([&] {
    for (int i = 0; i < 40; ++i) {
      uint8_t b = static_cast<uint8_t>(i);
      if (::send(peer.Conn, &b, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  sock.SetTimeout(500);
  std::vector<uint8_t> buf(40);
  size_t got = 0;
  EXPECT_EQ(sock.RecvExact(TSimpTcp::TClock::now(), buf.data(), buf.size(), &got), WSAETIMEDOUT);
  EXPECT_LT(got, buf.size());
  sock.Close();
  trickle.join();
}

TEST(OrxDeviceStream, ATimeOutEndsTheLinkAndANewOneIsInStep) {
  sim::SimDevice dev;
  dev.AddMemory(0, 0, std::vector<uint8_t>(64, 0x11));
  dev.AddMemory(0, 0x100, std::vector<uint8_t>(64, 0x22));
  sim::OrxSimulator simulator(dev);
  TDevice d(1024, "127.0.0.1", simulator.Port());
  ASSERT_EQ(d.Open(), 0);
  auto read = [&](uint32_t address, int timeoutMs, std::vector<uint8_t>& out) {
    OrxRequest rq = OrxRequest::Simple(orx::rqReadMem);
    orx::PutBE32(rq.Header + 4, address);
    orx::PutBE32(rq.Header + 12, 64);
    out.assign(64, 0);
    int32_t len = 64;
    return d.Transact(0, rq, nullptr, 0, out.data(), len, timeoutMs);
  };
  std::vector<uint8_t> out;
  // An answer that stops half way, or never starts, within the time-out ends the link:
  // its stream cannot be trusted, and a new connection is in step. Each is said as what
  // it was: cut, or not there in time.
  struct TCase {
    sim::SimFault::Kind Fault;
    int Said;
  } const cases[] = {{sim::SimFault::StallMidAnswer, CMM_ERR_ANSWER_CUT}, {sim::SimFault::Delay, WSAETIMEDOUT}};
  for (const TCase& c : cases) {
    simulator.Inject({c.Fault, 'R', 0, 0, 1, 1500, 0, 0});
    EXPECT_EQ(read(0, 300, out), c.Said);
    EXPECT_FALSE(d.Sock().IsOpen());
    EXPECT_EQ(read(0x100, 300, out), c.Said);  // the failure that ended it, at once
    ASSERT_EQ(d.Open(), 0);
    ASSERT_EQ(read(0x100, 5000, out), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0x22));
  }
}

namespace {

// A serial line played from a script: each frame sent is answered with the next answer
// of the script, and a wait for bytes the script does not hold ends with the time-out at
// once (the line stays silent).
class TScriptedLine : public TOrxStream {
public:
  explicit TScriptedLine(std::deque<std::vector<uint8_t>>& Script) : FScript(Script) {}
  int OpenLink() override {
    FOpen = true;
    return 0;
  }
  int Close() override {
    FOpen = false;
    return 0;
  }
  bool IsOpen() const override { return FOpen; }
  void SetTimeout(int) override {}
  int Drain() override {
    FPending.clear();
    return 0;
  }
  int SendBuffer(const uint8_t*, size_t) override {
    if (FScript.empty()) return 0;
    FPending.insert(FPending.end(), FScript.front().begin(), FScript.front().end());
    FScript.pop_front();
    return 0;
  }
  int RecvExact(TClock::time_point, uint8_t* Buf, size_t N, size_t* Received) override {
    const size_t n = std::min(N, FPending.size());
    std::copy(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(n), Buf);
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(n));
    if (Received) *Received = n;
    return n == N ? 0 : CMM_WSAETIMEDOUT;
  }
  void SetAbort(bool) override {}

private:
  std::deque<std::vector<uint8_t>>& FScript;
  std::vector<uint8_t> FPending;
  bool FOpen = false;
};

std::vector<uint8_t> AnswerFrame(uint8_t Type, uint8_t Arg2, size_t PayloadLen) {
  uint8_t header[orx::kHeaderSize] = {Type, 0, Arg2};
  const std::vector<uint8_t> payload(PayloadLen, 0x5A);
  return orx::BuildFrame(orx::ChannelWord(0), header, {}, payload);
}

}  // namespace

// An answer that stops half way on a serial line is said as cut, and so is every request
// after it until the line is opened again: never "not open" for a port the user has open,
// never "no answer in time" for an answer that came in part.
TEST(OrxDeviceStream, AnAnswerCutHalfWayIsSaidCutAndSoIsEveryRequestAfterIt) {
  const std::vector<uint8_t> whole = AnswerFrame(orx::rqReadMem, 0, 64);
  struct TCase {
    const char* What;
    size_t Sent;  // bytes of the answer that come
  } const cases[] = {
      {"in its length field", 2},
      {"in its header", 10},
      {"in its payload", whole.size() / 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::vector<uint8_t> version = AnswerFrame(orx::rqVersion, 2, 0);
    std::deque<std::vector<uint8_t>> script{version, {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.Sent)}};
    TDevice d(1, std::make_unique<TScriptedLine>(script));
    ASSERT_EQ(d.Open(), 0);
    auto read = [&] {
      OrxRequest rq = OrxRequest::Simple(orx::rqReadMem);
      orx::PutBE32(rq.Header + 12, 64);
      std::vector<uint8_t> out(64);
      int32_t len = 64;
      return d.Transact(0, rq, nullptr, 0, out.data(), len, 4000);
    };
    EXPECT_EQ(read(), CMM_ERR_ANSWER_CUT);
    EXPECT_FALSE(d.LinkOpen());  // out of step: the module closed it, and says so
    EXPECT_EQ(read(), CMM_ERR_ANSWER_CUT);
    script = {version, whole};
    ASSERT_EQ(d.Open(), 0);
    EXPECT_EQ(read(), 0);
  }
}
