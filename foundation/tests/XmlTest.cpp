#include <gtest/gtest.h>
#include <malloc.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <random>
#include <stop_token>
#include <thread>

#include "CommaLocale.h"
#include "Cp1250.h"
#include "LargeBlocks.h"
#include "SafeFile.h"
#include "TempDir.h"
#include "XmlLightFormat.h"
#include "XmlNode.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

std::string Hex2(int b) {
  const char* h = "0123456789ABCDEF";
  return std::string{h[b >> 4], h[b & 15]};
}

std::string ReadFile(const std::string& name) { return ReadWholeFile(name); }
void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// A compact view of a tree: NAME{a=v,b=w}[child;child].
std::string Dump(const TLhXMLNode* n) {
  std::string s = n->NodeName() + "{";
  for (size_t i = 0; i < n->AttribCount(); ++i) {
    if (i) s += ",";
    s += n->FGetAttribItem(i)->AtrName() + "=" + std::string(n->FGetAttribItem(i)->Value());
  }
  s += "}";
  if (n->HasChildNodes()) {
    s += "[";
    for (size_t i = 0; i < n->ChildCount(); ++i) {
      if (i) s += ";";
      s += Dump(n->FGetChilds(i));
    }
    s += "]";
  }
  return s;
}

std::string DumpDoc(const std::string& text, bool* cutShort = nullptr) {
  TLhXmlDocument doc;
  doc.LoadFromStr(text, frForceBase);
  if (cutShort) *cutShort = doc.CutShort();
  return doc.MainNode ? Dump(doc.MainNode.get()) : "<none>";
}

}  // namespace

// ---- escaping and decoding -------------------------------------------------------

TEST(XmlFormat, EveryByteThroughEscapeAndDecodeInCodePageMode) {
  const std::string plainPolish = "\x8C\x8F\x9C\x9F\xA3\xA5\xAF\xB3\xB9\xBF\xC6\xCA\xD1\xD3\xE6\xEA\xF1\xF3";
  for (int b = 0; b < 256; ++b) {
    bool plain = (b >= 0x20 && b <= 0x21) || (b >= 0x2C && b <= 0x3B) || b == 0x3D || (b >= 0x41 && b <= 0x5D) ||
                 b == 0x5F || (b >= 0x61 && b <= 0x7A) || plainPolish.find(static_cast<char>(b)) != std::string::npos;
    const std::string byte(1, static_cast<char>(b));
    const std::string escaped = plain ? byte : "&#x" + Hex2(b) + ";";
    EXPECT_EQ(EscapeXmlBytes(byte, false), escaped) << b;
    // Program text is UTF-8: the code-page character goes out as its byte form.
    const std::string text = Cp1250ToUtf8(byte);
    EXPECT_EQ(StrToXML(text, false), escaped) << b;
    // Inside a value every byte comes back; control bytes at an end are trimmed.
    EXPECT_EQ(XmlValueToText("a" + escaped + "b", false), Cp1250ToUtf8("a" + byte + "b")) << b;
    EXPECT_EQ(XmlValueToText(escaped, false), b < 0x20 ? "" : text) << b;
  }
}

TEST(XmlFormat, EveryByteThroughEscapeAndDecodeInUtf8Mode) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    bool escaped = b == 0x00 || b == 0x22 || b == 0x26 || b == 0x3C;
    EXPECT_EQ(EscapeXmlBytes(byte, true), escaped ? "&#x" + Hex2(b) + ";" : byte) << b;
    EXPECT_EQ(XMLtoStr("a" + EscapeXmlBytes(byte, true) + "b"), "a" + byte + "b") << b;
    // Every code-page character as program text survives the UTF-8 form.
    const std::string text = Cp1250ToUtf8(byte);
    const std::string written = StrToXML("a" + text + "b", true);
    EXPECT_EQ(XmlValueToText(written, true), "a" + text + "b") << b;
  }
  // A byte that is not UTF-8 on its own reads as the code-page character.
  EXPECT_EQ(XmlValueToText("caf&#xE9;", true), "café");
  EXPECT_EQ(XmlValueToText("caf\xC3\xA9", true), "café");
}

TEST(XmlFormat, EscapeExamples) {
  struct Case {
    const char* text;
    bool utf;
    const char* out;
  } cases[] = {
      {"a<b", false, "a&#x3C;b"},
      {"a<b", true, "a&#x3C;b"},
      {"R&D", false, "R&#x26;D"},
      {"R&amp;D", true, "R&#x26;amp;D"},  // "&" escaped in UTF-8 mode too: the value survives
      {"zażółć", false, "za\xBF\xF3\xB3\xE6"},
      {"é", false, "&#xE9;"},
      {"é", true, "é"},
      {"say \"hi\"?", false, "say &#x22;hi&#x22;&#x3F;"},
      {"say \"hi\"?", true, "say &#x22;hi&#x22;?"},
      {"日本", false, "&#x3F;&#x3F;"},  // not in the code page
  };
  for (const auto& c : cases) EXPECT_EQ(StrToXML(c.text, c.utf), c.out) << c.text;
}

