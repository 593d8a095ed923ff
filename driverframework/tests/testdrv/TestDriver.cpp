// Test driver library built from the framework: one scripted device type "TESTDEV"
// (and a hidden "TESTDEV_HIDDEN") that reaches its device through the test modules.
//
// Device commands:
//   OPEN, CLOSE            connect / disconnect through the module ("TCMM;<address>")
//   REC_READLIST=C         the recordings of container C: "A:\C\LIST.TXT", one line
//                          "ID;remote .cfg name" per recording, as an "RZK_INFO_LIST"
//   REC_READ=C,R,L,B       downloads R's .cfg, .inf and .dat to the local .cfg name L
//                          (a file part "*" keeps the remote name and asks for the
//                          standard name), converts them (B: binary) and answers the
//                          .cfg written; 111 when the conversion fails
//   ECHO=x                 answers x
//   THROW=x                raises an exception with the message x
//   PROGRESS=n             reports n progress values to the host, 100/n apart
//   WAIT_BREAK=ms          reports progress 0, then waits until "CANCEL=1" (code 15, as the
//                          modules and drivers answer a break) or ms
//                          pass (code 0), at most 10 s
//   LOG=x                  writes x to the host's message pipe
// Every other name answers 102.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>

#include "CommDll.h"
#include "DriverExports.h"
#include "FileConwert.h"
#include "ModuleInterface.h"
#include "SafeFile.h"
#include "ToolUnit.h"
#include "XmlTools.h"

namespace {
using namespace corvanta;

constexpr int32_t kConvertError = rc::ComtradeError;
static_assert(rc::Aborted == CMM_ERR_ABORTED, "the host knows a break by the modules' code");

// The folder part of a local name (with its separator) and its file part.
size_t FilePartPos(const std::string& Name) {
  const size_t p = Name.find_last_of("/\\");
  return p == std::string::npos ? 0 : p + 1;
}

std::string WithExtLike(const std::string& Name, const std::string& LowerExt) {
  const size_t dot = Name.rfind('.');
  const size_t sep = FilePartPos(Name);
  const std::string own = dot == std::string::npos || dot < sep ? "" : Name.substr(dot);
  const bool lower = own.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
  std::string ext = LowerExt;
  if (!lower)
    for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return (own.empty() ? Name : Name.substr(0, dot)) + ext;
}

bool ParamToBool(const std::string& S) {
  if (S == "true" || S == "TRUE" || S == "True") return true;
  if (S == "false" || S == "FALSE" || S == "False") return false;
  return ParamToInt(S) != 0;
}

class TTestDevice : public TExDevice {
public:
  TTestDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe, const std::string& AConnectStr)
      : FOwner(AOwnerH), FCmm(ADevType, AOwnerH, AMsgPipe, AConnectStr) {
    FCmm.FOnProgress = [this](double v) { Progress(v); };
  }

  int32_t SetBreakFlag(bool Value) override {
    {
      std::lock_guard lock(FBreakLock);
      FBreak = Value;
    }
    FBreakChanged.notify_all();
    const int32_t r = FCmm.SetBreakFlag(Value);
    return r == rc::CmmNotImplemented ? rc::Ok : r;
  }
  bool IsRecCorrupted(int32_t Code) override { return Code == kConvertError; }
  void SetOnProgressFunc(TOnProgressFunc Func) override { FOnProgress = Func; }
  TPermission GetPermission() override { return prmADMIN; }
  bool IsNet() override { return FCmm.IsNet(); }
  bool IsConnected() override { return FConnected; }

  int32_t CommandSS(TCmdParser& Cmd) override {
    switch (Cmd.Command()) {
      case cmOPEN: return Open();
      case cmCLOSE: return Close();
      case cmREC_READLIST: return ReadList(Cmd);
      case cmREC_READ: return ReadRecording(Cmd);
      default: break;
    }
    const std::string& name = Cmd.CommandName();
    if (name == "ECHO") {
      Cmd.SetOutStr(Cmd.Params.empty() ? std::string() : Cmd.Params[0]);
      return rc::Ok;
    }
    if (name == "THROW") throw Exception(Cmd.Params.empty() ? std::string("THROW") : Cmd.Params[0]);
    if (name == "PROGRESS") {
      const int32_t n = std::clamp(Cmd.Params.empty() ? 1 : ParamToInt(Cmd.Params[0]), 1, 1000);
      for (int32_t i = 1; i <= n; ++i) Progress(100.0 * i / n);
      return rc::Ok;
    }
    if (name == "WAIT_BREAK") return WaitBreak(Cmd.Params.empty() ? 0 : ParamToInt(Cmd.Params[0]));
    if (name == "LOG") {
      FCmm.WritePipe(Cmd.Params.empty() ? std::string() : Cmd.Params[0]);
      return rc::Ok;
    }
    return rc::UnknownCommand;
  }

  TCmmDevice& Cmm() { return FCmm; }

private:
  void Progress(double Value) {
    if (TOnProgressFunc fn = FOnProgress.load()) fn(FOwner, Value);
  }

  int32_t Open() {
    int32_t r = FCmm.OpenDev();
    if (r == 0) r = FCmm.OpenSesion(chHOST);
    FConnected = r == 0;
    if (r == 0) FCmm.WritePipe("Connected\\i\\n");
    return r;
  }

  int32_t Close() {
    if (FConnected) FCmm.CloseSesion(chHOST);
    FCmm.CloseDev();
    FConnected = false;
    return rc::Ok;
  }

