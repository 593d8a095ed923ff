#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "CmmProgress.h"
#include "CmmTrace.h"
#include "ModuleInterface.h"
#include "OrxFrame.h"
#include "SimpTcp.h"

namespace corvanta {

// One request as the module builds it: the header, the extra area of file-session
// requests and its length. After Transact the header holds the answer's header.
struct OrxRequest {
  uint8_t Header[orx::kHeaderSize] = {};
  uint8_t Extra[256] = {};
  int32_t ExtraLen = 0;

  static OrxRequest Simple(uint8_t Type, uint8_t Arg1 = 0, uint8_t Arg2 = 0);
  // A file-session request: number and session start the extra area.
  static OrxRequest File(uint8_t Sub, uint16_t Number, uint32_t Session);
  void AddByte(uint8_t B);
  void AddBE32(uint32_t V);
  // Adds the text cut to Max characters and its terminating zero.
  void AddText(std::string_view Text, size_t Max);
};

// What the answer to a request must hold to be taken for it: at most the room given
// (UpTo), exactly the room (Exact: a memory read, a fixed-size answer), or the room the
// module chose for it, less only where the device has no more to give (Asked: a part
// of a file, whose length the module makes differ from the answers before it). Probe
// is a part of a file that asks for all that is left before the device has shown how
// much it gives at once: a shorter answer shaped as the one before it cannot be told
// from a stale copy.
enum class TFit { UpTo, Exact, Asked, Probe };

// One device of the module: its connection, protocol version, block sizes, callback
// and the requests of the device protocol. Callers run one operation on a device at a
// time; only SetBreakFlag may come from another thread.
class TDevice {
public:
  // A device over TCP.
  TDevice(int32_t AccId, std::string Host, uint16_t Port);
  // A device over another stream (a serial line).
  TDevice(int32_t AccId, std::unique_ptr<TOrxStream> Stream);

  int32_t AccId() const { return FAccId; }
  // The TCP connection of a device over TCP.
  TSimpTcp& Sock() { return *FTcp; }
  uint8_t ProtocolVer() const { return FProtocolVer; }
  int32_t ReadBlock(int Channel) const { return Channel == 1 ? FReadBlock1 : FReadBlock0; }
  int32_t WriteBlock(int Channel) const { return Channel == 1 ? FWriteBlock1 : FWriteBlock0; }
  void SetCallBack(TCallBackFun Fn, intptr_t UserData);
  // Each request and answer in hex ("TRACE").
  TCmmTrace& Trace() { return FTrace; }

  // Every export that talks to the device starts here: an abort asked for before the
  // operation does not end it, one asked for during it always does.
  void BeginOperation() { FStream->SetAbort(false); }
  void SetBreakFlag(bool On) { FStream->SetAbort(On); }
  // Why the last opening made no connection (a socket error), 0 when it did.
  int LinkError() const { return FStream->LinkError(); }
  // The connection is open: opened and not ended by a failure since.
  bool LinkOpen() const { return FStream->IsOpen(); }
  // Open and in step: no answer is late or owed in part. A serial line, which a
  // failure does not close, is out of step after an answer that did not come whole.
  bool InStep() const { return LinkOpen() && !FLate && FOwed == 0; }

  int Open();
  int Close();

  int Transact(int Channel, OrxRequest& Rq, const uint8_t* Payload, int32_t PayloadLen, uint8_t* Answer,
               int32_t& AnswerLen, int TimeoutMs, TFit Fit = TFit::UpTo);
  int TransactStatus(int Channel, OrxRequest& Rq, const uint8_t* Payload, int32_t PayloadLen, uint8_t* Answer,
                     int32_t& AnswerLen, int TimeoutMs, TFit Fit = TFit::UpTo);
  uint16_t NextRequestNr();
  int DetectProtocol();

  // Memory, registers and control bytes.
  int ReadS(char* Buf, int32_t& Value);
  int ReadDevInfo(TDevInfo& Info);
  int ReadReg(uint8_t* Buf);
  int ReadMem(int Channel, uint8_t* Buf, int32_t Adr, int32_t Size);
  int WriteMem(int Channel, const uint8_t* Buf, int32_t Adr, int32_t Size);
  int ReadCtrl(int Channel, uint8_t Nr, uint8_t& Value);
  int WriteCtrl(int Channel, uint8_t Nr, uint8_t Value);
  int OwnKonwers(const uint8_t* Header, uint8_t* Buf, int32_t& Len, int32_t SendLen);