TEST(XmlFormat, DecodeExamples) {
  struct Case {
    std::string raw;
    std::string out;
  } cases[] = {
      {"&#65;&#x42;&lt;&amp;lt;", "AB<&lt;"},
      {"&#300;", "\x2C"},
      {"x&#x;y", "x&#x;y"},
      {"x&#6a;y", "x&#6a;y"},
      {"&lt", "&lt"},
      {"x&lt", "x&lt"},
      {"&LT;", "&LT;"},
      {"&quot;&apos;&gt;", "\"'>"},
      {"&#X41;", "&#X41;"},               // upper-case X is not a hex form
      {"&#4294967296;", "&#4294967296;"},  // too large for 32 bits
      {"&#2147483648;", "&#2147483648;"},
      {"&#x141;", "A"},                     // modulo 256
      {"&#x100000041;", "&#x100000041;"},  // too large
      {"&#65", "&#65"},                     // digits run to the end
      {"&#6&#x35;;", "A"},                  // a replaced byte completes an earlier form
      {"<![CDATA[a&lt;b]]>", "a&lt;b"},
      {"<![cdata[ \tx ]]>", " \tx "},
      {"<![CDATA[", "<![CDATA["},      // too short to hold "]]>"
      {"<![CDATA[]]", "<![CDATA[]]"},  // does not end with "]]>"
      {"<![CDATA[]]>", ""},
      {"\tvalue\r\n", "value"},
      {"a&#x0A;", "a"},
      {"a&#x0A;b", "a\nb"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(XMLtoStr(c.raw), c.out) << c.raw;
}

TEST(XmlFormat, UpperCaseAndNames) {
  EXPECT_EQ(HXUpperCase("abc zażółć gęślą jaźń ÿ"), "ABC ZAŻÓŁĆ GĘŚLĄ JAŹŃ ÿ");
  EXPECT_EQ(HXUpperCaseCp1250("a\x9C\x9F\xB3\xB9\xBF\xE6\xEA\xF1\xF3\xFF"), "A\x8C\x8F\xA3\xA5\xAF\xC6\xCA\xD1\xD3\xFF");
  // The UTF-8 table agrees with the code-page table for every code-page character.
  for (int b = 0; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(HXUpperCase(Cp1250ToUtf8(byte)), Cp1250ToUtf8(HXUpperCaseCp1250(byte))) << b;
  }
  EXPECT_TRUE(XmlSameText("Łódź", "ŁÓDŹ"));
  EXPECT_FALSE(XmlSameText("abc", "abd"));
  EXPECT_TRUE(CheckName(""));
  EXPECT_TRUE(CheckName("A_b:9"));
  EXPECT_FALSE(CheckName("a-b"));
  EXPECT_FALSE(CheckName("!--"));
  EXPECT_FALSE(CheckName("ą"));
  EXPECT_EQ(TrimInvalid("\x01 a \x1F"), " a ");
}

// ---- Boolean and number words -------------------------------------------------------

TEST(XmlFormat, BooleanWords) {
  struct Case {
    const char* text;
    bool autoComplete;
    bool recognised;
    bool value;
    int row;
  } cases[] = {
      {"YES", false, true, true, 4},   {"on", false, true, true, 8},      {"off", false, true, false, 8},
      {"t", false, true, true, 7},     {"n", false, true, false, 6},      {"y", false, true, true, 6},
      {"fałsz", false, true, false, 1}, {"PRAWDA", false, true, true, 1},  {"-1", false, true, true, 3},
      {"0", false, true, false, 2},    {"", false, false, false, -1},     {"", true, false, false, -1},
      {"pr", false, false, false, -1}, {"pr", true, true, true, 1},       {"of", true, true, false, 8},
      {"o", true, false, false, -1},   {"-", true, true, true, 3},        {"fa", true, true, false, 3},
      {"ye", true, true, true, 4},     {"xyz", true, false, false, -1},   {"TR", true, true, true, 0},
  };
  for (const auto& c : cases) {
    bool value = !c.value;
    TBoolConf conf;
    EXPECT_EQ(TryStrXToBool(c.text, value, conf, c.autoComplete), c.recognised) << c.text;
    if (c.recognised) {
      EXPECT_EQ(value, c.value) << c.text;
      EXPECT_EQ(conf.BoolNamesIdx, c.row) << c.text;
    }
  }
  EXPECT_TRUE(StrXToBool("YES"));
  EXPECT_FALSE(StrXToBool("off"));
  try {
    StrXToBool("Maybe");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unknown bool value: maybe");
  }
  EXPECT_EQ(BoolToXStr(true), "1");
  EXPECT_EQ(BoolToXStr(false), "0");
}

TEST(XmlFormat, DotNumbersAndLists) {
  EXPECT_EQ(FloatToStrDot(1.5), "1.5");
  EXPECT_EQ(FloatToStrDot(-0.25), "-0.25");
  EXPECT_DOUBLE_EQ(StrDotToFloat("2.75"), 2.75);
  EXPECT_THROW(StrDotToFloat("2,75"), Exception);
  std::vector<std::string> list{"old"};
  StringToStrings("a;;b;c;", list, ';');
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c"}));
}

// ---- token reader and lines -----------------------------------------------------------

TEST(XmlFormat, TokenReader) {
  TTextStream s(std::string("<?xml a=\"x y\"?>\n<A b/c d/>"));
  struct Expect {
    const char* token;
    std::initializer_list<TXmlTokenFlag> flags;
  } expected[] = {
      {"xml", {flOPEN, flQUESTION}}, {"a", {flEQU}},         {"x y", {}},
      {"", {flQUESTION, flCLOSE}},   {"A", {flOPEN}},        {"b/c", {flSLASH_EMP}},
      {"d", {flSLASH_EMP, flCLOSE, flEND}},
  };
  for (const auto& e : expected) {
    std::string_view tok;
    TXmlTokenFlags fl = s.ReadTocken(tok);
    EXPECT_EQ(tok, e.token);
    EXPECT_TRUE(fl.Only(e.flags)) << e.token << " bits " << int(fl.Bits());
  }
  EXPECT_EQ(s.LineCnt(), 1);
  EXPECT_EQ(s.CharCnt(), 10);
}

TEST(XmlFormat, ReadLn) {
  TTextStream s(std::string("ab\r\ncd\n\nef\rgh"));
  EXPECT_EQ(s.ReadLn(), "ab");
  EXPECT_EQ(s.ReadLn(), "cd");
  EXPECT_EQ(s.ReadLn(), "");
  EXPECT_EQ(s.ReadLn(1), "e");
  EXPECT_EQ(s.ReadLn(-1), "f");
  EXPECT_EQ(s.ReadLn(100), "gh");
  EXPECT_TRUE(s.Eof());
  EXPECT_EQ(s.LineCnt(), 6);
}

// ---- grammar -----------------------------------------------------------------------------

TEST(XmlGrammar, Shapes) {
  struct Case {
    std::string text;
    std::string dump;
    bool cutShort;
  } cases[] = {
      {"<A x=\"1\"/>\r\n", "A{x=1}", false},
      {"<A x=\"1\"></A>\r\n", "A{x=1}", false},
      {"<A x = \"1\" />\r\n", "A{x=1}", false},
      {"<A\r\n  x=\"1\"\r\n/>\r\n", "A{x=1}", false},
      {"<A x=\"1\"/>", "A{x=1}", false},  // the closing token reaches the end
      {"<A/>", "A{}", false},             // the name token itself reaches the end
      {"<A>\r\n</A>\r\n<B/>", "A{}", false},  // a second element at the very end is not examined
      {"", "<none>", false},
      {"<A word >\r\n</A>\r\n", "A{word=}", false},
      {"<A word>\r\n</A>\r\n", "A{}", false},
      {"<A v='x' />\r\n", "A{v='x'}", false},
      {"<A v='x'/>\r\n", "A{v='x'}", true},  // an unquoted value takes the "/>" with it
      {"<A v=\"\"/>\r\n", "A{v=}", false},
      {"<A v=\"line1\r\nline2\"/>\r\n", "A{v=line1\r\nline2}", false},
      {"<A x=\"1\" X=\"2\" y=\"3\"/>\r\n", "A{x=2,y=3}", false},
      {"<A><B/></A>\r\n", "A{}[B{}]", false},
      {"<A>hello world</A>\r\n", "A{hello=,world=}", false},
      {"<?xml version=\"1.0\"?><?other a=\"b\"?>\r\n<A/>\r\n", "A{}", false},
      {"<!-- note -->\r\n<A/>\r\n", "!--{note=}[A{}]", true},  // a leading comment is the main element
      {"<A>\r\n  <B>\r\n", "A{}[B{}]", true},
      {"<A x=\"1\"", "A{x=1}", true},
      {"<A/>\r\njunk", "A{}", false},  // junk running to the very end is not examined
      {"\xEF\xBB\xBF<A v=\"\xC5\x81\xC3\xB3\"/>\r\n", "A{v=Łó}", false},
      {"<A v=\"\xA3\xF3\"/>\r\n", "A{v=Łó}", false},
  };
  for (const auto& c : cases) {
    bool cut = false;
    EXPECT_EQ(DumpDoc(c.text, &cut), c.dump) << c.text;
    EXPECT_EQ(cut, c.cutShort) << c.text;
  }
}

TEST(XmlGrammar, Errors) {
  struct Case {
    std::string text;
    int code;
    std::string message;
  } cases[] = {
      {"<A>\r\n  <B>\r\n  </A>\r\n</A>\r\n", 2, "XML. Closing wrong node: A\\B\\A. Line=3 Char=7"},
      {"hello <A/>\r\n", 4, "Xml. Section is not open. Line=1 Char=7"},
      {"<A/>\r\n>\r\n", 4, "Xml. Section is not open. Line=2 Char=2"},
      {"<A/>\r\n<B/>\r\n", 5, "Xml Error. Duplicated main node. Line=2 Char=5"},
      {"<?xml version=\"1.0\">\r\n<A/>\r\n", 6, "Xml Error. Closing Xml attributes without \"?\"."},
      {"<A>\r\n  <!-- c -->\r\n</A>\r\n", 7, "XML. Wrong node name:!--"},
      {"<A>hello, world</A>\r\n", 7, "XML.Bad attribute name:hello,"},
      {"<A b-c=\"1\"/>\r\n", 7, "XML.Bad attribute name:b-c"},
      {"<A>\r\n  <>\r\n</A>\r\n", 7, "XML. Wrong node name:"},
  };
  for (const auto& c : cases) {
    TLhXmlDocument doc;
    try {
      doc.LoadFromStr(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const XLhException& e) {
      EXPECT_EQ(e.XLhCode, c.code) << c.text;
      EXPECT_EQ(e.Message(), c.message) << c.text;
    }
  }
  TLhXmlDocument doc;
  try {
    doc.LoadFromFile("");
    FAIL();
  } catch (const XLhException& e) {
    EXPECT_EQ(e.XLhCode, 3);
    EXPECT_EQ(e.Message(), "NO File Name");
  }
  try {
    doc.LoadFromFile("/nonexistent/x.xml");
    FAIL();
  } catch (const XLhException& e) {
    EXPECT_EQ(e.XLhCode, 10);
    EXPECT_EQ(e.Message(), "File \"/nonexistent/x.xml\" not exist");
  }
}

namespace {
// The same text read as a node ("A", plain classes) rather than as a document.
std::string DumpNodeLoad(const std::string& text) {
  TScopedRegNodeList reg;
  auto node = NewNode<TLhXMLNode>(nullptr, "A");
  if (!node->LoadFromStr(text)) return "<failed>";
  return Dump(node.get());
}

// The ids ("NAME", upper-cased) of the main element's children, "-" where there is none.
std::string ChildIds(const std::string& text) {
  TLhXmlDocument doc;
  doc.LoadFromStr(text, frForceBase);
  std::string ids;
  for (size_t i = 0; doc.MainNode && i < doc.MainNode->ChildCount(); ++i) {
    const TLhXMLNode* c = doc.MainNode->FGetChilds(i);
    ids += (i ? "," : "") + (c->AttributeNodes().FIDAttrbExist ? c->GetIdByName() : std::string("-"));
  }
  return ids;
}
}  // namespace

// Values decoded where they lie, names met again in another order or spelling, values
// reaching the end of the text: a document and a node load read them alike.
TEST(XmlGrammar, ValuesAndNamesOfManyElements) {
  struct Case {
    std::string text;
    std::string dump;
  } cases[] = {
      {"<A v=\"a&amp;\"/>\r\n", "A{v=a&}"},
      {"<A v=\"&amp;&lt;&gt;&quot;&apos;\"/>\r\n", "A{v=&<>\"'}"},
      {"<A v=\"&#x26;amp;\"/>\r\n", "A{v=&amp;}"},
      {"<A v=\"&&#x61;mp;\"/>\r\n", "A{v=&}"},
      {"<A v=\"&#65;&#x42;\"/>\r\n", "A{v=AB}"},
      {"<A v=\"\" w=\"\" x=\"1\"/>\r\n", "A{v=,w=,x=1}"},
      {"<A v=\"x\r\n&amp;\r\ny\"/>\r\n", "A{v=x\r\n&\r\ny}"},
      {"<A v=\"\r\n&amp;\r\n\"/>\r\n", "A{v=&}"},  // control bytes at either end are trimmed
      {"<A v=\"&amp\" w=\"&#xZZ;\" x=\"&#;\" y=\"&bogus;\" z=\"&\"/>\r\n",
       "A{v=&amp,w=&#xZZ;,x=&#;,y=&bogus;,z=&}"},
      {"<A v=\"&#xC5;&#x81;\"/>\r\n", "A{v=Ĺ\xC2\x81}"},
      {"\xEF\xBB\xBF<A v=\"&#xC5;&#x81;\"/>\r\n", "A{v=Ł}"},
      {"<A>\r\n<B x=\"1\" y=\"2\"/>\r\n<B y=\"3\" x=\"4\"/>\r\n<B X=\"5\" Y=\"6\"/>\r\n<B y=\"7\"/>\r\n"
       "<B z=\"8\" x=\"9\" y=\"10\"/>\r\n</A>\r\n",
       "A{}[B{x=1,y=2};B{y=3,x=4};B{X=5,Y=6};B{y=7};B{z=8,x=9,y=10}]"},
      {"<A x=\"1\" X=\"2\" NAME=\"n\" SIZE=\"s\" name=\"m\"/>\r\n", "A{x=2,NAME=m,SIZE=s}"},
      {"<A x=\"1\"y=\"2\"/>\r\n", "A{x=1,y=2}"},
      {"<A =\"1\" x=\"2\" =\"3\"/>\r\n", "A{=3,x=2}"},  // an empty name, twice
      {"<A x =\"1\" y= \"2\" z\r\n=\r\n\"3\"/>\r\n", "A{x=1,y=2,z=3}"},
      {"<A x=\"12345678\" y=\"123456789\" z=\"1234567&amp;\" w=\"1234567\xC3\xB3\"/>\r\n",
       "A{x=12345678,y=123456789,z=1234567&,w=1234567Ăł}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DumpDoc(c.text), c.dump) << c.text;
    EXPECT_EQ(DumpNodeLoad(c.text), c.dump) << c.text;
  }
  // Values and names that reach the very end of the text.
  struct End {
    std::string text;
    std::string dump;
  } ends[] = {
      {"<A v=\"&amp;\"", "A{v=&}"},
      {"<A v=\"x&lt;", "A{v=x<}"},
      {"<A v=\"\"", "A{v=}"},
      {"<A v=", "A{}"},  // a name whose "=" ends the text is not an attribute
      {"<A v=\"1\" w=", "A{v=1}"},
  };
  for (const auto& e : ends) {
    bool cut = false;
    EXPECT_EQ(DumpDoc(e.text, &cut), e.dump) << e.text;
    EXPECT_TRUE(cut) << e.text;
  }
  // Only the name "NAME" exactly gives an element its id, upper-cased in both alphabets.
  EXPECT_EQ(ChildIds("\xEF\xBB\xBF<A>\r\n<B NAME=\"ząb\"/>\r\n<B name=\"x\"/>\r\n<B SIZE=\"1\" NAME=\"a1\"/>\r\n"
                     "<B NAMEX=\"y\"/>\r\n</A>\r\n"),
            "ZĄB,-,A1,-");
  // A line end before a value still counts in the position of a later error.
  TLhXmlDocument doc;
  try {
    doc.LoadFromStr("<A x=\r\n\"1\" y=\"a\r\nb\">\r\n</B>\r\n");
    ADD_FAILURE() << "no error";
  } catch (const XLhException& e) {
    EXPECT_EQ(e.Message(), "XML. Closing wrong node: A\\B. Line=3 Char=5");
  }
}

// A value is the reader's own text exactly when it holds no byte to decode, whatever
// its length and wherever such a byte lies.
TEST(XmlFormat, PlainValuesOfEveryLength) {
  for (size_t len = 1; len <= 20; ++len) {
    for (size_t at = 0; at < len; ++at) {
      for (char odd : {'&', '\xC3', '\x80', '\xFF'}) {
        std::string raw(len, 'a');
        raw[at] = odd;
        EXPECT_FALSE(XmlValueIsText(raw)) << len << " " << at << " " << int(static_cast<unsigned char>(odd));
      }
      std::string plain(len, 'a');
      plain[at] = '%';
      EXPECT_TRUE(XmlValueIsText(plain)) << len << " " << at;
      EXPECT_EQ(XmlValueToText(plain, true), plain);
    }
  }
  EXPECT_TRUE(XmlValueIsText(""));
  EXPECT_FALSE(XmlValueIsText("\x01" "abcdefghij"));
  EXPECT_FALSE(XmlValueIsText("abcdefghij\r"));
  EXPECT_FALSE(XmlValueIsText("<![CDATA[x]]>"));
}

TEST(XmlGrammar, CutShortTextIsReported) {
  std::vector<std::string> messages;
  TLhXmlDocument doc([&](const std::string& m) { messages.push_back(m); });
  doc.LoadFromStr("<A>\r\n  <B x=\"1\">\r\n");
  ASSERT_TRUE(doc.MainNode);
  EXPECT_EQ(Dump(doc.MainNode.get()), "A{}[B{x=1}]");
  EXPECT_TRUE(doc.CutShort());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Xml. Text ends inside open node: A\\\\B. Line=3 Char=1\\w\\n");
  doc.LoadFromStr("<A/>\r\n");
  EXPECT_FALSE(doc.CutShort());
}

TEST(XmlGrammar, EncodingIsDecidedByTheMarkOnly) {
  TLhXmlDocument doc;
  doc.LoadFromStr("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<A v=\"\xC3\xA9\"/>\r\n");
  EXPECT_EQ(doc.MainNode->GetAttribute("v"), "é");
  EXPECT_EQ(doc.XmlAttrib.Find("encoding")->Value(), "windows-1252");
  doc.LoadFromStr("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<A v=\"\xC3\xA9\"/>\r\n");
  EXPECT_EQ(doc.MainNode->GetAttribute("v"), "Ă©");  // code page 1250 bytes C3 A9
}

// ---- writer --------------------------------------------------------------------------------

namespace {
std::unique_ptr<TLhXMLNode> ThreeLevels() {
  auto main = NewNode<TLhXMLNode>(nullptr, "CFG");
  main->AttribSet("VER", "1");
  TLhXMLNode* group = main->ChildAdd("GROUP", frForceBase);
  group->AttribSet("NAME", "Łódź");
  group->AttribSet("TXT", "a&b\"c<d>");
  group->ChildAdd("ITEM", frForceBase)->AttribSet("VAL", "1.5");
  group->ChildAdd("ITEM", frForceBase)->AttribSet("VAL", "é");
  main->ChildAdd("EMPTY", frForceBase);
  return main;
}
}  // namespace

TEST(XmlWriter, ThreeLevelsInBothModes) {
  auto main = ThreeLevels();
  std::string cp, utf;
  main->SaveToStr(cp, true, 0, false);
  main->SaveToStr(utf, true, 0, true);
  EXPECT_EQ(cp,
            "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?>\r\n"
            "<CFG VER=\"1\">\r\n"
            "  <GROUP NAME=\"\xA3\xF3" "d\x9F\" TXT=\"a&#x26;b&#x22;c&#x3C;d&#x3E;\">\r\n"
            "    <ITEM VAL=\"1.5\"/>\r\n"
            "    <ITEM VAL=\"&#xE9;\"/>\r\n"
            "  </GROUP>\r\n"
            "  <EMPTY/>\r\n"
            "</CFG>\r\n");
  EXPECT_EQ(utf,
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<CFG VER=\"1\">\r\n"
            "  <GROUP NAME=\"Łódź\" TXT=\"a&#x26;b&#x22;c&#x3C;d>\">\r\n"
            "    <ITEM VAL=\"1.5\"/>\r\n"
            "    <ITEM VAL=\"é\"/>\r\n"
            "  </GROUP>\r\n"
            "  <EMPTY/>\r\n"
            "</CFG>\r\n");
  // Both read back to the same tree.
  EXPECT_EQ(DumpDoc(cp), Dump(main.get()));
  EXPECT_EQ(DumpDoc(utf), Dump(main.get()));
}

TEST(XmlWriter, CommaLocaleChangesNothing) {
  std::string before;
  ThreeLevels()->SaveToStr(before, true, 0, false);
  if (UseCommaLocale().empty()) GTEST_SKIP() << "no comma-decimal locale available";
  std::string after;
  ThreeLevels()->SaveToStr(after, true, 0, false);
  const std::string number = FloatToStrDot(1.5);
  double back = StrDotToFloat("2.5");
  bool yes = StrXToBool("TAK");
  UseClassicLocale();
  EXPECT_EQ(after, before);
  EXPECT_EQ(number, "1.5");
  EXPECT_EQ(back, 2.5);
  EXPECT_TRUE(yes);
}

TEST(XmlWriter, SaveMaskLeavesOutNodesAndAttributes) {
  auto main = ThreeLevels();
  main->FGetChilds(0)->AttribFind("TXT")->Attribs = 4;
  main->FGetChilds(1)->Attribs = 6;
  std::string s;
  main->SaveToStr(s, false, 2, true);
  EXPECT_EQ(s,
            "\xEF\xBB\xBF<CFG VER=\"1\">\r\n"
            "  <GROUP NAME=\"Łódź\" TXT=\"a&#x26;b&#x22;c&#x3C;d>\">\r\n"
            "    <ITEM VAL=\"1.5\"/>\r\n"
            "    <ITEM VAL=\"é\"/>\r\n"
            "  </GROUP>\r\n"
            "</CFG>\r\n");
  main->SaveToStr(s, false, 4, false);
  EXPECT_EQ(s.find("TXT"), std::string::npos);
  main->Attribs = 1;
  main->SaveToStr(s, true, 1, true);
  EXPECT_EQ(s, "");
}

TEST(XmlWriter, RandomValuesSurviveARoundTrip) {
  std::mt19937 rng(20261212);
  // Characters of every kind: markup, entity-like text, control bytes, Polish, and
  // (for UTF-8 only) characters outside the code page.
  const std::vector<std::string> common = {"a", "Z", "0", " ", "&", "<", ">", "\"", "'", ";", "#", "x", "&amp;",
                                           "&#65;", "&lt", "]]>", "<![CDATA[", "\t", "\r", "\n", "ą", "Ż", "ł",
                                           "€", "=", "/", "?", "!", std::string(1, '\0'), "\x7F"};
  const std::vector<std::string> utfOnly = {"日", "😀", "é", "ß", "Ω"};
  for (bool utf : {false, true}) {
    auto main = NewNode<TLhXMLNode>(nullptr, "R");
    std::vector<std::string> values;
    for (int i = 0; i < 500; ++i) {
      std::string v;
      int len = std::uniform_int_distribution<int>(0, 12)(rng);
      for (int k = 0; k < len; ++k) {
        bool other = utf && std::uniform_int_distribution<int>(0, 5)(rng) == 0;
        const auto& pool = other ? utfOnly : common;
        v += pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)];
      }
      values.push_back(v);
      main->ChildAdd("V", frForceBase)->AttribSet("v", v);
    }
    std::string text;
    main->SaveToStr(text, true, 0, utf);
    TLhXmlDocument doc;
    doc.LoadFromStr(text);
    ASSERT_EQ(doc.MainNode->ChildCount(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      // Control bytes at either end are not kept by the format.
      EXPECT_EQ(doc.MainNode->FGetChilds(i)->GetAttribute("v"), std::string(TrimInvalid(values[i])))
          << "utf=" << utf << " value #" << i;
    }
  }
}

// ---- node model ------------------------------------------------------------------------------

namespace {
std::vector<std::string> gHookLog;
int gHookSeq = 0;

class HookNode : public TLhXMLNode {
public:
  HookNode(TLhXMLNode* owner, std::string_view name, TMsgOutEvent out)
      : TLhXMLNode(owner, name, std::move(out)), Id("n" + std::to_string(++gHookSeq)) {}
  static std::string_view ClassTName() { return "HOOK"; }
  std::string_view TName() const override { return ClassTName(); }
  void InitSelfVar() override { gHookLog.push_back(Id + ".Init"); }
  void ClearSelfVar() override { gHookLog.push_back(Id + ".Clear"); }
  void ExecAttrib(const std::string& n, const std::string& v) override {
    gHookLog.push_back(Id + ".Exec(" + n + "=" + v + ")");
    if (n == "BAD") throw Exception("bad");
  }
  void ReadUserField() override {
    if (FailRead) throw Exception("cannot");
  }
  std::string Id;
  bool FailRead = false;
};

class ItemNode : public TLhXMLNode {
public:
  using TLhXMLNode::TLhXMLNode;
  static std::string_view ClassTName() { return "ITEM"; }
  std::string_view TName() const override { return ClassTName(); }
};
class ItemNode2 : public ItemNode {
public:
  using ItemNode::ItemNode;
};
class OtherNode : public TLhXMLNode {
public:
  using TLhXMLNode::TLhXMLNode;
  static std::string_view ClassTName() { return "OTHER"; }
  std::string_view TName() const override { return ClassTName(); }
};

const char kHookText[] = "<HOOK X=\"1\">\r\n  <HOOK Y=\"2\"/>\r\n  <HOOK/>\r\n</HOOK>\r\n";
}  // namespace

TEST(XmlNode, DocumentPathHookOrder) {
  TScopedRegNodeList reg;
  XmlRegister<HookNode>(raERROR);
  gHookLog.clear();
  gHookSeq = 0;
  TLhXmlDocument doc;
  doc.LoadFromStr(kHookText, frNoForceBase);
  EXPECT_EQ(gHookLog, (std::vector<std::string>{"n1.Init", "n1.Clear", "n1.Init", "n2.Init", "n2.Clear", "n2.Init",
                                                "n2.Init", "n3.Init", "n3.Clear", "n3.Init", "n1.Init"}));
  EXPECT_NE(dynamic_cast<HookNode*>(doc.MainNode->FGetChilds(1)), nullptr);
  // Under frForceBase every node is plain and no hook runs.
  gHookLog.clear();
  doc.LoadFromStr(kHookText, frForceBase);
  EXPECT_TRUE(gHookLog.empty());
  EXPECT_EQ(dynamic_cast<HookNode*>(doc.MainNode.get()), nullptr);
}

TEST(XmlNode, NodePathHookOrder) {
  TScopedRegNodeList reg;
  XmlRegister<HookNode>(raERROR);
  TempDir dir;
  WriteFile(dir.File("h.xml"), kHookText);
  gHookSeq = 0;
  auto node = NewNode<HookNode>();
  gHookLog.clear();
  ASSERT_TRUE(node->LoadFromFile(dir.File("h.xml")));
  EXPECT_EQ(gHookLog, (std::vector<std::string>{"n1.Exec(X=1)", "n2.Init", "n2.Exec(Y=2)", "n2.Init", "n3.Init",
                                                "n3.Init", "n1.Init"}));
  // The same through a string: the text's main element must bear the node's name.
  gHookLog.clear();
  EXPECT_TRUE(node->LoadFromStr(kHookText));
  EXPECT_EQ(gHookLog.front(), "n1.Exec(X=1)");
  EXPECT_FALSE(node->LoadFromStr("<OTHER/>\r\n"));
  // An empty text leaves the node cleared with only InitSelfVar run.
  gHookLog.clear();
  EXPECT_TRUE(node->LoadFromStr(""));
  EXPECT_EQ(gHookLog, (std::vector<std::string>{"n1.Init"}));
  EXPECT_EQ(node->ChildCount(), 0u);
}

// A copy given up ends after the child of the copied element being read, whose subtree
// is whole; without a stop every child is copied.
TEST(XmlNode, ACopyStopsAfterTheChildBeingRead) {
  TXmlParsedDoc doc;
  doc.LoadFromStr("<A><B><C/><C/></B><B/><B/></A>");
  std::stop_source stop;
  auto all = NewNode<TLhXMLNode>(nullptr, "A");
  all->CopyNodes(doc, doc.MainElem(), frNoForceBase, stop.get_token());
  EXPECT_EQ(all->ChildCount(), 3u);
  stop.request_stop();
  auto part = NewNode<TLhXMLNode>(nullptr, "A");
  EXPECT_THROW(part->CopyNodes(doc, doc.MainElem(), frNoForceBase, stop.get_token()), XLhException);
  ASSERT_EQ(part->ChildCount(), 1u);
  EXPECT_EQ(part->FGetChilds(0)->ChildCount(), 2u);
}

TEST(XmlNode, HookErrors) {
  std::vector<std::string> messages;
  auto node = NewNode<HookNode>(nullptr, "", [&](const std::string& m) { messages.push_back(m); });
  auto child = node->ChildAdd<HookNode>();
  child->AttribSet("NAME", "kid");
  child->AttribSet("BAD", "1");  // reported, the attribute stays
  EXPECT_EQ(child->AttribValueDef("BAD", ""), "1");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "ExecAttrib error : HOOK\\\\KID[HOOK]\\n");
  child->FailRead = true;
  TempDir dir;
  EXPECT_THROW(node->SaveToFile(dir.File("x.xml")), Exception);
  EXPECT_EQ(messages.back(), "Parameter resolve error : HOOK\\\\KID[HOOK]\\n");
  EXPECT_FALSE(fs::exists(dir.File("x.xml")));
}

TEST(XmlNode, Attributes) {
  auto a = NewNode<TLhXMLNode>(nullptr, "A");
  TLhXMLNode* b = a->ChildAdd("B");
  b->AttribSet("NAME", "one");
  b->AttribSet("name", "two");
  EXPECT_EQ(b->AttribCount(), 1u);
  EXPECT_EQ(b->FGetAttribItem(0)->AtrName(), "NAME");
  EXPECT_EQ(b->GetId(), "TWO");
  try {
    b->GetAttribute("X");
    FAIL();
  } catch (const XLhException& e) {
    EXPECT_EQ(e.XLhCode, 1);
    EXPECT_EQ(e.Message(), "Xml.Unknown attribute: A\\TWO\\X");
  }
  b->SetAddAttribMode(addRaw);
  b->AttribSet("NAME", "three");
  std::string s;
  b->SaveToStr(s, false, 0, true);
  EXPECT_EQ(s, "\xEF\xBB\xBF  <B NAME=\"two\" NAME=\"three\"/>\r\n");
  b->AttribSetOrClr("I", false, 42);
  b->AttribSetOrClr("F", false, true);
  EXPECT_EQ(b->AttribValueDef("I", 0), 42);
  EXPECT_EQ(b->AttribValueDef("NAME", 7), 7);
  EXPECT_TRUE(b->AttribValueDef("f", false));
  EXPECT_EQ(b->AttribValueDef("missing", "def"), "def");
  b->AttribSetOrClr("F", true, true);
  EXPECT_EQ(b->AttribFind("F"), nullptr);
  EXPECT_FALSE(b->AttribDelete("F"));
  EXPECT_THROW(b->AttribSet("a b", "x"), XLhException);
  EXPECT_THROW(b->FSetNodeName("a b"), XLhException);
  // Indentation, root and main node.
  TLhXMLNode* c = b->ChildAdd("C");
  EXPECT_EQ(c->NodeSpace(), "    ");
  EXPECT_EQ(c->GetMainNode(), a.get());
  EXPECT_EQ(c->GetRoot(), a.get());
  EXPECT_EQ(b->GetRoot(), nullptr);
  EXPECT_EQ(c->GetNodePath(), "A\\B\\C");
  EXPECT_EQ(c->GetIdPath(), "A\\THREE\\C");
  c->ExtractSelf();
  EXPECT_EQ(b->ChildCount(), 0u);
  a->ChildAddObj(c);
  EXPECT_EQ(a->ChildCount(), 2u);
  EXPECT_EQ(c->NodeSpace(), "  ");
  EXPECT_THROW(c->ChildAddObj(a.get()), Exception);
  EXPECT_EQ(a->ChildFind("b"), b);
  EXPECT_EQ(a->ChildFindByIdName("B", "Three"), b);
  EXPECT_EQ(a->ChildFindByIdName("B", "one"), nullptr);
  TLhXMLNode* d = a->AddChildFromStr("<D x=\"1\"><E/></D>\r\n");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Dump(d), "D{x=1}[E{}]");
  EXPECT_EQ(d->FGetChilds(0)->NodeSpace(), "  ");  // only the top node is re-indented
  EXPECT_EQ(a->AddChildFromStr(""), nullptr);
}

TEST(XmlNode, KeysAndPaths) {
  TLhXmlDocument doc;
  EXPECT_EQ(doc.FindNodeEx("A/B/C", '/'), nullptr);
  TLhXMLNode* c = doc.CreateKey("A\\B\\C", frForceBase);
  EXPECT_EQ(c->GetNodePath(), "A\\B\\C");
  EXPECT_EQ(doc.CreateKey("\\A\\B\\\\C", frForceBase), c);
  EXPECT_EQ(doc.FindNodeEx("a/b/c", '/'), c);
  EXPECT_EQ(doc.FindNodeEx("", '/'), doc.MainNode.get());
  EXPECT_EQ(doc.FindNodeEx("a/x", '/'), nullptr);
  try {
    doc.CreateKey("X\\B", frForceBase);
    FAIL();
  } catch (const XLhException& e) {
    EXPECT_EQ(e.XLhCode, 7);
    EXPECT_EQ(e.Message(), "XML. Wrong main node name.");
  }
  EXPECT_EQ(doc.CreateMainNode("A", frForceBase), doc.MainNode.get());
  try {
    doc.CreateMainNode("B", frForceBase);
    FAIL();
  } catch (const XLhException& e) {
    EXPECT_EQ(e.XLhCode, 5);
    EXPECT_EQ(e.Message(), "Xml Error. Main node already exists.");
  }
}

TEST(XmlNode, CompareTo) {
  std::vector<std::string> messages;
  auto out = [&](const std::string& m) { messages.push_back(m); };
  TLhXmlDocument oldDoc, newDoc(out);
  oldDoc.LoadFromStr("<A v=\"1\" gone=\"x\"><B NAME=\"b1\" w=\"2\"/><C/></A>\r\n");
  newDoc.LoadFromStr("<A v=\"1\" added=\"y\"><B NAME=\"b1\" w=\"3\"/><D NAME=\"d\"/></A>\r\n");
  EXPECT_FALSE(newDoc.MainNode->CompareTo(oldDoc.MainNode.get(), out));
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Old, there is no attribute:A\\\\added\\n",
                          "New, there is no attribute:A\\\\gone\\n",
                          "Xml.Differences in attribute value:A\\\\B1\\\\w: [old=2] [new=3]\\n",
                          "Old, there is no key:A\\\\D\\n",
                          "New, there is no key:A\\\\C\\n",
                      }));
  messages.clear();
  TLhXmlDocument same;
  same.LoadFromStr("<A v=\"1\" gone=\"x\"><C/><B NAME=\"b1\" w=\"2\"/></A>\r\n");
  EXPECT_TRUE(same.MainNode->CompareTo(oldDoc.MainNode.get(), out));
  EXPECT_TRUE(messages.empty());
}

