#pragma once
// Communication modules from the driver's side: finding and checking the ".cmm"
// libraries, and one device connection (TCmmDevice) through which the device logic
// reaches memory and the remote file session. Every module export is looked up by
// name when it is called; a missing one answers 101.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DynLib.h"
#include "ModuleInterface.h"

namespace corvanta {

// Exported only by the serial module the recorder drivers try first ("OrxCom").
typedef int32_t TCmmSemaforWr(int32_t AccId, uint8_t A, uint8_t B);

// The module-interface identifier every module must give from LibIdentify.
extern const uint8_t ComLibGuid[CMM_GUID_SIZE];

enum TChannel : uint8_t { chHOST = 0, chBECK = 1 };
constexpr int ChannelCount = 2;

bool CompareSeGuid(const TSeGuid& G1, const TSeGuid& G2);

// One loaded module; freeing it unloads the library.
class TCommDllObj {
public:
  bool OpenLibrary(const std::string& AFileName);
  bool IsMyLibrary();
  void SetLanguage(const std::string& Language, bool ServiceMode);
  bool IsNet() const { return TypLacza == "TCP"; }
  template <class F>
  F* Fn(const char* Name) const {
    return reinterpret_cast<F*>(CommDllHandle.Symbol(Name));
  }

  std::string FileName;
  TDynLib CommDllHandle;
  std::string LibProperty;  // the module's description
  std::string LibSign;      // its name in connection strings
  std::string TypLacza;     // "TCP" marks a network module
};

// The modules of the library, loaded once on first need. Folder: where to look ("" is
// the host program's folder); LibList: the allowed module names separated by ";"
// ("" allows every "*.cmm" file there).
class TCommDllList {
public:
  using TLibListFn = std::function<std::string()>;
  TCommDllList(std::string Folder, TLibListFn LibList);

  void DoLoadLibr();
  void LoadDevLibrList();
  void TryLibrary(const std::string& LibPath);
  void GetCommList(std::string& S);
  void GetCommParams(const std::string& ALibSign, std::string& S);
  // Only the modules loaded so far are told.
  void SetLanguage(const std::string& Language, bool ServiceMode);
  // The (last) module with that sign, or null.
  std::shared_ptr<TCommDllObj> FindLib(const std::string& ALibSign);
  size_t Count();

private:
  std::recursive_mutex FLock;
  std::vector<std::shared_ptr<TCommDllObj>> FItems;
  bool FCmmLoaded = false;
  // The language last set, for modules loaded after it (they load on first use).
  std::optional<std::pair<std::string, bool>> FLanguage;
  std::string FFolder;
  TLibListFn FLibList;
};

// Where a module's result enters the driver: the driver's code for what the module of
// that sign answered. A module's number that means something else in the driver's table
// (rc::CmmPortTableLock ...) comes in under a code of its own; any other passes unchanged.
int32_t DriverCodeOf(std::string_view Sign, int32_t ModuleCode);
// The other way, to ask the module for a code's text: false for a code the module's
// numbers were moved away from (the driver's own meaning of it, which the module knows not).
bool ModuleCodeOf(std::string_view Sign, int32_t DriverCode, int32_t& ModuleCode);

// The module names the library may load ("Kelvane;OrxTcp"); set by the device unit.
void SetCmmLibList(const std::string& S);
std::string CmmLibList();
// The process-wide module list (host program's folder, CmmLibList).
TCommDllList& CommDllList();

// One device connection through a module.
class TCmmDevice {
public:
  TCmmDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe, const std::string& AConnectStr,
             TCommDllList& Modules = CommDllList());
  virtual ~TCmmDevice();
  TCmmDevice(const TCmmDevice&) = delete;
  TCmmDevice& operator=(const TCmmDevice&) = delete;

  virtual void DoBackProc(int32_t Ev, double Value);
  virtual void DoOnProgress(double Value);
  virtual void DoOnFlow(double Value);
  virtual void DoOnWorkOnOff(bool Value);
  virtual int32_t SetBreakFlag(bool Value);

