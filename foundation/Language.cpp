/*
 * Keeps the user texts as a tree of dictionary, groups and items, where an item holds its built-in
 * text and the current one. Units register their groups first; a language file is then parsed into
 * a tree of its own and laid over the registered items by group and key, so it adds no items to
 * the dictionary. Value shares the root's FLock, while changes to items, groups or texts hold it
 * exclusively. TLanguageList finds the files beside a module, switches the language and, in
 * service mode, writes the dictionary back. The node classes must be registered before a file is
 * read.
 */
#include "Language.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "AsciiText.h"
#include "ModulePath.h"
#include "PaneMarkup.h"

namespace corvanta {
namespace fs = std::filesystem;

namespace {

// Returns the pointer by reference so that TScopedDictionary can swap it. The static tree is built
// at the first use, so start-up code of other units may register texts in any order.
TXLangCfg*& CurrentDictionary() {
  static std::unique_ptr<TXLangCfg> program = NewNode<TXLangCfg>();
  static TXLangCfg* current = program.get();
  return current;
}

// Debug output of the platform.
void DebugOut(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// The language folder of a module: "LANG/" beside it.
std::string LangFolderOf(const std::string& ModuleFileName) {
  // For "/opt/app/prog" this gives "/opt/app/LANG/"; a name without a folder gives "LANG/",
  // relative to the current folder.
  std::string folder = fs::path(ModuleFileName).parent_path().string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "LANG/";
}

}  // namespace

// ---- TXLangItem --------------------------------------------------------------

void TXLangItem::ReadUserField() {
  TXObject::ReadUserField();
  AttribSet("TEXT", Text);
  AttribSet("ORGTXT", OrgText);
}

void TXLangItem::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "TEXT") {
    Text = Value;
  } else if (Name == "ORGTXT") {
    OrgText = Value;
  }
}

// ---- TXLangGroup -------------------------------------------------------------

std::shared_mutex* TXLangGroup::RootLock() const {
  // Null for a group outside a dictionary; the callers then work without a lock.
  auto* cfg = dynamic_cast<TXLangCfg*>(Owner());
  return cfg ? &cfg->FLock : nullptr;
}

TXLangItem* TXLangGroup::AddItem(std::string_view ID, std::string_view Txt) {
  std::shared_mutex* lock = RootLock();
  std::unique_lock<std::shared_mutex> guard;
  // Held to the return, so Value cannot meet an item that has a name and no text yet.
  if (lock) guard = std::unique_lock<std::shared_mutex>(*lock);
  TXLangItem* item = ChildAdd<TXLangItem>();
  item->FSetXName(ID);
  item->Text.assign(Txt);
  item->OrgText.assign(Txt);
  return item;
}

namespace {
std::atomic<TLangLookupHook> LookupHook{nullptr};

void TellLookup(std::string_view Group, std::string_view Key, bool Found) {
  // One load serves the test and the call, so clearing the hook in between cannot lead to a null
  // call.
  if (TLangLookupHook hook = LookupHook.load(std::memory_order_relaxed)) hook(Group, Key, Found);
}
}  // namespace

void SetLangLookupHook(TLangLookupHook Hook) { LookupHook.store(Hook); }

TXLangItem* TXLangGroup::FindItem(std::string_view ID) const {
  return static_cast<TXLangItem*>(FindXObject(TXLangItem::ClassTName(), ID));
}

std::string TXLangGroup::Value(std::string_view ID) const {
  std::shared_mutex* lock = RootLock();
  std::shared_lock<std::shared_mutex> guard;
  if (lock) guard = std::shared_lock<std::shared_mutex>(*lock);
  const TXLangItem* item = FindItem(ID);
  // The hook runs while the shared lock is held, so it must not add items or switch the language
  // of this dictionary: that would wait for this very lock.
  TellLookup(FGetFXName(), ID, item != nullptr);
  if (item) return item->Text;
  return "!!Not found in dictionary:" + FGetFXName() + "\\" + std::string(ID);
}

// Takes no lock itself: the callers hold FLock exclusively, and one thread must not lock a
// std::shared_mutex twice. Upl is null when the file lacks the group or when the defaults are
// wanted.
void TXLangGroup::DoUpDateItemFromList(const TXLangGroup* Upl) {
  for (size_t i = 0; i < ChildCount(); ++i) {
    auto* item = dynamic_cast<TXLangItem*>(FGetChilds(i));
    if (!item) continue;
    // Back to the built-in text first, so a key missing in the file does not keep the text of the
    // language before.
    item->Text = item->OrgText;
    if (Upl) {
      // A translation stored while its source still carried the pane's marker: the
      // severity is the code's now, the text goes without it.
      if (const TXLangItem* u = Upl->FindItem(item->XName()))
        item->Text = PaneHasMarkers(item->OrgText) ? u->Text : PaneStripMarkers(u->Text);
    }
  }
}

