#pragma once
// Object bases over XML nodes. TXObject: an object name kept in "NAME" with a 16-bit
// name code for quick searches, typed child access, a consistency check, language
// filtering of texts, and element names set to the class names on save. TYObject:
// the device type, device id, read time and language that answers and settings
// exchanged with drivers may carry, each written only when it was set.

#include <cstdint>
#include <string>
#include <string_view>

#include "DateTime.h"
#include "XmlNode.h"

namespace corvanta {

// Font character-set identifiers ("EASTEUROPE_CHARSET" for 238); false when the
// number or word has none.
bool CharsetToIdent(int charset, std::string& ident);
bool IdentToCharset(std::string_view ident, int& charset);

class TXObject : public TLhXMLNode {
public:
  TXObject(TLhXMLNode* AOwner, std::string_view ANodeName, TMsgOutEvent AMsgOut);
  ~TXObject() override;
  static std::string_view ClassTName() { return "XOBJECT"; }
  std::string_view TName() const override { return ClassTName(); }

  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;
  void SaveToFile(const std::string& FName, const std::string& KeyName = "") override;

  // The attribute "LANGUAGE" (XLhException 1 when missing) and its setter.
  virtual std::string FGetLanguage() const;
  void FSetLanguage(std::string_view Value);
  // Sets "FONT_CHARSET" to the identifier of Charset, when it has one.
  void FSetFontCharset(int Charset);

  virtual void FSetXName(std::string_view Value);
  // The object name when one is set, else the class's TName.
  virtual std::string FGetFXName() const;
  std::string XName() const { return FGetFXName(); }
  bool NameExist() const { return FNameExist; }
  uint16_t XNameCode() const { return FXNameCode; }

  virtual bool CheckData();
  virtual void FiltrLang(const std::string& LangName);

  // Child at Index as TXObject; Exception "To nie jest TXOBject :" + name otherwise.
  TXObject* FGetItem(size_t Index) const;
  TXObject* Items(size_t Index) const { return FGetItem(Index); }

  TXObject* FindXObject(std::string_view ATName, std::string_view AXName) const;
  TXObject* FindXObject(const TXmlClass& XType, std::string_view AXName) const {
    return FindXObject(XType.Ident, AXName);
  }
  TXObject* FindXObject(std::string_view AXName) const;

  // Element names of this node and every TXObject below it become their TNames.
  void StdNodeName();

  // Sum of the bytes of S (code-page form) modulo 65536; callers pass it the
  // upper-cased name.
  static uint16_t GetStrCode(std::string_view S);
  // Keeps the sections of a multi-language text that belong to LangName ("&PL",
  // "&EN" ..., "&!" for all, "&&" for "&"); bytes in SpecChar are always kept.
  static std::string ExtractLangStr(std::string_view LangName, std::string_view SpecChar, std::string_view InpStr);

private:
  TXObject* FindXObjectImpl(const std::string_view* ATName, std::string_view AXName) const;
  struct TNameIndex;
  TNameIndex& NameIndex() const;

  bool FNameExist = false;
  std::string FXName;
  uint16_t FXNameCode = 0;
  // The children by object name, made for a node of many children at its first
  // search, so that a tree of n children built by name costs n searches of constant
  // time, not n of n/2 comparisons.
  mutable std::unique_ptr<TNameIndex> FNameIndex;
  const TXObject* FIndexedBy = nullptr;  // the owner whose index holds this node
};

class TYObject : public TXObject {
public:
  using TXObject::TXObject;

  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  TDateTime RdTime() const { return FRdTime; }
  const std::string& DevType() const { return FDevType; }
  const std::string& DevId() const { return FDevID; }
  const std::string& Language() const { return FLanguage; }
  bool UseRdTime() const { return FUseRdTime; }
  bool UseDevType() const { return FUseDevType; }
  bool UseDevID() const { return FUseDevID; }
  bool UseLanguage() const { return FUseLanguage; }
  void FSetRdTime(TDateTime Value);
  void FSetDevType(std::string_view Value);
  void FSetDevId(std::string_view Value);
  void FSetLanguage(std::string_view Value);

private:
  TDateTime FRdTime = 0;
  bool FUseRdTime = false;
  std::string FDevType;
  bool FUseDevType = false;
  std::string FDevID;
  bool FUseDevID = false;
  std::string FLanguage;
  bool FUseLanguage = false;
};

// Registers TXObject ("XOBJECT") in the registry; part of the start-up.
void InitXObject();

}  // namespace corvanta
