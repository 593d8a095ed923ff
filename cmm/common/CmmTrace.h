#pragma once
// The frame trace of a module's device: every request it sends and every answer it
// takes, in hex, one line each, for a field engineer in front of a device that
// misbehaves. Off by default. The driver switches it on with the module parameter
// "TRACE" (cmm/ModuleInterface.h), whose value names the write end of its message
// pipe: the lines join the driver's own there, and so reach the message pane and its
// log. While off, a frame costs the trace one atomic load.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvanta {

// The most bytes a line shows of a frame's start and of its end: a longer frame (a
// memory block of 8 KiB) shows both, with the count of the bytes left out between.
constexpr size_t kTraceHead = 32;
constexpr size_t kTraceTail = 16;

// The bytes in hex, "01 03 00 0A", bounded as above. Second, when given, continues
// First (a header and its payload held apart).
std::string HexDump(std::span<const uint8_t> First, std::span<const uint8_t> Second = {});

class TCmmTrace {
public:
  // Subject names the link in every line ("OrxTcp 10.0.0.5:8040").
  explicit TCmmTrace(std::string Subject) : FSubject(std::move(Subject)) {}

  // The parameter's value: "0" off, a descriptor above 0 on (the lines go there). False,
  // and nothing changed, for a value that is no such number.
  bool Set(std::string_view Value);
  // The value as the module's status answers it.
  std::string Value() const { return std::to_string(FFd.load(std::memory_order_relaxed)); }
  bool On() const { return FFd.load(std::memory_order_relaxed) > 0; }

  // A request sent: "Subject: > n: bytes".
  void Sent(std::span<const uint8_t> First, std::span<const uint8_t> Second = {}) const {
    if (On()) Frame('>', First, Second);
  }
  // An answer taken, whole or not: "Subject: < n: bytes".
  void Taken(std::span<const uint8_t> First, std::span<const uint8_t> Second = {}) const {
    if (On()) Frame('<', First, Second);
  }
  // A request that got no answer: "Subject: < none (code)".
  void NoAnswer(int Code) const {
    if (On()) Line("< none (" + std::to_string(Code) + ")");
  }

private:
  void Frame(char Direction, std::span<const uint8_t> First, std::span<const uint8_t> Second) const;
  void Line(const std::string& Text) const;
  const std::string FSubject;
  std::atomic<int> FFd{0};
};

}  // namespace corvanta
