#pragma once
// A TCP proxy on 127.0.0.1 between a device's module and the simulator: it passes every
// request and answer (frames of a 4-byte big-endian length and that many bytes) until a
// request that holds a trigger text has passed; the answer to the next file-session
// request of the sub-command asked for ('@' a file read, '8' a shell command) from that
// one on is spoiled in the way asked for, once. Connections made later pass everything,
// unless more connections are to be spoiled so (Times), each once; with kEveryTime every
// request that holds the trigger is, on every connection (SpoilAtMost bounds how many in
// all). LateCopy spoils every data answer of the transfer the trigger starts (file reads
// of the sub-command, or a memory recording's pieces) whose previous answer was one too
// (with SpoilLater, only the Nth). CopyEveryAnswer needs no trigger: each request, as it
// arrives, meets a copy of the answer before it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ProxyLoop.h"

namespace apptest {

enum class TSpoil {
  Garbage,                   // 4 kB of garbage in place of the answer, then nothing
  HugeLengthThenSilence,     // a length of 0x7FFFFFF0, then nothing
  AllOnesLengthThenSilence,  // a length of 0xFFFFFFFF, then nothing
  ZeroLength,                // the answer with a length of 0
  LengthFour,                // the answer with a length of 4
  HalfThenClose,             // half of the answer, then the connection closed
  HalfThenReset,             // half of the answer, then the connection reset
  Silence,                   // nothing more, the connection kept open
  OneBytePerSecond,          // the answer trickles, one byte a second
  HalfThenSilence,           // half of the answer, then nothing
  CloseAtOnce,               // the connection closed in place of the answer
  PreviousAgain,             // the previous answer once more in place of this one
  PreviousThenRight,         // the previous answer once more, then this one: an answer came twice
  Garbled,                   // the answer whole, but every byte after its header changed
  LateCopy,                  // the previous answer once more, alone, in place of this one,
                             // which follows in front of the next answer or a moment later:
                             // a repeated answer that raced the next request
  FlipMoving,                // the answer whole, one digit of its text made a letter: the
                             // first of its second line, then of its third, ... (another
                             // place at each spoil)
  FlipSame,                  // the same, always at the first digit of its second line
  CopyEveryAnswer,           // every answer once more, as the next request arrives
};

enum class TSpoilState { Pass, Mute, Trickle };

// A link with the frames it has seen and what is being done to its answers.
struct TSpoilLink : TProxyLink {
  std::string Requests, Answers;  // bytes of frames not yet whole
  uint64_t RequestCount = 0, AnswerCount = 0;
  bool Armed = false, ArmedBefore = false;
  int64_t SpoilIndex = -1;
  int Passed = 0;      // answers of the kind let pass since arming
  int MemoryLeft = 0;  // memory answers to let pass after a recording's first piece
  TSpoilState State = TSpoilState::Pass;
  std::string Trickle, Previous;
  std::chrono::steady_clock::time_point NextByte{};
  // LateCopy: what each request waiting for its answer reads ('D' a data file, 'R'
  // memory, 0 else), whether the last answer was a data answer of the transfer, and the
  // answer held back until the next answer or HeldUntil.
  std::string Kinds;
  bool PreviousData = false;
  std::string Held;
  std::chrono::steady_clock::time_point HeldUntil{};
};

class TSpoilingProxy : private TProxySteps<TSpoilLink> {
public:
  static constexpr int kEveryTime = -1;
  // An empty trigger spoils the first such answer.
  TSpoilingProxy(uint16_t Upstream, TSpoil Spoil, std::string Trigger, char Sub = '@', int Times = 1)
      : FSpoil(Spoil), FTrigger(std::move(Trigger)), FSub(Sub), FTimes(Times),
        FLoop(ListenOnLoopback(Port), Upstream, *this) {}

