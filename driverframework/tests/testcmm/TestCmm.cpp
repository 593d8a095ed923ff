// Test communication module: the module interface over one in-memory device, with
// switches that make it answer as a difficult module would (see TestCmmControl.h).

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "CmmDevices.h"
#include "CmmProgress.h"
#include "CmmText.h"
#include "Export.h"
#include "ModuleInterface.h"
#include "SimDevice.h"
#include "TestCmmControl.h"

// Answers the module calls from a simulated device held in memory. Calls that work on the device
// mostly go through OnDevice, which finds the entry by id, takes the state lock, sends progress
// events and runs a lambda against the SimDevice. Entries made by AddDev carry only an id, a
// callback and flags; they all share the one SimDevice in TState. A test prepares files, memory
// and named switches through the TestCmm functions, makes ordinary module calls, then reads back
// the contents and the call log. AddDev comes first, because the other device calls need the id it
// returns.
CORVANTA_EXPORT TCmmLibIdentify LibIdentify;
CORVANTA_EXPORT TCmmSetEmulateVer SetEmulateVer;
CORVANTA_EXPORT TCmmGetLibProperty GetLibProperty;
CORVANTA_EXPORT TCmmSetLanguage SetLanguage;
CORVANTA_EXPORT TCmmAddDev AddDev;
CORVANTA_EXPORT TCmmDelDev DelDev;
CORVANTA_EXPORT TCmmOpenDev OpenDev;
CORVANTA_EXPORT TCmmCloseDev CloseDev;
CORVANTA_EXPORT TCmmRegisterCallBackFun RegisterCallBackFun;
CORVANTA_EXPORT TCmmSetBreakFlag SetBreakFlag;
CORVANTA_EXPORT TCmmReadDevInfo ReadDevInfo;
CORVANTA_EXPORT TCmmReadS ReadS;
CORVANTA_EXPORT TCmmReadReg ReadReg;
CORVANTA_EXPORT TCmmReadCtrl ReadCtrl;
CORVANTA_EXPORT TCmmWriteCtrl WriteCtrl;
CORVANTA_EXPORT TCmmGetDrvStatus GetDrvStatus;
CORVANTA_EXPORT TCmmSetDrvParam SetDrvParam;
CORVANTA_EXPORT TCmmSeGetDrvList SeGetDrvList;
CORVANTA_EXPORT TCmmSeReadFileEx SeReadFileEx;
CORVANTA_EXPORT TCmmReadMem ReadMem;
CORVANTA_EXPORT TCmmWriteMem WriteMem;
CORVANTA_EXPORT TCmmSeOpenSesion SeOpenSesion;
CORVANTA_EXPORT TCmmSeCloseSesion SeCloseSesion;
CORVANTA_EXPORT TCmmSeOpenFile SeOpenFile;
CORVANTA_EXPORT TCmmSeGetDir SeGetDir;
CORVANTA_EXPORT TCmmSeShell SeShell;
CORVANTA_EXPORT TCmmSeReadFile SeReadFile;
CORVANTA_EXPORT TCmmSeWriteFile SeWriteFile;
CORVANTA_EXPORT TCmmSeSeek SeSeek;
CORVANTA_EXPORT TCmmSeGetFileSize SeGetFileSize;
CORVANTA_EXPORT TCmmSeCloseFile SeCloseFile;
CORVANTA_EXPORT TCmmSeGetGuid SeGetGuid;
CORVANTA_EXPORT TCmmSeGetGuidEx SeGetGuidEx;
CORVANTA_EXPORT TCmmGetErrStr GetErrStr;

CORVANTA_EXPORT TTestCmmReset TestCmmReset;
CORVANTA_EXPORT TTestCmmSetSwitch TestCmmSetSwitch;
CORVANTA_EXPORT TTestCmmPutFile TestCmmPutFile;
CORVANTA_EXPORT TTestCmmGetFile TestCmmGetFile;
CORVANTA_EXPORT TTestCmmSetMemory TestCmmSetMemory;
CORVANTA_EXPORT TTestCmmGetMemory TestCmmGetMemory;
CORVANTA_EXPORT TTestCmmGetLog TestCmmGetLog;

