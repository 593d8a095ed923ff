// A scriptable driver library for the program's tests, so a test reads like a
// conversation with a driver: it answers the module queries from fixtures, keeps a
// connection flag per device, runs device commands as the test scripted them (answer,
// code, delay, a line for the message pipe) and logs every command it receives.
// Test-only: it is built into the test folder, never beside the program.
//
// Control exports: FakeLog, FakeReset, FakeSetText, FakeScript, FakeSetPermission,
// FakeSetCorrupted.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "DriverInterface.h"
#include "Export.h"
#include "PublicCommands.h"

namespace {

// Device types: two visible, one hidden (only the service mode offers it).
constexpr const char* kDevDefs =
    "<DEV_DEF_LIST><DEV_DEF_ITEM NAME=\"FAKE\" DESCR=\"Fake recorder\"/>"
    "<DEV_DEF_ITEM NAME=\"FAKE2\" DESCR=\"Fake relay\"/>"
    "<DEV_DEF_ITEM NAME=\"FAKE_SRV\" HIDDEN=\"1\"/></DEV_DEF_LIST>";

// Each sign here is the SIGN of one of the two descriptions below. A sign added here needs a
// description too, or GET_COMM_PARAMS answers 102 for it.
constexpr const char* kCommList = "FTCP;FSER";

constexpr const char* kTcpModule =
    "<CMM_DESCR><CMM_INFO TYPE=\"TCP\" DESCR=\"Fake TCP\" SIGN=\"FTCP\"/><GROUP>"
    "<ITEM DESCR=\"IP\" TYPE=\"IP\" DEFVALUE=\"127.0.0.1\"/>"
    "<ITEM DESCR=\"Port\" TYPE=\"INT\" MIN=\"0\" MAX=\"65535\" DEFVALUE=\"8040\"/></GROUP></CMM_DESCR>";

constexpr const char* kSerialModule =
    "<CMM_DESCR><CMM_INFO TYPE=\"SERIAL\" DESCR=\"Fake serial\" SIGN=\"FSER\"/><GROUP>"
    "<ITEM DESCR=\"Port\" TYPE=\"TEXT\" DEFVALUE=\"/dev/ttyS0\"/>"
    "<ITEM DESCR=\"Speed\" TYPE=\"INT\" MIN=\"1200\" MAX=\"115200\" DEFVALUE=\"9600\"/></GROUP></CMM_DESCR>";

// Containers of each kind, two status items and one item of every command type.
constexpr const char* kServiceDef =
    "<CRV3_SERV_DEF>"
    "<CRV3_CONTENER_DEF NAME=\"FAULT\" TYPE=\"COMTRADE\" CAPTION=\"Faults\" CAN_DEL_ALL=\"1\" CAN_ACK_ALL=\"1\"/>"
    "<CRV3_CONTENER_DEF NAME=\"EVENTS\" TYPE=\"EVENTS\" CAPTION=\"Events\"/>"
    "<CRV3_CONTENER_DEF NAME=\"OTHER\" TYPE=\"UNKNOWN\" CAPTION=\"Other\"/>"
    "<CRV3_STATUSITEM_DEF NAME=\"REC\" TYPE=\"CLAMP\" CAPTION=\"Rec\"/>"
    "<CRV3_STATUSITEM_DEF NAME=\"TIME\" TYPE=\"TEXT\" CAPTION=\"Time\"/>"
    "<CRV3_SERV_DEF_NODE CAPTION=\"Service\">"
    "<CRV3_SERV_DEF_ITEM NAME=\"REC_CLR\" PERMISSION=\"ADMIN\" CMD_TYPE=\"COMMAND\" CAPTION=\"Clear\" CONFIRM=\"1\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"TIME_GET\" CMD_TYPE=\"SHOWRESULT\" CAPTION=\"Time\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"SHELL\" CMD_TYPE=\"EXECSHELL\" CAPTION=\"Shell\" CMP_PAR=\"%DEVPATH%x\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"EDIT\" CMD_TYPE=\"EDITTEXT\" CAPTION=\"Text\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"GETVER\" CMD_TYPE=\"SHOWVERSION\" CAPTION=\"Versions\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"GETDEVINFO\" CMD_TYPE=\"SHOWSTATE\" CAPTION=\"State\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"TIME_SET\" CMD_TYPE=\"SETTIME\" CAPTION=\"Set time\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"EVENTS_GET\" CMD_TYPE=\"GETEVENT\" CAPTION=\"Events\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"EVENTS_GETDEF\" CMD_TYPE=\"GETEVENTDEF\" CAPTION=\"Event defs\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"CFG_EDIT\" CMD_TYPE=\"SHOWCFG\" CAPTION=\"Config\" CFGNAME=\"CFG\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"REC_READLIST\" CMD_TYPE=\"COMTRADELIST\" CAPTION=\"Recordings\" CONTENERNAME=\"FAULT\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"REC_START\" CMD_TYPE=\"STARTRECORDERDLG\" CAPTION=\"Start\" CONTENERNAME=\"FAULT\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"MEASURE\" CMD_TYPE=\"MEASURE\" CAPTION=\"Measure\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"WRITEFILE\" CMD_TYPE=\"GETOPENFILENAME\" CAPTION=\"Send\" RMTFILENAME=\"A:\\X.CFG\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"READFILE\" CMD_TYPE=\"GETSAVEFILENAME\" CAPTION=\"Fetch\" FILENAME=\"Config|*.cfg|All|*.*\"/>"
    "<CRV3_SERV_DEF_ITEM NAME=\"VIEW\" CMD_TYPE=\"VIEWTEXT\" CAPTION=\"View\" FILENAME=\"Logs|*.log\"/>"
    "</CRV3_SERV_DEF_NODE></CRV3_SERV_DEF>";

// The scripted outcome of one device command. The defaults are also what a command without a
// script gets: an empty answer at once, with code 0 and nothing written to the pipe.
struct TScript {
  std::string Answer;
  int32_t Code = 0;
  int32_t DelayMs = 0;
  std::string PipeLine;
};

// What is kept for one device from ADDDEV to DELDEV. PipeFd is the caller's descriptor: it is
// written to but not closed here, and a negative value means there is no pipe.
struct TFakeDev {
  bool Connected = false;
  bool Cancel = false;
  int PipeFd = -1;
  std::string ConnStr;
};

// The state behind the exports, guarded by Lock. Changed is notified by CANCEL and DELDEV, so that
// a command waiting out its scripted delay looks again whether it must stop.
struct TFake {
  std::mutex Lock;
  std::condition_variable Changed;
  // The caller's allocator for returned texts. Until SET_GETMEM_FUNC supplies it, Command returns
  // null for both texts.
  TOnGetMemFunc Alloc = nullptr;
  std::map<std::string, std::string> Texts;
  std::map<std::string, TScript> Scripts;
  std::map<int32_t, TFakeDev> Devs;
  std::set<int32_t> Corrupted;
  std::string Permission = "ADMIN";
  // The last device number given out. It is raised before use, so the first device is 1, and
  // FakeReset leaves it alone, so a number is not given to a second device.
  int32_t Next = 0;
  std::string Log;
};

// The state is built on the first call, which the language makes safe between threads, so the
// exports can be called in any order.
TFake& Fake() {
  static TFake f;
  return f;
}

// An empty replacement still counts as found. After FakeSetText("GET_COMM_PARAMS:FTCP", "") the
// default is not used and the query answers 102.
std::string Text(TFake& f, const std::string& Key, const char* Default) {
  auto it = f.Texts.find(Key);
  return it == f.Texts.end() ? Default : it->second;
}

// The command's parameters, decoded as every driver reads them, in UTF-8.
std::vector<std::string> Params(const std::string& Cmd) {
  corvanta::TCmdParser p;
  try {
    p.LoadFromCommand(Cmd);
  } catch (const std::exception&) {
    // A command that cannot be decoded still runs under its name, with its parameters read as
    // empty strings.
    return {};
  }
  corvanta::ParamsFromCp1250(p.Params);
  return p.Params;
}

// An index past the end gives an empty string, so handlers need not check how many parameters
// came.
std::string P(const std::vector<std::string>& Ps, size_t i) { return i < Ps.size() ? Ps[i] : std::string(); }

// Copies S into memory from the caller's allocator, with its closing zero: "abc" asks for 4 bytes.
// An empty text gives null and allocates nothing.
char* Block(TOnGetMemFunc Alloc, const std::string& S) {
  if (!Alloc || S.empty()) return nullptr;
  auto* p = static_cast<char*>(Alloc(static_cast<int32_t>(S.size() + 1)));
  std::memcpy(p, S.c_str(), S.size() + 1);
  return p;
}

// Answers the queries that need no device. Known tells Command whether the name was one of them;
// when it is false the returned 0 means nothing and RunDevice decides the code.
int32_t RunModule(TFake& f, const std::string& Name, const std::vector<std::string>& Ps, std::string& Out, bool& Known) {
  Known = true;
  if (Name == "SET_GETMEM_FUNC") {
    // The function's address arrives as decimal text. It is stored before Command builds its
    // result blocks, so it already applies to this very call.
    f.Alloc = reinterpret_cast<TOnGetMemFunc>(std::strtoull(P(Ps, 0).c_str(), nullptr, 10));
  } else if (Name == "MODULE_NAME" || Name == "LANGUAGE") {
  } else if (Name == "GET_DEV_DEF") {
    Out = Text(f, "GET_DEV_DEF", kDevDefs);
  } else if (Name == "GET_COMM_LIST") {
    Out = Text(f, "GET_COMM_LIST", kCommList);
  } else if (Name == "GET_COMM_PARAMS") {
    Out = Text(f, "GET_COMM_PARAMS:" + P(Ps, 0), P(Ps, 0) == "FTCP" ? kTcpModule : P(Ps, 0) == "FSER" ? kSerialModule : "");
    return Out.empty() ? 102 : 0;
  } else if (Name == "GETCOMMANDLIST") {
    // A prefix test: FAKE, FAKE2 and the hidden FAKE_SRV share one service definition, and a type
    // that starts otherwise gets 102 unless a fixture was set for it.
    Out = Text(f, "GETCOMMANDLIST:" + P(Ps, 0), P(Ps, 0).rfind("FAKE", 0) == 0 ? kServiceDef : "");
    return Out.empty() ? 102 : 0;
  } else if (Name == "GETERRSTR") {
    Out = "Fake error " + P(Ps, 0);
  } else if (Name == "ISRECCORRUPTED") {
    Out = f.Corrupted.count(std::atoi(P(Ps, 0).c_str())) ? "1" : "0";
  } else {
    Known = false;
  }
  return 0;
}

// Runs a command of one device. Lock is held on entry and on return; it is given up only during
// the scripted delay, which is what lets a CANCEL or DELDEV from another thread get in.
int32_t RunDevice(TFake& f, std::unique_lock<std::mutex>& Lock, int32_t LnId, const std::string& Name,
                  const std::vector<std::string>& Ps, std::string& Out, std::string& Err) {
  if (Name == "ADDDEV") {
    TFakeDev d;
    // The descriptor comes as unsigned decimal text and is narrowed to int, so
    // 18446744073709551615 becomes -1, which means no pipe.
    d.PipeFd = static_cast<int>(static_cast<intptr_t>(std::strtoull(P(Ps, 2).c_str(), nullptr, 10)));
    d.ConnStr = P(Ps, 3);
    f.Devs[++f.Next] = d;
    Out = std::to_string(f.Next);
    return 0;
  }
  auto it = f.Devs.find(LnId);
  // ADDDEV is the one device command that works without an existing number; it must therefore stay
  // above this check.
  if (it == f.Devs.end()) return 104;
  TFakeDev& d = it->second;
  if (Name == "DELDEV") {
    d.Cancel = true;
    // A waiting command cannot look before this call releases the lock. By then the device is gone
    // from the map, which its wait also takes as a cancel.
    f.Changed.notify_all();
    f.Devs.erase(it);
    return 0;
  }
  if (Name == "CALLBACKFUNC") return 0;
  if (Name == "ISCONNECTED") {
    Out = d.Connected ? "1" : "0";
    return 0;
  }
  if (Name == "GERPERMISSION") {
    Out = f.Permission;
    return 0;
  }
  if (Name == "CANCEL") {
    d.Cancel = P(Ps, 0) == "1";
    f.Changed.notify_all();
    return 0;
  }
  // A copy, because FakeScript or FakeReset may change the map while the wait below has the lock
  // released.
  TScript s;
  if (auto sc = f.Scripts.find(Name); sc != f.Scripts.end()) s = sc->second;
  if (s.DelayMs > 0) {
    // Drops a cancel left from earlier, so only one that arrives during this delay breaks the
    // command.
    d.Cancel = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.DelayMs);
    // The count must be tested first, since operator[] would add an empty device under a deleted
    // number. The result is false when the delay simply ran out.
    const bool cancelled = f.Changed.wait_until(Lock, until, [&] { return !f.Devs.count(LnId) || f.Devs[LnId].Cancel; });
    if (cancelled) return 15;  // as the modules and drivers answer a break
  }
  TFakeDev& dev = f.Devs[LnId];
  // The line goes out after the delay and before the command returns, exactly as scripted, with no
  // line end added.
  if (!s.PipeLine.empty() && dev.PipeFd >= 0) {
    ssize_t n = write(dev.PipeFd, s.PipeLine.data(), s.PipeLine.size());
    (void)n;
  }
  // OPEN connects only when its script succeeds, while CLOSE disconnects even when it is scripted
  // to fail.
  if (s.Code == 0 && Name == "OPEN") dev.Connected = true;
  if (Name == "CLOSE") dev.Connected = false;
  // The answer is handed over with a failure code too, beside the error text.
  Out = s.Answer;
  if (s.Code != 0) Err = "Fake failure " + std::to_string(s.Code);
  return s.Code;
}

}  // namespace

