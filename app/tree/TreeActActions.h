#pragma once
// The actions of the tree's nodes: the fixed ones (connect, disconnect, connection
// parameters, login, task list, status line, rename, delete, connect and disconnect a
// folder's devices) and the loaded ones, one per item of the device's service
// definition. Device windows are made through the table of device window kinds that
// the windowed subsystems fill; the dialogs of other units through hooks.
#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QToolBar>  // before SmartMDIChildForm.h, whose inline ChildToolBar() needs it

#include "SmartMDIChildForm.h"
#include "TreeAct.h"

namespace corvanta {

class TCRV3ServiceDefItem;
class TDevDllObj;
class TLoadedAction;

class TBaseAction {
public:
  explicit TBaseAction(TVCLDevice* ADevice) : Device(ADevice) {}
  virtual ~TBaseAction() = default;
  virtual std::string GetHint() const { return {}; }
  virtual void Execute(TBaseNode* /*Node*/) {}
  // The device is not hidden.
  virtual bool GetEnabled() const;
  virtual bool GetChecked() const { return false; }
  virtual std::string GetCaption() const = 0;

  TVCLDevice* Device;
};

// Enabled while the device is not hidden and connected.
class TDevConnAction : public TBaseAction {
public:
  using TBaseAction::TBaseAction;
  bool GetEnabled() const override;
};

// The device windows a window action opens.
enum class TDevWindowKind { TaskList, VerInfo, State, EditText, ViewText, Events, EvDefinitions, CfgEditor, RzkList, Measure };

struct TDevWindowKindDef {
  // A new window of the kind, bound to the device and set up from the action's service
  // item (nullptr for fixed actions); not yet shown.
  std::function<TSmartMDIChildForm*(QWidget* Owner, TVCLDevice& Device, TLoadedAction* Action)> Create;
  // Shows the device's data again (an open window asked for once more).
  std::function<void(TSmartMDIChildForm& Window)> Refresh;
  // Forgets the device: the window stayed open while its device went.
  std::function<void(TSmartMDIChildForm& Window)> Unbind;
};

// The property that names a device window's device (its message target).
inline constexpr const char* kDeviceWndProperty = "corvantaDeviceWnd";
// Posts to every MDI child of the main window bound to that device.
void PostToDeviceWindows(IMdiMainForm& Main, uintptr_t DevWnd, uint32_t Msg, uintptr_t WParam, uintptr_t LParam);
void RegisterDevWindowKind(TDevWindowKind Kind, TDevWindowKindDef Def);
const TDevWindowKindDef* FindDevWindowKind(TDevWindowKind Kind);

// An action that opens a device window and remembers it.
class TDevFormAction : public TDevConnAction {
public:
  using TDevConnAction::TDevConnAction;
  // An open window is asked to close.
  ~TDevFormAction() override;
  bool IsOpen() const;
  bool BringToFront() const;
  // A window of Kind in the main window's MDI area, its messages going to the pane;
  // nullptr (and a pane line) when no subsystem gives that kind yet.
  TSmartMDIChildForm* OpenForm(TDevWindowKind Kind, TLoadedAction* Action = nullptr);
  TSmartMDIChildForm* Window() const { return FWindow.data(); }
  // Closes an open window; one that stays open is unbound from the device.
  void CloseWindow();

private:
  QPointer<TSmartMDIChildForm> FWindow;
  TDevWindowKind FKind = TDevWindowKind::TaskList;
};

class TDevActionDiskNode : public TBaseAction {
public:
  explicit TDevActionDiskNode(TBaseDiskNode& ANode) : TBaseAction(nullptr), DiskNode(ANode) {}
  bool GetEnabled() const override { return true; }
  TBaseDiskNode& DiskNode;
};

// Runs DoDevice for every device below the folder, depth first in tree order.
class TDevActionMulti : public TDevActionDiskNode {
public:
  using TDevActionDiskNode::TDevActionDiskNode;
  bool GetEnabled() const override { return !DiskNode.Hidden; }
  void Execute(TBaseNode* Node) override;
  virtual void DoDevice(TDeviceNode& /*DeviceNode*/) {}

private:
  void Walk(TTreeNode* Folder);
};

class TDevActionConnect : public TBaseAction {
public:
  using TBaseAction::TBaseAction;
  bool GetEnabled() const override;
  void Execute(TBaseNode* Node) override;
  std::string GetCaption() const override;
};

class TDevActionDisConnect : public TDevConnAction {
public:
  using TDevConnAction::TDevConnAction;
  bool GetEnabled() const override { return TBaseAction::GetEnabled(); }
  void Execute(TBaseNode* Node) override;
  std::string GetCaption() const override;
};

class TDevActionActionList : public TDevFormAction {
public:
  using TDevFormAction::TDevFormAction;
  bool GetEnabled() const override { return TBaseAction::GetEnabled(); }
  void Execute(TBaseNode* Node) override;
  std::string GetCaption() const override;
};

class TDevActionShowStatus : public TBaseAction {
public:
  using TBaseAction::TBaseAction;
  bool GetChecked() const override;
  void Execute(TBaseNode* Node) override;
  std::string GetCaption() const override;
};

class TDevActionEditConnect : public TDevFormAction {
public:
  using TDevFormAction::TDevFormAction;
  bool GetEnabled() const override;
  void Execute(TBaseNode* Node) override;
  std::string GetCaption() const override;
};

class TDevActionLogin : public TDevConnAction {
public:
  using TDevConnAction::TDevConnAction;
  void Execute(TBaseNode* Node) override;
  std::string GetCaption() const override;
};

// The password prompt of a device's login, then its LOGIN; a Refusal says why the
// password typed before was not taken.
void AskLogin(TVCLDevice& Device, const std::string& Refusal = {});
// The device's answer to a LOGIN: the level it grants, or, when it took a typed password
// for no permission at all, the refusal said in the pane and at a new prompt.
void LoginReply(TVCLDevice& Device, const TDoObject& Job);
// Whether a successful LOGIN of a typed password was granted no level (a wrong
// password); an empty password asks for none (a logout).
bool LoginRefused(const TDoObject& Job);
// The login prompt with its captions; a Refusal says why it is asked (again).
bool AskPassword(std::string& Password, const std::string& Refusal = {});

class TDevActionRename : public TDevActionDiskNode {
public:
  using TDevActionDiskNode::TDevActionDiskNode;
  void Execute(TBaseNode* Node) override;
  std::string GetCaption() const override;
};

class TDevActionDelete : public TDevActionDiskNode {
public:
  using TDevActionDiskNode::TDevActionDiskNode;
  void Execute(TBaseNode* Node) override;
  std::string GetCaption() const override;
};

class TDevActionMultiConnect : public TDevActionMulti {
public:
  using TDevActionMulti::TDevActionMulti;
  void DoDevice(TDeviceNode& DeviceNode) override;
  std::string GetCaption() const override;
};

class TDevActionMultiDisConnect : public TDevActionMulti {
public:
  using TDevActionMulti::TDevActionMulti;
  void DoDevice(TDeviceNode& DeviceNode) override;
  std::string GetCaption() const override;
};

// One item of the device's service definition.
class TLoadedAction : public TDevFormAction {
public:
  TLoadedAction(TVCLDevice& ADevice, TCRV3ServiceDefItem& AItem) : TDevFormAction(&ADevice), Item(AItem) {}
  bool GetEnabled() const override;
  void Execute(TBaseNode* Node) override;
  std::string GetCaption() const override;
  // The item's command with "%..." parameters expanded by the device.
  std::string BuildCommand() const;

