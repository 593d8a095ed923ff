/*
 * Turns device commands into single-line text and back, and holds the command tables and the XML
 * service definition that says which commands a device offers. A command travels as
 * NAME=value,value: the builder encodes values through StrToParam, and the parser splits the text
 * first and decodes each piece with ParamToString, so a comma inside a value never counts as a
 * separator. Names and codes are matched through the tables, where an unknown entry falls back to
 * a placeholder row instead of failing. The service definition classes copy fields to and from XML
 * attributes; they reuse the parser to fill command templates and report the permission level a
 * command needs.
 */
#include "PublicCommands.h"

#include <algorithm>
#include <istream>
#include <iterator>

#include "Cp1250.h"
#include "HxStrUtils.h"
#include "InputFaults.h"
#include "ModuleVersions.h"
#include "ReplyDocument.h"

namespace corvanta {

// ---- tables -------------------------------------------------------------------------

const TCmdInfo PublicCommandTable[CommandCount] = {
    {cmUnknow, "???", svtUNKNOWN, prmNOPERM},
    {cmOPEN, "OPEN", svtUNKNOWN, prmNOPERM},
    {cmCLOSE, "CLOSE", svtUNKNOWN, prmNOPERM},
    {cmTIME_GET, "TIME_GET", svtSHOWRESULT, prmNOPERM},
    {cmTIME_SET, "TIME_SET", svtSETTIME, prmNOPERM},
    {cmDEVICESTATUS, "DEVICESTATUS", svtUNKNOWN, prmNOPERM},
    {cmCHECKONLINE, "CHECKONLINE", svtUNKNOWN, prmNOPERM},
    {cmLOGIN, "LOGIN", svtUNKNOWN, prmNOPERM},
    {cmGETVER, "GETVER", svtSHOWVERSION, prmNOPERM},
    {cmGETDEVINFO, "GETDEVINFO", svtSHOWSTATE, prmNOPERM},
    {cmREC_READLIST, "REC_READLIST", svtCOMTRADELIST, prmNOPERM},
    {cmREC_START, "REC_START", svtSTARTRECORDERDLG, prmNOPERM},
    {cmREC_CLRPICKUP, "REC_CLRPICKUP", svtCOMMAND, prmNOPERM},
    {cmREC_DELFILE, "REC_DELFILE", svtCOMMAND, prmNOPERM},
    {cmREC_ACK, "REC_ACK", svtUNKNOWN, prmNOPERM},
    {cmREC_SHIFTTOARCHIW, "REC_SHIFTTOARCHIW", svtUNKNOWN, prmNOPERM},
    {cmREC_READ, "REC_READ", svtUNKNOWN, prmNOPERM},
    {cmREC_READARCHIWFOLDERS, "REC_READARCHIWFOLDERS", svtUNKNOWN, prmNOPERM},
    {cmREC_READARCHIWLIST, "REC_READARCHIWLIST", svtUNKNOWN, prmNOPERM},
    {cmREC_DELARCHIWDAY, "REC_DELARCHIWDAY", svtUNKNOWN, prmNOPERM},
    {cmREC_DISABLE, "REC_DISABLE", svtUNKNOWN, prmNOPERM},
    {cmREC_TESTMODE, "REC_TESTMODE", svtUNKNOWN, prmNOPERM},
    {cmREC_CLR, "REC_CLR", svtUNKNOWN, prmNOPERM},
    {cmREC_BUILDMAINSPS, "REC_BUILDMAINSPS", svtCOMMAND, prmNOPERM},
    {cmREC_BUILDARCHIWSPS, "REC_BUILDARCHIWSPS", svtCOMMAND, prmNOPERM},
    {cmREC_BUILDONEARCHIWSPS, "REC_BUILDONEARCHIWSPS", svtUNKNOWN, prmNOPERM},
    {cmREC_CLEARARCHIWSPS, "REC_CLEARARCHIWSPS", svtCOMMAND, prmNOPERM},
    {cmEVENTS_GET, "EVENTS_GET", svtGETEVENT, prmNOPERM},
    {cmEVENTS_GETDEF, "EVENTS_GETDEF", svtGETEVENTDEF, prmNOPERM},
    {cmCFG_EDIT, "CFG_EDIT", svtSHOWCFG, prmNOPERM},
    {cmCFG_READ, "CFG_READ", svtCOMMAND, prmNOPERM},
    {cmCFG_WRITE, "CFG_WRITE", svtCOMMAND, prmNOPERM},
    {cmCFG_TEST, "CFG_TEST", svtUNKNOWN, prmNOPERM},
    {cmFILE_READ, "READFILE", svtEDITTEXT, prmNOPERM},
    {cmFILE_WRITE, "WRITEFILE", svtUNKNOWN, prmNOPERM},
    {cmFILE_DEL, "DELFILE", svtUNKNOWN, prmNOPERM},
    {cmFILE_CMP, "CMPFILE", svtUNKNOWN, prmNOPERM},
    {cmMEASURE_GETDEF, "MEASURE_GETDEF", svtUNKNOWN, prmNOPERM},
    {cmMEASURE_GETDATA, "MEASURE_GETDATA", svtMEASURE, prmNOPERM},
    {cmREADMEM, "READMEM", svtUNKNOWN, prmNOPERM},
    {cmWRITEMEM, "WRITEMEM", svtUNKNOWN, prmNOPERM},
};

// The position in this array is the TSterCommand value: FindSterCommand casts the index and
// SterName indexes with the code. A new entry must therefore go in at the same place here and in
// the enum.
const std::string_view SterCommandNames[SterCommandCount] = {
    "???",           "CANCEL",  "CALLBACKFUNC", "SET_GETMEM_FUNC", "GETCOMMANDLIST", "GETERRSTR",
    "ISRECCORRUPTED", "ADDDEV", "DELDEV",       "GET_DEV_DEF",     "GET_COMM_LIST",  "GET_COMM_PARAMS",
    "MODULE_NAME",   "ISNET",   "LANGUAGE",     "GERPERMISSION",   "ISCONNECTED",    "TESTFUN",
};

// Searched from the top in both directions, so row order does not matter as long as each type and
// each name occurs once; with duplicates the first row would win.
const TCRV3ServiceTypeNameItem CRV3ServiceTypeNames[CRV3ServiceTypeCount] = {
    {svtUNKNOWN, "UNKNOWN"},
    {svtCOMMAND, "COMMAND"},
    {svtSHOWRESULT, "SHOWRESULT"},
    {svtEXECSHELL, "EXECSHELL"},
    {svtEDITTEXT, "EDITTEXT"},
    {svtSHOWVERSION, "SHOWVERSION"},
    {svtSHOWSTATE, "SHOWSTATE"},
    {svtSETTIME, "SETTIME"},
    {svtGETEVENT, "GETEVENT"},
    {svtGETEVENTDEF, "GETEVENTDEF"},
    {svtSHOWCFG, "SHOWCFG"},
    {svtCOMTRADELIST, "COMTRADELIST"},
    {svtSTARTRECORDERDLG, "STARTRECORDERDLG"},
    {svtMEASURE, "MEASURE"},
    {svtGETOPENFILENAME, "GETOPENFILENAME"},
    {svtGETSAVEFILENAME, "GETSAVEFILENAME"},
    {svtVIEWTEXT, "VIEWTEXT"},
};

void FindCommand(std::string_view Name, TCmdInfo& Info) {
  for (const TCmdInfo& row : PublicCommandTable) {
    if (row.Name == Name) {
      Info = row;
      return;
    }
  }
  Info = PublicCommandTable[0];
}

// Searches by the Cmd column rather than indexing with Cmd, so the result does not depend on the
// rows following the enum's order. A code without a row gets row 0.
void FindCommand(TCommand Cmd, TCmdInfo& Info) {
  for (const TCmdInfo& row : PublicCommandTable) {
    if (row.Cmd == Cmd) {
      Info = row;
      return;
    }
  }
  Info = PublicCommandTable[0];
}

std::string GetCmdName(TCommand Cmd) {
  TCmdInfo info;
  FindCommand(Cmd, info);
  return std::string(info.Name);
}

// An unknown word and the word "UNKNOWN" give the same result, so a caller cannot tell a misspelt
// type from an explicit one.
TCRV3ServiceType StrToCRV3ServiceType(std::string_view S) {
  for (const TCRV3ServiceTypeNameItem& row : CRV3ServiceTypeNames)
    if (row.Name == S) return row.Typ;
  return svtUNKNOWN;
}

std::string CRV3ServiceTypeToStr(TCRV3ServiceType T) {
  for (const TCRV3ServiceTypeNameItem& row : CRV3ServiceTypeNames)
    if (row.Typ == T) return std::string(row.Name);
  return "UNKNOWN";
}

// ---- parameter values ------------------------------------------------------------------

namespace {

// Bytes that the receiver would take for a quote, a separator or an escape.
bool IsReservedByte(char c) {
  // "/" has to be in the set because it starts an escape: left raw inside quotes, a value such as
  // a/2C would come back as "a,".
  switch (c) {
    case '"': case ',': case '/': case '=': case '\'': case '\r': case '\n':
      return true;
    default:
      return false;
  }
}

// Returns -1 for anything that is not a hex digit. Lower case is accepted when reading, although
// StrToParam writes upper case only.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Encodes one value for a command text. Each reserved byte becomes "/" and two hex digits, and the
// whole is then put in quotes: a,b gives "a/2Cb" with the quotes, while abc stays bare. Bytes
// outside the reserved set, including those above 127, pass unchanged, so the text's encoding is
// left alone.
std::string StrToParam(std::string_view S) {
  // An empty value is written as a pair of quotes so that it still shows as a parameter;
  // ParamToString turns the pair back into empty text.
  if (S.empty()) return "\"\"";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(S.size() + 2);
  bool escaped = false;
  for (char c : S) {
    // Command texts are passed to drivers as zero-terminated strings, so a NUL would cut the
    // command short; the value is refused instead.
    if (c == '\0') throw ECmdParam("A command parameter cannot hold a NUL byte");
    if (IsReservedByte(c)) {
      const auto b = static_cast<unsigned char>(c);
      out.push_back('/');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
      escaped = true;
    } else {
      out.push_back(c);
    }
  }
  // The quotes tell ParamToString to decode. A bare result can never be mistaken for a quoted one,
  // since a quote in the value is itself escaped and sets the flag.
  return escaped ? "\"" + out + "\"" : out;
}

// Reverses StrToParam. Text that is not enclosed in quotes is returned as it stands, slashes
// included, so a bare a/2C stays a/2C; only a quoted one is decoded, to "a,". A lone quote counts
// as empty.
std::string ParamToString(std::string_view S) {
  if (S == "\"") return {};
  if (S.size() < 2 || S.front() != '"' || S.back() != '"') return std::string(S);
  const std::string_view body = S.substr(1, S.size() - 2);
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    if (body[i] != '/') {
      out.push_back(body[i++]);
      continue;
    }
    // An incomplete escape ends the value: with the body ab/4 only one character follows the
    // slash, so the result is ab and the 4 is lost as well.
    if (body.size() - i - 1 < 2) break;  // fewer than two characters before the closing quote
    const int hi = HexDigit(body[i + 1]);
    const int lo = HexDigit(body[i + 2]);
    if (hi >= 0 && lo >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 3;
    } else {
      // Moving on by one character lets the next one start an escape of its own: //2C drops the
      // first slash and then decodes /2C to a comma, and /zz gives zz.
      ++i;  // the "/" is dropped; what follows is read as ordinary text
    }
  }
  return out;
}

// The pieces keep their quotes and escapes; the caller decodes each one afterwards. Decoding
// before the split would turn an escaped comma into a separator.
void SplitParams(std::string_view Text, std::vector<std::string>& Pieces, char Delim) {
  StrToStringList(Text, Pieces, Delim);
}

// ---- builder ----------------------------------------------------------------------------

namespace {

// The first value is preceded by "=" and the following ones by ",": READFILE with the values a,b
// and c gives READFILE="a/2Cb",c. Name is copied without escaping, so it must not contain "="
// itself.
std::string Join(std::string_view Name, std::initializer_list<std::string_view> Values) {
  std::string out(Name);
  char sep = '=';
  for (std::string_view v : Values) {
    out.push_back(sep);
    out += StrToParam(v);
    sep = ',';
  }
  return out;
}

// A code at or past the end of the table takes the unknown entry's text, which keeps the index
// inside the array.
std::string_view SterName(TSterCommand SCmd) {
  return SCmd < SterCommandCount ? SterCommandNames[SCmd] : SterCommandNames[scmUNKNOWN];
}

}  // namespace

std::string TCmdBldr::CommandText(std::string_view Name, std::string_view P1) { return Join(Name, {P1}); }
// Without values the text is the bare name with no "=", which LoadFromCommand recognises as a
// command without parameters.
std::string TCmdBldr::CommandText(TCommand Cmd) { return GetCmdName(Cmd); }
std::string TCmdBldr::CommandText(TCommand Cmd, std::string_view P1) { return Join(GetCmdName(Cmd), {P1}); }
std::string TCmdBldr::CommandText(TCommand Cmd, std::string_view P1, std::string_view P2) {
  return Join(GetCmdName(Cmd), {P1, P2});
}
std::string TCmdBldr::CommandText(TCommand Cmd, std::string_view P1, std::string_view P2, std::string_view P3) {
  return Join(GetCmdName(Cmd), {P1, P2, P3});
}
std::string TCmdBldr::CommandText(TCommand Cmd, std::string_view P1, std::string_view P2, std::string_view P3,
                        std::string_view P4) {
  return Join(GetCmdName(Cmd), {P1, P2, P3, P4});
}
// The stream's content becomes the second parameter. It is encoded separately and joined with a
// comma by hand; an empty stream adds an empty quoted value.
std::string TCmdBldr::CommandText(TCommand Cmd, std::string_view P1, std::istream& Data) {
  return Join(GetCmdName(Cmd), {P1}) + "," + StreamToParam(Data);
}
std::string TCmdBldr::CommandText(TSterCommand SCmd) { return std::string(SterName(SCmd)); }
std::string TCmdBldr::CommandText(TSterCommand SCmd, std::string_view P1) { return Join(SterName(SCmd), {P1}); }
// Join takes views, and the temporary string from to_string lives until the end of the full
// expression, so the view stays valid for the whole call.
std::string TCmdBldr::CommandText(TSterCommand SCmd, int32_t P1) { return Join(SterName(SCmd), {std::to_string(P1)}); }
std::string TCmdBldr::CommandText(TSterCommand SCmd, std::string_view P1, std::string_view P2) {
  return Join(SterName(SCmd), {P1, P2});
}
std::string TCmdBldr::CommandText(TSterCommand SCmd, std::string_view P1, std::string_view P2, std::string_view P3,
                        std::string_view P4) {
  return Join(SterName(SCmd), {P1, P2, P3, P4});
}
// Sends the address as an unsigned, pointer-wide decimal, the form the driver interface lays down
// for SET_GETMEM_FUNC and CALLBACKFUNC. It only means something inside the same process.
std::string TCmdBldr::CommandText(TSterCommand SCmd, const void* P1) {
  return Join(SterName(SCmd), {std::to_string(reinterpret_cast<uintptr_t>(P1))});
}

// Reads the whole stream from its start, wherever the caller left the position. The state is
// cleared first because seekg does nothing on a stream whose fail bit is set. The content goes
// through StrToParam, so a NUL byte in it throws ECmdParam.
std::string TCmdBldr::StreamToParam(std::istream& Data) {
  Data.clear();
  Data.seekg(0);
  const std::string bytes{std::istreambuf_iterator<char>(Data), std::istreambuf_iterator<char>()};
  return StrToParam(bytes);
}

// ---- parser -------------------------------------------------------------------------------

TSterCommand TCmdParser::FindSterCommand(std::string_view Name) {
  // The index found is the enum value, so this relies on SterCommandNames following the order of
  // TSterCommand.
  for (int i = 0; i < SterCommandCount; ++i)
    if (SterCommandNames[i] == Name) return static_cast<TSterCommand>(i);
  return scmUNKNOWN;
}

// Looks the name up in both command tables; a name found in one leaves the other code at its
// unknown value. The name is stored as given even if neither table has it, so BildCommand can
// still reproduce a command this module does not know.
void TCmdParser::FSetCommandName(std::string_view Name) {
  Clear();
  FCommandName.assign(Name);
  TCmdInfo info;
  FindCommand(Name, info);
  FCommand = info.Cmd;
  FSterCommand = FindSterCommand(Name);
}

void TCmdParser::FSetCommand(TCommand Cmd) {
  Clear();
  FCommand = Cmd;
  FSterCommand = scmUNKNOWN;
  FCommandName = GetCmdName(Cmd);
}

// Checks for a minimum only; surplus parameters are accepted.
void TCmdParser::NeedParams(size_t Count) const {
  if (Params.size() < Count) throw Exception(TooFewText(FCommandName, TListItems::Parameters, Params.size(), Count));
}

// Index counts from 0, so reading Params[2] needs three parameters; a missing one throws instead
// of reading past the end. The reference lasts only until Params changes.
const std::string& TCmdParser::Param(size_t Index) const {
  NeedParams(Index + 1);
  return Params[Index];
}

// Replaces the parser's whole content with the command in Text. For READFILE="a/2Cb",c the name is
// READFILE and Params holds a,b and c, already decoded.
void TCmdParser::LoadFromCommand(std::string_view Text) {
  Clear();
  // Only the first "=" separates name from parameters; a later raw one stays in its parameter, so
  // N=a=b has the single value a=b.
  const size_t eq = Text.find('=');
  if (eq == std::string_view::npos) {
    FSetCommandName(Text);
  } else {
    FSetCommandName(Text.substr(0, eq));
    std::vector<std::string> pieces;
    SplitParams(Text.substr(eq + 1), pieces);
    Params.reserve(pieces.size());
    for (const std::string& p : pieces) Params.push_back(ParamToString(p));
  }
  // Reply and error text of an earlier command must not be taken for results of the one just
  // loaded.
  OutStr.clear();
  ErrStr.clear();
}

// Encodes the decoded parameters again, so loading the result gives the same values. The text
// itself may differ from what was loaded: a needlessly quoted "ab" comes out as bare ab.
std::string TCmdParser::BildCommand() const {
  std::string out = FCommandName;
  char sep = '=';
  for (const std::string& p : Params) {
    out.push_back(sep);
    out += StrToParam(p);
    sep = ',';
  }
  return out;
}

// Joins the values without escaping, for readable text. It cannot be relied on for parsing: the
// two values a,b and c give N=a,b,c, which would load as three.
std::string TCmdParser::BildCommandAsText() const {
  std::string out = FCommandName;
  char sep = '=';
  for (const std::string& p : Params) {
    out.push_back(sep);
    out += p;
    sep = ',';
  }
  return out;
}

// Accepts the reply in two forms, a bare 1 or ISRECCORRUPTED=1; any other value counts as not
// corrupted.
bool IsRecCorruptedReply(std::string_view Reply) {
  if (Reply == "1") return true;
  std::string name, value;
  SplitNameValue(std::string(Reply), name, value);
  return name == "ISRECCORRUPTED" && value == "1";
}

// Text shorter than three bytes simply compares unequal, since substr from position 0 does not
// throw.
bool IsUtf8Document(std::string_view Value) { return Value.substr(0, 3) == "\xEF\xBB\xBF"; }

// Converts a whole command from UTF-8 to code page 1250 without decoding its parameters. Documents
// marked as UTF-8 are copied byte for byte, so one command can carry both a converted file name
// and an untouched XML document.
std::string CommandTextToCp1250(std::string_view Text) {
  // Outside a value "=" and "," are always raw separators, so every piece converts on
  // its own; a piece is a document when its value (inside the quotes) begins with the mark.
  std::string out;
  out.reserve(Text.size());
  size_t start = 0;
  bool inParams = false;
  while (start <= Text.size()) {
    // The first piece is the command name and ends at "="; after that only commas separate. In
    // N=x,y the pieces are N, x and y, and each separator is copied to the output as found.
    size_t end = Text.find(inParams ? ',' : '=', start);
    if (end == std::string_view::npos) end = Text.size();
    const std::string_view piece = Text.substr(start, end - start);
    // The piece is still in its encoded form, so a document whose text needed escaping has a quote
    // in front of its mark; both positions are tested.
    const bool document = IsUtf8Document(piece) || (inParams && piece.size() > 0 && piece[0] == '"' &&
                                                     IsUtf8Document(piece.substr(1)));
    out += document ? std::string(piece) : Utf8ToCp1250(piece);
    if (end == Text.size()) break;
    out.push_back(Text[end]);
    start = end + 1;
    inParams = true;
  }
  return out;
}

// Expects decoded parameters, as LoadFromCommand leaves them: the mark is looked for at the very
// start of the value, where a quote would hide it.
void ParamsFromCp1250(std::vector<std::string>& Params) {
  for (std::string& p : Params)
    if (!IsUtf8Document(p)) p = Cp1250ToUtf8(p);
}

// ---- service definition -------------------------------------------------------------------

namespace {

// In both word lists the position is the enum value that the Str functions below cast to and from,
// and entry 0 doubles as the fallback.
constexpr std::string_view kContenerTypeNames[] = {"UNKNOWN", "COMTRADE", "EVENTS"};
constexpr std::string_view kStatusItemTypeNames[] = {"UNKNOWN", "CLAMP", "SLAMP", "VALUE", "TEXT"};

// An unknown word gives 0, the same as "UNKNOWN". The result is a uint8_t, so a list may not
// exceed 256 words.
template <size_t N>
uint8_t IndexOfWord(const std::string_view (&Words)[N], std::string_view S) {
  for (size_t i = 0; i < N; ++i)
    if (Words[i] == S) return static_cast<uint8_t>(i);
  return 0;
}

// An index beyond the list gives word 0 rather than reading outside the array.
template <size_t N>
std::string_view WordOf(const std::string_view (&Words)[N], uint8_t Index) {
  return Index < N ? Words[Index] : Words[0];
}

// Optional attributes: written while the field has its value, removed otherwise (a
// loaded attribute would otherwise survive the save).
void SetFlag(TLhXMLNode& n, std::string_view Name, bool Value) { n.AttribSetOrClr(Name, !Value, std::string_view("1")); }
// Empty text removes the attribute, so an empty value and an absent one are the same in the saved
// XML.
void SetText(TLhXMLNode& n, std::string_view Name, const std::string& Value) {
  n.AttribSetOrClr(Name, Value.empty(), std::string_view(Value));
}

}  // namespace

TCRV3ContenerType StrToContenerType(std::string_view S) {
  return static_cast<TCRV3ContenerType>(IndexOfWord(kContenerTypeNames, S));
}
TCRV3StatusItemType StrToStatusItemType(std::string_view S) {
  return static_cast<TCRV3StatusItemType>(IndexOfWord(kStatusItemTypeNames, S));
}
std::string_view ContenerTypeToStr(TCRV3ContenerType T) { return WordOf(kContenerTypeNames, T); }
std::string_view StatusItemTypeToStr(TCRV3StatusItemType T) { return WordOf(kStatusItemTypeNames, T); }

// Copies the fields into the node's attributes; ExecAttrib does the reverse. Permission, type and
// caption are written in every case, the other fields only while they are set. An attribute added
// here needs the same name in ExecAttrib, or its value is lost on loading.
void TCRV3ServiceDefItem::ReadUserField() {
  TXObject::ReadUserField();
  AttribSet("PERMISSION", PermissionToStr(Permission));
  AttribSet("CMD_TYPE", CRV3ServiceTypeToStr(CRV3ServiceType));
  AttribSet("CAPTION", Caption);
  SetFlag(*this, "CONFIRM", Confirmate);
  SetFlag(*this, "ENABIFNCONN", EnableIfNoConnect);
  SetFlag(*this, "SERVICE", ServiceModeReq);
  SetText(*this, "FILENAME", FileName);
  SetText(*this, "RMTFILENAME", RmtFileName);
  SetText(*this, "CONTENERNAME", ContenerName);
  SetText(*this, "CFGNAME", CfgName);
  SetText(*this, "CMP_PAR", SvtCmdFormatStr);
  SetText(*this, "INP_TEXT", InputMsgTxt);
  SetFlag(*this, "INI_FORMAT", ForceIniFileFormat);
  SetFlag(*this, "DONT_REC_SEND", DontSendRecive);
  SetFlag(*this, "ZIP_FILE", ZipFile);
}

// Takes one attribute at a time, after the base class has had it. Names not listed here change no
// field of this class, and a field whose attribute is absent keeps the value it had.
void TCRV3ServiceDefItem::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "PERMISSION") Permission = StrToPermission(Value);
  else if (Name == "CMD_TYPE") CRV3ServiceType = StrToCRV3ServiceType(Value);
  else if (Name == "CAPTION") Caption = Value;
  else if (Name == "CONFIRM") Confirmate = AttrToBool(Value);
  else if (Name == "ENABIFNCONN") EnableIfNoConnect = AttrToBool(Value);
  else if (Name == "SERVICE") ServiceModeReq = AttrToBool(Value);
  else if (Name == "FILENAME") FileName = Value;
  else if (Name == "RMTFILENAME") RmtFileName = Value;
  else if (Name == "CONTENERNAME") ContenerName = Value;
  else if (Name == "CFGNAME") CfgName = Value;
  else if (Name == "CMP_PAR") SvtCmdFormatStr = Value;
  else if (Name == "INP_TEXT") InputMsgTxt = Value;
  else if (Name == "INI_FORMAT") ForceIniFileFormat = AttrToBool(Value);
  else if (Name == "DONT_REC_SEND") DontSendRecive = AttrToBool(Value);
  else if (Name == "ZIP_FILE") ZipFile = AttrToBool(Value);
}