TEST(XmlNode, RegistryLookupRules) {
  TScopedRegNodeList reg;
  EXPECT_EQ(reg.List().Count(), 1u);
  EXPECT_EQ(reg.List().Item(0).Ident, "XNODE");
  XmlRegister<ItemNode>(raERROR);
  XmlRegister<OtherNode>(raERROR);
  struct Case {
    const char* name;
    const char* ident;  // nullptr: a plain node
  } cases[] = {
      {"ITEM", "ITEM"}, {"ITEMS", "ITEM"}, {"item_x", "ITEM"}, {"Item", "ITEM"},
      {"XNODEX", "XNODE"}, {"OTHERS", "OTHER"}, {"ITE", nullptr}, {"NONE", nullptr},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TLhXMLNode> n(reg.List().CreateNodeInstance(nullptr, c.name, {}));
    EXPECT_EQ(n->NodeName(), c.name);
    EXPECT_EQ(n->TName(), c.ident ? c.ident : "XNODE") << c.name;
    EXPECT_EQ(dynamic_cast<ItemNode*>(n.get()) != nullptr, c.ident && std::string(c.ident) == "ITEM") << c.name;
  }
  // A registered class named exactly wins over an earlier prefix.
  EXPECT_EQ(reg.List().FindSmartClassDef("OTHER"), &XmlClassOf<OtherNode>());
  // Duplicates: raEXIT keeps the first, raOVERRIDE moves the new class to the end.
  XmlRegister<ItemNode2>(raEXIT);
  EXPECT_EQ(reg.List().FindClassDef("ITEM"), &XmlClassOf<ItemNode>());
  XmlRegister<ItemNode2>(raOVERRIDE);
  EXPECT_EQ(reg.List().Count(), 3u);
  EXPECT_EQ(&reg.List().Item(2), &XmlClassOf<ItemNode2>());
  std::unique_ptr<TLhXMLNode> n(reg.List().CreateNodeInstance(nullptr, "ITEMS", {}));
  EXPECT_NE(dynamic_cast<ItemNode2*>(n.get()), nullptr);
  EXPECT_EXIT(XmlRegister<ItemNode>(raERROR), testing::ExitedWithCode(13), "Runtime error 13");
}

