/*
 * Wraps IPv4 sockets behind numeric result codes, 0 for success, with errno values translated to
 * WSA codes. The base socket owns the descriptor, its closing and the error record; the UDP socket
 * adds binding, datagrams and a notification path. On that path WaitAndDispatch polls the
 * descriptor, Dispatch passes the message to HandleMessage, and DataReceived reads one datagram
 * and hands it to OnData. Open must succeed before waiting, since it switches on the notifications
 * that WaitAndDispatch requires.
 */
#include "SimpSock.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

namespace corvanta {

namespace {
// One value per thread, so a failure on one thread never overwrites the code another is about to
// read. A success does not reset it.
thread_local int tLastSockError = 0;
}

int SockErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case EFAULT: return WSAEFAULT;
    case EAGAIN: return WSAEWOULDBLOCK;
    case ENOTSOCK:
    case EBADF: return WSAENOTSOCK;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    // An errno without a counterpart passes through unchanged, so callers can meet plain errno
    // numbers beside WSA codes.
    default: return err;
  }
}

int LastSockError() { return tLastSockError; }
void SetLastSockError(int code) { tLastSockError = code; }

bool TryStrToInetAddr(std::string_view Text, uint32_t& Address) {
  uint32_t result = 0;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    size_t end = Text.find('.', pos);
    if (end == std::string_view::npos) end = Text.size();
    std::string_view item = Text.substr(pos, end - pos);
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (item.empty() || ec != std::errc() || ptr != item.data() + item.size() || value > 255) return false;
    result |= value << (8 * part);
    if (part < 3) {
      // Text that ends before the fourth number is refused here: "1.2.3" fails at its third part.
      if (end >= Text.size()) return false;
      pos = end + 1;
    }
  }
  Address = result;
  return true;
}

// Empty text is valid and means address 0, which bind takes as every local interface.
int StrToInetAddr(std::string_view Text, uint32_t& Address) {
  if (Text.empty()) {
    Address = 0;
    return 0;
  }
  if (TryStrToInetAddr(Text, Address)) return 0;
  SetLastSockError(WSAEFAULT);
  return WSAEFAULT;
}

std::string InetAddrToStr(uint32_t Address) {
  std::string out;
  for (int part = 0; part < 4; ++part) {
    if (part) out += '.';
    out += std::to_string((Address >> (8 * part)) & 0xFF);
  }
  return out;
}

// Calls close directly, as virtual calls no longer reach a derived class here. After TSimpUdp's
// destructor FSocket is already -1, so nothing is closed twice.
TSimpSock::~TSimpSock() {
  if (FSocket != -1) ::close(FSocket);
}

bool TSimpSock::HandleMessage(uint32_t, uintptr_t, intptr_t) { return false; }

int TSimpSock::Open() { return FSocket != -1 ? Close() : 0; }

int TSimpSock::Close() {
  FLastError = 0;
  if (FSocket == -1) return 0;
  bool ok = true;
  // An unconnected UDP socket reports ENOTCONN here, which is its normal state and no failure.
  if (::shutdown(FSocket, SHUT_WR) != 0 && errno != ENOTCONN) {
    ok = false;
    RecordErrno();
  }
  if (::close(FSocket) != 0) {
    ok = false;
    RecordErrno();
  }
  // A descriptor is gone after close even when it reported an error; never retry it.
  FSocket = -1;
  return ok ? 0 : FLastError;
}

// An exception from a handler, OnData included, is counted and ends here, so it never reaches the
// loop that waits for messages.
bool TSimpSock::Dispatch(uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
  try {
    return HandleMessage(Msg, WParam, LParam);
  } catch (...) {
    ++FMessageErrors;
    return false;
  }
}

int TSimpSock::MakeAddr(sockaddr_in& Addr, std::string_view Text, uint16_t Port) {
  uint32_t address = 0;
  int r = StrToInetAddr(Text, address);
  if (r != 0) return r;
  MakeAddrNum(Addr, address, Port);
  return 0;
}

void TSimpSock::MakeAddrNum(sockaddr_in& Addr, uint32_t Address, uint16_t Port) {
  Addr = {};
  Addr.sin_family = AF_INET;
  Addr.sin_port = htons(Port);
  // Address already holds the bytes in network order (first number lowest).
  Addr.sin_addr.s_addr = Address;
}

int TSimpSock::RecordErrno() { return Record(SockErrorFromErrno(errno)); }

