// Test-only serial module "OrxCom": the exports the recorder driver calls, over an
// always-answering device whose controller states follow a script (OrxComControl.h).

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Export.h"
#include "ModuleInterface.h"
#include "OrxComControl.h"

typedef int32_t TCmmSemaforWr(int32_t AccId, uint8_t A, uint8_t B);

CORVANTA_EXPORT TCmmLibIdentify LibIdentify;
CORVANTA_EXPORT TCmmGetLibProperty GetLibProperty;
CORVANTA_EXPORT TCmmAddDev AddDev;
CORVANTA_EXPORT TCmmDelDev DelDev;
CORVANTA_EXPORT TCmmOpenDev OpenDev;
CORVANTA_EXPORT TCmmCloseDev CloseDev;
CORVANTA_EXPORT TCmmReadMem ReadMem;
CORVANTA_EXPORT TCmmReadS ReadS;
CORVANTA_EXPORT TCmmSemaforWr SemaforWr;
CORVANTA_EXPORT TCmmOwnKonwers OwnKonwers;
CORVANTA_EXPORT TOrxComScript OrxComScript;
CORVANTA_EXPORT TOrxComGetLog OrxComGetLog;

namespace {

constexpr int32_t kBase = 5000;  // ids 5000, 5010, ...; + channel

struct TState {
  std::mutex Lock;
  std::vector<std::string> States{"H8USR"};
  size_t Next = 0;
  int32_t SemaforResult = 0;
  std::string Log;
  int32_t NextId = kBase;
};

TState& State() {
  static TState s;
  return s;
}

void Log(const std::string& S) {
  std::lock_guard lock(State().Lock);
  State().Log += S + ";";
}

}  // namespace

const uint8_t* LibIdentify(uint8_t* Guid) {
  static const uint8_t kGuid[CMM_GUID_SIZE] = CMM_LIB_GUID_BYTES;
  std::memcpy(Guid, kGuid, CMM_GUID_SIZE);
  return Guid;
}

const char* GetLibProperty() {
  return "<?xml version=\"1.0\" standalone=\"yes\"?>"
         "<CMM_DESCR><CMM_INFO TYPE=\"RS\" DESCR=\"Serial test module\" SIGN=\"OrxCom\"/><GROUP/></CMM_DESCR>";
}

int32_t AddDev(const char* ConnStr) {
  if (!ConnStr || std::strncmp(ConnStr, "OrxCom", 6) != 0) return -1;
  std::lock_guard lock(State().Lock);
  const int32_t id = State().NextId;
  State().NextId += 10;
  return id;
}

int32_t DelDev(int32_t) { return 0; }
int32_t OpenDev(int32_t) { return 0; }
int32_t CloseDev(int32_t) { return 0; }

int32_t ReadMem(int32_t, void* Buf, int32_t, int32_t Size) {
  if (Size > 0) std::memset(Buf, 0, static_cast<size_t>(Size));
  return 0;
}

int32_t ReadS(int32_t AccId, char* Buf, int32_t* Value) {
  std::string state;
  {
    std::lock_guard lock(State().Lock);
    TState& s = State();
    state = s.States[std::min(s.Next, s.States.size() - 1)];
    ++s.Next;
    s.Log += "ReadS:ch" + std::to_string((AccId - kBase) % 10) + ";";
  }
  std::memcpy(Buf, state.data(), std::min<size_t>(state.size(), 5));
  Buf[std::min<size_t>(state.size(), 5)] = '\0';
  *Value = 0x1234;
  return 0;
}

int32_t SemaforWr(int32_t AccId, uint8_t A, uint8_t B) {
  Log("SemaforWr:ch" + std::to_string((AccId - kBase) % 10) + "," + std::to_string(A) + "," + std::to_string(B));
  std::lock_guard lock(State().Lock);
  return State().SemaforResult;
}

int32_t OwnKonwers(int32_t AccId, const uint8_t* Header, uint8_t*, int32_t* Len, int32_t SendLen) {
  char id[8];
  std::snprintf(id, sizeof id, "%02X%02X", Header[0], Header[1]);
  Log("OwnKonwers:ch" + std::to_string((AccId - kBase) % 10) + ",id=" + id + ",len=" + std::to_string(*Len) +
      ",req=" + std::to_string(SendLen));
  *Len = 0;
  return 0;
}

void OrxComScript(const char* States, int32_t SemaforResult) {
  std::lock_guard lock(State().Lock);
  TState& s = State();
  s.States.clear();
  std::string all = States ? States : "";
  size_t start = 0;
  while (true) {
    const size_t comma = all.find(',', start);
    s.States.push_back(all.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  s.Next = 0;
  s.SemaforResult = SemaforResult;
  s.Log.clear();
}

int32_t OrxComGetLog(char* Buf, int32_t BufLen) {
  std::lock_guard lock(State().Lock);
  const std::string& log = State().Log;
  if (Buf && BufLen > 0) {
    const size_t n = std::min(log.size(), static_cast<size_t>(BufLen - 1));
    std::memcpy(Buf, log.data(), n);
    Buf[n] = '\0';
  }
  return static_cast<int32_t>(log.size());
}
