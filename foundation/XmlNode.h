#pragma once
// The XML object model: nodes with ordered attributes and children, the document
// that reads and writes them in the dialect of XmlLightFormat.h, and the registry
// of node classes through which elements read from text become typed nodes.
//
// Typed nodes derive from TLhXMLNode and override the hooks ExecAttrib (fields from
// attributes), ReadUserField (attributes from fields), InitSelfVar and ClearSelfVar,
// plus TName (their element name and registry ident). Create typed nodes with
// NewNode<T>() or ChildAdd<T>(): construction is followed by InitSelfVar.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <memory>
#include <new>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "XmlLightFormat.h"

namespace corvanta {

// Receives one message text; messages end with the two characters "\" and "n"
// (optionally "\e", "\w", "\i" before them), a marker of the message pane.
using TMsgOutEvent = std::function<void(const std::string&)>;

class TLhXMLNode;
class TAttribList;
class TXmlParsedDoc;

// A node's message output, one for a whole tree. A node made below another borrows
// its owner's without counting it (a read makes a node for every element): the owner
// holds it as long as the node is attached there. A node counts the one it borrowed
// before it leaves its owner, and before its owner's output changes.
class TXmlMsgOut {
public:
  TXmlMsgOut() = default;
  explicit TXmlMsgOut(TMsgOutEvent m);  // none when m is empty
  TXmlMsgOut(TXmlMsgOut&& Other) noexcept : FBits(Other.FBits) { Other.FBits = 0; }
  TXmlMsgOut& operator=(TXmlMsgOut&& Other) noexcept;
  TXmlMsgOut(const TXmlMsgOut&) = delete;
  TXmlMsgOut& operator=(const TXmlMsgOut&) = delete;
  ~TXmlMsgOut() {
    if (FBits && !(FBits & kBorrowed)) Release();
  }

  explicit operator bool() const { return FBits != 0; }
  const TMsgOutEvent& Get() const { return Shared()->Out; }  // only when there is one
  // This one's, counted.
  TXmlMsgOut Share() const;
  // Other's, not counted: Other's holder outlives this one or counts it first (Own).
  static TXmlMsgOut Borrow(const TXmlMsgOut& Other) {
    TXmlMsgOut b;
    b.FBits = Other.FBits ? Other.FBits | kBorrowed : 0;
    return b;
  }
  void Own();  // a borrowed one counted from now on

private:
  struct TShared {
    std::atomic<uint64_t> Refs;
    TMsgOutEvent Out;
  };
  static constexpr uintptr_t kBorrowed = 1;
  TShared* Shared() const { return reinterpret_cast<TShared*>(FBits & ~kBorrowed); }
  void Release();
  uintptr_t FBits = 0;  // the shared output's address, kBorrowed set when not counted
};

// Memory of nodes and attribute lists. While a text is read, what its nodes need is
// taken from blocks that belong to that read (the larger ones backed by huge pages
// where the system offers them), so that a large document touches a few large pages
// instead of one small allocation after another; elsewhere it comes from the heap.
// Each piece is still freed on its own, from any thread: a block goes back to the
// heap when the last piece taken from it is freed.
void* XmlAllocate(size_t Size);
void XmlFree(void* P) noexcept;

template <class T>
struct TXmlAllocator {
  using value_type = T;
  TXmlAllocator() = default;
  template <class U>
  TXmlAllocator(const TXmlAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(XmlAllocate(n * sizeof(T))); }
  void deallocate(T* p, size_t) noexcept { XmlFree(p); }
  template <class U>
  bool operator==(const TXmlAllocator<U>&) const noexcept {
    return true;
  }
};

// The name of an element or attribute. Names repeat throughout a document (a file
// index holds the same five attribute names a million times), so each distinct name
// is kept once for the whole program and a node or attribute holds a pointer to it.
// Names beyond the table's limits (very long, or too many distinct ones) are held by
// their owner alone, so that no text can grow the table without bound.
class TXmlName {
public:
  TXmlName() : FBits(reinterpret_cast<uintptr_t>(&Empty())) {}
  explicit TXmlName(std::string_view Text);
  // A kept name is copied, moved and let go of inline: an attribute read does each.
  TXmlName(const TXmlName& Other) : FBits(Other.FBits) {
    if (FBits & 1) CopyOwned();
  }
  TXmlName(TXmlName&& Other) noexcept : FBits(Other.FBits) { Other.FBits = reinterpret_cast<uintptr_t>(&Empty()); }
  TXmlName& operator=(const TXmlName& Other);
  TXmlName& operator=(TXmlName&& Other) noexcept;
  ~TXmlName() {
    if (FBits & 1) Release();
  }

