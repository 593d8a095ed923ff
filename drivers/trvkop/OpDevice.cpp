// The OP device object: the command dispatcher, the recording lists, the error texts
// and the library's start-up.

#include "OpDevice.h"

#include <algorithm>

#include "ComtradeCfg.h"
#include "DeviceText.h"
#include "DriverExports.h"
#include "ErrorText.h"
#include "OpCommands.h"
#include "OpConnection.h"
#include "OpTexts.h"
#include "RecorderConteners.h"
#include "RecorderServiceCfg.h"
#include "SettingsTools.h"

namespace corvanta::op {

namespace {

const TOpDeviceClass& OpClass() {
  static const TOpDeviceClass cls;
  return cls;
}

// The codes this revision of the shared return-code texts knows.
constexpr int32_t PublicCodes[] = {0, 101, 102, 104, 105, 106, 107, 108, 119, 120, 200, 201, 202};

struct TOwnText {
  int32_t Code;
  const char* Key;
};
constexpr TOwnText OwnTexts[] = {{100, "TXT014"}, {109, "TXT016"}, {110, "TXT021"}, {111, "TXT017"},
                                 {112, "TXT018"}, {114, "TXT019"}, {115, "TXT020"}, {116, "TXT022"},
                                 {117, "TXT023"}, {118, "TXT024"}, {121, "TXT025"}};

}  // namespace

TOpDevice::TOpDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe, const std::string& AConnectStr)
    : TRecorderDevice(ADevType, AOwnerH, AMsgPipe, WithoutWaitItem(AConnectStr)) {
  // The OP recorder is polled at a fixed pace: a second between reads of up to 200
  // bytes, 30 s in all; its measurement file carries no stamp to watch.
  const uint32_t pause = WaitPauseFromConnStr(AConnectStr);
  Pace = TProgressPace{.TimeoutMs = 30 * pause, .PauseMs = pause, .MaxRead = 200, .PauseEveryRead = true,
                       .TimeFromStart = true};
  RebuildPauseMs = static_cast<int>(pause);
  FMeas.WatchDefinition = false;
}

const TExDeviceClass& TOpDevice::DeviceClass() const { return OpClass(); }

TBildServiceCfg TOpDevice::ServiceCfgBuilder() const { return BildOpServiceCfg; }

int32_t TOpDevice::DispatchUser(TCmdParser& Cmd) {
  switch (GetOpUserCmdInfo(Cmd.CommandName()).Cmd) {
    case ucmEXECSHELL: return ExecUserSeShell(Cmd);
    case ucmDSPSTATUS: return ReadDspStatus(Cmd);
    default: return ExecSeShell(Cmd);  // known or not, the device's shell decides
  }
}

int32_t TOpDevice::CommandOne(TCmdParser& Cmd) {
  const TOpCmdInfo& info = FindOpCommand(Cmd.CommandName());
  Cmd.ErrStr.clear();
  int32_t r = rc::UnknownCommand;
  switch (info.Cmd) {
    case opUnknow: r = DispatchUser(Cmd); break;
    case opOPEN: r = OpenDev(); break;
    case opCLOSE: CloseDev(); r = rc::Ok; break;
    case opTIME_GET:
    case opTIME_SET:
    case opLOGIN:
    case opREC_START:
    case opREC_CLRPICKUP:
    case opREC_DELFILE:
    case opREC_ACK:
    case opREC_DISABLE:
    case opREC_TESTMODE:
    case opREC_CLR:
    case opDELFILE: r = ExecSeShell(Cmd); break;
    case opDEVICESTATUS: r = ReadDeviceStatus(Cmd); break;
    case opCHECKONLINE: r = CheckOnLine(); break;
    case opGETVER: r = ReadVer(Cmd); break;
    case opGETDEVINFO: r = GetStatus(Cmd); break;
    case opREC_READLIST: r = ReadRecorderList(Cmd); break;
    case opREC_READ: r = ReadRecordFile(Cmd, ".hdr"); break;
    case opREC_READARCHIWFOLDERS:
    case opREC_READARCHIWLIST:
    case opCFG_EDIT:
    case opCFG_TEST: r = rc::UnknownCommand; break;
    case opEVENTS_GET: r = LogCommand(Cmd, TLogCommand::Events); break;
    case opEVENTS_GETDEF: r = LogCommand(Cmd, TLogCommand::EventDefs); break;
    case opMEASURE_GETDEF: r = LogCommand(Cmd, TLogCommand::MeasureDef); break;
    case opMEASURE_GETDATA: r = LogCommand(Cmd, TLogCommand::MeasureData); break;
    case opCFG_READ: r = ConfigCommand(Cmd, false); break;
    case opCFG_WRITE: r = ConfigCommand(Cmd, true); break;
    case opREADFILE: r = FileRead(Cmd); break;
    case opWRITEFILE: r = FileWrite(Cmd); break;
    case opCMPFILE: r = FileCompare(Cmd); break;
    case opREADMEM:
      r = ReadMemName(Cmd.Params);
      Cmd.OutStr.clear();
      break;
    case opWRITEMEM: {
      std::vector<std::string> params = Cmd.Params;
      if (params.size() < 4) params.resize(4);
      r = WriteMemName(params);
      Cmd.OutStr.clear();
      break;
    }
  }
  return FinishCommand(Cmd, r);
}

