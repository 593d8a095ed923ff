// Reading and writing a recorder's main and service configurations.

#include "RecorderConfig.h"

#include <array>
#include <chrono>
#include <sstream>
#include <thread>

#include "AsciiText.h"
#include "Cp1250.h"
#include "DeviceText.h"
#include "PaneMarkup.h"
#include "RecorderTexts.h"
#include "PublicDef.h"
#include "ToolUnit.h"

namespace corvanta {

namespace {

constexpr const char* CfgXmlFile = "A:\\CFG.XML";
constexpr const char* CfgDiffFile = "A:\\CFG_WR.TXT";
// Reading and writing go through the groups in this order.
constexpr const char* KeyGroups[] = {"ENV", "PROC", "DIGI"};

std::string T(std::string_view Key) { return ThreadText(Key); }

// The device's configuration: an XML settings tree with at least one group or item. An
// empty file loads as an empty tree, which would hide every difference.
bool LoadDeviceCfg(TSettGroup& XCfg, const std::string& Data) { return XCfg.LoadFromStr(Data) && XCfg.ChildCount() > 0; }

// A tree that came as a command parameter: text inside the program is UTF-8, so it is
// loaded as UTF-8. Its byte-order mark does not survive the code page of the command
// text and arrives as "?".
std::string ParamXml(std::string_view S) {
  constexpr std::string_view Bom = "\xEF\xBB\xBF";
  if (S.substr(0, 3) == Bom) return std::string(S);
  if (S.substr(0, 2) == "?<") S.remove_prefix(1);
  return std::string(Bom) + std::string(S);
}

}  // namespace

void AddChars(TSettGroup& G, std::string_view Name, std::string_view Caption, size_t Size, std::string_view Current) {
  std::string buf(Size + 1, '\0');
  buf.replace(0, std::min(Current.size(), Size), Current.substr(0, Size));
  G.AddStringSetting(Name, Caption, std::span<const char>(buf.data(), buf.size()), "")->ClearDefaultValue();
}

void AddStdInfo(TSettGroup& Group, std::string_view SerialKey) {
  TSettGroup* dsc = Group.AddGroup("DSC", "Info");
  AddChars(*dsc, "TYPE", T("KEY_DEV_TYPE"), 11);
  AddChars(*dsc, "VER", T("KEY_VERSION"), 7);
  AddChars(*dsc, "SN", T(SerialKey), 11);
  AddChars(*dsc, "BY", T("KEY_WRITTEN_BY"), 31);
  AddChars(*dsc, "WR_TIME", T("KEY_WR_DATE"), 24);
}

bool KeyFileLines(const TSettGroup& XCfg, const std::string& GroupName, TStringList& Lines) {
  const TSettGroup* group = XCfg.FindGroup(GroupName);
  if (!group) return false;
  TStringList all;
  group->WriteToTxt(all);
  // Each line names its item from the root; the key file names it below the group.
  const size_t cut = XCfg.XName().size() + 1 + GroupName.size();
  for (const std::string& line : all) Lines.push_back(line.size() > cut ? line.substr(cut) : std::string());
  return true;
}

// ---- reading ----------------------------------------------------------------------------------

std::unique_ptr<TSettGroup> TRecorderConfig::NewTree() const { return NewNode<TSettGroup>(nullptr, "GROUP", L.WritePipe); }

std::unique_ptr<TSettGroup> TRecorderConfig::OwnTree() const {
  return NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
}

int32_t TRecorderConfig::ReadCfg(TCmdParser& Cmd) {
  auto tree = NewTree();
  Cmd.ErrStr.clear();
  const std::string name = Cmd.Params.empty() ? std::string() : Cmd.Params[0];
  int32_t r;
  if (name == "CFG") {
    r = ReadCfg_Main(*tree, Cmd.ErrStr);
  } else if (name == "SVCFG") {
    r = ReadCfg_Service(*tree, Cmd.ErrStr);
  } else {
    r = rc::BadCfgName;
  }
  if (Cmd.ErrStr.empty()) Cmd.ErrStr = L.CodeText(r);
  if (r == rc::Ok) Cmd.SetOutStr(*tree);
  return r;
}

int32_t TRecorderConfig::ReadCfg_Main(TSettGroup& XCfg, std::string& ErrStr) {
  std::string data, status;
  const int32_t r = L.Cmm.SeReadToStream(chHOST, data, CfgXmlFile, status);
  if (r != rc::Ok) {
    ErrStr = status;
    L.WritePipe(PaneLine(TSeverity::Error, T("KEY_ERROR") + ": " + ErrStr));
    return r;
  }
  if (!LoadDeviceCfg(XCfg, data)) {
    ErrStr = T("KEY_ERROR") + ": " + T("KEY_INVALID_CFG_FILE");
    L.WritePipe(PaneLine(TSeverity::Error, ErrStr));
    return rc::BadCfgFile;
  }
  return rc::Ok;
}

int32_t TRecorderConfig::ReadCfg_Service(TSettGroup& XCfg, std::string& ErrStr) {
  BildService(XCfg);
  int32_t result = rc::Ok;
  for (const char* key : KeyGroups) {
    std::string err;
    const int32_t r = LoadSettingFromKeyFile(XCfg, key, err);
    if (r != rc::Ok && result == rc::Ok) {
      result = r;
      ErrStr = err;
    }
  }
  return result;
}

int32_t TRecorderConfig::LoadSettingFromKeyFile(TSettGroup& XCfg, const std::string& SettKey, std::string& ErrStr) {
  const std::string fname = "A:\\" + SettKey + ".KEY";
  const int32_t r = LoadSettingFromKeyFile(XCfg, fname, ErrStr, SettKey);
  if (r == rc::FileNotFound) {
    // A device without the file keeps the description's defaults.
    L.WritePipe(PaneLine(TSeverity::Error, T("KEY_MISSING_FILE") + ": " + fname));
    ErrStr.clear();
    return rc::Ok;
  }
  return r;
}

int32_t TRecorderConfig::LoadSettingFromKeyFile(TSettGroup& XCfg, const std::string& KeyFName, std::string& ErrStr,
                                            const std::string& SettKey) {
  std::string data, status;
  const int32_t r = SeReadText(L.Cmm, chHOST, KeyFName, data, status);
  if (r != rc::Ok) {
    ErrStr = status;
    return r;
  }
  std::istringstream in(data);
  std::string line;
  while (StreamReadLn(in, line)) {
    line = std::string(TrimText(line));
    if (line.empty() || line.front() == '"') continue;
    std::string msg;
    if (!XCfg.UpDateItemFromTxt("GROUP\\" + SettKey + line, msg)) L.WritePipe(PaneLine(TSeverity::Normal, msg));
  }
  return rc::Ok;
}

// ---- writing ----------------------------------------------------------------------------------

// The caller's values on a tree with the device's own limits (range, step, characters): a
// value the device would hold otherwise refuses the whole write before anything is sent,
// naming the setting and why, whatever limits the caller's tree carries. A text that does
// not parse is left to the write's own load to say.
int32_t TRecorderConfig::CheckHoldable(TSettGroup& Own, const std::string& CfgStr, std::string& ErrStr) const {
  auto given = OwnTree();
  if (!given->LoadFromStr(ParamXml(CfgStr)) || Own.LoadValuesFrom(*given)) return rc::Ok;
  ErrStr = T("KEY_CFG_REFUSED") + ": " + Own.FWrongReason;
  L.WritePipe(PaneLine(TSeverity::Error, ErrStr));
  return rc::CfgNotAccepted;
}

int32_t TRecorderConfig::WriteCfg(TCmdParser& Cmd) {
  const std::string name = Cmd.Params.empty() ? std::string() : Cmd.Params[0];
  if (name != "CFG" && name != "SVCFG") return rc::BadCfgName;
  Cmd.NeedParams(2);
  return name == "CFG" ? WriteCfg_Main(Cmd.Params[1], Cmd.ErrStr) : WriteCfg_Service(Cmd.Params[1], Cmd.ErrStr);
}

int32_t TRecorderConfig::ReadCfgXmToStream(std::string& Strm, std::string& S) {
  std::string status;
  int32_t r = L.Cmm.SeReadToStream(chHOST, Strm, CfgXmlFile, status);
  if (r == rc::FileNotFound) {
    L.WritePipe(PaneLine(TSeverity::Normal, T("KEY_CMD_REBUILD_CFG"), TLineEnd::Open));
    std::string answer;
    if (L.Cmm.SeShell(chHOST, "BILD_CF_XML", answer, 10) == rc::Ok) {
      for (int i = 0; i < RebuildTries; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(RebuildPauseMs));
        L.WritePipe(PaneLine(TSeverity::Normal, "*", TLineEnd::Open));
        r = L.Cmm.SeReadToStream(chHOST, Strm, CfgXmlFile, status);
        if (r != rc::FileNotFound && r != rc::FileOpenedToWrite) break;
      }
    }
  }
  S = L.CodeText(r);
  L.WritePipeLine("  " + S);
  return r;
}