CORVANTA_EXPORT int32_t Identyfi_K482_PUEE_VER() { return 2; }

// Entry point for module and device commands alike. It holds the lock throughout, apart from the
// scripted delay, and hands an empty result or error back as null.
CORVANTA_EXPORT int32_t Command(int32_t LnId, const char* InpStr, char** OutBuf, char** ErrBuf) {
  TFake& f = Fake();
  std::unique_lock lock(f.Lock);
  const std::string cmd(InpStr ? InpStr : "");
  // Logged before it runs, so a command that is unknown, failing or still waiting is in the log
  // too.
  f.Log += cmd + "\n";
  // Without a '=' the search gives npos and the whole command is the name.
  const std::string name = cmd.substr(0, cmd.find('='));
  const std::vector<std::string> ps = Params(cmd);
  std::string out, err;
  bool known = false;
  int32_t code = RunModule(f, name, ps, out, known);
  if (!known) code = RunDevice(f, lock, LnId, name, ps, out, err);
  *OutBuf = Block(f.Alloc, out);
  *ErrBuf = Block(f.Alloc, err);
  return code;
}

// Every received command, one a line; returns the log's whole length.
CORVANTA_EXPORT int32_t FakeLog(char* Buf, int32_t BufLen) {
  TFake& f = Fake();
  std::lock_guard lock(f.Lock);
  // A null Buf only asks for the length. A short buffer gets a cut text with its closing zero:
  // BufLen 5 takes 4 characters. To get everything, pass the returned length plus 1.
  if (Buf && BufLen > 0) {
    const size_t n = std::min(f.Log.size(), static_cast<size_t>(BufLen - 1));
    std::memcpy(Buf, f.Log.data(), n);
    Buf[n] = 0;
  }
  return static_cast<int32_t>(f.Log.size());
}

