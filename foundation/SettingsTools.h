#pragma once
// The typed settings tree: groups ("GROUP") and settings ("ITEM") held as XML nodes.
// Device configurations, ".set" files, module connection parameters and measurement
// definitions all use it. Drivers build trees with the Add...Setting builders; the
// main program loads, edits, checks, compares and reports them.
//
// Every setting owns a value tool chosen by its type (TBaseXCfgTool and its
// subclasses below) that reads, writes, displays and checks its value text.
//
// Values are texts. FLOAT values are held and written with "." whatever the locale.
// Messages go to the tree's message output and end with the two-character markers
// "\n" (with "\e" or "\w" before it for errors and warnings).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"
#include "HxStrUtils.h"
#include "Registry.h"
#include "XObject.h"

namespace corvanta {

// ---- setting types and display formats -----------------------------------------

enum TXCfgType : uint8_t {
  xmUnknown = 0, xmBOOL, xmINT, xmFLOAT, xmSTR, xmSELECT, xmIP, xmCOM_NR, xmDATE, xmTIME, xmDATE_TIME, xmFILE_NAME
};
constexpr int XCfgTypeCount = 12;
extern const std::string_view SettingTypeName[XCfgTypeCount];
// Exact, case-sensitive word; any other word gives xmUnknown.
TXCfgType GetSettingType(std::string_view Name);

enum TShowFormat : uint8_t {
  sfrAUTO = 0, sfrX_XXXml, sfrXX_XXml, sfrXXX_Xml, sfrX_XXX, sfrXX_XX, sfrXXX_X, sfrXXXX,
  sfrX_XXXk, sfrXX_XXk, sfrXXX_Xk, sfrXXXXk, sfrX_XXXM, sfrXX_XXM, sfrXXX_XM
};
constexpr int ShowFormatCount = 15;
extern const std::string_view ShowFormatTxt[ShowFormatCount];
extern const std::string_view ShowFormatHumanTxt[ShowFormatCount];
// Exact, case-sensitive word; any other word gives sfrAUTO.
TShowFormat StrToDispFormat(std::string_view Name);

// ---- item lists ("|"-separated, empty entries dropped) ------------------------------

size_t GetSelectItemMaxLen(std::string_view Items);  // in characters
std::string GetSelectItemStr(std::string_view Items, int N);  // "" out of range
// Exact entry, letter case ignored; -1 when absent.
int GetSelectItemNr(std::string_view Items, std::string_view Item);
// Exact entry first; with Partial then the one entry that begins with Item, else (with
// FromAnywhere) the one entry that contains it; -1 when none or several fit.
int GetSelectItemNr(std::string_view Items, std::string_view Item, bool IgnoreCase, bool Partial,
                    bool FromAnywhere);

// The text of Key in the language group "SettingsTools".
std::string SettingsText(std::string_view Key);

class TSettGroup;
class TSettItem;

// A setting the device holds otherwise than it was sent: its captions from the first
// group below the root ("Ustawienia ogólne: Lokalizacja") and both values.
struct TSettHeldOtherwise {
  std::string Caption;
  std::string Sent;
  std::string Held;
};
// The settings of Sent whose value Held (the tree read back from the device) holds
// otherwise, in Sent's order; numbers compare as numbers. A setting its enabling rule
// switches off in Sent is left out: the device keeps its own value there.
std::vector<TSettHeldOtherwise> HeldOtherwise(TSettGroup& Sent, TSettGroup& Held);

// A setting as an editor shows it: its groups' captions and its own ("Główne: Poziom").
std::string SettingCaption(const TSettItem& Item);
// Text with each path of a setting of Tree in it ("GROUP\MAIN\TI", whatever its first
// part) named by the setting's caption, the path after it in brackets.
std::string CaptionedSettingPaths(const TSettGroup& Tree, std::string_view Text);

// ---- serial ports ---------------------------------------------------------------------

// The machine's serial ports as "COM n" names in port order (the registry store's
// serial-port key, else the devices found; see SerialPorts.h).
void LoadRsPorts(TStringList& Coms);
void LoadRsPorts(TStringList& Coms, const TRegistryStore& Store, const std::string& DevFolder);
// "COM" + CommNr is among LoadRsPorts' names (letter case ignored).
bool CheckCommExist(int64_t CommNr);

// ---- the tree -------------------------------------------------------------------------

class TSettGroup;
class TSettItem;
class TBaseXCfgTool;
class TBoolXCfgTool;
class TBaseMinMaxXCfgTool;
class TIntXCfgTool;
class TFloatXCfgTool;
class TStrXCfgTool;
class TSelectXCfgTool;
class TFileNameXCfgTool;

// Receives one line of a report.
using TRaportOut = std::function<void(const std::string&)>;

class TSttObject : public TYObject {
public:
  using TYObject::TYObject;

  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;
  void ClearSelfVar() override;
  void FiltrLang(const std::string& Lang) override;

