/*
 * Checks how a settings item's tool turns typed text into a stored value and back. A test asks the
 * fixture for an item, which builds a tree with one setting named X and the given attributes, and
 * then works through the tool that fits the item's type. Values and limits are kept as text on the
 * item, so checks, corrections, display words and typed reads all meet in the same strings.
 * Problems come back as message texts, as exceptions, or as an entry in Messages together with a
 * flag on the root.
 */
#include <cfloat>

#include "PaneMarkup.h"
#include "DotNumber.h"
#include "SettingsTestEnv.h"

using namespace corvanta;
using corvanta::test::SettingsEnv;

namespace {

struct Attr {
  const char* name;
  const char* value;
};

// The input goes to TestValue by reference and comes back as `corrected`. In an accepted row that
// is also the text SetValue must store; in a refused one it is only a proposal, such as "10" for
// "5" when MIN is 10.
struct CheckCase {
  TXCfgType type;
  std::vector<Attr> attrs;
  std::string input;
  std::string corrected;  // the text as it comes back
  bool accepted;
  // Can be filled in an accepted row too: cutting a long string is a warning, not a refusal.
  std::string msg;  // "" none
};

// The path at the end comes from the tree that Item() builds, so renaming the setting there breaks
// these texts.
const std::string kMin = "Wartość jest mniejsza od minimum dla nastawy:ROOT\\X";
const std::string kMax = "Wartość jest większa od maximum dla nastawy:ROOT\\X";
const std::string kNoFloat = "Wartość nie jest liczbą rzeczywistą dla nastawy:ROOT\\X";
const std::string kNoInt = "Wartość nie jest liczbą całkowitą dla nastawy:ROOT\\X";
const std::string kBad = "Nieprawidłowa wartość dla nastawy:ROOT\\X";

class CfgTool : public SettingsEnv {
protected:
  // Assigning Root drops the tree of the previous call, so an item or tool obtained earlier must
  // not be used after calling this again.
  TSettItem* Item(TXCfgType type, const std::vector<Attr>& attrs) {
    Root = NewRoot();
    TSettItem* item = Root->AddSetting("X", type);
    for (const Attr& a : attrs) item->AttribSet(a.name, a.value);
    return item;
  }
  // Owns the tree behind the raw item pointers, and lets tests read FCfgIsWrong after a failed
  // read.
  std::unique_ptr<TSettGroup> Root;
};

}  // namespace