int32_t TRecorderConfig::LoadDiffStream(const std::string& SrcStream, const std::string& Strm, TTxtStream& DiffStream) {
  DiffStream = TTxtStream();
  auto oldCfg = NewTree();
  if (!LoadDeviceCfg(*oldCfg, Strm)) {
    L.WritePipe(PaneLine(TSeverity::Error, T("KEY_INVALID_CFG_FILE")));
    return rc::BadCfgFile;
  }
  oldCfg->ValidValues();
  auto newCfg = NewTree();
  std::istringstream src(ParamXml(SrcStream));
  if (!newCfg->LoadFromStream(src)) {
    L.WritePipe(PaneLine(TSeverity::Error, T("KEY_CFG_PARSE_ERROR")));
    return rc::BadCfgFile;
  }
  L.WritePipe(PaneLine(TSeverity::Normal, T("KEY_COMPARISION")));
  newCfg->GetDifferencesKey(oldCfg.get(), DiffStream);
  if (DiffStream.Size() == 0) {
    L.WritePipe(PaneLine(TSeverity::Info, T("KEY_CFG_EQ") + "."));
    return rc::Ok;
  }
  TTxtStream lines(DiffStream.Data());
  std::string line;
  while (!lines.Eof()) {
    lines.ReadLn(line);
    L.WritePipe(PaneLine(TSeverity::Info, line));
  }
  return rc::Ok;
}

