// Dotted addresses, the discovery reply rules and a search answered by a simulated
// device on 127.0.0.1 (never a broadcast).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>

#include "BeckUdp.h"
#include "DiscoveryResponder.h"

using namespace corvanta;
using namespace std::chrono_literals;

namespace {

// The four bytes lie in memory in dotted order, which is network byte order, so the value goes to
// SendFind without conversion.
uint32_t Loopback() {
  uint32_t a = 0;
  EXPECT_TRUE(TryStrToInetAddr("127.0.0.1", a));
  return a;
}

// Records what the callbacks report. The handlers hold a pointer to this object, so it must not be
// copied or moved after Attach and has to exist while events are processed.
struct Seen {
  std::vector<std::string> Replies;
  std::vector<std::tuple<std::string, std::string, std::string>> Found;
  int Ends = 0;
  void Attach(TBeckUdp& udp) {
    udp.OnReply = [this](TBeckUdp&, const std::string&, const std::string& text, uint16_t) { Replies.push_back(text); };
    udp.OnFound = [this](TBeckUdp&, const std::string& ip, const std::string& type, const std::string& id) {
      Found.emplace_back(ip, type, id);
    };
    udp.OnEnd = [this](TBeckUdp&) { ++Ends; };
  }
};

}  // namespace

TEST(SimpSock, DottedAddresses) {
  struct Case { const char* text; int result; uint8_t bytes[4]; } cases[] = {
      {"192.168.1.20", 0, {192, 168, 1, 20}}, {"", 0, {0, 0, 0, 0}},         {"1.2.3.4.5", 0, {1, 2, 3, 4}},
      {"0.0.0.255", 0, {0, 0, 0, 255}},       {"1.2.3", 10014, {9, 9, 9, 9}}, {"1.2.3.x", 10014, {9, 9, 9, 9}},
      {"300.1.1.1", 10014, {9, 9, 9, 9}},     {"1..2.3", 10014, {9, 9, 9, 9}}, {"-1.2.3.4", 10014, {9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    // All four bytes are 9, so the preset reads the same in either byte order and shows up
    // unchanged after a failure.
    uint32_t address = 0x09090909;
    // Cleared for each case, so that the error of the previous one cannot satisfy the check below.
    SetLastSockError(0);
    EXPECT_EQ(StrToInetAddr(c.text, address), c.result) << c.text;
    EXPECT_EQ(std::memcmp(&address, c.bytes, 4), 0) << c.text;
    EXPECT_EQ(LastSockError(), c.result) << c.text;
  }
  EXPECT_EQ(InetAddrToStr(Loopback()), "127.0.0.1");
}

// A reply needs a five-character head that reads as a number (0000A does, ZZZZZ does not) and a
// space after it; otherwise nothing is raised. Found also needs the number 7, the word ACK and two
// non-empty fields, the type and the id. Blanks and tabs around a field are trimmed, those inside
// it stay, and further fields are ignored.
TEST(BeckUdp, RepliesRaiseReplyAndFoundByTheirForm) {
  struct Case { const char* reply; bool onReply; const char* type; const char* id; } cases[] = {
      {"0000A 7 ACK;Mrln;DEV01", true, "Mrln", "DEV01"},
      {"0000A 7 ACK;Mrln", true, nullptr, nullptr},
      {"0000A 5 ACK;Mrln;DEV01", true, nullptr, nullptr},
      {"ZZZZZ 7 ACK;Mrln;DEV01", false, nullptr, nullptr},
      {"0000A", false, nullptr, nullptr},
      {"0000A 7 ACK; Mrln ; DEV01 ;X", true, "Mrln", "DEV01"},
      {"0000A 7 ACK;;Mrln;;DEV01", true, "Mrln", "DEV01"},   // empty fields are dropped
      {"0000A 7 NAK;Mrln;DEV01", true, nullptr, nullptr},
      {"0000Ax7 ACK;Mrln;DEV01", false, nullptr, nullptr},
      {"0000A 7", true, nullptr, nullptr},
      // The command text's splitting: quoted stretches are not cut, line ends separate.
      {"0000A 7 ACK;\"Mrln;X\";DEV01", true, "\"Mrln;X\"", "DEV01"},
      {"0000A 7 ACK\r\nMrln;DEV01\r\n", true, "Mrln", "DEV01"},
      {"0000A 7 ACK;Mrln\tX;\tDEV01\t", true, "Mrln\tX", "DEV01"},
  };
  for (const Case& c : cases) {
    // A new object for each case keeps the counts separate. HandleReply is called directly, so no
    // socket is opened.
    TBeckUdp udp;
    Seen seen;
    seen.Attach(udp);
    udp.HandleReply(c.reply, "10.0.0.7", 8001);
    EXPECT_EQ(seen.Replies.size(), c.onReply ? 1u : 0u) << c.reply;
    // A null type marks a reply that must not raise Found. It is tested first because a
    // std::string cannot be built from a null pointer.
    if (c.type) {
      ASSERT_EQ(seen.Found.size(), 1u) << c.reply;
      EXPECT_EQ(seen.Found[0], std::make_tuple(std::string("10.0.0.7"), std::string(c.type), std::string(c.id)));
    } else {
      EXPECT_TRUE(seen.Found.empty()) << c.reply;
    }
  }
}

TEST(BeckUdp, FindsADeviceAnsweringOnLoopback) {
  sim::DiscoveryResponder device(sim::DiscoveryResponder::FoundReply("Mrln", "DEV01"));
  // The first port is the device's, the second the one to listen on; 0 lets the system choose a
  // free one.
  TBeckUdp udp(device.Port(), 0);
  Seen seen;
  seen.Attach(udp);
  ASSERT_EQ(udp.SendFind(Loopback()), 0);
  // The deadline turns a lost reply into a failed assertion instead of an endless wait.
  auto until = std::chrono::steady_clock::now() + 5s;
  while (seen.Found.empty() && std::chrono::steady_clock::now() < until) udp.ProcessEvents(100);
  ASSERT_EQ(seen.Found.size(), 1u);
  EXPECT_EQ(seen.Found[0], std::make_tuple(std::string("127.0.0.1"), std::string("Mrln"), std::string("DEV01")));
  EXPECT_EQ(device.Received(), (std::vector<std::string>{"0 6 FIND"}));
  // A found device does not end the search, since others may still answer. Ending the window
  // closes the socket and raises OnEnd once.
  EXPECT_TRUE(udp.IsReplyWindowOpen());
  udp.ReplyWindowEnd();
  EXPECT_EQ(seen.Ends, 1);
  EXPECT_EQ(udp.Socket(), -1);
}

TEST(BeckUdp, AnEmptyDatagramIsConsumedAndLaterRepliesStillArrive) {
  sim::DiscoveryResponder device("");  // silent: the replies below come from a plain socket
  TBeckUdp udp(device.Port(), 0);
  Seen seen;
  seen.Attach(udp);
  ASSERT_EQ(udp.SendFind(Loopback()), 0);
  // The datagrams below are addressed to this port, so the search must have bound it first.
  ASSERT_NE(udp.BoundPort(), 0);
  int peer = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(peer, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(udp.BoundPort());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string reply = sim::DiscoveryResponder::FoundReply("Mrln", "DEV02");
  // UDP allows a datagram without data, and sendto returns 0 for it. It is sent first so that it
  // is queued ahead of the real reply.
  ASSERT_EQ(::sendto(peer, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ASSERT_EQ(::sendto(peer, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(reply.size()));
  ::close(peer);
  // An empty datagram left in the queue would keep the socket readable for ever.
  auto search = std::async(std::launch::async, [&] {
    auto until = std::chrono::steady_clock::now() + 5s;
    while (seen.Found.empty() && std::chrono::steady_clock::now() < until) udp.ProcessEvents(100);
  });
  // The loop gives up by itself after 5 seconds, so 10 seconds without a result mean that
  // ProcessEvents has not returned.
  if (search.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the event loop does not return";
    // The future made by std::async waits for its thread when destroyed, so leaving the test
    // normally would hang too. The process is ended instead.
    std::_Exit(1);
  }
  ASSERT_EQ(seen.Found.size(), 1u);
  EXPECT_EQ(std::get<2>(seen.Found[0]), "DEV02");
  // One reply is recorded, so the empty datagram raised no OnReply.
  EXPECT_EQ(seen.Replies, (std::vector<std::string>{reply}));
}

TEST(BeckUdp, TheReplyWindowRunsFromTheLastSearch) {
  sim::DiscoveryResponder device("");  // a device that stays silent
  TBeckUdp udp(device.Port(), 0);
  Seen seen;
  seen.Attach(udp);
  auto now = std::chrono::steady_clock::time_point{};
  // The clock is replaced before the first search, so the window's start and its later checks use
  // the same time. The lambda reads now by reference, and moving the variable moves the time.
  udp.SetClock([&] { return now; });
  ASSERT_EQ(udp.SendFind(Loopback()), 0);
  now += 30s;
  ASSERT_EQ(udp.SendFind(Loopback()), 0);
  // The window lasts 50 seconds from the second search: at 49 and 49.999 seconds it is open, at
  // exactly 50 it ends. Counted from the first search, it would already be over here, at 79
  // seconds.
  now += 49s;
  EXPECT_TRUE(udp.ProcessEvents(0));
  now += 999ms;
  EXPECT_TRUE(udp.ProcessEvents(0));
  EXPECT_EQ(seen.Ends, 0);
  now += 1ms;
  EXPECT_FALSE(udp.ProcessEvents(0));
  EXPECT_EQ(seen.Ends, 1);
  EXPECT_EQ(udp.Socket(), -1);
}

// Another local user's program holds the port the devices answer to (as root: a process
// of another user; else one of this process's sockets): the search sends nothing, since
// the answers would reach only that program, and says on what it cannot listen. Once the
// port is free the search works.
TEST(BeckUdp, APortHeldByAnotherProgramIsSaidAndNothingIsSent) {
  sim::DiscoveryResponder device(sim::DiscoveryResponder::FoundReply("Mrln", "DEV01"));
  // Through told the holder reports its port; a byte through done lets the child process end.
  int told[2], done[2];
  ASSERT_EQ(pipe(told), 0);
  ASSERT_EQ(pipe(done), 0);
  // Binds to a port chosen by the system and reports its number. After a failure it reports 0, so
  // the reader gets an answer and the check for a non-zero port stops the test.
  const auto hold = [&] {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    socklen_t len = sizeof addr;
    uint16_t port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port = ntohs(addr.sin_port);
    (void)!write(told[1], &port, sizeof port);
    return s;
  };
  pid_t other = -1;
  int held = -1;
  if (geteuid() == 0) {
    other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
      // Groups are given up before the user id, because a process that is no longer root may not
      // change them.
      if (setgroups(0, nullptr) != 0 || setresgid(60071, 60071, 60071) != 0 || setresuid(60071, 60071, 60071) != 0)
        _exit(3);
      hold();
      // The child blocks here with its socket open, which keeps the port taken until the parent
      // writes. It leaves by _exit, so the exit handlers copied from the test process do not run.
      char c;
      (void)!read(done[0], &c, 1);
      _exit(0);
    }
  } else {
    held = hold();
  }
  uint16_t port = 0;
  ASSERT_EQ(read(told[0], &port, sizeof port), ssize_t(sizeof port));
  ASSERT_NE(port, 0);

  TBeckUdp udp(device.Port(), port);
  Seen seen;
  seen.Attach(udp);
  EXPECT_EQ(udp.SendFind(Loopback()), WSAEADDRINUSE);
  EXPECT_EQ(udp.ListenProblem(), "UDP port " + std::to_string(port) + ": " + std::strerror(EADDRINUSE));
  EXPECT_EQ(udp.Socket(), -1);
  EXPECT_FALSE(udp.IsReplyWindowOpen());
  // A search from a free port reaches the device: the one before it would have come first.
  TBeckUdp elsewhere(device.Port(), 0);
  ASSERT_EQ(elsewhere.SendFind(Loopback()), 0);
  ASSERT_TRUE(device.WaitForReceived(1, 5s));
  EXPECT_EQ(device.Received().size(), 1u);

  if (other > 0) {
    (void)!write(done[1], "x", 1);
    // Waiting for the child's end guarantees that its socket is closed before the port is tried
    // again.
    waitpid(other, nullptr, 0);
  } else {
    close(held);
  }
  // The same object recovers: a successful search also clears the earlier problem text.
  EXPECT_EQ(udp.SendFind(Loopback()), 0);
  EXPECT_EQ(udp.ListenProblem(), "");
  auto until = std::chrono::steady_clock::now() + 5s;
  while (seen.Found.empty() && std::chrono::steady_clock::now() < until) udp.ProcessEvents(100);
  EXPECT_EQ(seen.Found.size(), 1u);
  for (int fd : {told[0], told[1], done[0], done[1]}) close(fd);
}

// The empty send returns 0 like a success. That nothing went out is shown by "after" being the
// first and only datagram the device has received.
TEST(SimpUdp, EmptyDataSendsNothingAndBadAddressesFail) {
  sim::DiscoveryResponder device("");
  TSimpUdp udp;
  udp.SetAddress("127.0.0.1");
  ASSERT_EQ(udp.Open(), 0);
  EXPECT_NE(udp.BoundPort(), 0);
  EXPECT_EQ(udp.SendTo("127.0.0.1", device.Port(), ""), 0);
  EXPECT_EQ(udp.SendTo("1.2.3", device.Port(), "x"), WSAEFAULT);
  ASSERT_EQ(udp.SendTo("127.0.0.1", device.Port(), "after"), 0);
  ASSERT_TRUE(device.WaitForReceived(1, 5s));
  EXPECT_EQ(device.Received(), (std::vector<std::string>{"after"}));
}