  TCRV3ServiceDefItem& Item;
  // The file a view-text item chose last (the window kind opens it).
  std::string ViewedFile;

private:
  bool Confirmed(const std::string& Prefix) const;
  void Queue(uint32_t ReplyMsg) const;
  void FileCommand(bool Save);
  void ViewText();
};

// Dialogs of other units; tests set their own.
struct TActionDialogs {
  // The rename dialog preset with OldName; true on OK with NewName.
  std::function<bool(const std::string& OldName, std::string& NewName)> Rename;
  // The connection-parameter dialog of the driver (nullptr: none).
  std::function<bool(const TDevDllObj* Driver, std::string& ConnStr, bool& OnLine)> ConnParam;
  // The clock dialog; true on OK with the chosen time.
  std::function<bool(TDateTime& Time)> SetTime;
};
TActionDialogs& ActionDialogs();
// The program's own dialogs.
TActionDialogs DefaultActionDialogs();

// The file extension the first mask of a "description|*.ext|..." filter gives, with
// its dot; empty when the filter has no second "|".
std::string FilterExtension(const std::string& Filter);

// The actions of the node types: the tree unit calls these when making its nodes.
void AddDiskNodeActions(TBaseDiskNode& Node);
void AddFolderActions(TFolderNode& Node);
void AddDeviceActions(TDeviceNode& Node, TVCLDevice& Device);
void AddConnectActions(TDevNodeConnect& Node, TVCLDevice& Device);

}  // namespace corvanta