int32_t TRecorderConfig::WriteCfg_Main(const std::string& CfgStr, std::string& ErrStr) {
  L.WritePipeLine(T("KEY_WRITTING_CFG"));
  L.WritePipe(PaneLine(TSeverity::Normal, T("KEY_READING_REF_CFG"), TLineEnd::Open));
  std::string device;
  int32_t r = ReadCfgXmToStream(device, ErrStr);
  if (r != rc::Ok) {
    L.WritePipe(PaneLine(TSeverity::Error, T("KEY_ERROR") + ": " + ErrStr));
    return r;
  }
  if (auto own = OwnTree(); LoadDeviceCfg(*own, device) && (r = CheckHoldable(*own, CfgStr, ErrStr)) != rc::Ok)
    return r;
  TTxtStream diff;
  // Either configuration not loading is an error; equal ones leave nothing to send.
  r = LoadDiffStream(CfgStr, device, diff);
  if (r != rc::Ok || diff.Size() == 0) return r;
  L.WritePipeLine(T("KEY_SENDING_CHANGES"));
  int32_t count = 0;
  std::string status;
  r = RecorderCodeOf(L.Cmm.SeWriteFromStream(chHOST, Utf8ToCp1250(diff.Data()), CfgDiffFile, count, status));
  if (r == rc::Ok) r = RecorderCodeOf(L.Cmm.SeShell(chHOST, "WRCFG", ErrStr, 200));
  if (r == rc::Ok) r = L.WaitForCommandDone();
  if (r != rc::Ok) ErrStr = L.ErrText(r, 1000);
  // A refusal for the level is no failure of the device: whoever sent asks for the login
  // and sends again, or says it.
  if (r == rc::NoPermission) L.WritePipe(PaneLine(TSeverity::Info, ErrStr));
  else if (r != rc::Ok) L.WritePipe(PaneLine(TSeverity::Error, T("KEY_ERROR") + ": " + ErrStr));
  else L.WritePipe(PaneLine(TSeverity::Info, "Ok."));
  return r;
}

int32_t TRecorderConfig::SendToKeyFile(const TSettGroup& XCfg, const std::string& GroupName, std::string& ErrStr) {
  TStringList lines;
  if (!KeyFileLines(XCfg, GroupName, lines)) return rc::BadCfgFile;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  int32_t count = 0;
  return L.Cmm.SeWriteFromStream(chHOST, Utf8ToCp1250(text), "A:\\" + GroupName + ".KEY", count, ErrStr);
}

int32_t TRecorderConfig::WriteCfg_Service(const std::string& CfgStr, std::string& ErrStr) {
  auto own = OwnTree();
  BildService(*own);
  if (const int32_t r = CheckHoldable(*own, CfgStr, ErrStr); r != rc::Ok) return r;
  auto tree = NewTree();
  if (!tree->LoadFromStr(ParamXml(CfgStr))) return rc::BadCfgFile;
  // Every group is written even when one before failed; the code and the text are
  // those of the first group that failed.
  int32_t result = rc::Ok;
  for (const char* group : KeyGroups) {
    std::string err;
    const int32_t r = SendToKeyFile(*tree, group, err);
    if (r != rc::Ok && result == rc::Ok) {
      result = r;
      ErrStr = err;
    }
  }
  return result;
}

}  // namespace corvanta