  static void GetCommList(std::string& S) { CommDllList().GetCommList(S); }
  static void GetCommParams(const std::string& ALibSign, std::string& S) { CommDllList().GetCommParams(ALibSign, S); }
  static void SetLanguage(const std::string& Language, bool ServiceMode) {
    CommDllList().SetLanguage(Language, ServiceMode);
  }

  int32_t OpenDev();
  int32_t CloseDev();
  int32_t ReadMem(TChannel Channel, void* Buf, int32_t Adr, int32_t Size);
  int32_t WriteMem(TChannel Channel, const void* Buf, int32_t Adr, int32_t Size);
  // Short status: Text receives the device's status characters, Value its number.
  int32_t ReadS(std::string& Text, int32_t& Value);
  int32_t ReadReg(uint8_t* Buf);  // the register block, 38 bytes
  int32_t ReadCtrl(TChannel Channel, uint8_t Nr, uint8_t& Value);
  int32_t WriteCtrl(TChannel Channel, uint8_t Nr, uint8_t Value);
  // The controller state on a channel (the recorder drivers' form): the answer's
  // characters up to its zero, read through a zeroed 21-byte buffer, and the number
  // beside them.
  int32_t ReadS(TChannel Channel, std::string& Text, int32_t& Value);
  // A request to the recorder's communication processor: the 16-byte identifier Id and
  // the first ReqLen bytes of Buf go out, the answer comes back into Buf; Len holds the
  // room on entry and the answer's length on return.
  int32_t OwnKonwers(TChannel Channel, const uint8_t* Id, uint8_t* Buf, int32_t& Len, int32_t ReqLen);
  // Two control bytes to the serial module's device; no TCP module exports it (101).
  int32_t SemaforWr(TChannel Channel, uint8_t A, uint8_t B);
  // A driver status or parameter value of the module, as text.
  int32_t GetDrvStatus(const std::string& Name, std::string& Value);
  int32_t SetDrvParam(const std::string& Name, const std::string& Value);
  bool GetErrStr(TChannel Channel, int32_t Code, char* Buf, int32_t MaxLen);
  bool GetErrStr(TChannel Channel, int32_t Code, int32_t MaxLen, std::string& S);
  std::string GetErrStr(TChannel Channel, int32_t Code);
  // The text a user reads for a request's result: a failure's through FOnErrText when
  // the driver set it, else (and for success) the module's.
  std::string ResultText(TChannel Channel, int32_t Code);
  bool IsNet() const { return FModule && FModule->IsNet(); }

  int32_t OpenSesion(TChannel Channel);
  int32_t CloseSesion(TChannel Channel);
  int32_t SeOpenFile(TChannel Channel, const std::string& FName, char Mode, uint8_t& FileNr);
  int32_t SeCloseFile(TChannel Channel, uint8_t FileNr);
  int32_t SeReadFile(TChannel Channel, uint8_t FileNr, void* Buf, int32_t& Cnt);
  int32_t SeWriteFile(TChannel Channel, uint8_t FileNr, const void* Buf, int32_t& Cnt);
  int32_t SeSeek(TChannel Channel, uint8_t FileNr, int32_t Offset, uint8_t Origin, int32_t& NewPos);
  int32_t SeGetFileSize(TChannel Channel, uint8_t FileNr, int32_t& FileSize);
  int32_t SeGetGuid(TChannel Channel, uint8_t FileNr, TSeGuid& Guid);
  int32_t GetGuidEx(TChannel Channel, const std::string& FileName, TSeGuid& Guid);
  // ResultStr: the answer, cut before its first zero byte; MaxPos: room for it.
  int32_t SeShell(TChannel Channel, const std::string& Command, std::string& ResultStr, int32_t MaxPos);
  int32_t SeShell(TChannel Channel, const std::string& Command);
  int32_t SeGetDir(TChannel Channel, const std::string& Path, uint8_t Attrib, std::string& DirList);
  // Appends the listing's non-empty lines to SL.
  int32_t SeGetDir(TChannel Channel, const std::string& Path, uint8_t Attrib, std::vector<std::string>& SL);
  int32_t FileExist(TChannel Channel, const std::string& RmtName);
  // The device's drive list ("A:M:F:").
  int32_t SeGetDrvList(TChannel Channel, std::string& Drives);
  // At most Len bytes of a named file without opening it; Len receives the count read.
  int32_t SeReadFileEx(TChannel Channel, const std::string& FileName, uint8_t Param, void* Buf, int32_t& Len,
                       uint8_t& Flag);

