// The device object shared by the recorder drivers: connection, shell, command frame,
// status and information, files, memory and the download of a recording.

#include "LinkRefusal.h"
#include "RecorderDevice.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "AsciiText.h"
#include "DateTime.h"
#include "DeviceText.h"
#include "DownloadCheck.h"
#include "DriverExports.h"
#include "FileConwert.h"
#include "FolderWalk.h"
#include "FormatText.h"
#include "HxStrUtils.h"
#include "InputFaults.h"
#include "Language.h"
#include "LinkLoss.h"
#include "RecorderConteners.h"
#include "RecorderTexts.h"
#include "SafeFile.h"
#include "VkBase.h"

namespace corvanta {

TRecorderDevice::TRecorderDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe, const std::string& AConnectStr)
    : FMsgPipe(AMsgPipe), FOwnerHandle(AOwnerH), FDevType(ADevType) {
  CmmDevice = std::make_unique<TCmmDevice>(ADevType, AOwnerH, AMsgPipe, AConnectStr);
  CmmDevice->FOnProgress = [this](double Value) { HdProgressProc(Value); };
  CmmDevice->FOnErrText = [this](int32_t Code) { return MakeLink().ErrText(Code, 300); };
}

TRecorderDevice::~TRecorderDevice() = default;

void TRecorderDevice::HdProgressProc(double Value) {
  if (TOnProgressFunc f = FOnProgressFunc.load()) f(FOwnerHandle, Value);
}

int32_t TRecorderDevice::SetBreakFlag(bool Value) { return CmmDevice->SetBreakFlag(Value); }

void TRecorderDevice::WritePipe(const std::string& S) {
  if (FMsgPipe == -1 || S.empty()) return;
  CmmDevice->WritePipe(S);
}

void TRecorderDevice::FillStdInfo(TYObject& Y) {
  Y.FSetDevType("");
  Y.FSetDevId("");
  Y.FSetRdTime(LocalNow());
  Y.FSetLanguage(GlobDictionary().CurrentLanguage());
}

// ---- connection -------------------------------------------------------------------------

int32_t TRecorderDevice::OpenDev() {
  CloseDev();
  FConnecting = true;
  int32_t r = CmmDevice->OpenDev();
  if (r == rc::Ok) r = CmmDevice->OpenSesion(chHOST);
  FConnecting = false;
  FIsConnected = r == rc::Ok;
  return r;
}

int32_t TRecorderDevice::CloseDev() {
  CmmDevice->CloseSesion(chHOST);
  const int32_t r = CmmDevice->CloseDev();
  FIsConnected = false;
  OnClose();
  return r;
}

int32_t TRecorderDevice::CheckOnLine() {
  std::string answer;
  const int32_t r = CmmDevice->SeShell(chHOST, "CHECKONLINE", answer, 100);
  if (r != rc::Ok) return r;
  return answer == "OK" ? rc::Ok : rc::UnknownReply;
}

// ---- shell ---------------------------------------------------------------------------------

std::string TRecorderDevice::TranslateCommand(const std::string& DevCommand) {
  if (DevCommand == "TIME_GET") return "GETTIME";
  if (DevCommand == "TIME_SET") return "SETTIME";
  return DevCommand;
}

int32_t TRecorderDevice::ExecSeShell(TCmdParser& Cmd) {
  TCmdParser line;
  line.FSetCommandName(TranslateCommand(Cmd.CommandName()));
  line.Params = Cmd.Params;
  const int32_t r = CmmDevice->SeShell(chHOST, line.BildCommand(), Cmd.OutStr, 200);
  // The device's clock in the one form every driver answers it in ("2009.01.15
  // 12:00:00.000"), whatever the recorder's shell writes.
  if (TDateTime t = 0; r == rc::Ok && Cmd.CommandName() == "TIME_GET" && HxStrToDateTime(t, TrimText(Cmd.OutStr)))
    Cmd.OutStr = HxDateTimeToStr(t);
  return r;
}

int32_t TRecorderDevice::ExecUserSeShell(TCmdParser& Cmd) {
  return CmmDevice->SeShell(chHOST, Cmd.Param(0), Cmd.OutStr, 200);
}

int32_t TRecorderDevice::WaitForCommandDone() {
  return WaitForProgressDone(*CmmDevice, [this](const std::string& S) { WritePipe(S); }, Pace);
}

