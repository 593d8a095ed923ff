/*
 * Builds the commands a user can run on tree nodes and carries them out, either directly on a
 * device, as a job for its thread, or by opening a device window. Fixed actions call the device;
 * loaded actions branch on the service type of their definition item. A queued job's reply is
 * posted to the device's own window, whose handler writes the result to the pane, so Execute
 * returns before the outcome is known. Two shared tables, window kinds and dialog hooks, supply
 * the windows and dialogs; both may lack an entry, and callers test for that.
 */
#include "TreeActActions.h"

#include <cstdio>
#include <map>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVariant>

#include "DialogService.h"
#include "EditConnParam.h"
#include "EnterPassword.h"
#include "FileTools.h"
#include "Language.h"
#include "LoginRule.h"
#include "PaneMarkup.h"
#include "PaneText.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "SetTimeForm.h"
#include "dlgRename.h"

namespace corvanta {

namespace {

// Created on first use, so other units can register their kinds during static initialisation
// whatever order the units start in.
std::map<TDevWindowKind, TDevWindowKindDef>& DevWindowKinds() {
  static std::map<TDevWindowKind, TDevWindowKindDef> kinds;
  return kinds;
}

// Accepts nullptr, which the disk node actions hold as their Device.
bool DeviceShown(const TVCLDevice* Device) { return Device && !Device->IsHidden(); }

// The window kind of a loaded item's service type; false for the other types.
bool WindowKindOf(TCRV3ServiceType Type, TDevWindowKind& Kind) {
  // Kind is left unset when the result is false, so a caller may read it only after true.
  switch (Type) {
    case svtEDITTEXT: Kind = TDevWindowKind::EditText; return true;
    case svtSHOWVERSION: Kind = TDevWindowKind::VerInfo; return true;
    case svtSHOWSTATE: Kind = TDevWindowKind::State; return true;
    case svtGETEVENT: Kind = TDevWindowKind::Events; return true;
    case svtGETEVENTDEF: Kind = TDevWindowKind::EvDefinitions; return true;
    case svtSHOWCFG: Kind = TDevWindowKind::CfgEditor; return true;
    case svtCOMTRADELIST: Kind = TDevWindowKind::RzkList; return true;
    case svtMEASURE: Kind = TDevWindowKind::Measure; return true;
    case svtVIEWTEXT: Kind = TDevWindowKind::ViewText; return true;
    default: return false;
  }
}
}  // namespace

// A window whose property was cleared reads as 0 here, so it gets nothing meant for a real device
// handle.
void PostToDeviceWindows(IMdiMainForm& Main, uintptr_t DevWnd, uint32_t Msg, uintptr_t WParam, uintptr_t LParam) {
  if (!Main.MdiArea()) return;
  for (QMdiSubWindow* sub : Main.MdiArea()->subWindowList())
    if (TSmartMDIChildForm* child = SmartChild(sub))
      if (child->property(kDeviceWndProperty).toULongLong() == DevWnd) child->PostMessage(Msg, WParam, LParam);
}

TActionDialogs DefaultActionDialogs() {
  TActionDialogs d;
  d.Rename = [](const std::string& Old, std::string& New) { return ExecuteRename(Old, New); };
  d.ConnParam = [](const TDevDllObj* Driver, std::string& ConnStr, bool& OnLine) {
    return ExecuteEditConnParam(Driver, ConnStr, OnLine);
  };
  d.SetTime = [](TDateTime& Time) { return ExecSetTimeDlg(Time); };
  return d;
}

// The table is handed out by reference and can be changed at run time. A hook may be empty, so the
// actions test it before calling: an empty std::function throws when called.
TActionDialogs& ActionDialogs() {
  static TActionDialogs dialogs = DefaultActionDialogs();
  return dialogs;
}

// A definition without Create withdraws the kind; otherwise it replaces an earlier one in place.
void RegisterDevWindowKind(TDevWindowKind Kind, TDevWindowKindDef Def) {
  if (Def.Create) DevWindowKinds()[Kind] = std::move(Def);
  else DevWindowKinds().erase(Kind);
}

// The pointer stays valid while other kinds are added or removed, since map entries do not move;
// it dangles once this kind itself is withdrawn.
const TDevWindowKindDef* FindDevWindowKind(TDevWindowKind Kind) {
  auto it = DevWindowKinds().find(Kind);
  return it == DevWindowKinds().end() ? nullptr : &it->second;
}

// Takes the text between the first two bars, less its leading "*", up to a ";". For
// "Cfg|*.cfg;*.dat|" the bars are at 3 and 15, so 10 characters from 5 give ".cfg;*.dat", cut to
// ".cfg".
std::string FilterExtension(const std::string& Filter) {
  const size_t first = Filter.find('|');
  if (first == std::string::npos) return {};
  const size_t second = Filter.find('|', first + 1);
  // With nothing between the bars, as in "a||", the length below would wrap around as an unsigned
  // number.
  if (second == std::string::npos || first + 2 > second) return {};
  std::string ext = Filter.substr(first + 2, second - first - 2);
  return ext.substr(0, ext.find(';'));
}

// ---- base classes ---------------------------------------------------------------------------------

bool TBaseAction::GetEnabled() const { return DeviceShown(Device); }

bool TDevConnAction::GetEnabled() const { return DeviceShown(Device) && Device->IsConnected(); }

// A derived action's own members are already destroyed here, so an Unbind reached from this point
// cannot use a TLoadedAction's ViewedFile.
TDevFormAction::~TDevFormAction() { CloseWindow(); }

void TDevFormAction::CloseWindow() {
  if (!FWindow) return;
  FWindow->CloseWithFrame();
  // A window whose user kept it open, or one closed but not yet freed, never calls the
  // device again.
  if (FWindow) {
    // An invalid QVariant removes the dynamic property, so PostToDeviceWindows no longer matches
    // this window.
    FWindow->setProperty(kDeviceWndProperty, QVariant());
    FWindow->EnableAllControls(false);
    if (const TDevWindowKindDef* def = FindDevWindowKind(FKind); def && def->Unbind) def->Unbind(*FWindow);
  }
}

// FWindow turns null by itself when the window is freed, but a closed window may still exist for a
// while. So the window is asked, and only the answer 1 counts as open.
bool TDevFormAction::IsOpen() const {
  if (!FWindow) return false;
  TGuiMessage m{WM_MDICHILD_QUERY, 0, 0, {}, 0};
  return FWindow->Perform(m) == 1;
}

// False means there is no open window to show, which callers take as the sign to open a new one.
bool TDevFormAction::BringToFront() const {
  if (!IsOpen()) return false;
  if (QMdiSubWindow* sub = FWindow->SubWindow()) {
    sub->showNormal();
    sub->raise();
    if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
  }
  FWindow->activateWindow();
  return true;
}

// Device must not be null. A missing kind or main form is reported in the pane, while a Create
// that returns nullptr ends quietly and leaves FWindow as it was.
TSmartMDIChildForm* TDevFormAction::OpenForm(TDevWindowKind Kind, TLoadedAction* Action) {
  const TDevWindowKindDef* def = FindDevWindowKind(Kind);
  IMdiMainForm* main = Device->MainForm();
  if (!def || !main) {
    Device->WritePipe({TSeverity::Warning, Device->Description().Name, GetCaption() + " - " + TreeActText("TXT_NoWindow")});
    return nullptr;
  }
  TSmartMDIChildForm* window = def->Create(dynamic_cast<QWidget*>(main), *Device, Action);
  if (!window) return nullptr;
  TVCLDevice* device = Device;
  // The sink holds the device and not this action, so it does not depend on the action's lifetime;
  // the device must outlive its use.
  window->OnMsgOut = [device](const std::string& Text) { device->WritePipe(PaneMessage(Text)); };
  window->setProperty(kDeviceWndProperty, QVariant::fromValue<qulonglong>(Device->GetWnd()));
  FWindow = window;
  FKind = Kind;
  // Comes last, so the window has its message sink and device property before it joins the MDI
  // area.
  AddMdiChild(*main, window);
  return window;
}

void TDevActionMulti::Execute(TBaseNode* /*Node*/) {
  if (GetEnabled()) Walk(DiskNode.GetTreeNode());
}

// Goes down into folders only: a device's own child nodes are not visited, and nodes of other
// types are skipped. Whether a device is hidden is left to DoDevice.
void TDevActionMulti::Walk(TTreeNode* Folder) {
  if (!Folder) return;
  for (size_t i = 0; i < Folder->Count(); ++i) {
    TTreeNode* child = Folder->Item(i);
    if (auto* device = dynamic_cast<TDeviceNode*>(child->Data)) DoDevice(*device);
    else if (dynamic_cast<TFolderNode*>(child->Data)) Walk(child);
  }
}

// ---- fixed actions ------------------------------------------------------------------------------

bool TDevActionConnect::GetEnabled() const { return DeviceShown(Device) && !Device->IsConnected(); }
// SetOnLine does more than connect: it also starts the scan timer and tells the supervisor that
// the user chose, so a pause after failures does not hold this attempt back.
void TDevActionConnect::Execute(TBaseNode*) {
  if (GetEnabled()) Device->SetOnLine(true);
}
std::string TDevActionConnect::GetCaption() const { return TreeActText("TXT_Polacz"); }

// Enabled also while the device is not connected, because going off line must also stop an opening
// still queued or under way.
void TDevActionDisConnect::Execute(TBaseNode*) {
  if (GetEnabled()) Device->SetOnLine(false);
}
std::string TDevActionDisConnect::GetCaption() const { return TreeActText("TXT_Rozlacz"); }

void TDevActionActionList::Execute(TBaseNode*) {
  if (GetEnabled() && !BringToFront()) OpenForm(TDevWindowKind::TaskList);
}
std::string TDevActionActionList::GetCaption() const { return TreeActText("TXT_ListaZadan"); }

bool TDevActionShowStatus::GetChecked() const { return Device->StatusFrameShown(); }
// The shown state is read from the device each time, since the device also switches the frame
// itself when a connection opens or closes.
void TDevActionShowStatus::Execute(TBaseNode*) {
  if (GetEnabled()) Device->ShowStatusFrame(!Device->StatusFrameShown());
}
std::string TDevActionShowStatus::GetCaption() const { return TreeActText("TXT_PokazLinie"); }

bool TDevActionEditConnect::GetEnabled() const { return DeviceShown(Device) && !Device->IsConnected(); }
void TDevActionEditConnect::Execute(TBaseNode*) {
  if (!GetEnabled()) return;
  if (!ActionDialogs().ConnParam) {
    Device->WritePipe({TSeverity::Warning, {}, GetCaption() + " - " + TreeActText("TXT_NoWindow")});
    return;
  }
  TDevInfo& d = Device->Description();
  // The dialog edits copies, so Cancel leaves the description untouched.
  std::string connStr = d.ConnStr;
  bool onLine = d.OnLine;
  // The shared pointer keeps the driver object alive while the dialog uses it; it may be null for
  // an unknown device type.
  const auto driver = DevDllList().FindByDevType(d.DevType);
  if (!ActionDialogs().ConnParam(driver.get(), connStr, onLine)) return;
  // Rebinds the device to its driver when the text differs, before any reconnect below.
  Device->SetConnStr(connStr);
  // Compared before the next line overwrites the old value; afterwards the two would always be
  // equal.
  const bool switched = onLine != d.OnLine;
  d.OnLine = onLine;
  Device->WritePipe({TSeverity::Normal, d.Name, GetCaption() + ": " + d.ConnStr});
  Device->DeviceNode().SaveToIni();
  Device->DeviceNode().UpdateText();
  // The switch the user changed holds from now on, not only from the next start: ticked,
  // the device connects at once; cleared, it is no longer reconnected.
  if (switched) Device->SetOnLine(onLine);
}
std::string TDevActionEditConnect::GetCaption() const { return TreeActText("TXT_Parametry"); }

bool AskPassword(std::string& Password, const std::string& Refusal) {
  return InputPassword(TreeActText("TXT_WinLogin"), TreeActText("TXT_WinPwd"), Password, Refusal);
}

// Cancel sends nothing, but an accepted empty password is sent, as that is the logout. The answer
// comes back later as WM_DEVJOB_LOGIN and reaches LoginReply.
void AskLogin(TVCLDevice& Device, const std::string& Refusal) {
  std::string password;
  if (AskPassword(password, Refusal)) Device.DevThread().Login(MakeDoTarget(Device.GetWnd(), WM_DEVJOB_LOGIN), password);
}

bool LoginRefused(const TDoObject& Job) {
  // The driver's answer names the level: "USERNAME=NOPERM".
  const std::string granted = Job.GetOutStr();
  // The job's first parameter is the password that was sent; an empty one makes a reply of no
  // permission the expected result.
  const bool typed = !Job.Params().empty() && !Job.Params()[0].empty();
  const size_t eq = granted.find('=');
  // "USERNAME=NOPERM" has its "=" at 8, so the level is the text from 9, "NOPERM". An answer
  // without "=" is taken whole as the level.
  const std::string level = eq == std::string::npos ? granted : granted.substr(eq + 1);
  return typed && level == PermissionToStr(prmNOPERM);
}

// Expects a job that succeeded; the device's handler checks the result code first.
void LoginReply(TVCLDevice& Device, const TDoObject& Job) {
  const std::string& name = Device.Description().Name;
  if (!LoginRefused(Job)) {
    Device.WritePipe({TSeverity::Normal, name, TreeActText("TXT_WinLogin") + ": " + Job.GetOutStr()});
    return;
  }
  const std::string refusal = TreeActText("TXT_LoginRefused");
  Device.WritePipe({TSeverity::Error, name, TreeActText("TXT_WinLogin") + ": " + refusal});
  // A refusal prompts again, and that answer returns here, so the exchange repeats until a level
  // is granted, the user cancels or the connection is gone.
  if (Device.IsConnected()) AskLogin(Device, refusal);
}

void TDevActionLogin::Execute(TBaseNode*) {
  if (!GetEnabled()) return;
  AskLogin(*Device);
}
std::string TDevActionLogin::GetCaption() const { return TreeActText("TXT_Zaloguj"); }

void TDevActionRename::Execute(TBaseNode*) {
  if (!ActionDialogs().Rename) {
    // Goes through the node's host because disk node actions have no device to write the line.
    DiskNode.Host().AddText(PaneLine(TSeverity::Warning, GetCaption() + " - " + TreeActText("TXT_NoWindow")));
    return;
  }
  std::string name;
  if (ActionDialogs().Rename(DiskNode.GetName(), name)) DiskNode.Rename(name);
}
std::string TDevActionRename::GetCaption() const { return TreeActText("TXT_ChangeName"); }

void TDevActionDelete::Execute(TBaseNode*) { DiskNode.ConfirmDelete(); }
std::string TDevActionDelete::GetCaption() const { return TreeActText("TXT_Delete"); }

void TDevActionMultiConnect::DoDevice(TDeviceNode& Node) {
  // The folder's own check covers only the folder the action started from, so each device is
  // tested here.
  if (!Node.Hidden) Node.Device().SetOnLine(true);
}
std::string TDevActionMultiConnect::GetCaption() const { return TreeActText("TXT_Polacz"); }

void TDevActionMultiDisConnect::DoDevice(TDeviceNode& Node) {
  if (!Node.Hidden) Node.Device().SetOnLine(false);
}
std::string TDevActionMultiDisConnect::GetCaption() const { return TreeActText("TXT_Rozlacz"); }

// ---- loaded actions ------------------------------------------------------------------------------

bool TLoadedAction::GetEnabled() const {
  // EnableIfNoConnect lifts only the need for a connection. Permission and service mode still
  // apply, and a disconnected device reports permission 0.
  bool enabled = Item.EnableIfNoConnect ? DeviceShown(Device) : DeviceShown(Device) && Device->IsConnected();
  enabled = enabled && !NeedsLogin(Item.Permission, Device->GetPermission());
  if (Item.ServiceModeReq) enabled = enabled && Device->Settings().ServiceMode;
  return enabled;
}

std::string TLoadedAction::GetCaption() const { return Item.Caption; }

// The device replaces "%DEVPATH%" with its folder: with "/d/", "%DEVPATH%/a.cfg" becomes
// "/d/a.cfg", the doubled slash being dropped.
std::string TLoadedAction::BuildCommand() const {
  std::string command;
  const TVCLDevice* device = Device;
  Item.BildSvtCmdCommand(command, [device](const std::string& P) { return device->ExpandDevPath(P); });
  return command;
}

bool TLoadedAction::Confirmed(const std::string& Prefix) const {
  const std::string text = Prefix + TreeActText("TXT_WykonacKomende") + ": " + Item.Caption + "?";
  // A command the definition asks about changes the device: Enter and Esc leave it.
  return DialogService().MessageDlg(text, Device->Description().Name, mtConfirmation, mbYesNo, mrNo) == mrYes;
}

// The command text is fixed at the moment of queueing. ReplyMsg selects the branch of the device's
// handler that reports the result, and the caption names the job in those lines.
void TLoadedAction::Queue(uint32_t ReplyMsg) const {
  Device->DevThread().NewJob(MakeDoTarget(Device->GetWnd(), ReplyMsg), BuildCommand(), Item.Caption);
}

// An item with a window kind first reuses its open window. Otherwise the service type decides
// between a queued job, a dialog followed by a job, and a new window.
void TLoadedAction::Execute(TBaseNode*) {
  TDevWindowKind kind;
  const bool window = WindowKindOf(Item.CRV3ServiceType, kind);
  // For a text view this means the open file is refreshed and no other file is asked for; the
  // window must be closed to choose anew.
  if (window && IsOpen()) {
    BringToFront();
    if (const TDevWindowKindDef* def = FindDevWindowKind(kind); def && def->Refresh) def->Refresh(*Window());
    return;
  }
  switch (Item.CRV3ServiceType) {
    case svtCOMMAND:
    case svtSHOWRESULT:
      if (Item.Confirmate && !Confirmed("")) return;
      // Both types queue the same command; only the reply differs: a plain line that it was
      // carried out, or the output the device returned.
      Queue(Item.CRV3ServiceType == svtCOMMAND ? WM_DEVJOB_COMMAND : WM_DEVJOB_SHOWRESULT);
      return;
    case svtEXECSHELL: {
      std::string input;
      if (!DialogService().InputQuery(Device->Description().Name, Item.InputMsgTxt, input, false) || input.empty())
        return;
      Item.SvtCmdFormatStr = input;
      Queue(WM_DEVJOB_EXECSHELL);
      return;
    }
    case svtSETTIME: {
      TDateTime time = LocalNow();
      if (!ActionDialogs().SetTime) {
        Device->WritePipe({TSeverity::Warning, Device->Description().Name, Item.Caption + " - " + TreeActText("TXT_NoWindow")});
        return;
      }
      if (ActionDialogs().SetTime(time)) Device->DevThread().SetTime(MakeDoTarget(Device->GetWnd(), WM_DEVJOB_DONE), time);
      return;
    }
    case svtSTARTRECORDERDLG:
      // With no window given, the device uses the main form as the dialog's parent.
      Device->ShowStartRecorder(Item.ContenerName, nullptr);
      return;
    case svtGETOPENFILENAME:
      FileCommand(false);
      return;
    case svtGETSAVEFILENAME:
      FileCommand(true);
      return;
    case svtVIEWTEXT:
      ViewText();
      return;
    default:
      // Reached by the window kinds without a case of their own; a type with no window does
      // nothing.
      if (window) OpenForm(kind, this);
      return;
  }
}

void TLoadedAction::FileCommand(bool Save) {
  TFileDialogRequest request;
  request.Title = Item.Caption;
  request.InitialDir = Device->GetPath();  // the device's own files, not the program's folder
  // For these items FileName holds a dialog filter, not the name of a file.
  request.Filter = Item.FileName;
  request.FilterIndex = 1;
  const bool chosen = Save ? DialogService().SaveFile(request) : DialogService().OpenFile(request);
  if (!chosen || request.FileName.empty()) return;
  std::string file = request.FileName;
  const size_t slash = file.find_last_of('/');
  // The dot is looked for only after the last slash, so one in a folder name does not count:
  // "/a.b/rec" is searched from 5, has none, and with a "*.cfg" filter becomes "/a.b/rec.cfg".
  if (file.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) file += FilterExtension(Item.FileName);
  // Asked after the choice, so that the question can name the file.
  if (Item.Confirmate && !Confirmed("File: " + file + "\r")) return;
  Device->DevThread().NewJob(MakeDoTarget(Device->GetWnd(), WM_DEVJOB_COMMAND), TCmdBldr::CommandText(Item.CommandName(), file),
                             Item.Caption);
}

void TLoadedAction::ViewText() {
  std::string file;
  // A "*" marks FileName as a filter to choose from; without one it is a fixed name in the
  // device's folder.
  if (Item.FileName.find('*') != std::string::npos) {
    TFileDialogRequest request;
    request.Filter = Item.FileName;
    request.FileName = Device->GetPath() + GetFilterMask(Item.FileName);
    request.FilterIndex = 1;
    if (!DialogService().OpenFile(request)) return;
    file = request.FileName;
  } else {
    file = Device->GetPath() + Item.FileName;
  }
  if (file.empty()) return;
  // Set before OpenForm, because the window is created from this action and takes the file from
  // here.
  ViewedFile = file;
  OpenForm(TDevWindowKind::ViewText, this);
}

// ---- the actions of each node type ---------------------------------------------------------------

void AddDiskNodeActions(TBaseDiskNode& Node) {
  // Appended at the end, while folders and devices insert theirs at fixed places from 0, so rename
  // and delete follow those whichever function runs first.
  Node.Actions.Add(std::make_unique<TDevActionRename>(Node));
  Node.Actions.Add(std::make_unique<TDevActionDelete>(Node));
}

void AddFolderActions(TFolderNode& Node) {
  Node.Actions.Insert(0, std::make_unique<TDevActionMultiConnect>(Node));
  Node.Actions.Insert(1, std::make_unique<TDevActionMultiDisConnect>(Node));
}

void AddDeviceActions(TDeviceNode& Node, TVCLDevice& Device) {
  // The indexes must rise one by one from 0: each insertion relies on those before it being in
  // place.
  Node.Actions.Insert(0, std::make_unique<TDevActionConnect>(&Device));
  Node.Actions.Insert(1, std::make_unique<TDevActionDisConnect>(&Device));
  Node.Actions.Insert(2, std::make_unique<TDevActionActionList>(&Device));
  Node.Actions.Insert(3, std::make_unique<TDevActionShowStatus>(&Device));
}

void AddConnectActions(TDevNodeConnect& Node, TVCLDevice& Device) {
  Node.Actions.Add(std::make_unique<TDevActionConnect>(&Device));
  Node.Actions.Add(std::make_unique<TDevActionDisConnect>(&Device));
  Node.Actions.Add(std::make_unique<TDevActionEditConnect>(&Device));
  Node.Actions.Add(std::make_unique<TDevActionLogin>(&Device));
}

}  // namespace corvanta