  // Whole-file and part transfers. A transfer that moves fewer bytes than the file (or
  // the part) holds fails with 107. StatusTxt describes the result.
  int32_t SeReadToStream(TChannel Channel, std::string& Stream, const std::string& RmtName, TSeGuid& Guid,
                         std::string& StatusTxt);
  int32_t SeReadToStream(TChannel Channel, std::string& Stream, const std::string& RmtName, std::string& StatusTxt);
  int32_t SeReadPartToStream(TChannel Channel, std::string& Stream, const std::string& RmtName, std::string& StatusTxt,
                             int32_t Orgin, int32_t Pos, int32_t Cnt);
  int32_t SeWriteFromStream(TChannel Channel, const std::string& Stream, const std::string& RmtName, int32_t& Cnt,
                            std::string& StatusTxt);
  // The whole file into the local file LocalName (created or emptied), part by part, so
  // that no copy of it is held in memory. The file is not flushed to disk: it is for a
  // caller that checks it before keeping it. A local file that cannot be written raises
  // EFileError once the remote file is closed; a failed transfer leaves what was read.
  int32_t SeReadToFile(TChannel Channel, const std::string& RmtName, const std::string& LocalName,
                       std::string& StatusTxt);
  // The whole file handed to Use as it arrives, for a caller that takes it part by part
  // into a buffer of its own (no copy of it is held, nothing of it written here). Use gets
  // the file's size and Next, which fills exactly Cnt bytes at Buf with the file's next
  // bytes and returns 0, or returns the failure (107 when the file ends first); Use
  // returns the transfer's result, which StatusTxt describes once the file is closed.
  // What Use raises passes on, the file closed.
  using TNextPart = std::function<int32_t(char* Buf, int32_t Cnt)>;
  using TPartUser = std::function<int32_t(int32_t Size, const TNextPart& Next)>;
  int32_t SeReadInParts(TChannel Channel, const std::string& RmtName, std::string& StatusTxt, const TPartUser& Use);

  // Writes S to the host's message pipe (when there is one).
  void WritePipe(const std::string& S);

  int32_t DevNumber() const { return FDevNumber; }
  int32_t AccId() const { return FAccId; }
  const std::string& IP() const { return FIP; }
  bool TransmRun() const { return FTransmRun; }
  // A cancel is pending (see FBreak): waits of the device logic end too.
  bool Breaking() const { return FBreak; }
  double Progress() const { return FProgress; }
  int32_t MaxDirBufLen() const { return FMaxDirBufLen; }

  std::function<void(bool)> FOnWorkOnOff;
  std::function<void(double)> FOnProgress;
  std::function<void(double)> FOnFlow;
  // The driver's text of a failed request's code (its DriverErrText road), so a file
  // session's status text says what the code means, not the module's words for a code it
  // does not know; null: the module's own text.
  std::function<std::string(int32_t Code)> FOnErrText;
  int32_t ProgressMode = 1;  // 0 ignore, 1 progress drives the busy state, 2 progress only
  TDevInfo mDevInfo{};