  const std::string& Str() const { return *reinterpret_cast<const std::string*>(FBits & ~uintptr_t(1)); }
  // True when both are the one kept text (then they are equal).
  bool SameKept(const TXmlName& Other) const { return FBits == Other.FBits && !(FBits & 1); }
  // True when the text is the program's one kept copy (not held by this object alone).
  bool Kept() const { return !(FBits & 1); }

private:
  static const std::string& Empty() {
    static const std::string* const empty = NewEmpty();
    return *empty;
  }
  static const std::string* NewEmpty();
  void CopyOwned();  // FBits names a text this object must own a copy of
  void Release();
  uintptr_t FBits;  // the text's address; bit 0 set when this object owns it
};

// The common base of attributes and nodes. Not polymorphic: an attribute carries no
// table pointer of its own (nodes have theirs from TLhXMLNode).
class TXmlElem {
protected:
  ~TXmlElem() = default;
};

// An attribute's value. A short one is held in the value itself; a value read from a
// text may lie in the piece of memory its list's attributes came from (the read knows
// every size before it makes the list), any other in a piece of its own. A copy or a
// move owns its bytes: only the list that placed a value knows how long they stay.
class TXmlValue {
public:
  static constexpr size_t kInline = 16;
  TXmlValue() : FSize(0) {}
  explicit TXmlValue(std::string_view v) { Init(v); }
  TXmlValue(const TXmlValue& Other) { Init(Other.View()); }
  TXmlValue(TXmlValue&& Other);
  TXmlValue& operator=(const TXmlValue& Other) {
    Assign(Other.View());
    return *this;
  }
  TXmlValue& operator=(TXmlValue&& Other);
  ~TXmlValue() {
    if (Kind() == kOwned) XmlFree(FPtr);
  }

