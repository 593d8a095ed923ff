// OrxTcp.cmm: the communication module that carries the device protocol over TCP.
// Only the exports below are visible; each turns every failure into a result code.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "CmmCommonExports.h"
#include "CmmExports.h"
#include "CmmLang.h"
#include "CmmText.h"
#include "Cp1250.h"
#include "DevList.h"
#include "Export.h"
#include "ModuleInterface.h"
#include "OrxTexts.h"

using namespace corvanta;

// The exports of this module only; the common ones are in CmmCommonExports.h.
CORVANTA_EXPORT TCmmSetLanguage SetLanguage;
CORVANTA_EXPORT TCmmReadDevInfo ReadDevInfo;
CORVANTA_EXPORT TCmmReadReg ReadReg;
CORVANTA_EXPORT TCmmOwnKonwers OwnKonwers;
CORVANTA_EXPORT TCmmSeGetDir2 SeGetDir2;

namespace {

// The name a session introduces itself with: the host program's file name without
// folder and extension.
std::string ReadClientName() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string name(path, static_cast<size_t>(n));
  name = name.substr(name.rfind('/') + 1);
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// What the module holds while it is loaded; made on the first call, freed at unload
// (devices still defined are closed then).
struct TModule {
  TDevList Devices;
  TCmmDescription Description{nullptr, nullptr};
  std::string ClientName = ReadClientName();
  TGlobDictionary Dict;
  TLang Lang{Dict, kOrxGroup};
  // Every description handed out stays valid while the module is loaded.
  std::deque<std::string> Descriptions;
  std::mutex DescrLock;
  TModule() {
    InitLanguageReader();
    InitOrxTexts(Dict);
    Describe();
  }
  // The built-in texts in Language, from the files beside Module; a language without a
  // file (Polish) keeps the built-in ones.
  void SetLanguage(const std::string& ModuleFile, std::string_view Language, bool ServiceMode) {
    for (const auto& [key, text] : ReadCmmLangGroup(ModuleFile, Language, kOrxGroup, OrxBuiltInTexts(), ServiceMode))
      Dict.Set(kOrxGroup, key, text);
    Describe();
  }
  void Describe() {
    std::lock_guard lock(DescrLock);
    const std::string& cmm = Descriptions.emplace_back(OrxDescription(Lang, true));
    const std::string& lib = Descriptions.emplace_back(OrxDescription(Lang, false));
    Description.Set(cmm.c_str(), lib.c_str());
  }
};

TModule& Module() {
  static TModule module;
  return module;
}

// Whether a call talks to the device: only such a call starts a new operation, which
// drops an abort asked for before it. The others leave a pending abort to the
// operation it is meant for.
enum class TCall { Operation, Local };

// Runs Op on the device of AccId (18 when there is none) and keeps exceptions inside.
template <class Op>
int32_t OnDevice(int32_t AccId, Op&& op, TCall Call = TCall::Operation) {
  return CmmGuarded(CMM_ERR_NO_MEMORY, CMM_ERR_ANSWER_TYPE, [&] {
    int channel = 0;
    std::shared_ptr<TDevice> device = Module().Devices.Find(AccId, channel);
    if (!device) return CMM_ERR_TCP_UNKNOWN_ID;
    if (Call == TCall::Operation) device->BeginOperation();
    return op(*device, channel);
  });
}

}  // namespace

const uint8_t* LibIdentify(uint8_t* Guid) { return CmmLibIdentify(Guid); }

int32_t SetEmulateVer(int32_t Ver) { return Module().Description.SetEmulateVer(Ver); }

const char* GetLibProperty() { return Module().Description.Text(); }

void SetLanguage(const char* FileName, const char* Language, int32_t ServiceMode) {
  CmmGuarded(0, 0, [&] {
    Module().SetLanguage(std::string(CmmArg(FileName)), CmmArg(Language), ServiceMode != 0);
    return 0;
  });
}

int32_t AddDev(const char* ConnStr) {
  return CmmGuarded(-1, -1, [&] { return Module().Devices.Add(CmmArg(ConnStr)); });
}

int32_t DelDev(int32_t AccId) {
  return CmmGuarded(CMM_ERR_NO_MEMORY, CMM_ERR_NO_MEMORY, [&] { return Module().Devices.Delete(AccId); });
}

int32_t OpenDev(int32_t AccId) {
  return OnDevice(AccId, [](TDevice& d, int) { return d.Open(); });
}

int32_t CloseDev(int32_t AccId) {
  int32_t r = OnDevice(AccId, [](TDevice& d, int) { return d.Close(); }, TCall::Local);
  return r == CMM_ERR_TCP_UNKNOWN_ID ? 0 : r;
}

int32_t RegisterCallBackFun(int32_t AccId, intptr_t UserData, TCallBackFun Fn) {
  return OnDevice(
      AccId,
      [&](TDevice& d, int) {
        d.SetCallBack(Fn, UserData);
        return 0;
      },
      TCall::Local);
}

