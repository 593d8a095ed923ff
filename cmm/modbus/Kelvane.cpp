// Kelvane.cmm: the communication module that speaks Modbus RTU or ASCII, with the
// maker's extended functions, over serial lines shared between processes.
// Only the exports below are visible; each turns every failure into a result code.
#include <deque>
#include <mutex>
#include <string>

#include "CmmCommonExports.h"
#include "CmmExports.h"
#include "CmmText.h"
#include "Cp1250.h"
#include "DevAcces.h"
#include "Export.h"
#include "KelvaneTexts.h"
#include "Language.h"
#include "SerialPorts.h"
#include "MbusFrame.h"
#include "MbusFunctions.h"
#include "ModuleInterface.h"

using namespace corvanta;
using namespace corvanta::mbfn;

// The exports of this module only; the common ones are in CmmCommonExports.h.
CORVANTA_EXPORT TCmmSetLanguage SetLanguage;
CORVANTA_EXPORT TCmmGetDrvParamList GetDrvParamList;
CORVANTA_EXPORT TCmmGetPortHandle GetPortHandle;
CORVANTA_EXPORT TCmmGetDevNr GetDevNr;
CORVANTA_EXPORT TCmmGetGlobPtr GetGlobPtr;
CORVANTA_EXPORT TCmmRdTable RdOutTable;
CORVANTA_EXPORT TCmmRdTable RdInpTable;
CORVANTA_EXPORT TCmmRdRegs RdReg;
CORVANTA_EXPORT TCmmRdRegs RdAnalogInp;
CORVANTA_EXPORT TCmmWrSingle WrOutput;
CORVANTA_EXPORT TCmmWrSingle WrReg;
CORVANTA_EXPORT TCmmWrMultiReg WrMultiReg;
CORVANTA_EXPORT TCmmTerminalSendKey TerminalSendKey;
CORVANTA_EXPORT TCmmTerminalRead TerminalRead;

namespace {

// What the module holds while it is loaded: made on the first call; at unload the
// process's ports are released through the shared table.
struct TModule {
  // Stands before Devices, which keeps a reference to it: members are destroyed in reverse order,
  // so the remaining devices still find the port table when their destructors detach their ports.
  TSharedPorts Ports;
  TDevAcces Devices{Ports};
  TCmmDescription Description{nullptr, nullptr};
  TKelvaneTexts Texts;
  // Every description handed out stays valid while the module is loaded.
  std::deque<std::string> Descriptions;
  std::mutex DescrLock;
  TModule() {
    InitLanguageReader();
    Describe();
  }
  // Adds two new texts instead of overwriting the old ones. A deque does not move its elements
  // when it grows at the end, so pointers from earlier calls stay good; each language change costs
  // two more strings until unload.
  void Describe() {
    std::lock_guard lock(DescrLock);
    const std::string& cmm = Descriptions.emplace_back(KelvaneDescription(Texts, true));
    const std::string& lib = Descriptions.emplace_back(KelvaneDescription(Texts, false));
    Description.Set(cmm.c_str(), lib.c_str());
  }
};

// The first call builds the module once even when several threads arrive together; a constructor
// that throws leaves it unbuilt, and the next call tries again.
TModule& Module() {
  static TModule module;
  return module;
}

// Runs Op on the device of AccId (10 when there is none) and keeps exceptions inside.
template <class Op>
int32_t OnDevice(int32_t AccId, Op&& op) {
  return CmmGuarded(kBadArgs, CMM_ERR_NO_ANSWER, [&] {
    // The shared pointer keeps the device alive until Op returns, even when DelDev takes it out of
    // the table from another thread meanwhile.
    std::shared_ptr<TDevItem> device = Module().Devices.Find(AccId);
    if (!device) return CMM_ERR_RS_UNKNOWN_ID;
    return op(*device);
  });
}

}  // namespace

const uint8_t* LibIdentify(uint8_t* Guid) { return CmmLibIdentify(Guid); }

int32_t SetEmulateVer(int32_t Ver) { return Module().Description.SetEmulateVer(Ver); }

const char* GetLibProperty() { return Module().Description.Text(); }

void SetLanguage(const char* FileName, const char* Language, int32_t ServiceMode) {
  CmmGuarded(0, 0, [&] {
    Module().Texts.SetLanguage(std::string(CmmArg(FileName)), CmmArg(Language), ServiceMode != 0);
    // Comes after the texts have switched, because Describe builds both descriptions from them;
    // the other order would leave them in the previous language.
    Module().Describe();
    return 0;
  });
}

int32_t AddDev(const char* ConnStr) {
  // A refused string and an exception both give -1, which cannot be mistaken for a device, since
  // ids start at 1.
  return CmmGuarded(-1, -1, [&] { return Module().Devices.Add(CmmArg(ConnStr)); });
}

