#pragma once
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimDevice.h"

namespace corvanta::sim {

// One request as the simulated device received it.
struct SimRequest {
  int Channel = 0;                    // from the channel word; -1 for a word no channel uses
  uint8_t Type = 0;                   // header byte 0
  uint8_t Sub = 0;                    // header byte 1 (file-session sub-command)
  std::array<uint8_t, 16> Header{};
  std::vector<uint8_t> Extra;         // file-session requests only
  std::vector<uint8_t> Payload;
  uint16_t Number = 0;                // file session: request number
  uint32_t Session = 0;               // file session: session id
  std::string Text;                   // file name, path, shell command or client name
};

// A fault the simulator applies to the answer of a matching request.
struct SimFault {
  enum Kind {
    Drop,              // close the connection instead of answering
    DropMidAnswer,     // send the frame up to half of its payload (at least the length), then close
    StallMidAnswer,    // send the frame up to half of its payload, the rest after DelayMs
    Delay,             // answer after DelayMs
    Silence,           // never answer this request
    ErrorAnswer,       // error answer: Code is the version 2 error byte or the version 3 code
    Status,            // file-session answer with status Code; the device does nothing
    WrongLength,       // answer payload Count bytes shorter (or longer, Count < 0)
    ExtraPayload,      // answer with Count more payload bytes than the request allows
    ShortFrame,        // a frame whose length field is below the header size
    WrongType,         // answer type that answers no request
    Twice,             // the previous answer again, then this one: an answer that came twice
    Late,              // the previous answer again, alone; this one after DelayMs, or in front of
                       // the next answer when the next request comes first: a copy that came
                       // late, after the module had sent its next request
    Again,             // this answer, and the same once more after DelayMs
  };
  Kind What = Drop;
  uint8_t Type = 0;    // request type to match, 0 = any
  uint8_t Sub = 0;     // file-session sub-command to match, 0 = any
  int Skip = 0;        // matching requests to let pass first
  int Times = 1;       // how often it applies; -1 = always
  int DelayMs = 0;
  int Code = 0;
  int Count = 0;
};

struct SimOptions {
  int ProtocolVersion = 3;            // 1, 2 or 3
  bool AnswerVersionQuery = true;     // false: a device that does not know the query
  int32_t WriteBlock1 = 4096;         // channel-1 blocks a version 3 device announces
  int32_t ReadBlock1 = 4096;
  size_t ListingPart = 4000;          // bytes of a listing per answer
  bool ListingEndsWithStatus = false; // end a listing with status -25 instead of a 0 byte
};

// The device side of the TCP module's protocol, listening on 127.0.0.1 (an ephemeral
// port unless one is given). Each connection is served by its own thread; requests of
// all connections reach the one device. A test asks, the module carries, and the
// simulator records each request it served, so a test can read what the device saw.
class OrxSimulator {
public:
  explicit OrxSimulator(SimDevice& device, SimOptions options = {}, uint16_t port = 0);
  ~OrxSimulator();
  OrxSimulator(const OrxSimulator&) = delete;
  OrxSimulator& operator=(const OrxSimulator&) = delete;

  uint16_t Port() const { return FPort; }
  // The module's connection string for this simulator: "OTCP;127.0.0.1;<port>".
  std::string ConnStr() const;
  // Serves one more connection on an open stream (the master of a pseudo-terminal whose
  // line a serial module opens), as it serves TCP connections; the stream is closed when
  // the simulator ends. False (the stream closed) when the simulator is stopping.
  bool ServeStream(int fd);

  void SetOptions(const SimOptions& options);
  SimOptions Options() const;

  void Inject(const SimFault& fault);
  void ClearFaults();
  // Faults not yet used up.
  size_t PendingFaults() const;

  std::vector<SimRequest> Requests() const;
  void ClearRequests();
  // The shell command lines the device received, in order.
  std::vector<std::string> ShellCommands() const;
  // Waits until at least n requests have arrived; false after the time-out.
  bool WaitForRequests(size_t n, std::chrono::milliseconds timeout) const;
  // How many requests of a type (and file-session sub-command, 0 = any) arrived.
  size_t CountRequests(uint8_t type, uint8_t sub = 0) const;

  // Answers sent once more by an Again fault so far.
  int RepeatsSent() const;
  // Waits until n such answers have been sent; false after the time-out.
  bool WaitForRepeats(int n, std::chrono::milliseconds timeout) const;

  int ConnectionsAccepted() const;
  int OpenConnections() const;
  // Waits until exactly n connections are open; false after the time-out.
  bool WaitForOpenConnections(int n, std::chrono::milliseconds timeout) const;
  // Closes every open connection now, as a device that restarts.
  void DropConnections();

private:
  struct Connection;
  struct Answer;
  void AcceptLoop();
  // Joins the threads of connections that have ended (under FMutex).
  void ReapConnections();
  struct Input;
  void Serve(Connection& c);
  // Has at least n bytes of the connection in its buffer. Waiting: a new request,
  // waited for first; otherwise the rest of one, most likely in already and taken
  // without a wait.
  bool Fill(int fd, Input& in, size_t n, bool waiting);
  bool WaitStop(std::chrono::milliseconds ms);
  bool TakeFault(const SimRequest& r, SimFault& fault);
  // Fill the answer a, which comes cleared and keeps its buffer from answer to answer.
  void Handle(const SimRequest& r, const SimOptions& o, Answer& a);
  void HandleFile(const SimRequest& r, const SimOptions& o, Answer& a);
  // The answer frame's length field, channel word and header; the payload follows them.
  static std::array<uint8_t, 22> Encode(const SimRequest& r, Answer& a, const SimOptions& o);
  void Record(const SimRequest& r);

  SimDevice& FDevice;
  SimOptions FOptions;
  int FListen = -1;
  int FWake[2] = {-1, -1};
  uint16_t FPort = 0;
  std::thread FAcceptThread;

  mutable std::mutex FMutex;
  mutable std::condition_variable FChanged;
  std::list<Connection> FConnections;
  std::deque<SimFault> FFaults;
  std::vector<SimRequest> FRequests;
  int FAccepted = 0;
  int FRepeats = 0;
  int FOpen = 0;
  bool FStopping = false;
};

}  // namespace corvanta::sim
