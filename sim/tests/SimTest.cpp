/*
 * Checks the simulated device at three depths: SimFileSystem and SimDevice by direct calls,
 * OrxSimulator and DiscoveryResponder by raw bytes over loopback sockets, and devsim as a child
 * process. In the TCP tests a RawClient connects to the simulator's port, sends hand-written bytes
 * or a frame from FileRequest, and splits the answer into header and payload. File requests build
 * on one another: the session and file numbers they carry come from earlier answers. For devsim,
 * Number reads the ports it prints and Stop collects its exit status.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DiscoveryResponder.h"
#include "OrxSimulator.h"

using namespace corvanta::sim;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

namespace {

// A bare client that speaks bytes, so the simulator's wire format is checked without
// the module in between.
class RawClient {
public:
  explicit RawClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Five seconds without data end a recv with an error, so a simulator that stays silent fails
    // the test instead of hanging it.
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawClient() { ::close(fd_); }
  // MSG_NOSIGNAL turns a send to a closed connection into a failed assertion; otherwise SIGPIPE
  // would kill the whole test program.
  void Send(const Bytes& b) { ASSERT_EQ(::send(fd_, b.data(), b.size(), MSG_NOSIGNAL), ssize_t(b.size())); }
  // One answer frame: its header (16 bytes) and payload.
  bool Receive(Bytes& header, Bytes& payload) {
    Bytes prefix(6);
    if (!Read(prefix)) return false;
    // The big-endian length counts what follows its own four bytes: two more prefix bytes, the
    // 16-byte header and the payload. That is why 18 comes off below; a length of 22 leaves a
    // payload of 4.
    uint32_t l = (uint32_t(prefix[0]) << 24) | (prefix[1] << 16) | (prefix[2] << 8) | prefix[3];
    header.resize(16);
    payload.resize(l - 18);
    return Read(header) && Read(payload);
  }
  // Waits for the peer to hang up. A zero from recv is an orderly close, and a reset can come
  // instead when the peer closes with bytes still unread. A timeout counts as still open, and so
  // does a byte received, which is then lost to later reads.
  bool Closed() {
    uint8_t b;
    ssize_t n = ::recv(fd_, &b, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

private:
  // TCP may deliver a frame in pieces, so this loops until the vector's preset size is filled. A
  // close, an error or the timeout gives false.
  bool Read(Bytes& b) {
    size_t got = 0;
    while (got < b.size()) {
      ssize_t n = ::recv(fd_, b.data() + got, b.size() - got, 0);
      if (n <= 0) return false;
      got += size_t(n);
    }
    return true;
  }
  int fd_ = -1;
};

// Builds a file request with its integers big-endian. Closing a file with FileRequest('D', 3,
// session, {nr}) has 6 + 1 = 7 extra bytes, so the data length is 7, the frame length 18 + 7 = 25,
// and 29 bytes are sent with the length field itself. Only the sum of fields and payload is
// written, so nothing in the frame marks where one ends and the other begins.
Bytes FileRequest(uint8_t sub, uint16_t number, uint32_t session, const Bytes& fields, const Bytes& payload = {}) {
  uint32_t extra = 6 + fields.size();
  uint32_t len = 18 + extra + payload.size();
  uint32_t dataLen = extra + payload.size();
  Bytes f = {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len), 0x13, 0x00, 'F', sub,
             0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
             uint8_t(dataLen >> 24), uint8_t(dataLen >> 16), uint8_t(dataLen >> 8), uint8_t(dataLen),
             uint8_t(number >> 8), uint8_t(number), uint8_t(session >> 24), uint8_t(session >> 16),
             uint8_t(session >> 8), uint8_t(session)};
  f.insert(f.end(), fields.begin(), fields.end());
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

// The closing zero byte is part of the field, so names travel as zero-terminated strings.
Bytes Text(const char* s) {
  Bytes b(s, s + std::strlen(s));
  b.push_back(0);
  return b;
}

}  // namespace

TEST(SimFileSystem, ListingColumnsAndMasks) {
  SimFileSystem fs;
  fs.AddDrive("A:");
  // The parent folders are not made first, and the file is then put through a lower-case path with
  // forward slashes: both spellings must reach the same folder.
  ASSERT_TRUE(fs.MakeFolder("A:\\R_FAULT\\ARCHIW\\20090115"));
  ASSERT_TRUE(fs.PutFile("a:/r_fault/archiw/LIST.TXT", std::string_view("abc")));
  EXPECT_FALSE(fs.PutFile("Q:\\X.TXT", std::string_view("x")));  // no such drive

  // With 16 the listing holds the folder, marked K, as well as the file, marked F; with 0 the
  // folder is left out. The mark stands at offset 18, after the padded name and extension.
  std::string folders = fs.Listing("A:\\R_FAULT\\ARCHIW\\*.*", 16);
  std::string files = fs.Listing("A:\\R_FAULT\\ARCHIW\\*.TXT", 0);
  EXPECT_EQ(folders.substr(0, 19), "20090115          K");
  EXPECT_NE(folders.find("LIST     TXT      F          3 "), std::string::npos);
  EXPECT_EQ(files.find("20090115"), std::string::npos);
  EXPECT_EQ(files.substr(0, 19), "LIST     TXT      F");

  // Case does not matter to a mask, "A*" runs across the dot, and "?" needs one character, so the
  // empty name does not match it.
  struct Case { const char* name; const char* mask; bool match; } cases[] = {
      {"LIST.TXT", "*.*", true}, {"LIST.TXT", "*.txt", true}, {"LIST.TXT", "L?ST.*", true},
      {"LIST.TXT", "*.CFG", false}, {"A.CFG", "A*", true}, {"", "?", false}};
  for (const Case& c : cases) EXPECT_EQ(MatchMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

// The second write stores the same text, so an identity derived from the content alone would fail
// here.
TEST(SimFileSystem, EveryWriteChangesTheIdentity) {
  SimDevice dev;
  dev.PutFile("A:\\CFG.XML", "one");
  TSeGuid first = *dev.FileGuid("A:\\CFG.XML");
  dev.PutFile("A:\\CFG.XML", "one");
  TSeGuid second = *dev.FileGuid("A:\\CFG.XML");
  EXPECT_FALSE(first.d1 == second.d1 && first.d2 == second.d2);
}

// A slash and two hex digits stand for one character: "/5C" becomes a backslash and "/2C" a comma.
// The arguments are split before that, so "a/2Cb" stays one argument, "a,b". Command words are
// accepted in lower case too.
TEST(SimDevice, ShellArgumentsAreUnquotedAndUnescaped) {
  EXPECT_EQ(SimDevice::SplitShellArgs("\"A:/5CX.TXT\",\"a/2Cb\""), (std::vector<std::string>{"A:\\X.TXT", "a,b"}));
  EXPECT_TRUE(SimDevice::SplitShellArgs("").empty());
  SimDevice dev;
  uint32_t session = 0;
  dev.OpenSession("t", session);
  dev.PutFile("A:\\OLD.TXT", "x");
  EXPECT_EQ(dev.Shell(session, "RENAME=\"A:\\OLD.TXT\",\"A:\\NEW.TXT\"").Status, stOk);
  EXPECT_TRUE(dev.FileText("A:\\NEW.TXT"));
  EXPECT_EQ(dev.Shell(session, "delfile=\"A:\\NEW.TXT\"").Status, stOk);
  EXPECT_FALSE(dev.FileText("A:\\NEW.TXT"));
  EXPECT_EQ(dev.Shell(session, "NOSUCHWORD").Status, stUnknownCommand);
  EXPECT_EQ(dev.Shell(session + 1, "DELFILE=x").Status, stBadSession);
}

TEST(OrxSimulator, AnswersAMemoryReadFrameByteForByte) {
  SimDevice dev;
  dev.AddMemory(0, 4096, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  OrxSimulator sim(dev);
  RawClient c(sim.Port());
  // The length 0x12 is 18, a header with no payload. Within the header, 0x10 0x00 is the address
  // 4096 and the last byte, 0x10, asks for 16 bytes, matching the memory block added above.
  c.Send({0x00, 0x00, 0x00, 0x12, 0x13, 0x00, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x10});
  Bytes h, p;
  ASSERT_TRUE(c.Receive(h, p));
  EXPECT_EQ(h[0], 'R');
  EXPECT_EQ(p, dev.Memory(0, 4096, 16));
  ASSERT_EQ(sim.Requests().size(), 1u);
  EXPECT_EQ(sim.Requests()[0].Channel, 0);
}

TEST(OrxSimulator, ErrorAnswersFollowTheProtocolVersion) {
  SimDevice dev;  // no memory: every read fails with device error 4
  // The failed read comes back with the top bit of its type set, 0x52 becoming 0xD2. Version 1
  // gives no code, version 2 puts 4 in header byte 1, and version 3 puts 27 in bytes 4 and 5.
  struct Case { int version; uint8_t type; uint8_t h1; uint16_t h45; } cases[] = {
      {1, 'R' ^ 0x80, 0, 0}, {2, 'R' ^ 0x80, 4, 0}, {3, 'R' ^ 0x80, 0, 27}};
  for (const Case& k : cases) {
    SimOptions o;
    o.ProtocolVersion = k.version;
    OrxSimulator sim(dev, o);
    RawClient c(sim.Port());
    c.Send({0, 0, 0, 0x12, 0x13, 0, 'R', 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x10});
    Bytes h, p;
    ASSERT_TRUE(c.Receive(h, p));
    EXPECT_EQ(h[0], k.type) << k.version;
    EXPECT_EQ(h[1], k.h1) << k.version;
    EXPECT_EQ((h[4] << 8) | h[5], k.h45) << k.version;
    EXPECT_TRUE(p.empty());
  }
}

TEST(OrxSimulator, ServesAFileSessionAndWritesWithAnEightByteExtraArea) {
  SimDevice dev;
  OrxSimulator sim(dev);
  RawClient c(sim.Port());
  Bytes h, p;
  c.Send(FileRequest('2', 0, 0, Text("tester")));
  ASSERT_TRUE(c.Receive(h, p));
  ASSERT_EQ(p.size(), 4u);
  // The session number arrives big-endian and has to go into the requests that follow.
  uint32_t session = (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];

  Bytes open = {'W', 0};
  Bytes name = Text("A:\\NEW.BIN");
  open.insert(open.end(), name.begin(), name.end());
  c.Send(FileRequest('4', 1, session, open));
  ASSERT_TRUE(c.Receive(h, p));
  ASSERT_EQ(p.size(), 2u);
  uint8_t nr = p[0];

  // The extra area is eight bytes here: two of request number, four of session, then the file
  // number and a zero. The answer is the count of bytes written, 4, as a four-byte integer.
  c.Send(FileRequest('A', 2, session, {nr, 0}, {'d', 'a', 't', 'a'}));
  ASSERT_TRUE(c.Receive(h, p));
  EXPECT_EQ(p, (Bytes{0, 0, 0, 4}));
  EXPECT_EQ(dev.FileText("A:\\NEW.BIN"), "data");

  c.Send(FileRequest('D', 3, session, {nr}));
  ASSERT_TRUE(c.Receive(h, p));
  EXPECT_EQ((h[4] << 8) | h[5], 0);
  c.Send(FileRequest('D', 4, session, {nr}));  // closed already: the device's status
  ASSERT_TRUE(c.Receive(h, p));
  // The cast to int16_t restores the sign of a negative status, which would otherwise compare as a
  // large positive number.
  EXPECT_EQ(int16_t((h[4] << 8) | h[5]), stBadFileNr);
  EXPECT_EQ(sim.Requests()[0].Text, "tester");
  EXPECT_EQ(sim.Requests()[1].Text, "A:\\NEW.BIN");
}

TEST(OrxSimulator, HangsUpOnAFrameShorterThanItsHeader) {
  SimDevice dev;
  OrxSimulator sim(dev);
  RawClient c(sim.Port());
  // The frame is complete by its own length, since five bytes follow the length field, but five
  // cannot hold the 18 that a header needs.
  c.Send({0, 0, 0, 5, 0x13, 0, 1, 2, 3});
  EXPECT_TRUE(c.Closed());
  EXPECT_TRUE(sim.WaitForOpenConnections(0, 5s));
}

// Sends one datagram to the port on 127.0.0.1 and gives the first answer ("" after 5 s).
static std::string AskOnLoopback(uint16_t port, const std::string& question) {
  // The socket is not bound by hand: sendto gives it a free port, and the answer has to come back
  // to that port to be received.
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::sendto(fd, question.data(), question.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  char buf[100];
  ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  ::close(fd);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// The type and the id given to FoundReply come back after ACK, separated by semicolons, and the
// responder keeps the text of the question it received.
TEST(DiscoveryResponder, AnswersFindOnlyToTheAsker) {
  DiscoveryResponder responder(DiscoveryResponder::FoundReply("Mrln", "DEV01"));
  EXPECT_EQ(AskOnLoopback(responder.Port(), "0 6 FIND"), "0000A 7 ACK;Mrln;DEV01");
  EXPECT_EQ(responder.Received(), (std::vector<std::string>{"0 6 FIND"}));
}

namespace {

// devsim as a child process, its standard output read line by line.
struct Devsim {
  // Stays -1 while there is no child to signal or wait for: before the fork, after a failed pipe
  // or fork, and once Stop has collected the child.
  pid_t Pid = -1;
  FILE* Out = nullptr;
  explicit Devsim(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) return;
    args.insert(args.begin(), DEVSIM_FILE);
    // Taken before the fork so that the child can compare it with its own parent.
    const pid_t parent = ::getpid();
    Pid = ::fork();
    if (Pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a test program that dies
      // The death signal covers only a parent that dies after the prctl call. If it died between
      // the fork and that call, the child already has another parent and leaves here.
      if (::getppid() != parent) _exit(127);
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      // execv needs a null-terminated array of pointers; these point into args, which stays
      // untouched until the call.
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(DEVSIM_FILE, argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
      // from the test program.
      _exit(127);
    }
    ::close(out[1]);
    // The parent has closed its own write end, so reading reaches end of file once the child is
    // gone.
    Out = ::fdopen(out[0], "r");
  }
  // The number after Prefix on the next line, -1 when the line is another.
  int Number(const char* prefix) {
    char line[128];
    // Blocks until a line or end of file. The line is used up even when its prefix is wrong, so
    // calls must follow the order in which devsim prints.
    if (!Out || !std::fgets(line, sizeof line, Out)) return -1;
    std::string text(line);
    if (text.rfind(prefix, 0) != 0) return -1;
    return std::atoi(text.c_str() + std::strlen(prefix));
  }
  // Returns the raw wait status, for WIFEXITED and WEXITSTATUS. With sig 0 it sends nothing and
  // waits for the child to end by itself. A second call returns -1, because Pid is reset and a
  // number the system may reuse is not signalled.
  int Stop(int sig = SIGTERM) {
    int status = -1;
    if (Pid > 0) {
      if (sig) ::kill(Pid, sig);
      ::waitpid(Pid, &status, 0);
      Pid = -1;
    }
    return status;
  }
  ~Devsim() {
    // The child ends before the pipe's read end closes, so it cannot be killed by writing to a
    // closed pipe.
    Stop();
    if (Out) std::fclose(Out);
  }
};

}  // namespace

TEST(Devsim, ServesTheProtocolAndAnswersDiscoveryOnThePortsItPrints) {
  // Port 0 lets the system choose free ports, so parallel runs do not collide; the test learns
  // them from the printed lines.
  Devsim sim({"--port", "0", "--udp-port", "0", "--version", "2", "--type", "Plc7", "--id", "ID42"});
  int tcp = sim.Number("tcp port ");
  int udp = sim.Number("udp port ");
  ASSERT_GT(tcp, 0);
  ASSERT_GT(udp, 0);

  RawClient c(static_cast<uint16_t>(tcp));
  c.Send({0, 0, 0, 0x12, 0x11, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // version query
  Bytes h, p;
  ASSERT_TRUE(c.Receive(h, p));
  EXPECT_EQ(h[0], 0xFF);
  EXPECT_EQ(h[2], 2);

  EXPECT_EQ(AskOnLoopback(uint16_t(udp), "0 6 FIND"), "0000A 7 ACK;Plc7;ID42");
  int status = sim.Stop();
  // devsim must catch SIGTERM and exit with 0; a child killed by the signal would fail WIFEXITED.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Devsim, RefusesBadArguments) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--version", "4"},
                                        std::vector<std::string>{"--port", "70000"},
                                        std::vector<std::string>{"--colour", "red"},
                                        std::vector<std::string>{"--port"},
                                        std::vector<std::string>{"--register-port"},  // no relay line
                                        std::vector<std::string>{"--plx1", "0"},
                                        std::vector<std::string>{"--port", "0", "--files", "/nonexistent/files"}}) {
    Devsim sim(args);
    // No signal is sent, so the status 2 is devsim's own; 127 would mean that the program could
    // not be started.
    int status = sim.Stop(0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args[0];
  }
  // A recordings folder that is not there is said, not served as an empty recorder.
  for (const char* option : {"--mrln", "--plc"}) {
    Devsim sim({"--port", "0", option, "/nonexistent/recordings"});
    // The first line must not announce a port, or end of file must come instead: both give -1.
    EXPECT_EQ(sim.Number("tcp port "), -1);
    int status = sim.Stop(0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << option;
  }
}

TEST(Devsim, HelpPrintsTheUsage) {
  for (const char* option : {"--help", "-h"}) {
    Devsim sim({option});
    char line[256] = "";
    ASSERT_NE(std::fgets(line, sizeof line, sim.Out), nullptr);
    EXPECT_EQ(std::string(line).rfind("usage: devsim ", 0), 0u) << line;
    int status = sim.Stop(0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << option;
  }
}