  std::string_view View() const { return {Kind() == kHeldInline ? FInline : FPtr, Size()}; }
  // v may lie in this value.
  void Assign(std::string_view v);
  // v held inline, or copied to Room, which is then moved past it: Room has v.size()
  // bytes that outlive the value.
  [[gnu::always_inline]] TXmlValue(std::string_view v, char*& Room) {
    if (v.size() <= kInline) {
      CopyShort(FInline, v);
      FSize = v.size();
    } else {
      if (v.size() <= 2 * kInline) {
        // Two words of 16 bytes, overlapping, without a call: a time stamp, a path.
        std::memcpy(Room, v.data(), kInline);
        std::memcpy(Room + v.size() - kInline, v.data() + v.size() - kInline, kInline);
      } else {
        std::memcpy(Room, v.data(), v.size());
      }
      FPtr = Room;
      FSize = v.size() | kPlacedBit;
      Room += v.size();
    }
  }
  // The bytes the value made from v and Room takes from Room.
  static size_t RoomFor(std::string_view v) { return v.size() <= kInline ? 0 : v.size(); }

private:
  enum TKind { kHeldInline, kPlaced, kOwned };
  static constexpr size_t kPlacedBit = size_t(1) << 62, kOwnedBit = size_t(1) << 63;
  TKind Kind() const { return (FSize & kOwnedBit) ? kOwned : (FSize & kPlacedBit) ? kPlaced : kHeldInline; }
  size_t Size() const { return FSize & ~(kPlacedBit | kOwnedBit); }
  void Init(std::string_view v);
  // Up to kInline bytes, without a call: most values are a few bytes.
  [[gnu::always_inline]] static void CopyShort(char* to, std::string_view v) {
    const char* from = v.data();
    const size_t n = v.size();
    const auto copy = [&](size_t at, auto word) {
      decltype(word) x;
      std::memcpy(&x, from + at, sizeof x);
      std::memcpy(to + at, &x, sizeof x);
    };
    if (n >= 8) {
      copy(0, uint64_t());
      copy(n - 8, uint64_t());
    } else if (n >= 4) {
      copy(0, uint32_t());
      copy(n - 4, uint32_t());
    } else if (n >= 2) {
      copy(0, uint16_t());
      copy(n - 2, uint16_t());
    } else if (n == 1) {
      *to = *from;
    }
  }
  union {
    char* FPtr;
    char FInline[kInline];
  };
  size_t FSize;  // with the kind in its top bits
};

class TAttribItem : public TXmlElem {
public:
  // The name rule applies (code 7 "XML.Bad attribute name:").
  TAttribItem(TAttribList* ownerList, std::string_view name);
  // A name known to obey the rule (read and checked before).
  struct TCheckedName {
    std::string_view Name;
  };
  TAttribItem(TAttribList* ownerList, TCheckedName name) : FOwnerList(ownerList), FAtrName(name.Name) {}
  TAttribItem(TAttribList* ownerList, const TXmlName& name) : FOwnerList(ownerList), FAtrName(name) {}
  // The same with its value set (FSetValue), built in place.
  TAttribItem(TAttribList* ownerList, const TXmlName& name, std::string_view value)
      : FOwnerList(ownerList), FAtrName(name), FValue(value) {
    TakeId();
  }
  // The value made in Room (TXmlValue); IsId: the name is "NAME" (the reader knows).
  [[gnu::always_inline]] TAttribItem(TAttribList* ownerList, const TXmlName& name, std::string_view value,
                                     char*& Room, bool IsId)
      : FOwnerList(ownerList), FAtrName(name), FValue(value, Room) {
    if (IsId) SetListId();
  }
  // The name that makes an attribute its list's id.
  static bool IsIdName(std::string_view name) { return name.size() == 4 && std::memcmp(name.data(), "NAME", 4) == 0; }

  const std::string& AtrName() const { return FAtrName.Str(); }
  const TXmlName& Name() const { return FAtrName; }
  void FSetAtrName(std::string_view name);
  // Valid until the value is set again or the attribute is moved or freed.
  std::string_view Value() const { return FValue.View(); }
  // With the name exactly "NAME" it also sets the owner list's id.
  void FSetValue(std::string_view value);
  // The value as read (decoded) in the given mode.
  void FSetPrvValue(bool utf, std::string_view raw);

  TAttribList* FOwnerList;

private:
  friend class TLhXMLNode;
  // The owner list's id when the name is "NAME" (every attribute read asks: most
  // are told no here, by length and four bytes).
  [[gnu::always_inline]] void TakeId() {
    if (FOwnerList && IsIdName(FAtrName.Str())) SetListId();
  }
  void SetListId();
  TXmlName FAtrName;
  TXmlValue FValue;

public:
  uint32_t Attribs = 0;  // save mask: shared bits leave the attribute out
};

// Owning, ordered list of attributes. The attributes are held in the list itself,
// not one heap object each: a document of many small elements holds millions. A
// pointer to an attribute stays valid until the list grows or shrinks.
class TAttribList {
public:
  explicit TAttribList(TLhXMLNode* ownerNode) : FOwnerNode(ownerNode) {}
  TAttribList(const TAttribList&) = delete;
  TAttribList& operator=(const TAttribList&) = delete;
  ~TAttribList() { Release(); }

