#include "OrxDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace corvanta {

using namespace orx;

namespace {

constexpr int kTimeoutShort = 4000;
constexpr int kTimeout = 10000;
constexpr int kTimeoutWrite = 30000;
constexpr int kTimeoutErrorText = 3000;
constexpr int32_t kMaxBlock = 32768;
constexpr int32_t kListingPart = 60000;
// A listing that grows past this without ending is a device gone astray.
constexpr size_t kMaxListing = 16u << 20;
// An over-long answer is read away up to this size; beyond it the link is dropped.
constexpr uint32_t kMaxDiscard = 1u << 20;
// Repeated answers dropped behind one request at most; a stream of more is read as it
// comes, each frame checked.
constexpr int kMaxRepeats = 8;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int16_t Signed16(const uint8_t* p) { return static_cast<int16_t>(GetBE16(p)); }

// No answer in time, or the socket layer's failure (closed, reset, not connected ...).
bool LinkFailure(int r) { return r == CMM_WSAETIMEDOUT || (r >= 10000 && r < 12000); }

// What the opening's query ended with, as the opening says it: an answer that is no frame
// of the protocol or stopped half way is a spoilt opening.
int SpoiltOpening(int r) {
  switch (r) {
    case CMM_ERR_ANSWER_CUT:
    case CMM_ERR_ANSWER_TOO_LONG:
    case CMM_ERR_ANSWER_LENGTH:
    case CMM_ERR_ANSWER_TYPE: return CMM_ERR_OPEN_SPOILT;
    default: return r;
  }
}

// Device error byte of a version 2 error answer.
int V2Error(uint8_t b, int channel) {
  switch (b) {
    case 1: return CMM_ERR_DEV_ACK_TIMEOUT;
    case 2: return CMM_ERR_DEV_TIMEOUT;
    case 3: return CMM_ERR_DEV_ERROR3;
    case 4: return CMM_ERR_DEV_ERROR4;
    case 5: return channel == 1 ? CMM_ERR_BAD_PARAMETER : CMM_ERR_ANSWER_TYPE;
    case 8: return channel == 0 ? CMM_ERR_HOST_PROCESSOR : CMM_ERR_ANSWER_TYPE;
    default: return CMM_ERR_ANSWER_TYPE;
  }
}

}  // namespace

OrxRequest OrxRequest::Simple(uint8_t Type, uint8_t Arg1, uint8_t Arg2) {
  OrxRequest r;
  r.Header[0] = Type;
  r.Header[1] = Arg1;
  r.Header[2] = Arg2;
  return r;
}

OrxRequest OrxRequest::File(uint8_t Sub, uint16_t Number, uint32_t Session) {
  OrxRequest r = Simple(rqFile, Sub);
  PutBE16(r.Extra, Number);
  PutBE32(r.Extra + 2, Session);
  r.ExtraLen = 6;
  return r;
}

void OrxRequest::AddByte(uint8_t B) { Extra[ExtraLen++] = B; }

void OrxRequest::AddBE32(uint32_t V) {
  PutBE32(Extra + ExtraLen, V);
  ExtraLen += 4;
}

void OrxRequest::AddText(std::string_view Text, size_t Max) {
  Text = Text.substr(0, std::min(Max, Text.find('\0')));
  size_t room = sizeof Extra - static_cast<size_t>(ExtraLen) - 1;
  Text = Text.substr(0, room);
  std::memcpy(Extra + ExtraLen, Text.data(), Text.size());
  ExtraLen += static_cast<int32_t>(Text.size());
  Extra[ExtraLen++] = 0;
}

TDevice::TDevice(int32_t AccId, std::string Host, uint16_t Port)
    : FAccId(AccId), FTrace("OrxTcp " + Host + ":" + std::to_string(Port)) {
  auto tcp = std::make_unique<TSimpTcp>(std::move(Host), Port);
  FTcp = tcp.get();
  FStream = std::move(tcp);
  FStream->Progress = [this](size_t Got) { ReportReceived(Got); };
}

TDevice::TDevice(int32_t AccId, std::unique_ptr<TOrxStream> Stream)
    : FAccId(AccId), FStream(std::move(Stream)), FTrace("Orx serial line") {
  FStream->Progress = [this](size_t Got) { ReportReceived(Got); };
}

void TDevice::SetCallBack(TCallBackFun Fn, intptr_t UserData) { FProgress.Set(Fn, UserData); }

void TDevice::Event(int Ev, double Value) { FProgress.Event(FAccId, Ev, Value); }

uint16_t TDevice::NextRequestNr() {
  std::lock_guard lock(FLock);
  FRequestNr = FRequestNr == 0xFFFF ? 1 : static_cast<uint16_t>(FRequestNr + 1);
  return FRequestNr;
}

void TDevice::SayRepeat() {
  if (FRepeatSaid) return;
  FRepeatSaid = true;
  std::fprintf(stderr, "OrxTcp: device %d sent an answer twice; the repeat was dropped\n", static_cast<int>(FAccId));
}

int TDevice::Open() {
  ResetStream();
  FReadPart = 0;
  FRepeatSaid = false;
  FAnswersMarker = false;
  FStream->SetTimeout(kTimeout);
  int r = FStream->OpenLink();
  if (r == 0) {
    int d = DetectProtocol();
    // A device that does not answer the query in time has had its connection ended; one
    // that answered with what is no frame of the protocol, or a frame cut short, too, and
    // that is what the opening says.
    if (d == CMM_WSAECONNRESET || d == CMM_WSAENOTCONN || (d != 0 && !FStream->IsOpen())) r = SpoiltOpening(d);
    if (r == CMM_ERR_OPEN_SPOILT) FLostCode = r;
  }
  FLastActivity = NowMs();
  return r;
}