int32_t TRecorderDevice::CommandSS(TCmdParser& Cmd) {
  int32_t r = CommandOne(Cmd);
  if (r == rc::BadSessionId) {
    // The controller forgot the file session (it restarted): open it again and repeat once.
    r = CmmDevice->OpenSesion(chHOST);
    if (r == rc::Ok) return CommandOne(Cmd);
    // The reopening's failure is the result; a connection lost there closes the device.
    Cmd.ErrStr.clear();
    r = FinishCommand(Cmd, r);
  }
  return r;
}

int32_t TRecorderDevice::FinishCommand(TCmdParser& Cmd, int32_t Result) {
  Result = RecorderCodeOf(Result);
  // What is left of a lost connection goes too; the host sees the device closed and
  // opens it again.
  if (TakeLinkLoss(*CmmDevice, Result, FIsConnected, Cmd.ErrStr)) CloseDev();
  if (Cmd.ErrStr.empty() && Result != rc::Ok) DeviceClass().GetErrStrSS(this, false, Result, Cmd.ErrStr, 300);
  return Result;
}

TRecorderLink TRecorderDevice::MakeLink() {
  return TRecorderLink{*CmmDevice, [this](const std::string& S) { WritePipe(S); }, [this] { return WaitForCommandDone(); },
                   [this](int32_t Code, int32_t MaxLen) {
                     std::string s;
                     DeviceClass().GetErrStrSS(this, false, Code, s, MaxLen);
                     return s;
                   },
                   [this](TYObject& Y) { FillStdInfo(Y); }};
}

int32_t TRecorderDevice::LogCommand(TCmdParser& Cmd, TLogCommand Which) {
  const TRecorderLink link = MakeLink();
  TRecorderEvents ev(link, FMeas);
  switch (Which) {
    case TLogCommand::Events: return ev.GetEvents(Cmd);
    case TLogCommand::EventDefs: return ev.GetEvDef(Cmd);
    case TLogCommand::MeasureDef: return ev.GetMeasureDef(Cmd);
    case TLogCommand::MeasureData: break;
  }
  return ev.GetMeasureData(Cmd);
}

int32_t TRecorderDevice::ConfigCommand(TCmdParser& Cmd, bool Write) {
  const TRecorderLink link = MakeLink();
  TRecorderConfig cfg(link, ServiceCfgBuilder());
  cfg.RebuildTries = RebuildTries;
  cfg.RebuildPauseMs = RebuildPauseMs;
  return Write ? cfg.WriteCfg(Cmd) : cfg.ReadCfg(Cmd);
}

TCmmDevice* TRecorderDevice::ModuleOf(TExDevice* Dev) {
  auto* dev = dynamic_cast<TRecorderDevice*>(Dev);
  return dev ? &dev->Cmm() : nullptr;
}

// ---- status and information ------------------------------------------------------------------

namespace {

bool ToInt(std::string_view S, int32_t& V) {
  auto [p, ec] = std::from_chars(S.data(), S.data() + S.size(), V);
  return !S.empty() && ec == std::errc() && p == S.data() + S.size();
}

// Adds the item with the caption of Key and the file's value of Name, when present.
void AddValue(TXStatusItemList& Group, const TValueList& VL, std::string_view Name, std::string_view Key) {
  std::string v;
  if (VL.GetAsStr(Name, v)) Group.AddItem(ThreadText(Key), v);
}

bool IsOne(const TValueList& VL, std::string_view Name) {
  std::string v;
  return VL.GetAsStr(Name, v) && v == "1";
}

void AddStdRecorderInfo(TXStatusItemList& Group, const TValueList& VL) {
  AddValue(Group, VL, "FILE_CNT", "KEY_FILE_CNT");
  AddValue(Group, VL, "UNACK_CNT", "KEY_NOT_ACK_FILES");
  AddValue(Group, VL, "TOTAL_SIZ", "KEY_DISK_USAGE");
  AddValue(Group, VL, "PERCENT", "KEY_DISK_PERCENT_USAGE");
  AddValue(Group, VL, "CURR_NR", "KEY_LATEST_REC_NO");
}

}  // namespace

int32_t TRecorderDevice::ReadFileToValueList(const std::string& RmtName, TValueList& ValueList) {
  std::string data, status;
  const int32_t r = SeReadText(*CmmDevice, chHOST, RmtName, data, status);
  if (r != rc::Ok) return r;
  std::istringstream in(data);
  ValueList.LoadFromStream(in, "=", " - ");
  return rc::Ok;
}