  bool IsGroup(size_t i) const;
  bool IsItem(size_t i) const;
  bool FGetIsVisible() const;
  // Descr, or the node's name when Descr is empty.
  std::string FGetDescr() const;
  // Marks the main node (when it is a group) as holding a wrong configuration; the
  // first Reason given (the setting's path and why) is kept for the caller to say.
  void SetCfgIsWrong();
  void SetCfgIsWrong(const std::string& Reason);
  // "\MAIN\MODE": the names below the root down to this node, each after "\".
  std::string GetKeyPath() const;
  // Evaluates an enabling or visibility rule (".\ON=1;.\..\ADVCFG=0") on this node.
  // Raises the evaluator's errors and the conversion errors of its operands.
  bool CheckRegule(std::string_view Expr);

  // Written through PutChanged, which keeps the owning group's count of changed
  // children up to date.
  bool FChanged = false;
  void PutChanged(bool AChanged);
  std::string Descr;
  std::string ShortDescr;
  std::string Source;

private:
  friend class TSettGroup;
  const TSettGroup* FCountedBy = nullptr;  // the owner whose count holds this node
};

// One line of a comparison, with the node it is about (none for ";MORE" lines).
struct TDiffLine {
  std::string Text;
  TSttObject* Object = nullptr;
};
using TDiffList = std::vector<TDiffLine>;

class TSettGroup : public TSttObject {
public:
  using TSttObject::TSttObject;
  static std::string_view ClassTName() { return "GROUP"; }
  std::string_view TName() const override { return ClassTName(); }

  // Children; both raise when child i is of the other class.
  TSettItem* FGetSettItem(size_t i) const;
  TSettGroup* FGetSettGroup(size_t i) const;
  // Direct child of that class and name (letter case ignored), or nullptr.
  TSettGroup* FindGroup(std::string_view Name) const;
  TSettItem* FindItem(std::string_view Name) const;
  TSettGroup* GetOrAddGroup(std::string_view Name);
  // A new child group, or nullptr when a group of that name exists (the description
  // is then not set).
  TSettGroup* AddGroup(std::string_view Name);
  TSettGroup* AddGroup(std::string_view Name, std::string_view ADescr);
  // A new child item, or nullptr when the group already has an item of that name
  // (builders are meant for fresh trees; the Add...Setting builders then return
  // nullptr too and set nothing).
  TSettItem* AddSetting(std::string_view Name);
  TSettItem* AddSetting(std::string_view Name, TXCfgType SettType);