int TDevice::CheckAnswer(int Channel, uint8_t Request, const uint8_t* H) const {
  uint8_t a = H[0];
  bool echo = a == Request, error = a == static_cast<uint8_t>(Request ^ kErrorBit);
  if (Channel > 1) return 0;
  if (FProtocolVer == 0) return Channel == 1 || a == rqAck ? 0 : CMM_ERR_DEV_ERROR3;
  if (echo) return 0;
  if (!error) return CMM_ERR_ANSWER_TYPE;
  if (FProtocolVer == 1) return V2Error(H[1], Channel);
  // An error answer that carries no code is still an error.
  int code = Signed16(H + 4);
  return code != 0 ? code : CMM_ERR_ANSWER_TYPE;
}

int TDevice::FileStatus(const uint8_t* H) const { return Signed16(H + (FProtocolVer == 2 ? 4 : 2)); }

void TDevice::ResetStream() {
  FLostCode = 0;
  FOwed = 0;
  FLate = false;
  FMarkers = 0;
  // A new connection carries no copy of an answer of the old one.
  FRecent = {};
  FRecentNext = 0;
}

void TDevice::Remember(uint8_t Type, uint32_t Len, bool Sure) {
  FRecent[FRecentNext] = {true, Type, Len, Sure};
  FRecentNext = (FRecentNext + 1) % kRecent;
}

TDevice::TSeen TDevice::Seen(uint8_t Type, uint32_t Len) const {
  TSeen seen = TSeen::None;
  for (const TRecent& r : FRecent)
    if (r.Used && r.Type == Type && r.Len == Len) seen = r.Sure && seen != TSeen::Unsure ? TSeen::Sure : TSeen::Unsure;
  return seen;
}

bool TDevice::LastWas(uint8_t Type, uint32_t Len) const {
  const TRecent& last = FRecent[(FRecentNext + kRecent - 1) % kRecent];
  return last.Used && last.Type == Type && last.Len == Len;
}

uint8_t TDevice::AnswerType(int Channel, uint8_t Request) const {
  return FProtocolVer == 0 && Channel == 0 ? rqAck : Request;
}

int32_t TDevice::DistinctLength(uint8_t Type, int32_t Want) const {
  int32_t len = Want;
  for (size_t i = 0; i <= kRecent && len > 0; ++i) {
    if (Seen(Type, static_cast<uint32_t>(len)) == TSeen::None) return len;
    len -= len > 2 ? 2 : 1;
  }
  return Want;  // too short to differ: the answer is taken as it comes
}

int TDevice::Close() {
  ResetStream();
  return FStream->Close();
}

int TDevice::LoseStep(int Cause) {
  ResetStream();
  FStream->Close();
  FLostCode = Cause;
  return Cause;
}

// Reads a frame up to its payload: the length field, the channel word and the header.
// A time-out or abort before the first byte marks a late answer when asked to. Given a
// Body, what has come of the payload with the header is taken there too, up to Room
// bytes (InBody counts them), and the bytes of a frame behind it are given back.
int TDevice::ReceiveHead(TSimpTcp::TClock::time_point Start, uint8_t* Header, uint32_t& PayloadLen, bool MarkLate,
                         uint8_t* Body, uint32_t Room, uint32_t* InBody) {
  // No frame is shorter than its length field, channel word and header: what has come of
  // them is taken at once. A length below that puts the stream out of step, read or not.
  uint8_t head[kPrefixSize + kHeaderSize];
  size_t got = 0;
  int r = FTcp && Body ? FTcp->RecvHead(Start, head, sizeof head, Body, Room, 4, got)
                       : FStream->RecvSome(Start, head, 4, sizeof head, got);
  if (r != 0) {
    // Part of a length field: where the frame ends is unknown.
    if (got > 0 && r == CMM_WSAETIMEDOUT) return CutAnswer();
    if (got > 0) {
      LoseStep(r == CMM_ERR_ABORTED ? 0 : r);
      return r;
    }
    if (MarkLate && (r == CMM_ERR_ABORTED || r == CMM_WSAETIMEDOUT)) FLate = true;
    return r;
  }
  uint32_t length = GetBE32(head);
  if (length < kMinLength) return LoseStep(CMM_ERR_ANSWER_LENGTH);
  size_t bodyGot = got > sizeof head ? got - sizeof head : 0;
  if (const uint64_t frame = uint64_t{4} + length; bodyGot > frame - sizeof head) {
    // The start of the next frame came with this one.
    FTcp->Unget(Body + (frame - sizeof head), bodyGot - (frame - sizeof head));
    bodyGot = frame - sizeof head;
  }
  got = std::min(got, sizeof head) + bodyGot;
  FOwed = length - (got - 4);
  if (got < sizeof head)
    if (r = Take(Start, head + got, sizeof head - got); r != 0) return r;
  std::memcpy(Header, head + kPrefixSize, kHeaderSize);
  PayloadLen = length - kMinLength;
  if (InBody) *InBody = static_cast<uint32_t>(bodyGot);
  return 0;
}

int TDevice::SkipFrame(TSimpTcp::TClock::time_point Start, uint8_t* Header) {
  uint32_t payload = 0;
  if (int r = ReceiveHead(Start, Header, payload, false); r != 0) return r;
  return Discard(Start, payload);
}

int TDevice::Resync(int TimeoutMs) {
  if (!FAnswersMarker) {
    FLate = false;  // nothing to mark the stream with: the drain before each request is all there is
    FMarkers = 0;
    return 0;
  }
  OrxRequest marker = OrxRequest::Simple(rqVersion);
  std::vector<uint8_t> frame = BuildFrame(ChannelWord(1), marker.Header, {}, {});
  FStream->SetTimeout(TimeoutMs);
  if (int r = FStream->SendBuffer(frame.data(), frame.size()); r != 0) return r;
  ++FMarkers;
  while (FMarkers > 0) {
    uint8_t header[kHeaderSize];
    if (int r = SkipFrame(TSimpTcp::TClock::now(), header); r != 0) {
      if (r == CMM_WSAETIMEDOUT && FOwed > 0) return CutAnswer();  // a frame that stops half way
      return r;
    }
    if (header[0] == rqVersion) --FMarkers;
  }
  FLate = false;
  return 0;
}

