/*
 * Plays a device on the other end of a binary request and answer protocol, on a loopback TCP port
 * or a stream handed in. One thread accepts; each connection gets its own thread, which reads a
 * frame, records it, looks for a matching fault, lets the device compute an answer, encodes it for
 * the chosen protocol version and sends it. FMutex guards the options, faults, request log,
 * counters and connection list, and FChanged wakes the waiting callers when the log or a counter
 * changes. Device calls run outside that lock, so several connections can call the device at once.
 * Stopping relies on a byte in a pipe that is never read back, so every present and later poll on
 * it ends.
 */
#include "OrxSimulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "OrxFrame.h"

namespace corvanta::sim {

using namespace corvanta::orx;

namespace {

// Largest request the device reads; anything longer is a broken stream.
constexpr uint32_t kMaxRequest = 64u << 20;
// What one read of a connection takes at most, unless a request is longer.
constexpr size_t kInputRoom = 64 * 1024;

// The 16-bit code of a version 3 error answer; Encode puts it in header bytes 4 and 5. Version 2
// numbers the same errors differently, so a new DevError needs an entry in both tables, otherwise
// it goes out as 0.
int16_t DevErrorCode(SimDevice::DevError e) {
  switch (e) {
    case SimDevice::DevError::AckTimeout: return 25;
    case SimDevice::DevError::Timeout: return 19;
    case SimDevice::DevError::Error3: return 26;
    case SimDevice::DevError::Error4: return 27;
    case SimDevice::DevError::BadParameter: return 29;
    case SimDevice::DevError::HostProcessor: return 31;
    default: return 0;
  }
}

// The one-byte form for version 2, sent in header byte 1. A version 1 error answer carries neither
// form, only the changed type byte.
uint8_t DevErrorByte(SimDevice::DevError e) {
  switch (e) {
    case SimDevice::DevError::AckTimeout: return 1;
    case SimDevice::DevError::Timeout: return 2;
    case SimDevice::DevError::Error3: return 3;
    case SimDevice::DevError::Error4: return 4;
    case SimDevice::DevError::BadParameter: return 5;
    case SimDevice::DevError::HostProcessor: return 8;
    default: return 0;
  }
}

// Reads up to the first 0 byte or the end of the data, so text without a terminator is still
// accepted. A position at or past the end gives an empty string.
std::string ExtraTextAt(const std::vector<uint8_t>& extra, size_t pos) {
  if (pos >= extra.size()) return {};
  auto begin = extra.begin() + static_cast<long>(pos);
  auto end = std::find(begin, extra.end(), uint8_t{0});
  return std::string(begin, end);
}

// Payload numbers go out high byte first: 0x00001000 is appended as 00 00 10 00.
void AppendBE32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  orx::PutBE32(b, v);
  out.insert(out.end(), b, b + 4);
}

// Sends the parts in order, as one send where the socket takes them whole.
bool SendAll(int fd, iovec* parts, int count) {
  // The loop uses up the caller's iovec entries as bytes leave, so an array passed here cannot be
  // sent a second time; the buffers themselves stay unchanged.
  while (count > 0) {
    // Empty parts are skipped first, because a send of nothing but empty parts returns 0, which
    // would be taken below for a failed connection. Serve passes empty parts regularly.
    if (parts->iov_len == 0) {
      ++parts;
      --count;
      continue;
    }
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = static_cast<size_t>(count);
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE could
    // end the whole process.
    ssize_t sent = ::sendmsg(fd, &m, MSG_NOSIGNAL);
    if (sent < 0 && errno == ENOTSOCK) sent = ::writev(fd, parts, count);  // a serial line
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    // Moves past what a partial send took. With parts of 22 and 100 bytes and 50 sent, the first
    // part is finished and the second goes on at its byte 28 with 72 left.
    for (size_t n = static_cast<size_t>(sent); n > 0;) {
      const size_t step = std::min(n, parts->iov_len);
      parts->iov_base = static_cast<uint8_t*>(parts->iov_base) + step;
      parts->iov_len -= step;
      n -= step;
      if (parts->iov_len == 0) {
        ++parts;
        --count;
      }
    }
  }
  return true;
}

// The cast only satisfies iovec, which has no const form; the data is read, never written.
bool SendAll(int fd, const uint8_t* data, size_t n) {
  iovec part{const_cast<uint8_t*>(data), n};
  return SendAll(fd, &part, 1);
}

}  // namespace

