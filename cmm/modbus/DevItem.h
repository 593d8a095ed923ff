#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "CmmProgress.h"
#include "CmmTrace.h"
#include "SerialLine.h"
#include "SharedPorts.h"

namespace corvanta {

enum class TMbusMode : uint8_t { Rtu = 0, Ascii = 1 };

// Line settings of a connection string "MCOM;<port>;<device>[;<rate>[;RTU|ASCII[;N|E|O]]]".
struct TDevSettings {
  int32_t PortNr = 0;
  int32_t DevNr = 0;
  uint8_t BaudIndex = 12;
  TMbusMode Mode = TMbusMode::Rtu;
  TParity Parity = TParity::None;
};

// The rates by baud index 0-12.
extern const int kBaudRates[13];
// The settings of a connection string; false when its sign is not "MCOM" or an item is
// invalid.
bool ParseConnStr(std::string_view ConnStr, TDevSettings& Settings);

// One device on a serial line: its settings, the port it shares with other devices and
// processes, the counters and parameters, and the transaction with tries.
class TDevItem {
public:
  TDevItem(int32_t AccId, const TDevSettings& Settings, TSharedPorts& Ports);
  ~TDevItem();

  int32_t AccId() const { return FAccId; }
  const TDevSettings& Settings() const { return FSettings; }
  TCmmProgress& Progress() { return FProgress; }
  void SetBreakFlag(bool On) { FBreak = On; }
  int PortHandle() const { return FPortFd; }
  // "COM n (device)": the port and the device the settings map it to, for messages;
  // PortPath the device alone.
  std::string PortName() const;
  std::string PortPath() const;

  // Open, Close and Configure wait for a transaction of this device that another thread
  // is running, so that the port is never taken away in the middle of one.
  int Open();
  // Non-zero once the port is released.
  int Close();
  // Applies the line settings to the open port under the port's lock; 0, 12, 14 or 16.
  int Configure();

  // Sends Function with Data to the device, up to Tries times, and receives the answer.
  // Expected: the RTU answer frame length, 0 for any. Answer receives the answer's bytes
  // from the device number on, without the checksum. Result 0 or a module code.
  int Transact(int Tries, uint8_t Function, const std::vector<uint8_t>& Data, int Expected,
               std::vector<uint8_t>& Answer);
  // One try that, failing, leaves the link as it was: the caller tries again its own way
  // and calls LinkLost when it gives up.
  int TryOnce(uint8_t Function, const std::vector<uint8_t>& Data, std::vector<uint8_t>& Answer);
  void LinkLost() { FAnswering = false; }

  // Progress of multi-block operations: while set, single requests send no events.
  void BeginTransfer();
  void EndTransfer(double Amount);
  void Event(int Ev, double Value) { FProgress.Event(FAccId, Ev, Value); }

  // The request number of the file session: 1 ... 65535, then 1 again.
  uint16_t NextRequestNr();

  // Driver parameters and counters by name; 18 for an unknown name.
  int GetDrvStatus(std::string_view Name, std::string& Value) const;
  int SetDrvParam(std::string_view Name, std::string_view Value);
  int DivideLen() const { return FDivideLen; }

  // The receive gap of driver modes 1 and 2 in ms at this rate.
  static int GapMs(int Rate);
  // The longest an RTU answer of Bytes bytes may take from its first byte in driver
  // modes 1 and 2; one that takes longer counts as no answer.
  static int AnswerLimitMs(int Rate, size_t Bytes);

private:
  int CloseLocked();
  int ConfigureLocked();
  // Waits for the line's lock, given up at once on a close (and on a break when
  // Breakable: a transaction); 0, 15 or 16.
  int LockPort(bool Breakable);
  int ReceiveRtu(uint8_t* Buf, size_t& Received, size_t Expected);
  int ReceiveAscii(std::vector<uint8_t>& Bytes);
  int Exchange(int Tries, uint8_t Function, const std::vector<uint8_t>& Data, int Expected,
               std::vector<uint8_t>& Answer);
  size_t ReadWithTimeouts(uint8_t* Buf, size_t n);
  size_t PollLine(uint8_t* Buf, size_t Room, size_t Expected, bool UntilLineEnd, int FirstWaitMs);
  void WaitGap(serial::TClock::time_point Until);
  int64_t NowMs() const;

  const int32_t FAccId;
  const TDevSettings FSettings;
  TSharedPorts& FPorts;
  TCmmProgress FProgress;
  // The frames on the line, as sent and as received ("TRACE").
  TCmmTrace FTrace;
  std::atomic<bool> FBreak{false};
  // How many Close calls wait for the device: a transaction waiting for the line gives way.
  std::atomic<int> FClosing{0};
  // Held while the port is in use by this device: a transaction, opening, closing.
  std::recursive_mutex FUse;
  std::atomic<int> FPortFd{-1};
  TFileLock* FPortLock = nullptr;
  int64_t FLastActivity;
  bool FTransfer = false;
  uint16_t FRequestNr = 0;

  std::atomic<uint32_t> FFrameCnt{0}, FRepeatCnt{0}, FWaitCnt{0};
  std::atomic<int64_t> FReciveUs{0}, FSendUs{0};
  std::atomic<int> FDivideLen{128};
  std::atomic<int> FDriverMode{2};
  std::atomic<bool> FRs485Wait{false};
  std::atomic<bool> FClrRdCnt{false};
  // Cleared by a request that got no valid answer in all its tries, until the device is
  // opened again: the line or the device went astray, and the caller reopens it.
  std::atomic<bool> FAnswering{true};
  int FSemWaitMs = 5000;
};

}  // namespace corvanta