int TDevice::Take(TSimpTcp::TClock::time_point Start, uint8_t* Buf, size_t N) {
  size_t got = 0;
  int r = FStream->RecvExact(Start, Buf, N, &got);
  FOwed -= std::min<uint64_t>(FOwed, got);
  // A closed or reset connection owes nothing: the next request meets the same error.
  if (r != 0 && r != CMM_ERR_ABORTED && r != CMM_WSAETIMEDOUT) FOwed = 0;
  return r;
}

int TDevice::Discard(TSimpTcp::TClock::time_point Start, uint64_t Count) {
  uint8_t scratch[8192];
  while (Count > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(Count, sizeof scratch));
    if (int r = Take(Start, scratch, n); r != 0) return r;
    Count -= n;
  }
  return 0;
}

int TDevice::ReceiveFrame(uint8_t* Header, uint8_t* Answer, int32_t Room, int32_t& AnswerLen, uint32_t& PayloadLen) {
  auto start = TSimpTcp::TClock::now();
  const uint32_t room = static_cast<uint32_t>(std::max(Room, 0));
  // A transfer's answer comes whole with its header, in one receive, into the caller's
  // room; other answers are read as they are announced.
  const bool together = FTransfer && FTcp && room > 0;
  uint32_t payload = 0, inBody = 0;
  if (int r = ReceiveHead(start, Header, payload, true, together ? Answer : nullptr, room, &inBody); r != 0) return r;
  PayloadLen = payload;
  if (payload > room) {
    // Read the surplus away so that the next answer starts where it should; the part
    // taken into the room already is read away first.
    if (inBody > 0) {
      FTcp->Unget(Answer, inBody);
      FOwed += inBody;
    }
    if (payload > kMaxDiscard) return LoseStep(CMM_ERR_ANSWER_TOO_LONG);
    // What an abort leaves is owed to the next request; a surplus that stops half way cut
    // the answer.
    if (Discard(start, payload) == CMM_WSAETIMEDOUT) return CutAnswer();
    return CMM_ERR_ANSWER_TOO_LONG;
  }
  AnswerLen = static_cast<int32_t>(payload);
  if (payload == 0) return 0;
  FReport = {FTransfer ? FTransferDone : 0, FTransfer ? double(FTransferTotal) : double(payload), true};
  FReport.Done += inBody;
  int r = 0;
  if (inBody < payload) r = Take(start, Answer + inBody, payload - inBody);
  else ReportReceived(0);
  FReport.On = false;
  return r;
}

void TDevice::ReportReceived(size_t Got) {
  if (!FReport.On) return;
  const double done = static_cast<double>(FReport.Done + static_cast<int64_t>(Got));
  Event(CMM_EV_AMOUNT, done);
  Event(CMM_EV_PERCENT, FReport.Total > 0 ? done * 100.0 / FReport.Total : 100.0);
}

bool TDevice::Fits(uint8_t Request, TFit Fit, const uint8_t* Header, uint32_t PayloadLen, int32_t Room) const {
  const uint32_t room = static_cast<uint32_t>(std::max(Room, 0));
  if (PayloadLen > room) return false;
  // A refusal has no answer to give: an error answer, or a file session's status.
  const bool refusal = PayloadLen == 0 && (Header[0] == static_cast<uint8_t>(Request ^ kErrorBit) ||
                                           (Request == rqFile && FileStatus(Header) != 0));
  switch (Fit) {
    case TFit::UpTo: return true;
    case TFit::Exact: return PayloadLen == room || refusal;
    // Nothing at all is the end of a file. Less than asked is where the file ends, in a
    // length no recent answer had; before the device has shown its part, its part, unless
    // the answer just before had that shape (a copy of it can race the request).
    case TFit::Asked: return PayloadLen == room || PayloadLen == 0 || Seen(Header[0], PayloadLen) == TSeen::None;
    case TFit::Probe: return PayloadLen == room || PayloadLen == 0 || !LastWas(Header[0], PayloadLen);
  }
  return false;
}