  // Builders of the drivers. Each returns the item.
  TSettItem* AddBoolSetting(std::string_view Name, std::string_view ADescr, bool Current, bool Default);
  TSettItem* AddIntSetting(std::string_view Name, std::string_view ADescr, int64_t Current, int64_t Default);
  TSettItem* AddFloatSetting(std::string_view Name, std::string_view ADescr, double Current, double Default);
  TSettItem* AddStringSetting(std::string_view Name, std::string_view ADescr, std::string_view Current,
                              std::string_view Default, int32_t MaxLen);
  // A fixed character field of a device record: the value is its characters up to the
  // first zero byte (all of them when there is none), the maximum length the field's
  // size less one (room for the terminating zero).
  TSettItem* AddStringSetting(std::string_view Name, std::string_view ADescr, std::span<const char> Chars,
                              std::string_view Default);
  TSettItem* AddSelectSetting(std::string_view Name, std::string_view ADescr, std::string_view Items,
                              std::string_view ItemDescr, std::string_view Current, std::string_view Default);
  // Indexes into Items from 0; an index out of range gives an empty value.
  TSettItem* AddSelectSetting(std::string_view Name, std::string_view ADescr, std::string_view Items,
                              std::string_view ItemDescr, int CurrentIndex, int DefaultIndex);
  TSettItem* AddBoolSettingFromInt(std::string_view Name, std::string_view ADescr, int64_t Current, bool Default);
  TSettItem* AddIntSettingMinMax(std::string_view Name, std::string_view ADescr, int64_t Current, int64_t Default,
                                 int64_t Min, int64_t Max);
  TSettItem* AddFloatSettingMinMax(std::string_view Name, std::string_view ADescr, double Current, double Default,
                                   double Min, double Max);
  TSettItem* AddIpSetting(std::string_view Name, std::string_view ADescr, std::string_view Current,
                          std::string_view Default);
  // Current is an address with the first number in its lowest byte.
  TSettItem* AddIpSettingFromInt(std::string_view Name, std::string_view ADescr, uint32_t Current,
                                 std::string_view Default);
  // Items that describe a raw device value: SHORTDESCR = Name, STT_TYPE = TypeName
  // ("ppWORD", "ppFLOAT", "ppBITWORD" ...); no value is set.
  TSettItem* AddTypedIntSetting(std::string_view TypeName, std::string_view Name, std::string_view ADescr);
  TSettItem* AddTypedBoolSetting(std::string_view TypeName, std::string_view Name, std::string_view ADescr);
  TSettItem* AddTypedFloatSetting(std::string_view TypeName, std::string_view Name, std::string_view ADescr,
                                  std::string_view Units, double Min, double Max, int32_t Prec, int32_t DispFrm);

  // Typed readers of the drivers: Name is an item directly under this group. They never
  // raise on a missing or bad setting: the tree is marked wrong (FCfgIsWrong on the
  // root), a message goes to the tree's output and the neutral value comes back, so
  // that a caller reads a whole record and then tests FCfgIsWrong once.
  // Mask for "1" or "TAK", 0 for "0" or "NIE" (letter case ignored); anything else is
  // refused.
  int32_t GetBoolSettingMask(std::string_view Name, int32_t Mask);
  int32_t GetBoolSettingInt(std::string_view Name) { return GetBoolSettingMask(Name, 1); }
  bool GetBoolSetting(std::string_view Name) { return GetBoolSettingMask(Name, 1) != 0; }
  // The checked value; a refused one is reported as a warning and its (possibly
  // corrected) text converted, which raises when it is no number.
  int64_t GetIntSetting(std::string_view Name);
  double GetFloatSetting(std::string_view Name);
  // The value text, unchecked; "" when missing.
  void GetStringSetting(std::string_view Name, std::string& S);
  // A fixed character field of a device record: zero-filled, then the value in code
  // page 1250, at most Dest.size() bytes (no terminator when it fills the field).
  void GetStringSetting(std::string_view Name, std::span<char> Dest);
  // The index of the value among the options; 0 when refused.
  int GetSelectSetting(std::string_view Name);
  // The checked address text; "0.0.0.0" when refused or missing.
  void GetIpSetting(std::string_view Name, std::string& S);
  // The address with its first number in the lowest byte; 0 when it does not read.
  uint32_t GetIpSettingAsInt(std::string_view Name);
  // Marks the tree wrong and reports "Brak nastawy:<group path>\<Name>\e".
  void MissingSetting(std::string_view Name);

