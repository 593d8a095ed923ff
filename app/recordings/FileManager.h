#pragma once
// The recording files of a device on disk, grouped by container, with the index file
// "SPIS.XML" each container folder keeps (comment, icon and trigger per file), and the
// manager that shows one device's files in the main window's file view. The logic here
// uses no widgets: the view and the dialogs/windows it needs are the interfaces below,
// which the main window implements over Qt and tests implement with fakes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DateTime.h"
#include "XObject.h"

namespace corvanta {

class TCRV3FileList;
class TFileNode;

// Container types, as the device object registers them.
enum : uint8_t { ctUnknown = 0, ctComtrade = 1, ctEvents = 2 };

// A name the recorder drivers give the parts of a set while they write it (".~" first):
// never a recording of the folder.
bool IsPartialSetName(std::string_view FileName);

// "UNKNOWN", "COMTRADE" or "EVENTS" (UNKNOWN for any other value).
std::string_view ContenerTypeText(uint8_t Type);
// The tail a file name of the type ends with: ".dat", ".cfg" or "evd" (no dot).
std::string_view ContenerTypePattern(uint8_t Type);

// One file of a container: element "XFILEITEM" of SPIS.XML.
class TXFileItem : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "XFILEITEM"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  std::string Comment;   // KOMENT
  std::string Trigger;   // TRIG
  int32_t ImageNr = -1;  // IMAGENR, -1 = none
};

// The index of one container: root element "XFILELIST" of its SPIS.XML.
class TXFileItemList : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "XFILELIST"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  // Drops the items (the list is read again from its file before its next use).
  void Forget();

  // Root folder + container name + "/SPIS.XML".
  std::string GetFileName() const;
  // The first item whose NAME equals Name after the dialect's upper-casing.
  TXFileItem* FindItem(std::string_view Name) const;
  // FindItem, or a new item appended with that name.
  TXFileItem* GetOrAddItem(std::string_view Name);
  // The whole file replaces the items and attributes; a missing or unreadable file
  // leaves everything as it was. A damaged file (bad syntax, cut short, a value that
  // does not convert) gives up only what cannot be read: its readable items join the
  // list, it is moved aside under a name of its own (DamagedFileName) that no save
  // touches, and the message output says so. False unless the file was read whole.
  bool Load();
  // Writes the whole file safely; the replaced file stays as "SPIS.~XML". A file that
  // already holds these bytes is left alone, and so is the file of a list whose owner
  // may not write its indexes. Throws on a write error.
  void Save();
  // Where a damaged index found at Time is kept: "SPIS_damaged_YYYYMMDD_HHNNSS.XML"
  // beside it ("_2", "_3", ... when that name is taken).
  std::string DamagedFileName(TDateTime Time) const;

  TCRV3FileList* OwnerList = nullptr;
  std::string ContenerName;
  uint8_t ContenerType = ctUnknown;

private:
  void Reindex();
  // What a save stopped halfway left: a missing file is taken from a whole temporary
  // file or the backup (the pane is told), and the temporary files go.
  void Recover(const std::string& File);
  // A line for the pane, through the owner list when there is one.
  void Say(const std::string& Line);
  void LoadDamaged(const std::string& File, const std::string& Bytes, const std::string& Reason);
  std::unordered_map<std::string, TXFileItem*> FByName;  // upper-cased NAME -> first item
};

// The windows and dialogs the file list needs from the program.
class IFileListHost {
public:
  enum TAnswer { anYes, anNo, anNoToAll, anYesToAll };
  virtual ~IFileListHost() = default;
  // Asks Text; Several offers "No to all" and "Yes to all" besides Yes and No.
  virtual TAnswer Confirm(const std::string& Text, bool Several) = 0;
  // An input box; false on Cancel.
  virtual bool InputText(const std::string& Caption, const std::string& Prompt, std::string& Value) = 0;
  virtual void SetClipboardText(const std::string& Text) = 0;
  // Opens Node's file (a viewer of version 2 or 1 for a recording, the events window
  // for an events file) and gives the window's handle; -1 when no window can show it.
  virtual int64_t OpenWindow(TFileNode& Node, bool V2) = 0;
  // Whether the window of Handle still lives; BringToFront raises it when it does.
  virtual bool WindowAlive(int64_t Handle) = 0;
  virtual bool BringToFront(int64_t Handle) = 0;
  virtual void CloseWindow(int64_t Handle) = 0;
  // Shows the text of a recording's .cfg in a message window.
  virtual void ShowHeader(const std::string& CfgPath) = 0;
  // The viewer the program's settings choose for a recording: version 2 when true.
  virtual bool ViewerV2() const = 0;
  // A recording opened from a list joins the program's list of recent files.
  virtual void AddRecentFile(const std::string& FileName) = 0;
};

