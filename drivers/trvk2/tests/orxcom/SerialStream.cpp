#include "SerialStream.h"

#include <algorithm>

#include "ModuleInterface.h"
#include "SerialLine.h"

namespace corvanta {

namespace {
// Longest sleep inside a wait, so that an abort from another thread is seen soon.
constexpr auto kSlice = std::chrono::milliseconds(10);
}  // namespace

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
  auto since = Start;
  while (got < N) {
    if (FAbort) return CMM_ERR_ABORTED;
    const size_t n = serial::ReadSome(FFd, Buf + got, N - got);
    if (n > 0) {
      got += n;
      if (Received) *Received = got;
      since = TClock::now();
      if (Progress) Progress(got);
      continue;
    }
    const auto deadline = since + std::chrono::milliseconds(FTimeout);
    if (TClock::now() > deadline) return CMM_WSAETIMEDOUT;
    serial::WaitReadable(FFd, std::min(deadline, TClock::now() + kSlice));
  }
  return 0;
}

}  // namespace corvanta
