#pragma once
// The node objects behind the device tree's items and the device objects that own the
// device nodes. Each folder of the tree on disk holds one folder ini ("CorvantaV3.ini")
// saying whether it is a group of devices or a device, with its tree state.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DevTreeModel.h"
#include "DeviceSettings.h"
#include "DialogService.h"
#include "ProgCfg.h"

namespace corvanta {

// A text of the tree's actions (their language group "TreeActUnit").
std::string TreeActText(std::string_view Key);

class TBaseAction;
class TBaseNode;
class TExtIniFile;
class TVCLDevice;

// The actions of a node, owned, in menu order.
class TBaseActionList {
public:
  TBaseActionList();
  ~TBaseActionList();
  void Add(std::unique_ptr<TBaseAction> Action);
  void Insert(size_t Index, std::unique_ptr<TBaseAction> Action);
  size_t Count() const { return FItems.size(); }
  TBaseAction* GetItem(size_t Index) const { return FItems.at(Index).get(); }
  // The first action of class T (or derived from it), else nullptr.
  template <class T>
  T* FindByClass() const {
    for (const auto& a : FItems)
      if (auto* t = dynamic_cast<T*>(a.get())) return t;
    return nullptr;
  }

private:
  std::vector<std::unique_ptr<TBaseAction>> FItems;
};

// One item of a node's menu; the window turns it into a menu entry whose click runs
// Action->Execute(Node).
struct TNodeMenuItem {
  std::string Caption;
  bool Enabled = false;
  bool Checked = false;
  TBaseAction* Action = nullptr;
  TBaseNode* Node = nullptr;
};

// The folder ini's one name for every reader and writer.
inline constexpr std::string_view kFolderIniName = "CorvantaV3.ini";

// A device folder as the tree's scan of the data folder found it: its folder ini, as read
// there, and the names of its sub-folders (a start need not read or look for them again).
// A folder as the system knows it, whatever its name: 0 and 0 while unknown.
struct TFolderId {
  dev_t Dev = 0;
  ino_t Ino = 0;
};

struct TFoundFolder {
  std::string Ini;
  std::shared_ptr<const TExtIniFile> IniRead;
  std::vector<std::string> Folders;
};

// What the node objects need of the main window.
class TTreeHost {
public:
  virtual ~TTreeHost() = default;
  // A text with the message pane's markup.
  virtual void AddText(const std::string& Text) = 0;
  // Yes/No; Default names the button Enter presses (mrNo where Yes deletes).
  virtual bool AskYesNo(const std::string& Caption, const std::string& Text, TModalResult Default) = 0;
  // Posts WM_APP_DELETE_NODE for the tree item with that id.
  virtual void PostDeleteNode(uint64_t NodeId) = 0;
  // The settings the devices decide by now.
  virtual TDeviceSettings DeviceSettings() const = 0;
};

// Tree images of the main window's image list.
enum TTreeImage : int {
  imgBase = 0, imgFolder = 1, imgHiddenFolder = 2, imgDevice = 3, imgHiddenDevice = 4,
  imgConnectedDevice = 5,  // shown once a device thread connects the device
  imgJobEnabled = 6, imgJobDisabled = 7, imgJobOpen = 8,
  imgConnIdle = 9, imgConnHidden = 10, imgConnConnected = 11, imgConnBusy = 12, imgConnOpening = 13
};

class TBaseNode : public TNodeObject {
public:
  ~TBaseNode() override;
  TBaseNode(const TBaseNode&) = delete;
  TBaseNode& operator=(const TBaseNode&) = delete;

  TTreeNode* GetTreeNode() const { return FTreeNode; }
  // The tree item goes without its node object: the node forgets it.
  void DetachTreeNode() { FTreeNode = nullptr; }
  virtual int GetImageIndex() const { return imgBase; }
  int GetImgIndex() const { return GetImageIndex() & 0x7F; }
  // Enter (13) runs Execute; Key becomes 0 when the node took it.
  virtual void KeyPress(char& Key);
  // Runs the first action when it is enabled.
  virtual void Execute();
  virtual std::string GetCaption() const { return "NoName"; }
  // Shown greyed: a node the program cannot work with.
  virtual bool Greyed() const { return false; }
  void UpdateText();
  virtual bool HasActions() const { return Actions.Count() > 0; }
  // One item per action, in order.
  std::vector<TNodeMenuItem> BuildMenu();