int32_t TRecorderDevice::ReadDeviceStatus(TCmdParser& Cmd) {
  auto list = NewNode<TXNameValueList>();
  FillStdInfo(*list);
  std::string answer;
  const int32_t r = CmmDevice->SeShell(chHOST, "STATUS", answer, 200);
  if (r == rc::Ok) {
    TValueList vl;
    vl.LoadFromStr(answer, "=", "");
    std::string v;
    auto plain = [&](std::string_view name, std::string_view as) {
      if (vl.GetAsStr(name, v)) list->Add(as, v);
    };
    auto contener = [&](std::string_view name, const std::string& as) {
      int32_t bits = 0;
      if (vl.GetAsStr(name, v) && ToInt(v, bits)) {
        list->Add(as + "_RUN", (bits & 1) != 0);
        list->Add(as + "_WR", (bits & 2) != 0);
      }
    };
    plain("ERR", "AWARIA");
    plain("NEW_DATA", "NEW_DATA");
    plain("PICK_UP", "PICKUP");
    // The free disk space in percent, shown with its unit as the version-3 recorders'.
    int32_t percent = 0;
    if (vl.GetAsStr("DISK_FREE", v)) list->Add("FILLING", ToInt(v, percent) ? v + "%" : v);
    contener("FAULT", "FAULT");
    contener("TRENDS", "TRENDS");
    contener("RSTATE", "STATE");
    plain("BLOKED", "BLOCKED");
    plain("TEST", "TESTMODE");
  }
  Cmd.SetOutStr(*list);
  return r;
}

int32_t TRecorderDevice::ReadVer(TXVerInfoList& VL, std::string& ErrStr) {
  std::string data;
  const int32_t r = CmmDevice->SeReadToStream(chHOST, data, "M:VER", ErrStr);
  if (r != rc::Ok) return r;
  TTxtStream strm(std::move(data));
  std::string line;
  while (!strm.Eof()) {
    strm.ReadLn(line);
    if (line.size() < 3) continue;
    auto* v = VL.ChildAdd<TXVerInfo>();
    // The columns count bytes of the device's code page; the name is converted after.
    v->FSetXName(DeviceText(TrimText(line.substr(0, 12))));
    const char marker = line.size() > 12 ? line[12] : ' ';
    auto field = [&](size_t from, size_t len) {
      return line.size() > from ? std::string(TrimText(line.substr(from, len))) : std::string();
    };
    if (!ToInt(field(13, 3), v->Ver)) v->Ver = 0;
    if (!ToInt(field(17, 3), v->Rev)) v->Rev = 0;
    if (!HxStrToDateTime(v->ReleaseTm, field(22, 19))) v->ReleaseTm = 0;
    if (marker == '!' || marker == '=') {
      v->AgreeExist = true;
      v->AgreeFlag = marker == '=';
    }
  }
  return rc::Ok;
}

int32_t TRecorderDevice::ReadVer(TCmdParser& Cmd) {
  auto list = NewNode<TXVerInfoList>();
  FillStdInfo(*list);
  const int32_t r = ReadVer(*list, Cmd.ErrStr);
  if (r == rc::Ok && list->ChildCount() > 0) Cmd.SetOutStr(*list);
  return r;
}

int32_t TRecorderDevice::ReadDspStatus(TCmdParser& Cmd) {
  std::string answer;
  const int32_t r = CmmDevice->SeShell(chHOST, "DSPSTATUS", answer, 160);
  if (r == rc::Ok) {
    auto list = NewNode<TXNameValueList>();
    FillStdInfo(*list);
    list->AddFromString(answer);
    Cmd.SetOutStr(*list);
  }
  return r;
}

