// The Mrln device object: construction, the command dispatcher, the device shell and
// the wait for long shell commands.

#include "HdDevice.h"

#include <chrono>
#include <ctime>

#include "DriverExports.h"
#include "Language.h"
#include "MrlnConfig.h"
#include "MrlnFirmware.h"
#include "MrlnProgress.h"
#include "MrlnTexts.h"
#include "SettingsTools.h"
#include "UserCommands.h"

namespace corvanta {

namespace {


// Built on first use and kept until the program ends, so the pointer StartMrlnDriver registers and
// the error text lookups here all use one object.
const THdDeviceClass& MrlnClass() {
  static const THdDeviceClass cls;
  return cls;
}

}  // namespace

// The steady clock does not jump when the system time is set. The cast keeps the low 32 bits, so
// the count wraps to 0 after 2^32 ms, about 49.7 days; compare two ticks by unsigned subtraction,
// not by which is larger.
uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TDateTime NowLocal() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The C library counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 gives 2024,
  // month 1. tm_sec may be 60 in a leap second, hence the cap at 59. The milliseconds come from
  // the same reading of the clock as the seconds, so the two belong together.
  TDateTimeParts p{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59),
                   static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000)};
  TDateTime dt = 0;
  TryEncodeDateTime(p, dt);
  return dt;
}

THdDevice::THdDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe, const std::string& AConnectStr)
    : FMsgPipe(AMsgPipe), FOwnerHandle(AOwnerH), FDevType(ADevType), FFtpPort(FtpPortFromConnStr(AConnectStr)) {
  CmmDevice = std::make_unique<TCmmDevice>(ADevType, AOwnerH, AMsgPipe, AConnectStr);
  // The callback holds this object's address, so the object must stay where it was created.
  CmmDevice->FOnProgress = [this](double Value) { HdProgressProc(Value); };
}

THdDevice::~THdDevice() = default;

void THdDevice::HdProgressProc(double Value) {
  // Loaded once into f, so the pointer tested is the pointer called even if the host sets another
  // function meanwhile.
  if (TOnProgressFunc f = FOnProgressFunc.load()) f(FOwnerHandle, Value);
}

int32_t THdDevice::SetBreakFlag(bool Value) { return CmmDevice->SetBreakFlag(Value); }

void THdDevice::ADL(const std::string& S) {
  // A pipe of -1, the member's default, means there is nowhere to log.
  if (FMsgPipe == -1 || S.empty()) return;
  CmmDevice->ADL(S);
}

void THdDevice::FillStdInfo(TYObject& Y) {
  Y.FSetDevType("");
  Y.FSetDevId("");
  Y.FSetRdTime(NowLocal());
  Y.FSetLanguage(GlobDictionary().CurrentLanguage());
}

// ---- connection -------------------------------------------------------------------------

int32_t THdDevice::OpenDev() {
  // Any earlier connection is dropped first, and the cached container information with it.
  // FIsConnected becomes true only when both the device and its file session on chHOST have
  // opened.
  CloseDev();
  FConnecting = true;
  int32_t r = CmmDevice->OpenDev();
  if (r == rc::Ok) r = CmmDevice->OpenSesion(chHOST);
  FConnecting = false;
  FIsConnected = r == rc::Ok;
  return r;
}

int32_t THdDevice::CloseDev() {
  // The session runs over the device connection, so it ends first. Its result is dropped; the
  // caller gets that of closing the device.
  CmmDevice->CloseSesion(chHOST);
  const int32_t r = CmmDevice->CloseDev();
  FIsConnected = false;
  // What was learned about the containers must not outlive the connection it was read over.
  ContenersInfo.Clear();
  return r;
}

int32_t THdDevice::CheckOnLine() {
  std::string answer;
  const int32_t r = CmmDevice->SeShell(chHOST, "CHECKONLINE", answer, 100);
  if (r != rc::Ok) return r;
  // Only the exact text "OK" counts; a shell call that succeeds with another answer is still a
  // failure here.
  return answer == "OK" ? rc::Ok : rc::UnknownReply;
}

// ---- shell ---------------------------------------------------------------------------------

std::string THdDevice::TranslateCommand(const std::string& DevCommand) {
  if (DevCommand == "TIME_GET") return "GETTIME";
  if (DevCommand == "TIME_SET") return "SETTIME";
  return DevCommand;
}

// The line is built in a parser of its own, so Cmd keeps its name and parameters. CommandSS relies
// on this when it runs the same Cmd a second time: "TIME_SET" must still be found as "TIME_SET",
// not as "SETTIME".
int32_t THdDevice::ExecSeShell(TCmdParser& Cmd) {
  TCmdParser line;
  line.FSetCommandName(TranslateCommand(Cmd.CommandName()));
  line.Params = Cmd.Params;
  return CmmDevice->SeShell(chHOST, line.BildCommand(), Cmd.OutStr, 200);
}

