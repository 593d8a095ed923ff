#include "MainTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "AsciiText.h"
#include "ExtIniFile.h"
#include "FileTools.h"
#include "FolderWalk.h"
#include "IniFile.h"
#include "Language.h"
#include "SafeFile.h"
#include "Trash.h"
#include "TrashRefusal.h"
#include "PaneText.h"

namespace corvanta {


namespace {
constexpr std::string_view kMainTreeGroup = "MainUnit";

// Restores the tree's expand handler however the loading ends.
class TDetachExpandHandler {
public:
  explicit TDetachExpandHandler(TTreeNodes& Tree) : FTree(Tree), FSaved(std::move(Tree.OnExpandChange)) {
    Tree.OnExpandChange = nullptr;
  }
  ~TDetachExpandHandler() { FTree.OnExpandChange = std::move(FSaved); }

private:
  TTreeNodes& FTree;
  std::function<void(TTreeNode&)> FSaved;
};

// The disk nodes among a parent's children by name, the first of each name as
// FindChildByName finds it: a folder of n devices is looked up in n steps, not n x n.
class TChildrenByName {
public:
  TChildrenByName(const TTreeNodes& Tree, TTreeNode* ParentNode) {
    for (TTreeNode* child : Tree.Children(ParentNode))
      if (const TBaseDiskNode* disk = AsDiskNode(child)) FItems.emplace(disk->GetName(), child);
  }
  TTreeNode* Find(const std::string& Name) const {
    auto it = FItems.find(Name);
    return it == FItems.end() ? nullptr : it->second;
  }
  void Add(const std::string& Name, TTreeNode* Node) { FItems.emplace(Name, Node); }

private:
  std::unordered_map<std::string, TTreeNode*> FItems;
};
}  // namespace

// What a folder's listing says of its folder ini, read once into a buffer on the stack:
// a start asks it of every device folder, and a directory stream's 32 kB buffer and a
// look-up of each name by path cost more than the listing itself. Its opening also
// tells whether the folder can be read.
struct TMainTree::TIniListing {
  int OpenError = 0;      // the errno that refused the folder's opening
  bool Read = false;      // the folder was listed
  bool Unsure = false;    // an ini name that is no plain file (a link, a folder, unknown)
  bool Ini = false;       // the ini under its own name
  bool Backup = false;    // the ini's backup
  bool Leftover = false;  // a temporary file of a save of the ini or of its backup
  std::string Other;      // the first name of the ini in other letter case
  std::vector<std::string> Folders;  // the sub-folders (not links)
  TFolderId Id;                      // the folder listed
};

namespace {
// A save's temporary file is the file's name, ".tmp" and 12 hex digits.
constexpr size_t kTemporarySuffix = 16;

TMainTree::TIniListing ListFolderIni(const std::string& Folder) {
  static const std::string kIni(kFolderIniName), kBackup = BackupFileName(kIni);
  TMainTree::TIniListing l;
  // Reached by the walk: a folder of the tree another user swapped for a link is refused.
  const int fd = OpenFolderListing(Folder);
  if (fd < 0) {
    l.OpenError = errno;
    return l;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0) l.Id = {st.st_dev, st.st_ino};
  alignas(dirent64) char buf[4096];
  ssize_t n = 0;
  while ((n = getdents64(fd, buf, sizeof buf)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + at);
      at += e->d_reclen;
      const std::string_view name = e->d_name;
      const bool plain = e->d_type == DT_REG;
      if (e->d_type == DT_DIR) {
        if (name != "." && name != "..") l.Folders.emplace_back(name);
      } else if (name == kBackup) {
        l.Backup = true;
        l.Unsure |= !plain;
      } else if (SameText(name, kIni)) {
        if (!plain) l.Unsure = true;
        else if (name == kIni) l.Ini = true;
        else if (l.Other.empty()) l.Other = name;
      } else if (name.size() == kIni.size() + kTemporarySuffix || name.size() == kBackup.size() + kTemporarySuffix) {
        const std::string entry(name);
        l.Leftover |= IsSafeWriteTemporary(entry, kIni) || IsSafeWriteTemporary(entry, kBackup);
      }
    }
  }
  l.Read = n == 0;
  close(fd);
  return l;
}
}  // namespace