int32_t DelDev(int32_t AccId) {
  return CmmGuarded(CMM_ERR_RS_UNKNOWN_ID, CMM_ERR_RS_UNKNOWN_ID, [&] { return Module().Devices.Delete(AccId); });
}

// Exchange gives CMM_ERR_NOT_OPEN before this call. On a device already open it releases the port,
// attaches it again, starts the counters from 0 and applies the line settings.
int32_t OpenDev(int32_t AccId) {
  return OnDevice(AccId, [](TDevItem& d) { return d.Open(); });
}

int32_t CloseDev(int32_t AccId) {
  int32_t r = OnDevice(AccId, [](TDevItem& d) { return d.Close(); });
  // Closing reports a released port as non-zero, so the code for an unknown id, 10, would read as
  // success; it is turned into 0. A known device whose port is already closed gives 1.
  return r == CMM_ERR_RS_UNKNOWN_ID ? 0 : r;
}

int32_t RegisterCallBackFun(int32_t AccId, intptr_t UserData, TCallBackFun Fn) {
  return OnDevice(AccId, [&](TDevItem& d) {
    d.Progress().Set(Fn, UserData);
    return 0;
  });
}

// Only the low byte of Flag counts: 1 sets the flag, 256 clears it. No device lock is taken, so
// the flag reaches a running transaction, which looks at it while waiting for the port and before
// each try and then ends with CMM_ERR_ABORTED. Exchange does not clear it; a call with 0 does.
int32_t SetBreakFlag(int32_t AccId, int32_t Flag) {
  return OnDevice(AccId, [&](TDevItem& d) {
    d.SetBreakFlag((Flag & 0xFF) != 0);
    return 0;
  });
}

int32_t GetDrvStatus(int32_t AccId, const char* Name, char* Out, int32_t OutLen) {
  return OnDevice(AccId, [&](TDevItem& d) {
    std::string value;
    int r = d.GetDrvStatus(CmmArg(Name), value);
    if (r != 0) return r;
    if (!Out) return kBadArgs;
    CopyCmmText(value, Out, OutLen);
    return 0;
  });
}

// Numbers out of range are not refused: DIVIDE_LEN 0 becomes 1 and 1000 becomes 240, while
// DRIVER_MODE 3 changes nothing, and each gives 0. A valid DRIVER_MODE on an open port also
// applies the line settings again, which waits for a running transaction.
int32_t SetDrvParam(int32_t AccId, const char* Name, const char* Value) {
  return OnDevice(AccId, [&](TDevItem& d) { return d.SetDrvParam(CmmArg(Name), CmmArg(Value)); });
}

const char* GetDrvParamList(uint8_t Kind) { return KelvaneParamList(Kind != 0); }

// Does not use OnDevice, whose result codes, such as 10, would read as a descriptor. -1 covers an
// unknown id, a closed port and an exception.
intptr_t GetPortHandle(int32_t AccId) {
  try {
    std::shared_ptr<TDevItem> device = Module().Devices.Find(AccId);
    return device ? device->PortHandle() : -1;
  } catch (...) {
    return -1;
  }
}

int32_t GetDevNr(int32_t AccId) {
  try {
    std::shared_ptr<TDevItem> device = Module().Devices.Find(AccId);
    return device ? device->Settings().DevNr : 255;
  } catch (...) {
    return 255;
  }
}

void* GetGlobPtr() {
  try {
    return Module().Ports.GlobPtr();
  } catch (...) {
    return nullptr;
  }
}

int32_t ReadS(int32_t AccId, char* Buf, int32_t* Value) {
  return OnDevice(AccId, [&](TDevItem& d) { return Buf && Value ? mbfn::ReadS(d, Buf, *Value) : kBadArgs; });
}

int32_t ReadMem(int32_t AccId, void* Buf, int32_t Adr, int32_t Size) {
  return OnDevice(AccId, [&](TDevItem& d) { return mbfn::ReadMem(d, static_cast<uint8_t*>(Buf), Adr, Size); });
}

int32_t WriteMem(int32_t AccId, const void* Buf, int32_t Adr, int32_t Size) {
  return OnDevice(AccId, [&](TDevItem& d) { return mbfn::WriteMem(d, static_cast<const uint8_t*>(Buf), Adr, Size); });
}

int32_t ReadCtrl(int32_t AccId, uint8_t Nr, uint8_t* Value) {
  return OnDevice(AccId, [&](TDevItem& d) { return Value ? mbfn::ReadCtrl(d, Nr, *Value) : kBadArgs; });
}

