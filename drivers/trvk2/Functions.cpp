// The Trvk device object: construction, the command dispatcher, OPEN, error texts and
// the library's constants.

#include "Functions.h"

#include <fstream>
#include <sstream>

#include "AsciiText.h"
#include "DeviceV2Func.h"
#include "DeviceV3Func.h"
#include "DotNumber.h"
#include "DriverExports.h"
#include "ErrorText.h"
#include "FtpLink.h"
#include "HxStrUtils.h"
#include "InputFaults.h"
#include "Language.h"
#include "LinkLoss.h"
#include "PaneMarkup.h"
#include "SafeFile.h"
#include "SettingsTools.h"
#include "TrvkFtp.h"

namespace corvanta {

namespace {

constexpr std::string_view kFunctionsGroup = "FunctionsUnit";

constexpr TTextItem FunctionsTexts[] = {
    {"TXT_WriteDone", "Wykonano zapis do pliku"},
    {"TXT_Error", "Błąd"},
    {"TXT003", "Nie załadowane oprogramowanie firmowe urządzenia."},
    {"TXT006", "Przekroczenie czasu wykonania operacji."},
    {"TXT007", "Ok."},
    {"TXT008", "Błąd danych konfiguracji"},
    {"TXT009", "Błąd. Brak uprawnień do wykonania operacji."},
    {"TXT010", "Błąd. Zapis do flash niemożliwy."},
    {"TXT011", "Błąd. Brak uprawnień do zmiany kalibracji"},
    {"TXT012", "Rejestrator zakłóceń jest wyłączony."},
    {"TXT014", "Zerwane połączenie"},
    {"TXT013", "Błąd nr"},
    {"KEY_DEVDEF_TRVK", "Rejestrator zakłóceń (bez rejestratora zdarzeń)."},
    {"KEY_DEVDEF_TRVKEV", "Rejestrator zakłóceń i zdarzeń."},
};

// This unit's codes: the recorder's answers 500 + r, a broken connection, and two
// device-function codes whose texts here win over the device functions' own.
constexpr struct {
  int32_t Code;
  std::string_view Key;
} UnitCodes[] = {{500, "TXT007"}, {501, "TXT008"}, {502, "TXT009"}, {503, "TXT010"},      {504, "TXT011"},
                 {505, "TXT012"}, {10053, "TXT014"}, {trc::TimeOut, "TXT006"}, {trc::NoUserProgram, "TXT003"}};

const TTrvkDeviceClass& TrvkClass() {
  static const TTrvkDeviceClass cls;
  return cls;
}

void InitFunctionsTexts() { TextGroup(kFunctionsGroup, FunctionsTexts); }

// A parameter the command must have; a missing one ends the command (204).
const std::string& Param(const TCmdParser& Cmd, size_t i) { return Cmd.Param(i); }

// The commands of the recordings name their container; this device has only "FAULT".
bool IsFault(const TCmdParser& Cmd) { return Param(Cmd, 0) == "FAULT"; }

// A number (non-zero is true) or "true" / "false".
bool BoolParam(const std::string& S) {
  if (SameText(S, "true")) return true;
  if (SameText(S, "false")) return false;
  int64_t n = 0;
  if (!TextToInt(TrimText(S), n)) throw Exception(NotBooleanText(S));
  return n != 0;
}

TDeviceDef* Prototype(const std::string& DevType) {
  TDeviceDef* p = DeviceDevList().FindByType(DevType);
  if (!p) throw Exception(DeviceDefText("TXT003") + ": " + DevType);
  return p;
}

}  // namespace

std::string FunctionsText(std::string_view Key) { return TextGroup(kFunctionsGroup, FunctionsTexts).Value(Key); }

TTrvkDevice::TTrvkDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                     const std::string& AConnectStr)
    : OwnerH(AOwnerH) {
  TDeviceDef* prototype = Prototype(ADevType);
  CmmDevice = std::make_unique<TCmmDevice>(ADevType, AOwnerH, AMsgPipe, AConnectStr);
  CmmDevice->FOnProgress = [this](double Value) { Progress(Value); };
  CmmDevice->FOnErrText = [this](int32_t Code) {
    std::string s;
    TrvkClass().GetErrStrSS(this, false, Code, s, 300);
    return s;
  };
  FDef = prototype->CreateFunc(CmmDevice.get());
  FDef->Ftp().SetPort(FtpPortFromConnStr(AConnectStr));
  FDef->OnMessage = [this](const std::string& S) { CmmDevice->WritePipe(S); };
}