std::string TMainTree::FolderIniName(const std::string& Folder) const {
  return WithPathDelimiter(Folder) + std::string(kFolderIniName);
}

// What a save of the folder's ini stopped by a crash left: the writer's temporary files
// go, and a missing ini comes back from its backup (said in the pane). A folder with
// neither ini nor backup is left as it is: it may be no folder of the tree.
void TMainTree::RecoverFolderIni(const std::string& Folder) const {
  const std::string ini = FolderIniName(Folder);
  struct stat st;
  if (!LookAtName(ini, st) && !LookAtName(BackupFileName(ini), st)) return;
  try {
    const TSafeFileRecovery r = RecoverSafeFile(ini);
    if (!r.RestoredFrom.empty())
      FHost.AddText(PaneLevelLine(TSeverity::Warning, ini, LangText(kMainTreeGroup, "TXT_FileRestored") + " " + r.RestoredFrom));
  } catch (const std::exception& e) {
    FHost.AddText(PaneErrorLine({}, e.what()));
  }
}

int TMainTree::ClassifyFolder(const std::string& Folder, bool& Hidden) const {
  TFoundFolder found;
  return ClassifyListed(Folder, ListFolderIni(Folder), Hidden, found);
}

int TMainTree::ClassifyListed(const std::string& Folder, const TIniListing& Listing, bool& Hidden,
                              TFoundFolder& Found) const {
  // What a crashed save left is looked for only where the listing shows some of it.
  std::string& name = Found.Ini;
  name.clear();
  if (!Listing.Read || Listing.Unsure || Listing.Leftover || (!Listing.Ini && Listing.Backup)) {
    RecoverFolderIni(Folder);
    name = FindFolderIni(WithPathDelimiter(Folder));
  } else if (Listing.Ini || !Listing.Other.empty()) {
    name = WithPathDelimiter(Folder) + (Listing.Ini ? std::string(kFolderIniName) : Listing.Other);
  }
  if (name.empty()) return fkUnknown;
  try {
    auto read = std::make_shared<TExtIniFile>(name);
    const TExtIniFile& ini = *read;
    Found.IniRead = std::move(read);
    Hidden = ini.ReadBool("Folder", "Hidden", false);
    std::string type = ini.ReadString("Folder", "Type", "");
    if (type == "DEVICE") return fkDevice;
    if (type == "FACTORY") return fkFactory;
  } catch (const std::exception&) {
    // An unreadable folder ini makes no node.
  }
  return fkUnknown;
}

void TMainTree::ScanFolder(TTreeNode* ParentNode, const std::string& Folder, bool WithHidden) {
  // The listing is taken in name order, as the original platform's file system gives
  // it, so the tree comes up the same on every machine before PrevNode orders it.
  std::vector<std::string> names;
  std::vector<TFolderEntry> entries;
  try {
    entries = ListFolder(Folder);
  } catch (const EFileError&) {
  }
  for (const TFolderEntry& e : entries) {
    // What a delete stopped half way left of a device's folder is no device of the tree.
    if (IsAsideName(e.Name)) continue;
    struct stat st;
    if (e.Type == DT_DIR || (e.Type == DT_UNKNOWN && LookAtName(Folder + e.Name, st) && S_ISDIR(st.st_mode)))
      names.push_back(e.Name);
  }
  std::sort(names.begin(), names.end());
  TChildrenByName known(FTree, ParentNode);
  for (const std::string& s : names) {
    TTreeNode* node = known.Find(s);
    TIniListing listing = ListFolderIni(Folder + s);
    if (const int error = FolderReadError ? FolderReadError(Folder + s) : listing.OpenError) {
      if (!node) known.Add(s, AddUnreadableNode(ParentNode, Folder, s, error));
      continue;
    }
    bool hidden = false;
    TFoundFolder found;
    int kind = ClassifyListed(Folder + s, listing, hidden, found);
    if (hidden && !WithHidden) continue;
    const bool created = !node && (kind == fkDevice || kind == fkFactory);
    if (created) {
      found.Folders = std::move(listing.Folders);
      node = kind == fkDevice ? AddDeviceNamed(ParentNode, s, found) : AddFolderNode(ParentNode, s);
      known.Add(s, node);
    }
    // The folder as this look found it under the item's name: what a delete takes.
    if (TBaseDiskNode* disk = AsDiskNode(node)) disk->FolderId = listing.Id;
    if (kind == fkFactory) ScanFolder(node, Folder + s + "/", WithHidden);
    if (created)
      if (TBaseDiskNode* disk = AsDiskNode(node)) disk->RestoreExpanded();
  }
}

