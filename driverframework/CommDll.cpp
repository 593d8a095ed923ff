// Communication modules: loader and device connection.

#include "CommDll.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include "Cp1250.h"
#include "DeviceText.h"
#include "HxStrUtils.h"
#include "LinkLoss.h"
#include "ModulePath.h"
#include "ModuleVersions.h"
#include "PipeWrite.h"
#include "ProcessLifetime.h"
#include "PublicDef.h"
#include "Registry.h"
#include "SafeFile.h"
#include "XmlNode.h"

namespace corvanta {
namespace fs = std::filesystem;

// Loads communication modules, the ".cmm" shared libraries, and runs device connections through
// the functions they export. The module list is filled on first use, and a connection picks its
// module by the first field of its connection string. The module answers with an access number,
// which the later calls pass back directly or combined with a channel. Request results go through
// FromModule, which moves numbers that would clash with the driver's own. Progress travels the
// other way: the module calls ProgressCallBackFun, which finds the connection by its number in a
// process-wide list. File work needs OpenSesion on the channel first, and transfers are built on
// WithOpenFile, which opens, measures and closes around the byte-moving code.
const uint8_t ComLibGuid[CMM_GUID_SIZE] = CMM_LIB_GUID_BYTES;

namespace {

// Guards gCmmLibList, which is read and replaced only under it. CmmLibList returns a copy, so a
// loader can go through the names while another thread sets new ones.
std::mutex gLibListLock;
std::string gCmmLibList;

std::string ProgramFolder() {
  const std::string exe = ProgramFileName();
  // Keeps the slash: "/opt/app/host" gives "/opt/app/". With no slash, npos + 1 wraps to 0 and the
  // folder is empty.
  return exe.substr(0, exe.rfind('/') + 1);
}

// The listing block of SeGetDir2 comes from the library's own allocator.
void* DirGetMem(int32_t Size) { return Size > 0 ? std::malloc(static_cast<size_t>(Size)) : nullptr; }

// Texts cross the module boundary in code page 1250; those coming back are device
// texts, converted where every device text is.
std::string ToCmm(const std::string& S) { return Utf8ToCp1250(S); }
std::string FromCmm(std::string_view S) { return DeviceText(S); }

// Reply buffers are created full of zeros and the module writes at their start, so the text ends
// at the first zero. A 256-byte buffer holding "ab" gives "ab", and an untouched buffer gives an
// empty text.
std::string CutAtZero(const std::string& S) { return S.substr(0, std::min(S.size(), std::strlen(S.c_str()))); }

// A module's results whose numbers mean something else in the driver's table or in
// another module; the driver takes them in under 1000 + the module's number. Sign: the
// module whose numbers they are, "" for every module.
constexpr int32_t kMovedBy = 1000;
// One closed range of result numbers: First and Last both belong to it.
struct TModuleCodes {
  std::string_view Sign;
  int32_t First;
  int32_t Last;
};
// DriverCodeOf and ModuleCodeOf both walk this table, so a range added here is moved in both
// directions. CMM_ERR_DIR_TOO_LONG has to stay out of it: SeGetDir compares the already translated
// result with that constant to decide whether to retry with a larger buffer.
constexpr TModuleCodes kModuleCodes[] = {
    {"", CMM_ERR_SEM_TABLE, CMM_ERR_PORT_OPEN},
    {"MCOM", CMM_ERR_RS_BAD_ARGS, CMM_ERR_RS_BAD_ARGS},
    // The exceptions; 50 among them is the listing too long, as in every module.
    {"MCOM", CMM_ERR_MODBUS_FIRST, CMM_ERR_DIR_TOO_LONG - 1},
    {"MCOM", CMM_ERR_DIR_TOO_LONG + 1, CMM_ERR_MODBUS_LAST},
    {"MCOM", CMM_ERR_MODBUS_EX_FIRST, CMM_ERR_MODBUS_EX_LAST},
    {"MCOM", CMM_ERR_MODBUS_HIGH_FIRST, CMM_ERR_MODBUS_HIGH_LAST},
};
// The driver's named codes are defined apart from the table, while the translation merely adds
// kMovedBy. If either side is renumbered, the build stops here instead of codes silently changing
// their meaning.
static_assert(rc::CmmPortTableLock == kMovedBy + CMM_ERR_SEM_TABLE && rc::CmmPortOpen == kMovedBy + CMM_ERR_PORT_OPEN &&
              rc::CmmBadArguments == kMovedBy + CMM_ERR_RS_BAD_ARGS &&
              rc::CmmModbusFirst == kMovedBy + CMM_ERR_MODBUS_FIRST && rc::CmmModbusLast == kMovedBy + CMM_ERR_MODBUS_LAST &&
              rc::CmmModbusExFirst == kMovedBy + CMM_ERR_MODBUS_EX_FIRST &&
              rc::CmmModbusExLast == kMovedBy + CMM_ERR_MODBUS_EX_LAST &&
              rc::CmmModbusHighFirst == kMovedBy + CMM_ERR_MODBUS_HIGH_FIRST &&
              rc::CmmModbusHighLast == kMovedBy + CMM_ERR_MODBUS_HIGH_LAST);

bool OfModule(const TModuleCodes& M, std::string_view Sign) { return M.Sign.empty() || M.Sign == Sign; }

// The switch of the modules' frame trace: the value "CmmTrace" of the program's key in
// the registry store, above 0. A store that cannot be read leaves it off.
bool TraceSwitchedOn() {
  try {
    // A missing value counts as 0, so the trace is off by default, and a store that throws does
    // not keep OpenDev from opening the device.
    return Registry().ReadInteger(TRegRoot::CurrentUser, "\\Software\\Vorntek\\CorvantaV3", "CmmTrace").value_or(0) > 0;
  } catch (...) {
    return false;
  }
}

}  // namespace

// Adds 1000 to a result inside one of the module's ranges and passes the others on unchanged. For
// "MCOM" a result of 50 stays 50, while 51, in the range after it, becomes 1051.
int32_t DriverCodeOf(std::string_view Sign, int32_t ModuleCode) {
  for (const TModuleCodes& m : kModuleCodes)
    if (OfModule(m, Sign) && ModuleCode >= m.First && ModuleCode <= m.Last) return kMovedBy + ModuleCode;
  return ModuleCode;
}

// The way back from DriverCodeOf, used before asking a module to word a code. For "MCOM", 1051
// gives 51 and 50 stays 50, but a plain 51 gives false: the module never reports it unmoved, so it
// has the driver's meaning and the module would word it wrongly. ModuleCode is left untouched on
// false.
bool ModuleCodeOf(std::string_view Sign, int32_t DriverCode, int32_t& ModuleCode) {
  for (const TModuleCodes& m : kModuleCodes) {
    if (!OfModule(m, Sign)) continue;
    if (DriverCode >= kMovedBy + m.First && DriverCode <= kMovedBy + m.Last) {
      ModuleCode = DriverCode - kMovedBy;
      return true;
    }
  }
  // This second pass has to follow the whole first one: a moved number must be recognised before a
  // plain one is judged to be the driver's own.
  for (const TModuleCodes& m : kModuleCodes)
    if (OfModule(m, Sign) && DriverCode >= m.First && DriverCode <= m.Last) return false;  // the driver's own meaning
  ModuleCode = DriverCode;
  return true;
}

bool CompareSeGuid(const TSeGuid& G1, const TSeGuid& G2) { return G1.d1 == G2.d1 && G1.d2 == G2.d2; }

// ---- modules ---------------------------------------------------------------------------

bool TCommDllObj::OpenLibrary(const std::string& AFileName) {
  LibProperty.clear();
  FileName = AFileName;
  std::string error;
  // A file that cannot be loaded is simply not a module: the error text is dropped and TryLibrary
  // goes on without it.
  if (!CommDllHandle.TryLoad(AFileName, error)) return false;
  return IsMyLibrary();
}

// Decides whether the loaded library is a communication module: it must return the expected
// identification and a description holding the CMM_INFO node. A missing export or node gives
// false, whereas a description that does not parse throws out of the list's loading.
bool TCommDllObj::IsMyLibrary() {
  if (auto setVer = Fn<TCmmSetEmulateVer>("SetEmulateVer")) setVer(1);
  auto identify = Fn<TCmmLibIdentify>("LibIdentify");
  if (!identify) return false;
  uint8_t guid[CMM_GUID_SIZE] = {};
  const uint8_t* got = identify(guid);
  // The returned pointer is compared, not the local buffer, so a module may answer with its own
  // storage. The null check has to come before memcmp.
  if (!got || std::memcmp(got, ComLibGuid, CMM_GUID_SIZE) != 0) return false;
  auto property = Fn<TCmmGetLibProperty>("GetLibProperty");
  if (!property) return false;
  const char* text = property();
  LibProperty = text ? text : "";
  TLhXmlDocument doc;
  doc.LoadFromStr(LibProperty);  // a description that does not parse propagates
  TLhXMLNode* info = doc.FindNodeEx("CMM_DESCR\\CMM_INFO", '\\');
  if (!info) return false;
  // SIGN is the key that FindLib compares with the first field of a connection string and that
  // selects the module's ranges in kModuleCodes.
  LibSign = info->GetAttribute("SIGN");
  TypLacza = info->GetAttribute("TYPE");
  return true;
}

// The list calls this with its lock held, as GetCommParams does when it copies LibProperty, so a
// reader never sees the description half replaced. LibSign and TypLacza keep the values read at
// loading.
void TCommDllObj::SetLanguage(const std::string& Language, bool ServiceMode) {
  auto set = Fn<TCmmSetLanguage>("SetLanguage");
  if (!set) return;
  set(ToCmm(FileName).c_str(), ToCmm(Language).c_str(), ServiceMode ? 1 : 0);
  // The module words its description (the connection dialog's fields) in that language.
  if (auto property = Fn<TCmmGetLibProperty>("GetLibProperty"))
    if (const char* text = property()) LibProperty = text;
}

TCommDllList::TCommDllList(std::string Folder, TLibListFn LibList)
    : FFolder(std::move(Folder)), FLibList(std::move(LibList)) {}

void TCommDllList::DoLoadLibr() {
  std::lock_guard lock(FLock);
  // The flag is set only after loading has finished. When a module's description throws, it stays
  // false and the next call loads again from an emptied list. The functions called from here take
  // FLock again on the same thread, so it has to be a lock that allows this.
  if (FCmmLoaded) return;
  LoadDevLibrList();
  FCmmLoaded = true;
}

// Fills the list anew, either from the configured names or, when there are none, from every ".cmm"
// file of the folder. Connections hold their module by shared pointer, so clearing the list does
// not take it from them.
void TCommDllList::LoadDevLibrList() {
  std::lock_guard lock(FLock);
  FItems.clear();
  std::string folder = FFolder.empty() ? ProgramFolder() : FFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string names = FLibList ? FLibList() : std::string();
  if (!names.empty()) {
    size_t start = 0;
    // The end of the text counts as one more separator, so the last name needs no semicolon. Empty
    // names are skipped: "A;;B" tries A.cmm and B.cmm, in that order.
    for (size_t i = 0; i <= names.size(); ++i) {
      if (i < names.size() && names[i] != ';') continue;
      if (i > start) TryLibrary(folder + names.substr(start, i - start) + ".cmm");
      start = i + 1;
    }
    return;
  }
  std::vector<std::string> files;
  std::error_code ec;
  // The error-code forms turn a missing or unreadable folder into an empty list of files instead
  // of an exception.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".cmm") files.push_back(it->path().string());
  // Directory order is unspecified, and the load order decides which of two modules with the same
  // sign FindLib returns. Sorting makes that choice the same on every run.
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) TryLibrary(file);
}