TTrvkDevice::~TTrvkDevice() {
  CmmDevice->FOnProgress = nullptr;
  FDef.reset();
}

void TTrvkDevice::Progress(double Value) {
  if (TOnProgressFunc f = OnProgressFunc.load()) f(OwnerH, Value);
}

int32_t TTrvkDevice::Open() {
  if (!FDef) return trc::UnknownDevice;
  int32_t r = CmmDevice->OpenDev();
  if (r != 0) return r;
  uint8_t probe[17];  // the device answers at all
  r = CmmDevice->ReadMem(chHOST, probe, 0, sizeof probe);
  if (r != 0) return r;
  FDef->ForgetCardFailure();
  r = FDef->OpenDevice();
  FDef->OnProgress = [this](double Value) { Progress(Value); };
  if (r != 0) return r;
  uint8_t level = 0;
  r = FDef->GetAccessLevel(level);
  if (r == 0) AccessLevel = level;
  return r;
}

std::string TTrvkDevice::DefErrText(int32_t Code) {
  std::string s;
  if (!FDef->GetErrStr(Code, s)) TrvkClass().GetErrStrSS(this, false, Code, s, 300);
  return s;
}

int32_t TTrvkDevice::ReadFile(TCmdParser& Cmd) {
  const std::string& dest = Param(Cmd, 0);
  std::string data;
  const int32_t r = FDef->FtpGet(Param(Cmd, 1), data);
  if (r != 0) return r;
  if (dest == "*MEM*") {
    // The reply is a zero-terminated text: a file holding a zero byte would arrive cut,
    // and an edited copy written back would lose the rest.
    if (data.find('\0') != std::string::npos) return trc::DataFormat;
    Cmd.SetOutStr(data);
    return 0;
  }
  WriteFileSafely(dest, data);
  CmmDevice->WritePipe(PaneLine(TSeverity::Normal, FunctionsText("TXT_WriteDone") + " " + dest));
  return 0;
}

int32_t TTrvkDevice::WriteFile(TCmdParser& Cmd) {
  const std::string& local = Param(Cmd, 0);
  std::ifstream in(local, std::ios::binary);
  if (!in) throw Exception("Cannot open file \"" + local + "\"");
  std::ostringstream data;
  data << in.rdbuf();
  if (in.bad()) throw Exception("Cannot read file \"" + local + "\"");
  return FDef->FtpPut(Param(Cmd, 1), data.str());
}

int32_t TTrvkDevice::DispatchUser(TCmdParser& Cmd) {
  TTrvkUserCmdInfo info;
  GetUserCmdInfo(Cmd.CommandName(), info);
  switch (info.Cmd) {
    case tucOFFSET_CALIBRATION: return FDef->OffsetCalibration();
    case tucRESET: {
      const int32_t r = FDef->ResetHost();
      Cmd.SetOutStr(r == 0 ? "1" : "0");
      return r;
    }
    case tucMONITOR: return FDef->SuspendHost();
    case tucBECK_RESET: return FDef->ResetBeck();
    case tucDEFAULT_CFG: return FDef->LoadDefaultCfg();
    case tucZERO_CFG: return FDef->ZeroCfg();
    case tucREBUILD_SPS: return FDef->RebuildSps();
    default: return rc::UnknownCommand;  // unknown names and DSPRESET
  }
}