// A device answers each request once and in order, and the answer names its request only
// by its type and its length; a copy of an earlier answer can come late, after the next
// request has gone out. A frame shaped as a recent answer and not as this request's own
// is such a copy: it is dropped and the request's own answer waited for. A copy of an
// answer that could not be told from a stale one when it was taken shows that the stale
// one may have been taken: the link ends. Frames behind the one taken replace it only
// when they too are shaped as its answer (a copy of it).
int TDevice::ReceiveAnswer(int Channel, uint8_t Request, TFit Fit, uint8_t* Header, uint8_t* Answer, int32_t Room,
                           int32_t& AnswerLen, uint32_t& TakenLen, bool& Answered, bool& Sure) {
  const uint8_t own = AnswerType(Channel, Request);
  // Whether a frame of this type can be the request's answer at all: its echo, its error
  // answer, or any type where the channel's check looks at none.
  auto ownType = [&](uint8_t Type) {
    return Type == own || Type == static_cast<uint8_t>(Request ^ kErrorBit) || Channel > 1 ||
           (FProtocolVer == 0 && Channel == 1);
  };
  auto outOfStep = [this] { return LoseStep(CMM_ERR_ANSWER_TYPE); };
  bool held = false;
  for (int n = 0; n <= kMaxRepeats; ++n) {
    uint8_t h[kHeaderSize];
    uint32_t payload = 0;
    int32_t len = 0;
    int r = 0;
    if (!held) {
      r = ReceiveFrame(h, Answer, Room, len, payload);
      if (r != 0 && r != CMM_ERR_ANSWER_TOO_LONG) return r;
    } else {
      // Behind the answer held: its header first, so that a frame not taken leaves the
      // answer's bytes as they are.
      const auto start = TSimpTcp::TClock::now();
      if (r = ReceiveHead(start, h, payload, false); r != 0) return r;
    }
    const TSeen seen = Seen(h[0], payload);
    const bool fits = ownType(h[0]) && Fits(Request, Fit, h, payload, Room);
    // Where the request does not set its answer's length, an answer of its own type too
    // long for the room may be its own: it cannot be called a copy.
    const bool copy = !fits && seen != TSeen::None && (Fit != TFit::UpTo || !ownType(h[0]));
    if (copy && Fit == TFit::Probe && ownType(h[0]) && payload < static_cast<uint32_t>(std::max(Room, 0)))
      return outOfStep();  // the device's part, or a copy: it cannot be told
    if (copy) {
      if (held && (r = Discard(TSimpTcp::TClock::now(), payload)) != 0) return r;
      if (seen == TSeen::Unsure) return outOfStep();
      SayRepeat();
      if (held && !(FTcp && FOwed == 0 && FTcp->MoreCame())) return 0;
      continue;
    }
    const bool more = FTcp && FOwed == 0 && FTcp->MoreCame();
    // An answer whose length the request does not set, followed at once by another: an
    // earlier answer repeated, the request's own the last.
    if (!held && !fits && Fit == TFit::UpTo && more) {
      SayRepeat();
      continue;
    }
    if (held) {
      // A frame behind the answer that is neither a copy of it nor of an earlier one: the
      // stream cannot be placed any more.
      if (!fits) return outOfStep();
      SayRepeat();
      if (payload > 0 && (r = Take(TSimpTcp::TClock::now(), Answer, payload)) != 0) return r;
      len = static_cast<int32_t>(payload);
    }
    std::memcpy(Header, h, kHeaderSize);
    Answered = true;
    TakenLen = payload;
    if (!fits) {
      // Not this request's answer nor a copy of a recent one: the device's own wrong answer.
      if (r != 0) return r;
      if (!ownType(h[0])) return CheckAnswer(Channel, Request, h);
      return CMM_ERR_ANSWER_LENGTH;
    }
    held = true;
    AnswerLen = len;
    Sure = !LastWas(h[0], payload);
    if (!(FTcp && FOwed == 0 && FTcp->MoreCame())) return 0;
  }
  return outOfStep();  // a stream of copies with no end
}

int TDevice::ReadAwayRepeats() {
  for (int n = 0; FTcp->Unread() > 0; ++n) {
    if (n == kMaxRepeats) return CMM_ERR_ANSWER_TYPE;
    const auto start = TSimpTcp::TClock::now();
    uint8_t h[kHeaderSize];
    uint32_t payload = 0;
    if (int r = ReceiveHead(start, h, payload, false); r != 0) return r;
    if (Seen(h[0], payload) != TSeen::Sure) return CMM_ERR_ANSWER_TYPE;
    if (int r = Discard(start, payload); r != 0) return r;
    SayRepeat();
  }
  return 0;
}

int TDevice::Transact(int Channel, OrxRequest& Rq, const uint8_t* Payload, int32_t PayloadLen, uint8_t* Answer,
                      int32_t& AnswerLen, int TimeoutMs, TFit Fit) {
  // The requests after the one that ended the connection meet its failure.
  if (!FStream->IsOpen()) return FLostCode != 0 ? FLostCode : CMM_ERR_NOT_OPEN;
  if (!FTransfer) Event(CMM_EV_PERCENT, 0);
  Event(CMM_EV_BUSY, 1.0);
  if (Rq.Header[0] == rqFile) PutBE32(Rq.Header + 12, static_cast<uint32_t>(Rq.ExtraLen + PayloadLen));
  int room = AnswerLen;
  // A request that gives no room has an answer of nothing but its header.
  if (room <= 0) Fit = TFit::Exact;
  int result = 0;
  uint8_t header[kHeaderSize];
  bool answered = false, sure = false;
  uint32_t taken = 0;
  try {
    // A request without data is built on the stack: a transfer's requests allocate nothing.
    const std::span<const uint8_t> extra{Rq.Extra, static_cast<size_t>(Rq.ExtraLen)},
        data{Payload, static_cast<size_t>(std::max(PayloadLen, 0))};
    uint8_t small[kPrefixSize + kHeaderSize + sizeof Rq.Extra];
    std::vector<uint8_t> large;
    const size_t frameSize = FrameSize(extra, data);
    uint8_t* frame = small;
    if (frameSize > sizeof small) {
      large.resize(frameSize);
      frame = large.data();
    }
    WriteFrame(frame, ChannelWord(Channel), Rq.Header, extra, data);
    for (int attempt = 0; attempt < 2; ++attempt) {
      FStream->SetTimeout(TimeoutMs);
      // A TCP connection in step carries nothing between an answer and the next request.
      // Bytes found there are an answer no request asked for: one answer came twice. A
      // copy of an answer that was surely the right one is read away; any other leaves
      // the answer taken before in doubt, and nothing on this connection can be trusted.
      const bool looked = FTcp && FOwed == 0 && !FLate;
      if (looked && FTcp->Unread() > 0 && (result = ReadAwayRepeats()) != 0) {
        result = result == CMM_WSAETIMEDOUT && FOwed > 0 ? CutAnswer() : LoseStep(result);
        break;
      }
      if (FOwed > 0) {
        result = Discard(TSimpTcp::TClock::now(), FOwed);
        // The rest of the old answer did not come: the stream cannot be trusted any more.
        if (result == CMM_WSAETIMEDOUT) result = CutAnswer();
        if (result != 0) break;
      }
      if (FLate && (result = Resync(TimeoutMs)) != 0) break;
      if (!looked) FStream->Drain();  // a connection just found empty needs no draining
      result = FStream->SendBuffer(frame, frameSize);
      if (result == 0) FTrace.Sent({frame, frameSize});
      // A version query given up before its answer leaves one more such answer on the way.
      if (result == 0 && Rq.Header[0] == rqVersion) ++FMarkers;
      if (result == 0) {
        result = ReceiveAnswer(Channel, Rq.Header[0], Fit, header, Answer, room, AnswerLen, taken, answered, sure);
        // An answer that began and stopped: cut, not missing.
        if (result == CMM_WSAETIMEDOUT && FOwed > 0) result = CutAnswer();
        if (!answered) FTrace.NoAnswer(result);
        // The payload only of an answer taken as the request's: a wrong one left it unread.
        else FTrace.Taken({header, kHeaderSize}, {Answer, result == 0 && Answer ? static_cast<size_t>(AnswerLen) : 0});
      }
      if (Rq.Header[0] == rqVersion && !FLate && FMarkers > 0) --FMarkers;
      if (result == 0) result = CheckAnswer(Channel, Rq.Header[0], header);
      // Only the main processor's checksum complaints are worth a second try.
      if (!(Channel == 0 && (result == CMM_ERR_HEADER_CHECKSUM || result == CMM_ERR_DATA_CHECKSUM))) break;
    }
  } catch (const std::bad_alloc&) {
    result = CMM_ERR_NO_MEMORY;
  }
  // What the request's answer looks like, for telling its copies from later answers:
  // the answer taken, or the one still owed when none was.
  if (answered) Remember(header[0], taken, sure);
  else if (Fit == TFit::Exact && FStream->IsOpen())
    Remember(AnswerType(Channel, Rq.Header[0]), static_cast<uint32_t>(std::max(room, 0)), true);
  // A device that does not answer in time or a broken connection ends the TCP
  // connection: what arrives on it later can no longer be told apart from the answers
  // to new requests, and a new connection brings the device back in step. (A serial
  // line has no new connection to offer; it is brought back in step instead.)
  if (FTcp && LinkFailure(result)) LoseStep(result);
  if (result == 0) {
    if (!FTransfer) Event(CMM_EV_PERCENT, 100);
    FLastActivity = NowMs();
  }
  Event(CMM_EV_BUSY, 0.0);
  if (answered) std::memcpy(Rq.Header, header, kHeaderSize);
  return result;
}