void TCommDllList::TryLibrary(const std::string& LibPath) {
  std::error_code ec;
  if (!fs::exists(LibPath, ec)) return;
  auto lib = std::make_shared<TCommDllObj>();
  if (lib->OpenLibrary(LibPath)) {
    std::lock_guard lock(FLock);
    // A language chosen before the modules were loaded is applied here, since SetLanguage of the
    // list reaches only those already in it.
    if (FLanguage) lib->SetLanguage(FLanguage->first, FLanguage->second);
    FItems.push_back(std::move(lib));
  }
}

void TCommDllList::GetCommList(std::string& S) {
  DoLoadLibr();
  std::lock_guard lock(FLock);
  S.clear();
  // Every sign is followed by a semicolon, the last one included: two modules give "TCMM;MCOM;".
  for (const auto& lib : FItems) S += lib->LibSign + ";";
}

void TCommDllList::GetCommParams(const std::string& ALibSign, std::string& S) {
  S.clear();
  auto lib = FindLib(ALibSign);
  if (!lib) return;
  std::lock_guard lock(FLock);  // a language change words it anew
  S = lib->LibProperty;
}

void TCommDllList::SetLanguage(const std::string& Language, bool ServiceMode) {
  std::lock_guard lock(FLock);
  // Kept for modules loaded later. This call does not start the loading itself.
  FLanguage.emplace(Language, ServiceMode);
  for (const auto& lib : FItems) lib->SetLanguage(Language, ServiceMode);
}