int32_t TTrvkDevice::Dispatch(TCmdParser& Cmd) {
  TCmdInfo info;
  FindCommand(Cmd.CommandName(), info);
  std::string strm;
  // A stream row answers the stream's bytes on success and nothing on failure.
  auto streamReply = [&](int32_t r) {
    if (r == 0) Cmd.SetOutStr(strm);
    return r;
  };
  switch (info.Cmd) {
    case cmUnknow: return DispatchUser(Cmd);
    case cmOPEN: {
      const int32_t r = Open();
      Connected = r == 0;
      return r;
    }
    case cmCLOSE:
      FDef->CloseDevice();
      CmmDevice->CloseDev();
      Connected = false;
      return 0;
    case cmTIME_GET: {
      TDateTime t = 0;
      const int32_t r = FDef->GetTime(t);
      Cmd.SetOutStr(r == 0 ? HxDateTimeToStr(t) : std::string("???"));
      return r;
    }
    case cmTIME_SET: {
      TDateTime t = 0;
      if (!HxStrToDateTime(t, Param(Cmd, 0))) return rc::BadDateTime;
      return FDef->SetTime(t);
    }
    case cmDEVICESTATUS: return streamReply(FDef->ReadDeviceStatus(strm));
    case cmLOGIN: {
      uint8_t level = AccessLevel;
      const int32_t r = FDef->Login(Cmd.Params.empty() ? std::string() : Cmd.Params[0], level);
      AccessLevel = level;
      Cmd.SetOutStr("USERNAME=" + std::string(PermissionToStr(static_cast<TPermission>(level))));
      return r;
    }
    case cmGETVER: return streamReply(FDef->ReadVer(strm));
    case cmGETDEVINFO: return streamReply(FDef->ReadDevInfo(strm));
    case cmREC_READLIST: return IsFault(Cmd) ? streamReply(FDef->ReadRecorderList(strm)) : rc::UnknownCommand;
    case cmREC_START: return IsFault(Cmd) ? FDef->StartRecord() : rc::UnknownCommand;
    case cmREC_CLRPICKUP: return FDef->ClearPickup();
    case cmREC_DELFILE: return IsFault(Cmd) ? FDef->DeleteFile(Param(Cmd, 1)) : rc::UnknownCommand;
    case cmREC_ACK: return IsFault(Cmd) ? FDef->AckRecord(Param(Cmd, 1)) : rc::UnknownCommand;
    case cmREC_READ: {
      if (!IsFault(Cmd)) return rc::UnknownCommand;
      // The host sends REC_READ=container,remote,local,binary.
      if (Cmd.Params.size() < 4) return rc::BadParams;
      std::string local = Cmd.Params[2];
      const int32_t r = FDef->ReadRecordFile(Cmd.Params[1], local, Str2Bool(Cmd.Params[3]), Cmd.ErrStr);
      Cmd.SetOutStr(local);
      return r;
    }
    case cmREC_READARCHIWFOLDERS: {
      if (!IsFault(Cmd)) return rc::UnknownCommand;
      const int32_t r = FDef->ReadArchiwFolders(strm);
      Cmd.SetOutStr(strm);
      return r;
    }
    case cmREC_READARCHIWLIST: {
      if (!IsFault(Cmd)) return rc::UnknownCommand;
      const int32_t r = FDef->ReadArchiwList(Param(Cmd, 1), strm);
      Cmd.SetOutStr(strm);
      return r;
    }
    case cmREC_DISABLE: return FDef->DisableRecorder(BoolParam(Param(Cmd, 0)));
    case cmEVENTS_GET:
      return streamReply(FDef->GetEvents(strm, Param(Cmd, 0), ParamToInt(Param(Cmd, 1))));
    case cmEVENTS_GETDEF: return streamReply(FDef->GetEvDef(strm));
    case cmCFG_EDIT: return 0;
    case cmCFG_READ: {
      const int32_t r = streamReply(FDef->ReadCfg(Param(Cmd, 0), strm));
      if (r != 0) Cmd.ErrStr = PaneDriverText(TSeverity::Error, DefErrText(r));
      return r;
    }
    case cmCFG_WRITE:
    case cmCFG_TEST: {
      const std::string& name = Param(Cmd, 0);
      const std::string& text = Param(Cmd, 1);
      FDef->CfgRefusal.clear();
      const int32_t r = info.Cmd == cmCFG_WRITE ? FDef->WriteCfg(name, text) : FDef->TestCfg(name, text);
      // The setting the device cannot hold, and why, goes with the code's text.
      const std::string& why = FDef->CfgRefusal;
      if (r != 0)
        Cmd.ErrStr = PaneDriverText(TSeverity::Error,
                                    FunctionsText("TXT_Error") + ", " + DefErrText(r) + (why.empty() ? "" : ": " + why));
      return r;
    }
    case cmFILE_READ: return ReadFile(Cmd);
    case cmFILE_WRITE: return WriteFile(Cmd);
    case cmFILE_DEL: return FDef->DeleteFile(Param(Cmd, 0));
    case cmMEASURE_GETDEF: return streamReply(FDef->GetMeasureDef(strm));
    case cmMEASURE_GETDATA: {
      const int32_t r = FDef->GetMeasureData(strm);
      if (r == 0) {
        std::istringstream in(strm);
        Cmd.SetOutStrFromBin(in);
      }
      return r;
    }
    default: return rc::UnknownCommand;  // CHECKONLINE, the archive and list commands, memory
  }
}

