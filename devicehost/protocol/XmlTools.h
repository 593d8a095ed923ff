#pragma once
// Answer payloads: the XML documents that drivers return for device commands with
// structured answers, the host's snapshot of a device's job queue ("WORK_LIST") and
// the reader of a communication module's description ("CMM_DESCR") with connection
// strings. Drivers fill and save these classes; the host loads the reply text into the
// same classes (LoadReply in ReplyDocument.h), so both sides share every attribute
// mapping. Driver-only builders are defined in the driver framework library
// (driverframework/XmlToolsBuilders.cpp).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"
#include "XObject.h"

namespace corvanta {

class TSettGroup;
class TSettItem;

// ---- recordings --------------------------------------------------------------------------

// One recording of a container or archive folder.
class TRecorderInfoItem : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "RZK_INFO_ITEM"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  int32_t ID = 0;
  std::string RmtName;     // path in the device, "\" separators
  std::string PcFileName;  // local file name
  TDateTime StartTime = 0;
  TDateTime WzwTime = 0;  // trigger time
  bool Ack = false;
  TDateTime AckTime = 0;
  std::string Reason;
  int32_t ReasonCode = 0;
  int32_t FileSize = 0;
  double TimeRej = 0;  // length of the recording
  int32_t Priority = 0;
  // Saved, but on loading taken from the remote name: true when it lies in "\TEST\".
  bool TestMode = false;
};

class TRecorderInfoList : public TYObject {
public:
  using TYObject::TYObject;
  static std::string_view ClassTName() { return "RZK_INFO_LIST"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  TRecorderInfoItem* GetItem(size_t Index) const;
  TRecorderInfoItem* Items(size_t Index) const { return GetItem(Index); }
  // First item with both that ID and that test mode, or nullptr.
  TRecorderInfoItem* Find(int32_t ID, bool TestMode) const;
  TRecorderInfoItem* AddItem();  // driver side

  std::string RecorderName;  // the container
  bool ArchiwMode = false;   // the list is an archive folder's
  std::string ArchiwPath;
};

class TRecorderArchiwFolderItem : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "RZK_ARCH_FOLDER_ITEM"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  std::string Path;
  std::string Caption;
};

class TRecorderArchiwFolderList : public TYObject {
public:
  using TYObject::TYObject;
  static std::string_view ClassTName() { return "RZK_ARCH_FOLDER_LIST"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  TRecorderArchiwFolderItem* GetItem(size_t Index) const;
  TRecorderArchiwFolderItem* AddItem();  // driver side

  std::string RecorderName;
};

// ---- versions -------------------------------------------------------------------------------

// One software component; its name is the object name.
class TXVerInfo : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "VER_INFO_ITEM"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  int32_t Ver = 0;
  int32_t Rev = 0;
  TDateTime ReleaseTm = 0;  // written only when not 0
  bool AgreeExist = false;  // "AGREE" is present
  bool AgreeFlag = false;
};

class TXVerInfoList : public TYObject {
public:
  using TYObject::TYObject;
  static std::string_view ClassTName() { return "VER_INFO_LIST"; }
  std::string_view TName() const override { return ClassTName(); }
  TXVerInfo* GetItem(size_t Index) const;
};

// ---- device information ----------------------------------------------------------------------

class TXStatusItem : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "STATUS_ITEM"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  // The optional "COLOUR" attribute (a decimal colour number).
  bool IsColour() const;
  int32_t GetColour() const;

  std::string InfoName;
  std::string INfoValue;
};

// Items and nested groups (themselves "STATUS_LIST") in any order.
class TXStatusItemList : public TYObject {
public:
  using TYObject::TYObject;
  static std::string_view ClassTName() { return "STATUS_LIST"; }
  std::string_view TName() const override { return ClassTName(); }

  TXStatusItem* GetItem(size_t Index) const;
  TXStatusItemList* GetGroup(size_t Index) const;
  bool IsItem(size_t Index) const;
  bool IsGroup(size_t Index) const;
  std::string GetDescryp() const;  // "DESCR" or ""

  // Driver side.
  void SetDescryp(std::string_view ADescr);
  TXStatusItem* AddItem();
  TXStatusItem* AddItem(std::string_view aName, std::string_view aValue);
  TXStatusItemList* AddGroup();
  TXStatusItemList* AddGroup(std::string_view aName, std::string_view aDescr);
};

// ---- measurements ----------------------------------------------------------------------------

// Measurement type word of "MTYPE": 1 "STR", 2 "FLOAT", 3 "BOOL"; 0 for any other text,
// written empty.
class TXMType : public TXObject {
public:
  using TXObject::TXObject;
  uint8_t GetMType() const { return FMType; }
  void SetMType(uint8_t T) { FMType = T <= 3 ? T : 0; }
  std::string MTypeText() const;
  void SetMTypeText(std::string_view S);

private:
  uint8_t FMType = 0;
};

class TXMeasureItem : public TXMType {
public:
  using TXMType::TXMType;
  static std::string_view ClassTName() { return "MEAS_ITEM"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  std::string Descr;
  std::string MValue;  // the value as text
};

class TXMeasureItemList : public TYObject {
public:
  using TYObject::TYObject;
  static std::string_view ClassTName() { return "MEAS_LIST"; }
  std::string_view TName() const override { return ClassTName(); }
  TXMeasureItem* GetItem(size_t Index) const;
};

// ---- events ------------------------------------------------------------------------------------

// One event; its name is the event's identifier in decimal.
class TXEvent : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "EVENTS_ITEM"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  int32_t FGetID() const;  // the name as an integer (conversion error otherwise)
  void FSetID(int32_t Value);
  int32_t ID() const { return FGetID(); }

