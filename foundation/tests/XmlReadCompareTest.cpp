// The reader's results held against fixed references: attribute values decoded
// against a plain statement of the decoding rule, and whole texts (mutated at random
// from a few documents) against the results the reader gave when they were saved.
// Any change of an accepted or refused text, a value, an id, an error's code, text or
// position, or a message shows here.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Cp1250.h"
#include "XmlLightFormat.h"
#include "XmlNode.h"

using namespace corvanta;

namespace {

// ---- the decoding rule, stated as plainly as possible --------------------------

// The form at s[at] ("&" there) decoded, or false. s is the text as it stands.
bool RefForm(const std::string& s, size_t at, size_t& len, char& byte) {
  const size_t n = s.size();
  auto digit = [&](size_t i) { return i < n && s[i] >= '0' && s[i] <= '9'; };
  if (at + 2 < n && s[at + 1] == '#' && digit(at + 2)) {
    uint64_t v = 0;
    size_t i = at + 2;
    bool big = false;
    for (; digit(i); ++i) {
      v = v * 10 + static_cast<uint64_t>(s[i] - '0');
      if (v > 0x7FFFFFFF) big = true, v = 0x80000000;
    }
    if (i >= n || s[i] != ';' || big) return false;
    len = i + 1 - at;
    byte = static_cast<char>(v % 256);
    return true;
  }
  if (at + 2 < n && s[at + 1] == '#' && s[at + 2] == 'x') {
    const size_t semi = s.find(';', at + 1);
    if (semi == std::string::npos || semi <= at + 3) return false;
    uint64_t v = 0;
    for (size_t i = at + 3; i < semi; ++i) {
      const char c = s[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
      if (v > 0xFFFFFFFFu) return false;
    }
    len = semi + 1 - at;
    byte = static_cast<char>(v & 0xFF);
    return true;
  }
  size_t semi = 0;
  for (size_t k = 1; k <= 5 && at + k < n; ++k)
    if (s[at + k] == ';') {
      semi = k;
      break;
    }
  if (semi < 3) return false;
  const std::string name = s.substr(at + 1, semi - 1);
  const char* names[] = {"amp", "lt", "gt", "quot", "apos"};
  const char bytes[] = {'&', '<', '>', '"', '\''};
  for (int i = 0; i < 5; ++i)
    if (name == names[i]) {
      len = semi + 1;
      byte = bytes[i];
      return true;
    }
  return false;
}

// From the fourth-last byte towards the first; each "&" with three bytes after it in
// the text as it stands then is tried, and a form found is replaced in place.
std::string RefXMLtoStr(std::string s) {
  auto upper9 = [&] {
    if (s.size() < 9) return false;
    for (size_t i = 0; i < 9; ++i) {
      char c = s[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (c != "<![CDATA["[i]) return false;
    }
    return true;
  };
  if (upper9() && s.size() >= 12 && s.compare(s.size() - 3, 3, "]]>") == 0) return s.substr(9, s.size() - 12);
  if (s.size() >= 4) {
    for (size_t i = s.size() - 3; i-- > 0;) {
      if (s[i] != '&' || s.size() - i < 4) continue;
      size_t len = 0;
      char byte = 0;
      if (RefForm(s, i, len, byte)) s.replace(i, len, 1, byte);
    }
  }
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) < 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) < 0x20) --e;
  return s.substr(b, e - b);
}

std::string RefValueToText(const std::string& raw, bool utf) {
  const std::string bytes = RefXMLtoStr(raw);
  if (!utf) return Cp1250ToUtf8(bytes);
  return IsValidUtf8(bytes) ? bytes : Cp1250ToUtf8(bytes);
}

// A small deterministic generator: the texts must be the same on every build.
class TRandom {
public:
  explicit TRandom(uint64_t seed) : FState(seed) {}
  uint32_t Next() {
    FState = FState * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(FState >> 33);
  }
  size_t Below(size_t n) { return n ? Next() % n : 0; }

private:
  uint64_t FState;
};