// The main window's file view: one row per node, the node being the row's data.
class IFileListView {
public:
  virtual ~IFileListView() = default;
  virtual std::vector<TFileNode*> RowNodes() const = 0;  // in row order
  virtual std::vector<TFileNode*> SelectedNodes() const = 0;
  virtual void AddRow(TFileNode& Node) = 0;
  virtual void RemoveRow(TFileNode& Node) = 0;
  // Caption (the record number) and the texts of the columns "Plik", "Przyczyna", "Komentarz".
  virtual void SetRowTexts(TFileNode& Node, const std::string& Caption, const std::string& Name,
                           const std::string& Trigger, const std::string& Comment) = 0;
  virtual void Repaint() = 0;
  // Rows added or removed between these two may reach the screen together at EndUpdate
  // (a scan of thousands of files must not redraw the view once per file).
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
};

// One file shown in the file view.
class TFileNode {
public:
  TFileNode(TCRV3FileList& Owner, std::string FilePath, uint8_t Kind, std::string Contener, int32_t ImageIndex);
  ~TFileNode();  // closes the node's window
  TFileNode(const TFileNode&) = delete;
  TFileNode& operator=(const TFileNode&) = delete;

  // Raises the node's open window, or opens a new one; the file counts as seen after.
  // Remember: a recording goes into the recently opened files (the user opened it).
  bool Open(bool V2, bool Remember = true);
  // Root folder + container + "/" + the file name part of the path.
  std::string GetFullPath() const;
  int32_t GetImageIndex() const { return ImageIndex; }
  std::string GetComment() const;
  std::string GetHint() const;
  // The row's texts, when the node has a row.
  void UpdateListItem();
  // Comment, trigger and record number from the recording's ".inf" (when it and the
  // node's index item exist); WriteAttribs writes them back.
  bool ReadAttribs();
  // The same for a caller that found the node's index item and ".inf" already
  // (InfPath nullptr: the recording has none).
  bool ReadAttribs(TXFileItem* Item, const std::string* InfPath);
  bool WriteAttribs();
  bool IsWindowOpen() const;
  bool BringToFront() const;
  // Closes the window and deletes the file (a recording: with its .dat, .hdr, .inf):
  // into the desktop's trash (where no trash takes it, for good), or for good. A file
  // that stays is said in the list's messages with why; false when the file itself
  // stays, which the list then keeps.
  bool DeleteFiles(bool ToTrash = false);
  TXFileItem* Item() const;

  TCRV3FileList& Owner;
  std::string FilePath;
  std::string Name;  // file name without folder and extension
  std::string Contener;
  uint8_t Kind;
  int32_t ImageIndex;
  int32_t RecordNr = -1;
  // How the device listed the recording when it was downloaded (number, remote name,
  // standard name), kept in the ".inf"; empty remote name: not known.
  int32_t ListedId = 0;
  std::string ListedRmtName, ListedPcName;
  int64_t Window = -1;
  bool Seen = false;
  bool HasRow = false;
};

// The files of one device, by container.
class TCRV3FileList {
public:
  using TMsgCallback = std::function<void(const std::string&)>;
  TCRV3FileList();
  ~TCRV3FileList();
  TCRV3FileList(const TCRV3FileList&) = delete;
  TCRV3FileList& operator=(const TCRV3FileList&) = delete;

