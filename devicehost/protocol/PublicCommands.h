#pragma once
// The command text in which the host and every driver library talk, the tables of
// device commands, module commands and service types, and the service definition: the
// document through which a driver describes, per device type, its service menu,
// recordings containers and status indicators.
//
// Command text: NAME alone, or NAME=p1,p2,... with each value encoded by StrToParam.
// Host and drivers use the same TCmdBldr and TCmdParser, so what one side builds the
// other parses back to the same values. The reply setters of TCmdParser and the
// builders of the service definition are the drivers' half; they are defined in the
// driver framework library (driverframework/PublicCommandsBuilders.cpp).

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "Exception.h"
#include "PublicDef.h"
#include "XObject.h"

namespace corvanta {

// ---- tables -------------------------------------------------------------------------

enum TCommand : uint8_t {
  cmUnknow, cmOPEN, cmCLOSE, cmTIME_GET, cmTIME_SET, cmDEVICESTATUS, cmCHECKONLINE, cmLOGIN, cmGETVER,
  cmGETDEVINFO, cmREC_READLIST, cmREC_START, cmREC_CLRPICKUP, cmREC_DELFILE, cmREC_ACK, cmREC_SHIFTTOARCHIW,
  cmREC_READ, cmREC_READARCHIWFOLDERS, cmREC_READARCHIWLIST, cmREC_DELARCHIWDAY, cmREC_DISABLE, cmREC_TESTMODE,
  cmREC_CLR, cmREC_BUILDMAINSPS, cmREC_BUILDARCHIWSPS, cmREC_BUILDONEARCHIWSPS, cmREC_CLEARARCHIWSPS,
  cmEVENTS_GET, cmEVENTS_GETDEF, cmCFG_EDIT, cmCFG_READ, cmCFG_WRITE, cmCFG_TEST, cmFILE_READ, cmFILE_WRITE,
  cmFILE_DEL, cmFILE_CMP, cmMEASURE_GETDEF, cmMEASURE_GETDATA, cmREADMEM, cmWRITEMEM
};
constexpr int CommandCount = 41;

// Module commands: addressed to the driver library or to the binding of a device.
enum TSterCommand : uint8_t {
  scmUNKNOWN, scmCANCEL, scmCALLBACKFUNC, scmSET_GETMEM_FUNC, scmGET_DEVICE_DEF, scmGETERRSTR,
  scmISRECCORRUPTED, scmADDDEV, scmDELDEV, scmGET_DEV_DEF, scmGET_COMM_LIST, scmGET_COMM_PARAMS,
  scmMODULE_NAME, scmISNET, scmLANGUAGE, scmGERPERMISSION, scmISCONNECTED, scmTESTFUN
};
constexpr int SterCommandCount = 18;

enum TCRV3ServiceType : uint8_t {
  svtUNKNOWN, svtCOMMAND, svtSHOWRESULT, svtEXECSHELL, svtEDITTEXT, svtSHOWVERSION, svtSHOWSTATE, svtSETTIME,
  svtGETEVENT, svtGETEVENTDEF, svtSHOWCFG, svtCOMTRADELIST, svtSTARTRECORDERDLG, svtMEASURE,
  svtGETOPENFILENAME, svtGETSAVEFILENAME, svtVIEWTEXT
};
constexpr int CRV3ServiceTypeCount = 17;

struct TCmdInfo {
  TCommand Cmd;
  std::string_view Name;
  TCRV3ServiceType STyp;  // default service type
  TPermission Perm;
};
extern const TCmdInfo PublicCommandTable[CommandCount];
extern const std::string_view SterCommandNames[SterCommandCount];

struct TCRV3ServiceTypeNameItem {
  TCRV3ServiceType Typ;
  std::string_view Name;
};
extern const TCRV3ServiceTypeNameItem CRV3ServiceTypeNames[CRV3ServiceTypeCount];

// Row of the device command table by exact name, or by code; row 0 when none matches.
void FindCommand(std::string_view Name, TCmdInfo& Info);
void FindCommand(TCommand Cmd, TCmdInfo& Info);
// "???" for a code outside the table.
std::string GetCmdName(TCommand Cmd);
// Exact name; svtUNKNOWN when unknown. The name of a code; "UNKNOWN" outside the table.
TCRV3ServiceType StrToCRV3ServiceType(std::string_view S);
std::string CRV3ServiceTypeToStr(TCRV3ServiceType T);

// ---- parameter values ------------------------------------------------------------------

// A value that can never travel in a command text (it holds a NUL byte).
class ECmdParam : public Exception {
public:
  using Exception::Exception;
};

// Encodes one value. The reserved bytes '"' ',' '/' '=' and also '\'' CR LF (which the
// receiver takes for quotes and separators) become "/" and two upper-case hex digits,
// and the value is then put in double quotes; an empty value is written as "" so that
// it keeps its place. A NUL byte throws ECmdParam.
std::string StrToParam(std::string_view S);
// Decodes one piece: unchanged unless quoted at both ends; "/hh" (any case, any byte)
// becomes the byte; a "/" before non-hex characters is dropped; a "/" too close to the
// closing quote ends the value.
std::string ParamToString(std::string_view S);
// Cuts a parameter list into raw pieces: at Delim, CR and LF, outside '...' and "..."
// stretches; empty pieces are dropped and line ends at the start of a piece skipped.
void SplitParams(std::string_view Text, std::vector<std::string>& Pieces, char Delim = ',');

// ---- builder and parser -----------------------------------------------------------------

class TCmdBldr {
public:
  TCmdBldr() = delete;