// Builds the command from a template of parameters. With the template %F,1 and a callback that
// returns a,b for %F, the parameters become "a/2Cb",1 after the command name. The callback
// receives the whole parameter, including the percent sign.
void TCRV3ServiceDefItem::BildSvtCmdCommand(std::string& Result, const TGetParamValue& GetParamValue) const {
  TCmdParser parser;
  parser.LoadFromCommand(FGetCommandName() + "=" + SvtCmdFormatStr);
  // Values are put in between decoding and encoding, so BildCommand escapes any commas or quotes
  // they contain and they cannot split into extra parameters. The test sees the decoded value, and
  // a percent sign further inside a parameter is left alone.
  for (std::string& p : parser.Params)
    if (!p.empty() && p.front() == '%') p = GetParamValue(p);
  Result = parser.BildCommand();
}

void TCRV3ServiceDefNode::ReadUserField() {
  TXObject::ReadUserField();
  AttribSet("CAPTION", Caption);
}

void TCRV3ServiceDefNode::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "CAPTION") Caption = Value;
}

// Children are held by the XML base under one common type, hence the typed access; LevelOf checks
// the child's type before it asks for an item.
TCRV3ServiceDefItem* TCRV3ServiceDefNode::FGetItem(size_t Index) const {
  return ChildAs<TCRV3ServiceDefItem>(*this, Index);
}

