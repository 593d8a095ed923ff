#pragma once
// The serial line under the test module "OrxCom": the TCP module's device protocol
// carried over a serial port (a pseudo-terminal in tests) instead of a socket.

#include <atomic>
#include <string>

#include "OrxStream.h"

namespace corvanta {

class TSerialStream : public TOrxStream {
public:
  // Path: the port's device ("" when the registry store names no such port).
  TSerialStream(std::string Path, int Rate);
  ~TSerialStream() override;
  // It owns its abort eventfd: a copy would close it twice.
  TSerialStream(const TSerialStream&) = delete;
  TSerialStream& operator=(const TSerialStream&) = delete;

  // 4 when the port cannot be opened, 14 when it refuses its settings.
  int OpenLink() override;
  int Close() override;
  bool IsOpen() const override { return FFd >= 0; }
  void SetTimeout(int Ms) override { FTimeout = Ms; }
  int Drain() override;
  // 32 when the line takes fewer bytes than the frame within the time-out.
  int SendBuffer(const uint8_t* Buf, size_t Len) override;
  // The first byte within the time-out from Start, the whole part within twice its
  // bytes' time at the line's rate (and a margin) from the first byte.
  int RecvExact(TClock::time_point Start, uint8_t* Buf, size_t N, size_t* Received = nullptr) override;
  void SetAbort(bool On) override;

private:
  // Waits until the line has bytes, the time is up or the abort wakes it.
  void WaitLine(TClock::time_point Until);
  void DrainAbort();

  std::string FPath;
  int FRate;
  int FFd = -1;
  int FTimeout = 3000;
  std::atomic<bool> FAbort{false};
  // Written by SetAbort: a wait for a line that is silent ends at once, without looking
  // at the flag in slices (a fleet of silent lines would wake the program all the time).
  int FAbortFd;
};

}  // namespace corvanta