int32_t TRecorderDevice::GetStatus(TCmdParser& Cmd) {
  CmmDevice->SeShell(chHOST, "UPDATE_BECK");
  auto tree = NewNode<TXStatusItemList>();
  FillStdInfo(*tree);
  TXStatusItemList* mainG = tree->AddGroup("MAIN", ThreadText("KEY_GENERAL"));
  TXStatusItemList* statusG = tree->AddGroup("STATUS", ThreadText("KEY_STATUS"));
  TXStatusItemList* dspG = tree->AddGroup("DSP", ThreadText("KEY_STATUS_DSP"));

  TValueList dev;
  const int32_t result = ReadFileToValueList("M:I_DEVICE", dev);
  if (result == rc::Ok) {
    std::string v;
    if (dev.GetAsStr("ID", v)) mainG->AddItem("ID", v);
    AddValue(*mainG, dev, "TYP", "KEY_DEV_TYPE");
    AddValue(*mainG, dev, "SN", "KEY_SERIAL_NUMBER");
    AddValue(*mainG, dev, "STATION", "KEY_LOCALIZATION");
    AddValue(*mainG, dev, "IP", "KEY_IP_NUMBER");
    AddValue(*mainG, dev, "ALGORYTM", "KEY_ALGORITHM_NAME");
    AddValue(*mainG, dev, "TEMP", "KEY_TEMPERATURE");
    if (dev.Find("BLOKADA")) statusG->AddItem(ThreadText("KEY_BLK_DEV"), TakNieLang(IsOne(dev, "BLOKADA")));
    if (dev.Find("TEST")) statusG->AddItem(ThreadText("KEY_TEST_MODE"), TakNieLang(IsOne(dev, "TEST")));
    if (dev.Find("DSP_WORK")) dspG->AddItem(ThreadText("KEY_DSP_STATUS"), OkErrorLang(IsOne(dev, "DSP_WORK")));
    AddValue(*dspG, dev, "DSP_STS", "KEY_STATUS_REGISTER");
    AddValue(*dspG, dev, "DSP_ERR", "KEY_ERROR_CODE_REGISTER");
    AddValue(*dspG, dev, "DSP_CALLC", "KEY_DSP_USAGE");
    AddValue(*mainG, dev, "CF_NAME", "KEY_CF_NAME");
    AddValue(*mainG, dev, "CF_SN", "KEY_CF_SN");
    AddValue(*mainG, dev, "CF_REV", "KEY_CF_REV");
  }

  TValueList fault;
  TXStatusItemList* faultsG = tree->AddGroup("FAULTS", ThreadText("KEY_DISTS_RECORDER"));
  if (ReadFileToValueList("M:I_FAULT", fault) == rc::Ok) {
    AddStdRecorderInfo(*faultsG, fault);
    AddValue(*mainG, fault, "DISK_SIZE", "KEY_DISK_SIZE");
    AddValue(*mainG, fault, "DISK_FREE", "KEY_FREE_SPACE");
    AddValue(*mainG, fault, "PER_FREE", "KEY_DISK_PERCENT_FREE");
  }
  TValueList trends;
  TXStatusItemList* trendsG = tree->AddGroup("TRENDS", ThreadText("KEY_TRENDS_RECORDER"));
  if (ReadFileToValueList("M:I_TRENDS", trends) == rc::Ok) AddStdRecorderInfo(*trendsG, trends);
  TValueList state;
  TXStatusItemList* stateG = tree->AddGroup("RSTATE", ThreadText("KEY_STATES_RECORDER"));
  if (ReadFileToValueList("M:I_STATE", state) == rc::Ok) AddStdRecorderInfo(*stateG, state);

  TValueList sntp;
  TXStatusItemList* sntpG = tree->AddGroup("SNTP", "SNTP");
  ReadFileToValueList("M:I_SNTP", sntp);
  if (!sntp.Find("ON")) {
    sntpG->AddItem(ThreadText("KEY_ENABLED"), "???");
  } else if (IsOne(sntp, "ON")) {
    sntpG->AddItem(ThreadText("KEY_ENABLED"), ThreadText("KEY_ENABLED_YES"));
    if (const TValueItem* st = sntp.Find("STATUS")) sntpG->AddItem("Status", st->Comment);
    AddValue(*sntpG, sntp, "SVR_IP", "KEY_SNTP_INSTANCE");
    AddValue(*sntpG, sntp, "FRM_CNT", "KEY_SNTP_REC_COUNTER");
    AddValue(*sntpG, sntp, "TIME", "KEY_LATEST_NTP_SYN");
  } else {
    sntpG->AddItem(ThreadText("KEY_ENABLED"), ThreadText("KEY_ENABLED_NO"));
  }

  TValueList gps;
  TXStatusItemList* gpsG = tree->AddGroup("GPS", "GPS");
  ReadFileToValueList("M:I_GPS", gps);
  if (!gps.Find("ON")) {
    gpsG->AddItem(ThreadText("KEY_ENABLED"), "???");
  } else if (!IsOne(gps, "ON")) {
    gpsG->AddItem(ThreadText("KEY_ENABLED"), ThreadText("KEY_ENABLED_NO"));
  } else {
    gpsG->AddItem(ThreadText("KEY_ENABLED"), ThreadText("KEY_ENABLED_YES"));
    gpsG->AddItem("Status", OkErrorLang(IsOne(gps, "STATUS")));
    gpsG->AddItem(ThreadText("KEY_GPSSTAT_FRAMES"), OkBrakLang(IsOne(gps, "FRM_ST")));
    gpsG->AddItem(ThreadText("KEY_GPSSTAT_IMPULSES"), OkBrakLang(IsOne(gps, "IMP_ST")));
    AddValue(*gpsG, gps, "TIME", "KEY_GPS_LATEST_FRAME");
    AddValue(*gpsG, gps, "FRM_CNT", "KEY_GPS_TIME_FRAMES_CNT");
    AddValue(*gpsG, gps, "IMP_CNT", "KEY_GPS_SYN_CNT");
    AddValue(*gpsG, gps, "QUALITY", "KEY_SIGNAL_QUALITY");
    AddValue(*gpsG, gps, "SAT_CNT", "KEY_SATELLITES_VISIBLE");
  }

  auto versions = NewNode<TXVerInfoList>();
  std::string verErr;
  if (ReadVer(*versions, verErr) == rc::Ok) {
    TXStatusItemList* softG = tree->AddGroup("SOFT", ThreadText("KEY_SOFT_VERSIONS"));
    bool marked = false, agree = true;
    for (size_t i = 0; i < versions->ChildCount(); ++i) {
      const TXVerInfo* v = versions->GetItem(i);
      // "%u.%.03u %s"
      const std::string number =
          std::to_string(static_cast<uint32_t>(v->Ver)) + "." + ZeroPadIntToStr(static_cast<uint32_t>(v->Rev), 3) + " ";
      softG->AddItem(v->XName(), number + (v->ReleaseTm != 0 ? "(" + HxDateTimeToStr(v->ReleaseTm) + ")" : ""));
      if (v->AgreeExist) {
        marked = true;
        agree = agree && v->AgreeFlag;
      }
    }
    if (marked) softG->AddItem("*STATUS*", ThreadText(agree ? "KEY_DLL_EQ" : "KEY_DLL_NOT_EQ"));
  } else if (Cmd.ErrStr.empty()) {
    Cmd.ErrStr = verErr;
  }
  Cmd.SetOutStr(*tree);
  return result;
}