std::shared_ptr<TCommDllObj> TCommDllList::FindLib(const std::string& ALibSign) {
  DoLoadLibr();
  std::lock_guard lock(FLock);
  // Searched from the end, so the module loaded last wins when signs repeat: with a.cmm and b.cmm
  // of one sign, b.cmm is returned. The comparison is case-sensitive.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if ((*it)->LibSign == ALibSign) return *it;
  return nullptr;
}

// Counts what is loaded so far. Unlike FindLib and GetCommList it does not start the loading, so
// it gives 0 before the first use.
size_t TCommDllList::Count() {
  std::lock_guard lock(FLock);
  return FItems.size();
}

// Takes effect when a list is next loaded; modules already in a list stay as they are.
void SetCmmLibList(const std::string& S) {
  std::lock_guard lock(gLibListLock);
  gCmmLibList = S;
}

std::string CmmLibList() {
  std::lock_guard lock(gLibListLock);
  return gCmmLibList;
}

TCommDllList& CommDllList() {
  // The names are fetched through the function at loading time rather than here, so SetCmmLibList
  // still counts after this list exists, until the first use loads it. The empty folder stands for
  // the program's own.
  static TCommDllList list("", [] { return CmmLibList(); });
  return list;
}

// ---- connection list and progress ------------------------------------------------------

int32_t TCmmDeviceList::Add(TCmmDevice* Dev) {
  std::lock_guard lock(FLock);
  FItems.push_back(Dev);
  // Numbers count up and are not given back by Remove, so a report carrying the number of a
  // removed connection finds nothing instead of reaching a newer one.
  return ++FDevCodeCnt;
}

void TCmmDeviceList::Remove(TCmmDevice* Dev) {
  std::lock_guard lock(FLock);
  FItems.erase(std::remove(FItems.begin(), FItems.end(), Dev), FItems.end());
}

// The lock covers the search only. The report is handled after it is released, so a progress
// handler may itself add, remove or look up connections.
TCmmDevice* TCmmDeviceList::Find(int32_t DevNumber) {
  std::lock_guard lock(FLock);
  for (TCmmDevice* d : FItems)
    if (d->DevNumber() == DevNumber) return d;
  return nullptr;
}

// Connections of devices left open at unload stay registered with their module, which
// may still report progress through this list.
TCmmDeviceList& CmmDeviceList() {
  static TCmmDeviceList* list = KeepForProcess(new TCmmDeviceList);
  return *list;
}

// UserData is the number the constructor gave at registration, not a pointer, so a report for a
// connection no longer listed is ignored.
void ProgressCallBackFun(int32_t, intptr_t UserData, int32_t Ev, double Value) {
  // Reports arrive inside a module call of the connection's own thread, so the
  // connection found here lives until the report is handled.
  if (TCmmDevice* dev = CmmDeviceList().Find(static_cast<int32_t>(UserData))) dev->DoBackProc(Ev, Value);
}

// ---- connection ----------------------------------------------------------------------------

TCmmDevice::TCmmDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                       const std::string& AConnectStr, TCommDllList& Modules) {
  // Loading comes before the registration below, so a module that throws while loading leaves no
  // entry behind for a connection that was not made.
  Modules.DoLoadLibr();
  FDevNumber = CmmDeviceList().Add(this);
  try {
    FOwnHandle = AOwnerH;
    FDevType = ADevType;
    FMsgPipe = AMsgPipe;
    const char* cursor = AConnectStr.c_str();
    std::string name;
    GetUniSubTocken(';', cursor, name);
    FModule = Modules.FindLib(name);
    if (auto addDev = Fn<TCmmAddDev>("AddDev")) {
      FAccId = addDev(ToCmm(AConnectStr).c_str());
      if (FModule->IsNet()) GetUniSubTocken(';', cursor, FIP);
    }
    // A negative access number means the module holds no connection. No callback is registered
    // then, and the destructor has nothing to delete.
    if (FAccId >= 0) {
      if (auto reg = Fn<TCmmRegisterCallBackFun>("RegisterCallBackFun"))
        reg(FAccId, FDevNumber, ProgressCallBackFun);
    }
  } catch (...) {
    // No destructor runs for a connection that was never made.
    CmmDeviceList().Remove(this);
    throw;
  }
  ProgressMode = 1;
}

TCmmDevice::~TCmmDevice() {
  // Leaves the list before the module is told, so a report made during DelDev cannot reach an
  // object that is being destroyed.
  CmmDeviceList().Remove(this);
  if (FAccId >= 0) {
    if (auto delDev = Fn<TCmmDelDev>("DelDev")) delDev(FAccId);
  }
}

int32_t TCmmDevice::FromModule(int32_t Result) const {
  return FModule ? DriverCodeOf(FModule->LibSign, Result) : Result;
}

// ProgressMode decides what a percentage means. In mode 1 it is passed on as it is, and 100 ends
// the busy state. In mode 2 it covers one part of a file and is scaled into the whole: with base
// 25 and span 25, a report of 40 becomes 35. In mode 0, set around the opening, seeking and
// closing of a file, it is dropped. Flow and busy reports pass in every mode.
void TCmmDevice::DoBackProc(int32_t Ev, double Value) {
  switch (Ev) {
    case CMM_EV_PERCENT:
      if (ProgressMode == 1) {
        DoTransmRun(Value != 100);
        DoOnProgress(Value);
      } else if (ProgressMode == 2) {
        DoOnProgress(FPartBase + Value * FPartSpan / 100);
      }
      break;
    case CMM_EV_AMOUNT:
      DoOnFlow(Value);
      break;
    case CMM_EV_BUSY:
      DoOnWorkOnOff(Value != 0);
      break;
    default:
      break;
  }
}