  int32_t ReadList(TCmdParser& Cmd) {
    if (Cmd.Params.empty()) return rc::BadParams;
    const std::string container = Cmd.Params[0];
    std::string text;
    std::string status;
    const int32_t r = FCmm.SeReadToStream(chHOST, text, "A:\\" + container + "\\LIST.TXT", status);
    if (r != 0) {
      Cmd.ErrStr = status;
      return r;
    }
    auto list = NewNode<TRecorderInfoList>();
    list->RecorderName = container;
    std::istringstream lines(text);
    std::string line;
    while (StreamReadLn(lines, line)) {
      TValueItem item;
      item.LoadFromStr(line, ";", "");
      if (item.Name.empty()) continue;
      TRecorderInfoItem* rec = list->AddItem();
      rec->ID = ParamToInt(item.Name);
      rec->RmtName = item.Value;
    }
    Cmd.SetOutStr(*list);
    return rc::Ok;
  }

  // Copies one device file to a local file; the module's status text is the error text.
  int32_t FileRead(const std::string& Remote, const std::string& Local, std::string& ErrStr) {
    std::string bytes;
    std::string status;
    const int32_t r = FCmm.SeReadToStream(chHOST, bytes, Remote, status);
    if (r != 0) {
      ErrStr = status;
      return r;
    }
    WriteFileSafely(Local, bytes);
    return rc::Ok;
  }

  int32_t ReadRecording(TCmdParser& Cmd) {
    if (Cmd.Params.size() < 4) return rc::BadParams;
    const std::string remote = Cmd.Params[1];
    std::string local = Cmd.Params[2];
    const bool binary = ParamToBool(Cmd.Params[3]);
    bool stdName = false;
    const size_t filePart = FilePartPos(local);
    if (local.substr(filePart) == "*") {
      const std::string remoteFile = remote.substr(FilePartPos(remote));
      local = local.substr(0, filePart) + remoteFile;
      stdName = true;
    }
    int32_t r = FileRead(remote, local, Cmd.ErrStr);
    if (r == 0) {
      std::string ignored;
      FileRead(WithExtLike(remote, ".inf"), WithExtLike(local, ".inf"), ignored);
      r = FileRead(WithExtLike(remote, ".dat"), WithExtLike(local, ".dat"), Cmd.ErrStr);
    }
    if (r == 0) {
      std::string written;
      if (KonwerComtrade(local, binary, stdName, {}, written, Cmd.ErrStr))
        local = written;
      else
        r = kConvertError;
    }
    Cmd.SetOutStr(local);
    return r;
  }

  int32_t WaitBreak(int32_t Ms) {
    Progress(0);  // tells a test that the command is running
    std::unique_lock lock(FBreakLock);
    const auto limit = std::chrono::milliseconds(std::clamp(Ms, 0, 10000));
    return FBreakChanged.wait_for(lock, limit, [this] { return FBreak; }) ? CMM_ERR_ABORTED : rc::Ok;
  }

  const uintptr_t FOwner;
  TCmmDevice FCmm;
  std::atomic<TOnProgressFunc> FOnProgress{nullptr};
  std::atomic<bool> FConnected{false};
  std::mutex FBreakLock;
  std::condition_variable FBreakChanged;
  bool FBreak = false;
};

class TTestDeviceClass : public TExDeviceClass {
public:
  std::unique_ptr<TExDevice> Create(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                                    const std::string& AConnectStr) const override {
    if (ADevType != "TESTDEV" && ADevType != "TESTDEV_HIDDEN") throw Exception("Unknown device type " + ADevType);
    return std::make_unique<TTestDevice>(ADevType, AOwnerH, AMsgPipe, AConnectStr);
  }
  void GetCommList(std::string& S) const override { TCmmDevice::GetCommList(S); }
  void GetCommParams(const std::string& ALibSign, std::string& S) const override {
    TCmmDevice::GetCommParams(ALibSign, S);
  }
  void LoadDeviceDefinitions(const std::string& DevTypeName, TCRV3ServiceDef& ServDef) const override {
    if (DevTypeName != "TESTDEV") return;
    TCRV3ServiceDefNode* node = ServDef.AddNode("Test");
    node->Add("ECHO", svtSHOWRESULT, "Echo", prmOPER);
    node->Add("WAIT_BREAK", svtCOMMAND, "Wait", prmNOPERM);
    ServDef.AddContener("FAULT", contCOMTRADE)->Caption = "Recordings";
    ServDef.AddStatusItem("READY", "Ready", sitSLAMP);
  }
  void SetLanguage(const std::string& ALanguage, bool AServiceMode) const override {
    TCmmDevice::SetLanguage(ALanguage, AServiceMode);
  }
  bool GetErrStrSS(TExDevice* Dev, bool ASynch, int32_t Code, std::string& S, int32_t MaxLen) const override {
    if (TExDeviceClass::GetErrStrSS(Dev, ASynch, Code, S, MaxLen)) return true;
    if (auto* dev = dynamic_cast<TTestDevice*>(Dev)) return dev->Cmm().GetErrStr(chHOST, Code, MaxLen, S);
    return false;
  }
  void GetDevDefXml(std::string& S) const override {
    auto list = NewNode<TXDevDefList>();
    TXDevDef* item = list->ChildAdd<TXDevDef>();
    item->FSetXName("TESTDEV");
    item->AttribSet("DESCR", "Test device");
    item = list->ChildAdd<TXDevDef>();
    item->FSetXName("TESTDEV_HIDDEN");
    item->AttribSet("DESCR", "Hidden test device");
    item->AttribSet("HIDDEN", "1");
    TCmdParser reply;
    reply.SetOutStr(*list);
    S = reply.OutStr;
  }
};

const TTestDeviceClass kTestDeviceClass;

void StartTestDriver() {
  SetExDeviceClass(&kTestDeviceClass);
  SetCmmLibList("testcmm;testcmm_min");
}

}  // namespace

CORVANTA_DRIVER_EXPORTS(StartTestDriver)