namespace {
using namespace corvanta;

// SIGN carries the same "TCMM" that AddDev demands as the first item of a connection string, so
// the two have to change together.
constexpr const char* kDescr =
    "<?xml version=\"1.0\" standalone=\"yes\"?>"
    "<CMM_DESCR><CMM_INFO TYPE=\"TCP\" DESCR=\"Test module\" SIGN=\"TCMM\"/>"
    "<GROUP><ITEM DESCR=\"IP\" TYPE=\"IP\" DEFVALUE=\"127.0.0.1\"/></GROUP></CMM_DESCR>";
// The description after the host named English: the module words it in that language.
constexpr const char* kDescrEnglish =
    "<?xml version=\"1.0\" standalone=\"yes\"?>"
    "<CMM_DESCR><CMM_INFO TYPE=\"TCP\" DESCR=\"Test module in English\" SIGN=\"TCMM\"/>"
    "<GROUP><ITEM DESCR=\"IP\" TYPE=\"IP\" DEFVALUE=\"127.0.0.1\"/></GROUP></CMM_DESCR>";
// Same content as kDescr under other element and attribute names: LIB_DESCR, INFO, PARAMS, PARAM
// and DEFAULT. GetLibProperty picks it for a host that has not asked for version 1.
constexpr const char* kDescrOld =
    "<?xml version=\"1.0\" standalone=\"yes\"?>"
    "<LIB_DESCR><INFO TYPE=\"TCP\" DESCR=\"Test module\" SIGN=\"TCMM\"/>"
    "<PARAMS><PARAM DESCR=\"IP\" TYPE=\"IP\" DEFAULT=\"127.0.0.1\"/></PARAMS></LIB_DESCR>";
constexpr int32_t kUnknownId = CMM_ERR_TCP_UNKNOWN_ID;
constexpr int32_t kBlock = 1024;  // a transfer reports progress after every block

class TDev {
public:
  explicit TDev(int32_t id) : FId(id) {}
  int32_t AccId() const { return FId; }
  TCmmProgress Progress;
  // Atomic because SetBreakFlag writes it without the state lock, possibly while another thread is
  // inside an operation.
  std::atomic<bool> Break{false};
  bool Open = false;

private:
  int32_t FId;
};

struct TFileCount {
  int32_t Read = 0;
  int32_t Written = 0;
};

// The module's state; every export holds the lock while it works (the abort flag
// excepted), so the switches and the log change only between calls.
struct TState {
  // Recursive, so a thread already inside an operation can lock again, for instance when a
  // progress callback calls another export.
  std::recursive_mutex Lock;
  std::unique_ptr<sim::SimDevice> Device = std::make_unique<sim::SimDevice>();
  std::map<std::string, int32_t> Switches;
  std::map<uint64_t, TFileCount> Counts;  // by session and file number
  std::string Log;
  int32_t EmulateVer = 0;
  bool English = false;
  // A switch that was never set reads as 0, which means ordinary behaviour. The lookup uses find,
  // so asking does not add an entry.
  int32_t Switch(const char* name) {
    auto it = Switches.find(name);
    return it == Switches.end() ? 0 : it->second;
  }
};

// Built on first use, so whichever export the host calls first finds the state ready.
TState& State() {
  static TState state;
  return state;
}

TCmmDevices<TDev>& Devices() {
  static TCmmDevices<TDev> devices(1024, 10, 10);
  return devices;
}

// Appends an entry such as "DelDev:3;". The text is shared, so callers hold the state lock.
void Log(const std::string& name, const std::string& arg) { State().Log += name + ":" + arg + ";"; }

// One operation on a device: busy and progress events around it, unknown id refused,
// a raised abort flag ends it with 15.
template <class F>
int32_t OnDevice(int32_t AccIdCh, F&& Work) {
  int channel = 0;
  // The shared pointer keeps the entry alive until the operation ends, even if DelDev removes it
  // from the list meanwhile.
  std::shared_ptr<TDev> d = Devices().Find(AccIdCh, channel);
  if (!d) return kUnknownId;
  // Tested before the lock and before the first event, so a refused call reports no progress. The
  // flag stays raised until SetBreakFlag clears it, and further operations on this id are refused
  // until then.
  if (d->Break) return CMM_ERR_ABORTED;
  std::lock_guard lock(State().Lock);
  d->Progress.Event(d->AccId(), CMM_EV_BUSY, 1.0);
  d->Progress.Event(d->AccId(), CMM_EV_PERCENT, 0.0);
  const int32_t r = Work(*d, channel);
  // The closing 100 percent is sent only on success, while the busy state is ended after a failure
  // too.
  if (r == CMM_OK) d->Progress.Event(d->AccId(), CMM_EV_PERCENT, 100.0);
  d->Progress.Event(d->AccId(), CMM_EV_BUSY, 0.0);
  return r;
}

// TestCmmReset replaces the device, so the reference must not be kept beyond the call that holds
// the lock.
sim::SimDevice& Sim() { return *State().Device; }
// Puts the session above the low 8 bits and the file number in them: session 2, file 3 gives 2 *
// 256 + 3 = 515. The cast through uint32_t keeps a negative session id from spreading its sign
// into the upper bits.
uint64_t FileKey(int32_t ses, uint8_t nr) { return (static_cast<uint64_t>(static_cast<uint32_t>(ses)) << 8) | nr; }

}  // namespace