bool TXLangGroup::GetRootLanguage(std::string& S) const {
  auto* cfg = dynamic_cast<TXLangCfg*>(Owner());
  if (!cfg) return false;
  std::shared_lock<std::shared_mutex> guard(cfg->FLock);
  S = cfg->Language;
  return true;
}

std::string TXLangGroup::RootLanguage() const {
  std::string s;
  return GetRootLanguage(s) ? s : std::string();
}

TXLangItem* TXLangGroup::GetItem(size_t Index) const { return dynamic_cast<TXLangItem*>(FGetChilds(Index)); }

// ---- TXLangCfg ---------------------------------------------------------------

void TXLangCfg::ReadUserField() {
  TXObject::ReadUserField();
  AttribSet("LANGUAGE", Language);
  std::string ident;
  if (!CharsetToIdent(DefaultCharset, ident)) ident = "DEFAULT_CHARSET";
  AttribSet("DEFAULT_CHARSET", ident);
}

void TXLangCfg::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (XmlSameText(Name, "LANGUAGE")) {
    Language = Value;
  } else if (Name == "DEFAULT_CHARSET") {
    int charset = 1;
    // Unknown names and codes outside 0..255 fall back to 1; without the range test 300 would end
    // up as 44 in the byte.
    if (!IdentToCharset(Value, charset) || charset < 0 || charset > 255) charset = 1;
    DefaultCharset = static_cast<uint8_t>(charset);
  }
}

TXLangGroup* TXLangCfg::AddGroup(std::string_view ID) {
  std::unique_lock<std::shared_mutex> guard(FLock);
  TXLangGroup* group = ChildAdd<TXLangGroup>();
  group->FSetXName(ID);
  return group;
}

TXLangGroup* TXLangCfg::Find(std::string_view ID) const {
  return static_cast<TXLangGroup*>(FindXObject(TXLangGroup::ClassTName(), ID));
}

std::string TXLangCfg::CurrentLanguage() const {
  std::shared_lock<std::shared_mutex> guard(FLock);
  return Language;
}

TXLangGroup* TXLangCfg::GetItem(size_t Index) const { return dynamic_cast<TXLangGroup*>(FGetChilds(Index)); }

bool TXLangCfg::IsValid() const {
  // A file that failed to load has no language, so FindLanguageFiles drops it by this test; a
  // dictionary with a language and no groups passes.
  if (Language.empty()) return false;
  for (TLhXMLNode* child : ChildNodes())
    if (!dynamic_cast<TXLangGroup*>(child)) return false;
  return true;
}

void TXLangCfg::DoUpDateGroups(const TXLangCfg* Upl) {
  for (TLhXMLNode* child : ChildNodes()) {
    auto* group = dynamic_cast<TXLangGroup*>(child);
    if (!group) continue;
    group->DoUpDateItemFromList(Upl ? Upl->Find(group->XName()) : nullptr);
  }
}

void TXLangCfg::UpDateGroups(const TXLangCfg* Upl) {
  std::unique_lock<std::shared_mutex> guard(FLock);
  DoUpDateGroups(Upl);
}

bool TXLangCfg::UpDateFromFile(const std::string& FName) {
  // Parsed before the lock is taken, so readers wait for the overlay alone and not for the disk.
  auto file = NewNode<TXLangCfg>();
  bool loaded = file->LoadFromFile(FName);
  std::unique_lock<std::shared_mutex> guard(FLock);
  Language = file->Language;
  // The file's character set goes with its texts, so that a rewritten file keeps it.
  DefaultCharset = file->DefaultCharset;
  // Runs also after a failed load, when it puts the built-in texts back.
  DoUpDateGroups(file.get());
  return loaded;
}

void TXLangCfg::LoadDefaults(std::string_view ALangName) {
  std::unique_lock<std::shared_mutex> guard(FLock);
  Language.assign(ALangName);
  DefaultCharset = 0;
  DoUpDateGroups(nullptr);
}

bool TXLangCfg::SaveDictionary(const std::string& FName, std::string& Error) {
  std::error_code ec;
  if (fs::exists(FName, ec)) {
    try {
      TXmlParsedDoc doc;
      doc.LoadFromFile(FName);
      // A file cut short (an interrupted copy or save) would lose for good the
      // translations it no longer holds: it is kept for the translator to repair.
      if (doc.CutShort()) {
        Error = "the file ends inside open elements";
        return false;
      }
    } catch (const std::exception& e) {
      Error = e.what();
      return false;
    }
  }
  try {
    // Held for the whole write, so the file cannot mix texts of two languages; Value waits
    // meanwhile.
    std::unique_lock<std::shared_mutex> guard(FLock);
    SaveToFile(FName);
  } catch (const std::exception& e) {
    Error = e.what();
    return false;
  }
  return true;
}