int32_t WriteCtrl(int32_t AccId, uint8_t Nr, uint8_t Value) {
  return OnDevice(AccId, [&](TDevItem& d) { return mbfn::WriteCtrl(d, Nr, Value); });
}

// Differs from RdInpTable only in the function code. Exchange accepts an answer only when it
// repeats that code, the exception bit aside, so a late answer to one kind of read is not taken
// for the other.
int32_t RdOutTable(int32_t AccId, uint8_t* Buf, uint16_t Adr, uint16_t Count) {
  return OnDevice(AccId, [&](TDevItem& d) { return RdTable(d, mbus::fnReadCoils, Buf, Adr, Count); });
}

int32_t RdInpTable(int32_t AccId, uint8_t* Buf, uint16_t Adr, uint16_t Count) {
  return OnDevice(AccId, [&](TDevItem& d) { return RdTable(d, mbus::fnReadInputs, Buf, Adr, Count); });
}

int32_t RdReg(int32_t AccId, uint16_t* Buf, uint16_t Adr, uint16_t Count) {
  return OnDevice(AccId, [&](TDevItem& d) { return RdRegs(d, mbus::fnReadRegs, Buf, Adr, Count); });
}

int32_t RdAnalogInp(int32_t AccId, uint16_t* Buf, uint16_t Adr, uint16_t Count) {
  return OnDevice(AccId, [&](TDevItem& d) { return RdRegs(d, mbus::fnReadInputRegs, Buf, Adr, Count); });
}

int32_t WrOutput(int32_t AccId, uint16_t Adr, uint16_t Value) {
  return OnDevice(AccId, [&](TDevItem& d) { return WrSingle(d, mbus::fnWriteCoil, Adr, Value); });
}

int32_t WrReg(int32_t AccId, uint16_t Adr, uint16_t Value) {
  return OnDevice(AccId, [&](TDevItem& d) { return WrSingle(d, mbus::fnWriteReg, Adr, Value); });
}

int32_t WrMultiReg(int32_t AccId, const uint16_t* Buf, uint16_t Adr, uint16_t Count) {
  return OnDevice(AccId, [&](TDevItem& d) { return mbfn::WrMultiReg(d, Buf, Adr, Count); });
}

int32_t TerminalSendKey(int32_t AccId, uint8_t Key) {
  return OnDevice(AccId, [&](TDevItem& d) { return mbfn::TerminalSendKey(d, Key); });
}

int32_t TerminalRead(int32_t AccId, char* Buf, int32_t* Len) {
  return OnDevice(AccId, [&](TDevItem& d) { return Len ? mbfn::TerminalRead(d, Buf, *Len) : kBadArgs; });
}

int32_t SeOpenSesion(int32_t AccId, int32_t* SesId) {
  return OnDevice(AccId, [&](TDevItem& d) { return SesId ? mbfn::SeOpenSesion(d, *SesId) : kBadArgs; });
}

int32_t SeCloseSesion(int32_t AccId, int32_t SesId) {
  return OnDevice(AccId, [&](TDevItem& d) { return mbfn::SeCloseSesion(d, SesId); });
}

int32_t SeOpenFile(int32_t AccId, int32_t SesId, const char* Name, char Mode, uint8_t* FileNr) {
  return OnDevice(AccId, [&](TDevItem& d) {
    return FileNr ? mbfn::SeOpenFile(d, SesId, CmmArg(Name), Mode, *FileNr) : kBadArgs;
  });
}

int32_t SeGetDir(int32_t AccId, int32_t SesId, const char* Path, uint8_t Attrib, char* Buf, int32_t BufLen) {
  return OnDevice(AccId, [&](TDevItem& d) { return mbfn::SeGetDir(d, SesId, CmmArg(Path), Attrib, Buf, BufLen); });
}

// No length is passed, so the caller's buffer must be large enough beforehand: the list
// "A:M:F:H:B:" takes 11 bytes with its zero, and the shared tests provide 21.
int32_t SeGetDrvList(int32_t AccId, int32_t SesId, char* Buf) {
  return OnDevice(AccId, [&](TDevItem& d) { return mbfn::SeGetDrvList(d, SesId, Buf); });
}

int32_t SeShell(int32_t AccId, int32_t SesId, const char* Cmd, char* Out, int32_t OutLen) {
  return OnDevice(AccId, [&](TDevItem& d) { return mbfn::SeShell(d, SesId, CmmArg(Cmd), Out, OutLen); });
}

// Cnt carries the wanted count in and the count read out: with 100 bytes left in the file, a
// request for 200 gives result 0 and Cnt 100.
int32_t SeReadFile(int32_t AccId, int32_t SesId, uint8_t FileNr, void* Buf, int32_t* Cnt) {
  return OnDevice(AccId, [&](TDevItem& d) {
    return Cnt ? mbfn::SeReadFile(d, SesId, FileNr, static_cast<uint8_t*>(Buf), *Cnt) : kBadArgs;
  });
}