  // The longest listing buffer a connection grows to.
  static constexpr int32_t MaxDirBufLimit = 16 * 1024 * 1024;
  // The most bytes one read or write call moves; longer transfers go in parts.
  static constexpr int32_t TransferPart = 4 * 1024 * 1024;

protected:
  void DoTransmRun(bool Value);
  template <class F>
  F* Fn(const char* Name) const {
    return FModule ? FModule->Fn<F>(Name) : nullptr;
  }
  int32_t AccCh(TChannel Channel) const { return FAccId + static_cast<int32_t>(Channel); }
  // Every result of a module call passes here (DriverCodeOf).
  int32_t FromModule(int32_t Result) const;
  // At every opening: the module's frame trace ("TRACE") into the message pipe while the
  // registry store's "CmmTrace" of the program's key is above 0, off again once it is not.
  void FollowTraceSwitch();

  int32_t FDevNumber = 0;
  int32_t FAccId = -1;
  std::string FIP;
  std::shared_ptr<TCommDllObj> FModule;  // DllHandle: the module serving the device
  uintptr_t FOwnHandle = 0;
  std::string FDevType;
  intptr_t FMsgPipe = -1;
  int32_t FSesID[ChannelCount] = {0, 0};
  bool FTransmRun = false;
  double FProgress = 0;
  int32_t FMaxDirBufLen = 5000;
  // A cancel is pending: every call that would talk to the device fails at once, so a
  // cancelled command (the program ending) unwinds without waiting on a device that
  // does not answer. The host clears it before its next command.
  std::atomic<bool> FBreak{false};
  bool FTraceOn = false;  // the module was told to trace into FMsgPipe

private:
  // The stretch of a file that a read takes: from Start, Length bytes.
  struct TStretch {
    int32_t Start;
    int32_t Length;
  };
  // Where a read puts its bytes: Begin tells the length to come, Room gives space for
  // the next part (nullptr stops the read), Took says how much of it the part filled.
  struct TReadTarget {
    virtual ~TReadTarget() = default;
    virtual void Begin(int32_t /*Length*/) {}
    virtual char* Room(int32_t Done, int32_t Want) = 0;
    virtual void Took(int32_t Done, int32_t Got) = 0;
  };
  // Every read: the file opened, its size read, Body run with the file's number and
  // size, the file's stamp into Guid when given, the file closed (also when Body raises).
  int32_t WithOpenFile(TChannel Channel, const std::string& RmtName, std::string& StatusTxt, TSeGuid* Guid,
                       const std::function<int32_t(uint8_t FileNr, int32_t Size)>& Body);
  // Both reads: the stretch that Stretch chooses for the file's size read into Target.
  int32_t ReadToTarget(TChannel Channel, TReadTarget& Target, const std::string& RmtName, std::string& StatusTxt,
                       TSeGuid* Guid, const std::function<TStretch(int32_t Size)>& Stretch);
  int32_t ReadToStream(TChannel Channel, std::string& Stream, const std::string& RmtName, std::string& StatusTxt,
                       TSeGuid* Guid, const std::function<TStretch(int32_t Size)>& Stretch);
  int32_t ReadRange(TChannel Channel, uint8_t FileNr, TReadTarget& Target, int32_t Length);
  int32_t WriteRange(TChannel Channel, uint8_t FileNr, const std::string& Stream, int32_t& Cnt);
  void FinishTransfer(TChannel Channel, int32_t Result, std::string& StatusTxt);
  // Progress of a transfer in parts: a module's 0..100 for one part maps into the span.
  double FPartBase = 0;
  double FPartSpan = 100;
};

// The live connections, by number; numbers start at 2 and are never reused.
class TCmmDeviceList {
public:
  int32_t Add(TCmmDevice* Dev);
  void Remove(TCmmDevice* Dev);
  TCmmDevice* Find(int32_t DevNumber);

private:
  std::mutex FLock;
  std::vector<TCmmDevice*> FItems;
  int32_t FDevCodeCnt = 1;
};
TCmmDeviceList& CmmDeviceList();

// The callback every connection registers with its module.
void ProgressCallBackFun(int32_t AccId, intptr_t UserData, int32_t Ev, double Value);

// Start-up: version line.
void InitCommDll();

}  // namespace corvanta
