// Line settings go through termios2 so that rates without a B-constant (14400, 56000)
// can be set; <termios.h> is not included here because its struct clashes with it.
#include "SerialLine.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace corvanta::serial {

namespace {

// Zero doubles as "no constant for this rate" and sends Configure to the arbitrary-rate path.
tcflag_t StandardRate(int rate) {
  switch (rate) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return 0;
  }
}

// With 2.7 ms left the cast gives 2 and the result is 3; a passed deadline gives 0.
int RemainingMs(TClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  // Round up so that a wait never ends before its deadline.
  return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

}  // namespace

int Open(const std::string& Path) {
  int fd = ::open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct termios2 t {};
  // Reading the settings doubles as the terminal test: a regular file opens but fails here.
  if (::ioctl(fd, TCGETS2, &t) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void Close(int Fd) {
  if (Fd >= 0) ::close(Fd);
}

bool Configure(int Fd, int Rate, int DataBits, TParity Parity) {
  struct termios2 t {};
  if (Rate <= 0 || ::ioctl(Fd, TCGETS2, &t) != 0) return false;
  // With INPCK alone, a byte with a parity error is read as 0, not dropped, so the frame keeps its
  // length.
  t.c_iflag = Parity == TParity::None ? 0 : INPCK;
  t.c_oflag = 0;
  t.c_lflag = 0;
  // Plain assignment also clears the old rate bits, CSTOPB and CRTSCTS; the rate is then OR-ed
  // into empty bits.
  t.c_cflag = CLOCAL | CREAD | (DataBits == 7 ? CS7 : CS8);
  if (Parity != TParity::None) t.c_cflag |= PARENB | (Parity == TParity::Odd ? PARODD : 0);
  if (tcflag_t b = StandardRate(Rate)) {
    t.c_cflag |= b;
  } else {
    // BOTHER makes the kernel take the rate from the two speed fields, e.g. 14400.
    t.c_cflag |= BOTHER;
    t.c_ispeed = static_cast<speed_t>(Rate);
    t.c_ospeed = static_cast<speed_t>(Rate);
  }
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return ::ioctl(Fd, TCSETS2, &t) == 0;
}

int ReadRate(int Fd) {
  struct termios2 t {};
  if (::ioctl(Fd, TCGETS2, &t) != 0) return 0;
  return static_cast<int>(t.c_ospeed);
}

// A full count means the driver has taken the bytes, not that they have left the line.
size_t WriteAll(int Fd, const uint8_t* Data, size_t n, TClock::time_point Deadline) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(Fd, Data + done, n - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) break;
    // A full output queue (EAGAIN) or a write of 0 bytes waits here for room.
    pollfd p{Fd, POLLOUT, 0};
    int ms = RemainingMs(Deadline);
    if (ms == 0 || ::poll(&p, 1, ms) <= 0 || (p.revents & (POLLERR | POLLNVAL))) break;
  }
  return done;
}

size_t ReadSome(int Fd, uint8_t* Data, size_t n) {
  if (n == 0) return 0;
  for (;;) {
    ssize_t r = ::read(Fd, Data, n);
    if (r > 0) return static_cast<size_t>(r);
    if (r < 0 && errno == EINTR) continue;
    return 0;
  }
}

bool WaitReadable(int Fd, TClock::time_point Deadline) {
  for (;;) {
    pollfd p{Fd, POLLIN, 0};
    // The time left is computed anew after each signal, so interruptions don't lengthen the wait.
    // A passed deadline still polls once.
    int r = ::poll(&p, 1, RemainingMs(Deadline));
    if (r < 0 && errno == EINTR) continue;
    return r > 0 && (p.revents & POLLIN);
  }
}

// Output not yet transmitted goes too, so purging right after WriteAll can cut a frame short.
void Purge(int Fd) { ::ioctl(Fd, TCFLSH, TCIOFLUSH); }

}  // namespace corvanta::serial