const uint8_t* LibIdentify(uint8_t* Guid) {
  static const uint8_t kGuid[CMM_GUID_SIZE] = CMM_LIB_GUID_BYTES;
  std::memcpy(Guid, kGuid, CMM_GUID_SIZE);
  std::lock_guard lock(State().Lock);
  // Inverting every bit of the first byte always changes it, so the result cannot match the real
  // identifier.
  if (State().Switch("BAD_GUID")) Guid[0] ^= 0xFF;
  return Guid;
}

int32_t SetEmulateVer(int32_t Ver) {
  std::lock_guard lock(State().Lock);
  State().EmulateVer = Ver;
  return Ver;
}

const char* GetLibProperty() {
  std::lock_guard lock(State().Lock);
  // EmulateVer starts at 0, so the old form is returned until the host calls SetEmulateVer(1), and
  // the language matters only after that. The texts are static: the caller must not free them.
  if (State().EmulateVer != 1) return kDescrOld;
  return State().English ? kDescrEnglish : kDescr;
}

void SetLanguage(const char* FileName, const char* Language, int32_t ServiceMode) {
  std::lock_guard lock(State().Lock);
  // Only the exact text "English" selects the English description; any other name switches back to
  // the default one.
  State().English = CmmArg(Language) == "English";
  Log("SetLanguage", std::string(CmmArg(FileName)) + "," + std::string(CmmArg(Language)) + "," +
                         std::to_string(ServiceMode));
}

int32_t AddDev(const char* ConnStr) {
  auto items = SplitConnItems(CmmArg(ConnStr));
  // The emptiness test has to come first, because items[0] does not exist in an empty list. A
  // refused string is not logged.
  if (items.empty() || items[0] != "TCMM") return -1;
  std::lock_guard lock(State().Lock);
  Log("AddDev", std::string(CmmArg(ConnStr)));
  return Devices().Add([](int32_t id) { return std::make_shared<TDev>(id); });
}

int32_t DelDev(int32_t AccId) {
  std::lock_guard lock(State().Lock);
  Log("DelDev", std::to_string(AccId));
  return Devices().Remove(AccId) ? CMM_OK : kUnknownId;
}

int32_t OpenDev(int32_t AccId) {
  return OnDevice(AccId, [](TDev& d, int) {
    Log("OpenDev", std::to_string(d.AccId()));
    // OPEN_RESULT is returned as it stands, so a non-zero value makes opening fail with that code
    // and leaves the entry marked closed.
    const int32_t r = State().Switch("OPEN_RESULT");
    d.Open = r == 0;
    return r;
  });
}

