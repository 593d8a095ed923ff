#include "LinkRefusal.h"
#include "FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "ComtradeFiles.h"
#include "ComtradeText.h"
#include "FolderWalk.h"
#include "IniFile.h"
#include "Language.h"
#include "PaneMarkup.h"
#include "SafeFile.h"
#include "Trash.h"
#include "TrashRefusal.h"
#include "XmlLightFormat.h"
#include "PaneText.h"

namespace corvanta {
namespace fs = std::filesystem;

namespace {

const char kFileManagerGroup[] = "FileManager";
// The ".inf" section of the recording's own attributes, where the device's listing of it
// is kept beside them.
const char kListedSection[] = "Vorntek RecAttribs";
// The manager while it lives; lists and nodes freed after it skip it.
TFileListManager* gManager = nullptr;

std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  s.remove_prefix(s.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i)
    if (LowerAscii(s[i]) != LowerAscii(tail[i])) return false;
  return true;
}

std::string_view FileNamePart(std::string_view path) {
  size_t p = path.find_last_of('/');
  return p == std::string_view::npos ? path : path.substr(p + 1);
}

std::string WithoutExt(std::string_view name) {
  size_t dot = name.find_last_of('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// The file beside Path with extension Ext (".inf"), in the case it has on disk:
// as written, lower or upper case, or the case of Path's own extension. Exists tells
// whether a path is on disk (a scan asks its folder listing instead of the disk).
template <class TExists>
std::string SiblingFile(const std::string& Path, std::string_view Ext, const TExists& Exists) {
  std::string stem = Path;
  size_t slash = Path.find_last_of('/');
  size_t dot = Path.find_last_of('.');
  bool upperOwn = false;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    upperOwn = Path.size() > dot + 1 && std::isupper(static_cast<unsigned char>(Path[dot + 1]));
    stem.resize(dot);
  }
  std::string lower = AsciiLower(Ext), upper = lower;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& e : {upperOwn ? upper : lower, upperOwn ? lower : upper, std::string(Ext)})
    if (Exists(stem + e)) return stem + e;
  return stem + (upperOwn ? upper : lower);
}

// Whether anything stands at Path's name (a link too, not followed), reached by the walk.
bool OnDisk(const std::string& Path) {
  struct stat st;
  return LookAtName(Path, st);
}

// Whether Folder is a folder the walk reaches.
bool IsFolder(const std::string& Folder) {
  try {
    OpenFolderWalked(Folder);
    return true;
  } catch (const EFileError&) {
    return false;
  }
}

std::string SiblingFile(const std::string& Path, std::string_view Ext) { return SiblingFile(Path, Ext, OnDisk); }

// The first Max bytes of a file (all of a shorter one). Throws EFileError when it
// cannot be read, as ReadWholeFile does.
std::string ReadFileHead(const std::string& Path, size_t Max) {
  auto fail = [&Path](const char* What, int Code) {
    throw EFileError(std::string(What) + " \"" + Path + "\": " + ErrnoText(Code), Code);
  };
  int fd = OpenRegularFile(Path);
  std::string data(Max, '\0');
  size_t got = 0;
  while (got < Max) {
    ssize_t n = read(fd, data.data() + got, Max - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      close(fd);
      fail("Cannot read file", code);
    }
    got += size_t(n);
  }
  close(fd);
  data.resize(got);
  return data;
}

// Sets or clears an attribute, leaving an unchanged value alone: an index of many
// thousand items is written often, and rewriting each value would copy it each time.
void SetOrClrChanged(TLhXMLNode& Node, std::string_view Name, bool Clr, std::string_view Value) {
  if (!Clr && Node.AddAttribMode() == addUnique)
    if (const TAttribItem* a = Node.AttribFind(Name); a && a->Value() == Value) return;
  Node.AttribSetOrClr(Name, Clr, Value);
}

// The fields of a node read as text, and of the nodes below it, from their attributes
// (a document read typed sets attributes only).
void ExecAttribs(TLhXMLNode& Node) {
  for (size_t i = 0; i < Node.AttribCount(); ++i) {
    const TAttribItem* a = Node.FGetAttribItem(i);
    Node.CallExecAttrib(a->AtrName(), std::string(a->Value()));
  }
  for (TLhXMLNode* child : Node.ChildNodes()) ExecAttribs(*child);
}

}  // namespace

bool IsPartialSetName(std::string_view FileName) { return FileName.substr(0, 2) == ".~"; }

std::string_view ContenerTypeText(uint8_t Type) {
  switch (Type) {
    case ctComtrade: return "COMTRADE";
    case ctEvents: return "EVENTS";
    default: return "UNKNOWN";
  }
}

std::string_view ContenerTypePattern(uint8_t Type) {
  switch (Type) {
    case ctComtrade: return ".cfg";
    case ctEvents: return "evd";
    default: return ".dat";
  }
}

// ---- TXFileItem ----------------------------------------------------------------

void TXFileItem::ReadUserField() {
  const TAttribItem* name = AttribFind("NAME");
  if (!NameExist() || !name || name->Value() != XName()) TXObject::ReadUserField();
  SetOrClrChanged(*this, "KOMENT", Comment.empty(), Comment);
  SetOrClrChanged(*this, "IMAGENR", ImageNr == -1, std::to_string(ImageNr));
  SetOrClrChanged(*this, "TRIG", Trigger.empty(), Trigger);
}

void TXFileItem::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "KOMENT") {
    Comment = Value;
  } else if (Name == "IMAGENR") {
    size_t used = 0;
    int v = std::stoi(Value, &used);  // raises on a non-number
    if (used != Value.size()) throw std::invalid_argument("IMAGENR");
    ImageNr = v;
  } else if (Name == "TRIG") {
    Trigger = Value;
  }
}

// ---- TXFileItemList ------------------------------------------------------------

void TXFileItemList::ReadUserField() {
  TXObject::ReadUserField();
  AttribSet("CONTENERNAME", ContenerName);
  AttribSet("TYPE", ContenerTypeText(ContenerType));
}

std::string TXFileItemList::GetFileName() const {
  return (OwnerList ? OwnerList->RootDir() : std::string()) + ContenerName + "/SPIS.XML";
}

TXFileItem* TXFileItemList::FindItem(std::string_view Name) const {
  auto it = FByName.find(HXUpperCase(Name));
  return it == FByName.end() ? nullptr : it->second;
}