  // Remote file session.
  int SeOpenSesion(int Channel, const std::string& ClientName, int32_t& SesId);
  int SeCloseSesion(int Channel, int32_t SesId);
  int SeOpenFile(int Channel, int32_t SesId, std::string_view Name, char Mode, uint8_t& FileNr);
  // The whole listing, ending with exactly one terminating zero.
  int ReadListing(int Channel, int32_t SesId, std::string_view Path, uint8_t Attrib, std::string& Listing);
  int SeGetDrvList(int Channel, int32_t SesId, char* Buf);
  int SeShell(int Channel, int32_t SesId, std::string_view Cmd, char* Out, int32_t OutLen);
  int SeReadFile(int Channel, int32_t SesId, uint8_t FileNr, uint8_t* Buf, int32_t& Cnt);
  int SeWriteFile(int Channel, int32_t SesId, uint8_t FileNr, const uint8_t* Buf, int32_t& Cnt);
  int SeSeek(int Channel, int32_t SesId, uint8_t FileNr, int32_t Offset, uint8_t Origin, int32_t& NewPos);
  int SeGetFileSize(int Channel, int32_t SesId, uint8_t FileNr, int32_t& Size);
  int SeCloseFile(int Channel, int32_t SesId, uint8_t FileNr);
  int SeGetGuid(int Channel, int32_t SesId, uint8_t FileNr, TSeGuid& Guid);
  int SeGetGuidEx(int Channel, int32_t SesId, std::string_view Name, TSeGuid& Guid);
  int SeReadFileEx(int Channel, int32_t SesId, std::string_view Name, uint8_t Param, uint8_t* Buf, int32_t& Len,
                   uint8_t& Flag);
  // The device's text for a code; Buf holds BufLen + 1 bytes.
  int DeviceErrorText(int Channel, int32_t Code, char* Buf, int32_t BufLen);

private:
  void Event(int Ev, double Value);
  void BeginTransfer(int32_t Total);
  void EndTransfer();
  void TransferStep(int64_t Done);
  // A memory transfer: requests of Type for blocks of at most Block bytes at increasing
  // addresses, Step(request, offset, length) running each; stops at the first failure.
  // Distinct: the answer type whose recent lengths the blocks of a transfer of more than
  // one block avoid (0: none).
  int MemoryBlocks(uint8_t Type, int32_t Adr, int32_t Size, int32_t Block, uint8_t Distinct,
                   const std::function<int(OrxRequest&, int32_t, int32_t)>& Step);
  // One answer frame into Answer; PayloadLen is its payload's length also when it did not
  // fit the room (20, the payload read away).
  int ReceiveFrame(uint8_t* Header, uint8_t* Answer, int32_t Room, int32_t& AnswerLen, uint32_t& PayloadLen);
  // The frames that arrive after a request up to the one taken for its answer: stale
  // copies of recent answers are dropped, an answer the request cannot accept is an error.
  int ReceiveAnswer(int Channel, uint8_t Request, TFit Fit, uint8_t* Header, uint8_t* Answer, int32_t Room,
                    int32_t& AnswerLen, uint32_t& TakenLen, bool& Answered, bool& Sure);
  // Whether a frame of this header and payload length can be the answer asked for.
  bool Fits(uint8_t Request, TFit Fit, const uint8_t* Header, uint32_t PayloadLen, int32_t Room) const;
  // Frames found on the connection before a request: 0 when each is a copy of an answer
  // that was surely the right one, and has been read away.
  int ReadAwayRepeats();
  // The answers of the last requests, by what tells them apart: the answer's type and
  // its payload's length. Sure: the answer taken then had another shape than the answer
  // before it, the one whose copy could have raced its request (a copy comes in the
  // stream before the answer behind it), so it could not have been a stale copy.
  struct TRecent {
    bool Used = false;
    uint8_t Type = 0;
    uint32_t Len = 0;
    bool Sure = true;
  };
  void Remember(uint8_t Type, uint32_t Len, bool Sure);
  // None: no recent answer had this shape; Sure: only answers surely right had it.
  enum class TSeen { None, Sure, Unsure };
  TSeen Seen(uint8_t Type, uint32_t Len) const;
  // Whether the last answer had this shape.
  bool LastWas(uint8_t Type, uint32_t Len) const;
  // The type a request's answer echoes on this channel.
  uint8_t AnswerType(int Channel, uint8_t Request) const;
  // The stream's progress hook: bytes of the answer's payload received so far, reported
  // while a payload arrives.
  void ReportReceived(size_t Got);
  // Says once a connection that an answer came twice.
  void SayRepeat();
  // Receives N bytes of the answer frame under way and counts them off FOwed.
  int Take(TSimpTcp::TClock::time_point Start, uint8_t* Buf, size_t N);
  // Reads away what is left of a frame that an abort or a time-out cut short, or the
  // surplus of an answer too long for its room.
  int Discard(TSimpTcp::TClock::time_point Start, uint64_t Count);
  // Drops the connection when the stream cannot be brought back in step; Cause, the
  // failure that put it out of step, is what the requests after it meet (none: 0, as
  // after a user's abort: the link is just not open). Returns Cause.
  int LoseStep(int Cause);
  // A frame that began and did not come whole within the time-out: the answer was cut,
  // whatever may still come of it, and the link is out of step.
  int CutAnswer() { return LoseStep(CMM_ERR_ANSWER_CUT); }
  // A request of the opening's query failed with Result: 0 when the line is still in
  // step (a device that refuses the query), else Result, the line closed.
  int OpeningFailed(int Result);
  // After an answer that was given up before any byte of it arrived: sends a version
  // query and reads every answer up to the query's own, so that a late answer is never
  // taken for the next request's.
  int Resync(int TimeoutMs);
  // The largest length of at most Want (Want itself, or less by steps of 2) that no
  // recent answer of Type has: the requests of a transfer ask so, so that a stale copy
  // of any recent answer has a length the request does not accept.
  int32_t DistinctLength(uint8_t Type, int32_t Want) const;
  // Reads one whole answer frame and drops it; Header receives its header.
  int ReceiveHead(TSimpTcp::TClock::time_point Start, uint8_t* Header, uint32_t& PayloadLen, bool MarkLate,
                  uint8_t* Body = nullptr, uint32_t Room = 0, uint32_t* InBody = nullptr);
  int SkipFrame(TSimpTcp::TClock::time_point Start, uint8_t* Header);
  void ResetStream();
  int CheckAnswer(int Channel, uint8_t Request, const uint8_t* Header) const;
  int FileStatus(const uint8_t* Header) const;

