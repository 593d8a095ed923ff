// The service definition of the OP recorder: its recording containers and event logs,
// status lamps and menus, the same for every device.

#include "OpCommands.h"
#include "OpDevice.h"

#include "Language.h"

namespace corvanta::op {

namespace {

constexpr std::string_view kGroup = "OpServiceDef";
// The built-in Polish texts. The keys are repeated as plain literals in the code below, so a
// renamed key must be changed in both places. The space at the end of "Edytuj plik " is needed,
// because a file name is appended to it.
constexpr TLangText kServiceTexts[] = {
    {"KEY_SD_READ_LIST", "Odczytaj listę rejestracji"},
    {"KEY_SD_TRIGGER", "Wyzwól rejestrację"},
    {"KEY_SD_CLR_PICKUP", "Skasuj sygnalizację pobudzenia"},
    {"KEY_SD_FAULT_REC", "Rejestrator zakłóceń"},
    {"KEY_SD_TREND_REC", "Rejestrator trendów"},
    {"KEY_SD_STATE_REC", "Rejestrator stanów"},
    {"KEY_SD_EVENT_REC", "Rejestrator zdarzeń"},
    {"KEY_SD_SRV_EVENTS", "Zdarzenia serwisowe"},
    {"KEY_SD_FAILURE", "Awaria"},
    {"KEY_SD_PICKUP", "Pobudzenie"},
    {"KEY_SD_NEW_DATA", "Nowe dane"},
    {"KEY_SD_BLOCKED", "Blokada rejestracji"},
    {"KEY_SD_TEST_MODE", "Tryb TEST"},
    {"KEY_SD_FREE_SPACE", "Wolne miejsce na dysku"},
    {"KEY_SD_INFO", "Informacje"},
    {"KEY_SD_DEV_INFO", "Informacje różne"},
    {"KEY_SD_VERSIONS", "Wersje oprogramowania"},
    {"KEY_SD_TIME_GET", "Odczytaj czas"},
    {"KEY_SD_TIME_SET", "Ustaw czas"},
    {"KEY_SD_SNTP", "Wymuś odczyt czasu przez SNTP"},
    {"KEY_SD_CONFIG", "Konfiguracja"},
    {"KEY_SD_CFG_EDIT", "Edytuj konfigurację"},
    {"KEY_SD_DEFAULT_CFG", "Załaduj konfigurację domyślną"},
    {"KEY_SD_EVENTS_GET", "Odczytaj zdarzenia"},
    {"KEY_SD_SRV_EVENTS_GET", "Odczytaj zdarzenia serwisowe"},
    {"KEY_SD_EVENTS_DEF", "Definicja zdarzeń"},
    {"KEY_SD_MEASURE", "Pomiary"},
    {"KEY_SD_MEASURE_GET", "Odczyt pomiarów"},
    {"KEY_SD_OFFSET_CAL", "Kalibracja ofsetu"},
    {"KEY_SD_PRODUCER", "Menu producenta"},
    {"KEY_SD_SVCFG_EDIT", "Edytuj konfigurację serwisową"},
    {"KEY_SD_ZERO_CFG", "Wyzerowanie konfiguracji"},
    {"KEY_SD_RESET_HOST", "Reset HOST"},
    {"KEY_SD_SUSPEND", "Przełączenie HOST w tryb SUSPEND"},
    {"KEY_SD_RESET_BECK", "Reset BECK"},
    {"KEY_SD_EDIT_FILE", "Edytuj plik "},
    {"KEY_SD_EXEC_SHELL", "Wykonaj polecenie"},
    {"KEY_SD_SHELL_PROMPT", "Podaj polecenie"},
    {"KEY_SD_DSP_STATUS", "Odczytaj status DSP"},
};

// The definition is built anew for every request, so it speaks the active language.
std::string ServiceDefText(std::string_view Key) { return LangText(kGroup, Key); }

TCRV3ServiceDefItem* AddDevDefItem(TCRV3ServiceDefNode& Node, TOpCommand Code, const std::string& Caption) {
  const TOpCmdInfo& info = FindOpCommand(Code);
  return Node.Add(info.Name, info.STyp, Caption, info.Perm);
}

// The same for user commands. Only the first 12 of the shared table are searched, so a later code
// would also end up as entry 0.
TCRV3ServiceDefItem* AddDevDefUserItem(TCRV3ServiceDefNode& Node, TUserCommand Code, const std::string& Caption) {
  const TUserCmdInfo& info = GetOpUserCmdInfo(Code);
  return Node.Add(info.Name, info.STyp, Caption, info.Perm);
}

// Declares one container of COMTRADE recordings. Deleting, acknowledging, disabling and testing
// are allowed for all recorders alike; StateMode is the only switch that differs between them.
void AddRecorderContener(TCRV3ServiceDef& ServDef, std::string_view Name, const std::string& Caption, bool StateMode) {
  TCRV3ContenerDef* c = ServDef.AddContener(Name, contCOMTRADE);
  c->Caption = Caption;
  c->IsRecStateMode = StateMode;
  c->CanDelAll = c->CanAckAll = c->CanDisable = c->CanTest = true;
}

// Builds the menu of one recorder. Contener must be a name that LoadDeviceDefinitions has declared
// as a container, since the node and its three items refer to it by text.
void AddRecorder(TCRV3ServiceDef& ServDef, std::string_view Contener, const std::string& Caption) {
  TCRV3ServiceDefNode* node = ServDef.AddNode(Caption);
  node->FSetXName(Contener);
  AddDevDefItem(*node, opREC_READLIST, ServiceDefText("KEY_SD_READ_LIST"))->ContenerName = Contener;
  AddDevDefItem(*node, opREC_START, ServiceDefText("KEY_SD_TRIGGER"))->ContenerName = Contener;
  TCRV3ServiceDefItem* clr = AddDevDefItem(*node, opREC_CLRPICKUP, ServiceDefText("KEY_SD_CLR_PICKUP"));
  clr->ContenerName = Contener;
  // Besides the container, this item has the name as its command format. The device's shell
  // expects it as the parameter, as in "REC_CLRPICKUP=TRENDS".
  clr->SvtCmdFormatStr = Contener;
}

// Adds a lamp that is grey when off; the caller picks the colour for on.
void AddStatus(TCRV3ServiceDef& ServDef, std::string_view Name, TCRV3StatusItemType Type, const std::string& Caption,
               int32_t On) {
  constexpr int32_t grey = 8421504;
  TCRV3StatusItemDef* s = ServDef.AddStatusItem(Name, Caption, Type);
  s->ColorON = On;
  s->ColorOFF = grey;
}

}  // namespace

// Must run before the first definition is built, since ServiceDefText looks its keys up in this
// group. StartOpDriver sees to that.
void InitOpServiceDefTexts() { RegisterLangGroup(kGroup, kServiceTexts); }

// Fills ServDef with containers, then status items, then menus. The device type is not looked at.
// Names tie the parts together: a menu item's ContenerName must equal a container's name given
// here.
void TOpDeviceClass::LoadDeviceDefinitions(const std::string&, TCRV3ServiceDef& ServDef) const {
  AddRecorderContener(ServDef, "FAULT", ServiceDefText("KEY_SD_FAULT_REC"), true);
  AddRecorderContener(ServDef, "TRENDS", ServiceDefText("KEY_SD_TREND_REC"), true);
  AddRecorderContener(ServDef, "STATE", ServiceDefText("KEY_SD_STATE_REC"), false);
  ServDef.AddContener("EVENTS", contEVENTS)->Caption = ServiceDefText("KEY_SD_EVENT_REC");
  ServDef.AddContener("SRV_EVENTS", contEVENTS)->Caption = ServiceDefText("KEY_SD_SRV_EVENTS");

  // Red sits in the lowest byte: 255 is 0x0000FF and 32768 is 0x008000, green in the middle byte.
  constexpr int32_t red = 255, green = 32768;
  // The status names must match those in the answer to DEVICESTATUS, where the recorder's "ERR=1"
  // arrives as AWARIA = 1 and "PICK_UP=1" as PICKUP = 1.
  AddStatus(ServDef, "AWARIA", sitSLAMP, ServiceDefText("KEY_SD_FAILURE"), red);
  AddStatus(ServDef, "PICKUP", sitCLAMP, ServiceDefText("KEY_SD_PICKUP"), red);
  AddStatus(ServDef, "NEW_DATA", sitCLAMP, ServiceDefText("KEY_SD_NEW_DATA"), red);
  AddStatus(ServDef, "BLOCKED", sitCLAMP, ServiceDefText("KEY_SD_BLOCKED"), red);
  AddStatus(ServDef, "TESTMODE", sitCLAMP, ServiceDefText("KEY_SD_TEST_MODE"), green);
  // A text such as "45%" and not a lamp, so it gets a width in place of the colours.
  ServDef.AddStatusItem("FILLING", ServiceDefText("KEY_SD_FREE_SPACE"), sitTEXT)->Width = 3;

  TCRV3ServiceDefNode* info = ServDef.AddNode(ServiceDefText("KEY_SD_INFO"));
  AddDevDefItem(*info, opGETDEVINFO, ServiceDefText("KEY_SD_DEV_INFO"));
  AddDevDefItem(*info, opGETVER, ServiceDefText("KEY_SD_VERSIONS"));
  AddDevDefItem(*info, opTIME_GET, ServiceDefText("KEY_SD_TIME_GET"));
  AddDevDefItem(*info, opTIME_SET, ServiceDefText("KEY_SD_TIME_SET"));
  // A user command: DispatchUser has no case of its own for it and passes it to the device's
  // shell.
  AddDevDefUserItem(*info, ucmSNTP_START, ServiceDefText("KEY_SD_SNTP"));

  TCRV3ServiceDefNode* cfg = ServDef.AddNode(ServiceDefText("KEY_SD_CONFIG"));
  // CommandOne answers CFG_EDIT with rc::UnknownCommand, so the device object does not do the
  // editing. The item only describes it, through its service type and the fields set here.
  TCRV3ServiceDefItem* edit = AddDevDefItem(*cfg, opCFG_EDIT, ServiceDefText("KEY_SD_CFG_EDIT"));
  edit->EnableIfNoConnect = true;
  edit->CfgName = "CFG";
  // %DEVPATH% is stored as it stands; nothing here replaces it.
  edit->SvtCmdFormatStr = "CFG,%DEVPATH%CFG.set";
  AddDevDefUserItem(*cfg, ucmDEFAULT_CFG, ServiceDefText("KEY_SD_DEFAULT_CFG"))->Confirmate = true;

  AddRecorder(ServDef, "FAULT", ServiceDefText("KEY_SD_FAULT_REC"));
  AddRecorder(ServDef, "TRENDS", ServiceDefText("KEY_SD_TREND_REC"));
  AddRecorder(ServDef, "STATE", ServiceDefText("KEY_SD_STATE_REC"));

  TCRV3ServiceDefNode* events = ServDef.AddNode(ServiceDefText("KEY_SD_EVENT_REC"));
  // Both logs are read with the same command, and only the container name tells them apart. The
  // event definitions below name no container.
  AddDevDefItem(*events, opEVENTS_GET, ServiceDefText("KEY_SD_EVENTS_GET"))->ContenerName = "EVENTS";
  AddDevDefItem(*events, opEVENTS_GET, ServiceDefText("KEY_SD_SRV_EVENTS_GET"))->ContenerName = "SRV_EVENTS";
  AddDevDefItem(*events, opEVENTS_GETDEF, ServiceDefText("KEY_SD_EVENTS_DEF"));

  TCRV3ServiceDefNode* meas = ServDef.AddNode(ServiceDefText("KEY_SD_MEASURE"));
  AddDevDefItem(*meas, opMEASURE_GETDATA, ServiceDefText("KEY_SD_MEASURE_GET"));
  AddDevDefUserItem(*meas, ucmOFFSET_CALIBRATION, ServiceDefText("KEY_SD_OFFSET_CAL"))->Confirmate = true;

  // Every item of this menu asks for service mode. The flag belongs to the item and not to the
  // node, so a new entry has to set it too.
  TCRV3ServiceDefNode* prod = ServDef.AddNode(ServiceDefText("KEY_SD_PRODUCER"));
  // The same command as in the configuration menu; CfgName is what selects the service
  // configuration here.
  TCRV3ServiceDefItem* svcfg = AddDevDefItem(*prod, opCFG_EDIT, ServiceDefText("KEY_SD_SVCFG_EDIT"));
  svcfg->CfgName = "SVCFG";
  svcfg->ServiceModeReq = true;
  svcfg->EnableIfNoConnect = true;
  // These four also require a confirmation, unlike the other entries of this menu. DispatchUser
  // hands them all to the device's shell.
  for (auto [code, caption] : {std::pair{ucmZERO_CFG, "KEY_SD_ZERO_CFG"}, std::pair{ucmRESET, "KEY_SD_RESET_HOST"},
                               std::pair{ucmMONITOR, "KEY_SD_SUSPEND"}, std::pair{ucmBECK_RESET, "KEY_SD_RESET_BECK"}}) {
    TCRV3ServiceDefItem* item = AddDevDefUserItem(*prod, code, ServiceDefText(caption));
    item->Confirmate = true;
    item->ServiceModeReq = true;
  }
  // Each key file gets its own READFILE item, for example with the caption "Edytuj plik DIGI.KEY",
  // the local name DIGI.KEY and the remote name A:\DIGI.KEY.
  for (const char* file : {"DIGI.KEY", "PROC.KEY", "ENV.KEY"}) {
    TCRV3ServiceDefItem* item = AddDevDefItem(*prod, opREADFILE, ServiceDefText("KEY_SD_EDIT_FILE") + file);
    item->FileName = file;
    item->RmtFileName = std::string("A:\\") + file;
    item->ServiceModeReq = true;
  }
  // The user is prompted for the command line, which travels as the parameter:
  // "EXECSHELL=REC_CLRPICKUP=TRENDS" reaches the device as "REC_CLRPICKUP=TRENDS".
  TCRV3ServiceDefItem* shell = AddDevDefUserItem(*prod, ucmEXECSHELL, ServiceDefText("KEY_SD_EXEC_SHELL"));
  shell->InputMsgTxt = ServiceDefText("KEY_SD_SHELL_PROMPT");
  shell->ServiceModeReq = true;
  // DispatchUser treats this one apart from the plain shell commands and answers it through
  // ReadDspStatus.
  AddDevDefUserItem(*prod, ucmDSPSTATUS, ServiceDefText("KEY_SD_DSP_STATUS"))->ServiceModeReq = true;
}

}  // namespace corvanta::op