int TMainTree::ReadFolderError(const std::string& Folder) {
  // Opened as a listing would open it, without the listing's buffer: a start asks this
  // of every device folder.
  const int fd = OpenFolderListing(Folder);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

TTreeNode* TMainTree::AddUnreadableNode(TTreeNode* ParentNode, const std::string& Folder, const std::string& Name,
                                        int Error) {
  // Whether it holds a device or a group is in its ini, which cannot be read either.
  TTreeNode* node = TUnreadableNode::Create(FTree, FHost, Name, ParentNode)->GetTreeNode();
  FHost.AddText(PaneErrorLine(Folder + Name, LangText(kMainTreeGroup, "TXT_FolderUnreadable") + ": " + ErrnoText(Error)));
  return node;
}

TTreeNode* TMainTree::FindChildByName(TTreeNode* ParentNode, const std::string& Name) const {
  for (TTreeNode* child : FTree.Children(ParentNode))
    if (TBaseDiskNode* disk = AsDiskNode(child); disk && disk->GetName() == Name) return child;
  return nullptr;
}

TTreeNode* TMainTree::AddDevice(TTreeNode* ParentNode, const TDevInfo& Info, const TFoundFolder* Found) {
  TVCLDevice* device = TVCLDevice::Create(ParentNode, FTree, FHost, PipeHandle, Info);
  device->Setup(Found);
  return device->GetTreeNode();
}

TTreeNode* TMainTree::AddDeviceNamed(TTreeNode* ParentNode, const std::string& Name, const TFoundFolder& Found) {
  TDevInfo info;
  info.Name = Name;
  return AddDevice(ParentNode, info, &Found);
}

TTreeNode* TMainTree::AddFolderNode(TTreeNode* ParentNode, const std::string& Name) {
  TFolderNode* folder = TFolderNode::Create(FTree, FHost, Name, ParentNode);
  folder->LoadOrCreateIni();
  folder->UpdateText();
  return folder->GetTreeNode();
}

void TMainTree::SortByPrevNode(TTreeNode* ParentNode) {
  std::vector<TTreeNode*> list;
  for (TTreeNode* child : FTree.Children(ParentNode))
    if (IsDiskNode(child)) list.push_back(child);
  const size_t n = list.size();
  // Moves change no name: one index serves every pass.
  const TChildrenByName byName(FTree, ParentNode);
  // Names that point at each other would swap for ever: n x n moves are the limit.
  size_t moves = 0;
  bool moved = true;
  while (moved && moves <= n * n) {
    moved = false;
    for (TTreeNode* node : list) {
      const TTreeNode* prev = node->GetPrevSibling();
      const TBaseDiskNode* prevDisk = AsDiskNode(prev);
      std::string p = prevDisk ? prevDisk->GetName() : std::string();
      const std::string& wanted = AsDiskNode(node)->PrevNode;
      if (wanted == p) continue;
      if (TTreeNode* m = byName.Find(wanted)) {
        FTree.MoveBefore(m, node);
        ++moves;
        moved = true;
      }
    }
  }
  for (TTreeNode* child : FTree.Children(ParentNode))
    if (IsFolderNode(child)) SortByPrevNode(child);
}

void TMainTree::LoadTree(bool WithHidden) {
  TDetachExpandHandler detach(FTree);
  ScanFolder(nullptr, FTree.DataFolder(), WithHidden);
  SortByPrevNode(nullptr);
}

void TMainTree::BuildTree(const std::string& Root) {
  // Items of another data folder would reach into this one: they go first.
  if (WithPathDelimiter(Root) != FTree.DataFolder()) FTree.Clear();
  FTree.SetDataFolder(WithPathDelimiter(Root));
  LoadTree(false);
}

void TMainTree::RemoveHiddenNodes(TTreeNode* Node) {
  if (!Node) return;
  std::vector<TTreeNode*> siblings = FTree.Children(Node->Parent());
  for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
    TBaseDiskNode* disk = AsDiskNode(*it);
    if (!disk) continue;
    if (disk->Hidden) FTree.Delete(*it);
    else if ((*it)->HasChildren()) RemoveHiddenNodes((*it)->GetFirstChild());
  }
}

