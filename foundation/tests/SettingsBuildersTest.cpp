// The drivers' side of the settings tree: builders that add typed items with their
// limits, the typed readers, and applying a tree returned by the host.

#include <array>
#include <functional>

#include "PaneMarkup.h"
#include "DotNumber.h"
#include "SettingsTestEnv.h"

using namespace corvanta;
using corvanta::test::SettingsEnv;

namespace {

// Cases compare an item's whole written line, so an attribute's name, text and place in the line
// are all fixed by one expected string.
class SettingsBuilders : public SettingsEnv {
protected:
  // The item's XML line without the element's indentation.
  static std::string Xml(TSettItem* item) {
    // A builder that refuses gives null. Turning that into text lets a refusal stand in the same
    // table as the written lines.
    if (!item) return "(null)";
    std::string s;
    item->SaveToStr(s, false, 0, true);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // Drops whatever stands before the first '<'. Without any '<' find gives npos and substr
    // throws, so an item that wrote no element fails loudly.
    return s.substr(s.find('<'));
  }
};

struct BuilderCase {
  const char* what;
  // Returns the item whose line is compared, or null when the builder refused to add it.
  std::function<TSettItem*(TSettGroup&)> build;
  std::string xml;
};

// Expected lines fix the order of attributes: the limits and options stand before TYPE, and VALUE
// and DEFVALUE close the line. The typed builders write neither VALUE nor DEFVALUE.
TEST_F(SettingsBuilders, EachBuilderWritesItsAttributes) {
  // The braces zero all 64 bytes before three are set, so the field's text ends after "ABC" and
  // the zeros must not reach VALUE.
  const std::array<char, 64> abc = [] {
    std::array<char, 64> f{};
    f[0] = 'A', f[1] = 'B', f[2] = 'C';
    return f;
  }();
  // No zero byte at all: the text is then the whole field, 64 characters, while MAX is still 63,
  // the field's size less one for a terminator. The builder stores the longer text uncut.
  std::array<char, 64> full{};
  full.fill('x');
  const std::string x64(64, 'x');
  // Two values worth tracing: select index 2 in "a|b|c" counts from zero and gives "c"; the
  // address 0x0100A8C0 is read from its lowest byte, C0 A8 00 01, which is 192.168.0.1. In the
  // typed float cases a zero precision and a zero format leave out PREC and DISP_FRM, while 2 and
  // 9 write "2" and "kXX_XX".
  const std::vector<BuilderCase> cases = {
      {"bool", [](TSettGroup& g) { return g.AddBoolSetting("B", "Opis", true, false); },
       R"(<ITEM NAME="B" DESCR="Opis" TYPE="BOOL" VALUE="1" DEFVALUE="0"/>)"},
      {"bool from int", [](TSettGroup& g) { return g.AddBoolSettingFromInt("B", "D", 4, true); },
       R"(<ITEM NAME="B" DESCR="D" TYPE="BOOL" VALUE="1" DEFVALUE="1"/>)"},
      {"bool from zero", [](TSettGroup& g) { return g.AddBoolSettingFromInt("B", "D", 0, false); },
       R"(<ITEM NAME="B" DESCR="D" TYPE="BOOL" VALUE="0" DEFVALUE="0"/>)"},
      {"int", [](TSettGroup& g) { return g.AddIntSetting("I", "D", -5, 7); },
       R"(<ITEM NAME="I" DESCR="D" TYPE="INT" VALUE="-5" DEFVALUE="7"/>)"},
      {"int min max", [](TSettGroup& g) { return g.AddIntSettingMinMax("I", "D", 5, 7, -1, 100000); },
       R"(<ITEM NAME="I" DESCR="D" MIN="-1" MAX="100000" TYPE="INT" VALUE="5" DEFVALUE="7"/>)"},
      {"float with dots", [](TSettGroup& g) { return g.AddFloatSetting("F", "D", 1.25, -0.5); },
       R"(<ITEM NAME="F" DESCR="D" TYPE="FLOAT" VALUE="1.25" DEFVALUE="-0.5"/>)"},
      {"float min max", [](TSettGroup& g) { return g.AddFloatSettingMinMax("F", "D", 2, 3, -1.5, 1e6); },
       R"(<ITEM NAME="F" DESCR="D" MIN="-1.5" MAX="1000000" TYPE="FLOAT" VALUE="2" DEFVALUE="3"/>)"},
      {"string", [](TSettGroup& g) { return g.AddStringSetting("S", "D", "abc", "x", 20); },
       R"(<ITEM NAME="S" DESCR="D" MAX="20" TYPE="STR" VALUE="abc" DEFVALUE="x"/>)"},
      {"fixed field with zeros", [&](TSettGroup& g) { return g.AddStringSetting("S", "D", abc, "d"); },
       R"(<ITEM NAME="S" DESCR="D" MAX="63" CHARS="CP1250" TYPE="STR" VALUE="ABC" DEFVALUE="d"/>)"},
      {"fixed field without zero", [&](TSettGroup& g) { return g.AddStringSetting("S", "D", full, ""); },
       R"(<ITEM NAME="S" DESCR="D" MAX="63" CHARS="CP1250" TYPE="STR" VALUE=")" + x64 + R"(" DEFVALUE=""/>)"},
      {"select", [](TSettGroup& g) { return g.AddSelectSetting("L", "D", "a|b|c", "A|B|C", "b", "c"); },
       R"(<ITEM NAME="L" DESCR="D" ITEMS="a|b|c" ITEMDESCR="A|B|C" TYPE="SELECT" VALUE="b" DEFVALUE="c"/>)"},
      {"select without descriptions", [](TSettGroup& g) { return g.AddSelectSetting("L", "D", "a|b", "", "a", "b"); },
       R"(<ITEM NAME="L" DESCR="D" ITEMS="a|b" TYPE="SELECT" VALUE="a" DEFVALUE="b"/>)"},
      {"select by index", [](TSettGroup& g) { return g.AddSelectSetting("L", "D", "a|b|c", "", 2, 0); },
       R"(<ITEM NAME="L" DESCR="D" ITEMS="a|b|c" TYPE="SELECT" VALUE="c" DEFVALUE="a"/>)"},
      {"ip", [](TSettGroup& g) { return g.AddIpSetting("IP", "D", "10.0.0.1", "0.0.0.0"); },
       R"(<ITEM NAME="IP" DESCR="D" TYPE="IP" VALUE="10.0.0.1" DEFVALUE="0.0.0.0"/>)"},
      {"ip from int, lowest byte first",
       [](TSettGroup& g) { return g.AddIpSettingFromInt("IP", "D", 0x0100A8C0u, "1.2.3.4"); },
       R"(<ITEM NAME="IP" DESCR="D" TYPE="IP" VALUE="192.168.0.1" DEFVALUE="1.2.3.4"/>)"},
      {"typed int", [](TSettGroup& g) { return g.AddTypedIntSetting("ppWORD", "W1", "Słowo"); },
       R"(<ITEM NAME="W1" DESCR="Słowo" SHORTDESCR="W1" STT_TYPE="ppWORD" TYPE="INT"/>)"},
      {"typed bool", [](TSettGroup& g) { return g.AddTypedBoolSetting("ppBITWORD", "B1", "Bit"); },
       R"(<ITEM NAME="B1" DESCR="Bit" SHORTDESCR="B1" STT_TYPE="ppBITWORD" TYPE="BOOL"/>)"},
      {"typed float without format and precision",
       [](TSettGroup& g) { return g.AddTypedFloatSetting("ppFLOAT", "U1", "Napięcie", "V", 0, 400, 0, 0); },
       R"(<ITEM NAME="U1" DESCR="Napięcie" SHORTDESCR="U1" STT_TYPE="ppFLOAT" MIN="0" MAX="400" UNITS="V" TYPE="FLOAT"/>)"},
      {"typed float with format and precision",
       [](TSettGroup& g) { return g.AddTypedFloatSetting("ppFLOAT", "U1", "N", "kV", -1.5, 2.5, 2, 9); },
       R"(<ITEM NAME="U1" DESCR="N" SHORTDESCR="U1" STT_TYPE="ppFLOAT" MIN="-1.5" MAX="2.5" PREC="2" DISP_FRM="kXX_XX" UNITS="kV" TYPE="FLOAT"/>)"},
      {"a name already present gives nothing", [](TSettGroup& g) {
         // This first item only occupies the name. The second call must return null, not the item
         // already there.
         g.AddIntSetting("DUP", "first", 1, 1);
         return g.AddIntSetting("DUP", "second", 2, 2);
       }, "(null)"},
  };
  // Each case gets its own root. Names such as "B", "S" and "L" come back in several cases and
  // would be refused as duplicates in a shared tree.
  for (const BuilderCase& c : cases) {
    auto root = NewRoot();
    EXPECT_EQ(Xml(c.build(*root)), c.xml) << c.what;
  }
}

// Setting an attribute back to its default removes it from the item instead of writing the default
// out, so the line returns to exactly its earlier form. A bit mask of zero is the exception and
// stays written.
TEST_F(SettingsBuilders, AttributeSettersClearDefaults) {
  auto root = NewRoot();
  // The empty description leaves DESCR out of the line, while the empty default is still written
  // as DEFVALUE="".
  TSettItem* s = root->AddStringSetting("P", "", "x", "", 8);
  s->FGetSTool()->FSetIsPassword(true);
  s->Tool().FSetIsVisible(false);
  s->Tool().FSetEnabRegule(".\\ON=1");
  EXPECT_TRUE(s->IsPasswordItem());
  EXPECT_EQ(Xml(s), R"(<ITEM NAME="P" MAX="8" IS_PASSWORD="1" IS_VISIBLE="0" ENAB_REGULE=".\ON=1" TYPE="STR" VALUE="x" DEFVALUE=""/>)");
  s->FGetSTool()->FSetIsPassword(false);
  s->Tool().FSetIsVisible(true);
  s->Tool().FSetEnabRegule("");
  EXPECT_FALSE(s->IsPasswordItem());
  EXPECT_EQ(Xml(s), R"(<ITEM NAME="P" MAX="8" TYPE="STR" VALUE="x" DEFVALUE=""/>)");
  TSettItem* b = root->AddBoolSetting("B", "", false, false);
  // Reading with "" as the fallback tells a stored "0" from an attribute that is absent.
  b->FGetBTool().FSetBitMask(0);
  EXPECT_EQ(b->AttribValueDef("BIT_MASK", ""), "0");
  TSettGroup* g = root->AddGroup("G", "Grupa");
  ASSERT_NE(g, nullptr);
  // AddGroup refuses a name in use with null and does not hand back the existing group; a caller
  // that chains on the result must know the name is free.
  EXPECT_EQ(root->AddGroup("G", "again"), nullptr);
  g->SetByteOrder("Motorola");
  EXPECT_EQ(g->AttribValueDef("BYTE_ORDER", ""), "Motorola");
  g->SetByteOrder("");
  // AttribFind is used here because a null result proves the attribute is gone; AttribValueDef
  // with "" could not tell it from an empty one.
  EXPECT_EQ(g->AttribFind("BYTE_ORDER"), nullptr);
}

// ---- readers ------------------------------------------------------------------------------

struct ReaderCase {
  const char* what;
  // May be empty: group G then has no items, which is how the cases of a missing setting are made.
  std::function<void(TSettGroup&)> build;
  // Every result becomes text, so readers of numbers, strings, addresses and fixed fields share
  // one table.
  std::function<std::string(TSettGroup&)> read;  // the result as text
  std::string result;
  // The expected state of the root's FCfgIsWrong after the read, although the reader is called on
  // the group below it.
  bool wrong;
  std::string message;  // "" none
};

// A bool argument widens to 0 or 1, so this serves the readers that return truth values as well.
std::string Num(int64_t n) { return std::to_string(n); }

TEST_F(SettingsBuilders, ReadersGiveValueOrMarkTheTreeWrong) {
  // Holds the path with single backslashes, because the cases pass it through PaneQuote before
  // comparing. The text for a missing setting is compared directly and so is written with doubled
  // backslashes and its ending.
  const std::string bad = "Nieprawidłowa wartość dla nastawy:ROOT\\G\\X";
  const std::string missing = "Brak nastawy:ROOT\\\\G\\\\NONE\\e";
  // Makes a builder that adds X, stores the value and only then applies limits or options. A text
  // such as "12" is therefore already stored when the range 0..10 arrives.
  auto withValue = [](TXCfgType type, std::string value, std::function<void(TSettItem&)> more = {}) {
    // Captures by value, since the returned function runs after withValue has ended; references to
    // its parameters would dangle by then.
    return [=](TSettGroup& g) {
      TSettItem* item = g.AddSetting("X", type);
      item->FSetCurrValue(value);
      if (more) more(*item);
    };
  };
  auto selectItems = [](TSettItem& i) { i.FGetSelTool().FSetSelectStr("a|b|c"); };
  auto intLimits = [](TSettItem& i) {
    i.FGetITool().FSetMinVal(0);
    i.FGetITool().FSetMaxVal(10);
  };
  // For the mask reader the result is the mask itself, so 4 comes back for "TAK" and "1" and 0 for
  // "NIE"; "yes" is no known word and marks the tree wrong. The address read as a number has its
  // first part in the lowest byte: 192 + 168*256 + 0*65536 + 1*16777216 = 16820416.
  const std::vector<ReaderCase> cases = {
      {"bool mask TAK", withValue(xmBOOL, "TAK"), [](TSettGroup& g) { return Num(g.GetBoolSettingMask("X", 4)); }, "4", false, ""},
      {"bool mask 1", withValue(xmBOOL, "1"), [](TSettGroup& g) { return Num(g.GetBoolSettingMask("X", 4)); }, "4", false, ""},
      {"bool mask NIE", withValue(xmBOOL, "NIE"), [](TSettGroup& g) { return Num(g.GetBoolSettingMask("X", 4)); }, "0", false, ""},
      {"bool mask yes", withValue(xmBOOL, "yes"), [](TSettGroup& g) { return Num(g.GetBoolSettingMask("X", 4)); }, "0", true, PaneQuote(bad) + "\\e"},
      {"bool", withValue(xmBOOL, "1"), [](TSettGroup& g) { return Num(g.GetBoolSetting("X")); }, "1", false, ""},
      {"bool missing", {}, [](TSettGroup& g) { return Num(g.GetBoolSettingInt("NONE")); }, "0", true, missing},
      {"int", withValue(xmINT, "7", intLimits), [](TSettGroup& g) { return Num(g.GetIntSetting("X")); }, "7", false, ""},
      {"int above max is clamped with a warning", withValue(xmINT, "12", intLimits),
       [](TSettGroup& g) { return Num(g.GetIntSetting("X")); }, "10", true,
       "Wartość jest większa od maximum dla nastawy:ROOT\\\\G\\\\X\\w"},
      {"int that is no number", withValue(xmINT, "abc"), [](TSettGroup& g) { return Num(g.GetIntSetting("X")); }, "0", true,
       "Wartość nie jest liczbą całkowitą dla nastawy:ROOT\\\\G\\\\X\\w"},
      {"int missing", {}, [](TSettGroup& g) { return Num(g.GetIntSetting("NONE")); }, "0", true, missing},
      {"float", withValue(xmFLOAT, "2.5"), [](TSettGroup& g) { return DotFloatToStr(g.GetFloatSetting("X")); }, "2.5", false, ""},
      {"float with comma from older files", withValue(xmFLOAT, "2,5"),
       [](TSettGroup& g) { return DotFloatToStr(g.GetFloatSetting("X")); }, "2.5", false, ""},
      {"string", withValue(xmSTR, "abcdef"), [](TSettGroup& g) { std::string s; g.GetStringSetting("X", s); return s; }, "abcdef", false, ""},
      {"string missing", {}, [](TSettGroup& g) { std::string s = "old"; g.GetStringSetting("NONE", s); return s; }, "", true, missing},
      {"string into a field", withValue(xmSTR, "abcdef"),
       [](TSettGroup& g) {
         // The question marks show which bytes the reader wrote. With "abcdef" all four are taken
         // by text and no terminating zero is added, so users of such a field must go by its size.
         std::array<char, 4> f{'?', '?', '?', '?'};
         g.GetStringSetting("X", f);
         return std::string(f.data(), 4);
       }, "abcd", false, ""},
      {"short string into a field is zero filled", withValue(xmSTR, "ab"),
       [](TSettGroup& g) {
         // Only two characters arrive here, and the other two bytes must turn into zeros, not keep
         // their old content.
         std::array<char, 4> f{'?', '?', '?', '?'};
         g.GetStringSetting("X", f);
         // The explicit length keeps the zero bytes in the string. Built from the pointer alone it
         // would end at the first zero and hide what follows.
         return std::string(f.data(), 4);
       }, std::string("ab\0\0", 4), false, ""},
      {"missing string into a field", {},
       [](TSettGroup& g) {
         // A missing setting clears the field too, so old content cannot pass for a value that was
         // read.
         std::array<char, 2> f{'?', '?'};
         g.GetStringSetting("NONE", f);
         return std::string(f.data(), 2);
       }, std::string("\0\0", 2), true, missing},
      {"select", withValue(xmSELECT, "c", selectItems), [](TSettGroup& g) { return Num(g.GetSelectSetting("X")); }, "2", false, ""},
      {"select not an option", withValue(xmSELECT, "z", selectItems), [](TSettGroup& g) { return Num(g.GetSelectSetting("X")); },
       "0", true, PaneQuote(bad) + "\\e"},
      {"ip", withValue(xmIP, "192.168.0.1"), [](TSettGroup& g) { std::string s; g.GetIpSetting("X", s); return s; }, "192.168.0.1", false, ""},
      {"ip as int", withValue(xmIP, "192.168.0.1"), [](TSettGroup& g) { return Num(g.GetIpSettingAsInt("X")); }, "16820416", false, ""},
      {"bad ip", withValue(xmIP, "1.2.3.256"), [](TSettGroup& g) { std::string s; g.GetIpSetting("X", s); return s; }, "0.0.0.0", true,
       "Podany ciąg nie jest adresem IP dla nastawy:ROOT\\\\G\\\\X\\e"},
      {"missing ip", {}, [](TSettGroup& g) { return Num(g.GetIpSettingAsInt("NONE")); }, "0", true, missing},
  };
  for (const ReaderCase& c : cases) {
    Messages.clear();
    // A new root for every case, because a wrong flag raised by one reader would otherwise still
    // be up in the next case.
    auto root = NewRoot();
    TSettGroup* g = root->AddGroup("G");
    if (c.build) c.build(*g);
    // The read comes before the two checks below it, since reading is what may raise the flag and
    // send the message.
    EXPECT_EQ(c.read(*g), c.result) << c.what;
    EXPECT_EQ(root->FCfgIsWrong, c.wrong) << c.what;
    if (c.message.empty())
      EXPECT_TRUE(Messages.empty()) << c.what << ": " << (Messages.empty() ? "" : Messages[0]);
    else
      EXPECT_EQ(Messages, std::vector<std::string>{c.message}) << c.what;
  }
}

// The same over-long text is judged in both modes. With the driver check on it is refused, and
// without it the text is accepted; TestValue takes the text by reference and cuts it in place.
TEST_F(SettingsBuilders, DriversRefuseAndCutTooLongStrings) {
  auto root = NewRoot();
  TSettItem* s = root->AddStringSetting("S", "", "", "", 3);
  std::string text = "abcdef", msg;
  SetDriverStrCheck(true);
  // An expectation and not an assertion: on failure the test goes on, so the switch on the next
  // line is still put back.
  EXPECT_FALSE(s->Tool().TestValue(text, msg));
  SetDriverStrCheck(false);
  // Although the value was refused, the caller's text has been cut to the three characters
  // allowed. A caller that needs the original must keep a copy.
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(msg, "ROOT\\S:Maksymalna ilość znaków to3");
  // The text has to be restored first: left at "abc" it would fit and the second mode would have
  // nothing to cut.
  text = "abcdef";
  EXPECT_TRUE(s->Tool().TestValue(text, msg));  // the program's editors cut with a warning
}

// The device's own limits beyond the range: the step it stores and the characters it
// keeps. A value between steps or with a character the device drops is refused, never
// rounded or cut, so what is sent is what the device holds.
TEST_F(SettingsBuilders, ValuesTheDeviceCannotHoldAreRefusedWithTheReason) {
  // Five settings, each with one kind of limit, are put in one tree so that the messages can show
  // the full path of the one that refused.
  auto root = NewRoot();
  TSettItem* f = root->AddFloatSettingMinMax("PRE", "", 0.2, 0.2, 0.001, 32.767);
  // The step is given as text for fractions. 0.002 is two steps and is taken; 0.0015 is one and a
  // half and is refused.
  f->FGetFTool().FSetStep("0.001");
  TSettItem* t = root->AddFloatSettingMinMax("TI", "", 1, 1, 0.1, 1);
  // Here the binary form of fractions matters: 0.3 divided by 0.1 comes out slightly under 3 in
  // doubles, yet "0.3" must count as a whole number of steps.
  t->FGetFTool().FSetStep("0.1");
  TSettItem* n = root->AddIntSettingMinMax("N", "", 10, 10, 0, 100);
  // 35 is seven steps of 5, while 36 lies between 35 and 40. It is well inside 0..100, so only the
  // step can refuse it.
  n->FGetITool().FSetStep(5);
  TSettItem* s = root->AddStringSetting("NAME", "", "", "", 15);
  // The blank at the end belongs to the set: without it "NORTH 12" would be refused. Messages name
  // it by a word, since a bare blank could not be seen.
  s->FGetSTool()->FSetChars("A-Z0-9 ");
  TSettItem* c = root->AddStringSetting("ST", "", "", "", 63);
  // The set may also be given as a code page name instead of a list. The Polish letters and the
  // euro sign are in it, U+4E2D is not.
  c->FGetSTool()->FSetChars("CP1250");
  struct Case {
    TSettItem* item;
    const char* value;
    bool taken;
    const char* message;
  };
  // A refusal lists just the offending characters, in the order they appear: from "PÓŁNOC_ŻEŃ" the
  // letters P, N, O, C and E are kept and "ÓŁ_ŻŃ" is named. "100" for PRE breaks the range, and
  // the message speaks of the maximum.
  const Case cases[] = {
      {f, "0.002", true, ""},
      {f, "0.0015", false, "Urządzenie przechowuje wartość z krokiem 0.001, wartość między krokami dla nastawy:ROOT\\PRE"},
      {f, "32.767", true, ""},
      {f, "100", false, "Wartość jest większa od maximum dla nastawy:ROOT\\PRE"},
      {t, "0.3", true, ""},
      {t, "0.1234", false, "Urządzenie przechowuje wartość z krokiem 0.1, wartość między krokami dla nastawy:ROOT\\TI"},
      {n, "35", true, ""},
      {n, "36", false, "Urządzenie przechowuje wartość z krokiem 5, wartość między krokami dla nastawy:ROOT\\N"},
      {s, "NORTH 12", true, ""},
      {s, "PÓŁNOC_ŻEŃ", false,
       "Urządzenie nie przechowuje znaków \"ÓŁ_ŻŃ\" (przechowuje: A-Z0-9, spacja) dla nastawy:ROOT\\NAME"},
      {s, "north", false,
       "Urządzenie nie przechowuje znaków \"north\" (przechowuje: A-Z0-9, spacja) dla nastawy:ROOT\\NAME"},
      {c, "Północ Żeń", true, ""},
      {c, "Nord \u20AC", true, ""},
      {c, "Nord \u4E2D", false, "Urządzenie nie przechowuje znaków \"\u4E2D\" (przechowuje: CP1250) dla nastawy:ROOT\\ST"},
  };
  for (const Case& k : cases) {
    // Both strings are new for each case, so an accepted value is also shown to leave the message
    // empty.
    std::string value = k.value, msg;
    EXPECT_EQ(k.item->Tool().TestValue(value, msg), k.taken) << k.value;
    EXPECT_EQ(msg, k.message) << k.value;
  }
}

// The set of characters kept names the blank in the language of the texts ("spacja" is
// the Polish word): in English "space".
TEST_F(SettingsBuilders, TheBlankOfAKeptSetIsNamedInTheLanguage) {
  // These two are declared first and so destroyed last, after the tree below. The init calls
  // follow them, and only then is the group of texts looked up.
  TScopedRegNodeList nodes;
  TScopedDictionary dict;
  InitXObject();
  InitSettingsTools();
  TXLangGroup* group = dict.Dictionary().Find("SettingsTools");
  ASSERT_NE(group, nullptr);
  // Both texts have to change. The first has two places, the refused characters and then the kept
  // set, and the word for the blank is put into the second: "A-Z0-9 " is shown as "A-Z0-9, space".
  for (auto [key, text] : {std::pair{"TXT030_s", "The device does not keep the characters %s (it keeps: %s) for the setting"},
                           std::pair{"TXT_Spacja", "space"}}) {
    TXLangItem* item = group->FindItem(key);
    ASSERT_NE(item, nullptr) << key;
    item->Text = text;
  }
  auto root = NewRoot();
  TSettItem* s = root->AddStringSetting("NAME", "", "", "", 15);
  s->FGetSTool()->FSetChars("A-Z0-9 ");
  std::string value = "north", msg;
  EXPECT_FALSE(s->Tool().TestValue(value, msg));
  EXPECT_EQ(msg, "The device does not keep the characters \"north\" (it keeps: A-Z0-9, space) for the setting:ROOT\\NAME");
}

// A tree a driver refuses keeps the first reason with the setting's path, for the answer.
TEST_F(SettingsBuilders, TheFirstRefusalIsKeptForTheAnswer) {
  // Two settings will be refused in one load, which makes it visible that the later refusal does
  // not replace the earlier reason.
  auto root = NewRoot("CFG");
  TSettGroup* g = root->AddGroup("MAIN");
  g->AddFloatSettingMinMax("TI", "", 1, 1, 0.1, 1)->FGetFTool().FSetStep("0.1");
  g->AddIntSettingMinMax("N", "", 10, 10, 0, 100);
  // 0.15 lies between the steps 0.1 and 0.2, and 900 is above 100. TI comes first, so its message
  // is the one kept.
  EXPECT_FALSE(root->LoadValuesFromStr(
      R"(<GROUP NAME="CFG"><GROUP NAME="MAIN"><ITEM NAME="TI" TYPE="FLOAT" VALUE="0.15"/>)"
      R"(<ITEM NAME="N" TYPE="INT" VALUE="900"/></GROUP></GROUP>)"));
  EXPECT_EQ(root->FWrongReason,
            "Urządzenie przechowuje wartość z krokiem 0.1, wartość między krokami dla nastawy:CFG\\MAIN\\TI");
  EXPECT_TRUE(root->LoadValuesFromStr(
      R"(<GROUP NAME="CFG"><GROUP NAME="MAIN"><ITEM NAME="N" TYPE="INT" VALUE="9"/></GROUP></GROUP>)"));
  // A load that succeeds empties the reason, so a text found here belongs to the latest load.
  EXPECT_EQ(root->FWrongReason, "");
}

// A refusal names a setting by its path in the driver's tree, whose root is named
// otherwise: said to the user, the setting is named by its captions, the path after it.
TEST_F(SettingsBuilders, APathInATextIsNamedByTheSettingsCaption) {
  // The root is CFG while the texts say GROUP, so the first part of a path cannot be matched by
  // name; the search goes by the parts after it.
  auto root = NewRoot("CFG");
  TSettGroup* g = root->AddGroup("MAIN", "Główne");
  g->AddFloatSettingMinMax("TI", "Czas [s]", 1, 1, 0.1, 1);
  g->AddGroup("SUB", "Dalsze")->AddIntSetting("N", "Liczba", 1, 1);
  // A name with a blank inside: the end of a path cannot be found by stopping at the first blank.
  // "MAX LEVEL jest" must match up to LEVEL, and "MAX" alone matches no setting and is left as
  // written.
  g->AddIntSetting("MAX LEVEL", "Poziom", 1, 1);
  const struct {
    const char* Text;
    // The captions of the groups and the item are joined by ": " and the path follows in brackets.
    // A path that leads to no setting, or a file path such as C:\dane, passes through untouched.
    const char* Said;
  } cases[] = {
      {"Wartość większa dla nastawy:GROUP\\MAIN\\TI", "Wartość większa dla nastawy: Główne: Czas [s] (GROUP\\MAIN\\TI)"},
      {"GROUP\\MAIN\\SUB\\N:Za dużo", "Główne: Dalsze: Liczba (GROUP\\MAIN\\SUB\\N):Za dużo"},
      {"Brak nastawy GROUP\\MAIN\\XX, ani C:\\dane", "Brak nastawy GROUP\\MAIN\\XX, ani C:\\dane"},
      {"Wartość większa dla nastawy:GROUP\\MAIN\\MAX LEVEL", "Wartość większa dla nastawy: Główne: Poziom (GROUP\\MAIN\\MAX LEVEL)"},
      {"GROUP\\MAIN\\MAX LEVEL jest za duża", "Główne: Poziom (GROUP\\MAIN\\MAX LEVEL) jest za duża"},
      {"GROUP\\MAIN\\TI i GROUP\\MAIN\\MAX", "Główne: Czas [s] (GROUP\\MAIN\\TI) i GROUP\\MAIN\\MAX"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CaptionedSettingPaths(*root, c.Text), c.Said) << c.Text;
}

// ---- applying returned values -------------------------------------------------------------

class UpdateFromHost : public SettingsBuilders {
protected:
  // Builds the tree as the driver holds it before the host answers; the tests load XML over it and
  // compare with these starting values.
  void SetUp() override {
    SettingsBuilders::SetUp();
    Root = NewRoot("CFG");
    Root->ReportChanges = true;
    TSettGroup* net = Root->AddGroup("NET");
    // The stored and the later value both have five characters, and the report shows five stars
    // for each.
    net->AddStringSetting("PASS", "", "abcde", "", 8)->FGetSTool()->FSetIsPassword(true);
    // The maximum of 4 lets "rec2" through exactly and makes "much too long" too long.
    net->AddStringSetting("NAME", "", "rec", "", 4);
    net->AddIntSettingMinMax("PORT", "", 21, 21, 1, 1000);
  }
  std::unique_ptr<TSettGroup> Root;
};

// PORT arrives with the 21 it already has and so causes no message: a report needs a real change.
// The password is masked in the message only, the item holds the new text.
TEST_F(UpdateFromHost, ChangesAreReportedAndPasswordsMasked) {
  const std::string xml =
      R"(<GROUP NAME="CFG"><GROUP NAME="NET"><ITEM NAME="PASS" TYPE="STR" VALUE="vwxyz"/>)"
      R"(<ITEM NAME="PORT" TYPE="INT" VALUE="21"/><ITEM NAME="NAME" TYPE="STR" VALUE="rec2"/></GROUP></GROUP>)";
  EXPECT_TRUE(Root->LoadValuesFromStr(xml));
  EXPECT_EQ(Messages, (std::vector<std::string>{
                          "Zmiana wartości nastawy CFG\\\\NET\\\\PASS z ***** na *****\\n",
                          "Zmiana wartości nastawy CFG\\\\NET\\\\NAME z rec na rec2\\n",
                      }));
  EXPECT_EQ(Root->FindGroup("NET")->FindItem("PASS")->FGetCurrValue(), "vwxyz");
  EXPECT_EQ(Root->FindGroup("NET")->FindItem("NAME")->FGetCurrValue(), "rec2");
}

// An unknown group gets one message and its content is not gone into. Even an item directly under
// the root is reported with the group text. None of this fails the load.
TEST_F(UpdateFromHost, ForeignGroupsAreReportedOnceAndChangeNothing) {
  const std::string xml =
      R"(<GROUP NAME="CFG"><GROUP NAME="OTHER"><ITEM NAME="PORT" TYPE="INT" VALUE="5"/></GROUP>)"
      R"(<GROUP NAME="MORE"/><ITEM NAME="LOOSE" TYPE="INT" VALUE="1"/></GROUP>)";
  EXPECT_TRUE(Root->LoadValuesFromStr(xml));
  EXPECT_EQ(Messages, (std::vector<std::string>{
                          "Urządzenie nie posiada grupy nastaw CFG\\\\OTHER\\n",
                          "Urządzenie nie posiada grupy nastaw CFG\\\\MORE\\n",
                          "Urządzenie nie posiada grupy nastaw CFG\\\\LOOSE\\n",
                      }));
  // The foreign group carried a PORT of 5; the item of the same name in NET must not have taken
  // it.
  EXPECT_EQ(Root->FindGroup("NET")->FindItem("PORT")->FGetCurrValue(), "21");
}

// The driver check turns the cutting of a long text into a refusal, and one refused value is
// enough to make the whole load return false.
TEST_F(UpdateFromHost, ARefusedValueMakesTheLoadFail) {
  SetDriverStrCheck(true);
  // The result is kept in a variable so that the switch is put back before any expectation is
  // judged.
  const bool ok = Root->LoadValuesFromStr(
      R"(<GROUP NAME="CFG"><GROUP NAME="NET"><ITEM NAME="NAME" TYPE="STR" VALUE="much too long"/></GROUP></GROUP>)");
  SetDriverStrCheck(false);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Root->FCfgIsWrong);
  // Only the last message is checked: the one naming the setting comes after any message about the
  // value itself.
  EXPECT_EQ(Messages.back(), "Błąd aktualizacji nastawy :CFG\\\\NET\\\\NAME\\n");
  // A later good load starts from a sound tree.
  Messages.clear();
  EXPECT_TRUE(Root->LoadValuesFromStr(
      R"(<GROUP NAME="CFG"><GROUP NAME="NET"><ITEM NAME="PORT" TYPE="INT" VALUE="22"/></GROUP></GROUP>)"));
  EXPECT_EQ(Root->FindGroup("NET")->FindItem("PORT")->FGetCurrValue(), "22");
}

// NAME arrives without a VALUE attribute and keeps "rec"; an absent value is not taken as an empty
// one. PORT changes from 21 to 80 with no message.
TEST_F(UpdateFromHost, WithoutReportChangesValuesAreStoredQuietly) {
  Root->ReportChanges = false;
  EXPECT_TRUE(Root->LoadValuesFromStr(
      R"(<GROUP NAME="CFG"><GROUP NAME="NET"><ITEM NAME="PORT" TYPE="INT" VALUE="80"/><ITEM NAME="NAME" TYPE="STR"/></GROUP></GROUP>)"));
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(Root->FindGroup("NET")->FindItem("PORT")->FGetCurrValue(), "80");
  EXPECT_EQ(Root->FindGroup("NET")->FindItem("NAME")->FGetCurrValue(), "rec");
}

// The text is a well-formed element but not a GROUP. The load returns false and marks the tree
// wrong.
TEST_F(UpdateFromHost, TextThatIsNoXmlFails) {
  EXPECT_FALSE(Root->LoadValuesFromStr("<OTHER/>"));
  EXPECT_TRUE(Root->FCfgIsWrong);
}

}  // namespace