  size_t Count() const { return FCount; }
  TAttribItem* Items(size_t i) const { return FItems + i; }
  // Found through the upper-case table; nullptr when missing.
  TAttribItem* Find(std::string_view name) const;
  int IndexOf(std::string_view name) const;
  TAttribItem* Add(std::string_view name);  // appends; name rule applies
  TAttribItem* Add(TAttribItem::TCheckedName name) { return Emplace(name); }
  TAttribItem* Add(const TXmlName& name) { return Emplace(name); }
  // Appends a checked name with its value.
  TAttribItem* Add(const TXmlName& name, std::string_view value) { return Emplace(name, value); }
  void Reserve(size_t n);
  // An empty list with room for n attributes and, after them, Bytes bytes of their
  // values (the value made in Room), which last as long as the list's room: the start of
  // those bytes. AddPlaced then appends up to n attributes (IsId: the name is "NAME").
  char* ReserveWithValues(size_t n, size_t Bytes);
  [[gnu::always_inline]] TAttribItem* AddPlaced(const TXmlName& name, std::string_view value, char*& Room,
                                                bool IsId) {
    TAttribItem* a = new (FItems + FCount) TAttribItem(this, name, value, Room, IsId);
    ++FCount;
    return a;
  }
  void Delete(size_t index);
  void Clear();
  // The id path of the owning node ("" for a document's header list).
  std::string GetAttribPath() const;

  TLhXMLNode* FOwnerNode;
  std::string FIDAttrbValue;  // upper-cased value of "NAME"

private:
  template <class... A>
  TAttribItem* Emplace(A&&... args) {
    if (FCount < FRoom) {
      TAttribItem* a = new (FItems + FCount) TAttribItem(this, std::forward<A>(args)...);
      ++FCount;
      return a;
    }
    // Made first in the new room: the arguments may name an attribute of this list.
    const size_t grown = FRoom ? size_t(FRoom) * 2 : 4;
    TAttribItem* room = NewRoom(grown);
    try {
      new (room + FCount) TAttribItem(this, std::forward<A>(args)...);
    } catch (...) {
      XmlFree(room);
      throw;
    }
    MoveTo(room, grown, 1);
    return FItems + FCount - 1;
  }
  static TAttribItem* NewRoom(size_t n);  // bad_alloc beyond 4 G attributes
  // The attributes moved to room (of n, with extra already made after them).
  void MoveTo(TAttribItem* room, size_t n, size_t extra);
  void Release();  // Clear, the id's flag left as it is

  TAttribItem* FItems = nullptr;  // a piece of XmlAllocate
  uint32_t FCount = 0, FRoom = 0;  // a list's memory is less than 4 G attributes

public:
  // Last: a node keeps flags of its own in the bytes after it.
  bool FIDAttrbExist = false;
};

enum TAddAttribMode { addUnique = 0, addRaw = 1 };
enum TForceBaseClass { frNoForceBase = 0, frForceBase = 1 };

// A node class as the registry knows it: its ident (TName) and its constructor.
struct TXmlClass {
  std::string_view Ident;
  TLhXMLNode* (*Make)(TLhXMLNode* owner, std::string_view name, const TMsgOutEvent& msgOut);
};
template <class T>
const TXmlClass& XmlClassOf();

class TLhXMLNode : public TXmlElem {
public:
  // Use NewNode<T>() / ChildAdd: they run InitSelfVar after construction. An empty
  // name takes the class's TName there.
  TLhXMLNode(TLhXMLNode* AOwner, std::string_view ANodeName, TMsgOutEvent AMsgOut);
  virtual ~TLhXMLNode();
  TLhXMLNode(const TLhXMLNode&) = delete;
  TLhXMLNode& operator=(const TLhXMLNode&) = delete;
  static void* operator new(size_t Size) { return XmlAllocate(Size); }
  static void operator delete(void* P) noexcept { XmlFree(P); }

  // ---- hooks
  virtual void ReadUserField() {}
  virtual void ExecAttrib(const std::string& Name, const std::string& Value) {
    (void)Name;
    (void)Value;
  }
  virtual void InitSelfVar() {}
  virtual void ClearSelfVar() {}
  static std::string_view ClassTName() { return "XNODE"; }
  virtual std::string_view TName() const { return ClassTName(); }