int32_t TOpDevice::ReadRecorderList(TCmdParser& Cmd) {
  const TConteners a = GetContener(Cmd.Param(0));
  auto list = NewNode<TRecorderInfoList>();
  FillStdInfo(*list);
  auto part = NewNode<TRecorderInfoList>();
  int32_t result = rc::Ok;
  for (int c = 1; c < ContenerCount; ++c) {
    if (a != cnrUNKNOWN && c != a) continue;
    const TContenerDef& def = ContenersDef[c];
    for (const bool test : {false, true}) {
      const std::string name = test ? TestIndexName(static_cast<TConteners>(c)) : MainIndexName(static_cast<TConteners>(c));
      std::string data, status;
      const int32_t r = SeReadText(*CmmDevice, chHOST, name, data, status);
      if (r == rc::Ok) {
        TTxtStream strm(std::move(data));
        LoadRzkListFromStream(*part, test, false, test ? def.TestFileFirstLetter : def.FileFirstLetter,
                              RemoteFolderPart(name), strm);
        CopyRzkItems(*part, *list);
      }
      // The test list decides the result; a container without test recordings has
      // no such list, which is no failure.
      if (test) result = r == rc::FileNotFound ? rc::Ok : r;
    }
  }
  if (list->ChildCount() > 0) Cmd.SetOutStr(*list);
  return result;
}

// ---- class operations ------------------------------------------------------------------------

std::unique_ptr<TExDevice> TOpDeviceClass::Create(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                                                  const std::string& AConnectStr) const {
  return std::make_unique<TOpDevice>(ADevType, AOwnerH, AMsgPipe, AConnectStr);
}

bool TOpDeviceClass::GetErrStrSS(TExDevice* Dev, bool ASynch, int32_t Code, std::string& S, int32_t MaxLen) const {
  const auto isPublic = [](int32_t C) { return std::ranges::find(PublicCodes, C) != std::end(PublicCodes); };
  const auto own = [](int32_t C, std::string& Text) {
    for (const TOwnText& t : OwnTexts)
      if (t.Code == C) {
        Text = ThreadText(t.Key);
        return true;
      }
    return false;
  };
  return DriverErrText({.IsPublic = isPublic, .Own = own, .Module = ASynch ? nullptr : TRecorderDevice::ModuleOf(Dev),
                        .Unknown = ThreadText("TXT013")},
                       Code, S, MaxLen);
}

// Asked anew after every language change, so the description speaks the active language.
void TOpDeviceClass::GetDevDefXml(std::string& S) const { S = DevDefListXml({{"TrvkOP", ThreadText("KEY_DEVDEF_OP")}}); }

void StartOpDriver() {
  InitSettingsTexts();
  // A configuration write refuses a text longer than the device's field.
  SetDriverStrCheck(true);
  SetCmmLibList("Kelvane;OrxTcp");
  InitOpTexts();
  InitOpServiceDefTexts();
  // This revision of the export layer answers an escaped exception with 102.
  SetAppExceptionCode(rc::UnknownCommand);
  // Its built-in texts are "Polish", their file "<library>_pol.lng".
  SetDefaultLanguage("Polish", "_pol");
  // Its Boolean settings take only the short list of words.
  SetShortBoolWords(true);
  // Its recordings are read by the older revision's ".cfg" rules.
  SetOlderCfgRules(true);
  SetExDeviceClass(&OpClass());
}

}  // namespace corvanta::op
