#include "XmlNode.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <iterator>
#include <ostream>

#include "DotNumber.h"
#include "SafeFile.h"

namespace corvanta {
namespace {

const char kStdHeaderCp[] = "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?>\r\n";
const char kStdHeaderUtf[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const char kBom[] = "\xEF\xBB\xBF";

// Deeper nesting is refused: the tree code recurses, and no file of the suite
// comes anywhere near it.
constexpr size_t kMaxDepth = 512;

std::string LinePos(const TTextStream& s) {
  return "Line=" + std::to_string(static_cast<uint32_t>(s.LineCnt() + 1)) +
         " Char=" + std::to_string(static_cast<uint32_t>(s.CharCnt() + 1));
}

// A piece of the input quoted in an error message: at most its first 80 bytes (cut
// before a character, not inside one) and how long it was. A name of megabytes would
// otherwise make a message of megabytes, which a message box lays out for minutes.
std::string QuotedInMessage(std::string_view s) {
  constexpr size_t kQuoted = 80;
  if (s.size() <= kQuoted) return std::string(s);
  size_t cut = kQuoted;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return std::string(s.substr(0, cut)) + "... (" + std::to_string(s.size()) + " B)";
}

bool FileExists(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0;
}

std::vector<std::string_view> SplitPath(std::string_view path, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(sep, start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

TLhXMLNode* MakePlain(TLhXMLNode* owner, std::string_view name, const TMsgOutEvent& msgOut) {
  return NewNode<TLhXMLNode>(owner, name, msgOut).release();
}

TRegNodeList*& CurrentRegistry() {
  static TRegNodeList program;
  static TRegNodeList* current = &program;
  return current;
}

// Reads a document from a text stream (grammar of the dialect) into doc.
class DocumentReader {
public:
  DocumentReader(TTextStream& s, TLhXmlDocument& doc, TForceBaseClass force)
      : FS(s), FDoc(doc), FForce(force), FReg(RegNodeList()) {}

  void Run() {
    FS.Seek(0);
    const std::string& d = FS.Data();
    if (d.size() >= 3 && d.compare(0, 3, kBom) == 0) {
      FUtf = true;
      FS.Seek(3);
      FS.ResetCounters();
    }
    bool mainSeen = false;
    for (;;) {
      std::string_view tok;
      TXmlTokenFlags fl = FS.ReadTocken(tok);
      // A document whose whole main element is one empty-element tag at the very
      // end of the text ("<EVENTS_LIST/>" without a line end) still has that element.
      bool lastEmptyMain = !mainSeen && fl.Has(flOPEN) && fl.Has(flCLOSE) && fl.Has(flSLASH_EMP) &&
                           !fl.Has(flQUESTION);
      if (fl.Has(flEND) && !lastEmptyMain) return;
      if (!mainSeen) {
        if (fl.Has(flOPEN) && fl.Has(flQUESTION)) {
          if (!ReadHeader(fl)) return;
          continue;
        }
        if (fl.Has(flOPEN)) {
          mainSeen = true;
          if (!ReadMain(tok, fl)) return;
          continue;
        }
        throw XLhException(4, "Xml. Section is not open. " + LinePos(FS));
      }
      if (fl.Has(flOPEN)) throw XLhException(5, "Xml Error. Duplicated main node. " + LinePos(FS));
      throw XLhException(4, "Xml. Section is not open. " + LinePos(FS));
    }
  }

private:
  // False when the text ended inside the header.
  bool ReadHeader(TXmlTokenFlags fl) {
    if (fl.Has(flCLOSE)) return true;  // "<?xml?>"
    for (;;) {
      std::string_view tok;
      fl = FS.ReadTocken(tok);
      if (fl.Has(flEND)) return false;
      if (fl.Has(flEQU)) {
        std::string name = XmlNameToText(tok, FUtf);
        std::string_view raw;
        TXmlTokenFlags vfl = FS.ReadTocken(raw);
        TAttribItem* a = FDoc.XmlAttrib.Find(name);
        if (!a) a = FDoc.XmlAttrib.Add(name);
        a->FSetPrvValue(FUtf, raw);
        if (vfl.Has(flEND)) return false;
        continue;
      }
      if (fl.Has(flCLOSE)) {
        if (!fl.Has(flQUESTION)) throw XLhException(6, "Xml Error. Clossing Xml attributes without \"?\".");
        return true;
      }
    }
  }

  // False when the text ended inside the main element.
  bool ReadMain(std::string_view tok, TXmlTokenFlags fl) {
    std::string name = XmlNameToText(tok, FUtf);
    TLhXMLNode* main = FForce == frForceBase ? MakePlain(nullptr, name, FDoc.FMsgOut) : FDoc.DoCreateMainNode(name);
    FDoc.MainNode.reset(main);
    main->Clear(true);
    if (fl.Has(flSLASH_EMP)) return true;
    return ReadContent(main);
  }

  const TXmlClass* Lookup(std::string_view name) {
    for (const auto& e : FCache)
      if (e.first == name) return e.second;
    const TXmlClass* cls = FReg.FindSmartClassDef(name);
    if (FCache.size() < 16) FCache.emplace_back(std::string(name), cls);
    return cls;
  }

  TLhXMLNode* AddChild(TLhXMLNode* parent, std::string_view rawName) {
    std::string name = XmlNameToText(rawName, FUtf);
    std::string_view lookupName = FForce == frForceBase ? parent->TName() : std::string_view(name);
    const TXmlClass* cls = Lookup(lookupName);
    TLhXMLNode* child = cls ? cls->Make(parent, lookupName, FDoc.FMsgOut) : MakePlain(parent, lookupName, FDoc.FMsgOut);
    parent->ChildAddObjForce(child);
    child->FSetNodeName(name);
    child->Clear(true);
    return child;
  }

  void SetAttribute(TLhXMLNode* node, std::string_view rawName, std::string_view rawValue) {
    node->FSetPrvAttribute(FUtf, XmlNameToText(rawName, FUtf), rawValue);
  }

  // Reads the value of the attribute Name of node; false when the text ended with it.
  bool ReadAttributeValue(std::vector<TLhXMLNode*>& open, TLhXMLNode* node, std::string_view Name) {
    std::string_view value;
    TXmlTokenFlags vfl = FS.ReadTocken(value);
    SetAttribute(node, Name, value);
    if (!vfl.Has(flEND)) return true;
    EndOfText(open, {}, TXmlTokenFlags());
    return false;
  }

  // Reads the content of node and of the elements opened inside it. False when the
  // text ended first.
  bool ReadContent(TLhXMLNode* top) {
    std::vector<TLhXMLNode*> open{top};
    while (!open.empty()) {
      TLhXMLNode* node = open.back();
      std::string_view tok;
      TXmlTokenFlags fl = FS.ReadTocken(tok);
      if (fl.Has(flEND)) {
        EndOfText(open, tok, fl);
        return false;
      }
      if (fl.Has(flEQU)) {
        if (!ReadAttributeValue(open, node, tok)) return false;
        continue;
      }
      if (fl.Empty()) {
        // A word: an attribute name when a lone "=" follows, else an attribute
        // with an empty value (and the token after it is read again).
        TTextStream::Mark mark = FS.GetMark();
        std::string_view next;
        TXmlTokenFlags nfl = FS.ReadTocken(next);
        if (nfl.Only({flEQU}) && next.empty()) {
          if (!ReadAttributeValue(open, node, tok)) return false;
        } else {
          SetAttribute(node, tok, {});
          FS.GoBack(mark);
        }
        continue;
      }
      if (fl.Has(flOPEN) && !fl.Has(flSLASH)) {
        TLhXMLNode* child = AddChild(node, tok);
        if (!fl.Has(flSLASH_EMP)) {
          if (open.size() >= kMaxDepth)
            throw XLhException(4, "Xml. Nodes nested too deep. " + LinePos(FS));
          open.push_back(child);
        }
        continue;
      }
      if (fl.Has(flSLASH)) {
        if (fl.Has(flOPEN) && tok != XmlNameBytes(node)) {
          throw XLhException(2, "XML. Clossing wrong node: " + node->GetNodePath() + "\\" +
                                    QuotedInMessage(XmlNameToText(tok, FUtf)) + ". " + LinePos(FS));
        }
        node->InitSelfVar();
        open.pop_back();
        continue;
      }
      // Anything else (a word directly before ">", the ">" of a start tag) is ignored.
    }
    return true;
  }

  std::string XmlNameBytes(const TLhXMLNode* node) const { return XmlNameToBytes(node->NodeName(), FUtf); }

  // The text ended with the elements in open still open. The token that reached the
  // end is not examined, but when it is the proper end of the main element the
  // text was complete.
  void EndOfText(std::vector<TLhXMLNode*>& open, std::string_view tok, TXmlTokenFlags fl) {
    bool closesLast = open.size() == 1 && fl.Has(flSLASH) && fl.Has(flCLOSE) &&
                      (!fl.Has(flOPEN) || tok == XmlNameBytes(open.back()));
    if (!closesLast) {
      FDoc.FCutShort = true;
      std::string msg = "Xml. Text ends inside open node: " + open.back()->GetNodePath() + ". " + LinePos(FS) + "\\w\\n";
      if (FDoc.FMsgOut) FDoc.FMsgOut(msg);
    }
    while (!open.empty()) {
      open.back()->InitSelfVar();
      open.pop_back();
    }
  }

  TTextStream& FS;
  TLhXmlDocument& FDoc;
  TForceBaseClass FForce;
  const TRegNodeList& FReg;
  bool FUtf = false;
  std::vector<std::pair<std::string, const TXmlClass*>> FCache;
};

}  // namespace

// ---- TAttribItem / TAttribList -----------------------------------------------

TAttribItem::TAttribItem(TAttribList* ownerList, std::string_view name) : FOwnerList(ownerList) {
  FSetAtrName(name);
}

void TAttribItem::FSetAtrName(std::string_view name) {
  if (!CheckName(name)) throw XLhException(7, "XML.Bad attribute name:" + QuotedInMessage(name));
  FAtrName.assign(name);
}

void TAttribItem::FSetValue(std::string_view value) {
  FValue.assign(value);
  if (FAtrName == "NAME" && FOwnerList) {
    FOwnerList->FIDAttrbValue = HXUpperCase(value);
    FOwnerList->FIDAttrbExist = true;
  }
}

std::string TAttribItem::FGetPrvValue(bool utf) const { return StrToXML(FValue, utf); }

void TAttribItem::FSetPrvValue(bool utf, std::string_view raw) { FSetValue(XmlValueToText(raw, utf)); }

TAttribItem* TAttribList::Find(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

int TAttribList::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (XmlSameText(FItems[i]->AtrName(), name)) return static_cast<int>(i);
  return -1;
}

TAttribItem* TAttribList::Add(std::string_view name) {
  FItems.push_back(std::make_unique<TAttribItem>(this, name));
  return FItems.back().get();
}

void TAttribList::Delete(size_t index) { FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index)); }

void TAttribList::Clear() {
  FItems.clear();
  FIDAttrbExist = false;
}

std::string TAttribList::GetAttribPath() const { return FOwnerNode ? FOwnerNode->GetIdPath() : std::string(); }

// ---- TLhXMLNode: construction and tree ----------------------------------------

TLhXMLNode::TLhXMLNode(TLhXMLNode* AOwner, std::string_view ANodeName, TMsgOutEvent AMsgOut)
    : FAttributes(this), FNodeName(ANodeName), FOwner(AOwner), FMsgOut(std::move(AMsgOut)) {
  FAddAttribMode = AOwner ? AOwner->FAddAttribMode : addUnique;
}

TLhXMLNode::~TLhXMLNode() {
  ExtractSelf();
  ChildsClear();
}

void TLhXMLNode::ExtractSelf() {
  if (FOwner && FAttached) FOwner->RemoveChild(this);
  FOwner = nullptr;
  FAttached = false;
}

void TLhXMLNode::RemoveChild(TLhXMLNode* node) {
  auto it = std::find(FChilds.rbegin(), FChilds.rend(), node);
  if (it != FChilds.rend()) FChilds.erase(std::next(it).base());
}

TLhXMLNode* TLhXMLNode::ChildAdd(std::string_view ANodeName, TForceBaseClass ForceBase) {
  TLhXMLNode* child = ForceBase == frForceBase ? MakePlain(this, ANodeName, FMsgOut)
                                               : RegNodeList().CreateNodeInstance(this, ANodeName, FMsgOut);
  ChildAddObjForce(child);
  return child;
}

TLhXMLNode* TLhXMLNode::ChildAdd(const TXmlClass& NodeClass) {
  TLhXMLNode* child = NodeClass.Make(this, NodeClass.Ident, FMsgOut);
  ChildAddObjForce(child);
  return child;
}

void TLhXMLNode::ChildAddObjForce(TLhXMLNode* Node) {
  for (TLhXMLNode* p = this; p; p = p->FOwner)
    if (p == Node) throw Exception("XML. A node cannot be added below itself: " + Node->NodeName());
  Node->ExtractSelf();
  FChilds.push_back(Node);
  Node->FOwner = this;
  Node->FAttached = true;
  Node->FAddAttribMode = FAddAttribMode;
  Node->FNodeSpace = static_cast<uint16_t>(std::min<int>(FNodeSpace + 2, 0xFFFF));
}

void TLhXMLNode::ChildAddObj(TLhXMLNode* Node) {
  if (Node->FOwner == this && Node->FAttached) return;
  ChildAddObjForce(Node);
}

TLhXMLNode* TLhXMLNode::AddChildFromStr(std::string_view Text, TForceBaseClass ForceBase) {
  TLhXmlDocument doc(FMsgOut);
  doc.LoadFromStr(Text, ForceBase);
  if (!doc.MainNode) return nullptr;
  TLhXMLNode* node = doc.MainNode.release();
  ChildAddObj(node);
  return node;
}

void TLhXMLNode::ChildsClear() {
  std::vector<TLhXMLNode*> childs;
  childs.swap(FChilds);
  for (TLhXMLNode* c : childs) {
    c->FOwner = nullptr;
    c->FAttached = false;
    delete c;
  }
}

TLhXMLNode* TLhXMLNode::ChildFind(std::string_view Name) const {
  for (TLhXMLNode* c : FChilds)
    if (XmlSameText(c->FNodeName, Name)) return c;
  return nullptr;
}

TLhXMLNode* TLhXMLNode::ChildFindByIdName(std::string_view Name, std::string_view XName) const {
  const std::string id = HXUpperCase(XName);
  for (TLhXMLNode* c : FChilds)
    if (XmlSameText(c->FNodeName, Name) && c->FAttributes.FIDAttrbValue == id) return c;
  return nullptr;
}

TLhXMLNode* TLhXMLNode::GetMainNode() {
  TLhXMLNode* n = this;
  while (n->FOwner) n = n->FOwner;
  return n;
}

TLhXMLNode* TLhXMLNode::GetRoot() {
  if (!FOwner) return this;
  return FOwner->FOwner;
}

// ---- attributes ----------------------------------------------------------------

TAttribItem* TLhXMLNode::AttribSet(std::string_view Name, std::string_view Value) {
  TAttribItem* a = FAddAttribMode == addUnique ? FAttributes.Find(Name) : nullptr;
  if (!a) a = FAttributes.Add(Name);
  a->FSetValue(Value);
  CallExecAttrib(std::string(Name), std::string(Value));
  return a;
}

std::string TLhXMLNode::GetAttribute(std::string_view Name) const {
  const TAttribItem* a = FAttributes.Find(Name);
  if (!a) throw XLhException(1, "Xml.Unknown attribute: " + FAttributes.GetAttribPath() + "\\" + std::string(Name));
  return a->Value();
}

std::string TLhXMLNode::AttribValueDef(std::string_view Name, std::string_view Default) const {
  const TAttribItem* a = FAttributes.Find(Name);
  return a ? a->Value() : std::string(Default);
}

int32_t TLhXMLNode::AttribValueDef(std::string_view Name, int32_t Default) const {
  const TAttribItem* a = FAttributes.Find(Name);
  int32_t v = 0;
  if (a && TextToInt(a->Value(), v)) return v;
  return Default;
}

bool TLhXMLNode::AttribValueDef(std::string_view Name, bool Default) const {
  const TAttribItem* a = FAttributes.Find(Name);
  bool v = false;
  if (a && TryStrXToBool(a->Value(), v)) return v;
  return Default;
}

void TLhXMLNode::AttribSetOrClr(std::string_view Name, bool DoClr, std::string_view Value) {
  if (DoClr) {
    AttribDelete(Name);
  } else {
    AttribSet(Name, Value);
  }
}

void TLhXMLNode::AttribSetOrClr(std::string_view Name, bool DoClr, bool Value) {
  AttribSetOrClr(Name, DoClr, std::string_view(BoolToXStr(Value)));
}

void TLhXMLNode::AttribSetOrClr(std::string_view Name, bool DoClr, int32_t Value) {
  AttribSetOrClr(Name, DoClr, std::string_view(std::to_string(Value)));
}

bool TLhXMLNode::AttribDelete(std::string_view Name) {
  int i = FAttributes.IndexOf(Name);
  if (i < 0) return false;
  FAttributes.Delete(static_cast<size_t>(i));
  return true;
}

void TLhXMLNode::CopyAtrFrom(TLhXMLNode& Src) {
  FAttributes.Clear();
  Src.ReadUserField();
  for (size_t i = 0; i < Src.AttribCount(); ++i) {
    const TAttribItem* s = Src.FGetAttribItem(i);
    try {
      FAttributes.Add(s->AtrName())->FSetValue(s->Value());
      CallExecAttrib(s->AtrName(), s->Value());
    } catch (const std::exception&) {
      DoMsgOut("Attribute parsing error: [" + s->AtrName() + "]=\"" + s->Value() + "\"");
    }
  }
}

void TLhXMLNode::FSetPrvAttribute(bool Utf, std::string_view Name, std::string_view Raw) {
  TAttribItem* a = FAttributes.Find(Name);
  if (!a) a = FAttributes.Add(Name);
  a->FSetPrvValue(Utf, Raw);
}

// ---- identity --------------------------------------------------------------------

void TLhXMLNode::FSetNodeName(std::string_view Name) {
  // An element without a name ("<>") would be written as "</>", which no reader
  // takes back.
  if (Name.empty() || !CheckName(Name)) throw XLhException(7, "XML. Wrong node name:" + QuotedInMessage(Name));
  if (FNodeName != Name) FNodeName.assign(Name);
}

std::string TLhXMLNode::GetId() const {
  if (FAttributes.FIDAttrbExist && !FAttributes.FIDAttrbValue.empty()) return FAttributes.FIDAttrbValue;
  return FNodeName;
}

std::string TLhXMLNode::GetNodePath() const {
  std::string path = FNodeName;
  for (const TLhXMLNode* n = FOwner; n; n = n->FOwner) path = n->FNodeName + "\\" + path;
  return path;
}

std::string TLhXMLNode::GetIdPath() const {
  std::string path = GetId();
  for (const TLhXMLNode* n = FOwner; n; n = n->FOwner) path = n->GetId() + "\\" + path;
  return path;
}

void TLhXMLNode::DoMsgOut(const std::string& Msg) {
  if (!FMsgOut) FMsgOut = GetMainNode()->FMsgOut;
  if (FMsgOut) FMsgOut(Msg);
}

// ---- hooks -------------------------------------------------------------------------

void TLhXMLNode::CallExecAttrib(const std::string& Name, const std::string& Value) {
  if (FDoNotCallExecAttrib) return;
  try {
    ExecAttrib(Name, Value);
  } catch (const std::exception&) {
    DoMsgOut("ExecAttrib error : " + GetIdPath() + "[" + FNodeName + "]\\n");
  }
}

void TLhXMLNode::CallReadUserField() {
  FDoNotCallExecAttrib = true;
  try {
    ReadUserField();
  } catch (const std::exception&) {
    FDoNotCallExecAttrib = false;
    DoMsgOut("Parameter resolve error : " + GetIdPath() + "[" + FNodeName + "]\\n");
    throw;
  }
  FDoNotCallExecAttrib = false;
}

void TLhXMLNode::TreeReadUserFld() {
  CallReadUserField();
  for (TLhXMLNode* c : FChilds) c->TreeReadUserFld();
}

// ---- copy, load, save -------------------------------------------------------------

void TLhXMLNode::Clear(bool CreatSelfVar) {
  ClearSelfVar();
  ChildsClear();
  FAttributes.Clear();
  if (CreatSelfVar) InitSelfVar();
}

void TLhXMLNode::CopyNodesNoClr(TLhXMLNode& SrcNode, TForceBaseClass ForceBase, bool UpdateRootNode) {
  if (UpdateRootNode) {
    FSetNodeName(SrcNode.NodeName());
    CopyAtrFrom(SrcNode);
  }
  for (TLhXMLNode* src : SrcNode.FChilds) {
    TLhXMLNode* child = ChildAdd(ForceBase == frForceBase ? TLhXMLNode::ClassTName() : std::string_view(src->FNodeName));
    child->FSetNodeName(src->FNodeName);
    child->CopyNodes(*src, ForceBase);
  }
  InitSelfVar();
}

void TLhXMLNode::CopyNodes(TLhXMLNode& SrcNode, TForceBaseClass ForceBase) {
  if (&SrcNode == this) return;
  ChildsClear();
  FAttributes.Clear();
  CopyNodesNoClr(SrcNode, ForceBase, true);
}

bool TLhXMLNode::LoadFromFile(const std::string& FName, const std::string& KeyName, TForceBaseClass ForceBase) {
  try {
    TLhXmlDocument doc(FMsgOut);
    doc.LoadFromFile(FName, frForceBase);
    TLhXMLNode* source = doc.MainNode.get();
    if (!KeyName.empty()) source = doc.CreateKey(KeyName + "\\" + FNodeName, frForceBase);
    if (source) {
      CopyNodes(*source, ForceBase);
    } else {
      ChildsClear();
      FAttributes.Clear();
      InitSelfVar();
    }
    return true;
  } catch (const std::exception& e) {
    DoMsgOut(std::string(e.what()) + "\\e\\n");
    return false;
  }
}

namespace {
// Copies of a text's key node into node; the shared part of both LoadFromStr forms
// and LoadFromStream.
bool LoadNodeFrom(TLhXMLNode& node, TLhXmlDocument& doc, const std::string* keyPath) {
  TLhXMLNode* source = keyPath ? doc.CreateKey(*keyPath, frForceBase) : doc.MainNode.get();
  if (source) {
    node.CopyNodes(*source, frNoForceBase);
  } else {
    node.ChildsClear();
    node.AttribClear();
    node.InitSelfVar();
  }
  return true;
}
}  // namespace

bool TLhXMLNode::LoadFromStream(std::istream& Stream) {
  try {
    TLhXmlDocument doc(FMsgOut);
    doc.LoadFromStream(Stream, frForceBase);
    return LoadNodeFrom(*this, doc, nullptr);
  } catch (const std::exception&) {
    return false;
  }
}

bool TLhXMLNode::LoadFromStr(std::string_view Str, std::string_view KeyName) {
  try {
    TLhXmlDocument doc(FMsgOut);
    doc.LoadFromStr(Str, frForceBase);
    std::string key = KeyName.empty() ? FNodeName : std::string(KeyName) + "\\" + FNodeName;
    return LoadNodeFrom(*this, doc, &key);
  } catch (const std::exception&) {
    return false;
  }
}

bool TLhXMLNode::LoadFromStr(std::string_view Str) { return LoadFromStr(Str, std::string_view()); }

void TLhXMLNode::WriteNode(TTextStream& Stream, uint32_t Mask, bool Utf) {
  std::string& out = Stream.Data();
  out.append(FNodeSpace, ' ');
  out.push_back('<');
  out.append(XmlNameToBytes(FNodeName, Utf));
  CallReadUserField();
  for (size_t i = 0; i < FAttributes.Count(); ++i) {
    const TAttribItem* a = FAttributes.Items(i);
    if (a->Attribs & Mask) continue;
    out.push_back(' ');
    out.append(XmlNameToBytes(a->AtrName(), Utf));
    out.append("=\"", 2);
    AppendStrToXML(out, a->Value(), Utf);
    out.push_back('"');
  }
  if (FChilds.empty()) {
    out.append("/>\r\n", 4);
    return;
  }
  out.append(">\r\n", 3);
  for (TLhXMLNode* c : FChilds)
    if (!(c->Attribs & Mask)) c->WriteNode(Stream, Mask, Utf);
  out.append(FNodeSpace, ' ');
  out.append("</", 2);
  out.append(XmlNameToBytes(FNodeName, Utf));
  out.append(">\r\n", 3);
}

void TLhXMLNode::SaveToStream(TTextStream& Stream, bool AddStdAtr, uint32_t Mask, bool Utf) {
  if (Attribs & Mask) return;
  if (Utf) Stream.WriteStr(kBom);
  if (AddStdAtr) Stream.WriteStr(Utf ? kStdHeaderUtf : kStdHeaderCp);
  WriteNode(Stream, Mask, Utf);
}

void TLhXMLNode::SaveToStream(std::ostream& Stream, bool AddStdAtr, uint32_t Mask, bool Utf) {
  TTextStream s;
  SaveToStream(s, AddStdAtr, Mask, Utf);
  Stream.write(s.Data().data(), static_cast<std::streamsize>(s.Size()));
}

void TLhXMLNode::SaveToStr(std::string& S, bool AddStdAtr, uint32_t Mask, bool Utf) {
  TTextStream s;
  SaveToStream(s, AddStdAtr, Mask, Utf);
  S = std::move(s.Data());
}

void TLhXMLNode::SaveToFile(const std::string& FName, const std::string& KeyName) {
  if (FName.empty()) throw XLhException(3, "NO File Name");
  TreeReadUserFld();
  if (KeyName.empty()) {
    // The node's own Attribs mask its attributes and subtree; the node itself is
    // always written, or the file would be replaced by an empty one.
    TTextStream s;
    s.WriteStr(kBom);
    s.WriteStr(kStdHeaderUtf);
    WriteNode(s, Attribs, true);
    WriteFileSafely(FName, s.Data(), true);
    return;
  }
  // Only the key's subtree is replaced; the rest of the file stays. A file that
  // exists but cannot be read or parsed is refused rather than rewritten with the
  // new subtree alone.
  TLhXmlDocument doc(FMsgOut);
  if (FileExists(FName)) doc.LoadFromFile(FName, frForceBase);
  TLhXMLNode* key = doc.CreateKey(KeyName + "\\" + FNodeName, frForceBase);
  key->Clear(true);
  key->CopyNodes(*this, frForceBase);
  doc.SaveToFile(FName);
}

bool TLhXMLNode::AtribCompareTo(TLhXMLNode* Old) {
  bool same = true;
  const std::string path = GetIdPath();
  for (size_t i = 0; i < AttribCount(); ++i) {
    const TAttribItem* a = FGetAttribItem(i);
    const TAttribItem* o = Old->AttribFind(a->AtrName());
    if (!o) {
      DoMsgOut("Old, there is no attribute:" + path + "\\" + a->AtrName() + "\\n");
      same = false;
    } else if (o->Value() != a->Value()) {
      DoMsgOut("Xml.Differences in attribute value:" + path + "\\" + a->AtrName() + ": " + "[old=" + o->Value() +
               "] " + "[new=" + a->Value() + "]" + "\\n");
      same = false;
    }
  }
  for (size_t i = 0; i < Old->AttribCount(); ++i) {
    const TAttribItem* o = Old->FGetAttribItem(i);
    if (!AttribFind(o->AtrName())) {
      DoMsgOut("New, there is no attribute:" + path + "\\" + o->AtrName() + "\\n");
      same = false;
    }
  }
  return same;
}

namespace {
TLhXMLNode* FindCounterpart(const TLhXMLNode* in, const TLhXMLNode* child) {
  if (child->AttributeNodes().FIDAttrbExist) return in->ChildFindByIdName(child->NodeName(), child->GetIdByName());
  return in->ChildFind(child->NodeName());
}
}  // namespace

bool TLhXMLNode::CompareTo(TLhXMLNode* Old, const TMsgOutEvent& MsgOut) {
  CallReadUserField();
  bool same = AtribCompareTo(Old);
  for (TLhXMLNode* c : FChilds) {
    TLhXMLNode* o = FindCounterpart(Old, c);
    if (!o) {
      DoMsgOut("Old, there is no key:" + GetIdPath() + "\\" + c->GetId() + "\\n");
      same = false;
    } else if (!c->CompareTo(o, MsgOut)) {
      same = false;
    }
  }
  for (TLhXMLNode* o : Old->FChilds) {
    if (!FindCounterpart(this, o)) {
      DoMsgOut("New, there is no key:" + Old->GetIdPath() + "\\" + o->GetId() + "\\n");
      same = false;
    }
  }
  return same;
}

// ---- TLhXmlDocument ----------------------------------------------------------------

TLhXmlDocument::TLhXmlDocument(TMsgOutEvent AMsgOut) : FMsgOut(std::move(AMsgOut)) { SetStandardHeader(); }

TLhXmlDocument::~TLhXmlDocument() = default;

void TLhXmlDocument::SetStandardHeader() {
  XmlAttrib.Clear();
  XmlAttrib.Add("version")->FSetValue("1.0");
  XmlAttrib.Add("encoding")->FSetValue("UTF-8");
  XmlAttrib.Add("standalone")->FSetValue("yes");
}

void TLhXmlDocument::Clear() {
  XmlAttrib.Clear();
  MainNode.reset();
  FCutShort = false;
}

TLhXMLNode* TLhXmlDocument::DoCreateMainNode(std::string_view Name) {
  return RegNodeList().CreateNodeInstance(nullptr, Name, FMsgOut);
}

TLhXMLNode* TLhXmlDocument::CreateMainNode(std::string_view Name, TForceBaseClass ForceBase) {
  if (MainNode) {
    if (MainNode->NodeName() == Name) return MainNode.get();
    throw XLhException(5, "Xml Error. Main node already exists.");
  }
  MainNode.reset(ForceBase == frForceBase ? MakePlain(nullptr, Name, FMsgOut) : DoCreateMainNode(Name));
  return MainNode.get();
}

void TLhXmlDocument::LoadFromTextStream(TTextStream& Stream, TForceBaseClass ForceBase) {
  Clear();
  DocumentReader(Stream, *this, ForceBase).Run();
}

void TLhXmlDocument::LoadFromStream(std::istream& Stream, TForceBaseClass ForceBase) {
  Stream.clear();
  Stream.seekg(0);
  std::string data{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
  TTextStream s(std::move(data));
  LoadFromTextStream(s, ForceBase);
}

void TLhXmlDocument::LoadFromFile(const std::string& FName, TForceBaseClass ForceBase) {
  if (!FName.empty()) FileName = FName;
  if (FileName.empty()) throw XLhException(3, "NO File Name");
  if (!FileExists(FileName)) throw XLhException(10, "File \"" + FileName + "\" not exist");
  TTextStream s(ReadWholeFile(FileName));
  LoadFromTextStream(s, ForceBase);
}

void TLhXmlDocument::LoadFromStr(std::string_view Str, TForceBaseClass ForceBase) {
  TTextStream s{std::string(Str)};
  LoadFromTextStream(s, ForceBase);
}

void TLhXmlDocument::LoadFromStr(const char* Str, TForceBaseClass ForceBase) {
  if (!Str) return;
  LoadFromStr(std::string_view(Str), ForceBase);
}

void TLhXmlDocument::SaveToStream(TTextStream& Stream, bool Utf, uint32_t Attribs) {
  if (MainNode) MainNode->SaveToStream(Stream, true, Attribs, Utf);
}

void TLhXmlDocument::SaveToStream(std::ostream& Stream, bool Utf, uint32_t Attribs) {
  if (MainNode) MainNode->SaveToStream(Stream, true, Attribs, Utf);
}

void TLhXmlDocument::SaveToStr(std::string& S, bool Utf, uint32_t Attribs) {
  TTextStream s;
  SaveToStream(s, Utf, Attribs);
  S = std::move(s.Data());
}

void TLhXmlDocument::SaveToFile(const std::string& FName) {
  if (!FName.empty()) FileName = FName;
  if (FileName.empty()) throw XLhException(3, "NO File Name");
  if (MainNode) MainNode->SaveToFile(FileName, "");
}

TLhXMLNode* TLhXmlDocument::CreateKey(std::string_view NodePath, TForceBaseClass ForceBase) {
  std::vector<std::string_view> parts = SplitPath(NodePath, '\\');
  if (parts.empty()) return MainNode.get();
  if (!MainNode) CreateMainNode(parts[0], ForceBase);
  if (MainNode->NodeName() != parts[0]) throw XLhException(7, "XML. Wrong main node name.");
  TLhXMLNode* node = MainNode.get();
  for (size_t i = 1; i < parts.size(); ++i) {
    TLhXMLNode* next = node->ChildFind(parts[i]);
    node = next ? next : node->ChildAdd(parts[i], ForceBase);
  }
  return node;
}

TLhXMLNode* TLhXmlDocument::FindNodeEx(std::string_view NodePath, char Separator) const {
  if (!MainNode) return nullptr;
  std::vector<std::string_view> parts = SplitPath(NodePath, Separator);
  if (parts.empty()) return MainNode.get();
  if (!XmlSameText(MainNode->NodeName(), parts[0])) return nullptr;
  TLhXMLNode* node = MainNode.get();
  for (size_t i = 1; i < parts.size() && node; ++i) node = node->ChildFind(parts[i]);
  return node;
}

// ---- registry ------------------------------------------------------------------------

TRegNodeList::TRegNodeList() { FItems.push_back(&XmlClassOf<TLhXMLNode>()); }

const TXmlClass* TRegNodeList::FindClassDef(std::string_view Ident) const {
  for (const TXmlClass* c : FItems)
    if (c->Ident == Ident) return c;
  return nullptr;
}

const TXmlClass* TRegNodeList::FindSmartClassDef(std::string_view Name) const {
  if (const TXmlClass* c = FindClassDef(Name)) return c;
  for (const TXmlClass* c : FItems) {
    if (XmlStartsWithUpper(Name, HXUpperCase(c->Ident))) return c;
  }
  return nullptr;
}

void TRegNodeList::AddType(const TXmlClass& NodeClass) { FItems.push_back(&NodeClass); }

void TRegNodeList::Register(const TXmlClass& NodeClass, TRegisterAction Action) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const TXmlClass* c) { return c->Ident == NodeClass.Ident; });
  if (it == FItems.end()) {
    AddType(NodeClass);
    return;
  }
  switch (Action) {
    case raERROR:
      // A class registered twice is a programming error met at start-up.
      std::fprintf(stderr, "Runtime error 13: XML node class \"%.*s\" registered twice\n",
                   static_cast<int>(NodeClass.Ident.size()), NodeClass.Ident.data());
      std::fflush(stderr);
      std::_Exit(13);
    case raOVERRIDE:
      FItems.erase(it);
      AddType(NodeClass);
      return;
    case raEXIT:
      return;
  }
}

TLhXMLNode* TRegNodeList::CreateNodeInstance(TLhXMLNode* AOwner, std::string_view ANodeName,
                                             const TMsgOutEvent& AMsgOut) const {
  const TXmlClass* c = FindSmartClassDef(ANodeName);
  return c ? c->Make(AOwner, ANodeName, AMsgOut) : MakePlain(AOwner, ANodeName, AMsgOut);
}

TRegNodeList& RegNodeList() { return *CurrentRegistry(); }

void XmlRegister(const TXmlClass& NodeClass, TRegisterAction Action) { RegNodeList().Register(NodeClass, Action); }

TScopedRegNodeList::TScopedRegNodeList() : FPrevious(CurrentRegistry()) { CurrentRegistry() = &FList; }

TScopedRegNodeList::~TScopedRegNodeList() { CurrentRegistry() = FPrevious; }

}  // namespace corvanta