void TMainTree::ImportIniDeviceList(const TExtIniFile& Ini) {
  TDevInfoList list;
  list.LoadFromIni(Ini);
  TChildrenByName atRoot(FTree, nullptr);
  for (size_t i = 0; i < list.Count(); ++i) {
    const TDevInfo& info = list.GetItem(i);
    if (IsIdentStr(info.Name) && !atRoot.Find(info.Name)) atRoot.Add(info.Name, AddDevice(nullptr, info));
  }
}

bool TMainTree::CreateFolderIni(const std::string& Folder, int Kind) {
  try {
    MakeFolders(Folder);
  } catch (const EFileError&) {
    return false;
  }
  static const char* const kTypes[] = {"UNKNOWN", "DEVICE", "FACTORY"};
  try {
    TExtIniFile ini(FolderIniName(Folder));
    ini.WriteString("Folder", "Type", kTypes[Kind >= 0 && Kind <= 2 ? Kind : 0]);
    ini.UpdateFile();
  } catch (const std::exception& e) {
    FHost.AddText(PaneErrorLine({}, e.what()));
    return false;
  }
  return true;
}

std::string TMainTree::GetNodeFolder(const TTreeNode* Node) const {
  std::vector<const TTreeNode*> chain;
  for (const TTreeNode* p = Node; p; p = p->Parent()) chain.push_back(p);
  std::string path = FTree.DataFolder();
  // A device item's text carries its caption additions: the folder is its name.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const TBaseDiskNode* disk = AsDiskNode(*it);
    path += (disk ? disk->GetName() : (*it)->Text()) + "/";
  }
  return path;
}

void TMainTree::SaveChildrenIni(TTreeNode* ParentNode) {
  for (TTreeNode* child : FTree.Children(ParentNode))
    if (TBaseDiskNode* disk = AsDiskNode(child)) disk->SaveToIni();
}

TTreeNode* TMainTree::FirstChild(TTreeNode* Node) const {
  std::vector<TTreeNode*> children = FTree.Children(Node);
  return children.empty() ? nullptr : children.front();
}

namespace {
// Never over a folder that took the name meanwhile, nor through a link on the way.
int RenameFolder(const std::string& From, const std::string& To) { return RenameName(From, To, false); }

std::string WithoutDelimiter(const std::string& Folder) {
  return Folder.size() > 1 && Folder.back() == '/' ? Folder.substr(0, Folder.size() - 1) : Folder;
}
}  // namespace

bool TMainTree::CanDropNode(TTreeNode* Dragged, TTreeNode* Target, TDropHit Hit, TDropMode& Mode) const {
  const TBaseDiskNode* dragged = AsDiskNode(Dragged);
  const TBaseDiskNode* target = AsDiskNode(Target);
  if (!dragged || (!target && Hit != dhNowhere)) return false;
  std::string folder;
  TTreeNode* newParent = nullptr;
  if (Hit == dhNowhere) {
    Mode = dmAddRoot;
    folder = FTree.DataFolder();
  } else if (Hit == dhOnItem && IsFolderNode(Target)) {
    Mode = dmAddFirstChild;
    folder = target->GetPath();
    newParent = Target;
  } else if (Hit == dhOnRight || Hit == dhOnItem) {
    Mode = dmInsertBefore;
    folder = target->GetParentPath();
    newParent = Target->Parent();
  } else {
    return false;
  }
  // A folder never goes into itself or below itself.
  if (newParent && Dragged->Holds(newParent)) return false;
  const std::string now = dragged->GetPath();
  const std::string next = WithPathDelimiter(folder) + dragged->GetName() + "/";
  if (next == now) return true;
  struct stat st;
  return !LookAtName(WithoutDelimiter(next), st);
}