TEST(XmlNode, KeyedLoadAndSaveAgainstAFixture) {
  TempDir dir;
  const std::string file = dir.File("keyed.xml");
  const std::string original = ReadFile(CORVANTA_TEST_DATA "/keyed.xml");
  WriteFile(file, original);

  auto b = NewNode<TLhXMLNode>(nullptr, "B");
  ASSERT_TRUE(b->LoadFromFile(file, "ROOT"));
  EXPECT_EQ(Dump(b.get()), "B{OLD=1,NOTE=Zażółć}[SUB{}]");

  b->AttribSet("NEW", "2");
  b->FGetChilds(0)->AttribSet("S", "<&>");
  b->SaveToFile(file, "ROOT");
  EXPECT_EQ(ReadFile(file), ReadFile(CORVANTA_TEST_DATA "/keyed_saved.xml"));
  EXPECT_EQ(ReadFile(dir.File("keyed.~xml")), original);

  // A key that the file lacks is added; a key load of a missing key gives an empty node.
  auto c = NewNode<TLhXMLNode>(nullptr, "C");
  ASSERT_TRUE(c->LoadFromFile(file, "ROOT"));
  EXPECT_EQ(Dump(c.get()), "C{}");
  c->AttribSet("x", "1");
  c->SaveToFile(file, "ROOT");
  TLhXmlDocument doc;
  doc.LoadFromFile(file);
  EXPECT_EQ(Dump(doc.MainNode->ChildFind("C")), "C{x=1}");
  EXPECT_EQ(doc.MainNode->ChildCount(), 3u);

  // Another main element: code 7, file untouched.
  const std::string before = ReadFile(file);
  try {
    c->SaveToFile(file, "OTHER");
    FAIL();
  } catch (const XLhException& e) {
    EXPECT_EQ(e.XLhCode, 7);
  }
  EXPECT_EQ(ReadFile(file), before);

  // A file that does not parse is not rewritten with the subtree alone.
  const std::string broken = "<ROOT>\r\n  <A>\r\n  </ROOT>\r\n";
  WriteFile(file, broken);
  EXPECT_THROW(c->SaveToFile(file, "ROOT"), XLhException);
  EXPECT_EQ(ReadFile(file), broken);
  // Loading it fails and says why.
  std::vector<std::string> messages;
  c->SetMsgOut([&](const std::string& m) { messages.push_back(m); });
  EXPECT_FALSE(c->LoadFromFile(file, "ROOT"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "XML. Closing wrong node: ROOT\\\\A\\\\ROOT. Line=3 Char=10\\e\\n");
  EXPECT_EQ(Dump(c.get()), "C{x=1}");
}

TEST(XmlNode, DocumentSaveAndBackup) {
  TempDir dir;
  const std::string file = dir.File("doc.xml");
  TLhXmlDocument doc;
  EXPECT_THROW(doc.SaveToFile(), XLhException);
  doc.FileName = file;
  doc.SaveToFile();  // no main node: nothing written, nothing raised
  EXPECT_FALSE(fs::exists(file));
  doc.CreateMainNode("A", frForceBase)->AttribSet("v", "1");
  doc.SaveToFile();
  doc.MainNode->AttribSet("v", "2");
  doc.SaveToFile();
  doc.MainNode->AttribSet("v", "3");
  doc.SaveToFile(file);
  EXPECT_EQ(ReadFile(file), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<A v=\"3\"/>\r\n");
  EXPECT_EQ(ReadFile(dir.File("doc.~xml")),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<A v=\"2\"/>\r\n");
  std::string text;
  doc.SaveToStr(text, false);
  EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?>\r\n<A v=\"3\"/>\r\n");
}

