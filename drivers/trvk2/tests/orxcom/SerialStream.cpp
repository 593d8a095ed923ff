#include "SerialStream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "ModuleInterface.h"
#include "SerialLine.h"

namespace corvanta {

namespace {
// Without an eventfd to wake it, a wait looks at the abort flag this often.
constexpr auto kSlice = std::chrono::milliseconds(10);
// What a part of a frame may take beyond its bytes at half the line's pace.
constexpr auto kPartMargin = std::chrono::milliseconds(500);
}  // namespace

TSerialStream::TSerialStream(std::string Path, int Rate)
    : FPath(std::move(Path)), FRate(Rate), FAbortFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TSerialStream::~TSerialStream() {
  Close();
  if (FAbortFd >= 0) ::close(FAbortFd);
}

void TSerialStream::SetAbort(bool On) {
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

void TSerialStream::DrainAbort() {
  uint64_t count = 0;
  if (FAbortFd >= 0) (void)!::read(FAbortFd, &count, sizeof count);
}

void TSerialStream::WaitLine(TClock::time_point Until) {
  if (FAbortFd < 0) {
    serial::WaitReadable(FFd, std::min(Until, TClock::now() + kSlice));
    return;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(Until - TClock::now()).count();
  pollfd p[2] = {{FFd, POLLIN, 0}, {FAbortFd, POLLIN, 0}};
  if (::poll(p, 2, static_cast<int>(std::clamp<long long>(left, 0, 60'000))) > 0 && (p[1].revents & POLLIN) &&
      !FAbort)
    DrainAbort();
}

int TSerialStream::OpenLink() {
  Close();
  if (FPath.empty()) return CMM_ERR_PORT_OPEN;
  FFd = serial::Open(FPath);
  if (FFd < 0) return CMM_ERR_PORT_OPEN;
  if (!serial::Configure(FFd, FRate, 8, TParity::None)) {
    Close();
    return CMM_ERR_PORT_SETTINGS;
  }
  return 0;
}

int TSerialStream::Close() {
  if (FFd >= 0) serial::Close(FFd);
  FFd = -1;
  return 0;
}

int TSerialStream::Drain() {
  if (FFd < 0) return CMM_ERR_NOT_OPEN;
  uint8_t scratch[4096];
  while (serial::ReadSome(FFd, scratch, sizeof scratch) > 0) {
  }
  return 0;
}

int TSerialStream::SendBuffer(const uint8_t* Buf, size_t Len) {
  if (FFd < 0) return CMM_ERR_NOT_OPEN;
  if (FAbort) return CMM_ERR_ABORTED;
  const size_t sent = serial::WriteAll(FFd, Buf, Len, TClock::now() + std::chrono::milliseconds(FTimeout));
  return sent == Len ? 0 : CMM_ERR_SEND;
}

int TSerialStream::RecvExact(TClock::time_point Start, uint8_t* Buf, size_t N, size_t* Received) {
  size_t got = 0;
  if (Received) *Received = 0;
  if (FFd < 0) return CMM_ERR_NOT_OPEN;
  if (Progress) Progress(0);
  // The first byte may take the request's time-out; from it on the part comes at the
  // line's pace, so a line that drips is given up as soon as it falls well behind, not
  // held while each byte comes within the time-out of the last.
  const auto perByte = std::chrono::microseconds(2 * 10'000'000LL / std::max(FRate, 1));
  TClock::time_point deadline = Start + std::chrono::milliseconds(FTimeout);
  bool begun = false;
  while (got < N) {
    if (FAbort) return CMM_ERR_ABORTED;
    const size_t n = serial::ReadSome(FFd, Buf + got, N - got);
    if (n > 0) {
      if (!begun) deadline = TClock::now() + perByte * int64_t(N) + kPartMargin;
      begun = true;
      got += n;
      if (Received) *Received = got;
      if (Progress) Progress(got);
      continue;
    }
    if (TClock::now() > deadline) return CMM_WSAETIMEDOUT;
    WaitLine(deadline);
  }
  return 0;
}

}  // namespace corvanta