TXLangCfg& GlobDictionary() { return *CurrentDictionary(); }

// FPrevious is read before the body swaps the pointer. Nested scopes must end in reverse order, or
// the pointer is left on a destroyed dictionary.
TScopedDictionary::TScopedDictionary() : FDict(NewNode<TXLangCfg>()), FPrevious(CurrentDictionary()) {
  CurrentDictionary() = FDict.get();
}

TScopedDictionary::~TScopedDictionary() { CurrentDictionary() = FPrevious; }

// ---- TLanguageList -----------------------------------------------------------

TLanguageList::TLanguageList() : FModuleFileName(ProgramFileName()) {}

TLanguageList::TLanguageList(TXLangCfg& Dictionary) : FModuleFileName(ProgramFileName()), FDict(&Dictionary) {}

// Resolved at each call, so a list without its own dictionary follows TScopedDictionary.
TXLangCfg& TLanguageList::Dict() const { return FDict ? *FDict : GlobDictionary(); }

const TLanguageInfo* FindLanguageInfo(const std::vector<TLanguageInfo>& Files, std::string_view ALanguage) {
  for (const auto& info : Files)
    if (SameText(info.LangName, ALanguage)) return &info;
  return nullptr;
}

const TLanguageInfo* TLanguageList::FindLanguageInfo(std::string_view ALanguage) const {
  return corvanta::FindLanguageInfo(FItems, ALanguage);
}

std::vector<TLanguageInfo> FindLanguageFiles(const std::string& AModuleFileName) {
  std::vector<TLanguageInfo> found;
  if (AModuleFileName.empty()) return found;
  const std::string prefix = fs::path(AModuleFileName).stem().string() + "_";
  std::vector<std::string> files;
  std::error_code ec;
  // With the error codes a missing or unreadable folder ends the loop instead of throwing.
  for (fs::directory_iterator it(LangFolderOf(AModuleFileName), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // For module "prog.exe" the prefix is "prog_", so a name needs at least 5 + 4 characters; this
    // also keeps the substr below from starting before the text. The prefix must match in letter
    // case, the extension need not.
    if (name.size() < prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!SameText(name.substr(name.size() - 4), ".LNG")) continue;
    std::error_code fe;
    if (!fs::is_regular_file(it->path(), fe)) continue;
    files.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting fixes which file wins when two name the same language,
  // since the first match is taken.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    auto cfg = NewNode<TXLangCfg>();
    cfg->LoadFromFile(file);
    if (cfg->IsValid()) found.push_back({file, cfg->Language});
  }
  return found;
}

TLangTexts ReadLangGroup(const std::string& ModuleFile, std::string_view Language, std::string_view Group,
                         std::span<const TLangText> BuiltIn) {
  if (!RegNodeList().FindClassDef(TXLangGroup::ClassTName()))
    throw Exception("The language classes are not registered (InitLanguageReader)");
  auto dict = NewNode<TXLangCfg>();
  const TXLangGroup* group = RegisterLangGroup(*dict, Group, BuiltIn);
  const std::vector<TLanguageInfo> files = FindLanguageFiles(ModuleFile);
  if (const TLanguageInfo* file = corvanta::FindLanguageInfo(files, Language)) dict->UpDateFromFile(file->FName);
  TLangTexts texts;
  for (const TLangText& t : BuiltIn) texts.emplace(t.Key, group->Value(t.Key));
  return texts;
}

std::string TLanguageList::LangFolder() const { return LangFolderOf(FModuleFileName); }

void TLanguageList::LoadLanguages(const std::string& AModuleFileName) {
  if (AModuleFileName != FModuleFileName) {
    // Another module's languages replace the ones found before.
    FLoaded = false;
    FItems.clear();
  }
  FModuleFileName = AModuleFileName;
  if (FModuleFileName.empty()) return;
  const std::string folder = LangFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) {
    DebugOut("Wyjątek w TLanguageList.LoadLanguages, przy wywołaniu ForceDirectories(\"" + folder + "\")");
    return;
  }
  // The folder is checked on each call, the files are read once per module. After a failure above
  // FLoaded stays false, so the next call tries again.
  if (FLoaded) return;
  for (TLanguageInfo& info : FindLanguageFiles(FModuleFileName)) FItems.push_back(std::move(info));
  FLoaded = true;
}

