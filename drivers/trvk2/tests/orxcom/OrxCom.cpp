// Test-only serial module "OrxCom": the exports the recorder driver calls, over an
// always-answering device whose controller states follow a script (OrxComControl.h).
// A connection string "OrxCom;COM n[;rate]" (or "OrxCom;n[;rate]", as the connection
// dialog builds it from the port parameter) makes a real device instead: the TCP
// module's device protocol over the serial port that the registry store maps "COM n"
// to (a pseudo-terminal in tests).

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CmmExports.h"
#include "CmmText.h"
#include "Export.h"
#include "ModuleInterface.h"
#include "OrxComControl.h"
#include "OrxDevice.h"
#include "OrxTexts.h"
#include "Registry.h"
#include "SerialPorts.h"
#include "SerialStream.h"

using corvanta::TDevice;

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
CORVANTA_EXPORT TCmmWriteMem WriteMem;
CORVANTA_EXPORT TCmmReadDevInfo ReadDevInfo;
CORVANTA_EXPORT TCmmRegisterCallBackFun RegisterCallBackFun;
CORVANTA_EXPORT TCmmSetBreakFlag SetBreakFlag;
CORVANTA_EXPORT TCmmSetDrvParam SetDrvParam;
CORVANTA_EXPORT TCmmGetDrvStatus GetDrvStatus;
CORVANTA_EXPORT TCmmSetLanguage SetLanguage;
CORVANTA_EXPORT TCmmGetErrStr GetErrStr;
CORVANTA_EXPORT TOrxComScript OrxComScript;
CORVANTA_EXPORT TOrxComGetLog OrxComGetLog;

namespace {

constexpr int32_t kBase = 5000;  // ids 5000, 5010, ...; + channel
constexpr int32_t kNoSuchExport = 101;  // what a driver sees when a module lacks an export

struct TState {
  std::mutex Lock;
  std::vector<std::string> States{"H8USR"};
  size_t Next = 0;
  int32_t SemaforResult = 0;
  std::string Log;
  std::string Description;  // the last GetLibProperty answer
  int32_t NextId = kBase;
  // Devices on a serial line, by base id.
  std::map<int32_t, std::shared_ptr<TDevice>> Serial;
  corvanta::TGlobDictionary Dict;
  corvanta::TLang Lang{Dict, "TcpOrxUnit"};
  TState() { corvanta::InitOrxTexts(Dict); }
};

TState& State() {
  static TState s;
  return s;
}

void Log(const std::string& S) {
  std::lock_guard lock(State().Lock);
  State().Log += S + ";";
}

// The serial device of an id (any of its ten) and the channel the id names.
std::shared_ptr<TDevice> SerialDevice(int32_t AccId, int& Channel) {
  if (AccId < kBase) return nullptr;
  const int32_t base = AccId - (AccId - kBase) % 10;
  Channel = AccId - base;
  std::lock_guard lock(State().Lock);
  auto it = State().Serial.find(base);
  return it == State().Serial.end() ? nullptr : it->second;
}

// Runs Op on the serial device of AccId; Fake answers for the scripted device.
template <class Op, class Fake>
int32_t OnDevice(int32_t AccId, Op&& op, Fake&& fake, bool Operation = true) {
  int channel = 0;
  std::shared_ptr<TDevice> d = SerialDevice(AccId, channel);
  if (!d) return fake();
  return corvanta::CmmGuarded(CMM_ERR_NO_MEMORY, CMM_ERR_ANSWER_TYPE, [&] {
    if (Operation) d->BeginOperation();
    return op(*d, channel);
  });
}

// The port of a connection item: "COM n" or the number n alone; 0 when neither.
int PortNumber(std::string_view Item) {
  int n = 0;
  auto [p, ec] = std::from_chars(Item.data(), Item.data() + Item.size(), n);
  if (ec == std::errc() && p == Item.data() + Item.size() && n > 0 && n <= 255) return n;
  return corvanta::SerialPortNumber(Item);
}

// "OrxCom;COM n[;rate]": a device on that serial port; null for any other text.
std::shared_ptr<TDevice> MakeSerial(const char* ConnStr, int32_t Id) {
  const std::vector<std::string_view> items = corvanta::SplitConnItems(corvanta::CmmArg(ConnStr));
  if (items.size() < 2 || PortNumber(items[1]) == 0) return nullptr;
  int rate = 115200;
  if (items.size() > 2 && !items[2].empty()) {
    auto [p, ec] = std::from_chars(items[2].data(), items[2].data() + items[2].size(), rate);
    if (ec != std::errc() || p != items[2].data() + items[2].size() || rate <= 0) return nullptr;
  }
  std::string path;
  try {
    path = corvanta::SerialPortDevice(corvanta::Registry(), "COM" + std::to_string(PortNumber(items[1])));
  } catch (...) {
    path.clear();  // an unreadable store names no port: opening fails
  }
  return std::make_shared<TDevice>(Id, std::make_unique<corvanta::TSerialStream>(path, rate));
}

}  // namespace