// ---- files and memory --------------------------------------------------------------------------

namespace {

constexpr uint32_t DspDataPreset = 0xC0000;

// The signal processor's data are words: twice the address above the data base, in the
// module's 32-bit address (computed wide, so a large address cannot overflow).
int32_t DspAddress(int32_t Adr, int64_t Base) { return static_cast<int32_t>(2 * static_cast<int64_t>(Adr) + Base); }

}  // namespace

const std::string& RequiredParam(const std::vector<std::string>& Params, size_t Index) {
  if (Index >= Params.size()) throw Exception(TooFewText({}, TListItems::Parameters, Params.size(), Index + 1));
  return Params[Index];
}

int32_t TRecorderDevice::FileRead(const std::string& RmtFName, const std::string& LocalFName, std::string& StsTx) {
  std::string data;
  const int32_t r = CmmDevice->SeReadToStream(chHOST, data, RmtFName, StsTx);
  if (r == rc::Ok && !data.empty()) {
    WriteFileSafely(LocalFName, data);
  } else if (r == rc::Ok) {
    // An empty device file makes no local file; an older local copy must not stand in
    // for what the device holds.
    RemoveName(LocalFName);
  }
  return r;
}

int32_t TRecorderDevice::FetchRecordPart(const std::string& RmtFName, const std::string& LocalFName,
                                         std::string& StsTx) {
  int32_t r = rc::Ok;
  try {
    r = CmmDevice->SeReadToFile(chHOST, RmtFName, LocalFName, StsTx);
  } catch (...) {
    RemoveName(LocalFName);  // a full disk keeps no part of the file
    throw;
  }
  struct stat st;
  if (r == rc::Ok && LookAtName(LocalFName, st) && S_ISREG(st.st_mode) && st.st_size == 0) RemoveName(LocalFName);
  return r;
}

int32_t TRecorderDevice::FileRead(TCmdParser& Cmd) { return FileRead(Cmd.Param(1), Cmd.Param(0), Cmd.ErrStr); }

int32_t TRecorderDevice::FileWrite(TCmdParser& Cmd) {
  const std::string data = ReadWholeFile(Cmd.Param(0));
  int32_t count = 0;
  return CmmDevice->SeWriteFromStream(chHOST, data, Cmd.Param(1), count, Cmd.ErrStr);
}