  TBaseActionList Actions;

protected:
  // Adds the tree item under ParentTreeNode with Text, its data pointing here.
  TBaseNode(TTreeNodes& Tree, const std::string& Text, TTreeNode* ParentTreeNode);
  // A node whose tree item is added later (job nodes).
  TBaseNode() = default;
  TTreeNode* FTreeNode = nullptr;
};

// A node backed by a folder with a folder ini.
class TBaseDiskNode : public TBaseNode {
public:
  virtual std::string GetName() const;
  // Folder of the node's parent: the data folder of its tree and every ancestor item's
  // text.
  std::string GetParentPath() const;
  // GetParentPath + GetName, with a trailing separator.
  std::string GetPath() const;
  std::string GetIniFileName() const { return GetPath() + std::string(kFolderIniName); }

  // Reads the folder ini when it exists, else saves the node's values to a new one.
  // Found: the ini as a scan just found and read it (nullptr: looked for here).
  void LoadOrCreateIni(const TFoundFolder* Found = nullptr);
  // Reads the folder ini found at Name (empty: none there).
  void LoadIniFrom(const std::string& Name);
  // Read, change, write back; a failure goes to the message pane, values stay.
  void SaveToIni();
  void RestoreExpanded();
  // Asks Yes/No; on Yes the main window is asked to delete the node and its folder.
  void ConfirmDelete();
  // Moves the folder to NewName beside it; a failure shows the system's message.
  bool RenameFolder(const std::string& NewName);
  virtual bool Rename(const std::string& NewName) = 0;
  // Hidden saved; hiding disconnects the devices at and below the node.
  void SetHidden(bool Value);
  virtual void SetConnected(bool Value) = 0;
  TTreeHost& Host() const { return FHost; }