std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    }
  }
  return out;
}

}  // namespace

TEST(XmlReadCompare, ValuesDecodeAsTheRuleSays) {
  const std::vector<std::string> pieces = {"&", "#", "x", "X", ";", "1", "2", "3", "6", "5", "0", "A", "a", "m",
                                           "p", "l", "t", "g", "q", "u", "o", "s", "<", "!", "[", "]", ">", "\x01",
                                           "\n", "\t", " ", "\xE9", "\xC3\xA9", "&amp;", "&#x", "&#", "&lt;",
                                           "<![CDATA[", "]]>", "\xC5", "\x82", "4294967295", "2147483647"};
  // Dense in forms, so that forms nest and overlap: "&#6&#x35;;" reads as "A".
  const std::vector<std::string> dense = {"&", "#", "x", ";", "6", "5", "3", "4", "1", "a", "m", "p", "l", "t",
                                          "&#x", "&#", "&am", "p;", "&#x35;", "&#x70;", "&#6"};
  TRandom rnd(86);
  for (int i = 0; i < 80000; ++i) {
    const std::vector<std::string>& from = i % 2 ? dense : pieces;
    std::string raw;
    const size_t parts = rnd.Below(14);
    for (size_t p = 0; p < parts; ++p) raw += from[rnd.Below(from.size())];
    ASSERT_EQ(XMLtoStr(raw), RefXMLtoStr(raw)) << Printable(raw);
    ASSERT_EQ(XmlValueToText(raw, true), RefValueToText(raw, true)) << Printable(raw);
    ASSERT_EQ(XmlValueToText(raw, false), RefValueToText(raw, false)) << Printable(raw);
    if (XmlValueIsText(raw)) {
      ASSERT_EQ(XmlValueToText(raw, i % 2 == 0), raw) << Printable(raw);
    }
  }
}

// The UTF-8 check of a decoded value: every byte from 0x80 up as a character's first,
// with bytes of every kind after it, then the value's end or more characters, with
// ASCII and forms before it or not.
TEST(XmlReadCompare, ValuesWithEveryFirstByteDecodeAsTheRuleSays) {
  const std::vector<std::string> after = {"",         "\x80",         "\xBF",         "\x80\x80",     "\x8F\xBF",
                                          "\xA0\x80", "\x80\x80\x80", "\x90\x80\x80", "\xBF\xBF\xBF", "a",
                                          "\x80" "a", "\xC3\xA9",     "\xE9"};
  const std::vector<std::string> before = {"", "ab&amp;", "&#x41;x"};
  const std::vector<std::string> ends = {"", "z", "&lt;", "\xC3\xA9", "\xF0\x9F\x98\x80"};
  for (int first = 0x80; first <= 0xFF; ++first) {
    for (const std::string& a : after) {
      for (const std::string& b : before) {
        for (const std::string& e : ends) {
          const std::string raw = b + static_cast<char>(first) + a + e;
          ASSERT_EQ(XmlValueToText(raw, true), RefValueToText(raw, true)) << Printable(raw);
          ASSERT_EQ(XmlValueToText(raw, false), RefValueToText(raw, false)) << Printable(raw);
        }
      }
    }
  }
}