  uint16_t Port = 0;
  // From now on the answer spoiled is, instead, the first piece of a whole recording read
  // from a recorder's memory (a memory read that begins with the header of the recording
  // of that number: a Trvk recorder's "H:" recordings), as often as Times says.
  void SpoilMemoryRecording(uint32_t Number) { FMemoryRecording = Number; }
  // The answer spoiled is the Nth after the one that would be (file reads of the
  // sub-command, or memory reads after a recording's first piece): one of the middle of
  // a transfer, whose previous answer is of the same kind and length.
  void SpoilLater(int N) { FLater = N; }
  // The answer spoiled is, instead, the one to a request of this type (0xFE the version
  // query's acknowledgement of an opening), whatever its sub-command.
  void SpoilRequestType(uint8_t Type) { FType = Type; }
  // Connections before the Nth (from 1) pass everything.
  void SpoilFromConnection(int N) { FFirstConnection = N; }
  // No more than N answers are spoiled in all, whatever the connections: the link is clean
  // after them.
  void SpoilAtMost(int N) { FMost = N; }
  // Connections accepted so far.
  int Connections() const { return FLoop.Connections(); }
  // The answer has been spoiled.
  bool Spoiled() const { return FSpoiled; }
  // Answers spoiled so far.
  int SpoiledCount() const { return FSpoiledCount; }
  // When each connection was accepted, in order.
  std::vector<std::chrono::steady_clock::time_point> ConnectionTimes() const {
    std::lock_guard guard(FTimesLock);
    return FConnectionTimes;
  }

private:
  using TClock = std::chrono::steady_clock;
  using TLink = TSpoilLink;
  using TState = TSpoilState;

  static uint32_t Length(const std::string& B) {
    return uint32_t(uint8_t(B[0])) << 24 | uint32_t(uint8_t(B[1])) << 16 | uint32_t(uint8_t(B[2])) << 8 |
           uint8_t(B[3]);
  }
  // Whole frames at the front of Buf, taken off it.
  static std::vector<std::string> TakeFrames(std::string& Buf) {
    std::vector<std::string> frames;
    while (Buf.size() >= 4 && Buf.size() - 4 >= Length(Buf)) {
      size_t n = 4 + Length(Buf);
      frames.push_back(Buf.substr(0, n));
      Buf.erase(0, n);
    }
    return frames;
  }

  void Accepted(TLink& L) override {
    std::lock_guard guard(FTimesLock);
    FConnectionTimes.push_back(TClock::now());
    // A connection before the first to spoil passes everything, as if armed before.
    L.ArmedBefore = static_cast<int>(FConnectionTimes.size()) < FFirstConnection;
  }
  void Round(std::vector<std::unique_ptr<TLink>>& Links) override {
    for (auto& l : Links)
      if (l->Client >= 0) {
        TrickleOn(*l);
        if (!l->Held.empty() && TClock::now() >= l->HeldUntil) ReleaseHeld(*l);
      }
  }
  void ReleaseHeld(TLink& L) {
    SendAll(L.Client, L.Held);
    L.Held.clear();
  }

  void FromClient(TLink& L, const char* Data, size_t Size) override {
    const std::string Bytes(Data, Size);
    SendAll(L.Upstream, Bytes);
    L.Requests += Bytes;
    for (const std::string& f : TakeFrames(L.Requests)) {
      if (FSpoil == TSpoil::CopyEveryAnswer) {
        if (!L.Previous.empty() && SendAll(L.Client, L.Previous)) {
          FSpoiled = true;
          ++FSpoiledCount;
        }
        continue;
      }
      if (FSpoil == TSpoil::LateCopy) {
        const bool again = FTimes == kEveryTime || (FArmings < FTimes && !L.ArmedBefore);
        if (again && !FTrigger.empty() && f.find(FTrigger) != std::string::npos) {
          ++FArmings;
          L.Armed = L.ArmedBefore = true;
          L.Passed = 0;
        }
        L.Kinds += f.size() >= 8 && f[6] == 'F' && f[7] == FSub ? 'D' : f.size() >= 8 && f[6] == 'R' ? 'R' : '\0';
        ++L.RequestCount;
        continue;
      }
      const bool again = FTimes == kEveryTime || (FArmings < FTimes && !L.ArmedBefore);
      if (again && (FTrigger.empty() || f.find(FTrigger) != std::string::npos)) {
        ++FArmings;
        L.Armed = L.ArmedBefore = true;
        L.Passed = 0;
      }
      // Type 'F' and the sub-command, after the length and the channel word (or the type
      // asked for).
      const bool kind = FType ? f.size() >= 7 && uint8_t(f[6]) == FType : f.size() >= 8 && f[6] == 'F' && f[7] == FSub;
      if (L.Armed && kind && L.Passed++ == FLater) {
        L.Armed = false;
        L.SpoilIndex = static_cast<int64_t>(L.RequestCount);
      }
      ++L.RequestCount;
    }
  }