TXFileItem* TXFileItemList::GetOrAddItem(std::string_view Name) {
  if (TXFileItem* item = FindItem(Name)) return item;
  auto* item = ChildAdd<TXFileItem>();
  item->FSetXName(Name);
  FByName.emplace(HXUpperCase(Name), item);
  return item;
}

namespace {
// An index read to its end whose root is the file list: what a save writes whole.
bool IsWholeIndex(const std::string& Bytes) {
  TLhXmlDocument doc;
  try {
    doc.LoadFromStr(Bytes, frNoForceBase);
  } catch (const std::exception&) {
    return false;
  }
  return !doc.CutShort() && doc.MainNode && doc.MainNode->NodeName() == TXFileItemList::ClassTName();
}
}  // namespace

void TXFileItemList::Recover(const std::string& File) {
  try {
    const TSafeFileRecovery r = RecoverSafeFile(File, IsWholeIndex);
    if (!r.RestoredFrom.empty())
      Say(PaneLevelLine(TSeverity::Warning, File, LangText(kFileManagerGroup, "TXT_SpisRestored") + " " + r.RestoredFrom));
  } catch (const ELinkRefused& e) {
    Say(PaneErrorLine(File, LinkRefusedText(e)));
  } catch (const std::exception& e) {
    Say(PaneErrorLine(File, e.what()));
  }
}

void TXFileItemList::Say(const std::string& Line) {
  if (OwnerList) OwnerList->Message(Line);
  else DoMsgOut(Line);
}

bool TXFileItemList::Load() {
  const std::string file = GetFileName();
  // Another user's link at the index's name is no index of ours: read, it would plant
  // its target's items in the list (or be taken for a damaged index and moved aside).
  if (OwnerList && OwnerList->ForeignLink(file)) return false;
  if (!OwnerList || OwnerList->IndexesWritable()) Recover(file);
  if (!OnDisk(file)) return false;
  std::string bytes;
  try {
    bytes = ReadWholeFile(file);
  } catch (const EFileError&) {
    return false;  // unreadable now, perhaps not later: left where it is
  }
  // Read aside first: a damaged file must not leave the index half replaced. The
  // document reads typed items at once; a plain tree copied into typed nodes (as a
  // node's LoadFromFile does) would build every item twice. A text cut short is
  // damage as well, even though the reader keeps what it got.
  std::string damage;
  TLhXmlDocument doc;
  try {
    doc.LoadFromStr(bytes, frNoForceBase);
    if (doc.CutShort()) damage = "cut short";
  } catch (const std::exception& e) {
    damage = e.what();
  }
  if (!damage.empty()) {
    LoadDamaged(file, bytes, damage);
    return false;
  }
  AttribClear();
  ChildsClear();
  if (TLhXMLNode* main = doc.MainNode.get()) {
    for (size_t i = 0; i < main->AttribCount(); ++i) {
      const TAttribItem* a = main->FGetAttribItem(i);
      AttribSet(a->AtrName(), a->Value());
    }
    std::vector<TLhXMLNode*> items = main->ChildNodes();
    for (TLhXMLNode* n : items) ExecAttribs(*n);
    // Taken out from the last, each is found at once; taken from the first, every one
    // would be searched for along the whole list.
    for (auto it = items.rbegin(); it != items.rend(); ++it) (*it)->ExtractSelf();
    for (TLhXMLNode* n : items) ChildAddObjForce(n);
  }
  Reindex();
  return true;
}

namespace {

// The start of every element named Name ("<NAME" followed by a blank, "/" or ">").
std::vector<size_t> ElementStarts(std::string_view Text, std::string_view Name) {
  std::vector<size_t> starts;
  const std::string open = "<" + std::string(Name);
  for (size_t at = Text.find(open); at != std::string_view::npos; at = Text.find(open, at + 1)) {
    const size_t next = at + open.size();
    if (next < Text.size() &&
        (std::isspace(static_cast<unsigned char>(Text[next])) || Text[next] == '/' || Text[next] == '>'))
      starts.push_back(at);
  }
  return starts;
}

bool IsBlank(char C) { return std::isspace(static_cast<unsigned char>(C)) != 0; }

// The attributes written in Tag (what follows an element's name up to its end, or up
// to where the text breaks off), each read with the document's own reader (Prolog,
// the file's byte-order mark or nothing, gives its encoding). What does not read, an
// unquoted value, a value that never ends, stray words, is passed over.
std::vector<std::pair<std::string, std::string>> TagAttribs(const std::string& Prolog, std::string_view Tag) {
  std::vector<std::pair<std::string, std::string>> attribs;
  size_t i = 0;
  while (i < Tag.size()) {
    while (i < Tag.size() && IsBlank(Tag[i])) ++i;
    if (i >= Tag.size() || Tag[i] == '>' || Tag[i] == '<') break;
    const size_t start = i;
    while (i < Tag.size() && !IsBlank(Tag[i]) && Tag[i] != '=' && Tag[i] != '>' && Tag[i] != '<') ++i;
    size_t eq = i;
    while (eq < Tag.size() && IsBlank(Tag[eq])) ++eq;
    if (i == start || eq >= Tag.size() || Tag[eq] != '=') {
      i = std::max(i, start + 1);  // a stray word or character
      continue;
    }
    size_t q = eq + 1;
    while (q < Tag.size() && IsBlank(Tag[q])) ++q;
    if (q >= Tag.size() || (Tag[q] != '"' && Tag[q] != '\'')) {
      i = q;  // an unquoted value: the reader would refuse it
      continue;
    }
    const size_t close = Tag.find(Tag[q], q + 1);
    if (close == std::string_view::npos) break;  // the text breaks off inside the value
    i = close + 1;
    TLhXmlDocument doc;
    try {
      doc.LoadFromStr(Prolog + "<A " + std::string(Tag.substr(start, i - start)) + "/>", frForceBase);
    } catch (const std::exception&) {
      continue;
    }
    if (TLhXMLNode* n = doc.MainNode.get(); n && n->AttribCount() == 1)
      attribs.emplace_back(n->FGetAttribItem(0)->AtrName(), n->FGetAttribItem(0)->Value());
  }
  return attribs;
}

}  // namespace