TEST(XmlNode, SaveToFileMasksWithTheNodesOwnAttribs) {
  TempDir dir;
  auto main = NewNode<TLhXMLNode>(nullptr, "A");
  main->Attribs = 2;
  main->AttribSet("keep", "1");
  main->AttribSet("drop", "2")->Attribs = 2;
  main->ChildAdd("B")->Attribs = 3;
  main->ChildAdd("C")->Attribs = 1;
  main->SaveToFile(dir.File("a.xml"));
  EXPECT_EQ(ReadFile(dir.File("a.xml")),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<A keep=\"1\">\r\n"
            "  <C/>\r\n"
            "</A>\r\n");
}

TEST(XmlGrammar, DeepNestingIsRefused) {
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "<A>";
  TLhXmlDocument doc;
  try {
    doc.LoadFromStr(deep);
    FAIL();
  } catch (const XLhException& e) {
    EXPECT_EQ(e.XLhCode, 4);
    EXPECT_EQ(e.Message(), "Xml. Nodes nested too deep. Line=1 Char=" + std::to_string(513 * 3 + 1));
  }
  std::string fine;
  for (int i = 0; i < 500; ++i) fine += "<A>";
  doc.LoadFromStr(fine);
  EXPECT_TRUE(doc.CutShort());
}