  // Applies the values of Source (a tree returned by the host) onto Target (a group of
  // this tree, usually the root), recursively by name. Every difference is stored (and
  // reported when ReportChanges is set on this group, passwords masked); items and
  // groups Target lacks are reported; a value Target's check refuses is reported and
  // marks the tree wrong.
  void UpdateFromGroup(TSettGroup& Target, TSettGroup& Source);
  // Parses the host's "GROUP" XML and applies it onto this group with UpdateFromGroup;
  // false when the text does not parse or anything marked the tree wrong.
  bool LoadValuesFromStr(std::string_view XmlText);
  // Given's values onto this tree, whose limits decide: false, with FWrongReason, when
  // anything marked the tree wrong. A device's own tree so checks a caller's values.
  bool LoadValuesFrom(TSettGroup& Given);

  // The item of a path "ROOT\GROUP\ITEM" whose first part names this group; nullptr
  // when a part is missing or the path has one part only.
  TSettItem* GetSetting(std::string_view SettingPath) const;
  // Lines "<id path>=<device value>" of every item, in tree order.
  void WriteToTxt(TStringList& List) const;
  // Applies such lines; false when a value was refused (each line is reported).
  bool UpDateFromTxtList(const TStringList& List);
  // One "path=value" text; false with msg when it has no "=", names no setting or
  // the value is refused.
  bool UpDateItemFromTxt(const std::string& Txt, std::string& msg);
  // Lines "\GROUP\ITEM=<value>" CR LF of the items whose value differs from Old's.
  void GetDifferencesKey(const TSettGroup* Old, TTxtStream& Strm) const;

  // When the configuration was set in the device / built ("yyyy.mm.dd hh:nn:ss.zzz").
  TDateTime FGetSetInDevTime() const;
  bool SetInDevTimeExist() const;
  bool ClearSetInDevTime();
  void SetInDevTime(TDateTime T);
  TDateTime FGetBildTime() const;
  void FSetBildTime(TDateTime T);
  bool BildTimeExist() const;
  std::string FGetByteOrder() const;
  void SetByteOrder(std::string_view S);  // "Intel" or "Motorola"; "" removes it

  // True when nothing differs; Diff (may be nullptr) receives the lines.
  bool CompareToOutList(TSettGroup* AGroup, TDiffList* Diff);
  // Each comparison line followed by "\n" goes to OnLine.
  bool CompareTo(TLhXMLNode* Old, const TMsgOutEvent& OnLine) override;

  // Load the XML, then ValidValues. The stream form says whether the load succeeded.
  bool LoadFromFile(const std::string& FileName);
  bool LoadFromStream(std::istream& Stream);
  // ValidValues, then save.
  void SaveValidToFile(const std::string& FileName);
  // Checks every current value with its tool and stores the text as it comes back:
  // corrections mark the item changed and are reported as warnings; a refused value
  // also marks the configuration wrong.
  void ValidValues();

  // Text report; Now is the report's time (the current time when absent).
  void WriteReport(int Depth, const TRaportOut& OnLine, std::optional<TDateTime> Now = std::nullopt);
  // Address report; returns the address after the last item.
  uint32_t GenerRaport(TStringList& SL, uint32_t BaseAdr);
  uint32_t GenerRaportRek(TStringList& SL, uint32_t BaseAdr);

  bool UpdateChanged();

  bool FCfgIsWrong = false;
  // Why the tree was first marked wrong ("<reason>:<path>"), for the answer that
  // refuses it; empty when no reason was given.
  std::string FWrongReason;
  bool ReportChanges = false;  // UpdateFromGroup reports each changed value

private:
  friend class TSttObject;
  // The direct children with FChanged set: counted at the first UpdateChanged, then
  // kept by PutChanged and by counting the children added since, so that a change
  // costs the same in a group of 50,000 items as in one of ten.
  struct TChangedCount {
    bool Valid = false;
    uint32_t Gen = 0;  // the ChildGen it was counted at
    size_t Seen = 0;   // children counted
    size_t Count = 0;
  };
  TChangedCount FChangedChildren;
};

class TSettItem : public TSttObject {
public:
  TSettItem(TLhXMLNode* AOwner, std::string_view ANodeName, TMsgOutEvent AMsgOut);
  ~TSettItem() override;
  static std::string_view ClassTName() { return "ITEM"; }
  std::string_view TName() const override { return ClassTName(); }

  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;
  void InitSelfVar() override;
  void ClearSelfVar() override;
  void FiltrLang(const std::string& Lang) override;

