/*
 * Maps the payload objects of structured device answers to and from XML attributes, and turns a
 * communication module's parameters into a connection string and back. ReadUserField is the saving
 * direction, copying fields into attributes; ExecAttrib is the loading direction and gets one name
 * and value per call. Lists reach their children through ChildAs, which checks both index and
 * class. TXCmmDescr keeps no fields of its own: it looks up its info and group children on each
 * call, and the parameter values live in the group's items. InitXmlTools puts the element classes
 * in the registry and belongs before the first load.
 */
#include "XmlTools.h"

#include "AsciiText.h"
#include "HxStrUtils.h"
#include "ModuleVersions.h"
#include "ReplyDocument.h"
#include "SettingsTools.h"
#include "XmlLightFormat.h"

namespace corvanta {
namespace {

// The 64-bit parameter takes int32_t and uint32_t fields alike without a change of sign: a tick
// count of 4294967295 is written as that number, not as -1.
std::string IntText(int64_t v) { return std::to_string(v); }

// Texts written only when not empty: removed otherwise, or a loaded value would
// survive the save.
void SetTextIfAny(TLhXMLNode& n, std::string_view Name, const std::string& Value) {
  n.AttribSetOrClr(Name, Value.empty(), std::string_view(Value));
}

}  // namespace

// ---- recordings --------------------------------------------------------------------------

void TRecorderInfoItem::ReadUserField() {
  // Each attribute name here has its counterpart in ExecAttrib below; a name changed on one side
  // alone loses the field between driver and host.
  TXObject::ReadUserField();
  AttribSet("ID", IntText(ID));
  AttribSet("RMT_NAME", RmtName);
  AttribSet("PC_FNAME", PcFileName);
  AttribSet("START_TIME", HxDateTimeToStr(StartTime));
  AttribSet("WZW_TIME", HxDateTimeToStr(WzwTime));
  AttribSet("ACK", Bool2Str(Ack));
  AttribSet("ACK_TIME", HxDateTimeToStr(AckTime));
  AttribSet("REASON", Reason);
  AttribSet("REASONCODE", IntText(ReasonCode));
  AttribSet("FILE_SIZE", IntText(FileSize));
  AttribSet("LENGTH", FloatToStrDot(TimeRej));
  AttribSet("PRIORITY", IntText(Priority));
  AttribSet("TESTMODE", Bool2Str(TestMode));
}

// An attribute that is absent causes no call, so its field keeps the default from the class. Names
// without a branch are left to the base class.
void TRecorderInfoItem::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "ID") {
    ID = AttrToInt(Value);
  } else if (Name == "RMT_NAME") {
    RmtName = Value;
    // Needs a separator on both sides and this exact letter case: "\REC\TEST\a.dat" is a test
    // recording, "\REC\TEST" and "\REC\test\a.dat" are not.
    TestMode = Value.find("\\TEST\\") != std::string::npos;
  } else if (Name == "PC_FNAME") {
    PcFileName = Value;
  } else if (Name == "START_TIME") {
    StartTime = HxStrToDateTime(Value);
  } else if (Name == "WZW_TIME") {
    WzwTime = HxStrToDateTime(Value);
  } else if (Name == "ACK") {
    Ack = Str2Bool(Value);
  } else if (Name == "ACK_TIME") {
    AckTime = HxStrToDateTime(Value);
  } else if (Name == "REASON") {
    Reason = Value;
  } else if (Name == "REASONCODE") {
    ReasonCode = AttrToInt(Value);
  } else if (Name == "FILE_SIZE") {
    FileSize = AttrToInt(Value);
  } else if (Name == "LENGTH") {
    TimeRej = StrDotToFloat(Value);
  } else if (Name == "PRIORITY") {
    Priority = AttrToInt(Value);
  }
  // "TESTMODE" is not read back: the remote name decides.
}

void TRecorderInfoList::ReadUserField() {
  TYObject::ReadUserField();
  AttribSet("REC_NAME", RecorderName);
  AttribSet("ARCHIW", Bool2Str(ArchiwMode));
  AttribSet("ARCHIWPATH", ArchiwPath);
}

