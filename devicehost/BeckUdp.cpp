#include "BeckUdp.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "AsciiText.h"
#include "PublicCommands.h"
#include "SafeFile.h"

namespace corvanta {

namespace {

constexpr int kRepliesPerCall = 256;

bool IsHexDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

}  // namespace

TBeckUdp::TBeckUdp(uint16_t DevicePort, uint16_t LocalPort)
    : FDevicePort(DevicePort), FLocalPort(LocalPort), FClock([] { return std::chrono::steady_clock::now(); }) {}

int TBeckUdp::Send(uint32_t Address, std::string_view Text) {
  SetPort(FLocalPort);
  FListenProblem.clear();
  if (const int opened = Open(); opened != 0) {
    // Sent from a port of the system's choice, the search would bring the answers to
    // whoever holds this one.
    FListenProblem = "UDP port " + std::to_string(FLocalPort) + ": " + ErrnoText(errno);
    Close();
    FTimerEnabled = false;
    return opened;
  }
  int result;
  if (Address == BroadcastAddress) {
    SetBroadcast(true);
    result = Broadcast(FDevicePort, Text);
  } else {
    result = SendToAddr(Address, FDevicePort, Text);
  }
  FTimerEnabled = true;
  FTimerDue = FClock() + std::chrono::milliseconds(FReplyWindowMs);
  return result;
}

void TBeckUdp::ReplyWindowEnd() {
  Close();
  FTimerEnabled = false;
  if (OnEnd) OnEnd(*this);
}

void TBeckUdp::DataReceived() {
  TSimpUdp::DataReceived();
  HandleReply(Data(), FromIP(), FromPort());
}

void TBeckUdp::HandleReply(const std::string& Data, const std::string& FromIP, uint16_t FromPort) {
  if (Data.size() < 7 || !IsHexDigits(std::string_view(Data).substr(0, 5)) || Data[5] != ' ') return;
  if (OnReply) OnReply(*this, FromIP, Data, FromPort);
  if (Data[6] != '7') return;
  // The command text's splitting: empty fields dropped, quoted stretches kept whole.
  std::vector<std::string> fields;
  SplitParams(Data.size() > 8 ? std::string_view(Data).substr(8) : "", fields, ';');
  if (fields.size() < 3 || fields[0] != "ACK") return;
  if (OnFound) OnFound(*this, FromIP, std::string(TrimText(fields[1])), std::string(TrimText(fields[2])));
}

bool TBeckUdp::ProcessEvents(int MaxWaitMs) {
  if (!FTimerEnabled) return false;
  auto now = FClock();
  if (now >= FTimerDue) {
    ReplyWindowEnd();
    return false;
  }
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(FTimerDue - now).count();
  int wait = static_cast<int>(std::min<long long>(MaxWaitMs, left));
  // The replies already waiting, a bounded number of them: a flood of datagrams leaves
  // the caller's loop its turn, and the rest are read at the next call.
  for (int n = 0; n < kRepliesPerCall && WaitAndDispatch(wait); ++n) wait = 0;
  if (FClock() >= FTimerDue) {
    ReplyWindowEnd();
    return false;
  }
  return true;
}

}  // namespace corvanta
