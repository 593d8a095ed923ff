/*
 * Turns frames into bounded hex text and writes each as one line to the pipe whose descriptor Set
 * stored. Frame joins direction, length and the bytes from HexDump; Line adds the subject and
 * writes. The descriptor is the only state that changes, and it is atomic.
 */
#include "CmmTrace.h"

#include <charconv>

#include "PaneMarkup.h"
#include "PipeWrite.h"

namespace corvanta {

namespace {

void PutHex(std::string& Out, uint8_t B) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (!Out.empty() && Out.back() != ' ') Out += ' ';
  Out += kDigits[B >> 4];
  Out += kDigits[B & 0x0F];
}

}  // namespace

std::string HexDump(std::span<const uint8_t> First, std::span<const uint8_t> Second) {
  const size_t total = First.size() + Second.size();
  auto at = [&](size_t i) { return i < First.size() ? First[i] : Second[i - First.size()]; };
  const bool cut = total > kTraceHead + kTraceTail;
  std::string out;
  out.reserve(3 * (kTraceHead + kTraceTail) + 32);
  const size_t head = cut ? kTraceHead : total;
  for (size_t i = 0; i < head; ++i) PutHex(out, at(i));
  if (!cut) return out;
  // With 100 bytes in all, the first 32 are shown, then " ... 52 bytes ...", then bytes 84 to 99.
  out += " ... " + std::to_string(total - kTraceHead - kTraceTail) + " bytes ...";
  for (size_t i = total - kTraceTail; i < total; ++i) PutHex(out, at(i));
  return out;
}

bool TCmmTrace::Set(std::string_view Value) {
  int fd = 0;
  const auto [end, ec] = std::from_chars(Value.data(), Value.data() + Value.size(), fd);
  // The end check refuses trailing characters such as "5x"; an empty value fails through ec.
  if (ec != std::errc() || end != Value.data() + Value.size() || fd < 0) return false;
  FFd.store(fd, std::memory_order_relaxed);
  return true;
}

void TCmmTrace::Frame(char Direction, std::span<const uint8_t> First, std::span<const uint8_t> Second) const {
  std::string text(1, Direction);
  text += " " + std::to_string(First.size() + Second.size()) + ":";
  if (!First.empty() || !Second.empty()) text += " " + HexDump(First, Second);
  Line(text);
}

void TCmmTrace::Line(const std::string& Text) const {
  // Loaded once for both test and write, since Set may switch the trace off after the caller's
  // On() check.
  const int fd = FFd.load(std::memory_order_relaxed);
  // One write a line, far below PIPE_BUF: lines of several devices never mix.
  if (fd > 0) WriteToPipe(fd, PaneLine(TSeverity::Normal, FSubject, Text));
}

}  // namespace corvanta