  static std::string CommandText(std::string_view Name, std::string_view P1);  // Name is not looked up
  static std::string CommandText(TCommand Cmd);
  static std::string CommandText(TCommand Cmd, std::string_view P1);
  static std::string CommandText(TCommand Cmd, std::string_view P1, std::string_view P2);
  static std::string CommandText(TCommand Cmd, std::string_view P1, std::string_view P2, std::string_view P3);
  static std::string CommandText(TCommand Cmd, std::string_view P1, std::string_view P2, std::string_view P3,
                       std::string_view P4);
  // P1, then every byte of Data from its beginning as one value.
  static std::string CommandText(TCommand Cmd, std::string_view P1, std::istream& Data);
  static std::string CommandText(TSterCommand SCmd);
  static std::string CommandText(TSterCommand SCmd, std::string_view P1);
  static std::string CommandText(TSterCommand SCmd, const char* P1) { return CommandText(SCmd, std::string_view(P1)); }
  static std::string CommandText(TSterCommand SCmd, int32_t P1);  // signed decimal
  static std::string CommandText(TSterCommand SCmd, std::string_view P1, std::string_view P2);
  static std::string CommandText(TSterCommand SCmd, std::string_view P1, std::string_view P2, std::string_view P3,
                       std::string_view P4);
  // An address (callback, allocator) as an unsigned pointer-wide decimal.
  static std::string CommandText(TSterCommand SCmd, const void* P1);

  // The whole stream from its beginning, encoded as one value.
  static std::string StreamToParam(std::istream& Data);
};

class TCmdParser {
public:
  TCmdParser() = default;

  const std::string& CommandName() const { return FCommandName; }
  // Clears the parameters and looks the name up in both tables.
  void FSetCommandName(std::string_view Name);
  TCommand Command() const { return FCommand; }
  // Clears the parameters; the name becomes the command's, the module index 0.
  void FSetCommand(TCommand Cmd);
  TSterCommand SterCommand() const { return FSterCommand; }

  static TSterCommand FindSterCommand(std::string_view Name);
  static std::string StrToParam(std::string_view S) { return corvanta::StrToParam(S); }
  static std::string ParamToString(std::string_view S) { return corvanta::ParamToString(S); }

