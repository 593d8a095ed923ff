#include "DevItem.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "CmmText.h"
#include "KelvaneCodes.h"
#include "MbusFrame.h"
#include "ModuleInterface.h"
#include "Registry.h"
#include "Round.h"
#include "SerialPorts.h"

namespace corvanta {

using namespace std::chrono;
using serial::TClock;

const int kBaudRates[13] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};

namespace {

constexpr int kFirstByteWaitMs = 200;
// How long one read may wait for an answer at all (the longest a port read waits).
constexpr int kReadWaitMs = 1000;
constexpr int kInterByteMs = 30;
constexpr int kTryPauseMs = 10;
constexpr int kRs485TurnMs = 2;
// What an answer may take beyond its bytes at the line's pace (a converter's buffering).
constexpr int kAnswerMarginMs = 100;

bool ParseInt(std::string_view s, int64_t lo, int64_t hi, int32_t& out) {
  int64_t v = 0;
  if (!ParseCmmInt(s, v) || v < lo || v > hi) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

bool ParseConnStr(std::string_view ConnStr, TDevSettings& S) {
  std::vector<std::string_view> items = SplitConnItems(ConnStr);
  if (items[0] != "MCOM" || items.size() < 3) return false;
  // Port 0 would read as a free entry of the shared table, and only 0-255 can be sent
  // as a device number.
  if (!ParseInt(items[1], 1, INT32_MAX, S.PortNr) || !ParseInt(items[2], 0, 255, S.DevNr)) return false;
  if (items.size() > 3 && !items[3].empty()) {
    auto it = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                           [&](int rate) { return items[3] == std::to_string(rate); });
    if (it == std::end(kBaudRates)) return false;
    S.BaudIndex = static_cast<uint8_t>(it - std::begin(kBaudRates));
  }
  if (items.size() > 4 && !items[4].empty()) {
    if (items[4] == "RTU") S.Mode = TMbusMode::Rtu;
    else if (items[4] == "ASCII") S.Mode = TMbusMode::Ascii;
    else return false;
  }
  if (items.size() > 5 && !items[5].empty()) {
    if (items[5] == "N") S.Parity = TParity::None;
    else if (items[5] == "E") S.Parity = TParity::Even;
    else if (items[5] == "O") S.Parity = TParity::Odd;
    else return false;
  }
  return true;
}

TDevItem::TDevItem(int32_t AccId, const TDevSettings& Settings, TSharedPorts& Ports)
    : FAccId(AccId),
      FSettings(Settings),
      FPorts(Ports),
      FTrace("Kelvane COM" + std::to_string(Settings.PortNr) + "/" + std::to_string(Settings.DevNr)),
      FLastActivity(NowMs()) {}

TDevItem::~TDevItem() { Close(); }

int64_t TDevItem::NowMs() const {
  return duration_cast<milliseconds>(TClock::now().time_since_epoch()).count();
}

int TDevItem::GapMs(int Rate) {
  return static_cast<int>(std::max<int64_t>(10, RoundToInt64(5 * 10000.0 / Rate)));
}

int TDevItem::AnswerLimitMs(int Rate, size_t Bytes) {
  // Each byte at half the line's pace, but never less than the port's own read total of
  // 1 ms a byte, and the silence that ends an answer of any length.
  const double perByte = std::max(1.0, 2 * 10000.0 / Rate);
  return static_cast<int>(std::ceil(double(Bytes) * perByte)) + 2 * GapMs(Rate) + kAnswerMarginMs;
}

namespace {
std::string PortDevice(int32_t PortNr) {
  try {
    return SerialPortDevice(Registry(), "COM" + std::to_string(PortNr));
  } catch (...) {
    return "";  // an unreadable store names no port
  }
}
}  // namespace

std::string TDevItem::PortPath() const { return PortDevice(FSettings.PortNr); }

std::string TDevItem::PortName() const {
  return SerialPortCaption("COM" + std::to_string(FSettings.PortNr), PortPath());
}

int TDevItem::Open() {
  std::lock_guard use(FUse);
  CloseLocked();
  const std::string path = PortDevice(FSettings.PortNr);
  int fd = -1;
  int r = FPorts.AttachPort(FSettings.PortNr, path, fd, FPortLock);
  FFrameCnt = 0;
  FRepeatCnt = 0;
  FWaitCnt = 0;
  FReciveUs = 0;
  FSendUs = 0;
  if (r != 0) {
    FPortLock = nullptr;
    return r;
  }
  FPortFd = fd;
  FAnswering = true;
  return ConfigureLocked();
}

int TDevItem::Close() {
  ++FClosing;
  std::lock_guard use(FUse);
  --FClosing;
  return CloseLocked();
}

int TDevItem::CloseLocked() {
  if (FPortFd < 0) return 1;
  FPortFd = -1;
  FPortLock = nullptr;
  return FPorts.DetachPort(FSettings.PortNr);
}

int TDevItem::Configure() {
  std::lock_guard use(FUse);
  return ConfigureLocked();
}

int TDevItem::LockPort(bool Breakable) {
  auto stopped = [this, Breakable] { return (Breakable && FBreak) || FClosing > 0; };
  if (FPortLock->Lock(FSemWaitMs, stopped)) return 0;
  return stopped() ? CMM_ERR_ABORTED : CMM_ERR_PORT_BUSY;
}

int TDevItem::ConfigureLocked() {
  if (FPortFd < 0 || !FPortLock) return CMM_ERR_NOT_OPEN;
  if (const int r = LockPort(false); r != 0) return r;
  bool ok = serial::Configure(FPortFd, kBaudRates[FSettings.BaudIndex], FSettings.Mode == TMbusMode::Rtu ? 8 : 7,
                              FSettings.Parity);
  FPortLock->Unlock();
  return ok ? 0 : CMM_ERR_PORT_SETTINGS;
}

void TDevItem::BeginTransfer() {
  FTransfer = true;
  Event(CMM_EV_PERCENT, 0);
  Event(CMM_EV_AMOUNT, 0);
  Event(CMM_EV_BUSY, 1.0);
}

void TDevItem::EndTransfer(double Amount) {
  Event(CMM_EV_PERCENT, 100);
  Event(CMM_EV_AMOUNT, Amount);
  Event(CMM_EV_BUSY, 0.0);
  FTransfer = false;
}

uint16_t TDevItem::NextRequestNr() {
  FRequestNr = FRequestNr == 65535 ? 1 : static_cast<uint16_t>(FRequestNr + 1);
  return FRequestNr;
}

int TDevItem::Transact(int Tries, uint8_t Function, const std::vector<uint8_t>& Data, int Expected,
                       std::vector<uint8_t>& Answer) {
  const int r = Exchange(Tries, Function, Data, Expected, Answer);
  if (r == CMM_ERR_NO_ANSWER) LinkLost();
  return r;
}

int TDevItem::TryOnce(uint8_t Function, const std::vector<uint8_t>& Data, std::vector<uint8_t>& Answer) {
  return Exchange(1, Function, Data, 0, Answer);
}

int TDevItem::Exchange(int Tries, uint8_t Function, const std::vector<uint8_t>& Data, int Expected,
                       std::vector<uint8_t>& Answer) {
  Answer.clear();
  std::lock_guard use(FUse);
  if (FPortFd < 0 || !FPortLock) return CMM_ERR_NOT_OPEN;
  if (const int r = LockPort(true); r != 0) return r;
  if (!FTransfer) {
    Event(CMM_EV_PERCENT, 0);
    Event(CMM_EV_AMOUNT, 0);
    Event(CMM_EV_BUSY, 1.0);
  }
  const uint8_t dev = static_cast<uint8_t>(FSettings.DevNr);
  std::vector<uint8_t> pdu{dev, Function};
  pdu.insert(pdu.end(), Data.begin(), Data.end());
  const bool rtu = FSettings.Mode == TMbusMode::Rtu;
  const std::vector<uint8_t> frame = rtu ? mbus::RtuFrame(pdu.data(), pdu.size()) : mbus::AsciiFrame(pdu.data(), pdu.size());

  auto send = [&] {
    auto start = TClock::now();
    size_t n = serial::WriteAll(FPortFd, frame.data(), frame.size(), start + milliseconds(kReadWaitMs));
    FSendUs += duration_cast<microseconds>(TClock::now() - start).count();
    FTrace.Sent({frame.data(), n});
    return n == frame.size();
  };

  int result = CMM_ERR_NO_ANSWER;
  if (dev == 0) {
    // Broadcast: nobody answers.
    serial::Purge(FPortFd);
    send();
    result = 0;
  } else {
    for (int t = 0; t < Tries; ++t) {
      if (FBreak) {
        result = CMM_ERR_ABORTED;
        break;
      }
      serial::Purge(FPortFd);
      ++FFrameCnt;
      if (FRs485Wait) {
        while (NowMs() - FLastActivity < kRs485TurnMs) {
          std::this_thread::sleep_for(milliseconds(1));
          ++FWaitCnt;
        }
      }
      bool valid = false;
      if (send()) {
        if (rtu) {
          uint8_t buf[mbus::kMaxRtuAnswer];
          size_t received = 0;
          valid = ReceiveRtu(buf, received, static_cast<size_t>(std::max(Expected, 0))) == 0;
          if (valid) Answer.assign(buf, buf + received - 2);
        } else {
          valid = ReceiveAscii(Answer) == 0;
          if (valid) Answer.pop_back();  // the LRC
        }
      }
      FLastActivity = NowMs();
      // The answer must come from the device asked and answer the function asked; an
      // exception answer must at least carry its code.
      valid = valid && Answer.size() >= 2 && Answer[0] == dev && (Answer[1] & 0x7F) == Function &&
              !((Answer[1] & mbus::kExceptionBit) && Answer.size() < 3);
      if (valid) {
        result = 0;
        if (Answer[1] & mbus::kExceptionBit) {
          result = ExceptionResult(Answer[2], Answer.size() >= 4 ? std::optional<uint8_t>(Answer[3]) : std::nullopt);
        }
        break;
      }
      Answer.clear();
      ++FRepeatCnt;
      if (t + 1 < Tries) std::this_thread::sleep_for(milliseconds(kTryPauseMs));
    }
  }
  if (!FTransfer) {
    Event(CMM_EV_PERCENT, 100);
    Event(CMM_EV_BUSY, 0.0);
  }
  FPortLock->Unlock();
  return result;
}

int TDevItem::ReceiveRtu(uint8_t* Buf, size_t& Received, size_t Expected) {
  if (FClrRdCnt) Expected = 0;
  if (FDriverMode == 0) {
    Received = ReadWithTimeouts(Buf, Expected == 0 || Expected > mbus::kMaxRtuAnswer ? mbus::kMaxRtuAnswer : Expected);
  } else {
    Received = PollLine(Buf, mbus::kMaxRtuAnswer, Expected, false, kFirstByteWaitMs);
  }
  FTrace.Taken({Buf, Received});  // what came, a spoilt answer or silence too
  bool valid = (Expected == 0 || Received == Expected) && Received >= 4 && mbus::RtuValid(Buf, Received);
  return valid ? 0 : CMM_ERR_NO_ANSWER;
}

int TDevItem::ReceiveAscii(std::vector<uint8_t>& Bytes) {
  uint8_t text[mbus::kMaxAsciiAnswer];
  size_t n = PollLine(text, sizeof text, 0, true, kReadWaitMs);
  FTrace.Taken({text, n});
  bool valid = mbus::AsciiDecode(text, n, Bytes) && Bytes.size() >= 3;
  return valid ? 0 : CMM_ERR_NO_ANSWER;
}

// Driver mode 0: one read of n bytes that the port's time-outs end (30 ms between
// bytes, 1 ms per byte plus 100 ms in all).
size_t TDevItem::ReadWithTimeouts(uint8_t* Buf, size_t n) {
  auto start = TClock::now();
  auto deadline = start + milliseconds(std::min<size_t>(n + 100, kReadWaitMs));
  auto last = start;
  size_t received = 0;
  while (received < n) {
    auto limit = received == 0 ? deadline : std::min(deadline, last + milliseconds(kInterByteMs));
    if (!serial::WaitReadable(FPortFd, limit)) break;
    size_t k = serial::ReadSome(FPortFd, Buf + received, n - received);
    if (k == 0) break;
    received += k;
    last = TClock::now();
  }
  return received;
}

// Mode 1 sleeps between empty reads; mode 2 waits on the line and wakes with the first
// byte. The same gap rule ends both.
void TDevItem::WaitGap(TClock::time_point Until) {
  // A line that reports an error wakes poll at once; the rest of the gap is slept.
  if (FDriverMode == 1 || !serial::WaitReadable(FPortFd, Until)) std::this_thread::sleep_until(Until);
}

// Driver modes 1 and 2 (and every ASCII answer): reads whatever arrives. Waits up to
// FirstWaitMs for the first bytes; then an RTU answer ends with Expected bytes, a full
// buffer, or a silence longer than the gap twice; an ASCII answer with its LF, a full
// buffer or the end of FirstWaitMs.
size_t TDevItem::PollLine(uint8_t* Buf, size_t Room, size_t Expected, bool UntilLineEnd, int FirstWaitMs) {
  const auto gap = milliseconds(GapMs(kBaudRates[FSettings.BaudIndex]));
  const auto start = TClock::now();
  const auto deadline = start + milliseconds(FirstWaitMs);
  size_t received = 0;
  while (received == 0) {
    received = serial::ReadSome(FPortFd, Buf, Room);
    if (received > 0 || TClock::now() >= deadline) break;
    if (FDriverMode == 1) std::this_thread::sleep_until(std::min(deadline, TClock::now() + gap));
    else if (!serial::WaitReadable(FPortFd, deadline)) break;
  }
  auto lineEnd = [&](size_t from) {
    if (!UntilLineEnd) return false;
    for (size_t i = from; i < received; ++i) {
      if (Buf[i] == '\n') {
        received = i + 1;  // what follows belongs to no answer
        return true;
      }
    }
    return false;
  };
  bool done = lineEnd(0);
  auto last = TClock::now();
  // The whole answer has a bound, not only the gaps between its bytes: a line that
  // drips would hold the port, and every device on it, as long as it dripped.
  const auto answerEnd =
      last + milliseconds(AnswerLimitMs(kBaudRates[FSettings.BaudIndex], Expected > 0 ? Expected : Room));
  bool marked = false;
  while (!done && received > 0 && received < Room && !(Expected > 0 && received == Expected)) {
    if (!UntilLineEnd && TClock::now() >= answerEnd) {
      received = 0;  // nothing of a late answer is taken
      break;
    }
    size_t k = serial::ReadSome(FPortFd, Buf + received, Room - received);
    if (k > 0) {
      received += k;
      done = lineEnd(received - k);
      last = TClock::now();
      marked = false;
      continue;
    }
    auto now = TClock::now();
    if (UntilLineEnd) {
      if (now >= deadline) break;
      WaitGap(std::min(deadline, now + gap));
      continue;
    }
    if (now - last > gap) {
      if (marked) break;
      marked = true;
    }
    WaitGap(std::min(answerEnd, now + gap));
  }
  if (FDriverMode != 0) FReciveUs += duration_cast<microseconds>(TClock::now() - start).count();
  return received;
}

int TDevItem::GetDrvStatus(std::string_view Name, std::string& Value) const {
  int64_t v = 0;
  if (Name == "REPEAT_CNT") v = FRepeatCnt;
  else if (Name == "FRAME_CNT") v = FFrameCnt;
  else if (Name == "WAIT_CNT") v = FWaitCnt;
  else if (Name == "RECIVE_TIME") v = static_cast<uint32_t>(FReciveUs / 1000);
  else if (Name == "SEND_TIME") v = static_cast<uint32_t>(FSendUs / 1000);
  else if (Name == "DIVIDE_LEN") v = FDivideLen;
  else if (Name == "DRIVER_MODE") v = FDriverMode;
  else if (Name == "RS485_WAIT") v = FRs485Wait ? 1 : 0;
  else if (Name == "CLR_RDCNT") v = FClrRdCnt ? 1 : 0;
  // Whether the link still serves: 0 once the port is closed or a request got no valid
  // answer, until the device is opened again.
  else if (Name == "LINK") v = FPortFd >= 0 && FAnswering ? 1 : 0;
  else if (Name == "TRACE") {
    Value = FTrace.Value();
    return 0;
  } else return CMM_ERR_RS_BAD_ARGS;
  Value = std::to_string(v);
  return 0;
}

int TDevItem::SetDrvParam(std::string_view Name, std::string_view Value) {
  int64_t v = 0;
  bool number = ParseCmmInt(Value, v);
  if (Name == "DIVIDE_LEN") {
    // A block of no bytes would never end a transfer.
    FDivideLen = !number ? 240 : static_cast<int>(std::clamp<int64_t>(v, 1, 240));
  } else if (Name == "DRIVER_MODE") {
    if (!number) v = 0;
    if (v >= 0 && v <= 2) {
      FDriverMode = static_cast<int>(v);
      if (FPortFd >= 0) Configure();
    }
  } else if (Name == "RS485_WAIT") {
    FRs485Wait = !number || v != 0;
  } else if (Name == "CLR_RDCNT") {
    FClrRdCnt = !number || v != 0;
  } else if (Name == "TRACE") {
    return FTrace.Set(Value) ? 0 : CMM_ERR_RS_BAD_ARGS;
  } else {
    return CMM_ERR_RS_BAD_ARGS;
  }
  return 0;
}

}  // namespace corvanta