int32_t SetBreakFlag(int32_t AccId, int32_t Flag) {
  // Not an operation of its own: it must reach the one that is running.
  int channel = 0;
  std::shared_ptr<TDevice> device = Module().Devices.Find(AccId, channel);
  if (!device) return CMM_ERR_TCP_UNKNOWN_ID;
  device->SetBreakFlag((Flag & 0xFF) != 0);
  return 0;
}

int32_t GetDrvStatus(int32_t AccId, const char* Name, char* Out, int32_t OutLen) {
  return OnDevice(
      AccId,
      [&](TDevice& d, int) {
        if (!Out) return CMM_ERR_BAD_PARAMETER;
        const std::string_view name = CmmArg(Name);
        // "LINK": "1" while the connection is open; a failure that ended it gives "0".
        if (name == "LINK") CopyCmmText(d.LinkOpen() ? "1" : "0", Out, OutLen);
        else if (name == "PROTOCOL_VER") CopyCmmText(std::to_string(d.ProtocolVer() + 1), Out, OutLen);
        else if (name == "TRACE") CopyCmmText(d.Trace().Value(), Out, OutLen);
        else return CMM_ERR_BAD_PARAMETER;
        return 0;
      },
      TCall::Local);
}

int32_t SetDrvParam(int32_t AccId, const char* Name, const char* Value) {
  return OnDevice(
      AccId,
      [&](TDevice& d, int) {
        // The frame trace is the one parameter; any other name is not supported.
        return CmmArg(Name) == "TRACE" && d.Trace().Set(CmmArg(Value)) ? 0 : CMM_ERR_BAD_PARAMETER;
      },
      TCall::Local);
}

int32_t ReadDevInfo(int32_t AccId, TDevInfo* Info) {
  return OnDevice(AccId, [&](TDevice& d, int) { return Info ? d.ReadDevInfo(*Info) : CMM_ERR_BAD_PARAMETER; });
}

int32_t ReadS(int32_t AccId, char* Buf, int32_t* Value) {
  return OnDevice(AccId, [&](TDevice& d, int) {
    if (!Buf || !Value) return CMM_ERR_BAD_PARAMETER;
    return d.ReadS(Buf, *Value);
  });
}

int32_t ReadReg(int32_t AccId, uint8_t* Buf) {
  return OnDevice(AccId, [&](TDevice& d, int) { return Buf ? d.ReadReg(Buf) : CMM_ERR_BAD_PARAMETER; });
}

int32_t ReadMem(int32_t AccIdCh, void* Buf, int32_t Adr, int32_t Size) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) { return d.ReadMem(ch, static_cast<uint8_t*>(Buf), Adr, Size); });
}

int32_t WriteMem(int32_t AccIdCh, const void* Buf, int32_t Adr, int32_t Size) {
  return OnDevice(AccIdCh,
                  [&](TDevice& d, int ch) { return d.WriteMem(ch, static_cast<const uint8_t*>(Buf), Adr, Size); });
}

int32_t ReadCtrl(int32_t AccIdCh, uint8_t Nr, uint8_t* Value) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) { return Value ? d.ReadCtrl(ch, Nr, *Value) : CMM_ERR_BAD_PARAMETER; });
}

int32_t WriteCtrl(int32_t AccIdCh, uint8_t Nr, uint8_t Value) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) { return d.WriteCtrl(ch, Nr, Value); });
}

int32_t OwnKonwers(int32_t AccId, const uint8_t* Header, uint8_t* Buf, int32_t* Len, int32_t SendLen) {
  return OnDevice(AccId, [&](TDevice& d, int) {
    return Len ? d.OwnKonwers(Header, Buf, *Len, SendLen) : CMM_ERR_BAD_PARAMETER;
  });
}

int32_t SeOpenSesion(int32_t AccIdCh, int32_t* SesId) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) {
    return SesId ? d.SeOpenSesion(ch, Module().ClientName, *SesId) : CMM_ERR_BAD_PARAMETER;
  });
}

int32_t SeCloseSesion(int32_t AccIdCh, int32_t SesId) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) { return d.SeCloseSesion(ch, SesId); });
}

int32_t SeOpenFile(int32_t AccIdCh, int32_t SesId, const char* Name, char Mode, uint8_t* FileNr) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) {
    return FileNr ? d.SeOpenFile(ch, SesId, CmmArg(Name), Mode, *FileNr) : CMM_ERR_BAD_PARAMETER;
  });
}

int32_t SeGetDir(int32_t AccIdCh, int32_t SesId, const char* Path, uint8_t Attrib, char* Buf, int32_t BufLen) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) {
    if (!Buf || BufLen < 0) return CMM_ERR_BAD_PARAMETER;
    std::string listing;
    int r = d.ReadListing(ch, SesId, CmmArg(Path), Attrib, listing);
    size_t n = std::min(listing.size(), static_cast<size_t>(BufLen));
    std::memcpy(Buf, listing.data(), n);
    Buf[n] = 0;
    // The listing fits when its text does; Buf has room for the zero behind it.
    if (r == 0 && listing.size() - 1 > static_cast<size_t>(BufLen)) r = CMM_ERR_DIR_TOO_LONG;
    return r;
  });
}