void TCmmDevice::DoOnProgress(double Value) {
  FProgress = Value;
  if (FOnProgress) FOnProgress(Value);
}

void TCmmDevice::DoOnFlow(double Value) {
  if (FOnFlow) FOnFlow(Value);
}

void TCmmDevice::DoOnWorkOnOff(bool Value) {
  if (FOnWorkOnOff) FOnWorkOnOff(Value);
}

void TCmmDevice::DoTransmRun(bool Value) {
  // Only a change is reported. The transfer functions and the percentage reports both set this
  // state, and handlers would otherwise hear the same value repeatedly.
  if (FTransmRun == Value) return;
  FTransmRun = Value;
  if (FOnWorkOnOff) FOnWorkOnOff(Value);
}

// While the flag is set, the requests that check FBreak return CMM_ERR_ABORTED without entering
// the module, until this is called with false. A module without the export cannot be cancelled,
// and FBreak then stays as it was.
int32_t TCmmDevice::SetBreakFlag(bool Value) {
  auto fn = Fn<TCmmSetBreakFlag>("SetBreakFlag");
  if (!fn) return rc::CmmNotImplemented;
  // Set before the module is told: the request it ends must find no successor.
  FBreak = Value;
  return FromModule(fn(FAccId, Value ? 1 : 0));
}

void TCmmDevice::FollowTraceSwitch() {
  if (FMsgPipe <= 0) return;  // no pipe, no trace: descriptor 0 is never the host's pipe
  const bool on = TraceSwitchedOn();
  // The parameter's value is the pipe's descriptor as text, such as "9", or "0" for off. FTraceOn
  // follows only when the module accepted it, so a refused change is tried again at the next
  // opening.
  if (on != FTraceOn && SetDrvParam("TRACE", on ? std::to_string(FMsgPipe) : "0") == rc::Ok) FTraceOn = on;
}

int32_t TCmmDevice::OpenDev() {
  if (FBreak) return CMM_ERR_ABORTED;
  auto open = Fn<TCmmOpenDev>("OpenDev");
  if (!open) return rc::CmmNotImplemented;
  // Comes before the open call, so a trace just switched on already covers the opening itself.
  FollowTraceSwitch();
  // The presets must be in place before ReadDevInfo, which is handed the same structure and may
  // leave it as it is.
  std::memset(&mDevInfo, 0, sizeof mDevInfo);
  std::memcpy(mDevInfo.DevName, "VK0065", 6);
  mDevInfo.DspDataBase = 0xC0000;
  mDevInfo.DspDataSize = 0x40000;
  mDevInfo.DspProgBase = 0x80000;
  mDevInfo.DspProgSize = 0x40000;
  if (int32_t r = FromModule(open(FAccId)); r != 0) return r;
  // A device that keeps no such record keeps the presets; a read that ended the link
  // fails the opening, which would otherwise be said open while nothing gets through.
  if (auto info = Fn<TCmmReadDevInfo>("ReadDevInfo"))
    if (const int32_t r = FromModule(info(FAccId, &mDevInfo)); r != 0 && LinkEnded(*this, r)) return r;
  return rc::Ok;
}

// Neither FBreak nor the module's result is looked at, so a cancelled connection can still be
// closed, and closing one whose module lacks the export succeeds too.
int32_t TCmmDevice::CloseDev() {
  if (auto close = Fn<TCmmCloseDev>("CloseDev")) close(FAccId);
  return rc::Ok;
}

// The device requests below share this shape: a cancelled connection is answered first, then a
// missing export, and only then is the module called and its result translated. Buf goes straight
// to the module and must have room for Size bytes.
int32_t TCmmDevice::ReadMem(TChannel Channel, void* Buf, int32_t Adr, int32_t Size) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmReadMem>("ReadMem");
  return fn ? FromModule(fn(AccCh(Channel), Buf, Adr, Size)) : rc::CmmNotImplemented;
}

int32_t TCmmDevice::WriteMem(TChannel Channel, const void* Buf, int32_t Adr, int32_t Size) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmWriteMem>("WriteMem");
  return fn ? FromModule(fn(AccCh(Channel), Buf, Adr, Size)) : rc::CmmNotImplemented;
}

int32_t TCmmDevice::ReadS(std::string& Text, int32_t& Value) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmReadS>("ReadS");
  if (!fn) return rc::CmmNotImplemented;
  char buf[16] = {};  // 6 bytes in one module, 9 in the other
  const int32_t r = FromModule(fn(FAccId, buf, &Value));
  // Set on failure as well, when it holds whatever the module wrote, or nothing. The last byte of
  // the buffer is held back as the terminator.
  Text = FromCmm(CutAtZero(std::string(buf, sizeof buf - 1)));
  return r;
}

int32_t TCmmDevice::ReadS(TChannel Channel, std::string& Text, int32_t& Value) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmReadS>("ReadS");
  if (!fn) return rc::CmmNotImplemented;
  char buf[21] = {};
  const int32_t r = FromModule(fn(AccCh(Channel), buf, &Value));
  Text = FromCmm(CutAtZero(std::string(buf, sizeof buf - 1)));
  return r;
}

int32_t TCmmDevice::OwnKonwers(TChannel Channel, const uint8_t* Id, uint8_t* Buf, int32_t& Len, int32_t ReqLen) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmOwnKonwers>("OwnKonwers");
  return fn ? FromModule(fn(AccCh(Channel), Id, Buf, &Len, ReqLen)) : rc::CmmNotImplemented;
}

int32_t TCmmDevice::SemaforWr(TChannel Channel, uint8_t A, uint8_t B) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSemaforWr>("SemaforWr");
  return fn ? FromModule(fn(AccCh(Channel), A, B)) : rc::CmmNotImplemented;
}

int32_t TCmmDevice::ReadReg(uint8_t* Buf) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmReadReg>("ReadReg");
  return fn ? FromModule(fn(FAccId, Buf)) : rc::CmmNotImplemented;
}

