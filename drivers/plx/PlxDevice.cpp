// The relay driver's device object, its command dispatch, the device types it serves,
// its service definition and its error texts.

#include "PlxDevice.h"

#include <sstream>

#include "DriverExports.h"
#include "ErrorText.h"
#include "EventCodeTable.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "LinkLoss.h"
#include "PaneMarkup.h"
#include "SettingsTools.h"
#include "XmlLightFormat.h"

namespace corvanta::plx {

namespace {

// A function-local static, built on first use: StartPlxDriver registers this same object and the
// error-text callback of each device asks it, so both go through one class instance.
const TPlxDeviceClass& PlxClass() {
  static const TPlxDeviceClass cls;
  return cls;
}

// Gives parameter Index through the parser's accessor; REC_READ indexes Params directly instead
// and therefore checks the count first.
const std::string& Param(const TCmdParser& Cmd, size_t Index) { return Cmd.Param(Index); }

// Name, type and permission come from the command table, so a caller gives just the code and a
// caption. The returned item lets it add what the table does not hold, such as ContenerName or
// CfgName.
TCRV3ServiceDefItem* AddItem(TCRV3ServiceDefNode& Node, TCommand Code, std::string_view Caption) {
  TCmdInfo info;
  FindCommand(Code, info);
  return Node.Add(info.Name, info.STyp, Caption, info.Perm);
}

}  // namespace

TPlxDevice::TPlxDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                       const std::string& AConnectStr, TCommDllList& Modules)
    : CmmDevice(std::make_unique<TPlxCmmDevice>(ADevType, AOwnerH, AMsgPipe, AConnectStr, Modules)),
      FOwnerHandle(AOwnerH) {
  // Both callbacks capture this, which holds because the device owns the connection.
  // FOnProgressFunc is declared before CmmDevice in the class, so it is built earlier and
  // destroyed later than the connection that may call it.
  CmmDevice->FOnProgress = [this](double Value) {
    // The pointer is loaded once into f; testing and calling the atomic separately would let
    // SetOnProgressFunc(nullptr) come in between.
    if (TOnProgressFunc f = FOnProgressFunc.load()) f(FOwnerHandle, Value);
  };
  CmmDevice->FOnErrText = [this](int32_t Code) {
    std::string s;
    // Passing this with ASynch false lets GetErrStrSS reach this device's own module for the text.
    PlxClass().GetErrStrSS(this, false, Code, s, 300);
    return s;
  };
}

TPlxDevice::~TPlxDevice() = default;

int32_t TPlxDevice::CommandSS(TCmdParser& Cmd) {
  // Cleared first, so that a text left by an earlier command is not taken for this one's; Dispatch
  // fills it just for a refused configuration.
  Cmd.ErrStr.clear();
  const int32_t r = Dispatch(Cmd);
  // A failure that ended the line marks the device closed, so that the host opens it
  // again (the opening starts the line afresh); the code goes back as it came.
  TakeLinkLoss(*CmmDevice, r, FIsConnected, Cmd.ErrStr);
  return r;
}

