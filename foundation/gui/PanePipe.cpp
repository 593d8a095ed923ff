/*
 * Moves bytes from a pipe into a ring buffer on a background thread: Execute polls, reads up to
 * 4096 bytes, hands them to the piece callback, writes them to the ring and then calls the data
 * callback. Both callbacks therefore run on that thread and hold up reading while they work. Ring
 * positions stay within 0 to FSize - 1, and one slot is kept free so that equal positions can only
 * mean empty. A failed pipe2 leaves the descriptors at -1 and no thread running.
 */
#include "PanePipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace corvanta {

namespace {
constexpr int kPipeCapacity = 100000;  // the kernel rounds it up to a power of two pages
constexpr size_t kReadSize = 4096;
}  // namespace

TCircularBuffer::TCircularBuffer(int32_t Size) : FData(std::max<int32_t>(Size, 2)), FSize(std::max<int32_t>(Size, 2)) {}

void TCircularBuffer::Write(const char* Data, size_t Len) {
  std::lock_guard lock(FLock);
  // With FSize 8, head 6 and tail 2, 4 bytes are held; writing 5 more drops 4 + 5 - 7 = 2. This is
  // counted before Len is cut, so skipped input counts too.
  const uint64_t held = static_cast<uint64_t>((FHead - FTail + FSize) % FSize);
  if (held + Len > static_cast<uint64_t>(FSize - 1)) FDropped += held + Len - (FSize - 1);
  if (Len > static_cast<size_t>(FSize)) {
    // Only the newest bytes can stay anyway.
    Data += Len - FSize;
    Len = FSize;
  }
  int32_t n = static_cast<int32_t>(Len);
  int32_t first = std::min(n, FSize - FHead);
  std::memcpy(FData.data() + FHead, Data, first);
  std::memcpy(FData.data(), Data + first, n - first);
  // Taken before the head moves. In the example room is 4, so 5 bytes bring the head to 3 and push
  // the tail to 4.
  int32_t room = (FTail - FHead + FSize) % FSize;
  if (room == 0) room = FSize;
  FHead = (FHead + n) % FSize;
  if (n >= room) FTail = (FHead + 1) % FSize;
}

size_t TCircularBuffer::Read(char* Dest, size_t Len) {
  std::lock_guard lock(FLock);
  if (FHead == FTail) return 0;
  int32_t available = (FHead - FTail + FSize) % FSize;
  int32_t n = static_cast<int32_t>(std::min<size_t>(Len, available));
  int32_t first = std::min(n, FSize - FTail);
  std::memcpy(Dest, FData.data() + FTail, first);
  std::memcpy(Dest + first, FData.data(), n - first);
  FTail = (FTail + n) % FSize;
  return n;
}

void TCircularBuffer::Clear() {
  std::lock_guard lock(FLock);
  FHead = FTail = 0;
}

uint64_t TCircularBuffer::TakeDropped() {
  std::lock_guard lock(FLock);
  return std::exchange(FDropped, 0);
}

TPipeRider::TPipeRider(TCircularBuffer& Buffer, std::function<void()> OnData,
                       std::function<void(std::string_view)> OnPiece)
    : FBuffer(Buffer), FOnData(std::move(OnData)), FOnPiece(std::move(OnPiece)) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  if (pipe2(FWake, O_CLOEXEC) != 0) {
    close(ends[0]);
    close(ends[1]);
    FWake[0] = FWake[1] = -1;
    return;
  }
  FRead = ends[0];
  FWrite = ends[1];
  if (fcntl(FWrite, F_GETPIPE_SZ) < kPipeCapacity) fcntl(FWrite, F_SETPIPE_SZ, kPipeCapacity);
  FThread = std::jthread([this](std::stop_token Stop) { Execute(Stop); });
}

TPipeRider::~TPipeRider() {
  // The thread still polls the other descriptors, so they are closed only after the join.
  if (FWrite >= 0) close(FWrite);
  if (FThread.joinable()) {
    FThread.request_stop();
    FThread.join();
  }
  for (int fd : {FRead, FWake[0], FWake[1]})
    if (fd >= 0) close(fd);
}

int TPipeRider::Capacity() const { return FWrite < 0 ? 0 : std::max(0, fcntl(FWrite, F_GETPIPE_SZ)); }

void TPipeRider::Execute(const std::stop_token& Stop) {
  // poll cannot wait for the stop request itself: the request wakes it through the pipe.
  const std::stop_callback wake(Stop, [this] {
    char c = 0;
    while (write(FWake[1], &c, 1) < 0 && errno == EINTR) {
    }
  });
  char buf[kReadSize];
  pollfd fds[2] = {{FRead, POLLIN, 0}, {FWake[0], POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!fds[0].revents) continue;
    ssize_t n = read(FRead, buf, sizeof buf);
    if (n > 0) {
      if (FOnPiece) FOnPiece(std::string_view(buf, static_cast<size_t>(n)));
      FBuffer.Write(buf, static_cast<size_t>(n));
      FReceived += static_cast<uint64_t>(n);
      if (FOnData) FOnData();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // Every write end is gone (or the pipe broke): only the wake-up can end the wait now.
      fds[0].fd = -1;
    }
  }
}

}  // namespace corvanta
