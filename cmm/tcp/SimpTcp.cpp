#include "SimpTcp.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ModuleInterface.h"

namespace corvanta {

namespace {
constexpr int kBufferSize = 0x20100;
// Longest sleep inside a wait when the abort has no descriptor to wake it.
constexpr int kAbortSliceMs = 10;
// Arriving bytes restart a receive's time-out only as far as they come at this rate or
// faster: a device that trickles its answer byte by byte is given up on within the
// time-out instead of holding the connection for as long as it keeps trickling.
constexpr int64_t kMinBytesPerSecond = 256;
}  // namespace

TSimpTcp::TSimpTcp(std::string Host, uint16_t Port) : FAbortFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  FAddress = std::move(Host);
  FPort = Port;
  FTimeout = 3000;
}

TSimpTcp::~TSimpTcp() {
  Close();
  if (FAbortFd >= 0) ::close(FAbortFd);
}

void TSimpTcp::SetAbort(bool On) {
  // The flag before the wake, and the wake taken back before the flag: a wait woken while
  // the flag is down takes the stale wake back and goes on waiting.
  if (On) {
    FAbort = true;
    const uint64_t one = 1;
    if (FAbortFd >= 0) (void)!::write(FAbortFd, &one, sizeof one);
  } else {
    DrainAbort();
    FAbort = false;
  }
}

void TSimpTcp::DrainAbort() {
  uint64_t count = 0;
  if (FAbortFd >= 0) (void)!::read(FAbortFd, &count, sizeof count);
}

int TSimpTcp::PollSocket(short Events, long long Ms, bool Abortable) {
  const bool wakes = Abortable && FAbortFd >= 0;
  // Without a descriptor to wake it, the wait looks at the flag in short slices.
  if (Abortable && !wakes) Ms = std::min<long long>(Ms, kAbortSliceMs);
  pollfd p[2] = {{FSocket, Events, 0}, {FAbortFd, POLLIN, 0}};
  const int n = ::poll(p, wakes ? 2 : 1, static_cast<int>(std::max<long long>(Ms, 0)));
  if (n < 0) return errno == EINTR ? 0 : -1;
  if (wakes && (p[1].revents & POLLIN) && !FAbort) DrainAbort();
  return p[0].revents != 0 ? 1 : 0;
}