std::string TXFileItemList::DamagedFileName(TDateTime Time) const {
  const TDateTimeParts t = DecodeDateTime(Time);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
  const std::string base = (OwnerList ? OwnerList->RootDir() : std::string()) + ContenerName + "/SPIS_damaged_" + stamp;
  std::string name = base + ".XML";
  for (int n = 2; OnDisk(name); ++n) name = base + "_" + std::to_string(n) + ".XML";
  return name;
}

// Every item whose name still reads is kept, with each of its attributes that reads
// and converts; what the list held already stays as it was. Each byte is looked at a
// few times at most, whatever the damage.
void TXFileItemList::LoadDamaged(const std::string& File, const std::string& Bytes, const std::string& Reason) {
  const std::string_view text(Bytes);
  // Only a byte-order mark tells the reader how values decode, so it is all of the head
  // each attribute is read after: a declaration read again for every attribute would
  // cost its length each time (the whole file when it never ends), and lose them all
  // when it does not read.
  const std::string_view bom = "\xEF\xBB\xBF";
  const std::string prolog(text.substr(0, 3) == bom ? bom : std::string_view());
  const std::vector<size_t> starts = ElementStarts(text, TXFileItem::ClassTName());
  size_t kept = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t from = starts[i] + TXFileItem::ClassTName().size() + 1;
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    const auto attribs = TagAttribs(prolog, text.substr(from, end - from));
    auto name = std::find_if(attribs.begin(), attribs.end(), [](const auto& a) { return a.first == "NAME"; });
    if (name == attribs.end() || name->second.empty() || FindItem(name->second)) continue;
    TXFileItem* item = GetOrAddItem(name->second);
    item->AttribSet("NAME", name->second);  // first, where the writer puts it
    // Each name once, with its last value that converts, as setting them one by one
    // leaves them; set one by one, each would be looked for along the item's whole list.
    std::vector<std::pair<std::string, std::string>> fields;
    std::unordered_map<std::string, size_t> fieldAt;
    for (const auto& [n, v] : attribs) {
      if (n == "NAME") continue;
      try {
        item->ExecAttrib(n, v);
      } catch (const std::exception&) {
        continue;  // a value that does not convert is left out; the rest of the item stays
      }
      auto [at, added] = fieldAt.emplace(HXUpperCase(n), fields.size());
      if (added) fields.emplace_back(n, v);
      else fields[at->second].second = v;
    }
    // The new item holds only its name: any other name is added without a search.
    const TAddAttribMode mode = item->AddAttribMode();
    for (const auto& [n, v] : fields) {
      item->SetAddAttribMode(HXUpperCase(n) == "NAME" ? addUnique : addRaw);
      item->AttribSet(n, v);
    }
    item->SetAddAttribMode(mode);
    ++kept;
  }
  const std::string aside = DamagedFileName(LocalNow());
  const int moved = RenameName(File, aside, false);
  std::string line = File + ": " + LangText(kFileManagerGroup, "TXT_SpisDamaged") + " (" + Reason + "); " +
                     LangText(kFileManagerGroup, "TXT_SpisItemsRead") + ": " + std::to_string(kept) + "; ";
  line += moved != 0 ? LangText(kFileManagerGroup, "TXT_SpisNotKept") + ": " + ErrnoText(moved)
             : LangText(kFileManagerGroup, "TXT_SpisKeptAs") + " " + aside;
  DoMsgOut(PaneLine(TSeverity::Warning, line));
}

void TXFileItemList::Save() {
  if (OwnerList && !OwnerList->IndexesWritable()) return;
  if (Attribs != 0) return SaveToFile(GetFileName());  // a masked root: only the layer writes it
  // The bytes the layer's SaveToFile writes, without its first pass over every item:
  // each item takes its fields into its attributes as it is written anyway.
  StdNodeName();
  std::string text;
  SaveToStr(text, true, Attribs, true);
  const std::string file = GetFileName();
  // Writing the same bytes again would only move the file's time and push its backup out.
  try {
    if (OnDisk(file) && ReadWholeFile(file) == text) return;
  } catch (const EFileError&) {
  }
  WriteFileSafely(file, text, true);
}

void TXFileItemList::Forget() {
  ChildsClear();
  Reindex();
}

void TXFileItemList::Reindex() {
  FByName.clear();
  FByName.reserve(ChildCount());
  for (TLhXMLNode* n : ChildNodes()) {
    auto* item = dynamic_cast<TXFileItem*>(n);
    if (!item) continue;
    // A NAME read from the file is upper-cased already, as the attribute list's id.
    const TAttribList& a = item->AttributeNodes();
    FByName.emplace(item->NameExist() && a.FIDAttrbExist ? a.FIDAttrbValue : HXUpperCase(item->XName()), item);
  }
}

// ---- TFileNode -----------------------------------------------------------------

TFileNode::TFileNode(TCRV3FileList& Owner, std::string FilePath, uint8_t Kind, std::string Contener,
                     int32_t ImageIndex)
    : Owner(Owner),
      FilePath(std::move(FilePath)),
      Name(WithoutExt(FileNamePart(this->FilePath))),
      Contener(std::move(Contener)),
      Kind(Kind),
      ImageIndex(ImageIndex) {}

TFileNode::~TFileNode() {
  IFileListHost* host = gManager ? gManager->Host() : nullptr;
  if (host && IsWindowOpen()) host->CloseWindow(Window);
}

std::string TFileNode::GetFullPath() const {
  std::string path = Owner.RootDir() + Contener + "/";
  return path.append(FileNamePart(FilePath));
}

TXFileItem* TFileNode::Item() const { return Owner.FindItem(Contener, Name); }

std::string TFileNode::GetComment() const {
  TXFileItem* item = Item();
  return item ? item->Comment : std::string();
}

std::string TFileNode::GetHint() const {
  if (Kind == ctEvents) return "Zdarzenia: " + Name;
  if (Kind != ctComtrade) return {};
  std::string hint = "Zakłócenie: " + Name;
  if (TXFileItem* item = Item()) {
    if (!item->Comment.empty()) hint += "\rKomentarz:" + item->Comment;
    if (!item->Trigger.empty()) hint += "\rWyzwalanie:" + item->Trigger;
  }
  return hint;
}

