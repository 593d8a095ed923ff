/*
 * Ties the nodes of the device tree to folders on disk: a node's path comes from the work
 * directory and the names above it, and its state is kept in an ini file in that folder. LoadIni
 * and SaveToIni find the file through GetPath and FindFolderIni, then pass it to ReadIni and
 * WriteIni, to which device nodes add keys of their own, as folder nodes do for WriteIni. Tree
 * node and object point at each other, so Data must be cleared when the object goes.
 */
#include "TreeAct.h"

#include <dirent.h>

#include <filesystem>
#include <system_error>

#include "ExtIniFile.h"
#include "IniFile.h"
#include "Language.h"
#include "ModuleVersions.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kGroup = "TreeActUnit";
constexpr std::string_view kFolder = "Folder";
constexpr std::string_view kDevice = "Device";

// Replaces the first "%s" only; a text without one comes back unchanged. Name is put in as it
// stands, so a percent sign in it has no effect.
std::string FormatName(std::string Text, const std::string& Name) {
  size_t at = Text.find("%s");
  if (at != std::string::npos) Text.replace(at, 2, Name);
  return Text;
}
}  // namespace

// ---- folder ini name --------------------------------------------------------------

std::string FindFolderIni(const std::string& Folder) {
  // Folder must end with "/", because the name is appended directly; GetPath returns it that way.
  std::string exact = Folder + std::string(kFolderIniName);
  std::error_code ec;
  if (fs::is_regular_file(exact, ec)) return exact;
  // Folders written elsewhere may spell the name in other letter case.
  DIR* dir = opendir(Folder.c_str());
  if (!dir) return "";
  std::string found;
  while (dirent* e = readdir(dir)) {
    // A directory of that name does not count. If several spellings exist, the first one readdir
    // returns is taken, and that order is not defined.
    if (SameText(e->d_name, kFolderIniName) && fs::is_regular_file(Folder + e->d_name, ec)) {
      found = Folder + e->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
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

void TBaseNode::UpdateText() {
  if (FTreeNode) FTreeNode->SetText(GetCaption());
}

// ---- TBaseDiskNode ------------------------------------------------------------------

std::string TBaseDiskNode::GetName() const { return FTreeNode ? FTreeNode->Text() : std::string(); }

// Climbs from the parent to the root, then appends the names in reverse. With work directory "/w/"
// and a node under B, itself under the root entry A, the result is "/w/A/B/"; for a root entry it
// is just "/w/".
std::string TBaseDiskNode::GetParentPath() const {
  std::vector<const TTreeNode*> chain;
  for (const TTreeNode* p = FTreeNode ? FTreeNode->Parent() : nullptr; p; p = p->Parent()) chain.push_back(p);
  std::string path = ProgCfg().GetWorkDir();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += (*it)->Text() + "/";
  return path;
}

std::string TBaseDiskNode::GetPath() const { return GetParentPath() + GetName() + "/"; }

void TBaseDiskNode::WriteIni(TExtIniFile& Ini) {
  const TTreeNode* prev = FTreeNode ? FTreeNode->GetPrevSibling() : nullptr;
  const TBaseDiskNode* prevDisk = prev ? dynamic_cast<const TBaseDiskNode*>(prev->Data) : nullptr;
  // The order of siblings is stored as a chain of names: each node records the one before it. The
  // name is empty for a first child, or when the entry before it is no disk node.
  Ini.WriteString(kFolder, "PrevNode", prevDisk ? prevDisk->GetName() : std::string());
  Ini.WriteBool(kFolder, "Hidden", Hidden);
  // Taken from the tree at the time of saving, since the entry may have been opened or closed
  // after ReadIni.
  Expanded = FTreeNode && FTreeNode->Expanded();
  Ini.WriteBool(kFolder, "Expanded", Expanded);
}

void TBaseDiskNode::ReadIni(const TExtIniFile& Ini) {
  PrevNode = Ini.ReadString(kFolder, "PrevNode", "");
  // Without its key Hidden keeps its present value, whereas Expanded falls back to closed.
  Hidden = Ini.ReadBool(kFolder, "Hidden", Hidden);
  Expanded = Ini.ReadBool(kFolder, "Expanded", false);
}

void TBaseDiskNode::LoadIni() {
  std::string name = FindFolderIni(GetPath());
  try {
    TExtIniFile ini(name);
    ReadIni(ini);
  } catch (const std::exception& e) {
    // An unreadable folder ini leaves the defaults.
    ReadIni(TExtIniFile());
    // The text ends in the markup SplitPaneText reads: backslash and "e" for an error, backslash
    // and "n" for the end of the line.
    FHost.AddText(std::string(e.what()) + "\\e\\n");
  }
}

void TBaseDiskNode::LoadOrCreateIni() {
  // Only a missing ini is written. One that exists but cannot be read is reported by LoadIni and
  // left as it is.
  if (!FindFolderIni(GetPath()).empty()) LoadIni();
  else SaveToIni();
}

void TBaseDiskNode::SaveToIni() {
  try {
    std::string folder = GetPath();
    std::string existing = FindFolderIni(folder);
    std::string exact = folder + std::string(kFolderIniName);
    // Opened under the spelling found on disk but written under the exact name. The old file is
    // removed only after UpdateFile has returned, so an exception while writing leaves it in
    // place.
    TExtIniFile ini(existing.empty() ? exact : existing);
    WriteIni(ini);
    ini.SetFileName(exact);
    ini.UpdateFile();
    // A name spelt in other letter case gives way to the one name.
    if (!existing.empty() && existing != exact) fs::remove(existing);
  } catch (const std::exception& e) {
    FHost.AddText(std::string(e.what()) + "\\e\\n");
  }
}

void TBaseDiskNode::RestoreExpanded() {
  if (FTreeNode) FTreeNode->SetExpanded(Expanded);
}

// Does not delete anything itself: after a yes it posts the tree node's id to the host, so this
// object still exists when the method returns.
void TBaseDiskNode::ConfirmDelete() {
  std::string text = FormatName(LangText(kGroup, "TXT_ConfirmDeleteDevice_s"), GetName());
  if (FTreeNode && FHost.AskYesNo(LangText(kGroup, "TXT_DeleteDevice"), text)) FHost.PostDeleteNode(FTreeNode->Id());
}

// ---- TFolderNode ----------------------------------------------------------------------

void TFolderNode::KeyPress(char& Key) {
  if (Key == 13 || Key == 32) {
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
    : TBaseDiskNode(Tree, Host, Device.Description().Name, ParentTreeNode), FDevice(Device) {}

int TDeviceNode::GetImageIndex() const {
  // Hidden is tested first, so a hidden device shows the hidden image even while it is connected.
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

// The folder on disk is named after the description, not after the tree text as in the base class,
// because UpdateText puts the device's caption there.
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
  // Missing keys empty the type and the connection string, while OnLine keeps its value. The same
  // happens when LoadIni falls back to an empty ini after an error.
  d.DevType = Ini.ReadString(kDevice, "DEV_TYPE", "");
  d.ConnStr = Ini.ReadString(kDevice, "DEV_STR", "");
  d.OnLine = Ini.ReadBool(kDevice, "ON_LINE", d.OnLine);
}

// ---- node tests -----------------------------------------------------------------------

TBaseDiskNode* AsDiskNode(const TTreeNode* Node) {
  // A dynamic_cast of a null Data yields nullptr, so a tree node without an object is no disk
  // node.
  return Node ? dynamic_cast<TBaseDiskNode*>(Node->Data) : nullptr;
}
bool IsDiskNode(const TTreeNode* Node) { return AsDiskNode(Node) != nullptr; }
bool IsDeviceNode(const TTreeNode* Node) { return Node && dynamic_cast<TDeviceNode*>(Node->Data); }
bool IsFolderNode(const TTreeNode* Node) { return Node && dynamic_cast<TFolderNode*>(Node->Data); }

// Detaches the object before deleting it. For a device node the device is deleted, not the node
// object directly; an object of another kind is only detached.
void FreeNodeObject(TTreeNode& Node) {
  TBaseNode* data = Node.Data;
  Node.Data = nullptr;
  if (auto* device = dynamic_cast<TDeviceNode*>(data)) delete &device->Device();
  else if (auto* folder = dynamic_cast<TFolderNode*>(data)) delete folder;
}

void InitTreeAct() {
  RegisterModuleVersion("$Id: TreeAct.cpp device tree nodes and device objects $");
  TXLangGroup* g = GlobDictionary().AddGroup(kGroup);
  g->AddItem("TXT_UnknownDev", "Nieznany typ urządzenia");
  g->AddItem("TXT_Renaming", "Zmiana nazwy");
  g->AddItem("TXT_RdTime", "Odczytany czas");
  g->AddItem("TXT_WinLogin", "Logowanie");
  g->AddItem("TXT_WykonanoKomende", "Wykonano komendę");
  g->AddItem("TXT_OdczytPlik", "Odczytano plik");
  g->AddItem("TXT_Polaczenie", "Połączenie");
  g->AddItem("TXT_NoWindow", "to okno nie jest jeszcze dostępne w programie");
  g->AddItem("TXT_DeleteDevice", "Usuwanie urządzenia");
  g->AddItem("TXT_ConfirmDeleteDevice_s",
             "Czy na pewno usunąć katalog \"%s\" z dysku wraz z wszystkimi plikami i podkatalogami ?");
}

}  // namespace corvanta
