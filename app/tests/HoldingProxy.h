#pragma once
// A TCP proxy on 127.0.0.1 in front of a simulator that can hold the requests: while it
// holds, what a client sends waits unread, so the client's call stays under way until the
// test lets it go. It starts holding.
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ProxyLoop.h"

namespace apptest {

class THoldingProxy : private TProxySteps<TProxyLink> {
public:
  explicit THoldingProxy(uint16_t Upstream) : FLoop(ListenOnLoopback(Port), Upstream, *this) {}

  void Hold(bool Value) { FHold = Value; }
  // Connections accepted so far.
  int Connections() const { return FLoop.Connections(); }
  // A client's request waits while the proxy holds.
  bool Holding() const { return FHeld; }

  uint16_t Port = 0;

private:
  void Round(std::vector<std::unique_ptr<TProxyLink>>& Links) override {
    FRoundHold = FHold;
    bool held = false;
    char byte;
    for (const auto& l : Links)
      if (FRoundHold && l->Client >= 0 && ::recv(l->Client, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) held = true;
    FHeld = held;
  }
  // A held client is not read: poll would find it readable at once, again and again.
  bool ReadsClient(const TProxyLink&) const override { return !FRoundHold; }
  void FromClient(TProxyLink& L, const char* Data, size_t Size) override {
    if (!SendAll(L.Upstream, Data, Size)) L.Close();
  }
  void FromUpstream(TProxyLink& L, const char* Data, size_t Size) override {
    if (!SendAll(L.Client, Data, Size)) L.Close();
  }

  std::atomic<bool> FHold{true};
  std::atomic<bool> FHeld{false};
  bool FRoundHold = true;  // FHold as the loop's round began
  TProxyLoop<TProxyLink> FLoop;
};

}  // namespace apptest
