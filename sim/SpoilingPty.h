#pragma once
// A serial line between a module and a device simulator's line, both pseudo-terminals:
// it passes every request and answer until a request that holds a trigger text has
// passed; from then on the answers to the next Count requests of one function are
// spoiled in the way asked for. With kEveryTime the answer to every request that holds
// the trigger is spoiled, as a device that fails at the same point every time would.
// A module opens Path() as its port.
//
// The line speaks Modbus (an answer ends at a pause, the function is the request's
// second byte) or the TCP module's device frames (TLineFrames::Orx: each frame says its
// length in its first four bytes, the request type stands after the channel word).
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimPty.h"

namespace corvanta::sim {

enum class TLineFrames { Modbus, Orx };

enum class TLineSpoil {
  BadCheck,        // the answer with its last checksum byte changed
  CutShort,        // the answer without its last three bytes
  TrailingNoise,   // the answer followed by bytes that belong to nothing
  Garbage,         // 300 bytes of garbage in place of the answer
  Silence,         // no answer
  OneByteAtATime,  // the answer trickles, a byte every 100 ms
};

// The bytes that name a memory address in a request of the TCP module's device frames
// (big-endian), to trigger on the request that reads or writes there.
inline std::string OrxAddressText(uint32_t Adr) {
  return {char(Adr >> 24), char(Adr >> 16 & 0xFF), char(Adr >> 8 & 0xFF), char(Adr & 0xFF)};
}

class SpoilingPty {
public:
  static constexpr int kEveryTime = -1;
  SpoilingPty(const std::string& DevicePath, TLineSpoil Spoil, std::string Trigger, uint8_t Function, int Count,
              TLineFrames Frames = TLineFrames::Modbus)
      : FSpoil(Spoil), FFrames(Frames), FTrigger(std::move(Trigger)), FFunction(Function), FAlso(Function), FLeft(Count) {
    FModule = FLine.TakeMaster();
    FDevice = ::open(DevicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios t{};
    if (FDevice >= 0 && ::tcgetattr(FDevice, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(FDevice, TCSANOW, &t);
    }
    ::fcntl(FModule, F_SETFL, ::fcntl(FModule, F_GETFL) | O_NONBLOCK);
    FThread = std::thread([this] { Run(); });
  }
  ~SpoilingPty() {
    FStop = true;
    FThread.join();
    ::close(FModule);
    if (FDevice >= 0) ::close(FDevice);
  }
  SpoilingPty(const SpoilingPty&) = delete;
  SpoilingPty& operator=(const SpoilingPty&) = delete;

  const std::string& Path() const { return FLine.Path(); }
  // Spoils from the next answer on, as if the trigger had passed.
  void Arm() { FArmed = true; }
  // The answers of requests of this function are counted and spoiled too (a line spoils
  // only what it frames itself: one line in front of another would leave that one out of
  // step with the frames it passes).
  void AlsoSpoil(uint8_t Function) { FAlso = Function; }
  // Answers spoiled so far.
  int Spoiled() const { return FSpoiled; }
  // A request that holds Text opens the device: the line counts it as a connection.
  void CountOpenings(std::string Text) {
    std::lock_guard guard(FOpeningsLock);
    FOpening = std::move(Text);
  }
  int Connections() const {
    std::lock_guard guard(FOpeningsLock);
    return static_cast<int>(FOpenings.size());
  }
  std::vector<std::chrono::steady_clock::time_point> ConnectionTimes() const {
    std::lock_guard guard(FOpeningsLock);
    return FOpenings;
  }

private:
  using TClock = std::chrono::steady_clock;

  static void WriteAll(int Fd, const std::string& Bytes) {
    for (size_t done = 0; done < Bytes.size();) {
      ssize_t n = ::write(Fd, Bytes.data() + done, Bytes.size() - done);
      if (n > 0) done += size_t(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // A new request from the module: what is left of a trickling answer belongs to none.
  void FromModule(const std::string& Bytes) {
    if (!FRequestOpen) {
      FRequest.clear();
      FTrickle.clear();
      FRequestOpen = true;
    }
    FRequest += Bytes;
    WriteAll(FDevice, Bytes);
  }

  // The device's answer, whole (a pause on the line ended it).
  void Answer(std::string A) {
    FRequestOpen = false;
    {
      std::lock_guard guard(FOpeningsLock);
      if (!FOpening.empty() && FRequest.find(FOpening) != std::string::npos) FOpenings.push_back(TClock::now());
    }
    const bool holdsTrigger = FRequest.find(FTrigger) != std::string::npos;
    if (!FArmed && holdsTrigger) FArmed = true;
    const size_t at = FFrames == TLineFrames::Orx ? 6 : 1;
    const bool spoil = FRequest.size() > at && (uint8_t(FRequest[at]) == FFunction || uint8_t(FRequest[at]) == FAlso) &&
                       (FLeft == kEveryTime ? holdsTrigger : FArmed && FLeft > 0);
    if (!spoil) {
      WriteAll(FModule, A);
      return;
    }
    if (FLeft != kEveryTime) --FLeft;
    ++FSpoiled;
    switch (FSpoil) {
      case TLineSpoil::BadCheck: A.back() = char(A.back() ^ 0x5A); break;
      case TLineSpoil::CutShort: A.resize(A.size() > 3 ? A.size() - 3 : 1); break;
      case TLineSpoil::TrailingNoise: A += std::string("\x13\x37\xC0\xDE", 4); break;
      case TLineSpoil::Garbage: {
        A.assign(300, '\0');
        uint32_t x = 0x9E3779B9u;
        for (char& c : A) {
          x = x * 1664525u + 1013904223u;
          c = static_cast<char>(x >> 24);
        }
        break;
      }
      case TLineSpoil::Silence: return;
      case TLineSpoil::OneByteAtATime:
        FTrickle = A;
        FNextByte = TClock::now();
        return;
    }
    WriteAll(FModule, A);
  }

  // The length of the whole device frame at the front of Bytes; 0 while it is not whole.
  static size_t OrxFrameLength(const std::string& Bytes) {
    if (Bytes.size() < 4) return 0;
    const size_t n = 4 + (size_t(uint8_t(Bytes[0])) << 24 | size_t(uint8_t(Bytes[1])) << 16 |
                          size_t(uint8_t(Bytes[2])) << 8 | uint8_t(Bytes[3]));
    return Bytes.size() >= n ? n : 0;
  }

  void Run() {
    char buf[4096];
    std::string answer;
    auto lastAnswerByte = TClock::now();
    while (!FStop) {
      pollfd fds[2] = {{FModule, POLLIN, 0}, {FDevice, POLLIN, 0}};
      ::poll(fds, 2, 2);
      ssize_t n;
      while ((n = ::read(FModule, buf, sizeof buf)) > 0) FromModule(std::string(buf, size_t(n)));
      while ((n = ::read(FDevice, buf, sizeof buf)) > 0) {
        answer.append(buf, size_t(n));
        lastAnswerByte = TClock::now();
      }
      if (FFrames == TLineFrames::Orx) {
        for (size_t n; (n = OrxFrameLength(answer)) != 0; answer.erase(0, n)) Answer(answer.substr(0, n));
      } else if (!answer.empty() && TClock::now() - lastAnswerByte > std::chrono::milliseconds(3)) {
        Answer(answer);
        answer.clear();
      }
      if (!FTrickle.empty() && TClock::now() >= FNextByte) {
        WriteAll(FModule, FTrickle.substr(0, 1));
        FTrickle.erase(0, 1);
        FNextByte = TClock::now() + std::chrono::milliseconds(100);
      }
    }
  }

  SimPty FLine;
  int FModule = -1, FDevice = -1;
  TLineSpoil FSpoil;
  TLineFrames FFrames;
  std::string FTrigger;
  uint8_t FFunction;
  std::atomic<uint8_t> FAlso;
  int FLeft;
  std::atomic<bool> FArmed{false};
  bool FRequestOpen = false;
  std::string FRequest, FTrickle;
  TClock::time_point FNextByte{};
  std::atomic<int> FSpoiled{0};
  mutable std::mutex FOpeningsLock;
  std::string FOpening;
  std::vector<TClock::time_point> FOpenings;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace corvanta::sim