// Type and caption are written in every case; action names and flags appear only when set, so the
// saved node lists just the abilities the container has.
void TCRV3ContenerDef::ReadUserField() {
  TXObject::ReadUserField();
  AttribSet("TYPE", ContenerTypeToStr(ContenerType));
  AttribSet("CAPTION", Caption);
  SetText(*this, "DELACTION", DelActName);
  SetText(*this, "ACKACTION", AckActName);
  SetText(*this, "READFILEACTION", ReadFileActName);
  SetFlag(*this, "REC_STATE_MODE", IsRecStateMode);
  SetFlag(*this, "CAN_DEL_ALL", CanDelAll);
  SetFlag(*this, "CAN_ACK_ALL", CanAckAll);
  SetFlag(*this, "CAN_DISABLE", CanDisable);
  SetFlag(*this, "CAN_TEST", CanTest);
  SetFlag(*this, "ISARCHIW", ArchiwExists);
}

void TCRV3ContenerDef::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "TYPE") ContenerType = StrToContenerType(Value);
  else if (Name == "CAPTION") Caption = Value;
  else if (Name == "DELACTION") DelActName = Value;
  else if (Name == "ACKACTION") AckActName = Value;
  else if (Name == "READFILEACTION") ReadFileActName = Value;
  else if (Name == "REC_STATE_MODE") IsRecStateMode = AttrToBool(Value);
  else if (Name == "CAN_DEL_ALL") CanDelAll = AttrToBool(Value);
  else if (Name == "CAN_ACK_ALL") CanAckAll = AttrToBool(Value);
  else if (Name == "CAN_DISABLE") CanDisable = AttrToBool(Value);
  else if (Name == "CAN_TEST") CanTest = AttrToBool(Value);
  else if (Name == "ISARCHIW") ArchiwExists = AttrToBool(Value);
}