  bool Hidden = false;
  bool Expanded = false;
  std::string PrevNode;
  // The folder the tree found under the item's name when it last looked (a rename by the
  // program keeps it): a delete takes that folder or none.
  TFolderId FolderId;

protected:
  // Adds Rename and Delete as the node's last actions.
  TBaseDiskNode(TTreeNodes& Tree, TTreeHost& Host, const std::string& Text, TTreeNode* ParentTreeNode);
  virtual void WriteIni(TExtIniFile& Ini);
  virtual void ReadIni(const TExtIniFile& Ini);
  TTreeHost& FHost;

private:
  const TTreeNodes& FTree;  // whose data folder the node's folder lies in
};

// A folder of the data tree the user may not read: shown greyed under its name, as
// neither a device nor a group can be told from it. Nothing is read from it or written
// into it; it may be renamed or deleted.
class TUnreadableNode : public TBaseDiskNode {
public:
  // Adds the item under ParentTreeNode, which owns the node.
  static TUnreadableNode* Create(TTreeNodes& Tree, TTreeHost& Host, const std::string& Name,
                                 TTreeNode* ParentTreeNode);
  int GetImageIndex() const override { return imgHiddenFolder; }
  bool Greyed() const override { return true; }
  void Execute() override {}
  std::string GetCaption() const override { return GetName(); }
  bool Rename(const std::string& NewName) override;
  void SetConnected(bool) override {}

private:
  TUnreadableNode(TTreeNodes& Tree, TTreeHost& Host, const std::string& Name, TTreeNode* ParentTreeNode);
};

// A group of devices (folder type FACTORY).
class TFolderNode : public TBaseDiskNode {
public:
  // Adds the item under ParentTreeNode, which owns the node.
  static TFolderNode* Create(TTreeNodes& Tree, TTreeHost& Host, const std::string& Name, TTreeNode* ParentTreeNode);
  int GetImageIndex() const override { return Hidden ? imgHiddenFolder : imgFolder; }
  void Execute() override {}
  void KeyPress(char& Key) override;
  std::string GetCaption() const override;
  bool Rename(const std::string& NewName) override;
  void SetConnected(bool Value) override;

protected:
  void WriteIni(TExtIniFile& Ini) override;

private:
  TFolderNode(TTreeNodes& Tree, TTreeHost& Host, const std::string& Name, TTreeNode* ParentTreeNode);
};

// The node of one device, owned by its device object.
class TDeviceNode : public TBaseDiskNode {
public:
  TDeviceNode(TVCLDevice& Device, TTreeNodes& Tree, TTreeHost& Host, TTreeNode* ParentTreeNode);
  int GetImageIndex() const override;
  void Execute() override {}
  void KeyPress(char& Key) override;
  std::string GetCaption() const override;
  bool HasActions() const override { return true; }
  std::string GetName() const override;
  bool Rename(const std::string& NewName) override;
  void SetConnected(bool Value) override;
  TVCLDevice& Device() const { return FDevice; }

protected:
  void WriteIni(TExtIniFile& Ini) override;
  void ReadIni(const TExtIniFile& Ini) override;

private:
  TVCLDevice& FDevice;
};



// A child node of a device: its tree item comes and goes with the job-node list's
// Rebuild.
class TJobNode : public TBaseNode {
public:
  explicit TJobNode(TVCLDevice& Device) : FDevice(Device) {}
  ~TJobNode() override;
  int GetImageIndex() const override;
  TVCLDevice& Device() const { return FDevice; }
  // Adds the tree item under Parent (Rebuild).
  void AddTreeNode(TTreeNodes& Tree, TTreeNode* Parent);

protected:
  TVCLDevice& FDevice;
};

// The connection node every device has.
class TDevNodeConnect : public TJobNode {
public:
  explicit TDevNodeConnect(TVCLDevice& Device);
  int GetImageIndex() const override;
  void Execute() override;
  std::string GetCaption() const override;
};

// One group of the device's service definition.
class TLoadedNode : public TJobNode {
public:
  TLoadedNode(TVCLDevice& Device, const std::string& ACaption) : TJobNode(Device), Caption(ACaption) {}
  std::string GetCaption() const override { return Caption; }
  std::string Caption;
};

class TJobNodeList {
public:
  void Add(std::unique_ptr<TJobNode> Node) { FItems.push_back(std::move(Node)); }
  size_t Count() const { return FItems.size(); }
  TJobNode* GetItem(size_t Index) const { return FItems.at(Index).get(); }
  // The device item's children again: one per node with actions, in list order.
  void Rebuild(TTreeNodes& Tree, TTreeNode* DeviceItem);

private:
  std::vector<std::unique_ptr<TJobNode>> FItems;
};

// Every device at or below Node points its file list at its folder again.
void RefreshDevicesBelow(TTreeNode* Node);

// True when the item carries a node object of that kind (an item without one is none).
bool IsDiskNode(const TTreeNode* Node);
bool IsDeviceNode(const TTreeNode* Node);
bool IsFolderNode(const TTreeNode* Node);
TBaseDiskNode* AsDiskNode(const TTreeNode* Node);

// Gives an object just made to the tree item its constructor added: the item owns it
// from then on and frees it when the item is deleted.
template <class T>
T* GiveToItem(std::unique_ptr<T> Object) {
  T* made = Object.get();
  made->GetTreeNode()->Own(std::move(Object));
  return made;
}

// The folder ini of Folder (trailing separator): the exact name, or a file whose name
// differs only in letter case; empty when there is none.
std::string FindFolderIni(const std::string& Folder);

// Start-up of the unit: its version line and the language group "TreeActUnit".
void InitTreeAct();

}  // namespace corvanta

// The device object and the device list complete this unit.
#include "TreeActDevice.h"
