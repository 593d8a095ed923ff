// The Mrln device object: construction, the command dispatcher and the long shell
// commands.

#include "MrlnDevice.h"


#include "DriverExports.h"
#include "ErrorText.h"
#include "Language.h"
#include "MrlnFirmware.h"
#include "MrlnTexts.h"
#include "PaneMarkup.h"
#include "RecorderServiceCfg.h"
#include "SettingsTools.h"
#include "UserCommands.h"

namespace corvanta {

namespace {


// Routes each command given to the recorder's device object to the method that carries it out.
// CommandOne looks the name up and calls a method of this class or its base; names it does not
// know go to DispatchUser, which handles the user commands and passes the rest to the device
// shell. Results come back to CommandOne and leave through FinishCommand. StartMrlnDriver prepares
// texts and settings and registers the one class object returned below, which DeviceClass also
// hands out.
const TMrlnDeviceClass& MrlnClass() {
  static const TMrlnDeviceClass cls;
  return cls;
}

}  // namespace

// The port taken from the connection string replaces the member's default of 21.
TMrlnDevice::TMrlnDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe, const std::string& AConnectStr)
    : TRecorderDevice(ADevType, AOwnerH, AMsgPipe, AConnectStr), FFtpPort(FtpPortFromConnStr(AConnectStr)) {}

const TExDeviceClass& TMrlnDevice::DeviceClass() const { return MrlnClass(); }

TBildServiceCfg TMrlnDevice::ServiceCfgBuilder() const { return BildMrlnServiceCfg; }

// Waits only if the device accepted the command, and writes "Ok." only after the wait has
// succeeded too; otherwise the first failing code is returned.
int32_t TMrlnDevice::ExecLongTimeSeShell(TCmdParser& Cmd) {
  int32_t r = ExecSeShell(Cmd);
  if (r == rc::Ok) {
    r = WaitForCommandDone();
    if (r == rc::Ok) WritePipe(PaneLine(TSeverity::Info, "Ok."));
  }
  return r;
}

// ---- dispatcher ----------------------------------------------------------------------------

int32_t TMrlnDevice::DispatchUser(TCmdParser& Cmd) {
  TUserCmdInfo info;
  GetUserCmdInfo(Cmd.CommandName(), info);
  // Only the low seven bits select the command, so 0x85 and 0x05 take the same case. Higher bits
  // must not reach the comparison.
  switch (info.Cmd & 0x7F) {
    case ucmEXECSHELL:
      return ExecUserSeShell(Cmd);
    case ucmDSPSTATUS:
      return ReadDspStatus(Cmd);
    case ucmGENERFILES: {
      const int32_t r = ExecSeShell(Cmd);
      // The wait holds the caller back until the device has finished, but its result does not
      // change the command's.
      if (r == rc::Ok) WaitForCommandDone();
      return r;
    }
    // Succeeds without any exchange with the device.
    case ucmREADME_FIRMWARE:
      return rc::Ok;
    case ucmREAD_FIRMWARE:
    case ucmWRITE_FIRMWARE:
    case ucmCHECK_FIRMWARE: {
      const TRecorderLink link = MakeLink();
      // Built anew for each command, with the device's current address and the FTP port of this
      // connection.
      TMrlnFirmware fw(link, CmmDevice->IP(), FFtpPort);
      const int code = info.Cmd & 0x7F;
      return code == ucmREAD_FIRMWARE    ? fw.ExecReadFirmware(Cmd)
             : code == ucmWRITE_FIRMWARE ? fw.ExecWriteFirmware(Cmd)
                                         : fw.ExecCompareFirmwareVer(Cmd);
    }
    default:
      return ExecSeShell(Cmd);
  }
}

int32_t TMrlnDevice::CommandOne(TCmdParser& Cmd) {
  TCmdInfo info;
  FindCommand(Cmd.CommandName(), info);
  Cmd.ErrStr.clear();
  // Set before the command runs, so list reads that follow can wait for the device to settle. As 0
  // means "none pending", a tick count of 0 is stored as 1.
  if (info.Cmd == cmREC_ACK || info.Cmd == cmREC_CLR) ListModifingTimer = std::max<uint32_t>(TickCount(), 1);
  int32_t r = rc::UnknownCommand;
  switch (info.Cmd) {
    // A name missing from the standard table is not yet an error: DispatchUser gets it first.
    case cmUnknow: r = DispatchUser(Cmd); break;
    case cmOPEN: r = OpenDev(); break;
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
    case cmREC_READ: r = ReadRecordFile(Cmd, ".inf"); break;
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
    case cmEVENTS_GET: r = LogCommand(Cmd, TLogCommand::Events); break;
    case cmEVENTS_GETDEF: r = LogCommand(Cmd, TLogCommand::EventDefs); break;
    case cmMEASURE_GETDEF: r = LogCommand(Cmd, TLogCommand::MeasureDef); break;
    case cmMEASURE_GETDATA: r = LogCommand(Cmd, TLogCommand::MeasureData); break;
    case cmCFG_READ: r = ConfigCommand(Cmd, false); break;
    case cmCFG_WRITE: r = ConfigCommand(Cmd, true); break;
    default: r = rc::UnknownCommand; break;  // "CFG_EDIT", "CFG_TEST"
  }
  // Every case ends here, so a new case must set r and break, not return.
  return FinishCommand(Cmd, r);
}

// ---- class operations ------------------------------------------------------------------------

std::unique_ptr<TExDevice> TMrlnDeviceClass::Create(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                                                  const std::string& AConnectStr) const {
  return std::make_unique<TMrlnDevice>(ADevType, AOwnerH, AMsgPipe, AConnectStr);
}

bool TMrlnDeviceClass::GetErrStrSS(TExDevice* Dev, bool ASynch, int32_t Code, std::string& S, int32_t MaxLen) const {
  // An asynchronous request passes no module, and Dev is then not used.
  return DriverErrText({.Module = ASynch ? nullptr : TRecorderDevice::ModuleOf(Dev),
                        .Unknown = ThreadText("KEY_ERROR_NUMBER")},
                       Code, S, MaxLen);
}

void StartMrlnDriver() {
  // The configurations and the measurement definition are settings trees; the framework's
  // start-up, which runs first, has registered their classes. Their messages' texts come
  // from the settings unit.
  InitSettingsTexts();
  // A configuration write refuses a text longer than the device's field.
  SetDriverStrCheck(true);
  // The allowed modules form one text, separated by semicolons.
  SetCmmLibList("Kelvane;OrxTcp");
  InitThreadUnitTexts();
  // The class is registered last, after texts and checks are set. The pointer stays valid because
  // the object is a function-local static.
  SetExDeviceClass(&MrlnClass());
}

}  // namespace corvanta