int32_t TTrvkDevice::CommandSS(TCmdParser& Cmd) {
  FDef->Ftp().TakeStall();  // a stall belongs to the command it broke off
  const int32_t r = Dispatch(Cmd);
  // A failure that ended the connection (the TCP module ends it on a time-out too), or
  // an FTP server that stalled, marks the device closed, so that the host opens it
  // again; the module's device stays as it is until that opening.
  TakeLinkLoss(*CmmDevice, r, Connected, Cmd.ErrStr, FDef->Ftp().TakeStall());
  if (Cmd.ErrStr.empty() && r != 0) TrvkClass().GetErrStrSS(this, false, r, Cmd.ErrStr, 300);
  // The error text keeps the recorder's words for a code the host knows by another.
  return FDef->PublicCode(r);
}

// ---- class operations ------------------------------------------------------------------------

std::unique_ptr<TExDevice> TTrvkDeviceClass::Create(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                                                  const std::string& AConnectStr) const {
  return std::make_unique<TTrvkDevice>(ADevType, AOwnerH, AMsgPipe, AConnectStr);
}

void TTrvkDeviceClass::LoadDeviceDefinitions(const std::string& DevTypeName, TCRV3ServiceDef& ServDef) const {
  DeviceDevList().FillServiceDef(DevTypeName, ServDef);
}

bool TTrvkDeviceClass::GetErrStrSS(TExDevice* Dev, bool PublicOnly, int32_t Code, std::string& S,
                                 int32_t MaxLen) const {
  const auto own = [](int32_t C, std::string& Text) {
    for (const auto& c : UnitCodes)
      if (c.Code == C) {
        Text = FunctionsText(c.Key);
        return true;
      }
    return false;
  };
  TErrTextRoad road{.Own = own, .Channel = chBECK, .Unknown = FunctionsText("TXT013")};
  if (auto* hd = PublicOnly ? nullptr : dynamic_cast<TTrvkDevice*>(Dev)) {
    road.DeviceOwn = [hd](int32_t C, std::string& Text) { return hd->Def().GetErrStr(C, Text); };
    road.Module = &hd->Cmm();
  }
  return DriverErrText(road, Code, S, MaxLen);
}

// Asked anew after every language change, so the descriptions speak the active language.
void TTrvkDeviceClass::GetDevDefXml(std::string& S) const {
  S = DevDefListXml({{"Trvk", FunctionsText("KEY_DEVDEF_TRVK")}, {"TrvkEV", FunctionsText("KEY_DEVDEF_TRVKEV")}});
}

void StartTrvkDriver() {
  // Configurations are settings trees whose messages come from the settings unit; the
  // drivers refuse strings longer than their fields.
  InitSettingsTexts();
  SetDriverStrCheck(true);
  SetCmmLibList("OrxCom;OrxTcp");
  InitFunctionsTexts();
  InitDeviceDefTexts();
  InitDeviceV2Func();
  InitDeviceV3Func();
  SetExDeviceClass(&TrvkClass());
}

}  // namespace corvanta