void TFileNode::UpdateListItem() {
  IFileListView* view = FileListManager().View();
  if (!HasRow || !view) return;
  TXFileItem* item = Item();
  view->SetRowTexts(*this, std::to_string(RecordNr), item ? Name : std::string(),
                    item ? item->Trigger : std::string(), item ? item->Comment : std::string());
}

bool TFileNode::ReadAttribs() {
  TXFileItem* item = Item();
  if (!item) return false;
  const std::string inf = SiblingFile(FilePath, ".inf");
  return ReadAttribs(item, OnDisk(inf) ? &inf : nullptr);
}

bool TFileNode::ReadAttribs(TXFileItem* Item, const std::string* InfPath) {
  if (!Item || !InfPath) return false;
  TMemIniFile ini;
  ini.SetText(FileTextToUtf8(ReadWholeFile(*InfPath)));
  TRecAttribs attribs;
  TComtradeInterface::LoadVorntekRecAttribs(ini, attribs);
  // A comment only the index holds is still the user's: an empty one never replaces
  // it, and the .inf gets it back.
  const bool indexOnly = attribs.Komment.empty() && !Item->Comment.empty();
  if (!indexOnly) Item->Comment = attribs.Komment;
  Item->Trigger = attribs.TrigSrcDescr;
  RecordNr = attribs.ID;
  ListedId = ini.ReadInteger(kListedSection, "ListedID", 0);
  ListedRmtName = ini.ReadString(kListedSection, "ListedRmtName", "");
  ListedPcName = ini.ReadString(kListedSection, "ListedPcName", "");
  Owner.ListedChanged();
  if (indexOnly && Kind == ctComtrade && Owner.IndexesWritable()) {
    attribs.Komment = Item->Comment;
    TComtradeInterface::SaveVorntekRecAttribs(ini, attribs);
    try {
      WriteFileSafely(*InfPath, Utf8ToFileText(ini.GetText()));
    } catch (const EFileError& e) {
      Owner.Message(PaneErrorLine(*InfPath, e.what()));  // the index keeps the comment meanwhile
    }
  }
  return true;
}

bool TFileNode::WriteAttribs() {
  TXFileItem* item = Item();
  if (Kind != ctComtrade || !item) return false;
  std::string inf = SiblingFile(FilePath, ".inf");
  TMemIniFile ini;
  if (OnDisk(inf)) ini.SetText(FileTextToUtf8(ReadWholeFile(inf)));
  TRecAttribs attribs;
  TComtradeInterface::LoadVorntekRecAttribs(ini, attribs);  // keeps Interrupted
  attribs.Komment = item->Comment;
  attribs.TrigSrcDescr = item->Trigger;
  attribs.ID = RecordNr;
  TComtradeInterface::SaveVorntekRecAttribs(ini, attribs);
  if (!ListedRmtName.empty()) {
    ini.WriteInteger(kListedSection, "ListedID", ListedId);
    ini.WriteString(kListedSection, "ListedRmtName", ListedRmtName);
    ini.WriteString(kListedSection, "ListedPcName", ListedPcName);
  }
  WriteFileSafely(inf, Utf8ToFileText(ini.GetText()));
  return true;
}

bool TFileNode::IsWindowOpen() const {
  IFileListHost* host = FileListManager().Host();
  return Window != -1 && host && host->WindowAlive(Window);
}

bool TFileNode::BringToFront() const {
  IFileListHost* host = FileListManager().Host();
  return Window != -1 && host && host->BringToFront(Window);
}

bool TFileNode::Open(bool V2, bool Remember) {
  bool result = BringToFront();
  IFileListHost* host = FileListManager().Host();
  if (!result && host && (Kind == ctComtrade || Kind == ctEvents)) {
    if (Kind == ctComtrade && Remember) host->AddRecentFile(GetFullPath());
    Window = host->OpenWindow(*this, V2);
    result = Window != -1;
  }
  Seen = true;
  return result;
}

bool TFileNode::DeleteFiles(bool ToTrash) {
  IFileListHost* host = FileListManager().Host();
  if (host && IsWindowOpen()) host->CloseWindow(Window);
  std::string path = GetFullPath();
  // A set's optional files may be missing; anything else that stays is said.
  auto remove = [&](const std::string& File, bool Optional) {
    TTrashResult r;
    if (ToTrash) {
      r = TrashEntry(File, TTrashKind::NotFolder);
    } else {
      r.Path = File;
      r.Code = RemoveName(File);
      r.Gone = r.Code == 0;
      r.Fault = r.Gone ? TTrashFault::None : TTrashFault::Failed;
    }
    if (r.Gone || (Optional && r.Fault == TTrashFault::Failed && r.Code == ENOENT)) return true;
    Owner.Message(PaneErrorLine(File, TrashRefusedText(r)));
    return false;
  };
  const bool gone = remove(path, false);
  if (Kind == ctComtrade)
    for (const char* ext : {".dat", ".hdr", ".inf"}) remove(SiblingFile(path, ext), true);
  return gone;
}

// ---- TCRV3FileList -------------------------------------------------------------

TCRV3FileList::TCRV3FileList() = default;

TCRV3FileList::~TCRV3FileList() {
  OnChange = nullptr;
  if (gManager) gManager->ListGone(*this);
  FConteners.clear();
  FNodes.clear();
}

void TCRV3FileList::SetRootDir(const std::string& Folder) {
  FRootDir = Folder;
  if (FRootDir.empty() || FRootDir.back() != '/') FRootDir += '/';
}

TXFileItemList* TCRV3FileList::AddContener(const std::string& Name, uint8_t Type) {
  auto list = NewNode<TXFileItemList>(nullptr, {}, [this](const std::string& m) { Message(m); });
  list->OwnerList = this;
  list->ContenerName = Name;
  list->ContenerType = Type;
  FConteners.push_back(std::move(list));
  return FConteners.back().get();
}

TXFileItemList* TCRV3FileList::FindContener(std::string_view Name) const {
  for (const auto& c : FConteners)
    if (c->ContenerName == Name) return c.get();
  return nullptr;
}

int32_t TCRV3FileList::ContenerImageBase(std::string_view Name) const {
  TXFileItemList* self = FindContener(Name);
  if (!self) return 0;
  int32_t base = self->ContenerType >= 1 ? (self->ContenerType - 1) * 4 : 0;
  for (const auto& c : FConteners) {
    if (c.get() == self) break;
    if (c->ContenerType == self->ContenerType) ++base;
  }
  return base;
}