  TXCfgType FGetSettType() const { return static_cast<TXCfgType>(FSettType); }
  // Stores the type and replaces the tool by the type's tool.
  void FSetSettType(uint8_t ASettType);
  TBaseXCfgTool& Tool() const { return *FCfgTool; }
  // The tool as the class of the name; raise when it is another one.
  TBoolXCfgTool& FGetBTool() const;
  TIntXCfgTool& FGetITool() const;
  TFloatXCfgTool& FGetFTool() const;
  TSelectXCfgTool& FGetSelTool() const;
  TFileNameXCfgTool& FGetFNTool() const;
  TStrXCfgTool* FGetSTool() const;  // nullptr unless STR

  // The current value, or the default value when none is set.
  std::string FGetCurrValue() const { return FCurrValueSet ? FCurrValue : FDefValue; }
  void FSetCurrValue(std::string_view Text);
  const std::string& FGetDefValue() const { return FDefValue; }
  void FSetDefValue(std::string_view Text);
  bool CurrValueSet() const { return FCurrValueSet; }
  bool DefValueSet() const { return FDefValueSet; }
  // The default text stays but counts as absent.
  void ClearDefaultValue() { FDefValueSet = false; }
  const std::string& LoadedValue() const { return FLoadedValue; }

  // The current value, else the default; with neither, an error message and the
  // configuration marked wrong, and "".
  std::string GetValue();
  // Checks Text with the tool; when accepted, the (possibly corrected) text becomes the
  // current value.
  bool SetValue(const std::string& Text, std::string& Msg);
  // S := the current value as the tool's check leaves it (it may correct it); Err says
  // why the check failed.
  bool GetValidatedValue(std::string& S, std::string& Err);
  // An STR item whose IS_PASSWORD is set.
  bool IsPasswordItem() const;

  // "INF" anywhere (any case) gives NaN; else the "." number, Def when it is none.
  static double StrToFloatDotDef(std::string_view Text, double Def);
  static double StrToFloatDot(std::string_view Text) { return StrToFloatDotDef(Text, 0); }

  // REPEAT_CNT, 1 when absent; kept within 0..65536.
  int32_t FGetRepeatCnt() const;

  void SetChanged(bool AChange);
  uint32_t GenerRaport(TStringList& SL, uint32_t BaseAdr);

private:
  uint8_t FSettType = 0;
  std::unique_ptr<TBaseXCfgTool> FCfgTool;
  std::string FCurrValue;
  std::string FDefValue;
  bool FCurrValueSet = false;
  bool FDefValueSet = false;
  std::string FLoadedValue;
};

// ---- value tools ---------------------------------------------------------------------

// Reads, writes, displays and checks the value of one item. Tools hold no state of
// their own: limits and texts are read from the item's attributes each time.
class TBaseXCfgTool {
public:
  explicit TBaseXCfgTool(TSettItem* ASettItem) : FOwner(ASettItem) {}
  virtual ~TBaseXCfgTool() = default;
  TBaseXCfgTool(const TBaseXCfgTool&) = delete;
  TBaseXCfgTool& operator=(const TBaseXCfgTool&) = delete;

  // "." first, then ",".
  static bool StrToFloatSmart(std::string_view Text, double& X);
  static double StrToFloatSmartDef(std::string_view Text, double Def);
  std::string GetValue() { return FOwner->GetValue(); }
  bool ReadValue(std::string& NV, std::string& msg);
  bool FGetShowDefault() const;
  bool FGetIsVisible() const;
  std::string FGetEnabRegule() const;
  std::string FGetVisibRegule() const;
  std::string FGetSettDefTypeName() const;
  std::string FGetUnits() const;
  bool EnabReguleExist() const;
  bool VisibReguleExist() const;
  double ReadAsFloat();
  int64_t ReadAsInt();  // raises when the value is no integer