int32_t TCmmDevice::ReadCtrl(TChannel Channel, uint8_t Nr, uint8_t& Value) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmReadCtrl>("ReadCtrl");
  return fn ? FromModule(fn(AccCh(Channel), Nr, &Value)) : rc::CmmNotImplemented;
}

int32_t TCmmDevice::WriteCtrl(TChannel Channel, uint8_t Nr, uint8_t Value) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmWriteCtrl>("WriteCtrl");
  return fn ? FromModule(fn(AccCh(Channel), Nr, Value)) : rc::CmmNotImplemented;
}

// FBreak is not checked, so the status can be read on a cancelled connection. The module is told
// 255 of the 256 bytes, which leaves a zero at the end.
int32_t TCmmDevice::GetDrvStatus(const std::string& Name, std::string& Value) {
  auto fn = Fn<TCmmGetDrvStatus>("GetDrvStatus");
  if (!fn) return rc::CmmNotImplemented;
  std::string buf(256, '\0');
  const int32_t r = FromModule(fn(FAccId, ToCmm(Name).c_str(), buf.data(), 255));
  Value = FromCmm(CutAtZero(buf));
  return r;
}

int32_t TCmmDevice::SetDrvParam(const std::string& Name, const std::string& Value) {
  auto fn = Fn<TCmmSetDrvParam>("SetDrvParam");
  return fn ? FromModule(fn(FAccId, ToCmm(Name).c_str(), ToCmm(Value).c_str())) : rc::CmmNotImplemented;
}

bool TCmmDevice::GetErrStr(TChannel Channel, int32_t Code, char* Buf, int32_t MaxLen) {
  auto fn = Fn<TCmmGetErrStr>("GetErrStr");
  int32_t moduleCode = Code;
  // The moved number is turned back first, since the module knows only its own. For a code with
  // the driver's own meaning the module is not asked, and Buf stays untouched.
  if (!fn || !ModuleCodeOf(FModule->LibSign, Code, moduleCode)) return false;
  return fn(AccCh(Channel), moduleCode, Buf, MaxLen) != 0;
}

bool TCmmDevice::GetErrStr(TChannel Channel, int32_t Code, int32_t MaxLen, std::string& S) {
  std::string buf(static_cast<size_t>(std::max(MaxLen, 0)) + 1, '\0');
  const bool known = GetErrStr(Channel, Code, buf.data(), MaxLen);
  S = FromCmm(CutAtZero(buf));
  return known;
}

std::string TCmmDevice::GetErrStr(TChannel Channel, int32_t Code) {
  std::string s;
  return GetErrStr(Channel, Code, 300, s) ? s : std::string();
}

int32_t TCmmDevice::OpenSesion(TChannel Channel) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSeOpenSesion>("SeOpenSesion");
  if (!fn) return rc::CmmNotImplemented;
  int32_t ses = 0;
  const int32_t r = FromModule(fn(AccCh(Channel), &ses));
  // Stored only on success: the file requests of this channel pass this number, and a failed
  // opening must not replace it.
  if (r == 0) FSesID[Channel] = ses;
  return r;
}

int32_t TCmmDevice::CloseSesion(TChannel Channel) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSeCloseSesion>("SeCloseSesion");
  return fn ? FromModule(fn(AccCh(Channel), FSesID[Channel])) : rc::CmmNotImplemented;
}

int32_t TCmmDevice::SeOpenFile(TChannel Channel, const std::string& FName, char Mode, uint8_t& FileNr) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSeOpenFile>("SeOpenFile");
  return fn ? FromModule(fn(AccCh(Channel), FSesID[Channel], ToCmm(FName).c_str(), Mode, &FileNr))
            : rc::CmmNotImplemented;
}

int32_t TCmmDevice::SeCloseFile(TChannel Channel, uint8_t FileNr) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSeCloseFile>("SeCloseFile");
  return fn ? FromModule(fn(AccCh(Channel), FSesID[Channel], FileNr)) : rc::CmmNotImplemented;
}

// Cnt goes in as the number of bytes wanted and comes back as the number delivered. The transfer
// loops rely on both.
int32_t TCmmDevice::SeReadFile(TChannel Channel, uint8_t FileNr, void* Buf, int32_t& Cnt) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSeReadFile>("SeReadFile");
  return fn ? FromModule(fn(AccCh(Channel), FSesID[Channel], FileNr, Buf, &Cnt)) : rc::CmmNotImplemented;
}

int32_t TCmmDevice::SeWriteFile(TChannel Channel, uint8_t FileNr, const void* Buf, int32_t& Cnt) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSeWriteFile>("SeWriteFile");
  return fn ? FromModule(fn(AccCh(Channel), FSesID[Channel], FileNr, Buf, &Cnt)) : rc::CmmNotImplemented;
}

int32_t TCmmDevice::SeSeek(TChannel Channel, uint8_t FileNr, int32_t Offset, uint8_t Origin, int32_t& NewPos) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSeSeek>("SeSeek");
  return fn ? FromModule(fn(AccCh(Channel), FSesID[Channel], FileNr, Offset, Origin, &NewPos)) : rc::CmmNotImplemented;
}

int32_t TCmmDevice::SeGetFileSize(TChannel Channel, uint8_t FileNr, int32_t& FileSize) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSeGetFileSize>("SeGetFileSize");
  return fn ? FromModule(fn(AccCh(Channel), FSesID[Channel], FileNr, &FileSize)) : rc::CmmNotImplemented;
}

int32_t TCmmDevice::SeGetGuid(TChannel Channel, uint8_t FileNr, TSeGuid& Guid) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSeGetGuid>("SeGetGuid");
  return fn ? FromModule(fn(AccCh(Channel), FSesID[Channel], FileNr, &Guid)) : rc::CmmNotImplemented;
}

int32_t TCmmDevice::GetGuidEx(TChannel Channel, const std::string& FileName, TSeGuid& Guid) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSeGetGuidEx>("SeGetGuidEx");
  return fn ? FromModule(fn(AccCh(Channel), FSesID[Channel], ToCmm(FileName).c_str(), &Guid)) : rc::CmmNotImplemented;
}