// Kept in a std::list, so the reference its thread holds stays valid while other connections are
// added or erased.
struct OrxSimulator::Connection {
  int Fd = -1;
  std::thread Thread;
  bool Open = true;  // false once its thread is about to return and can be joined
};

// What Handle and the faults leave for Encode. Error or Forced turns the whole answer into an
// error answer, while Status is a result inside a normal file-session answer. Type 0 means the
// type of the request is used.
struct OrxSimulator::Answer {
  uint8_t Type = 0;
  std::array<uint8_t, 16> Header{};
  std::vector<uint8_t> Payload;
  SimDevice::DevError Error = SimDevice::DevError::None;
  int16_t Status = 0;
  bool Forced = false;   // Code of an ErrorAnswer fault, as the version sends it
  int ForcedCode = 0;
  // As new, keeping the payload's buffer.
  void Clear() {
    Type = 0;
    Header = {};
    Payload.clear();
    Error = SimDevice::DevError::None;
    Status = 0;
    Forced = false;
    ForcedCode = 0;
  }
};

OrxSimulator::OrxSimulator(SimDevice& device, SimOptions options, uint16_t port)
    : FDevice(device), FOptions(options) {
  // The pipe comes first because each thread started later polls it for the stop.
  if (::pipe2(FWake, O_CLOEXEC) != 0) throw std::runtime_error("simulator: pipe failed");
  FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // A port of 0 lets the system choose one, and getsockname reads back the real number for FPort.
  // On failure the descriptors are closed by hand, since the destructor does not run for an object
  // whose constructor throws.
  if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(FListen, 16) != 0 || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (FListen >= 0) ::close(FListen);
    ::close(FWake[0]);
    ::close(FWake[1]);
    throw std::runtime_error("simulator: cannot listen on 127.0.0.1");
  }
  FPort = ntohs(addr.sin_port);
  // Started last, as the loop uses the listening socket and the pipe at once.
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

// The order matters: FStopping, set under the lock, keeps ServeStream from adding connections, the
// shutdowns end blocked socket reads, and the pipe byte ends the polls. The joins run without
// FMutex because each ending connection thread needs it to sign off. The descriptors are closed
// only when no thread can use them any more.
OrxSimulator::~OrxSimulator() {
  {
    std::lock_guard lock(FMutex);
    FStopping = true;
    for (Connection& c : FConnections)
      if (c.Open) ::shutdown(c.Fd, SHUT_RDWR);
  }
  char b = 1;
  [[maybe_unused]] ssize_t n = ::write(FWake[1], &b, 1);
  FAcceptThread.join();
  for (Connection& c : FConnections) c.Thread.join();
  ::close(FListen);
  ::close(FWake[0]);
  ::close(FWake[1]);
}

std::string OrxSimulator::ConnStr() const { return "OTCP;127.0.0.1;" + std::to_string(FPort); }

// Takes effect from the next request on: Serve copies the options once per request, so one answer
// is never built from two settings.
void OrxSimulator::SetOptions(const SimOptions& options) {
  std::lock_guard lock(FMutex);
  FOptions = options;
}

SimOptions OrxSimulator::Options() const {
  std::lock_guard lock(FMutex);
  return FOptions;
}

// Faults queue in the order given, and the first one that matches a request decides about it.
void OrxSimulator::Inject(const SimFault& fault) {
  std::lock_guard lock(FMutex);
  FFaults.push_back(fault);
}

void OrxSimulator::ClearFaults() {
  std::lock_guard lock(FMutex);
  FFaults.clear();
}

size_t OrxSimulator::PendingFaults() const {
  std::lock_guard lock(FMutex);
  return FFaults.size();
}

std::vector<SimRequest> OrxSimulator::Requests() const {
  std::lock_guard lock(FMutex);
  return FRequests;
}

void OrxSimulator::ClearRequests() {
  std::lock_guard lock(FMutex);
  FRequests.clear();
}

// Built from the request log, so ClearRequests empties this list too, and lines whose answer a
// fault suppressed are included.
std::vector<std::string> OrxSimulator::ShellCommands() const {
  std::lock_guard lock(FMutex);
  std::vector<std::string> out;
  for (const SimRequest& r : FRequests)
    if (r.Type == rqFile && r.Sub == fsShell) out.push_back(r.Text);
  return out;
}