void TRecorderInfoList::ExecAttrib(const std::string& Name, const std::string& Value) {
  TYObject::ExecAttrib(Name, Value);
  if (Name == "REC_NAME") RecorderName = Value;
  else if (Name == "ARCHIW") ArchiwMode = Str2Bool(Value);
  else if (Name == "ARCHIWPATH") ArchiwPath = Value;
}

// The pointer refers to a child of this list, so it is good only as long as that child exists.
// ChildAs throws for an index past the end or a child of another class; it does not return
// nullptr.
TRecorderInfoItem* TRecorderInfoList::GetItem(size_t Index) const { return ChildAs<TRecorderInfoItem>(*this, Index); }

// Compares both keys, so an ordinary and a test recording with the same ID stay apart. With
// duplicates the first in child order is returned. The search goes through GetItem, so a child of
// another class met before the match ends it with an exception.
TRecorderInfoItem* TRecorderInfoList::Find(int32_t ID, bool TestMode) const {
  for (size_t i = 0; i < ChildCount(); ++i) {
    TRecorderInfoItem* item = GetItem(i);
    if (item->ID == ID && item->TestMode == TestMode) return item;
  }
  return nullptr;
}

void TRecorderArchiwFolderItem::ReadUserField() {
  TXObject::ReadUserField();
  AttribSet("PATH", Path);
  AttribSet("CAPTION", Caption);
}

void TRecorderArchiwFolderItem::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "PATH") Path = Value;
  else if (Name == "CAPTION") Caption = Value;
}

void TRecorderArchiwFolderList::ReadUserField() {
  TYObject::ReadUserField();
  AttribSet("REC_NAME", RecorderName);
}

void TRecorderArchiwFolderList::ExecAttrib(const std::string& Name, const std::string& Value) {
  TYObject::ExecAttrib(Name, Value);
  if (Name == "REC_NAME") RecorderName = Value;
}

TRecorderArchiwFolderItem* TRecorderArchiwFolderList::GetItem(size_t Index) const {
  return ChildAs<TRecorderArchiwFolderItem>(*this, Index);
}

// ---- versions -------------------------------------------------------------------------------

void TXVerInfo::ReadUserField() {
  TXObject::ReadUserField();
  AttribSet("VER", IntText(Ver));
  AttribSet("REV", IntText(Rev));
  // Zero stands for "no release time" and removes the attribute. The view points into a temporary
  // string, which lives until the end of this statement; don't move it into a variable of its own.
  AttribSetOrClr("TIME", ReleaseTm == 0, std::string_view(HxDateTimeToStr(ReleaseTm)));
  // Keeps three states apart: no attribute when AgreeExist is false, otherwise the word for
  // AgreeFlag. Code that sets AgreeFlag must set AgreeExist too, or the flag is not saved.
  AttribSetOrClr("AGREE", !AgreeExist, std::string_view(Bool2Str(AgreeFlag)));
}

void TXVerInfo::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "VER") {
    Ver = AttrToInt(Value);
  } else if (Name == "REV") {
    Rev = AttrToInt(Value);
  } else if (Name == "TIME") {
    ReleaseTm = HxStrToDateTime(Value);
  } else if (Name == "AGREE") {
    AgreeExist = true;  // present even when its word is not understood
    AgreeFlag = StrXToBool(Value);
  }
}

TXVerInfo* TXVerInfoList::GetItem(size_t Index) const { return ChildAs<TXVerInfo>(*this, Index); }

// ---- device information ----------------------------------------------------------------------

void TXStatusItem::ReadUserField() {
  TXObject::ReadUserField();
  AttribSet("INAME", InfoName);
  AttribSet("IVALUE", INfoValue);
}

void TXStatusItem::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "INAME") InfoName = Value;
  else if (Name == "IVALUE") INfoValue = Value;
}

// The colour has no field: it stays an attribute of the node and is looked up on each call. Ask
// this before GetColour.
bool TXStatusItem::IsColour() const { return AttribFind("COLOUR") != nullptr; }