// Goes round OnDevice, so closing works while the abort flag is raised and sends no events. An
// unknown id counts as already closed and gives 0.
int32_t CloseDev(int32_t AccId) {
  int ch = 0;
  std::shared_ptr<TDev> d = Devices().Find(AccId, ch);
  if (!d) return 0;
  std::lock_guard lock(State().Lock);
  Log("CloseDev", std::to_string(AccId));
  d->Open = false;
  return 0;
}

int32_t RegisterCallBackFun(int32_t AccId, intptr_t UserData, TCallBackFun Fn) {
  int ch = 0;
  std::shared_ptr<TDev> d = Devices().Find(AccId, ch);
  if (!d) return kUnknownId;
  d->Progress.Set(Fn, UserData);
  return CMM_OK;
}

int32_t SetBreakFlag(int32_t AccId, int32_t Flag) {
  int ch = 0;
  std::shared_ptr<TDev> d = Devices().Find(AccId, ch);
  if (!d) return kUnknownId;
  // Only the low byte decides: 1 raises the flag, while 0x100 has a zero low byte and clears it.
  // No lock is taken, so the call need not wait for a running operation.
  d->Break = (Flag & 0xFF) != 0;
  return CMM_OK;
}

int32_t ReadDevInfo(int32_t AccId, TDevInfo* Info) {
  return OnDevice(AccId, [&](TDev& d, int) {
    // A non-zero INFO_RESULT replaces the answer and leaves Info untouched. With CMM_ERR_NOT_OPEN
    // the entry is also marked closed, as if the connection had been lost.
    if (const int32_t r = State().Switch("INFO_RESULT")) {
      if (r == CMM_ERR_NOT_OPEN) d.Open = false;
      return r;
    }
    if (Info) *Info = Sim().Info();
    return CMM_OK;
  });
}

int32_t ReadS(int32_t AccId, char* Buf, int32_t* Value) {
  return OnDevice(AccId, [&](TDev&, int) {
    auto [text, value] = Sim().ShortStatus();
    CopyCmmText(text, Buf, 5);
    if (Value) *Value = static_cast<int32_t>(value);
    return CMM_OK;
  });
}

int32_t ReadReg(int32_t AccId, uint8_t* Buf) {
  return OnDevice(AccId, [&](TDev&, int) {
    std::vector<uint8_t> regs = Sim().Registers();
    // At most 38 bytes are copied; a shorter register set leaves the rest of Buf as it was.
    std::memcpy(Buf, regs.data(), std::min<size_t>(regs.size(), 38));
    return CMM_OK;
  });
}

int32_t ReadCtrl(int32_t AccIdCh, uint8_t Nr, uint8_t* Value) {
  return OnDevice(AccIdCh, [&](TDev&, int ch) {
    // A null Value is refused before the device is asked, and whatever error the device reports
    // becomes CMM_ERR_BAD_PARAMETER.
    return Value && Sim().ReadControl(ch, Nr, *Value) == sim::SimDevice::DevError::None ? CMM_OK
                                                                                        : CMM_ERR_BAD_PARAMETER;
  });
}

int32_t WriteCtrl(int32_t AccIdCh, uint8_t Nr, uint8_t Value) {
  return OnDevice(AccIdCh, [&](TDev&, int ch) {
    return Sim().WriteControl(ch, Nr, Value) == sim::SimDevice::DevError::None ? CMM_OK : CMM_ERR_BAD_PARAMETER;
  });
}

int32_t GetDrvStatus(int32_t AccId, const char* Name, char* Out, int32_t OutLen) {
  int ch = 0;
  if (!Devices().Find(AccId, ch)) return kUnknownId;
  // "LINK" is known when the switch of that name says: 1 the link serves, 2 it is gone.
  const int32_t link = State().Switch("LINK");
  // With the switch at 0 the name "LINK" falls through to the next test and is refused like other
  // unknown names.
  if (CmmArg(Name) == "LINK" && link != 0) {
    CopyCmmText(link == 1 ? "1" : "0", Out, OutLen);
    return CMM_OK;
  }
  if (CmmArg(Name) != "PROTOCOL_VER") return CMM_ERR_BAD_PARAMETER;
  CopyCmmText("3", Out, OutLen);
  return CMM_OK;
}

