/*
 * Plays the device end of a Modbus line on a pseudo-terminal, from a thread that runs as long as
 * the object lives. Loop gathers bytes and cuts them into requests, Serve has each one answered,
 * logs it and picks a fault for it, and Send frames the answer and writes it out. Handle works on
 * the simulator's own tables or passes the request to the SimDevice, with HandleFile taking the
 * file-session functions. The tests' thread and the line's thread share options, faults, log and
 * tables, and FMutex guards them. Methods that take FMutex must not be called with it held,
 * because it is not recursive.
 */
#include "ModbusSimulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "MbusFrame.h"

namespace corvanta::sim {

using namespace mbus;
using Bytes = std::vector<uint8_t>;

namespace {

// A frame that does not complete within this time is noise.
constexpr int kFrameTimeoutMs = 50;
// After a request without a length field, this silence ends it.
constexpr int kVariableGapMs = 3;
// Most data an answer can carry: 280 bytes of frame less device, function and CRC.
constexpr size_t kMaxAnswerData = kMaxRtuAnswer - 4;

// Length of the RTU request in buf without its CRC: 0 while more bytes are needed to
// tell, -1 when the request has no length of its own (a write-file request, or a
// function this device does not know).
long RequestLength(const Bytes& b) {
  size_t n = b.size();
  if (n < 2) return 0;
  // Gives the length up to and including the closing zero of a text that starts at from. While
  // that zero has not arrived it gives 0, which makes the caller wait for more bytes.
  auto textEnd = [&](size_t from) -> long {
    for (size_t i = from; i < n; ++i)
      if (b[i] == 0) return static_cast<long>(i + 1);
    return 0;
  };
  switch (b[1]) {
    case fnReadCoils: case fnReadInputs: case fnReadRegs: case fnReadInputRegs: case fnWriteCoil: case fnWriteReg:
      return 6;
    // Byte 6 counts the data bytes behind a seven-byte head. Writing 2 registers has b[6] = 4, so
    // the request is 11 bytes long, 13 with its CRC.
    case fnWriteRegs: return n < 7 ? 0 : 7 + b[6];
    case fnReadS: case fnTermRead: case fnTermRead2: return 2;
    case fnReadMem: return 8;
    case fnWriteMem: return n < 3 ? 0 : 8 + b[2];
    case fnReadCtrl: case fnTermKey: return 3;
    case fnWriteCtrl: case fnOpenSession: case fnErrorText: return 4;
    case fnCloseSession: case fnDrives: return 8;
    case fnFileSize: case fnCloseFile: case fnFileGuid: return 9;
    case fnReadFile: case fnSeek: return 14;
    case fnOpenFile: case fnReadNamed: case fnGuidByName: return textEnd(10);
    case fnShell: return textEnd(8);
    // Byte 8 tells the two forms apart: 1 starts a listing and carries a text from byte 12 on,
    // anything else asks for a further part and ends right there.
    case fnDir: return n < 9 ? 0 : b[8] == 1 ? textEnd(12) : 9;
    default: return -1;
  }
}

// Takes the text up to a zero byte, or up to the end of the request when there is none. A start
// past the end gives an empty text instead of an iterator outside the buffer.
std::string TextAt(const Bytes& q, size_t from) {
  if (from >= q.size()) return {};
  auto end = std::find(q.begin() + static_cast<long>(from), q.end(), 0);
  return std::string(q.begin() + static_cast<long>(from), end);
}

// Needs just the first two bytes of q, the device number and the function. Send relies on this: it
// passes an answer instead of a request, and both begin the same way. A negative sub leaves the
// sub-code out.
Bytes Exception(const Bytes& q, uint8_t code, int sub = -1) {
  Bytes a{q[0], static_cast<uint8_t>(q[1] | kExceptionBit), code};
  if (sub >= 0) a.push_back(static_cast<uint8_t>(sub));
  return a;
}

// File-session statuses travel as exception 4 with the status's sub-code.
Bytes StatusAnswer(const Bytes& q, int16_t status, Bytes ok) {
  // Callers build ok before they know whether the call succeeded, and on a failure it is dropped
  // here. Status -17 gives sub-code 17; of larger numbers the low byte is left, so -300 gives 44.
  if (status == 0) return ok;
  return Exception(q, kExtendedException, static_cast<uint8_t>(-status));
}

Bytes DevErrorAnswer(const Bytes& q, SimDevice::DevError e, Bytes ok) {
  switch (e) {
    case SimDevice::DevError::None: return ok;
    case SimDevice::DevError::Error4: return Exception(q, 2);        // no such address
    case SimDevice::DevError::BadParameter: return Exception(q, 3);  // value refused
    default: return Exception(q, 4);                                 // device failure
  }
}

}  // namespace

// The thread starts as the last step, because Loop uses the terminal and the wake pipe at once.
ModbusSimulator::ModbusSimulator(SimDevice& device, MbusOptions options)
    : FDevice(device), FOptions(options), FCoils(65536), FInputs(65536), FHolding(65536), FInputRegs(65536) {
  // Raw mode keeps the terminal from echoing bytes and from translating line ends or control
  // characters, any of which would spoil binary frames.
  termios raw{};
  cfmakeraw(&raw);
  char name[256] = {};
  if (::openpty(&FMaster, &FSlave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
  FSlavePath = name;
  ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
  ::fcntl(FMaster, F_SETFD, FD_CLOEXEC);
  ::fcntl(FSlave, F_SETFD, FD_CLOEXEC);
  // Loop polls the read end of this pipe next to the line, so the destructor can end a wait that
  // has no timeout.
  if (::pipe2(FWake, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  FThread = std::thread([this] { Loop(); });
}

// The byte in the pipe makes Loop return at its next poll; an answer being sent is finished or
// given up first. The descriptors are closed after the join, since the thread uses them until
// then.
ModbusSimulator::~ModbusSimulator() {
  char c = 1;
  (void)!::write(FWake[1], &c, 1);
  FThread.join();
  for (int fd : {FMaster, FSlave, FWake[0], FWake[1]}) ::close(fd);
}

// Loop and Serve fetch the options anew for what arrives, so a change counts from the next request
// on and leaves one already being answered alone.
void ModbusSimulator::SetOptions(const MbusOptions& options) {
  std::lock_guard lock(FMutex);
  FOptions = options;
}

MbusOptions ModbusSimulator::Options() const {
  std::lock_guard lock(FMutex);
  return FOptions;
}

// Faults queue up in the order they are injected, and Serve applies at most one to a request: the
// first that matches its function.
void ModbusSimulator::Inject(const MbusFault& fault) {
  std::lock_guard lock(FMutex);
  FFaults.push_back(fault);
}

// A fault leaves the queue once its Times are used up. One with Times of -1 is counted here until
// ClearFaults.
size_t ModbusSimulator::PendingFaults() const {
  std::lock_guard lock(FMutex);
  return FFaults.size();
}

void ModbusSimulator::ClearFaults() {
  std::lock_guard lock(FMutex);
  FFaults.clear();
}

// Returns a copy, so the caller can go through it while the line's thread adds more.
std::vector<MbusRequest> ModbusSimulator::Requests() const {
  std::lock_guard lock(FMutex);
  return FRequests;
}

void ModbusSimulator::ClearRequests() {
  std::lock_guard lock(FMutex);
  FRequests.clear();
}

// Counts what is in the log now, so ClearRequests starts the count again. It returns at once if n
// requests are already there and gives false on a timeout. Serve logs a request before it sends
// the answer, so a true result does not mean that the answer has gone out.
bool ModbusSimulator::WaitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, timeout, [&] { return FRequests.size() >= n; });
}

size_t ModbusSimulator::CountRequests(uint8_t function) const {
  std::lock_guard lock(FMutex);
  return static_cast<size_t>(std::count_if(FRequests.begin(), FRequests.end(),
                                           [&](const MbusRequest& r) { return r.Function == function; }));
}

size_t ModbusSimulator::BadFrames() const {
  std::lock_guard lock(FMutex);
  return FBadFrames;
}

// Values that would run past the table's end are dropped: ten values at 65530 set six coils. Each
// is stored as 0 or 1, which Handle needs when it shifts coils into answer bits.
void ModbusSimulator::SetCoils(uint16_t address, const std::vector<uint8_t>& values) {
  std::lock_guard lock(FMutex);
  for (size_t i = 0; i < values.size() && address + i < FCoils.size(); ++i) FCoils[address + i] = values[i] ? 1 : 0;
}

void ModbusSimulator::SetInputs(uint16_t address, const std::vector<uint8_t>& values) {
  std::lock_guard lock(FMutex);
  for (size_t i = 0; i < values.size() && address + i < FInputs.size(); ++i) FInputs[address + i] = values[i] ? 1 : 0;
}

// The sum address + i is a size_t, so it does not wrap round to register 0 after 65535 but ends
// the loop.
void ModbusSimulator::SetHolding(uint16_t address, const std::vector<uint16_t>& values) {
  std::lock_guard lock(FMutex);
  for (size_t i = 0; i < values.size() && address + i < FHolding.size(); ++i) FHolding[address + i] = values[i];
}

void ModbusSimulator::SetInputRegs(uint16_t address, const std::vector<uint16_t>& values) {
  std::lock_guard lock(FMutex);
  for (size_t i = 0; i < values.size() && address + i < FInputRegs.size(); ++i) FInputRegs[address + i] = values[i];
}

// An address is at most 65535 and the table has 65536 entries, so the subtraction leaves at least
// 1. Asking for 4 coils at 65535 returns one.
std::vector<uint8_t> ModbusSimulator::Coils(uint16_t address, size_t n) const {
  std::lock_guard lock(FMutex);
  n = std::min(n, FCoils.size() - address);
  return std::vector<uint8_t>(FCoils.begin() + address, FCoils.begin() + address + static_cast<long>(n));
}

std::vector<uint16_t> ModbusSimulator::Holding(uint16_t address, size_t n) const {
  std::lock_guard lock(FMutex);
  n = std::min(n, FHolding.size() - address);
  return std::vector<uint16_t>(FHolding.begin() + address, FHolding.begin() + address + static_cast<long>(n));
}

void ModbusSimulator::SetScreen(std::string text) {
  std::lock_guard lock(FMutex);
  FScreen = std::move(text);
}

std::vector<uint8_t> ModbusSimulator::Keys() const {
  std::lock_guard lock(FMutex);
  return FKeys;
}

void ModbusSimulator::SetShortStatus(std::string eightChars, uint32_t value) {
  std::lock_guard lock(FMutex);
  // Pads or cuts the text to exactly eight characters, so the short status answer keeps its fixed
  // layout: device, function, 8 characters and a 4-byte value, 14 bytes before the checksum.
  eightChars.resize(8, ' ');
  FStatusText = eightChars;
  FStatusValue = value;
}

namespace {

// Whether Bytes begin with a whole, valid request: what a frame broken off by a silence
// and the bytes after it make when the silence was only a pause inside the frame.
bool BeginsWithWholeRequest(const Bytes& b, bool Ascii) {
  if (Ascii) {
    auto lf = std::find(b.begin(), b.end(), '\n');
    Bytes pdu;
    return !b.empty() && b[0] == ':' && lf != b.end() &&
           AsciiDecode(b.data(), size_t(lf - b.begin()) + 1, pdu, kMaxAsciiAnswer);
  }
  const long len = RequestLength(b);
  // Without a length of its own, a request counts as whole only if the CRC fits all the bytes.
  // Four is the least: device, function and two bytes of CRC.
  if (len < 0) return b.size() >= 4 && RtuValid(b.data(), b.size());
  // Bytes behind the first request are allowed here; Loop deals with them afterwards.
  return len > 0 && b.size() >= size_t(len) + 2 && RtuValid(b.data(), size_t(len) + 2);
}

}  // namespace

// Waits for bytes, a silence or the wake pipe, and hands every whole request to Serve without its
// checksum. Between turns buf keeps the start of a request still arriving. Serve runs on this same
// thread, so requests are answered strictly one after another.
void ModbusSimulator::Loop() {
  Bytes buf;
  bool variable = false;  // buf holds a checked request of no fixed length
  // buf holds what a silence broke off. On a pseudo-terminal a pause inside a frame is the
  // scheduler's, not the line's, and a loaded machine stretches it past any gap a line
  // would allow: the broken-off bytes are noise only when the next ones do not complete them.
  bool broken = false;
  for (;;) {
    pollfd p[2] = {{FMaster, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    // With nothing buffered, or with broken-off bytes, a further silence would tell nothing new,
    // so the wait is endless. A checked request without a length gets 3 ms to prove that it has
    // ended, an unfinished one 50 ms.
    int timeout = buf.empty() || broken ? -1 : variable ? kVariableGapMs : kFrameTimeoutMs;
    int r = ::poll(p, 2, timeout);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || p[1].revents) return;
    const bool ascii = Options().Ascii;
    if (r == 0) {
      // The line went quiet: what is there is a whole request, or judged with what follows.
      if (!ascii && variable) {
        // The variable flag is set only for at least four bytes with a fitting CRC, so there are
        // always two CRC bytes to cut off.
        Serve(Bytes(buf.begin(), buf.end() - 2));
        buf.clear();
        variable = false;
      } else {
        broken = true;
      }
      continue;
    }
    uint8_t chunk[4096];
    ssize_t n = ::read(FMaster, chunk, sizeof chunk);
    if (n <= 0) continue;
    if (broken) {
      broken = false;
      // The joined copy is just a trial. If it begins with a whole request, buf stays and the new
      // bytes are added below as usual; if not, the old bytes count as one bad frame and the new
      // ones start afresh.
      Bytes joined = buf;
      joined.insert(joined.end(), chunk, chunk + n);
      if (!BeginsWithWholeRequest(joined, ascii)) {
        std::lock_guard lock(FMutex);
        ++FBadFrames;
        buf.clear();
      }
    }
    buf.insert(buf.end(), chunk, chunk + n);
    // The new bytes may belong to the same request, so the earlier check no longer holds and is
    // made again over the whole buffer.
    variable = false;
    // One read can bring several requests, so this goes on until what is left in buf is
    // incomplete.
    for (;;) {
      if (ascii) {
        auto colon = std::find(buf.begin(), buf.end(), ':');
        // Whatever stands before the colon is noise and counts as one bad frame, however many
        // bytes it is. With no colon at all, the whole buffer goes.
        if (colon != buf.begin()) {
          std::lock_guard lock(FMutex);
          ++FBadFrames;
        }
        buf.erase(buf.begin(), colon);
        auto lf = std::find(buf.begin(), buf.end(), '\n');
        if (lf == buf.end()) break;
        Bytes text(buf.begin(), lf + 1), pdu;
        buf.erase(buf.begin(), lf + 1);
        // The least is device, function and check byte; the last of these is dropped before
        // serving.
        if (AsciiDecode(text.data(), text.size(), pdu, kMaxAsciiAnswer) && pdu.size() >= 3) {
          pdu.pop_back();
          Serve(pdu);
        } else {
          std::lock_guard lock(FMutex);
          ++FBadFrames;
        }
        continue;
      }
      long len = RequestLength(buf);
      if (len < 0) {
        // A fitting CRC does not prove the end, since more data may still be on the way. The
        // request is therefore only marked, and the silence after it has Loop serve it.
        variable = buf.size() >= 4 && RtuValid(buf.data(), buf.size());
        break;
      }
      // A register read is 6 bytes long, so it waits here until 8 are present. A length of 0 means
      // that even the length cannot be told yet.
      if (len == 0 || buf.size() < size_t(len) + 2) break;
      Bytes frame(buf.begin(), buf.begin() + len + 2);
      // Taken out before the check, so that after a good frame buf begins with the next request.
      buf.erase(buf.begin(), buf.begin() + len + 2);
      if (RtuValid(frame.data(), frame.size())) {
        frame.erase(frame.end() - 2, frame.end());  // the CRC; a resize here misled gcc's overflow check
        Serve(frame);
      } else {
        std::lock_guard lock(FMutex);
        ++FBadFrames;
        buf.clear();  // lost step: start again with the next request
      }
    }
  }
}

// Requests for other device numbers are logged as well, so a test sees all that the client sent. A
// broadcast is carried out and logged but gets no answer.
void ModbusSimulator::Serve(const Bytes& pdu) {
  if (pdu.size() < 2) return;
  // One copy serves the whole request, so the framing and the address cannot change between
  // handling and sending.
  MbusOptions o = Options();
  // Every device on the line hears every request; only the one addressed acts on it.
  const bool mine = pdu[0] == o.Address || pdu[0] == 0;
  // Handle takes FMutex itself, so it has to run before the lock below.
  Bytes answer = mine ? Handle(pdu, o) : Bytes();
  MbusFault fault;
  bool faulty = false;
  {
    std::lock_guard lock(FMutex);
    FRequests.push_back({pdu[0], pdu[1], pdu});
    for (auto it = FFaults.begin(); it != FFaults.end(); ++it) {
      if (it->Function != 0 && it->Function != pdu[1]) continue;
      // A skipped request is used up by this fault, and faults further back in the queue do not
      // see it. With Skip 1 and Times 2, the first matching request passes, the second and third
      // are spoilt, and then the fault is gone.
      if (it->Skip > 0) {
        --it->Skip;
        break;
      }
      // Copied before the count below, because erasing the entry makes the iterator invalid.
      fault = *it;
      faulty = true;
      if (it->Times > 0 && --it->Times == 0) FFaults.erase(it);
      break;
    }
  }
  FChanged.notify_all();
  if (pdu[0] == 0 || answer.empty()) return;  // broadcasts are never answered
  // In ASCII each byte becomes two digits, and colon, two check digits, CR and LF add five: a
  // request of 6 bytes takes 17 characters, against 8 bytes in RTU.
  size_t requestBytes = o.Ascii ? 2 * pdu.size() + 5 : pdu.size() + 2;
  Send(std::move(answer), o, requestBytes, faulty ? &fault : nullptr);
}

// Faults act at three stages. Those that change the content come before framing, so their checksum
// is right; a bad check is made on the finished frame; pause and drip act during writing.
void ModbusSimulator::Send(Bytes a, const MbusOptions& o, size_t requestBytes, const MbusFault* fault) {
  if (fault) {
    switch (fault->What) {
      case MbusFault::Silence: return;
      case MbusFault::Exception: a = Exception(a, static_cast<uint8_t>(fault->Code), fault->Sub); break;
      case MbusFault::Short: if (a.size() > 2) a.pop_back(); break;
      case MbusFault::Foreign: a[0] = static_cast<uint8_t>(a[0] + 1); break;
      case MbusFault::BadCheck: case MbusFault::Pause: case MbusFault::Drip: break;
    }
  }
  Bytes frame = o.Ascii ? AsciiFrame(a.data(), a.size()) : RtuFrame(a.data(), a.size());
  if (fault && fault->What == MbusFault::BadCheck) {
    // An ASCII frame ends with two check digits, CR and LF, so the third character from the end is
    // the last check digit. It is swapped for another valid digit, so the frame stays well formed
    // and just its check is wrong. In RTU the last CRC byte is inverted.
    uint8_t& c = frame[o.Ascii ? frame.size() - 3 : frame.size() - 1];
    c = o.Ascii ? (c == '0' ? '1' : '0') : static_cast<uint8_t>(c ^ 0xFF);
  }
  // At 9600 baud a request of 8 bytes and an answer of 7 make 15 × 10,000,000 / 9600 = 15,625
  // microseconds.
  if (o.PaceBaud > 0) {
    // A real line takes this long to carry the request and the answer.
    std::this_thread::sleep_for(std::chrono::microseconds((requestBytes + frame.size()) * 10'000'000 / o.PaceBaud));
  }
  // A pause splits the answer as a slow or busy device would.
  size_t pauseAt = fault && fault->What == MbusFault::Pause ? frame.size() / 2 : frame.size();
  const bool drip = fault && fault->What == MbusFault::Drip;
  size_t done = 0;
  // Each turn writes up to the next stop and advances by what was really taken. A paused answer of
  // 7 bytes goes out as 3, then the delay, then 4. Without a pause the stop is the frame's end, so
  // the delay is never reached.
  while (done < frame.size()) {
    if (done == pauseAt || (drip && done > 0)) std::this_thread::sleep_for(std::chrono::milliseconds(fault->DelayMs));
    size_t end = drip ? done + 1 : done < pauseAt ? pauseAt : frame.size();
    ssize_t w = ::write(FMaster, frame.data() + done, end - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
    } else if (w < 0 && errno == EAGAIN) {
      // The master does not block, so a full terminal buffer shows up as EAGAIN. After a second
      // without room the rest is given up; otherwise a client that has stopped reading would hold
      // the thread, and the destructor's join with it.
      pollfd p{FMaster, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) return;
    } else if (!(w < 0 && errno == EINTR)) {
      return;
    }
  }
}

Bytes ModbusSimulator::Handle(const Bytes& q, const MbusOptions& o) {
  const uint8_t fn = q[1];
  // RTU requests arrive with their full length, as RequestLength demands it, but an ASCII request
  // can be as short as two bytes. The length checks below keep reads inside the request.
  auto need = [&](size_t n) { return q.size() >= n; };
  // Relies on the file-session codes forming one range; a code in it without a case gets exception
  // 1 from HandleFile.
  if (fn >= fnOpenSession && fn <= fnFileGuid) return HandleFile(q, o);
  switch (fn) {
    case fnReadCoils:
    case fnReadInputs: {
      if (!need(6)) return Exception(q, 3);
      uint16_t adr = GetBE16(&q[2]), cnt = GetBE16(&q[4]);
      if (cnt == 0 || cnt > 2200) return Exception(q, 3);
      // The sum is computed as int and cannot wrap: 2 coils at 65535 give 65537 and are refused.
      if (adr + cnt > 65536) return Exception(q, 2);
      std::lock_guard lock(FMutex);
      const auto& table = fn == fnReadCoils ? FCoils : FInputs;
      Bytes a{q[0], fn, static_cast<uint8_t>((cnt + 7) / 8)};
      a.resize(3 + a[2], 0);
      // The first coil goes into the lowest bit of the first data byte. With ten or more coils, i
      // = 10 lands in bit 2 of a[4].
      for (unsigned i = 0; i < cnt; ++i) a[3 + i / 8] |= static_cast<uint8_t>(table[adr + i] << (i % 8));
      return a;
    }
    case fnReadRegs:
    case fnReadInputRegs: {
      if (!need(6)) return Exception(q, 3);
      uint16_t adr = GetBE16(&q[2]), cnt = GetBE16(&q[4]);
      // At most 125 registers keeps the byte count at 250, which fits the single count byte.
      if (cnt == 0 || cnt > 125) return Exception(q, 3);
      if (adr + cnt > 65536) return Exception(q, 2);
      std::lock_guard lock(FMutex);
      const auto& table = fn == fnReadRegs ? FHolding : FInputRegs;
      Bytes a{q[0], fn, static_cast<uint8_t>(2 * cnt)};
      for (unsigned i = 0; i < cnt; ++i) AppendBE16(a, table[adr + i]);
      return a;
    }
    case fnWriteCoil: {
      if (!need(6) || (GetBE16(&q[4]) != 0xFF00 && GetBE16(&q[4]) != 0)) return Exception(q, 3);
      std::lock_guard lock(FMutex);
      // The check above leaves 0xFF00 or 0, so the high byte alone decides. A 16-bit address is
      // always inside the table.
      FCoils[GetBE16(&q[2])] = q[4] ? 1 : 0;
      return Bytes(q.begin(), q.begin() + 6);
    }
    case fnWriteReg: {
      if (!need(6)) return Exception(q, 3);
      std::lock_guard lock(FMutex);
      FHolding[GetBE16(&q[2])] = GetBE16(&q[4]);
      return Bytes(q.begin(), q.begin() + 6);
    }
    case fnWriteRegs: {
      if (!need(7)) return Exception(q, 3);
      uint16_t adr = GetBE16(&q[2]), cnt = GetBE16(&q[4]);
      // Count, byte count and real length must agree before any register is written, so a refused
      // request changes nothing.
      if (cnt == 0 || cnt > 123 || q[6] != 2 * cnt || q.size() != 7u + q[6]) return Exception(q, 3);
      if (adr + cnt > 65536) return Exception(q, 2);
      std::lock_guard lock(FMutex);
      for (unsigned i = 0; i < cnt; ++i) FHolding[adr + i] = GetBE16(&q[7 + 2 * i]);
      return Bytes(q.begin(), q.begin() + 6);
    }
    case fnReadS: {
      std::lock_guard lock(FMutex);
      Bytes a{q[0], fn};
      a.insert(a.end(), FStatusText.begin(), FStatusText.end());
      AppendBE32(a, FStatusValue);
      return a;
    }
    case fnReadMem: {
      if (!need(8)) return Exception(q, 3);
      Bytes data;
      // Byte 2 holds the size and bytes 4 to 7 the address. FMutex is not held for device calls,
      // as it covers just the simulator's own fields.
      SimDevice::DevError e = FDevice.ReadMemory(0, GetBE32(&q[4]), q[2], data);
      Bytes a(q.begin(), q.begin() + 8);
      a.insert(a.end(), data.begin(), data.end());
      return DevErrorAnswer(q, e, a);
    }
    case fnWriteMem: {
      if (!need(8) || q.size() != 8u + q[2]) return Exception(q, 3);
      SimDevice::DevError e = FDevice.WriteMemory(0, GetBE32(&q[4]), q.data() + 8, q[2]);
      return DevErrorAnswer(q, e, Bytes(q.begin(), q.begin() + 8));
    }
    case fnReadCtrl: {
      if (!need(3)) return Exception(q, 3);
      uint8_t v = 0;
      SimDevice::DevError e = FDevice.ReadControl(0, q[2], v);
      return DevErrorAnswer(q, e, {q[0], fn, q[2], v});
    }
    case fnWriteCtrl: {
      if (!need(4)) return Exception(q, 3);
      return DevErrorAnswer(q, FDevice.WriteControl(0, q[2], q[3]), {q[0], fn, q[2]});
    }
    case fnTermKey: {
      if (!need(3)) return Exception(q, 3);
      std::lock_guard lock(FMutex);
      FKeys.push_back(q[2]);
      return {q[0], fn};
    }
    case fnTermRead:
    case fnTermRead2: {
      // An empty answer makes Serve send nothing, while the request still appears in the log.
      if (fn == fnTermRead && !o.AnswerTerminal46) return {};
      std::lock_guard lock(FMutex);
      Bytes a{q[0], fn};
      // A longer screen text is cut to what one answer can carry.
      a.insert(a.end(), FScreen.begin(), FScreen.begin() + static_cast<long>(std::min(FScreen.size(), kMaxAnswerData)));
      return a;
    }
    default:
      return Exception(q, 1);
  }
}

Bytes ModbusSimulator::HandleFile(const Bytes& q, const MbusOptions& o) {
  const uint8_t fn = q[1];
  // Number and session (except when opening one) follow the function code.
  size_t head = fn == fnErrorText ? 2 : fn == fnOpenSession ? 4 : 8;
  // Past this check, bytes 4 to 7 can be read for the session number in each function that has
  // one.
  if (q.size() < head) return Exception(q, 3);
  const uint32_t s = fn == fnOpenSession || fn == fnErrorText ? 0 : GetBE32(&q[4]);
  auto need = [&](size_t n) { return q.size() >= n; };
  // Results are added to this beginning even when the device call fails; StatusAnswer then sends
  // the exception in its place.
  Bytes a{q[0], fn};
  switch (fn) {
    case fnOpenSession: {
      uint32_t id = 0;
      int16_t st = FDevice.OpenSession("", id);
      AppendBE32(a, id);
      return StatusAnswer(q, st, a);
    }
    case fnCloseSession:
      return StatusAnswer(q, FDevice.CloseSession(s), a);
    case fnOpenFile: {
      if (!need(11)) return Exception(q, 3);
      uint8_t nr = 0;
      int16_t st = FDevice.OpenFile(s, TextAt(q, 10), static_cast<char>(q[8]), nr);
      a.push_back(nr);
      return StatusAnswer(q, st, a);
    }
    case fnDir: {
      if (!need(9)) return Exception(q, 3);
      bool first = q[8] == 1;
      if (first && !need(13)) return Exception(q, 3);
      std::string part;
      bool last = false;
      // One byte is held back for the zero that closes the listing, so the last part still fits
      // when it is full.
      size_t size = std::min(o.ListingPart, kMaxAnswerData - 1);
      int16_t st = FDevice.ListPart(s, first, first ? TextAt(q, 12) : std::string(), first ? q[9] : 0, size, part, last);
      a.insert(a.end(), part.begin(), part.end());
      // The zero marks the end of the listing; a part without it means that more follows.
      if (last) a.push_back(0);
      return StatusAnswer(q, st, a);
    }
    case fnDrives: {
      std::string drives = FDevice.DriveList();
      a.insert(a.end(), drives.begin(), drives.end());
      a.push_back(0);
      return a;
    }
    case fnShell: {
      SimDevice::ShellAnswer answer = FDevice.Shell(s, TextAt(q, 8));
      a.insert(a.end(), answer.Text.begin(),
               answer.Text.begin() + static_cast<long>(std::min(answer.Text.size(), kMaxAnswerData)));
      return StatusAnswer(q, answer.Status, a);
    }
    case fnReadNamed: {
      if (!need(11)) return Exception(q, 3);
      uint8_t flag = 0;
      Bytes data;
      int16_t st = FDevice.ReadNamed(s, TextAt(q, 10), q[8], q[9], flag, data);
      // The data start after two bytes, the flag and a zero.
      a.insert(a.end(), {flag, 0});
      a.insert(a.end(), data.begin(), data.end());
      return StatusAnswer(q, st, a);
    }
    case fnGuidByName: {
      if (!need(11)) return Exception(q, 3);
      TSeGuid g{};
      int16_t st = FDevice.GuidByName(s, TextAt(q, 10), g);
      AppendBE32(a, g.d1);
      AppendBE32(a, g.d2);
      return StatusAnswer(q, st, a);
    }
    case fnErrorText: {
      // This request carries no session number: the status to explain follows the function code
      // directly, hence the shorter head.
      if (!need(4)) return Exception(q, 3);
      std::string text;
      int16_t st = FDevice.ErrorText(static_cast<int16_t>(GetBE16(&q[2])), text);
      a.insert(a.end(), text.begin(), text.begin() + static_cast<long>(std::min(text.size(), kMaxAnswerData)));
      return StatusAnswer(q, st, a);
    }
    case fnReadFile: {
      if (!need(14)) return Exception(q, 3);
      Bytes data;
      // Asking for more than fits is no error; the count is cut to 276 bytes, and the client has
      // to read on for the rest.
      uint32_t count = std::min<uint32_t>(GetBE32(&q[10]), kMaxAnswerData);
      int16_t st = FDevice.ReadFile(s, q[8], count, data);
      a.insert(a.end(), data.begin(), data.end());
      return StatusAnswer(q, st, a);
    }
    case fnWriteFile: {
      if (!need(10)) return Exception(q, 3);
      uint32_t written = 0;
      // The request does not state its size, so everything from byte 10 on is data. In RTU this is
      // why Loop must wait for a silence before serving it.
      int16_t st = FDevice.WriteFile(s, q[8], q.data() + 10, static_cast<uint32_t>(q.size() - 10), written);
      AppendBE32(a, written);
      return StatusAnswer(q, st, a);
    }
    case fnSeek: {
      if (!need(14)) return Exception(q, 3);
      uint32_t pos = 0;
      // The offset is signed, so a move can go backwards: 0xFFFFFFFC means -4. The answer carries
      // the position the device reports.
      int16_t st = FDevice.Seek(s, q[8], static_cast<int32_t>(GetBE32(&q[10])), q[9], pos);
      AppendBE32(a, pos);
      return StatusAnswer(q, st, a);
    }
    case fnFileSize: {
      if (!need(9)) return Exception(q, 3);
      uint32_t size = 0;
      int16_t st = FDevice.FileSize(s, q[8], size);
      AppendBE32(a, size);
      return StatusAnswer(q, st, a);
    }
    case fnCloseFile:
      if (!need(9)) return Exception(q, 3);
      return StatusAnswer(q, FDevice.CloseFile(s, q[8]), a);
    case fnFileGuid: {
      if (!need(9)) return Exception(q, 3);
      TSeGuid g{};
      int16_t st = FDevice.FileGuid(s, q[8], g);
      AppendBE32(a, g.d1);
      AppendBE32(a, g.d2);
      return StatusAnswer(q, st, a);
    }
    default:
      return Exception(q, 1);
  }
}

}  // namespace corvanta::sim