// Runs one command against the connection. Cases with a text answer leave it in out and break to
// the common SetOutStr at the end; cases with no answer, or with one of another form, return on
// their own.
int32_t TPlxDevice::Dispatch(TCmdParser& Cmd) {
  TCmdInfo info;
  FindCommand(Cmd.CommandName(), info);
  TPlxCmmDevice& dev = *CmmDevice;
  std::string out;
  int32_t r = rc::UnknownCommand;
  switch (info.Cmd) {
    case cmOPEN:
      r = dev.Open();
      // Set after a successful opening only; the flag is cleared by CLOSE and by the link-loss
      // check in CommandSS.
      if (r == rc::Ok) FIsConnected = true;
      return r;
    case cmCLOSE:
      // Dropped before the call, so the device counts as disconnected even when Close returns an
      // error.
      FIsConnected = false;
      return dev.Close();
    case cmTIME_GET: {
      TDateTime t = 0;
      r = dev.GetTime(t);
      Cmd.SetOutStr(r == rc::Ok ? HxDateTimeToStr(t) : std::string("???"));
      return r;
    }
    case cmTIME_SET: {
      TDateTime t = 0;
      // A text that is no date ends here, before anything is written to the device clock.
      if (!HxStrToDateTime(t, Param(Cmd, 0))) return rc::BadDateTime;
      return dev.SetTime(t);
    }
    case cmDEVICESTATUS:
      r = dev.GetStatus(out);
      break;
    case cmGETVER:
      r = dev.GetVersions(out);
      break;
    case cmGETDEVINFO:
      r = dev.GetDevInfo(out);
      break;
    case cmREC_READLIST:
      if (Param(Cmd, 0) != "FAULT") return rc::UnknownCommand;
      r = dev.GetRecordList(out);
      break;
    case cmREC_START:
      if (Param(Cmd, 0) != "FAULT") return rc::UnknownCommand;
      return dev.StartRecorder();
    case cmREC_CLRPICKUP:
      return dev.ClearPickup();
    case cmREC_READ: {
      // Params is indexed directly below, so fewer than four entries must be turned away first:
      // container, remote name, destination and the binary flag.
      if (Cmd.Params.size() < 4) return rc::BadParams;
      if (Cmd.Params[0] != "FAULT") return rc::UnknownCommand;
      // A copy, because ReadRecord takes the destination by reference and may change it; the
      // answer carries the name as it stands after the call.
      std::string dest = Cmd.Params[2];
      r = dev.ReadRecord(Cmd.Params[1], dest, Str2Bool(Cmd.Params[3]));
      // Only a recording that was saved is named: the host takes the answer as a file.
      if (r == rc::Ok) out = dest;
      break;
    }
    case cmEVENTS_GET: {
      const std::string& name = Param(Cmd, 0);
      if (name != "EVENTS" && name != "SRV_EVENTS") return rc::BadParams;
      r = dev.GetEvents(out, name == "SRV_EVENTS");
      break;
    }
    case cmEVENTS_GETDEF:
      r = dev.GetEventDefs(out);
      break;
    case cmCFG_READ:
    case cmCFG_WRITE: {
      const std::string& name = Param(Cmd, 0);
      if (name != "CFG" && name != "SVCFG") return rc::BadCfgName;
      // Reading and writing share the name check above; "SVCFG" selects the service tree in both
      // and "CFG" the ordinary one.
      if (info.Cmd == cmCFG_WRITE) {
        r = dev.WriteCfg(name == "SVCFG", Param(Cmd, 1));
        // The caller learns which setting the device cannot hold, and why.
        if (r == rc::CfgNotAccepted && !dev.CfgRefusal.empty())
          Cmd.ErrStr = PaneDriverText(TSeverity::Error, PlxText("CFG_REFUSED") + ": " + dev.CfgRefusal);
        return r;
      }
      r = dev.ReadCfg(name == "SVCFG", out);
      break;
    }
    case cmMEASURE_GETDEF:
      r = dev.GetMeasDef(out);
      break;
    case cmMEASURE_GETDATA: {
      // The stream is raw bytes, zeros among them, so it goes out through the binary setter and
      // not as text. After a failed read data is still empty, because GetMeasData appends nothing
      // before both its reads succeed.
      std::string data;
      r = dev.GetMeasData(data);
      std::istringstream in(data);
      Cmd.SetOutStrFromBin(in);
      return r;
    }
    default:
      // Returns instead of breaking, so a command this driver does not serve sets no answer at
      // all.
      return rc::UnknownCommand;
  }
  // Answers are set whatever the code (an operation that failed leaves them empty).
  Cmd.SetOutStr(out);
  return r;
}