void TCRV3FileList::Message(const std::string& Text) const {
  if (MessageCallback) MessageCallback(Text);
}

void TCRV3FileList::Changed() {
  if (OnChange) OnChange();
}

void TCRV3FileList::AddNode(std::unique_ptr<TFileNode> Node) {
  std::string key = AsciiLower(Node->FilePath);
  InsertNode(std::move(Node), std::move(key));
}

TFileNode* TCRV3FileList::InsertNode(std::unique_ptr<TFileNode> Node, std::string PathKey) {
  TFileNode* node = Node.get();
  FByPath.emplace(std::move(PathKey), node);
  FNodes.push_back(std::move(Node));
  FByNameValid = false;
  FByListedValid = false;
  if (FScanning) FAddedInScan = true;
  else Changed();
  return node;
}

void TCRV3FileList::DeleteNode(TFileNode* Node) {
  auto it = std::find_if(FNodes.begin(), FNodes.end(), [&](const auto& n) { return n.get() == Node; });
  if (it == FNodes.end()) return;
  if (Node->HasRow && FileListManager().View()) FileListManager().View()->RemoveRow(*Node);
  auto byPath = FByPath.find(AsciiLower(Node->FilePath));
  if (byPath != FByPath.end() && byPath->second == Node) FByPath.erase(byPath);
  std::unique_ptr<TFileNode> gone = std::move(*it);
  FNodes.erase(it);
  FByNameValid = false;
  FByListedValid = false;
  gone.reset();
  Changed();
}

TFileNode* TCRV3FileList::FindNode(std::string_view Contener, std::string_view Name) const {
  auto key = [](std::string_view C, std::string_view N) {
    std::string k;
    k.reserve(C.size() + 1 + N.size());
    return k.append(C).append(1, '/').append(N);
  };
  if (!FByNameValid) {
    FByName.clear();
    FByName.reserve(FNodes.size());
    for (const auto& n : FNodes) FByName.emplace(key(n->Contener, n->Name), n.get());
    FByNameValid = true;
  }
  auto it = FByName.find(key(Contener, Name));
  return it == FByName.end() ? nullptr : it->second;
}

TFileNode* TCRV3FileList::FindListed(std::string_view Contener, const std::string& RmtName, int32_t Id,
                                     const std::string& PcName) const {
  auto key = [](std::string_view C, std::string_view R) { return std::string(C).append(1, '/').append(R); };
  if (!FByListedValid) {
    FByListed.clear();
    for (const auto& n : FNodes)
      if (!n->ListedRmtName.empty()) FByListed.emplace(key(n->Contener, n->ListedRmtName), n.get());
    FByListedValid = true;
  }
  // A recording the device lists twice under one remote name has two nodes.
  for (auto [it, end] = FByListed.equal_range(key(Contener, RmtName)); it != end; ++it)
    if (it->second->ListedId == Id && it->second->ListedPcName == PcName && it->second->Contener == Contener)
      return it->second;
  return nullptr;
}

TFileNode* TCRV3FileList::FindFile(std::string_view Contener, std::string_view Name) {
  EnsureLoaded();
  return FindNode(Contener, Name);
}

TXFileItem* TCRV3FileList::FindItem(std::string_view Contener, std::string_view Name) const {
  TXFileItemList* c = FindContener(Contener);
  return c ? c->FindItem(Name) : nullptr;
}

void TCRV3FileList::SaveContener(std::string_view Contener) {
  // Through the one place that says an index's refused link or failed write: raised from
  // here, it would end a download's or a comment's handling on the way.
  if (TXFileItemList* c = FindContener(Contener)) SaveIndex(*c);
}

void TCRV3FileList::EnsureLoaded() {
  if (NeedLoad && OnNeedLoad) {
    NeedLoad = false;
    if (std::exchange(FRebuild, false)) ScanAgain();
    else OnNeedLoad();
    for (const std::string& key : FUnseen) {
      auto it = FByPath.find(key);
      if (it != FByPath.end()) it->second->Seen = false;
    }
    FUnseen.clear();
  }
}

void TCRV3FileList::Rebuild() {
  // A list not read yet reads the disk at its first look anyway.
  if (NeedLoad) return;
  FRebuild = NeedLoad = true;
  if (gManager && gManager->IsShown(*this)) EnsureLoaded();
}

void TCRV3FileList::ScanAgain() {
  // Each node keeps its seen flag; a scan marks what it finds as seen, so the ones it
  // leaves unmarked are gone from their folder.
  std::unordered_map<TFileNode*, bool> seen;
  for (const auto& n : FNodes) {
    seen.emplace(n.get(), n->Seen);
    n->Seen = false;
  }
  std::unordered_set<std::string> listed;  // containers whose folder was read
  for (size_t i = 0; i < FConteners.size(); ++i)
    if (const std::string name = FConteners[i]->ContenerName; ScanContener(name)) listed.insert(name);
  std::vector<TFileNode*> gone;
  for (const auto& n : FNodes) {
    auto was = seen.find(n.get());
    if (was == seen.end()) continue;  // new: seen, as a scan finds it
    if (!n->Seen && listed.count(n->Contener)) gone.push_back(n.get());
    n->Seen = was->second;
  }
  for (TFileNode* n : gone) {
    n->Window = -1;  // a viewer open on the file stays
    DeleteNode(n);
  }
}

void TCRV3FileList::Release() {
  if (NeedLoad || !OnNeedLoad || !IndexesWritable()) return;
  for (const auto& n : FNodes)
    if (n->HasRow || n->IsWindowOpen()) return;
  // What the indexes hold must be on disk to be read again.
  for (const auto& c : FConteners) {
    if (c->ChildCount() == 0) continue;
    try {
      c->Save();
    } catch (const std::exception&) {
      return;
    }
  }
  std::vector<std::string> unseen;
  for (const auto& n : FNodes)
    if (!n->Seen) unseen.push_back(AsciiLower(n->FilePath));
  FUnseen = std::move(unseen);
  // Swapped out, not cleared: a cleared container keeps its memory.
  decltype(FByName)().swap(FByName);
  FByNameValid = false;
  decltype(FByListed)().swap(FByListed);
  FByListedValid = false;
  decltype(FByPath)().swap(FByPath);
  decltype(FNodes)().swap(FNodes);
  for (const auto& c : FConteners) c->Forget();
  NeedLoad = true;
}