  TDateTime Time = 0;
  int32_t Code = 0;
  std::string Text;  // written only when not empty
};

class TXEventList : public TYObject {
public:
  using TYObject::TYObject;
  static std::string_view ClassTName() { return "EVENTS_LIST"; }
  std::string_view TName() const override { return ClassTName(); }
  TXEvent* GetItem(size_t Index) const;
  TXEvent* AddItem();
};

// One event definition; its name is the code in decimal.
class TXEvDef : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "EVDEF_ITEM"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  int32_t Code() const { return FCode; }
  void FSetCode(int32_t ACode);  // driver side: the code and the name

  int32_t FCode = 0;
  int32_t Priority = 0;
  std::string Txt;
  std::string Status;
};

class TXEvDefList : public TYObject {
public:
  using TYObject::TYObject;
  static std::string_view ClassTName() { return "EVDEF_LIST"; }
  std::string_view TName() const override { return ClassTName(); }
  TXEvDef* GetItem(size_t Index) const;
  TXEvDef* FindEv(int32_t Code) const;
  TXEvDef* AddItem();  // driver side
};

// ---- device types ------------------------------------------------------------------------------

// One device type that a driver serves; its name is the type name.
class TXDevDef : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "DEV_DEF_ITEM"; }
  std::string_view TName() const override { return ClassTName(); }
  std::string Descr() const;  // "DESCR", empty when absent
  bool Hidden() const;        // "HIDDEN" in the Boolean words, false when absent
};

class TXDevDefList : public TYObject {
public:
  using TYObject::TYObject;
  static std::string_view ClassTName() { return "DEV_DEF_LIST"; }
  std::string_view TName() const override { return ClassTName(); }
  TXDevDef* GetItem(size_t Index) const;
};

// ---- name/value answers -----------------------------------------------------------------------

class TXNameValue : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "NAMEVAL"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  std::string Value;
  std::string Descr;  // written only when not empty
};

class TXNameValueList : public TYObject {
public:
  using TYObject::TYObject;
  static std::string_view ClassTName() { return "NAMEVALS"; }
  std::string_view TName() const override { return ClassTName(); }
  TXNameValue* GetItem(size_t Index) const;

  // Driver side.
  void Add(std::unique_ptr<TXNameValue> Item);  // the list owns it from then on
  TXNameValue* Add(std::string_view AName, std::string_view AValue);
  TXNameValue* Add(std::string_view AName, const char* AValue) { return Add(AName, std::string_view(AValue)); }
  TXNameValue* Add(std::string_view AName, bool AValue);
  // Entries "name:value[:descr]" separated by ";".
  void AddFromString(std::string_view ValStr);
};

// ---- job queue snapshot --------------------------------------------------------------------------

class TXWork : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "WORK_ITEM"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  int32_t ActId = 0;  // the job's id, saved as the name
  bool WorkFlag = false;
  uint32_t PutToQueTime = 0;   // tick count when queued
  uint32_t StartWorkTime = 0;  // tick count when started
  double Progress = 0;
  std::string InpStr;  // command text
  std::string OutStr;  // not saved
  std::string NameTxt;
  std::string StatusStr;  // not saved
};

class TXWorkList : public TYObject {
public:
  using TYObject::TYObject;
  static std::string_view ClassTName() { return "WORK_LIST"; }
  std::string_view TName() const override { return ClassTName(); }
  TXWork* GetItem(size_t Index) const;
  TXWork* AddItem();
  TXWork* FindWork(int32_t Id) const;
};

// ---- communication module description -------------------------------------------------------------

class TXCmmInfo : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "CMM_INFO"; }
  std::string_view TName() const override { return ClassTName(); }
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  std::string CmmType;
  std::string Descr;
  std::string Sign;
};

// The module's info and its parameter group: a settings "GROUP" whose "ITEM" children
// are the connection parameters (load it with the settings classes registered). A connection string is the module's sign followed by
// ";" and each item's value, in child order (SIGN;value1;value2).
class TXCmmDescr : public TYObject {
public:
  using TYObject::TYObject;
  static std::string_view ClassTName() { return "CMM_DESCR"; }
  std::string_view TName() const override { return ClassTName(); }

  TXCmmInfo* GetCmmInfo() const;         // first "CMM_INFO" child or nullptr
  TSettGroup* GetCfgParams() const;      // first "GROUP" child or nullptr
  std::string GetDevStr() const;         // from the current values; "" when incomplete
  std::string GetDefaultDevStr() const;  // from the default values; "" when incomplete
  // Fields of S cut at ";" (empty fields keep their place); false and nothing changed
  // when the description is incomplete or the first field is not the sign. Otherwise
  // child i of the group takes field i+1, or its default when S is shorter. A child
  // named "KEY=" is a field "KEY=value" after the others (any order; its default when
  // absent), written only when it differs from its default.
  bool SetDevStr(std::string_view S);
  // The number of fields after the sign that belong to children by their place.
  size_t PositionalCount() const;
  // The child named "KEY=" that a field "KEY=value" is for; nullptr when none.
  TSettItem* KeyedItemOf(std::string_view Field) const;
};

// Fields of a connection string: cut at every ";" outside '...' and "..." stretches;
// empty fields keep their place (at least one field).
std::vector<std::string> ConnStrFields(std::string_view S);

// Start-up of the unit: version line and the 22 element classes in the registry; also
// the settings classes "GROUP" and "ITEM" when InitSettingsTools has not run before.
void InitXmlTools();

}  // namespace corvanta