namespace {

// Documents the mutations start from: both encodings, headers, entities, values
// with line ends and control bytes, ids in several spellings, many attributes,
// attributes written after a child, CDATA, comments and the usual errors.
const char* const kBaseTexts[] = {
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<SPIS VER=\"3\" DEV_ID=\"MRLN-0042\">\r\n"
    "  <DIR NAME=\"REC00001\" PATH=\"M:\\REC\\00001\">\r\n"
    "    <FILE NAME=\"R0000001.cfg\" SIZE=\"7919\" TIME=\"2021.03.02 01:01:07.001\" ATTR=\"32\" "
    "DESCR=\"Zak\xC5\x82\xC3\xB3" "cenie &#x26; rozruch &#x3C;L1>\"/>\r\n"
    "    <FILE NAME=\"R0000002.dat\" SIZE=\"15838\" TIME=\"2021.03.03 02:02:14.002\" ATTR=\"32\" "
    "DESCR=\"Rejestracja\"/>\r\n"
    "  </DIR>\r\n"
    "</SPIS>\r\n",
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n"
    "<A name=\"x\xB9\xE9\" b = \"&amp;lt;\" c=\"&#65;&#x42;&lt;\" d=\"\t v \r\n w\r\n\" e=\"\" Name=\"q\">\r\n"
    "<B x=\"&#x0A;\" y=\"&#x01;a&#x1F;\" z=\"&#x;&#6a;&lt&LT;&#X41;\"/><C word y='s' nAmE=\"&#xE9;\xE9\">\r\n"
    "</C><ITEMS/></A>\r\n",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<REC_LIST DEV_TYPE=\"Trvk\" DEV_ID=\"1\"><ITEM ID=\"12\" RMT_NAME=\"A:\\R_FAULT\\R00012.cfg\" SIZE=\"123\" "
    "TXT=\"Zwarcie &amp; &lt;L1&gt; &#x41;\"><![CDATA[a<b]]></ITEM><!-- c --></REC_LIST>",
    "<A a1=\"1\" a2=\"2\" a3=\"3\" a4=\"4\" a5=\"5\" a6=\"6\" a7=\"7\" a8=\"8\" a9=\"9\" a10=\"10\" a11=\"11\" "
    "a12=\"12\" a13=\"13\" a14=\"14\" a15=\"15\" a16=\"16\" a17=\"17\" a18=\"18\" A3=\"x\" A17=\"y\">\r\n"
    "<B q=\"1\" Q=\"2\"/> x=\"2\" X=\"3\" >\r\n</A>\r\n",
    "<A><B></A>\r\n",
    "<?xml a=\"1\">\r\n<A/>\r\n",
    "junk <A/>\r\n",
    "<A/>\r\n<B/>\r\n",
    "<A NAME=\"one\"><A NAME=\"two\" name=\"three\"/><XNODEX/><A/></A>",
    "\xEF\xBB\xBF<K\xC3\xA9 v=\"\xC3\xA9\"/>\r\n",
};

const char* const kTokens[] = {"<",     ">",     "/",    "\"",      "=",    "&",   ";",  "&#x",      "&#",
                               "&amp;", "&lt;",  "#",    "x",       "\r\n", "\n",  "\r", "\xEF\xBB\xBF", "\xE9",
                               "\xC3\xA9", " ", "?",    "NAME",    "name", "\x01", "\t", "<![CDATA[", "]]>",
                               "9",     "A",     "<A>",  "</A>",    "/>",   "<B ", "a=\"", "\"/>",   "'"};

std::string Mutated(const std::string& base, TRandom& rnd) {
  std::string s = base;
  const size_t edits = rnd.Below(5);
  for (size_t e = 0; e < edits; ++e) {
    const size_t at = rnd.Below(s.size() + 1);
    const std::string token = kTokens[rnd.Below(std::size(kTokens))];
    switch (rnd.Below(4)) {
      case 0:
        s.insert(at, token);
        break;
      case 1:
        s.erase(at, 1 + rnd.Below(3));
        break;
      case 2:
        s.replace(at, 1, token);
        break;
      default:
        s.insert(at, 1, '\0');
        break;
    }
  }
  if (rnd.Below(8) == 0) s.resize(rnd.Below(s.size() + 1));  // cut short anywhere
  return s;
}

// Everything a read gives: the result, its ids, its header, its messages.
void DescribeTree(const TLhXMLNode* n, std::string& out) {
  out += "<" + n->NodeName() + "|" + n->GetId() + "|" + n->GetIdByName();
  for (size_t i = 0; i < n->AttribCount(); ++i)
    out += " " + n->FGetAttribItem(i)->AtrName() + "=[" + std::string(n->FGetAttribItem(i)->Value()) + "]";
  out += ">";
  for (const TLhXMLNode* c : n->ChildNodes()) DescribeTree(c, out);
  out += "</>";
}

std::string Describe(const std::string& text) {
  TScopedRegNodeList registry;  // plain nodes whatever other tests registered
  std::string out;
  std::vector<std::string> messages;
  TMsgOutEvent collect = [&](const std::string& m) { messages.push_back(m); };
  for (TForceBaseClass force : {frNoForceBase, frForceBase}) {
    TLhXmlDocument doc(collect);
    try {
      doc.LoadFromStr(text, force);
      out += "ok";
    } catch (const XLhException& e) {
      out += "E" + std::to_string(e.XLhCode) + ":" + e.what();
    }
    for (size_t i = 0; i < doc.XmlAttrib.Count(); ++i)
      out += " h:" + doc.XmlAttrib.Items(i)->AtrName() + "=[" + std::string(doc.XmlAttrib.Items(i)->Value()) + "]";
    out += doc.CutShort() ? " cut " : " whole ";
    if (doc.MainNode) DescribeTree(doc.MainNode.get(), out);
    out += "\n";
  }
  auto node = NewNode<TLhXMLNode>(nullptr, "X", collect);
  std::istringstream in(text);
  out += node->LoadFromStream(in) ? "node ok " : "node failed ";
  DescribeTree(node.get(), out);
  for (const std::string& m : messages) out += "\nmsg:" + m;
  return out;
}

uint64_t Fnv(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

constexpr int kMutatedTexts = 8000;

std::vector<std::string> MutatedTexts() {
  std::vector<std::string> texts;
  TRandom rnd(1250);
  for (int i = 0; i < kMutatedTexts; ++i) texts.push_back(Mutated(kBaseTexts[i % std::size(kBaseTexts)], rnd));
  return texts;
}

const std::string kSaved = CORVANTA_TEST_DATA "/xml_read_results.txt";

}  // namespace

// CORVANTA_SAVE_XML_RESULTS=1 writes the file again (only when the reader's results
// are meant to change).
TEST(XmlReadCompare, MutatedTextsReadAsSaved) {
  const std::vector<std::string> texts = MutatedTexts();
  if (std::getenv("CORVANTA_SAVE_XML_RESULTS")) {
    std::ofstream out(kSaved, std::ios::binary);
    for (const std::string& t : texts) out << std::hex << Fnv(Describe(t)) << "\n";
    GTEST_SKIP() << "saved " << kSaved;
  }
  std::ifstream in(kSaved, std::ios::binary);
  ASSERT_TRUE(in) << kSaved;
  int differ = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    uint64_t saved = 0;
    ASSERT_TRUE(in >> std::hex >> saved) << "the file ends at text " << i;
    const std::string now = Describe(texts[i]);
    if (Fnv(now) != saved && ++differ <= 5)
      ADD_FAILURE() << "text " << i << " reads otherwise: " << Printable(texts[i]) << "\nnow: " << Printable(now);
  }
  EXPECT_EQ(differ, 0);
}