namespace {

constexpr std::string_view kSdGroup = "PlxServiceDef";
// Registered under kSdGroup by StartPlxDriver; the keys must match the strings given to
// ServiceDefText below.
constexpr TLangText kServiceTexts[] = {
    {"KEY_SD_FAULT_REC", "Rejestrator zakłóceń"},
    {"KEY_SD_EVENT_REC", "Rejestrator zdarzeń"},
    {"KEY_SD_SRV_EVENTS", "Zdarzenia serwisowe"},
    {"KEY_SD_FERRO", "Ferrorrezonans"},
    {"KEY_SD_INFO", "Informacje"},
    {"KEY_SD_DEV_INFO", "Informacje różne"},
    {"KEY_SD_VERSIONS", "Wersje oprogramowania"},
    {"KEY_SD_TIME_GET", "Odczytaj czas"},
    {"KEY_SD_TIME_SET", "Ustaw czas"},
    {"KEY_SD_CONFIG", "Konfiguracja"},
    {"KEY_SD_CFG_EDIT", "Edytuj konfigurację"},
    {"KEY_SD_READ_LIST", "Odczytaj listę rejestracji"},
    {"KEY_SD_EVENTS_GET", "Odczytaj zdarzenia"},
    {"KEY_SD_SRV_EVENTS_GET", "Odczytaj zdarzenia serwisowe"},
    {"KEY_SD_EVENTS_DEF", "Definicja zdarzeń"},
    {"KEY_SD_MEASURE", "Pomiary"},
    {"KEY_SD_MEASURE_GET", "Odczyt pomiarów"},
    {"KEY_SD_PRODUCER", "Menu producenta"},
    {"KEY_SD_SVCFG_EDIT", "Edytuj konfigurację serwisową"},
    {"KEY_SD_PLX1", "Przekaźnik ziemnozwarciowy jednopolowy"},
    {"KEY_SD_QNDR", "Detektor rezonansu"},
    // Before the number of a code nobody knows.
    {"KEY_ERROR_CODE", "Error code:"},
};

// The definitions are built anew for every request, so they speak the active language.
std::string ServiceDefText(std::string_view Key) { return LangText(kSdGroup, Key); }

}  // namespace

// ---- class operations --------------------------------------------------------------------

std::unique_ptr<TExDevice> TPlxDeviceClass::Create(const std::string& ADevType, uintptr_t AOwnerH,
                                                   intptr_t AMsgPipe, const std::string& AConnectStr) const {
  // Leaves out the module list, so a device made here uses the default CommDllList(); only direct
  // construction can give another.
  return std::make_unique<TPlxDevice>(ADevType, AOwnerH, AMsgPipe, AConnectStr);
}

void TPlxDeviceClass::GetDevDefXml(std::string& S) const {
  // The type names must stay spelled as DevKindOfType compares them, since any other spelling
  // yields dkUnknown.
  S = DevDefListXml({{"Plx1", ServiceDefText("KEY_SD_PLX1")}, {"Qndr", ServiceDefText("KEY_SD_QNDR")}});
}

