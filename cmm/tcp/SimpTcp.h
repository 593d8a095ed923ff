#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "OrxStream.h"
#include "SimpSock.h"

namespace corvanta {

// The module's TCP client: a non-blocking socket with a time-out per operation, a
// progress hook for long receives and an abort flag that another thread may set.
class TSimpTcp : public TSimpSock, public TOrxStream {
public:
  using TClock = TOrxStream::TClock;

  TSimpTcp(std::string Host, uint16_t Port);
  ~TSimpTcp() override;
  // It owns its abort eventfd: a copy would close it twice.
  TSimpTcp(const TSimpTcp&) = delete;
  TSimpTcp& operator=(const TSimpTcp&) = delete;

  // Closes an open socket, creates a non-blocking TCP socket with 131328-byte buffers.
  int Open() override;
  // 0 when connected within the time-out; -1 otherwise (the reason is LastError()).
  int Connect();
  int Close() override;
  bool IsOpen() const override { return FSocket != -1; }
  // Open and Connect: -1 (CMM_ERR_TCP_NOT_CONNECTED) when no connection was made.
  int OpenLink() override;
  void SetTimeout(int Ms) override { TSimpSock::SetTimeout(Ms); }

  // Discards whatever has arrived and not been read.
  int Drain() override;
  // Bytes that have arrived and not been read (0 when the socket cannot tell).
  size_t Unread() const;
  // An answer's start, in one wait and one receive: at least Min bytes into Head (its
  // HeadLen bytes first), then as much as has come of what follows, up to Room bytes,
  // into Body. Got counts the bytes in both. What came beyond Room is kept for the next
  // receive. Times out and aborts as RecvSome.
  int RecvHead(TClock::time_point Start, uint8_t* Head, size_t HeadLen, uint8_t* Body, size_t Room, size_t Min,
               size_t& Got);
  // Bytes came behind the last answer taken: held, or in the socket unless the last
  // receive found it empty.
  bool MoreCame() const { return FHeldPos < FHeld.size() || (!FEmptied && Unread() > 0); }
  // Gives back bytes received and not used (the start of the next frame): the next
  // receive takes them first.
  void Unget(const uint8_t* Buf, size_t Len);
  // Sends the whole buffer, waiting for room within the time-out. An abort is honoured
  // only before the first byte: a frame cut short would leave the device waiting for
  // the rest, so once part of it is out, a failure closes the socket.
  int SendBuffer(const uint8_t* Buf, size_t Len) override;
  // Receives exactly N bytes. The time-out runs from Start and restarts whenever bytes
  // arrive, as far as they come at a least rate (a trickle does not keep it going).
  // 15 when aborted, 10060 on time-out, 10054 when the peer closed. Received,
  // when given, counts the bytes that arrived, also when the call fails.
  int RecvExact(TClock::time_point Start, uint8_t* Buf, size_t N, size_t* Received = nullptr) override;
  int RecvSome(TClock::time_point Start, uint8_t* Buf, size_t Min, size_t Max, size_t& Received) override;

  int LinkError() const override { return FLinkError; }
  // Set from another thread, the abort ends a running wait at once.
  void SetAbort(bool On) override;
  bool Aborted() const { return FAbort; }

private:
  // Waits for the socket to be ready for Events; 0, 15 (aborted, when Abortable) or 10060.
  int Wait(short Events, TClock::time_point Since, bool Abortable = true);
  // Polls the socket for Events for at most Ms, and the abort's descriptor beside it
  // when Abortable: 1 when the socket is ready, 0 when the time is up or the abort woke
  // it, -1 on an error (errno).
  int PollSocket(short Events, long long Ms, bool Abortable);
  void DrainAbort();

  // Takes what is held from an earlier receive; the bytes taken.
  size_t TakeHeld(uint8_t* Buf, size_t Max);

  // Bytes received beyond the frame a receive was for, from FHeldPos on.
  std::vector<uint8_t> FHeld;
  size_t FHeldPos = 0;
  // The last receive was a RecvHead that took all there was.
  bool FEmptied = false;
  std::atomic<bool> FAbort{false};
  // Readable while an abort is set (an eventfd): a wait polls it beside the socket.
  int FAbortFd = -1;
  std::atomic<int> FLinkError{0};
};

}  // namespace corvanta