TEST_F(CfgTool, TestValueOfEveryType) {
  // The file name rows need one path that exists. Dir itself exists too but is refused, because a
  // directory does not count as a file.
  const std::string existing = Dir + "/present.cfg";
  WriteFile(existing, "x");
  // Out of range input is moved to the nearer limit: 5 becomes 10 and 25 becomes 20, both still
  // refused. Text that is no number becomes "0", even though 0 lies outside these limits.
  const std::vector<Attr> intLimits = {{"MIN", "10"}, {"MAX", "20"}};
  // A comma is read as the decimal point, so "12,5" is 12.5, above MAX, and comes back as "10",
  // while "2,5" is accepted and rewritten as "2.5".
  const std::vector<Attr> floatLimits = {{"MIN", "0"}, {"MAX", "10"}};
  // The tighter of the attribute and the STT_TYPE range wins: with ppINT and MAX 40000, the input
  // 39000 passes MAX but is still cut to 32767. A raw type with no such range leaves the
  // attributes alone in charge. String lengths count characters, not bytes: "żółwik" with MAX 3
  // gives "żół", which is six bytes in UTF-8. Without MAX the limit is 16 characters, so the
  // 17-character row loses its last letter.
  const CheckCase cases[] = {
      {xmBOOL, {}, "tak", "1", true, ""},
      {xmBOOL, {}, "TRUE", "1", true, ""},
      {xmBOOL, {}, "1", "1", true, ""},
      {xmBOOL, {}, "prawda", "1", true, ""},
      {xmBOOL, {}, "nie", "0", true, ""},
      {xmBOOL, {}, "0", "0", true, ""},
      {xmBOOL, {}, "ja", "0", false, kBad},
      {xmBOOL, {}, "ta", "0", false, kBad},  // no abbreviations
      {xmINT, intLimits, "5", "10", false, kMin},
      {xmINT, intLimits, "25", "20", false, kMax},
      {xmINT, intLimits, " 15 ", "15", true, ""},
      {xmINT, intLimits, "abc", "0", false, kNoInt},
      {xmINT, intLimits, "12.5", "0", false, kNoInt},
      {xmINT, intLimits, "0x0F", "0x0F", true, ""},
      {xmINT, {}, "5000", "5000", true, ""},
      {xmINT, {{"MIN", "zz"}, {"MAX", "100"}}, "42", "42", true, ""},  // a malformed limit counts as absent
      {xmINT, {{"MIN", "zz"}, {"MAX", "100"}}, "150", "100", false, kMax},
      {xmINT, {{"STT_TYPE", "ppBYTE"}}, "300", "255", false, kMax},  // what the device field holds
      {xmINT, {{"STT_TYPE", "ppBYTE"}}, "-1", "0", false, kMin},
      {xmINT, {{"STT_TYPE", "ppINT"}, {"MAX", "40000"}}, "39000", "32767", false, kMax},
      {xmINT, {{"STT_TYPE", "ppBYTE"}}, "200", "200", true, ""},
      {xmINT, {{"STT_TYPE", "ppPROCENT"}, {"MAX", "100000"}}, "40000", "32767", false, kMax},
      {xmINT, {{"STT_TYPE", "ppSELECT"}, {"MIN", "-99999"}}, "-40000", "-32768", false, kMin},
      {xmINT, {{"STT_TYPE", "ppWBOOL"}}, "65536", "65535", false, kMax},
      {xmINT, {{"STT_TYPE", "ppBSELECT"}}, "256", "255", false, kMax},
      {xmINT, {{"STT_TYPE", "ppIP"}, {"MIN", "-5"}}, "-1", "0", false, kMin},
      {xmINT, {{"STT_TYPE", "ppLONG"}, {"MAX", "9999999999"}}, "2147483648", "2147483647", false, kMax},
      {xmINT, {{"STT_TYPE", "ppDWORD"}, {"MAX", "9999999999"}}, "4294967295", "4294967295", true, ""},
      {xmINT, {{"STT_TYPE", "ppDATETIME"}, {"MAX", "1000"}}, "300", "300", true, ""},  // no one number
      {xmINT, {{"STT_TYPE", "ppNOPE"}, {"MAX", "1000"}}, "300", "300", true, ""},      // unknown raw type
      {xmFLOAT, floatLimits, "12,5", "10", false, kMax},
      {xmFLOAT, floatLimits, "2,5", "2.5", true, ""},
      {xmFLOAT, floatLimits, "2.5", "2.5", true, ""},
      {xmFLOAT, floatLimits, " 3.50 ", "3.5", true, ""},
      {xmFLOAT, floatLimits, "-1", "0", false, kMin},
      {xmFLOAT, floatLimits, "x", "0", false, kNoFloat},
      {xmFLOAT, {{"MIN", "-INF"}, {"MAX", "10"}}, "-5", "-5", true, ""},
      {xmFLOAT, {{"STT_TYPE", "ppFLOAT"}}, "1e39", DotFloatToStr(FLT_MAX), false, kMax},
      {xmFLOAT, {{"STT_TYPE", "ppFLOAT"}}, "1e30", "1E30", true, ""},
      {xmFLOAT, {{"STT_TYPE", "ppDFLOAT"}, {"MIN", "-1e300"}}, "-1e39", DotFloatToStr(-FLT_MAX), false, kMin},
      {xmFLOAT, {{"STT_TYPE", "pp1_15"}}, "1,5", "1", false, kMax},  // a Q15 fraction
      {xmFLOAT, {{"STT_TYPE", "pp1_15"}}, "-2", "-1", false, kMin},
      {xmFLOAT, {{"STT_TYPE", "pp1_15"}}, "-0.5", "-0.5", true, ""},
      {xmSTR, {{"MAX", "3"}}, "abcdef", "abc", true, "uwaga: Obcięcie napisu 'abcdef' do 'abc'"},
      {xmSTR, {{"MAX", "3"}}, "żółwik", "żół", true, "uwaga: Obcięcie napisu 'żółwik' do 'żół'"},
      {xmSTR, {}, "0123456789abcdef", "0123456789abcdef", true, ""},
      {xmSTR, {}, "0123456789abcdefg", "0123456789abcdef", true,
       "uwaga: Obcięcie napisu '0123456789abcdefg' do '0123456789abcdef'"},
      {xmSTR, {{"MAX", "-1"}}, "ab", "", false, "ROOT\\X:Maksymalna ilość znaków to-1"},
      {xmSTR, {{"MAX", "5"}}, " a ", " a ", true, ""},
      {xmSELECT, {{"ITEMS", "A|B|C"}}, "b", "B", true, ""},
      {xmSELECT, {{"ITEMS", "A|B|C"}}, "D", "", false, kBad},
      {xmIP, {}, "192.168.1.2", "192.168.1.2", true, ""},
      {xmIP, {}, "10.0.0.300", "0.0.0.0", false, "Podany ciąg nie jest adresem IP dla nastawy:ROOT\\X"},
      {xmCOM_NR, {}, "1", "1", true, ""},
      {xmCOM_NR, {}, "3", "3", true, ""},
      {xmCOM_NR, {}, "2", "2", false, "Nie istnieje port komunikacyjny o numerze:2"},
      {xmCOM_NR, {}, "x1", "x1", false, "Nie istnieje port komunikacyjny o numerze:x1"},  // refused, not raised
      {xmDATE_TIME, {}, "05/03/2024,10:00:00", "05/03/2024,10:00:00.000000", true, ""},
      {xmDATE_TIME, {}, "yesterday", "yesterday", false,
       "missing comma, expected input format: dd/mm/yyyy,hh:mm:ss.zzzzzz:ROOT\\X"},
      {xmDATE_TIME, {}, "31/02/2024,10:00:00", "31/02/2024,10:00:00", false, "31/02/2024 is not valid date:ROOT\\X"},
      {xmDATE_TIME, {}, "05/03/2024,25:00:00", "05/03/2024,25:00:00", false, "invalid hour 25:00:00:ROOT\\X"},
      {xmDATE_TIME, {}, "05/03/2024,10:61:00", "05/03/2024,10:61:00", false, "10:61:00 is not valid Time:ROOT\\X"},
      {xmDATE_TIME, {}, "29/02/2024,23:59:59.5", "29/02/2024,23:59:59.500000", true, ""},
      {xmFILE_NAME, {}, existing, existing, true, ""},
      {xmFILE_NAME, {}, Dir + "/missing.cfg", Dir + "/missing.cfg", false, "Plik nie istnieje " + Dir + "/missing.cfg"},
      {xmFILE_NAME, {}, Dir, Dir, false, "Plik nie istnieje " + Dir},
      {xmDATE, {}, "05/03/2024", "05/03/2024", false, "Nie znany typ danych"},
      {xmTIME, {}, "10:00", "10:00", false, "Nie znany typ danych"},
      {xmUnknown, {}, "7", "7", false, "Nie znany typ danych"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(std::string(SettingTypeName[c.type]) + " [" + c.input + "]");
    TSettItem* item = Item(c.type, c.attrs);
    // A copy, because TestValue rewrites its argument and SetValue below must get the text as
    // typed.
    std::string nv = c.input, msg;
    EXPECT_EQ(item->Tool().TestValue(nv, msg), c.accepted);
    EXPECT_EQ(nv, c.corrected);
    EXPECT_EQ(msg, c.msg);
    // SetValue stores exactly what the check accepted.
    std::string msg2;
    // A refused input must not replace the stored text by the proposal: "25" with MAX 20 leaves
    // the value as it was and does not store "20".
    const std::string before = item->FGetCurrValue();
    EXPECT_EQ(item->SetValue(c.input, msg2), c.accepted);
    EXPECT_EQ(item->FGetCurrValue(), c.accepted ? c.corrected : before);
  }
}

// Display input is looser than TestValue: the beginning of a word is enough, so "t" means TAK
// here, while "ta" is refused in the table above. Text longer than the word, such as "niet", does
// not match, and neither does an empty text.
TEST_F(CfgTool, BoolDisplayTexts) {
  struct Row {
    const char* typed;
    bool accepted;
    // Empty means that no current value may be set after the refusal.
    const char* stored;
  };
  const Row rows[] = {{"n", true, "0"}, {"N", true, "0"}, {"nie", true, "0"}, {"t", true, "1"},
                      {"TAK", true, "1"}, {"x", false, ""},  {"", false, ""},    {"niet", false, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    TSettItem* item = Item(xmBOOL, {});
    std::string msg;
    EXPECT_EQ(item->Tool().WriteAsDisplayTxt(r.typed, msg), r.accepted);
    EXPECT_EQ(item->CurrValueSet() ? item->FGetCurrValue() : "", r.stored);
    if (r.accepted) {
      // TAK and NIE are the words for an item that has neither LOW_STR nor HIGH_STR.
      EXPECT_EQ(item->Tool().ReadAsDisplayTxt(), std::string(r.stored) == "1" ? "TAK" : "NIE");
    }
  }
  TSettItem* item = Item(xmBOOL, {{"LOW_STR", "Wyłącz"}, {"HIGH_STR", "Włącz"}});
  std::string msg;
  EXPECT_FALSE(item->Tool().WriteAsDisplayTxt("X", msg));
  // The typed "X" appears as "x" because the message quotes the lowered text, while the allowed
  // words keep their own case.
  EXPECT_EQ(msg, "x not a bool value, allowed values: Wyłącz,Włącz");
  // Both words begin with "W", so the second letter decides. Case is ignored for Polish letters as
  // well, as the capital "Ł" shows.
  EXPECT_TRUE(item->Tool().WriteAsDisplayTxt("WYŁ", msg));
  EXPECT_EQ(item->FGetCurrValue(), "0");
  EXPECT_FALSE(item->Tool().ReadAsBool());
  item->Tool().WriteAsBool(true);
  EXPECT_EQ(item->Tool().ReadAsDisplayTxt(), "Włącz");
  EXPECT_EQ(item->Tool().ReadAsString(), "1");
  // FSetCurrValue stores the text unchecked, which is how a value that is not a bool gets in for
  // the read to refuse.
  item->FSetCurrValue("maybe");
  EXPECT_THROW(item->Tool().ReadAsBool(), Exception);
}

TEST_F(CfgTool, SelectDisplayTexts) {
  // ITEMS holds the values to store and ITEMDESCR their descriptions, matched by position: "be"
  // finds Beta at index 1, so "B" is stored.
  TSettItem* item = Item(xmSELECT, {{"ITEMS", "A|B|C"}, {"ITEMDESCR", "Alfa|Beta|Gamma"}});
  TSelectXCfgTool& tool = item->FGetSelTool();
  std::string msg;
  EXPECT_TRUE(tool.WriteAsDisplayTxt("be", msg));
  EXPECT_EQ(item->FGetCurrValue(), "B");
  EXPECT_TRUE(tool.WriteAsDisplayTxt("mm", msg));  // only Gamma contains it
  EXPECT_EQ(item->FGetCurrValue(), "C");
  EXPECT_EQ(tool.ReadAsDisplayTxt(), "Gamma");
  EXPECT_EQ(tool.GetItemNr(), 2);
  // No description contains a "c", so this match comes from the value C in ITEMS.
  EXPECT_EQ(tool.GetItemNrByText("c"), 2);
  EXPECT_EQ(tool.GetItemNrByText("alf"), 0);
  EXPECT_FALSE(tool.WriteAsDisplayTxt("zz", msg));
  EXPECT_EQ(msg, kBad);

  item = Item(xmSELECT, {{"ITEMS", "A|B"}, {"ITEMDESCR", "Alfa|Alarm"}});
  EXPECT_FALSE(item->FGetSelTool().WriteAsDisplayTxt("al", msg));  // two entries begin with it
  // The third letter leaves Alarm as the only match, index 1, which stores "B".
  EXPECT_TRUE(item->FGetSelTool().WriteAsDisplayTxt("ala", msg));
  EXPECT_EQ(item->FGetCurrValue(), "B");

  // A value that is no entry: index 0, the tree marked wrong, an error message.
  item = Item(xmSELECT, {{"ITEMS", "A|B"}});
  item->FSetCurrValue("Q");
  // Emptied so that the count of one below belongs to GetItemNr alone.
  Messages.clear();
  EXPECT_EQ(item->FGetSelTool().GetItemNr(), 0);
  EXPECT_TRUE(Root->FCfgIsWrong);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], PaneQuote(kBad) + "\\e");
}

