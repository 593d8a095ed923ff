/*
 * Turns a notification into one 16-byte datagram and hands it to the server's Unix-domain socket.
 * Both calls work out the address anew from the stored prefix and id and use a socket of their
 * own, so no connection or descriptor outlives a call. Posting ends once the datagram is queued;
 * sending also gives its socket a return address and polls for a 4-byte reply until a deadline.
 */
#include "ServerTarget.h"

#include "Stellan.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace corvanta {

namespace {

int64_t MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

class Socket {
public:
  Socket() : Fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (Fd_ >= 0) close(Fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Fd() const { return Fd_; }

private:
  int Fd_;
};

// The frame carries 32-bit fields; the parameters are 32-bit values (slots, keys, ids).
void Frame(int32_t (&frame)[4], uint32_t msg, uintptr_t wParam, uintptr_t lParam, int32_t wantsAnswer) {
  frame[0] = static_cast<int32_t>(msg);
  frame[1] = static_cast<int32_t>(wParam);
  frame[2] = static_cast<int32_t>(lParam);
  frame[3] = wantsAnswer;
}

}  // namespace

TServerTarget::TServerTarget(const std::string& prefix, int32_t window)
    : Prefix_(prefix), Window_(window) {}

bool TServerTarget::PostMessage(uint32_t msg, uintptr_t wParam, uintptr_t lParam) {
  sockaddr_un addr{};
  socklen_t len = StellanServerAddress(Prefix_.c_str(), Window_, &addr);
  Socket s;
  if (len == 0 || s.Fd() < 0) return false;
  int32_t frame[4];
  Frame(frame, msg, wParam, lParam, 0);
  // A full queue makes this fail at once instead of blocking, and the notification is then
  // dropped, not retried.
  ssize_t sent = sendto(s.Fd(), frame, sizeof(frame), MSG_DONTWAIT | MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&addr), len);
  return sent == static_cast<ssize_t>(sizeof(frame));
}

int32_t TServerTarget::SendMessage(uint32_t msg, uintptr_t wParam, uintptr_t lParam) {
  sockaddr_un addr{};
  socklen_t len = StellanServerAddress(Prefix_.c_str(), Window_, &addr);
  Socket s;
  if (len == 0 || s.Fd() < 0) return 0;
  // An automatically named local end, connected to the server, so that the answer can
  // come back and nothing else is read.
  sockaddr_un self{};
  self.sun_family = AF_UNIX;
  // Passing only the family's size as the length makes Linux pick a unique abstract name; an
  // unbound socket would leave the server no address to answer.
  if (bind(s.Fd(), reinterpret_cast<const sockaddr*>(&self), sizeof(sa_family_t)) != 0 ||
      connect(s.Fd(), reinterpret_cast<const sockaddr*>(&addr), len) != 0)
    return 0;
  int32_t frame[4];
  Frame(frame, msg, wParam, lParam, 1);
  // A server whose queue is full is not answering either: do not wait to send.
  if (send(s.Fd(), frame, sizeof(frame), MSG_DONTWAIT | MSG_NOSIGNAL) !=
      static_cast<ssize_t>(sizeof(frame)))
    return 0;
  // The deadline is fixed once, so retries cannot stretch the wait: a signal after 500 ms of the
  // 2000 leaves the next poll about 1500.
  const int64_t deadline = MonotonicMs() + STELLAN_WAIT_MS;
  for (;;) {
    int64_t left = deadline - MonotonicMs();
    if (left <= 0) return 0;
    pollfd p{s.Fd(), POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    int32_t answer = 0;
    ssize_t got = recv(s.Fd(), &answer, sizeof(answer), MSG_DONTWAIT);
    if (got == static_cast<ssize_t>(sizeof(answer))) return answer;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A refused connection or a reply shorter than four bytes ends here, and the caller cannot
    // tell this 0 from a server that answered 0.
    return 0;
  }
}

}  // namespace corvanta
