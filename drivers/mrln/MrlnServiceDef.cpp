// The device types the Mrln driver serves and the service definition of each: its
// recording containers, status indicators and command groups.

#include "MrlnDevice.h"
#include "MrlnTexts.h"
#include "UserCommands.h"

namespace corvanta {

namespace {

// Fills the service definition handed in by the caller in a fixed run: containers first, then
// status items, then one menu node after another. The small helpers look up a command's name, type
// and permission by its code, so the long function states just the captions and the options that
// differ from the defaults. Container names such as "FAULT" tie the two halves together: the same
// name goes to a container and to the menu items that work on it. The type name "PLC" adds the
// "STATE" recorder in both halves, and other names get the common part.
TCRV3ServiceDefItem* AddDevDefItem(TCRV3ServiceDefNode& Group, TCommand Code, const std::string& Caption) {
  TCmdInfo info;
  FindCommand(Code, info);
  return Group.Add(info.Name, info.STyp, Caption, info.Perm);
}

// Works as AddDevDefItem does, but for codes of the driver's own command set, which GetUserCmdInfo
// looks up. Callers use the returned pointer to set options on the item already added; nothing
// here frees it.
TCRV3ServiceDefItem* AddDevDefUserItem(TCRV3ServiceDefNode& Group, TUserCommand Code, const std::string& Caption) {
  TUserCmdInfo info;
  GetUserCmdInfo(Code, info);
  return Group.Add(info.Name, info.STyp, Caption, info.Perm);
}

// Descr is a text key and is translated here, while AddDevDefItem takes the finished caption.
TCRV3ServiceDefItem* AddItem(TCRV3ServiceDefNode& Node, std::string_view Contener, TCommand Code, bool Svt,
                             const char* Descr) {
  TCRV3ServiceDefItem* item = AddDevDefItem(Node, Code, ThreadText(Descr));
  item->ContenerName = Contener;
  // Without Svt the format string keeps its default; with it, the string is the bare container
  // name, for example "FAULT".
  if (Svt) item->SvtCmdFormatStr = Contener;
  return item;
}

void AddRecorder(TCRV3ServiceDef& CmdList, std::string_view Contener, const char* Caption) {
  TCRV3ServiceDefNode* node = CmdList.AddNode(ThreadText(Caption));
  // The caption follows the language, so the node is also named after its container, which stays
  // the same in all of them.
  node->FSetXName(Contener);
  AddItem(*node, Contener, cmREC_READLIST, false, "KEY_REC_LIST");
  AddItem(*node, Contener, cmREC_START, false, "KEY_START_RECORDING");
  AddItem(*node, Contener, cmREC_CLRPICKUP, true, "KEY_REC_CLRPICKUP");
  AddItem(*node, Contener, cmREC_BUILDMAINSPS, true, "KEY_REBUILD_WORKDIR_LST");
  // Confirmate is set on both archive commands but not on the rebuild of the working list.
  AddItem(*node, Contener, cmREC_BUILDARCHIWSPS, true, "KEY_REBUILD_ARCHDIR_LST")->Confirmate = true;
  AddItem(*node, Contener, cmREC_CLEARARCHIWSPS, true, "KEY_CLERAR_ARCHDIR_LST")->Confirmate = true;
}

void AddRecorderContener(TCRV3ServiceDef& ServDef, std::string_view Name, const char* Caption, bool StateMode) {
  TCRV3ContenerDef* c = ServDef.AddContener(Name, contCOMTRADE);
  c->Caption = ThreadText(Caption);
  c->IsRecStateMode = StateMode;
  // These five flags are the same for each recorder; the event containers are added without this
  // helper and keep their defaults.
  c->CanDelAll = c->CanAckAll = c->CanDisable = c->CanTest = c->ArchiwExists = true;
}

void AddStatus(TCRV3ServiceDef& ServDef, std::string_view Name, TCRV3StatusItemType Type, const char* Caption,
               int32_t On, int32_t Off, int32_t Width) {
  TCRV3StatusItemDef* s = ServDef.AddStatusItem(Name, ThreadText(Caption), Type);
  s->ColorON = On;
  s->ColorOFF = Off;
  s->Width = Width;
}

}  // namespace

// The names in the first column come back as DevTypeName in LoadDeviceDefinitions, so "PLC" must
// be spelt the same in both places.
void TMrlnDeviceClass::GetDevDefXml(std::string& S) const {
  // Asked anew after every language change, so the descriptions speak the active language.
  S = DevDefListXml({{"TrvkOP", ThreadText("KEY_DEVDEF_OP"), true},
                     {"Mrln", ThreadText("KEY_DEVDEF_MRLN")},
                     {"PLC", ThreadText("KEY_DEVDEF_PLC")}});
}

void TMrlnDeviceClass::LoadDeviceDefinitions(const std::string& DevTypeName, TCRV3ServiceDef& ServDef) const {
  // The comparison is exact and minds the case; a name other than "PLC" is no error and gives the
  // common definition.
  const bool plc = DevTypeName == "PLC";
  AddRecorderContener(ServDef, "FAULT", "KEY_DISTS_RECORDER", true);
  AddRecorderContener(ServDef, "TRENDS", "KEY_TRENDS_RECORDER", true);
  // Goes together with the second test of plc below: with just one of them, the definition would
  // hold a "STATE" container without its menu node, or the node without its container.
  if (plc) AddRecorderContener(ServDef, "STATE", "KEY_STATES_RECORDER", false);
  ServDef.AddContener("EVENTS", contEVENTS)->Caption = ThreadText("KEY_EVENTS_RECORDER");
  ServDef.AddContener("SRV_EVENTS", contEVENTS)->Caption = ThreadText("KEY_MAINTENANCE_EVENTS");

  // Red is the lowest byte, then green, then blue: 65535 is 0x00FFFF, full red and green, hence
  // yellow; 8421504 is 0x808080, grey.
  constexpr int32_t red = 255, yellow = 65535, grey = 8421504;
  AddStatus(ServDef, "AWARIA", sitSLAMP, "KEY_FAILURE", red, grey, 0);
  AddStatus(ServDef, "PICKUP", sitCLAMP, "KEY_ACTIVATION", red, grey, 0);
  AddStatus(ServDef, "NEW_DATA", sitCLAMP, "KEY_NEW_DATA", red, grey, 0);
  AddStatus(ServDef, "BLOCKED", sitCLAMP, "KEY_LOCK_REC_ON", red, grey, 0);
  AddStatus(ServDef, "TESTMODE", sitCLAMP, "KEY_TEST_MODE", yellow, grey, 0);
  AddStatus(ServDef, "FILLING", sitTEXT, "KEY_FREE_SPACE", NoColour, NoColour, 3);

  TCRV3ServiceDefNode* info = ServDef.AddNode(ThreadText("KEY_INFO"));
  AddDevDefItem(*info, cmGETDEVINFO, ThreadText("KEY_GENERAL_INFO"));
  AddDevDefItem(*info, cmGETVER, ThreadText("KEY_SOFTWARE_VER"));
  AddDevDefItem(*info, cmTIME_GET, ThreadText("KEY_READ_TIME"));
  AddDevDefItem(*info, cmTIME_SET, ThreadText("KEY_SET_TIME"));
  AddDevDefUserItem(*info, ucmSNTP_START, ThreadText("KEY_READ_TIME_FORCE_SNTP"));

  TCRV3ServiceDefNode* cfg = ServDef.AddNode(ThreadText("KEY_CONFIG"));
  TCRV3ServiceDefItem* edit = AddDevDefItem(*cfg, cmCFG_EDIT, ThreadText("KEY_EDIT_CFG"));
  edit->EnableIfNoConnect = true;
  // Both configuration editors use cmCFG_EDIT, and CfgName tells them apart: "CFG" here, "SVCFG"
  // in the producer's node. The configuration code compares these names with their case.
  edit->CfgName = "CFG";
  edit->SvtCmdFormatStr = "CFG,%DEVPATH%CFG.set";
  AddDevDefUserItem(*cfg, ucmDEFAULT_CFG, ThreadText("KEY_LOAD_DEFLT_CONF"))->Confirmate = true;
  AddDevDefUserItem(*cfg, ucmGENERFILES, ThreadText("KEY_GEN_RELATED_FILES"))->Confirmate = true;
  TCRV3ServiceDefItem* mdb = AddDevDefUserItem(*cfg, ucmMODBUS_DSCR, ThreadText("KEY_MODBUS_REGS"));
  mdb->DontSendRecive = true;
  mdb->FileName = "MODBUS.TXT";
  mdb->RmtFileName = "MODBUS.TXT";

  AddRecorder(ServDef, "FAULT", "KEY_DISTS_RECORDER");
  AddRecorder(ServDef, "TRENDS", "KEY_TRENDS_RECORDER");
  if (plc) AddRecorder(ServDef, "STATE", "KEY_STATES_RECORDER");

  TCRV3ServiceDefNode* events = ServDef.AddNode(ThreadText("KEY_EVENTS_RECORDER"));
  // The two readings share one command, so ContenerName alone decides which log is meant.
  AddDevDefItem(*events, cmEVENTS_GET, ThreadText("KEY_READ_EVENTS"))->ContenerName = "EVENTS";
  AddDevDefItem(*events, cmEVENTS_GET, ThreadText("KEY_READ_MAINTENANCE_EVENTS"))->ContenerName = "SRV_EVENTS";
  AddDevDefItem(*events, cmEVENTS_GETDEF, ThreadText("KEY_EVENTS_DEF"));

  TCRV3ServiceDefNode* meas = ServDef.AddNode(ThreadText("KEY_MEASUREMENTS"));
  AddDevDefItem(*meas, cmMEASURE_GETDATA, ThreadText("KEY_READING_MEAS"));
  AddDevDefUserItem(*meas, ucmOFFSET_CALIBRATION, ThreadText("KEY_OFFSET_CALIBR"))->Confirmate = true;

  TCRV3ServiceDefNode* fw = ServDef.AddNode(ThreadText("KEY_FIRMWARE_MENU"));
  TCRV3ServiceDefItem* rd = AddDevDefUserItem(*fw, ucmREAD_FIRMWARE, ThreadText("KEY_READ_FIRMWARE"));
  // In the firmware items FileName holds a translated file filter, not the name of a file.
  rd->FileName = ThreadText("KEY_FIRMWARE_FILTER");
  rd->Confirmate = true;
  rd->SvtCmdFormatStr = "%DEVPATH%";
  TCRV3ServiceDefItem* wr = AddDevDefUserItem(*fw, ucmWRITE_FIRMWARE, ThreadText("KEY_WRITE_FIRMWARE"));
  wr->FileName = ThreadText("KEY_FIRMWARE_FILTER");
  wr->Confirmate = true;
  TCRV3ServiceDefItem* check = AddDevDefUserItem(*fw, ucmCHECK_FIRMWARE, ThreadText("KEY_CHECK_FIRMWARE"));
  check->FileName = ThreadText("KEY_FIRMWARE_FILTER");
  // Both read a package the user already has: an open dialog, so no file is offered for
  // overwriting.
  wr->CRV3ServiceType = check->CRV3ServiceType = svtGETOPENFILENAME;
  TCRV3ServiceDefItem* readme = AddDevDefUserItem(*fw, ucmREADME_FIRMWARE, ThreadText("KEY_README_FIRMWARE"));
  readme->FileName = ThreadText("KEY_FIRMWARE_FILTER");
  readme->EnableIfNoConnect = true;
  readme->ZipFile = true;
  readme->RmtFileName = "readme.txt";

  TCRV3ServiceDefNode* prod = ServDef.AddNode(ThreadText("KEY_PRODUCER_MEMNU"));
  TCRV3ServiceDefItem* svcfg = AddDevDefItem(*prod, cmCFG_EDIT, ThreadText("KEY_FACTORY_CONF"));
  svcfg->CfgName = "SVCFG";
  svcfg->ServiceModeReq = true;
  svcfg->EnableIfNoConnect = true;
  // The braced list needs entries of one type, which std::pair deduces as a user command code and
  // a const char*. A code from the other command set would not compile here and needs
  // AddDevDefItem.
  for (auto [code, key] : {std::pair{ucmZERO_CFG, "KEY_RESET_CONF"}, std::pair{ucmRESET, "KEY_RESET_HOST"},
                           std::pair{ucmMONITOR, "KEY_SWITCH_HOST_TO_SUSPEND"},
                           std::pair{ucmBECK_RESET, "KEY_RESET_BECK"}}) {
    TCRV3ServiceDefItem* item = AddDevDefUserItem(*prod, code, ThreadText(key));
    item->Confirmate = true;
    item->ServiceModeReq = true;
  }
  for (const char* file : {"DIGI.KEY", "PROC.KEY", "ENV.KEY"}) {
    TCRV3ServiceDefItem* item = AddDevDefItem(*prod, cmFILE_READ, ThreadText("KEY_EDIT_FILE") + " " + file);
    item->FileName = file;
    // Gives for example "A:\DIGI.KEY". These are the three key files that the service
    // configuration "SVCFG" is read from and written to.
    item->RmtFileName = std::string("A:\\") + file;
    item->ServiceModeReq = true;
  }
  TCRV3ServiceDefItem* shell = AddDevDefUserItem(*prod, ucmEXECSHELL, ThreadText("KEY_EXEC_CMD"));
  shell->InputMsgTxt = ThreadText("KEY_ENTER_CMD");
  shell->ServiceModeReq = true;
  // With this one, every item of the producer's node has ServiceModeReq set; an item added here
  // has to set it for itself.
  AddDevDefUserItem(*prod, ucmDSPSTATUS, ThreadText("KEY_READ_DSP_STATUS"))->ServiceModeReq = true;
}

}  // namespace corvanta
