// The drivers' half of the answer payloads: the operations that fill a document.

#include "HxStrUtils.h"
#include "XmlLightFormat.h"
#include "XmlTools.h"

namespace corvanta {

TRecorderInfoItem* TRecorderInfoList::AddItem() { return ChildAdd<TRecorderInfoItem>(); }

TRecorderArchiwFolderItem* TRecorderArchiwFolderList::AddItem() { return ChildAdd<TRecorderArchiwFolderItem>(); }

void TXStatusItemList::SetDescryp(std::string_view ADescr) { AttribSet("DESCR", ADescr); }

TXStatusItem* TXStatusItemList::AddItem() { return ChildAdd<TXStatusItem>(); }

TXStatusItem* TXStatusItemList::AddItem(std::string_view aName, std::string_view aValue) {
  TXStatusItem* item = AddItem();
  item->InfoName.assign(aName);
  item->INfoValue.assign(aValue);
  return item;
}

// A nested group is made with this list's message output (ChildAdd passes it on).
TXStatusItemList* TXStatusItemList::AddGroup() { return ChildAdd<TXStatusItemList>(); }

TXStatusItemList* TXStatusItemList::AddGroup(std::string_view aName, std::string_view aDescr) {
  TXStatusItemList* group = AddGroup();
  group->AttribSet("NAME", aName);  // through the attribute, so that NAME is written first
  // Set after NAME, so the group is written with NAME first and DESCR second.
  group->SetDescryp(aDescr);
  return group;
}

// Code and name are set together and have to stay in step, since the name is the decimal text of
// the code.
void TXEvDef::FSetCode(int32_t ACode) {
  FCode = ACode;
  FSetXName(std::to_string(ACode));
}

TXEvDef* TXEvDefList::AddItem() { return ChildAdd<TXEvDef>(); }

// The list takes the object over as it is, not a copy: a raw pointer the caller kept now points at
// the list's child and must not be deleted.
void TXNameValueList::Add(std::unique_ptr<TXNameValue> Item) { ChildAddObjForce(Item.release()); }

TXNameValue* TXNameValueList::Add(std::string_view AName, std::string_view AValue) {
  auto* item = ChildAdd<TXNameValue>();
  item->FSetXName(AName);
  item->Value.assign(AValue);
  return item;
}

TXNameValue* TXNameValueList::Add(std::string_view AName, bool AValue) { return Add(AName, Bool2Str(AValue)); }

void TXNameValueList::AddFromString(std::string_view ValStr) {
  // parts is used again for every entry; StringToStrings replaces its contents, so no field of the
  // previous entry remains.
  std::vector<std::string> entries, parts;
  StringToStrings(ValStr, entries, ';');
  for (const std::string& entry : entries) {
    StringToStrings(entry, parts, ':');
    // An entry with a name but no value adds nothing. Empty pieces do not count, so "A:" is
    // skipped while "A::1" yields the value "1".
    if (parts.size() < 2) continue;
    TXNameValue* item = Add(parts[0], parts[1]);
    // The third field is optional, and fields behind it are ignored.
    if (parts.size() > 2) item->Descr = parts[2];
  }
}

}  // namespace corvanta