// Cnt comes back as the number of bytes the device took, so callers compare it with what they gave
// even on result 0. A device that takes nothing ends the write with an error and Cnt 0.
int32_t SeWriteFile(int32_t AccId, int32_t SesId, uint8_t FileNr, const void* Buf, int32_t* Cnt) {
  return OnDevice(AccId, [&](TDevItem& d) {
    return Cnt ? mbfn::SeWriteFile(d, SesId, FileNr, static_cast<const uint8_t*>(Buf), *Cnt) : kBadArgs;
  });
}

// Origin 2 counts from the end: Offset -100 in a file of 3000 bytes puts 2900 into NewPos.
int32_t SeSeek(int32_t AccId, int32_t SesId, uint8_t FileNr, int32_t Offset, uint8_t Origin, int32_t* NewPos) {
  return OnDevice(AccId, [&](TDevItem& d) {
    return NewPos ? mbfn::SeSeek(d, SesId, FileNr, Offset, Origin, *NewPos) : kBadArgs;
  });
}

int32_t SeGetFileSize(int32_t AccId, int32_t SesId, uint8_t FileNr, int32_t* Size) {
  return OnDevice(AccId, [&](TDevItem& d) { return Size ? mbfn::SeGetFileSize(d, SesId, FileNr, *Size) : kBadArgs; });
}

int32_t SeCloseFile(int32_t AccId, int32_t SesId, uint8_t FileNr) {
  return OnDevice(AccId, [&](TDevItem& d) { return mbfn::SeCloseFile(d, SesId, FileNr); });
}

int32_t SeGetGuid(int32_t AccId, int32_t SesId, uint8_t FileNr, TSeGuid* Guid) {
  return OnDevice(AccId, [&](TDevItem& d) { return Guid ? mbfn::SeGetGuid(d, SesId, FileNr, *Guid) : kBadArgs; });
}

// Needs no open file, unlike SeGetGuid; both give the same identity for the same file, and writing
// the file again changes it.
int32_t SeGetGuidEx(int32_t AccId, int32_t SesId, const char* Name, TSeGuid* Guid) {
  return OnDevice(AccId, [&](TDevItem& d) {
    return Guid ? mbfn::SeGetGuidEx(d, SesId, CmmArg(Name), *Guid) : kBadArgs;
  });
}

int32_t SeReadFileEx(int32_t AccId, int32_t SesId, const char* Name, uint8_t Param, void* Buf, int32_t* Len,
                     uint8_t* Flag) {
  return OnDevice(AccId, [&](TDevItem& d) {
    if (!Len || !Flag) return kBadArgs;
    return mbfn::SeReadFileEx(d, SesId, CmmArg(Name), Param, static_cast<uint8_t*>(Buf), *Len, *Flag);
  });
}

int32_t GetErrStr(int32_t AccId, int32_t Code, char* Buf, int32_t BufLen) {
  // The first callable supplies the module's own text, the second asks the device and fills Buf
  // itself, and the third words the code generically.
  return CmmErrStr(
      Buf, BufLen,
      [&] {
        // A code without a text also leaves device null, and that keeps the additions below from
        // touching an empty optional.
        std::optional<std::string> text = KelvaneCodeText(Module().Texts, Code);
        // Which port is held, or why the port table cannot be had.
        std::shared_ptr<TDevItem> device = text ? Module().Devices.Find(AccId) : nullptr;
        if (device && Code == CMM_ERR_PORT_BUSY) *text += " " + KelvanePortHeldText(Module().Texts, device->PortName());
        // A port the permissions keep from the user: which group gives it.
        if (device && Code == CMM_ERR_PORT_OPEN)
          if (const TSerialAccess access = SerialPortAccess(device->PortPath()); access.Denied)
            *text += " " + KelvanePortDeniedText(Module().Texts, device->PortName(), access.Group);
        if (device && Code == TSharedPorts::apGuard && !Module().Ports.Error().empty())
          *text += " (" + Module().Ports.Error() + ")";
        return text;
      },
      [&] {
        // Only a code that fits the request's 16 bits is asked of the device.
        if (Code < INT16_MIN || Code > INT16_MAX) return false;
        std::shared_ptr<TDevItem> device = Module().Devices.Find(AccId);
        std::string text;
        // Returning false before the copy leaves Buf untouched when the device is unknown or
        // delivers no text.
        if (!device || mbfn::DeviceErrorText(*device, Code, text) != 0) return false;
        CopyCmmText(text, Buf, BufLen);
        return true;
      },
      [&] { return KelvaneGenericText(Module().Texts, Code); });
}