int TDevice::TransactStatus(int Channel, OrxRequest& Rq, const uint8_t* Payload, int32_t PayloadLen,
                            uint8_t* Answer, int32_t& AnswerLen, int TimeoutMs, TFit Fit) {
  int r = Transact(Channel, Rq, Payload, PayloadLen, Answer, AnswerLen, TimeoutMs, Fit);
  if (r == 0) r = FileStatus(Rq.Header);
  return r;
}

int TDevice::DetectProtocol() {
  FProtocolVer = 0;
  OrxRequest rq = OrxRequest::Simple(rqVersion);
  int32_t len = 0;
  int r = Transact(1, rq, nullptr, 0, nullptr, len, kTimeout);
  if (r != 0) return OpeningFailed(r);
  if (rq.Header[0] != rqVersion) return 0;
  FAnswersMarker = true;
  if (rq.Header[2] == 2) FProtocolVer = 1;
  if (rq.Header[2] == 3) FProtocolVer = 2;
  if (FProtocolVer != 2) return 0;
  // Blocks that would never move a byte keep the defaults.
  int32_t write = static_cast<int32_t>(GetBE32(rq.Header + 4));
  int32_t read = static_cast<int32_t>(GetBE32(rq.Header + 8));
  if (write >= 10) FWriteBlock1 = std::min(write, kMaxBlock);
  if (read > 0) FReadBlock1 = std::min(read, kMaxBlock);
  OrxRequest ack = OrxRequest::Simple(rqVersionAck, 3);
  len = 0;
  // A refused acknowledgement leaves the device as it was; one whose answer came cut short
  // or not at all leaves the line out of step, and nothing after it could be trusted.
  if (r = Transact(1, ack, nullptr, 0, nullptr, len, kTimeout); r != 0) return OpeningFailed(r);
  return 0;
}

int TDevice::OpeningFailed(int Result) {
  // A serial line stays open after an answer that did not come whole: the opening ends it,
  // so that it fails as the TCP connection's does instead of going on out of step.
  if (InStep()) return 0;
  return LoseStep(Result);
}

// ---- memory, registers, control ------------------------------------------------------

int TDevice::ReadS(char* Buf, int32_t& Value) {
  OrxRequest rq = OrxRequest::Simple(rqStatus);
  int32_t len = 0;
  int r = Transact(0, rq, nullptr, 0, nullptr, len, kTimeoutShort);
  if (r != 0) return r;
  std::memcpy(Buf, rq.Header + 4, 5);
  Buf[5] = 0;
  Value = rq.Header[9] | (rq.Header[10] << 8) | (rq.Header[11] << 16);
  return 0;
}

int TDevice::ReadDevInfo(TDevInfo& Info) {
  OrxRequest rq = OrxRequest::Simple(rqDevInfo);
  uint8_t answer[32];
  int32_t len = sizeof answer;
  int r = Transact(0, rq, nullptr, 0, answer, len, kTimeoutShort);
  if (r != 0) return r;
  // Only what arrived replaces the record's fields.
  std::memcpy(Info.DevName, answer, std::min<int32_t>(len, 16));
  uint32_t* numbers[] = {&Info.DspDataBase, &Info.DspDataSize, &Info.DspProgBase, &Info.DspProgSize};
  for (int i = 0; i < 4; ++i)
    if (len >= 20 + 4 * i) *numbers[i] = GetBE32(answer + 16 + 4 * i);
  return 0;
}