const uint8_t* LibIdentify(uint8_t* Guid) {
  static const uint8_t kGuid[CMM_GUID_SIZE] = CMM_LIB_GUID_BYTES;
  std::memcpy(Guid, kGuid, CMM_GUID_SIZE);
  return Guid;
}

// The port parameter is a port number, which the connection dialog offers from the
// serial ports the platform names (the registry store's list, else the ttys found); the
// first of them is its default. The text stays valid until the next call.
const char* GetLibProperty() {
  std::string first = "1";
  try {
    const std::vector<corvanta::TSerialPortName> ports = corvanta::SerialPortList(corvanta::Registry());
    if (!ports.empty()) first = std::to_string(corvanta::SerialPortNumber(ports.front().Com));
  } catch (...) {
    // an unreadable store names no port: the conventional first one
  }
  std::lock_guard lock(State().Lock);
  State().Description = "<?xml version=\"1.0\" standalone=\"yes\"?>"
                        "<CMM_DESCR><CMM_INFO TYPE=\"RS\" DESCR=\"Serial test module\" SIGN=\"OrxCom\"/><GROUP>"
                        "<ITEM NAME=\"COM\" TYPE=\"COM_NR\" DESCR=\"Port number\" DEFVALUE=\"" + first + "\"/>"
                        "<ITEM NAME=\"RS_SPEED\" TYPE=\"SELECT\" DESCR=\"Baudrate\" DEFVALUE=\"115200\" "
                        "ITEMS=\"115200|57600|38400|19200|9600\"/></GROUP></CMM_DESCR>";
  return State().Description.c_str();
}

int32_t AddDev(const char* ConnStr) {
  if (!ConnStr || std::strncmp(ConnStr, "OrxCom", 6) != 0) return -1;
  std::lock_guard lock(State().Lock);
  const int32_t id = State().NextId;
  std::shared_ptr<TDevice> serial;
  try {
    serial = MakeSerial(ConnStr, id);
  } catch (...) {
    return -1;
  }
  State().NextId += 10;
  if (serial) State().Serial[id] = serial;
  return id;
}

int32_t DelDev(int32_t AccId) {
  std::shared_ptr<TDevice> d;
  {
    std::lock_guard lock(State().Lock);
    auto it = State().Serial.find(AccId);
    if (it == State().Serial.end()) return 0;
    d = it->second;
    State().Serial.erase(it);
  }
  d->Close();
  return 0;
}

int32_t OpenDev(int32_t AccId) {
  return OnDevice(AccId, [](TDevice& d, int) { return d.Open(); }, [] { return 0; });
}

int32_t CloseDev(int32_t AccId) {
  return OnDevice(AccId, [](TDevice& d, int) { return d.Close(); }, [] { return 0; }, false);
}