// The text is converted here and not during loading, so a colour that is not a number throws at
// the caller instead of being reported while the reply is read.
int32_t TXStatusItem::GetColour() const { return AttrToInt(GetAttribute("COLOUR")); }

// Items and groups share one index range. With an item at 0 and a group at 1, GetItem(1) throws,
// so a loop over the children asks IsItem or IsGroup first; those return false for a wrong class
// or an index past the end.
TXStatusItem* TXStatusItemList::GetItem(size_t Index) const { return ChildAs<TXStatusItem>(*this, Index); }
TXStatusItemList* TXStatusItemList::GetGroup(size_t Index) const { return ChildAs<TXStatusItemList>(*this, Index); }
bool TXStatusItemList::IsItem(size_t Index) const { return ChildIs<TXStatusItem>(*this, Index); }
bool TXStatusItemList::IsGroup(size_t Index) const { return ChildIs<TXStatusItemList>(*this, Index); }
std::string TXStatusItemList::GetDescryp() const { return AttribValueDef("DESCR", ""); }

// ---- measurements ----------------------------------------------------------------------------

namespace {
// The position of a word is its type number, as GetMType returns it. Reordering the words changes
// the meaning of stored numbers; a new word also needs the limits in SetMType and SetMTypeText
// raised.
constexpr std::string_view kMTypeWords[] = {"", "STR", "FLOAT", "BOOL"};
}

// FMType can index the table unchecked because both setters keep it within 0 to 3.
std::string TXMType::MTypeText() const { return std::string(kMTypeWords[FMType]); }

// Starts from 0, so an unknown word clears an earlier type instead of leaving it. The match is
// exact: "FLOAT" gives 2, "float" gives 0.
void TXMType::SetMTypeText(std::string_view S) {
  FMType = 0;
  for (uint8_t i = 1; i < 4; ++i)
    if (kMTypeWords[i] == S) FMType = i;
}

void TXMeasureItem::ReadUserField() {
  TXMType::ReadUserField();
  AttribSet("DESCR", Descr);
  AttribSet("MTYPE", MTypeText());
  AttribSet("VALUE", MValue);
}

void TXMeasureItem::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXMType::ExecAttrib(Name, Value);
  if (Name == "DESCR") Descr = Value;
  else if (Name == "MTYPE") SetMTypeText(Value);
  else if (Name == "VALUE") MValue = Value;
}

TXMeasureItem* TXMeasureItemList::GetItem(size_t Index) const { return ChildAs<TXMeasureItem>(*this, Index); }

// ---- events ------------------------------------------------------------------------------------

void TXEvent::ReadUserField() {
  TXObject::ReadUserField();
  AttribSet("TIME", HxDateTimeToStr(Time));
  AttribSet("CODE", IntText(Code));
  SetTextIfAny(*this, "TEXT", Text);
}

void TXEvent::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "TIME") Time = HxStrToDateTime(Value);
  else if (Name == "CODE") Code = AttrToInt(Value);
  else if (Name == "TEXT") Text = Value;
}

// The identifier is stored only in the object name and is parsed on each call. An unnamed event
// passes an empty text to the same conversion.
int32_t TXEvent::FGetID() const { return AttrToInt(NameExist() ? XName() : std::string()); }

void TXEvent::FSetID(int32_t Value) { FSetXName(IntText(Value)); }

TXEvent* TXEventList::GetItem(size_t Index) const { return ChildAs<TXEvent>(*this, Index); }
TXEvent* TXEventList::AddItem() { return ChildAdd<TXEvent>(); }

// The code is not written here, since the object name carries it. Assigning FCode alone therefore
// leaves the name as it was; FSetCode is the setter for both.
void TXEvDef::ReadUserField() {
  TXObject::ReadUserField();
  AttribSet("PRIO", IntText(Priority));
  AttribSet("TEXT", Txt);
  AttribSet("STATUS", Status);
}