// An Ok from the shell call is not yet the end of the work: the result is then that of the wait,
// and "Ok." is logged only when both succeed.
int32_t THdDevice::ExecLongTimeSeShell(TCmdParser& Cmd) {
  int32_t r = ExecSeShell(Cmd);
  if (r == rc::Ok) {
    r = WaitForCommandDone();
    if (r == rc::Ok) ADL("Ok.\\i\\n");
  }
  return r;
}

int32_t THdDevice::ExecUserSeShell(TCmdParser& Cmd) {
  // The exception passes through CommandOne and CommandSS, so FinishCommand does not run for it.
  if (Cmd.Params.empty()) throw Exception("List index out of bounds (0)");
  // The first parameter is sent as it stands, without TranslateCommand.
  return CmmDevice->SeShell(chHOST, Cmd.Params[0], Cmd.OutStr, 200);
}

int32_t THdDevice::WaitForCommandDone() {
  return WaitForProgressDone(*CmmDevice, [this](const std::string& S) { ADL(S); });
}

// ---- dispatcher ----------------------------------------------------------------------------

int32_t THdDevice::CommandSS(TCmdParser& Cmd) {
  int32_t r = CommandOne(Cmd);
  if (r == rc::BadSessionId) {
    // The controller forgot the file session (it restarted): open it again and repeat once.
    r = CmmDevice->OpenSesion(chHOST);
    // The second result is final, even if it is BadSessionId again, so a command runs at most
    // twice.
    if (r == rc::Ok) return CommandOne(Cmd);
    // The reopening's failure is the result; a connection lost there closes the device.
    Cmd.ErrStr.clear();
    // FinishCommand fills only an empty ErrStr; without the clearing above, the text of
    // BadSessionId from the first run would stay beside the new code.
    r = FinishCommand(Cmd, r);
  }
  return r;
}

int32_t THdDevice::FinishCommand(TCmdParser& Cmd, int32_t Result) {
  // Only the flag changes; the communication device itself is closed by the next CloseDev, which
  // OpenDev also calls.
  if (FIsConnected && (Result == 10053 || Result == 10054)) FIsConnected = false;
  // A text set by the handler wins. The returned bool can be ignored because even a false leaves a
  // text with the number in ErrStr.
  if (Cmd.ErrStr.empty() && Result != rc::Ok) MrlnClass().GetErrStrSS(this, false, Result, Cmd.ErrStr, 300);
  return Result;
}

// The link refers to the communication device and its functions capture this object, so it must
// not outlive the device. The callers build a new one for each command.
TMrlnLink THdDevice::MakeLink() {
  return TMrlnLink{*CmmDevice, [this](const std::string& S) { ADL(S); }, [this] { return WaitForCommandDone(); },
                   [this](int32_t Code, int32_t MaxLen) {
                     std::string s;
                     MrlnClass().GetErrStrSS(this, false, Code, s, MaxLen);
                     return s;
                   },
                   [this](TYObject& Y) { FillStdInfo(Y); }};
}

int32_t THdDevice::DispatchUser(TCmdParser& Cmd) {
  TUserCmdInfo info;
  GetUserCmdInfo(Cmd.CommandName(), info);
  // The mask drops bit 7, so 0x83 selects the same case as 0x03.
  switch (info.Cmd & 0x7F) {
    case ucmEXECSHELL:
      return ExecUserSeShell(Cmd);
    case ucmDSPSTATUS:
      return ReadDspStatus(Cmd);
    case ucmGENERFILES: {
      const int32_t r = ExecSeShell(Cmd);
      // The wait's result is not passed on, unlike in ExecLongTimeSeShell: the command answers
      // with the shell's code.
      if (r == rc::Ok) WaitForCommandDone();
      return r;
    }
    case ucmREADME_FIRMWARE:
      return rc::Ok;
    case ucmREAD_FIRMWARE:
    case ucmWRITE_FIRMWARE:
    case ucmCHECK_FIRMWARE: {
      const TMrlnLink link = MakeLink();
      TMrlnFirmware fw(link, CmmDevice->IP(), FFtpPort);
      const int code = info.Cmd & 0x7F;
      return code == ucmREAD_FIRMWARE    ? fw.ExecReadFirmware(Cmd)
             : code == ucmWRITE_FIRMWARE ? fw.ExecWriteFirmware(Cmd)
                                         : fw.ExecCompareFirmwareVer(Cmd);
    }
    // A name without a case of its own goes to the device shell, so the device decides whether it
    // knows it.
    default:
      return ExecSeShell(Cmd);
  }
}