int TDevice::ReadReg(uint8_t* Buf) {
  OrxRequest rq = OrxRequest::Simple(rqRegisters);
  int32_t len = 38;
  return Transact(0, rq, nullptr, 0, Buf, len, kTimeout);
}

void TDevice::BeginTransfer(int32_t Total) {
  FTransfer = true;
  FTransferTotal = Total;
  FTransferDone = 0;
  Event(CMM_EV_BUSY, 1.0);
  Event(CMM_EV_PERCENT, 0);
}

void TDevice::TransferStep(int64_t Done) {
  FTransferDone = Done;
  Event(CMM_EV_AMOUNT, static_cast<double>(Done));
  Event(CMM_EV_PERCENT, FTransferTotal > 0 ? static_cast<double>(Done) * 100.0 / FTransferTotal : 100.0);
}

void TDevice::EndTransfer() {
  Event(CMM_EV_PERCENT, 100);
  Event(CMM_EV_BUSY, 0.0);
  FTransfer = false;
}

int TDevice::MemoryBlocks(uint8_t Type, int32_t Adr, int32_t Size, int32_t Block, uint8_t Distinct,
                          const std::function<int(OrxRequest&, int32_t, int32_t)>& Step) {
  BeginTransfer(Size);
  int r = 0;
  for (int32_t done = 0; done < Size;) {
    int32_t n = std::min(Size - done, Block);
    if (Distinct != 0 && Size > Block) n = DistinctLength(Distinct, n);
    OrxRequest rq = OrxRequest::Simple(Type);
    PutBE32(rq.Header + 4, static_cast<uint32_t>(Adr) + static_cast<uint32_t>(done));
    PutBE32(rq.Header + 12, static_cast<uint32_t>(n));
    r = Step(rq, done, n);
    if (r != 0) break;
    done += n;
    TransferStep(done);
  }
  EndTransfer();
  return r;
}

int TDevice::ReadMem(int Channel, uint8_t* Buf, int32_t Adr, int32_t Size) {
  if (Size == 0) return 0;
  if (Size < 0 || !Buf) return CMM_ERR_BAD_PARAMETER;
  // The blocks of a transfer differ in length from the answers before them: a read's
  // answer echoes nothing of its request but its length.
  return MemoryBlocks(rqReadMem, Adr, Size, ReadBlock(Channel), AnswerType(Channel, rqReadMem),
                      [&](OrxRequest& rq, int32_t done, int32_t n) {
                        int32_t len = n;
                        int r = Transact(Channel, rq, nullptr, 0, Buf + done, len, kTimeout, TFit::Exact);
                        return r == 0 && len != n ? CMM_ERR_ANSWER_LENGTH : r;  // part of Buf would stay unread
                      });
}

int TDevice::WriteMem(int Channel, const uint8_t* Buf, int32_t Adr, int32_t Size) {
  if (Size == 0) return 0;
  if (Size < 0 || !Buf) return CMM_ERR_BAD_PARAMETER;
  return MemoryBlocks(rqWriteMem, Adr, Size, WriteBlock(Channel), 0, [&](OrxRequest& rq, int32_t done, int32_t n) {
    int32_t len = 0;
    return Transact(Channel, rq, Buf + done, n, nullptr, len, kTimeoutWrite);
  });
}

int TDevice::ReadCtrl(int Channel, uint8_t Nr, uint8_t& Value) {
  OrxRequest rq = OrxRequest::Simple(rqReadCtrl, Nr);
  int32_t len = 0;
  int r = Transact(Channel, rq, nullptr, 0, nullptr, len, kTimeout);
  if (r == 0) Value = rq.Header[2];
  return r;
}

int TDevice::WriteCtrl(int Channel, uint8_t Nr, uint8_t Value) {
  OrxRequest rq = OrxRequest::Simple(rqWriteCtrl, Nr, Value);
  int32_t len = 0;
  return Transact(Channel, rq, nullptr, 0, nullptr, len, kTimeout);
}

int TDevice::OwnKonwers(const uint8_t* Header, uint8_t* Buf, int32_t& Len, int32_t SendLen) {
  if (!Header || SendLen < 0 || (SendLen > 0 && !Buf) || Len < 0 || (Len > 0 && !Buf)) return CMM_ERR_BAD_PARAMETER;
  OrxRequest rq;
  std::memcpy(rq.Header, Header, kHeaderSize);
  std::vector<uint8_t> payload(Buf, Buf + SendLen);  // Buf also receives the answer
  int32_t len = Len;
  int r = Transact(1, rq, payload.data(), SendLen, Buf, len, kTimeout);
  if (r == 0) Len = len;
  return r;
}

// ---- file session ---------------------------------------------------------------------

int TDevice::SeOpenSesion(int Channel, const std::string& ClientName, int32_t& SesId) {
  OrxRequest rq = OrxRequest::File(fsOpenSession, 0, 0);
  rq.AddText(ClientName, kMaxCommand);
  uint8_t answer[4];
  int32_t len = sizeof answer;
  int r = TransactStatus(Channel, rq, nullptr, 0, answer, len, kTimeout, TFit::Exact);
  if (r == 0 && len != 4) r = CMM_ERR_ANSWER_LENGTH;
  if (r == 0) SesId = static_cast<int32_t>(GetBE32(answer));
  return r;
}

int TDevice::SeCloseSesion(int Channel, int32_t SesId) {
  OrxRequest rq = OrxRequest::File(fsCloseSession, NextRequestNr(), static_cast<uint32_t>(SesId));
  int32_t len = 0;
  return TransactStatus(Channel, rq, nullptr, 0, nullptr, len, kTimeout);
}