int32_t TCmmDevice::SeShell(TChannel Channel, const std::string& Command, std::string& ResultStr, int32_t MaxPos) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSeShell>("SeShell");
  if (!fn) return rc::CmmNotImplemented;
  std::string buf(static_cast<size_t>(std::max(MaxPos, 0)) + 1, '\0');  // one more: a module may add its zero
  const int32_t r = FromModule(fn(AccCh(Channel), FSesID[Channel], ToCmm(Command).c_str(), buf.data(), MaxPos));
  ResultStr = FromCmm(CutAtZero(buf));
  return r;
}

int32_t TCmmDevice::SeShell(TChannel Channel, const std::string& Command) {
  std::string answer;
  // The answer is thrown away, so a short buffer will do and only the result code is of use.
  return SeShell(Channel, Command, answer, 10);
}

int32_t TCmmDevice::SeGetDir(TChannel Channel, const std::string& Path, uint8_t Attrib, std::string& DirList) {
  if (FBreak) return CMM_ERR_ABORTED;
  const std::string path = ToCmm(Path);
  // Preferred because the module allocates the block at the size it needs. DirGetMem takes it from
  // malloc, hence the free below, which also accepts null. DirList keeps its old content when this
  // call fails.
  if (auto dir2 = Fn<TCmmSeGetDir2>("SeGetDir2")) {
    char* block = nullptr;
    const int32_t r = FromModule(dir2(AccCh(Channel), FSesID[Channel], path.c_str(), Attrib, &block, DirGetMem));
    if (r == 0) DirList = FromCmm(block ? std::string_view(block) : std::string_view());
    std::free(block);
    return r;
  }
  auto dir = Fn<TCmmSeGetDir>("SeGetDir");
  if (!dir) return rc::CmmNotImplemented;
  // The older function needs a buffer of fixed size, so the call is repeated with one five times
  // larger while the module finds it too short: 1000 would become 5000, then 25000. The size is
  // kept in the connection, and later listings start from it.
  for (;;) {
    std::string buf(static_cast<size_t>(FMaxDirBufLen) + 1, '\0');
    const int32_t r = FromModule(dir(AccCh(Channel), FSesID[Channel], path.c_str(), Attrib, buf.data(), FMaxDirBufLen));
    if (r != CMM_ERR_DIR_TOO_LONG) {
      DirList = FromCmm(CutAtZero(buf));
      return r;
    }
    // A module that always finds the buffer too small must not make us allocate
    // without end.
    if (FMaxDirBufLen > MaxDirBufLimit / 5) return r;
    FMaxDirBufLen *= 5;
  }
}

int32_t TCmmDevice::SeGetDir(TChannel Channel, const std::string& Path, uint8_t Attrib, std::vector<std::string>& SL) {
  std::string text;
  const int32_t r = SeGetDir(Channel, Path, Attrib, text);
  if (r != 0) return r;
  // Lines end at CR or LF only: a quote in a device file name must not join entries.
  size_t start = 0;
  // The end of the text closes the last line as well, and the empty stretch between CR and LF is
  // skipped: "A\r\nB" adds two entries. They are appended to what SL already holds, and nothing is
  // added when the listing failed.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      if (i > start) SL.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return r;
}

// Tries to open the file for reading. 0 means it opened; other codes are those of the opening, so
// a broken link answers here just as an absent file does.
int32_t TCmmDevice::FileExist(TChannel Channel, const std::string& RmtName) {
  uint8_t nr = 255;
  const int32_t r = SeOpenFile(Channel, RmtName, 'R', nr);
  if (r == 0) SeCloseFile(Channel, nr);
  return r;
}

int32_t TCmmDevice::SeGetDrvList(TChannel Channel, std::string& Drives) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSeGetDrvList>("SeGetDrvList");
  if (!fn) return rc::CmmNotImplemented;
  char buf[21] = {};
  const int32_t r = FromModule(fn(AccCh(Channel), FSesID[Channel], buf));
  Drives = FromCmm(CutAtZero(std::string(buf, sizeof buf - 1)));
  return r;
}

int32_t TCmmDevice::SeReadFileEx(TChannel Channel, const std::string& FileName, uint8_t Param, void* Buf,
                                 int32_t& Len, uint8_t& Flag) {
  if (FBreak) return CMM_ERR_ABORTED;
  auto fn = Fn<TCmmSeReadFileEx>("SeReadFileEx");
  return fn ? FromModule(fn(AccCh(Channel), FSesID[Channel], ToCmm(FileName).c_str(), Param, Buf, &Len, &Flag))
            : rc::CmmNotImplemented;
}

// Reads Length bytes from the current position into Stream, in parts. Stream grows
// with what arrives, so a size the device claims but does not deliver costs nothing.
int32_t TCmmDevice::ReadRange(TChannel Channel, uint8_t FileNr, TReadTarget& Target, int32_t Length) {
  Target.Begin(Length);
  for (int32_t done = 0; done < Length;) {
    const int32_t want = std::min(Length - done, TransferPart);
    // Places this part within the whole for the mode 2 reports. For 1000 bytes in parts of 400,
    // the bases are 0, 40 and 80, and the spans 40, 40 and 20.
    FPartBase = 100.0 * done / Length;
    FPartSpan = 100.0 * want / Length;
    char* room = Target.Room(done, want);
    // The target refuses room once its own writing has failed. That ends the transfer without
    // asking the device for more, and SeReadToFile then reports the real cause.
    if (!room) return rc::BufferTooShort;
    int32_t cnt = want;
    const int32_t r = SeReadFile(Channel, FileNr, room, cnt);
    // The count comes from the module: it is held within what was asked for, and a failed read
    // counts as none.
    cnt = r != 0 ? 0 : std::clamp(cnt, 0, want);
    // Called before the error check on purpose: the string target has already grown by the whole
    // part and must be cut back to what arrived.
    Target.Took(done, cnt);
    if (r != 0) return r;
    if (cnt == 0) return rc::BufferTooShort;  // the file ended before its size
    done += cnt;
  }
  return rc::Ok;
}

