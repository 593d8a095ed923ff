#pragma once
// The device object: everything the program keeps for one device of the tree while it
// runs (its worker thread, message target, service definition, containers, state and
// timers), the interfaces that device windows receive, and the device list.

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <unordered_map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "CorvantaDef.h"
#include "DateTime.h"
#include "DeviceSettings.h"
#include "DvkDevDll.h"
#include "FolderLock.h"
#include "PaneMarkup.h"
#include "DeviceClock.h"
#include "DeviceReading.h"
#include "DeviceSupervisor.h"
#include "HeldRecordings.h"
#include "PublicCommands.h"
#include "QtMessageTarget.h"
#include "TreeAct.h"

class QWidget;

namespace corvanta {

class TRecorderInfoList;

// Reply messages of the device jobs (wParam the finished job, lParam its code).
constexpr uint32_t WM_DEVJOB_FIRST = 1324;
constexpr uint32_t WM_DEVJOB_OPEN = 1327;
constexpr uint32_t WM_DEVJOB_CLOSE = 1328;
constexpr uint32_t WM_DEVJOB_TIME = 1329;
constexpr uint32_t WM_DEVJOB_LOGIN = 1330;
constexpr uint32_t WM_DEVJOB_STATUS = 1331;
constexpr uint32_t WM_DEVJOB_RECREAD = 1337;
constexpr uint32_t WM_DEVJOB_RECLIST = 1338;
constexpr uint32_t WM_DEVJOB_RECACK = 1339;
constexpr uint32_t WM_DEVJOB_COMMAND = 1344;
constexpr uint32_t WM_DEVJOB_SHOWRESULT = 1345;
constexpr uint32_t WM_DEVJOB_EXECSHELL = 1346;
constexpr uint32_t WM_DEVJOB_LAST = 1523;
// Messages of the device object to its windows and of the main window to the list.
constexpr uint32_t WM_DEV_CLOSEFRAME = 2026;
constexpr uint32_t WM_DEV_FILELIST = 2028;
constexpr uint32_t WM_DEV_STATE = 2031;
constexpr uint32_t WM_DEVLIST_RELOAD = 2032;

// The job a reply message carries as its object; nullptr for a message without one.
inline TDoObject* JobOf(const TGuiMessage& Message) {
  TDoObject* const* job = Message.ObjectAs<TDoObject*>();
  return job ? *job : nullptr;
}

// A Boolean that changes its output only after its input has been stable for longer
// than the hold time. The clock is a parameter so the hold can be tested.
class TSignalFilter {
public:
  using TClock = std::function<uint32_t()>;
  explicit TSignalFilter(uint32_t AHoldTime, TClock AClock = TickCount)
      : HoldTime(AHoldTime), FClock(std::move(AClock)), ChangeTime(FClock()) {}
  void Feed(bool Input);
  bool GetOutput() const { return Output; }

  uint32_t HoldTime;

private:
  TClock FClock;
  bool Output = false;
  uint32_t ChangeTime;
  bool LastInput = false;
};

struct TContenerCaps {
  bool CanDelAll = false;
  bool CanAckAll = false;
  bool CanTest = false;
  bool CanDisable = false;
  bool IsArchiw = false;
};

// What the device object needs of its file list (the recordings on this computer, by
// container). The recordings window's list takes this place through the factory hook.
// How a device lists one recording: what tells it from the others wherever it lies.
struct TListedRecording {
  int32_t Id = 0;
  std::string RmtName;
  std::string PcFileName;
  std::string Reason;
};

class IDeviceFileList {
public:
  virtual ~IDeviceFileList() = default;
  virtual void SetRootDir(const std::string& Folder) = 0;
  virtual void SetEvDefFileName(const std::string& FileName) = 0;
  // Kind: 1 COMTRADE, 2 events, 0 anything else.
  virtual void AddContener(const std::string& Name, int Kind) = 0;
  virtual void ScanContener(const std::string& Name) = 0;
  // The first look reads what is on disk, so that nothing on disk is fetched again.
  virtual bool FindFile(const std::string& Contener, const std::string& FileName) = 0;
  virtual void AddFile(const std::string& Contener, const std::string& FileName) = 0;
  // Opens a file of the list in a viewer (SHOW_RECORD); false when nothing could. The
  // program's own opens stay out of the recently opened files, which keep the user's.
  virtual bool OpenFile(const std::string& Contener, const std::string& FileName, bool Remember) = 0;
  // A downloaded recording: how the device listed it goes into its .inf, where the file
  // list reads it; when the .inf gives no number, the listed number and reason too.
  virtual void SetListedAttribs(const std::string& /*Contener*/, const std::string& /*FileName*/,
                                const TListedRecording& /*Listed*/) {}
  // Whether a recording on disk was downloaded as the one the device lists so.
  virtual bool HoldsListed(const std::string& /*Contener*/, const TListedRecording& /*Listed*/) { return false; }
  // The folders are read again at the next look: what was put back is listed, what went
  // leaves (a new folder, a refresh of the tree).
  virtual void Rebuild() {}
  // Another program kept the folders until now: they are read again at the next look.
  virtual void ReadAgain() {}
  // The same at once, the indexes written with what this program downloaded meanwhile.
  virtual void LoadAgainNow() {}
};

// The names of the recordings of each container, in memory: the list the device uses
// until a fuller one is installed.
class TDeviceFileNames : public IDeviceFileList {
public:
  void SetRootDir(const std::string& Folder) override { RootDir = Folder; }
  void SetEvDefFileName(const std::string& FileName) override { EvDefFileName = FileName; }
  void AddContener(const std::string& Name, int Kind) override { Kinds[Name] = Kind; }
  void ScanContener(const std::string&) override {}
  bool FindFile(const std::string& Contener, const std::string& FileName) override;
  void AddFile(const std::string& Contener, const std::string& FileName) override;
  bool OpenFile(const std::string&, const std::string&, bool) override { return false; }
  void SetListedAttribs(const std::string& Contener, const std::string& FileName,
                        const TListedRecording& Listed) override;
  bool HoldsListed(const std::string& Contener, const TListedRecording& Listed) override;

