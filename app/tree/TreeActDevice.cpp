#include "TreeActDevice.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "Cp1250.h"
#include "FileNames.h"
#include "FolderWalk.h"
#include "Language.h"
#include "LinkRefusal.h"
#include "PaneMarkup.h"
#include "PipeWrite.h"
#include "PublicDef.h"
#include "ReplyDocument.h"
#include "SafeFile.h"
#include "TreeActActions.h"
#include "TrvkParent.h"
#include "dlgStartRecoreder.h"
#include "XmlTools.h"
#include "PaneText.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {

// A recording is known by its name without folder and extension: lists name it so,
// downloads end in ".cfg".
std::string RecordingKey(const std::string& Path) {
  std::string name = ExtractFileName(Path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// What a device without a service definition of its own refers to.
const std::shared_ptr<TCRV3ServiceDef>& NoServiceDef() {
  static const std::shared_ptr<TCRV3ServiceDef> none = NewNode<TCRV3ServiceDef>();
  return none;
}

// The lock file of a device folder that a downloading program keeps.
constexpr char kFolderLockName[] = "CorvantaV3.lock";

// The folder a folder to be made was refused by: Folder when it is there, else the
// nearest one above it that is.
std::string NearestFolder(const std::string& Folder) {
  std::filesystem::path p = std::filesystem::path(Folder).lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  std::error_code ec;
  while (!std::filesystem::is_directory(p, ec) && p.has_relative_path()) p = p.parent_path();
  std::string folder = p.string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Why Folder takes no files at all (a read-only disk, no permission); empty when it may.
std::string NotWritable(const std::string& Folder) {
  struct statvfs st;
  if (statvfs(Folder.c_str(), &st) == 0 && (st.f_flag & ST_RDONLY)) return ErrnoText(EROFS);
  if (access(Folder.c_str(), W_OK) != 0 && errno != ENOENT) return ErrnoText(errno);
  return {};
}

uint64_t FreeBytes(const std::string& Folder) {
  struct statvfs st;
  if (statvfs(Folder.c_str(), &st) != 0) return 0;
  return uint64_t(st.f_bavail) * st.f_frsize;
}

// A refusal that names its file already (a planted link, a lock that is none) comes without Folder.
std::string StorageLine(const std::string& Reason, const std::string& Folder) {
  return Folder.empty() ? Reason : Reason + ": \"" + Folder + "\"";
}

// The repost's interval, and the longest it grows to while a job changes nothing shown.
constexpr int kRepostMs = 500;
constexpr int kLongestRepostMs = 4000;

// "12:34:56": the local time InMs from now.
std::string ClockText(uint32_t InMs) {
  const TDateTimeParts t = DecodeDateTime(LocalNow() + InMs / 86400000.0);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.Hour % 100, t.Minute % 100, t.Second % 100);
  return buf;
}

// "; tried again after 12:34:56": the local time InMs from now, at the earliest.
std::string RetryAtText(uint32_t InMs) { return "; " + TreeActText("TXT_RetryAt") + " " + ClockText(InMs); }

// The error line of a recording given up: the device, what, the recording, why and when
// it is tried again.
std::string GivenUpLine(const std::string& Device, const std::string& Remote, int Tries, const std::string& Why,
                        uint32_t RetryInMs) {
  return PaneErrorLine(Device, TreeActText("TXT_RecordingGivenUp") + " (" + std::to_string(Tries) + "): " + Remote +
                                    " (" + Why + ")" + RetryAtText(RetryInMs));
}
}  // namespace

std::function<std::unique_ptr<IDeviceFileList>(TVCLDevice&)> DeviceFileListFactory;

TDeviceHostHooks& DeviceHostHooks() {
  static TDeviceHostHooks hooks;
  return hooks;
}

// ---- TSignalFilter ------------------------------------------------------------------------

void TSignalFilter::Feed(bool Input) {
  const uint32_t now = FClock();
  if (Input != LastInput) {
    LastInput = Input;
    ChangeTime = now;
  } else if (now - ChangeTime > HoldTime) {
    Output = Input;
  }
}

// ---- file names ---------------------------------------------------------------------------

bool TDeviceFileNames::FindFile(const std::string& Contener, const std::string& FileName) {
  auto it = Files.find(Contener);
  return it != Files.end() && it->second.count(RecordingKey(FileName)) > 0;
}

void TDeviceFileNames::AddFile(const std::string& Contener, const std::string& FileName) {
  Files[Contener].insert(RecordingKey(FileName));
}

void TDeviceFileNames::SetListedAttribs(const std::string& Contener, const std::string&,
                                        const TListedRecording& L) {
  Listed[Contener].insert({L.Id, L.RmtName, L.PcFileName});
}

bool TDeviceFileNames::HoldsListed(const std::string& Contener, const TListedRecording& L) {
  auto it = Listed.find(Contener);
  return it != Listed.end() && it->second.count({L.Id, L.RmtName, L.PcFileName}) > 0;
}

// ---- containers -----------------------------------------------------------------------------

int TContener::Kind() const {
  switch (Def.ContenerType) {
    case contCOMTRADE: return 1;
    case contEVENTS: return 2;
    default: return 0;
  }
}

int TContener::EnsureFolder(const std::vector<std::string>* Existing) const {
  const std::string name = Name();
  if (Existing && std::find(Existing->begin(), Existing->end(), name) != Existing->end()) return 0;
  try {
    MakeFolders(FDevice.GetPath() + name);
    return 0;
  } catch (const EFileError& e) {
    return e.Code;
  }
}

TContener* TContenerList::AddNew(TVCLDevice& Device, TCRV3ContenerDef& Def) {
  FItems.push_back(std::make_unique<TContener>(Device, Def));
  return FItems.back().get();
}

TContener* TContenerList::Find(const std::string& Name) const {
  for (const auto& c : FItems)
    if (c->Name() == Name) return c.get();
  return nullptr;
}

std::string TContenerList::GetCaption(const std::string& Name) const {
  const TContener* c = Find(Name);
  return c ? c->Def.Caption : Name;
}

bool TContenerList::GetRecStateMode(const std::string& Name) const {
  const TContener* c = Find(Name);
  return c && c->Def.IsRecStateMode;
}

// ---- TVCLDevice: life --------------------------------------------------------------------------

TVCLDevice::TVCLDevice(TTreeNode* ParentNode, TTreeNodes& Tree, TTreeHost& Host, intptr_t PipeHandle,
                       const TDevInfo& Description)
    : FPipeHandle(PipeHandle), FTree(Tree), FHost(Host), FTarget([this](TGuiMessage& m) { WndProc(m); }) {
  FThread = std::make_unique<TDvkDevice>(FTarget.Handle(), PipeHandle);
  FDescription = Description;
  FServiceDef = NoServiceDef();
  FDeviceNode = std::make_unique<TDeviceNode>(*this, Tree, Host, ParentNode);
  FJobNodes.Add(std::make_unique<TDevNodeConnect>(*this));
  FMainForm = dynamic_cast<IMdiMainForm*>(&Host);
  FFileList = DeviceFileListFactory ? DeviceFileListFactory(*this) : nullptr;
  if (!FFileList) FFileList = std::make_unique<TDeviceFileNames>();
  FStatusTimer.SetInterval(1000);
  FRepostTimer.OnTimer = [this] { RepostTick(); };
  FStatusTimer.OnTimer = [this] { StatusTick(); };
  FScanTimer.OnTimer = [this] { ScanTick(); };
  FollowOnLine();
  FDeviceNode->UpdateText();
  DeviceList().Add(this);
}

TVCLDevice* TVCLDevice::Create(TTreeNode* ParentNode, TTreeNodes& Tree, TTreeHost& Host, intptr_t PipeHandle,
                               const TDevInfo& Description) {
  return GiveToItem(std::unique_ptr<TVCLDevice>(new TVCLDevice(ParentNode, Tree, Host, PipeHandle, Description)));
}

TVCLDevice::~TVCLDevice() {
  FRepostTimer.SetEnabled(false);
  FStatusTimer.SetEnabled(false);
  FScanTimer.SetEnabled(false);
  // Open windows and start-recorder dialogs forget the device (and its jobs, which the
  // worker frees) before it goes, so none of them ever calls a freed device.
  UnbindDeviceWindows(this);
  CloseStartRecorders(this);
  // The worker ends first, so no reply can arrive for a half-freed object; then the
  // target stops taking posts.
  FThread.reset();
  FTarget.Close();
  // Windows bound to the device go before it.
  FJobNodes = TJobNodeList();
  if (FStatusShown) ShowStatusFrame(false);
  if (!DeviceList().Remove(this)) WritePipe(PaneErrorLine({}, "Obiekt poza listą"));
}

bool TVCLDevice::Setup(const TFoundFolder* Found) {
  FFound = Found;
  struct TForget {
    const TFoundFolder*& Found;
    ~TForget() { Found = nullptr; }
  } forget{FFound};
  if (!Found) {
    try {
      MakeFolders(GetPath());
    } catch (const EFileError&) {
      // The ini's save says what keeps the folder from being written.
    }
  }
  FDeviceNode->LoadOrCreateIni(Found);
  OnLine = FDescription.OnLine;
  FollowOnLine();
  Bind();
  RefreshFileList();
  LoadServiceDef();
  FJobNodes.Rebuild(FTree, GetTreeNode());
  FDeviceNode->UpdateText();
  return true;
}

bool TVCLDevice::Bind() {
  if (FDescription.ConnStr.empty()) FDescription.ConnStr = DevDllList().GetDefCommList(FDescription.DevType);
  if (FDescription.ConnStr.empty()) return false;
  FThread->BindDevice(FDescription.DevType, FDescription.ConnStr);
  if (FThread->IsBound()) return true;
  WritePipe(PaneErrorLine(
      {}, TreeActText("TXT_UnknownDev") + " " + FDescription.Name + "  (" + FDescription.DevType + ",  " + FDescription.ConnStr + ")"));
  return false;
}

void TVCLDevice::LoadServiceDef() {
  if (FServiceDefLoaded) return;
  FServiceDefLoaded = true;
  std::string error;
  FServiceDef = DeviceList().ServiceDefs().Get(FDescription.DevType, error);
  if (!error.empty()) WritePipe(PaneErrorLine(FDescription.Name, error));
  if (!FServiceDef) {
    FServiceDef = NoServiceDef();
    return;
  }
  for (size_t i = 0; i < FServiceDef->ChildCount(); ++i) {
    if (FServiceDef->IsContener(i)) {
      TContener* c = FConteners.AddNew(*this, *FServiceDef->CItems(i));
      c->EnsureFolder(FFound ? &FFound->Folders : nullptr);
      c->Register(*FFileList);
    }
    if (FServiceDef->IsStatusItem(i)) FStatusDefs.push_back(FServiceDef->SItems(i));
    if (FServiceDef->IsNode(i)) {
      TCRV3ServiceDefNode* group = FServiceDef->NItems(i);
      auto node = std::make_unique<TLoadedNode>(*this, group->Caption);
      for (size_t j = 0; j < group->ChildCount(); ++j)
        if (ChildIs<TCRV3ServiceDefItem>(*group, j))
          node->Actions.Add(std::make_unique<TLoadedAction>(*this, *group->Items(j)));
      FJobNodes.Add(std::move(node));
    }
  }
}

void TVCLDevice::RetranslateServiceDef() {
  if (!FServiceDef) return;
  // The loaded nodes were made from the definition's groups in order.
  size_t group = 0;
  for (size_t i = 0; i < FJobNodes.Count(); ++i) {
    auto* loaded = dynamic_cast<TLoadedNode*>(FJobNodes.GetItem(i));
    if (!loaded) continue;
    while (group < FServiceDef->ChildCount() && !FServiceDef->IsNode(group)) ++group;
    if (group >= FServiceDef->ChildCount()) break;
    const std::string& caption = FServiceDef->NItems(group++)->Caption;
    if (caption == loaded->Caption) continue;
    loaded->Caption = caption;
    loaded->UpdateText();
  }
}

// ---- TVCLDevice: operations ----------------------------------------------------------------------

void TVCLDevice::Connect() {
  if (IsConnected()) return;
  // A device that keeps failing is given a growing pause before it is tried again.
  if (!FSupervisor.MayOpen()) return;
  if (FThread->Open(MakeDoTarget(GetWnd(), WM_DEVJOB_OPEN))) FSupervisor.Opening();
}

void TVCLDevice::Disconnect() {
  // A device the user closes or takes offline fetches nothing more by itself. An opening
  // queued or under way (the status poll's, the scan's) would connect the device after
  // this: the close goes behind it and drops the jobs waiting after it.
  const bool close = IsConnected() || FThread->HasJob(cmOPEN);
  if (close) FThread->Close(MakeDoTarget(GetWnd(), WM_DEVJOB_CLOSE));
  FSupervisor.Closing(close);
}

void TVCLDevice::SetOnLine(bool Value) {
  OnLine = Value;
  FollowOnLine();
  FSupervisor.UserChose();  // the next failure is said again and tried at once
  EndPauseWait();
  FollowLinkWait();
  if (Value) Connect();
  else Disconnect();
}

void TVCLDevice::SetConnStr(const std::string& Text) {
  if (Text == FDescription.ConnStr) return;
  FDescription.ConnStr = Text;
  Bind();
}

namespace {
// Only recording containers hold recordings to list and download. An event log asked for
// a list is a name the recorder's driver does not know, and it answers with the
// recordings of every container, which would then be fetched once per event log.
bool HoldsRecordings(const TContener* C) { return C && C->Def.ContenerType == contCOMTRADE; }
}  // namespace

bool TVCLDevice::HoldsAnyRecordings() const {
  for (size_t i = 0; i < FConteners.Count(); ++i)
    if (HoldsRecordings(FConteners.GetItem(i))) return true;
  return false;
}

void TVCLDevice::Scan() {
  if (!OnLine) return;
  Connect();
  // A device left to its pause is not asked for lists it cannot answer.
  if (!IsConnected() && !FThread->HasJob(cmOPEN)) return;
  for (size_t i = 0; i < FConteners.Count(); ++i)
    if (HoldsRecordings(FConteners.GetItem(i)))
      FThread->ReadRecordingList(MakeDoTarget(GetWnd(), WM_DEVJOB_RECLIST), FConteners.GetItem(i)->Name());
}

void TVCLDevice::WritePipe(const std::string& Text) const {
  if (FPipeHandle == -1) return;
  // A pane that cannot take the line loses it, nothing more.
  WriteToPipe(static_cast<int>(FPipeHandle), Utf8ToCp1250(Text));
}

void TVCLDevice::WritePipe(const TPaneMessage& Message) const { WritePipe(PaneLine(Message, TLineEnd::LineFeed)); }

void TVCLDevice::LogJobError(const TDoObject& Job) const {
  // An error line: the first of each new failure shows a hidden pane (repeats are
  // not said at all).
  WritePipe(PaneErrorLine(FDescription.Name, Job.GetCaption() + " - " + PaneTrimMarkers(Job.GetErrStr())));
}

void TVCLDevice::PostToWindows(uint32_t Msg, uintptr_t WParam, uintptr_t LParam) {
  PostOnly(Msg, WParam, LParam);
  ArmRepost();
}

void TVCLDevice::PostOnly(uint32_t Msg, uintptr_t WParam, uintptr_t LParam) {
  if (DeviceHostHooks().PostToDeviceWindows) DeviceHostHooks().PostToDeviceWindows(GetWnd(), Msg, WParam, LParam);
  else if (IMdiMainForm* main = MainForm()) corvanta::PostToDeviceWindows(*main, GetWnd(), Msg, WParam, LParam);
}

void TVCLDevice::ArmRepost() {
  FQuietReposts = 0;
  FRepostOwed = true;
  FRepostTimer.SetEnabled(true);
  FRepostTimer.SetInterval(kRepostMs);
}

TVCLDevice::TThreadView TVCLDevice::ThreadView() const {
  TThreadView view;
  view.Progress = static_cast<int>(std::lround(FThread->GetProgress()));
  view.Head = FThread->GetQueueHead(view.Queued);
  return view;
}

void TVCLDevice::FollowOnLine() {
  // While another program keeps the folder the status tick also looks whether it is free.
  FStatusTimer.SetEnabled(OnLine || !FServedBy.empty());
  FScanTimer.SetEnabled(OnLine);
}

TDeviceSettings TVCLDevice::Settings() const { return FHost.DeviceSettings(); }

std::string TVCLDevice::GetCaption() const {
  const TDeviceSettings cfg = Settings();
  std::string text = FDescription.Name;
  if (cfg.ShowDevType) text += " (" + FDescription.DevType + ")";
  if (cfg.ShowDevStr) text += " [" + FDescription.ConnStr + "]";
  if (cfg.ShowDevPath) text += " \"" + GetPath() + "\"";
  if (!FServedBy.empty()) text += " <" + TreeActText("TXT_ServedElsewhere") + ": " + FServedBy + ">";
  if (!FLinkWait.Until.empty())
    text += " <" + TreeActText("TXT_RetryAt") + " " + FLinkWait.Until + ": " + FLinkWait.Why + ">";
  return text;
}

std::string TVCLDevice::ExpandDevPath(const std::string& Param) const {
  static const std::string key = "%DEVPATH%";
  std::string out = Param;
  const size_t at = out.find(key);
  if (at == std::string::npos) return out;
  out.replace(at, key.size(), GetPath());
  // The folder ends with "/" already; a separator written after the key is not doubled.
  const size_t next = at + GetPath().size();
  if (next < out.size() && (out[next] == '\\' || out[next] == '/')) out.erase(next, 1);
  return out;
}

void TVCLDevice::RefreshFileList() {
  FFileList->SetRootDir(GetPath());
  FFileList->SetEvDefFileName(GetEvDefFileName());
  FFileList->Rebuild();
}

void TVCLDevice::RefreshNode() {
  FDeviceNode->UpdateText();
  FDeviceNode->SaveToIni();
}

IMdiMainForm* TVCLDevice::MainForm() const {
  return DeviceHostHooks().MainForm ? DeviceHostHooks().MainForm : FMainForm;
}

void TVCLDevice::Activate() { DeviceList().SetActive(this); }

bool TVCLDevice::IsActive() { return DeviceList().Active() == this; }

void TVCLDevice::UpdateBusy() { FBusyFilter.Feed(FThread->IsBusy()); }

void TVCLDevice::ShowStatusFrame(bool Show) {
  if (Show == FStatusShown) return;
  FStatusShown = Show;
  if (DeviceHostHooks().StatusFrame) DeviceHostHooks().StatusFrame(*this, Show);
}

void TVCLDevice::TimeToFileStamp(TDateTime Time, std::string& Text) {
  const TDateTimeParts t = DecodeDateTime(Time);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
  Text = buf;
}

int TVCLDevice::GetPermission() { return IsConnected() ? static_cast<int>(FThread->GetPermission()) : 0; }

int32_t TVCLDevice::GetWorkList(std::string& Xml) {
  FThread->GetWorkListXml(Xml);
  return 0;
}

void TVCLDevice::AddRecordFile(const std::string& Contener, const std::string& FileName) {
  FFileList->AddFile(Contener, FileName);
}

bool TVCLDevice::HasRecordFile(const std::string& Contener, const std::string& FileName) {
  return FFileList->FindFile(Contener, FileName);
}

bool TVCLDevice::HoldsListedRecording(const std::string& Contener, const TListedRecording& Listed) {
  return FFileList->HoldsListed(Contener, Listed);
}

TDoObject* TVCLDevice::ReadStatus(TDoTarget Target) {
  if (!OnLine) return nullptr;
  Connect();
  return IsConnected() ? FThread->ReadStatus(Target) : nullptr;
}

TDoObject* TVCLDevice::ReadRecording(TDoTarget Target, const std::string& Contener, const std::string& Destination,
                                     const std::string& RemoteName) {
  // A folder of the device's that the disk does not let be made is said with its own
  // reason; the driver's failure to write into it would name only a later step.
  if (const std::string folder = ExtractFilePath(Destination); folder.rfind(GetPath(), 0) == 0)
    MakeDownloadFolder(folder);
  // The user asks for it: a recording given up is tried afresh, also by the scans.
  if (Target.Window != GetWnd()) {
    FSupervisor.Asked(RemoteName);
    return FThread->ReadRecording(Target, Contener, RemoteName, Destination, Settings().ComtradeMode);
  }
  TDoObject* job = FThread->ReadRecording(Target, Contener, RemoteName, Destination, Settings().ComtradeMode);
  if (!job) return nullptr;
  FReading.Expect(Contener, RemoteName);
  ++FOwnReads.Queued;
  return job;
}

bool TVCLDevice::GetContenerCaps(const std::string& Contener, TContenerCaps& Caps) {
  Caps = TContenerCaps();
  const TContener* c = FConteners.Find(Contener);
  if (!c) return false;
  Caps = {c->Def.CanDelAll, c->Def.CanAckAll, c->Def.CanTest, c->Def.CanDisable, c->Def.ArchiwExists};
  return true;
}

void TVCLDevice::ShowStartRecorder(const std::string& Contener, QWidget* Window) {
  corvanta::ShowStartRecorder(*this, Contener, FDescription.Name + ": " + FConteners.GetCaption(Contener),
                              Window ? Window : dynamic_cast<QWidget*>(MainForm()));
}

// ---- TVCLDevice: timers and replies ------------------------------------------------------------

void TVCLDevice::RepostTick() {
  // The busy lamp is fed here too, so it follows the thread even without idle updates;
  // the main window hears when it changed (nothing else would tell it).
  const bool busy = IsBusy();
  UpdateBusy();
  const bool lamp = IsBusy() != busy;
  if (lamp) TellMainWindow();
  const bool working = FThread->IsBusy();
  // A job that only waits (a silent device's opening waits many seconds for its answer)
  // changes nothing the strip shows: it hears when something changes, looked for less
  // and less often. A window of the device's own hears twice a second, as its lamp
  // follows how long the jobs have waited.
  const TThreadView view = ThreadView();
  if (!working || FRepostOwed || lamp || view != FPostedView || HasDeviceWindows(GetWnd())) {
    PostOnly(WM_DEVTHREAD_STATE, 0, 0);
    FRepostOwed = false;
    FPostedView = view;
    FRepostTimer.SetInterval(kRepostMs);
  } else {
    FRepostTimer.SetInterval(std::min(2 * FRepostTimer.Interval(), kLongestRepostMs));
  }
  // An idle device's windows have its state after a tick that found its busy lamp
  // settled (two at most); a fleet waiting off line then runs no timers at all.
  if (working) FQuietReposts = 0;
  else if (++FQuietReposts >= 2 || IsBusy() == working) FRepostTimer.SetEnabled(false);
}

void TVCLDevice::TellMainWindow() {
  if (uintptr_t main = DeviceHostHooks().MainWindow) PostMessageTo(main, 2025, reinterpret_cast<uintptr_t>(this), 0);
}

void TVCLDevice::StatusTick() {
  // Another program kept the folder: once it lets go, what was downloaded here meanwhile
  // gets its index entries at once, never a set left without its entry.
  if (!FServedBy.empty() && MayWriteFolder(false)) FFileList->LoadAgainNow();
  FollowLinkWait();
  if (WaitsOutPause() || WaitsForOpening()) return;
  if (OnLine && (Settings().DeviceMonitor || FStatusShown)) ReadStatus(MakeDoTarget(GetWnd(), WM_DEVJOB_STATUS));
  WaitsForOpening();  // the opening it may have queued
}

void TVCLDevice::ScanTick() {
  // A connection that held for the longest pause shows the device works, also one with
  // nothing to fetch: what was given up is due again.
  if (FSupervisor.HeldLong()) EndPauseWait();
  const TDeviceSettings settings = Settings();
  FScanTimer.SetInterval(static_cast<int>(std::lround(settings.ScanTime * 1000)));
  FollowLinkWait();
  if (WaitsOutPause() || WaitsForOpening()) return;
  if (settings.ScanFlag && OnLine) Scan();
  WaitsForOpening();
}

bool TVCLDevice::WaitsOutPause() {
  // Connected after failures, a device still counts them (only working resets them).
  if (!OnLine || FSupervisor.MayOpen() || IsConnected()) return false;
  const int left = static_cast<int>(std::min<uint32_t>(FSupervisor.WaitMs(), INT_MAX));
  FStatusTimer.Defer(left);
  FScanTimer.Defer(left);
  return true;
}

bool TVCLDevice::WaitsForOpening() {
  // Each tick would only find the opening pending: a device that does not answer keeps
  // one on its way for many seconds, and a fleet of them would keep the program awake.
  if (!OnLine || !FThread->HasJob(cmOPEN)) return false;
  // Bounded, should its answer never come: the ticks then look again.
  const int wait = static_cast<int>(std::min<uint32_t>(TLinkRetry::LongestPauseMs(), INT_MAX));
  FStatusTimer.Defer(wait);
  FScanTimer.Defer(wait);
  FOpeningWait = true;
  return true;
}

void TVCLDevice::OpeningAnswered(bool Reply) {
  if (FOpeningWait) {
    if (FThread->HasJob(cmOPEN)) return;
    FOpeningWait = false;
    EndPauseWait();
  }
  // A failed opening starts a pause: the ticks wait for its end at once.
  if (Reply) WaitsOutPause();
}

void TVCLDevice::EndPauseWait() {
  FStatusTimer.EndDefer();
  FScanTimer.EndDefer();
}

void TVCLDevice::FollowLinkWait() {
  std::string until, why;
  const uint32_t tick = FSupervisor.Retry().RetryTick();
  if (OnLine && !FSupervisor.MayOpen() && !IsConnected()) {
    // The time is taken once a pause: asked again, it would wander by rounding.
    until = tick == FLinkWait.RetryTick && !FLinkWait.Until.empty() ? FLinkWait.Until : ClockText(FSupervisor.WaitMs());
    why = PaneTrimMarkers(FSupervisor.PauseReason());
  }
  if (until == FLinkWait.Until && why == FLinkWait.Why) return;
  FLinkWait = {tick, until, why};
  FDeviceNode->UpdateText();
  PostToWindows(WM_DEV_STATE, 0, 0);  // the status strip reads it
}

void TVCLDevice::WndProc(TGuiMessage& Message) {
  TDoObject* job = Message.Msg >= WM_DEVJOB_FIRST && Message.Msg <= WM_DEVJOB_LAST ? JobOf(Message) : nullptr;
  const bool ok = job && job->ResultCode == 0;
  const std::string& name = FDescription.Name;
  switch (Message.Msg) {
    case WM_DEVJOB_DONE:
      if (job) DoneReply(*job);
      break;
    case WM_DEVJOB_OPEN:
      // An opening the user overtook by closing shows nothing: the close comes next.
      if (FSupervisor.CloseQueued()) break;
      if (Settings().ShowStatusFrame) ShowStatusFrame(true);
      // One line when the device connects (a failure has its own); of the openings after
      // a failure, only the first until the device works again.
      if (FSupervisor.SayOpened(ok)) DoneReply(*job);
      break;
    case WM_DEVJOB_CLOSE:
      if (Settings().ShowStatusFrame) ShowStatusFrame(false);
      break;
    case WM_DEV_CLOSEFRAME:
      ShowStatusFrame(false);
      break;
    case WM_DEVJOB_TIME:
      if (ok) WritePipe({TSeverity::Normal, name, TreeActText("TXT_RdTime") + ":" + job->GetOutStr()});
      break;
    case WM_DEVJOB_LOGIN:
      if (ok) LoginReply(*this, *job);
      break;
    case WM_DEVJOB_STATUS:
      if (job) StatusReply(*job);
      break;
    case WM_DEVJOB_RECREAD:
      if (!job) break;
      if (job->Target.Window == GetWnd()) ++FOwnReads.Answered;
      RecReadReply(*job);
      break;
    case WM_DEVJOB_RECLIST:
      if (ok) RecListReply(*job);
      break;
    case WM_DEVJOB_RECACK:
      // Whoever asked, the recordings window or the download's own: said as it went (a
      // failure has its line from the policy).
      if (ok) WritePipe({TSeverity::Normal, name, AckDoneText(*job)});
      break;
    case WM_DEVJOB_COMMAND:
      if (ok) WritePipe({TSeverity::Normal, name, TreeActText("TXT_WykonanoKomende") + " \"" + job->GetCaption() + "\""});
      // The recorder listed its working folder anew: so does the file list, what is on disk.
      if (ok && job->GetCode() == cmREC_BUILDMAINSPS) FFileList->Rebuild();
      break;
    case WM_DEVJOB_SHOWRESULT:
      if (ok) {
        const std::string out = job->GetOutStr();
        const TPaneMessage err = PaneDriverMessage(job->GetErrStr());
        if (!out.empty()) WritePipe({TSeverity::Normal, name, job->GetCaption() + ": " + out});
        else WritePipe({err.Severity, name, job->GetCaption() + ": " + (err.Text.empty() ? "OK" : err.Text)});
      }
      break;
    case WM_DEVJOB_EXECSHELL:
      if (ok) {
        std::string params;
        for (size_t i = 0; i < job->Params().size(); ++i) params += (i ? "," : "") + job->Params()[i];
        const std::string out = job->GetOutStr();
        WritePipe({TSeverity::Normal, name, params + ": " + (out.empty() ? "Ok" : out)});
      }
      break;
    case WM_DEVTHREAD_STATE:
      UpdateBusy();
      ArmRepost();  // the windows follow the thread
      TellMainWindow();
      OpeningAnswered(false);  // also an opening dropped unanswered (a close drops the queue)
      break;
    default:
      break;
  }
  if (job) {
    CarryOut(FSupervisor.Finished(OutcomeOf(Message.Msg, *job)), *job);
    OpeningAnswered(job->GetCode() == cmOPEN);
    FollowLinkWait();
    if (Message.Msg == WM_DEVJOB_RECREAD || Message.Msg == WM_DEVJOB_RECLIST) OpenReadRecordings();
    // A result the user asked for is said in the pane, which shows for it.
    const bool asked = Message.Msg == WM_DEVJOB_DONE || Message.Msg == WM_DEVJOB_TIME ||
                       Message.Msg == WM_DEVJOB_COMMAND || Message.Msg == WM_DEVJOB_SHOWRESULT ||
                       Message.Msg == WM_DEVJOB_EXECSHELL;
    // An acknowledgement the user asked for comes from a window of the device.
    const bool askedAck = Message.Msg == WM_DEVJOB_RECACK && job->Target.Window != GetWnd();
    if (ok && ((asked && job->Target.Window == GetWnd()) || askedAck) && DeviceHostHooks().ShowResults)
      DeviceHostHooks().ShowResults();
    job->Released = true;
  }
}

bool TVCLDevice::MakeDownloadFolder(const std::string& Folder) {
  try {
    MakeFolders(Folder);
    return true;
  } catch (const ELinkRefused& e) {
    SayStorage(LinkRefusedText(e), {});
    return false;
  } catch (const EFileError& e) {
    SayStorage(ErrnoText(e.Code), NearestFolder(Folder));
    return false;
  }
}

bool TVCLDevice::StorageReady(const std::string& Folder) {
  // The container's folder is made where the device was set up; a disk that refused it
  // then (read-only, since made writable) is asked again before anything is fetched.
  if (!MakeDownloadFolder(Folder)) return false;
  if (const std::string reason = NotWritable(Folder); !reason.empty()) {
    SayStorage(reason, Folder);
    return false;
  }
  if (FStorage.Full && FreeBytes(Folder) <= FStorage.FreeAtFailure) return false;
  FStorage.Full = false;
  return true;
}

void TVCLDevice::StorageFailed(const std::string& Folder, const std::string& Reason) {
  FStorage.Full = true;
  FStorage.FreeAtFailure = FreeBytes(Folder);
  // The driver's text is the reason and, in quotes, the folder that refused.
  const std::string text = PaneTrimMarkers(Reason);
  const size_t folderAt = text.find(": \""), end = text.rfind('"');
  if (text.empty()) return SayStorage(ErrnoText(ENOSPC), Folder);
  if (folderAt == std::string::npos || end < folderAt + 3) return SayStorage(text, Folder);
  SayStorage(text.substr(0, folderAt), text.substr(folderAt + 3, end - folderAt - 3));
}

void TVCLDevice::DiskRefused(int Code, const std::string& Folder) { SayStorage(ErrnoText(Code), Folder); }

void TVCLDevice::SayStorage(const std::string& Reason, const std::string& Folder) {
  if (Reason == FStorage.Said) return;
  FStorage.Said = Reason;
  WritePipe(PaneErrorLine(FDescription.Name, StorageLine(Reason, Folder)));
}

bool TVCLDevice::MayWriteFolder(bool Keep) {
  if (FFolderLock.Held()) return true;
  const bool free = FFolderLock.TryLock(GetPath() + kFolderLockName, Keep);
  // A link planted where the lock file goes: nothing is written to the folder then.
  if (!FFolderLock.Why().empty()) {
    SayStorage(LockRefusedText(GetPath() + kFolderLockName, FFolderLock.WhyOwner()), {});
    return false;
  }
  // A folder that takes no lock file takes no other file either: the disk checks say why.
  if (!free && FFolderLock.Error() == 0) {
    SetServedBy(FFolderLock.Owner());
    return false;
  }
  if (free && !Keep) FFolderLock.Release();
  // What the program that kept the folder downloaded, and what it left halfway when it
  // ended, is read as a start reads it.
  if (!FServedBy.empty()) FFileList->ReadAgain();
  SetServedBy({});
  return true;
}

void TVCLDevice::SetServedBy(const std::string& Owner) {
  if (Owner == FServedBy) return;
  FServedBy = Owner;
  FollowOnLine();
  if (!Owner.empty())
    WritePipe(PaneLine(TSeverity::Warning, FDescription.Name, TreeActText("TXT_ServedElsewhere") + ": " + Owner,
                       TLineEnd::LineFeed));
  FDeviceNode->UpdateText();
}

std::string TVCLDevice::AckDoneText(const TDoObject& Job) {
  // "*": every recording of the container.
  if (Job.RemoteName == "*") return TreeActText("TXT_AckAllDone") + ": " + Job.Contener;
  return TreeActText("TXT_AckDone") + ": " + Job.RemoteName;
}

void TVCLDevice::DoneReply(const TDoObject& Job) {
  if (Job.ResultCode != 0) return;
  const TPaneMessage err = PaneDriverMessage(Job.GetErrStr());
  WritePipe({err.Severity, FDescription.Name, Job.GetCaption() + ":" + (err.Text.empty() ? "OK" : err.Text)});
}

void TVCLDevice::StatusReply(const TDoObject& Job) {
  if (Job.ResultCode == 0) {
    try {
      auto list = LoadReply<TXNameValueList>(Job.GetOutStr());
      FStateTime = TickCount();
      FState.Clear();
      for (size_t i = 0; i < list->ChildCount(); ++i)
        if (const TXNameValue* v = list->GetItem(i)) FState.AddParam(v->XName(), v->Value);
    } catch (const std::exception& e) {
      WritePipe(PaneErrorLine(FDescription.Name, Job.GetCaption() + " - " + e.what()));
    }
  }
  PostToWindows(WM_DEV_STATE, 0, 0);
}

void TVCLDevice::RecReadReply(const TDoObject& Job) {
  const std::string& contener = Job.Contener;
  const std::string& remote = Job.RemoteName;
  FReading.Answered(contener, remote);
  if (Job.ResultCode == rc::LocalWriteError) return StorageFailed(GetPath() + contener + "/", Job.GetErrStr());
  // Another user's link or a folder took the name: said as this computer's refusal,
  // in the driver's words that name it, and fetched again by the next scan.
  if (Job.ResultCode == rc::LocalRefused) return SayStorage(PaneTrimMarkers(Job.GetErrStr()), {});
  // A failed download is counted in the common handling: a lost connection or a spoiled
  // answer is no broken recording, and a recording is skipped only once given up.
  if (Job.ResultCode != 0) return;
  const bool givenUpBefore = FSupervisor.DownloadCompleted(remote);
  if (!FConteners.Find(contener)) return;
  const std::string local = Job.GetOutStr();
  FFileList->AddFile(contener, local);
  int32_t id = 0;
  if (const TListedRecording* listed = FindListed(contener, remote)) {
    FFileList->SetListedAttribs(contener, local, *listed);
    id = listed->Id;
  }
  const TDeviceSettings settings = Settings();
  if (settings.ShowRecord) FReading.Brought({contener, local, id});
  if (settings.AckRzkFile) FThread->AckRecording(MakeDoTarget(GetWnd(), WM_DEVJOB_RECACK), contener, remote);
  WritePipe({TSeverity::Normal, FDescription.Name, TreeActText("TXT_OdczytPlik") + ":" + local});
  if (FHeld.CameBack(contener, remote))
    WritePipe({TSeverity::Warning, FDescription.Name, TreeActText("TXT_DeletedCameBack") + ": " + local});
  if (givenUpBefore) WritePipe({TSeverity::Normal, FDescription.Name, TreeActText("TXT_GivenUpArrived") + ": " + remote});
}

void TVCLDevice::OpenReadRecordings() {
  // A reading that brings many recordings opens one window, not one each: what the
  // device still lists or sends belongs to the same reading. The reopen list keeps the
  // user's own files.
  const std::vector<TReadRecording> read = FReading.TakeEnded(FThread->HasJob(cmREC_READLIST));
  if (read.empty()) return;
  const TReadRecording& newest = NewestRead(read);
  FFileList->OpenFile(newest.Contener, newest.Local, false);
  if (read.size() > 1)
    WritePipe(PaneLine(TSeverity::Info, FDescription.Name,
                       TreeActText("TXT_OpenedNewest") + " (" + std::to_string(read.size()) + "): " + newest.Local,
                       TLineEnd::LineFeed));
}

bool TVCLDevice::FetchesAgain(const std::string& Contener, const std::string& Remote, const std::string& Name) {
  return OnLine && Settings().ScanFlag && HoldsRecordings(FConteners.Find(Contener)) &&
         !FHeld.Holding(Contener, Remote, Name).empty();
}

void TVCLDevice::RecordingDeleted(const std::string& Contener, const std::string& Remote, const std::string& Name) {
  if (FetchesAgain(Contener, Remote, Name)) FHeld.Deleted(Contener, FHeld.Holding(Contener, Remote, Name));
}

bool TVCLDevice::ReadQueued(const std::string& Contener, const std::string& RemoteName) const {
  return FThread->HasDownload(Contener, RemoteName);
}

namespace {
TJobKind KindOf(uint32_t Msg) {
  switch (Msg) {
    case WM_DEVJOB_OPEN: return TJobKind::Open;
    case WM_DEVJOB_CLOSE: return TJobKind::Close;
    case WM_DEVJOB_STATUS: return TJobKind::Status;
    case WM_DEVJOB_RECLIST: return TJobKind::RecList;
    case WM_DEVJOB_RECREAD: return TJobKind::RecRead;
    case WM_DEVJOB_RECACK: return TJobKind::RecAck;
    default: return TJobKind::Other;
  }
}
}  // namespace

TJobOutcome TVCLDevice::OutcomeOf(uint32_t Msg, const TDoObject& Job) {
  TJobOutcome o;
  o.Kind = KindOf(Msg);
  o.Code = Job.ResultCode;
  o.ErrText = Job.GetErrStr();
  o.Command = Job.GetCommand();
  o.Own = Job.Target.Window == GetWnd();
  o.Cancelled = Job.Cancelled;
  o.EndedConnection = Job.EndedConnection;
  // The driver is asked only where the failure may have cost the connection.
  o.Connected = o.Code != 0 && o.Code != rc::CmmNotOpen && o.Kind != TJobKind::Open && IsConnected();
  o.OnLine = OnLine;
  o.Download = {Job.Contener, Job.RemoteName, Job.LocalName, Job.Binary};
  // A measurement window reads its definition, then its values, as often as it shows them.
  if (o.Kind == TJobKind::Other && (Job.GetCode() == cmMEASURE_GETDATA || Job.GetCode() == cmMEASURE_GETDEF))
    o.Kind = TJobKind::Measure;
  if (o.Code == 0) {
    const TDeviceSettings settings = Settings();
    o.Polls = OnLine && (settings.DeviceMonitor || FStatusShown);
    o.Scans = OnLine && settings.ScanFlag && HoldsAnyRecordings();
    o.OwnWorkQueued = FOwnReads.Queued > FOwnReads.Answered || FThread->HasJob(cmREC_READLIST);
  }
  return o;
}

void TVCLDevice::CarryOut(const TLinkActions& Actions, const TDoObject& Job) {
  if (GivenUpAsDamaged(Job)) {
    // Said once, and no time of a next try: the scan asks for it no more.
  } else if (!Actions.GivenUp.empty())
    WritePipe(GivenUpLine(FDescription.Name, Actions.GivenUp, kGiveUpTries, PaneTrimMarkers(Job.GetErrStr()),
                          Actions.GivenUpDueMs));
  if (Actions.SayError) LogJobError(Job);
  if (Actions.SayNoAck)
    WritePipe(PaneLine(TSeverity::Info, FDescription.Name, TreeActText("TXT_NoAck"), TLineEnd::LineFeed));
  if (Actions.PauseOver) EndPauseWait();
  if (Actions.Resume) ResumeDownloads();
}

bool TVCLDevice::GivenUpAsDamaged(const TDoObject& Job) {
  if (Job.GetCode() != cmREC_READ || Job.ResultCode == 0 || Job.Target.Window != GetWnd()) return false;
  // A damaged recording is tried as often as any other failure before it is given up (a
  // spoiled answer may read so once); given up after tries that all failed the same way,
  // the driver says whether the device holds it damaged, and a damaged one stays so,
  // whenever it is listed again. Tries that failed differently met a link that spoils
  // answers: the recording waits and is tried again as any other given up.
  const std::string& remote = Job.RemoteName;
  if (!FSupervisor.Retry().GivenUp.count(remote) || !FSupervisor.FailedAlike(remote) ||
      !FThread->IsRecordingCorrupted(Job.ResultCode))
    return false;
  if (FSupervisor.GiveUpForGood(remote))
    WritePipe(PaneErrorLine(FDescription.Name, TreeActText("TXT_RecordingDamaged") + ": " + remote + " (" +
                                                   PaneTrimMarkers(Job.GetErrStr()) + ")"));
  return true;
}

void TVCLDevice::ResumeDownloads() {
  const TResumed resumed = FSupervisor.Resume([this](const TDownload& D) -> std::string {
    // Fetched or queued meanwhile (by a scan, or asked for again): not fetched twice.
    const TListedRecording* listed = FindListed(D.Contener, D.Remote);
    if (ReadQueued(D.Contener, D.Remote) || (listed && FFileList->HoldsListed(D.Contener, *listed))) return {};
    const TDoObject* again =
        FThread->ReadRecording(MakeDoTarget(GetWnd(), WM_DEVJOB_RECREAD), D.Contener, D.Remote, D.Local, D.Binary);
    if (!again) return {};
    FReading.Expect(D.Contener, D.Remote);
    ++FOwnReads.Queued;
    return again->GetCommand();
  });
  const size_t gone = resumed.GivenUp.size();
  if (gone > 0) {
    // One line however many: the first names and how many there are.
    constexpr size_t kNamesShown = 10;
    std::string names;
    for (size_t i = 0; i < std::min(gone, kNamesShown); ++i) names += (i ? ", " : "") + resumed.GivenUp[i].Remote;
    if (gone > kNamesShown) names += ", ...";
    WritePipe(PaneErrorLine(FDescription.Name, TreeActText("TXT_ResumeGivenUp") + " (" + std::to_string(gone) + "): " + names +
                                                   RetryAtText(TLinkRetry::LongestPauseMs())));
  }
  if (resumed.Queued > 0)
    WritePipe({TSeverity::Normal, FDescription.Name, TreeActText("TXT_ResumeDownload") + " (" + std::to_string(resumed.Queued) + ")"});
}

bool TVCLDevice::HasStoredVariant(const std::string& Contener, const std::string& Name, int Rank) {
  // Recordings triggered in the same millisecond share their standard name, and the
  // driver keeps them apart under its free variants ("_1", "_2", ...): the one of Rank
  // among them in the list is on disk when that many variants before it are too.
  const std::filesystem::path name(Name);
  for (int n = 0; n <= Rank; ++n) {
    const std::string suffix = n == 0 ? std::string() : "_" + std::to_string(n);
    if (!FFileList->FindFile(Contener, name.stem().string() + suffix + name.extension().string())) return false;
  }
  return true;
}

void TVCLDevice::RememberListed(const std::string& Contener, const TRecorderInfoList& List) {
  auto& listed = FListed[Contener];
  listed.reserve(std::max(listed.size(), List.ChildCount()));
  for (size_t i = 0; i < List.ChildCount(); ++i)
    if (const TRecorderInfoItem* item = List.GetItem(i)) {
      TListedRecording& l = listed[item->RmtName];
      l.Id = item->ID;
      l.RmtName = item->RmtName;
      l.PcFileName = item->PcFileName;
      l.Reason = item->Reason;
    }
}

const TListedRecording* TVCLDevice::FindListed(const std::string& Contener, const std::string& Remote) const {
  const auto contener = FListed.find(Contener);
  if (contener == FListed.end()) return nullptr;
  const auto listed = contener->second.find(Remote);
  return listed == contener->second.end() ? nullptr : &listed->second;
}

void TVCLDevice::RecListReply(const TDoObject& Job) {
  const bool mainList = Job.GetCode() == cmREC_READLIST;
  const std::string& contener = Job.Contener;
  // The driver sends no list for a container without recordings: nothing to fetch, no error.
  // The text is read where the job holds it: the recordings window has read it already.
  if (Job.ReadOutStr([](const std::string& Text) { return Text.empty(); })) {
    if (mainList) FHeld.Listed(contener, {});
    return;
  }
  const bool download = Settings().ScanFlag && mainList;
  // Read on the device's thread already, unless the text does not read.
  std::shared_ptr<const TRecorderInfoList> list = Job.RecorderList;
  try {
    if (!list) list = Job.ReadOutStr([](const std::string& Text) { return LoadReply<TRecorderInfoList>(Text); });
  } catch (const std::exception& e) {
    if (download) WritePipe(PaneErrorLine(FDescription.Name, Job.GetCaption() + " - " + e.what()));
    return;
  }
  // Every list the device answers, also the recordings window's and an archive day's,
  // names the recordings a download may fetch.
  RememberListed(contener, *list);
  if (mainList) {
    std::vector<THeldRecordings::TItem> held;
    for (size_t i = 0; i < list->ChildCount(); ++i)
      if (const TRecorderInfoItem* item = list->GetItem(i)) held.push_back({item->RmtName, item->PcFileName});
    FHeld.Listed(contener, std::move(held));
  }
  // Archive lists share the reply number; only the main list downloads by itself.
  if (!download) return;
  // A download into a container the file list does not keep would be fetched at every scan.
  if (!HoldsRecordings(FConteners.Find(contener))) return;
  // Another program that downloads into this folder already fetches these.
  if (!MayWriteFolder(true)) return;
  if (!StorageReady(GetPath() + contener + "/")) return;
  const std::string destination = GetPath() + contener + "/*";
  std::map<std::string, int> sameName;  // items so far of each local name
  // Recordings whose last failure was the link's wait behind the others: whichever is
  // fetched first meets a fault at the same point of every connection.
  // The rank of an item among those of its local name follows the list's order.
  std::vector<std::pair<const TRecorderInfoItem*, int>> items, behind;
  for (size_t i = 0; i < list->ChildCount(); ++i) {
    const TRecorderInfoItem* item = list->GetItem(i);
    if (!item) continue;
    const int rank = item->PcFileName.empty() ? 0 : sameName[item->PcFileName]++;
    (FSupervisor.Retry().Behind(item->RmtName) ? behind : items).push_back({item, rank});
  }
  items.insert(items.end(), behind.begin(), behind.end());
  bool fetching = false;
  for (const auto& [item, rank] : items) {
    // On disk: downloaded as the item the device lists (whatever name the set got, also
    // when the device lists one recording twice), or, for sets that do not say how they
    // were listed, under its standard name or the variant of its rank. One whose download
    // failed is not on disk, whichever variants others of its millisecond took meanwhile.
    if (FFileList->HoldsListed(contener, {item->ID, item->RmtName, item->PcFileName, {}})) continue;
    if (!item->PcFileName.empty() && !FSupervisor.Retry().FailedBefore(item->RmtName) &&
        HasStoredVariant(contener, item->PcFileName, rank))
      continue;
    if (!FSupervisor.Retry().MayFetch(item->RmtName)) continue;
    fetching = true;
    if (ReadQueued(contener, item->RmtName)) continue;
    ReadRecording(MakeDoTarget(GetWnd(), WM_DEVJOB_RECREAD), contener, destination, item->RmtName);
  }
  // Everything is on disk (or given up): a disk that refuses files again later is news again.
  if (!fetching) FStorage.Said.clear();
}

// ---- TServiceDefs ----------------------------------------------------------------------------------

namespace {
// The driver's definition of DevType read; nullptr for none. Errors are the reader's.
std::unique_ptr<TCRV3ServiceDef> ReadServiceDef(const TDevDllObj& Driver, const std::string& DevType) {
  const std::string text = Driver.GetCommandList(DevType);
  return text.empty() ? nullptr : LoadReply<TCRV3ServiceDef>(text);
}
}  // namespace

std::shared_ptr<TCRV3ServiceDef> TServiceDefs::Get(const std::string& DevType, std::string& Error) {
  Error.clear();
  const std::shared_ptr<TDevDllObj> driver = DevDllList().FindByDevType(DevType);
  if (!driver) return nullptr;
  TEntry& entry = FItems[DevType];
  if (std::shared_ptr<TCRV3ServiceDef> def = entry.Def.lock(); def && entry.Driver.lock() == driver) return def;
  entry = {};
  std::shared_ptr<TCRV3ServiceDef> def;
  try {
    def = ReadServiceDef(*driver, DevType);
  } catch (const std::exception& e) {
    Error = e.what();
    return nullptr;
  }
  if (def) entry = {driver, def};
  return def;
}

namespace {
// Copies the texts of Fresh into Old where both hold the same element at the same place:
// the objects the devices' nodes, actions and strips refer to stay, only their texts change.
void CopyServiceTexts(TCRV3ServiceDef& Old, const TCRV3ServiceDef& Fresh) {
  const size_t count = std::min(Old.ChildCount(), Fresh.ChildCount());
  for (size_t i = 0; i < count; ++i) {
    if (Old.IsNode(i) && Fresh.IsNode(i)) {
      TCRV3ServiceDefNode& o = *Old.NItems(i);
      const TCRV3ServiceDefNode& f = *Fresh.NItems(i);
      o.Caption = f.Caption;
      for (size_t j = 0; j < std::min(o.ChildCount(), f.ChildCount()); ++j) {
        if (!ChildIs<TCRV3ServiceDefItem>(o, j) || !ChildIs<TCRV3ServiceDefItem>(f, j)) continue;
        TCRV3ServiceDefItem& oi = *o.Items(j);
        const TCRV3ServiceDefItem& fi = *f.Items(j);
        if (oi.CommandName() != fi.CommandName()) continue;
        oi.Caption = fi.Caption;
        oi.InputMsgTxt = fi.InputMsgTxt;
        // A file dialog's filter is a text of the language too ("Pliki firmware|*.zip|...");
        // a fixed file name the driver gives is the same in every language.
        oi.FileName = fi.FileName;
      }
    } else if (Old.IsContener(i) && Fresh.IsContener(i)) {
      if (Old.CItems(i)->ContenerName() == Fresh.CItems(i)->ContenerName()) Old.CItems(i)->Caption = Fresh.CItems(i)->Caption;
    } else if (Old.IsStatusItem(i) && Fresh.IsStatusItem(i)) {
      if (Old.SItems(i)->XName() == Fresh.SItems(i)->XName()) Old.SItems(i)->Caption = Fresh.SItems(i)->Caption;
    }
  }
}
}  // namespace

void TServiceDefs::Retranslate() {
  for (auto it = FItems.begin(); it != FItems.end();) {
    const std::shared_ptr<TCRV3ServiceDef> def = it->second.Def.lock();
    const std::shared_ptr<TDevDllObj> driver = it->second.Driver.lock();
    if (!def || !driver) {
      it = FItems.erase(it);
      continue;
    }
    // None or unreadable: the texts stay as they were; the definition was read once already.
    try {
      if (const std::unique_ptr<TCRV3ServiceDef> fresh = ReadServiceDef(*driver, it->first)) CopyServiceTexts(*def, *fresh);
    } catch (const std::exception&) {
    }
    ++it;
  }
}

// ---- TVCLDeviceList ------------------------------------------------------------------------------

TVCLDeviceList::TVCLDeviceList() = default;

bool TVCLDeviceList::Remove(TVCLDevice* Device) {
  // From the end: the program's end frees the devices from the last back.
  for (size_t i = FItems.size(); i-- > 0;)
    if (FItems[i] == Device) {
      Delete(i);
      return true;
    }
  return false;
}

void TVCLDeviceList::Delete(size_t Index) {
  if (Index >= FItems.size()) return;
  if (FActive == FItems[Index]) FActive = nullptr;
  FItems.erase(FItems.begin() + static_cast<ptrdiff_t>(Index));
}

TVCLDevice* TVCLDeviceList::FindByName(const std::string& Name) const {
  for (TVCLDevice* d : FItems)
    if (d->Description().Name == Name) return d;
  return nullptr;
}

void TVCLDeviceList::SetActive(TVCLDevice* Device) {
  if (TVCLDevice* old = FActive) {
    FActive = nullptr;
    old->RefreshNode();
  }
  FActive = Device;
  if (Device) Device->RefreshNode();
  if (OnActiveChange) OnActiveChange();
}

void TVCLDeviceList::RetranslateServiceDefs() {
  FServiceDefs.Retranslate();
  for (TVCLDevice* device : FItems) device->RetranslateServiceDef();
}

void TVCLDeviceList::ClrPickupAll() {
  for (TVCLDevice* d : FItems)
    if (d->IsConnected()) d->DevThread().ClearPickup(MakeDoTarget(d->GetWnd(), WM_DEVJOB_DONE));
}

void TVCLDeviceList::UpdateBusyState() {
  for (TVCLDevice* d : FItems) d->UpdateBusy();
}

uintptr_t TVCLDeviceList::Handle() {
  if (!FTarget) FTarget = std::make_unique<TQtMessageTarget>([this](TGuiMessage& m) { WndProc(m); });
  return FTarget->Handle();
}

void TVCLDeviceList::WndProc(TGuiMessage& Message) {
  if (Message.Msg == WM_DEVLIST_RELOAD)
    for (TVCLDevice* d : FItems) d->RefreshFileList();
}

TVCLDeviceList& DeviceList() {
  static TVCLDeviceList list;
  return list;
}

}  // namespace corvanta