int32_t SetDrvParam(int32_t AccId, const char*, const char*) {
  int ch = 0;
  // No parameter is accepted, so the answer only tells a known id from an unknown one.
  return Devices().Find(AccId, ch) ? CMM_ERR_BAD_PARAMETER : kUnknownId;
}

int32_t SeGetDrvList(int32_t AccIdCh, int32_t, char* Buf) {
  return OnDevice(AccIdCh, [&](TDev&, int) {
    CopyCmmText(Sim().DriveList(), Buf, 20);
    return CMM_OK;
  });
}

int32_t SeReadFileEx(int32_t AccIdCh, int32_t SesId, const char* Name, uint8_t Param, void* Buf, int32_t* Len,
                     uint8_t* Flag) {
  if (!Len || *Len < 0) return CMM_ERR_BAD_PARAMETER;
  return OnDevice(AccIdCh, [&](TDev&, int) -> int32_t {
    std::vector<uint8_t> out;
    uint8_t flag = 0;
    // The device takes the length as one byte, so it is capped first: 300 becomes 255, where a
    // bare cast would give 44.
    const int16_t st = Sim().ReadNamed(static_cast<uint32_t>(SesId), CmmArg(Name), Param,
                                       static_cast<uint8_t>(std::min(*Len, 255)), flag, out);
    if (st != 0) return st;
    if (!out.empty()) std::memcpy(Buf, out.data(), out.size());
    *Len = static_cast<int32_t>(out.size());
    if (Flag) *Flag = flag;
    return CMM_OK;
  });
}

int32_t ReadMem(int32_t AccIdCh, void* Buf, int32_t Adr, int32_t Size) {
  // A zero size succeeds before the id is looked up, so it gives CMM_OK even for an unknown
  // device, with no events.
  if (Size == 0) return CMM_OK;
  return OnDevice(AccIdCh, [&](TDev&, int ch) {
    std::vector<uint8_t> out;
    // The sign is tested first, so a negative size never reaches the cast that would turn it into
    // a huge one. A read that delivers fewer bytes than asked is refused, and Buf stays untouched.
    if (Size < 0 || Sim().ReadMemory(ch, static_cast<uint32_t>(Adr), static_cast<uint32_t>(Size), out) !=
                        sim::SimDevice::DevError::None || out.size() != static_cast<size_t>(Size))
      return CMM_ERR_BAD_PARAMETER;
    std::memcpy(Buf, out.data(), out.size());
    return CMM_OK;
  });
}

int32_t WriteMem(int32_t AccIdCh, const void* Buf, int32_t Adr, int32_t Size) {
  if (Size == 0) return CMM_OK;
  return OnDevice(AccIdCh, [&](TDev&, int ch) {
    if (Size < 0 || Sim().WriteMemory(ch, static_cast<uint32_t>(Adr), static_cast<const uint8_t*>(Buf),
                                      static_cast<size_t>(Size)) != sim::SimDevice::DevError::None)
      return CMM_ERR_BAD_PARAMETER;
    return CMM_OK;
  });
}

int32_t SeOpenSesion(int32_t AccIdCh, int32_t* SesId) {
  return OnDevice(AccIdCh, [&](TDev&, int) -> int32_t {
    uint32_t ses = 0;
    const int16_t st = Sim().OpenSession("test", ses);
    if (st == 0 && SesId) *SesId = static_cast<int32_t>(ses);
    return st;
  });
}

int32_t SeCloseSesion(int32_t AccIdCh, int32_t SesId) {
  return OnDevice(AccIdCh, [&](TDev&, int) -> int32_t { return Sim().CloseSession(static_cast<uint32_t>(SesId)); });
}