  std::string RootDir;
  std::string EvDefFileName;
  std::map<std::string, int> Kinds;
  std::map<std::string, std::set<std::string>> Files;
  std::map<std::string, std::set<std::tuple<int32_t, std::string, std::string>>> Listed;
};

// Makes each device's file list; empty: TDeviceFileNames.
extern std::function<std::unique_ptr<IDeviceFileList>(TVCLDevice&)> DeviceFileListFactory;

// One recording container of a device's service definition.
class TContener {
public:
  TContener(TVCLDevice& ADevice, TCRV3ContenerDef& ADef) : Def(ADef), FDevice(ADevice) {}
  const std::string Name() const { return Def.ContenerName(); }
  int Kind() const;
  // Existing: sub-folders known to be there (nullptr: none known). 0, or the errno of the
  // folder that could not be made.
  int EnsureFolder(const std::vector<std::string>* Existing = nullptr) const;
  void Register(IDeviceFileList& FileList) const { FileList.AddContener(Name(), Kind()); }

  TCRV3ContenerDef& Def;

private:
  TVCLDevice& FDevice;
};

class TContenerList {
public:
  TContener* AddNew(TVCLDevice& Device, TCRV3ContenerDef& Def);
  TContener* Find(const std::string& Name) const;
  std::string GetCaption(const std::string& Name) const;
  bool GetRecStateMode(const std::string& Name) const;
  size_t Count() const { return FItems.size(); }
  TContener* GetItem(size_t i) const { return FItems.at(i).get(); }

private:
  std::vector<std::unique_ptr<TContener>> FItems;
};

class IMdiMainForm;

// ---- the interfaces device windows receive -----------------------------------------

class IDeviceInterf {
public:
  virtual ~IDeviceInterf() = default;
  virtual void GetName(std::string& Name) = 0;
  virtual void GetPath(std::string& Path) = 0;
  virtual uintptr_t GetWnd() = 0;
  virtual void TimeToFileStamp(TDateTime Time, std::string& Text) = 0;
  virtual int GetJobState(uintptr_t Window) = 0;
  virtual bool IsConnected() = 0;
  virtual bool IsBusy() = 0;
  virtual bool IsActive() = 0;
  virtual bool GetOnLine() = 0;
  virtual double GetProgress() = 0;
  virtual int GetPermission() = 0;
  virtual void CancelJob() = 0;
  virtual int32_t GetWorkList(std::string& Xml) = 0;
  virtual void GetQueueHead(int& Count, std::string& Command) = 0;
  virtual void ReleaseJobs(const std::vector<int32_t>& Ids) = 0;
  virtual void GetEvDefFileName(std::string& Name) = 0;
  virtual TDeviceStateObject& GetStateObject() = 0;
  // The settings the device and its windows decide by now.
  virtual TDeviceSettings Settings() const = 0;
  virtual void AddRecordFile(const std::string& Contener, const std::string& FileName) = 0;
  virtual bool HasRecordFile(const std::string& Contener, const std::string& FileName) = 0;
  // Whether a recording on disk was downloaded as the one the device lists so.
  virtual bool HoldsListedRecording(const std::string& /*Contener*/, const TListedRecording& /*Listed*/) {
    return false;
  }
  virtual TDoObject* ReadVersion(TDoTarget Target) = 0;
  virtual TDoObject* ReadEventDefs(TDoTarget Target) = 0;
  virtual TDoObject* ReadStatus(TDoTarget Target) = 0;
  virtual TDoObject* ReadDeviceInfo(TDoTarget Target) = 0;
  virtual void GetErrStr(int32_t Code, std::string& Text) = 0;
  // While the device is left to a pause after failures: when it is tried again (the local
  // time, "hh:mm:ss") and why; both empty otherwise.
  virtual void GetLinkWait(std::string& Until, std::string& Why) {
    Until.clear();
    Why.clear();
  }
};

class IDevStatusInterface : public virtual IDeviceInterf {
public:
  virtual const std::vector<TCRV3StatusItemDef*>& GetStatusDefs() = 0;
};

class ICRV3RecControlInterf : public virtual IDeviceInterf {
public:
  virtual bool GetRecStateMode(const std::string& Contener) = 0;
  virtual TDoObject* StartRecorder(TDoTarget Target, const std::string& Contener, char Mode) = 0;
};

class ICRV3RecorderInterf {
public:
  virtual ~ICRV3RecorderInterf() = default;
  virtual TDoObject* AckRecording(TDoTarget Target, const std::string& Contener, const std::string& Name) = 0;
  virtual TDoObject* MoveToArchive(TDoTarget Target, const std::string& Contener, const std::string& Name) = 0;
  virtual TDoObject* AckAll(TDoTarget Target, const std::string& Contener) = 0;
  virtual TDoObject* DeleteRecording(TDoTarget Target, const std::string& Contener, const std::string& Name) = 0;
  virtual TDoObject* ClearRecorder(TDoTarget Target, const std::string& Contener, char Mode) = 0;
  virtual TDoObject* ReadRecordingList(TDoTarget Target, const std::string& Contener) = 0;
  virtual TDoObject* ReadArchiveFolders(TDoTarget Target, const std::string& Contener) = 0;
  virtual TDoObject* ReadArchiveList(TDoTarget Target, const std::string& Contener, const std::string& Folder) = 0;
  virtual TDoObject* DeleteArchiveDay(TDoTarget Target, const std::string& Contener, const std::string& Day) = 0;
  virtual TDoObject* BuildArchiveDayIndex(TDoTarget Target, const std::string& Contener, const std::string& Day) = 0;
  virtual TDoObject* ReadRecording(TDoTarget Target, const std::string& Contener, const std::string& Destination,
                                   const std::string& RemoteName) = 0;
  virtual TDoObject* SetTestMode(TDoTarget Target, bool Value) = 0;
  virtual TDoObject* DisableRecorder(TDoTarget Target, bool Value) = 0;
  virtual bool GetContenerCaps(const std::string& Contener, TContenerCaps& Caps) = 0;
  // The container's start-recorder panel, a tool window of Window (the device window that
  // asks; nullptr: the main window).
  virtual void ShowStartRecorder(const std::string& Contener, QWidget* Window) = 0;
};

class ICRV3MeasureInterf {
public:
  virtual ~ICRV3MeasureInterf() = default;
  virtual TDoObject* ReadMeasureDef(TDoTarget Target) = 0;
  virtual TDoObject* ReadMeasurements(TDoTarget Target) = 0;
};

class ICRV3CfgInterf {
public:
  virtual ~ICRV3CfgInterf() = default;
  virtual bool CanWrite() = 0;
  virtual bool CanRead() = 0;
  virtual TDoObject* WriteConfig(TDoTarget Target, const std::string& Name, std::istream& Data) = 0;
  virtual TDoObject* ReadConfig(TDoTarget Target, const std::string& Name) = 0;
  virtual int32_t TestConfig(const std::string& Name, std::istream& Data) = 0;
  // LOGIN with a password, for a write the device refused for the level logged in.
  virtual TDoObject* Login(TDoTarget Target, const std::string& Password) = 0;
};

class ICRV3EventInterf {
public:
  virtual ~ICRV3EventInterf() = default;
  virtual TDoObject* ReadEvents(TDoTarget Target, const std::string& LogName, int32_t FromId, int32_t Count) = 0;
};

class ICRV3TextInterf {
public:
  virtual ~ICRV3TextInterf() = default;
  virtual bool CanWrite() = 0;
  virtual bool CanRead() = 0;
  virtual TDoObject* WriteFile(TDoTarget Target, const std::string& Name1, const std::string& Name2) = 0;
  virtual TDoObject* ReadFile(TDoTarget Target, const std::string& Name1, const std::string& Name2) = 0;
};

// What the device object needs of the main window; set by it (tests set their own).
struct TDeviceHostHooks {
  // The main window that device windows open in; nullptr for none.
  IMdiMainForm* MainForm = nullptr;
  // Shows or frees the device's status frame in the main window's tool band.
  std::function<void(TVCLDevice& Device, bool Show)> StatusFrame;
  // Posts to every device window bound to the device's message window (empty: the
  // main window's MDI children that name the device).
  std::function<void(uintptr_t DevWnd, uint32_t Msg, uintptr_t WParam, uintptr_t LParam)> PostToDeviceWindows;
  // The main window's message target (WM_APP_DEVSTATE with the device); 0 for none.
  uintptr_t MainWindow = 0;
  // Shows the message pane, where the results of the user's own commands are said.
  std::function<void()> ShowResults;
};
TDeviceHostHooks& DeviceHostHooks();

// ---- the device object ---------------------------------------------------------------

class TVCLDevice : public TNodeObject,
                   public IDevStatusInterface,
                   public ICRV3RecControlInterf,
                   public ICRV3RecorderInterf,
                   public ICRV3MeasureInterf,
                   public ICRV3CfgInterf,
                   public ICRV3EventInterf,
                   public ICRV3TextInterf {
public:
  // Makes the device with its node under ParentNode, the folder item holding it
  // (nullptr for the root level); the device's item owns it. PipeHandle: write end of the
  // message pane's pipe, -1 for none.
  static TVCLDevice* Create(TTreeNode* ParentNode, TTreeNodes& Tree, TTreeHost& Host, intptr_t PipeHandle,
                            const TDevInfo& Description);
  ~TVCLDevice() override;
  TVCLDevice(const TVCLDevice&) = delete;
  TVCLDevice& operator=(const TVCLDevice&) = delete;

  // Folder and folder ini, OnLine, binding, file list, service definition, job nodes.
  // Found: the folder as a scan found it (nullptr: looked for here).
  bool Setup(const TFoundFolder* Found = nullptr);
  // Binds the worker thread to the driver of the device type; false when unbound.
  bool Bind();
  void LoadServiceDef();
  // The tree items show the texts of the service definition again (node captions); the
  // device list retranslated the definition, the status strips read it themselves.
  void RetranslateServiceDef();

  void Connect();
  void Disconnect();
  void SetOnLine(bool Value);
  void SetConnStr(const std::string& Text);
  void Scan();
  // Text in the pipe's markup as it is (a window's message passed on).
  void WritePipe(const std::string& Text) const;
  // A line of the device's own, written by the one writer of the markup.
  void WritePipe(const TPaneMessage& Message) const;
  void LogJobError(const TDoObject& Job) const;
  // The pause before the next opening, in milliseconds (0: at once).
  uint32_t RetryPause() const { return FSupervisor.Retry().Pause(); }
  // The unit of that pause in milliseconds: it grows 2, 4, 8 ... units, at most
  // kMaxPauseUnits. Tests shorten it.
  static inline uint32_t& RetryUnitMs = TLinkRetry::UnitMs;
  // The clock the link's policy measures its pauses and give-ups by, taken by each device
  // as it is made (empty: the tick count). Tests run minutes on their own.
  static inline TLinkRetry::TClock PolicyClock;
  static constexpr uint32_t kMaxPauseUnits = TLinkRetry::kMaxPauseUnits;
  // Failed tries of the device's own download of one recording before it is given up.
  static constexpr int kGiveUpTries = TLinkRetry::kGiveUpTries;
  // The rules of reconnecting, giving up and trying again (tests look at them).
  const TLinkRetry& Retry() const { return FSupervisor.Retry(); }
  // Downloads this object queued for itself (the scans', and broken-off ones queued
  // again) since it was made, and the answers to them it has taken: a test counts a
  // scan's downloads by them, also one that fails before anything may see it in the
  // queue, and waits for the last answer.
  uint64_t OwnReadsQueued() const { return FOwnReads.Queued; }
  uint64_t OwnReadsAnswered() const { return FOwnReads.Answered; }
  // Whether the next scan fetches again the recording stored as Name (file name without
  // extension) in Contener once the user deletes it: the device still held it at its last
  // list (as Remote, the name it was downloaded under; empty: not known) and reads
  // automatically.
  bool FetchesAgain(const std::string& Contener, const std::string& Remote, const std::string& Name);
  // The user deleted that recording from the file list: when it comes back, the pane says so.
  void RecordingDeleted(const std::string& Contener, const std::string& Remote, const std::string& Name);
  // Keeps the numbers and reasons of a list answer for the downloads that follow.
  void RememberListed(const std::string& Contener, const TRecorderInfoList& List);
  void PostToWindows(uint32_t Msg, uintptr_t WParam, uintptr_t LParam);
  // Whether this program may write the device's folder (download, write its indexes)
  // now: no other program keeps it. Keep holds the folder's lock from now on, as a
  // program that downloads does; otherwise the lock is only tried and let go.
  bool MayWriteFolder(bool Keep);
  // A file the disk did not take in Folder (errno Code): said once, naming Folder, while
  // it lasts.
  void DiskRefused(int Code, const std::string& Folder);
  // "user@host, process N" of the program that keeps the folder; empty when none does.
  const std::string& ServedBy() const { return FServedBy; }
  std::string GetCaption() const;
  // The settings the device decides by now, as its owner (the tree's host) gives them.
  TDeviceSettings Settings() const override;
  std::string ExpandDevPath(const std::string& Param) const;
  // The file list takes the device's folder and lists what is on disk there again.
  void RefreshFileList();
  void RefreshNode();
  void Activate();
  void UpdateBusy();
  void ShowStatusFrame(bool Show);
  bool StatusFrameShown() const { return FStatusShown; }
  TJobNodeList& JobNodes() { return FJobNodes; }
  // The main window device windows open in: the hook's, else the tree's host when it
  // is one; nullptr for none.
  IMdiMainForm* MainForm() const;

  TTreeNode* GetTreeNode() const { return FDeviceNode->GetTreeNode(); }
  TDeviceNode& DeviceNode() const { return *FDeviceNode; }
  std::string GetPath() const { return FDeviceNode->GetPath(); }
  bool IsHidden() const { return FDeviceNode->Hidden; }
  TDevInfo& Description() { return FDescription; }
  const TDevInfo& Description() const { return FDescription; }
  intptr_t PipeHandle() const { return FPipeHandle; }
  TDvkDevice& DevThread() { return *FThread; }
  // Shared with the other devices of the type (see TServiceDefs).
  const TCRV3ServiceDef& ServiceDef() const { return *FServiceDef; }
  TContenerList& Conteners() { return FConteners; }
  IDeviceFileList& FileList() { return *FFileList; }
  // On the program's one device clock: a fleet costs a wake when one of its devices is due.
  TDeviceTimer& RepostTimer() { return FRepostTimer; }
  TDeviceTimer& StatusTimer() { return FStatusTimer; }
  TDeviceTimer& ScanTimer() { return FScanTimer; }
  // Delivers a message at once, as the message target would (tests, main window).
  void Perform(TGuiMessage& Message) { WndProc(Message); }

  // IDeviceInterf
  void GetName(std::string& Name) override { Name = FDescription.Name; }
  void GetPath(std::string& Path) override { Path = GetPath(); }
  uintptr_t GetWnd() override { return FTarget.Handle(); }
  void TimeToFileStamp(TDateTime Time, std::string& Text) override;
  int GetJobState(uintptr_t Window) override { return FThread->JobState(Window); }
  bool IsConnected() override { return FThread->IsConnected(); }
  bool IsBusy() override { return FBusyFilter.GetOutput(); }
  bool IsActive() override;
  bool GetOnLine() override { return OnLine; }
  double GetProgress() override { return FThread->GetProgress(); }
  int GetPermission() override;
  void CancelJob() override { FThread->CancelRunning(); }
  int32_t GetWorkList(std::string& Xml) override;
  void GetQueueHead(int& Count, std::string& Command) override { Command = FThread->GetQueueHead(Count); }
  void ReleaseJobs(const std::vector<int32_t>& Ids) override { FThread->ReleaseJobs(Ids); }
  void GetEvDefFileName(std::string& Name) override { Name = GetEvDefFileName(); }
  TDeviceStateObject& GetStateObject() override { return FState; }
  void AddRecordFile(const std::string& Contener, const std::string& FileName) override;
  bool HasRecordFile(const std::string& Contener, const std::string& FileName) override;
  bool HoldsListedRecording(const std::string& Contener, const TListedRecording& Listed) override;
  TDoObject* ReadVersion(TDoTarget Target) override { return FThread->ReadVersion(Target); }
  TDoObject* ReadEventDefs(TDoTarget Target) override { return FThread->ReadEventDefs(Target); }
  TDoObject* ReadStatus(TDoTarget Target) override;
  TDoObject* ReadDeviceInfo(TDoTarget Target) override { return FThread->ReadDeviceInfo(Target); }
  void GetErrStr(int32_t Code, std::string& Text) override { FThread->GetErrStr(Code, Text); }
  void GetLinkWait(std::string& Until, std::string& Why) override {
    Until = FLinkWait.Until;
    Why = FLinkWait.Why;
  }
  // IDevStatusInterface
  const std::vector<TCRV3StatusItemDef*>& GetStatusDefs() override { return FStatusDefs; }
  // ICRV3RecControlInterf
  bool GetRecStateMode(const std::string& Contener) override { return FConteners.GetRecStateMode(Contener); }
  TDoObject* StartRecorder(TDoTarget Target, const std::string& Contener, char Mode) override {
    return FThread->StartRecorder(Target, Contener, Mode);
  }
  // ICRV3RecorderInterf
  TDoObject* AckRecording(TDoTarget Target, const std::string& Contener, const std::string& Name) override {
    return FThread->AckRecording(Target, Contener, Name);
  }
  TDoObject* MoveToArchive(TDoTarget Target, const std::string& Contener, const std::string& Name) override {
    return FThread->MoveToArchive(Target, Contener, Name);
  }
  TDoObject* AckAll(TDoTarget Target, const std::string& Contener) override {
    return FThread->AckRecording(Target, Contener, "*");
  }
  TDoObject* DeleteRecording(TDoTarget Target, const std::string& Contener, const std::string& Name) override {
    return FThread->DeleteRecording(Target, Contener, Name);
  }
  TDoObject* ClearRecorder(TDoTarget Target, const std::string& Contener, char Mode) override {
    return FThread->ClearRecorder(Target, Contener, Mode);
  }
  TDoObject* ReadRecordingList(TDoTarget Target, const std::string& Contener) override {
    return FThread->ReadRecordingList(Target, Contener);
  }
  TDoObject* ReadArchiveFolders(TDoTarget Target, const std::string& Contener) override {
    return FThread->ReadArchiveFolders(Target, Contener);
  }
  TDoObject* ReadArchiveList(TDoTarget Target, const std::string& Contener, const std::string& Folder) override {
    return FThread->ReadArchiveList(Target, Contener, Folder);
  }
  TDoObject* DeleteArchiveDay(TDoTarget Target, const std::string& Contener, const std::string& Day) override {
    return FThread->DeleteArchiveDay(Target, Contener, Day);
  }
  TDoObject* BuildArchiveDayIndex(TDoTarget Target, const std::string& Contener, const std::string& Day) override {
    return FThread->BuildArchiveDayIndex(Target, Contener, Day);
  }
  TDoObject* ReadRecording(TDoTarget Target, const std::string& Contener, const std::string& Destination,
                           const std::string& RemoteName) override;
  TDoObject* SetTestMode(TDoTarget Target, bool Value) override { return FThread->SetTestMode(Target, Value); }
  TDoObject* DisableRecorder(TDoTarget Target, bool Value) override { return FThread->DisableRecorder(Target, Value); }
  bool GetContenerCaps(const std::string& Contener, TContenerCaps& Caps) override;
  // The container's start-recorder dialog (an open one comes forward).
  void ShowStartRecorder(const std::string& Contener, QWidget* Window) override;
  // ICRV3MeasureInterf
  TDoObject* ReadMeasureDef(TDoTarget Target) override { return FThread->ReadMeasureDef(Target); }
  TDoObject* ReadMeasurements(TDoTarget Target) override { return FThread->ReadMeasurements(Target); }
  // ICRV3CfgInterf and ICRV3TextInterf: both ask whether the device is connected.
  bool CanWrite() override { return IsConnected(); }
  bool CanRead() override { return IsConnected(); }
  TDoObject* WriteConfig(TDoTarget Target, const std::string& Name, std::istream& Data) override {
    return FThread->WriteConfig(Target, Name, Data);
  }
  TDoObject* ReadConfig(TDoTarget Target, const std::string& Name) override { return FThread->ReadConfig(Target, Name); }
  int32_t TestConfig(const std::string& Name, std::istream& Data) override { return FThread->TestConfig(Name, Data); }
  TDoObject* Login(TDoTarget Target, const std::string& Password) override { return FThread->Login(Target, Password); }
  // ICRV3EventInterf
  TDoObject* ReadEvents(TDoTarget Target, const std::string& LogName, int32_t FromId, int32_t Count) override {
    return FThread->ReadEvents(Target, LogName, FromId, Count);
  }
  // ICRV3TextInterf
  TDoObject* WriteFile(TDoTarget Target, const std::string& Name1, const std::string& Name2) override {
    return FThread->WriteFile(Target, Name1, Name2);
  }
  TDoObject* ReadFile(TDoTarget Target, const std::string& Name1, const std::string& Name2) override {
    return FThread->ReadFile(Target, Name1, Name2);
  }

  std::string GetEvDefFileName() const { return GetPath() + "EvDefs.evd"; }

private:
  // The link's policy: this object carries out what it answers. Before FailedNames,
  // which refers to it.
  TDeviceSupervisor FSupervisor{PolicyClock ? PolicyClock : TLinkRetry::TClock(TickCount)};

public:

  bool OnLine = false;
  bool ConfirmOnline = true;
  // Remote names given up after kGiveUpTries failed tries of the scan's download (or the
  // resumptions of the user's); the scan skips them until the user asks for the recording
  // again, or they are due again (TLinkRetry; never, one the device holds damaged).
  std::set<std::string>& FailedNames = FSupervisor.GivenUp();

private:
  TVCLDevice(TTreeNode* ParentNode, TTreeNodes& Tree, TTreeHost& Host, intptr_t PipeHandle,
             const TDevInfo& Description);
  void WndProc(TGuiMessage& Message);
  void RepostTick();
  // WM_APP_DEVSTATE to the main window: its display of the device may have changed.
  void TellMainWindow();
  // Posts to the device's windows without starting the repost again.
  void PostOnly(uint32_t Msg, uintptr_t WParam, uintptr_t LParam);
  // The repost runs from a post or a change of the thread's state until two quiet ticks.
  void ArmRepost();
  // What the device's windows and strip show of its thread that may change without the
  // thread saying so: the job's progress and the queue.
  struct TThreadView {
    int Progress = 0;  // percent
    int Queued = 0;
    std::string Head;
    bool operator==(const TThreadView&) const = default;
  };
  TThreadView ThreadView() const;
  // The status poll and the scan run only for a device on line: one off line costs nothing.
  void FollowOnLine();
  void StatusTick();
  void ScanTick();
  // A device that cannot be reached has nothing to poll or scan until its pause ends:
  // both put their ticks off until then. True while it waits.
  bool WaitsOutPause();
  // An opening on its way answers for the poll and the scan: both put their ticks off
  // until it is answered (OpeningAnswered). True while it is on its way.
  bool WaitsForOpening();
  // Reply: the answer of an opening came (else the thread's state changed).
  void OpeningAnswered(bool Reply);
  // The pause is over before its time (the device works, the user connects it).
  void EndPauseWait();
  // The tree's line and the status strip say until when and why the device is left to
  // its pause, and no more once it is not.
  void FollowLinkWait();
  void DoneReply(const TDoObject& Job);
  // The pane's text of an acknowledgement the device carried out (REC_ACK).
  static std::string AckDoneText(const TDoObject& Job);
  void StatusReply(const TDoObject& Job);
  void RecReadReply(const TDoObject& Job);
  // Opens the newest of the recordings a reading brought once its downloads are answered.
  void OpenReadRecordings();
  void RecListReply(const TDoObject& Job);
  // Whether the recording of Rank among the list's items named Name is on disk.
  bool HasStoredVariant(const std::string& Contener, const std::string& Name, int Rank);
  bool ReadQueued(const std::string& Contener, const std::string& RemoteName) const;
  // Whether the scan has a container of recordings to list.
  bool HoldsAnyRecordings() const;
  // What a finished job tells the link's policy; Msg is the reply it came as.
  TJobOutcome OutcomeOf(uint32_t Msg, const TDoObject& Job);
  // Carries out what the policy answered about Job.
  void CarryOut(const TLinkActions& Actions, const TDoObject& Job);
  // Whether the device's own download Job that failed leaves its recording given up as
  // damaged in the device; says so once for the recording.
  bool GivenUpAsDamaged(const TDoObject& Job);
  // After an opening: the kept downloads are queued again, or given up with one line.
  void ResumeDownloads();
  // Whether downloads into Folder may start: a folder that takes no files is said once
  // and skipped, a full disk is tried again once it has more room than at the failure.
  bool StorageReady(const std::string& Folder);
  void StorageFailed(const std::string& Folder, const std::string& Reason);
  // Makes the folder a download writes into, as the disk lets it: false, and the failed
  // step's reason said, when it cannot be made.
  bool MakeDownloadFolder(const std::string& Folder);
  // "Reason: "Folder"" in the pane, Folder the one that refused; once while the reason
  // stays the same.
  void SayStorage(const std::string& Reason, const std::string& Folder);
  void SetServedBy(const std::string& Owner);

  intptr_t FPipeHandle;
  TTreeNodes& FTree;
  TTreeHost& FHost;  // the devices' owner: the main window, or a test's
  TQtMessageTarget FTarget;
  std::unique_ptr<TDvkDevice> FThread;
  TDevInfo FDescription;
  TContenerList FConteners;
  std::vector<TCRV3StatusItemDef*> FStatusDefs;
  std::unique_ptr<TDeviceNode> FDeviceNode;
  std::unique_ptr<IDeviceFileList> FFileList;
  std::shared_ptr<TCRV3ServiceDef> FServiceDef;
  TSignalFilter FBusyFilter{250};
  TDeviceStateObject FState;
  uint32_t FStateTime = 0;
  TDeviceTimer FRepostTimer;
  TDeviceTimer FStatusTimer;
  TDeviceTimer FScanTimer;
  int FQuietReposts = 0;  // repost ticks since the last post or busy thread
  // The windows are owed a post (a post or a state change of the thread came since the
  // last), and what the last post showed of the thread.
  bool FRepostOwed = true;
  TThreadView FPostedView;
  bool FOpeningWait = false;  // the poll and the scan wait for an opening's answer
  bool FServiceDefLoaded = false;
  const TFoundFolder* FFound = nullptr;  // while Setup runs
  bool FStatusShown = false;
  // How the device listed each recording, by container and remote name (a list of tens
  // of thousands is remembered again at every answer: by hash, not by compares).
  std::map<std::string, std::unordered_map<std::string, TListedRecording>> FListed;
  const TListedRecording* FindListed(const std::string& Contener, const std::string& Remote) const;
  // What each container's last list holds, and what the user deleted of it.
  THeldRecordings FHeld;
  // The downloads of the reading under way and, while SHOW_RECORD is on, the recordings
  // they brought, not yet opened.
  TDeviceReading FReading;
  struct {
    uint64_t Queued = 0, Answered = 0;
  } FOwnReads;
  TJobNodeList FJobNodes;
  IMdiMainForm* FMainForm = nullptr;
  // The disk of the device's folder: the reason last said about it (one full disk is one
  // line, naming the first folder that refused, whichever refuses next), and whether a
  // download found it full, with the room it had then.
  struct {
    std::string Said;
    bool Full = false;
    uint64_t FreeAtFailure = 0;
  } FStorage;
  TFolderLock FFolderLock;
  std::string FServedBy;
  // The pause the device is left to, as the tree and the strip show it.
  struct {
    uint32_t RetryTick = 0;  // of the pause shown
    std::string Until, Why;  // empty: none
  } FLinkWait;
};

// The service definitions of the device types in use, one a type, shared by the type's
// devices: a definition depends only on the type, the driver that serves it and the
// language, and a fleet of one type would otherwise ask for, read and hold the same
// document once a device. An entry lives while a device holds it (a driver list loaded
// again, or a type no device uses any more, is asked afresh); the devices refer to its
// items, so a language change replaces their texts in place, once a definition.
class TServiceDefs {
public:
  // The definition of DevType; nullptr when no driver serves the type or its driver gives
  // none, or when the answer cannot be read (Error says why then, and nothing is kept).
  std::shared_ptr<TCRV3ServiceDef> Get(const std::string& DevType, std::string& Error);
  // Every definition in use takes its texts from its driver again.
  void Retranslate();

private:
  struct TEntry {
    std::weak_ptr<TDevDllObj> Driver;
    std::weak_ptr<TCRV3ServiceDef> Def;
  };
  std::map<std::string, TEntry> FItems;
};

// Every device object of the program (not owned) and the active one.
class TVCLDeviceList {
public:
  TVCLDeviceList();
  void Add(TVCLDevice* Device) { FItems.push_back(Device); }
  // Removes the device; the active device becomes none (without the event) when it is
  // the one removed. False when it was not in the list.
  bool Remove(TVCLDevice* Device);
  void Delete(size_t Index);
  size_t Count() const { return FItems.size(); }
  TVCLDevice* GetItem(size_t Index) const { return FItems.at(Index); }
  TVCLDevice* FindByName(const std::string& Name) const;
  TVCLDevice* Active() const { return FActive; }
  void SetActive(TVCLDevice* Device);
  void ClrPickupAll();
  void UpdateBusyState();
  // Every device's service texts again from its driver (after a language change).
  void RetranslateServiceDefs();
  TServiceDefs& ServiceDefs() { return FServiceDefs; }
  // The list's message target (WM_DEVLIST_RELOAD).
  uintptr_t Handle();

  std::function<void()> OnActiveChange;

private:
  void WndProc(TGuiMessage& Message);
  std::vector<TVCLDevice*> FItems;
  TVCLDevice* FActive = nullptr;
  TServiceDefs FServiceDefs;
  std::unique_ptr<TQtMessageTarget> FTarget;  // made on first use, on the GUI thread
};

TVCLDeviceList& DeviceList();

}  // namespace corvanta