namespace {

// The value of attribute v of the main element of text, or the error's code.
std::string ReadV(const std::string& text, TForceBaseClass force = frForceBase) {
  TScopedRegNodeList registry;
  TLhXmlDocument doc([](const std::string&) {});
  try {
    doc.LoadFromStr(text, force);
  } catch (const XLhException& e) {
    return "E" + std::to_string(e.XLhCode);
  }
  if (!doc.MainNode) return "none";
  const TAttribItem* a = doc.MainNode->AttribFind("v");
  return a ? std::string(a->Value()) : "missing";
}

}  // namespace

TEST(XmlReadCompare, ValuesReadAsTheyDecode) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::string raw, cp, utf;  // the value as written; read in code page 1250 and in UTF-8
  } cases[] = {
      {"", "", ""},
      {"a\r\nb", "a\r\nb", "a\r\nb"},  // a line end inside a value stays
      {"\r\na\r\n", "a", "a"},
      {"&lt;&gt;&amp;", "<>&", "<>&"},
      {"&#x41;", "A", "A"},
      {"\x01" "a\x1F", "a", "a"},
      {"&#x01;a&#x1F;", "a", "a"},
      {"\ta b\t", "a b", "a b"},
      {"&#x;&am;&#12a;&lt", "&#x;&am;&#12a;&lt", "&#x;&am;&#12a;&lt"},
      {"\xB9", "ą", "ą"},  // not UTF-8: read as the code page
      {"\xC4\x85", "Ä\u2026", "ą"},
      {"&#xB9;", "ą", "ą"},
      {"<![CDATA[&lt;]]>", "&lt;", "&lt;"},
      {"<b", "<b", "<b"},
  };
  for (const auto& c : cases) {
    for (const std::string& end : {std::string("/>\r\n"), std::string("")}) {
      EXPECT_EQ(ReadV("<A v=\"" + c.raw + "\"" + end), c.cp) << Printable(c.raw);
      EXPECT_EQ(ReadV(bom + "<A v=\"" + c.raw + "\"" + end), c.utf) << Printable(c.raw);
      // The text ends inside the element, right after the value.
      EXPECT_EQ(ReadV("<A x=\"1\"><B/> v=\"" + c.raw + "\""), c.cp) << Printable(c.raw);
    }
  }
  // Every length up to past two scans of sixteen, with a byte that needs decoding in
  // every place, the value's closing quote at the text's very end or not.
  for (size_t len = 0; len <= 40; ++len) {
    for (size_t at = 0; at <= len; ++at) {
      for (const std::string odd : {"&amp;", "\xC4\x85", "\x01"}) {
        std::string raw(len, 'x');
        if (at < len) raw.replace(at, 1, odd);
        for (const std::string& end : {std::string("/>\r\n"), std::string()}) {
          const std::string text = bom + "<A><B q=\"1\"/><C q=\"2\"/> v=\"" + raw + "\"" + end;
          EXPECT_EQ(ReadV(text), XmlValueToText(raw, true)) << len << " " << at << " " << Printable(raw);
        }
      }
    }
  }
}

