// A scripted driver library for the host's tests: it answers the module commands the
// host sends, logs every command it receives, and has device commands whose outcome
// the test controls. Built in three forms: a driver (STUB_IDENTIFY 2), one that gives
// another identification (STUB_IDENTIFY 1) and one without the Command export.
//
// The device types it serves come from the file "<its path>.devdef" when that exists
// (the text "REFUSE" there makes it refuse "GET_DEV_DEF"), else the one type "STUB".
//
// Device commands:
//   OPEN, CLOSE        connect, disconnect ("OPEN" fails with 1 when the connection
//                      string was "NOCONNECT")
//   ECHO=x             answers x
//   FAIL=n             code n with the error text "Błąd n" (code page 1250)
//   NILREPLY           code 0, no reply block at all
//   WAIT               blocks until the test releases one waiter (0) or "CANCEL=1" (15)
//   BREAK=n            code 15 for the first n runs of this exact text, then 0
//   (15 is what the modules and drivers answer for a job a cancel broke off.)
//   PROGRESS=v         reports v to the host's progress callback, then answers 0
//   REC_READ=c,r       code 7; "LOST" as r also disconnects (code 10054)
// Control exports: StubLog, StubRelease, StubWaitEntered, StubReset.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "DriverInterface.h"
#include "Export.h"

#ifndef STUB_IDENTIFY
#define STUB_IDENTIFY 2
#endif