int TDevice::SeOpenFile(int Channel, int32_t SesId, std::string_view Name, char Mode, uint8_t& FileNr) {
  FileNr = 255;
  OrxRequest rq = OrxRequest::File(fsOpenFile, NextRequestNr(), static_cast<uint32_t>(SesId));
  rq.AddByte(static_cast<uint8_t>(Mode));
  rq.AddByte(0);
  rq.AddText(Name, kMaxName);
  uint8_t answer[2];
  int32_t len = sizeof answer;
  int r = TransactStatus(Channel, rq, nullptr, 0, answer, len, kTimeout, TFit::Exact);
  if (r == 0 && len != 2) r = CMM_ERR_ANSWER_LENGTH;
  if (r == 0) FileNr = answer[0];
  return r;
}

int TDevice::ReadListing(int Channel, int32_t SesId, std::string_view Path, uint8_t Attrib, std::string& Listing) {
  Listing.clear();
  std::vector<uint8_t> part(kListingPart);
  int r = 0;
  for (bool first = true;; first = false) {
    OrxRequest rq = OrxRequest::File(fsDir, NextRequestNr(), static_cast<uint32_t>(SesId));
    rq.AddByte(first ? 1 : 0);
    rq.AddByte(Attrib);
    rq.AddByte(0);
    rq.AddByte(0);
    rq.AddText(Path, kMaxName);
    int32_t len = kListingPart;
    r = TransactStatus(Channel, rq, nullptr, 0, part.data(), len, kTimeout);
    if (r != 0 || len == 0) break;
    Listing.append(part.begin(), part.begin() + len);
    if (part[static_cast<size_t>(len) - 1] == 0) break;
    if (Listing.size() > kMaxListing) {
      r = CMM_ERR_DIR_TOO_LONG;
      break;
    }
  }
  if (r == CMM_ERR_ANSWER_TOO_LONG) r = CMM_ERR_DIR_TOO_LONG;
  if (r == -25) r = 0;  // the device's "end of listing"
  if (Listing.empty() || Listing.back() != 0) Listing.push_back('\0');
  return r;
}

int TDevice::SeGetDrvList(int Channel, int32_t SesId, char* Buf) {
  OrxRequest rq = OrxRequest::File(fsDrives, NextRequestNr(), static_cast<uint32_t>(SesId));
  uint8_t answer[51];
  int32_t len = sizeof answer;
  int r = TransactStatus(Channel, rq, nullptr, 0, answer, len, kTimeout);
  if (r != 0) return r;
  int32_t n = std::min(len, 20);
  std::memcpy(Buf, answer, static_cast<size_t>(n));
  Buf[n] = 0;
  return 0;
}

int TDevice::SeShell(int Channel, int32_t SesId, std::string_view Cmd, char* Out, int32_t OutLen) {
  OrxRequest rq = OrxRequest::File(fsShell, NextRequestNr(), static_cast<uint32_t>(SesId));
  rq.AddText(Cmd, kMaxCommand);
  uint8_t discard[1];
  uint8_t* answer = OutLen > 0 ? reinterpret_cast<uint8_t*>(Out) : discard;
  int32_t len = OutLen > 0 ? OutLen : 1;
  int r = TransactStatus(Channel, rq, nullptr, 0, answer, len, kTimeout);
  // The answer's bytes as they came; a zero behind them when there is room.
  if (OutLen > 0 && len >= 0 && len < OutLen) Out[len] = 0;
  return r;
}

int TDevice::SeReadFile(int Channel, int32_t SesId, uint8_t FileNr, uint8_t* Buf, int32_t& Cnt) {
  if (Cnt < 0 || (Cnt > 0 && !Buf)) return CMM_ERR_BAD_PARAMETER;
  BeginTransfer(Cnt);
  // A part asks for all that is left, but no more than the device gave at once when it
  // gave less than asked. The parts of a transfer of several ask lengths that differ from
  // the answers before them (a file read's answer echoes nothing of its request but its
  // length), and each is taken only in the length asked or, where the file ends, in one
  // that no recent answer had.
  const uint8_t type = AnswerType(Channel, rqFile);
  int32_t total = 0, remaining = Cnt;
  int r = 0;
  while (remaining > 0) {
    int32_t ask = FReadPart > 0 ? std::min(remaining, FReadPart) : remaining;
    if (ask < remaining || total > 0) ask = DistinctLength(type, ask);
    OrxRequest rq = OrxRequest::File(fsRead, NextRequestNr(), static_cast<uint32_t>(SesId));
    rq.AddByte(FileNr);
    rq.AddByte(0);
    rq.AddBE32(static_cast<uint32_t>(ask));
    int32_t len = ask;
    r = TransactStatus(Channel, rq, nullptr, 0, Buf + total, len, kTimeout,
                       FReadPart > 0 || total > 0 ? TFit::Asked : TFit::Probe);
    if (r != 0 || len == 0) break;
    if (len < ask) FReadPart = len;
    total += len;
    remaining -= len;
    TransferStep(total);
  }
  Cnt = total;
  EndTransfer();
  return r;
}