int32_t SeGetDir2(int32_t AccIdCh, int32_t SesId, const char* Path, uint8_t Attrib, char** List,
                  TCmmGetMemFn GetMemFn) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) {
    std::string listing;
    int r = d.ReadListing(ch, SesId, CmmArg(Path), Attrib, listing);
    if (r != 0 || !GetMemFn) return r;
    if (!List) return CMM_ERR_BAD_PARAMETER;
    void* block = GetMemFn(static_cast<int32_t>(listing.size()));
    if (!block) return CMM_ERR_NO_MEMORY;
    std::memcpy(block, listing.data(), listing.size());
    *List = static_cast<char*>(block);
    return 0;
  });
}

int32_t SeGetDrvList(int32_t AccIdCh, int32_t SesId, char* Buf) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) { return Buf ? d.SeGetDrvList(ch, SesId, Buf) : CMM_ERR_BAD_PARAMETER; });
}

int32_t SeShell(int32_t AccIdCh, int32_t SesId, const char* Cmd, char* Out, int32_t OutLen) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) {
    if (OutLen < 0 || (OutLen > 0 && !Out)) return CMM_ERR_BAD_PARAMETER;
    return d.SeShell(ch, SesId, CmmArg(Cmd), Out, OutLen);
  });
}

int32_t SeReadFile(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, void* Buf, int32_t* Cnt) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) {
    return Cnt ? d.SeReadFile(ch, SesId, FileNr, static_cast<uint8_t*>(Buf), *Cnt) : CMM_ERR_BAD_PARAMETER;
  });
}

int32_t SeWriteFile(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, const void* Buf, int32_t* Cnt) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) {
    return Cnt ? d.SeWriteFile(ch, SesId, FileNr, static_cast<const uint8_t*>(Buf), *Cnt) : CMM_ERR_BAD_PARAMETER;
  });
}

int32_t SeSeek(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, int32_t Offset, uint8_t Origin, int32_t* NewPos) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) {
    return NewPos ? d.SeSeek(ch, SesId, FileNr, Offset, Origin, *NewPos) : CMM_ERR_BAD_PARAMETER;
  });
}

int32_t SeGetFileSize(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, int32_t* Size) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) {
    return Size ? d.SeGetFileSize(ch, SesId, FileNr, *Size) : CMM_ERR_BAD_PARAMETER;
  });
}

int32_t SeCloseFile(int32_t AccIdCh, int32_t SesId, uint8_t FileNr) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) { return d.SeCloseFile(ch, SesId, FileNr); });
}

int32_t SeGetGuid(int32_t AccIdCh, int32_t SesId, uint8_t FileNr, TSeGuid* Guid) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) {
    return Guid ? d.SeGetGuid(ch, SesId, FileNr, *Guid) : CMM_ERR_BAD_PARAMETER;
  });
}

int32_t SeGetGuidEx(int32_t AccIdCh, int32_t SesId, const char* Name, TSeGuid* Guid) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) {
    return Guid ? d.SeGetGuidEx(ch, SesId, CmmArg(Name), *Guid) : CMM_ERR_BAD_PARAMETER;
  });
}

int32_t SeReadFileEx(int32_t AccIdCh, int32_t SesId, const char* Name, uint8_t Param, void* Buf, int32_t* Len,
                     uint8_t* Flag) {
  return OnDevice(AccIdCh, [&](TDevice& d, int ch) {
    if (!Len || !Flag) return CMM_ERR_BAD_PARAMETER;
    return d.SeReadFileEx(ch, SesId, CmmArg(Name), Param, static_cast<uint8_t*>(Buf), *Len, *Flag);
  });
}

int32_t GetErrStr(int32_t AccId, int32_t Code, char* Buf, int32_t BufLen) {
  return CmmErrStr(
      Buf, BufLen, [&] { return OrxCodeText(Module().Lang, Code); },
      [&] {
        int channel = 0;
        // Asked beside a running operation, this must not clear its abort flag.
        std::shared_ptr<TDevice> device = Module().Devices.Find(AccId, channel);
        if (!device) return false;
        // No connection: the socket's reason, not a question to a device that is not there.
        if (Code == CMM_ERR_TCP_NOT_CONNECTED && device->LinkError() != 0) {
          CopyCmmText(Utf8ToCp1250(OrxNoLinkText(Module().Lang, device->LinkError())), Buf, BufLen);
          return true;
        }
        return device->DeviceErrorText(channel, Code, Buf, BufLen) == 0;
      },
      [&] { return OrxGenericText(Module().Lang, Code); });
}