int32_t TRecorderDevice::FileCompare(TCmdParser& Cmd) {
  const std::string local = ReadWholeFile(Cmd.Param(0));
  std::string remote, status;
  const int32_t r = CmmDevice->SeReadToStream(chHOST, remote, Cmd.Param(1), status);
  if (r != rc::Ok) return r;
  if (local.size() != remote.size()) {
    WritePipeLine(ThreadText("KEY_LOCAL_FILE_SIZE") + std::to_string(local.size()));
    WritePipeLine(ThreadText("KEY_REMOTE_FILE_SIZE") + std::to_string(remote.size()));
  }
  // Bytes one file has and the other lacks differ too: files of different sizes are
  // never reported as equal.
  size_t differ = local.size() > remote.size() ? local.size() - remote.size() : remote.size() - local.size();
  for (size_t i = 0; i < std::min(local.size(), remote.size()); ++i) differ += local[i] != remote[i] ? 1 : 0;
  if (differ != 0) {
    WritePipeLine(FormatText(ThreadText("KEY_COMPARE_ERRORS"), {differ}));
    return rc::FilesDiffer;
  }
  WritePipeLine(ThreadText("KEY_COMPARE_OK"));
  return rc::Ok;
}

namespace {

// A negative byte count, or bytes without a buffer, would make the module touch memory
// the caller never gave.
void CheckBuffer(const void* Buffer, int32_t Size) {
  if (Size < 0 || (Size > 0 && Buffer == nullptr))
    throw Exception("Invalid memory buffer for " + std::to_string(Size) + " bytes");
}

}  // namespace

int32_t TRecorderDevice::ReadMemName(const std::string& MemName, void* Buffer, int32_t Size, int32_t Adr) {
  if (MemName != "H8" && MemName != "DSP_DT") return rc::UnknownMem;
  CheckBuffer(Buffer, Size);
  if (MemName == "H8") return CmmDevice->ReadMem(chHOST, Buffer, Adr, Size);
  return CmmDevice->ReadMem(chHOST, Buffer, DspAddress(Adr, DspReadBase()), Size);
}

int32_t TRecorderDevice::WriteMemName(const std::string& MemName, const void* Buffer, int32_t Size, int32_t Adr) {
  if (MemName != "H8" && MemName != "DSP_DT") return rc::UnknownMem;
  CheckBuffer(Buffer, Size);
  if (MemName == "H8") return CmmDevice->WriteMem(chHOST, Buffer, Adr, Size);
  return CmmDevice->WriteMem(chHOST, Buffer, DspAddress(Adr, DspDataPreset), Size);
}

int32_t TRecorderDevice::ReadMemName(const std::vector<std::string>& Params) {
  void* buffer = reinterpret_cast<void*>(ParamToAddress(RequiredParam(Params, 1)));
  const int32_t adr = ParamToInt(RequiredParam(Params, 2));
  const int32_t size = ParamToInt(RequiredParam(Params, 3));
  return ReadMemName(RequiredParam(Params, 0), buffer, size, adr);
}

int32_t TRecorderDevice::WriteMemName(const std::vector<std::string>& Params) {
  const void* buffer = reinterpret_cast<const void*>(ParamToAddress(RequiredParam(Params, 1)));
  const int32_t adr = ParamToInt(RequiredParam(Params, 2));
  const int32_t size = ParamToInt(RequiredParam(Params, 3));
  return WriteMemName(RequiredParam(Params, 0), buffer, size, adr);
}

// ---- recordings ----------------------------------------------------------------------------------

namespace {

// A Boolean parameter: a number (non-zero is true) or the words true and false.
bool ParamToBool(const std::string& S) {
  try {
    return ParamToInt(S) != 0;
  } catch (const std::exception&) {
  }
  const std::string w = AsciiLowerCase(S);
  if (w == "true") return true;
  if (w == "false") return false;
  throw Exception(NotBooleanText(S));
}

std::string LocalFolderPart(const std::string& Local) {
  size_t p = Local.rfind('/');
  return p == std::string::npos ? std::string() : Local.substr(0, p + 1);
}

std::string LocalFilePart(const std::string& Local) {
  size_t p = Local.rfind('/');
  return p == std::string::npos ? Local : Local.substr(p + 1);
}

}  // namespace