  void FromUpstream(TLink& L, const char* Data, size_t Size) override {
    const std::string Bytes(Data, Size);
    L.Answers += Bytes;
    for (const std::string& f : TakeFrames(L.Answers)) {
      const auto index = static_cast<int64_t>(L.AnswerCount++);
      if (FSpoil == TSpoil::LateCopy) {
        LateCopyStep(L, f);
        continue;
      }
      if (L.State == TState::Mute || L.Client < 0) continue;
      if (L.State == TState::Trickle) L.Trickle += f;
      else if ((index == L.SpoilIndex || MemoryRecordingToSpoil(L, f)) && (FMost < 0 || FSpoiledCount < FMost))
        SpoilAnswer(L, f);
      else SendAll(L.Client, f);
      L.Previous = f;
    }
  }

  // A memory read's answer (type 'R') of more than a header that begins with the header
  // of the recording asked for: its marker (either recorder version) and its number.
  bool RecordingStart(const std::string& F) const {
    constexpr size_t kPayload = 22, kHeader = 196;
    if (FMemoryRecording == 0 || F.size() <= kPayload + kHeader || F[6] != 'R') return false;
    const uint32_t marker = Length(F.substr(kPayload + 4, 4)), number = Length(F.substr(kPayload + 20, 4));
    return (marker == 0x2537AB22u || marker == 0x2537AC22u) && number == FMemoryRecording;
  }
  // The first piece of the recording asked for; with SpoilLater, the Nth memory answer
  // after that one.
  bool MemoryRecordingToSpoil(TLink& L, const std::string& F) const {
    constexpr size_t kPayload = 22;
    if (FMemoryRecording == 0 || F.size() <= kPayload || F[6] != 'R') return false;
    if (FTimes != kEveryTime && FSpoiledCount >= FTimes) return false;
    if (L.MemoryLeft > 0) return --L.MemoryLeft == 0;
    if (!RecordingStart(F)) return false;
    L.MemoryLeft = FLater;
    return FLater == 0;
  }

  // LateCopy: an answer of the transfer armed, whose previous answer was one too, is
  // held back and the previous one sent again in its place; the transfer ends at the
  // first answer that is not a data answer.
  void LateCopyStep(TLink& L, const std::string& F) {
    const char kind = L.Kinds.empty() ? '\0' : L.Kinds.front();
    if (!L.Kinds.empty()) L.Kinds.erase(0, 1);
    if (kind == 'R' && RecordingStart(F) &&
        (FTimes == kEveryTime || (FArmings < FTimes && !L.ArmedBefore))) {
      ++FArmings;
      L.Armed = L.ArmedBefore = true;
      L.Passed = 0;
    }
    // A memory recording's pieces are the reads of whole blocks: headers and bytes are less.
    const bool data = L.Armed && (kind == 'D' || (kind == 'R' && F.size() >= 22 + 1024));
    // With SpoilLater, only the Nth data answer after the transfer's first.
    const bool spoil = data && L.PreviousData && (FLater == 0 || L.Passed == FLater);
    if (data) ++L.Passed;
    // The answer held back goes in front of the next one, or alone a moment later.
    if (L.Client >= 0) {
      if (spoil) {
        FSpoiled = true;
        ++FSpoiledCount;
        SendAll(L.Client, L.Held + L.Previous);
        L.Held = F;
        L.HeldUntil = TClock::now() + std::chrono::milliseconds(30);
      } else {
        SendAll(L.Client, L.Held + F);
        L.Held.clear();
      }
    }
    if (!data && L.PreviousData) L.Armed = false;  // the transfer has ended
    L.PreviousData = data;
    L.Previous = F;
  }