  void FSetShowDefault(bool B);
  void FSetIsVisible(bool B);
  void FSetEnabRegule(std::string_view S);
  void FSetSttType(std::string_view S);
  void FSetUnits(std::string_view S);

  // The text of the text lists (WriteToTxt).
  virtual std::string GetDeviceValue();
  // Checks a proposed text; NV may come back corrected, msg says why.
  virtual bool TestValue(std::string& NV, std::string& msg);
  virtual bool ReadAsBool();
  virtual void WriteAsBool(bool b);
  virtual std::string ReadAsString();
  virtual TDateTime ReadAsDateTime();
  virtual void WriteAsDateTime(TDateTime x);
  virtual void WriteAsString(const std::string& s);
  virtual void WriteAsFloat(double x);
  virtual void WriteAsInt(int64_t n);
  // The texts of the VALUE and DEFVALUE attributes.
  virtual std::string GetHwdValue();
  virtual std::string GetHwdDefValue();
  virtual void FiltrLang(const std::string& Lang);
  virtual std::string ReadAsDisplayTxt();
  virtual bool WriteAsDisplayTxt(const std::string& Text, std::string& msg);

protected:
  // The language text of Key, ":" and the item's id path.
  std::string PathMsg(std::string_view Key) const;

  TSettItem* FOwner;
};

class TBoolXCfgTool : public TBaseXCfgTool {
public:
  using TBaseXCfgTool::TBaseXCfgTool;
  int32_t FGetBitMask() const;
  std::string FGetLowStr() const;
  std::string FGetHighStr() const;
  void FSetBitMask(int32_t N);

  bool TestValue(std::string& NV, std::string& msg) override;
  bool ReadAsBool() override;  // raises on a text that is no Boolean word
  void WriteAsBool(bool b) override;
  std::string ReadAsString() override;
  std::string ReadAsDisplayTxt() override;
  bool WriteAsDisplayTxt(const std::string& Text, std::string& msg) override;
};

class TBaseMinMaxXCfgTool : public TBaseXCfgTool {
public:
  using TBaseXCfgTool::TBaseXCfgTool;
  bool MinExist() const;
  bool MaxExist() const;
  bool MinMaxExist() const { return MinExist() && MaxExist(); }
};

class TIntXCfgTool : public TBaseMinMaxXCfgTool {
public:
  using TBaseMinMaxXCfgTool::TBaseMinMaxXCfgTool;
  // MIN ("0" when absent) and MAX ("100"); raise on a text that is no integer.
  int64_t FGetMinVal() const;
  int64_t FGetMaxVal() const;
  void FSetMinVal(int64_t N);
  void FSetMaxVal(int64_t N);
  // STEP: the resolution the device keeps (0 when absent: every whole number).
  int64_t FGetStep() const;
  void FSetStep(int64_t N);  // 0 removes it
  // An integer text (decimal, "$" or "0x" hexadecimal); decimal fractions are refused.
  bool StrToIntSmart(std::string& NV, int64_t& A) const;
  bool TestValue(std::string& NV, std::string& msg) override;
};

class TFloatXCfgTool : public TBaseMinMaxXCfgTool {
public:
  using TBaseMinMaxXCfgTool::TBaseMinMaxXCfgTool;
  // Raise when the attribute is absent; -100 / 100 when it is no number.
  double FGetMinVal() const;
  double FGetMaxVal() const;
  void FSetMinVal(double X);
  void FSetMaxVal(double X);
  int32_t FGetPrec() const;
  bool PrecExist() const;
  void FSetPrec(int32_t N);  // 0 removes it
  // STEP: the resolution the device keeps ("0.001"); a value between two steps is
  // refused, never rounded, so what is sent is what the device holds.
  double FGetStep() const;  // 0 when absent
  std::string FGetStepText() const;
  void FSetStep(std::string_view S);  // "" removes it
  TShowFormat FGetDispFormat() const;
  void FSetDispFrm(int32_t Index);  // 0 removes it