std::string TCRV3FileList::GetHint(const TFileNode* Node) const { return Node ? Node->GetHint() : std::string(); }

int32_t TCRV3FileList::ReadRecordId(const std::string& FilePath) {
  // "ID=", a sign and ten digits decide; the rest of a long file is never needed.
  std::string text = ReadFileHead(FilePath, 64);
  std::string_view line(text);
  line = line.substr(0, line.find_first_of("\r\n"));
  if (line.substr(0, 3) != "ID=") return -1;
  std::string_view word = line.substr(3);
  word = word.substr(0, word.find_first_of(" \t"));
  if (word.empty() || word.size() > 10) return -1;
  int64_t v = 0;
  size_t i = 0;
  bool neg = word[0] == '-';
  if (neg || word[0] == '+') i = 1;
  if (i == word.size()) return -1;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return -1;
    v = v * 10 + (word[i] - '0');
  }
  v = neg ? -v : v;
  return v < INT32_MIN || v > INT32_MAX ? -1 : int32_t(v);
}

// One folder's names, read once by a scan: the ".inf" of each set is looked up here
// rather than asked of the disk three times per set.
struct TCRV3FileList::TFolderListing {
  std::string Folder;  // ends with "/"
  std::vector<std::string> Entries;
  std::unordered_set<std::string_view> Infs;  // the entries ending in ".inf" in any case

  bool Has(const std::string& Path) const {
    return Path.size() > Folder.size() && Path.compare(0, Folder.size(), Folder) == 0 &&
           Infs.count(std::string_view(Path).substr(Folder.size())) > 0;
  }
};

TFileNode* TCRV3FileList::AddItemNode(uint8_t Kind, int32_t ImageIndex, std::string Path,
                                      const std::string& Contener, bool RefreshView, const TFolderListing* Listing) {
  std::string key = AsciiLower(Path);
  auto found = FByPath.find(key);
  const bool known = found != FByPath.end();
  TFileNode* node = known ? found->second
                          : InsertNode(std::make_unique<TFileNode>(*this, std::move(Path), Kind, Contener, ImageIndex),
                                       std::move(key));
  // The path as given (a known node may have been listed in another case).
  const std::string& FilePath = known ? Path : node->FilePath;
  node->Seen = false;
  TXFileItem* item = nullptr;
  if (TXFileItemList* c = FindContener(Contener)) {
    item = c->GetOrAddItem(node->Name);
    if (item->ImageNr != -1) node->ImageIndex = item->ImageNr;
  }
  if (Kind == ctComtrade) {
    // One unreadable recording must not hide the rest of its container.
    try {
      if (Listing) {
        std::string inf;
        if (!Listing->Infs.empty())
          inf = SiblingFile(FilePath, ".inf", [Listing](const std::string& p) { return Listing->Has(p); });
        node->ReadAttribs(item, !inf.empty() && Listing->Has(inf) ? &inf : nullptr);
      } else {
        node->ReadAttribs();
      }
      if (node->RecordNr == 0) node->RecordNr = ReadRecordId(FilePath);
    } catch (const std::exception& e) {
      node->RecordNr = -1;
      Message(PaneErrorLine(FilePath, e.what()));
    }
  }
  if (RefreshView && FileListManager().IsShown(*this)) FileListManager().Refresh();
  return node;
}

TFileNode* TCRV3FileList::AddFile(const std::string& Contener, const std::string& FilePath) {
  EnsureLoaded();
  if (IsPartialSetName(FileNamePart(FilePath))) return nullptr;
  TXFileItemList* c = FindContener(Contener);
  TFileNode* node =
      AddItemNode(c ? c->ContenerType : uint8_t(ctUnknown), ContenerImageBase(Contener), FilePath, Contener, true);
  if (c) SaveIndex(*c);
  if (FileListManager().IsShown(*this) && FileListManager().View()) FileListManager().View()->Repaint();
  return node;
}

bool TCRV3FileList::ScanContener(const std::string& Name) {
  int32_t image = ContenerImageBase(Name);
  TFolderListing listing;
  listing.Folder = FRootDir + Name + "/";
  const std::string& folder = listing.Folder;
  TXFileItemList* c = FindContener(Name);
  uint8_t type = c ? c->ContenerType : uint8_t(ctUnknown);
  if (c) c->Load();
  // What a program stopped while saving a file here left (the index's own were looked
  // at by Load; parts of a download are the driver's to clear).
  if (c && IndexesWritable())
    RemoveSafeWriteLeftovers(folder, [](const std::string& Entry) { return IsPartialSetName(Entry); });
  std::unordered_set<std::string> links;  // entries that are, or may be, links
  // Listed through the walk: a container folder another user swapped for a link is not.
  std::vector<TFolderEntry> entries;
  bool read = true;
  try {
    entries = ListFolder(folder);
  } catch (const EFileError& e) {
    read = e.Code == ENOENT;  // no folder: no files
  }
  for (TFolderEntry& e : entries) {
    if (e.Type == DT_LNK || e.Type == DT_UNKNOWN) links.insert(e.Name);
    listing.Entries.push_back(std::move(e.Name));
  }
  std::vector<std::string_view> names;
  for (const std::string& entry : listing.Entries) {
    if (EndsWithNoCase(entry, ".inf")) listing.Infs.insert(entry);
    if (EndsWithNoCase(entry, ContenerTypePattern(type)) && !IsPartialSetName(entry) &&
        !(links.count(entry) && ForeignLink(folder + entry)))
      names.push_back(entry);
  }
  std::sort(names.begin(), names.end());
  FByPath.reserve(FByPath.size() + names.size());
  {
    // The device's windows hear of new files once per scan, not once per file.
    FScanning = true;
    FAddedInScan = false;
    struct TEnd {
      bool& Flag;
      ~TEnd() { Flag = false; }
    } end{FScanning};
    for (std::string_view entry : names) {
      std::string path;
      path.reserve(folder.size() + entry.size());
      path.append(folder).append(entry);
      AddItemNode(type, image, std::move(path), Name, false, &listing)->Seen = true;
    }
  }
  if (FAddedInScan) Changed();
  // The view follows once per scan, not once per file.
  if (FileListManager().IsShown(*this)) FileListManager().Refresh();
  // A container the device never wrote to has no folder to hold an index.
  if (c && IsFolder(folder)) SaveIndex(*c);
  return read;
}