  // ---- tree
  bool HasChildNodes() const { return !FChilds.empty(); }
  size_t ChildCount() const { return FChilds.size(); }
  // An index past the end gives no node rather than reading outside the list.
  TLhXMLNode* FGetChilds(size_t index) const { return index < FChilds.size() ? FChilds[index] : nullptr; }
  const std::vector<TLhXMLNode*>& ChildNodes() const { return FChilds; }
  // Changes whenever a child is removed (appending leaves it): an index over the
  // children stays good while it is the same, for the children it has seen.
  uint32_t ChildGen() const { return FChildGen; }
  TLhXMLNode* ChildAdd(std::string_view ANodeName, TForceBaseClass ForceBase = frNoForceBase);
  TLhXMLNode* ChildAdd(const TXmlClass& NodeClass);
  template <class T>
  T* ChildAdd() {
    return static_cast<T*>(ChildAdd(XmlClassOf<T>()));
  }
  // Takes ownership; a node attached elsewhere is taken out of there first.
  void ChildAddObjForce(TLhXMLNode* Node);
  void ChildAddObj(TLhXMLNode* Node);  // nothing when Node is already a child
  TLhXMLNode* AddChildFromStr(std::string_view Text, TForceBaseClass ForceBase = frNoForceBase);
  void ChildsClear();
  TLhXMLNode* ChildFind(std::string_view Name) const;
  TLhXMLNode* ChildFindByIdName(std::string_view Name, std::string_view XName) const;
  void ExtractSelf();
  TLhXMLNode* Owner() const { return FOwner; }
  TLhXMLNode* GetMainNode();
  TLhXMLNode* GetRoot();

  // ---- attributes
  TAttribList& AttributeNodes() { return FAttributes; }
  const TAttribList& AttributeNodes() const { return FAttributes; }
  size_t AttribCount() const { return FAttributes.Count(); }
  TAttribItem* FGetAttribItem(size_t index) const { return FAttributes.Items(index); }
  TAttribItem* AttribFind(std::string_view Name) const { return FAttributes.Find(Name); }
  TAttribItem* AttribSet(std::string_view Name, std::string_view Value);
  // Throws XLhException 1 when missing.
  std::string GetAttribute(std::string_view Name) const;
  std::string AttribValueDef(std::string_view Name, std::string_view Default) const;
  std::string AttribValueDef(std::string_view Name, const char* Default) const {
    return AttribValueDef(Name, std::string_view(Default));
  }
  int32_t AttribValueDef(std::string_view Name, int32_t Default) const;
  bool AttribValueDef(std::string_view Name, bool Default) const;
  void AttribSetOrClr(std::string_view Name, bool DoClr, std::string_view Value);
  void AttribSetOrClr(std::string_view Name, bool DoClr, const char* Value) {
    AttribSetOrClr(Name, DoClr, std::string_view(Value));
  }
  void AttribSetOrClr(std::string_view Name, bool DoClr, bool Value);
  void AttribSetOrClr(std::string_view Name, bool DoClr, int32_t Value);
  bool AttribDelete(std::string_view Name);
  void AttribClear() { FAttributes.Clear(); }
  void CopyAtrFrom(TLhXMLNode& Src);

  // ---- identity
  const std::string& NodeName() const { return FNodeName.Str(); }
  void FSetNodeName(std::string_view Name);  // code 7 "XML. Wrong node name:"
  std::string GetIdByName() const { return FAttributes.FIDAttrbValue; }
  std::string GetId() const;
  std::string GetNodePath() const;
  std::string GetIdPath() const;
  std::string NodeSpace() const { return std::string(FNodeSpace, ' '); }
  TAddAttribMode AddAttribMode() const { return static_cast<TAddAttribMode>(FAddAttribMode); }
  void SetAddAttribMode(TAddAttribMode m) { FAddAttribMode = static_cast<uint8_t>(m); }
  const TMsgOutEvent& MsgOut() const { return FMsgOut ? FMsgOut.Get() : NoMsgOut(); }
  void SetMsgOut(TMsgOutEvent m) { ReplaceMsgOut(TXmlMsgOut(std::move(m))); }
  void DoMsgOut(const std::string& Msg);

