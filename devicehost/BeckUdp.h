#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "SimpSock.h"

namespace corvanta {

// Device discovery: sends "0 6 FIND" to the devices' UDP port (broadcast, or one
// address), keeps the socket open for the reply window and reports every device that
// answers. The target port and the local port are parameters so that tests can talk to
// a simulator on 127.0.0.1; the suite's own use keeps 8001 for both.
class TBeckUdp : public TSimpUdp {
public:
  using TReplyEvent = std::function<void(TBeckUdp& Sender, const std::string& FromIP, const std::string& Text,
                                         uint16_t Port)>;
  using TFoundEvent = std::function<void(TBeckUdp& Sender, const std::string& FromIP, const std::string& DevType,
                                         const std::string& DevId)>;
  using TEndEvent = std::function<void(TBeckUdp& Sender)>;
  using TClock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr uint16_t DefaultPort = 8001;
  static constexpr int DefaultReplyWindowMs = 50000;
  static constexpr uint32_t BroadcastAddress = 0xFFFFFFFFu;  // -1: every device on the network
  static constexpr std::string_view FindText = "0 6 FIND";

  explicit TBeckUdp(uint16_t DevicePort = DefaultPort, uint16_t LocalPort = DefaultPort);

  // Opens the socket on the local port (closing an open one), sends Text and restarts
  // the reply window. Returns the send result. The devices answer to the searching
  // socket's port: when the socket cannot take it (another program, maybe another
  // user's, holds it), nothing is sent, the socket is closed and the open's error is
  // returned, ListenProblem saying on what and why; the answers would reach only the
  // program that holds the port.
  int Send(uint32_t Address, std::string_view Text);
  // Why the last Send could not listen: "UDP port 8001: Address already in use"; empty
  // when it could.
  const std::string& ListenProblem() const { return FListenProblem; }
  int SendFind(uint32_t Address) { return Send(Address, FindText); }
  void ReplyWindowEnd();

  void DataReceived() override;
  // Checks one reply text and raises OnReply and OnFound for it.
  void HandleReply(const std::string& Data, const std::string& FromIP, uint16_t FromPort);

  // Event loop for core code and tests: handles replies arriving within MaxWaitMs and
  // ends the reply window when it is due; at most a few hundred replies a call, so a
  // flood does not hold the caller. True while the window is open.
  bool ProcessEvents(int MaxWaitMs);
  bool IsReplyWindowOpen() const { return FTimerEnabled; }

  void SetReplyWindow(int Ms) { FReplyWindowMs = Ms; }
  void SetClock(TClock Clock) { FClock = std::move(Clock); }

  TReplyEvent OnReply;
  TFoundEvent OnFound;
  TEndEvent OnEnd;

private:
  uint16_t FDevicePort;
  uint16_t FLocalPort;
  int FReplyWindowMs = DefaultReplyWindowMs;
  bool FTimerEnabled = false;
  std::string FListenProblem;
  std::chrono::steady_clock::time_point FTimerDue{};
  TClock FClock;
};

}  // namespace corvanta