bool TCRV3FileList::ForeignLink(const std::string& Path) {
  // Another user's link at a recording's name is no recording held here: taken as one, it
  // would stand for the device's recording, which would then never be fetched.
  try {
    RefuseForeignLink(Path);
    return false;
  } catch (const ELinkRefused& e) {
    if (FLinksSaid.insert(e.Message()).second) Message(PaneErrorLine(Path, LinkRefusedText(e)));
    return true;
  }
}

void TCRV3FileList::SaveIndex(TXFileItemList& List) {
  try {
    List.Save();
  } catch (const ELinkRefused& e) {
    // Another user's link at the index's name: the index stays unwritten, said once.
    if (FLinksSaid.insert(e.Message()).second) Message(PaneErrorLine(FRootDir + List.ContenerName + "/", LinkRefusedText(e)));
  } catch (const EFileError& e) {
    if (OnIndexWriteFailure) OnIndexWriteFailure(e.Code, FRootDir + List.ContenerName + "/");
    else Message(PaneErrorLine(List.GetFileName(), e.what()));
  }
}

// ---- TFileListManager ----------------------------------------------------------

TFileListManager::TFileListManager() {
  gManager = this;
  FEmpty = std::make_unique<TCRV3FileList>();
}

TFileListManager::~TFileListManager() { gManager = nullptr; }

void TFileListManager::Bind(IFileListView* View, IFileListHost* Host, TCRV3FileList::TMsgCallback MessageCallback) {
  FView = View;
  FHost = Host;
  FMessage = std::move(MessageCallback);
}

void TFileListManager::SetFileList(TCRV3FileList* List) {
  TCRV3FileList* left = FShown;
  if (List) {
    // The first look scans the folders; their error lines belong in the pane.
    List->MessageCallback = FMessage;
    // Shown only afterwards, so that the view follows once, below, and not once per
    // container scanned.
    if (FShown != List) FShown = nullptr;
    List->EnsureLoaded();
  }
  FShown = List;
  Sync();
  if (left != List) Left(left);
}

void TFileListManager::ClearFileList() {
  TCRV3FileList* left = FShown;
  FShown = nullptr;
  Sync();
  Left(left);
}

void TFileListManager::Left(TCRV3FileList* List) {
  // The shown list and the one shown before it stay whole (going back is instant and
  // what was just on the screen is still there); older ones are freed.
  if (FPrevious == FShown) FPrevious = nullptr;
  if (!List || List == FPrevious) return;
  if (FPrevious) FPrevious->Release();
  FPrevious = List;
}

void TFileListManager::ListGone(TCRV3FileList& List) {
  if (FPrevious == &List) FPrevious = nullptr;
  if (FShown != &List) return;
  FShown = nullptr;
  Sync();
}

void TFileListManager::Sync() {
  if (!FView) return;
  struct TBatch {
    IFileListView& View;
    explicit TBatch(IFileListView& V) : View(V) { View.BeginUpdate(); }
    ~TBatch() { View.EndUpdate(); }
  } batch(*FView);
  TCRV3FileList& cur = Current();
  std::vector<TFileNode*> rows = FView->RowNodes();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (&(*it)->Owner != &cur) {
      (*it)->HasRow = false;
      FView->RemoveRow(**it);
    }
  }
  for (size_t i = 0; i < cur.Count(); ++i) {
    TFileNode* n = cur.GetNode(i);
    if (!n->HasRow) {
      FView->AddRow(*n);
      n->HasRow = true;
    }
    n->UpdateListItem();
  }
}

int32_t TFileListManager::GetImageIndex(const TFileNode* Node) const {
  return InCurrent(Node) ? Node->GetImageIndex() : -1;
}

bool TFileListManager::IsUnseen(const TFileNode* Node) const { return InCurrent(Node) && !Node->Seen; }

std::string TFileListManager::InfoTip(const TFileNode* Node) const {
  return InCurrent(Node) ? Node->GetHint() : std::string();
}

void TFileListManager::DblClick() {
  if (!FView) return;
  std::vector<TFileNode*> sel = FView->SelectedNodes();
  if (!sel.empty() && InCurrent(sel.front())) {
    sel.front()->Open(!FHost || FHost->ViewerV2());
    if (FView) FView->Repaint();
  }
}

bool TFileListManager::KeyDown(int Key) {
  if (Key != 46) return false;
  DeleteSelected();
  return true;
}

int TFileListManager::Compare(int Mode, bool Descending, const TFileNode* Data1, const TFileNode* Data2) const {
  if (!InCurrent(Data1)) return -1;
  if (!InCurrent(Data2)) return 1;
  int r = 0;
  switch (Mode) {
    case 0: r = std::strcmp(Data1->Name.c_str(), Data2->Name.c_str()); break;
    case 1: r = std::strcmp(Data1->GetComment().c_str(), Data2->GetComment().c_str()); break;
    case 2:
      r = Data1->Contener.compare(Data2->Contener);
      if (r == 0) r = Data1->GetFullPath().compare(Data2->GetFullPath());
      break;
    default: return 0;
  }
  r = r < 0 ? -1 : (r > 0 ? 1 : 0);
  return Descending ? -r : r;
}

std::vector<TFileListManager::TMenuEntry> TFileListManager::BuildMenu(const TFileNode* Data) {
  std::vector<TMenuEntry> menu;
  if (!InCurrent(Data)) return menu;
  auto add = [&](const char* key, std::function<void()> action) {
    menu.push_back({LangText(kFileManagerGroup, key), std::move(action)});
  };
  if (Data->Kind == ctComtrade) {
    add("TXT_OtworzPlikV2", [this] { OpenSelected(true); });
    add("TXT_OtworzPlikV1", [this] { OpenSelected(false); });
  } else {
    add("TXT_OtworzPlik", [this] { OpenSelected(true); });
  }
  add("TXT_AddKoment", [this] { CommentSelected(); });
  add("TXT_ChangeIcon", [this] { ChangeIconSelected(); });
  add("TXT_UsunPlik", [this] { DeleteSelected(); });
  add("TXT_CopyPath", [this] { CopyPathSelected(); });
  if (Data->Kind == ctComtrade) add("TXT_ShowHeader", [this] { ShowHeaderSelected(); });
  if (Data->Kind == ctComtrade && OnFaultLocation) {
    const std::string path = Data->GetFullPath();
    add("TXT_FaultLoc", [this, path] { OnFaultLocation(path); });
  }
  return menu;
}