int32_t SeOpenFile(int32_t AccIdCh, int32_t SesId, const char* Name, char Mode, uint8_t* FileNr) {
  return OnDevice(AccIdCh, [&](TDev&, int) -> int32_t {
    Log("SeOpenFile", std::string(CmmArg(Name)) + "," + Mode);
    uint8_t nr = 255;
    const int16_t st = Sim().OpenFile(static_cast<uint32_t>(SesId), CmmArg(Name), Mode, nr);
    // The caller gets 255 as the file number whenever opening fails.
    if (FileNr) *FileNr = st == 0 ? nr : 255;
    // Zeroes the counts, since the device may hand out a number used before and READ_LIMIT and
    // WRITE_LIMIT must start afresh for the new file.
    if (st == 0) State().Counts[FileKey(SesId, nr)] = {};
    return st;
  });
}

int32_t SeGetDir(int32_t AccIdCh, int32_t SesId, const char* Path, uint8_t Attrib, char* Buf, int32_t BufLen) {
  return OnDevice(AccIdCh, [&](TDev&, int) -> int32_t {
    Log("SeGetDir", std::to_string(BufLen));
    std::string listing;
    {
      // The file tree is reached directly here, so the device's own lock is needed as well as the
      // module's; it is released before the text is copied.
      auto lock = Sim().Lock();
      listing = Sim().Files().Listing(CmmArg(Path), Attrib);
    }
    (void)SesId;
    // The switch counts down: set to 2, it makes two calls answer CMM_ERR_DIR_TOO_LONG whatever
    // the buffer size, and the third is judged by the real length. This lets a test follow a host
    // that retries with a larger buffer.
    if (State().Switches["DIR_TOO_SMALL"] > 0) {
      --State().Switches["DIR_TOO_SMALL"];
      CopyCmmText(listing, Buf, BufLen);
      return CMM_ERR_DIR_TOO_LONG;
    }
    CopyCmmText(listing, Buf, BufLen);
    return static_cast<int32_t>(listing.size()) > BufLen ? CMM_ERR_DIR_TOO_LONG : CMM_OK;
  });
}

int32_t SeShell(int32_t AccIdCh, int32_t SesId, const char* Cmd, char* Out, int32_t OutLen) {
  return OnDevice(AccIdCh, [&](TDev&, int) -> int32_t {
    Log("SeShell", std::string(CmmArg(Cmd)));
    sim::SimDevice::ShellAnswer a = Sim().Shell(static_cast<uint32_t>(SesId), CmmArg(Cmd));
    // With no room in the buffer Out is left alone, and the command's status is still returned.
    if (OutLen > 0) CopyCmmText(a.Text, Out, OutLen - 1);
    return a.Status;
  });
}

int32_t SeReadFile(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, void* Buf, int32_t* Cnt) {
  if (!Cnt || *Cnt < 0) return CMM_ERR_BAD_PARAMETER;
  return OnDevice(AccIdCh, [&](TDev& d, int) -> int32_t {
    Log("SeReadFile", std::to_string(*Cnt));
    TFileCount& count = State().Counts[FileKey(SesId, FileNr)];
    int32_t want = *Cnt;
    // READ_PART caps a single call, so a host that wants more has to ask again.
    if (int32_t part = State().Switch("READ_PART"); part > 0) want = std::min(want, part);
    // READ_LIMIT caps the total for the file: with a limit of 1500 and 1000 already read, a
    // request for 1024 gets 500 and the next one gets 0, still with CMM_OK. The inner max keeps
    // the remainder from going negative after a seek past the limit.
    if (int32_t limit = State().Switch("READ_LIMIT"); limit > 0) want = std::min(want, std::max(limit - count.Read, 0));
    int32_t done = 0;
    auto* out = static_cast<uint8_t*>(Buf);
    while (done < want) {
      std::vector<uint8_t> block;
      const int16_t st = Sim().ReadFile(static_cast<uint32_t>(SesId), FileNr,
                                        static_cast<uint32_t>(std::min(want - done, kBlock)), block);
      if (st != 0) return st;
      // An empty block means the end of the file; without this exit the loop would never reach
      // want.
      if (block.empty()) break;
      std::memcpy(out + done, block.data(), block.size());
      done += static_cast<int32_t>(block.size());
      d.Progress.Event(d.AccId(), CMM_EV_AMOUNT, done);
      // The share is taken from the requested amount, so *Cnt must keep it until the loop ends.
      // For 2048 bytes the two blocks report 50 and 100. A request for 0 never enters the loop, so
      // nothing is divided by zero.
      d.Progress.Event(d.AccId(), CMM_EV_PERCENT, 100.0 * done / *Cnt);
    }
    count.Read += done;
    *Cnt = done;
    return CMM_OK;
  });
}