// Attributes written after a child, with the names the child's attributes had: one the
// element has already takes the value in its place, whichever way the tree is read.
TEST(XmlReadCompare, AttributesAfterAChildNamedAsItsOwn) {
  TScopedRegNodeList registry;
  const std::string text =
      "<L>\r\n"
      "<I y=\"1\" z=\"0\"><J z=\"1\" y=\"2\"/> z=\"5\" y=\"3\"</I>\r\n"
      "<I y=\"1\"><J z=\"1\" y=\"2\"/> z=\"5\" y=\"3\" Y=\"4\"</I>\r\n"
      "<I y=\"1\"><J z=\"1\" y=\"2\"/><J z=\"1\" y=\"2\"/> z=\"6\" y=\"7\"</I>\r\n"
      "</L>\r\n";
  const char* const expected[] = {"y=3 z=5", "y=4 z=5", "y=7 z=6"};
  const auto attrs = [](const TLhXMLNode& n) {
    std::string out;
    for (size_t k = 0; k < n.AttribCount(); ++k)
      out += (k ? " " : "") + n.FGetAttribItem(k)->AtrName() + "=" + std::string(n.FGetAttribItem(k)->Value());
    return out;
  };
  const auto check = [&](const TLhXMLNode& main, const char* how) {
    ASSERT_EQ(main.ChildCount(), std::size(expected)) << how;
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(attrs(*main.FGetChilds(i)), expected[i]) << how << i;
  };
  for (const TForceBaseClass force : {frForceBase, frNoForceBase}) {
    TLhXmlDocument doc;
    doc.LoadFromStr(text, force);
    ASSERT_TRUE(doc.MainNode);
    check(*doc.MainNode, "document ");
  }
  auto node = NewNode<TLhXMLNode>(nullptr, "L");
  ASSERT_TRUE(node->LoadFromStr(text));
  check(*node, "node ");
}