// Clears the log, the scripts, the texts and the corrupted codes; permission ADMIN.
CORVANTA_EXPORT void FakeReset() {
  // Devices, their connection flags, the number counter and the allocator stay as they are, so a
  // test that needs a fresh device must add one.
  TFake& f = Fake();
  std::lock_guard lock(f.Lock);
  f.Log.clear();
  f.Scripts.clear();
  f.Texts.clear();
  f.Corrupted.clear();
  f.Permission = "ADMIN";
}

// Replaces a fixture: "GET_DEV_DEF", "GET_COMM_LIST", "GET_COMM_PARAMS:<sign>",
// "GETCOMMANDLIST:<device type>".
CORVANTA_EXPORT void FakeSetText(const char* Key, const char* Value) {
  TFake& f = Fake();
  std::lock_guard lock(f.Lock);
  f.Texts[Key] = Value;
}

// How the device command Name answers from now on.
CORVANTA_EXPORT void FakeScript(const char* Name, const char* Answer, int32_t Code, int32_t DelayMs,
                                const char* PipeLine) {
  TFake& f = Fake();
  std::lock_guard lock(f.Lock);
  // Replaces the whole earlier script of that name. A script has no effect on the names answered
  // before the lookup, such as ADDDEV, ISCONNECTED or CANCEL, nor on the module queries.
  f.Scripts[Name] = TScript{Answer ? Answer : "", Code, DelayMs, PipeLine ? PipeLine : ""};
}

// One level serves all devices: GERPERMISSION returns it whatever device asks.
CORVANTA_EXPORT void FakeSetPermission(const char* Level) {
  TFake& f = Fake();
  std::lock_guard lock(f.Lock);
  f.Permission = Level;
}

// Failures with this code count as a corrupted recording.
CORVANTA_EXPORT void FakeSetCorrupted(int32_t Code) {
  TFake& f = Fake();
  std::lock_guard lock(f.Lock);
  // Codes add up until FakeReset; giving one twice changes nothing.
  f.Corrupted.insert(Code);
}