TEST(XmlFormat, BackupNames) {
  struct Case {
    const char* name;
    const char* backup;
  } cases[] = {
      {"a.xml", "a.~xml"},         {"dir/set.set", "dir/set.~set"}, {"noext", "noext~"},
      {"dir.d/noext", "dir.d/noext~"}, {"a.b.lng", "a.b.~lng"},
  };
  for (const auto& c : cases) EXPECT_EQ(BackUpFileName(c.name), c.backup) << c.name;
  TempDir dir;
  WriteFile(dir.File("f.xml"), "new");
  WriteFile(dir.File("f.~xml"), "older");
  CreateBackUpFile(dir.File("f.xml"));
  EXPECT_FALSE(fs::exists(dir.File("f.xml")));
  EXPECT_EQ(ReadFile(dir.File("f.~xml")), "new");
  CreateBackUpFile(dir.File("missing.xml"));  // not an error
}

// Nodes of a large read (its memory taken in blocks of the read's own) are freed,
// detached and moved one by one and on other threads, and what is kept stays whole
// after the rest has gone. A large file reads as the same text does.
TEST(XmlNode, NodesOfALargeReadLiveAndDieOneByOne) {
  std::string text = "<L>\r\n";
  constexpr int kItems = 30000;  // a file of 2.7 MB, several MB of nodes
  for (int i = 0; i < kItems; ++i)
    text += "  <I NAME=\"n" + std::to_string(i) + "\" A=\"" + std::string(40, char('a' + i % 26)) +
            "\" B=\"2\" C=\"3\" D=\"4\"/>\r\n";
  text += "</L>\r\n";
  TempDir dir;
  WriteFile(dir.File("l.xml"), text);
  std::unique_ptr<TLhXmlDocument> first, second;
  std::thread([&] {
    first = std::make_unique<TLhXmlDocument>();
    first->LoadFromFile(dir.File("l.xml"), frForceBase);
  }).join();
  std::thread([&] {
    second = std::make_unique<TLhXmlDocument>();
    second->LoadFromStr(text, frForceBase);
  }).join();
  ASSERT_EQ(Dump(first->MainNode.get()), Dump(second->MainNode.get()));
  auto node = NewNode<TLhXMLNode>(nullptr, "L");
  ASSERT_TRUE(node->LoadFromFile(dir.File("l.xml")));
  EXPECT_EQ(Dump(node.get()), Dump(second->MainNode.get()));
  node.reset();

  auto kept = NewNode<TLhXMLNode>(nullptr, "KEPT");
  kept->ChildAddObj(first->MainNode->FGetChilds(7));  // moved out of a read's tree
  for (size_t i = second->MainNode->ChildCount(); i-- > 0;)
    if (i % 3) delete second->MainNode->FGetChilds(i);  // freed one by one
  second->MainNode->ChildAddObj(NewNode<TLhXMLNode>(nullptr, "NEW").release());
  std::thread([&] { first.reset(); }).join();
  std::unique_ptr<TLhXMLNode> secondMain(second->MainNode.release());
  second.reset();

  EXPECT_EQ(Dump(kept.get()), "KEPT{}[I{NAME=n7,A=" + std::string(40, 'h') + ",B=2,C=3,D=4}]");
  ASSERT_EQ(secondMain->ChildCount(), size_t(kItems / 3 + 1));
  EXPECT_EQ(secondMain->FGetChilds(1)->AttribValueDef("A", ""), std::string(40, 'd'));
  EXPECT_EQ(secondMain->FGetChilds(kItems / 3 - 1)->GetIdByName(), "N29997");
  secondMain->FGetChilds(1)->AttribSet("E", "5");  // a list of the read grows after it
  std::thread([&] { secondMain.reset(); }).join();
  kept->ChildsClear();
}