int32_t TRecorderDevice::ConvertArrivingDat(const std::string& RemoteDat, const std::string& Cfg, bool BinMode,
                                            bool DoStdName, TConversion& Conv, std::string& StsTx) {
  TDatRecordCheck check(Cfg);
  std::string spoilt;
  const int32_t r =
      CmmDevice->SeReadInParts(chHOST, RemoteDat, StsTx, [&](int32_t Size, const TCmmDevice::TNextPart& Next) {
        int32_t transfer = rc::Ok;
        // The converter's buffer is filled straight from the module; a failed transfer
        // ends the conversion, and its code is the download's result. Each part is
        // checked as it arrives, so a spoilt one never reaches the set.
        const auto read = [&](char* Buf, size_t Bytes) {
          if (Bytes > static_cast<size_t>(INT32_MAX)) throw Exception("Data part too long: " + RemoteDat);
          transfer = Next(Buf, static_cast<int32_t>(Bytes));
          if (transfer != rc::Ok) throw Exception("Transfer of " + RemoteDat + " broken off");
          try {
            check.Take(Buf, Bytes);
          } catch (const ESpoiltDownload& e) {
            spoilt = RemoteDat + ": " + e.what();
            transfer = rc::BadCrc;
            throw;
          }
        };
        Conv.Converted = KonwerArrivingComtrade(Cfg, BinMode, DoStdName, static_cast<uint64_t>(Size), read,
                                                [this](const std::string& S) { WritePipeLine(S); }, Conv.Tried, Conv.Written,
                                                Conv.ErrTxt, &Conv.StorageError);
        return transfer;
      });
  if (!spoilt.empty()) StsTx = spoilt;
  return r;
}

int32_t TRecorderDevice::CheckFetchedDat(const std::string& Cfg, const std::string& Dat, std::string& StsTx) {
  try {
    TDatRecordCheck(Cfg).CheckFile(Dat);
    return rc::Ok;
  } catch (const ESpoiltDownload& e) {
    StsTx = e.what();
    return rc::BadCrc;
  }
}

// One download's names: the device's files, the local set they become and the hidden
// names beside it under which they arrive.
struct TRecorderDevice::TDownload {
  std::string Remote, InfoExt;
  std::string Local;   // the ".cfg" of the device's name in the destination folder
  std::string Stored;  // the ".cfg" the answer names: the converted set's, else Local
  bool BinMode = false, DoStdName = false;
  TConversion Conv;

  std::string Folder() const { return LocalFolderPart(Local); }
  static std::string Hidden(const std::string& Name) { return LocalFolderPart(Name) + ".~" + LocalFilePart(Name); }
  std::vector<std::string> Targets() const { return {Local, ChangeExt(Local, InfoExt), ChangeExt(Local, ".dat")}; }
  void RemoveHidden() const {
    for (const std::string& f : Targets()) RemoveName(Hidden(f));
  }
};

int32_t TRecorderDevice::ReadRecordFile(TCmdParser& Cmd, const std::string& InfoExt) {
  if (Cmd.Params.size() < 4) return rc::BadParams;
  TDownload d;
  d.Remote = Cmd.Params[1];
  d.InfoExt = InfoExt;
  d.Local = Cmd.Params[2];
  d.BinMode = ParamToBool(Cmd.Params[3]);
  if (LocalFilePart(d.Local) == "*") {
    const std::string name = RemoteFilePart(d.Remote);
    if (name.empty()) return AnswerDownload(Cmd, d, {rc::BadParams, "Invalid remote file name: " + d.Remote, 0});
    d.Local = LocalFolderPart(d.Local) + name;
    d.DoStdName = true;
  }
  d.Stored = d.Local;
  // The files arrive under hidden names beside their targets and replace them only when
  // the download got through: a failed one leaves what was there and no part of itself,
  // and a stale file of the same name never joins a fresh download. What a download or
  // conversion stopped halfway (the program ended) left here goes first.
  RemoveSetLeftovers(d.Folder());
  TDownloadOutcome outcome;
  try {
    outcome = FetchRecording(d);
    if (outcome.Code == rc::Ok) outcome = ConvertRecording(d);
  } catch (const ELinkRefused& e) {
    outcome.StorageError = StorageErrorOf(e);
    outcome.Text = LinkRefusedText(e);
  } catch (const std::exception& e) {
    outcome.StorageError = StorageErrorOf(e);
    if (!outcome.StorageError) {
      d.RemoveHidden();
      throw;
    }
  }
  return AnswerDownload(Cmd, d, PublishRecording(d, std::move(outcome)));
}