// Cnt holds the bytes accepted so far, also when an error ends the transfer. A part taken only
// partly is continued from there: after 300 of 400 bytes, the next write starts at 300. The caller
// has to make sure the size fits in 32 bits.
int32_t TCmmDevice::WriteRange(TChannel Channel, uint8_t FileNr, const std::string& Stream, int32_t& Cnt) {
  const int32_t total = static_cast<int32_t>(Stream.size());
  Cnt = 0;
  while (Cnt < total) {
    const int32_t want = std::min(total - Cnt, TransferPart);
    FPartBase = 100.0 * Cnt / total;
    FPartSpan = 100.0 * want / total;
    int32_t cnt = want;
    const int32_t r = SeWriteFile(Channel, FileNr, Stream.data() + Cnt, cnt);
    if (r != 0) return r;
    cnt = std::clamp(cnt, 0, want);
    Cnt += cnt;
    if (cnt == 0) return rc::BufferTooShort;  // the device took fewer bytes than sent
  }
  return rc::Ok;
}

// A handler, when set, words every failure. Otherwise BufferTooShort, which the transfer loops
// here produce themselves, comes from the public table, and the rest, success included, is asked
// of the module.
std::string TCmmDevice::ResultText(TChannel Channel, int32_t Code) {
  if (Code != rc::Ok && FOnErrText) return FOnErrText(Code);
  std::string s;
  if (Code == rc::BufferTooShort)
    GetPublicErrStr(Code, s, 500);
  else
    GetErrStr(Channel, Code, 500, s);
  return s;
}

// Ends a transfer on success and failure alike: it words the result, reports the connection idle
// and returns to mode 1, in which percentages pass unscaled again.
void TCmmDevice::FinishTransfer(TChannel Channel, int32_t Result, std::string& StatusTxt) {
  FPartBase = 0;
  FPartSpan = 100;
  StatusTxt = ResultText(Channel, Result);
  DoTransmRun(false);
  ProgressMode = 1;
}

int32_t TCmmDevice::WithOpenFile(TChannel Channel, const std::string& RmtName, std::string& StatusTxt,
                                 TSeGuid* Guid, const std::function<int32_t(uint8_t FileNr, int32_t Size)>& Body) {
  DoTransmRun(true);
  ProgressMode = 0;
  uint8_t nr = 255;
  int32_t result = SeOpenFile(Channel, RmtName, 'R', nr);
  if (result == 0) {
    int32_t size = 0;
    result = SeGetFileSize(Channel, nr, size);
    // Body may therefore count on a size of zero or more.
    if (result == 0 && size < 0) result = rc::UnknownReply;
    if (result == 0) {
      try {
        result = Body(nr, size);
      } catch (...) {
        // The file is closed and the progress state restored before the exception goes on, so the
        // connection can be used for another transfer.
        SeCloseFile(Channel, nr);
        std::string ignored;
        FinishTransfer(Channel, rc::Ok, ignored);
        throw;
      }
    }
    // Asked for whenever the file opened, even if the size or the read failed. Its own result is
    // not looked at, and Guid stays as it was if the opening failed.
    if (Guid) SeGetGuid(Channel, nr, *Guid);  // whatever the read gave
  }
  const int32_t closed = SeCloseFile(Channel, nr);
  // A close that finds the link gone or out of step (an answer that came twice shows
  // only at the next request) leaves the bytes read before it untrusted.
  if (result == 0 && closed != 0 && LinkEnded(*this, closed)) result = closed;
  FinishTransfer(Channel, result, StatusTxt);
  return result;
}

int32_t TCmmDevice::ReadToTarget(TChannel Channel, TReadTarget& Target, const std::string& RmtName,
                                 std::string& StatusTxt, TSeGuid* Guid,
                                 const std::function<TStretch(int32_t Size)>& Stretch) {
  return WithOpenFile(Channel, RmtName, StatusTxt, Guid, [&](uint8_t Nr, int32_t Size) {
    const TStretch part = Stretch(Size);
    int32_t result = 0;
    // A newly opened file stands at its start, so only a later start needs a seek. It runs in mode
    // 0 so that its percentages are not taken for those of the data.
    if (part.Start > 0) {
      int32_t newPos = 0;
      result = SeSeek(Channel, Nr, part.Start, 0, newPos);
    }
    // With nothing to read the target is never begun, so it must already be valid as an empty one.
    if (result == 0 && part.Length > 0) {
      ProgressMode = 2;
      result = ReadRange(Channel, Nr, Target, part.Length);
      ProgressMode = 0;
    }
    return result;
  });
}

// Lets the caller pull the file at its own pace: Use receives the size and a function that fills a
// buffer with the next bytes. The result of the transfer is what Use returns, so Use has to hand
// on the code it gets from that function.
int32_t TCmmDevice::SeReadInParts(TChannel Channel, const std::string& RmtName, std::string& StatusTxt,
                                  const TPartUser& Use) {
  return WithOpenFile(Channel, RmtName, StatusTxt, nullptr, [&](uint8_t Nr, int32_t Size) {
    int64_t done = 0;
    int32_t failed = 0;  // a read that failed once is not tried again
    const TNextPart next = [&](char* Buf, int32_t Cnt) {
      for (int32_t at = 0; at < Cnt && failed == 0;) {
        const int32_t want = std::min(Cnt - at, TransferPart);
        // For a file of 200 bytes with 150 read and 50 wanted, the base is 75 and the span 25. The
        // size test avoids dividing by zero when Use asks for bytes of an empty file.
        FPartBase = Size > 0 ? 100.0 * static_cast<double>(done) / Size : 0;
        FPartSpan = Size > 0 ? 100.0 * want / Size : 0;
        int32_t cnt = want;
        const int32_t r = SeReadFile(Channel, Nr, Buf + at, cnt);
        cnt = r != 0 ? 0 : std::clamp(cnt, 0, want);
        if (r != 0) failed = r;
        else if (cnt == 0) failed = rc::BufferTooShort;  // the file ended before its size
        at += cnt;
        done += cnt;
      }
      return failed;
    };
    ProgressMode = 2;
    const int32_t result = Use(Size, next);
    ProgressMode = 0;
    return result;
  });
}