// The type name is ignored: relay and detector get the same definition. Containers come first,
// then the menu nodes whose items refer to them by ContenerName.
void TPlxDeviceClass::LoadDeviceDefinitions(const std::string&, TCRV3ServiceDef& ServDef) const {
  TCRV3ContenerDef* fault = ServDef.AddContener("FAULT", contCOMTRADE);
  fault->Caption = ServiceDefText("KEY_SD_FAULT_REC");
  ServDef.AddContener("EVENTS", contEVENTS)->Caption = ServiceDefText("KEY_SD_EVENT_REC");
  ServDef.AddContener("SRV_EVENTS", contEVENTS)->Caption = ServiceDefText("KEY_SD_SRV_EVENTS");
  // The two lamps the host lights from the DEVICESTATUS answer.
  for (auto [name, caption] : {std::pair{"FERR", ServiceDefText("KEY_SD_FERRO")}, std::pair{"U0", std::string("Uo")}}) {
    TCRV3StatusItemDef* s = ServDef.AddStatusItem(name, caption, sitCLAMP);
    s->ColorON = 255;
    s->ColorOFF = 32768;
  }

  TCRV3ServiceDefNode* n = ServDef.AddNode(ServiceDefText("KEY_SD_INFO"));
  AddItem(*n, cmGETDEVINFO, ServiceDefText("KEY_SD_DEV_INFO"));
  AddItem(*n, cmGETVER, ServiceDefText("KEY_SD_VERSIONS"));
  AddItem(*n, cmTIME_GET, ServiceDefText("KEY_SD_TIME_GET"));
  AddItem(*n, cmTIME_SET, ServiceDefText("KEY_SD_TIME_SET"));

  n = ServDef.AddNode(ServiceDefText("KEY_SD_CONFIG"));
  TCRV3ServiceDefItem* cfg = AddItem(*n, cmCFG_EDIT, ServiceDefText("KEY_SD_CFG_EDIT"));
  cfg->EnableIfNoConnect = true;
  // Dispatch accepts exactly "CFG" and "SVCFG" as configuration names and answers BadCfgName to
  // others, so both CfgName values here have to match it.
  cfg->CfgName = "CFG";
  cfg->SvtCmdFormatStr = "CFG,%DEVPATH%CFG.set";

  n = ServDef.AddNode(ServiceDefText("KEY_SD_FAULT_REC"));
  n->FSetXName("FAULT");
  AddItem(*n, cmREC_READLIST, ServiceDefText("KEY_SD_READ_LIST"))->ContenerName = "FAULT";

  n = ServDef.AddNode(ServiceDefText("KEY_SD_EVENT_REC"));
  // One command appears twice and ContenerName tells the entries apart; these are the two names
  // Dispatch accepts for EVENTS_GET.
  AddItem(*n, cmEVENTS_GET, ServiceDefText("KEY_SD_EVENTS_GET"))->ContenerName = "EVENTS";
  AddItem(*n, cmEVENTS_GET, ServiceDefText("KEY_SD_SRV_EVENTS_GET"))->ContenerName = "SRV_EVENTS";
  AddItem(*n, cmEVENTS_GETDEF, ServiceDefText("KEY_SD_EVENTS_DEF"));

  n = ServDef.AddNode(ServiceDefText("KEY_SD_MEASURE"));
  AddItem(*n, cmMEASURE_GETDATA, ServiceDefText("KEY_SD_MEASURE_GET"));

  n = ServDef.AddNode(ServiceDefText("KEY_SD_PRODUCER"));
  TCRV3ServiceDefItem* svc = AddItem(*n, cmCFG_EDIT, ServiceDefText("KEY_SD_SVCFG_EDIT"));
  svc->CfgName = "SVCFG";
  svc->ServiceModeReq = true;
}

bool TPlxDeviceClass::GetErrStrSS(TExDevice* Dev, bool ASynch, int32_t Code, std::string& S, int32_t MaxLen) const {
  // With ASynch set, with a null Dev or with a device of another class the pointer is null, and
  // the text is then sought without a module.
  auto* plx = ASynch ? nullptr : dynamic_cast<TPlxDevice*>(Dev);
  return DriverErrText({.Module = plx ? &plx->Cmm() : nullptr, .Unknown = ServiceDefText("KEY_ERROR_CODE")}, Code, S, MaxLen);
}

void StartPlxDriver() {
  // The settings trees' messages take their texts from the settings unit; the
  // framework's start-up has registered the tree classes.
  InitSettingsTexts();
  RegisterLangGroup(kSdGroup, kServiceTexts);
  SetDriverStrCheck(true);
  SetCmmLibList("OrxCom");
  InitEventCodeTable();
  InitPlxSettingsTexts();
  // Registered last, once the language groups and the event table that its devices and definitions
  // draw on are in place.
  SetExDeviceClass(&PlxClass());
}

}  // namespace corvanta::plx