namespace {

// What the modules and drivers answer for a job a cancel broke off.
constexpr int32_t kAborted = 15;

struct TStubDev {
  uintptr_t Owner = 0;
  TOnProgressFunc Progress = nullptr;
  bool Connected = false;
  bool Break = false;
  std::string ConnStr;
};

struct TStub {
  std::mutex Lock;
  std::condition_variable Changed;
  TOnGetMemFunc Alloc = nullptr;
  std::string ModuleName;
  std::map<int32_t, TStubDev> Devs;
  int32_t Next = 0;
  std::string Log;
  int Released = 0;
  int Entered = 0;
  std::map<std::string, int> Runs;
};

TStub& Stub() {
  static TStub s;
  return s;
}

std::string Decode(const std::string& Piece) {
  if (Piece.size() < 2 || Piece.front() != '"' || Piece.back() != '"') return Piece;
  std::string out;
  for (size_t i = 1; i + 1 < Piece.size(); ++i) {
    if (Piece[i] == '/' && i + 2 < Piece.size() - 1) {
      out += static_cast<char>(std::strtol(Piece.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += Piece[i];
    }
  }
  return out;
}

std::vector<std::string> Params(const std::string& Text) {
  std::vector<std::string> out;
  const size_t eq = Text.find('=');
  if (eq == std::string::npos) return out;
  std::string piece;
  std::istringstream in(Text.substr(eq + 1));
  while (std::getline(in, piece, ',')) out.push_back(Decode(piece));
  return out;
}

std::string P(const std::vector<std::string>& Ps, size_t i) { return i < Ps.size() ? Ps[i] : std::string(); }

[[maybe_unused]] char* Block(TOnGetMemFunc Alloc, const std::string& Text) {
  if (!Alloc) return nullptr;
  auto* p = static_cast<char*>(Alloc(static_cast<int32_t>(Text.size() + 1)));
  std::memcpy(p, Text.c_str(), Text.size() + 1);
  return p;
}

std::string DevDefs(const std::string& ModuleName) {
  std::ifstream in(ModuleName + ".devdef", std::ios::binary);
  if (!in) return "<DEV_DEF_LIST><DEV_DEF_ITEM NAME=\"STUB\"/></DEV_DEF_LIST>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs one command with the stub's lock held; may wait on it.
[[maybe_unused]] int32_t Run(TStub& s, std::unique_lock<std::mutex>& lock, int32_t LnId, const std::string& Text, std::string& Out,
            std::string& Err) {
  const std::string name = Text.substr(0, Text.find('='));
  const std::vector<std::string> ps = Params(Text);
  auto dev = s.Devs.find(LnId);
  TStubDev* d = dev == s.Devs.end() ? nullptr : &dev->second;

  if (name == "SET_GETMEM_FUNC") {
    s.Alloc = reinterpret_cast<TOnGetMemFunc>(std::strtoull(P(ps, 0).c_str(), nullptr, 10));
    return 0;
  }
  if (name == "MODULE_NAME") {
    s.ModuleName = P(ps, 0);
    return 0;
  }
  if (name == "GET_DEV_DEF") {
    Out = DevDefs(s.ModuleName);
    return Out == "REFUSE" ? (Out.clear(), 102) : 0;
  }
  if (name == "ADDDEV") {
    if (P(ps, 3) == "NOTNUM") {
      Out = "x1";
      return 0;
    }
    TStubDev nd;
    nd.Owner = std::strtoull(P(ps, 1).c_str(), nullptr, 10);
    nd.ConnStr = P(ps, 3);
    s.Devs[++s.Next] = nd;
    Out = std::to_string(s.Next);
    return 0;
  }
  if (name == "GERPERMISSION") {
    Out = d ? "ADMIN" : "NOPERM";
    return 0;
  }
  if (name == "ISCONNECTED") {
    Out = d && d->Connected ? "1" : "0";
    return 0;
  }
  if (name == "GETERRSTR") {
    Out = "Stub text " + P(ps, 0);
    return 0;
  }
  if (!d) return name == "CANCEL" || name == "DELDEV" || name == "CALLBACKFUNC" ? 104 : 102;
  if (name == "DELDEV") {
    s.Devs.erase(dev);
    return 0;
  }
  if (name == "CALLBACKFUNC") {
    d->Progress = reinterpret_cast<TOnProgressFunc>(std::strtoull(P(ps, 0).c_str(), nullptr, 10));
    return 0;
  }
  if (name == "CANCEL") {
    d->Break = P(ps, 0) == "1";
    s.Changed.notify_all();
    return 0;
  }
  if (name == "ISRECCORRUPTED") {
    Out = P(ps, 0) == "111" ? "1" : "0";
    return 0;
  }
  if (name == "OPEN") {
    d->Connected = d->ConnStr != "NOCONNECT";
    return d->Connected ? 0 : 1;
  }
  if (name == "CLOSE") {
    d->Connected = false;
    return 0;
  }
  if (name == "ECHO") {
    Out = P(ps, 0);
    return 0;
  }
  if (name == "FAIL") {
    Err = "B\xB3\xB9" "d " + P(ps, 0);
    return std::atoi(P(ps, 0).c_str());
  }
  if (name == "NILREPLY") return 0;
  if (name == "WAIT") {
    ++s.Entered;
    s.Changed.notify_all();
    s.Changed.wait(lock, [&] { return s.Released > 0 || s.Devs.count(LnId) == 0 || s.Devs[LnId].Break; });
    if (s.Released > 0) {
      --s.Released;
      return 0;
    }
    return kAborted;
  }
  if (name == "REC_READ") {
    if (P(ps, 1) != "LOST") return 7;
    d->Connected = false;
    return 10054;
  }
  if (name == "BREAK") return s.Runs[Text]++ < std::atoi(P(ps, 0).c_str()) ? kAborted : 0;
  if (name == "PROGRESS") {
    const TOnProgressFunc fn = d->Progress;
    const uintptr_t owner = d->Owner;
    lock.unlock();
    if (fn) fn(owner, std::strtod(P(ps, 0).c_str(), nullptr));
    lock.lock();
    return 0;
  }
  return 102;
}

}  // namespace

CORVANTA_EXPORT int32_t Identyfi_K482_PUEE_VER() { return STUB_IDENTIFY; }

#ifndef STUB_NO_COMMAND
CORVANTA_EXPORT int32_t Command(int32_t LnId, const char* InpStr, char** OutBuf, char** ErrBuf) {
  TStub& s = Stub();
  std::unique_lock lock(s.Lock);
  const std::string text(InpStr);
  s.Log += std::to_string(LnId) + ":" + text + "\n";
  std::string out, err;
  const int32_t code = Run(s, lock, LnId, text, out, err);
  *OutBuf = out.empty() ? nullptr : Block(s.Alloc, out);
  *ErrBuf = err.empty() ? nullptr : Block(s.Alloc, err);
  return code;
}
#endif

// The log of received commands, "number:text" per line; returns its whole length.
CORVANTA_EXPORT int32_t StubLog(char* Buf, int32_t BufLen) {
  TStub& s = Stub();
  std::lock_guard lock(s.Lock);
  if (Buf && BufLen > 0) {
    const size_t n = std::min(s.Log.size(), static_cast<size_t>(BufLen - 1));
    std::memcpy(Buf, s.Log.data(), n);
    Buf[n] = 0;
  }
  return static_cast<int32_t>(s.Log.size());
}

CORVANTA_EXPORT void StubReset() {
  TStub& s = Stub();
  std::lock_guard lock(s.Lock);
  s.Log.clear();
  s.Runs.clear();
  s.Released = 0;
  s.Entered = 0;
}

// Lets one waiting (or the next) "WAIT" return 0.
CORVANTA_EXPORT void StubRelease() {
  TStub& s = Stub();
  {
    std::lock_guard lock(s.Lock);
    ++s.Released;
  }
  s.Changed.notify_all();
}

// Waits until Count "WAIT" commands have been entered in all; false after 10 s.
CORVANTA_EXPORT int32_t StubWaitEntered(int32_t Count) {
  TStub& s = Stub();
  std::unique_lock lock(s.Lock);
  return s.Changed.wait_for(lock, std::chrono::seconds(10), [&] { return s.Entered >= Count; }) ? 1 : 0;
}