bool TMainTree::DropNode(TTreeNode* Dragged, TTreeNode* Target, TDropMode Mode, std::string& Error) {
  TBaseDiskNode* disk = AsDiskNode(Dragged);
  if (!disk) return false;
  TTreeNode* oldParent = Dragged->Parent();
  const size_t oldIndex = Dragged->Index();
  const std::string from = disk->GetPath();
  if (Mode == dmAddRoot) FTree.MoveTo(Dragged, nullptr, FTree.RootCount());
  else if (Mode == dmAddFirstChild) FTree.MoveTo(Dragged, Target, 0);
  else if (Target != Dragged) FTree.MoveTo(Dragged, Target->Parent(), Target->Index() - (Target->Parent() == oldParent && Target->Index() > oldIndex ? 1 : 0));
  const std::string to = disk->GetPath();
  bool moved = true;
  if (from != to) {
    int code = (MoveFolder ? MoveFolder : RenameFolder)(WithoutDelimiter(from), WithoutDelimiter(to));
    if (code != 0) {
      // The tree keeps matching the disk: the node goes back first.
      FTree.MoveTo(Dragged, oldParent, oldIndex);
      Error = ErrnoText(code);
      moved = false;
    }
  }
  SaveChildrenIni(oldParent);
  if (Dragged->Parent() != oldParent) SaveChildrenIni(Dragged->Parent());
  return moved;
}

bool TMainTree::DeleteNode(uint64_t NodeId) {
  TTreeNode* node = FTree.FindById(NodeId);
  TBaseDiskNode* disk = AsDiskNode(node);
  if (!disk) return false;
  const std::string path = disk->GetPath();
  const std::string name = disk->GetName();
  // What goes is the folder the tree found under the name when it last looked, or else
  // the one the first try finds there: no other that another user put there since.
  struct stat judged {};
  judged.st_dev = disk->FolderId.Dev;
  judged.st_ino = disk->FolderId.Ino;
  FTree.Delete(node);
  std::string folder = path.size() > 1 ? path.substr(0, path.size() - 1) : path;
  for (;;) {
    TTrashResult r;
    if (DeleteFolder) {
      r.Code = DeleteFolder(folder);
      r.Gone = r.Code == 0;
      r.Fault = r.Gone ? TTrashFault::None : TTrashFault::Failed;
    } else {
      r = TrashEntry(folder, TTrashKind::Folder, judged.st_ino ? &judged : nullptr);
      if (!judged.st_ino) judged = r.Judged;
    }
    if (r.Gone) break;
    // A plain failure of the folder itself needs no more than the system's word; a
    // refusal says what is where.
    const bool plain = r.Fault == TTrashFault::Failed && r.Inner.empty();
    const std::string why = plain ? ErrnoText(r.Code) : TrashRefusedText(r);
    if (!plain) FHost.AddText(PaneErrorLine(name, why));
    std::string text = LangText(kMainTreeGroup, "TXT_DelError") + ": " + why + "\n" +
                       LangText(kMainTreeGroup, "TXT_LookInto") + ":" + path + "\n" + LangText(kMainTreeGroup, "TXT_Retry");
    if (!FHost.AskYesNo(name, text, mrNo)) break;
  }
  return true;
}

void InitMainTree() {
  // The tree's own messages, in the group "MainUnit" the language files keep them in.
  RegisterLangGroup(kMainTreeGroup, {
      {"TXT_DelError", "Błąd podczas usuwania"},
      {"TXT_LookInto", "Popatrz do katalogu"},
      {"TXT_Retry", "Ponowić próbę?"},
      {"TXT_FileRestored", "brakujący plik odtworzono z pliku"},
      {"TXT_FolderUnreadable", "brak dostępu do katalogu, urządzenia w nim nie zostały wczytane"},
  });
  // The modes of a folder-deletion choice; no window shows them yet.
  RegisterLangGroup("dlgDeleteFolderUnit", {
      {"TXT_DoThing", "Nic nie rób"},
      {"TXT_DoHide", "Tylko ukryj folder"},
      {"TXT_DoDelete", "Usuń folder ( i wszystkie zdefiniowane urządzenia i dane)"},
      {"TXT_Tryb", "Tryb"},
  });
}

}  // namespace corvanta