int32_t SeWriteFile(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, const void* Buf, int32_t* Cnt) {
  if (!Cnt || *Cnt < 0) return CMM_ERR_BAD_PARAMETER;
  return OnDevice(AccIdCh, [&](TDev& d, int) -> int32_t {
    Log("SeWriteFile", std::to_string(*Cnt));
    TFileCount& count = State().Counts[FileKey(SesId, FileNr)];
    int32_t want = *Cnt;
    // Works like the read limit, on the bytes written since the file was opened. A cut write still
    // returns CMM_OK, and the caller learns of it only from the smaller *Cnt.
    if (int32_t limit = State().Switch("WRITE_LIMIT"); limit > 0)
      want = std::min(want, std::max(limit - count.Written, 0));
    int32_t done = 0;
    const auto* in = static_cast<const uint8_t*>(Buf);
    while (done < want) {
      uint32_t written = 0;
      const int16_t st = Sim().WriteFile(static_cast<uint32_t>(SesId), FileNr, in + done,
                                         static_cast<uint32_t>(std::min(want - done, kBlock)), written);
      if (st != 0) return st;
      // A device that accepts nothing more ends the loop, which would otherwise repeat the same
      // block for ever.
      if (written == 0) break;
      done += static_cast<int32_t>(written);
      d.Progress.Event(d.AccId(), CMM_EV_AMOUNT, done);
      d.Progress.Event(d.AccId(), CMM_EV_PERCENT, 100.0 * done / *Cnt);
    }
    count.Written += done;
    *Cnt = done;
    return CMM_OK;
  });
}

int32_t SeSeek(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, int32_t Offset, uint8_t Origin, int32_t* NewPos) {
  return OnDevice(AccIdCh, [&](TDev&, int) -> int32_t {
    Log("SeSeek", std::to_string(Offset) + "," + std::to_string(Origin));
    uint32_t pos = 0;
    const int16_t st = Sim().Seek(static_cast<uint32_t>(SesId), FileNr, Offset, Origin, pos);
    if (st == 0) {
      if (NewPos) *NewPos = static_cast<int32_t>(pos);
      // The read count follows the position, so READ_LIMIT acts as an offset in the file: after a
      // seek back to 0 the full limit is available again. The write count is not changed.
      State().Counts[FileKey(SesId, FileNr)].Read = static_cast<int32_t>(pos);
    }
    return st;
  });
}

int32_t SeGetFileSize(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, int32_t* Size) {
  return OnDevice(AccIdCh, [&](TDev&, int) -> int32_t {
    uint32_t size = 0;
    const int16_t st = Sim().FileSize(static_cast<uint32_t>(SesId), FileNr, size);
    if (st == 0 && Size) *Size = static_cast<int32_t>(size);
    return st;
  });
}

int32_t SeCloseFile(int32_t AccIdCh, int32_t SesId, uint8_t FileNr) {
  return OnDevice(AccIdCh, [&](TDev&, int) -> int32_t {
    Log("SeCloseFile", std::to_string(FileNr));
    // The counts of the closed file stay in the map; SeOpenFile clears them when the number is
    // used again in that session.
    return Sim().CloseFile(static_cast<uint32_t>(SesId), FileNr);
  });
}

int32_t SeGetGuid(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, TSeGuid* Guid) {
  return OnDevice(AccIdCh, [&](TDev&, int) -> int32_t {
    TSeGuid g{};
    const int16_t st = Sim().FileGuid(static_cast<uint32_t>(SesId), FileNr, g);
    // The result is collected in a local first, so a failed call leaves the caller's Guid as it
    // was.
    if (st == 0 && Guid) *Guid = g;
    return st;
  });
}