  // ---- hook callers
  void CallExecAttrib(const std::string& Name, const std::string& Value);
  void CallReadUserField();
  void TreeReadUserFld();

  // ---- copy, load, save
  void Clear(bool CreatSelfVar);
  void CopyNodesNoClr(TLhXMLNode& SrcNode, TForceBaseClass ForceBase, bool UpdateRootNode);
  void CopyNodes(TLhXMLNode& SrcNode, TForceBaseClass ForceBase);
  // The same from the element Elem of a document read without nodes: each node is
  // made in its class straight away, with the hooks in the order of the copy above.
  void CopyNodes(const TXmlParsedDoc& Src, uint32_t Elem, TForceBaseClass ForceBase);
  // As that copy, but each child of Elem is handed to Take once its subtree is read and
  // then freed: a list of tens of thousands of items is read one item at a time and is
  // never held whole. This node keeps its own attributes (set before the first child).
  void CopyNodes(const TXmlParsedDoc& Src, uint32_t Elem, TForceBaseClass ForceBase,
                 const std::function<void(TLhXMLNode&)>& Take);
  // As the first copy, but a stop requested ends it after the child of Elem being read
  // (XLhException); the node is then partly built and fit only to be freed.
  void CopyNodes(const TXmlParsedDoc& Src, uint32_t Elem, TForceBaseClass ForceBase, std::stop_token Stop);
  // Never throws: false (and the error through DoMsgOut) when the file cannot be
  // read or parsed; the node is then left as the failure found it.
  bool LoadFromFile(const std::string& FName, const std::string& KeyName = "",
                    TForceBaseClass ForceBase = frNoForceBase);
  bool LoadFromStream(std::istream& Stream);
  bool LoadFromStr(std::string_view Str, std::string_view KeyName);
  bool LoadFromStr(std::string_view Str);
  void SaveToStream(TTextStream& Stream, bool AddStdAtr, uint32_t Attribs, bool Utf);
  void SaveToStream(std::ostream& Stream, bool AddStdAtr, uint32_t Attribs, bool Utf);
  void SaveToStr(std::string& S, bool AddStdAtr, uint32_t Attribs, bool Utf);
  virtual void SaveToFile(const std::string& FName, const std::string& KeyName = "");
  virtual bool CompareTo(TLhXMLNode* Old, const TMsgOutEvent& MsgOut);
  bool AtribCompareTo(TLhXMLNode* Old);

private:
  friend class TLhXmlDocument;
  void WriteNode(TTextStream& Stream, uint32_t Mask, bool Utf);
  friend class TNodeBuilder;
  // What a load copies when its text names the key Key (or has no main element).
  void LoadFromParsed(const TXmlParsedDoc& Doc, const std::string* Key, TForceBaseClass ForceBase);
  void RemoveChild(TLhXMLNode* Node);

  // The flags below lie in the list's last bytes, which it leaves free: a document
  // holds a node for every element, and a node of 128 bytes is two cache lines.
  [[no_unique_address]] TAttribList FAttributes;
  bool FAttached = false;  // in FOwner's child list (the constructor only records the owner)
  bool FDoNotCallExecAttrib = false;
  uint8_t FAddAttribMode = addUnique;  // a TAddAttribMode
  uint16_t FNodeSpace = 0;  // indentation, in blanks
  std::vector<TLhXMLNode*> FChilds;  // owned
  uint32_t FChildGen = 0;

public:
  // Beside FChildGen: a document holds a node for every element.
  uint32_t Attribs = 0;  // save mask: shared bits leave the node out

private:
  static const TMsgOutEvent& NoMsgOut();
  // A child of this node in class Cls (plain when none) named Name, sharing this
  // node's message output, attached as the last child.
  TLhXMLNode* MakeChild(const TXmlClass* Cls, std::string_view LookupName);
  // A plain child named Name, as MakeChild(nullptr, Name) followed by Clear leaves it:
  // a read makes one for every element of a list, and a plain node's hooks do nothing.
  TLhXMLNode* MakePlainChild(const TXmlName& Name);
  struct TPlainTag {};
  TLhXMLNode(TLhXMLNode* AOwner, const TXmlName& ANodeName, TPlainTag);