void TXEvDef::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  // The base call above has already been given this attribute; here the same text also becomes the
  // number that FindEv compares.
  if (Name == "NAME") FCode = AttrToInt(Value);
  else if (Name == "PRIO") Priority = AttrToInt(Value);
  else if (Name == "TEXT") Txt = Value;
  else if (Name == "STATUS") Status = Value;
}

TXEvDef* TXEvDefList::GetItem(size_t Index) const { return ChildAs<TXEvDef>(*this, Index); }

// Linear search in child order; of several definitions with the same code the first is returned,
// and nullptr when there is none.
TXEvDef* TXEvDefList::FindEv(int32_t Code) const {
  for (size_t i = 0; i < ChildCount(); ++i)
    if (GetItem(i)->FCode == Code) return GetItem(i);
  return nullptr;
}

// ---- device types ------------------------------------------------------------------------------

std::string TXDevDef::Descr() const { return AttribValueDef("DESCR", ""); }
bool TXDevDef::Hidden() const { return AttribValueDef("HIDDEN", false); }
TXDevDef* TXDevDefList::GetItem(size_t Index) const { return ChildAs<TXDevDef>(*this, Index); }

// ---- name/value answers -----------------------------------------------------------------------

void TXNameValue::ReadUserField() {
  TXObject::ReadUserField();
  AttribSet("VALUE", Value);
  SetTextIfAny(*this, "DESCR", Descr);
}

void TXNameValue::ExecAttrib(const std::string& Name, const std::string& AValue) {
  TXObject::ExecAttrib(Name, AValue);
  if (Name == "VALUE") Value = AValue;
  else if (Name == "DESCR") Descr = AValue;
}

TXNameValue* TXNameValueList::GetItem(size_t Index) const { return ChildAs<TXNameValue>(*this, Index); }

// ---- job queue snapshot --------------------------------------------------------------------------

void TXWork::ReadUserField() {
  // The name is derived from ActId before the base class runs, so the base already works with the
  // current id. A name set by hand is replaced at each save.
  FSetXName(IntText(ActId));
  TXObject::ReadUserField();
  AttribSet("WORK", Bool2Str(WorkFlag));
  AttribSet("QUEUE_IN_TM", IntText(PutToQueTime));
  AttribSet("START_WRK_TM", IntText(StartWorkTime));
  AttribSet("PROGRESS", FloatToStrDot(Progress));
  AttribSet("INPSTR", InpStr);
  AttribSet("WNAME", NameTxt);
}

void TXWork::ExecAttrib(const std::string& Name, const std::string& Value) {
  // A value that AttrToInt, AttrToUInt32 or AttrToBool cannot read throws from here. LoadReplyNode
  // reports it through MsgOut and the field stays at its default, so one bad attribute does not
  // cost the whole snapshot.
  TXObject::ExecAttrib(Name, Value);
  if (Name == "NAME") ActId = AttrToInt(Value);
  else if (Name == "WORK") WorkFlag = AttrToBool(Value);
  else if (Name == "QUEUE_IN_TM") PutToQueTime = AttrToUInt32(Value);
  else if (Name == "START_WRK_TM") StartWorkTime = AttrToUInt32(Value);
  else if (Name == "PROGRESS") Progress = StrDotToFloat(Value);
  else if (Name == "INPSTR") InpStr = Value;
  else if (Name == "WNAME") NameTxt = Value;
}

TXWork* TXWorkList::GetItem(size_t Index) const { return ChildAs<TXWork>(*this, Index); }
TXWork* TXWorkList::AddItem() { return ChildAdd<TXWork>(); }

// Compares ActId, not the name, so a job just added is found as soon as its ActId is set, before
// any save has given it a name.
TXWork* TXWorkList::FindWork(int32_t Id) const {
  for (size_t i = 0; i < ChildCount(); ++i)
    if (GetItem(i)->ActId == Id) return GetItem(i);
  return nullptr;
}

// ---- communication module description -------------------------------------------------------------

void TXCmmInfo::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "TYPE") CmmType = Value;
  else if (Name == "DESCR") Descr = Value;
  else if (Name == "SIGN") Sign = Value;
}