  void Clear() { Params.clear(); }
  // Parameter Index; a command without it fails saying how many parameters it has and
  // needs (NeedParams: at least Count).
  const std::string& Param(size_t Index) const;
  void NeedParams(size_t Count) const;
  void LoadFromCommand(std::string_view Text);
  // The command text again, every parameter encoded.
  std::string BildCommand() const;
  // The same with the parameters joined raw: a readable form, never parsed again.
  std::string BildCommandAsText() const;

  // Reply setters of the drivers; each replaces OutStr.
  void SetOutStr(std::string_view S);
  void SetOutStr(const char* S) { SetOutStr(std::string_view(S)); }
  void SetOutStr(bool Value);  // "1" / "0"
  // Every byte of the stream from its beginning.
  void SetOutStr(std::istream& Strm);
  // The object as an XML document: byte-order mark, UTF-8 header, elements in UTF-8.
  void SetOutStr(TXObject& X);
  // Every byte as two upper-case hex digits (for replies that may hold zero bytes).
  void SetOutStrFromBin(std::istream& Strm);

  std::string OutStr;
  std::string ErrStr;
  std::vector<std::string> Params;

private:
  std::string FCommandName;
  TCommand FCommand = cmUnknow;
  TSterCommand FSterCommand = scmUNKNOWN;
};

// The reply to "ISRECCORRUPTED" means "corrupted": "1", or "ISRECCORRUPTED=1".
bool IsRecCorruptedReply(std::string_view Reply);

// Command texts cross a library boundary in code page 1250. A parameter that is a
// UTF-8 document (it begins with the byte-order mark, as the XML of a configuration
// does) crosses as it is: those are the bytes of a file, not text of the program.
bool IsUtf8Document(std::string_view Value);
// The host's side: the whole command text to code page 1250, such parameters kept.
std::string CommandTextToCp1250(std::string_view Text);
// The driver's side: the decoded parameters back to UTF-8, such parameters kept.
void ParamsFromCp1250(std::vector<std::string>& Params);

// ---- service definition -------------------------------------------------------------------

enum TCRV3ContenerType : uint8_t { contUNKNOWN, contCOMTRADE, contEVENTS };
enum TCRV3StatusItemType : uint8_t { sitUNKNOWN, sitCLAMP, sitSLAMP, sitVALUE, sitTEXT };

// Index of S in the enumeration's words, compared exactly; 0 when absent.
TCRV3ContenerType StrToContenerType(std::string_view S);
TCRV3StatusItemType StrToStatusItemType(std::string_view S);
std::string_view ContenerTypeToStr(TCRV3ContenerType T);
std::string_view StatusItemTypeToStr(TCRV3StatusItemType T);

// A colour value that means "no colour".
constexpr int32_t NoColour = 16777216;

// One command of the service menu; its command name is the object name ("NAME").
class TCRV3ServiceDefItem : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "CRV3_SERV_DEF_ITEM"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  // The "NAME" value; an item without one is named after its element.
  std::string FGetCommandName() const { return NameExist() ? XName() : NodeName(); }
  std::string CommandName() const { return FGetCommandName(); }
  void FSetCommandName(std::string_view S) { FSetXName(S); }

  using TGetParamValue = std::function<std::string(const std::string& Placeholder)>;
  // The command text of the item: its parameter list with every "%..." parameter
  // replaced through GetParamValue, encoded again.
  void BildSvtCmdCommand(std::string& Result, const TGetParamValue& GetParamValue) const;

  TPermission Permission = prmNOPERM;
  TCRV3ServiceType CRV3ServiceType = svtUNKNOWN;
  std::string Caption;
  bool Confirmate = false;
  bool EnableIfNoConnect = false;
  bool ServiceModeReq = false;
  std::string FileName;
  std::string RmtFileName;
  std::string ContenerName;
  std::string CfgName;
  std::string SvtCmdFormatStr;  // parameter list in command-text form, "%..." placeholders
  std::string InputMsgTxt;
  bool ForceIniFileFormat = false;
  bool DontSendRecive = false;
  bool ZipFile = false;
};

