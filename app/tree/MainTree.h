#pragma once
// The main window's device tree as it is built from the data folder on disk: folders
// whose folder ini says FACTORY become folder nodes (and are entered), DEVICE folders
// become device objects, everything else is left alone. Sibling order comes back from
// each node's PrevNode.

#include <cstdint>
#include <string>

#include "FileTools.h"
#include "TreeAct.h"

namespace corvanta {

class TExtIniFile;

class TMainTree {
public:
  enum TFolderKind { fkUnknown = 0, fkDevice = 1, fkFactory = 2 };
  // Where a dropped node goes: the end of the root level, before the target, or as
  // the target folder's first child.
  enum TDropMode { dmAddRoot, dmInsertBefore, dmAddFirstChild };
  // What the drag hit: no item, the right of an item's text, the item.
  enum TDropHit { dhNowhere, dhOnRight, dhOnItem };

  TMainTree(TTreeNodes& Tree, TTreeHost& Host) : FTree(Tree), FHost(Host) {}

  // The tree shows the data folder Root from now on (the tree's DataFolder, where every
  // node's folder lies; items of another folder go), then LoadTree(false).
  void BuildTree(const std::string& Root);
  // Adds what is on disk below the tree's data folder (existing items stay), then
  // restores the order.
  void LoadTree(bool WithHidden);
  // Folder ends with a separator; sub-folders are taken in name order, each found among
  // the nodes there already or added as a device or folder node.
  void ScanFolder(TTreeNode* ParentNode, const std::string& Folder, bool WithHidden);
  // Kind from the folder ini's [Folder] Type; Hidden only set when the ini exists.
  void RecoverFolderIni(const std::string& Folder) const;
  int ClassifyFolder(const std::string& Folder, bool& Hidden) const;
  // What a folder's listing says of its folder ini (read once for both questions).
  struct TIniListing;
  TTreeNode* FindChildByName(TTreeNode* ParentNode, const std::string& Name) const;
  void SortByPrevNode(TTreeNode* ParentNode);
  // Deletes every hidden disk node (with its subtree) among Node and its siblings.
  void RemoveHiddenNodes(TTreeNode* Node);
  // The old device list "DEV_n" of the settings file: each valid name not yet at the
  // root becomes a device there.
  void ImportIniDeviceList(const TExtIniFile& Ini);
  std::string FolderIniName(const std::string& Folder) const;
  // Creates Folder with its parents and writes [Folder] Type; false when it cannot.
  bool CreateFolderIni(const std::string& Folder, int Kind);
  // The tree's data folder and each item's name from the top down, each with a separator.
  std::string GetNodeFolder(const TTreeNode* Node) const;
  void SaveChildrenIni(TTreeNode* ParentNode);
  TTreeNode* FirstChild(TTreeNode* Node) const;

  // Whether Dragged may be dropped at Target (nullptr for none) with Hit: both disk
  // nodes (no target only for nowhere), not into Dragged's own subtree, and either
  // the folder stays the same (a new order) or no folder of that name is there yet.
  bool CanDropNode(TTreeNode* Dragged, TTreeNode* Target, TDropHit Hit, TDropMode& Mode) const;
  // Moves the tree node and its folder. When the folder cannot be moved the node goes
  // back to where it was and Error gets the system's message. The order is saved in
  // both parents either way. True when the folder moved or stayed.
  bool DropNode(TTreeNode* Dragged, TTreeNode* Target, TDropMode Mode, std::string& Error);

  // Makes a device object from Info under ParentNode; returns its tree item. Found: its
  // folder as a scan found it (nullptr: looked for here).
  TTreeNode* AddDevice(TTreeNode* ParentNode, const TDevInfo& Info, const TFoundFolder* Found = nullptr);

  // Deletes the item with that id and its folder. Each failure asks Retry (Yes/No)
  // with the item's name as caption; No leaves the rest on disk. False when the id
  // names no disk node.
  bool DeleteNode(uint64_t NodeId);

  intptr_t PipeHandle = -1;
  // Removes a folder with everything in it: 0 or the errno of the first failure. Empty:
  // to the trash as one entry (TrashEntry), only the folder its name held at the first
  // try, and a refusal said in the pane.
  std::function<int(const std::string& Folder)> DeleteFolder;
  // Moves a folder: 0 or the errno of the failure.
  std::function<int(const std::string& From, const std::string& To)> MoveFolder;
  // Whether a folder's entries may be read: 0 or the errno that refuses it.
  // Empty: the scan's own opening of each folder tells (it lists the folder anyway).
  std::function<int(const std::string& Folder)> FolderReadError;

  // 0 when the folder opens for listing, else the errno of the refusal.
  static int ReadFolderError(const std::string& Folder);

private:
  // The same from the folder's listing; Found gets the folder ini's name and its read
  // values where one is.
  int ClassifyListed(const std::string& Folder, const TIniListing& Listing, bool& Hidden, TFoundFolder& Found) const;
  // A sub-folder Name of Folder that the user may not read: its greyed node, and once
  // the reason in the pane.
  TTreeNode* AddUnreadableNode(TTreeNode* ParentNode, const std::string& Folder, const std::string& Name, int Error);
  // A new device (only its name known) or folder node under ParentNode; its item.
  TTreeNode* AddDeviceNamed(TTreeNode* ParentNode, const std::string& Name, const TFoundFolder& Found);
  TTreeNode* AddFolderNode(TTreeNode* ParentNode, const std::string& Name);

  TTreeNodes& FTree;
  TTreeHost& FHost;
};

// Start-up of the unit: the tree's texts in the language group "MainUnit", and
// "dlgDeleteFolderUnit".
void InitMainTree();

}  // namespace corvanta