int32_t TCmmDevice::ReadToStream(TChannel Channel, std::string& Stream, const std::string& RmtName,
                                 std::string& StatusTxt, TSeGuid* Guid,
                                 const std::function<TStretch(int32_t Size)>& Stretch) {
  // The parts go straight into the string, which has room for the whole stretch at once:
  // growing it by parts would copy what was read again.
  struct TStringTarget : TReadTarget {
    explicit TStringTarget(std::string& S) : Stream(S) {}
    void Begin(int32_t Length) override { Stream.reserve(static_cast<size_t>(Length)); }
    char* Room(int32_t Done, int32_t Want) override {
      Stream.resize(static_cast<size_t>(Done) + static_cast<size_t>(Want));
      return Stream.data() + Done;
    }
    void Took(int32_t Done, int32_t Got) override { Stream.resize(static_cast<size_t>(Done) + static_cast<size_t>(Got)); }
    std::string& Stream;
  } target(Stream);
  // Old content goes before the transfer starts. After a failure Stream holds the bytes that
  // arrived before it.
  Stream.clear();
  return ReadToTarget(Channel, target, RmtName, StatusTxt, Guid, Stretch);
}

int32_t TCmmDevice::SeReadToStream(TChannel Channel, std::string& Stream, const std::string& RmtName, TSeGuid& Guid,
                                   std::string& StatusTxt) {
  return ReadToStream(Channel, Stream, RmtName, StatusTxt, &Guid, [](int32_t Size) { return TStretch{0, Size}; });
}

int32_t TCmmDevice::SeReadToStream(TChannel Channel, std::string& Stream, const std::string& RmtName,
                                   std::string& StatusTxt) {
  TSeGuid guid{};
  return SeReadToStream(Channel, Stream, RmtName, guid, StatusTxt);
}

// The two kinds of failure leave by different ways: trouble with the device is returned as a code
// with its text in StatusTxt, trouble with the local file is thrown as EFileError.
int32_t TCmmDevice::SeReadToFile(TChannel Channel, const std::string& RmtName, const std::string& LocalName,
                                 std::string& StatusTxt) {
  // One buffer of a transfer part, written out after every part. It is never cleared:
  // the module fills what is written out.
  struct TFileTarget : TReadTarget {
    void Begin(int32_t Length) override {
      // ReadRange asks for no more than this at a time, so a short file gets a buffer of just its
      // length and a long one a buffer of one part.
      Part.reset(new char[static_cast<size_t>(std::max(std::min(Length, TransferPart), 1))]);
    }
    char* Room(int32_t, int32_t) override { return Failed ? nullptr : Part.get(); }
    void Took(int32_t, int32_t Got) override {
      for (int32_t at = 0; at < Got && !Failed;) {
        const ssize_t n = ::write(Fd, Part.get() + at, static_cast<size_t>(Got - at));
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing without an error is treated as a full disk; otherwise the
        // loop would not end.
        if (n <= 0) Failed = n < 0 ? errno : ENOSPC;
        at += n > 0 ? static_cast<int32_t>(n) : 0;
      }
    }
    std::unique_ptr<char[]> Part;
    int Fd = -1;
    int Failed = 0;
  } target;
  // A new file, never written through a link another user put at its name.
  target.Fd = CreateNewFile(LocalName);
  int32_t result = rc::Ok;
  try {
    result = ReadToTarget(Channel, target, RmtName, StatusTxt, nullptr, [](int32_t Size) { return TStretch{0, Size}; });
  } catch (...) {
    ::close(target.Fd);
    throw;
  }
  try {
    CloseNewFile(target.Fd, LocalName);
  } catch (const EFileError& e) {
    // The first failure is kept, as an error on closing may merely follow from it.
    if (target.Failed == 0) target.Failed = e.Code;
  }
  // Checked last and ahead of the result. A failed local write shows up there as BufferTooShort,
  // or as success if it was the last part, and neither names the cause.
  if (target.Failed != 0)
    throw EFileError("Cannot write file \"" + LocalName + "\". " + ErrnoText(target.Failed), target.Failed);
  return result;
}

int32_t TCmmDevice::SeReadPartToStream(TChannel Channel, std::string& Stream, const std::string& RmtName,
                                       std::string& StatusTxt, int32_t Orgin, int32_t Pos, int32_t Cnt) {
  Cnt = std::max(Cnt, 0);
  return ReadToStream(Channel, Stream, RmtName, StatusTxt, nullptr, [=](int32_t Size) {
    // Origin 2 takes the end of the file and ignores Pos: 200 of 1000 bytes start at 800, and a
    // count of 1500 gives the whole file.
    if (Orgin == 2) return TStretch{std::max(Size - Cnt, 0), Cnt < Size ? Cnt : Size};
    // A position outside the file falls back to its start. Of 1000 bytes, Pos 900 with Cnt 200
    // gives the last 100, while Pos 1200 gives the first 200. The sum below is made in 64 bits
    // because a large Cnt would overflow 32.
    const int32_t start = Pos >= 0 && Pos < Size ? Pos : 0;
    return TStretch{start, static_cast<int64_t>(start) + Cnt < Size ? Cnt : Size - start};
  });
}

int32_t TCmmDevice::SeWriteFromStream(TChannel Channel, const std::string& Stream, const std::string& RmtName,
                                      int32_t& Cnt, std::string& StatusTxt) {
  DoTransmRun(true);
  DoOnWorkOnOff(true);
  ProgressMode = 0;
  Cnt = 0;
  uint8_t nr = 255;
  int32_t result = SeOpenFile(Channel, RmtName, 'W', nr);
  if (result == 0) {
    ProgressMode = 2;
    // Sizes and counts are 32-bit in the module's interface. The test must come before WriteRange,
    // which narrows the size. An empty stream is opened for writing and closed with nothing sent.
    if (Stream.size() > static_cast<size_t>(INT32_MAX))
      result = rc::BadParams;
    else if (!Stream.empty())
      result = WriteRange(Channel, nr, Stream, Cnt);
    ProgressMode = 0;
  }
  SeCloseFile(Channel, nr);
  FinishTransfer(Channel, result, StatusTxt);
  return result;
}

void TCmmDevice::WritePipe(const std::string& S) {
  // Descriptor 0 is never the host's pipe (it would be standard input).
  if (FMsgPipe > 0 && !S.empty()) WriteToPipe(static_cast<int>(FMsgPipe), ToCmm(S));
}

void InitCommDll() { RegisterModuleVersion("$Id: CommDll.cpp communication-module loader and connection $"); }

}  // namespace corvanta