// The nodes of a read share the document's message output: nodes read before the main
// node's output changes keep the one they were read with, and a node keeps it when it
// leaves the tree (moved elsewhere, or taken out and freed on another thread) after the
// document is gone.
TEST(XmlNode, NodesOfAReadKeepTheirMessageOutput) {
  const char* const text =
      "<L>\r\n  <I NAME=\"a\">\r\n    <J/>\r\n  </I>\r\n  <I NAME=\"b\"/>\r\n  <I NAME=\"c\"/>\r\n</L>\r\n";
  std::vector<std::string> first, second;
  auto doc = std::make_unique<TLhXmlDocument>([&](const std::string& m) { first.push_back(m); });
  doc->LoadFromStr(text, frForceBase);
  doc->MainNode->SetMsgOut([&](const std::string& m) { second.push_back(m); });
  doc->MainNode->FGetChilds(0)->FGetChilds(0)->DoMsgOut("below");
  doc->MainNode->FGetChilds(2)->DoMsgOut("read");
  doc->MainNode->DoMsgOut("main");
  EXPECT_EQ(first, (std::vector<std::string>{"below", "read"}));
  EXPECT_EQ(second, std::vector<std::string>{"main"});

  first.clear();
  doc = std::make_unique<TLhXmlDocument>([&](const std::string& m) { first.push_back(m); });
  doc->LoadFromStr(text, frForceBase);
  TLhXMLNode* main = doc->MainNode.get();
  auto kept = NewNode<TLhXMLNode>(nullptr, "KEPT");
  kept->ChildAddObj(main->FGetChilds(0));  // moved, with a child of its own
  std::unique_ptr<TLhXMLNode> alone(main->FGetChilds(0));
  alone->ExtractSelf();
  doc.reset();
  kept->FGetChilds(0)->DoMsgOut("moved");
  kept->FGetChilds(0)->FGetChilds(0)->DoMsgOut("below the moved");
  std::thread([&] {
    alone->DoMsgOut("alone");
    alone.reset();
  }).join();
  kept->DoMsgOut("kept");  // has none, nor has its tree's main node
  EXPECT_EQ(first, (std::vector<std::string>{"moved", "below the moved", "alone"}));
}