// NoColour and width 0 stand for "not set" and remove their attributes. Any other number is
// written, so a colour equal to NoColour cannot be stored.
void TCRV3StatusItemDef::ReadUserField() {
  TXObject::ReadUserField();
  AttribSet("TYPE", StatusItemTypeToStr(StatusItemType));
  AttribSet("CAPTION", Caption);
  AttribSetOrClr("COLOR_ON", ColorON == NoColour, ColorON);
  AttribSetOrClr("COLOR_OFF", ColorOFF == NoColour, ColorOFF);
  AttribSetOrClr("WIDTH", Width == 0, Width);
}

void TCRV3StatusItemDef::ExecAttrib(const std::string& Name, const std::string& Value) {
  TXObject::ExecAttrib(Name, Value);
  if (Name == "TYPE") StatusItemType = StrToStatusItemType(Value);
  else if (Name == "CAPTION") Caption = Value;
  else if (Name == "COLOR_ON") ColorON = AttrToInt(Value);
  else if (Name == "COLOR_OFF") ColorOFF = AttrToInt(Value);
  else if (Name == "WIDTH") Width = AttrToInt(Value);
}

// The definition's direct children are a mix of nodes, containers, status items and items under
// one index range. These tests tell which typed getter suits an index.
bool TCRV3ServiceDef::IsNode(size_t Index) const { return ChildIs<TCRV3ServiceDefNode>(*this, Index); }
bool TCRV3ServiceDef::IsContener(size_t Index) const { return ChildIs<TCRV3ContenerDef>(*this, Index); }
bool TCRV3ServiceDef::IsStatusItem(size_t Index) const { return ChildIs<TCRV3StatusItemDef>(*this, Index); }
TCRV3ServiceDefNode* TCRV3ServiceDef::FGetNItem(size_t Index) const {
  return ChildAs<TCRV3ServiceDefNode>(*this, Index);
}
TCRV3ContenerDef* TCRV3ServiceDef::FGetCItem(size_t Index) const { return ChildAs<TCRV3ContenerDef>(*this, Index); }
TCRV3StatusItemDef* TCRV3ServiceDef::FGetSItem(size_t Index) const {
  return ChildAs<TCRV3StatusItemDef>(*this, Index);
}
bool TCRV3ServiceDef::IsItem(size_t Index) const { return ChildIs<TCRV3ServiceDefItem>(*this, Index); }
TCRV3ServiceDefItem* TCRV3ServiceDef::FGetItem(size_t Index) const { return ChildAs<TCRV3ServiceDefItem>(*this, Index); }

