/*
 * Carries out the device's functions: each one packs its arguments big-endian behind a function
 * code, has the TDevItem exchange the request, then checks the answer's length and unpacks it.
 * Answers are indexed with two bytes ahead of the data, so data starts at byte 2. Long transfers
 * are cut into blocks by Blocks, or by FileBlocks for files, where BlockRequest also restores the
 * file position before a repeat. File functions need the session from SeOpenSesion, and those that
 * take a file number need the one from SeOpenFile. A result of 0 means success.
 */
#include "MbusFunctions.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "MbusFrame.h"

namespace corvanta::mbfn {

using namespace mbus;
using Bytes = std::vector<uint8_t>;

namespace {

// Counted without the closing zero that AppendText adds.
constexpr int kNameMax = 160;
constexpr int kCommandMax = 236;
constexpr int kDrivesMax = 20;
// A listing that grows past this without ending is a device gone astray.
constexpr size_t kMaxListing = 16u << 20;
// Most screen bytes a caller that gives no room receives (what an RTU answer can carry).
constexpr size_t kMaxScreen = 276;

// The answer's data from byte 2 on.
std::string_view DataText(const Bytes& a) {
  // The view points into the answer itself, so it must be used before that vector is refilled or
  // destroyed.
  return a.size() > 2 ? std::string_view(reinterpret_cast<const char*>(a.data()) + 2, a.size() - 2) : std::string_view();
}

// Start of a file-session request: the request number and, except when opening, the session.
Bytes FileRequest(TDevItem& D, int32_t SesId, bool WithSession = true) {
  Bytes b;
  // The number is taken when the request is built, so each newly built request gets a number of
  // its own.
  AppendBE16(b, D.NextRequestNr());
  if (WithSession) AppendBE32(b, static_cast<uint32_t>(SesId));
  return b;
}

// One request whose answer must hold at least MinLen bytes.
int Request(TDevItem& D, uint8_t Function, const Bytes& Data, int Expected, Bytes& Answer, size_t MinLen,
            int Tries = kTries) {
  int r = D.Transact(Tries, Function, Data, Expected, Answer);
  // MinLen counts the two leading bytes too: 6 stands for one 32-bit value behind them. Callers
  // rely on this check when they index the answer without testing its size again. It comes after
  // Transact has returned, so a short answer is not asked for again here.
  if (r == 0 && Answer.size() < MinLen) r = CMM_ERR_NO_ANSWER;
  return r;
}

// A run of blocks with progress: Step(done, n) moves one block of n units and returns
// its result; the run stops at the first failure, counting that block.
template <class StepFn>
int Blocks(TDevItem& D, int64_t Total, int64_t Block, bool BusyEachBlock, int64_t& Done, StepFn&& Step) {
  int r = 0;
  Done = 0;
  while (Done < Total) {
    // The last block takes the remainder: 250 units in blocks of 100 run as 100, 100 and 50. With
    // a Total of 0 the loop is never entered, so the percentage never divides by zero.
    int64_t n = std::min(Total - Done, Block);
    r = Step(Done, n);
    Done += n;
    D.Event(CMM_EV_PERCENT, static_cast<double>(Done) / static_cast<double>(Total) * 100.0);
    D.Event(CMM_EV_AMOUNT, static_cast<double>(Done));
    if (BusyEachBlock) D.Event(CMM_EV_BUSY, 1.0);
    if (r != 0) break;
  }
  return r;
}

// A file transfer with progress: Step(done, n, moved) asks for at most n bytes and
// sets moved to what the device delivered or accepted; the run ends at an error, when
// everything is done, or when a step moved nothing.
template <class StepFn>
int FileBlocks(TDevItem& D, int64_t Total, int64_t Block, bool BusyEachBlock, int64_t& Done, StepFn&& Step) {
  // The transfer is opened and closed here, while callers of Blocks do that themselves. Unlike
  // there, Done grows by what really moved, so a failed block adds only what its step reported.
  D.BeginTransfer();
  int r = 0;
  Done = 0;
  while (Done < Total) {
    int64_t moved = 0;
    r = Step(Done, std::min(Total - Done, Block), moved);
    Done += moved;
    D.Event(CMM_EV_PERCENT, static_cast<double>(Done) / static_cast<double>(Total) * 100.0);
    D.Event(CMM_EV_AMOUNT, static_cast<double>(Done));
    if (BusyEachBlock) D.Event(CMM_EV_BUSY, 1.0);
    // A step that moves nothing without an error ends the run with result 0 and Done below Total;
    // this is how a read stops at the end of the file.
    if (r != 0 || moved == 0) break;
  }
  D.EndTransfer(static_cast<double>(Done));
  return r;
}

// The file's position on the device, -1 when the device does not tell it.
int64_t FilePosition(TDevItem& D, int32_t SesId, uint8_t FileNr) {
  Bytes data = FileRequest(D, SesId), a;
  data.insert(data.end(), {FileNr, 1});  // from the current position
  AppendBE32(data, 0);
  // A seek by 0 from the current position moves nothing but makes the device report where it
  // stands. The unsigned value is widened to 64 bits, so a large position cannot be mistaken for
  // the -1 of a failure.
  return Request(D, fnSeek, data, 0, a, 6) == 0 ? int64_t(GetBE32(&a[2])) : -1;
}

// One block of a file transfer that starts at Start + At; an answer shorter than MinLen
// is a failed try. The device moves its file position with every block it serves, also
// when the answer is lost on the line, so a block is asked again only after going back
// to where it starts; a device that does not tell its position gets the plain tries.
template <class RequestFn>
int BlockRequest(TDevItem& D, int32_t SesId, uint8_t FileNr, int64_t Start, int64_t At, uint8_t Function, size_t MinLen,
                 Bytes& Answer, RequestFn&& MakeRequest) {
  if (Start < 0) return Request(D, Function, MakeRequest(), 0, Answer, MinLen);
  int r = CMM_ERR_NO_ANSWER;
  // Only a missing or short answer is tried again; an exception from the device leaves the loop at
  // once with its own result.
  for (int t = 0; t < kTries && r == CMM_ERR_NO_ANSWER; ++t) {
    if (t > 0) {
      Bytes seek = FileRequest(D, SesId), a;
      seek.insert(seek.end(), {FileNr, 0});
      // Origin 0 goes with an absolute position: a transfer that began at 1000 and has moved 400
      // bytes goes back to 1400.
      AppendBE32(seek, static_cast<uint32_t>(Start + At));
      if (Request(D, fnSeek, seek, 0, a, 6) != 0) return CMM_ERR_NO_ANSWER;
    }
    // MakeRequest runs again for each try, so a repeat carries a fresh request number.
    r = D.TryOnce(Function, MakeRequest(), Answer);
    if (r == 0 && Answer.size() < MinLen) r = CMM_ERR_NO_ANSWER;
  }
  if (r == CMM_ERR_NO_ANSWER) D.LinkLost();
  return r;
}

}  // namespace

// ---- standard functions

int RdTable(TDevItem& D, uint8_t Function, uint8_t* Buf, uint16_t Adr, uint16_t Count) {
  // One answer of at most 280 bytes holds 2200 coils.
  if (Count > kMaxCoils || (Count > 0 && !Buf)) return kBadArgs;
  // Adr goes out as given, without the step back by one that the register functions make.
  Bytes data, a;
  AppendBE16(data, Adr);
  AppendBE16(data, Count);
  int r = D.Transact(kTries, Function, data, 0, a);
  if (r != 0) return r;
  // Rounds up to whole bytes: 10 coils take 2 bytes, so the answer must be 5 bytes long with 2 as
  // its byte count.
  size_t bytes = (Count + 7u) / 8u;
  if (a.size() != 3 + bytes || a[2] != bytes) return CMM_ERR_NO_ANSWER;
  // Coils are packed from the lowest bit up and unpacked to one byte of 0 or 1 each: for i = 9 the
  // value is bit 1 of a[4].
  for (unsigned i = 0; i < Count; ++i) Buf[i] = (a[3 + i / 8] >> (i % 8)) & 1;
  return 0;
}

int RdRegs(TDevItem& D, uint8_t Function, uint16_t* Buf, uint16_t Adr, uint16_t Count) {
  // Registers are numbered from 1 here but from 0 on the line, so 0 has no address and is refused;
  // Adr 101 is sent as 100.
  if (Adr == 0 || (Count > 0 && !Buf)) return kBadArgs;
  D.BeginTransfer();
  int64_t done = 0;
  int r = Blocks(D, Count, kRegBlock, false, done, [&](int64_t at, int64_t n) {
    Bytes data, a;
    AppendBE16(data, static_cast<uint16_t>(Adr - 1 + at));
    AppendBE16(data, static_cast<uint16_t>(n));
    int rr = D.Transact(kTries, Function, data, 0, a);
    if (rr != 0) return rr;
    // Two registers must come as 7 bytes with a byte count of 4. On a failure Buf keeps the
    // registers of the blocks read before it.
    if (a.size() != 3 + 2 * size_t(n) || a[2] != 2 * n) return CMM_ERR_NO_ANSWER;
    for (int64_t i = 0; i < n; ++i) Buf[at + i] = GetBE16(&a[3 + 2 * i]);
    return 0;
  });
  D.EndTransfer(static_cast<double>(Count - done));
  return r;
}

int WrSingle(TDevItem& D, uint8_t Function, uint16_t Adr, uint16_t Value) {
  if (Adr == 0) return kBadArgs;
  Bytes data, a;
  AppendBE16(data, static_cast<uint16_t>(Adr - 1));
  // Modbus knows two coil values, 0xFF00 for on and 0 for off, so any Value other than 0 switches
  // the coil on.
  AppendBE16(data, Function == fnWriteCoil ? (Value != 0 ? 0xFF00 : 0) : Value);
  int r = D.Transact(kTries, Function, data, Function == fnWriteCoil ? 8 : 0, a);
  // Device number 0 is the Modbus broadcast, which no device answers, so there is nothing to
  // compare.
  if (r != 0 || D.Settings().DevNr == 0) return r;
  // The answer repeats the request.
  if (a.size() < 6 || std::memcmp(&a[2], data.data(), 4) != 0) return CMM_ERR_NO_ANSWER;
  return 0;
}

int WrMultiReg(TDevItem& D, const uint16_t* Buf, uint16_t Adr, uint16_t Count) {
  if (Adr == 0 || (Count > 0 && !Buf)) return kBadArgs;
  D.BeginTransfer();
  int64_t done = 0;
  int r = Blocks(D, Count, kRegBlock, false, done, [&](int64_t at, int64_t n) {
    Bytes data, a;
    AppendBE16(data, static_cast<uint16_t>(Adr - 1 + at));
    AppendBE16(data, static_cast<uint16_t>(n));
    // The byte count has to fit in one byte, so kRegBlock must not exceed 127.
    data.push_back(static_cast<uint8_t>(2 * n));
    for (int64_t i = 0; i < n; ++i) AppendBE16(data, Buf[at + i]);
    int rr = D.Transact(kTries, fnWriteRegs, data, 0, a);
    if (rr != 0 || D.Settings().DevNr == 0) return rr;
    // The device repeats only the address and the register count, the first four bytes of data,
    // and not the values.
    if (a.size() < 6 || std::memcmp(&a[2], data.data(), 4) != 0) return CMM_ERR_NO_ANSWER;
    return 0;
  });
  D.EndTransfer(static_cast<double>(Count - done));
  return r;
}

// ---- memory, control bytes, operator panel

int ReadS(TDevItem& D, char* Buf, int32_t& Value) {
  Bytes a;
  // 14 bytes are the two leading ones, 8 characters and a 32-bit value. Buf needs 9 bytes because
  // a zero is added; on failure neither output is touched.
  int r = Request(D, fnReadS, {}, 16, a, 14);
  if (r != 0) return r;
  std::memcpy(Buf, &a[2], 8);
  Buf[8] = 0;
  Value = static_cast<int32_t>(GetBE32(&a[10]));
  return 0;
}

int ReadMem(TDevItem& D, uint8_t* Buf, int32_t Adr, int32_t Size) {
  if (Size == 0) return 0;
  if (Size < 0 || !Buf) return kBadArgs;
  D.BeginTransfer();
  int64_t done = 0;
  // DivideLen is asked once, so one block length holds for the whole run. It must fit in a byte,
  // since the request carries the length of a block in one.
  int r = Blocks(D, Size, D.DivideLen(), true, done, [&](int64_t at, int64_t n) {
    Bytes data{static_cast<uint8_t>(n), 0}, a;
    AppendBE32(data, static_cast<uint32_t>(Adr + at));
    int rr = D.Transact(kTries, fnReadMem, data, static_cast<int>(n) + 10, a);
    if (rr != 0) return rr;
    // Eight bytes stand ahead of the memory contents, and the length must match exactly: for a
    // block of 100 the answer holds 108 bytes.
    if (a.size() != size_t(n) + 8) return CMM_ERR_NO_ANSWER;
    std::memcpy(Buf + at, &a[8], size_t(n));
    return 0;
  });
  D.EndTransfer(Size);
  return r;
}

int WriteMem(TDevItem& D, const uint8_t* Buf, int32_t Adr, int32_t Size) {
  if (Size == 0) return 0;
  if (Size < 0 || !Buf) return kBadArgs;
  D.BeginTransfer();
  int64_t done = 0;
  int r = Blocks(D, Size, D.DivideLen(), false, done, [&](int64_t at, int64_t n) {
    // The same head as in ReadMem, length, zero and address, with the block's bytes behind it.
    Bytes data{static_cast<uint8_t>(n), 0}, a;
    AppendBE32(data, static_cast<uint32_t>(Adr + at));
    data.insert(data.end(), Buf + at, Buf + at + n);
    return D.Transact(kTries, fnWriteMem, data, 10, a);
  });
  D.EndTransfer(Size);
  return r;
}

int ReadCtrl(TDevItem& D, uint8_t Nr, uint8_t& Value) {
  Bytes a;
  // The value is in byte 3, not at the start of the data, hence at least 4 bytes; Value stays as
  // it was on failure.
  int r = Request(D, fnReadCtrl, {Nr}, 0, a, 4);
  if (r == 0) Value = a[3];
  return r;
}

int WriteCtrl(TDevItem& D, uint8_t Nr, uint8_t Value) {
  Bytes a;
  return D.Transact(kTries, fnWriteCtrl, {Nr, Value}, 5, a);
}

int TerminalSendKey(TDevItem& D, uint8_t Key) {
  Bytes a;
  return D.Transact(kTries, fnTermKey, {Key}, 4, a);
}

int TerminalRead(TDevItem& D, char* Buf, int32_t& Len) {
  // Len carries the room in and the number of bytes out. It is cleared first, so every error
  // return leaves it at 0.
  int32_t room = Len;
  Len = 0;
  Bytes a;
  int r = D.Transact(1, fnTermRead, {}, 0, a);
  // The second function is asked only when the first got no answer in its single try; an exception
  // counts as an answer and is returned.
  if (r == CMM_ERR_NO_ANSWER) r = D.Transact(kTries, fnTermRead2, {}, 0, a);
  if (r != 0) return r;
  std::string_view screen = DataText(a);
  // With a Len of 0 or less on entry, up to kMaxScreen bytes are copied, so Buf must hold that
  // many. No closing zero is written, so the caller has to go by Len.
  size_t n = std::min(screen.size(), room > 0 ? size_t(room) : kMaxScreen);
  if (n > 0 && !Buf) return kBadArgs;
  if (n > 0) std::memcpy(Buf, screen.data(), n);
  Len = static_cast<int32_t>(n);
  return 0;
}

// ---- file session

int SeOpenSesion(TDevItem& D, int32_t& SesId) {
  Bytes a;
  // Opening sends the request number alone, since the session does not exist yet; the 0 passed for
  // it is never sent.
  int r = Request(D, fnOpenSession, FileRequest(D, 0, false), 0, a, 6);
  if (r == 0) SesId = static_cast<int32_t>(GetBE32(&a[2]));
  return r;
}

int SeCloseSesion(TDevItem& D, int32_t SesId) {
  Bytes a;
  return D.Transact(kTries, fnCloseSession, FileRequest(D, SesId), 0, a);
}

int SeOpenFile(TDevItem& D, int32_t SesId, std::string_view Name, char Mode, uint8_t& FileNr) {
  Bytes data = FileRequest(D, SesId), a;
  data.push_back(static_cast<uint8_t>(Mode));
  data.push_back(0);
  AppendText(data, Name, kNameMax);
  int r = Request(D, fnOpenFile, data, 0, a, 3);
  // A failed open overwrites the caller's variable with 255, so no earlier file number is left in
  // it.
  FileNr = r == 0 ? a[2] : 255;
  return r;
}

int SeGetDir(TDevItem& D, int32_t SesId, std::string_view Path, uint8_t Attrib, char* Buf, int32_t BufLen) {
  if (!Buf || BufLen < 0) return kBadArgs;
  std::string listing;
  int r = 0;
  bool complete = false;
  // The first request names path and attributes, and later ones ask for the next part until a part
  // ends in a zero, is empty or fails. A listing of exactly BufLen bytes still goes on, because
  // the part to come may hold nothing but the closing zero.
  for (bool first = true; !complete && listing.size() <= size_t(BufLen) && listing.size() < kMaxListing;
       first = false) {
    Bytes data = FileRequest(D, SesId), a;
    if (first) {
      data.insert(data.end(), {1, Attrib, 0, 0});
      AppendText(data, Path, kNameMax);
    } else {
      data.push_back(0);
    }
    r = D.Transact(kTries, fnDir, data, 0, a);
    std::string_view part = DataText(a);
    if (r != 0 || part.empty()) break;
    listing.append(part);
    complete = part.back() == 0;
  }
  // The text ends at its first zero; what does not fit is cut.
  std::string_view text(listing.data(), std::min(listing.size(), listing.find('\0')));
  // The zero goes behind the text, so Buf needs BufLen + 1 bytes. With BufLen 100 and a text of
  // 130 characters, 100 are copied and Buf[100] is the zero.
  size_t n = std::min(text.size(), size_t(BufLen));
  if (n > 0) std::memcpy(Buf, text.data(), n);
  Buf[n] = 0;
  // This result takes precedence over an error in r; when the text fits, a failed run still leaves
  // the parts received so far in Buf, along with the error.
  if (text.size() > size_t(BufLen)) return CMM_ERR_DIR_TOO_LONG;
  return r;
}

int SeGetDrvList(TDevItem& D, int32_t SesId, char* Buf) {
  if (!Buf) return kBadArgs;
  Bytes a;
  int r = D.Transact(kTries, fnDrives, FileRequest(D, SesId), 0, a);
  std::string_view text = DataText(a);
  // At most 20 characters and a zero are written, so Buf needs 21 bytes; the caller does not pass
  // its size.
  text = text.substr(0, std::min<size_t>(kDrivesMax, text.find('\0')));
  if (!text.empty()) std::memcpy(Buf, text.data(), text.size());
  Buf[text.size()] = 0;
  return r;
}

int SeShell(TDevItem& D, int32_t SesId, std::string_view Cmd, char* Out, int32_t OutLen) {
  Bytes data = FileRequest(D, SesId), a;
  AppendText(data, Cmd, kCommandMax);
  int r = D.Transact(kTries, fnShell, data, 0, a);
  // A caller that does not want the output passes no Out or an OutLen of 0. Otherwise Out needs
  // OutLen + 1 bytes, for the zero behind the text.
  if (OutLen > 0 && Out) {
    std::string_view text = DataText(a);
    size_t n = std::min(text.size(), size_t(OutLen));
    if (n > 0) std::memcpy(Out, text.data(), n);
    Out[n] = 0;
  }
  return r;
}

int SeReadFile(TDevItem& D, int32_t SesId, uint8_t FileNr, uint8_t* Buf, int32_t& Cnt) {
  int32_t want = Cnt;
  Cnt = 0;
  if (want <= 0) return 0;
  if (!Buf) return kBadArgs;
  // Asked once before the first block; every repeat works out its position from this start, so
  // nothing else may move the file during the transfer.
  const int64_t start = FilePosition(D, SesId, FileNr);
  int64_t done = 0;
  int r = FileBlocks(D, want, kFileReadBlock, true, done, [&](int64_t at, int64_t n, int64_t& got) {
    Bytes a;
    int rr = BlockRequest(D, SesId, FileNr, start, at, fnReadFile, 2, a, [&] {
      Bytes data = FileRequest(D, SesId);
      data.insert(data.end(), {FileNr, 0});
      AppendBE32(data, static_cast<uint32_t>(n));
      return data;
    });
    // Capped at n so that an answer longer than asked cannot write past the caller's buffer. An
    // answer without data passes the minimum of 2 and gives 0, which ends the run.
    got = rr == 0 ? int64_t(std::min(DataText(a).size(), size_t(n))) : 0;
    if (got > 0) std::memcpy(Buf + at, &a[2], size_t(got));
    return rr;
  });
  // Set on failure as well, so the caller learns how many bytes at the front of Buf are valid.
  Cnt = static_cast<int32_t>(done);
  return r;
}

int SeWriteFile(TDevItem& D, int32_t SesId, uint8_t FileNr, const uint8_t* Buf, int32_t& Cnt) {
  int32_t total = Cnt;
  Cnt = 0;
  if (total <= 0) return 0;
  if (!Buf) return kBadArgs;
  const int64_t start = FilePosition(D, SesId, FileNr);
  int64_t done = 0;
  int r = FileBlocks(D, total, kFileWriteBlock, false, done, [&](int64_t at, int64_t n, int64_t& written) {
    Bytes a;
    int rr = BlockRequest(D, SesId, FileNr, start, at, fnWriteFile, 6, a, [&] {
      Bytes data = FileRequest(D, SesId);
      data.insert(data.end(), {FileNr, 0});
      data.insert(data.end(), Buf + at, Buf + at + n);
      return data;
    });
    // The device may take less than it was sent: if it accepts 150 of 200 bytes, the next block
    // starts at 150 and sends the rest again.
    written = rr == 0 && a.size() >= 6 ? int64_t(GetBE32(&a[2])) : 0;
    // A device that takes nothing would keep the loop going for ever; one that claims
    // more than it was sent has answered something else.
    if (rr == 0 && (written == 0 || written > n)) {
      rr = CMM_ERR_NO_ANSWER;
      written = 0;
    }
    return rr;
  });
  Cnt = static_cast<int32_t>(done);
  return r;
}

int SeSeek(TDevItem& D, int32_t SesId, uint8_t FileNr, int32_t Offset, uint8_t Origin, int32_t& NewPos) {
  Bytes data = FileRequest(D, SesId), a;
  data.insert(data.end(), {FileNr, Origin});
  // A negative offset travels as two's complement, -1 as FFFFFFFF, and NewPos is set only when the
  // device confirms with a position.
  AppendBE32(data, static_cast<uint32_t>(Offset));
  int r = Request(D, fnSeek, data, 0, a, 6);
  if (r == 0) NewPos = static_cast<int32_t>(GetBE32(&a[2]));
  return r;
}

int SeGetFileSize(TDevItem& D, int32_t SesId, uint8_t FileNr, int32_t& Size) {
  Bytes data = FileRequest(D, SesId), a;
  data.push_back(FileNr);
  int r = Request(D, fnFileSize, data, 0, a, 6);
  if (r == 0) Size = static_cast<int32_t>(GetBE32(&a[2]));
  return r;
}

int SeCloseFile(TDevItem& D, int32_t SesId, uint8_t FileNr) {
  Bytes data = FileRequest(D, SesId), a;
  data.push_back(FileNr);
  return D.Transact(kTries, fnCloseFile, data, 0, a);
}

int SeGetGuid(TDevItem& D, int32_t SesId, uint8_t FileNr, TSeGuid& Guid) {
  Bytes data = FileRequest(D, SesId), a;
  data.push_back(FileNr);
  // 10 bytes are the two leading ones and the two 32-bit halves of Guid.
  int r = Request(D, fnFileGuid, data, 0, a, 10);
  if (r == 0) Guid = {GetBE32(&a[2]), GetBE32(&a[6])};
  return r;
}

int SeGetGuidEx(TDevItem& D, int32_t SesId, std::string_view Name, TSeGuid& Guid) {
  Bytes data = FileRequest(D, SesId), a;
  // Asks by name, so no file has to be open; two zero bytes hold the place ahead of the name.
  data.insert(data.end(), {0, 0});
  AppendText(data, Name, kNameMax);
  int r = Request(D, fnGuidByName, data, 0, a, 10);
  if (r == 0) Guid = {GetBE32(&a[2]), GetBE32(&a[6])};
  return r;
}

int SeReadFileEx(TDevItem& D, int32_t SesId, std::string_view Name, uint8_t Param, uint8_t* Buf, int32_t& Len,
                 uint8_t& Flag) {
  // The count is sent in one byte, so kNamedReadMax must stay within 255. A count of 0 still sends
  // the request and brings back Flag.
  int count = std::clamp(Len, 0, kNamedReadMax);
  Len = 0;
  if (count > 0 && !Buf) return kBadArgs;
  Bytes data = FileRequest(D, SesId), a;
  data.insert(data.end(), {Param, static_cast<uint8_t>(count)});
  AppendText(data, Name, kNameMax);
  int r = Request(D, fnReadNamed, data, 0, a, 4);
  if (r != 0) return r;
  Flag = a[2];
  // The minimum length of 4 asked for above keeps this subtraction from wrapping around; byte 3 of
  // the answer is skipped.
  size_t n = std::min(a.size() - 4, size_t(count));
  if (n > 0) std::memcpy(Buf, &a[4], n);
  Len = static_cast<int32_t>(n);
  return 0;
}

int DeviceErrorText(TDevItem& D, int32_t Code, std::string& Text) {
  Bytes data, a;
  // Only the low 16 bits of Code reach the device.
  AppendBE16(data, static_cast<uint16_t>(Code));
  int r = D.Transact(kTries, fnErrorText, data, 0, a);
  // Copied into a string because the view ends with the local answer; Text keeps its old contents
  // on failure.
  if (r == 0) Text = std::string(DataText(a).substr(0, DataText(a).find('\0')));
  return r;
}

}  // namespace corvanta::mbfn
