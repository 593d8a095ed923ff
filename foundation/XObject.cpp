/*
 * Gives XML nodes an object name that can be set, searched for and carried through the "NAME"
 * attribute. While the program runs the name lives in fields. ReadUserField copies the fields out
 * to attributes, and ExecAttrib feeds attribute values back through the setters. A node with few
 * children is searched in a plain loop, a larger one through an index made on demand. Parent and
 * child share state for that index: the child remembers who indexed it, so that a rename can
 * discard the index.
 */
#include "XObject.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "AsciiText.h"
#include "Cp1250.h"
#include "HxStrUtils.h"
#include "InputFaults.h"
#include "PaneMarkup.h"

namespace corvanta {
namespace {

const struct {
  int charset;
  const char* ident;
} kCharsets[] = {
    {0, "ANSI_CHARSET"},          {1, "DEFAULT_CHARSET"},      {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},          {128, "SHIFTJIS_CHARSET"},   {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},       {134, "GB2312_CHARSET"},     {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},       {162, "TURKISH_CHARSET"},    {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},      {178, "ARABIC_CHARSET"},     {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"},     {222, "THAI_CHARSET"},       {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};

// A search is a read, yet it makes the name index on the way: threads that read one
// tree together (the dictionary under its shared lock) make and use the index in turn.
std::mutex& NameIndexLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

bool CharsetToIdent(int charset, std::string& ident) {
  for (const auto& c : kCharsets) {
    if (c.charset == charset) {
      ident = c.ident;
      return true;
    }
  }
  return false;
}

bool IdentToCharset(std::string_view ident, int& charset) {
  for (const auto& c : kCharsets) {
    // The word is compared without regard to case, so "easteurope_charset" also gives 238; charset
    // is left untouched when nothing fits.
    if (XmlSameText(ident, c.ident)) {
      charset = c.charset;
      return true;
    }
  }
  return false;
}

// ---- TXObject ----------------------------------------------------------------

void TXObject::ReadUserField() {
  if (FNameExist) {
    AttribSet("NAME", FXName);
  } else {
    // A name that was cleared must not survive as an old attribute.
    AttribDelete("NAME");
  }
}

void TXObject::ExecAttrib(const std::string& Name, const std::string& Value) {
  if (Name == "NAME") FSetXName(Value);
}

void TXObject::SaveToFile(const std::string& FName, const std::string& KeyName) {
  // The renaming is done on the live tree, not on a copy, so the new element names stay after the
  // save.
  StdNodeName();
  TLhXMLNode::SaveToFile(FName, KeyName);
}

std::string TXObject::FGetLanguage() const { return GetAttribute("LANGUAGE"); }

void TXObject::FSetLanguage(std::string_view Value) { AttribSet("LANGUAGE", Value); }

void TXObject::FSetFontCharset(int Charset) {
  std::string ident;
  if (CharsetToIdent(Charset, ident)) AttribSet("FONT_CHARSET", ident);
}

void TXObject::FSetXName(std::string_view Value) {
  // A renamed child leaves its owner's index behind.
  if (FIndexedBy) {
    std::lock_guard guard(NameIndexLock());
    // The owner test comes first because a child that has moved may still point at a former owner;
    // only the present one is dereferenced. The whole index goes, and the next search makes it
    // again.
    if (FIndexedBy == Owner() && FIndexedBy->FNameIndex) FIndexedBy->FNameIndex.reset();
  }
  FXName.assign(Value);
  FNameExist = !Value.empty();
  // Name and code must change together, since the search compares codes first. "ab" is taken as
  // "AB" and gives 65 + 66 = 131; an empty name gives 0.
  FXNameCode = GetStrCode(HXUpperCase(Value));
}

std::string TXObject::FGetFXName() const { return FNameExist ? FXName : std::string(TName()); }

bool TXObject::CheckData() {
  bool result = true;
  for (size_t i = 0; i < ChildCount(); ++i) {
    TXObject* child = FGetItem(i);
    if (child->Owner() != this) {
      DoMsgOut(PaneLine(TSeverity::Normal, "Niepoprawna wartość pola OWNER "));
      result = false;
    }
    // After the first fault no subtree is entered any more, but the remaining direct children
    // still have their owner checked and reported.
    if (result) result = child->CheckData();
  }
  return result;
}

void TXObject::FiltrLang(const std::string& LangName) {
  for (size_t i = 0; i < ChildCount(); ++i) FGetItem(i)->FiltrLang(LangName);
}

TXObject* TXObject::FGetItem(size_t Index) const {
  TLhXMLNode* child = FGetChilds(Index);
  if (!child) throw Exception(TooFewText(NodeName(), TListItems::Items, ChildCount(), Index + 1));
  auto* x = dynamic_cast<TXObject*>(child);
  if (!x) throw Exception("To nie jest TXOBject :" + child->NodeName());
  return x;
}

struct TXObject::TNameIndex {
  uint32_t Gen = 0;    // the owner's ChildGen when the index was made
  size_t Indexed = 0;  // the children seen so far
  std::unordered_map<std::string, std::vector<TXObject*>> ByName;  // upper-cased, in child order
};

TXObject::TXObject(TLhXMLNode* AOwner, std::string_view ANodeName, TMsgOutEvent AMsgOut)
    : TLhXMLNode(AOwner, ANodeName, std::move(AMsgOut)) {}

// Defined here because the unique_ptr needs the complete TNameIndex to destroy it.
TXObject::~TXObject() = default;

// Call it with NameIndexLock held, and use the result only while it is held. With an unchanged
// generation only the children from Indexed on are added: after 20 indexed and 3 appended, the
// loop visits places 20 to 22.
TXObject::TNameIndex& TXObject::NameIndex() const {
  if (FNameIndex && FNameIndex->Gen != ChildGen()) FNameIndex.reset();
  if (!FNameIndex) {
    FNameIndex = std::make_unique<TNameIndex>();
    FNameIndex->Gen = ChildGen();
  }
  TNameIndex& index = *FNameIndex;
  const std::vector<TLhXMLNode*>& childs = ChildNodes();
  for (; index.Indexed < childs.size(); ++index.Indexed) {
    auto* x = dynamic_cast<TXObject*>(childs[index.Indexed]);
    if (!x) continue;
    x->FIndexedBy = this;
    // Children with equal names keep their order, so the first match is the one the plain loop
    // would find. Unnamed children are filed under the empty string, not under their class name.
    index.ByName[HXUpperCase(x->FXName)].push_back(x);
  }
  return index;
}

TXObject* TXObject::FindXObjectImpl(const std::string_view* ATName, std::string_view AXName) const {
  // A few children are searched one by one.
  constexpr size_t kIndexFrom = 16;
  if (ChildCount() >= kIndexFrom) {
    // Held until the return, so it covers both the making of the index and the walk through its
    // entries.
    std::lock_guard guard(NameIndexLock());
    const TNameIndex& index = NameIndex();
    auto it = index.ByName.find(HXUpperCase(AXName));
    if (it == index.ByName.end()) return nullptr;
    for (TXObject* x : it->second)
      if (!ATName || XmlSameText(x->TName(), *ATName)) return x;
    return nullptr;
  }
  const uint16_t code = GetStrCode(HXUpperCase(AXName));
  for (TLhXMLNode* child : ChildNodes()) {
    auto* x = dynamic_cast<TXObject*>(child);
    // The code only rules names out: "AB" and "BA" both give 131, so the full comparison has to
    // follow.
    if (!x || x->FXNameCode != code) continue;
    if (!XmlSameText(x->FXName, AXName)) continue;
    if (ATName && !XmlSameText(x->TName(), *ATName)) continue;
    return x;
  }
  return nullptr;
}

TXObject* TXObject::FindXObject(std::string_view ATName, std::string_view AXName) const {
  return FindXObjectImpl(&ATName, AXName);
}

TXObject* TXObject::FindXObject(std::string_view AXName) const { return FindXObjectImpl(nullptr, AXName); }

void TXObject::StdNodeName() {
  FSetNodeName(TName());
  // A child that is no TXObject is passed over together with all below it.
  for (TLhXMLNode* child : ChildNodes())
    if (auto* x = dynamic_cast<TXObject*>(child)) x->StdNodeName();
}

uint16_t TXObject::GetStrCode(std::string_view S) {
  // The code is the sum over the code-page form, so that it is the same as the one
  // the 8-bit name always had.
  uint32_t sum = 0;
  if (IsAscii(S)) {
    for (unsigned char c : S) sum += c;
  } else {
    for (unsigned char c : Utf8ToCp1250(S)) sum += c;
  }
  return static_cast<uint16_t>(sum & 0xFFFF);
}

// Walks the text once, with "on" telling whether the current section is kept. For "PL",
// "a&PLb&ENc&!d" gives "abd": "c" falls in the section of another language.
std::string TXObject::ExtractLangStr(std::string_view LangName, std::string_view SpecChar, std::string_view InpStr) {
  std::string out;
  out.reserve(InpStr.size());
  bool on = true;
  // 0: plain text; 1: after "&"; 2: after "&" and the first letter of a language.
  int state = 0;
  char first = 0;
  for (char c : InpStr) {
    // Tested before the state, so such a byte also ends a language section and drops an unfinished
    // escape.
    if (SpecChar.find(c) != std::string_view::npos) {
      out.push_back(c);
      on = true;
      state = 0;
      continue;
    }
    switch (state) {
      case 0:
        if (c == '&') {
          state = 1;
        } else if (on) {
          out.push_back(c);
        }
        break;
      case 1:
        if (c == '&') {
          if (on) out.push_back('&');
          state = 0;
        } else if (c == '!') {
          on = true;
          state = 0;
        } else {
          first = c;
          state = 2;
        }
        break;
      case 2:
        // A language name shorter than two bytes matches no section.
        on = LangName.size() >= 2 && first == LangName[0] && c == LangName[1];
        state = 0;
        break;
    }
  }
  // An escape cut off by the end of the text ends it.
  return out;
}

// ---- TYObject ----------------------------------------------------------------

void TYObject::ReadUserField() {
  TXObject::ReadUserField();
  // A value set to an empty string is still written, because the flag decides and not the content.
  if (FUseDevType) AttribSet("DEV_TYPE", FDevType);
  if (FUseDevID) AttribSet("DEV_ID", FDevID);
  if (FUseRdTime) AttribSet("RD_TIME", HxDateTimeToStr(FRdTime));
  if (FUseLanguage) AttribSet("LANGUAGE", FLanguage);
}

void TYObject::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "DEV_TYPE") {
    // Going through the setters raises the flags, so values read from attributes are written again
    // by ReadUserField.
    FSetDevType(Value);
  } else if (Name == "DEV_ID") {
    FSetDevId(Value);
  } else if (Name == "RD_TIME") {
    FSetRdTime(HxStrToDateTime(Value));
  } else if (Name == "LANGUAGE") {
    FSetLanguage(Value);
  }
}

void TYObject::FSetRdTime(TDateTime Value) {
  FRdTime = Value;
  FUseRdTime = true;
}

void TYObject::FSetDevType(std::string_view Value) {
  FDevType.assign(Value);
  FUseDevType = true;
}

void TYObject::FSetDevId(std::string_view Value) {
  FDevID.assign(Value);
  FUseDevID = true;
}

// Hides the setter of TXObject rather than overriding it: this one fills the field, and the
// attribute follows at the next ReadUserField.
void TYObject::FSetLanguage(std::string_view Value) {
  FLanguage.assign(Value);
  FUseLanguage = true;
}

void InitXObject() { XmlRegister<TXObject>(raERROR); }

}  // namespace corvanta
