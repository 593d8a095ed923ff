#pragma once
// Reading a reply document into its typed object, and the value conversions that the
// payload classes share for their attributes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Exception.h"
#include "XmlNode.h"

namespace corvanta {

// A reply text that is not a complete document of the expected kind.
class EReplyFormat : public Exception {
public:
  using Exception::Exception;
};

// The reply text as a new object of class Cls: an empty text, a text that does not
// parse, that ends inside an open element, or whose main element is another one throws
// EReplyFormat and yields no object. Attribute values that a class cannot convert are
// reported through MsgOut ("ExecAttrib error ...") and leave that field at its default.
// With TakeItem, each item (child of the main element) goes to TakeItem as soon as it is
// read and is freed after it: the object comes back with its own fields and no items.
// The whole text is checked first, so a reply that fails hands over no item.
std::unique_ptr<TLhXMLNode> LoadReplyNode(std::string_view Text, const TXmlClass& Cls, const TMsgOutEvent& MsgOut,
                                          const std::function<void(TLhXMLNode&)>& TakeItem = {});
// The same keeping Text's bytes instead of a copy.
std::unique_ptr<TLhXMLNode> LoadReplyNode(std::string&& Text, const TXmlClass& Cls, const TMsgOutEvent& MsgOut,
                                          const std::function<void(TLhXMLNode&)>& TakeItem);
// The same reading Text's own bytes: they are Text's again when it returns or throws.
std::unique_ptr<TLhXMLNode> LoadReplyNodeInPlace(std::string& Text, const TXmlClass& Cls, const TMsgOutEvent& MsgOut,
                                                 const std::function<void(TLhXMLNode&)>& TakeItem);

template <class T>
std::unique_ptr<T> LoadReply(std::string_view Text, const TMsgOutEvent& MsgOut = {}) {
  return std::unique_ptr<T>(static_cast<T*>(LoadReplyNode(Text, XmlClassOf<T>(), MsgOut).release()));
}
// A long list read one item at a time: Take(List, Item) for each item of class Item, in
// text order, the list's own fields already read; other children are skipped. The text
// is taken, not copied: the list's peak is the text and one item.
// LoadReplyItemsInPlace reads Text where it is (a reply another reader still needs), and
// leaves it as it was.
template <class T, class Item>
std::unique_ptr<T> LoadReplyItemsInPlace(std::string& Text, const std::function<void(const T&, const Item&)>& Take,
                                         const TMsgOutEvent& MsgOut = {}) {
  return std::unique_ptr<T>(static_cast<T*>(
      LoadReplyNodeInPlace(Text, XmlClassOf<T>(), MsgOut, [&](TLhXMLNode& Child) {
        if (const auto* item = dynamic_cast<const Item*>(&Child)) Take(*static_cast<const T*>(Child.Owner()), *item);
      }).release()));
}
template <class T, class Item>
std::unique_ptr<T> LoadReplyItems(std::string Text, const std::function<void(const T&, const Item&)>& Take,
                                  const TMsgOutEvent& MsgOut = {}) {
  return LoadReplyItemsInPlace<T, Item>(Text, Take, MsgOut);
}

// Child Index of Node as class T: an index outside the list is a list-index error, a
// child of another class an invalid-cast error (both Exception).
TLhXMLNode* CheckedChild(const TLhXMLNode& Node, size_t Index);
template <class T>
T* ChildAs(const TLhXMLNode& Node, size_t Index) {
  TLhXMLNode* child = CheckedChild(Node, Index);
  auto* t = dynamic_cast<T*>(child);
  if (!t) throw Exception("Invalid class typecast: " + child->NodeName() + " is not " + std::string(T::ClassTName()));
  return t;
}
template <class T>
bool ChildIs(const TLhXMLNode& Node, size_t Index) {
  return Index < Node.ChildCount() && dynamic_cast<T*>(Node.FGetChilds(Index)) != nullptr;
}

// Attribute texts. Each conversion throws Exception on text it cannot read.
int32_t AttrToInt(std::string_view Value);        // signed decimal (or "$"/"0x" hex)
uint32_t AttrToUInt32(std::string_view Value);    // unsigned decimal, 0 .. 4294967295
// A number (non-zero is true) or "true" / "false" in any letter case.
bool AttrToBool(std::string_view Value);
// The same reading without an exception: false, and B untouched, for any other text.
bool TryAttrToBool(std::string_view Value, bool& B);

}  // namespace corvanta
