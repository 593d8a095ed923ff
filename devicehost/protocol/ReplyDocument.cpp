/*
 * Turns the XML text of a reply into a node of the class the caller expects, and converts
 * attribute texts to numbers and booleans. The three loaders differ only in how they hand over the
 * text: viewed, given away, or lent and returned. All of them run through ReadReply, which checks
 * the document before it builds the node. Bad input is reported by exception, except in
 * TryAttrToBool, which returns false.
 */
#include "ReplyDocument.h"

#include "DotNumber.h"
#include "InputFaults.h"
#include "XmlLightFormat.h"

namespace corvanta {

namespace {

// Read without a tree of plain nodes: the reply's classes are made straight from the
// text (a list of tens of thousands of recordings would otherwise be held twice).
template <class Load>
std::unique_ptr<TLhXMLNode> ReadReply(bool Empty, Load&& LoadText, const TXmlClass& Cls, const TMsgOutEvent& MsgOut,
                                      const std::function<void(TLhXMLNode&)>& TakeItem, std::string* Lender = nullptr) {
  const std::string kind(Cls.Ident);
  // Thrown before the guard below exists, so a lent string that is empty is left untouched.
  if (Empty) throw EReplyFormat("Empty reply: no " + kind + " document");
  TXmlParsedDoc doc(MsgOut);
  // A lent text goes back to its owner however the read ends.
  struct TGiveBack {
    TXmlParsedDoc& Doc;
    std::string* To;
    ~TGiveBack() {
      if (To) *To = Doc.ReleaseStr();
    }
  } giveBack{doc, Lender};
  // Only parser errors are reworded as EReplyFormat; exceptions from CopyNodes or TakeItem further
  // down reach the caller unchanged.
  try {
    LoadText(doc);
  } catch (const XLhException& e) {
    throw EReplyFormat("Reply is not a well-formed " + kind + " document: " + e.what());
  }
  if (doc.MainElem() == TXmlParsedDoc::npos) throw EReplyFormat("Reply holds no element, " + kind + " expected");
  // Without this check a reply broken off in transfer could pass for a complete but shorter list.
  if (doc.CutShort()) throw EReplyFormat("Reply ends inside an open element of " + kind);
  const std::string name(doc.ElemName(doc.MainElem()));
  if (name != Cls.Ident) throw EReplyFormat("Reply holds " + name + ", " + kind + " expected");
  // The new node is owned from here on, so it is freed if copying the content throws.
  std::unique_ptr<TLhXMLNode> node(Cls.Make(nullptr, Cls.Ident, MsgOut));
  if (TakeItem) node->CopyNodes(doc, doc.MainElem(), frNoForceBase, TakeItem);
  else node->CopyNodes(doc, doc.MainElem(), frNoForceBase);
  return node;
}

}  // namespace

std::unique_ptr<TLhXMLNode> LoadReplyNode(std::string_view Text, const TXmlClass& Cls, const TMsgOutEvent& MsgOut,
                                          const std::function<void(TLhXMLNode&)>& TakeItem) {
  return ReadReply(Text.empty(), [&](TXmlParsedDoc& Doc) { Doc.LoadFromStr(Text); }, Cls, MsgOut, TakeItem);
}

std::unique_ptr<TLhXMLNode> LoadReplyNode(std::string&& Text, const TXmlClass& Cls, const TMsgOutEvent& MsgOut,
                                          const std::function<void(TLhXMLNode&)>& TakeItem) {
  return ReadReply(Text.empty(), [&](TXmlParsedDoc& Doc) { Doc.TakeStr(std::move(Text)); }, Cls, MsgOut, TakeItem);
}

// Text is lent to the parser for the duration of the call, so TakeItem must not use it; the guard
// in ReadReply puts it back before the caller continues.
std::unique_ptr<TLhXMLNode> LoadReplyNodeInPlace(std::string& Text, const TXmlClass& Cls, const TMsgOutEvent& MsgOut,
                                                 const std::function<void(TLhXMLNode&)>& TakeItem) {
  return ReadReply(Text.empty(), [&](TXmlParsedDoc& Doc) { Doc.TakeStr(std::move(Text)); }, Cls, MsgOut, TakeItem,
                   &Text);
}

// Index counts from zero, so the message asks for Index + 1 children: index 3 in a node with 3
// children reports that 4 are needed.
TLhXMLNode* CheckedChild(const TLhXMLNode& Node, size_t Index) {
  if (Index >= Node.ChildCount())
    throw Exception(TooFewText(Node.NodeName(), TListItems::Items, Node.ChildCount(), Index + 1));
  return Node.FGetChilds(Index);
}

int32_t AttrToInt(std::string_view Value) {
  int32_t v = 0;
  if (!TextToInt(Value, v)) throw Exception(NotIntegerText(Value));
  return v;
}

// Reading into 64 bits lets the range be tested before narrowing: "4294967295" passes, while "-1"
// is refused instead of wrapping round to that same value.
uint32_t AttrToUInt32(std::string_view Value) {
  int64_t v = 0;
  if (!TextToInt(Value, v)) throw Exception(NotIntegerText(Value));
  if (v < 0 || v > 0xFFFFFFFFll) throw Exception(OutOfRangeText({}, v, 0, 0xFFFFFFFFll));
  return static_cast<uint32_t>(v);
}

// Numbers are tried first and any non-zero one counts as true, so "2" and "-1" both give true. B
// keeps its former value when the text is not recognised.
bool TryAttrToBool(std::string_view Value, bool& B) {
  int64_t n = 0;
  if (TextToInt(Value, n)) B = n != 0;
  else if (XmlSameText(Value, "TRUE")) B = true;
  else if (XmlSameText(Value, "FALSE")) B = false;
  else return false;
  return true;
}

bool AttrToBool(std::string_view Value) {
  bool b = false;
  if (!TryAttrToBool(Value, b)) throw Exception(NotBooleanText(Value));
  return b;
}

}  // namespace corvanta