  void SetRootDir(const std::string& Folder);
  const std::string& RootDir() const { return FRootDir; }
  TXFileItemList* AddContener(const std::string& Name, uint8_t Type);
  TXFileItemList* FindContener(std::string_view Name) const;
  size_t ContenerCount() const { return FConteners.size(); }
  TXFileItemList* Contener(size_t Index) const { return FConteners[Index].get(); }
  int32_t ContenerImageBase(std::string_view Name) const;

  // Reads the container's index and adds every file of its folder, as seen. False when
  // the folder could not be listed.
  bool ScanContener(const std::string& Name);
  // Adds or refreshes one file (unseen) and writes the container's index.
  TFileNode* AddFile(const std::string& Contener, const std::string& FilePath);
  TFileNode* FindFile(std::string_view Contener, std::string_view Name);
  TFileNode* FindNode(std::string_view Contener, std::string_view Name) const;
  // The node downloaded as the device listed it (container, remote name, number and
  // standard name), or nullptr. A device's list answer asks once per recording.
  TFileNode* FindListed(std::string_view Contener, const std::string& RmtName, int32_t Id,
                        const std::string& PcName) const;
  // A node's listed fields were set: the look-up reads them again.
  void ListedChanged() { FByListedValid = false; }
  TXFileItem* FindItem(std::string_view Contener, std::string_view Name) const;
  void SaveContener(std::string_view Contener);
  // The number after "ID=" on the file's first line; -1 when there is none.
  // Throws EFileError when the file cannot be read.
  static int32_t ReadRecordId(const std::string& FilePath);
  void EnsureLoaded();
  // The containers' folders are read again at the next look (at once while the list is
  // shown): files put back meanwhile are listed, files gone from a folder read leave the
  // list (a window open on one stays open), and what was not yet seen stays marked.
  void Rebuild();
  // Frees the nodes and the indexes while the list is not shown, so that the lists of
  // the devices looked at one after another do not add up; the next look reads the
  // folders again, and files not yet seen stay marked. A list with a file open in a
  // window, or whose indexes cannot be written as they are held, is kept.
  void Release();

  size_t Count() const { return FNodes.size(); }
  TFileNode* GetNode(size_t Index) const { return FNodes[Index].get(); }
  void AddNode(std::unique_ptr<TFileNode> Node);
  // Takes Node out of the list and frees it.
  void DeleteNode(TFileNode* Node);
  std::string GetHint(const TFileNode* Node) const;

  TMsgCallback MessageCallback;
  std::function<void()> OnChange;
  std::function<void()> OnNeedLoad;
  std::string EvDefsFile;
  bool NeedLoad = true;
  // Asked before an index is written or repaired: false while another program keeps
  // the device's folder, whose indexes are then only read here. Unset: always true.
  std::function<bool()> MayWriteIndexes;
  bool IndexesWritable() const { return !MayWriteIndexes || MayWriteIndexes(); }
  // Told when a scan or an added file cannot write its container's index (the errno
  // value and the container's folder, ending with "/"); unset, the message says it.
  std::function<void(int Code, const std::string& Folder)> OnIndexWriteFailure;
  // Asked before the user deletes a recording of the list: whether its device downloads
  // it again (it still holds it and reads automatically). Unset: never.
  std::function<bool(const TFileNode& Node)> FetchedAgain;
  // Told as the user deletes a recording of the list.
  std::function<void(const TFileNode& Node)> OnDeleted;

private:
  friend class TFileNode;
  friend class TXFileItemList;
  struct TFolderListing;
  TFileNode* AddItemNode(uint8_t Kind, int32_t ImageIndex, std::string FilePath, const std::string& Contener,
                         bool RefreshView, const TFolderListing* Listing = nullptr);
  TFileNode* InsertNode(std::unique_ptr<TFileNode> Node, std::string PathKey);
  void Changed();
  // Rebuild's reading: every registered container scanned again.
  void ScanAgain();
  void Message(const std::string& Text) const;
  // Save of a scan or an added file: a failure is told, never raised (the files are
  // on disk and in the list; the next save takes them along).
  void SaveIndex(TXFileItemList& List);
  // Path is another user's link: said once, and not listed as a recording.
  bool ForeignLink(const std::string& Path);