// One pass with the open quote character as its only state. The quotes remain part of the field:
// A;"b;c";;d gives the four fields A, "b;c", an empty one and d. An empty text gives one empty
// field, and a quote that is never closed takes the rest of the text into its field.
std::vector<std::string> ConnStrFields(std::string_view S) {
  std::vector<std::string> fields(1);
  char quote = 0;
  for (char c : S) {
    // Only the character that opened the stretch closes it, so an apostrophe inside double quotes
    // is ordinary text.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      fields.emplace_back();
      continue;
    }
    fields.back().push_back(c);
  }
  return fields;
}

namespace {

// Stops at the first child with the name. The callers cast that one child, so they return nullptr
// when it has another class, even if a later child of the same name would fit.
TLhXMLNode* FirstChildNamed(const TLhXMLNode& Node, std::string_view Name) {
  for (TLhXMLNode* c : Node.ChildNodes())
    if (XmlSameText(c->NodeName(), Name)) return c;
  return nullptr;
}

}  // namespace

TXCmmInfo* TXCmmDescr::GetCmmInfo() const { return dynamic_cast<TXCmmInfo*>(FirstChildNamed(*this, "CMM_INFO")); }

TSettGroup* TXCmmDescr::GetCfgParams() const { return dynamic_cast<TSettGroup*>(FirstChildNamed(*this, "GROUP")); }

namespace {

// An item named "KEY=" is a field "KEY=value" that follows the module's own fields (a
// port a driver needs beside the module's); it is written only when it differs from its
// default, so that a connection string without it keeps its old form.
bool IsKeyedItem(const TSettItem& Item) {
  const std::string name = Item.XName();
  // The length test keeps an item named just "=" among the plain ones, as it has no key before the
  // sign.
  return name.size() > 1 && name.back() == '=';
}

// Named fields are collected apart and appended last, wherever their items stand in the group.
// With sign TCP, a plain item 10, an item "PORT=" at 5 with default 4, and a plain item 20, the
// result is TCP;10;20;PORT=5. With Defaults set, each value equals its default, so no named field
// appears.
std::string BuildDevStr(const TXCmmInfo& Info, const TSettGroup& Group, bool Defaults) {
  std::string out = Info.Sign;
  std::string keyed;
  for (TLhXMLNode* c : Group.ChildNodes()) {
    auto* item = dynamic_cast<TSettItem*>(c);
    if (!item) continue;
    const std::string value = Defaults ? item->FGetDefValue() : item->FGetCurrValue();
    if (!IsKeyedItem(*item)) out += ";" + value;
    else if (value != item->FGetDefValue()) keyed += ";" + item->XName() + value;
  }
  return out + keyed;
}

}  // namespace

std::string TXCmmDescr::GetDevStr() const {
  TXCmmInfo* info = GetCmmInfo();
  TSettGroup* group = GetCfgParams();
  if (!info || !group) return {};
  return BuildDevStr(*info, *group, false);
}

std::string TXCmmDescr::GetDefaultDevStr() const {
  TXCmmInfo* info = GetCmmInfo();
  TSettGroup* group = GetCfgParams();
  if (!info || !group) return {};
  return BuildDevStr(*info, *group, true);
}

// Gives the place where named fields start: with a count of 2, fields 1 and 2 go by place and
// "KEY=value" fields begin at index 3.
size_t TXCmmDescr::PositionalCount() const {
  TSettGroup* group = GetCfgParams();
  size_t count = 0;
  for (size_t i = 0; group && i < group->ChildCount(); ++i) {
    auto* item = dynamic_cast<TSettItem*>(group->FGetChilds(i));
    if (!item || !IsKeyedItem(*item)) ++count;
  }
  return count;
}