int32_t THdDevice::CommandOne(TCmdParser& Cmd) {
  TCmdInfo info;
  FindCommand(Cmd.CommandName(), info);
  Cmd.ErrStr.clear();
  // Set before the command is sent and whatever its result. Since 0 means that nothing is pending,
  // a tick count of exactly 0 is stored as 1.
  if (info.Cmd == cmREC_ACK || info.Cmd == cmREC_CLR) ListModifingTimer = std::max<uint32_t>(TickCount(), 1);
  int32_t r = rc::UnknownCommand;
  switch (info.Cmd) {
    case cmUnknow: r = DispatchUser(Cmd); break;
    case cmOPEN: r = OpenDev(); break;
    // The result of closing is dropped, so "CLOSE" succeeds even when the connection is already
    // gone.
    case cmCLOSE: CloseDev(); r = rc::Ok; break;
    case cmTIME_GET:
    case cmTIME_SET:
    case cmLOGIN:
    case cmREC_START:
    case cmREC_CLRPICKUP:
    case cmREC_DELFILE:
    case cmREC_ACK:
    case cmREC_SHIFTTOARCHIW:
    case cmREC_DELARCHIWDAY:
    case cmREC_DISABLE:
    case cmREC_TESTMODE:
    case cmREC_CLR:
    case cmFILE_DEL: r = ExecSeShell(Cmd); break;
    case cmDEVICESTATUS: r = ReadDeviceStatus(Cmd); break;
    case cmCHECKONLINE: r = CheckOnLine(); break;
    case cmGETVER: r = ReadVer(Cmd); break;
    case cmGETDEVINFO: r = GetStatus(Cmd); break;
    case cmREC_READLIST: r = ReadRecorderList(Cmd); break;
    case cmREC_READ: r = ReadRecordFile(Cmd); break;
    case cmREC_READARCHIWFOLDERS: r = ReadArchiwFolders(Cmd); break;
    case cmREC_READARCHIWLIST: r = ReadArchiwList(Cmd); break;
    case cmREC_BUILDMAINSPS:
    case cmREC_BUILDARCHIWSPS:
    case cmREC_BUILDONEARCHIWSPS:
    case cmREC_CLEARARCHIWSPS: r = ExecLongTimeSeShell(Cmd); break;
    case cmFILE_READ: r = FileRead(Cmd); break;
    case cmFILE_WRITE: r = FileWrite(Cmd); break;
    case cmFILE_CMP: r = FileCompare(Cmd); break;
    case cmREADMEM:
      r = ReadMemName(Cmd.Params);
      Cmd.OutStr.clear();
      break;
    case cmWRITEMEM:
      r = WriteMemName(Cmd.Params);
      Cmd.OutStr.clear();
      break;
    case cmEVENTS_GET:
    case cmEVENTS_GETDEF:
    case cmMEASURE_GETDEF:
    case cmMEASURE_GETDATA: {
      const TMrlnLink link = MakeLink();
      // The handler lives for one command; FMeas belongs to the device and is still there for the
      // next.
      TMrlnEvents ev(link, FMeas);
      r = info.Cmd == cmEVENTS_GET      ? ev.GetEvents(Cmd)
          : info.Cmd == cmEVENTS_GETDEF ? ev.GetEvDef(Cmd)
          : info.Cmd == cmMEASURE_GETDEF ? ev.GetMeasureDef(Cmd)
                                         : ev.GetMeasureData(Cmd);
      break;
    }
    case cmCFG_READ:
    case cmCFG_WRITE: {
      const TMrlnLink link = MakeLink();
      TMrlnConfig cfg(link);
      r = info.Cmd == cmCFG_READ ? cfg.ReadCfg(Cmd) : cfg.WriteCfg(Cmd);
      break;
    }
    default: r = rc::UnknownCommand; break;  // "CFG_EDIT", "CFG_TEST"
  }
  return FinishCommand(Cmd, r);
}

// ---- class operations ------------------------------------------------------------------------

std::unique_ptr<TExDevice> THdDeviceClass::Create(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                                                  const std::string& AConnectStr) const {
  return std::make_unique<THdDevice>(ADevType, AOwnerH, AMsgPipe, AConnectStr);
}

// Looks for a text in three steps: the public codes, then the device's module unless ASynch is
// set, then a general text ending in the number, such as " 777". The last step returns false
// although S is filled. A null Dev or one of another class fails the cast and skips the module.
bool THdDeviceClass::GetErrStrSS(TExDevice* Dev, bool ASynch, int32_t Code, std::string& S, int32_t MaxLen) const {
  if (GetPublicErrStr(Code, S, MaxLen)) return true;
  if (!ASynch) {
    if (auto* hd = dynamic_cast<THdDevice*>(Dev)) {
      std::string text;
      if (hd->Cmm().GetErrStr(chHOST, Code, MaxLen, text) && !text.empty()) {
        S = text;
        return true;
      }
    }
  }
  S = ThreadText("KEY_ERROR_NUMBER") + " " + std::to_string(Code);
  return false;
}

void StartMrlnDriver() {
  // The configurations and the measurement definition are settings trees; the framework's
  // start-up, which runs first, has registered their classes. Their messages' texts come
  // from the settings unit.
  InitSettingsTexts();
  SetCmmLibList("Kelvane;OrxTcp");
  InitThreadUnitTexts();
  // Registered last, when the module list and the texts that its operations use are in place.
  SetExDeviceClass(&MrlnClass());
}

}  // namespace corvanta