TRecorderDevice::TDownloadOutcome TRecorderDevice::FetchRecording(TDownload& D) {
  TDownloadOutcome o;
  o.Code = FetchRecordPart(D.Remote, D.Hidden(D.Local), o.Text);
  if (o.Code != rc::Ok) return o;
  const std::string localInf = ChangeExt(D.Local, D.InfoExt), localDat = ChangeExt(D.Local, ".dat");
  try {
    std::string infText;
    if (const int32_t inf = FetchRecordPart(ChangeExt(D.Remote, D.InfoExt), D.Hidden(localInf), infText);
        inf != rc::Ok) {
      RemoveName(D.Hidden(localInf));
      // The information file is optional, but a read of it that lost the link is the
      // download's failure: the reads after it would only find the link gone, and the
      // recording would never be held to account for the place that breaks.
      if (LinkEnded(*CmmDevice, inf)) return {inf, infText, 0};
    }
  } catch (const std::exception& e) {
    if (StorageErrorOf(e)) throw;
  }
  // A BINARY set is converted as its ".dat" arrives, into the data format asked for.
  // The ".dat" is taken whole when the set cannot be converted so, and also after a
  // conversion that failed for the recording's sake: its records' check tells a file
  // spoilt on the way from a recording the device holds so.
  const std::string remoteDat = ChangeExt(D.Remote, ".dat");
  o.Code = ConvertArrivingDat(remoteDat, D.Hidden(D.Local), D.BinMode, D.DoStdName, D.Conv, o.Text);
  const TConversion& conv = D.Conv;
  if (o.Code != rc::Ok || (conv.Tried && (conv.Converted || conv.StorageError != 0))) return o;
  o.Code = FetchRecordPart(remoteDat, D.Hidden(localDat), o.Text);
  if (o.Code != rc::Ok) return o;
  struct stat st;
  if (!LookAtName(D.Hidden(localDat), st) || !S_ISREG(st.st_mode))
    return {rc::ComtradeError, "Empty data file: " + remoteDat, 0};
  o.Code = CheckFetchedDat(D.Hidden(D.Local), D.Hidden(localDat), o.Text);
  return o;
}

TRecorderDevice::TDownloadOutcome TRecorderDevice::ConvertRecording(TDownload& D) {
  TConversion& conv = D.Conv;
  // Converted straight from the hidden names: the set appears under its final name
  // whole, never as the device's raw files first.
  if (!conv.Tried)
    conv.Converted = KonwerComtrade(D.Hidden(D.Local), D.BinMode, D.DoStdName, [this](const std::string& S) { WritePipeLine(S); },
                                    conv.Written, conv.ErrTxt, &conv.StorageError);
  if (conv.Converted) return {};
  return {rc::ComtradeError, conv.ErrTxt, conv.StorageError};
}

TRecorderDevice::TDownloadOutcome TRecorderDevice::PublishRecording(TDownload& D, TDownloadOutcome O) {
  if (O.Code == rc::Ok && !O.StorageError) {
    try {
      if (!D.DoStdName) {
        ReplaceComtradeSet(D.Conv.Written, D.Local);
      } else {
        // Files of the device's own name are an older download's, never a recording.
        const auto stem = [](const std::string& F) { return AsciiLowerCase(F.substr(0, F.rfind('.'))); };
        if (stem(D.Conv.Written) != stem(D.Local))
          for (const std::string& f : D.Targets()) RemoveName(f);
        D.Stored = D.Conv.Written;
      }
      return O;
    } catch (const std::exception& e) {
      O = {rc::ComtradeError, e.what(), StorageErrorOf(e)};
    }
  }
  // Nothing of a download that failed stays, not even hidden, nor the device's files
  // under their own names: a set in the container is a recording kept whole.
  D.RemoveHidden();
  if (O.StorageError) {
    // A disk that does not take the files (full, read-only), or another user's link or a
    // folder where they go, says nothing against the recording: the host asks for it
    // again. A refused name is said with the refusal's own words, naming who made it.
    RemoveSetLeftovers(D.Folder());
    const int32_t code = StorageCodeOf(O.StorageError);
    const bool named = code == rc::LocalRefused && O.StorageError == ELOOP && !O.Text.empty();
    return {code, named ? O.Text : ErrnoText(O.StorageError) + ": \"" + D.Folder() + "\"", O.StorageError};
  }
  // A transfer that broke off names no file, and a recording that did not convert is
  // not kept: the error text says what failed.
  return O;
}

int32_t TRecorderDevice::AnswerDownload(TCmdParser& Cmd, const TDownload& D, const TDownloadOutcome& O) {
  Cmd.ErrStr = O.Text;
  if (O.Code == rc::Ok) Cmd.SetOutStr(D.Stored);
  return O.Code;
}

}  // namespace corvanta