TSettItem* TXCmmDescr::KeyedItemOf(std::string_view Field) const {
  TSettGroup* group = GetCfgParams();
  const size_t eq = Field.find('=');
  // This test must precede the substr below: adding 1 to npos wraps to 0 and would compare an
  // empty key.
  if (!group || eq == std::string_view::npos) return nullptr;
  for (size_t i = 0; i < group->ChildCount(); ++i) {
    auto* item = dynamic_cast<TSettItem*>(group->FGetChilds(i));
    // The key is compared with its "=", as the item's name has it: "PORT=502" looks for "PORT=".
    // Only the first "=" counts, so the value may contain more of them.
    if (item && IsKeyedItem(*item) && SameText(item->XName(), Field.substr(0, eq + 1))) return item;
  }
  return nullptr;
}

// All checks come before the first assignment, so a refused string leaves every value as it was.
// After success nothing of the earlier values remains in the items: each has either its field or
// its default.
bool TXCmmDescr::SetDevStr(std::string_view S) {
  TXCmmInfo* info = GetCmmInfo();
  TSettGroup* group = GetCfgParams();
  if (!info || !group || S.empty()) return false;
  const std::vector<std::string> fields = ConnStrFields(S);
  // Index 0 exists for any text, since ConnStrFields returns at least one field. The sign must
  // match exactly, letter case included.
  if (fields[0] != info->Sign) return false;
  // A plain child takes the field of its index among the children that are not named;
  // a named one its "NAME=" field after them.
  size_t field = 1;
  for (size_t i = 0; i < group->ChildCount(); ++i) {
    TLhXMLNode* node = group->FGetChilds(i);
    auto* item = dynamic_cast<TSettItem*>(node);
    if (item && IsKeyedItem(*item)) {
      // Reset first, because the loop at the end sets only the named fields that are present;
      // without this a value from an earlier string would survive.
      item->FSetCurrValue(item->FGetDefValue());
      continue;
    }
    if (item) item->FSetCurrValue(field < fields.size() ? std::string_view(fields[field]) : std::string_view(item->FGetDefValue()));
    ++field;
  }
  // Starts after the last field taken by place. For TCP;10;20;PORT=5 and two plain items, field is
  // 3 here and PORT= receives 5. Fields without a matching item are ignored, and a key given twice
  // keeps the last value. A found item proves that the field contains "=", so the substr starts
  // right after it.
  for (size_t f = field; f < fields.size(); ++f)
    if (TSettItem* item = KeyedItemOf(fields[f])) item->FSetCurrValue(fields[f].substr(fields[f].find('=') + 1));
  return true;
}

// The typed getters depend on this: their casts succeed only for children created as these
// classes. TXMType is left out because it is only a base class with no element name of its own.
void InitXmlTools() {
  RegisterModuleVersion("$Id: XmlTools.cpp answer payloads $");
  XmlRegister<TRecorderInfoList>(raERROR);
  XmlRegister<TRecorderInfoItem>(raERROR);
  XmlRegister<TRecorderArchiwFolderList>(raERROR);
  XmlRegister<TRecorderArchiwFolderItem>(raERROR);
  XmlRegister<TXVerInfoList>(raERROR);
  XmlRegister<TXVerInfo>(raERROR);
  XmlRegister<TXStatusItemList>(raERROR);
  XmlRegister<TXStatusItem>(raERROR);
  XmlRegister<TXMeasureItemList>(raERROR);
  XmlRegister<TXMeasureItem>(raERROR);
  XmlRegister<TXEventList>(raERROR);
  XmlRegister<TXEvent>(raERROR);
  XmlRegister<TXEvDefList>(raERROR);
  XmlRegister<TXEvDef>(raERROR);
  XmlRegister<TXDevDefList>(raERROR);
  XmlRegister<TXDevDef>(raERROR);
  XmlRegister<TXNameValueList>(raERROR);
  XmlRegister<TXNameValue>(raERROR);
  XmlRegister<TXWorkList>(raERROR);
  XmlRegister<TXWork>(raERROR);
  XmlRegister<TXCmmDescr>(raERROR);
  XmlRegister<TXCmmInfo>(raERROR);
  // A module's parameters are a settings group; its classes are registered here unless
  // the settings unit's start-up (which must then come first) already did.
  XmlRegister<TSettGroup>(raEXIT);
  XmlRegister<TSettItem>(raEXIT);
}

}  // namespace corvanta