int TDevice::SeWriteFile(int Channel, int32_t SesId, uint8_t FileNr, const uint8_t* Buf, int32_t& Cnt) {
  if (Cnt < 0 || (Cnt > 0 && !Buf)) return CMM_ERR_BAD_PARAMETER;
  int32_t chunk = (WriteBlock(Channel) - static_cast<int32_t>(kWriteExtraSize)) / 2 * 2;
  BeginTransfer(Cnt);
  int32_t total = 0, remaining = Cnt;
  int r = 0;
  while (remaining > 0) {
    int32_t n = std::min(remaining, chunk);
    OrxRequest rq = OrxRequest::File(fsWrite, NextRequestNr(), static_cast<uint32_t>(SesId));
    rq.AddByte(FileNr);
    rq.AddByte(0);
    uint8_t answer[4];
    int32_t len = sizeof answer;
    r = TransactStatus(Channel, rq, Buf + total, n, answer, len, kTimeout, TFit::Exact);
    if (r == 0 && len != 4) r = CMM_ERR_ANSWER_LENGTH;
    if (r != 0) break;
    uint32_t accepted = GetBE32(answer);
    // A device that takes nothing would keep the loop going for ever; one that claims
    // more than it was sent cannot be believed.
    if (accepted == 0 || accepted > static_cast<uint32_t>(n)) {
      r = CMM_ERR_ANSWER_LENGTH;
      break;
    }
    total += static_cast<int32_t>(accepted);
    remaining -= static_cast<int32_t>(accepted);
    TransferStep(total);
  }
  Cnt = total;
  EndTransfer();
  return r;
}

int TDevice::SeSeek(int Channel, int32_t SesId, uint8_t FileNr, int32_t Offset, uint8_t Origin, int32_t& NewPos) {
  OrxRequest rq = OrxRequest::File(fsSeek, NextRequestNr(), static_cast<uint32_t>(SesId));
  rq.AddByte(FileNr);
  rq.AddByte(Origin);
  rq.AddBE32(static_cast<uint32_t>(Offset));
  uint8_t answer[6];
  int32_t len = sizeof answer;
  int r = TransactStatus(Channel, rq, nullptr, 0, answer, len, kTimeout);
  if (r == 0 && len < 4) r = CMM_ERR_ANSWER_LENGTH;
  if (r == 0) NewPos = static_cast<int32_t>(GetBE32(answer));
  return r;
}

int TDevice::SeGetFileSize(int Channel, int32_t SesId, uint8_t FileNr, int32_t& Size) {
  OrxRequest rq = OrxRequest::File(fsSize, NextRequestNr(), static_cast<uint32_t>(SesId));
  rq.AddByte(FileNr);
  uint8_t answer[4];
  int32_t len = sizeof answer;
  int r = TransactStatus(Channel, rq, nullptr, 0, answer, len, kTimeout, TFit::Exact);
  if (r == 0 && len != 4) r = CMM_ERR_ANSWER_LENGTH;
  if (r == 0) Size = static_cast<int32_t>(GetBE32(answer));
  return r;
}

int TDevice::SeCloseFile(int Channel, int32_t SesId, uint8_t FileNr) {
  int r = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    OrxRequest rq = OrxRequest::File(fsClose, NextRequestNr(), static_cast<uint32_t>(SesId));
    rq.AddByte(FileNr);
    int32_t len = 0;
    r = TransactStatus(Channel, rq, nullptr, 0, nullptr, len, kTimeout);
    if (r == 0) break;
  }
  return r;
}

namespace {

// Both guid requests answer the same eight bytes.
int GuidRequest(TDevice& D, int Channel, OrxRequest& Rq, TSeGuid& Guid) {
  uint8_t answer[8];
  int32_t len = sizeof answer;
  int r = D.TransactStatus(Channel, Rq, nullptr, 0, answer, len, kTimeout, TFit::Exact);
  if (r == 0 && len != 8) r = CMM_ERR_ANSWER_LENGTH;
  if (r == 0) Guid = TSeGuid{GetBE32(answer), GetBE32(answer + 4)};
  return r;
}

}  // namespace

int TDevice::SeGetGuid(int Channel, int32_t SesId, uint8_t FileNr, TSeGuid& Guid) {
  OrxRequest rq = OrxRequest::File(fsGuid, NextRequestNr(), static_cast<uint32_t>(SesId));
  rq.AddByte(FileNr);
  return GuidRequest(*this, Channel, rq, Guid);
}

int TDevice::SeGetGuidEx(int Channel, int32_t SesId, std::string_view Name, TSeGuid& Guid) {
  OrxRequest rq = OrxRequest::File(fsGuidByName, NextRequestNr(), static_cast<uint32_t>(SesId));
  rq.AddByte(0);
  rq.AddByte(0);
  rq.AddText(Name, kMaxName);
  return GuidRequest(*this, Channel, rq, Guid);
}

int TDevice::SeReadFileEx(int Channel, int32_t SesId, std::string_view Name, uint8_t Param, uint8_t* Buf,
                          int32_t& Len, uint8_t& Flag) {
  if (Len < 0 || (Len > 0 && !Buf)) return CMM_ERR_BAD_PARAMETER;
  uint8_t count = static_cast<uint8_t>(std::min(Len, 255));
  OrxRequest rq = OrxRequest::File(fsReadNamed, NextRequestNr(), static_cast<uint32_t>(SesId));
  rq.AddByte(Param);
  rq.AddByte(count);
  rq.AddText(Name, kMaxName);
  uint8_t answer[257];
  int32_t len = count + 2;
  int r = TransactStatus(Channel, rq, nullptr, 0, answer, len, kTimeout);
  if (r == 0 && len < 2) r = CMM_ERR_ANSWER_LENGTH;
  if (r != 0) return r;
  Flag = answer[0];
  Len = std::min<int32_t>(len - 2, count);
  std::memcpy(Buf, answer + 2, static_cast<size_t>(Len));
  return 0;
}

int TDevice::DeviceErrorText(int Channel, int32_t Code, char* Buf, int32_t BufLen) {
  OrxRequest rq = OrxRequest::Simple(rqFile, fsErrorText);
  PutBE16(rq.Extra, static_cast<uint16_t>(Code));
  rq.ExtraLen = 2;
  int32_t len = BufLen;
  int r = TransactStatus(Channel, rq, nullptr, 0, reinterpret_cast<uint8_t*>(Buf), len, kTimeoutErrorText);
  if (r == 0) Buf[len] = 0;
  return r;
}

}  // namespace corvanta
