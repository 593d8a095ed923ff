#pragma once
// The message pane's pipe: drivers and device threads write marked text into it, a
// reader thread copies what arrives into a ring buffer, from which the main thread
// shows it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>
#include <vector>

namespace corvanta {

// A byte ring buffer shared by the reader thread and the main thread (its lock is the
// only one they share). It holds at most Size - 1 bytes; a write that does not fit
// drops the oldest bytes, and counts them, so that the loss can be said.
class TCircularBuffer {
public:
  explicit TCircularBuffer(int32_t Size);
  void Write(const char* Data, size_t Len);
  // Copies and removes up to Len bytes; 0 when empty.
  size_t Read(char* Dest, size_t Len);
  void Clear();
  int32_t Size() const { return FSize; }
  // Bytes dropped since the last call (a full buffer overwritten); resets the count.
  uint64_t TakeDropped();

private:
  std::mutex FLock;
  std::vector<char> FData;
  int32_t FHead = 0;  // where the next byte goes
  int32_t FTail = 0;  // the next byte to read; head = tail: empty
  int32_t FSize;
  uint64_t FDropped = 0;
};

// The pipe and its reader thread. The pipe is close-on-exec, so programs started
// later never hold its write end; the thread waits on the pipe and on a wake-up pipe
// of its own, which a stop request writes to, so ending it never depends on every
// write end being closed.
class TPipeRider {
public:
  // OnPiece (when given) takes each piece whole on the reader thread, before it goes into
  // Buffer, which may drop it when the main thread falls behind; OnData runs after.
  TPipeRider(TCircularBuffer& Buffer, std::function<void()> OnData,
             std::function<void(std::string_view Piece)> OnPiece = {});
  ~TPipeRider();
  TPipeRider(const TPipeRider&) = delete;
  TPipeRider& operator=(const TPipeRider&) = delete;

  // The write end, what device objects give their drivers; -1 when no pipe was made.
  int WriteHandle() const { return FWrite; }
  // The pipe's capacity in bytes (0 without a pipe).
  int Capacity() const;
  // Bytes read from the pipe so far.
  uint64_t Received() const { return FReceived; }

private:
  void Execute(const std::stop_token& Stop);

  TCircularBuffer& FBuffer;
  std::function<void()> FOnData;
  std::function<void(std::string_view)> FOnPiece;
  int FRead = -1;
  int FWrite = -1;
  int FWake[2] = {-1, -1};
  std::atomic<uint64_t> FReceived{0};
  std::jthread FThread;
};

}  // namespace corvanta