int32_t ReadDevInfo(int32_t AccId, TDevInfo* Info) {
  return OnDevice(
      AccId, [&](TDevice& d, int) { return Info ? d.ReadDevInfo(*Info) : CMM_ERR_BAD_PARAMETER; },
      [&] {
        if (Info) std::memset(Info, 0, sizeof *Info);
        return 0;
      });
}

int32_t ReadMem(int32_t AccId, void* Buf, int32_t Adr, int32_t Size) {
  return OnDevice(
      AccId, [&](TDevice& d, int ch) { return d.ReadMem(ch, static_cast<uint8_t*>(Buf), Adr, Size); },
      [&] {
        if (Size > 0) std::memset(Buf, 0, static_cast<size_t>(Size));
        return 0;
      });
}

int32_t WriteMem(int32_t AccId, const void* Buf, int32_t Adr, int32_t Size) {
  return OnDevice(
      AccId, [&](TDevice& d, int ch) { return d.WriteMem(ch, static_cast<const uint8_t*>(Buf), Adr, Size); },
      [] { return 0; });
}

int32_t RegisterCallBackFun(int32_t AccId, intptr_t UserData, TCallBackFun Fn) {
  return OnDevice(
      AccId,
      [&](TDevice& d, int) {
        d.SetCallBack(Fn, UserData);
        return 0;
      },
      [] { return 0; }, false);
}

int32_t SetBreakFlag(int32_t AccId, int32_t Flag) {
  int channel = 0;
  if (std::shared_ptr<TDevice> d = SerialDevice(AccId, channel)) d->SetBreakFlag((Flag & 0xFF) != 0);
  return 0;
}

// "PLX_POWER" (the relay's line power) is the one parameter this module knows.
int32_t SetDrvParam(int32_t, const char* Name, const char*) {
  return corvanta::CmmArg(Name) == "PLX_POWER" ? 0 : CMM_ERR_BAD_PARAMETER;
}

// "LINK" of a device on a serial line: "1" while the line is open and in step, "0" once
// an answer did not come whole (the next OpenDev starts the line afresh). The scripted
// device knows no status.
int32_t GetDrvStatus(int32_t AccId, const char* Name, char* Out, int32_t OutLen) {
  int channel = 0;
  std::shared_ptr<TDevice> d = SerialDevice(AccId, channel);
  if (!d || corvanta::CmmArg(Name) != "LINK") return CMM_ERR_BAD_PARAMETER;
  corvanta::CopyCmmText(d->InStep() ? "1" : "0", Out, OutLen);
  return 0;
}

void SetLanguage(const char*, const char*, int32_t) {}

int32_t GetErrStr(int32_t AccId, int32_t Code, char* Buf, int32_t BufLen) {
  return corvanta::CmmErrStr(
      Buf, BufLen, [&] { return corvanta::OrxCodeText(State().Lang, Code); },
      [&] {
        int channel = 0;
        std::shared_ptr<TDevice> d = SerialDevice(AccId, channel);
        return d && d->DeviceErrorText(channel, Code, Buf, BufLen) == 0;
      },
      [&] { return corvanta::OrxGenericText(State().Lang, Code); });
}

int32_t ReadS(int32_t AccId, char* Buf, int32_t* Value) {
  int channel = 0;
  if (SerialDevice(AccId, channel))
    return OnDevice(AccId, [&](TDevice& d, int) { return Buf && Value ? d.ReadS(Buf, *Value) : CMM_ERR_BAD_PARAMETER; },
                    [] { return CMM_ERR_TCP_UNKNOWN_ID; });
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

int32_t OwnKonwers(int32_t AccId, const uint8_t* Header, uint8_t* /*Buf*/, int32_t* Len, int32_t SendLen) {
  // A device on a serial line has no communication processor to ask: its requests are
  // answered as by a module without the export.
  int channel = 0;
  if (SerialDevice(AccId, channel)) return kNoSuchExport;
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