TEST(XmlReadCompare, RepeatedAndIdNamesInLists) {
  TScopedRegNodeList registry;
  TLhXmlDocument doc;
  doc.LoadFromStr(
      "<L>\r\n"
      "<I NAME=\"abcdefghijklmnopqrstuvwxyz`{@[~\" SIZE=\"1\"/>\r\n"
      "<I NAME=\"za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\" name=\"two\"/>\r\n"  // the second replaces the first
      "<I NAME=\"x\" SIZE=\"2\" size=\"3\"/>\r\n"
      "<I NAME=\"y\" SIZE=\"4\" size=\"5\"/>\r\n"
      "<I Name=\"lower\" SIZE=\"6\"/>\r\n"
      "<I name=\"n\" NAME=\"m\"/>\r\n"
      "<I NAME=\"p\" SIZE=\"7\"/>\r\n"
      // A name in a place the element before had none, though one before that had.
      "<I A=\"1\" B=\"2\" C=\"3\"/>\r\n"
      "<I A=\"4\" c=\"5\"/>\r\n"
      "<I A=\"6\" c=\"7\" C=\"8\"/>\r\n"
      "</L>\r\n",
      frForceBase);
  ASSERT_TRUE(doc.MainNode);
  const char* const expected[][3] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ`{@[~", "NAME=abcdefghijklmnopqrstuvwxyz`{@[~ SIZE=1", ""},
      {"TWO", "NAME=two", ""},
      {"X", "NAME=x SIZE=3", ""},
      {"Y", "NAME=y SIZE=5", ""},
      {"", "Name=lower SIZE=6", ""},
      {"", "name=m", ""},
      {"P", "NAME=p SIZE=7", ""},
      {"", "A=1 B=2 C=3", ""},
      {"", "A=4 c=5", ""},
      {"", "A=6 c=8", ""},
  };
  ASSERT_EQ(doc.MainNode->ChildCount(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const TLhXMLNode* n = doc.MainNode->FGetChilds(i);
    std::string attrs;
    for (size_t k = 0; k < n->AttribCount(); ++k)
      attrs += (k ? " " : "") + n->FGetAttribItem(k)->AtrName() + "=" + std::string(n->FGetAttribItem(k)->Value());
    EXPECT_EQ(n->GetIdByName(), expected[i][0]) << i;
    EXPECT_EQ(attrs, expected[i][1]) << i;
  }
  EXPECT_EQ(HXUpperCase("za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"), "ZA\xC5\xBB\xC3\x93\xC5\x81\xC4\x86");
  TLhXmlDocument utf;
  utf.LoadFromStr("\xEF\xBB\xBF<L><I NAME=\"za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\"/></L>", frForceBase);
  EXPECT_EQ(utf.MainNode->FGetChilds(0)->GetIdByName(), "ZA\xC5\xBB\xC3\x93\xC5\x81\xC4\x86");
}

TEST(XmlReadCompare, ElementNamesMetAgain) {
  // A bad name is refused each time it is met, a good one taken each time.
  for (const char* text : {"<A><B/><B-1/></A>\r\n", "<A><B-1/><B-1/></A>\r\n", "<A><B><B-1/></B><B-1/></A>\r\n"}) {
    EXPECT_EQ(ReadV(text, frForceBase), "E7") << text;
    EXPECT_EQ(ReadV(text, frNoForceBase), "E7") << text;
    auto node = NewNode<TLhXMLNode>(nullptr, "A");
    EXPECT_FALSE(node->LoadFromStr(text)) << text;
  }
  TScopedRegNodeList registry;
  TLhXmlDocument doc;
  doc.LoadFromStr("<A><B/><b/><B><B/></B><C/><B/></A>\r\n", frNoForceBase);
  std::string names;
  for (const TLhXMLNode* c : doc.MainNode->ChildNodes()) names += c->NodeName() + std::to_string(c->ChildCount()) + " ";
  EXPECT_EQ(names, "B0 b0 B1 C0 B0 ");
}