TEST_F(CfgTool, ItemLists) {
  // Counted in characters: "Łódź" is 4 long although it takes 7 bytes in UTF-8.
  EXPECT_EQ(GetSelectItemMaxLen("A|Łódź||BB"), 4u);
  EXPECT_EQ(GetSelectItemStr("A||B|C", 1), "B");  // empty entries are dropped
  EXPECT_EQ(GetSelectItemStr("A|B", 2), "");
  EXPECT_EQ(GetSelectItemStr("A|B", -1), "");
  EXPECT_EQ(GetSelectItemNr("Alfa|Beta", "beta"), 1);
  // Without the extra arguments case is ignored but the whole entry must match.
  EXPECT_EQ(GetSelectItemNr("Alfa|Beta", "bet"), -1);
  struct Row {
    const char* items;
    const char* item;
    bool partial;
    int expected;
  };
  // A whole match wins even if another entry begins the same way: "ab" finds AB beside ABC.
  // Otherwise the fragment must point to one entry: "ar" is found only inside Alarm, while "a"
  // fits both and gives -1.
  const Row rows[] = {
      {"Alfa|Beta|Gamma", "gamma", true, 2}, {"Alfa|Beta|Gamma", "g", true, 2},   {"Alfa|Alarm", "al", true, -1},
      {"Alfa|Alarm", "ar", true, 1},         {"Alfa|Alarm", "a", true, -1},       {"Alfa|Beta", "et", false, -1},
      {"Alfa|Beta", "x", true, -1},          {"Zażółć|Gęś", "GĘŚ", true, 1},       {"AB|ABC", "ab", true, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(GetSelectItemNr(r.items, r.item, true, r.partial, true), r.expected) << r.item;
}

TEST_F(CfgTool, SerialPortsFromTheRegistryStore) {
  TStringList coms;
  LoadRsPorts(coms);
  // The braced list stands in parentheses because the macro would otherwise split it at the comma.
  // The same two ports decide the xmCOM_NR rows above.
  EXPECT_EQ(coms, (TStringList{"COM1", "COM3"}));
  EXPECT_TRUE(CheckCommExist(3));
  EXPECT_FALSE(CheckCommExist(2));
  EXPECT_FALSE(CheckCommExist(-1));
}

TEST_F(CfgTool, ReadingAndWriting) {
  TSettItem* item = Item(xmFLOAT, {});
  TBaseXCfgTool& tool = item->Tool();
  item->FSetCurrValue("2,5");
  EXPECT_DOUBLE_EQ(tool.ReadAsFloat(), 2.5);
  EXPECT_EQ(tool.GetHwdValue(), "2.5");
  EXPECT_EQ(tool.GetDeviceValue(), "2.5");
  // The shortest text that names the number is stored, not the long binary expansion of 0.1.
  tool.WriteAsFloat(0.1);
  EXPECT_EQ(item->FGetCurrValue(), "0.1");
  item->FSetCurrValue("");
  // An empty value stays empty here, but the device form below turns it into "0".
  EXPECT_EQ(tool.GetHwdValue(), "");
  EXPECT_EQ(tool.GetDeviceValue(), "0");
  EXPECT_THROW(item->FGetFTool().FGetMinVal(), Exception);  // absent attribute

  item = Item(xmINT, {});
  item->Tool().WriteAsInt(-42);
  EXPECT_EQ(item->Tool().ReadAsInt(), -42);
  item->FSetCurrValue("4.5");
  EXPECT_THROW(item->Tool().ReadAsInt(), Exception);
  // The getters treat a wrong type differently: this one throws, the next returns null and leaves
  // the check to the caller.
  EXPECT_THROW(item->FGetBTool(), Exception);
  EXPECT_EQ(item->FGetSTool(), nullptr);

  item = Item(xmDATE_TIME, {});
  TDateTime t = 0;
  // The last field is in milliseconds, so 250 is written as .250000 below.
  TryEncodeDateTime({2024, 3, 5, 10, 0, 1, 250}, t);
  item->Tool().WriteAsDateTime(t);
  EXPECT_EQ(item->FGetCurrValue(), "05/03/2024,10:00:01.250000");
  EXPECT_NEAR(item->Tool().ReadAsDateTime(), t, 1e-9);

  // Neither value: an empty text, the tree marked wrong and an error message.
  item = Item(xmSTR, {});
  Messages.clear();
  EXPECT_EQ(item->GetValue(), "");
  EXPECT_TRUE(Root->FCfgIsWrong);
  // The literal yields two backslashes in the path and one before the final e: message text
  // carries the path's backslash doubled.
  EXPECT_EQ(Messages, (std::vector<std::string>{"Brak danych dla nastawy :ROOT\\\\X\\e"}));
  // With no current value, the default is what GetValue returns.
  item->FSetDefValue("d");
  EXPECT_EQ(item->GetValue(), "d");
  item->ClearDefaultValue();
  EXPECT_FALSE(item->DefValueSet());

  // A new type brings its own tool.
  item->FSetSettType(xmBOOL);
  EXPECT_NO_THROW(item->FGetBTool());
}

TEST_F(CfgTool, TranslatedFormatTextsAreNeverPrintfFormats) {
  GlobDictionary().Find("SettingsTools")->FindItem("TXT026")->Text = "%n%d cut %s%% -> %s %s %x";
  TSettItem* item = Item(xmSTR, {{"MAX", "2"}});
  std::string nv = "abcd", msg;
  // MAX 2 cuts "abcd" to "ab". "%d" takes the first text although it is no number, "%s" takes the
  // second, and "%%" becomes one "%".
  EXPECT_TRUE(item->Tool().TestValue(nv, msg));
  // The fields take the two values in order; "%n" is no field, and the fields left
  // without a value stay as they are written.
  EXPECT_EQ(msg, "uwaga: %nabcd cut ab% -> %s %s %x");
}

TEST_F(CfgTool, AttributeSetters) {
  TSettItem* item = Item(xmFLOAT, {});
  TFloatXCfgTool& tool = item->FGetFTool();
  tool.FSetMinVal(-1.5);
  tool.FSetMaxVal(1e6);
  tool.FSetPrec(3);
  tool.FSetDispFrm(sfrXX_XXk);
  // True is what an absent IS_VISIBLE means, so nothing is stored; false for SHOW_DEFAULT has to
  // be written as "0".
  tool.FSetIsVisible(true);
  tool.FSetShowDefault(false);
  EXPECT_EQ(item->AttribValueDef("MIN", ""), "-1.5");
  EXPECT_EQ(item->AttribValueDef("MAX", ""), "1000000");
  EXPECT_EQ(tool.FGetPrec(), 3);
  EXPECT_EQ(tool.FGetDispFormat(), sfrXX_XXk);
  EXPECT_EQ(ShowFormatHumanTxt[tool.FGetDispFormat()], "XX.XX k");
  EXPECT_EQ(item->AttribFind("IS_VISIBLE"), nullptr);
  EXPECT_EQ(item->AttribValueDef("SHOW_DEFAULT", ""), "0");
  // Zero removes the attribute instead of storing "0", for the display format below too.
  tool.FSetPrec(0);
  tool.FSetDispFrm(0);
  EXPECT_FALSE(tool.PrecExist());
  EXPECT_EQ(item->AttribFind("DISP_FRM"), nullptr);
  EXPECT_EQ(GetSettingType("BOOL"), xmBOOL);
  // Type and format names are matched with case, and an unknown one falls back to xmUnknown or
  // sfrAUTO without an exception.
  EXPECT_EQ(GetSettingType("bool"), xmUnknown);
  EXPECT_EQ(StrToDispFormat("kXXXX"), sfrXXXXk);
  EXPECT_EQ(StrToDispFormat("kxxxx"), sfrAUTO);
}
