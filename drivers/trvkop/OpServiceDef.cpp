// The service definition of the OP recorder: its recording containers and event logs,
// status lamps and menus, the same for every device.

#include "OpCommands.h"
#include "OpDevice.h"

namespace corvanta::op {

namespace {

TCRV3ServiceDefItem* AddDevDefItem(TCRV3ServiceDefNode& Node, TOpCommand Code, const std::string& Caption) {
  const TOpCmdInfo& info = FindOpCommand(Code);
  return Node.Add(info.Name, info.STyp, Caption, info.Perm);
}

TCRV3ServiceDefItem* AddDevDefUserItem(TCRV3ServiceDefNode& Node, TUserCommand Code, const std::string& Caption) {
  const TUserCmdInfo& info = GetOpUserCmdInfo(Code);
  return Node.Add(info.Name, info.STyp, Caption, info.Perm);
}

void AddRecorderContener(TCRV3ServiceDef& ServDef, std::string_view Name, const char* Caption, bool StateMode) {
  TCRV3ContenerDef* c = ServDef.AddContener(Name, contCOMTRADE);
  c->Caption = Caption;
  c->IsRecStateMode = StateMode;
  c->CanDelAll = c->CanAckAll = c->CanDisable = c->CanTest = true;
}

void AddRecorder(TCRV3ServiceDef& ServDef, std::string_view Contener, const char* Caption) {
  TCRV3ServiceDefNode* node = ServDef.AddNode(Caption);
  node->FSetXName(Contener);
  AddDevDefItem(*node, opREC_READLIST, "Odczytaj listę rejestracji")->ContenerName = Contener;
  AddDevDefItem(*node, opREC_START, "Wyzwól rejestrację")->ContenerName = Contener;
  TCRV3ServiceDefItem* clr = AddDevDefItem(*node, opREC_CLRPICKUP, "Skasuj sygnalizację pobudzenia");
  clr->ContenerName = Contener;
  clr->SvtCmdFormatStr = Contener;
}

void AddStatus(TCRV3ServiceDef& ServDef, std::string_view Name, TCRV3StatusItemType Type, const char* Caption,
               int32_t On) {
  constexpr int32_t grey = 8421504;
  TCRV3StatusItemDef* s = ServDef.AddStatusItem(Name, Caption, Type);
  s->ColorON = On;
  s->ColorOFF = grey;
}

}  // namespace

void THdDeviceClass::LoadDeviceDefinitions(const std::string&, TCRV3ServiceDef& ServDef) const {
  AddRecorderContener(ServDef, "FAULT", "Rejestrator zakłóceń", true);
  AddRecorderContener(ServDef, "TRENDS", "Rejestrator trendów", true);
  AddRecorderContener(ServDef, "STATE", "Rejestrator stanów", false);
  ServDef.AddContener("EVENTS", contEVENTS)->Caption = "Rejestrator zdarzeń";
  ServDef.AddContener("SRV_EVENTS", contEVENTS)->Caption = "Zdarzenia serwisowe";

  constexpr int32_t red = 255, green = 32768;
  AddStatus(ServDef, "AWARIA", sitSLAMP, "Awaria", red);
  AddStatus(ServDef, "PICKUP", sitCLAMP, "Pobudzenie", red);
  AddStatus(ServDef, "NEW_DATA", sitCLAMP, "Nowe dane", red);
  AddStatus(ServDef, "BLOCKED", sitCLAMP, "Blokada rejestracji", red);
  AddStatus(ServDef, "TESTMODE", sitCLAMP, "Tryb TEST", green);
  ServDef.AddStatusItem("FILLING", "Wolne miejsce", sitTEXT)->Width = 3;

  TCRV3ServiceDefNode* info = ServDef.AddNode("Informacje");
  AddDevDefItem(*info, opGETDEVINFO, "Informacje rózne");
  AddDevDefItem(*info, opGETVER, "Wersje oprogramowania");
  AddDevDefItem(*info, opTIME_GET, "Odczytaj czas");
  AddDevDefItem(*info, opTIME_SET, "Ustaw czas");
  AddDevDefUserItem(*info, ucmSNTP_START, "Wymuś odczyt czasu przez SNTP");

  TCRV3ServiceDefNode* cfg = ServDef.AddNode("Konfiguracja");
  TCRV3ServiceDefItem* edit = AddDevDefItem(*cfg, opCFG_EDIT, "Edytuj konfiguracje");
  edit->EnableIfNoConnect = true;
  edit->CfgName = "CFG";
  edit->SvtCmdFormatStr = "CFG,%DEVPATH%CFG.set";
  AddDevDefUserItem(*cfg, ucmDEFAULT_CFG, "Załaduj konfigurację domyślną")->Confirmate = true;

  AddRecorder(ServDef, "FAULT", "Rejestrator zakłóceń");
  AddRecorder(ServDef, "TRENDS", "Rejestrator trendów");
  AddRecorder(ServDef, "STATE", "Rejestrator stanów");

  TCRV3ServiceDefNode* events = ServDef.AddNode("Rejestrator zdarzeń");
  AddDevDefItem(*events, opEVENTS_GET, "Odczytaj zdarzenia")->ContenerName = "EVENTS";
  AddDevDefItem(*events, opEVENTS_GET, "Odczytaj zdarzenia serwisowe")->ContenerName = "SRV_EVENTS";
  AddDevDefItem(*events, opEVENTS_GETDEF, "Definicja zdarzeń");

  TCRV3ServiceDefNode* meas = ServDef.AddNode("Pomiary");
  AddDevDefItem(*meas, opMEASURE_GETDATA, "Odczyt pomiarów");
  AddDevDefUserItem(*meas, ucmOFFSET_CALIBRATION, "Kalibracja ofsetu")->Confirmate = true;

  TCRV3ServiceDefNode* prod = ServDef.AddNode("Menu producenta");
  TCRV3ServiceDefItem* svcfg = AddDevDefItem(*prod, opCFG_EDIT, "Edytuj konfiguracje serwisową");
  svcfg->CfgName = "SVCFG";
  svcfg->ServiceModeReq = true;
  svcfg->EnableIfNoConnect = true;
  for (auto [code, caption] : {std::pair{ucmZERO_CFG, "Wyzerowanie konfiguracji"}, std::pair{ucmRESET, "Reset HOST"},
                               std::pair{ucmMONITOR, "Przełączenie HOST w tryb SUSPEND"},
                               std::pair{ucmBECK_RESET, "Reset BECK"}}) {
    TCRV3ServiceDefItem* item = AddDevDefUserItem(*prod, code, caption);
    item->Confirmate = true;
    item->ServiceModeReq = true;
  }
  for (const char* file : {"DIGI.KEY", "PROC.KEY", "ENV.KEY"}) {
    TCRV3ServiceDefItem* item = AddDevDefItem(*prod, opREADFILE, std::string("Edytuj plik ") + file);
    item->FileName = file;
    item->RmtFileName = std::string("A:\\") + file;
    item->ServiceModeReq = true;
  }
  TCRV3ServiceDefItem* shell = AddDevDefUserItem(*prod, ucmEXECSHELL, "Wykonaj polecenie");
  shell->InputMsgTxt = "Podaj polecenie";
  shell->ServiceModeReq = true;
  AddDevDefUserItem(*prod, ucmDSPSTATUS, "Odczytaj status DSP")->ServiceModeReq = true;
}

}  // namespace corvanta::op