std::string TLanguageList::GetDefaultLangFPath() {
  const std::string folder = LangFolder();
  // Without a module path the folder would be relative to the current one: none is made.
  std::error_code ec;
  if (!FModuleFileName.empty()) fs::create_directories(folder, ec);
  // For "/opt/app/prog.so" and "_PL" this is "/opt/app/LANG/prog_PL.lng", a name FindLanguageFiles
  // accepts.
  return folder + fs::path(FModuleFileName).stem().string() + DefaultFileSuffix + ".lng";
}

void TLanguageList::WriteDictionary(const std::string& FName) {
  std::string error;
  if (Dict().SaveDictionary(FName, error)) return;
  const std::string text = "Language file \"" + FName + "\" not written: " + error;
  DebugOut(text);
  Dict().DoMsgOut(PaneLine(TSeverity::Error, text));
}

void TLanguageList::FSetActivLanguge(const std::string& ALanguage) {
  std::string target;
  if (const TLanguageInfo* info = FindLanguageInfo(ALanguage)) {
    FActivLanguge = ALanguage;
    target = info->FName;
    Dict().UpDateFromFile(target);
  } else {
    FActivLanguge = DefaultLanguage;
    Dict().LoadDefaults(DefaultLanguage);
    target = GetDefaultLangFPath();
  }
  // Writing after the update adds to the file the registered keys it lacked, with their built-in
  // texts. In service mode units should therefore register their groups before the switch.
  if (ServiceMode && !FModuleFileName.empty()) WriteDictionary(target);
  if (SelectLangProc) SelectLangProc(*this);
}

void TLanguageList::InitExeMode(TSelectLangProc ASelectLangProc) {
  SelectLangProc = std::move(ASelectLangProc);
  InitLanguages(ProgramFileName());
}

void TLanguageList::InitLanguages(const std::string& AModuleFileName) {
  LoadLanguages(AModuleFileName);
  if (FActivLanguge.empty()) FActivLanguge = DefaultLanguage;
  // No translation is read here: the built-in texts are shown until FSetActivLanguge loads a file.
  Dict().LoadDefaults(FActivLanguge);
  if (ServiceMode && !FModuleFileName.empty()) WriteDictionary(GetDefaultLangFPath());
}

std::vector<TLanguageMenuEntry> TLanguageList::MenuEntries() const {
  std::vector<TLanguageMenuEntry> entries;
  for (size_t i = 0; i < FItems.size(); ++i)
    entries.push_back({FItems[i].LangName, static_cast<int>(i), FItems[i].LangName == FActivLanguge});
  return entries;
}

void TLanguageList::OnClickMenuItemProc(int Tag) {
  // The tag is an index into FItems as MenuEntries gave it; others are ignored. The sign is tested
  // first because the cast would turn -1 into a huge number.
  if (Tag >= 0 && static_cast<size_t>(Tag) < FItems.size()) FSetActivLanguge(FItems[static_cast<size_t>(Tag)].LangName);
}

std::string LangText(std::string_view Group, std::string_view Key) {
  // Value reports its own lookups to the hook; the call below covers a missing group, so each
  // request is told once.
  if (const TXLangGroup* g = GlobDictionary().Find(Group)) return g->Value(Key);
  TellLookup(Group, Key, false);
  return "!!Not found in dictionary:" + std::string(Group) + "\\" + std::string(Key);
}

TXLangGroup* RegisterLangGroup(TXLangCfg& Dict, std::string_view Group, std::span<const TLangText> Texts) {
  TXLangGroup* group = Dict.Find(Group);
  if (!group) group = Dict.AddGroup(Group);
  // A key repeated in Texts, also in other letter case, is added once and the first text wins. An
  // item added after a language file was loaded shows its built-in text until the next update.
  for (const TLangText& t : Texts)
    if (!group->FindItem(t.Key)) group->AddItem(t.Key, t.Text);
  return group;
}

TXLangGroup* RegisterLangGroup(std::string_view Group, std::span<const TLangText> Texts) {
  return RegisterLangGroup(GlobDictionary(), Group, Texts);
}

TXLangGroup* RegisterLangGroup(std::string_view Group, std::initializer_list<TLangText> Texts) {
  return RegisterLangGroup(GlobDictionary(), Group, std::span<const TLangText>(Texts.begin(), Texts.size()));
}

TLanguageList& LanguageList() {
  static TLanguageList list;
  return list;
}

void InitLanguage() {
  XmlRegister<TXLangCfg>(raERROR);
  XmlRegister<TXLangGroup>(raERROR);
  XmlRegister<TXLangItem>(raERROR);
}

void InitLanguageReader() {
  // raEXIT leaves a class that is already registered, so this may run after InitLanguage or a
  // second time.
  XmlRegister<TXLangCfg>(raEXIT);
  XmlRegister<TXLangGroup>(raEXIT);
  XmlRegister<TXLangItem>(raEXIT);
}

}  // namespace corvanta