int TSimpTcp::Open() {
  TSimpSock::Open();
  FHeld.clear();  // bytes of the connection before are no part of this one
  FHeldPos = 0;
  FLastError = 0;
  FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (FSocket == -1) return RecordErrno();
  int size = kBufferSize;
  if (::setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0 ||
      ::setsockopt(FSocket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0)
    return RecordErrno();
  int one = 1;
  ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // request/answer: no batching
  return 0;
}

int TSimpTcp::Connect() {
  sockaddr_in addr{};
  if (int r = MakeAddr(addr, FAddress, FPort); r != 0) {
    Record(r);
    return -1;
  }
  // The empty address stands for 0.0.0.0, which names no device.
  if (addr.sin_addr.s_addr == 0) {
    Record(WSAEADDRNOTAVAIL);
    return -1;
  }
  if (::connect(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    RecordErrno();
    return -1;
  }
  // An abort (the program ending) wakes the wait at once; the time-out bounds it.
  int n = 0;
  for (auto since = TClock::now(); n == 0 && !FAbort;) {
    auto left = FTimeout - std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - since).count();
    if (left < 0) break;
    n = PollSocket(POLLOUT, left, true);
  }
  if (n == 0) {
    Record(FAbort ? WSAECONNABORTED : WSAETIMEDOUT);
    return -1;
  }
  // A refused connection also shows as writable; the socket's own error tells.
  int err = 0;
  socklen_t len = sizeof err;
  if (n < 0 || ::getsockopt(FSocket, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
    Record(SockErrorFromErrno(n < 0 ? errno : err));
    return -1;
  }
  FLastError = 0;
  return 0;
}

int TSimpTcp::Close() {
  FHeld.clear();
  FHeldPos = 0;
  return TSimpSock::Close();
}

int TSimpTcp::OpenLink() {
  FLinkError = 0;
  int r = Open();
  if (r == 0 && Connect() != 0) {
    FLinkError = LastError();  // closing clears it
    Close();  // later requests then say plainly that the socket is not open
    r = CMM_ERR_TCP_NOT_CONNECTED;
  }
  return r;
}

int TSimpTcp::Drain() {
  FHeld.clear();
  FHeldPos = 0;
  uint8_t scratch[4096];
  for (;;) {
    int waiting = 0;
    if (::ioctl(FSocket, FIONREAD, &waiting) != 0) return RecordErrno();
    if (waiting <= 0) return 0;
    ssize_t n = ::recv(FSocket, scratch, std::min<size_t>(sizeof scratch, static_cast<size_t>(waiting)), 0);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return RecordErrno();
    if (n <= 0) return 0;
  }
}

size_t TSimpTcp::Unread() const {
  if (FHeldPos < FHeld.size()) return FHeld.size() - FHeldPos;
  int waiting = 0;
  if (FSocket == -1 || ::ioctl(FSocket, FIONREAD, &waiting) != 0) return 0;
  return waiting > 0 ? static_cast<size_t>(waiting) : 0;
}

int TSimpTcp::Wait(short Events, TClock::time_point Since, bool Abortable) {
  for (;;) {
    if (Abortable && FAbort) return CMM_ERR_ABORTED;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Since).count();
    if (elapsed > FTimeout) return Record(WSAETIMEDOUT);
    const int n = PollSocket(Events, FTimeout - elapsed + 1, Abortable);
    if (n < 0) return RecordErrno();
    if (n > 0) return 0;  // ready, or an error condition that the next call reports
  }
}

int TSimpTcp::SendBuffer(const uint8_t* Buf, size_t Len) {
  if (FSocket == -1) return CMM_ERR_NOT_OPEN;
  if (FAbort) return CMM_ERR_ABORTED;
  auto since = TClock::now();
  bool started = false;
  int r = 0;
  while (Len > 0) {
    ssize_t n = ::send(FSocket, Buf, Len, MSG_NOSIGNAL);
    if (n > 0) {
      Buf += n;
      Len -= static_cast<size_t>(n);
      since = TClock::now();
      started = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      r = RecordErrno();
      break;
    }
    if (r = Wait(POLLOUT, since, !started); r != 0) break;
  }
  if (r != 0 && started) {
    int code = FLastError;
    Close();  // the device holds part of a frame: only a new connection brings it back in step
    Record(code);
  }
  return r;
}

int TSimpTcp::RecvExact(TClock::time_point Start, uint8_t* Buf, size_t N, size_t* Received) {
  size_t got = 0;
  const int r = RecvSome(Start, Buf, N, N, got);
  if (Received) *Received = got;
  return r;
}

void TSimpTcp::Unget(const uint8_t* Buf, size_t Len) {
  if (Len == 0) return;
  if (FHeldPos >= Len) {  // room in front of what is held
    FHeldPos -= Len;
    std::memcpy(FHeld.data() + FHeldPos, Buf, Len);
    return;
  }
  FHeld.insert(FHeld.begin() + static_cast<long>(FHeldPos), Buf, Buf + Len);
}

size_t TSimpTcp::TakeHeld(uint8_t* Buf, size_t Max) {
  const size_t n = std::min(Max, FHeld.size() - FHeldPos);
  std::memcpy(Buf, FHeld.data() + FHeldPos, n);
  FHeldPos += n;
  if (FHeldPos == FHeld.size()) {
    FHeld.clear();
    FHeldPos = 0;
  }
  return n;
}

int TSimpTcp::RecvHead(TClock::time_point Start, uint8_t* Head, size_t HeadLen, uint8_t* Body, size_t Room,
                       size_t Min, size_t& Got) {
  Got = 0;
  FEmptied = false;
  if (FSocket == -1) return CMM_ERR_NOT_OPEN;
  // Bytes held from before: the usual way, from them.
  if (FHeldPos < FHeld.size()) return RecvSome(Start, Head, Min, HeadLen, Got);
  // Right after its request an answer is never in yet: waited for at once.
  if (int r = Wait(POLLIN, Start); r != 0) return r;
  uint8_t beyond[4096];
  for (;;) {
    if (FAbort || !FReceiveEnabled) return CMM_ERR_ABORTED;
    iovec parts[3] = {{Head, HeadLen}, {Body, Room}, {beyond, sizeof beyond}};
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = 3;
    const ssize_t n = ::recvmsg(FSocket, &m, MSG_DONTWAIT);
    if (n > 0) {
      Got = static_cast<size_t>(n);
      FEmptied = Got < HeadLen + Room + sizeof beyond;
      if (Got > HeadLen + Room) {
        FHeld.assign(beyond, beyond + (Got - HeadLen - Room));
        Got = HeadLen + Room;
      }
      if (Got >= Min) return 0;
      size_t more = 0;  // less than the least a head needs: the rest as a head is taken
      const int r = RecvSome(Start, Head + Got, Min - Got, HeadLen - Got, more);
      Got += more;
      return r;
    }
    if (n == 0) return Record(WSAECONNRESET);  // the peer closed the connection
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return RecordErrno();
    if (int r = Wait(POLLIN, Start); r != 0) return r;
  }
}

int TSimpTcp::RecvSome(TClock::time_point Start, uint8_t* Buf, size_t Min, size_t Max, size_t& Received) {
  size_t& got = Received;
  got = 0;
  FEmptied = false;
  if (FSocket == -1) return CMM_ERR_NOT_OPEN;
  if (Progress) Progress(0);
  if (FHeldPos < FHeld.size()) {
    got = TakeHeld(Buf, Max);
    if (got > 0 && Progress) Progress(got);
  }
  auto since = Start;
  while (got < Min) {
    if (FAbort || !FReceiveEnabled) return CMM_ERR_ABORTED;
    ssize_t n = ::recv(FSocket, Buf + got, Max - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
      since = std::min(TClock::now(),
                       Start + std::chrono::milliseconds(static_cast<int64_t>(got) * 1000 / kMinBytesPerSecond));
      if (Progress) Progress(got);
      continue;
    }
    if (n == 0) return Record(WSAECONNRESET);  // the peer closed the connection
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return RecordErrno();
    if (int r = Wait(POLLIN, since); r != 0) return r;
  }
  return 0;
}

}  // namespace corvanta