size_t OrxSimulator::CountRequests(uint8_t type, uint8_t sub) const {
  std::lock_guard lock(FMutex);
  size_t n = 0;
  for (const SimRequest& r : FRequests)
    if (r.Type == type && (sub == 0 || r.Sub == sub)) ++n;
  return n;
}

// Counts from the last ClearRequests. A request is logged before the device handles it, so true
// does not yet mean that its effect or its answer is there.
bool OrxSimulator::WaitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, timeout, [&] { return FRequests.size() >= n; });
}

int OrxSimulator::RepeatsSent() const {
  std::lock_guard lock(FMutex);
  return FRepeats;
}

bool OrxSimulator::WaitForRepeats(int n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, timeout, [&] { return FRepeats >= n; });
}

int OrxSimulator::ConnectionsAccepted() const {
  std::lock_guard lock(FMutex);
  return FAccepted;
}

int OrxSimulator::OpenConnections() const {
  std::lock_guard lock(FMutex);
  return FOpen;
}

// Tests for equality, so a count that only passes through n briefly can be missed by a waiter that
// wakes later.
bool OrxSimulator::WaitForOpenConnections(int n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, timeout, [&] { return FOpen == n; });
}

// Only shuts the sockets down. Each connection's own thread then sees the end of its stream,
// closes the descriptor and lowers FOpen, so the count falls a moment after this returns.
void OrxSimulator::DropConnections() {
  std::lock_guard lock(FMutex);
  for (Connection& c : FConnections)
    if (c.Open) ::shutdown(c.Fd, SHUT_RDWR);
}