// A group of the service menu.
class TCRV3ServiceDefNode : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "CRV3_SERV_DEF_NODE"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  TCRV3ServiceDefItem* FGetItem(size_t Index) const;
  TCRV3ServiceDefItem* Items(size_t Index) const { return FGetItem(Index); }
  // Driver side: appends a command; its options stay empty until set on the result.
  TCRV3ServiceDefItem* Add(std::string_view ACommandName, TCRV3ServiceType AServiceType, std::string_view ACaption,
                           TPermission APerm);

  std::string Caption;
};

// A recordings container; its name is the object name.
class TCRV3ContenerDef : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "CRV3_CONTENER_DEF"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  std::string ContenerName() const { return XName(); }

  TCRV3ContenerType ContenerType = contUNKNOWN;
  std::string Caption;
  std::string DelActName;
  std::string AckActName;
  std::string ReadFileActName;
  bool IsRecStateMode = false;
  bool CanDelAll = false;
  bool CanAckAll = false;
  bool CanDisable = false;
  bool CanTest = false;
  bool ArchiwExists = false;
};

// A status indicator; its name is the name of the status value that drives it.
class TCRV3StatusItemDef : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "CRV3_STATUSITEM_DEF"; }
  std::string_view TName() const override { return ClassTName(); }
  void ReadUserField() override;
  void ExecAttrib(const std::string& Name, const std::string& Value) override;

  TCRV3StatusItemType StatusItemType = sitUNKNOWN;
  std::string Caption;
  int32_t ColorON = NoColour;
  int32_t ColorOFF = NoColour;
  int32_t Width = 0;
};

// The main element: groups, containers and indicators in any order. Indexes count all
// children; test the kind first (a child of another class is an invalid-cast error).
class TCRV3ServiceDef : public TXObject {
public:
  using TXObject::TXObject;
  static std::string_view ClassTName() { return "CRV3_SERV_DEF"; }
  std::string_view TName() const override { return ClassTName(); }

  bool IsNode(size_t Index) const;
  bool IsContener(size_t Index) const;
  bool IsStatusItem(size_t Index) const;
  TCRV3ServiceDefNode* FGetNItem(size_t Index) const;
  TCRV3ContenerDef* FGetCItem(size_t Index) const;
  TCRV3StatusItemDef* FGetSItem(size_t Index) const;
  TCRV3ServiceDefNode* NItems(size_t Index) const { return FGetNItem(Index); }
  TCRV3ContenerDef* CItems(size_t Index) const { return FGetCItem(Index); }
  TCRV3StatusItemDef* SItems(size_t Index) const { return FGetSItem(Index); }

  // A command that a device window sends rather than a menu (the configuration editor's
  // CFG_WRITE), named with the level it needs: an item of the main node, which no menu
  // shows. A host that does not look for one passes it by.
  bool IsItem(size_t Index) const;
  TCRV3ServiceDefItem* FGetItem(size_t Index) const;
  // The level the definition names for Command (of the configuration CfgName when it is
  // not empty): the highest of its items, in a menu or not; NOPERM when none names one.
  TPermission LevelOf(std::string_view Command, std::string_view CfgName = {}) const;

  // Driver side: each appends at the end, in the order of the calls.
  TCRV3ServiceDefNode* AddNode(std::string_view NodeCaption);
  TCRV3ContenerDef* AddContener(std::string_view aContenerName, TCRV3ContenerType aType);
  TCRV3StatusItemDef* AddStatusItem(std::string_view aName, std::string_view aCaption,
                                    TCRV3StatusItemType aStatusItemType);
  // A window's command with the level it needs (see IsItem); its options (CFGNAME) are
  // set on the result.
  TCRV3ServiceDefItem* AddWindowCommand(std::string_view ACommandName, TPermission APerm);
};

// Start-up of the unit: version line and the five element classes in the registry.
void InitPublicCommands();

}  // namespace corvanta
