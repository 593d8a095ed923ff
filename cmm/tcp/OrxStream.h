#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace corvanta {

// The byte stream a device's frames travel on: a TCP connection (TSimpTcp) or a serial
// line. Results are the module's codes (0 success, 15 aborted, 10060 time-out ...).
class TOrxStream {
public:
  using TClock = std::chrono::steady_clock;
  virtual ~TOrxStream() = default;

  // Opens the link; 0, or a code (a TCP connection not made gives -1).
  virtual int OpenLink() = 0;
  virtual int Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual void SetTimeout(int Ms) = 0;
  // Discards whatever has arrived and not been read.
  virtual int Drain() = 0;
  virtual int SendBuffer(const uint8_t* Buf, size_t Len) = 0;
  // Receives exactly N bytes; the time-out runs from Start and restarts whenever bytes
  // arrive. Received, when given, counts the bytes that arrived, also on failure.
  virtual int RecvExact(TClock::time_point Start, uint8_t* Buf, size_t N, size_t* Received = nullptr) = 0;
  // Receives at least Min and at most Max bytes, as RecvExact does; Received counts them.
  // A stream that cannot tell what has arrived takes exactly Min.
  virtual int RecvSome(TClock::time_point Start, uint8_t* Buf, size_t Min, size_t Max, size_t& Received) {
    (void)Max;
    return RecvExact(Start, Buf, Min, &Received);
  }
  // Another thread may set it: the running wait ends with 15.
  virtual void SetAbort(bool On) = 0;
  // Why the last OpenLink made no connection: the socket error (10061 refused, 10060
  // no answer ...), 0 when it connected or the stream cannot tell.
  virtual int LinkError() const { return 0; }

  // Called with the bytes received so far by the running RecvExact.
  std::function<void(size_t)> Progress;
};

}  // namespace corvanta