// Values read from a text are held inline or beside their list's attributes: they stay
// whole when the list grows or shrinks, when a value is set from a part of itself, when
// an attribute is copied, and when the node outlives its document or moves elsewhere.
TEST(XmlNode, ReadValuesLastThroughChangesOfTheirList) {
  const std::string longA = "a value longer than sixteen bytes";
  const std::string text = "<L>\r\n  <I NAME=\"Id1\" A=\"" + longA +
                           "\" B=\"short\" C=\"x &amp; y and more than sixteen\" D=\"\"/>\r\n"
                           "  <I NAME=\"Id2\" A=\"" + longA + "!\" B=\"s2\" C=\"c\" D=\"d\"/>\r\n</L>\r\n";
  auto doc = std::make_unique<TLhXmlDocument>();
  doc->LoadFromStr(text, frForceBase);
  TLhXMLNode* first = doc->MainNode->FGetChilds(0);
  TLhXMLNode* second = doc->MainNode->FGetChilds(1);
  const std::string read = "I{NAME=Id1,A=" + longA + ",B=short,C=x & y and more than sixteen,D=}";
  ASSERT_EQ(Dump(first), read);
  EXPECT_EQ(first->GetIdByName(), "ID1");

  TAttribItem copy = *first->AttribFind("A");  // owns its value
  auto kept = NewNode<TLhXMLNode>(nullptr, "KEPT");
  kept->ChildAddObj(second);  // moved out of the read's tree
  first->AttribSet("E", std::string(40, 'e'));  // the list grows
  EXPECT_EQ(Dump(first), read.substr(0, read.size() - 1) + ",E=" + std::string(40, 'e') + "}");
  EXPECT_TRUE(first->AttribDelete("NAME"));  // and shrinks
  EXPECT_EQ(first->AttribValueDef("A", ""), longA);
  EXPECT_EQ(first->AttribValueDef("C", ""), "x & y and more than sixteen");
  TAttribItem* a = first->AttribFind("A");
  a->FSetValue(a->Value().substr(2));  // from a part of itself
  EXPECT_EQ(a->Value(), longA.substr(2));
  TAttribItem* b = first->AttribFind("B");
  b->FSetValue(b->Value().substr(1));
  EXPECT_EQ(b->Value(), "hort");
  auto copied = NewNode<TLhXMLNode>(nullptr, "COPY");
  copied->CopyNodes(*first, frForceBase);

  doc.reset();  // the read's memory goes, but for what the nodes kept still hold
  EXPECT_EQ(copy.Value(), longA);
  EXPECT_EQ(Dump(copied.get()), "I{A=" + longA.substr(2) + ",B=hort,C=x & y and more than sixteen,D=,E=" +
                                    std::string(40, 'e') + "}");
  std::thread([&] {
    EXPECT_EQ(Dump(kept.get()), "KEPT{}[I{NAME=Id2,A=" + longA + "!,B=s2,C=c,D=d}]");
    kept.reset();  // freed on another thread
  }).join();
}

// A file read again and again (the heap told to keep what is freed, as a program's heap
// does with blocks below its mapping threshold) takes no more of the heap once its first
// reads are done: each read's blocks are found again instead of asked for anew.
TEST(XmlNode, ReadsOfTheSameTextStopGrowingTheHeap) {
  if (!kCLibraryHeap) GTEST_SKIP() << "a sanitizer's heap";
  std::string text = "<L>\r\n";
  for (int i = 0; i < 40000; ++i)
    text += "  <I NAME=\"n" + std::to_string(i) + "\" TIME=\"2021.03.01 00:00:00." + std::to_string(i % 1000) +
            "\" B=\"2\" C=\"3\"/>\r\n";
  text += "</L>\r\n";
  mallopt(M_MMAP_MAX, 0);
  std::vector<size_t> heap;
  for (int round = 0; round < 8; ++round) {
    TLhXmlDocument doc;
    doc.LoadFromStr(text, frForceBase);
    ASSERT_EQ(doc.MainNode->ChildCount(), size_t(40000));
    doc.Clear();
    heap.push_back(mallinfo2().arena);
  }
  mallopt(M_MMAP_MAX, 65536);  // as the C library sets it
  EXPECT_EQ(heap[5], heap[7]) << heap[3] << " " << heap[5] << " " << heap[7];
}