  // The children that borrow this node's message output count it, then it is replaced.
  void ReplaceMsgOut(TXmlMsgOut m);

  TLhXMLNode* FOwner;
  TXmlName FNodeName;
  // Shared with the nodes made below this one: one message output for a whole tree.
  TXmlMsgOut FMsgOut;
};

// Construction of a node of class T followed by InitSelfVar, as every node is made.
template <class T>
std::unique_ptr<T> NewNode(TLhXMLNode* AOwner = nullptr, std::string_view ANodeName = {},
                           TMsgOutEvent AMsgOut = {}) {
  std::unique_ptr<T> node(new T(AOwner, ANodeName.empty() ? T::ClassTName() : ANodeName, std::move(AMsgOut)));
  node->InitSelfVar();
  return node;
}

template <class T>
const TXmlClass& XmlClassOf() {
  static const TXmlClass cls{T::ClassTName(),
                             [](TLhXMLNode* owner, std::string_view name, const TMsgOutEvent& msgOut) -> TLhXMLNode* {
                               return NewNode<T>(owner, name, msgOut).release();
                             }};
  return cls;
}

class TLhXmlDocument {
public:
  explicit TLhXmlDocument(TMsgOutEvent AMsgOut = {});
  virtual ~TLhXmlDocument();
  TLhXmlDocument(const TLhXmlDocument&) = delete;
  TLhXmlDocument& operator=(const TLhXmlDocument&) = delete;

  void Clear();
  virtual TLhXMLNode* DoCreateMainNode(std::string_view Name);
  TLhXMLNode* CreateMainNode(std::string_view Name, TForceBaseClass ForceBase);
  // Throws XLhException on a grammar or name error (the nodes read so far stay).
  void LoadFromTextStream(TTextStream& Stream, TForceBaseClass ForceBase = frNoForceBase);
  void LoadFromStream(std::istream& Stream, TForceBaseClass ForceBase = frNoForceBase);
  void LoadFromFile(const std::string& FName = "", TForceBaseClass ForceBase = frNoForceBase);
  void LoadFromStr(std::string_view Str, TForceBaseClass ForceBase = frNoForceBase);
  void LoadFromStr(const char* Str, TForceBaseClass ForceBase = frNoForceBase);
  void SaveToStream(TTextStream& Stream, bool Utf, uint32_t Attribs = 0);
  void SaveToStream(std::ostream& Stream, bool Utf, uint32_t Attribs = 0);
  // The text; its length in bytes is S.size().
  void SaveToStr(std::string& S, bool Utf, uint32_t Attribs = 0);
  virtual void SaveToFile(const std::string& FName = "");
  TLhXMLNode* CreateKey(std::string_view NodePath, TForceBaseClass ForceBase);
  TLhXMLNode* FindNodeEx(std::string_view NodePath, char Separator) const;

  // The last text read ended inside open elements (it was still loaded as far as
  // it went, and the loader said so through the message output).
  bool CutShort() const { return FCutShort; }
  bool FCutShort = false;

  TMsgOutEvent FMsgOut;
  std::unique_ptr<TLhXMLNode> MainNode;
  std::string FileName;
  TAttribList XmlAttrib{nullptr};

private:
  void SetStandardHeader();
};

// A document read without building nodes: its elements and attributes in the order
// of the text, from which a node load builds its own classes (TLhXMLNode::CopyNodes)
// with no tree of plain nodes in between. It reads as TLhXmlDocument does with
// frForceBase: the same grammar, errors and messages.
class TXmlParsedDoc {
public:
  static constexpr uint32_t npos = UINT32_MAX;
  explicit TXmlParsedDoc(TMsgOutEvent AMsgOut = {});
  ~TXmlParsedDoc();
  TXmlParsedDoc(const TXmlParsedDoc&) = delete;
  TXmlParsedDoc& operator=(const TXmlParsedDoc&) = delete;

