// Recording lists of the containers and the archive.

#include <chrono>
#include <cstdio>
#include <thread>

#include "DeviceText.h"
#include "FileConwert.h"
#include "DriverExports.h"
#include "MrlnDevice.h"
#include "IniFile.h"

namespace corvanta {

namespace {

const std::string& RequiredParam(const TCmdParser& Cmd, size_t Index) { return corvanta::RequiredParam(Cmd.Params, Index); }

}  // namespace

void TMrlnDevice::WaitForListModifing() {
  if (ListModifingTimer == 0) return;
  while (TickCount() - ListModifingTimer < 3000 && !CmmDevice->Breaking())
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ListModifingTimer = 0;
}

int32_t TMrlnDevice::LoadList(TContenerInfo& Info, const std::string& RmtName, bool ATestMode) {
  TSeGuid guid{0, 0};
  if (CmmDevice->GetGuidEx(chHOST, RmtName, guid) != rc::Ok) Info.ListIsLoaded = false;
  if (Info.ListIsLoaded && CompareSeGuid(Info.Guid, guid)) return rc::Ok;
  std::string data, status;  // the code's text is given when the command finishes
  TSeGuid readGuid{0, 0};
  const int32_t r = SeReadText(*CmmDevice, chHOST, RmtName, data, status, &readGuid);
  if (r != rc::Ok) return r;
  const TConteners c = [&] {
    for (int i = 1; i < ContenerCount; ++i)
      if (RmtName.compare(0, ContenersDef[i].RmtPath.size(), ContenersDef[i].RmtPath) == 0)
        return static_cast<TConteners>(i);
    return cnrUNKNOWN;
  }();
  TTxtStream strm(std::move(data));
  const char letter = ATestMode ? ContenersDef[c].TestFileFirstLetter : ContenersDef[c].FileFirstLetter;
  LoadRzkListFromStream(*Info.RzkList, ATestMode, false, letter, RemoteFolderPart(RmtName), strm);
  Info.ListIsLoaded = true;
  Info.Guid = guid;
  return rc::Ok;
}

int32_t TMrlnDevice::AddListFromContener(TConteners C, TRecorderInfoList& RzkList) {
  WaitForListModifing();
  const int32_t r = LoadList(ContenersInfo.Info[C], MainIndexName(C), false);
  const int32_t r2 = LoadList(ContenersInfo.TestInfo[C], TestIndexName(C), true);
  CopyRzkItems(*ContenersInfo.Info[C].RzkList, RzkList);
  CopyRzkItems(*ContenersInfo.TestInfo[C].RzkList, RzkList);
  // A test index read after a failed main index does not hide the main index's failure.
  return r != rc::Ok ? r : r2;
}

int32_t TMrlnDevice::ReadRecorderList(TCmdParser& Cmd) {
  const TConteners a = GetContener(RequiredParam(Cmd, 0));
  auto list = NewNode<TRecorderInfoList>();
  FillStdInfo(*list);
  int32_t result = rc::Ok;
  for (int c = 1; c < ContenerCount; ++c) {
    if (a != cnrUNKNOWN && c != a) continue;
    int32_t r = AddListFromContener(static_cast<TConteners>(c), *list);
    // Only the PLC has the state recorder: on other types its missing index is no
    // failure. Otherwise the first failure is the result, not the last container's;
    // its text is the code's, given when the command finishes.
    if (c == cnrSTATE && FDevType != "PLC" && r == rc::FileNotFound) r = rc::Ok;
    if (result == rc::Ok && r != rc::Ok) result = r;
  }
  if (list->ChildCount() > 0) Cmd.SetOutStr(*list);
  return result;
}

int32_t TMrlnDevice::ReadArchiwFolders(TCmdParser& Cmd) {
  const TConteners c = GetContener(RequiredParam(Cmd, 0));
  if (c == cnrUNKNOWN) return rc::BadRecorderName;
  auto list = NewNode<TRecorderArchiwFolderList>();
  FillStdInfo(*list);
  const std::string folder = std::string(ContenersDef[c].RmtPath) + "ARCHIW\\";
  std::vector<std::string> lines;
  const int32_t r = CmmDevice->SeGetDir(chHOST, folder + "*.*", 16, lines);
  for (const std::string& s : lines) {
    if (!CheckDir(s)) continue;
    TRecorderArchiwFolderItem* item = list->AddItem();
    item->Caption = s.substr(0, 4) + "." + s.substr(4, 2) + "." + s.substr(6, 2);
    item->Path = folder + s.substr(0, 8);
  }
  if (list->ChildCount() > 0) Cmd.SetOutStr(*list);
  return r;
}

int32_t TMrlnDevice::ReadArchiwList(TCmdParser& Cmd) {
  if (GetContener(RequiredParam(Cmd, 0)) == cnrUNKNOWN) return rc::Ok;
  const std::string& day = RequiredParam(Cmd, 1);
  const std::string p = !day.empty() && day.back() == '\\' ? day : day + "\\";
  std::string data, status;  // the code's text is given when the command finishes
  int32_t r = SeReadText(*CmmDevice, chHOST, p + "LIST.TXT", data, status);
  if (r == rc::FileNotFound) {
    // The device builds a missing day index on request.
    TCmdParser build;
    build.FSetCommandName(GetCmdName(cmREC_BUILDONEARCHIWSPS));
    build.Params = {RequiredParam(Cmd, 0), day};
    r = ExecLongTimeSeShell(build);
    if (r == rc::Ok) r = SeReadText(*CmmDevice, chHOST, p + "LIST.TXT", data, status);
  }
  auto list = NewNode<TRecorderInfoList>();
  FillStdInfo(*list);
  if (r == rc::Ok) {
    TTxtStream strm(std::move(data));
    LoadRzkListFromStream(*list, false, true, ' ', p, strm);
  }
  list->ArchiwMode = true;
  list->ArchiwPath = day;
  if (list->ChildCount() > 0) Cmd.SetOutStr(*list);
  return r;
}

}  // namespace corvanta
