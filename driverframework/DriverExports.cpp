// The export layer of a driver library.

#include "LinkRefusal.h"
#include "DriverExports.h"

#include <atomic>
#include <climits>
#include <charconv>
#include <cstring>
#include <mutex>

#include "CommDll.h"
#include "ComtradeFiles.h"
#include "Cp1250.h"
#include "DllLanguage.h"
#include "ErrorText.h"
#include "FileConwert.h"
#include "FtpLink.h"
#include "InputFaults.h"
#include "Language.h"
#include "LinkLoss.h"
#include "ModuleVersions.h"
#include "ProcessLifetime.h"
#include "SettingsTools.h"
#include "ToolUnit.h"
#include "UserCommands.h"
#include "XmlTools.h"

namespace corvanta {
namespace {

const TExDeviceClass kAbstractClass;

// Null until the host sends scmSET_GETMEM_FUNC; while it is null, DriverCommand returns codes
// without texts.
std::atomic<TOnGetMemFunc> gOnGetMemFunc{nullptr};
std::atomic<int32_t> gAppExceptionCode{rc::AppException};
// Never null, so ExDeviceClass can dereference it unchecked: it starts at kAbstractClass, and
// SetExDeviceClass puts that back when given null.
std::atomic<const TExDeviceClass*> gExDeviceClass{&kAbstractClass};
// Guards gModuleName and both language defaults below. It is not recursive, so code holding it
// must not call ModuleName or SetDefaultLanguage.
std::mutex gModuleNameLock;
std::string gModuleName;
std::string gDefaultLanguage = TLanguageList::GetDefaultLanguage();
std::string gDefaultFileSuffix = "_PL";

const std::string& Param(const TCmdParser& Cmd, size_t Index) { return Cmd.Param(Index); }

// Texts leave the library in code page 1250; an XML reply keeps its UTF-8 form, and
// bytes that are no UTF-8 text (a raw stream reply) are already 8-bit.
std::string ToBoundary(const std::string& S, bool MayBeXml) {
  // Error texts come with MayBeXml false, so they are converted even if they look like an XML
  // document.
  if ((MayBeXml && IsUtf8Document(S)) || !IsValidUtf8(S)) return S;
  return Utf8ToCp1250(S);
}

// The device's message pipe: the leading digits of a decimal (with a sign), 0 when
// there are none; values that do not fit keep their low bits.
intptr_t ParamToPipe(const std::string& S) {
  size_t i = 0;
  bool negative = false;
  if (i < S.size() && (S[i] == '-' || S[i] == '+')) negative = S[i++] == '-';
  uint64_t value = 0;
  for (; i < S.size() && S[i] >= '0' && S[i] <= '9'; ++i) value = value * 10 + static_cast<uint64_t>(S[i] - '0');
  // Two's complement negation done unsigned, so no value overflows: "-1" gives value 1, then ~1 +
  // 1, all ones, which the cast returns as -1. "12ab" stops at the letter and gives 12.
  if (negative) value = ~value + 1;
  return static_cast<intptr_t>(value);
}

// Library commands go first; only one that SterCommand doesn't know is passed to the device, and
// only when there is a device. An exception from either becomes the application exception code
// with its message in ErrStr.
int32_t RunGuarded(const std::shared_ptr<TExDevice>& Dev, TCmdParser& Cmd) {
  int32_t code = rc::UnknownCommand;
  try {
    code = SterCommand(Dev, Cmd);
    if (code == rc::UnknownCommand && Dev) code = Dev->CommandSS(Cmd);
  } catch (const std::exception& e) {
    Cmd.ErrStr = e.what();
    code = gAppExceptionCode;
  } catch (...) {
    Cmd.ErrStr = "Unknown exception";
    code = gAppExceptionCode;
  }
  return code;
}

}  // namespace

// Devices still added when the library is unloaded are not freed: freeing them would
// call into communication modules and lists that may be gone by then.
TNumDeviceList& NumDeviceList() {
  static TNumDeviceList* list = KeepForProcess(new TNumDeviceList);
  return *list;
}

TOnGetMemFunc OnGetMemFunc() { return gOnGetMemFunc.load(); }

void SetAppExceptionCode(int32_t Code) { gAppExceptionCode = Code; }

void SetDefaultLanguage(const std::string& Name, const std::string& FileSuffix) {
  std::lock_guard lock(gModuleNameLock);
  gDefaultLanguage = Name;
  gDefaultFileSuffix = FileSuffix;
}

std::string ModuleName() {
  std::lock_guard lock(gModuleNameLock);
  return gModuleName;
}

void SetExDeviceClass(const TExDeviceClass* AClass) { gExDeviceClass = AClass ? AClass : &kAbstractClass; }

const TExDeviceClass& ExDeviceClass() { return *gExDeviceClass.load(); }

// The whole text must be decimal digits that fit a pointer. Empty text, a sign, blanks, trailing
// characters or overflow raise, so a half-read number is never used as an address.
uintptr_t ParamToAddress(const std::string& S) {
  uintptr_t value = 0;
  const char* end = S.data() + S.size();
  auto [ptr, ec] = std::from_chars(S.data(), end, value, 10);
  if (S.empty() || S[0] == '+' || S[0] == '-' || ec != std::errc() || ptr != end)
    throw Exception("'" + S + "' is not a valid address");
  return value;
}

// Accepts "-5" but not "+5", " 5", "5x" or empty text, because from_chars takes only a minus sign
// and must end at the last character.
int32_t ParamToInt(const std::string& S) {
  int32_t value = 0;
  const char* end = S.data() + S.size();
  auto [ptr, ec] = std::from_chars(S.data(), end, value, 10);
  if (ec != std::errc() || ptr != end) throw Exception(NotIntegerText(S));
  return value;
}

char* TextMalloc(const std::string& Text, TOnGetMemFunc Allocator) {
  if (!Allocator) return nullptr;
  // The allocator takes a 32-bit size and one byte is added for the terminator, so INT32_MAX - 1
  // bytes is the longest text whose size still fits.
  if (Text.size() >= static_cast<size_t>(INT32_MAX))
    throw Exception(OutOfRangeText(ByteCountText(), static_cast<int64_t>(Text.size()), 0, INT32_MAX - 1));
  // The host reads a zero-terminated string, so copying stops at the first zero. A text of 5 bytes
  // with a zero at index 2 gets a 6-byte buffer, of which 3 bytes are written.
  const size_t len = std::strlen(Text.c_str());  // up to the first zero byte
  auto* buf = static_cast<char*>(Allocator(static_cast<int32_t>(Text.size() + 1)));
  if (!buf) throw Exception("Out of memory");
  std::memcpy(buf, Text.data(), len);
  buf[len] = 0;
  return buf;
}

// Answers the commands the library handles itself. Dev may be null: some commands then return
// rc::NoDevice, others work without a device. rc::UnknownCommand tells RunGuarded to offer the
// command to the device.
int32_t SterCommand(const std::shared_ptr<TExDevice>& Dev, TCmdParser& Cmd) {
  Cmd.OutStr.clear();
  const TExDeviceClass& cls = ExDeviceClass();
  switch (Cmd.SterCommand()) {
    case scmCANCEL:
      if (!Dev) return rc::NoDevice;
      return Dev->SetBreakFlag(Param(Cmd, 0) == "1");
    case scmCALLBACKFUNC:
      if (!Dev) return rc::NoDevice;
      Dev->SetOnProgressFunc(reinterpret_cast<TOnProgressFunc>(ParamToAddress(Param(Cmd, 0))));
      return rc::Ok;
    case scmSET_GETMEM_FUNC:
      // Takes effect for this very command, since DriverCommand fetches the allocator after the
      // command has run. The address "0" turns texts off again.
      gOnGetMemFunc = reinterpret_cast<TOnGetMemFunc>(ParamToAddress(Param(Cmd, 0)));
      return rc::Ok;
    case scmGET_DEVICE_DEF: {
      auto def = NewNode<TCRV3ServiceDef>();
      cls.LoadDeviceDefinitions(Param(Cmd, 0), *def);
      Cmd.SetOutStr(*def);
      return rc::Ok;
    }
    case scmGETERRSTR: {
      std::string text;
      const bool known = cls.GetErrStrSS(Dev.get(), true, ParamToInt(Param(Cmd, 0)), text, 400);
      Cmd.SetOutStr(text);
      return known ? rc::Ok : rc::BadErrCode;
    }
    case scmISRECCORRUPTED:
      if (!Dev) return rc::NoDevice;
      try {
        Cmd.SetOutStr(Dev->IsRecCorrupted(ParamToInt(Param(Cmd, 0))));
      } catch (const std::exception&) {
        // A parameter that is no number and a failure inside the device both end here as
        // rc::BadParams; without this catch they would reach RunGuarded and become the application
        // exception code.
        return rc::BadParams;
      }
      return rc::Ok;
    case scmADDDEV: {
      const std::string type = Param(Cmd, 0);
      // Owner address and pipe are read before Create, so a bad address raises while there is no
      // device yet to clean up.
      const uintptr_t owner = ParamToAddress(Param(Cmd, 1));
      const intptr_t pipe = ParamToPipe(Param(Cmd, 2));
      std::shared_ptr<TExDevice> dev = cls.Create(type, owner, pipe, Param(Cmd, 3));
      if (!dev) throw Exception("Device not created: " + type);
      Cmd.SetOutStr(std::to_string(NumDeviceList().AddDevice(std::move(dev))));
      return rc::Ok;
    }
    case scmDELDEV: {
      if (!Dev) return rc::NoDevice;
      // The list drops its entry, but the caller's shared pointer keeps the device alive until the
      // command ends, so Dev stays valid for a later error text lookup.
      NumDeviceList().DelDevice(NumDeviceList().Find(Dev.get()));
      return rc::Ok;
    }
    case scmGET_DEV_DEF: {
      std::string xml;
      cls.GetDevDefXml(xml);
      Cmd.SetOutStr(xml);
      return rc::Ok;
    }
    case scmGET_COMM_LIST: {
      std::string list;
      cls.GetCommList(list);
      Cmd.SetOutStr(list);
      return rc::Ok;
    }
    case scmGET_COMM_PARAMS: {
      std::string descr;
      cls.GetCommParams(Param(Cmd, 0), descr);
      Cmd.SetOutStr(descr);
      // An empty description is the sign that the named communication type has no parameters to
      // give.
      return descr.empty() ? rc::NoCmmParams : rc::Ok;
    }
    case scmMODULE_NAME: {
      std::lock_guard lock(gModuleNameLock);
      gModuleName = Param(Cmd, 0);
      return rc::Ok;
    }
    case scmISNET:
      if (!Dev) return rc::NoDevice;
      Cmd.SetOutStr(Dev->IsNet());
      return rc::Ok;
    case scmLANGUAGE: {
      const std::string language = Param(Cmd, 0);
      const bool service = Param(Cmd, 1) == "1";
      std::string name, suffix;
      {
        // The defaults are copied in a scope of their own because ModuleName below takes the same
        // mutex; still holding it there would deadlock.
        std::lock_guard lock(gModuleNameLock);
        name = gDefaultLanguage;
        suffix = gDefaultFileSuffix;
      }
      InitDllMode(LanguageList(), ModuleName(), language, service, name, suffix);
      cls.SetLanguage(language, service);
      return rc::Ok;
    }
    case scmGERPERMISSION:
      // Without a device this answers prmNOPERM with rc::Ok, not rc::NoDevice; scmISCONNECTED
      // likewise answers false.
      Cmd.SetOutStr(std::string(PermissionToStr(Dev ? Dev->GetPermission() : prmNOPERM)));
      return rc::Ok;
    case scmISCONNECTED:
      Cmd.SetOutStr(Dev ? Dev->IsConnected() : false);
      return rc::Ok;
    case scmUNKNOWN:
    case scmTESTFUN:
      break;
  }
  return rc::UnknownCommand;
}

// Runs one host command from text to reply: parse, find the device, run, then copy the texts into
// host memory. The result code is returned even when no text can be delivered.
int32_t DriverCommand(TLnId LnId, const char* InpStr, char** OutBuf, char** ErrBuf) {
  TCmdParser cmd;
  // Preset to the exception code, so a failure in parsing or device lookup, before RunGuarded
  // gives a code, still reports an error.
  int32_t code = gAppExceptionCode;
  std::shared_ptr<TExDevice> dev;
  try {
    cmd.LoadFromCommand(InpStr ? std::string_view(InpStr) : std::string_view());
    // Inside the library text is UTF-8; the command arrives in code page 1250.
    ParamsFromCp1250(cmd.Params);
    // Holding the shared pointer for the whole call keeps the device alive even if another thread
    // deletes it from the list meanwhile.
    dev = NumDeviceList().FindDevice(LnId);
    code = RunGuarded(dev, cmd);
  } catch (const std::exception& e) {
    cmd.ErrStr = e.what();
  } catch (...) {
    cmd.ErrStr = "Unknown exception";
  }
  // Cleared before the early return and the allocations below, so the host finds either null or a
  // complete text.
  if (OutBuf) *OutBuf = nullptr;
  if (ErrBuf) *ErrBuf = nullptr;
  const TOnGetMemFunc allocator = OnGetMemFunc();
  if (!allocator) return code;
  try {
    if (!cmd.OutStr.empty() && OutBuf) *OutBuf = TextMalloc(ToBoundary(cmd.OutStr, true), allocator);
    // Only a failure without a message of its own gets the class's text for the code; an
    // exception's message is kept.
    if (cmd.ErrStr.empty() && code != rc::Ok) ExDeviceClass().GetErrStrSS(dev.get(), true, code, cmd.ErrStr, 400);
    if (!cmd.ErrStr.empty() && ErrBuf) *ErrBuf = TextMalloc(ToBoundary(cmd.ErrStr, false), allocator);
  } catch (...) {
    // A text that could not be produced is left out; the code still tells the host.
  }
  return code;
}

int32_t DriverCommandCC(TLnId LnId, const char* InpStr, char** OutBuf, char** ErrBuf) {
  if (OutBuf) *OutBuf = nullptr;
  if (ErrBuf) *ErrBuf = nullptr;
  // The command is copied first, so parsing works on the library's own bytes and not on the host's
  // buffer.
  const std::string copy = InpStr ? InpStr : "";
  return DriverCommand(LnId, copy.c_str(), OutBuf, ErrBuf);
}

void InitDriverFramework() {
  static std::once_flag once;
  // An exception leaving this block would keep the flag unset and let a later call register
  // everything again; StartDriverLibrary catches standard exceptions outside it, under its own
  // flag.
  std::call_once(once, [] {
    InitModuleVersions();
    InitXObject();
    InitLanguage();
    InitPublicDef();
    InitPublicCommands();
    // Module descriptions and device configurations are settings trees: their classes
    // and texts come before the payload classes, registered once whoever came first.
    if (!RegNodeList().FindClassDef(TSettGroup::ClassTName()))
      InitSettingsTools();
    else
      InitSettingsTexts();
    InitXmlTools();
    InitComtradeSubsystem();
    RegisterModuleVersion("$Id: DriverExports.cpp driver export layer $");
    InitCommDll();
    InitToolUnit();
    InitLinkLoss();
    InitErrorText();
    InitFtpTexts();
    InitLinkRefusal();
    InitInputFaults();
    InitUserCommands();
    InitFileConwert();
  });
}

int32_t DriverEntry(void (*StartFn)(), bool CopyText, TLnId LnId, const char* InpStr, char** OutBuf, char** ErrBuf) {
  try {
    StartDriverLibrary(StartFn);
  } catch (const std::exception&) {
    if (OutBuf) *OutBuf = nullptr;
    if (ErrBuf) *ErrBuf = nullptr;
    // A failed start returns this fixed code and no text, since DriverCommand, which would build
    // the text, is not reached.
    return rc::AppException;
  }
  return CopyText ? DriverCommandCC(LnId, InpStr, OutBuf, ErrBuf) : DriverCommand(LnId, InpStr, OutBuf, ErrBuf);
}

void StartDriverLibrary(void (*StartFn)()) {
  // Start-up registers classes and texts; it runs once, and a failed one is not
  // repeated (half of it would be registered twice).
  static std::once_flag once;
  // Written only inside call_once, which makes concurrent callers wait, so reading it afterwards
  // needs no lock. Once set, it makes every later call raise the same message.
  static std::string failure;
  std::call_once(once, [StartFn] {
    try {
      InitDriverFramework();
      if (StartFn) StartFn();
    } catch (const std::exception& e) {
      failure = std::string("Driver start-up failed: ") + e.what();
    }
  });
  if (!failure.empty()) throw Exception(failure);
}

}  // namespace corvanta