void OrxSimulator::AcceptLoop() {
  for (;;) {
    pollfd p[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop is looked at before the listener, so a client that arrives at the same moment is
    // not accepted.
    if (p[1].revents) return;
    int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // False means that the simulator is stopping; the descriptor has been closed by then.
    if (!ServeStream(fd)) return;
  }
}

// Takes over fd in either case. The lock is held until the thread is stored in the record, so even
// a connection that ends at once cannot mark itself closed, and be joined, before c.Thread is set.
bool OrxSimulator::ServeStream(int fd) {
  std::lock_guard lock(FMutex);
  if (FStopping) {
    ::close(fd);
    return false;
  }
  ReapConnections();
  Connection& c = FConnections.emplace_back();
  c.Fd = fd;
  ++FAccepted;
  ++FOpen;
  c.Thread = std::thread([this, &c] { Serve(c); });
  FChanged.notify_all();
  return true;
}

// The join under FMutex cannot deadlock: Open turns false in the thread's last locked section, so
// whoever sees it false holds a lock that the thread no longer needs.
void OrxSimulator::ReapConnections() {
  for (auto it = FConnections.begin(); it != FConnections.end();) {
    if (it->Open) {
      ++it;
      continue;
    }
    it->Thread.join();
    it = FConnections.erase(it);
  }
}

// A connection's bytes as they came: whatever is there is taken in one read, so a request
// costs the device one wait and one read, and bytes of a request behind it stay here.
struct OrxSimulator::Input {
  explicit Input(int fd) {
    // SO_TYPE can be read only from a socket, so the failure of this call marks a serial line.
    int type = 0;
    socklen_t len = sizeof type;
    Socket = ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
  }
  std::vector<uint8_t> Buf = std::vector<uint8_t>(kInputRoom);
  size_t Begin = 0, End = 0;
  // A socket's wait ends when the simulator shuts it down; a serial line's is polled
  // beside the simulator's stop.
  bool Socket = false;
  size_t Size() const { return End - Begin; }
  const uint8_t* Data() const { return Buf.data() + Begin; }
  void Take(size_t n) { Begin += n; }
};

// Reads as much as there is room for, so bytes beyond n may arrive and stay for the next call.
// False means end of stream, an error or, on a serial line, the stop. Moving and resizing the
// buffer make earlier pointers from Data() invalid.
bool OrxSimulator::Fill(int fd, Input& in, size_t n, bool waiting) {
  if (in.Size() >= n) return true;
  // Room for n from the start of the buffer: what is held moves to the front.
  std::memmove(in.Buf.data(), in.Data(), in.Size());
  in.End -= in.Begin;
  in.Begin = 0;
  if (in.Buf.size() < n) in.Buf.resize(n);
  while (in.End < n) {
    uint8_t* at = in.Buf.data() + in.End;
    const size_t room = in.Buf.size() - in.End;
    if (!waiting) {
      // Tries without blocking first, since the rest of a frame usually came with its start. Only
      // when nothing is there does the loop change to blocking reads, and it stays with them until
      // n bytes are in.
      const ssize_t got = ::recv(fd, at, room, MSG_DONTWAIT);
      if (got > 0) {
        in.End += static_cast<size_t>(got);
        continue;
      }
      if (got == 0) return false;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTSOCK) return false;
      waiting = true;  // not there yet, or a serial line: waited for as a new request is
    }
    if (!in.Socket) {
      pollfd p[2] = {{fd, POLLIN, 0}, {FWake[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Shutdown does not work on a serial line, so the pipe has to end this wait.
      if (p[1].revents) return false;
    }
    ssize_t got = ::read(fd, at, room);  // a socket or a serial line
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    in.End += static_cast<size_t>(got);
  }
  return true;
}

// A delay that the stop can cut short: true when the simulator is stopping, false when the time
// has passed.
bool OrxSimulator::WaitStop(std::chrono::milliseconds ms) {
  pollfd p{FWake[0], POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(ms.count())) > 0;
}

void OrxSimulator::Record(const SimRequest& r) {
  std::lock_guard lock(FMutex);
  FRequests.push_back(r);
  FChanged.notify_all();
}

bool OrxSimulator::TakeFault(const SimRequest& r, SimFault& fault) {
  std::lock_guard lock(FMutex);
  // Sub is compared for file-session requests only; a fault with a Sub never matches another type.
  // A fault still skipping ends the search, so faults behind it do not see this request. With Skip
  // 2 and Times 1 the third matching request gets the fault, which is then removed. A Times that
  // is not positive is never counted down.
  for (auto it = FFaults.begin(); it != FFaults.end(); ++it) {
    if ((it->Type && it->Type != r.Type) || (it->Sub && (r.Type != rqFile || it->Sub != r.Sub))) continue;
    if (it->Skip > 0) {
      --it->Skip;
      return false;
    }
    fault = *it;
    if (it->Times > 0 && --it->Times == 0) FFaults.erase(it);
    return true;
  }
  return false;
}

void OrxSimulator::Serve(Connection& c) {
  Input in(c.Fd);
  // The answer being built and the one sent before it (for the fault that repeats it):
  // their buffers trade places after each answer, so serving allocates nothing.
  Answer a;
  std::array<uint8_t, kPrefixSize + kHeaderSize> previousHead{};
  std::vector<uint8_t> previousPayload;
  bool sentBefore = false;
  // An answer held back by a Late fault, and how long it waits for the next request.
  std::vector<uint8_t> held;
  int heldMs = 0;
  for (;;) {
    // With an answer held back, the wait for the next request lasts heldMs at most, then the held
    // answer goes out alone. If a request comes first, the answer stays in held and is sent in
    // front of the next one. Four bytes already in the buffer mean the next request has begun, so
    // there is no wait.
    if (!held.empty() && in.Size() < 4) {
      pollfd p[2] = {{c.Fd, POLLIN, 0}, {FWake[0], POLLIN, 0}};
      const int n = ::poll(p, 2, heldMs);
      if (n < 0 && errno != EINTR) break;
      if (n > 0 && p[1].revents) break;
      if (n == 0) {
        if (!SendAll(c.Fd, held.data(), held.size())) break;
        held.clear();
      }
    }
    if (!Fill(c.Fd, in, 4, true)) break;
    uint32_t length = orx::GetBE32(in.Data());
    if (length < kMinLength || length > kMaxRequest) break;  // the stream is out of step: hang up
    if (!Fill(c.Fd, in, 4 + length, false)) break;
    // Taken only after the second Fill, which may have moved the buffer. The pointers hold until
    // the next Fill.
    const uint8_t* prefix = in.Data();
    const uint8_t* restBegin = prefix + kPrefixSize + kHeaderSize;
    const uint8_t* restEnd = prefix + 4 + length;

    SimRequest r;
    r.Channel = ChannelOfWord(prefix + 4);
    std::copy(prefix + kPrefixSize, prefix + kPrefixSize + kHeaderSize, r.Header.begin());
    r.Type = r.Header[0];
    r.Sub = r.Header[1];
    if (r.Type == rqFile) {
      // Only a write has data behind its fixed fields; for the other sub-commands all that follows
      // the header is Extra, including the text.
      size_t extra = r.Sub == fsWrite ? std::min<size_t>(kWriteExtraSize, size_t(restEnd - restBegin))
                                      : size_t(restEnd - restBegin);
      r.Extra.assign(restBegin, restBegin + extra);
      r.Payload.assign(restBegin + extra, restEnd);
      if (r.Extra.size() >= kExtraFields) {
        r.Number = orx::GetBE16(r.Extra.data());
        r.Session = orx::GetBE32(r.Extra.data() + kExtraSession);
      }
      // The text follows the fixed fields, whose length depends on the sub-command: 6 bytes for a
      // shell line or client name, 10 for a listing, 8 for a file name. HandleFile asks for at
      // least one byte more than these.
      size_t textPos = r.Sub == fsShell || r.Sub == fsOpenSession ? 6 : r.Sub == fsDir ? 10 : 8;
      if (r.Sub == fsOpenSession || r.Sub == fsShell || r.Sub == fsOpenFile || r.Sub == fsDir ||
          r.Sub == fsReadNamed || r.Sub == fsGuidByName)
        r.Text = ExtraTextAt(r.Extra, textPos);
    } else {
      r.Payload.assign(restBegin, restEnd);
    }
    in.Take(4 + length);
    // Logged before any fault applies, so dropped and unanswered requests are counted as well.
    Record(r);

    SimOptions options = Options();
    SimFault fault;
    bool faulty = TakeFault(r, fault);
    if (faulty && fault.What == SimFault::Drop) break;
    if (faulty && fault.What == SimFault::Silence) continue;
    if (faulty && fault.What == SimFault::Delay && WaitStop(std::chrono::milliseconds(fault.DelayMs))) break;
    if (faulty && fault.What == SimFault::ShortFrame) {
      // The length field says 10 and exactly 10 bytes follow, so the frame is complete but too
      // short to hold a header.
      uint8_t junk[14] = {0, 0, 0, 10, 0x13, 0, 1, 2, 3, 4, 5, 6, 7, 8};
      if (!SendAll(c.Fd, junk, sizeof junk)) break;
      continue;
    }

    // A status fault stands for a device that refused: it does nothing else.
    a.Clear();
    if (!(faulty && fault.What == SimFault::Status)) Handle(r, options, a);
    if (faulty) {
      // Apart from Status, the device has done its work by now: a write answered with ErrorAnswer
      // has still taken place. These changes come before Encode, so the length field agrees with
      // the altered payload. If the device itself reported an error, Encode empties the payload
      // and the length faults have no effect.
      switch (fault.What) {
        case SimFault::ErrorAnswer: a.Forced = true; a.ForcedCode = fault.Code; a.Payload.clear(); break;
        case SimFault::Status: a.Status = static_cast<int16_t>(fault.Code); break;
        case SimFault::WrongLength:
          // A payload of 10 with Count 3 becomes 7 bytes; with Count -2 it becomes 12, the added
          // bytes being zero. It does not go below 0.
          a.Payload.resize(static_cast<size_t>(std::max<long>(0, static_cast<long>(a.Payload.size()) - fault.Count)));
          break;
        case SimFault::ExtraPayload: a.Payload.insert(a.Payload.end(), static_cast<size_t>(fault.Count), 0xEE); break;
        case SimFault::WrongType: a.Type = 0x7E; break;
        default: break;
      }
    }
    const std::array<uint8_t, kPrefixSize + kHeaderSize> head = Encode(r, a, options);
    if (faulty && (fault.What == SimFault::DropMidAnswer || fault.What == SimFault::StallMidAnswer)) {
      std::vector<uint8_t> frame(head.begin(), head.end());
      frame.insert(frame.end(), a.Payload.begin(), a.Payload.end());
      // Half the payload goes with the head: a payload of 10 gives a frame of 32 and a cut at 27.
      // With an empty payload the cut would be the whole frame of 22, so it is moved to 21 and
      // something is still missing.
      size_t cut = kPrefixSize + kHeaderSize + (frame.size() - kPrefixSize - kHeaderSize) / 2;
      cut = std::max<size_t>(4, cut == frame.size() ? frame.size() - 1 : cut);
      if (!SendAll(c.Fd, frame.data(), cut) || fault.What == SimFault::DropMidAnswer) break;
      if (WaitStop(std::chrono::milliseconds(fault.DelayMs))) break;
      if (!SendAll(c.Fd, frame.data() + cut, frame.size() - cut)) break;
      continue;  // the answer a repeat sends is still the one before
    }
    // The previous answer again, then this one, in one send; or, late, the previous one
    // alone and this one held back. An answer held before goes in front of this one.
    const bool twice = faulty && fault.What == SimFault::Twice && sentBefore;
    const bool late = faulty && fault.What == SimFault::Late && sentBefore;
    iovec parts[5] = {{held.data(), held.size()},
                      {previousHead.data(), previousHead.size()},
                      {previousPayload.data(), previousPayload.size()},
                      {const_cast<uint8_t*>(head.data()), head.size()},
                      {a.Payload.data(), a.Payload.size()}};
    if (late) {
      // The first three parts are an answer held earlier and the previous one. They must be sent
      // before held is overwritten, as parts points into it.
      if (!SendAll(c.Fd, parts, 3)) break;
      held.assign(head.begin(), head.end());
      held.insert(held.end(), a.Payload.begin(), a.Payload.end());
      heldMs = fault.DelayMs;
    } else {
      if (!twice) parts[1].iov_len = parts[2].iov_len = 0;
      if (!SendAll(c.Fd, parts, 5)) break;
      held.clear();
    }
    if (faulty && fault.What == SimFault::Again) {
      if (WaitStop(std::chrono::milliseconds(fault.DelayMs))) break;
      // A fresh array, because SendAll has used up parts. The payload is still in a; it is swapped
      // away only further down.
      iovec again[2] = {{const_cast<uint8_t*>(head.data()), head.size()}, {a.Payload.data(), a.Payload.size()}};
      if (!SendAll(c.Fd, again, 2)) break;
      std::lock_guard lock(FMutex);
      ++FRepeats;
      FChanged.notify_all();
    }
    previousHead = head;
    std::swap(previousPayload, a.Payload);
    sentBefore = true;
  }
  // The close happens under the lock together with Open turning false, so DropConnections and the
  // destructor cannot shut down a number the system has meanwhile given to another descriptor.
  std::lock_guard lock(FMutex);
  ::close(c.Fd);
  c.Open = false;
  --FOpen;
  FChanged.notify_all();
}

// Turns the answer into the 22 bytes in front of the payload. It must run before the payload is
// sent, since an error answer empties it here, and the length written depends on that.
std::array<uint8_t, kPrefixSize + kHeaderSize> OrxSimulator::Encode(const SimRequest& r, Answer& a,
                                                                   const SimOptions& o) {
  std::array<uint8_t, 16>& h = a.Header;
  // Replaces whatever type byte the device may have put into the header. An error answer in turn
  // overrides a type set by a WrongType fault.
  h[0] = a.Type ? a.Type : r.Type;
  bool error = a.Forced || a.Error != SimDevice::DevError::None;
  if (error) {
    h[0] = static_cast<uint8_t>(r.Type ^ kErrorBit);
    a.Payload.clear();
    if (o.ProtocolVersion == 2) h[1] = a.Forced ? static_cast<uint8_t>(a.ForcedCode) : DevErrorByte(a.Error);
    if (o.ProtocolVersion == 3) orx::PutBE16(&h[4], static_cast<uint16_t>(a.Forced ? a.ForcedCode : DevErrorCode(a.Error)));
  } else {
    // Version 3 has the status in header bytes 4 and 5, the older versions in 2 and 3. It is a
    // signed number sent as 16 bits, so -28 goes out as FF E4.
    if (r.Type == rqFile) orx::PutBE16(&h[o.ProtocolVersion == 3 ? 4 : 2], static_cast<uint16_t>(a.Status));
    // A version 1 device acknowledges everything on the main processor's channel alike.
    if (o.ProtocolVersion == 1 && r.Channel == 0 && a.Type == 0) h[0] = rqAck;
  }
  std::array<uint8_t, kPrefixSize + kHeaderSize> head;
  orx::WriteHead(head.data(), {0x13, 0x00}, h.data(), a.Payload.size());
  return head;
}

// Leaves its result in a and reports failures through a.Error instead of returning them. The
// address is in header bytes 4 to 7 and the count in 12 to 15; both are read for all types, though
// only the memory requests use them here.
void OrxSimulator::Handle(const SimRequest& r, const SimOptions& o, Answer& a) {
  auto& h = a.Header;
  if (r.Channel < 0) {
    a.Error = SimDevice::DevError::BadParameter;
    return;
  }
  uint32_t address = orx::GetBE32(&r.Header[4]);
  uint32_t count = orx::GetBE32(&r.Header[12]);
  switch (r.Type) {
    case rqVersion:
      if (!o.AnswerVersionQuery) {
        a.Error = SimDevice::DevError::BadParameter;
        break;
      }
      h[2] = static_cast<uint8_t>(o.ProtocolVersion);
      if (o.ProtocolVersion == 3) {
        orx::PutBE32(&h[4], static_cast<uint32_t>(o.WriteBlock1));
        orx::PutBE32(&h[8], static_cast<uint32_t>(o.ReadBlock1));
      }
      break;
    case rqVersionAck:
      break;
    case rqStatus: {
      auto [text, value] = FDevice.ShortStatus();
      // Padded or cut to exactly 5 characters, so the copy fills header bytes 4 to 8 and never
      // runs into the value, which follows low byte first: 0x012345 becomes 45 23 01.
      text.resize(5, ' ');
      std::copy(text.begin(), text.end(), h.begin() + 4);
      h[9] = static_cast<uint8_t>(value);
      h[10] = static_cast<uint8_t>(value >> 8);
      h[11] = static_cast<uint8_t>(value >> 16);
      break;
    }
    case rqDevInfo: {
      TDevInfo info = FDevice.Info();
      // A fixed 32 bytes: 16 of name, then four numbers of 4 bytes each.
      a.Payload.assign(info.DevName, info.DevName + 16);
      for (uint32_t v : {info.DspDataBase, info.DspDataSize, info.DspProgBase, info.DspProgSize}) AppendBE32(a.Payload, v);
      break;
    }
    case rqRegisters:
      a.Payload = FDevice.Registers();
      if (a.Payload.size() > 38) a.Payload.resize(38);
      break;
    case rqReadMem:
      // The limit is checked before the device is asked, so a wild count cannot make it build a
      // huge answer.
      a.Error = count > kMaxRequest ? SimDevice::DevError::Error3
                                    : FDevice.ReadMemory(r.Channel, address, count, a.Payload);
      break;
    case rqWriteMem:
      // The count in the header must equal the bytes that really came; otherwise the device would
      // be told to read past the payload.
      a.Error = r.Payload.size() != count ? SimDevice::DevError::Error3
                                          : FDevice.WriteMemory(r.Channel, address, r.Payload.data(), count);
      break;
    case rqReadCtrl:
      a.Error = FDevice.ReadControl(r.Channel, r.Header[1], h[2]);
      break;
    case rqWriteCtrl:
      a.Error = FDevice.WriteControl(r.Channel, r.Header[1], r.Header[2]);
      break;
    case rqFile:
      HandleFile(r, o, a);
      break;
    default:
      a.Error = FDevice.RawRequest(r.Channel, r.Header.data(), r.Payload, h.data(), a.Payload);
      break;
  }
}

void OrxSimulator::HandleFile(const SimRequest& r, const SimOptions& o, Answer& a) {
  const std::vector<uint8_t>& x = r.Extra;
  // The least Extra each sub-command needs, so that the fixed indexes below stay inside x: a read
  // or seek takes a 4-byte number at 8, hence 12. The header count must also equal everything
  // behind the header, so a shell line of 3 characters and its 0 byte has to announce 6 + 4 = 10.
  size_t need = r.Sub == fsErrorText ? 2 : r.Sub == fsRead || r.Sub == fsSeek ? 12 : r.Sub == fsDir ? 11
              : r.Sub == fsOpenFile || r.Sub == fsReadNamed || r.Sub == fsGuidByName ? 9
              : r.Sub == fsSize || r.Sub == fsClose || r.Sub == fsGuid || r.Sub == fsShell || r.Sub == fsOpenSession ? 7
              : r.Sub == fsWrite ? kWriteExtraSize : 6;
  if (x.size() < need || orx::GetBE32(&r.Header[12]) != x.size() + r.Payload.size()) {
    a.Error = SimDevice::DevError::BadParameter;
    return;
  }
  uint32_t s = r.Session;
  switch (r.Sub) {
    case fsOpenSession: {
      uint32_t id = 0;
      a.Status = FDevice.OpenSession(r.Text, id);
      if (a.Status == 0) AppendBE32(a.Payload, id);
      break;
    }
    case fsCloseSession:
      a.Status = FDevice.CloseSession(s);
      break;
    case fsOpenFile: {
      uint8_t nr = 0;
      a.Status = FDevice.OpenFile(s, r.Text, static_cast<char>(x[6]), nr);
      if (a.Status == 0) a.Payload = {nr, 0};
      break;
    }
    case fsDir: {
      std::string part;
      bool last = false;
      a.Status = FDevice.ListPart(s, x[6] == 1, r.Text, x[7], o.ListingPart, part, last);
      if (a.Status == 0) {
        a.Payload.assign(part.begin(), part.end());
        // A 0 byte marks the last part of a listing. With ListingEndsWithStatus it is left out,
        // and the end shows only in a status.
        if (last && !o.ListingEndsWithStatus) a.Payload.push_back(0);
      }
      break;
    }
    case fsDrives: {
      std::string drives = FDevice.DriveList();
      a.Payload.assign(drives.begin(), drives.end());
      a.Payload.push_back(0);
      // Cut after the 0 byte is added, so the limit of 51 includes it.
      if (a.Payload.size() > 51) a.Payload.resize(51);
      break;
    }
    case fsShell: {
      // The text is sent whatever the status is, unlike the sub-commands that add a payload only
      // on status 0.
      SimDevice::ShellAnswer answer = FDevice.Shell(s, r.Text);
      a.Status = answer.Status;
      a.Payload.assign(answer.Text.begin(), answer.Text.end());
      break;
    }
    case fsReadNamed: {
      uint8_t flag = 0;
      std::vector<uint8_t> data;
      a.Status = FDevice.ReadNamed(s, r.Text, x[6], x[7], flag, data);
      if (a.Status == 0) {
        a.Payload = {flag, 0};
        a.Payload.insert(a.Payload.end(), data.begin(), data.end());
      }
      break;
    }
    case fsGuidByName: {
      TSeGuid g{};
      a.Status = FDevice.GuidByName(s, r.Text, g);
      if (a.Status == 0) {
        AppendBE32(a.Payload, g.d1);
        AppendBE32(a.Payload, g.d2);
      }
      break;
    }
    case fsErrorText: {
      std::string text;
      // The first two bytes, which other sub-commands use as the request number, are the error
      // code here, read as signed.
      a.Status = FDevice.ErrorText(static_cast<int16_t>(orx::GetBE16(x.data())), text);
      a.Payload.assign(text.begin(), text.end());
      break;
    }
    case fsRead:
      a.Status = FDevice.ReadFile(s, x[6], orx::GetBE32(&x[8]), a.Payload);
      break;
    case fsWrite: {
      uint32_t written = 0;
      a.Status = FDevice.WriteFile(s, x[6], r.Payload.data(), static_cast<uint32_t>(r.Payload.size()), written);
      // The 4-byte count is sent even when the write failed, then as 0, so the answer has the same
      // size in both cases.
      AppendBE32(a.Payload, a.Status == 0 ? written : 0);
      break;
    }
    case fsSeek: {
      uint32_t pos = 0;
      a.Status = FDevice.Seek(s, x[6], static_cast<int32_t>(orx::GetBE32(&x[8])), x[7], pos);
      AppendBE32(a.Payload, pos);
      break;
    }
    case fsSize: {
      uint32_t size = 0;
      a.Status = FDevice.FileSize(s, x[6], size);
      AppendBE32(a.Payload, size);
      break;
    }
    case fsClose:
      a.Status = FDevice.CloseFile(s, x[6]);
      break;
    case fsGuid: {
      TSeGuid g{};
      a.Status = FDevice.FileGuid(s, x[6], g);
      AppendBE32(a.Payload, g.d1);
      AppendBE32(a.Payload, g.d2);
      break;
    }
    default:
      a.Error = SimDevice::DevError::BadParameter;
      break;
  }
}

}  // namespace corvanta::sim
