/*
 * Keeps three things in step: the tree's items, the node objects their Data points to, and the
 * folders on disk with one ini each. A disk node stores no path; it builds one from the texts of
 * the items above it, so a rename moves the folder first, then changes names, and only then
 * refreshes the devices below. Reading and writing the ini runs through virtual ReadIni and
 * WriteIni, where each kind of node adds its own values to the common ones. Folder and unreadable
 * nodes belong to their tree item, device nodes to their device and job nodes to a list, so a node
 * and its item can end in either order and each side must drop its pointer to the other.
 */
#include "TreeAct.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <system_error>

#include "AsciiText.h"
#include "ExtIniFile.h"
#include "FolderWalk.h"
#include "FormatText.h"
#include "IniFile.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "DialogService.h"
#include "TreeActActions.h"
#include "PaneText.h"

namespace corvanta {


namespace {
constexpr std::string_view kGroup = "TreeActUnit";
// Section names in the folder inis already on disk: with another name here, ReadIni would find
// none of the saved values and fall back to its defaults.
constexpr std::string_view kFolder = "Folder";
constexpr std::string_view kDevice = "Device";
}  // namespace

std::string TreeActText(std::string_view Key) { return LangText(kGroup, Key); }

// ---- folder ini name --------------------------------------------------------------

std::string FindFolderIni(const std::string& Folder) {
  // A regular file, never a link: the folder may be shared with other users.
  const auto plainFile = [](const std::string& Path) {
    struct stat st;
    return LookAtName(Path, st) && S_ISREG(st.st_mode);
  };
  std::string exact = Folder + std::string(kFolderIniName);
  // The exact name wins without listing the folder, even when a second file differs from it only
  // in letter case.
  if (plainFile(exact)) return exact;
  // Folders written elsewhere may spell the name in other letter case.
  try {
    // The first match in the listing's order is taken. A folder that cannot be listed ends like
    // one without an ini, with an empty result.
    for (const TFolderEntry& e : ListFolder(Folder))
      if (SameText(e.Name, kFolderIniName) && plainFile(Folder + e.Name)) return Folder + e.Name;
  } catch (const EFileError&) {
  }
  return "";
}

// ---- TBaseNode ------------------------------------------------------------------------

TBaseNode::TBaseNode(TTreeNodes& Tree, const std::string& Text, TTreeNode* ParentTreeNode)
    : FTreeNode(Tree.Add(ParentTreeNode, Text, this)) {}

TBaseNode::~TBaseNode() {
  // The tree must never refer to a freed node object.
  if (FTreeNode && FTreeNode->Data == this) FTreeNode->Data = nullptr;
}

void TBaseNode::KeyPress(char& Key) {
  if (Key == 13) {
    Execute();
    Key = 0;
  }
}

// The order of the actions decides what runs here. The count is tested first because GetItem uses
// at(), which throws on an empty list.
void TBaseNode::Execute() {
  if (Actions.Count() > 0 && Actions.GetItem(0)->GetEnabled()) Actions.GetItem(0)->Execute(this);
}

// The entries hold plain pointers to the actions and to this node, so a menu must not be used
// after the node is gone.
std::vector<TNodeMenuItem> TBaseNode::BuildMenu() {
  std::vector<TNodeMenuItem> menu;
  for (size_t i = 0; i < Actions.Count(); ++i) {
    TBaseAction* a = Actions.GetItem(i);
    menu.push_back({a->GetCaption(), a->GetEnabled(), a->GetChecked(), a, this});
  }
  return menu;
}

// Defined here because the header only declares TBaseAction ahead of the class, and destroying the
// unique_ptrs needs the full type.
TBaseActionList::TBaseActionList() = default;
TBaseActionList::~TBaseActionList() = default;
void TBaseActionList::Add(std::unique_ptr<TBaseAction> Action) { FItems.push_back(std::move(Action)); }
// An Index past the end appends: with three actions, Index 1 makes the new one second and Index 10
// makes it fourth.
void TBaseActionList::Insert(size_t Index, std::unique_ptr<TBaseAction> Action) {
  FItems.insert(FItems.begin() + static_cast<ptrdiff_t>(std::min(Index, FItems.size())), std::move(Action));
}

void TBaseNode::UpdateText() {
  if (FTreeNode) FTreeNode->SetText(GetCaption());
}

// ---- TBaseDiskNode ------------------------------------------------------------------

std::string TBaseDiskNode::GetName() const { return FTreeNode ? FTreeNode->Text() : std::string(); }

// Climbs from the parent to the root, then joins the texts in reverse. For an item under B, itself
// under A, with the data folder "/data/", the chain is B, A and the result "/data/A/B/". The data
// folder must bring its own trailing separator. At the top level, or without an item, the result
// is the data folder alone.
std::string TBaseDiskNode::GetParentPath() const {
  std::vector<const TTreeNode*> chain;
  for (const TTreeNode* p = FTreeNode ? FTreeNode->Parent() : nullptr; p; p = p->Parent()) chain.push_back(p);
  std::string path = FTree.DataFolder();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += (*it)->Text() + "/";
  return path;
}

std::string TBaseDiskNode::GetPath() const { return GetParentPath() + GetName() + "/"; }

// The order of siblings is kept as a chain of names: each node saves the one before it, or an
// empty string when it is first or the item before it has no disk node. Expanded is taken from the
// live item here, so the field is only as fresh as the last save or load.
void TBaseDiskNode::WriteIni(TExtIniFile& Ini) {
  const TTreeNode* prev = FTreeNode ? FTreeNode->GetPrevSibling() : nullptr;
  const TBaseDiskNode* prevDisk = prev ? dynamic_cast<const TBaseDiskNode*>(prev->Data) : nullptr;
  Ini.WriteString(kFolder, "PrevNode", prevDisk ? prevDisk->GetName() : std::string());
  Ini.WriteBool(kFolder, "Hidden", Hidden);
  Expanded = FTreeNode && FTreeNode->Expanded();
  Ini.WriteBool(kFolder, "Expanded", Expanded);
}

void TBaseDiskNode::ReadIni(const TExtIniFile& Ini) {
  PrevNode = Ini.ReadString(kFolder, "PrevNode", "");
  // A missing key leaves Hidden as it is, while PrevNode and Expanded fall back to empty and
  // false.
  Hidden = Ini.ReadBool(kFolder, "Hidden", Hidden);
  Expanded = Ini.ReadBool(kFolder, "Expanded", false);
}

void TBaseDiskNode::LoadIniFrom(const std::string& name) {
  try {
    TExtIniFile ini(name);
    ReadIni(ini);
  } catch (const std::exception& e) {
    // An unreadable folder ini leaves the defaults.
    ReadIni(TExtIniFile());
    // The error is only reported: loading goes on with the node on its defaults. The virtual
    // ReadIni above resets the values of derived nodes too, in case the failure came halfway.
    FHost.AddText(PaneErrorLine({}, e.what()));
  }
}

// Call it on a finished node: from a base constructor the virtual ReadIni and WriteIni would not
// reach the derived class. With Found given, an ini already read there is used first, then its
// file name; an empty name means a new ini is saved.
void TBaseDiskNode::LoadOrCreateIni(const TFoundFolder* Found) {
  if (Found && Found->IniRead) ReadIni(*Found->IniRead);
  else if (const std::string name = Found ? Found->Ini : FindFolderIni(GetPath()); !name.empty()) LoadIniFrom(name);
  else SaveToIni();
}

void TBaseDiskNode::SaveToIni() {
  if (Greyed()) return;  // a folder it cannot read gets no ini written over it
  try {
    std::string folder = GetPath();
    std::string existing = FindFolderIni(folder);
    std::string exact = folder + std::string(kFolderIniName);
    // Opened under the spelling found, so that entries WriteIni does not set are carried over into
    // the file of the exact name.
    TExtIniFile ini(existing.empty() ? exact : existing);
    WriteIni(ini);
    // The new file is written before the old spelling is removed; if UpdateFile throws, the old
    // one is still there.
    ini.SetFileName(exact);
    ini.UpdateFile();
    // A name spelt in other letter case gives way to the one name.
    if (!existing.empty() && existing != exact) RemoveName(existing);
  } catch (const std::exception& e) {
    FHost.AddText(PaneErrorLine({}, e.what()));
  }
}

void TBaseDiskNode::RestoreExpanded() {
  if (FTreeNode) FTreeNode->SetExpanded(Expanded);
}

TBaseDiskNode::TBaseDiskNode(TTreeNodes& Tree, TTreeHost& Host, const std::string& Text, TTreeNode* ParentTreeNode)
    : TBaseNode(Tree, Text, ParentTreeNode), FHost(Host), FTree(Tree) {
  // Runs before the derived constructor's body, so Rename and Delete are already in the list when
  // folder and device actions are added; those must go in ahead of these two to keep them last.
  AddDiskNodeActions(*this);
}

// Moves only the folder. Item text and device name are left to the callers, which change them
// after a true result. An unchanged name counts as success without touching the disk.
bool TBaseDiskNode::RenameFolder(const std::string& NewName) {
  if (NewName == GetName()) return true;
  const std::string from = GetParentPath() + GetName();
  const std::string to = GetParentPath() + NewName;
  // A plain rename would silently replace an empty folder of that name; the user never
  // means that.
  const int err = RenameName(from, to, false);
  if (err == 0) return true;
  DialogService().MessageDlg(std::strerror(err), LangText(kGroup, "TXT_Renaming"), mtError, mbOK);
  return false;
}

// Showing a node again does not reconnect it; only hiding acts on the connection.
void TBaseDiskNode::SetHidden(bool Value) {
  Hidden = Value;
  SaveToIni();
  if (Value) SetConnected(false);
}

void TBaseDiskNode::ConfirmDelete() {
  std::string text = FormatText(LangText(kGroup, "TXT_ConfirmDeleteDevice_s"), {GetName()});
  // Only the item's id is handed over, so the node is not destroyed while its own method still
  // runs.
  if (FTreeNode && FHost.AskYesNo(LangText(kGroup, "TXT_DeleteDevice"), text, mrNo)) FHost.PostDeleteNode(FTreeNode->Id());
}

// ---- TUnreadableNode, TFolderNode ------------------------------------------------------

TUnreadableNode::TUnreadableNode(TTreeNodes& Tree, TTreeHost& Host, const std::string& Name, TTreeNode* ParentTreeNode)
    : TBaseDiskNode(Tree, Host, Name, ParentTreeNode) {}

TUnreadableNode* TUnreadableNode::Create(TTreeNodes& Tree, TTreeHost& Host, const std::string& Name,
                                         TTreeNode* ParentTreeNode) {
  // The constructor is private, which make_unique could not call. It has already added the item,
  // so GiveToItem can hand the node to it; the pointer returned does not own.
  return GiveToItem(std::unique_ptr<TUnreadableNode>(new TUnreadableNode(Tree, Host, Name, ParentTreeNode)));
}

bool TUnreadableNode::Rename(const std::string& NewName) {
  const bool ok = RenameFolder(NewName);
  if (ok && FTreeNode) FTreeNode->SetText(NewName);
  return ok;
}

TFolderNode::TFolderNode(TTreeNodes& Tree, TTreeHost& Host, const std::string& Name, TTreeNode* ParentTreeNode)
    : TBaseDiskNode(Tree, Host, Name, ParentTreeNode) {
  AddFolderActions(*this);
}

TFolderNode* TFolderNode::Create(TTreeNodes& Tree, TTreeHost& Host, const std::string& Name, TTreeNode* ParentTreeNode) {
  return GiveToItem(std::unique_ptr<TFolderNode>(new TFolderNode(Tree, Host, Name, ParentTreeNode)));
}

bool TFolderNode::Rename(const std::string& NewName) {
  const bool ok = RenameFolder(NewName);
  if (ok && FTreeNode) FTreeNode->SetText(NewName);
  UpdateText();
  // Must follow SetText: the paths of the devices below contain this item's text.
  if (ok) RefreshDevicesBelow(FTreeNode);
  return ok;
}

void TFolderNode::SetConnected(bool Value) {
  if (!FTreeNode) return;
  // A nested folder passes the call on to its own children, so it reaches devices at every depth.
  for (size_t i = 0; i < FTreeNode->Count(); ++i)
    if (TBaseDiskNode* disk = AsDiskNode(FTreeNode->Item(i))) disk->SetConnected(Value);
}

void TFolderNode::KeyPress(char& Key) {
  if (Key == 13 || Key == 32) {
    // A group has no device to show, so Enter or Space on it leaves no device active.
    DeviceList().SetActive(nullptr);
    Key = 0;
  }
}

std::string TFolderNode::GetCaption() const { return FTreeNode ? FTreeNode->Text() : std::string(); }

void TFolderNode::WriteIni(TExtIniFile& Ini) {
  TBaseDiskNode::WriteIni(Ini);
  Ini.WriteString(kFolder, "Type", "FACTORY");
}

// ---- TDeviceNode ----------------------------------------------------------------------

TDeviceNode::TDeviceNode(TVCLDevice& Device, TTreeNodes& Tree, TTreeHost& Host, TTreeNode* ParentTreeNode)
    : TBaseDiskNode(Tree, Host, Device.Description().Name, ParentTreeNode), FDevice(Device) {
  AddDeviceActions(*this, Device);
}

// The folder moves first, and a failure leaves the name in the description alone. That name must
// change before the refresh, because GetName, and through it GetPath, reads it.
bool TDeviceNode::Rename(const std::string& NewName) {
  const bool ok = RenameFolder(NewName);
  if (ok) {
    FDevice.Description().Name = NewName;
    if (FTreeNode) FTreeNode->SetText(NewName);
  }
  // Runs after a failure as well, so the item ends up showing the device's caption either way.
  UpdateText();
  // Files and indexes follow the folder to its new name.
  if (ok) RefreshDevicesBelow(FTreeNode);
  // The main window names the active device: it hears of the new name.
  if (ok && FDevice.IsActive()) FDevice.Activate();
  return ok;
}

void TDeviceNode::SetConnected(bool Value) {
  if (Value) FDevice.Connect();
  else FDevice.Disconnect();
}

int TDeviceNode::GetImageIndex() const {
  // Hidden wins over connected.
  if (Hidden) return imgHiddenDevice;
  return FDevice.IsConnected() ? imgConnectedDevice : imgDevice;
}

void TDeviceNode::KeyPress(char& Key) {
  if (Key == 13 || Key == 32) {
    FDevice.Activate();
    Key = 0;
  }
}

std::string TDeviceNode::GetCaption() const { return FDevice.GetCaption(); }

// The item shows the device's caption, so the folder's name comes from the description instead.
std::string TDeviceNode::GetName() const { return FDevice.Description().Name; }

void TDeviceNode::WriteIni(TExtIniFile& Ini) {
  TBaseDiskNode::WriteIni(Ini);
  Ini.WriteString(kFolder, "Type", "DEVICE");
  const TDevInfo& d = FDevice.Description();
  Ini.WriteString(kDevice, "DEV_TYPE", d.DevType);
  Ini.WriteString(kDevice, "DEV_STR", d.ConnStr);
  Ini.WriteBool(kDevice, "ON_LINE", d.OnLine);
}

void TDeviceNode::ReadIni(const TExtIniFile& Ini) {
  TBaseDiskNode::ReadIni(Ini);
  TDevInfo& d = FDevice.Description();
  // Type and connection string become empty when their keys are missing, while OnLine keeps its
  // value. The name is not read: the folder itself carries it.
  d.DevType = Ini.ReadString(kDevice, "DEV_TYPE", "");
  d.ConnStr = Ini.ReadString(kDevice, "DEV_STR", "");
  d.OnLine = Ini.ReadBool(kDevice, "ON_LINE", d.OnLine);
}

// ---- job nodes -----------------------------------------------------------------------

TJobNode::~TJobNode() {
  if (FTreeNode && FTreeNode->Data == this) FTreeNode->Data = nullptr;
  // With the pointer cleared, the base destructor that follows has nothing left to detach.
  FTreeNode = nullptr;
}

// Runs after construction, so the virtual GetCaption gives the derived node's text. It overwrites
// FTreeNode, so an earlier item must be gone by then.
void TJobNode::AddTreeNode(TTreeNodes& Tree, TTreeNode* Parent) { FTreeNode = Tree.Add(Parent, GetCaption(), this); }

int TJobNode::GetImageIndex() const {
  if (FDevice.IsHidden() || Actions.Count() == 0) return imgJobDisabled;
  // The first action stands for the whole node; if it opens no form, the node looks disabled. An
  // open form shows as open even while its action is disabled.
  const auto* form = dynamic_cast<const TDevFormAction*>(Actions.GetItem(0));
  if (!form) return imgJobDisabled;
  if (form->IsOpen()) return imgJobOpen;
  return form->GetEnabled() ? imgJobEnabled : imgJobDisabled;
}

TDevNodeConnect::TDevNodeConnect(TVCLDevice& Device) : TJobNode(Device) { AddConnectActions(*this, Device); }

int TDevNodeConnect::GetImageIndex() const {
  // The order matters, as several states can hold at once: a connected device that is busy shows
  // as busy.
  if (FDevice.DevThread().Opening()) return imgConnOpening;
  if (FDevice.IsBusy()) return imgConnBusy;
  if (FDevice.IsConnected()) return imgConnConnected;
  if (FDevice.IsHidden()) return imgConnHidden;
  return imgConnIdle;
}

// Toggles the connection, finding the action by class and not by its place in the list.
// ConfirmOnline is set in both cases, even when no such action exists.
void TDevNodeConnect::Execute() {
  if (FDevice.IsConnected()) {
    if (auto* a = Actions.FindByClass<TDevActionDisConnect>()) a->Execute(this);
  } else if (auto* a = Actions.FindByClass<TDevActionConnect>()) {
    a->Execute(this);
  }
  FDevice.ConfirmOnline = true;
}

std::string TDevNodeConnect::GetCaption() const { return LangText(kGroup, "TXT_Polaczenie"); }

void TJobNodeList::Rebuild(TTreeNodes& Tree, TTreeNode* DeviceItem) {
  if (!DeviceItem) return;
  // Each job node forgets its item as the item goes.
  while (DeviceItem->HasChildren()) Tree.Delete(DeviceItem->GetFirstChild());
  // Only items were deleted above; the nodes stay in the list. One without actions gets no item
  // until a later Rebuild finds it with some.
  for (auto& n : FItems)
    if (n->HasActions()) n->AddTreeNode(Tree, DeviceItem);
}

void RefreshDevicesBelow(TTreeNode* Node) {
  if (!Node) return;
  if (auto* device = dynamic_cast<TDeviceNode*>(Node->Data)) device->Device().RefreshFileList();
  for (size_t i = 0; i < Node->Count(); ++i) RefreshDevicesBelow(Node->Item(i));
}

// ---- node tests -----------------------------------------------------------------------

TBaseDiskNode* AsDiskNode(const TTreeNode* Node) {
  // An item whose Data is null gives nullptr too. The cast reads the object itself, which is why
  // node destructors clear Data.
  return Node ? dynamic_cast<TBaseDiskNode*>(Node->Data) : nullptr;
}
bool IsDiskNode(const TTreeNode* Node) { return AsDiskNode(Node) != nullptr; }
bool IsDeviceNode(const TTreeNode* Node) { return Node && dynamic_cast<TDeviceNode*>(Node->Data); }
bool IsFolderNode(const TTreeNode* Node) { return Node && dynamic_cast<TFolderNode*>(Node->Data); }

void InitTreeAct() {
  RegisterModuleVersion("$Id: TreeAct.cpp device tree nodes and device objects $");
  // Keys are looked up as plain strings, so one renamed here must be renamed wherever it is asked
  // for. The "%s" in the delete question is filled with the node's name by ConfirmDelete.
  RegisterLangGroup(kGroup, {
      {"TXT_UnknownDev", "Nieznany typ urządzenia"},
      {"TXT_Renaming", "Zmiana nazwy"},
      {"TXT_RdTime", "Odczytany czas"},
      {"TXT_WinLogin", "Logowanie"},
      {"TXT_WykonanoKomende", "Wykonano komendę"},
      {"TXT_OdczytPlik", "Odczytano plik"},
      {"TXT_OpenedNewest", "Otwarto najnowszą z odczytanych rejestracji, pozostałe są na liście plików urządzenia"},
      {"TXT_ServedElsewhere", "pobiera inny program"},
      {"TXT_ResumeDownload", "Wznowienie pobierania nagrań przerwanego utratą połączenia"},
      {"TXT_ResumeGivenUp", "Nie pobrano nagrań, połączenie zrywało się przy każdej próbie"},
      {"TXT_RecordingGivenUp", "Zaniechano pobierania nagrania po kolejnych nieudanych próbach"},
      {"TXT_RetryAt", "ponowna próba po"},
      // What a screen reader says of a window's lamps.
      {"TXT_A11Y_WINDOW_JOBS", "Zadania okna"},
      {"TXT_A11Y_NO_DEVICE", "brak urządzenia"},
      {"TXT_A11Y_JOBS_NONE", "brak"},
      {"TXT_A11Y_JOBS_WAITING", "oczekuje"},
      {"TXT_A11Y_JOBS_RUNNING", "w toku"},
      {"TXT_A11Y_YES", "tak"},
      {"TXT_A11Y_NO", "nie"},
      {"TXT_A11Y_NOTHING_SELECTED", "nic nie wybrano"},
      {"TXT_RecordingDamaged", "Nagranie uszkodzone w urządzeniu, pobierane już tylko na żądanie"},
      {"TXT_GivenUpArrived", "Pobrano nagranie, którego wcześniej zaniechano"},
      {"TXT_DeletedCameBack",
       "Pobrano ponownie nagranie usunięte z listy plików, bo jest nadal w urządzeniu (aby się go pozbyć, usuń je "
       "także w urządzeniu)"},
      {"TXT_NoAck", "Urządzenie nie oznacza rejestracji jako przeczytanych"},
      {"TXT_AckDone", "Potwierdzono rejestrację"},
      {"TXT_AckAllDone", "Potwierdzono wszystkie rejestracje"},
      {"TXT_Polaczenie", "Połączenie"},
      {"TXT_PokazLinie", "Pokaż listwę statusu"},
      {"TXT_ListaZadan", "Lista zadań"},
      {"TXT_Polacz", "Połącz"},
      {"TXT_Parametry", "Parametry połączenia"},
      {"TXT_Rozlacz", "Rozłącz"},
      {"TXT_Zaloguj", "Zaloguj"},
      {"TXT_WinPwd", "Podaj hasło"},
      {"TXT_LoginRefused", "Urządzenie odrzuciło logowanie: nieprawidłowe hasło"},
      {"TXT_WykonacKomende", "Czy chcesz wykonać"},
      {"TXT_ChangeName", "Zmień nazwę"},
      {"TXT_Delete", "Usuń"},
      {"TXT_NoWindow", "to okno nie jest jeszcze dostępne w programie"},
      {"TXT_DeleteDevice", "Usuwanie urządzenia"},
      {"TXT_ConfirmDeleteDevice_s",
       "Czy na pewno przenieść katalog \"%s\" wraz z wszystkimi plikami i podkatalogami do kosza? Gdzie kosz go "
       "nie przyjmie, zostanie usunięty na stałe."},
  });
}

}  // namespace corvanta
