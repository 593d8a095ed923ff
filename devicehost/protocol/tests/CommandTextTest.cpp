/*
 * Checks the text form of device commands, NAME=value,value, from both ends. StrToParam escapes a
 * value, TCmdBldr or a filled TCmdParser joins values into a command, and LoadFromCommand splits
 * and decodes them again. The first tests pin exact strings for these steps, the table test ties
 * names to enum values, and the random tests check that a parsed command can be rebuilt and parsed
 * to the same values. The last test adds the code page 1250 conversion that lies between host and
 * driver. Tests share no state, and the random ones use fixed seeds so that a failure repeats.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "PublicCommands.h"

using namespace corvanta;

namespace {

struct Case {
  // A std::string rather than a C string, because one decoding case expects a value that begins
  // with a NUL byte.
  std::string in;
  std::string out;
};

// Uses a new parser per call, so nothing left from an earlier command can affect the result. The
// list is returned by value because the parser is gone when the function ends.
std::vector<std::string> Parsed(std::string_view text) {
  TCmdParser p;
  p.LoadFromCommand(text);
  return p.Params;
}

using Params = std::vector<std::string>;

}  // namespace

// A value is quoted only if it holds a reserved byte or is empty; each reserved byte becomes "/"
// and two uppercase hex digits. The comma is 0x2C, so a,b turns into "a/2Cb" with its quotes.
// Backslashes, spaces, colons and UTF-8 letters need no quoting.
TEST(CommandText, Encoding) {
  const Case cases[] = {
      {"a,b", "\"a/2Cb\""},
      {"x=1", "\"x/3D1\""},
      {"\"", "\"/22\""},
      {"a/b", "\"a/2Fb\""},
      {"C:\\Program Files\\Dev 1\\CFG.set", "C:\\Program Files\\Dev 1\\CFG.set"},
      {"Łódź", "Łódź"},
      // Bytes the receiver takes for quotes and separators are escaped as well.
      {"O'Brien.cfg", "\"O/27Brien.cfg\""},
      {"line1\r\nline2", "\"line1/0D/0Aline2\""},
      // An empty value keeps its place.
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToParam(c.in), c.out) << c.in;
  // NUL is refused instead of escaped. The length 3 is passed because a plain literal would end at
  // the NUL and test just "a".
  EXPECT_THROW(StrToParam(std::string("a\0b", 3)), ECmdParam);
  EXPECT_EQ(TCmdParser::StrToParam("a,b"), "\"a/2Cb\"");
}

// Escapes count only in text quoted at both ends, which is why abc/2C stays as it is. Hex digits
// may be in either case. A "/" without two hex digits after it is dropped and decoding goes on, so
// a/zzb gives azzb; at the end of the text the incomplete escape disappears along with its digit,
// so ab/2 gives ab.
TEST(CommandText, Decoding) {
  const Case cases[] = {
      {"\"a/2cb\"", "a,b"},
      {"\"a/2Cb\"", "a,b"},
      {"\"a/zzb\"", "azzb"},
      {"\"ab/2\"", "ab"},
      {"\"ab/\"", "ab"},
      {"\"", ""},
      {"\"\"", ""},
      {"", ""},
      {"abc/2C", "abc/2C"},
      {"\"/41\"", "A"},
      {"\"/00/FF\"", std::string("\0\xFF", 2)},
      {"\"a//2Cb\"", "a,b"},   // the first "/" is followed by "/2": dropped
      {"\"abc", "\"abc"},      // quoted at one end only
  };
  for (const Case& c : cases) EXPECT_EQ(ParamToString(c.in), c.out) << c.in;
  EXPECT_EQ(TCmdParser::ParamToString("\"x/3D1\""), "x=1");
}

TEST(CommandText, ParsingExamples) {
  TCmdParser p;
  p.LoadFromCommand("OPEN");
  EXPECT_EQ(p.CommandName(), "OPEN");
  EXPECT_EQ(p.Command(), cmOPEN);
  // The name is looked up in two tables, and the one without a match reports its unknown value.
  EXPECT_EQ(p.SterCommand(), scmUNKNOWN);
  EXPECT_TRUE(p.Params.empty());

  // Filled beforehand to show that loading a command clears both strings, so one parser can serve
  // many commands.
  p.OutStr = "old";
  p.ErrStr = "old";
  p.LoadFromCommand("OPEN=");
  EXPECT_EQ(p.Command(), cmOPEN);
  // Nothing after "=" means no parameters. One empty parameter has to be written as a pair of
  // quotes.
  EXPECT_TRUE(p.Params.empty());
  EXPECT_EQ(p.OutStr, "");
  EXPECT_EQ(p.ErrStr, "");

  p.LoadFromCommand("GETERRSTR=-17");
  EXPECT_EQ(p.Command(), cmUnknow);
  EXPECT_EQ(p.SterCommand(), scmGETERRSTR);
  EXPECT_EQ(p.Params, Params({"-17"}));

  const struct {
    std::string text;
    Params params;
  } cases[] = {
      // Empty pieces are dropped by the receiver: texts that the original built from
      // empty values still parse as they always did.
      {"X=a,,b", {"a", "b"}},
      {"X=a,b,", {"a", "b"}},
      // An unescaped apostrophe opens a quoted stretch that swallows the separators.
      {"X=O'Brien,b,c", {"O'Brien,b,c"}},
      {"X=it's,b,'c", {"it's,b,'c"}},
      // CR and LF separate and are skipped at the start of a piece.
      {"X=a\r\nb,\nc", {"a", "b", "c"}},
      {"X=\"a/2Cb\",\"\",c", {"a,b", "", "c"}},
      {"X=a=b", {"a=b"}},  // only the first "=" ends the name
      {"REC_READ=C1,\\A\\R1.CFG,D:\\X\\*,1", {"C1", "\\A\\R1.CFG", "D:\\X\\*", "1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Parsed(c.text), c.params) << c.text;
}

TEST(CommandText, BuilderExamples) {
  // CommandText accepts a TCommand, a TSterCommand or a plain name, escapes each value by itself
  // and joins them with commas. Without values there is no "=" either.
  EXPECT_EQ(TCmdBldr::CommandText(cmREC_READ, "C1", "\\A\\R1.CFG", "D:\\X\\*", "1"), "REC_READ=C1,\\A\\R1.CFG,D:\\X\\*,1");
  EXPECT_EQ(TCmdBldr::CommandText(cmOPEN), "OPEN");
  EXPECT_EQ(TCmdBldr::CommandText(cmCFG_EDIT, "CFG"), "CFG_EDIT=CFG");
  EXPECT_EQ(TCmdBldr::CommandText(cmTIME_SET, "a,b", "x=1"), "TIME_SET=\"a/2Cb\",\"x/3D1\"");
  // The empty middle value must be sent as "", because the parser drops bare empty pieces and the
  // 3 would then move into second place.
  EXPECT_EQ(TCmdBldr::CommandText(cmREC_ACK, "C1", "", "3"), "REC_ACK=C1,\"\",3");
  EXPECT_EQ(TCmdBldr::CommandText("MY_CMD", "v"), "MY_CMD=v");
  EXPECT_EQ(TCmdBldr::CommandText(static_cast<TCommand>(41)), "???");
  EXPECT_EQ(TCmdBldr::CommandText(scmGETERRSTR, -17), "GETERRSTR=-17");
  EXPECT_EQ(TCmdBldr::CommandText(scmDELDEV), "DELDEV");
  // The text sent can differ from the enum's name, as here, so the expected strings must come from
  // the table and not from the identifiers.
  EXPECT_EQ(TCmdBldr::CommandText(scmGET_DEVICE_DEF, "MRLN"), "GETCOMMANDLIST=MRLN");
  EXPECT_EQ(TCmdBldr::CommandText(scmLANGUAGE, "English", "1"), "LANGUAGE=English,1");
  // Handles and addresses are unsigned and pointer-wide.
  const uintptr_t window = 3000000000u;
  // 3000000000 is above 2147483647, the largest signed 32-bit number, so a signed conversion on
  // the way would show up as a negative value. Semicolons are not reserved, so the connection
  // string stays unquoted.
  EXPECT_EQ(TCmdBldr::CommandText(scmADDDEV, "MRLN", std::to_string(window), "7", "OTCP;10.0.0.5;8040"),
            "ADDDEV=MRLN,3000000000,7,OTCP;10.0.0.5;8040");
  EXPECT_EQ(TCmdBldr::CommandText(scmCALLBACKFUNC, reinterpret_cast<const void*>(uintptr_t{0x80000000u})),
            "CALLBACKFUNC=2147483648");
  if constexpr (sizeof(uintptr_t) == 8) {
    EXPECT_EQ(TCmdBldr::CommandText(scmSET_GETMEM_FUNC, reinterpret_cast<const void*>(uintptr_t{0x7FFF12345678u})),
              "SET_GETMEM_FUNC=140733498807928");
  }
  // A stream becomes one single parameter: its "=", comma, CR and LF turn into /3D, /2C, /0D and
  // /0A.
  std::istringstream data("k1=v1,k2\r\n");
  data.seekg(3);  // the whole stream is sent whatever its position
  EXPECT_EQ(TCmdBldr::CommandText(cmCFG_WRITE, "CFG", data), "CFG_WRITE=CFG,\"k1/3Dv1/2Ck2/0D/0A\"");
  std::istringstream withNul(std::string("a\0b", 3));
  EXPECT_THROW(TCmdBldr::CommandText(cmCFG_WRITE, "CFG", withNul), ECmdParam);
}

TEST(CommandText, ParserRebuild) {
  TCmdParser p;
  p.LoadFromCommand("REC_READ=C1,\"a/2Cb\",x");
  EXPECT_EQ(p.BildCommand(), "REC_READ=C1,\"a/2Cb\",x");
  // This form joins the decoded values without quotes. The comma inside a,b now looks like a
  // separator, so the text would parse as four values instead of three and cannot stand in for
  // BildCommand.
  EXPECT_EQ(p.BildCommandAsText(), "REC_READ=C1,a,b,x");
  // Choosing a command empties Params, so parameters have to be assigned after this call, not
  // before.
  p.FSetCommand(cmGETVER);
  EXPECT_EQ(p.CommandName(), "GETVER");
  EXPECT_EQ(p.SterCommand(), scmUNKNOWN);
  EXPECT_TRUE(p.Params.empty());
  EXPECT_EQ(p.BildCommand(), "GETVER");
  p.Params = {"", "a"};
  EXPECT_EQ(p.BildCommand(), "GETVER=\"\",a");
  // Setting the name searches both tables again, so the earlier cmGETVER is replaced by the
  // unknown value.
  p.FSetCommandName("ISCONNECTED");
  EXPECT_EQ(p.Command(), cmUnknow);
  EXPECT_EQ(p.SterCommand(), scmISCONNECTED);
  p.FSetCommandName("???");  // row 0 of both tables
  EXPECT_EQ(p.Command(), cmUnknow);
  EXPECT_EQ(p.SterCommand(), scmUNKNOWN);
}

TEST(CommandText, Tables) {
  for (int i = 0; i < CommandCount; ++i) {
    const TCmdInfo& row = PublicCommandTable[i];
    // A row's position equals its enum value, so a new command must be inserted at the matching
    // index. The lookups below, by name and by value, must lead back to the same row.
    EXPECT_EQ(row.Cmd, i);
    EXPECT_EQ(row.Perm, prmNOPERM);
    TCmdInfo info;
    FindCommand(row.Name, info);
    EXPECT_EQ(info.Cmd, row.Cmd) << row.Name;
    FindCommand(row.Cmd, info);
    EXPECT_EQ(info.Name, row.Name);
  }
  // Includes names that differ from their enum, such as READFILE for cmFILE_READ. The last two
  // rows show that lookup is case-sensitive and that a miss yields the unknown command and service
  // type.
  const struct {
    std::string name;
    TCommand cmd;
    TCRV3ServiceType styp;
  } rows[] = {
      {"OPEN", cmOPEN, svtUNKNOWN},
      {"TIME_GET", cmTIME_GET, svtSHOWRESULT},
      {"GETDEVINFO", cmGETDEVINFO, svtSHOWSTATE},
      {"REC_READLIST", cmREC_READLIST, svtCOMTRADELIST},
      {"REC_START", cmREC_START, svtSTARTRECORDERDLG},
      {"REC_CLEARARCHIWSPS", cmREC_CLEARARCHIWSPS, svtCOMMAND},
      {"EVENTS_GETDEF", cmEVENTS_GETDEF, svtGETEVENTDEF},
      {"READFILE", cmFILE_READ, svtEDITTEXT},
      {"CMPFILE", cmFILE_CMP, svtUNKNOWN},
      {"MEASURE_GETDATA", cmMEASURE_GETDATA, svtMEASURE},
      {"WRITEMEM", cmWRITEMEM, svtUNKNOWN},
      {"open", cmUnknow, svtUNKNOWN},
      {"", cmUnknow, svtUNKNOWN},
  };
  for (const auto& r : rows) {
    TCmdInfo info;
    FindCommand(r.name, info);
    EXPECT_EQ(info.Cmd, r.cmd) << r.name;
    EXPECT_EQ(info.STyp, r.styp) << r.name;
  }
  EXPECT_EQ(GetCmdName(static_cast<TCommand>(41)), "???");
  EXPECT_EQ(GetCmdName(cmFILE_WRITE), "WRITEFILE");

  // The index of a text here is its enum value. A new TSterCommand needs its text at the same
  // index, since the loop below runs to SterCommandCount.
  const char* ster[] = {"???", "CANCEL", "CALLBACKFUNC", "SET_GETMEM_FUNC", "GETCOMMANDLIST", "GETERRSTR",
                        "ISRECCORRUPTED", "ADDDEV", "DELDEV", "GET_DEV_DEF", "GET_COMM_LIST", "GET_COMM_PARAMS",
                        "MODULE_NAME", "ISNET", "LANGUAGE", "GERPERMISSION", "ISCONNECTED", "TESTFUN"};
  for (int i = 0; i < SterCommandCount; ++i) {
    EXPECT_EQ(TCmdParser::FindSterCommand(ster[i]), i) << ster[i];
    EXPECT_EQ(TCmdBldr::CommandText(static_cast<TSterCommand>(i)), ster[i]);
  }
  // Lookup needs the whole name: one extra letter after GERPERMISSION is enough to miss.
  EXPECT_EQ(TCmdParser::FindSterCommand("GERPERMISSIONS"), scmUNKNOWN);
  EXPECT_EQ(TCmdParser::FindSterCommand("cancel"), scmUNKNOWN);

  const char* svt[] = {"UNKNOWN", "COMMAND", "SHOWRESULT", "EXECSHELL", "EDITTEXT", "SHOWVERSION",
                       "SHOWSTATE", "SETTIME", "GETEVENT", "GETEVENTDEF", "SHOWCFG", "COMTRADELIST",
                       "STARTRECORDERDLG", "MEASURE", "GETOPENFILENAME", "GETSAVEFILENAME", "VIEWTEXT"};
  for (int i = 0; i < CRV3ServiceTypeCount; ++i) {
    EXPECT_EQ(StrToCRV3ServiceType(svt[i]), i);
    EXPECT_EQ(CRV3ServiceTypeToStr(static_cast<TCRV3ServiceType>(i)), svt[i]);
  }
  // A value outside the enum's range is given the text of entry 0 instead of failing.
  EXPECT_EQ(CRV3ServiceTypeToStr(static_cast<TCRV3ServiceType>(200)), "UNKNOWN");
  EXPECT_EQ(StrToCRV3ServiceType("command"), svtUNKNOWN);
}

// Any list of values without NUL bytes, empty ones included, comes back unchanged,
// whichever side builds the text.
TEST(CommandText, BuildParseProperty) {
  std::mt19937 rng(20261212);
  // Mixes reserved characters with ones that pass unescaped, such as the backslash, percent sign,
  // space, colon and semicolon.
  const std::string special = "\",/='\r\n\\% ;:";
  auto randomValue = [&]() {
    std::string v;
    const int len = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int i = 0; i < len; ++i) {
      // About one character in three comes from the special set, so escapes are frequent. The
      // others range from 1 to 255, leaving out NUL, which StrToParam rejects.
      if (std::uniform_int_distribution<int>(0, 2)(rng) == 0)
        v.push_back(special[std::uniform_int_distribution<size_t>(0, special.size() - 1)(rng)]);
      else
        v.push_back(static_cast<char>(std::uniform_int_distribution<int>(1, 255)(rng)));
    }
    return v;
  };
  for (int round = 0; round < 5000; ++round) {
    Params values(std::uniform_int_distribution<size_t>(0, 6)(rng));
    for (std::string& v : values) v = randomValue();

    TCmdParser built;
    // Must come before Params is assigned, because it clears the list.
    built.FSetCommand(cmREC_READ);
    built.Params = values;
    const std::string text = built.BildCommand();
    ASSERT_EQ(text.find('\0'), std::string::npos);
    ASSERT_EQ(Parsed(text), values) << text;

    // The builder takes its values as separate arguments, so the comparison is written for one
    // list size. With sizes 0 to 6 equally likely, roughly 700 of the 5000 rounds reach it.
    if (values.size() == 4) {
      ASSERT_EQ(TCmdBldr::CommandText(cmREC_READ, values[0], values[1], values[2], values[3]), text);
    }
    for (const std::string& v : values) ASSERT_EQ(ParamToString(StrToParam(v)), v);
  }
}

TEST(CommandText, RecCorruptedReply) {
  // A reply means corrupted only when its value is exactly 1, either bare or after
  // ISRECCORRUPTED=. An empty reply, another name or 11 does not.
  const struct {
    std::string reply;
    bool corrupted;
  } cases[] = {
      {"1", true},  {"ISRECCORRUPTED=1", true}, {"0", false}, {"ISRECCORRUPTED=0", false},
      {"", false},  {"OTHER=1", false},         {"11", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRecCorruptedReply(c.reply), c.corrupted) << c.reply;
}

// Whatever arrives, parsing ends with some list of values and a rebuild that parses to
// the same list.
TEST(CommandText, ArbitraryTextsParse) {
  std::mt19937 rng(7);
  const std::string alphabet = "\",/='\r\nAZaz09/2C%";
  for (int round = 0; round < 20000; ++round) {
    std::string text = "X=";
    const int len = std::uniform_int_distribution<int>(0, 24)(rng);
    for (int i = 0; i < len; ++i) {
      // Three characters in four come from the small alphabet of quotes, slashes, separators and
      // hex digits, so that whole and broken escapes turn up often.
      text.push_back(std::uniform_int_distribution<int>(0, 3)(rng) == 0
                         ? static_cast<char>(std::uniform_int_distribution<int>(1, 255)(rng))
                         : alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)]);
    }
    TCmdParser p;
    p.LoadFromCommand(text);
    bool hasNul = false;
    for (const std::string& v : p.Params) hasNul = hasNul || v.find('\0') != std::string::npos;
    if (hasNul) {
      EXPECT_THROW(p.BildCommand(), ECmdParam);  // "/00" decodes to a NUL, which cannot be sent on
      continue;
    }
    // Compares the lists and not the texts, since a rebuild may be spelled differently: X=a,,b
    // comes back as X=a,b.
    ASSERT_EQ(Parsed(p.BildCommand()), p.Params) << text;
  }
}

TEST(CommandText, DocumentParametersCrossTheBoundaryUnconverted) {
  // The three leading bytes are the UTF-8 byte-order mark. A parameter that begins with them is
  // treated as a document and keeps its UTF-8 bytes.
  const std::string doc = "\xEF\xBB\xBF<?xml version=\"1.0\"?><CFG A=\"żółw\"/>";
  std::istringstream data(doc);
  const std::string text = TCmdBldr::CommandText(cmCFG_WRITE, "ł,1", data);

  // Host side: the name and the ordinary value in code page 1250, the document as it is.
  const std::string sent = CommandTextToCp1250(text);
  // In the name, ł shrinks to the single byte B3 while the escape /2C passes through unchanged. In
  // the document, żółw keeps its two-byte letters.
  EXPECT_EQ(sent, "CFG_WRITE=\"\xB3/2C1\",\"\xEF\xBB\xBF<?xml version/3D/221.0/22?><CFG A/3D/22żółw/22/2F>\"");

  // Driver side: the same values again.
  TCmdParser p;
  p.LoadFromCommand(sent);
  // Runs on the decoded values, after the split, and converts them in place.
  ParamsFromCp1250(p.Params);
  EXPECT_EQ(p.Params, (Params{"ł,1", doc}));

  // A document without quotes (nothing reserved in it) and texts without parameters.
  EXPECT_EQ(CommandTextToCp1250("X=\xEF\xBB\xBFż,ż"), "X=\xEF\xBB\xBFż,\xBF");
  // Text without "=" has no parameters and is converted as a whole.
  EXPECT_EQ(CommandTextToCp1250("ż"), "\xBF");
  EXPECT_EQ(CommandTextToCp1250(""), "");
  EXPECT_EQ(CommandTextToCp1250("X=,ą"), "X=,\xB9");
  // The mark alone decides: the first value keeps its byte B9 although that is not valid UTF-8,
  // while the same byte in the second becomes ą.
  Params values{"\xEF\xBB\xBF\xB9", "\xB9"};
  ParamsFromCp1250(values);
  EXPECT_EQ(values, (Params{"\xEF\xBB\xBF\xB9", "ą"}));
}