  std::string GetDeviceValue() override;
  bool TestValue(std::string& NV, std::string& msg) override;
  std::string GetHwdValue() override;
  std::string GetHwdDefValue() override;
};

class TStrXCfgTool : public TBaseXCfgTool {
public:
  using TBaseXCfgTool::TBaseXCfgTool;
  int32_t FGetMaxStrLen() const;  // MAX, 16 when absent
  // CHARS: the characters the device keeps, as ranges and single characters
  // ("A-Z0-9 "), or "CP1250" for those of code page 1250; absent: any.
  std::string FGetChars() const;
  void FSetChars(std::string_view S);  // "" removes it
  bool FGetIsPassword() const;
  void FSetMaxStrLen(int32_t N);
  void FSetIsPassword(bool B);
  bool TestValue(std::string& NV, std::string& msg) override;
};

class TSelectXCfgTool : public TBaseXCfgTool {
public:
  using TBaseXCfgTool::TBaseXCfgTool;
  std::string FGetSelectStr() const;    // ITEMS
  std::string FGetSelectDescr() const;  // ITEMDESCR
  void FSetSelectStr(std::string_view S);
  void FSetSelectDescr(std::string_view S);  // "" removes it
  std::string GetItemStr(int N) const;
  // ITEMDESCR, or ITEMS when it is empty.
  std::string GetItemDescr() const;
  // A shown text: searched in ITEMDESCR, then in ITEMS (prefix and substring too).
  int GetItemNrByText(std::string_view Text) const;
  int GetItemNr(std::string_view ItemName) const;
  // The index of the current value; a refused value gives 0 with an error message.
  int GetItemNr();

  bool TestValue(std::string& NV, std::string& msg) override;
  void FiltrLang(const std::string& Lang) override;
  std::string ReadAsDisplayTxt() override;
  bool WriteAsDisplayTxt(const std::string& Text, std::string& msg) override;
};

class TIpXCfgTool : public TBaseXCfgTool {
public:
  using TBaseXCfgTool::TBaseXCfgTool;
  bool TestValue(std::string& NV, std::string& msg) override;
};

class TCommNrXCfgTool : public TBaseXCfgTool {
public:
  using TBaseXCfgTool::TBaseXCfgTool;
  bool TestValue(std::string& NV, std::string& msg) override;
};

class TDateTimeXCfgTool : public TBaseXCfgTool {
public:
  using TBaseXCfgTool::TBaseXCfgTool;
  bool TestValue(std::string& NV, std::string& msg) override;
};

class TFileNameXCfgTool : public TBaseXCfgTool {
public:
  using TBaseXCfgTool::TBaseXCfgTool;
  std::string FGetDefaultExt() const;  // DEFAULT_EXT, ".*" when absent
  bool TestValue(std::string& NV, std::string& msg) override;
};

// The drivers' check of STR values: a text longer than MAX is cut and refused (the
// tree is then wrong), where the program's own editors cut it with a warning and
// accept it. Each driver library switches it on at start-up (its own copy of this
// unit); off by default.
void SetDriverStrCheck(bool On);
bool DriverStrCheck();

// Start-up of the unit: registers the value engines, "GROUP" and "ITEM" as node
// classes and the language group "SettingsTools" with its Polish texts. After
// InitXObject and InitVkBase.
void InitSettingsTools();
// Only the language group "SettingsTools", once per dictionary: for a program whose
// start-up registered the two node classes before this unit's (they then stay).
void InitSettingsTexts();

// The words a Boolean setting's value may be: every Boolean word of the XML dialect (the
// default), or only "1", "TAK", "YES", "-1", "TRUE" and "0", "NIE", "NO", "FALSE" in any
// letter case (a library of an older revision).
void SetShortBoolWords(bool Short);

}  // namespace corvanta
