#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimDevice.h"

namespace corvanta::sim {

// One request as the simulated device received it: its bytes from the device number
// on, without the checksum.
struct MbusRequest {
  uint8_t Device = 0;
  uint8_t Function = 0;
  std::vector<uint8_t> Pdu;
};

struct MbusOptions {
  bool Ascii = false;            // the line's framing: RTU or ASCII
  uint8_t Address = 1;           // the device number it answers to (0 = broadcast, never answered)
  bool AnswerTerminal46 = true;  // false: function 46 stays unanswered, as on older panels
  size_t ListingPart = 240;      // bytes of a listing per answer
  int PaceBaud = 0;              // > 0: each answer waits as long as the request and the
                                 // answer would take on a line of this rate (10 bits a byte)
};

// A fault applied to the answer of a matching request.
struct MbusFault {
  enum Kind {
    Silence,    // no answer
    BadCheck,   // the answer with a wrong checksum
    Exception,  // an exception answer with Code (and Sub when >= 0) instead
    Short,      // the answer one byte shorter, with a correct checksum
    Foreign,    // the answer as from another device number
    Pause,      // the answer's first half, DelayMs of silence, then the rest
    Drip,       // the answer a byte at a time, DelayMs apart
  };
  Kind What = Silence;
  uint8_t Function = 0;  // 0 = any
  int Skip = 0;          // matching requests to let pass first
  int Times = 1;         // -1 = always
  int Code = 0;
  int Sub = -1;
  int DelayMs = 0;
};

// The device side of the Modbus module on a pseudo-terminal: the simulator holds the
// master side and serves one SimDevice through its slave path, which tests enter as a
// "COM n" port. Standard functions work on the simulator's own coil and register tables;
// the extended functions reach the device's memory, control bytes and file session.
// File-session statuses go back as exception 4 with the negated status word's low byte
// as sub-code (status -17 arrives as 100 + 17); other device errors as exception 2
// (address the device does not have), 3 (value refused) or 4 (other failures).
class ModbusSimulator {
public:
  explicit ModbusSimulator(SimDevice& device, MbusOptions options = {});
  ~ModbusSimulator();
  ModbusSimulator(const ModbusSimulator&) = delete;
  ModbusSimulator& operator=(const ModbusSimulator&) = delete;

  // The path a module opens (the pseudo-terminal's slave).
  const std::string& SlavePath() const { return FSlavePath; }

  void SetOptions(const MbusOptions& options);
  MbusOptions Options() const;
  void Inject(const MbusFault& fault);
  size_t PendingFaults() const;
  void ClearFaults();

  std::vector<MbusRequest> Requests() const;
  void ClearRequests();
  bool WaitForRequests(size_t n, std::chrono::milliseconds timeout) const;
  size_t CountRequests(uint8_t function) const;
  // Frames that failed their checksum or could not be framed: bytes of two requests
  // mixed on the line end up here.
  size_t BadFrames() const;

  // ---- the standard Modbus tables, 65536 entries each (address = request address)
  void SetCoils(uint16_t address, const std::vector<uint8_t>& values);
  void SetInputs(uint16_t address, const std::vector<uint8_t>& values);
  void SetHolding(uint16_t address, const std::vector<uint16_t>& values);
  void SetInputRegs(uint16_t address, const std::vector<uint16_t>& values);
  std::vector<uint8_t> Coils(uint16_t address, size_t n) const;
  std::vector<uint16_t> Holding(uint16_t address, size_t n) const;

  // ---- the operator panel and the short status of the extended functions
  void SetScreen(std::string text);
  std::vector<uint8_t> Keys() const;
  void SetShortStatus(std::string eightChars, uint32_t value);

private:
  void Loop();
  void Serve(const std::vector<uint8_t>& pdu);
  std::vector<uint8_t> Handle(const std::vector<uint8_t>& q, const MbusOptions& o);
  std::vector<uint8_t> HandleFile(const std::vector<uint8_t>& q, const MbusOptions& o);
  void Send(std::vector<uint8_t> answer, const MbusOptions& o, size_t requestBytes, const MbusFault* fault);

  SimDevice& FDevice;
  int FMaster = -1;
  int FSlave = -1;  // kept open so that the master never sees the line hang up
  int FWake[2] = {-1, -1};
  std::string FSlavePath;
  std::thread FThread;

  mutable std::mutex FMutex;
  mutable std::condition_variable FChanged;
  MbusOptions FOptions;
  std::deque<MbusFault> FFaults;
  std::vector<MbusRequest> FRequests;
  size_t FBadFrames = 0;
  std::vector<uint8_t> FCoils, FInputs;
  std::vector<uint16_t> FHolding, FInputRegs;
  std::string FScreen = "READY";
  std::vector<uint8_t> FKeys;
  std::string FStatusText = "RUN     ";
  uint32_t FStatusValue = 0;
};

}  // namespace corvanta::sim