int32_t SeGetGuidEx(int32_t AccIdCh, int32_t SesId, const char* Name, TSeGuid* Guid) {
  return OnDevice(AccIdCh, [&](TDev&, int) -> int32_t {
    TSeGuid g{};
    const int16_t st = Sim().GuidByName(static_cast<uint32_t>(SesId), CmmArg(Name), g);
    if (st == 0 && Guid) *Guid = g;
    return st;
  });
}

// Returns 1 when the code has a text and 0 when only the numbered fallback could be given; the
// buffer is filled in both cases.
int32_t GetErrStr(int32_t, int32_t Code, char* Buf, int32_t BufLen) {
  std::lock_guard lock(State().Lock);
  std::string text;
  if (Code == 0) {
    CopyCmmText("Ok", Buf, BufLen);
    return 1;
  }
  if (Sim().ErrorText(Code, text) == 0 && !text.empty()) {
    CopyCmmText(text, Buf, BufLen);
    return 1;
  }
  // The literal is split before "d" because d is a hex digit and would otherwise be read as part
  // of the \xB9 escape.
  CopyCmmText("B\xB3\xB9" "d nr " + std::to_string(Code), Buf, BufLen);  // "Błąd nr", code page 1250
  return 0;
}

// ---- test control ---------------------------------------------------------------------------

void TestCmmReset() {
  // Gives a new device and clears switches, counts and log. The emulated version, the language and
  // the entries made by AddDev are kept, so a test that depends on them sets them itself.
  std::lock_guard lock(State().Lock);
  State().Device = std::make_unique<sim::SimDevice>();
  State().Switches.clear();
  State().Counts.clear();
  State().Log.clear();
}

void TestCmmSetSwitch(const char* Name, int32_t Value) {
  std::lock_guard lock(State().Lock);
  State().Switches[std::string(CmmArg(Name))] = Value;
}

int32_t TestCmmPutFile(const char* Path, const void* Data, int32_t Size) {
  std::lock_guard lock(State().Lock);
  const auto* p = static_cast<const uint8_t*>(Data);
  // A negative size is treated as 0 and stores an empty file.
  return Sim().PutFile(CmmArg(Path), std::vector<uint8_t>(p, p + std::max(Size, 0))) ? 0 : -1;
}

int32_t TestCmmGetFile(const char* Path, void* Buf, int32_t BufLen) {
  std::lock_guard lock(State().Lock);
  auto lk = Sim().Lock();
  const sim::SimFileSystem::Entry* e = Sim().Files().Find(CmmArg(Path));
  if (!e || e->Folder) return -1;
  const size_t n = std::min(e->Data.size(), static_cast<size_t>(std::max(BufLen, 0)));
  if (n > 0) std::memcpy(Buf, e->Data.data(), n);
  // Returns the full size even when less was copied, so a call with BufLen 0 asks for the size
  // alone. A missing path or a folder gives -1.
  return static_cast<int32_t>(e->Data.size());
}

void TestCmmSetMemory(int32_t Channel, uint32_t Base, const void* Data, int32_t Size) {
  std::lock_guard lock(State().Lock);
  const auto* p = static_cast<const uint8_t*>(Data);
  Sim().AddMemory(Channel, Base, std::vector<uint8_t>(p, p + std::max(Size, 0)));
}

int32_t TestCmmGetMemory(int32_t Channel, uint32_t Address, void* Buf, int32_t Size) {
  std::lock_guard lock(State().Lock);
  std::vector<uint8_t> bytes = Sim().Memory(Channel, Address, static_cast<size_t>(std::max(Size, 0)));
  // A range the device cannot deliver whole gives -1 with Buf untouched. So does a negative Size,
  // since its cast to size_t cannot equal the empty result.
  if (bytes.size() != static_cast<size_t>(Size)) return -1;
  if (!bytes.empty()) std::memcpy(Buf, bytes.data(), bytes.size());
  return 0;
}

int32_t TestCmmGetLog(char* Buf, int32_t BufLen) {
  std::lock_guard lock(State().Lock);
  CopyCmmText(State().Log, Buf, BufLen);
  // This is the length of the whole log, so a value above BufLen tells the caller that the copy
  // was cut.
  return static_cast<int32_t>(State().Log.size());
}