// Returns the highest permission among the items that match the command, so the strictest entry
// decides when a command is listed several times. An empty CfgName matches every configuration.
// Without a match the result is prmNOPERM, the same as for an item that demands nothing. std::max
// compares the enum values, so TPermission must be ordered from weakest to strongest.
TPermission TCRV3ServiceDef::LevelOf(std::string_view Command, std::string_view CfgName) const {
  TPermission level = prmNOPERM;
  const auto take = [&](const TCRV3ServiceDefItem& Item) {
    if (Item.CommandName() == Command && (CfgName.empty() || Item.CfgName == CfgName))
      level = std::max(level, Item.Permission);
  };
  for (size_t i = 0; i < ChildCount(); ++i) {
    if (IsItem(i)) take(*FGetItem(i));
    if (!IsNode(i)) continue;
    const TCRV3ServiceDefNode& node = *FGetNItem(i);
    // The search goes one level down: items directly inside a node count, while a node nested in
    // another node is not entered.
    for (size_t j = 0; j < node.ChildCount(); ++j)
      if (ChildIs<TCRV3ServiceDefItem>(node, j)) take(*node.Items(j));
  }
  return level;
}

// Registers the root class and the four kinds of child that its accessors tell apart; a further
// element class needs its own registration here.
void InitPublicCommands() {
  RegisterModuleVersion("$Id: PublicCommands.cpp command text, command tables and service definition $");
  XmlRegister<TCRV3ServiceDef>(raERROR);
  XmlRegister<TCRV3ServiceDefNode>(raERROR);
  XmlRegister<TCRV3ServiceDefItem>(raERROR);
  XmlRegister<TCRV3ContenerDef>(raERROR);
  XmlRegister<TCRV3StatusItemDef>(raERROR);
}

}  // namespace corvanta