int TFileListManager::ForEachSelected(const std::string& Question, const std::function<bool(TFileNode&)>& Action,
                                      const std::function<std::string(const TFileNode&)>& Note) {
  if (!FView) return 0;
  std::vector<TFileNode*> nodes;
  for (TFileNode* n : FView->SelectedNodes())
    if (InCurrent(n)) nodes.push_back(n);
  bool ask = !Question.empty() && FHost;
  int count = 0;
  for (TFileNode* n : nodes) {
    if (ask) {
      const std::string note = Note ? Note(*n) : std::string();
      auto answer = FHost->Confirm(Question + ": " + n->GetFullPath() + "?" + (note.empty() ? "" : "\n" + note),
                                   nodes.size() > 1);
      if (answer == IFileListHost::anNoToAll) break;
      if (answer == IFileListHost::anNo) continue;
      if (answer == IFileListHost::anYesToAll) ask = false;
    }
    if (Action(*n)) ++count;
  }
  return count;
}

int TFileListManager::DeleteSelected() {
  // The question says where the files go, as the setting chooses.
  const bool toTrash = ProgCfg().DelToTrash;
  auto remove = [toTrash](TFileNode& n) {
    if (!n.DeleteFiles(toTrash)) return false;
    if (n.Owner.OnDeleted) n.Owner.OnDeleted(n);
    n.Owner.DeleteNode(&n);
    return true;
  };
  // A recording the device still holds comes back at its next scan: the question says so.
  auto note = [toTrash](const TFileNode& n) {
    std::string text = toTrash ? std::string() : LangText(kFileManagerGroup, "TXT_UsunNaStale");
    if (n.Owner.FetchedAgain && n.Owner.FetchedAgain(n))
      text += (text.empty() ? "" : "\n") + LangText(kFileManagerGroup, "TXT_PobierzePonownie");
    return text;
  };
  return ForEachSelected(LangText(kFileManagerGroup, toTrash ? "TXT_UsunZbiorDoKosza" : "TXT_UsunZbior"), remove, note);
}

int TFileListManager::OpenSelected(bool V2) {
  int n = ForEachSelected({}, [V2](TFileNode& node) { return node.Open(V2); });
  if (FView) FView->Repaint();
  return n;
}

int TFileListManager::CommentSelected() {
  return ForEachSelected({}, [this](TFileNode& n) {
    TXFileItem* item = n.Item();
    if (!item || !FHost) return false;
    std::string text = item->Comment;
    if (!FHost->InputText(n.Name, LangText(kFileManagerGroup, "TXT_Koment"), text)) return false;
    item->Comment = text;
    n.UpdateListItem();
    n.Owner.SaveContener(n.Contener);
    n.WriteAttribs();
    return true;
  });
}

int TFileListManager::ChangeIconSelected() {
  return ForEachSelected({}, [](TFileNode& n) {
    n.ImageIndex = ((n.ImageIndex + 1) & 3) | (n.ImageIndex & 0xFC);
    if (TXFileItem* item = n.Item()) {
      item->ImageNr = n.ImageIndex;
      n.Owner.SaveContener(n.Contener);
    }
    n.UpdateListItem();
    return true;
  });
}

int TFileListManager::CopyPathSelected() {
  std::string text;
  int n = ForEachSelected({}, [&text](TFileNode& node) {
    text += node.GetFullPath() + "\r\n";
    return true;
  });
  if (FHost) FHost->SetClipboardText(text);
  return n;
}

int TFileListManager::ShowHeaderSelected() {
  return ForEachSelected({}, [this](TFileNode& n) {
    if (!FHost) return false;
    FHost->ShowHeader(SiblingFile(n.GetFullPath(), ".cfg"));
    return true;
  });
}

TFileListManager& FileListManager() {
  static TFileListManager manager;
  return manager;
}

void InitFileManager() {
  // Once per registry: tests install registries of their own.
  if (!RegNodeList().FindClassDef(TXFileItem::ClassTName())) XmlRegister<TXFileItem>(raERROR);
  if (!RegNodeList().FindClassDef(TXFileItemList::ClassTName())) XmlRegister<TXFileItemList>(raERROR);
  RegisterLangGroup(kFileManagerGroup, {
      {"TXT_UsunPlik", "Usuń plik"},
      {"TXT_UsunZbior", "Czy usunąć zbiór"},
      {"TXT_UsunZbiorDoKosza", "Czy przenieść zbiór do kosza"},
      {"TXT_UsunNaStale", "Zbiór zostanie usunięty na stałe, nie trafi do kosza."},
      {"TXT_PobierzePonownie",
       "Nagranie jest nadal w urządzeniu, a automatyczny odczyt jest włączony: zostanie pobrane ponownie przy "
       "najbliższym odpytaniu. Aby się go pozbyć, usuń je także w urządzeniu."},
      {"TXT_CopyPath", "Kopiuj ścieżkę"},
      {"TXT_ShowHeader", "Pokaż nagłówek"},
      {"TXT_FaultLoc", "Lokalizacja zwarcia..."},
      {"TXT_OtworzPlik", "Otwórz plik"},
      {"TXT_OtworzPlikV1", "Otwórz plik (Viewer V1)"},
      {"TXT_OtworzPlikV2", "Otwórz plik (Viewer V2)"},
      {"TXT_AddKoment", "Dodaj komentarz"},
      {"TXT_ChangeIcon", "Zmień ikonę"},
      {"TXT_Koment", "Komentarz"},
      {"TXT_SpisDamaged", "Uszkodzony plik indeksu"},
      {"TXT_SpisItemsRead", "odczytane pozycje"},
      {"TXT_SpisKeptAs", "uszkodzony plik zachowano jako"},
      {"TXT_SpisNotKept", "nie można zachować uszkodzonego pliku"},
      {"TXT_SpisRestored", "brakujący plik indeksu odtworzono z pliku"},
  });
}

}  // namespace corvanta