// Keeps the object's error and the thread's error equal; StrToInetAddr sets only the thread's, so
// its callers pass the code through here.
int TSimpSock::Record(int code) {
  FLastError = code;
  SetLastSockError(code);
  return code;
}

// ---- TSimpUdp ----------------------------------------------------------------------

TSimpUdp::~TSimpUdp() { Close(); }

int TSimpUdp::Open() {
  TSimpSock::Open();
  FLastError = 0;
  FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (FSocket == -1) return RecordErrno();
  int r = SetBroadcast(true);
  if (r != 0) return r;
  sockaddr_in addr{};
  r = MakeAddr(addr, FAddress, FPort);
  if (r != 0) return Record(r);
  if (::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return RecordErrno();
  // Reads the address back because a bind to port 0 lets the system choose the port; FBoundPort
  // then holds the real one.
  socklen_t len = sizeof addr;
  if (::getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return RecordErrno();
  FBoundPort = ntohs(addr.sin_port);
  return SetAsync(true);
}

int TSimpUdp::Close() {
  SetAsync(false);
  return TSimpSock::Close();
}

int TSimpUdp::SetBroadcast(bool On) {
  int value = On ? 1 : 0;
  if (::setsockopt(FSocket, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) return RecordErrno();
  return 0;
}

int TSimpUdp::SetAsync(bool On) {
  // Notifications cannot be on without a descriptor, so Open calls this last and Close turns them
  // off first.
  FAsync = On && FSocket != -1;
  return 0;
}

int TSimpUdp::SendTo(std::string_view Text, uint16_t Port, std::string_view Data) {
  uint32_t address = 0;
  int r = StrToInetAddr(Text, address);
  if (r != 0) return Record(r);
  return SendToAddr(address, Port, Data);
}

int TSimpUdp::SendToAddr(uint32_t Address, uint16_t Port, std::string_view Data) {
  // Empty data counts as success and sends no datagram.
  if (Data.empty()) return 0;
  sockaddr_in addr{};
  MakeAddrNum(addr, Address, Port);
  ssize_t n = ::sendto(FSocket, Data.data(), Data.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                       sizeof addr);
  if (n < 0) return RecordErrno();
  return 0;
}

int TSimpUdp::Broadcast(uint16_t Port, std::string_view Data) { return SendTo("255.255.255.255", Port, Data); }

int TSimpUdp::ReceiveFrom(std::string& Data, std::string& FromIP, uint16_t& FromPort) {
  Data.clear();
  FromIP.clear();
  FromPort = 0;
  int waiting = 0;
  if (::ioctl(FSocket, FIONREAD, &waiting) != 0) return RecordErrno();
  // A datagram without bytes also reads as none waiting; it is still taken off the
  // queue, or the socket would stay readable for ever.
  std::vector<char> buffer(static_cast<size_t>(std::max(waiting, 0)) + 1);
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t n = ::recvfrom(FSocket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
  // EAGAIN means the non-blocking socket had nothing to read: success with empty outputs.
  if (n < 0) return errno == EAGAIN ? 0 : RecordErrno();
  if (n == 0) return 0;
  Data.assign(buffer.data(), static_cast<size_t>(n));
  FromIP = InetAddrToStr(from.sin_addr.s_addr);
  FromPort = ntohs(from.sin_port);
  return 0;
}

bool TSimpUdp::HandleMessage(uint32_t Msg, uintptr_t, intptr_t LParam) {
  if (Msg != WM_SOCK_NOTIFY) return false;
  if (LParam & FD_READ) DataReceived();
  return true;
}

// OnData also runs after an empty or failed read, with empty data and address and port 0, so
// handlers must accept that.
void TSimpUdp::DataReceived() {
  ReceiveFrom(FData, FFromIP, FFromPort);
  if (OnData) OnData(*this, FData, FFromPort, FFromIP);
}

// True means a readable socket was dispatched, whatever the handler did; a timeout or failed poll
// gives false. A negative TimeoutMs waits without limit.
bool TSimpUdp::WaitAndDispatch(int TimeoutMs) {
  if (!FAsync || FSocket == -1) return false;
  pollfd p{FSocket, POLLIN, 0};
  if (::poll(&p, 1, TimeoutMs) <= 0 || !(p.revents & POLLIN)) return false;
  Dispatch(WM_SOCK_NOTIFY, static_cast<uintptr_t>(FSocket), FD_READ);
  return true;
}

}  // namespace corvanta