  std::string FRootDir;
  std::vector<std::unique_ptr<TXFileItemList>> FConteners;
  std::vector<std::unique_ptr<TFileNode>> FNodes;
  std::unordered_map<std::string, TFileNode*> FByPath;  // ASCII-lower-cased path
  // Container + "/" + name -> first node; built at the first FindNode after a change
  // (a recordings answer asks once per recording, a scan adds thousands of nodes).
  mutable std::unordered_map<std::string, TFileNode*> FByName;
  mutable bool FByNameValid = false;
  // Container + "/" + listed remote name -> the nodes of that name; built as FByName is.
  mutable std::unordered_multimap<std::string, TFileNode*> FByListed;
  mutable bool FByListedValid = false;
  std::vector<std::string> FUnseen;  // path keys of the files not yet seen, over a release
  bool FRebuild = false;   // the next look reads the folders again (Rebuild)
  bool FScanning = false;  // nodes added by a scan tell OnChange once, at its end
  bool FAddedInScan = false;
  std::unordered_set<std::string> FLinksSaid;  // refusals of other users' links, said once
};

// Binds the main window's file view to the list of the selected device.
class TFileListManager {
public:
  TFileListManager();
  ~TFileListManager();
  TFileListManager(const TFileListManager&) = delete;
  TFileListManager& operator=(const TFileListManager&) = delete;
  void Bind(IFileListView* View, IFileListHost* Host, TCRV3FileList::TMsgCallback MessageCallback);
  void SetFileList(TCRV3FileList* List);
  void ClearFileList();
  void Refresh() { Sync(); }
  void Sync();
  // The shown list, or an empty one when none is shown.
  TCRV3FileList& Current() const { return FShown ? *FShown : *FEmpty; }
  bool IsShown(const TCRV3FileList& List) const { return FShown == &List; }
  IFileListView* View() const { return FView; }
  IFileListHost* Host() const { return FHost; }
  // A list going away is taken off the view first.
  void ListGone(TCRV3FileList& List);

  // View events.
  int32_t GetImageIndex(const TFileNode* Node) const;
  bool IsUnseen(const TFileNode* Node) const;  // drawn red
  std::string InfoTip(const TFileNode* Node) const;
  void DblClick();
  // True when the key was used (Delete runs DeleteSelected).
  bool KeyDown(int Key);
  int Compare(int Mode, bool Descending, const TFileNode* Data1, const TFileNode* Data2) const;
  struct TMenuEntry {
    std::string Caption;
    std::function<void()> Action;
  };
  std::vector<TMenuEntry> BuildMenu(const TFileNode* Data);
  // Fault location on a recording of the list (its ".cfg" path); the menu offers it
  // for recordings when set.
  std::function<void(const std::string& CfgPath)> OnFaultLocation;

  // Row actions on the selection; each returns how many nodes it acted on.
  int DeleteSelected();
  int OpenSelected(bool V2);
  int CommentSelected();
  int ChangeIconSelected();
  int CopyPathSelected();
  int ShowHeaderSelected();

private:
  bool InCurrent(const TFileNode* Node) const { return Node && &Node->Owner == &Current(); }
  // Question: asked for each node as Question + ": " + its path + "?", then the node's Note
  // on a line of its own when there is one.
  int ForEachSelected(const std::string& Question, const std::function<bool(TFileNode&)>& Action,
                      const std::function<std::string(const TFileNode&)>& Note = {});
  void Left(TCRV3FileList* List);

  IFileListView* FView = nullptr;
  IFileListHost* FHost = nullptr;
  TCRV3FileList::TMsgCallback FMessage;
  TCRV3FileList* FShown = nullptr;
  TCRV3FileList* FPrevious = nullptr;  // shown before FShown, still whole
  std::unique_ptr<TCRV3FileList> FEmpty;
};

TFileListManager& FileListManager();

// Registers the index node classes and the language group "FileManager"; part of the
// start-up.
void InitFileManager();

}  // namespace corvanta