  // Throw XLhException as TLhXmlDocument's loads do.
  void LoadFromFile(const std::string& FName);
  void LoadFromStream(std::istream& Stream);
  void LoadFromStr(std::string_view Str);
  // The same, keeping Str's bytes rather than a copy (a reply of megabytes is held once).
  void TakeStr(std::string&& Str);
  // The text's bytes back to whoever lent them (TakeStr); the document is empty then.
  std::string ReleaseStr();

  bool CutShort() const { return FCutShort; }
  // The main element, npos when the text has none.
  uint32_t MainElem() const { return FHasMain ? 0 : npos; }
  // The name of the main element or of an element FindKey gave.
  std::string_view ElemName(uint32_t Elem) const;
  // The element TLhXmlDocument::CreateKey(NodePath, frForceBase) would give; when it
  // would make new nodes instead, Elem is npos and EmptyName the last one's name (and
  // both are empty when the path is empty and there is no main element).
  struct TKey {
    uint32_t Elem;
    std::string EmptyName;
  };
  TKey FindKey(std::string_view NodePath) const;

private:
  // Elements are numbered in the order of the text, the main element 0. The load
  // only checks the text (grammar, names) and keeps it; a node load then reads it
  // once more and builds its nodes as it goes, so no record of every element and
  // attribute is ever held beside the text and the nodes.
  friend class TLhXMLNode;
  class TChecker;
  void Read();

  TMsgOutEvent FMsgOut;
  mutable TTextStream FText;  // read again by each node load and key search
  bool FHasMain = false;
  bool FCutShort = false;
  std::string FMainName;
  mutable std::vector<std::pair<uint32_t, std::string>> FKeyNames;  // the elements FindKey gave
};

// ---- node-class registry ---------------------------------------------------

enum TRegisterAction { raERROR = 0, raOVERRIDE = 1, raEXIT = 2 };

class TRegNodeList {
public:
  TRegNodeList();  // TLhXMLNode ("XNODE") is the first entry
  size_t Count() const { return FItems.size(); }
  const TXmlClass& Item(size_t i) const { return *FItems[i]; }
  const TXmlClass* FindClassDef(std::string_view Ident) const;       // exact ident
  const TXmlClass* FindSmartClassDef(std::string_view Name) const;   // exact, else prefix
  void AddType(const TXmlClass& NodeClass);
  // A duplicate ident: raERROR stops the program (run-time error 13), raOVERRIDE
  // moves the new class to the end, raEXIT keeps the registry as it is.
  void Register(const TXmlClass& NodeClass, TRegisterAction Action);
  TLhXMLNode* CreateNodeInstance(TLhXMLNode* AOwner, std::string_view ANodeName, const TMsgOutEvent& AMsgOut) const;

private:
  std::vector<const TXmlClass*> FItems;
};

// The registry of the program (or library), or the one a test installed.
TRegNodeList& RegNodeList();
void XmlRegister(const TXmlClass& NodeClass, TRegisterAction Action);
template <class T>
void XmlRegister(TRegisterAction Action) {
  XmlRegister(XmlClassOf<T>(), Action);
}

// Installs a fresh registry (with only "XNODE") for its lifetime; for tests.
class TScopedRegNodeList {
public:
  TScopedRegNodeList();
  ~TScopedRegNodeList();
  TScopedRegNodeList(const TScopedRegNodeList&) = delete;
  TScopedRegNodeList& operator=(const TScopedRegNodeList&) = delete;
  TRegNodeList& List() { return FList; }

private:
  TRegNodeList FList;
  TRegNodeList* FPrevious;
};

}  // namespace corvanta