  int32_t FAccId;
  std::unique_ptr<TOrxStream> FStream;
  TSimpTcp* FTcp = nullptr;  // the stream, when it is a TCP connection
  TCmmProgress FProgress;
  TCmmTrace FTrace;
  bool FTransfer = false;
  int32_t FTransferTotal = 0;
  int64_t FTransferDone = 0;
  // The payload being received: what was done before it and the total its percentage
  // is of; reported only while On.
  struct {
    int64_t Done = 0;
    double Total = 0;
    bool On = false;
  } FReport;
  // Bytes of the last answer frame that have not been read: an abort in the middle of a
  // frame leaves the rest on the way, and the next request reads it away first, so that
  // it never takes those bytes for its own answer. (A time-out there cuts the answer.)
  uint64_t FOwed = 0;
  // An answer may still come for a request given up before any byte of its answer
  // arrived; FMarkers counts the version-query answers the stream still holds; a device
  // that answered the version query at open can be brought back in step with one.
  bool FLate = false;
  // The failure that ended the connection (a time-out, a reset, an answer cut or spoilt
  // ...), 0 when it was not ended by one or has been opened or closed since.
  int FLostCode = 0;
  int FMarkers = 0;
  bool FAnswersMarker = false;
  bool FRepeatSaid = false;
  // As many as a device could plausibly send late; a transfer cycles through one more
  // length than this.
  static constexpr size_t kRecent = 3;
  std::array<TRecent, kRecent> FRecent{};
  size_t FRecentNext = 0;
  // The most a file read's answer gave when it gave less than asked: the device's part.
  int32_t FReadPart = 0;
  uint16_t FRequestNr = 0;
  uint8_t FProtocolVer = 0;
  int32_t FReadBlock0 = 8192;
  int32_t FReadBlock1 = 1024;
  int32_t FWriteBlock0 = 1024;
  int32_t FWriteBlock1 = 1024;
  std::mutex FLock;
  std::atomic<int64_t> FLastActivity{0};
};

}  // namespace corvanta