  void SpoilAnswer(TLink& L, const std::string& F) {
    FSpoiled = true;
    ++FSpoiledCount;
    const std::string half = F.substr(0, F.size() / 2);
    switch (FSpoil) {
      case TSpoil::Garbage: {
        std::string g(4096, '\0');
        uint32_t x = 0x9E3779B9u;
        for (char& c : g) {
          x = x * 1664525u + 1013904223u;
          c = static_cast<char>(x >> 24);
        }
        SendAll(L.Client, g);
        L.State = TState::Mute;
        break;
      }
      case TSpoil::HugeLengthThenSilence:
        SendAll(L.Client, std::string("\x7F\xFF\xFF\xF0", 4));
        L.State = TState::Mute;
        break;
      case TSpoil::AllOnesLengthThenSilence:
        SendAll(L.Client, std::string("\xFF\xFF\xFF\xFF", 4));
        L.State = TState::Mute;
        break;
      case TSpoil::ZeroLength: SendAll(L.Client, std::string(4, '\0') + F.substr(4)); break;
      case TSpoil::LengthFour: SendAll(L.Client, std::string("\0\0\0\x04", 4) + F.substr(4)); break;
      case TSpoil::HalfThenClose:
        SendAll(L.Client, half);
        L.Close();
        break;
      case TSpoil::HalfThenReset:
        SendAll(L.Client, half);
        L.Close(true);
        break;
      case TSpoil::Silence: L.State = TState::Mute; break;
      case TSpoil::OneBytePerSecond:
        L.State = TState::Trickle;
        L.Trickle = F;
        L.NextByte = TClock::now();
        break;
      case TSpoil::HalfThenSilence:
        SendAll(L.Client, half);
        L.State = TState::Mute;
        break;
      case TSpoil::CloseAtOnce: L.Close(); break;
      case TSpoil::PreviousAgain: SendAll(L.Client, L.Previous.empty() ? F : L.Previous); break;
      case TSpoil::PreviousThenRight: SendAll(L.Client, L.Previous + F); break;
      case TSpoil::LateCopy: break;  // its own steps
      case TSpoil::FlipMoving:
      case TSpoil::FlipSame: SendAll(L.Client, Flipped(F, FSpoil == TSpoil::FlipSame ? 1 : FSpoiledCount.load())); break;
      case TSpoil::CopyEveryAnswer: break;  // its own step
      case TSpoil::Garbled: {
        std::string g = F;
        for (size_t i = 22; i < g.size(); ++i) g[i] = char(g[i] ^ 0x5A);  // after length, channel, header
        SendAll(L.Client, g);
        break;
      }
    }
  }

  // F with the first digit of its payload's text after Line line ends made a letter (or
  // its first digit, when the text has fewer lines).
  static std::string Flipped(std::string F, int Line) {
    constexpr size_t kPayload = 22;  // after length, channel, header
    size_t at = kPayload;
    for (int n = 0; n < Line; ++n)
      if (const size_t end = F.find('\n', at); end != std::string::npos) at = end + 1;
    at = F.find_first_of("0123456789", at);
    if (at == std::string::npos) at = F.find_first_of("0123456789", kPayload);
    if (at != std::string::npos) F[at] = char(F[at] ^ 0x40);  // '0'..'9' become 'p'..'y'
    return F;
  }

  void TrickleOn(TLink& L) {
    if (L.State != TState::Trickle || L.Trickle.empty() || TClock::now() < L.NextByte) return;
    SendAll(L.Client, L.Trickle.substr(0, 1));
    L.Trickle.erase(0, 1);
    L.NextByte = TClock::now() + std::chrono::seconds(1);
  }

  TSpoil FSpoil;
  std::string FTrigger;
  char FSub;
  int FTimes;
  std::atomic<uint32_t> FMemoryRecording{0};
  std::atomic<int> FLater{0};
  std::atomic<int> FMost{-1};
  std::atomic<uint8_t> FType{0};
  std::atomic<int> FFirstConnection{1};
  int FArmings = 0;
  std::atomic<int> FSpoiledCount{0};
  mutable std::mutex FTimesLock;
  std::vector<TClock::time_point> FConnectionTimes;
  std::atomic<bool> FSpoiled{false};
  TProxyLoop<TLink> FLoop;
};

}  // namespace apptest
